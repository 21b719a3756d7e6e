// The environment family: without a project every row answers its default
// and leaves its var parameters alone; with an environment bound, the
// weather and wind setters clamp, cut and restart their blends, the cubes
// are found by name and index, colour tables and lens-flare files are
// checked, and a missing sky dome reads as off.
#include <cmath>
#include <string>
#include <vector>

#include "../api_fixture.h"
#include "../api_rows.h"
#include "base/generalhelpers.h"
#include "environment/environment.h"
#include "environment/lightpatterns.h"
#include "environment/sky/air.h"
#include "environment/sky/clouds.h"
#include "environment/sky/colortables.h"
#include "environment/sky/lensflares.h"
#include "environment/sky/particlecubes.h"
#include "environment/sky/skydome.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"
#include "script/symbols/symbols.h"
#include "scriptapi/environment/environment.h"
#include "scriptapi/scriptapi.h"

namespace engine {
namespace environment_api {

using test::ScriptApiTest;

// Turns a vector into a container that EXPECT_EQ can compare exactly and print in full when it
// differs; w is included, so a stray fourth component fails too.
std::vector<float> Components(const TVector4f& v) { return {v.x, v.y, v.z, v.w}; }

// The family is picked by its position in the API's list, so reordering that list changes what
// this returns. The sweep test checks the procedure name before it relies on the position.
const scriptapi::TApiFamily& EnvironmentFamily() { return scriptapi::ScriptApiFamilies()[1]; }

// The declared failure values are checked first, then a generated script runs the rows without an
// environment. Two lookups and WaterFieldAdd fail with -1, since 0 is a valid index for them; the
// other rows fail with 0.
TEST_F(ScriptApiTest, WithoutAnEnvironmentEveryEnvironmentRowAnswersItsDefaultAndLeavesItsVariables) {
  ASSERT_STREQ(EnvironmentFamily().Procedure, "RegisterEnvironmentFunctions");
  for (const scriptapi::TApiRow* row : scriptapi::FamilyRows(EnvironmentFamily()))
    EXPECT_EQ(row->Failure.IntegerResult, test::DeclaredName(row->Declaration) == "GetParticleCubeIndexByName" ||
                                                  test::DeclaredName(row->Declaration) == "WaterFieldGetIndexByName" ||
                                                  test::DeclaredName(row->Declaration) == "WaterFieldAdd"
                                              ? -1
                                              : 0)
        << row->Declaration;
  // The players' link has no environment; then no project at all.
  for (bool project : {true, false}) {
    // The first round keeps the project the fixture installed, so the rows find a project but no
    // environment in it. The second takes the project away as well, which is an earlier point of
    // failure.
    if (!project) Host().SetProject(nullptr);
    const std::string logBefore = LogText();
    // The sweep must write exactly one line, "end"; a further line, or a script that stops before
    // its last statement, fails the comparison.
    EXPECT_EQ(Run(test::DefaultsSweepText(scriptapi::FamilyRows(EnvironmentFamily()), Host())), "end\r\n")
        << (project ? "a project without environment" : "no project");
    // Failing for want of an environment is an ordinary answer, so the rows must leave no trace in
    // the log.
    EXPECT_EQ(LogText(), logBefore);
  }
}

// The players' project with an environment of its own.
struct EnvironmentLink : test::PlayersLink {
  // Points at an environment that the fixture keeps alive; the link does not own it. While it is
  // null the rows see a project without an environment.
  TXEnvironment* environment = nullptr;
  TObject* Environment() const override { return environment; }
};

// Gives each test a fresh environment of its own, bound through the link but outside any scene, so
// that nothing steps it unless the test does. Its rows can then be checked against exact values.
class EnvironmentApiTest : public ScriptApiTest {
 protected:
  // The link is installed after the base set-up, so this project is the one the script rows reach.
  void SetUp() override {
    ScriptApiTest::SetUp();
    envLink.players = &players;
    envLink.environment = &environment;
    Host().SetProject(&envLink);
  }
  TXAir& Air() { return environment.Air(); }
  std::string Line(const std::string& expression) { return Run("ConsoleWriteln(" + expression + ");"); }

  // Declared before the link that points to it, so it is destroyed after the link.
  TXEnvironment environment;
  EnvironmentLink envLink;
};

// The integer setters first cut their argument to 16 bits, and the weather ones then limit it to
// 99. That order matters for -1: it becomes 65535 and ends at 99, not at 0.
TEST_F(EnvironmentApiTest, WeatherIsClampedAndTheOtherNarrowIntegersKeepTheirLowBits) {
  struct Case {
    const char* text;
    const char* expression;
    const char* expected;
  };
  // Traced by hand: 65541 - 65536 = 5 and 65600 - 65536 = 64 lie below the limit and stay. The
  // random bounds have no limit, so 70000 - 65536 = 4464 and -2 turns into 65534.
  const Case cases[] = {
      {"SetAirWeather(150)", "IntToStr(GetAirWeather())", "99"},
      {"SetAirWeather(-1)", "IntToStr(GetAirWeather())", "99"},
      {"SetAirWeather(65541)", "IntToStr(GetAirWeather())", "5"},
      {"SetAirWeatherTarget(150)", "IntToStr(GetAirWeatherTarget())", "99"},
      {"SetAirWeatherTarget(65600)", "IntToStr(GetAirWeatherTarget())", "64"},
      {"SetAirWeatherRandomStart(70000)", "IntToStr(GetAirWeatherRandomStart)", "4464"},
      {"SetAirWeatherRandomEnd(-2)", "IntToStr(GetAirWeatherRandomEnd)", "65534"},
      {"SetAirWeatherIntervalTarget(65536 + 120)", "IntToStr(GetAirWeatherIntervalTarget())", "120"},
      {"SetAirWindIntervalTarget(900)", "IntToStr(GetAirWindIntervalTarget())", "900"},
      {"SetAirWeatherRandom(True)", "BoolToStr(GetAirWeatherRandom())", "True"},
      {"SetAirWindRandom(True)", "BoolToStr(GetAirWindRandom())", "True"},
      {"SetAirActive(False)", "BoolToStr(GetAirActive())", "False"},
      {"SetEnvironmentVisible(False)", "BoolToStr(GetEnvironmentVisible())", "False"},
      {"SetEnvironmentActive(False)", "BoolToStr(GetEnvironmentActive())", "False"},
      {"SetCloudsSpeedFactor(2.5)", "FloatToStr(GetCloudsSpeedFactor())", "2.5"},
      {"SetCloudsHorizont(640)", "FloatToStr(GetCloudsHorizont)", "640"},
      {"SetCloudsHeight(80)", "FloatToStr(GetCloudsHeight)", "80"},
      {"SetCloudsFogDensity(0.5)", "FloatToStr(GetCloudsFogDensity)", "0.5"},
      {"SetCloudsActive(False)", "BoolToStr(GetCloudsActive())", "False"},
      {"SetSkyDomeVisible(False)", "BoolToStr(GetSkyDomeVisible())", "False"},
      {"SetSkyDomeActive(False)", "BoolToStr(GetSkyDomeActive())", "False"},
      {"SetLensFlareAngle(30)", "FloatToStr(GetLensFlareAngle)", "30"},
      {"SetLensFlareZOffset(-4)", "FloatToStr(GetLensFlareZOffset)", "-4"},
  };
  // The cases share one environment and run in order, so a value set by one is still there for the
  // next and for the checks after the loop.
  for (const Case& c : cases)
    EXPECT_EQ(Run(std::string(c.text) + "; ConsoleWriteln(" + c.expression + ");"), std::string(c.expected) + "\r\n")
        << c.text;
  // Still 5 from the last SetAirWeather, although two targets were set after it: a target alone
  // does not change the weather until the air steps.
  EXPECT_EQ(Air().Weather(), 5);
  EXPECT_FALSE(environment.EnvironmentVisible);
  EXPECT_FALSE(environment.SkyDome()->DomeVisible);
  EXPECT_EQ(environment.CloudsBlock()->Horizont, 640);
}

// Checked from both sides, the object's Visible() and the script's getter, so that the two cannot
// drift apart by keeping separate flags.
TEST_F(EnvironmentApiTest, CloudVisibilityGoesThroughTheSceneObject) {
  Run("SetCloudsVisible(False);");
  EXPECT_FALSE(environment.CloudsBlock()->Visible());
  EXPECT_EQ(Line("BoolToStr(GetCloudsVisible())"), "False\r\n");
  Run("SetCloudsVisible(True);");
  EXPECT_TRUE(environment.CloudsBlock()->Visible());
}

// A target or an interval set by a script starts the blend from the value
// current at the call, stamped with the clock's seconds of the month; the
// air's steps then move toward the target.
TEST_F(EnvironmentApiTest, TargetsRestartTheirBlendsFromTheValueOfTheCall) {
  TXDateTimeManager& clock = environment.DateTimeManager();
  clock.SetDay(3);
  clock.SetHour(4);
  clock.SetMinute(5);
  clock.SetSecond(6);
  // The day counts in full, without taking one off: 6 + 300 + 14400 + 259200 = 273906.
  const int32_t stamp = 6 + 60 * 5 + 3600 * 4 + 86400 * 3;
  Air().Active = true;
  // The weather is set before its target because the target call captures the current value as the
  // start of the blend; the other way round the blend would not begin at 30.
  Run("SetAirWeatherIntervalTarget(100); SetAirWeather(30); SetAirWeatherTarget(50);");
  EXPECT_EQ(Air().WeatherStartValue, 30);
  EXPECT_EQ(Air().WeatherStartTime, stamp);
  EXPECT_EQ(Air().WeatherTarget(), 50);
  clock.SetSecond(56);  // half the interval
  // 50 of the 100 seconds have passed, so the weather is 30 + (50 - 30) * 0.5 = 40. The step reads
  // the time from the clock and takes no argument.
  Air().Step();
  EXPECT_EQ(Air().Weather(), 40);
  // Changing only the length must also move the start. With the old start of 30 and the old stamp,
  // 50 elapsed seconds against a new interval of 10 would put the blend at its end at once.
  Run("SetAirWeatherIntervalTarget(10);");
  EXPECT_EQ(Air().WeatherStartValue, 40) << "the interval restarts the blend too";
  EXPECT_EQ(Air().WeatherStartTime, stamp + 50);

  // The same rules for the wind: the vector is set first, so the blend starts from (1, 2, 3). The
  // scripts give three components and the fourth is stored as 0.
  Run("SetAirWindVector(1, 2, 3); SetAirWindIntervalTarget(100); SetAirWindVectorTarget(3, 4, 5);");
  EXPECT_EQ(Components(Air().WindVector), (std::vector<float>{1, 2, 3, 0}));
  EXPECT_EQ(Components(Air().WindVectorTarget()), (std::vector<float>{3, 4, 5, 0}));
  EXPECT_EQ(Components(Air().WindStartVector), (std::vector<float>{1, 2, 3, 0}));
  EXPECT_EQ(Air().WindStartTime, stamp + 50);
  clock.SetMinute(6);  // 50 s on: half way
  clock.SetSecond(46);
  Air().Step();
  // From 4:05:56 to 4:06:46 is 50 of 100 seconds, so each component is half way: 1 to 3 gives 2, 2
  // to 4 gives 3, 3 to 5 gives 4. The target itself stays as set.
  EXPECT_EQ(Run("var x, y, z: Float; GetAirWindVector(x, y, z); ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + "
                "' ' + FloatToStr(z)); GetAirWindVectorTarget(x, y, z); ConsoleWriteln(FloatToStr(x) + ' ' + "
                "FloatToStr(y) + ' ' + FloatToStr(z));"),
            "2 3 4\r\n3 4 5\r\n");

  // An air without a clock stamps 0.
  Air().SetDateTimeManager(nullptr);
  // Both stamps were last checked at stamp + 50, so the zeros below are written by these calls and
  // are not simply initial values.
  Run("SetAirWeatherTarget(60); SetAirWindVectorTarget(0, 0, 1);");
  EXPECT_EQ(Air().WeatherStartTime, 0);
  EXPECT_EQ(Air().WindStartTime, 0);
}

TEST_F(EnvironmentApiTest, CubesAreFoundByNameIgnoringCaseAndByIndexInRange) {
  TXParticleCubeManager& cubes = environment.ParticleCubeManager();
  cubes.AddCube()->Name = "Snow";
  cubes.AddCube()->Name = "Rain";
  cubes.AddCube()->Name = "rain";  // a second of that name: never found by name
  // Switched off by hand so that an Active found true later can only come from a script's setter.
  for (int i = 0; i < cubes.Count(); ++i) cubes.Items(i)->Active = false;
  ExpectTexts({
      {"IntToStr(GetParticleCubesCount())", "3"},
      {"IntToStr(GetParticleCubeIndexByName('rain'))", "1"},
      {"IntToStr(GetParticleCubeIndexByName('Hail'))", "-1"},
      {"GetParticleCubeNameByIndex(0)", "Snow"},
      {"GetParticleCubeNameByIndex(-1)", ""},
      {"GetParticleCubeNameByIndex(3)", ""},
  });
  // 'RAIN' and 'rain' both lead to cube 1, the first of that name. Index 3 is one past the end, -1
  // is below the start and 'Hail' has no cube, so those calls must change nothing.
  Run("SetParticleCubeVisbleByName('RAIN', False); SetParticleCubeActiveByName('rain', True);"
      "SetParticleCubeVisbleByIndex(0, False); SetParticleCubeActiveByIndex(2, True);"
      "SetParticleCubeVisbleByIndex(3, False); SetParticleCubeActiveByIndex(-1, True);"
      "SetParticleCubeVisbleByName('Hail', False); SetParticleCubeActiveByName('Hail', True);");
  EXPECT_FALSE(cubes.Items(0)->Visible());
  EXPECT_FALSE(cubes.Items(0)->Active);
  EXPECT_FALSE(cubes.Items(1)->Visible());
  EXPECT_TRUE(cubes.Items(1)->Active) << "the by-name setter sets Active like its by-index twin";
  // The cube at 2 is also named rain, but stays visible: the by-name setter stops at the first
  // match. Its Active was set through its index, the one way to reach it.
  EXPECT_TRUE(cubes.Items(2)->Visible());
  EXPECT_TRUE(cubes.Items(2)->Active);
  // A cube that does not exist reads False, the same answer as one that is switched off; scripts
  // that must tell them apart have to look up the index first.
  ExpectTexts({
      {"BoolToStr(GetParticleCubeVisbleByName('snow'))", "False"},
      {"BoolToStr(GetParticleCubeVisbleByIndex(2))", "True"},
      {"BoolToStr(GetParticleCubeActiveByName('Rain'))", "True"},
      {"BoolToStr(GetParticleCubeActiveByIndex(0))", "False"},
      {"BoolToStr(GetParticleCubeVisbleByIndex(7))", "False"},
      {"BoolToStr(GetParticleCubeActiveByName('Hail'))", "False"},
  });
}

// With two tables the valid indexes are 0 and 1. A bad index is not ignored but replaces the
// current choice with -1.
TEST_F(EnvironmentApiTest, AColourTableIndexOutsideTheStaticTablesStoresNone) {
  TXStaticColorTables& tables = environment.ColorTableInterface().StaticTables();
  tables.Add();
  tables.Add();
  EXPECT_EQ(Line("IntToStr(GetCurrentColorTableIndex)"), "-1\r\n") << "none at first";
  struct Case {
    int index;
    int stored;
  };
  // The order carries the proof: 2 comes after a valid 1, so its -1 shows that the choice was
  // cleared, and 0 then shows that a valid index works again. A bad index before the first valid
  // one would prove nothing.
  for (Case c : {Case{1, 1}, Case{2, -1}, Case{0, 0}, Case{-5, -1}}) {
    EXPECT_EQ(Run("SetCurrentColorTableIndex(" + std::to_string(c.index) +
                  "); ConsoleWriteln(IntToStr(GetCurrentColorTableIndex));"),
              std::to_string(c.stored) + "\r\n")
        << c.index;
    EXPECT_EQ(environment.ColorTableInterface().CurrTableInd(), c.stored);
  }
}

// Only names inside the data tree are read; a missing file, an absolute
// name and one that climbs out change nothing and log nothing.
TEST_F(EnvironmentApiTest, LensFlareFilesAreReadFromTheDataTreeOnly) {
  WriteDataFile("data/env/sun.lfl", "section.begin\n   size = 90\nsection.end\n");
  // This one lies beside the data folder, not in it. Its different size of 5 would show up in the
  // flare if one of the refused names were read after all.
  WriteDataFile("evil.lfl", "section.begin\n   size = 5\nsection.end\n");
  const std::string logBefore = LogText();
  Run("SetLensFlareFileName('data\\env\\sun.lfl');");
  // The name is kept as the script wrote it, backslashes included, although the file was written
  // under forward slashes.
  EXPECT_EQ(Line("GetLensFlareFileName"), "data\\env\\sun.lfl\r\n");
  EXPECT_EQ(environment.LensFlare()->Size(), 90);
  // A full path to a file that does exist, so it is refused for its form and not because nothing
  // is there.
  const std::string absolute = folder / "evil.lfl";
  // The second name begins inside the data folder and leaves it again through "..", so looking at
  // the start of a name is not enough to accept it.
  for (const std::string& name : {std::string("data\\env\\missing.lfl"), std::string("data\\..\\evil.lfl"),
                                  std::string("..\\evil.lfl"), absolute, std::string()}) {
    Run("SetLensFlareFileName('" + name + "');");
    // Name and size are checked together, because a setter that stored the name before loading
    // would keep the old size but report the wrong file.
    EXPECT_EQ(environment.LensFlareFileName(), "data\\env\\sun.lfl") << name;
    EXPECT_EQ(environment.LensFlare()->Size(), 90) << name;
  }
  EXPECT_EQ(LogText(), logBefore);
}

TEST_F(EnvironmentApiTest, WithoutASkyDomeItsRowsReadOffAndSetNothing) {
  // Set to true first, so that the False after the deletion comes from the missing dome and not
  // from a dome that was off anyway.
  environment.SkyDome()->Active = true;
  EXPECT_EQ(Line("BoolToStr(GetSkyDomeActive())"), "True\r\n");
  // The environment must forget the dome when it is deleted; the assertion that follows makes sure
  // the script rows meet a null and not a stale pointer.
  delete environment.SkyDome();
  ASSERT_EQ(environment.SkyDome(), nullptr);
  EXPECT_EQ(Run("SetSkyDomeActive(True); SetSkyDomeVisible(True);"
                "ConsoleWriteln(BoolToStr(GetSkyDomeActive()) + ' ' + BoolToStr(GetSkyDomeVisible()));"),
            "False False\r\n");
}

// ---------------------------------------------------------------------------
// Light patterns

// A light-pattern file of the given pattern bodies (key lines).
std::string PatternFile(std::initializer_list<std::string> patterns) {
  std::string text = "section.begin\n   LightPatterns : struct.begin\n";
  int n = 0;
  // The structs are named p0, p1 and so on in order, while scripts use the ID inside the body.
  // Each body has to end with its own line break, or struct.end would join its last key.
  for (const std::string& body : patterns)
    text += "      p" + std::to_string(n++) + " : struct.begin\n" + body + "      struct.end\n";
  return text + "   struct.end\nsection.end\n";
}

// The environment in a scene that steps and lights it, given patterns.
class PatternApiTest : public ScriptApiTest {
 protected:
  // Builds the parts from the scene down to the script host. The file holds Day at index 0 and
  // Dusk at index 1, which differ in each value the tests read back, so an applied pattern can be
  // told from the other.
  void SetUp() override {
    ScriptApiTest::SetUp();
    environment = scene.ObjectRoot().CreateChild<TXEnvironment>();
    scene.CurrentBuffer = &buffer;
    scene.CurrentCamera = scene.CameraRoot().CreateChild<TKRTCamera>();
    // Two tables, because the patterns name the indexes 0 and 1 and an index without a table would
    // be stored as -1.
    environment->ColorTableInterface().StaticTables().Add();
    environment->ColorTableInterface().StaticTables().Add();
    // Ties the patterns to the environment. Without this step the count reads 0, as the test on
    // the fixture without patterns shows.
    patterns.SetEnvironment(environment);
    WriteDataFile("data/env/patterns.txt",
                  PatternFile({"         ID = Day\n         ColorTableIndex = 0\n         DateTimeHour = 12\n"
                               "         SkyUpSlices = 12\n         AirWeather = 10\n",
                               "         ID = Dusk\n         ColorTableIndex = 1\n         DateTimeHour = 19\n"
                               "         DateTimeMinute = 30\n         SkyUpSlices = 7\n"
                               "         AirWeather = 60\n"}));
    patterns.LoadFromFile("data/env/patterns.txt");
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on a
    // half-read library.
    ASSERT_EQ(patterns.Count(), 2);
    envLink.players = &players;
    envLink.environment = environment;
    Host().SetProject(&envLink);
  }
  void TearDown() override {
    // The buffer is declared after the scene and is therefore destroyed before it; clearing the
    // pointer here keeps the scene from holding a dead buffer while it is taken down.
    scene.CurrentBuffer = nullptr;
    ScriptApiTest::TearDown();
  }
  TXDateTimeManager& Clock() { return environment->DateTimeManager(); }

  // Members are destroyed in reverse order, so the link and the patterns go while the scene, and
  // the environment created in it, still stand.
  TKRTScene scene;
  TKRTSceneBuffer buffer;
  TXEnvironment* environment = nullptr;
  TXLightPatterns patterns;
  EnvironmentLink envLink;
};

TEST_F(PatternApiTest, APatternIDInAnyCaseAppliesAtOnceAndAnUnknownOneDoesNothing) {
  ExpectTexts({
      {"IntToStr(GetLightPatternsCount)", "2"},
      {"GetLightPatternID(0)", "Day"},
      {"GetLightPatternID(1)", "Dusk"},
      {"GetLightPatternID(2)", ""},
      {"GetLightPatternID(-1)", ""},
  });
  // One call has to set all of the pattern's values together: table, clock, dome slices and
  // weather. No step or frame is needed in between.
  Run("SetLightPattern('dUSK');");
  EXPECT_EQ(environment->ColorTableInterface().CurrTableInd(), 1);
  EXPECT_EQ(Clock().GetHour(), 19);
  EXPECT_EQ(Clock().GetMinute(), 30);
  EXPECT_EQ(environment->SkyDome()->UpSkyDomeBand.Slices(), 7);
  EXPECT_EQ(environment->Air().Weather(), 60);
  // An unknown ID, an index one past the end and a negative index; Dusk must still be in force
  // after the three of them.
  Run("SetLightPattern('Night'); SetLightPatternByIndex(2); SetLightPatternByIndex(-1);");
  EXPECT_EQ(environment->ColorTableInterface().CurrTableInd(), 1);
  EXPECT_EQ(Clock().GetHour(), 19);
  Run("SetLightPatternByIndex(0);");
  EXPECT_EQ(environment->ColorTableInterface().CurrTableInd(), 0);
  EXPECT_EQ(Clock().GetHour(), 12);
  EXPECT_EQ(Run("ConsoleWriteln(IntToStr(GetCurrentColorTableIndex));"), "0\r\n");
}

TEST_F(PatternApiTest, BlendsStartOnceRunOverTheirIntervalAndFinishOnAsk) {
  // Day is applied first to give the blend a known starting look, with the hour at 12. The
  // interval is in milliseconds, while the steps below are given in seconds.
  Run("SetLightPatternByIndex(0); SetBlendToLightPatternInterval(2000);");
  EXPECT_EQ(patterns.BlendToPatternInterval, 2000);
  ExpectTexts({{"IntToStr(GetBlendToLightPatternInterval)", "2000"}, {"GetBlendToLightPattern", ""}});
  Run("ResetBlendToLightPattern;");  // no blend: nothing
  EXPECT_EQ(Clock().GetHour(), 12);
  Run("SetBlendToLightPattern('Night');");
  EXPECT_FALSE(patterns.IsBlending()) << "an unknown target starts nothing";
  // Both calls stand in one script, so the second arrives while the first blend is running. It is
  // dropped, neither queued nor allowed to turn the blend round.
  Run("SetBlendToLightPattern('dusk'); SetBlendToLightPattern('Day');");
  ASSERT_TRUE(patterns.IsBlending());
  ExpectTexts({{"GetBlendToLightPattern", "Dusk"}});  // the second target changed nothing
  patterns.BlendStep({1.0, 1.0});                     // half the interval
  EXPECT_NEAR(patterns.BlendToPatternLerp(), 0.5f, 1e-4f);
  EXPECT_EQ(Clock().GetHour(), 12) << "the clock is the pattern's only at the end";
  // Resetting a running blend does not cancel it but jumps to the target's values, so Dusk's
  // table, hour and slices are in place although only half the interval had passed.
  Run("ResetBlendToLightPattern;");
  EXPECT_FALSE(patterns.IsBlending());
  EXPECT_EQ(environment->ColorTableInterface().CurrTableInd(), 1);
  EXPECT_EQ(Clock().GetHour(), 19);
  EXPECT_EQ(environment->SkyDome()->UpSkyDomeBand.Slices(), 7);
  ExpectTexts({{"GetBlendToLightPattern", ""}});

  // Run out over frames: the target's look at the end, no target after.
  Run("SetBlendToLightPattern('Day');");
  // Three steps of one second against an interval of two: the second completes the blend, and the
  // third checks that stepping without a blend leaves the result alone.
  for (int frame = 0; frame < 3; ++frame) patterns.BlendStep({1.0, 1.0});
  EXPECT_FALSE(patterns.IsBlending());
  EXPECT_EQ(Clock().GetHour(), 12);
  EXPECT_EQ(environment->ColorTableInterface().CurrTableInd(), 0);
}

TEST_F(PatternApiTest, TheLensFlareDataListClears) {
  // Two entries, so that clearing has to remove more than the first.
  patterns.LensFlareDataList().FindOrAdd("data\\env\\sun.lfl");
  patterns.LensFlareDataList().FindOrAdd("data\\env\\moon.lfl");
  Run("LensFlareDataListClear;");
  EXPECT_EQ(patterns.LensFlareDataList().Count(), 0);
}

// This fixture has an environment but no pattern library tied to it, a different gap from having
// no environment, and the rows must answer the same defaults.
TEST_F(EnvironmentApiTest, WithoutPatternsThePatternRowsAnswerTheirDefaults) {
  ExpectTexts({{"IntToStr(GetLightPatternsCount)", "0"},
               {"GetLightPatternID(0)", ""},
               {"GetBlendToLightPattern", ""},
               {"IntToStr(GetBlendToLightPatternInterval)", "0"}});
  // Neither the setters nor the reset and clear have a library to act on here, so getting through
  // the script is the whole check.
  Run("SetLightPattern('Dusk'); SetBlendToLightPattern('Dusk'); ResetBlendToLightPattern; LensFlareDataListClear;");
}

}  // namespace environment_api
}  // namespace engine
