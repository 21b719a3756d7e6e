// Light patterns: the pattern file, applying a pattern, the blend's rules,
// the lights and flares a blend moves, and what the colour tables, the
// effective hour and the sun's orbit make of a running blend.
#include "environment/lightpatterns.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/temp_folder.h"
#include "base/classes/classes.h"
#include "environment/environment.h"
#include "environment/sky/air.h"
#include "environment/sky/clouds.h"
#include "environment/sky/colortables.h"
#include "environment/sky/lensflares.h"
#include "environment/sky/lightsources.h"
#include "environment/sky/skydome.h"
#include "environment_files.h"
#include "render/images/color.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/camera.h"
#include "scene/tree/fog.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"

using namespace engine;
using engine::test::InFolder;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

// A pattern file of the given pattern bodies (each a list of key lines).
std::string PatternFile(std::initializer_list<std::string> patterns) {
  std::string text = "section.begin\n   LightPatterns : struct.begin\n";
  int n = 0;
  for (const std::string& body : patterns)
    text += "      p" + std::to_string(n++) + " : struct.begin\n" + body + "      struct.end\n";
  return text + "   struct.end\nsection.end\n";
}

std::string Vector(const std::string& key, const std::string& components) {
  return "         " + key + " : struct.begin\n" + components + "         struct.end\n";
}

void Load(TXLightPatterns& patterns, const std::string& text) {
  TMemoryStream s;
  s.WriteBuffer(text.data(), int64_t(text.size()));
  s.SetPosition(0);
  patterns.LoadFromStream(s);
}

// An environment in a scene, with the patterns attached; the scene has a
// current buffer and camera, so the environment steps and lights its sky.
struct PatternScene {
  PatternScene() {
    environment = scene.ObjectRoot().CreateChild<TXEnvironment>();
    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    scene.CurrentBuffer = &buffer;
    scene.CurrentCamera = camera;
    patterns.SetEnvironment(environment);
  }
  ~PatternScene() { scene.CurrentBuffer = nullptr; }
  TXDateTimeManager& Clock() { return environment->DateTimeManager(); }
  void Step(double seconds) { patterns.BlendStep({seconds, seconds}); }

  TKRTScene scene;
  TKRTSceneBuffer buffer;
  TXEnvironment* environment = nullptr;
  TKRTCamera* camera = nullptr;
  TXLightPatterns patterns;
};

}  // namespace

// ---------------------------------------------------------------------------
// The pattern file

TEST(LightPatternFile, KeysColoursLightsAndTheCurrentSky) {
  PatternScene s;
  TXSkyDome& dome = *s.environment->SkyDome();
  dome.UpSkyDomeBand.SetStopAngle(70);
  dome.Stars().MaxStarsCount = 321;
  EXPECT_EQ(s.environment->LightPatterns(), &s.patterns);
  EXPECT_EQ(s.environment->ColorTableInterface().LightPatterns(), &s.patterns);
  Load(s.patterns, PatternFile({"         ID = Day\n         SkyDome = Blue\n         AirWeather = 33\n" +
                                    Vector("SkyUpStartColor",
                                           "            X = 0.5\n            Y = 0.25\n"
                                           "            Z = 1\n") +
                                    Vector("SkyScaleFactor", "            Y = 2\n") +
                                    "         LightSourceManager : struct.begin\n"
                                    "            MoonIndex = 1\n"
                                    "            lights : struct.begin\n"
                                    "               a : struct.begin\n"
                                    "                  LightStyle = LSOMNI\n"
                                    "                  SpotCutOff = 45\n" +
                                    Vector("   Diffuse", "               X = 1\n") +
                                    "               struct.end\n"
                                    "               b : struct.begin\n"
                                    "                  LightStyle = bogus\n"
                                    "               struct.end\n"
                                    "            struct.end\n"
                                    "         struct.end\n",
                                "         ID = Dusk\n         HDRIndex = 2\n         ColorTableIndex = -1\n"}));
  ASSERT_EQ(s.patterns.Count(), 2);
  const TXLightPattern& day = *s.patterns.Items(0);
  EXPECT_EQ(s.patterns.IndexOfID("dUSK"), 1);
  EXPECT_EQ(s.patterns.FindByID("night"), nullptr);
  EXPECT_EQ(s.patterns.Items(2), nullptr);
  EXPECT_EQ(day.SkyDome, "Blue");
  EXPECT_EQ(day.HDRIndex, 0);  // the file's default, not the object's -1
  EXPECT_EQ(day.ColorTableIndex, 0);
  EXPECT_EQ(s.patterns.Items(1)->HDRIndex, 2);
  EXPECT_EQ(s.patterns.Items(1)->ColorTableIndex, -1);
  EXPECT_EQ(day.AirWeather, 33);
  EXPECT_EQ(day.DateTimeHour, 0);
  EXPECT_FALSE(day.CloudsBlockVisible);
  // Colours by "X", "Y", "Z", "W"; a missing sub-key reads 0.
  EXPECT_EQ(day.SkyUpStartColor.x, 0.5f);
  EXPECT_EQ(day.SkyUpStartColor.z, 1);
  EXPECT_EQ(day.SkyUpStartColor.w, 0);
  EXPECT_EQ(day.SkyScaleFactor.x, 0);
  EXPECT_EQ(day.SkyScaleFactor.y, 2);
  // Missing sky keys: the environment's present sky.
  EXPECT_EQ(day.SkyUpStopAngle, 70);
  EXPECT_EQ(day.SkyStarsMaxStarsCount, 321);
  EXPECT_EQ(day.SkyUpStopColor.z, dome.UpSkyDomeBand.StopColor.z);
  // The lights: names ignoring case, unknown names keep the default.
  ASSERT_EQ(day.LightSources.Count(), 2);
  EXPECT_EQ(day.LightSources.Items(0)->LightStyle, TLightStyle::lsOmni);
  EXPECT_EQ(day.LightSources.Items(0)->SpotCutOff, 45);
  EXPECT_EQ(day.LightSources.Items(0)->Diffuse.x, 1);
  EXPECT_EQ(day.LightSources.Items(0)->Diffuse.y, 0);
  EXPECT_EQ(day.LightSources.Items(1)->LightStyle, TLightStyle::lsParallel);
  EXPECT_EQ(day.LightSources.Items(1)->ConstAttenuation, 1);
  EXPECT_EQ(day.LightSources.MoonIndex, 1);
  EXPECT_EQ(day.LightSources.MainIndex, 0);
  EXPECT_EQ(s.patterns.Items(1)->LightSources.Count(), 0);

  // Without the "LightPatterns" node, or without a file, nothing changes.
  Load(s.patterns, "section.begin\n   Other = 1\nsection.end\n");
  s.patterns.LoadFromFile("missing.lpt");
  EXPECT_EQ(s.patterns.Count(), 2);
  EXPECT_EQ(s.patterns.FileName, "");
}

// ---------------------------------------------------------------------------
// Applying

TEST(LightPatternApply, ThePatternSetsTheWholeLook) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "data/env/dusk.lfl",
                 "section.begin\n   size = 64\n   lensflaretextured = False\n"
                 "section.end\n");
  PatternScene s;
  TXEnvironment& env = *s.environment;
  env.ColorTableInterface().StaticTables().Add();
  env.SkyDome()->MaterialLibrary().AddTextureMaterial("Dusk", "", false);
  env.SkyDome()->BlendMode = true;
  s.Clock().SetCurrentDateTime(SFEncodeDT(2003, 4, 5, 10, 30, 15, 0));
  std::string lights;
  for (int i = 0; i < 10; ++i)
    lights += "               l" + std::to_string(i) +
              " : struct.begin\n                  SpotExponent = " + std::to_string(i) +
              "\n               struct.end\n";
  Load(s.patterns,
       PatternFile({"         ID = Dusk\n         SkyDome = Dusk\n         LensFlareFile = data\\env\\dusk.lfl\n"
                    "         CloudsBlockHorizon = 321\n         CloudsBlockVisible = True\n"
                    "         AirWeather = -5\n         AirWeatherTarget = 70000\n         SkyUpSlices = 9\n"
                    "         LightSourceManager : struct.begin\n            ShadowIndex = 3\n"
                    "            lights : struct.begin\n" +
                        lights + "            struct.end\n         struct.end\n",
                    "         ID = Far\n         ColorTableIndex = 5\n         DateTimeYear = 2010\n"
                    "         DateTimeMonth = 2\n         DateTimeDay = 30\n         DateTimeHour = 18\n"
                    "         DateTimeEnable = True\n"}));
  s.patterns.SetPatternByID("dusk");
  // The date keys are missing: 0 makes no date, so the date stays; the
  // time of day is 00:00:00, and the clock stops.
  EXPECT_EQ(s.Clock().GetYear(), 2003);
  EXPECT_EQ(s.Clock().GetMonth(), 4);
  EXPECT_EQ(s.Clock().GetDay(), 5);
  EXPECT_EQ(s.Clock().GetHour(), 0);
  EXPECT_EQ(s.Clock().GetMinute(), 0);
  EXPECT_EQ(s.Clock().GetSecond(), 0);
  EXPECT_FALSE(s.Clock().Enabled);
  EXPECT_EQ(env.ColorTableInterface().CurrTableInd(), 0);
  EXPECT_EQ(env.SkyDome()->Material().LibMaterialName(), "Dusk");
  EXPECT_NE(env.SkyDome()->LibMaterial(), nullptr);
  EXPECT_FALSE(env.SkyDome()->BlendMode);
  EXPECT_EQ(env.SkyDome()->UpSkyDomeBand.Slices(), 9);
  EXPECT_EQ(env.LensFlareFileName(), "data\\env\\dusk.lfl");
  EXPECT_EQ(env.LensFlare()->Size(), 64);
  EXPECT_EQ(env.CloudsBlock()->Horizont, 321);
  EXPECT_TRUE(env.CloudsBlock()->Visible());
  EXPECT_EQ(env.Air().Weather(), 0);         // a negative weather is none
  EXPECT_EQ(env.Air().WeatherTarget(), 99);  // not wrapped to a small number
  // Ten lights for eight slots: the first eight, with the list's roles.
  TXLightSourceManager& manager = env.LightSourceManager();
  ASSERT_EQ(manager.Count(), 8);
  EXPECT_EQ(manager.LightAt(7)->SpotExponent(), 7);
  EXPECT_EQ(manager.ShadowIndex, 3);
  EXPECT_EQ(manager.LightAt(0)->LightStyle(), TLightStyle::lsParallel);

  // A pattern without lights leaves them; an out-of-range table is none;
  // a date that does not exist (30 February) keeps the day.
  s.patterns.SetPatternByIndex(1);
  EXPECT_EQ(manager.Count(), 8);
  EXPECT_EQ(env.ColorTableInterface().CurrTableInd(), -1);
  EXPECT_EQ(s.Clock().GetYear(), 2010);
  EXPECT_EQ(s.Clock().GetMonth(), 2);
  EXPECT_EQ(s.Clock().GetDay(), 5);
  EXPECT_EQ(s.Clock().GetHour(), 18);
  EXPECT_TRUE(s.Clock().Enabled);
  s.patterns.SetPatternByIndex(7);
  s.patterns.SetPatternByID("none");
  EXPECT_EQ(s.Clock().GetHour(), 18);
}

// ---------------------------------------------------------------------------
// Blending

TEST(LightPatternBlend, TheBlendsRules) {
  PatternScene s;
  TXEnvironment& env = *s.environment;
  env.CloudsBlock()->SetVisible(false);
  env.CloudsBlock()->Horizont = 100;
  env.SkyDome()->UpSkyDomeBand.SetSlices(10);
  Load(s.patterns, PatternFile({"         ID = A\n         CloudsBlockHorizon = 50\n",
                                "         ID = B\n         CloudsBlockVisible = True\n"
                                "         CloudsBlockHorizon = 300\n         SkyUpSlices = 11\n"}));
  EXPECT_FALSE(s.patterns.IsBlending());
  s.patterns.StartBlendTo("b");
  ASSERT_TRUE(s.patterns.IsBlending());
  EXPECT_EQ(s.patterns.BlendToPatternID(), "B");
  EXPECT_TRUE(env.SkyDome()->BlendMode);
  // Another start during the blend is ignored.
  s.patterns.StartBlendTo("A");
  EXPECT_EQ(s.patterns.BlendToPatternIndex(), 1);

  struct Case {
    double seconds;  // of the 10 s interval, the clock at normal speed
    bool visible;
    float horizon;
    int32_t slices;
  } cases[] = {{2.5, false, 150, 10},
               {2.5, false, 200, 10},      // 0.5: 10.5 to the even 10, False
               {0.01, true, 200.2f, 11}};  // just past one half
  for (const Case& c : cases) {
    s.Step(c.seconds);
    SCOPED_TRACE(s.patterns.BlendToPatternLerp());
    EXPECT_EQ(env.CloudsBlock()->Visible(), c.visible);
    EXPECT_NEAR(env.CloudsBlock()->Horizont, c.horizon, 1e-3f);
    EXPECT_EQ(env.SkyDome()->UpSkyDomeBand.Slices(), c.slices);
    EXPECT_FLOAT_EQ(env.SkyDome()->BlendAlpha, s.patterns.BlendToPatternLerp());
  }
  // The end applies the target exactly and leaves no target.
  s.Step(5);
  EXPECT_FALSE(s.patterns.IsBlending());
  EXPECT_EQ(s.patterns.BlendToPatternIndex(), -1);
  EXPECT_EQ(s.patterns.BlendToPatternLerp(), 0);
  EXPECT_EQ(env.CloudsBlock()->Horizont, 300);
  EXPECT_FALSE(env.SkyDome()->BlendMode);

  // At double clock speed a blend ends in half the interval.
  s.Clock().SetSpeedFactor(400);
  s.patterns.StartBlendTo("A");
  s.Step(4.9);
  EXPECT_TRUE(s.patterns.IsBlending());
  s.Step(0.2);
  EXPECT_FALSE(s.patterns.IsBlending());
  EXPECT_EQ(env.CloudsBlock()->Horizont, 50);

  // An interval of 0 stops the blend at once, without the target.
  s.patterns.StartBlendTo("B");
  s.patterns.BlendToPatternInterval = 0;
  EXPECT_FALSE(s.patterns.IsBlending());
  s.Step(1);
  s.patterns.FinishBlend();
  EXPECT_EQ(env.CloudsBlock()->Horizont, 50);
  // FinishBlend applies the target of a running blend.
  s.patterns.BlendToPatternInterval = 10000;
  s.patterns.FinishBlend();
  EXPECT_EQ(env.CloudsBlock()->Horizont, 300);
  EXPECT_EQ(s.patterns.BlendToPatternIndex(), -1);
  // Unknown targets keep the old one (here none).
  s.patterns.StartBlendTo("Nowhere");
  EXPECT_FALSE(s.patterns.IsBlending());
}

// The lights move from the source's role lights toward the target's; the
// target's light count and roles take over past one half.
TEST(LightPatternBlend, TheLightsMoveTowardTheTarget) {
  PatternScene s;
  TXLightSourceManager& manager = s.environment->LightSourceManager();
  manager.AddLightSource()->Diffuse().SetColor({1, 0, 0, 1});
  auto light = [](const std::string& name, const std::string& diffuse) {
    return "               " + name + " : struct.begin\n" + Vector("   Diffuse", diffuse) +
           "               struct.end\n";
  };
  Load(s.patterns, PatternFile({"         ID = Two\n         LightSourceManager : struct.begin\n"
                                "            MoonIndex = 1\n            lights : struct.begin\n" +
                                light("sun", "               Z = 1\n               W = 1\n") +
                                light("moon", "               Y = 1\n               W = 1\n") +
                                "            struct.end\n         struct.end\n"}));
  s.patterns.StartBlendTo("Two");
  EXPECT_EQ(s.patterns.LightSourceDataList().Count(), 1);  // the captured source
  s.Step(2.5);
  ASSERT_EQ(manager.Count(), 1);
  EXPECT_FLOAT_EQ(manager.MainLight()->Diffuse().Red(), 0.75f);
  EXPECT_FLOAT_EQ(manager.MainLight()->Diffuse().Blue(), 0.25f);
  s.Step(2.6);
  ASSERT_EQ(manager.Count(), 2);
  EXPECT_EQ(manager.MoonIndex, 1);
  EXPECT_NEAR(manager.MainLight()->Diffuse().Blue(), 0.51f, 1e-5f);
  EXPECT_FLOAT_EQ(manager.MoonLight()->Diffuse().Green(), 1);  // only the target has it
}

// During a blend the sun flares blend between the two patterns' flare
// files; the textured pictures switch once, past one half.
TEST(LightPatternBlend, TheSunFlaresBlendBetweenThePatternsFiles) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "data/a.lfl", "section.begin\n   size = 20\n   texturedsize = 10\nsection.end\n");
  WriteWholeFile(folder / "data/b.lfl",
                 "section.begin\n   size = 40\n   texturedsize = 30\n   imgglow : struct.begin\n"
                 "      disabled = False\n   struct.end\nsection.end\n");
  PatternScene s;
  TXEnvironment& env = *s.environment;
  Load(s.patterns, PatternFile({"         ID = A\n         LensFlareFile = data\\a.lfl\n",
                                "         ID = B\n         LensFlareFile = DATA\\B.LFL\n"}));
  s.patterns.SetPatternByID("A");
  EXPECT_EQ(env.LensFlare()->Size(), 20);
  s.patterns.StartBlendTo("B");
  EXPECT_EQ(s.patterns.LensFlareDataList().Count(), 2);
  ASSERT_NE(s.patterns.FindLensFlareData("data\\b.lfl"), nullptr);
  EXPECT_TRUE(s.patterns.FindLensFlareData("data\\b.lfl")->Loaded());
  TKRTTexture& glow = env.TexturedLensFlare()->Image(TKRTTextureLensFlare::imGlow);
  s.Step(2.5);
  EXPECT_EQ(env.LensFlare()->Size(), 25);
  EXPECT_EQ(env.TexturedLensFlare()->Size(), 15);
  EXPECT_TRUE(glow.Disabled());
  s.Step(2.6);
  EXPECT_TRUE(glow.Enabled());  // switched as the blend passed one half
  s.Step(5);
  EXPECT_EQ(env.LensFlareFileName(), "DATA\\B.LFL");
  EXPECT_EQ(env.LensFlare()->Size(), 40);
}

// ---------------------------------------------------------------------------
// What a running blend means elsewhere

// A target without a static table blends toward its month's hours: July,
// 21:30 lies half-way between hours 21 and 22; the fog mode turns past one
// half.
TEST(LightPatternBlend, TheColourTablesFollowTheTargetsMonthAndTime) {
  PatternScene s;
  TXColorTableInterface& tables = s.environment->ColorTableInterface();
  s.Clock().SetMonth(1);
  s.Clock().SetHour(12);
  s.Clock().SetMinute(0);
  for (int hour : {12, 13}) {
    tables.MonthTable(1).Items(hour).Fog = PackColor(0, 0, 0, 0);
    tables.MonthTable(1).Items(hour).FogMode = 0;
  }
  tables.MonthTable(7).Items(21).Fog = PackColor(200, 100, 0, 0);
  tables.MonthTable(7).Items(22).Fog = PackColor(100, 200, 50, 0);
  tables.MonthTable(7).Items(21).FogMode = 2;
  Load(s.patterns, PatternFile({"         ID = Night\n         ColorTableIndex = -1\n         DateTimeMonth = 7\n"
                                "         DateTimeHour = 21\n         DateTimeMinute = 30\n"}));
  s.patterns.StartBlendTo("Night");
  s.Step(5);  // one half
  const TVector4f fog = tables.Color(TXTableColor::tcFog);
  EXPECT_NEAR(fog.x, 150.0f / 255 / 2, 1e-5f);
  EXPECT_NEAR(fog.y, 150.0f / 255 / 2, 1e-5f);
  EXPECT_NEAR(fog.z, 25.0f / 255 / 2, 1e-5f);
  EXPECT_EQ(tables.Mode(TXTableMode::tmFogMode), 0);
  s.Step(0.01);
  EXPECT_EQ(tables.Mode(TXTableMode::tmFogMode), 2);
}

// The effective hour and the sun follow the blend toward the target's time.
TEST(LightPatternBlend, TheHourAndTheSunMoveTowardTheTargetsTime) {
  PatternScene s;
  Load(s.patterns, PatternFile({"         ID = Evening\n         DateTimeHour = 22\n",
                                "         ID = Dusk\n         DateTimeHour = 18\n"}));
  s.Clock().SetHour(10);
  s.patterns.StartBlendTo("Evening");
  s.Step(5);
  EXPECT_EQ(s.environment->GetEffectiveHour(), 16);
  s.patterns.FinishBlend();

  s.Clock().SetHour(6);
  s.Clock().SetMinute(0);
  s.Clock().SetSecond(0);
  s.patterns.StartBlendTo("Dusk");
  s.Step(5);
  s.environment->UpdateSkyLight();
  const TXOrbit sun;  // 7 to 20, as the environment's
  const TVector4f a = OrbitPoint(sun, 6, 0, 0), b = OrbitPoint(sun, 18, 0, 0);
  const TVector4f p = s.environment->SunPosition();
  EXPECT_NEAR(p.x, 50 * (a.x + b.x), 1e-3f);
  EXPECT_NEAR(p.y, 50 * (a.y + b.y), 1e-3f);
  // The flares stand where the sun does.
  const TVector4f flare = s.environment->LensFlare()->AbsolutePosition();
  EXPECT_NEAR(flare.x, p.x, 1e-3f);
  EXPECT_NEAR(flare.y, p.y, 1e-3f);
  EXPECT_NEAR(s.environment->TexturedLensFlare()->AbsolutePosition().y, p.y, 1e-3f);
}

// The patterns and the environment forget each other when one goes.
TEST(LightPatternBlend, PatternsAndEnvironmentForgetEachOther) {
  auto patterns = std::make_unique<TXLightPatterns>();
  {
    TXEnvironment environment;
    patterns->SetEnvironment(&environment);
    EXPECT_EQ(environment.LightPatterns(), patterns.get());
  }
  EXPECT_EQ(patterns->Environment(), nullptr);
  TXEnvironment environment;
  patterns->SetEnvironment(&environment);
  patterns.reset();
  EXPECT_EQ(environment.LightPatterns(), nullptr);
  EXPECT_EQ(environment.ColorTableInterface().LightPatterns(), nullptr);
}
