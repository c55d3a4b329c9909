// Locale services on ICU.
//
// Sections: choosing the languages and the locale of dates; turning local fields into an ICU
// instant and the formatters kept for the run; the formats; day names and the short date
// order; the language number; lower-casing.

#include "platform/Locale.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex g_choice_lock;
std::string g_override;
std::string g_text_language;

// "de_DE.UTF-8@euro" names de_DE; the codeset and the modifier mean nothing to ICU's data. "C"
// and "POSIX" (with any codeset) name no language: empty.
std::string locale_of_value(const char* value)
{
    if (!value)
        return {};
    std::string name = value;
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX")
        return {};
    return name;
}

std::string first_set(std::initializer_list<const char*> variables)
{
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return locale_of_value(value);
    }
    return {};
}

std::string date_locale_name()
{
    std::lock_guard lock(g_choice_lock);
    if (!g_override.empty())
        return g_override;
    // "C" and "POSIX" name no language, so a program started in a C locale (a service, a
    // terminal without a locale) still writes its dates in the language of its texts.
    for (const char* variable : { "LC_ALL", "LC_TIME" }) {
        std::string name = locale_of_value(std::getenv(variable));
        if (!name.empty())
            return name;
    }
    if (!g_text_language.empty())
        return g_text_language;
    return locale_of_value(std::getenv("LANG"));
}

icu::Locale icu_locale(const std::string& name)
{
    if (name.empty())
        return icu::Locale("en_US");
    icu::Locale locale(name.c_str());
    if (locale.isBogus() || !*locale.getLanguage())
        return icu::Locale("en_US");
    return locale;
}

icu::Locale current_locale()
{
    return icu_locale(date_locale_name());
}

std::u16string to_u16(const icu::UnicodeString& text)
{
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

// The fields are taken as they are, in a zone without offset, and every format below is set
// to the same zone, so the text shows the fields unchanged whatever the machine's zone.
// A strict calendar refuses impossible fields, which then give no text at all.
bool to_instant(icu::Calendar& calendar, const LocalTime& time, UDate& instant)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.clear();
    calendar.set(time.year, time.month - 1, time.day, time.hour, time.minute, time.second);
    calendar.set(UCAL_MILLISECOND, time.millisecond);
    instant = calendar.getTime(status);
    return U_SUCCESS(status);
}

// Making an ICU formatter reads the locale's patterns and costs some 25 microseconds (much more
// for the first of a locale), formatting with one about one: a main screen of ten pages writes
// 120 date texts. So
// each formatter is made once per locale and pattern and kept for the run, behind one lock
// (ICU formatters must not format on two threads at once). The calendar that turns fields into
// an instant is kept the same way.
class FormatterCache {
public:
    using Maker = std::unique_ptr<icu::DateFormat> (*)(const icu::Locale&, const std::u16string&);

    std::u16string format(const icu::Locale& locale, const std::u16string& key, Maker make, const LocalTime& time)
    {
        std::lock_guard lock(m_lock);
        if (!m_calendar) {
            UErrorCode status = U_ZERO_ERROR;
            m_calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), status);
            if (U_FAILURE(status)) {
                m_calendar.reset();
                return {};
            }
            m_calendar->setLenient(false);
        }
        UDate instant = 0;
        if (!to_instant(*m_calendar, time, instant))
            return {};
        std::string name = locale.getName();
        auto found = m_formats.find({ name, key });
        if (found == m_formats.end()) {
            std::unique_ptr<icu::DateFormat> made = make(locale, key);
            if (made)
                made->setTimeZone(*icu::TimeZone::getGMT());
            found = m_formats.emplace(std::make_pair(name, key), std::move(made)).first;
        }
        if (!found->second)
            return {};
        icu::UnicodeString text;
        found->second->format(instant, text);
        return to_u16(text);
    }

    // The locale's weekday names of one width, Sunday = 1 as ICU counts.
    std::u16string weekday(const icu::Locale& locale, icu::DateFormatSymbols::DtWidthType width, int32_t index)
    {
        std::lock_guard lock(m_lock);
        std::string name = locale.getName();
        auto found = m_symbols.find(name);
        if (found == m_symbols.end()) {
            UErrorCode status = U_ZERO_ERROR;
            auto symbols = std::make_unique<icu::DateFormatSymbols>(locale, status);
            if (U_FAILURE(status))
                symbols.reset();
            found = m_symbols.emplace(name, std::move(symbols)).first;
        }
        if (!found->second)
            return {};
        int32_t count = 0;
        const icu::UnicodeString* names = found->second->getWeekdays(count, icu::DateFormatSymbols::STANDALONE, width);
        if (!names || index >= count)
            return {};
        return to_u16(names[index]);
    }

private:
    std::mutex m_lock;
    std::unique_ptr<icu::Calendar> m_calendar;
    std::map<std::pair<std::string, std::u16string>, std::unique_ptr<icu::DateFormat>> m_formats;
    std::map<std::string, std::unique_ptr<icu::DateFormatSymbols>> m_symbols;
};

FormatterCache& formatters()
{
    static FormatterCache cache;
    return cache;
}

icu::UnicodeString icu_text(const std::u16string& text)
{
    return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

// The keys of the fixed styles; they cannot be mistaken for a pattern or a skeleton, which
// hold no "#".
const std::u16string TIME_MEDIUM = u"#time-medium";
const std::u16string TIME_SHORT = u"#time-short";
const std::u16string DATE_FULL = u"#date-full";
const std::u16string DATE_SHORT = u"#date-short";

std::unique_ptr<icu::DateFormat> make_style(const icu::Locale& locale, const std::u16string& key)
{
    if (key == TIME_MEDIUM)
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    if (key == TIME_SHORT)
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    if (key == DATE_FULL)
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
    return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
}

std::unique_ptr<icu::DateFormat> make_from_skeleton(const icu::Locale& locale, const std::u16string& skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createInstanceForSkeleton(icu_text(skeleton), locale, status));
    return U_SUCCESS(status) ? std::move(format) : nullptr;
}

std::unique_ptr<icu::DateFormat> make_skeleton_key(const icu::Locale& locale, const std::u16string& key)
{
    return make_from_skeleton(locale, key.substr(key.find(u' ') + 1));
}

std::unique_ptr<icu::DateFormat> make_from_pattern(const icu::Locale& locale, const std::u16string& pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu_text(pattern), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

}

std::string locale_name()
{
    return current_locale().getName();
}

std::vector<std::string> language_preferences()
{
    std::vector<std::string> names;
    {
        std::lock_guard lock(g_choice_lock);
        if (!g_override.empty())
            return { g_override };
    }
    // LANGUAGE lists languages by priority, separated by colons.
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string rest = list;
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            std::string name = locale_of_value(rest.substr(0, colon).c_str());
            if (!name.empty())
                names.push_back(name);
            rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        }
    }
    std::string name = first_set({ "LC_ALL", "LC_MESSAGES", "LANG" });
    if (!name.empty())
        names.push_back(name);
    return names;
}

void set_text_language(const std::string& name)
{
    std::lock_guard lock(g_choice_lock);
    g_text_language = name;
}

void set_locale_for_testing(const std::string& name)
{
    std::lock_guard lock(g_choice_lock);
    g_override = name;
}

std::u16string format_time(const LocalTime& time, TimeForm form)
{
    return formatters().format(current_locale(), form == TimeForm::WithSeconds ? TIME_MEDIUM : TIME_SHORT, make_style, time);
}

std::u16string format_date(const LocalTime& time, bool long_form)
{
    // The short date is the locale's own, year digits and all ("15.03.06", "3/15/06").
    return formatters().format(current_locale(), long_form ? DATE_FULL : DATE_SHORT, make_style, time);
}

std::u16string format_numeric_day_month(const LocalTime& time)
{
    return format_date_skeleton(time, u"dM");
}

std::u16string format_date_skeleton(const LocalTime& time, std::u16string_view skeleton)
{
    // Keyed apart from the patterns: "MMMM" as a skeleton and as a pattern are two formats.
    return formatters().format(current_locale(), u"skeleton " + std::u16string(skeleton), make_skeleton_key, time);
}

std::u16string format_date_picture(const LocalTime& time, std::u16string_view picture)
{
    // A month name standing alone is a nominative ("März", "март"), not the form that goes
    // with a day ("15 марта"); ICU calls the former the stand-alone month, letter L.
    std::u16string pattern(picture);
    if (picture == u"MMMM")
        pattern = u"LLLL";
    else if (picture == u"MMM")
        pattern = u"LLL";
    return formatters().format(current_locale(), pattern, make_from_pattern, time);
}

namespace {

std::u16string weekday_name(int weekday, icu::DateFormatSymbols::DtWidthType width)
{
    if (weekday < 0 || weekday > 6)
        return {};
    // ICU numbers the days from Sunday = 1; ours start with Monday = 0.
    int32_t index = (weekday + 1) % 7 + UCAL_SUNDAY;
    return formatters().weekday(current_locale(), width, index);
}

}

std::u16string day_name(int weekday, bool full)
{
    return weekday_name(weekday, full ? icu::DateFormatSymbols::WIDE : icu::DateFormatSymbols::ABBREVIATED);
}

std::u16string shortest_day_name(int weekday)
{
    return weekday_name(weekday, icu::DateFormatSymbols::SHORT);
}

bool short_date_month_first()
{
    std::u16string sample = format_date(LocalTime { 2000, 11, 22, 0, 0, 0, 0 }, false);
    size_t month = sample.find(u"11");
    size_t day = sample.find(u"22");
    return month != std::u16string::npos && (day == std::u16string::npos || month < day);
}

namespace {

// ISO 639 language codes and their Windows primary language numbers. ICU may give the old
// codes (iw, in) or the Norwegian written forms (nb, nn); Serbian and Bosnian share Croatian's
// number as they do on Windows.
constexpr std::pair<std::string_view, int> LANGUAGE_NUMBERS[] = {
    { "ar", 1 }, { "bg", 2 }, { "ca", 3 }, { "zh", 4 }, { "cs", 5 }, { "da", 6 }, { "de", 7 },
    { "el", 8 }, { "en", 9 }, { "es", 10 }, { "fi", 11 }, { "fr", 12 }, { "he", 13 }, { "iw", 13 },
    { "hu", 14 }, { "is", 15 }, { "it", 16 }, { "ja", 17 }, { "ko", 18 }, { "nl", 19 },
    { "no", 20 }, { "nb", 20 }, { "nn", 20 }, { "pl", 21 }, { "pt", 22 }, { "ro", 24 },
    { "ru", 25 }, { "hr", 26 }, { "sr", 26 }, { "bs", 26 }, { "sk", 27 }, { "sq", 28 },
    { "sv", 29 }, { "th", 30 }, { "tr", 31 }, { "ur", 32 }, { "id", 33 }, { "in", 33 },
    { "uk", 34 }, { "be", 35 }, { "sl", 36 }, { "et", 37 }, { "lv", 38 }, { "lt", 39 },
    { "fa", 41 }, { "vi", 42 }, { "hy", 43 }, { "az", 44 }, { "eu", 45 }, { "mk", 47 },
    { "af", 54 }, { "ka", 55 }, { "fo", 56 }, { "hi", 57 }, { "ms", 62 }, { "kk", 63 },
    { "sw", 65 }, { "uz", 67 }, { "tt", 68 }, { "bn", 69 }, { "pa", 70 }, { "gu", 71 },
    { "or", 72 }, { "ta", 73 }, { "te", 74 }, { "kn", 75 }, { "ml", 76 }, { "as", 77 },
    { "mr", 78 }, { "sa", 79 }, { "sd", 89 }, { "ks", 96 }, { "ne", 97 },
};

constexpr uint16_t SUBLANG_DEFAULT = 1;

}

int primary_language_number(std::string_view iso_code)
{
    for (const auto& [code, number] : LANGUAGE_NUMBERS) {
        if (code == iso_code)
            return number;
    }
    return 0;
}

uint16_t default_language_id()
{
    std::vector<std::string> languages = language_preferences();
    if (languages.empty())
        return 0;
    int number = primary_language_number(icu_locale(languages.front()).getLanguage());
    if (number == 0)
        return 0;
    return static_cast<uint16_t>((SUBLANG_DEFAULT << 10) | number);
}

char16_t to_lower(char16_t unit)
{
    UChar32 lower = u_tolower(unit);
    return lower >= 0 && lower <= 0xFFFF ? static_cast<char16_t>(lower) : unit;
}

char16_t to_upper(char16_t unit)
{
    UChar32 upper = u_toupper(unit);
    return upper >= 0 && upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

bool is_letter_or_digit(char16_t unit)
{
    return u_isalnum(unit);
}

namespace {

// The letters of the Latin blocks (Latin-1 Supplement to Latin Extended-B, and Latin Extended
// Additional with the Vietnamese letters), each lower-cased with its accents taken off, made
// once from ICU's canonical decompositions.
constexpr char16_t FOLD_FIRST = 0x00C0;
constexpr char16_t FOLD_LAST = 0x024F;
constexpr char16_t FOLD_EXTRA_FIRST = 0x1E00;
constexpr char16_t FOLD_EXTRA_LAST = 0x1EFF;
constexpr size_t FOLD_MAIN = FOLD_LAST - FOLD_FIRST + 1;

using FoldTable = std::array<char16_t, FOLD_MAIN + (FOLD_EXTRA_LAST - FOLD_EXTRA_FIRST + 1)>;

char16_t fold_one(const icu::Normalizer2* nfd, char16_t unit)
{
    // Letters with a stroke or a bar have no decomposition.
    switch (to_lower(unit)) {
    case 0x0142: return u'l'; // ł
    case 0x00F8: return u'o'; // ø
    case 0x0111: return u'd'; // đ
    case 0x0127: return u'h'; // ħ
    case 0x0131: return u'i'; // dotless ı
    case 0x0180: return u'b'; // ƀ
    case 0x0268: return u'i'; // ɨ
    default: break;
    }
    icu::UnicodeString decomposed;
    if (nfd && nfd->getDecomposition(unit, decomposed) && decomposed.length() > 0) {
        char16_t base = decomposed.charAt(0);
        if (base < 0x80 || u_isalpha(base))
            return to_lower(base);
    }
    return to_lower(unit);
}

const FoldTable& fold_table()
{
    static const FoldTable table = [] {
        FoldTable made {};
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status))
            nfd = nullptr;
        for (size_t i = 0; i < FOLD_MAIN; ++i)
            made[i] = fold_one(nfd, static_cast<char16_t>(FOLD_FIRST + i));
        for (size_t i = FOLD_MAIN; i < made.size(); ++i)
            made[i] = fold_one(nfd, static_cast<char16_t>(FOLD_EXTRA_FIRST + (i - FOLD_MAIN)));
        return made;
    }();
    return table;
}

}

char16_t to_lower_without_accent(char16_t unit)
{
    if (unit >= FOLD_FIRST && unit <= FOLD_LAST)
        return fold_table()[unit - FOLD_FIRST];
    if (unit >= FOLD_EXTRA_FIRST && unit <= FOLD_EXTRA_LAST)
        return fold_table()[FOLD_MAIN + (unit - FOLD_EXTRA_FIRST)];
    return to_lower(unit);
}

}
