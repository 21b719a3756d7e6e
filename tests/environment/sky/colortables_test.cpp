// Colour tables by time of day: month files and colour-table files read
// from real files, the value between two hours by the game clock's minute,
// static sets, the pull toward a light pattern's blend target, and the
// fallbacks without a clock.
#include "environment/sky/colortables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "base/files/fileio.h"
#include "script/gameclock.h"

using namespace engine;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

// Runs in a folder, and goes back afterwards: data files name each other
// relative to the game folder.
struct InFolder {
  std::filesystem::path previous = std::filesystem::current_path();
  explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
  ~InFolder() { std::filesystem::current_path(previous); }
};

// A light-pattern blend the test steers.
class TFakePatterns : public IXLightPatternsView {
 public:
  void BlendStep(const TKRTProgressTimes&) override { ++steps; }
  bool IsBlending() const override { return blending; }
  bool GetBlendTarget(TXBlendTarget& out) const override {
    out = target;
    return hasTarget;
  }
  float BlendToPatternLerp() const override { return lerp; }
  bool blending = true, hasTarget = true;
  TXBlendTarget target;
  float lerp = 0;
  int steps = 0;
};

// The 68 values of one hour's line; every colour byte is base + its item
// index (so each field differs), then the fog and scale values.
std::vector<std::string> HourItems(int base) {
  std::vector<std::string> items;
  for (int i = 0; i < 52; ++i) items.push_back(std::to_string((base + i) % 256));
  for (int v : {base + 1, base + 40, 1, base + 2, 2}) items.push_back(std::to_string(v));  // fog distances, modes
  items.push_back("0.5");                                                                  // FogDepthFactor
  for (int i = 0; i < 8; ++i) items.push_back(std::to_string((base + 100 + i) % 256));     // FogBack, CloudFogBack
  items.push_back("2.5");                                                                  // SpaceHeightScale
  items.push_back("3");                                                                    // FogExpDepthFactor
  return items;
}

std::string Join(const std::vector<std::string>& items, size_t count, const char* separator = ",") {
  std::string line;
  for (size_t i = 0; i < count && i < items.size(); ++i) line += (i ? separator : "") + items[i];
  return line;
}

void ExpectColor(const TVector4f& got, const TVector4f& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
  EXPECT_NEAR(got.w, want.w, 1e-5f) << what;
}

TVector4f Mid(const TVector4f& a, const TVector4f& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2, (a.w + b.w) / 2};
}

}  // namespace

TEST(ColorTables, WithoutClockOrStaticSetTheGettersGiveTheFallbacks) {
  TXColorTableInterface tables;
  const TVector4f grey = UnpackColor(PackColor(128, 128, 128, 255)), white{1, 1, 1, 1}, black{0, 0, 0, 1};
  const TVector4f fog = UnpackColor(PackColor(140, 160, 180, 3));
  const TVector4f want[TableColorCount] = {UnpackColor(PackColor(29, 126, 206, 255)),
                                           white,
                                           fog,
                                           grey,
                                           white,
                                           white,
                                           black,
                                           white,
                                           black,
                                           black,
                                           grey,  // MoonDiffuse is grey, although a new item holds white
                                           black,
                                           grey,
                                           fog,
                                           white};
  for (int i = 0; i < TableColorCount; ++i)
    ExpectColor(tables.Color(TXTableColor(i)), want[i], "colour " + std::to_string(i));
  EXPECT_EQ(TXColorTableItem{}.MoonDiffuse, PackColor(255, 255, 255, 255));
  const float scalars[TableScalarCount] = {20, 50, 20, 0.8f, 1, 1};
  for (int i = 0; i < TableScalarCount; ++i) EXPECT_FLOAT_EQ(tables.Scalar(TXTableScalar(i)), scalars[i]) << i;
  EXPECT_EQ(tables.Mode(TXTableMode::tmFogMode), 0);
  EXPECT_EQ(tables.Mode(TXTableMode::tmHFogMode), 0);
}

TEST(ColorTables, ResetHoursDifferFromNewItemsOnlyInFogDepthFactor) {
  TXColorTable table;
  table.Items(5).Fog = PackColor(1, 2, 3, 4);
  table.Reset();
  EXPECT_EQ(table.Items(5).Fog, TXColorTableItem{}.Fog);
  EXPECT_FLOAT_EQ(table.Items(5).FogDepthFactor, 1);
  EXPECT_FLOAT_EQ(TXColorTableItem{}.FogDepthFactor, 0.8f);
  EXPECT_EQ(&table.Items(29), &table.Items(5));
  EXPECT_EQ(&table.Items(-1), &table.Items(23));
}

// 23:30 in March lies halfway between March's hour 23 and March's hour 0,
// not April's.
TEST(ColorTables, TheClockInterpolatesToTheNextHourOfTheSameMonth) {
  TXColorTableInterface tables;
  TXDateTimeManager clock;
  tables.SetDateTimeManager(&clock);
  tables.MonthTable(3).LoadFromText(Join(HourItems(10), 68) + "\n", "march");  // hour 0
  TXColorTableItem& h23 = tables.MonthTable(3).Items(23);
  for (int i = 0; i < TableColorCount; ++i) h23.ColorField(TXTableColor(i)) = PackColor(200, 100, 50, 250);
  h23.FogStart = 30;
  h23.FogDepthFactor = 1.5f;
  tables.MonthTable(4).Items(0).Fog = PackColor(0, 0, 0, 0);  // April must not count
  clock.SetMonth(3);
  clock.SetHour(23);
  clock.SetMinute(30);
  clock.SetSecond(59);  // seconds do not count
  const TXColorTableItem& h0 = tables.MonthTable(3).Items(0);
  for (int i = 0; i < TableColorCount; ++i) {
    const TXTableColor c = TXTableColor(i);
    ExpectColor(tables.Color(c), Mid(UnpackColor(h23.ColorField(c)), UnpackColor(h0.ColorField(c))),
                "colour " + std::to_string(i));
  }
  EXPECT_FLOAT_EQ(tables.Scalar(TXTableScalar::tsFogStart), (30.0f + h0.FogStart) / 2);
  EXPECT_FLOAT_EQ(tables.Scalar(TXTableScalar::tsFogDepthFactor), (1.5f + 0.5f) / 2);
  // Modes are the hour's own.
  EXPECT_EQ(tables.Mode(TXTableMode::tmFogMode), h23.FogMode);
  clock.SetHour(0);
  clock.SetMinute(0);
  EXPECT_EQ(tables.Mode(TXTableMode::tmFogMode), 1);
  ExpectColor(tables.Color(TXTableColor::tcFog), UnpackColor(h0.Fog), "exactly on the hour");
}

TEST(ColorTables, AStaticSetOverridesTheClockUntilItsNameIsGone) {
  TempFolder folder;
  WriteWholeFile(folder / "colors.ctb",
                 "section.begin\n"
                 "   StaticTables : struct.begin\n"
                 "      storm : struct.begin\n"
                 "         Name = Storm\n"
                 "         Fog = 10, 20, 30, 40\n"
                 "         Ambient = 50 60 70 80\n"
                 "         FogBack = 1,2,3\n"  // too few items: kept
                 "         FogEnd = 300\n"
                 "         HFogMode = 2\n"
                 "      struct.end\n"
                 "      calm : struct.begin\n"
                 "         Name = Calm\n"
                 "      struct.end\n"
                 "   struct.end\n"
                 "section.end\n");
  TXColorTableInterface tables;
  TXDateTimeManager clock;
  tables.SetDateTimeManager(&clock);
  tables.LoadFromFile(folder / "colors.ctb");
  EXPECT_EQ(tables.FileName, folder / "colors.ctb");
  ASSERT_EQ(tables.StaticTables().Count(), 2);
  const TXColorTableItem& storm = tables.StaticTables().Items(0);
  EXPECT_EQ(storm.Fog, PackColor(10, 20, 30, 40));
  EXPECT_EQ(storm.Ambient, PackColor(50, 60, 70, 80));
  EXPECT_EQ(storm.FogBack, TXColorTableItem{}.FogBack);
  // Missing distances read 0, not the item's 20 and 50.
  EXPECT_EQ(storm.FogStart, 0);
  EXPECT_EQ(storm.FogEnd, 300);
  EXPECT_EQ(storm.HFogMode, 2);
  EXPECT_FLOAT_EQ(storm.FogDepthFactor, 0.8f);
  EXPECT_EQ(tables.StaticTables().IndexOfName("CALM"), 1);

  tables.SetCurrTableName("storm");
  EXPECT_EQ(tables.CurrTableInd(), 0);
  EXPECT_EQ(tables.CurrTableName(), "Storm");
  for (int hour : {3, 15}) {
    clock.SetHour(uint16_t(hour));
    ExpectColor(tables.Color(TXTableColor::tcFog), UnpackColor(storm.Fog), "static fog");
    EXPECT_FLOAT_EQ(tables.Scalar(TXTableScalar::tsFogEnd), 300);
    EXPECT_EQ(tables.Mode(TXTableMode::tmHFogMode), 2);
  }
  tables.SetCurrTableName("Drizzle");
  EXPECT_EQ(tables.CurrTableInd(), -1);
  EXPECT_EQ(tables.CurrTable(), nullptr);
  ExpectColor(tables.Color(TXTableColor::tcFog), UnpackColor(tables.MonthTable(1).Items(15).Fog), "the clock again");
  for (int32_t bad : {2, 7, -5}) {
    tables.SetCurrTableInd(bad);
    EXPECT_EQ(tables.CurrTableInd(), -1) << bad;
  }
  // Reloading without the node clears the sets; an index left over then
  // names none.
  tables.SetCurrTableInd(1);
  WriteWholeFile(folder / "colors.ctb", "section.begin\n   other = 1\nsection.end\n");
  tables.LoadFromFile(folder / "colors.ctb");
  EXPECT_EQ(tables.StaticTables().Count(), 0);
  EXPECT_EQ(tables.CurrTable(), nullptr);
  EXPECT_EQ(tables.CurrTableName(), "");
}

// A blend target pulls every value toward the target pattern's; the target
// is a static set or a month, hour and minute.
TEST(ColorTables, TheBlendTargetPullsEveryValue) {
  TXColorTableInterface tables;
  TXDateTimeManager clock;
  TFakePatterns patterns;
  tables.SetDateTimeManager(&clock);
  tables.SetLightPatterns(&patterns);
  clock.SetMonth(1);
  clock.SetHour(8);
  clock.SetMinute(0);
  tables.MonthTable(1).Items(8).Fog = PackColor(0, 0, 0, 0);
  tables.MonthTable(1).Items(8).FogMode = 0;
  TXColorTable& july = tables.MonthTable(7);
  july.Items(21).Fog = PackColor(100, 0, 200, 10);
  july.Items(22).Fog = PackColor(200, 100, 0, 30);
  july.Items(21).FogMode = 2;
  july.Items(21).FogEnd = 100;
  tables.MonthTable(1).Items(8).FogEnd = 0;
  patterns.target.DateTimeMonth = 7;
  patterns.target.DateTimeHour = 21;
  patterns.target.DateTimeMinute = 30;
  const TVector4f target = Mid(UnpackColor(july.Items(21).Fog), UnpackColor(july.Items(22).Fog));

  patterns.lerp = 1;
  ExpectColor(tables.Color(TXTableColor::tcFog), target, "target fog: halfway between July 21 and 22");
  patterns.lerp = 0.25f;
  ExpectColor(tables.Color(TXTableColor::tcFog), {target.x / 4, target.y / 4, target.z / 4, target.w / 4}, "a quarter");
  ExpectColor(tables.TimeColor(TXTableColor::tcFog), {0, 0, 0, 0}, "the clock alone");
  EXPECT_FLOAT_EQ(tables.Scalar(TXTableScalar::tsFogEnd), (100.0f + july.Items(22).FogEnd) / 2 / 4);
  // The target is consulted whenever one is named, blending or not.
  patterns.blending = false;
  ExpectColor(tables.Color(TXTableColor::tcFog), {target.x / 4, target.y / 4, target.z / 4, target.w / 4}, "named");
  // A material's colour is pulled the same way.
  ExpectColor(tables.MaterialColor(TXTableColor::tcFog, {1, 1, 1, 1}),
              {1 + (target.x - 1) / 4, 1 + (target.y - 1) / 4, 1 + (target.z - 1) / 4, 1 + (target.w - 1) / 4},
              "material");

  // Modes switch to the target's once the blend is past one half.
  struct {
    float lerp;
    uint8_t mode;
  } modes[] = {{0, 0}, {0.5f, 0}, {0.51f, 2}, {1, 2}};
  for (const auto& m : modes) {
    patterns.lerp = m.lerp;
    EXPECT_EQ(tables.Mode(TXTableMode::tmFogMode), m.mode) << m.lerp;
  }

  // A valid static index wins over the date; months outside 1..12 wrap.
  patterns.lerp = 1;
  tables.StaticTables().Add().Fog = PackColor(255, 255, 255, 255);
  patterns.target.ColorTableIndex = 0;
  ExpectColor(tables.Color(TXTableColor::tcFog), {1, 1, 1, 1}, "static target");
  patterns.target.ColorTableIndex = 3;  // names no set: the date counts
  struct {
    int32_t month, same;
  } wraps[] = {{19, 7}, {-5, 7}, {0, 12}, {13, 1}};
  for (const auto& w : wraps) {
    patterns.target.DateTimeMonth = w.month;
    const TVector4f wrapped = tables.Color(TXTableColor::tcFog);
    patterns.target.DateTimeMonth = w.same;
    ExpectColor(wrapped, tables.Color(TXTableColor::tcFog), "wrapped month");
  }
  patterns.hasTarget = false;
  ExpectColor(tables.Color(TXTableColor::tcFog), {0, 0, 0, 0}, "no target");
}

// Month files: one line per hour, values separated like comma text.
TEST(ColorTables, MonthFileLinesSetTheHoursTheyHold) {
  TXColorTable table;
  const std::vector<std::string> full = HourItems(7), short52 = HourItems(90);
  std::string text = Join(full, 68) + "\r\n" + Join(short52, 52, " , ") + "\n" + "\"1\",\"2\" 3,4,\n";
  for (int h = 3; h < 24; ++h) text += Join(HourItems(h), 68) + "\n";
  text += "x,y,z\n";  // a 25th line is ignored
  TXColorTableItem before = table.Items(1);
  table.LoadFromText(text, "month");

  const TXColorTableItem& h0 = table.Items(0);
  EXPECT_EQ(h0.SkyDomeHorizon, PackColor(7, 8, 9, 10));
  EXPECT_EQ(h0.SkyDomeTop, PackColor(11, 12, 13, 14));
  EXPECT_EQ(h0.ShadowBlendingDiffuse, PackColor(55, 56, 57, 58));
  EXPECT_EQ(h0.FogStart, 8);
  EXPECT_EQ(h0.FogEnd, 47);
  EXPECT_EQ(h0.FogMode, 1);
  EXPECT_EQ(h0.HFogStart, 9);
  EXPECT_EQ(h0.HFogMode, 2);
  EXPECT_FLOAT_EQ(h0.FogDepthFactor, 0.5f);
  EXPECT_EQ(h0.FogBack, PackColor(107, 108, 109, 110));
  EXPECT_EQ(h0.CloudFogBackColor, PackColor(111, 112, 113, 114));
  EXPECT_FLOAT_EQ(h0.SpaceHeightScale, 2.5f);
  EXPECT_FLOAT_EQ(h0.FogExpDepthFactor, 3);

  // Exactly 52 values: the colours, nothing of the fog distances and modes;
  // the back colours copy the front ones.
  const TXColorTableItem& h1 = table.Items(1);
  EXPECT_EQ(h1.ShadowBlendingDiffuse, PackColor(138, 139, 140, 141));
  EXPECT_EQ(h1.FogStart, before.FogStart);
  EXPECT_EQ(h1.FogEnd, before.FogEnd);
  EXPECT_EQ(h1.FogMode, before.FogMode);
  EXPECT_EQ(h1.HFogStart, before.HFogStart);
  EXPECT_EQ(h1.HFogMode, before.HFogMode);
  EXPECT_FLOAT_EQ(h1.FogDepthFactor, 0.8f);
  EXPECT_EQ(h1.FogBack, h1.Fog);
  EXPECT_EQ(h1.CloudFogBackColor, h1.CloudFogColor);
  EXPECT_FLOAT_EQ(h1.SpaceHeightScale, 1);

  // Quoted items, a blank between items and a closing comma (an empty
  // fifth item): the first colour only.
  const TXColorTableItem& h2 = table.Items(2);
  EXPECT_EQ(h2.SkyDomeHorizon, PackColor(1, 2, 3, 4));
  EXPECT_EQ(h2.SkyDomeTop, before.SkyDomeTop);
  EXPECT_EQ(h2.FogBack, h2.Fog);
  EXPECT_EQ(table.Items(23).SkyDomeHorizon, PackColor(23, 24, 25, 26));
}

TEST(ColorTables, MonthFileFaultsAndFloats) {
  // An unreadable float takes its default.
  TXColorTable table;
  std::vector<std::string> items = HourItems(1);
  items[57] = "deep";
  items[66] = "?";
  table.LoadFromText(Join(items, 68), "m");
  EXPECT_FLOAT_EQ(table.Items(0).FogDepthFactor, 0.8f);
  EXPECT_FLOAT_EQ(table.Items(0).SpaceHeightScale, 1);
  EXPECT_FLOAT_EQ(table.Items(0).FogExpDepthFactor, 3);

  // A value that is no integer stops the load with a message naming the
  // file and line; the hours before keep what they read.
  TXColorTable other;
  items = HourItems(2);
  items[5] = "1.5";
  try {
    other.LoadFromText(Join(HourItems(40), 68) + "\n" + Join(items, 68) + "\n" + Join(HourItems(60), 68), "jan.txt");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("jan.txt, line 2: '1.5'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(other.Items(0).SkyDomeHorizon, PackColor(40, 41, 42, 43));
  EXPECT_EQ(other.Items(2).SkyDomeHorizon, TXColorTableItem{}.SkyDomeHorizon);
}

// The colour-table file names the month files; names that leave the data
// tree are refused.
TEST(ColorTables, TheColourTableFileLoadsMonthFilesInsideTheDataTree) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "data/env/jan.txt", Join(HourItems(1), 68) + "\n");
  WriteWholeFile(folder / "data/env/feb.txt", Join(HourItems(2), 68) + "\n");
  WriteWholeFile(folder / "outside.txt", Join(HourItems(3), 68) + "\n");
  WriteWholeFile(folder / "data/env/table.ctb",
                 "section.begin\n"
                 "   colortable : struct.begin\n"
                 "      0 = data\\env\\jan.txt\n"
                 "      13 = data\\env\\feb.txt\n"  // 13 mod 12: February
                 "      march = data\\env\\jan.txt\n"
                 "      -2 = data\\env\\jan.txt\n"
                 "      5 = data\\env\\..\\..\\outside.txt\n"
                 "      6 = " +
                     (folder / "outside.txt") +
                     "\n"
                     "      7 = data\\env\\missing.txt\n"
                     "   struct.end\n"
                     "section.end\n");
  TXColorTableInterface tables;
  tables.LoadFromFile("data\\env\\table.ctb");
  EXPECT_EQ(tables.FileName, "data\\env\\table.ctb");
  EXPECT_EQ(tables.MonthTable(1).FileName, "data\\env\\jan.txt");
  EXPECT_EQ(tables.MonthTable(1).Items(0).SkyDomeHorizon, PackColor(1, 2, 3, 4));
  EXPECT_EQ(tables.MonthTable(2).Items(0).SkyDomeHorizon, PackColor(2, 3, 4, 5));
  for (int month : {3, 6, 7, 8, 11, 12}) {
    EXPECT_EQ(tables.MonthTable(month).FileName, "") << month;
    EXPECT_EQ(tables.MonthTable(month).Items(0).SkyDomeHorizon, TXColorTableItem{}.SkyDomeHorizon) << month;
  }
  // A missing file changes nothing.
  tables.LoadFromFile("data\\env\\none.ctb");
  EXPECT_EQ(tables.FileName, "data\\env\\table.ctb");
}
