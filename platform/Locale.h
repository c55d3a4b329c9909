#pragma once
// Locale services on ICU. Texts are UTF-16.
//
// Two choices are made here, as a desktop makes them. The user's languages, for the texts: the
// list in LANGUAGE ("de_AT:de:en"), else the first of LC_ALL, LC_MESSAGES and LANG that is set.
// The locale of dates, times and day names: LC_ALL, else LC_TIME, else the language the texts
// were loaded in (set_text_language), else LANG; so texts and dates agree unless the user asked
// for dates of another locale. "de_DE.UTF-8@euro" names de_DE; "C" and "POSIX" name no
// language and are passed over; with nothing named, dates are en_US.
//
// The time values are local calendar fields given as they are: no time zone is applied, so a
// value is shown exactly as the caller's clock read it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct LocalTime {
    int32_t year { 1601 };
    int32_t month { 1 };  // 1 to 12
    int32_t day { 1 };    // 1 to 31
    int32_t hour { 0 };   // 0 to 23
    int32_t minute { 0 }; // 0 to 59
    int32_t second { 0 }; // 0 to 59
    int32_t millisecond { 0 };
};

// The ICU name of the locale of dates in use ("de_DE", "en_US").
std::string locale_name();

// The user's languages for the texts, most wanted first, as locale names without codeset
// ("de_AT", "de", "en"); empty when the environment names none. The test seam below, when set,
// is the only one.
std::vector<std::string> language_preferences();

// The language the texts were loaded in ("de", "ru_RU"), which dates follow unless LC_ALL or
// LC_TIME name a locale; empty forgets it.
void set_text_language(const std::string& name);

// Every later call uses `name` ("de_DE") instead of the environment, for the texts and the
// dates alike; an empty name goes back to the environment. For tests.
void set_locale_for_testing(const std::string& name);

// How much of a time of day is written.
enum class TimeForm { HoursMinutes, WithSeconds };

// The locale's time of day, with or without the seconds ("2:07:05 PM", "14:07").
std::u16string format_time(const LocalTime& time, TimeForm form);

// The locale's short date with a four-digit year ("3/15/2006", "15.03.2006") or its long date
// ("Wednesday, March 15, 2006").
std::u16string format_date(const LocalTime& time, bool long_form);

// The day and month in digits in the locale's order and punctuation, without the year
// ("12/20", "20.12.", "20/12").
std::u16string format_numeric_day_month(const LocalTime& time);

// The date in the locale's own pattern for the fields of an ICU skeleton: "ddMMMM" gives
// "March 15", "15. März", "15 марта" (the month in the form that goes with a day), "ddMM" gives
// "03/15", "15.03.".
std::u16string format_date_skeleton(const LocalTime& time, std::u16string_view skeleton);

// The date in a picture of day and month letters: "MMMM dd", "dd MMMM", "MM.dd", "dd.MM",
// "MMMM" or "MMM". A month name on its own is given in its stand-alone (nominative) form.
std::u16string format_date_picture(const LocalTime& time, std::u16string_view picture);

// The locale's name of a weekday, 0 = Monday to 6 = Sunday; empty outside that range.
std::u16string day_name(int weekday, bool full);
// The locale's shortest readable name of a weekday ("Su", "dom.", "di"), for tight rooms.
std::u16string shortest_day_name(int weekday);

// Whether the locale's short date puts the month before the day: 22 November 2000 is
// formatted and the places of "11" and "22" compared.
bool short_date_month_first();

// The user's first language as a Windows language identifier: the primary language number in the
// low 10 bits (ENGLISH 9, GERMAN 7, RUSSIAN 25, ...) and the default sub-language above it.
// 0 when the language has no number.
uint16_t default_language_id();

// The primary language number of an ISO 639 language code ("en" gives 9), 0 when unknown.
int primary_language_number(std::string_view iso_code);

// One UTF-16 unit in lower case (units outside the basic plane's letters stay as they are).
char16_t to_lower(char16_t unit);

// One UTF-16 unit in lower case with its accents taken off: the base letter of its canonical
// decomposition ("Ã" and "ã" give "a", "Ü" gives "u"), plus the few Latin letters with a stroke
// that have none ("ł" gives "l", "ø" gives "o"). Anything else is only lower-cased.
char16_t to_lower_without_accent(char16_t unit);

// One UTF-16 unit in upper case (units outside the basic plane's letters stay as they are).
char16_t to_upper(char16_t unit);
// Whether a UTF-16 unit is a letter or a digit of any script.
bool is_letter_or_digit(char16_t unit);

}
