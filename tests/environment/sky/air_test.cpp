// The air: clamps of the weather, transitions timed by the game clock,
// random targets, the month's end, the air file and the record.
#include "environment/sky/air.h"

#include <gtest/gtest.h>

#include <string>

#include "../../support/temp_folder.h"
#include "base/classes/classes.h"
#include "core/exception.h"
#include "script/gameclock.h"

using namespace engine;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

struct ClockedAir {
  ClockedAir() {
    air.SetDateTimeManager(&clock);
    air.Reset();
    At(12, 0, 0);
  }
  void At(int hour, int minute, int second) {
    clock.SetHour(uint16_t(hour));
    clock.SetMinute(uint16_t(minute));
    clock.SetSecond(uint16_t(second));
  }
  TXDateTimeManager clock;
  TXAir air;
};

std::string Bytes(const TXAir& air) {
  TMemoryStream s;
  air.WriteToStream(&s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

}  // namespace

TEST(Air, WeatherValuesStayBelow100) {
  TXAir air;
  air.SetWeather(150);
  EXPECT_EQ(air.Weather(), 99);
  // A negative target arrives as a large word.
  air.SetWeatherTarget(uint16_t(-5));
  EXPECT_EQ(air.WeatherTarget(), 99);
  air.SetWeather(42);
  EXPECT_EQ(air.Weather(), 42);
}

// The weather moves by the share of its interval that has passed.
TEST(Air, TheWeatherFollowsTheClock) {
  ClockedAir a;
  a.air.SetWeather(40);
  a.air.SetWeatherTarget(80);  // at 12:00:00, over 3600 s
  struct Case {
    int minute;
    uint16_t weather;
  } cases[] = {{30, 60}, {15, 50}, {59, 79}, {0, 80} /* no time passed counts as arrived */};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minute);
    a.At(12, c.minute, 0);
    a.air.Step();
    EXPECT_EQ(a.air.Weather(), c.weather);
  }
  a.At(14, 0, 0);
  a.air.Step();
  EXPECT_EQ(a.air.Weather(), 80);
  // Nothing moves while the air is not active.
  a.air.SetWeatherTarget(10);
  a.air.Active = false;
  a.At(15, 0, 0);
  a.air.Step();
  EXPECT_EQ(a.air.Weather(), 80);
}

TEST(Air, AnIntervalOfZeroJumpsAndDrawsTheNextTargetAtOnce) {
  ClockedAir a;
  a.air.SetWeather(20);
  a.air.SetWeatherIntervalTarget(0);
  a.air.SetWeatherTarget(70);
  a.At(12, 0, 1);
  a.air.Step();
  EXPECT_EQ(a.air.Weather(), 70);
  EXPECT_EQ(a.air.WeatherTarget(), 70);

  a.air.WeatherRandom = true;
  a.air.WeatherRandomStart = 70;  // the bounds in either order
  a.air.WeatherRandomEnd = 30;
  a.air.SetWeatherTarget(90);
  a.air.SetWeatherIntervalTarget(0);
  a.At(12, 0, 2);
  a.air.Step();
  EXPECT_EQ(a.air.Weather(), 90);  // arrived ...
  // ... and a new target and interval drawn in the same step.
  EXPECT_GE(a.air.WeatherTarget(), 30);
  EXPECT_LE(a.air.WeatherTarget(), 69);
  EXPECT_GE(a.air.WeatherIntervalTarget(), 3600);
  EXPECT_LE(a.air.WeatherIntervalTarget(), 7199);
  EXPECT_EQ(a.air.WeatherStartValue, 90);
  EXPECT_EQ(a.air.WeatherStartTime, a.air.TimeStamp());
}

TEST(Air, RandomTargetsStayInTheirRanges) {
  struct Case {
    uint16_t start, end, low, high;
  } cases[] = {{70, 30, 30, 69}, {30, 70, 30, 69}, {55, 55, 55, 55}, {0, 100, 0, 99}, {120, 200, 99, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    ClockedAir a;
    a.air.WeatherRandom = true;
    a.air.WeatherRandomStart = c.start;
    a.air.WeatherRandomEnd = c.end;
    int low = 100, high = -1;
    // Enough draws that a value of the range is missed only by a chance of
    // about 1e-13.
    for (int i = 0; i < 3000; ++i) {
      a.air.SetWeatherIntervalTarget(0);
      a.air.Step();
      low = std::min<int>(low, a.air.WeatherTarget());
      high = std::max<int>(high, a.air.WeatherTarget());
    }
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
}

TEST(Air, TheWindMovesAndAnArrivedRandomWindTurnsOverTheGround) {
  ClockedAir a;
  a.air.WindVector = {0, 0, 0, 1};
  a.air.SetWindVectorTarget({4, 2, 0, 1});  // at 12:00:00 over an hour
  a.At(12, 45, 0);
  a.air.Step();
  EXPECT_FLOAT_EQ(a.air.WindVector.x, 3);
  EXPECT_FLOAT_EQ(a.air.WindVector.y, 1.5f);

  a.air.WindRandom = true;
  for (int i = 0; i < 200; ++i) {
    a.air.SetWindIntervalTarget(0);
    a.air.Step();
    const TVector4f& t = a.air.WindVectorTarget();
    ASSERT_EQ(t.y, 0);
    ASSERT_EQ(t.w, 1);
    ASSERT_GE(t.x, -1);
    ASSERT_LT(t.x, 1);
    ASSERT_GE(t.z, -1);
    ASSERT_LT(t.z, 1);
    ASSERT_GE(a.air.WindIntervalTarget(), 3600);
    ASSERT_LE(a.air.WindIntervalTarget(), 7199);
  }
}

// From the last day of a month to the first of the next the stamp falls by
// a month of days: both transitions count as arrived (the wind does not
// snap back to where it started).
TEST(Air, AStampThatWentBackCountsAsArrived) {
  ClockedAir a;
  a.clock.SetMonth(1);
  a.clock.SetDay(31);
  a.At(23, 30, 0);
  a.air.SetWeather(10);
  a.air.SetWeatherTarget(50);
  a.air.WindVector = {1, 0, 0, 1};
  a.air.SetWindVectorTarget({0, 0, 1, 1});
  a.clock.SetMonth(2);
  a.clock.SetDay(1);
  a.At(0, 0, 0);
  ASSERT_LT(a.air.TimeStamp(), a.air.WindStartTime);
  a.air.Step();
  EXPECT_EQ(a.air.Weather(), 50);
  EXPECT_FLOAT_EQ(a.air.WindVector.x, 0);
  EXPECT_FLOAT_EQ(a.air.WindVector.z, 1);
}

TEST(Air, TheAirFile) {
  TempFolder folder;
  const std::string file = folder / "weather.air";
  WriteWholeFile(file,
                 "section.begin\n"
                 "   weather = 70\n   weathertarget = 30\n   weatherintervaltarget = 600\n"
                 "   weatherrandom = True\n   weatherrandomstart = 20\n   windrandom = True\n"
                 "   windvector : struct.begin\n      X = 0.5\n      Z = -0.5\n   struct.end\n"
                 "section.end\n");
  ClockedAir a;
  a.air.Active = false;
  a.air.LoadFromFile(file);
  EXPECT_EQ(a.air.FileName, file);
  EXPECT_TRUE(a.air.Active);
  EXPECT_EQ(a.air.Weather(), 70);
  EXPECT_EQ(a.air.WeatherTarget(), 30);
  EXPECT_EQ(a.air.WeatherStartValue, 70);
  EXPECT_EQ(a.air.WeatherIntervalTarget(), 600);
  EXPECT_TRUE(a.air.WeatherRandom);
  EXPECT_EQ(a.air.WeatherRandomStart, 20);
  EXPECT_EQ(a.air.WeatherRandomEnd, 100);
  EXPECT_TRUE(a.air.WindRandom);
  EXPECT_EQ(a.air.WindIntervalTarget(), 3600);
  // Missing sub-keys of a vector read 1; a missing vector is all ones.
  const TVector4f w = a.air.WindVector, t = a.air.WindVectorTarget();
  EXPECT_EQ(w.x, 0.5f);
  EXPECT_EQ(w.y, 1);
  EXPECT_EQ(w.z, -0.5f);
  EXPECT_EQ(w.w, 1);
  EXPECT_EQ(t.x, 1);
  EXPECT_EQ(t.z, 1);
  // The wind target was set after the wind: its transition starts there.
  EXPECT_EQ(a.air.WindStartVector.x, 0.5f);

  // A missing file changes nothing; nor does one that does not parse.
  a.air.LoadFromFile(folder / "missing.air");
  EXPECT_EQ(a.air.FileName, file);
  WriteWholeFile(folder / "bad.air", "section.begin\n  weather = 5\n");
  a.air.LoadFromFile(folder / "bad.air");
  EXPECT_EQ(a.air.Weather(), 70);
}

// Write, read, write gives the same bytes, and the air read back is in the
// same transition: it steps to the same weather and wind.
TEST(Air, TheRecordKeepsTheTransition) {
  ClockedAir a;
  a.air.SetWeather(20);
  a.air.SetWeatherTarget(60);
  a.air.SetWeatherIntervalTarget(1200);
  a.air.WeatherRandomStart = 5;
  a.air.WeatherRandomEnd = 40;
  a.air.WindVector = {0.25f, 0, -1, 1};
  a.air.SetWindVectorTarget({-1, 0, 0.5f, 1});
  a.air.SetWindIntervalTarget(900);
  a.air.FileName = "data\\environment\\weather.air";
  a.At(12, 5, 0);
  a.air.Step();  // part of the way
  const std::string bytes = Bytes(a.air);
  EXPECT_EQ(bytes.size(), size_t(TXAir::RecordBytes + 4 + a.air.FileName.size()));

  ClockedAir b;
  b.At(12, 5, 0);
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(0);
  b.air.ReadFromStream(&s);
  EXPECT_EQ(Bytes(b.air), bytes);
  for (ClockedAir* x : {&a, &b}) {
    x->At(12, 15, 0);
    x->air.Step();
  }
  EXPECT_EQ(b.air.Weather(), a.air.Weather());
  EXPECT_EQ(b.air.Weather(), 50);  // 900 of the 1200 s from 12:00 at 20 toward 60
  EXPECT_EQ(b.air.WindVector.x, a.air.WindVector.x);
  EXPECT_EQ(b.air.WindVector.z, a.air.WindVector.z);

  // A record cut short raises the read error and leaves the air as it was.
  TMemoryStream shortStream;
  shortStream.WriteBuffer(bytes.data(), 40);
  shortStream.SetPosition(0);
  ClockedAir c;
  EXPECT_THROW(c.air.ReadFromStream(&shortStream), EReadError);
  EXPECT_EQ(c.air.Weather(), 40);
  EXPECT_EQ(c.air.WeatherTarget(), 40);
  EXPECT_FLOAT_EQ(c.air.WindVector.x, 1);
}
