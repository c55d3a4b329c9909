#pragma once
// Dates written into a test: a calendar day (and time of day) as the local clock reads it.

#include "runtime/DateTime.h"

#include <cstdint>

inline DateTime date_at(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0, double seconds = 0)
{
    return DateTime::from_fields(CalendarFields { year, month, day, hour, minute, seconds });
}
