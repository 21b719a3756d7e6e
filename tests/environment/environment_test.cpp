// The environment: orbits of the sun and the Moon, the environment file
// with its part files, the frame steps, the sky-light update on a real
// scene, and the fog it gives read back as pixels (Mesa, offscreen).
#include "environment/environment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "../support/temp_folder.h"
#include "base/classes/format.h"
#include "content/materialinterface.h"
#include "environment/rendertree.h"
#include "environment/sky/air.h"
#include "environment/sky/clouds.h"
#include "environment/sky/colortables.h"
#include "environment/sky/lensflares.h"
#include "environment/sky/lightsources.h"
#include "environment/sky/particlecubes.h"
#include "environment/sky/skydome.h"
#include "environment_files.h"
#include "render/context/opengl.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "scene/sceneclasses.h"
#include "scene/tree/camera.h"
#include "scene/tree/fog.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/worldviews.h"

using namespace engine;
using engine::test::InFolder;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

// Stands in for the light patterns; like the real ones it lets go of the
// environment it is attached to when it goes first (the tests declare it
// after the scene that owns the environment).
class TFakePatterns : public IXLightPatternsView {
 public:
  ~TFakePatterns() override {
    if (environment_ && environment_->LightPatterns() == this) environment_->SetLightPatterns(nullptr);
  }
  void AttachTo(TXEnvironment& environment) {
    environment_ = &environment;
    environment.SetLightPatterns(this);
  }
  void EnvironmentFreed(const TXEnvironment* environment) override {
    if (environment == environment_) environment_ = nullptr;
  }
  void BlendStep(const TKRTProgressTimes&) override { ++steps; }
  bool IsBlending() const override { return blending; }
  bool GetBlendTarget(TXBlendTarget& out) const override {
    out = target;
    return true;
  }
  float BlendToPatternLerp() const override { return lerp; }
  bool blending = true;
  TXBlendTarget target;
  float lerp = 0;
  int steps = 0;

 private:
  TXEnvironment* environment_ = nullptr;
};

// A horizon that asks for its own fog distances.
class THorizon : public TKRTBaseSceneObject, public IXHorizonView {
 public:
  ENGINE_SCENE_OBJECT(THorizon)
  explicit THorizon(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {}
  void ApplyFarProjection(TRenderContextInfo&) override {}
  float FullWidth() const override { return 0; }
  float FullDepth() const override { return 0; }
  TKRTBaseSceneObject* TerrainBorders() const override { return nullptr; }
  bool IsEnabled() const override { return enabled; }
  bool IsFogCorrecting() const override { return correcting; }
  int32_t TerrainExtent() const override { return 256; }
  bool enabled = true, correcting = false;
};

// A game camera with a dynamic fog weight.
class TFogCamera : public TKRTCamera, public IXDynamicFogCamera {
 public:
  ENGINE_SCENE_OBJECT(TFogCamera)
  explicit TFogCamera(TComponent* owner = nullptr) : TKRTCamera(owner) {}
  bool DynFogDepth() const override { return on; }
  float DynFogStart() const override { return 2; }
  float DynFogEnd() const override { return 0.25f; }
  float DynFogDensity() const override { return 3; }
  void GetDynamicFogDistance(bool useFrustum, float& maxDistance, float& distance, float& t) override {
    EXPECT_TRUE(useFrustum);
    maxDistance = 100, distance = 50, t = weight;
  }
  bool on = true;
  float weight = 0;
};

void ExpectPoint(const TVector4f& got, float x, float y, float z, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, x, tolerance) << what;
  EXPECT_NEAR(got.y, y, tolerance) << what;
  EXPECT_NEAR(got.z, z, tolerance) << what;
}

// A scene whose environment updates its sky light without drawing: the
// scene has a current buffer (no rendering context) and camera.
struct SkyScene {
  SkyScene() {
    environment = scene.ObjectRoot().CreateChild<TXEnvironment>();
    camera = scene.CameraRoot().CreateChild<TFogCamera>();
    camera->on = false;
    scene.CurrentBuffer = &buffer;
    scene.CurrentCamera = camera;
  }
  ~SkyScene() { scene.CurrentBuffer = nullptr; }
  TXDateTimeManager& Clock() { return environment->DateTimeManager(); }
  TXColorTableItem& Hour(int hour) { return environment->ColorTableInterface().MonthTable(1).Items(hour); }
  void At(int hour, int minute = 0) {
    Clock().SetHour(uint16_t(hour));
    Clock().SetMinute(uint16_t(minute));
    Clock().SetSecond(0);
  }
  TKRTFogEnvironment& Fog() { return buffer.FogEnvironment(); }

  TKRTScene scene;
  TKRTSceneBuffer buffer;
  TXEnvironment* environment = nullptr;
  TFogCamera* camera = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Orbits

TEST(Orbits, TheSunRisesPassesTheZenithAndSets) {
  const TXOrbit sun;  // rises at 7, sets at 20
  struct Case {
    int hour, minute;
    float x, y;
  } cases[] = {{13, 30, 0, 1},
               {20, 0, -1, 0},
               // The rise itself counts as night (f = 2 - 1/24): just below
               // the horizon.
               {7, 0, 0.99144f, -0.13053f},
               {0, 0, -0.53059f, -0.84763f}};
  for (const Case& c : cases) {
    const TVector4f p = OrbitPoint(sun, c.hour, c.minute, 0);
    ExpectPoint({p.x * 100, p.y * 100, p.z * 100, 1}, c.x * 100, c.y * 100, 0, 0.05f,
                std::to_string(c.hour) + ":" + std::to_string(c.minute));
    EXPECT_EQ(p.w, 1);
  }
}

// A body that rises later than it sets (the Moon, 20 and 7) takes the
// swapped interval with a half turn in x and y, never in z.
TEST(Orbits, TheMoonTakesTheSwappedIntervalWithAHalfTurn) {
  TXOrbit moon, day;
  moon.RiseHour = 20, moon.SetHour = 7, moon.Angle = day.Angle = 30, moon.ZOffset = day.ZOffset = 0.5f;
  for (int hour : {0, 1, 5, 7, 12, 20, 23}) {
    const TVector4f m = OrbitPoint(moon, hour, 30, 0), d = OrbitPoint(day, hour, 30, 0);
    EXPECT_NEAR(m.x, -d.x, 1e-6f) << hour;
    EXPECT_NEAR(m.y, -d.y, 1e-6f) << hour;
    EXPECT_NEAR(m.z, d.z, 1e-6f) << hour;
  }
  moon.Angle = 0;
  moon.ZOffset = 0;
  EXPECT_GT(OrbitPoint(moon, 1, 30, 0).y, 0.95f);    // high at night
  EXPECT_LT(OrbitPoint(moon, 13, 30, 0).y, -0.95f);  // low at noon
  ExpectPoint(OrbitPoint(moon, 20, 0, 0), 1, 0, 0, 1e-5f, "the Moon rises on +x");
}

// Equal rise and set hours come from files unchecked: no day arc, and no
// division by zero.
TEST(Orbits, EqualRiseAndSetGiveFinitePoints) {
  TXOrbit flat;
  flat.RiseHour = flat.SetHour = 9;
  for (int hour = 0; hour < 24; ++hour) {
    const TVector4f p = OrbitPoint(flat, hour, 0, 0);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << hour;
  }
}

// ---------------------------------------------------------------------------
// The environment file

TEST(EnvironmentFile, MissingKeysTakeTheirDefaults) {
  TempFolder folder;
  TXEnvironment environment;
  EXPECT_EQ(environment.MoonSunriseHour, 20);  // the object's defaults
  EXPECT_EQ(environment.MoonDawnHour, 7);
  EXPECT_EQ(environment.Direction().AsVector().x, -1);
  WriteWholeFile(folder / "all.env",
                 "section.begin\n   visible = False\n   active = False\n   lensflaresunrisehour = 6\n"
                 "   lensflaredawnhour = 21\n   lensflareorbitradius = 80\n   moonsunrisehour = 22\n"
                 "   moondawnhour = 5\n   moonorbitradius = 90\nsection.end\n");
  environment.LoadFromFile(folder / "all.env");
  EXPECT_EQ(environment.FileName(), folder / "all.env");
  EXPECT_FALSE(environment.EnvironmentVisible);
  EXPECT_FALSE(environment.Active);
  EXPECT_EQ(environment.LensFlareSunriseHour, 6);
  EXPECT_EQ(environment.LensFlareDawnHour, 21);
  EXPECT_EQ(environment.LensFlareOrbitRadius, 80);
  EXPECT_EQ(environment.MoonSunriseHour, 22);
  EXPECT_EQ(environment.MoonDawnHour, 5);
  EXPECT_EQ(environment.MoonOrbitRadius, 90);

  // Every key missing: the table's defaults, the file's Moon hours 7 and 20
  // (the reverse of the object's).
  WriteWholeFile(folder / "none.env", "section.begin\n   other = 1\nsection.end\n");
  environment.LoadFromFile(folder / "none.env");
  EXPECT_TRUE(environment.EnvironmentVisible);
  EXPECT_TRUE(environment.Active);
  EXPECT_EQ(environment.LensFlareSunriseHour, 7);
  EXPECT_EQ(environment.LensFlareDawnHour, 20);
  EXPECT_EQ(environment.LensFlareOrbitRadius, 100);
  EXPECT_EQ(environment.MoonSunriseHour, 7);
  EXPECT_EQ(environment.MoonDawnHour, 20);
  EXPECT_EQ(environment.MoonOrbitRadius, 100);

  // A missing file and a file that does not parse change nothing.
  environment.MoonOrbitRadius = 5;
  environment.LoadFromFile(folder / "missing.env");
  WriteWholeFile(folder / "broken.env", "section.begin\n   struct.end\nsection.end\n");
  environment.LoadFromFile(folder / "broken.env");
  EXPECT_EQ(environment.MoonOrbitRadius, 5);
  EXPECT_EQ(environment.FileName(), folder / "broken.env");  // it exists
  // Reset puts the object's defaults back and forgets the file.
  environment.MoonAngle = 12;
  environment.Reset();
  EXPECT_EQ(environment.MoonSunriseHour, 20);
  EXPECT_EQ(environment.MoonOrbitRadius, 100);
  EXPECT_EQ(environment.MoonAngle, 12);
  EXPECT_EQ(environment.FileName(), "");
}

// The part files are loaded when their names stay inside the data tree.
TEST(EnvironmentFile, PartFilesLoadInsideTheDataTree) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "data/env/clock.cfg",
                 "section.begin\n   year = 2010\n   month = 6\n   hour = 5\nsection.end\n");
  WriteWholeFile(folder / "data/env/colors.ctb",
                 "section.begin\n   StaticTables : struct.begin\n      a : struct.begin\n         Name = A\n"
                 "      struct.end\n   struct.end\nsection.end\n");
  WriteWholeFile(folder / "data/env/lights.lsm",
                 "section.begin\n   name = Sun\nsection.end\nsection.begin\n   name = Moon\nsection.end\n");
  WriteWholeFile(folder / "outside.lsm", "section.begin\n   name = Intruder\nsection.end\n");
  const std::string env =
      "section.begin\n"
      "   datetimemanager.loadfromfile = %s\n"
      "   colortableinterface.loadfromfile = %s\n"
      "   lightsourcemanager.loadfromfile = %s\n"
      "section.end\n";
  WriteWholeFile(folder / "data/env/good.env",
                 Format(env, "data\\env\\clock.cfg", "data\\env\\colors.ctb", "data\\env\\lights.lsm"));
  WriteWholeFile(folder / "data/env/bad.env",
                 Format(env, "..\\clock.cfg", "data\\..\\..\\colors.ctb", (folder / "outside.lsm").c_str()));

  TKRTScene scene;
  auto* environment = scene.ObjectRoot().CreateChild<TXEnvironment>();
  environment->LoadFromFile("data\\env\\bad.env");
  EXPECT_EQ(environment->DateTimeManager().GetYear(), 2000);
  EXPECT_EQ(environment->ColorTableInterface().StaticTables().Count(), 0);
  EXPECT_EQ(environment->LightSourceManager().Count(), 0);

  environment->LoadFromFile("data\\env\\good.env");
  EXPECT_EQ(environment->DateTimeManager().GetYear(), 2010);
  EXPECT_EQ(environment->DateTimeManager().GetHour(), 5);
  EXPECT_EQ(environment->DateTimeManager().FileName, "data\\env\\clock.cfg");
  EXPECT_EQ(environment->ColorTableInterface().StaticTables().Count(), 1);
  ASSERT_EQ(environment->LightSourceManager().Count(), 2);
  EXPECT_EQ(scene.Light(0)->Name, "Sun");
  EXPECT_EQ(CurrentDateTimeManager(), &environment->DateTimeManager());
}

// The sky dome, the air, the cloud layer and the particle cubes come from
// their own files, named by the environment file.
TEST(EnvironmentFile, TheSkyWeatherCloudsAndSedimentFiles) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "data/env/sky.dome", "section.begin\n   visible = False\nsection.end\n");
  WriteWholeFile(folder / "data/env/weather.air", "section.begin\n   weather = 66\nsection.end\n");
  WriteWholeFile(folder / "data/env/layer.clouds", "section.begin\n   horizont = 321\nsection.end\n");
  WriteWholeFile(folder / "data/env/cubes.txt", "section.begin\n   name = Rain\nsection.end\n");
  WriteWholeFile(folder / "data/env/drop.tga", test::TgaBytes(2, 0, 0, 255));
  WriteWholeFile(folder / "data/env/drops.mat", test::MaterialSection("Drop", "data\\env\\drop.tga"));
  WriteWholeFile(folder / "data/env/all.env",
                 "section.begin\n"
                 "   skydome.loadfromfile = data\\env\\sky.dome\n"
                 "   air.loadfromfile = data\\env\\weather.air\n"
                 "   cloudsblock.loadfromfile = data\\env\\layer.clouds\n"
                 "   particlecubemanager.loadfromfile = data\\env\\cubes.txt\n"
                 "   particlecubemanager.materiallibraryinterface.loadfromfile = data\\env\\drops.mat\n"
                 "section.end\n");
  TXEnvironment environment;
  ASSERT_EQ(environment.GetChild(0), environment.SkyDome());
  ASSERT_EQ(environment.GetChild(1), environment.CloudsBlock());
  // Created and reset with the environment, wired to its clock and tables.
  EXPECT_TRUE(environment.SkyDome()->DomeVisible);
  EXPECT_EQ(environment.SkyDome()->DateTimeManager(), &environment.DateTimeManager());
  EXPECT_EQ(environment.CloudsBlock()->Air, &environment.Air());
  EXPECT_EQ(environment.CloudsBlock()->Horizont, 700);
  EXPECT_EQ(environment.Air().Weather(), 40);
  EXPECT_EQ(environment.ParticleCubeManager().Air, &environment.Air());

  environment.LoadFromFile("data\\env\\all.env");
  EXPECT_FALSE(environment.SkyDome()->DomeVisible);
  EXPECT_EQ(environment.SkyDome()->FileName, "data\\env\\sky.dome");
  EXPECT_EQ(environment.Air().Weather(), 66);
  EXPECT_EQ(environment.CloudsBlock()->Horizont, 321);
  ASSERT_EQ(environment.ParticleCubeManager().Count(), 1);
  EXPECT_EQ(environment.ParticleCubeManager().Items(0)->Name, "Rain");
  EXPECT_NE(environment.ParticleCubeManager().MaterialLibraryInterface().FindLibMaterial("Drop"), nullptr);

  environment.Reset();
  EXPECT_TRUE(environment.SkyDome()->DomeVisible);
  EXPECT_EQ(environment.Air().Weather(), 40);
  EXPECT_EQ(environment.CloudsBlock()->Horizont, 700);
  // A child freed by other hands is forgotten.
  delete environment.CloudsBlock();
  EXPECT_EQ(environment.CloudsBlock(), nullptr);
  environment.Reset();
}

// ---------------------------------------------------------------------------
// Frame steps

TEST(EnvironmentFrames, ProgressNeedsAnActiveEnvironmentAndACurrentBuffer) {
  TKRTScene scene;
  TKRTSceneBuffer buffer;
  auto* environment = scene.ObjectRoot().CreateChild<TXEnvironment>();
  TFakePatterns patterns;
  patterns.blending = false;
  patterns.AttachTo(*environment);
  EXPECT_EQ(environment->ColorTableInterface().LightPatterns(), &patterns);
  TXDateTimeManager& clock = environment->DateTimeManager();
  const TDateTime start = clock.GetCurrentDateTime();
  const TKRTProgressTimes second{1, 1};
  scene.Progress(1, 1);  // no buffer has drawn the scene yet
  environment->ProgressFrame(second);
  EXPECT_EQ(clock.GetCurrentDateTime(), start);
  EXPECT_EQ(patterns.steps, 0);

  scene.CurrentBuffer = &buffer;
  environment->Active = false;
  environment->ProgressFrame(second);
  EXPECT_EQ(clock.GetCurrentDateTime(), start);
  // An inactive environment leaves the sky light as it was, too.
  TRenderContextInfo ctx;
  environment->EnvironmentVisible = false;
  environment->RenderContent(ctx, true, true);
  EXPECT_EQ(buffer.AmbientColor().Color().x, 0.2f);  // the buffer's own

  environment->Active = true;
  environment->ProgressFrame(second);
  // 200 game seconds a real second, by default: 12:03:20.
  EXPECT_EQ(clock.GetMinute(), 3);
  EXPECT_EQ(clock.GetSecond(), 20);
  EXPECT_EQ(patterns.steps, 1);
  environment->RenderContent(ctx, true, true);
  EXPECT_FLOAT_EQ(buffer.AmbientColor().Color().x, 128.0f / 255);
  scene.CurrentBuffer = nullptr;
}

// The frame step moves the weather and the sky; the render tree steps the
// particle cubes after the scene.
TEST(EnvironmentFrames, TheWeatherTheSkyAndTheSedimentMove) {
  RegisterEnvironmentClasses();
  TXRender render;
  UnregisterSceneObjectClass("TXEnvironment");
  auto* environment = dynamic_cast<TXEnvironment*>(render.RenderTree().Environment());
  ASSERT_NE(environment, nullptr);
  TKRTSceneBuffer buffer;
  render.Scene().CurrentBuffer = &buffer;
  TXAir& air = environment->Air();
  air.SetWeather(20);
  air.SetWeatherTarget(60);  // over an hour of game time
  TXColorTableItem& set = environment->ColorTableInterface().StaticTables().Add();
  set.SkyDomeTop = PackColor(10, 20, 30, 255);
  environment->ColorTableInterface().SetCurrTableInd(0);
  TXParticleCube* cube = environment->ParticleCubeManager().AddCube();

  render.RenderTree().ProgressFrame({9, 9});  // 1800 game seconds
  EXPECT_EQ(air.Weather(), 40);
  EXPECT_NEAR(environment->SkyDome()->UpSkyDomeBand.StartColor.y, 20.0f / 255, 1e-6f);
  EXPECT_EQ(cube->AccumulatedTime, 9);
  render.Scene().CurrentBuffer = nullptr;
}

// While a blend runs from hour 10 toward a pattern at hour 22 the effective
// hour moves between them.
TEST(EnvironmentFrames, TheEffectiveHourFollowsTheBlend) {
  TXEnvironment environment;
  TFakePatterns patterns;
  patterns.AttachTo(environment);
  environment.DateTimeManager().SetHour(10);
  patterns.target.DateTimeHour = 22;
  struct {
    float lerp;
    int32_t hour;
  } cases[] = {{0, 10}, {0.25f, 13}, {0.5f, 16}, {0.625f, 18}, {1, 22}};
  for (const auto& c : cases) {
    patterns.lerp = c.lerp;
    EXPECT_EQ(environment.GetEffectiveHour(), c.hour) << c.lerp;
  }
  patterns.blending = false;
  EXPECT_EQ(environment.GetEffectiveHour(), 10);
}

// ---------------------------------------------------------------------------
// The sky-light update

// The main light takes the sun's colours by day and the Moon's while the
// Moon is up; at 20:00 (the sun's set, the Moon's rise) the Moon's.
TEST(SkyLight, TheMainLightTakesTheColoursOfTheHour) {
  SkyScene sky;
  TXLightSourceManager& lights = sky.environment->LightSourceManager();
  TKRTLightSource* main = lights.AddLightSource();
  ASSERT_NE(main, nullptr);
  const TXPackedColor sunColor = PackColor(250, 240, 200, 255), moonColor = PackColor(40, 50, 90, 255);
  for (int hour = 0; hour < 24; ++hour) {
    sky.Hour(hour).LSDiffuse = sunColor;
    sky.Hour(hour).MoonDiffuse = moonColor;
  }
  struct Case {
    int hour;
    bool moon;
  } cases[] = {{6, true}, {7, false}, {12, false}, {19, false}, {20, true}, {23, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    sky.At(c.hour);
    sky.environment->UpdateSkyLight();
    const TVector4f want = UnpackColor(c.moon ? moonColor : sunColor);
    EXPECT_NEAR(main->Diffuse().Color().x, want.x, 1e-6f);
    EXPECT_NEAR(main->Diffuse().Color().z, want.z, 1e-6f);
    // Attached: the light stands at the body's offset from the camera.
    const TVector4f body = c.moon ? sky.environment->MoonPosition() : sky.environment->SunPosition();
    ExpectPoint(main->AbsolutePosition(), body.x, body.y, body.z, 1e-3f, "light position");
  }
  sky.At(20);
  sky.environment->UpdateSkyLight();
  ExpectPoint(sky.environment->MoonPosition(), 100, 0, 0, 1e-3f, "the Moon rises at 20:00");
  ExpectPoint(sky.environment->SunPosition(), -100, 0, 0, 1e-3f, "the sun sets at 20:00");
}

TEST(SkyLight, DetachedLightsKeepTheirPlaceAndParallelLightsPointFromIt) {
  SkyScene sky;
  TXLightSourceManager& lights = sky.environment->LightSourceManager();
  TKRTLightSource* main = lights.AddLightSource();
  main->SetPosition({3, 4, 5, 1});
  lights.Attached = false;
  sky.At(12);
  sky.environment->UpdateSkyLight();
  ExpectPoint(main->AbsolutePosition(), 3, 4, 5, 0, "kept");
  EXPECT_FLOAT_EQ(main->Diffuse().Color().x, 1);      // the sun's white
  EXPECT_EQ(main->SpotDirection().AsVector().z, -1);  // not parallel: untouched

  main->SetLightStyle(TLightStyle::lsParallel);
  sky.environment->UpdateSkyLight();
  const TVector4f d = main->SpotDirection().AsVector();
  ExpectPoint(d, 3, 4, 5, 0, "direction");
  EXPECT_EQ(d.w, 0);

  lights.Attached = true;
  sky.environment->UpdateSkyLight();
  const TVector4f sun = sky.environment->SunPosition();
  ExpectPoint(main->SpotDirection().AsVector(), sun.x, sun.y, sun.z, 1e-3f, "follows the sun");
}

// Lights in the lens-flare and moon roles stand for the sun and the Moon.
TEST(SkyLight, RoleLightsStandForTheBodies) {
  SkyScene sky;
  TXLightSourceManager& lights = sky.environment->LightSourceManager();
  lights.AddLightSource();
  lights.AddLightSource()->SetPosition({0, 50, 0, 1});
  lights.AddLightSource()->SetPosition({-5, 6, 7, 1});
  lights.LensFlareIndex = 1;
  lights.MoonIndex = 2;
  sky.camera->SetPosition({1, 2, 3, 1});
  sky.At(23);
  sky.environment->UpdateSkyLight();
  ExpectPoint(sky.environment->SunPosition(), 1, 52, 3, 1e-5f, "sun");
  ExpectPoint(sky.environment->MoonPosition(), -4, 8, 10, 1e-5f, "moon");
  // The sun straight above the camera: the back-light factor is 0.5.
  EXPECT_EQ(sky.environment->BackLightLerpFactor(), 0.5f);
  // The main light, attached, moves to the Moon's offset (not camera + offset).
  ExpectPoint(lights.MainLight()->AbsolutePosition(), -5, 6, 7, 1e-5f, "main light");
}

// During a blend from 6:00 toward a pattern at 18:00 the sun takes the
// straight line between the two orbit points, not the arc.
TEST(SkyLight, ABlendMovesTheSunAlongAStraightLine) {
  SkyScene sky;
  TFakePatterns patterns;
  patterns.AttachTo(*sky.environment);
  patterns.target.DateTimeHour = 18;
  patterns.target.DateTimeMonth = 1;
  patterns.lerp = 0.5f;
  sky.At(6);
  sky.environment->UpdateSkyLight();
  const TXOrbit sun;
  const TVector4f a = OrbitPoint(sun, 6, 0, 0), b = OrbitPoint(sun, 18, 0, 0);
  ExpectPoint(sky.environment->SunPosition(), 50 * (a.x + b.x), 50 * (a.y + b.y), 50 * (a.z + b.z), 1e-3f, "mid");
}

TEST(SkyLight, FogDistancesModesAndTheHorizon) {
  SkyScene sky;
  for (int hour : {12, 13}) {
    sky.Hour(hour).FogStart = 10;
    sky.Hour(hour).FogEnd = 200;
    sky.Hour(hour).FogDepthFactor = 0.5f;
    sky.Hour(hour).FogMode = 2;
    sky.Hour(hour).HFogStart = 30;
    sky.Hour(hour).HFogMode = 1;
    sky.Hour(hour).Ambient = PackColor(10, 20, 30, 255);
  }
  sky.At(12);
  sky.environment->UpdateSkyLight();
  EXPECT_EQ(sky.Fog().FogStart(), 10);
  EXPECT_EQ(sky.Fog().FogEnd(), 100);
  EXPECT_EQ(sky.Fog().FogMode(), TFogMode::fmExp2);
  const TVector4f ambient = sky.buffer.AmbientColor().Color();
  EXPECT_FLOAT_EQ(ambient.y, 20.0f / 255);

  auto* horizon = sky.scene.ObjectRoot().CreateChild<THorizon>();
  sky.environment->SetHorizonRender(horizon);
  sky.environment->UpdateSkyLight();
  EXPECT_EQ(sky.Fog().FogStart(), 30);
  EXPECT_EQ(sky.Fog().FogEnd(), 100);
  EXPECT_EQ(sky.Fog().FogMode(), TFogMode::fmExp);
  horizon->correcting = true;
  sky.environment->UpdateSkyLight();
  EXPECT_EQ(sky.Fog().FogEnd(), 128);  // the terrain's extent x the depth factor
  horizon->enabled = false;
  sky.environment->UpdateSkyLight();
  EXPECT_EQ(sky.Fog().FogStart(), 10);
  // A freed horizon is forgotten.
  delete horizon;
  EXPECT_EQ(sky.environment->HorizonRender(), nullptr);
  // A mode byte no fog mode has fogs linearly.
  sky.Hour(12).FogMode = 9;
  sky.environment->UpdateSkyLight();
  EXPECT_EQ(sky.Fog().FogMode(), TFogMode::fmLinear);
}

TEST(SkyLight, TheFogColourLiesBetweenBackAndFrontAndTheGameCameraDeepensTheFog) {
  SkyScene sky;
  TXColorTableItem& set = sky.environment->ColorTableInterface().StaticTables().Add();
  set.Fog = PackColor(200, 0, 0, 100);
  set.FogBack = PackColor(0, 0, 200, 50);
  set.FogStart = 40;
  set.FogEnd = 100;
  set.FogDepthFactor = 1;
  set.FogExpDepthFactor = 2;
  sky.environment->ColorTableInterface().SetCurrTableInd(0);
  // The camera looks along -z (its direction before it is first applied);
  // an orbit tilted by 90 degrees puts the noon sun on +z, behind it.
  sky.environment->LensFlareAngle = 90;
  sky.At(13, 30);
  sky.environment->UpdateSkyLight();
  EXPECT_NEAR(sky.environment->BackLightLerpFactor(), 0, 1e-6f);
  const TVector4f back = sky.Fog().FogColor().Color();
  EXPECT_NEAR(back.z, 200.0f / 255, 1e-6f);
  EXPECT_NEAR(back.w, 2 * 50.0f / 255, 1e-6f);  // the density scaled

  struct Case {
    float weight, start, end, density;
  } cases[] = {{0, 40, 100, 100.0f / 255}, {1, 80, 80, 300.0f / 255}, {0.5f, 60, 62.5f, 200.0f / 255}};
  sky.camera->on = true;
  sky.environment->LensFlareAngle = -90;  // the sun ahead: the front colour
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    sky.camera->weight = c.weight;
    sky.environment->UpdateSkyLight();
    EXPECT_NEAR(sky.environment->BackLightLerpFactor(), 1, 1e-6f);
    EXPECT_FLOAT_EQ(sky.Fog().FogStart(), c.start);
    EXPECT_FLOAT_EQ(sky.Fog().FogEnd(), c.end);  // never before the start
    EXPECT_NEAR(sky.Fog().FogColor().Alpha(), c.density * 2, 1e-5f);
    EXPECT_NEAR(sky.Fog().FogColor().Red(), 200.0f / 255, 1e-6f);
  }
}

// The render tree makes the environment its first child once the class is
// registered, and casts the shadows from the environment's shadow light.
TEST(SkyLight, TheRenderTreeCreatesTheEnvironment) {
  RegisterEnvironmentClasses();
  TXRender render;
  UnregisterSceneObjectClass("TXEnvironment");
  TXRenderTree& tree = render.RenderTree();
  auto* environment = dynamic_cast<TXEnvironment*>(tree.Environment());
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(tree.GetChild(0), environment);
  EXPECT_EQ(environment->Scene(), &render.Scene());
  TXShadowLight light;
  EXPECT_FALSE(environment->GetShadowLight(light));
  TKRTLightSource* sun = environment->LightSourceManager().AddLightSource();
  sun->SetPosition({1, 2, 3, 1});
  sun->SetShining(false);
  environment->ColorTableInterface().StaticTables().Add().ShadowBlendingDiffuse = PackColor(51, 102, 153, 255);
  environment->ColorTableInterface().SetCurrTableInd(0);
  ASSERT_TRUE(environment->GetShadowLight(light));
  ExpectPoint(light.Position, 1, 2, 3, 0, "shadow light");
  EXPECT_FALSE(light.Shining);
  EXPECT_FLOAT_EQ(light.BlendingDiffuse.y, 0.4f);
}

// A sky material tagged 1 carries the fog colours in its ambient colours:
// the front one toward the sun, the back one away from it; during a blend
// its colours move toward those of the blend material (when that is tagged
// too) or toward the target pattern's table.
TEST(SkyLight, SkyMaterialsCarryTheFogColours) {
  SkyScene sky;
  TXSkyDome& dome = *sky.environment->SkyDome();
  TKRTLibMaterial* day = dome.MaterialLibrary().AddTextureMaterial("Day", "", false);
  TKRTLibMaterial* dusk = dome.MaterialLibrary().AddTextureMaterial("Dusk", "", false);
  day->Material().FrontProperties().Ambient.SetColor({0.8f, 0, 0, 0.5f});
  day->Material().BackProperties().Ambient.SetColor({0, 0, 0.8f, 0.5f});
  dusk->Material().FrontProperties().Ambient.SetColor({0, 0.8f, 0, 0.25f});
  dusk->Material().BackProperties().Ambient.SetColor({0.4f, 0.4f, 0, 0.25f});
  dome.Material().SetLibMaterialName("Day");
  TXColorTableItem& set = sky.environment->ColorTableInterface().StaticTables().Add();
  set.Fog = PackColor(0, 0, 255, 255);
  set.FogBack = PackColor(255, 255, 255, 255);
  sky.environment->ColorTableInterface().SetCurrTableInd(0);
  sky.environment->LensFlareAngle = -90;  // the noon sun ahead of the camera
  sky.At(13, 30);
  auto fogColour = [&] {
    sky.environment->UpdateSkyLight();
    return sky.Fog().FogColor().Color();
  };
  auto expectColour = [](const TVector4f& got, const TVector4f& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
    EXPECT_NEAR(got.w, want.w, 1e-5f) << what;
  };
  expectColour(fogColour(), {0, 0, 1, 1}, "an untagged material: the tables");
  day->Tag = 1;
  expectColour(fogColour(), {0.8f, 0, 0, 0.5f}, "toward the sun: the front ambient");
  sky.environment->LensFlareAngle = 90;
  expectColour(fogColour(), {0, 0, 0.8f, 0.5f}, "away from it: the back ambient");

  TFakePatterns patterns;
  patterns.AttachTo(*sky.environment);
  patterns.lerp = 0.5f;
  patterns.blending = false;  // the target still counts
  dome.BlendLibMaterial = dusk;
  dome.BlendMode = true;
  // The blend material is untagged: the dome's colour toward the target's
  // table (the same static set here).
  set.FogBack = PackColor(0, 0, 0, 0);
  patterns.target.ColorTableIndex = 0;
  expectColour(fogColour(), {0, 0, 0.4f, 0.25f}, "toward the target pattern");
  dusk->Tag = 1;
  expectColour(fogColour(), {0.2f, 0.2f, 0.4f, 0.375f}, "halfway to the blend material");
  dome.BlendMode = false;
  expectColour(fogColour(), {0, 0, 0.4f, 0.25f}, "blend off");
  // Without a tagged dome material the blend starts from the clock's fog.
  dome.BlendMode = true;
  day->Tag = 0;
  expectColour(fogColour(), {0.2f, 0.2f, 0, 0.125f}, "the clock's fog toward the blend material");
}

// The cloud layer's fog colour lies between its back and front colours as
// the fog's does.
TEST(SkyLight, TheCloudFogColourFollowsTheBackLight) {
  SkyScene sky;
  TXColorTableItem& set = sky.environment->ColorTableInterface().StaticTables().Add();
  set.CloudFogColor = PackColor(255, 0, 0, 255);
  set.CloudFogBackColor = PackColor(0, 0, 255, 255);
  sky.environment->ColorTableInterface().SetCurrTableInd(0);
  sky.At(13, 30);
  for (float angle : {-90.0f, 90.0f}) {
    sky.environment->LensFlareAngle = angle;
    sky.environment->UpdateSkyLight();
    const float f = sky.environment->BackLightLerpFactor();
    const TVector4f c = sky.environment->CloudsBlock()->CloudFogColor;
    EXPECT_NEAR(c.x, f, 1e-6f) << angle;
    EXPECT_NEAR(c.z, 1 - f, 1e-6f) << angle;
  }
}

// ---------------------------------------------------------------------------
// Real pixels: the fog beyond its end, toward the sun and away from it

namespace {

// A wall of one colour across the view, lit or not, at distance 30 along x.
class TWall : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TWall)
  explicit TWall(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  }
  void DrawGeometry(TRenderContextInfo&) override {
    glDisable(GL_CULL_FACE);
    glColor4f(0, 1, 0, 1);
    glBegin(GL_QUADS);
    for (float side : {30.0f, -30.0f}) {
      glVertex3f(side, -40, -40);
      glVertex3f(side, 40, -40);
      glVertex3f(side, 40, 40);
      glVertex3f(side, -40, 40);
    }
    glEnd();
  }
};

}  // namespace

TEST(SkyLightFrames, FogBeyondItsEndShowsTheColourTowardOrAwayFromTheSun) {
  TKRTScene scene;
  auto* environment = scene.ObjectRoot().CreateChild<TXEnvironment>();
  scene.ObjectRoot().CreateChild<TWall>();
  auto* camera = scene.CameraRoot().CreateChild<TKRTCamera>();
  camera->SetPosition({0, 1, 0, 1});
  camera->SetDepthOfView(100);
  TXColorTableItem& set = environment->ColorTableInterface().StaticTables().Add();
  set.Fog = PackColor(200, 40, 40, 255);
  set.FogBack = PackColor(40, 40, 200, 255);
  set.Ambient = PackColor(60, 70, 80, 255);
  set.FogStart = 1;
  set.FogEnd = 10;
  set.FogDepthFactor = 1;
  environment->ColorTableInterface().SetCurrTableInd(0);
  environment->DateTimeManager().SetHour(12);  // the sun stands over +x

  TKRTMemoryViewer viewer;
  viewer.SetWidth(32);
  viewer.SetHeight(32);
  viewer.SetCamera(camera);
  viewer.Buffer().SetFogEnable(true);
  viewer.EnsureContext();
  auto centre = [&](float towardX) {
    camera->SetDirection({towardX, 0, 0, 0});
    // The first frame sets the fog; the next one draws with it.
    viewer.Render();
    viewer.Render();
    const auto shot = viewer.Buffer().CreateSnapshot();
    const uint8_t* p = shot->Data() + (16 * 32 + 16) * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  struct Case {
    float towardX, factor;
    std::array<int, 3> colour;
  } cases[] = {{1, 1, {200, 40, 40}}, {-1, 0, {40, 40, 200}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.towardX);
    const std::array<int, 3> got = centre(c.towardX);
    EXPECT_NEAR(environment->BackLightLerpFactor(), c.factor, 1e-5f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.colour[i], 2) << i;
  }
  // The buffer's ambient light follows the table.
  EXPECT_NEAR(viewer.Buffer().AmbientColor().Color().y, 70.0f / 255, 1e-6f);
}

// ---------------------------------------------------------------------------
// The sun flares and the Moon

// The environment file names the lens-flare and Moon files; its own
// "lensflaretextured" (False when missing) has the last word on which sun
// flare shows.
TEST(EnvironmentFlares, TheFilesAndWhichSunFlareShows) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "data/env/sun.lfl",
                 "section.begin\n   size = 70\n   texturedsize = 35\n   lensflaretextured = True\nsection.end\n");
  WriteWholeFile(folder / "data/env/moon.cfg",
                 "section.begin\n   size = 24\n   seed = 9\n   autoztest = False\n"
                 "   imgglow : struct.begin\n      disabled = False\n   struct.end\nsection.end\n");
  const std::string env =
      "section.begin\n   lensflare.loadfromfile = data\\env\\sun.lfl\n"
      "   moon.loadfromfile = data\\env\\moon.cfg\n%ssection.end\n";
  WriteWholeFile(folder / "data/env/plain.env", Format(env, ""));
  WriteWholeFile(folder / "data/env/textured.env", Format(env, "   lensflaretextured = True\n"));
  TXEnvironment environment;
  EXPECT_TRUE(environment.LensFlare()->Visible());
  EXPECT_FALSE(environment.GetLensFlareTextured());
  EXPECT_FALSE(environment.TexturedLensFlare()->AutoZTest());
  EXPECT_FALSE(environment.Moon()->AutoZTest());
  ASSERT_EQ(environment.GetChild(2), environment.Moon());

  environment.LoadFromFile("data\\env\\plain.env");
  EXPECT_EQ(environment.LensFlareFileName(), "data\\env\\sun.lfl");
  EXPECT_EQ(environment.LensFlare()->Size(), 70);
  EXPECT_EQ(environment.TexturedLensFlare()->Size(), 35);
  EXPECT_FALSE(environment.GetLensFlareTextured());  // the file asked for it; the environment file did not
  EXPECT_TRUE(environment.LensFlare()->Visible());
  EXPECT_EQ(environment.MoonFileName(), "data\\env\\moon.cfg");
  EXPECT_EQ(environment.Moon()->Size(), 24);
  EXPECT_EQ(environment.Moon()->Seed(), 9);
  EXPECT_EQ(environment.Moon()->NumSecs(), 50);
  EXPECT_TRUE(environment.Moon()->Image(TKRTTextureLensFlare::imGlow).Enabled());
  EXPECT_TRUE(environment.Moon()->Image(TKRTTextureLensFlare::imRays).Disabled());  // no node: none

  environment.LoadFromFile("data\\env\\textured.env");
  EXPECT_TRUE(environment.GetLensFlareTextured());
  EXPECT_FALSE(environment.LensFlare()->Visible());

  // Names outside the data tree and missing files change nothing.
  WriteWholeFile(folder / "data/other.lfl", "section.begin\n   size = 5\nsection.end\n");
  InFolder deeper((folder / "data/env").c_str());
  for (const char* name : {"..\\other.lfl", "missing.lfl"}) environment.LoadLensFlareFromFile(name);
  environment.LoadMoonFromFile("..\\..\\data\\env\\moon.cfg");
  EXPECT_EQ(environment.LensFlare()->Size(), 70);
  EXPECT_EQ(environment.LensFlareFileName(), "data\\env\\sun.lfl");
  EXPECT_EQ(environment.MoonFileName(), "data\\env\\moon.cfg");
}

namespace {

// Drawn after the world: the environment's flare step.
class TFlares : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TFlares)
  explicit TFlares(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  }
  void DrawGeometry(TRenderContextInfo& ctx) override { Environment->RenderFlares(ctx); }
  TXEnvironment* Environment = nullptr;
};

}  // namespace

// Only the sun flare shown and the Moon take their step after the world;
// the sun and the Moon stand where their role lights are.
TEST(EnvironmentFlares, RenderFlaresStepsTheShownSunFlareAndTheMoon) {
  TKRTScene scene;
  auto* environment = scene.ObjectRoot().CreateChild<TXEnvironment>();
  scene.ObjectRoot().CreateChild<TFlares>()->Environment = environment;
  auto* camera = scene.CameraRoot().CreateChild<TKRTCamera>();
  camera->SetDirection({0, 0, -1, 0});
  camera->SetDepthOfView(200);
  TXLightSourceManager& lights = environment->LightSourceManager();
  lights.AddLightSource();
  lights.AddLightSource()->SetPosition({0, 5, -50, 1});
  lights.AddLightSource()->SetPosition({5, 0, -50, 1});
  lights.LensFlareIndex = 1;
  lights.MoonIndex = 2;
  TKRTMemoryViewer viewer;
  viewer.SetWidth(32);
  viewer.SetHeight(32);
  viewer.SetCamera(camera);
  viewer.EnsureContext();

  environment->SetLensFlareTextured(true);
  viewer.Render();
  EXPECT_TRUE(environment->TexturedLensFlare()->InView());
  EXPECT_TRUE(environment->Moon()->InView());
  EXPECT_FALSE(environment->LensFlare()->InView());
  ExpectPoint(environment->Moon()->AbsolutePosition(), 5, 0, -50, 1e-4f, "the Moon");

  environment->SetLensFlareTextured(false);
  environment->Moon()->SetVisible(false);
  camera->SetDirection({0, 0, 1, 0});  // the flares behind the camera now
  viewer.Render();
  EXPECT_FALSE(environment->LensFlare()->InView());  // it took its step
  EXPECT_TRUE(environment->Moon()->InView());        // it did not
  EXPECT_TRUE(environment->TexturedLensFlare()->InView());
  // Nothing at all while the environment is hidden.
  environment->EnvironmentVisible = false;
  camera->SetDirection({0, 0, -1, 0});
  viewer.Render();
  EXPECT_FALSE(environment->LensFlare()->InView());
}
