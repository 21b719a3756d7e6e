// Calendar values: decoding undoes encoding over the whole calendar.
#include "base/classes/datetime.h"

#include <gtest/gtest.h>

#include <tuple>

namespace engine {
namespace {

TEST(DateTime, DecodeIsTheInverseOfEncode) {
  // Every 97th day over the whole calendar, at a time that moves with it.
  int checked = 0;
  for (int32_t day = -693593; day <= 2958465; day += 97) {
    TDateTimeParts want = DecodeDateTime(day);
    want.Hour = uint16_t(day & 15);
    want.Minute = uint16_t(day % 60 < 0 ? -(day % 60) : day % 60);
    want.MilliSecond = uint16_t((day & 0x3FF) % 1000);
    TDateTime v = 0;
    ASSERT_TRUE(TryEncodeDateTime(want, v)) << day;
    TDateTimeParts got = DecodeDateTime(v);
    ASSERT_EQ(std::tie(got.Year, got.Month, got.Day, got.Hour, got.Minute, got.Second, got.MilliSecond),
              std::tie(want.Year, want.Month, want.Day, want.Hour, want.Minute, want.Second, want.MilliSecond))
        << day;
    ++checked;
  }
  EXPECT_GT(checked, 37000);
  const TDateTimeParts epoch = DecodeDateTime(0);
  EXPECT_EQ(epoch.Year * 10000 + epoch.Month * 100 + epoch.Day, 18991230);
  const TDateTimeParts leap = DecodeDateTime(36585.75);
  EXPECT_EQ(leap.Month * 100 + leap.Day, 229);
  EXPECT_EQ(leap.Hour, 18);
  EXPECT_EQ(DecodeDateTime(1e300).Year, 0);
}

}  // namespace
}  // namespace engine
