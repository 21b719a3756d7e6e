// Calendar date-time values.
//
// A TDateTime is a day count in double precision: whole days since
// 30 December 1899, the fraction being the time of day (one second is
// 1/86400). The Gregorian calendar is used for every year from 1 to 9999.
#pragma once

#include <cstdint>

namespace engine {

using TDateTime = double;

constexpr int32_t SecsPerDay = 86400;
constexpr int32_t MSecsPerDay = 86400000;
// Days from 1 January of year 1 (day 1) to 30 December 1899.
constexpr int32_t DateDelta = 693594;

// A date-time split into its parts.
struct TDateTimeParts {
  uint16_t Year = 0, Month = 0, Day = 0;
  uint16_t Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// Divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int32_t year);
// Days of the month; 0 for a month outside 1-12.
int32_t DaysInMonth(int32_t year, int32_t month);
// Year 1-9999, month 1-12, day 1 to the month's length.
bool IsValidDate(int32_t year, int32_t month, int32_t day);
// Hour 0-23, minute 0-59, second 0-59, millisecond 0-999.
bool IsValidTime(int32_t hour, int32_t minute, int32_t second, int32_t milliSecond);

// The day count of a valid date; false (value unchanged) otherwise.
bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& value);
// The day fraction of a valid time; false (value unchanged) otherwise.
bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t milliSecond, TDateTime& value);
// Date and time together: the time is added to the day count, or taken
// away for days before 30 December 1899, so that DecodeDateTime gives the
// same parts back. False (value unchanged) when either part is invalid.
bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& value);

// The parts of a value, rounded to the nearest millisecond. Values outside
// years 1-9999 give a date of zeros.
TDateTimeParts DecodeDateTime(TDateTime value);

}  // namespace engine
