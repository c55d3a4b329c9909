// Locale services on ICU.
//
// Sections: choosing the locale; turning local fields into an ICU instant; the formats; day
// names and the short date order; the language number; lower-casing.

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
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex g_override_lock;
std::string g_override;

// "de_DE.UTF-8@euro" names de_DE; the codeset and the modifier mean nothing to ICU's data.
std::string locale_from_environment()
{
    for (const char* variable : { "LC_ALL", "LC_TIME", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            std::string name = value;
            name = name.substr(0, name.find_first_of(".@"));
            if (name.empty() || name == "C" || name == "POSIX")
                return "en_US";
            return name;
        }
    }
    return "en_US";
}

icu::Locale current_locale()
{
    std::string name;
    {
        std::lock_guard lock(g_override_lock);
        name = g_override;
    }
    if (name.empty())
        name = locale_from_environment();
    icu::Locale locale(name.c_str());
    if (locale.isBogus() || !*locale.getLanguage())
        return icu::Locale("en_US");
    return locale;
}

std::u16string to_u16(const icu::UnicodeString& text)
{
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

// The fields are taken as they are, in a zone without offset, and every format below is set
// to the same zone, so the text shows the fields unchanged whatever the machine's zone.
// A strict calendar refuses impossible fields, which then give no text at all.
bool to_instant(const LocalTime& time, UDate& instant)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::getGMT()->clone(), status);
    if (U_FAILURE(status))
        return false;
    calendar.setLenient(false);
    calendar.set(time.year, time.month - 1, time.day, time.hour, time.minute, time.second);
    calendar.set(UCAL_MILLISECOND, time.millisecond);
    instant = calendar.getTime(status);
    return U_SUCCESS(status);
}

std::u16string format_with(icu::DateFormat* format, const LocalTime& time)
{
    std::unique_ptr<icu::DateFormat> owner(format);
    UDate instant = 0;
    if (!owner || !to_instant(time, instant))
        return {};
    owner->setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString text;
    owner->format(instant, text);
    return to_u16(text);
}

}

std::string locale_name()
{
    return current_locale().getName();
}

void set_locale_for_testing(const std::string& name)
{
    std::lock_guard lock(g_override_lock);
    g_override = name;
}

std::u16string format_time(const LocalTime& time, bool with_seconds)
{
    return format_with(icu::DateFormat::createTimeInstance(
                           with_seconds ? icu::DateFormat::kMedium : icu::DateFormat::kShort, current_locale()),
        time);
}

std::u16string format_date(const LocalTime& time, bool long_form)
{
    icu::Locale locale = current_locale();
    if (long_form)
        return format_with(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale), time);
    // The locale's own short date, year digits and all ("15.03.06", "3/15/06").
    return format_with(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale), time);
}

std::u16string format_numeric_day_month(const LocalTime& time)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormat* format = icu::DateFormat::createInstanceForSkeleton(u"dM", current_locale(), status);
    if (U_FAILURE(status)) {
        delete format;
        return {};
    }
    return format_with(format, time);
}

std::u16string format_date_picture(const LocalTime& time, std::u16string_view picture)
{
    // A month name standing alone is a nominative ("März", "март"), not the form that goes
    // with a day ("15 марта"); ICU calls the former the stand-alone month, letter L.
    icu::UnicodeString pattern(picture.data(), static_cast<int32_t>(picture.size()));
    if (picture == u"MMMM")
        pattern = u"LLLL";
    else if (picture == u"MMM")
        pattern = u"LLL";
    UErrorCode status = U_ZERO_ERROR;
    auto* format = new icu::SimpleDateFormat(pattern, current_locale(), status);
    if (U_FAILURE(status)) {
        delete format;
        return {};
    }
    return format_with(format, time);
}

namespace {

std::u16string weekday_name(int weekday, icu::DateFormatSymbols::DtWidthType width)
{
    if (weekday < 0 || weekday > 6)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(current_locale(), status);
    if (U_FAILURE(status))
        return {};
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, width);
    // ICU numbers the days from Sunday = 1; ours start with Monday = 0.
    int32_t index = (weekday + 1) % 7 + UCAL_SUNDAY;
    if (!names || index >= count)
        return {};
    return to_u16(names[index]);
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
    int number = primary_language_number(current_locale().getLanguage());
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
