// Language files: decoding and parsing, the table, the choice of the file at start-up and the
// system language table.

#include "runtime/LanguageTable.h"

#include "platform/Locale.h"
#include "runtime/File.h"
#include "runtime/Paths.h"
#include "runtime/Registry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

String decode(std::string_view bytes)
{
    String text;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // UTF-16 little-endian needs both the FF FE mark and an even length; a marked file of odd
    // length is read byte by byte like any other. After the mark, the bytes 41 00 become 0x0041,
    // "A".
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && byte(0) == 0xFF && byte(1) == 0xFE) {
        text.reserve(bytes.size() / 2 - 1);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(byte(i) | byte(i + 1) << 8);
    } else {
        // No code page: every byte is the character of the same number.
        text.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i)
            text += static_cast<char16_t>(byte(i));
    }
    return text;
}

// CR and LF are not listed because parse() has already cut the text at them.
bool is_blank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

// The key runs up to the first blank or "=". "=" separates only when it directly follows the key:
// "a= b" stores " b", while "a   b" has its blanks skipped and stores "b".
void parse_line(StringView line, LanguageTable::Dictionary& entries)
{
    size_t start = 0;
    while (start < line.size() && is_blank(line[start]))
        ++start;
    size_t end = start;
    while (end < line.size() && !is_blank(line[end]) && line[end] != u'=')
        ++end;
    // An empty line, a line of blanks or one that starts with "=" has no key and adds nothing.
    if (end == start)
        return;
    StringView key = line.substr(start, end - start);
    size_t text = end;
    if (text < line.size() && line[text] == u'=') {
        // Spaces after "=" belong to the text.
        ++text;
    } else {
        while (text < line.size() && is_blank(line[text]))
            ++text;
    }
    // A key that occurs twice keeps its last text. A key with nothing after it is stored with an
    // empty text, which translate() returns instead of the key. Both parts are copied because the
    // line is only a view into text that parse() drops on return.
    entries.insert_or_assign(String(key), String(line.substr(text)));
}

// A value from the registry names a file in the program folder, never a path elsewhere.
bool names_a_file_here(const String& name)
{
    // The explicit length 3 makes the null character part of the set; without it the literal would
    // end at the backslash and a name with an embedded null would pass.
    return name.find_first_of(StringView(u"/\\\0", 3)) == String::npos;
}

bool try_language(LanguageTable& table, const String& name)
{
    return !name.empty() && names_a_file_here(name) && load_language_file(table, u"%app_path%/" + name + u".lng");
}

// The ISO code of a language named as the system language table names it ("german" gives
// "de"); empty for a name the table does not hold.
std::string code_of_language_name(const String& name)
{
    std::string upper;
    for (char16_t unit : name) {
        if (unit >= 0x80)
            return {};
        char c = static_cast<char>(unit);
        upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (int number = 0; number < 99; ++number) {
        SystemLanguage language = system_language(number);
        if (!language.name.empty() && language.name == upper) {
            std::string code(language.code);
            for (char& c : code)
                c = static_cast<char>(c - 'A' + 'a');
            return code;
        }
    }
    return {};
}

// The name of a file's language, its name without folder and ".lng".
String file_language(const String& path)
{
    size_t slash = path.find_last_of(u"/\\");
    String name = slash == String::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(u'.');
    return dot == String::npos ? name : name.substr(0, dot);
}

// Puts the English file behind the chosen one and lets dates follow the language chosen.
void settle_language(LanguageTable& table, const std::string& locale)
{
    LanguageTable english;
    if (code_of_language_name(file_language(table.path())) != "en" && load_language_file(english, u"%app_path%/english.lng"))
        table.assign_fallback(LanguageTable::Dictionary(english.entries()));
    else
        table.assign_fallback({});
    platform::set_text_language(locale);
}

class LanguageFileCollector : public FileVisitor {
public:
    bool on_file(const String& path) override
    {
        paths.push_back(path);
        return true;
    }
    bool on_folder(const String&) override { return true; }
    std::vector<String> paths;
};

// The Windows primary language numbers with their ISO 639-1 codes and their upper-case
// English names.
struct NumberedLanguage {
    int number;
    SystemLanguage language;
};

// The numbers have gaps, such as 23 and 40, so this list cannot be indexed by language number;
// make_system_languages() spreads it out for that.
constexpr NumberedLanguage LANGUAGES[] = {
    { 1, { "AR", "ARABIC" } }, { 2, { "BG", "BULGARIAN" } }, { 3, { "CA", "CATALAN" } },
    { 4, { "ZH", "CHINESE" } }, { 5, { "CS", "CZECH" } }, { 6, { "DA", "DANISH" } },
    { 7, { "DE", "GERMAN" } }, { 8, { "EL", "GREEK" } }, { 9, { "EN", "ENGLISH" } },
    { 10, { "ES", "SPANISH" } }, { 11, { "FI", "FINNISH" } }, { 12, { "FR", "FRENCH" } },
    { 13, { "HE", "HEBREW" } }, { 14, { "HU", "HUNGARIAN" } }, { 15, { "IS", "ICELANDIC" } },
    { 16, { "IT", "ITALIAN" } }, { 17, { "JA", "JAPANESE" } }, { 18, { "KO", "KOREAN" } },
    { 19, { "NL", "DUTCH" } }, { 20, { "NO", "NORWEGIAN" } }, { 21, { "PL", "POLISH" } },
    { 22, { "PT", "PORTUGUESE" } }, { 24, { "RO", "ROMANIAN" } }, { 25, { "RU", "RUSSIAN" } },
    { 26, { "HR", "CROATIAN" } }, { 27, { "SK", "SLOVAK" } }, { 28, { "SQ", "ALBANIAN" } },
    { 29, { "SV", "SWEDISH" } }, { 30, { "TH", "THAI" } }, { 31, { "TR", "TURKISH" } },
    { 32, { "UR", "URDU" } }, { 33, { "ID", "INDONESIAN" } }, { 34, { "UK", "UKRAINIAN" } },
    { 35, { "BE", "BYELORUSSIAN" } }, { 36, { "SL", "SLOVENIAN" } }, { 37, { "ET", "ESTONIAN" } },
    { 38, { "LV", "LATVIAN" } }, { 39, { "LT", "LITHUANIAN" } }, { 41, { "FA", "PERSIAN" } },
    { 42, { "VI", "VIETNAMESE" } }, { 43, { "HY", "ARMENIAN" } }, { 44, { "AZ", "AZERBAIJANI" } },
    { 45, { "EU", "BASQUE" } }, { 47, { "MK", "MACEDONIAN" } }, { 54, { "AF", "AFRIKAANS" } },
    { 55, { "KA", "GEORGIAN" } }, { 56, { "FO", "FAROESE" } }, { 57, { "HI", "HINDI" } },
    { 62, { "MS", "MALAY" } }, { 63, { "KK", "KAZAKH" } }, { 65, { "SW", "SWAHILI" } },
    { 67, { "UZ", "UZBEK" } }, { 68, { "TT", "TATAR" } }, { 69, { "BN", "BENGALI" } },
    { 70, { "PA", "PUNJABI" } }, { 71, { "GU", "GUJARATI" } }, { 72, { "OR", "ORIYA" } },
    { 73, { "TA", "TAMIL" } }, { 74, { "TE", "TELUGU" } }, { 75, { "KN", "KANNADA" } },
    { 76, { "ML", "MALAYALAM" } }, { 77, { "AS", "ASSAMESE" } }, { 78, { "MR", "MARATHI" } },
    { 79, { "SA", "SANSKRIT" } }, { 89, { "SD", "SINDHI" } }, { 96, { "KS", "KASHMIRI" } },
    { 97, { "NE", "NEPALI" } },
};

// Valid numbers are 0 to 98. An entry numbered 99 or more would stop the build, since the table is
// filled in a constant expression.
constexpr int SYSTEM_LANGUAGE_COUNT = 99;

constexpr std::array<SystemLanguage, SYSTEM_LANGUAGE_COUNT> make_system_languages()
{
    // Numbers without a language keep this empty value, the same one system_language() returns
    // outside the range.
    std::array<SystemLanguage, SYSTEM_LANGUAGE_COUNT> table {};
    for (const NumberedLanguage& entry : LANGUAGES)
        table[entry.number] = entry.language;
    return table;
}

constexpr std::array<SystemLanguage, SYSTEM_LANGUAGE_COUNT> SYSTEM_LANGUAGES = make_system_languages();

}

// Null tells a missing key from one with an empty text. The pointer leads into the table, so it
// must not be kept across an assign().
const String* LanguageTable::find(StringView key) const
{
    auto found = m_entries.find(key);
    return found == m_entries.end() ? nullptr : &found->second;
}

const String* LanguageTable::find_with_fallback(StringView key) const
{
    if (const String* text = find(key))
        return text;
    auto found = m_fallback.find(key);
    return found == m_fallback.end() ? nullptr : &found->second;
}

// Replaces the whole table rather than merging, and changes entries and path together so that they
// describe the same file.
void LanguageTable::assign(Dictionary entries, String path)
{
    m_entries = std::move(entries);
    m_path = std::move(path);
}

LanguageTable::Dictionary LanguageTable::parse(std::string_view bytes)
{
    String text = decode(bytes);
    Dictionary entries;
    StringView rest = text;
    // Each CR and each LF ends a line; the empty line between CR and LF is skipped like any.
    while (!rest.empty()) {
        size_t end = rest.find_first_of(u"\r\n");
        // On a last line without a line end, `end` is npos and substr takes all that is left, so
        // that line is parsed too.
        parse_line(rest.substr(0, end), entries);
        // This test must come before the prefix is removed: npos + 1 wraps to 0, nothing would be
        // removed and the loop would not end.
        if (end == StringView::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return entries;
}

bool load_language_file(LanguageTable& table, const String& path)
{
    // A language file is a few kilobytes; a file beyond the limit (or a pipe or a device, which
    // File does not open) is none, and the next candidate is tried.
    constexpr uint32_t LIMIT = 1u << 20;
    File file(path, File::Read);
    if (!file.is_open() || file.size() > LIMIT)
        return false;
    table.assign(LanguageTable::parse(file.read_to_end(LIMIT)), path);
    return true;
}

bool load_language(LanguageTable& table, const String& application_name)
{
    String chosen;
    reg_get_string(String(MAKER_KEY) + u"\\" + application_name, u"Language", chosen);
    if (try_language(table, chosen)) {
        settle_language(table, code_of_language_name(chosen));
        return true;
    }
    // The user's languages in their order; the first that has a file wins.
    for (const std::string& locale : platform::language_preferences()) {
        std::string language = locale.substr(0, locale.find('_'));
        if (try_language(table, widen(system_language(platform::primary_language_number(language)).name))) {
            settle_language(table, locale);
            return true;
        }
    }
    if (try_language(table, u"english")) {
        settle_language(table, "en");
        return true;
    }
    LanguageFileCollector collector;
    for_each_file(collector, u"%app_path%", u"*.lng", u"do_not_search", false);
    for (const String& path : collector.paths) {
        if (load_language_file(table, path)) {
            settle_language(table, code_of_language_name(file_language(path)));
            return true;
        }
    }
    return false;
}

String translate(const LanguageTable& table, StringView key)
{
    const String* text = table.find_with_fallback(key);
    return text ? *text : String(key);
}

String translate(const LanguageTable& table, StringView key, StringView built_in)
{
    const String* text = table.find_with_fallback(key);
    return text ? *text : String(built_in);
}

SystemLanguage system_language(int primary_language)
{
    // The number is used directly as an index below, so both ends are checked first.
    if (primary_language < 0 || primary_language >= SYSTEM_LANGUAGE_COUNT)
        return {};
    return SYSTEM_LANGUAGES[primary_language];
}

// For the identifier 0x0407 the mask leaves 7, which gives the name "GERMAN" and the code "DE".
// `code` may be null when only the name is wanted.
String system_language_name(String* code)
{
    // The low 10 bits of a language identifier are its primary language number.
    SystemLanguage language = system_language(platform::default_language_id() & 0x3FF);
    if (code)
        *code = widen(language.code);
    return widen(language.name);
}
