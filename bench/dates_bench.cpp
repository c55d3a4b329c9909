// The date texts that a main screen of ten cities writes at start-up, side by side in one run:
// per page the last-update day and month and time, and per forecast day (five) the short date
// and the weekday name: 10 x (2 + 5 x 2) = 120 texts.
//
//   PageDates/kept        through DateTime, whose ICU formatters are made once per locale and
//                         pattern and kept for the run
//   PageDates/made_each   the peer: the same texts with an ICU formatter (and calendar) made
//                         for every text, as every call did before
//
// Both in de_DE, with a warm start: one round runs before the timing.

#include "platform/Locale.h"
#include "runtime/DateTime.h"

#include <benchmark/benchmark.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <vector>

namespace {

constexpr int PAGES = 10;
constexpr int DAYS = 5;

std::vector<DateTime> sample_days()
{
    std::vector<DateTime> days;
    for (int i = 0; i < PAGES * DAYS; ++i)
        days.push_back(DateTime::from_fields(CalendarFields { 2026, 12, 4 + i % 20, 10, 25, 0 }));
    return days;
}

void PageDates_kept(benchmark::State& state)
{
    platform::set_locale_for_testing("de_DE");
    const std::vector<DateTime> days = sample_days();
    size_t units = 0;
    for (auto _ : state) {
        for (int page = 0; page < PAGES; ++page) {
            units += days[page].format_day_month(true).size() + days[page].format_time(platform::TimeForm::HoursMinutes).size();
            for (int day = 0; day < DAYS; ++day) {
                const DateTime& date = days[page * DAYS + day];
                units += date.format_date(false).size() + day_name(date.day_of_week(), true).size();
            }
        }
    }
    benchmark::DoNotOptimize(units);
    platform::set_locale_for_testing("");
}

icu::UnicodeString made_each(const DateTime& value, icu::DateFormat* format)
{
    std::unique_ptr<icu::DateFormat> owner(format);
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::getGMT()->clone(), status);
    CalendarFields fields = value.to_fields();
    calendar.set(fields.year, fields.month - 1, fields.day, fields.hour, fields.minute, 0);
    UDate instant = calendar.getTime(status);
    icu::UnicodeString text;
    if (owner) {
        owner->setTimeZone(*icu::TimeZone::getGMT());
        owner->format(instant, text);
    }
    return text;
}

void PageDates_made_each(benchmark::State& state)
{
    const icu::Locale locale("de_DE");
    const std::vector<DateTime> days = sample_days();
    size_t units = 0;
    for (auto _ : state) {
        for (int page = 0; page < PAGES; ++page) {
            UErrorCode status = U_ZERO_ERROR;
            units += made_each(days[page], icu::DateFormat::createInstanceForSkeleton(u"ddMMMM", locale, status)).length();
            units += made_each(days[page], icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale)).length();
            for (int day = 0; day < DAYS; ++day) {
                const DateTime& date = days[page * DAYS + day];
                units += made_each(date, icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale)).length();
                icu::DateFormatSymbols symbols(locale, status);
                int32_t count = 0;
                const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
                units += names[(date.day_of_week() + 1) % 7 + 1].length();
            }
        }
    }
    benchmark::DoNotOptimize(units);
}

}

BENCHMARK(PageDates_kept)->Name("PageDates/kept")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PageDates_made_each)->Name("PageDates/made_each")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
