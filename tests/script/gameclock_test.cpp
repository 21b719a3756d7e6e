// The game clock: advancing with sub-second carry, the part setters'
// validity rule, the text file with its presets, the binary record, the
// interval factor, and the exported date encoder looked up by name.
#include "script/gameclock.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "base/classes/classes.h"
#include "base/files/tree.h"

namespace engine {
namespace {

struct Stamp {
  int y, mo, d, h, mi, s;
  bool operator==(const Stamp&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Stamp& t) {
  return os << t.y << "-" << t.mo << "-" << t.d << " " << t.h << ":" << t.mi << ":" << t.s;
}
Stamp Parts(const TXDateTimeManager& c) {
  return {c.GetYear(), c.GetMonth(), c.GetDay(), c.GetHour(), c.GetMinute(), c.GetSecond()};
}

TEST(GameClock, ResetStateAndProgressCarriesTheFractionOfAGameSecond) {
  TXDateTimeManager clock;
  EXPECT_TRUE(clock.Enabled);
  EXPECT_DOUBLE_EQ(clock.GetCurrentDateTime(), 36526.5);
  EXPECT_EQ(clock.GetSpeedFactor(), 200.0f);
  EXPECT_EQ(clock.GetCurrentIntervalFactor(), 1.0f);

  clock.Progress(0.004);  // 0.8 game seconds: nothing shows yet
  EXPECT_EQ(Parts(clock), (Stamp{2000, 1, 1, 12, 0, 0}));
  EXPECT_NEAR(clock.DeltaTime * 200, 0.8, 1e-5);
  clock.Progress(0.004);  // 1.6: one second shows, 0.6 carried
  EXPECT_EQ(Parts(clock), (Stamp{2000, 1, 1, 12, 0, 1}));
  EXPECT_NEAR(clock.DeltaTime * 200, 0.6, 1e-5);

  // 1,000 small steps of 1/60 s at factor 200: nothing is lost to rounding.
  clock.Reset();
  for (int i = 0; i < 1000; ++i) clock.Progress(1.0 / 60);
  EXPECT_EQ(Parts(clock), (Stamp{2000, 1, 1, 12, 55, 33}));  // 3,333.33 s

  // Disabled, a stored factor of 0 (reads as 200) and a negative factor stop it.
  clock.Reset();
  clock.Enabled = false;
  clock.Progress(10);
  EXPECT_DOUBLE_EQ(clock.GetCurrentDateTime(), 36526.5);
  TMemoryStream record;
  const uint8_t zeroFactor[21] = {0xD0, 0x07, 1, 0, 1, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x48, 0x43, 1};
  record.WriteBuffer(zeroFactor, sizeof zeroFactor);
  record.SetPosition(0);
  clock.ReadFromStream(&record);
  EXPECT_TRUE(clock.Enabled);
  EXPECT_EQ(clock.RawSpeedFactor(), 0.0f);
  EXPECT_EQ(clock.GetSpeedFactor(), 200.0f);
  clock.Progress(10);
  EXPECT_DOUBLE_EQ(clock.GetCurrentDateTime(), 36526.5);
  clock.SetSpeedFactor(-5);
  clock.Progress(10);
  EXPECT_DOUBLE_EQ(clock.GetCurrentDateTime(), 36526.5);
}

TEST(GameClock, PartSettersKeepTheOldValueWhenTheResultIsNoValidDateTime) {
  struct Step {
    void (TXDateTimeManager::*set)(uint16_t);
    uint16_t value;
    Stamp after;
  };
  // From 2000-01-31 12:00:00, applied in order.
  const Step steps[] = {
      {&TXDateTimeManager::SetHour, 24, {2000, 1, 31, 12, 0, 0}},
      {&TXDateTimeManager::SetHour, 23, {2000, 1, 31, 23, 0, 0}},
      {&TXDateTimeManager::SetMinute, 60, {2000, 1, 31, 23, 0, 0}},
      {&TXDateTimeManager::SetSecond, 59, {2000, 1, 31, 23, 0, 59}},
      {&TXDateTimeManager::SetMonth, 2, {2000, 1, 31, 23, 0, 59}},  // 31 February
      {&TXDateTimeManager::SetDay, 15, {2000, 1, 15, 23, 0, 59}},
      {&TXDateTimeManager::SetMonth, 2, {2000, 2, 15, 23, 0, 59}},
      {&TXDateTimeManager::SetDay, 29, {2000, 2, 29, 23, 0, 59}},     // 2000 is a leap year
      {&TXDateTimeManager::SetYear, 1900, {2000, 2, 29, 23, 0, 59}},  // 1900 is not
      {&TXDateTimeManager::SetYear, 2004, {2004, 2, 29, 23, 0, 59}},
      {&TXDateTimeManager::SetYear, 0, {2004, 2, 29, 23, 0, 59}},
      {&TXDateTimeManager::SetYear, 10000, {2004, 2, 29, 23, 0, 59}},
      {&TXDateTimeManager::SetYear, 1850, {2004, 2, 29, 23, 0, 59}},  // no 29 February then
      {&TXDateTimeManager::SetDay, 28, {2004, 2, 28, 23, 0, 59}},
      {&TXDateTimeManager::SetYear, 1850, {1850, 2, 28, 23, 0, 59}},
  };
  TXDateTimeManager clock;
  clock.SetDay(31);
  int i = 0;
  for (const Step& s : steps) {
    (clock.*s.set)(s.value);
    EXPECT_EQ(Parts(clock), s.after) << "step " << i;
    ++i;
  }
  // Before 1899-12-30 the day count is negative; the time still reads back.
  EXPECT_LT(clock.GetCurrentDateTime(), 0);
}

TEST(GameClock, TextFileAppliesPresetsAndSettersInOrder) {
  test::TempFolder folder;
  struct Case {
    const char* text;
    Stamp expect;
    float speed, normal;
  } cases[] = {
      // An empty first section: every preset.
      {"section.begin\nsection.end\n", {2003, 7, 15, 15, 30, 18}, 200, 200},
      {"section.begin\n year = 2010\n month = 2\n day = 28\n hour = 6\n minute = 5\n second = 4\n"
       " speedfactor = 400\n normalspeedfactor = 100\nsection.end\n",
       {2010, 2, 28, 6, 5, 4},
       400,
       100},
      // Day 31 is checked against the February reached so far and refused,
      // so the day stays the reset state's 1; a factor of 0 is ignored.
      {"section.begin\n month = 2\n day = 31\n speedfactor = 0\nsection.end\n", {2003, 2, 1, 15, 30, 18}, 200, 200},
      // Only the first section counts.
      {"section.begin\n year = 2001\nsection.end\nsection.begin\n year = 2020\nsection.end\n",
       {2001, 7, 15, 15, 30, 18},
       200,
       200},
  };
  for (const Case& c : cases) {
    test::WriteWholeFile(folder / "clock.txt", c.text);
    TXDateTimeManager clock;
    clock.LoadFromFile(folder / "clock.txt");
    EXPECT_EQ(Parts(clock), c.expect) << c.text;
    EXPECT_EQ(clock.GetSpeedFactor(), c.speed) << c.text;
    EXPECT_EQ(clock.GetNormalSpeedFactor(), c.normal) << c.text;
    EXPECT_EQ(clock.FileName, folder / "clock.txt");
  }

  // A missing file and a document without sections change nothing.
  TXDateTimeManager clock;
  clock.LoadFromFile(folder / "missing.txt");
  test::WriteWholeFile(folder / "empty.txt", "");
  clock.LoadFromFile(folder / "empty.txt");
  EXPECT_EQ(Parts(clock), (Stamp{2000, 1, 1, 12, 0, 0}));
  EXPECT_EQ(clock.FileName, folder / "empty.txt");

  // The environment names the file under its key.
  TKRTParserStruct environment;
  environment.WriteString("datetimemanager.loadfromfile", folder / "clock.txt");
  clock.LoadFromEnvironmentNode(environment);
  EXPECT_EQ(clock.GetYear(), 2001);
}

TEST(GameClock, BinaryRecordRoundTripsAndRefusesATruncatedRecord) {
  TXDateTimeManager a;
  a.SetYear(2012);
  a.SetMonth(12);
  a.SetDay(24);
  a.SetHour(18);
  a.SetMinute(45);
  a.SetSecond(9);
  a.SetSpeedFactor(300);
  a.SetNormalSpeedFactor(150);
  a.Enabled = false;
  a.Progress(0.0012);  // milliseconds and pending time are not stored
  TMemoryStream stream;
  a.WriteToStream(&stream);
  ASSERT_EQ(stream.Size(), 21);
  EXPECT_EQ(stream.Memory()[0] | stream.Memory()[1] << 8, 2012);

  TXDateTimeManager b;
  stream.SetPosition(0);
  b.ReadFromStream(&stream);
  EXPECT_EQ(Parts(b), (Stamp{2012, 12, 24, 18, 45, 9}));
  EXPECT_EQ(b.GetSpeedFactor(), 300.0f);
  EXPECT_EQ(b.GetCurrentIntervalFactor(), 2.0f);
  EXPECT_FALSE(b.Enabled);

  TMemoryStream cut;
  cut.WriteBuffer(stream.Memory(), 20);
  cut.SetPosition(0);
  TXDateTimeManager c;
  EXPECT_THROW(c.ReadFromStream(&cut), EReadError);
  EXPECT_EQ(Parts(c), (Stamp{2000, 1, 1, 12, 0, 0}));
  EXPECT_TRUE(c.Enabled);
  c.ReadFromStream(nullptr);
  c.WriteToStream(nullptr);
}

TEST(GameClock, CurrentClockAndIntervalSteps) {
  EXPECT_EQ(CurrentDateTimeManager(), nullptr);
  {
    TXDateTimeManager clock;
    clock.MakeCurrent();
    EXPECT_EQ(CurrentDateTimeManager(), &clock);
    // 125 ms of a 250 ms interval is half a step at normal speed, a whole
    // one at double speed.
    EXPECT_DOUBLE_EQ(ClockIntervalStep(&clock, 0.125, 250), 0.5);
    clock.SetSpeedFactor(400);
    EXPECT_DOUBLE_EQ(ClockIntervalStep(&clock, 0.125, 250), 1.0);
    clock.SetNormalSpeedFactor(800);
    EXPECT_DOUBLE_EQ(ClockIntervalStep(&clock, 0.125, 250), 0.25);
  }
  EXPECT_EQ(CurrentDateTimeManager(), nullptr);
  EXPECT_DOUBLE_EQ(ClockIntervalStep(nullptr, 0.125, 250), 0.5);
}

using SFEncodeDTProc = double (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

TEST(GameClock, SFEncodeDTIsExportedByTheRunningProgram) {
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  auto encode = reinterpret_cast<SFEncodeDTProc>(dlsym(self, "SFEncodeDT"));
  ASSERT_NE(encode, nullptr) << dlerror();
  struct Case {
    uint32_t y, mo, d, h, mi, s, ms;
    double expect;
  } cases[] = {
      {2000, 1, 1, 12, 0, 0, 0, 36526.5},
      {1899, 12, 30, 0, 0, 0, 0, 0},
      {1900, 2, 29, 12, 0, 0, 0, 0},                           // 1900 is no leap year: 0, time ignored
      {2000, 2, 29, 0, 0, 0, 0, 36585},                        // 2000 is
      {2000, 1, 1, 25, 0, 0, 0, 36526},                        // bad hour: the date at midnight
      {2000, 1, 1, 6, 0, 0, 1000, 36526},                      // bad millisecond
      {0x10000 + 2000, 0xFFFF0001, 1, 18, 0, 0, 0, 36526.75},  // only the low 16 bits count
      {1, 1, 1, 0, 0, 0, 0, -693593},
      {9999, 12, 31, 23, 59, 59, 999, 2958465 + 86399999.0 / 86400000},
      {10000, 1, 1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(encode(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms), c.expect) << c.y << "-" << c.mo << "-" << c.d;
  }
  dlclose(self);
}

}  // namespace
}  // namespace engine
