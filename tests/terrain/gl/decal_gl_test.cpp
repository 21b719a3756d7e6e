// Decals in real frames (Mesa's software renderer, offscreen): a decal of
// the decal manager on a sloped height field, drawn by the space
// partition's decal pool over a green ground that rises half a unit per
// unit along x, seen obliquely from the south. Its texture (yellow on the
// left half, blue on the right, a clear rim) must lie on the slope where
// the decal's rectangle is, and nowhere beside it.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>

#include "../../support/temp_folder.h"
#include "base/maths/vectorgeometry.h"
#include "content/materialinterface.h"
#include "render/context/opengl.h"
#include "render/renderstats.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/spacepartition.h"

using namespace engine;
using namespace engine::test;

namespace {

constexpr int kSize = 160;
float Ground(float x) { return 0.5f * x; }

// A 16 x 16 picture with a clear rim: yellow left of the middle, blue
// right of it (columns run along the texture's s).
std::string DecalTga() {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = 16, out[14] = 16;
  out[16] = 32, out[17] = 8;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool rim = x == 0 || y == 0 || x == 15 || y == 15;
      const std::array<uint8_t, 3> rgb =
          x < 8 ? std::array<uint8_t, 3>{255, 255, 0} : std::array<uint8_t, 3>{0, 0, 255};
      out += char(rgb[2]), out += char(rgb[1]), out += char(rgb[0]), out += char(rim ? 0 : 255);
    }
  return out;
}

enum class Seen { Ground, Yellow, Blue, Red, Other };
std::ostream& operator<<(std::ostream& out, Seen s) {
  static const char* names[] = {"ground", "yellow", "blue", "red", "other"};
  return out << names[int(s)];
}
Seen Classify(const uint8_t* p) {
  const int r = p[0], g = p[1], b = p[2];
  if (r > 180 && g > 180 && b < 80) return Seen::Yellow;
  if (b > 180 && r < 80 && g < 80) return Seen::Blue;
  if (r > 180 && g < 80 && b < 80) return Seen::Red;
  if (g > 100 && r < 80 && b < 80) return Seen::Ground;
  return Seen::Other;
}

class DecalFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile(folder / "decal.tga", DecalTga());
    WriteWholeFile(folder / "materials.txt",
                   "section.begin\n  Material : struct.begin\n    Name = Mark\n"
                   "    Texture.Image = " +
                       folder.Path() +
                       "decal.tga\n"
                       "    Texture.TextureMode = tmReplace\n"
                       "    BlendingMode = bmAlphaTest50\n  struct.end\nsection.end\n");
    field.SetOnGetHeight([](float x, float, float& z, TVector4f&, TTexPoint&) { z = Ground(x); });
    space = std::make_unique<TXSpacePartition>();
    space->SetGeometry(64, 64, 4, 4);
    space->SetViewQuads(Square(32), Square(32));
    collection.MaterialLibraryInterface().LoadFromFile(folder / "materials.txt");
    collection.HeightField = &field;
    manager.SetDecalCollection(&collection);
    manager.SetParent(space.get());

    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({10.5f, 17, 33, 1});
    TVec3f look = Vec3fNormalize(TVec3f{0, Ground(10.5f) - 17, 20.5f - 33});
    camera->SetUp({0, 1, 0, 0});
    camera->SetDirection({look.x, look.y, look.z, 0});  // after Up, which it bends
    camera->SetFocalLength(30);
    camera->SetDepthOfView(200);
    // The ground first, then the partition's pass, as the terrain and the
    // world are drawn.
    auto* driver = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    driver->IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
    driver->OnRender = [this](TObject*, TRenderContextInfo& ctx) {
      RenderStatistics().Reset();
      glColor3f(0.1f, 0.6f, 0.1f);
      glBegin(GL_QUADS);
      glVertex3f(0, Ground(0), 10);
      glVertex3f(0, Ground(0), 32);
      glVertex3f(24, Ground(24), 32);
      glVertex3f(24, Ground(24), 10);
      glEnd();
      space->RenderObject(ctx);
    };
    viewer.SetWidth(kSize);
    viewer.SetHeight(kSize);
    viewer.Buffer().SetBackgroundColor(0);
    viewer.Buffer().SetLighting(false);
    viewer.SetCamera(camera);
    viewer.EnsureContext();

    decal = manager.AddDecal();
    ASSERT_NE(decal, nullptr);
    decal->Material().SetLibMaterialName("Mark");
    decal->SetPosition({10.5f, 0, 20.5f, 1});
    decal->ApplySeasonMaterial();
  }
  void TearDown() override {
    manager.ClearDecals();
    space.reset();
  }
  static TQuadCorners Square(float h) { return {TVec3f{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}}; }
  void Frame() {
    viewer.Render();
    shot = viewer.Buffer().CreateSnapshot();
  }
  // What the last frame shows at a world point.
  Seen At(float x, float y, float z) const {
    const TVec3f s = viewer.Buffer().WorldToScreen(TVec3f{x, y, z});
    const int px = int(s.x), py = int(s.y);
    EXPECT_TRUE(px >= 0 && px < kSize && py >= 0 && py < kSize) << px << ", " << py;
    if (px < 0 || px >= kSize || py < 0 || py >= kSize) return Seen::Other;
    return Classify(shot->Data() + (size_t(py) * kSize + size_t(px)) * 4);
  }
  // On the ground.
  Seen OnGround(float x, float z) const { return At(x, Ground(x), z); }
  // Whether red shows within a pixel of a world point.
  bool RedNear(float x, float y, float z) const {
    const TVec3f s = viewer.Buffer().WorldToScreen(TVec3f{x, y, z});
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = int(s.x) + dx, py = int(s.y) + dy;
        if (px < 0 || px >= kSize || py < 0 || py >= kSize) continue;
        if (Classify(shot->Data() + (size_t(py) * kSize + size_t(px)) * 4) == Seen::Red) return true;
      }
    return false;
  }

  TempFolder folder;
  TKRTScene scene;
  TKRTCamera* camera = nullptr;
  TKRTMemoryViewer viewer;
  TXHeightField field;
  std::unique_ptr<TXSpacePartition> space;
  TXDecalCollection collection;
  TXDecalManager manager;
  TXDecal* decal = nullptr;
  std::unique_ptr<TKRTBitmap32> shot;
};

}  // namespace

TEST_F(DecalFrame, TheTextureLiesOnTheSlopeAndNowhereBesideIt) {
  Frame();
  EXPECT_EQ(decal->TriangleCount(), 50);
  EXPECT_GE(RenderStatistics().Triangles, 50);
  // The rectangle runs from x 8.5 to 12.5 and z 18.5 to 22.5; the slope
  // lifts its right side two units above its left.
  for (float z : {19.2f, 20.5f, 21.8f}) {
    for (float x : {8.9f, 9.5f, 10.2f}) EXPECT_EQ(OnGround(x, z), Seen::Yellow) << x << ", " << z;
    for (float x : {10.8f, 11.5f, 12.1f}) EXPECT_EQ(OnGround(x, z), Seen::Blue) << x << ", " << z;
    // The grid reaches a unit beyond the rectangle, its texture clear there.
    for (float x : {7.5f, 8.2f, 12.8f, 13.5f}) EXPECT_EQ(OnGround(x, z), Seen::Ground) << x << ", " << z;
  }
  for (float x : {9.5f, 11.5f})
    for (float z : {17.5f, 18.2f, 22.8f, 23.5f}) EXPECT_EQ(OnGround(x, z), Seen::Ground) << x << ", " << z;
  EXPECT_FALSE(RedNear(12.6f, decal->GroundCenter().y + decal->Epsilon(), 20.5f));

  // Lifted below the ground instead, the decal is hidden by it.
  decal->SetEpsilon(-0.3f);
  Frame();
  EXPECT_EQ(OnGround(9.5f, 20.5f), Seen::Ground);
  EXPECT_EQ(OnGround(11.5f, 20.5f), Seen::Ground);
}

TEST_F(DecalFrame, SelectedAddsARedOutlineThatAZeroScaleShrinksToTheMargins) {
  decal->Selected = true;
  decal->SelectionOffset = 0.25f;
  Frame();
  const float y = decal->GroundCenter().y + decal->Epsilon();
  // The outline's sides at 2 + 0.25 from the centre, at the centre's
  // height.
  EXPECT_TRUE(RedNear(12.75f, y, 20.5f));
  EXPECT_TRUE(RedNear(8.25f, y, 20.5f));
  EXPECT_TRUE(RedNear(10.5f, y, 22.75f));
  EXPECT_FALSE(RedNear(10.75f, y, 20.5f));

  // A zero scale along x: the texture keeps the unscaled width, the
  // outline's sides close in to the margins.
  decal->SetDecalScale({0, 1, 0});
  Frame();
  EXPECT_EQ(decal->TriangleCount(), 50);
  EXPECT_EQ(OnGround(9.2f, 19.2f), Seen::Yellow);
  EXPECT_EQ(OnGround(12.1f, 19.2f), Seen::Blue);
  EXPECT_TRUE(RedNear(10.75f, y, 20.5f));
  EXPECT_TRUE(RedNear(10.25f, y, 20.5f));
  EXPECT_FALSE(RedNear(12.75f, y, 20.5f));
}
