#pragma once
// Language files: the dictionary from keys to the texts shown to the user, loaded from a
// "*.lng" file beside the program, and the choice of that file at start-up.
//
// A language file is UTF-16 little-endian when it starts with the byte-order mark FF FE (and
// has an even length), otherwise one byte per character with no code page. Each line is a key,
// then "=" and the text, or white space and the text (which then starts at its first non-space
// character). Lines end with CR, LF or both; empty lines and leading white space are skipped.

#include "runtime/String.h"

#include <functional>
#include <map>
#include <string_view>

class LanguageTable {
public:
    using Dictionary = std::map<String, String, std::less<>>;

    LanguageTable() = default;
    virtual ~LanguageTable() = default;

    // The text for `key` in the loaded file, or null when the file does not define it.
    const String* find(StringView key) const;
    // The text for `key` in the loaded file, else in the English file behind it, or null.
    const String* find_with_fallback(StringView key) const;
    const Dictionary& entries() const { return m_entries; }
    // The path of the file the table was loaded from; empty before.
    const String& path() const { return m_path; }

    // Replaces the whole dictionary and the remembered path.
    void assign(Dictionary entries, String path);
    // The texts of the English file, for the keys a translation lacks (empty: none).
    void assign_fallback(Dictionary entries) { m_fallback = std::move(entries); }

    // Decodes and parses the bytes of a language file.
    static Dictionary parse(std::string_view bytes);

private:
    Dictionary m_entries;
    Dictionary m_fallback;
    String m_path;
};

// Chooses and loads the language file of the application ("Weather"), trying in turn: the
// string value "Language" of the application's key ("german"), the user's languages in their
// order (LANGUAGE, else LC_ALL, LC_MESSAGES, LANG: "de_AT" finds GERMAN.lng), then english.lng,
// then every "*.lng" in the program folder. False when none could be opened. The English file
// stands behind any other for the keys it lacks, and dates, times and day names follow the
// language chosen (unless LC_ALL or LC_TIME say otherwise).
bool load_language(LanguageTable& table, const String& application_name);

// Opens the file (the path is expanded) and, when it opens, replaces the table's contents with
// the file's, even when it defines nothing. On false the table is unchanged.
bool load_language_file(LanguageTable& table, const String& path);

// The text for `key`, else the English file's, else `key` itself.
String translate(const LanguageTable& table, StringView key);
// The text for `key`, else the English file's, else `built_in`: the program's own English text
// for a key that no file defines (a damaged or old language folder).
String translate(const LanguageTable& table, StringView key, StringView built_in);

// The upper-case English name of the device's default language ("RUSSIAN"), and its
// two-letter code ("RU") into `code` when given; empty strings when the language has no entry.
String system_language_name(String* code = nullptr);

// The system language table entry of a Windows primary language number (0 to 98); empty
// strings for a number with no language.
struct SystemLanguage {
    std::string_view code;
    std::string_view name;
};
SystemLanguage system_language(int primary_language);
