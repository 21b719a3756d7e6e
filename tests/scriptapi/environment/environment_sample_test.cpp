// Scripts switch the sample game's light patterns (the resource's
// library, given the project's environment), choose the sample map's water
// type and edit its water fields.
#include <string>
#include <vector>

#include "../sample_objects.h"
#include "environment/environment.h"
#include "environment/lightpatterns.h"
#include "environment/sky/air.h"
#include "environment/sky/colortables.h"
#include "project/map/map.h"
#include "project/map/waterfields.h"
#include "project/resource.h"
#include "script/gameclock.h"
#include "terrain/water/water.h"

namespace engine {
namespace {

using EnvironmentScripts = test::SampleObjects;

// The script asks for the second of the library's two patterns in a different case from its stored
// ID. The hour and weather are then read from the environment itself, which shows that the call
// reached the project's own objects.
TEST_F(EnvironmentScripts, TheResourcesLightPatternsActOnTheProjectsEnvironment) {
  TXLightPatterns& patterns = project->Resource().LightPatternsLibrary();
  TXEnvironment* environment = project->Environment();
  ASSERT_NE(environment, nullptr);
  // Compared by address, because a library tied to another environment would still answer the
  // count and the ID, while the hour and weather checks below would look at an object the pattern
  // never touched.
  EXPECT_EQ(patterns.Environment(), environment);
  EXPECT_EQ(Lines("ConsoleWriteln(IntToStr(GetLightPatternsCount)); ConsoleWriteln(GetLightPatternID(1));"
                  "SetLightPattern('DUSK');"),
            (std::vector<std::string>{"2", "Dusk"}));
  EXPECT_EQ(environment->DateTimeManager().GetHour(), 19);
  EXPECT_EQ(environment->Air().Weather(), 80);
}

// A known type is matched without regard to case and reads back in its stored spelling. A name or
// index without a match clears the choice instead of keeping the previous one.
TEST_F(EnvironmentScripts, TheWaterTypeIsChosenByNameOrIndexAndAnUnknownOneLeavesNone) {
  const std::vector<std::string> lines = Lines(
      "SetCurrentWaterName('sWAMP'); ConsoleWriteln(GetCurrentWaterName);"
      "ConsoleWriteln(IntToStr(GetCurrentWaterIndex)); ConsoleWriteln(FloatToStr(GetCurrentWaterOffset));"
      "SetCurrentWaterIndex(0); ConsoleWriteln(GetCurrentWaterName);");
  // The checks below index four lines, so a script that wrote fewer has to end the test here.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Swamp");
  EXPECT_EQ(lines[1], "1");
  EXPECT_FLOAT_EQ(std::stof(lines[2]), 0.03f) << "the swamp's offset";
  EXPECT_EQ(lines[3], "Lake");
  for (const char* unknown : {"SetCurrentWaterName('Sea')", "SetCurrentWaterIndex(2)", "SetCurrentWaterIndex(-1)"}) {
    // Each round starts from Lake, so the -1 must come from the unknown call itself and not be
    // left over from the round before. Index 2 is the first one past Lake at 0 and Swamp at 1.
    Lines("SetCurrentWaterIndex(0);");
    EXPECT_EQ(Lines(std::string(unknown) +
                    "; ConsoleWriteln(IntToStr(GetCurrentWaterIndex)); ConsoleWriteln(GetCurrentWaterName);"
                    "ConsoleWriteln(FloatToStr(GetCurrentWaterOffset));"),
              (std::vector<std::string>{"-1", "", "0.5"}))
        << unknown;
    // With no type chosen the manager holds no item, so users of the current water must be ready
    // for null; the scripts' offset then reads 0.5.
    EXPECT_EQ(project->Map().WaterManager().CurrentItem(), nullptr);
  }
}

// The corners need not come smallest first: (10, 20) and (4, 2) give a width of 10 - 4 = 6, a
// height along z of 20 - 2 = 18 and a centre x of (10 + 4) / 2 = 7.
TEST_F(EnvironmentScripts, FieldsAreAddedFromTwoCornersAndReadBackOrdered) {
  TXWaterFields& fields = project->Map().WaterFields();
  EXPECT_EQ(Lines("WaterFieldsClear(); ConsoleWriteln(IntToStr(WaterFieldGetCount));"
                  "ConsoleWriteln(IntToStr(WaterFieldAdd('Lake', 10, 20, 4, 2, 1.5)));"
                  "ConsoleWriteln(IntToStr(WaterFieldAdd('Pond', 0, 0, 2, 2, 0)));"),
            (std::vector<std::string>{"0", "0", "1"}));
  ASSERT_EQ(fields.Count(), 2);
  TXWaterField& lake = *fields.GetFieldAt(0);
  EXPECT_EQ(lake.Name, "Lake");
  EXPECT_EQ(lake.Width, 6);
  EXPECT_EQ(lake.Height, 18);
  EXPECT_EQ(lake.Position().X(), 7);
  EXPECT_EQ(lake.Position().Z(), 11);  // half-way between z 20 and z 2
  EXPECT_EQ(lake.OffsetY, 1.5f);
  // The smaller corner comes back first, 4 2 before 10 20, although the field was added the other
  // way round. Name lookups ignore case and answer -1 without a match, while a name asked by a bad
  // index is empty.
  EXPECT_EQ(Lines("var a, b, c, d, e: Float; WaterFieldGetCoord(0, a, b, c, d, e);"
                  "ConsoleWriteln(FloatToStr(a) + ' ' + FloatToStr(b) + ' ' + FloatToStr(c) + ' ' + FloatToStr(d) +"
                  "' ' + FloatToStr(e));"
                  "ConsoleWriteln(IntToStr(WaterFieldGetIndexByName('LAKE')) + ' ' +"
                  "IntToStr(WaterFieldGetIndexByName('pond')) + ' ' + IntToStr(WaterFieldGetIndexByName('Sea')));"
                  "ConsoleWriteln(WaterFieldGetNameByIndex(1) + '|' + WaterFieldGetNameByIndex(2) + '|' +"
                  "WaterFieldGetNameByIndex(-1));"),
            (std::vector<std::string>{"4 2 10 20 1.5", "0 1 -1", "Pond||"}));

  // Set, then read back through the rows.
  EXPECT_EQ(Lines("var x, y, z, o: Float; WaterFieldSetCoord(1, 8, 8, 2, 4, -1); WaterFieldSetName(1, 'Moat');"
                  "WaterFieldSetPosition(1, 3, 2, 1); WaterFieldSetOffsetY(1, 0.25);"
                  "WaterFieldGetPosition(1, x, y, z); WaterFieldGetOffsetY(1, o);"
                  "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z) + ' ' + FloatToStr(o));"),
            (std::vector<std::string>{"3 2 1 0.25"}));
  // The width 8 - 2 = 6 and height 8 - 4 = 4 from WaterFieldSetCoord survive the later
  // WaterFieldSetPosition, so moving a field does not resize it.
  TXWaterField& moat = *fields.GetFieldAt(1);
  EXPECT_EQ(moat.Name, "Moat");
  EXPECT_EQ(moat.Width, 6);
  EXPECT_EQ(moat.Height, 4);

  // A third field, then a bad index: the variables as they were and
  // nothing changed.
  EXPECT_EQ(Lines("var x, y, z, o: Float; WaterFieldAdd('Ditch', 0, 0, 1, 1, 0);"
                  "x := 11; y := 12; z := 13; o := 14; WaterFieldGetPosition(5, x, y, z); WaterFieldGetOffsetY(3, o);"
                  "WaterFieldSetPosition(5, 0, 0, 0); WaterFieldSetName(-1, 'X'); WaterFieldDelete(3);"
                  "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z) + ' ' + FloatToStr(o));"
                  "ConsoleWriteln(IntToStr(WaterFieldGetCount));"),
            (std::vector<std::string>{"11 12 13 14", "3"}));

  // Deleting the first moves the others down by one.
  EXPECT_EQ(Lines("WaterFieldDelete(0); ConsoleWriteln(IntToStr(WaterFieldGetIndexByName('Moat')));"
                  "ConsoleWriteln(IntToStr(WaterFieldGetCount));"),
            (std::vector<std::string>{"0", "2"}));
  // The address is unchanged at the lower index: deletion shifts the entries without moving the
  // field objects, so the reference taken earlier still holds.
  EXPECT_EQ(fields.GetFieldAt(0), &moat);
  Lines("WaterFieldsClear();");
  EXPECT_EQ(fields.Count(), 0);
}

}  // namespace
}  // namespace engine
