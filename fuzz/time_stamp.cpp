// Any text as a time stamp, both as UTF-16 units and as bytes widened one by one. A value that
// was read must write a text that reads back to the same text.

#include "runtime/DateTime.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(StringView text)
{
    DateTime value(42);
    if (!value.from_text(text)) {
        if (value.ticks() != 42)
            __builtin_trap();
        return;
    }
    value.day_of_week();
    minutes_between(value, DateTime::from_fields(CalendarFields { 2006, 1, 1, 0, 0, 0 }));
    hours_between(DateTime(), value);
    value.set_time_of_day(0, 0, 0.0);

    String written = value.to_text();
    DateTime again;
    if (!again.from_text(written))
        __builtin_trap();
    // Only times the calendar knows have fields that spell them again.
    int32_t year = value.to_fields().year;
    if (year >= 1601 && year <= 30827 && again.to_text() != written)
        __builtin_trap();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    String units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    check(units);
    check(widen(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
