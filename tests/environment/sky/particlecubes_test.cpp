// Sediment particle cubes: the weather and month gates, counts by the
// weather, motion and rebirth, the camera's motion set against the
// particles, quad corners and texture flips, the files, and real pixels.
#include "environment/sky/particlecubes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../support/temp_folder.h"
#include "../environment_files.h"
#include "base/classes/classes.h"
#include "content/materialinterface.h"
#include "environment/sky/air.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"

using namespace engine;
using engine::test::InFolder;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

// A manager with a clock (June) and an air (weather 75), and one cube with
// one type.
struct Cube {
  Cube() {
    clock.Reset();
    clock.SetMonth(6);
    air.SetDateTimeManager(&clock);
    air.Reset();
    air.SetWeather(75);
    manager.DateTimeManager = &clock;
    manager.Air = &air;
    cube = manager.AddCube();
    type = cube->ParticleCollection().Add();
  }
  TXDateTimeManager clock;
  TXAir air;
  TXParticleCubeManager manager;
  TXParticleCube* cube = nullptr;
  TXParticleItem* type = nullptr;
};

}  // namespace

TEST(ParticleTypes, TheWeatherScalesTheCountAndGatesTheType) {
  Cube c;
  c.type->WeatherInteraction = true;  // 50 .. 100, 1000 at full weather
  struct Case {
    uint16_t weather;
    size_t count;
  } cases[] = {{75, 500}, {50, 0}, {99, 980}, {60, 200}, {49, 200} /* gated: untouched */, {51, 20}};
  for (const Case& w : cases) {
    SCOPED_TRACE(w.weather);
    c.air.SetWeather(w.weather);
    EXPECT_EQ(c.cube->TypeExists(*c.type), w.weather >= 50);
    c.cube->ProgressFrame({0.01, 0.01});
    EXPECT_EQ(c.type->Positions.size(), w.count);
  }
  // Without weather interaction the count is full whatever the weather.
  c.type->WeatherInteraction = false;
  c.air.SetWeather(80);
  c.cube->ProgressFrame({0.01, 0.02});
  EXPECT_EQ(c.type->Positions.size(), 1000u);
  // A range of one weather value is full weather there.
  c.type->WeatherInteraction = true;
  c.type->WeatherStart = c.type->WeatherEnd = 80;
  c.type->SetCount(300);
  c.cube->ProgressFrame({0.01, 0.03});
  EXPECT_EQ(c.type->Positions.size(), 300u);
  // Counts from files and scripts stay within bounds.
  c.type->SetCount(1 << 30);
  EXPECT_EQ(c.type->Count(), TXParticleItem::MaxCount);
  c.type->SetCount(-5);
  EXPECT_EQ(c.type->Count(), 0);
}

TEST(ParticleTypes, MonthsWrapOverTheYearsEnd) {
  Cube c;
  struct Range {
    uint16_t start, end;
    const char* months;  // January first
  } ranges[] = {{11, 2, "xx........xx"}, {4, 9, "...xxxxxx..."}, {7, 7, "......x....."}};
  for (const Range& r : ranges) {
    c.type->MonthStart = r.start, c.type->MonthEnd = r.end;
    for (uint16_t month = 1; month <= 12; ++month) {
      c.clock.SetMonth(month);
      EXPECT_EQ(c.cube->TypeExists(*c.type), r.months[month - 1] == 'x') << r.start << ".." << r.end << " " << month;
    }
  }
  // Without a clock and an air every type exists.
  c.manager.DateTimeManager = nullptr;
  c.manager.Air = nullptr;
  c.clock.SetMonth(1);
  EXPECT_TRUE(c.cube->TypeExists(*c.type));
}

TEST(ParticleTypes, FallWindRebirthAndTheCamerasMotion) {
  Cube c;
  c.type->WeatherInteraction = false;
  c.type->SetCount(50);
  c.type->Speed = 10;
  c.type->CreatingCubeStart = {-5, 20, -5};
  c.type->CreatingCubeEnd = {5, 24, 5};
  c.cube->ProgressFrame({0, 0});  // born, not moved yet
  const std::vector<TVec3f> before = c.type->Positions;
  ASSERT_EQ(before.size(), 50u);
  for (const TVec3f& p : before) ASSERT_TRUE(p.y >= 20 && p.y < 24 && std::fabs(p.x) <= 5);

  // Fall and wind: down at 10 per second, with the wind per second.
  c.type->WindInteraction = true;
  c.air.WindVector = {2, 0, -1, 1};
  c.cube->ProgressFrame({0.5, 0.51});
  for (size_t i = 0; i < before.size(); ++i) {
    ASSERT_NEAR(c.type->Positions[i].y, before[i].y - 5, 1e-4f);
    ASSERT_NEAR(c.type->Positions[i].x, before[i].x + 1, 1e-4f);
    ASSERT_NEAR(c.type->Positions[i].z, before[i].z - 0.5f, 1e-4f);
  }
  EXPECT_NEAR(c.type->CurrentDirection.y, -5 / std::sqrt(26.25f), 1e-5f);

  // Through the bottom of the box (height 50: y below -25): born again in
  // the creating box in the same step.
  c.type->WindInteraction = false;
  c.cube->ProgressFrame({4.5, 4.81});
  for (const TVec3f& p : c.type->Positions) ASSERT_TRUE(p.y >= 20 && p.y < 24) << p.y;

  // The camera moved by (10, 0, 0) between the last two frames: every
  // particle moves by -10 x CameraSpeedFactor in x.
  c.type->Speed = 0;
  const std::vector<TVec3f> still = c.type->Positions;
  c.cube->PreviousCameraPosition = {0, 3, 0};
  c.cube->LastCameraPosition = {10, 3, 0};
  c.cube->ProgressFrame({0.01, 4.82});
  for (size_t i = 0; i < still.size(); ++i) {
    ASSERT_NEAR(c.type->Positions[i].x, still[i].x - 10 * c.type->CameraSpeedFactor, 1e-5f);
    ASSERT_EQ(c.type->Positions[i].y, still[i].y);
  }
  // A cube at its own place ignores the camera; an inactive one stands.
  c.cube->AutoOffsetFromCamera = false;
  c.cube->ProgressFrame({0.01, 4.83});
  EXPECT_NEAR(c.type->Positions[0].x, still[0].x - 10 * c.type->CameraSpeedFactor, 1e-5f);
  c.cube->Active = false;
  c.type->Speed = 10;
  c.cube->ProgressFrame({0.01, 4.84});
  EXPECT_EQ(c.type->Positions[0].y, still[0].y);
}

TEST(ParticleTypes, QuadCornersTurnsAndTextureFlips) {
  Cube c;
  c.type->Width = 2, c.type->Height = 1;
  c.type->Positions = {{0, 0, 0}};
  std::vector<TXParticleVertex> quads;
  // Facing the camera: Height along right, Width along up.
  c.cube->BuildQuads(*c.type, {1, 0, 0}, {0, 1, 0}, quads);
  ASSERT_EQ(quads.size(), 4u);
  const float corners[4][2] = {{-1, -2}, {1, -2}, {1, 2}, {-1, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(quads[size_t(i)].Position.x, corners[i][0]) << i;
    EXPECT_EQ(quads[size_t(i)].Position.y, corners[i][1]) << i;
  }
  struct Flip {
    bool u, v;
    float s[4][2];
  } flips[] = {{false, false, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
               {true, true, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
               {true, false, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
               {false, true, {{1, 0}, {0, 0}, {0, 1}, {1, 1}}}};
  for (const Flip& f : flips) {
    c.type->MirrorU = f.u, c.type->MirrorV = f.v;
    c.cube->BuildQuads(*c.type, {1, 0, 0}, {0, 1, 0}, quads);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(quads[size_t(i)].TexCoord.x, f.s[i][0]) << f.u << f.v << i;
      EXPECT_EQ(quads[size_t(i)].TexCoord.y, f.s[i][1]) << f.u << f.v << i;
    }
  }
  // Fixed quads: a single particle is not turned; with two the second
  // turns a quarter about the vertical.
  c.type->BillboardType = TXBillboardType::btNone;
  c.cube->BuildQuads(*c.type, {0, 0, 1}, {1, 0, 0}, quads);
  EXPECT_NEAR(quads[0].Position.x, -1, 1e-6f);
  EXPECT_NEAR(quads[0].Position.z, 0, 1e-6f);
  c.type->Positions = {{0, 0, 0}, {0, 0, 0}};
  c.cube->BuildQuads(*c.type, {0, 0, 1}, {1, 0, 0}, quads);
  ASSERT_EQ(quads.size(), 8u);
  EXPECT_NEAR(quads[4].Position.x, 0, 1e-6f);
  EXPECT_NEAR(std::fabs(quads[4].Position.z), 1, 1e-6f);
  // Turned about the quad's normal by Rotation degrees.
  c.type->Positions = {{0, 0, 0}};
  c.type->BillboardType = TXBillboardType::btBillboard;
  c.type->Rotation = 90;
  c.cube->BuildQuads(*c.type, {1, 0, 0}, {0, 1, 0}, quads);
  EXPECT_NEAR(std::fabs(quads[0].Position.x), 2, 1e-5f);
  EXPECT_NEAR(std::fabs(quads[0].Position.y), 1, 1e-5f);
}

TEST(ParticleCubeFiles, CubesTypesNamesAndTheMaterialLibrary) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "sediment/rain.txt",
                 "section.begin\n   Name = Rain\n   BillboardType = BTYONLY\n   Count = 900000\n"
                 "   MoveDirection : struct.begin\n      X = 0.1\n      Y = -1\n   struct.end\n"
                 "   WeatherStart = 60\nsection.end\n"
                 "section.begin\n   Name = Dust\n   BillboardType = billboard\nsection.end\n");
  WriteWholeFile(folder / "sediment/cubes.txt",
                 "section.begin\n   name = Rain\n   width = 30\n   particlecollectionfilename = sediment/rain.txt\n"
                 "section.end\n"
                 "section.begin\n   name = Still\n   visible = False\n   autooffsetfromcamera = False\n"
                 "   position : struct.begin\n      Y = 7\n   struct.end\nsection.end\n");
  WriteWholeFile(folder / "sediment/drop.tga", test::TgaBytes(2, 200, 200, 255, 160));
  WriteWholeFile(folder / "sediment/drops.mat", test::MaterialSection("Drop", "sediment/drop.tga"));
  TXParticleCubeManager manager;
  manager.AddCube()->Name = "Old";
  manager.LoadFromFile("sediment/cubes.txt");
  manager.LoadMaterialLibrary("sediment/drops.mat");
  EXPECT_EQ(manager.FileName, "sediment/cubes.txt");
  EXPECT_EQ(manager.MaterialLibraryFileName, "sediment/drops.mat");
  EXPECT_NE(manager.MaterialLibraryInterface().FindLibMaterial("Drop"), nullptr);
  ASSERT_EQ(manager.Count(), 2);
  EXPECT_EQ(manager.IndexOfName("still"), 1);
  EXPECT_EQ(manager.IndexOfName("Old"), -1);
  EXPECT_EQ(manager.FindByName("RAIN"), manager.Items(0));
  EXPECT_EQ(manager.FindByName("none"), nullptr);
  EXPECT_EQ(manager.Items(2), nullptr);
  EXPECT_EQ(manager.Items(-1), nullptr);

  const TXParticleCube& rain = *manager.Items(0);
  EXPECT_EQ(rain.Width, 30);
  EXPECT_EQ(rain.Height, 50);
  EXPECT_TRUE(rain.Visible());
  EXPECT_TRUE(rain.Active);
  EXPECT_TRUE(rain.AutoOffsetFromCamera);
  EXPECT_EQ(rain.ParticleCubeManager, &manager);
  ASSERT_EQ(rain.ParticleCollection().Count(), 2);
  const TXParticleItem& drops = *rain.ParticleCollection().Items(0);
  EXPECT_EQ(drops.BillboardType, TXBillboardType::btYOnly);
  EXPECT_EQ(drops.Count(), TXParticleItem::MaxCount);
  EXPECT_EQ(drops.MoveDirection.x, 0.1f);
  EXPECT_EQ(drops.MoveDirection.z, 0);  // a missing sub-key of a present node
  EXPECT_EQ(drops.WeatherStart, 60);
  EXPECT_EQ(drops.WeatherEnd, 100);
  EXPECT_TRUE(drops.WindInteraction);  // file defaults
  EXPECT_EQ(drops.SpiralRotatingSpeed, 0);
  EXPECT_EQ(drops.CreatingCubeStart.x, -10);
  // Only "btbillboard" names a billboard.
  EXPECT_EQ(rain.ParticleCollection().Items(1)->BillboardType, TXBillboardType::btNone);
  const TXParticleCube& still = *manager.Items(1);
  EXPECT_FALSE(still.Visible());
  EXPECT_FALSE(still.AutoOffsetFromCamera);
  EXPECT_EQ(still.Position().Y(), 7);
  EXPECT_EQ(still.ParticleCollection().Count(), 0);

  // Another cube file replaces the cubes and empties the library.
  WriteWholeFile(folder / "sediment/none.txt", "section.begin\n   name = Snow\nsection.end\n");
  manager.LoadFromFile("sediment/none.txt");
  EXPECT_EQ(manager.Count(), 1);
  EXPECT_EQ(manager.MaterialLibraryInterface().CountMaterials(), 0);
}

// ---------------------------------------------------------------------------
// Real pixels

namespace {

// Draws the manager's cubes where the render tree would.
class TCubeStand : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TCubeStand)
  explicit TCubeStand(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  }
  void DrawGeometry(TRenderContextInfo& ctx) override {
    if (Manager) Manager->Render(ctx);
  }
  TXParticleCubeManager* Manager = nullptr;
};

}  // namespace

// Rain in front of the camera: drawn in its material while the weather
// lets it exist, not at all below its range; the cube follows the camera.
TEST(ParticleCubeFrames, RainInFrontOfTheCamera) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "drop.tga", test::TgaBytes(2, 0, 0, 255));
  WriteWholeFile(folder / "drops.mat", test::MaterialSection("Drop", "drop.tga"));
  Cube c;
  c.manager.LoadMaterialLibrary("drops.mat");
  c.type->LibMaterialName = "Drop";
  c.type->WeatherInteraction = false;
  c.type->Speed = 0;
  c.type->Width = c.type->Height = 4;
  c.type->CreatingCubeStart = {-1, -1, -1};  // around the cube's centre, 25 ahead
  c.type->CreatingCubeEnd = {1, 1, 1};
  c.type->SetCount(20);
  c.air.SetWeather(75);
  c.cube->ProgressFrame({0.01, 0.01});

  TKRTScene scene;
  scene.ObjectRoot().CreateChild<TCubeStand>()->Manager = &c.manager;
  auto* camera = scene.CameraRoot().CreateChild<TKRTCamera>();
  camera->SetPosition({5, 2, 3, 1});
  camera->SetDepthOfView(100);
  TKRTMemoryViewer viewer;
  viewer.SetWidth(32);
  viewer.SetHeight(32);
  viewer.SetCamera(camera);
  viewer.Buffer().SetBackgroundColor(0);
  viewer.EnsureContext();
  viewer.Render();
  EXPECT_EQ(c.cube->LastCameraPosition.x, 5);
  EXPECT_EQ(c.cube->LastCameraPosition.z, 3);
  std::array<int, 3> centre = test::Pixel(viewer, 16, 16);
  EXPECT_EQ(centre[0], 0);
  EXPECT_NEAR(centre[2], 255, 2);

  c.air.SetWeather(49);
  centre = test::Pixel(viewer, 16, 16);
  EXPECT_EQ(centre[2], 0);
  c.air.SetWeather(75);
  c.manager.Visible = false;
  centre = test::Pixel(viewer, 16, 16);
  EXPECT_EQ(centre[2], 0);
}
