// A road strip in real frames (Mesa's software renderer, offscreen): the
// sample game's road set (data\decals\roads.txt over the sample decal
// templates) laid across the sample map's terrain, over the hill north-west
// of the centre, and drawn by the space partition's decal pool against a
// black background. Every decal must show where the ground is under it, at
// the hill's heights, and not above or below it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "../../support/temp_folder.h"
#include "base/files/fileio.h"
#include "base/maths/vectorgeometry.h"
#include "content/materialinterface.h"
#include "render/context/opengl.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/decals/decalstrip.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

constexpr int kSize = 200;
constexpr float kRoadZ = -14;  // across the hill's top

class RoadFrame : public ::testing::Test, public IXDecalSetProject {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);
    terrain.BindWorld(nullptr, nullptr, &borders);
    std::unique_ptr<TStream> section = CreateFileStream("data\\maps\\sample.section");
    ASSERT_NE(section, nullptr);
    terrain.LoadFromStream(*section);
    ASSERT_EQ(terrain.Width(), 64);

    ground.SetOnGetHeight(
        [this](float x, float y, float& z, TVector4f&, TTexPoint&) { z = terrain.GetHeightAt(x, y); });
    space = std::make_unique<TXSpacePartition>();
    space->SetGeometry(64, 64, 4, 4);
    space->SetViewQuads(Square(32), Square(32));
    templates.MaterialLibraryInterface().LoadFromFile("data\\decals\\decalmaterials.txt");
    templates.HeightField = &ground;
    decals.SetDecalCollection(&templates);
    decals.SetParent(space.get());
    templates.LoadFromFile("data\\decals\\decals.txt");
    strips.SetProject(this);
    strips.DecalSetList().LoadFromFile("data\\decals\\roads.txt");
    ASSERT_NE(strips.DecalSetList().FindSet("Road"), nullptr);

    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({-14, 16, 8, 1});
    const TVec3f look = Vec3fNormalize(TVec3f{0, 2 - 16, kRoadZ - 8});
    camera->SetUp({0, 1, 0, 0});
    camera->SetDirection({look.x, look.y, look.z, 0});
    camera->SetFocalLength(30);
    camera->SetDepthOfView(200);
    auto* driver = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    driver->IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
    driver->OnRender = [this](TObject*, TRenderContextInfo& ctx) { space->RenderObject(ctx); };
    viewer.SetWidth(kSize);
    viewer.SetHeight(kSize);
    viewer.Buffer().SetBackgroundColor(0);
    viewer.Buffer().SetLighting(false);
    viewer.SetCamera(camera);
    viewer.EnsureContext();
  }
  void TearDown() override {
    decals.ClearDecals();
    space.reset();
    EXPECT_EQ(chdir(previous_), 0);
  }

  TXDecalCollection* DecalTemplates() const override { return const_cast<TXDecalCollection*>(&templates); }
  TXDecalManager* MapDecalManager() const override { return const_cast<TXDecalManager*>(&decals); }
  int64_t* GeneratorKey() override { return &key; }

  static TQuadCorners Square(float h) { return {TVec3f{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}}; }
  // Whether the frame shows a decal (anything but the black background)
  // at a world point.
  bool Shown(const TVec3f& p) const {
    const TVec3f s = viewer.Buffer().WorldToScreen(p);
    const int px = int(s.x), py = int(s.y);
    EXPECT_TRUE(px >= 0 && px < kSize && py >= 0 && py < kSize) << px << ", " << py;
    if (px < 0 || px >= kSize || py < 0 || py >= kSize) return false;
    const uint8_t* c = shot->Data() + (size_t(py) * kSize + size_t(px)) * 4;
    return c[0] + c[1] + c[2] > 40;
  }

  char previous_[4096] = {};
  TXTerrain terrain;
  TXTerrainBorders borders;  // goes first: the terrain only points to it
  TXHeightField ground;      // the terrain's heights, for the decals
  TKRTScene scene;
  TKRTCamera* camera = nullptr;
  TKRTMemoryViewer viewer;
  std::unique_ptr<TXSpacePartition> space;
  TXDecalCollection templates;
  TXDecalManager decals;
  TXDecalSetManager strips;
  int64_t key = 4711;
  std::unique_ptr<TKRTBitmap32> shot;
};

}  // namespace

TEST_F(RoadFrame, TheRoadLiesDrapedOverTheHill) {
  TAffineVectorList points;
  points.AppendVector({-25, 0, kRoadZ});
  points.AppendVector({-3, 0, kRoadZ});
  strips.LayStrip("Road", points, false);
  const int32_t count = decals.Count();
  ASSERT_GT(count, 8);
  EXPECT_EQ(strips.DecalList.Count(), points.Count());
  viewer.Render();
  shot = viewer.Buffer().CreateSnapshot();

  float highest = 0;
  for (int32_t i = 0; i < count; ++i) {
    TXDecal* decal = decals.GetDecal(i);
    EXPECT_GT(decal->TriangleCount(), 0) << i;
    const TVec3f at = decal->Position().GetAsAffine();
    const float h = terrain.GetHeightAt(at.x, -at.z);
    highest = std::max(highest, h);
    // The frame shows the decal on the ground under its centre, not above
    // or below it.
    EXPECT_TRUE(Shown({at.x, h + decal->Epsilon(), at.z})) << i << " at " << at.x;
    EXPECT_FALSE(Shown({at.x, h + 1.5f, at.z})) << i << " at " << at.x;
    if (h > 1.5f) {
      EXPECT_FALSE(Shown({at.x, h - 1.5f, at.z})) << i << " at " << at.x;
    }
  }
  // The road crossed the hill's top.
  EXPECT_GT(highest, 4);
}
