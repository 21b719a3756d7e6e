/*
 * Converts between calendar parts and a day count held in a double, in both directions. The
 * encoders check every part before they compute, so a rejected input leaves the caller's value as
 * it was. Combined encoding joins the two separate results by a sign rule that decoding reverses,
 * so a change to one side needs the matching change in the other.
 */
#include "base/classes/datetime.h"

#include <cmath>
#include <cstdlib>

namespace engine {

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int32_t year, int32_t month) {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // This check also guards the table index below.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int32_t year, int32_t month, int32_t day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidTime(int32_t hour, int32_t minute, int32_t second, int32_t milliSecond) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 && milliSecond >= 0 &&
         milliSecond <= 999;
}

bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& value) {
  if (!IsValidDate(year, month, day)) return false;
  int32_t dayOfYear = day;
  for (int32_t m = 1; m < month; ++m) dayOfYear += DaysInMonth(year, m);
  const int32_t y = year - 1;
  // Whole years before this one give 365 days each plus their leap days, then the day within the
  // year is added. For 30 December 1899: 692770 + 474 - 18 + 4 + 364 - 693594 = 0.
  value = double(y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - DateDelta);
  return true;
}

bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t milliSecond, TDateTime& value) {
  if (!IsValidTime(hour, minute, second, milliSecond)) return false;
  value = double(hour * 3600000 + minute * 60000 + second * 1000 + milliSecond) / MSecsPerDay;
  return true;
}

bool TryEncodeDateTime(const TDateTimeParts& p, TDateTime& value) {
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(p.Year, p.Month, p.Day, date) || !TryEncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond, time))
    return false;
  // The fraction points away from zero on negative days: 29 December 1899 06:00 is -1 - 0.25 =
  // -1.25, not -0.75.
  value = date < 0 ? date - time : date + time;
  return true;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts p;
  // The whole value in milliseconds, halves to even; the sign belongs to
  // the day count, the time of day is always counted forward.
  const double msAll = std::nearbyint(value * MSecsPerDay);
  // The bound keeps the conversion to int64_t defined; beyond it all parts stay zero, the time
  // included.
  if (!(std::fabs(msAll) < 1e15)) return p;  // also NaN
  const int64_t ms = int64_t(msAll);
  // Division truncates toward zero, so -1.25 gives day -1 and the remainder of its absolute value
  // gives 06:00.
  const int64_t days = ms / MSecsPerDay;
  int64_t time = std::llabs(ms) % MSecsPerDay;
  p.Hour = uint16_t(time / 3600000);
  time %= 3600000;
  p.Minute = uint16_t(time / 60000);
  time %= 60000;
  p.Second = uint16_t(time / 1000);
  p.MilliSecond = uint16_t(time % 1000);

  // Civil date from days since 1 March of year 0 (400-year eras).
  int64_t z = days - 25569 + 719468;  // 25569 = 1 January 1970
  // Subtracting 146096 first turns truncation into rounding down, so z = -1 lands in era -1 and
  // doe stays within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, which puts the leap day at the end of the counted year. For day
  // count 0, doy is 304, mp is 9 and d is 30, which is 30 December.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  // Outside these years the date stays zero, but the time of day set above is kept.
  if (y >= 1 && y <= 9999) {
    p.Year = uint16_t(y);
    p.Month = uint16_t(m);
    p.Day = uint16_t(d);
  }
  return p;
}

}  // namespace engine
