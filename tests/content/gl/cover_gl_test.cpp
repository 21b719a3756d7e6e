// Terrain cover drawn on real OpenGL: instances between BeginCoverDraw and
// EndCoverDraw in an orthographic view of 10 x 10 units on 80 x 80 pixels
// (8 pixels a unit), the two-sided colour blend, fading, the waving
// coordinates read through a vertex program, the display-list path, a
// cover without material, and the sample game folder's cover.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <vector>

#include "../../render/gl_fixture.h"
#include "../content_files.h"
#include "../content_fixture.h"
#include "content/tiles/cover.h"
#include "mesh/modelformats.h"
#include "render/context/handles.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

constexpr int kSize = 80;  // pixels; the view spans 10 units
using RGB = std::array<int, 3>;
constexpr RGB kBlack{0, 0, 0};

// Level 0: a square of half-size 0.25 in the x-y plane as a fan of four
// triangles; level 1: the same square as two triangles.
const char* kSquareFan = R"(v 0 0 0
v -0.25 -0.25 0
v 0.25 -0.25 0
v 0.25 0.25 0
v -0.25 0.25 0
vt 0 0
vn 0 0 1
f 1/1/1 2/1/1 3/1/1
f 1/1/1 3/1/1 4/1/1
f 1/1/1 4/1/1 5/1/1
f 1/1/1 5/1/1 2/1/1
)";
const char* kSquare = R"(v -0.25 -0.25 0
v 0.25 -0.25 0
v 0.25 0.25 0
v -0.25 0.25 0
vt 0 0
vn 0 0 1
f 1/1/1 2/1/1 3/1/1
f 1/1/1 3/1/1 4/1/1
)";
// Two separate triangles (vertices 0-2 left, 3-5 right of the origin).
const char* kTwoTriangles = R"(v -0.5 -0.5 0
v -0.1 -0.5 0
v -0.3 0.5 0
v 0.1 -0.5 0
v 0.5 -0.5 0
v 0.3 0.5 0
vt 0 0
vn 0 0 1
f 1/1/1 2/1/1 3/1/1
f 4/1/1 5/1/1 6/1/1
)";

// Mesh 0 the square in two levels, mesh 1 the two triangles; one unlit
// material, red in front and blue behind, textured white.
const char* kCover = R"(section.begin
  MatLibFile = $/materials.txt
  meshes : struct.begin
    square : struct.begin
      Files : struct.begin
        * : struct.begin
          file = $/fan.obj
        struct.end
        * : struct.begin
          DMin = 10
          file = $/square.obj
        struct.end
      struct.end
    struct.end
    two : struct.begin
      WavingFreq = 0.5
      WavingAmp = 0.25
      Files : struct.begin
        * : struct.begin
          file = $/two.obj
        struct.end
      struct.end
    struct.end
  struct.end
section.end
)";
const char* kMaterials = R"(section.begin
  Material : struct.begin
    Name = Flat
    Texture.Image = $/white.tga
    MaterialOptions : struct.begin
      moNoLighting = True
    struct.end
    FrontProperties : struct.begin
      Ambient : struct.begin
        Red = 0.25
      struct.end
      Diffuse : struct.begin
        Red = 1
        Green = 0
        Blue = 0
      struct.end
    struct.end
    BackProperties : struct.begin
      Diffuse : struct.begin
        Red = 0
        Green = 0
        Blue = 1
      struct.end
    struct.end
  struct.end
section.end
)";

const TVector4f kDirection{0, 0, 1, 0}, kUp{0, 1, 0, 0};  // right is +x

class CoverGL : public GLTest {
 protected:
  void SetUp() override {
    RegisterModelFileFormats();
    MakeContext(kSize, kSize);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 10, 0, 10, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    rc.StateCache = &cache;
    WriteWholeFile(folder / "fan.obj", kSquareFan);
    WriteWholeFile(folder / "square.obj", kSquare);
    WriteWholeFile(folder / "two.obj", kTwoTriangles);
    WriteTga(folder, "white.tga", {255, 255, 255});
    WriteDocument(folder, "materials.txt", kMaterials);
    // The cover file names its files relative to the game folder, the
    // test's folder.
    manager.LoadFromFile(WriteDocument(folder, "cover.txt", Relative(kCover)));
    ASSERT_EQ(manager.CoverMeshLibrary().Count(), 2);
    ASSERT_EQ(manager.MatLib()->Materials().Count(), 1);
    square = manager.CoverMeshLibrary().GetItem(0);
    ClearView();
  }
  void TearDown() override {
    manager.CoverMeshLibrary().Clear();  // display lists and textures while the context lives
    manager.MatLib()->FreeTextureHandles();
    GLTest::TearDown();
  }
  static void ClearView() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The view's pixels, row 0 at the bottom.
  static std::vector<RGB> Pixels() {
    glFinish();
    std::vector<uint8_t> bytes(size_t(kSize * kSize * 3));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
    std::vector<RGB> out(size_t(kSize * kSize));
    for (size_t i = 0; i < out.size(); ++i) out[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return out;
  }
  static RGB PixelAt(const std::vector<RGB>& pixels, float x, float y) {
    return pixels[size_t(int(y * 8) * kSize + int(x * 8))];
  }
  static int Count(const std::vector<RGB>& pixels, RGB color) {
    int n = 0;
    for (const RGB& p : pixels) n += p == color;
    return n;
  }
  // One pass drawing each position with draw.
  void Pass(const std::vector<TVector4f>& positions, const std::function<void(const TVector4f&)>& draw) {
    ASSERT_TRUE(manager.BeginCoverDraw(rc));
    for (const TVector4f& p : positions) draw(p);
    manager.EndCoverDraw(rc);
  }
  TKRTStateCache cache;
  TRenderContextInfo rc;
  TempFolder folder;
  CurrentFolder inside{folder};
  TXCoverManager manager;
  TXCoverMesh* square = nullptr;
};

std::vector<TVector4f> Grid() {
  std::vector<TVector4f> out;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) out.push_back({float(i) + 0.5f, float(j) + 0.5f, 0, 1});
  return out;
}

}  // namespace

TEST_F(CoverGL, HundredInstancesCoverTheirPixelsInTheMaterialColourAndNothingElse) {
  square->LODIndex = 1;
  Pass(Grid(), [&](const TVector4f& p) { square->DrawInstance(p, kDirection, kUp); });
  EXPECT_EQ(manager.CoverMeshLibrary().InstanceCount, 100);
  EXPECT_EQ(manager.CoverMeshLibrary().TriangleCount, 200);
  // A pixel is covered exactly when its centre lies within 0.25 of a unit
  // square's centre on both axes: 4 x 4 pixels per instance.
  const std::vector<RGB> pixels = Pixels();
  int wrong = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      auto inside = [](int p) {
        const float f = float(p % 8) + 0.5f;
        return f > 2 && f < 6;
      };
      const RGB want = inside(x) && inside(y) ? RGB{255, 0, 0} : kBlack;
      wrong += pixels[size_t(y * kSize + x)] != want;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Count(pixels, {255, 0, 0}), 1600);

  // The fan level counts its own triangles.
  square->LODIndex = 0;
  Pass(Grid(), [&](const TVector4f& p) { square->DrawInstance(p, kDirection, kUp); });
  EXPECT_EQ(manager.CoverMeshLibrary().TriangleCount, 400);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CoverGL, TwoSideLightLerpBlendsTheFrontTowardTheBackForThePassOnly) {
  TKRTMaterial& m = manager.GetMaterial(0)->Material();
  const struct {
    float factor;
    RGB pixel;
  } cases[] = {{0, {0, 0, 255}}, {1, {255, 0, 0}}, {0.5f, {128, 0, 128}}};
  manager.TwoSideLightLerp = true;
  square->LODIndex = 1;
  for (const auto& c : cases) {
    manager.BackLightLerpFactor = c.factor;
    ClearView();
    ASSERT_TRUE(manager.BeginCoverDraw(rc));
    // Both faces carry the blend during the pass.
    const TVector4f blend{1 * c.factor, 0, 1 - c.factor, 1};
    EXPECT_EQ(Components(m.FrontProperties().Diffuse.Color()), Components(blend)) << c.factor;
    EXPECT_EQ(Components(m.BackProperties().Diffuse.Color()), Components(blend)) << c.factor;
    EXPECT_FLOAT_EQ(m.BackProperties().Ambient.Color().x, 0.2f + (0.25f - 0.2f) * c.factor) << c.factor;
    square->DrawInstance({5, 5, 0, 1}, kDirection, kUp);
    manager.EndCoverDraw(rc);
    const RGB got = PixelAt(Pixels(), 5, 5);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], c.pixel[size_t(k)], 1) << c.factor;
    // Each face has its own colours back.
    EXPECT_EQ(Components(m.FrontProperties().Diffuse.Color()), (V4{1, 0, 0, 1})) << c.factor;
    EXPECT_EQ(Components(m.BackProperties().Diffuse.Color()), (V4{0, 0, 1, 1})) << c.factor;
    EXPECT_FLOAT_EQ(m.FrontProperties().Ambient.Color().x, 0.25f) << c.factor;
    EXPECT_FLOAT_EQ(m.BackProperties().Ambient.Color().x, 0.2f) << c.factor;
  }
  // Without the switch the front colour draws.
  manager.TwoSideLightLerp = false;
  ClearView();
  Pass({{5, 5, 0, 1}}, [&](const TVector4f& p) { square->DrawInstance(p, kDirection, kUp); });
  EXPECT_EQ(PixelAt(Pixels(), 5, 5), (RGB{255, 0, 0}));
}

TEST_F(CoverGL, FadedInstancesGrowNearAndVanishBeyondDMax) {
  square->FadeScale = true;
  square->SetFadeDMin(10);
  square->SetDMax(20);
  square->LODIndex = 1;
  const TVector4f centre{5, 5, 0, 1};
  // At FadeDMin the square is 1.3 times as wide: 6 x 6 pixels, not 4 x 4.
  const struct {
    float distanceSq;
    int pixels;
  } cases[] = {{100, 36}, {50, 36}, {400, 0}, {1e6f, 0}};
  using Draw = std::function<void(const TVector4f&, float)>;
  const Draw draws[] = {[&](const TVector4f& p, float d) { square->DrawInstanceFaded(p, kDirection, kUp, d); },
                        [&](const TVector4f& p, float d) { square->DrawInstanceFadedWaving(p, kDirection, kUp, d); }};
  for (const Draw& draw : draws)
    for (const auto& c : cases) {
      ClearView();
      Pass({centre}, [&](const TVector4f& p) { draw(p, c.distanceSq); });
      EXPECT_EQ(Count(Pixels(), {255, 0, 0}), c.pixels) << c.distanceSq;
      EXPECT_EQ(manager.CoverMeshLibrary().InstanceCount, 1) << c.distanceSq;
    }
  // FadeScale off: the plain size at any distance.
  square->FadeScale = false;
  ClearView();
  Pass({centre}, [&](const TVector4f& p) { square->DrawInstanceFaded(p, kDirection, kUp, 1e6f); });
  EXPECT_EQ(Count(Pixels(), {255, 0, 0}), 16);
}

TEST_F(CoverGL, WavingHandsEachVertexItsParametersOnUnitOne) {
  // The programs write unit 1's coordinate as colour: (amp, freq, phase /
  // 2 pi), then (k + n) / 255. Flat shading takes a triangle's last vertex:
  // k = 2 on the left, 5 on the right.
  TKRTProgramHandle parameters, index;
  const char* vertex[] = {
      "void main() { gl_Position = ftransform(); vec4 w = gl_MultiTexCoord1;"
      " gl_FrontColor = vec4(w.x, w.y, w.z / 6.2831853, 1.0); gl_BackColor = gl_FrontColor; }",
      "void main() { gl_Position = ftransform();"
      " gl_FrontColor = vec4(gl_MultiTexCoord1.w / 255.0, 0.0, 0.0, 1.0); gl_BackColor = gl_FrontColor; }"};
  TKRTProgramHandle* programs[] = {&parameters, &index};
  for (int i = 0; i < 2; ++i) {
    programs[i]->Allocate();
    programs[i]->AddShader<TKRTVertexShaderHandle>(vertex[i]);
    programs[i]->AddShader<TKRTFragmentShaderHandle>("void main() { gl_FragColor = gl_Color; }");
    ASSERT_TRUE(programs[i]->LinkProgram());
  }
  glShadeModel(GL_FLAT);
  TXCoverMeshLibrary& meshes = manager.CoverMeshLibrary();
  TXCoverMesh* two = meshes.GetItem(1);
  two->LODIndex = 0;
  meshes.Time = 0.2f;  // phase 0.4 pi
  using Draw = std::function<void(const TVector4f&)>;
  const Draw draws[] = {[&](const TVector4f& p) { two->DrawInstanceWaving(p, kDirection, kUp); },
                        [&](const TVector4f& p) { two->DrawInstanceFadedWaving(p, kDirection, kUp, 0); }};
  for (const Draw& draw : draws) {
    std::vector<RGB> seen[2];
    for (int i = 0; i < 2; ++i) {
      ClearView();
      programs[i]->UseProgram();
      ASSERT_TRUE(manager.BeginCoverDraw(rc));
      meshes.InstanceCount = 5;
      draw({5, 5, 0, 1});
      manager.EndCoverDraw(rc);
      programs[i]->EndUseProgram();
      EXPECT_EQ(meshes.InstanceCount, 6);
      seen[i] = Pixels();
    }
    for (float x : {4.7f, 5.3f}) {
      const RGB p = PixelAt(seen[0], x, 4.7f);
      EXPECT_NEAR(p[0], 64, 1) << x;   // WavingAmp 0.25
      EXPECT_NEAR(p[1], 128, 1) << x;  // WavingFreq 0.5
      EXPECT_NEAR(p[2], 51, 1) << x;   // Time 0.2
    }
    EXPECT_EQ(PixelAt(seen[1], 4.7f, 4.7f), (RGB{7, 0, 0}));
    EXPECT_EQ(PixelAt(seen[1], 5.3f, 4.7f), (RGB{10, 0, 0}));
  }
  glShadeModel(GL_SMOOTH);
}

TEST_F(CoverGL, TheSceneObjectPathCallsTheLevelsListAndCountsIt) {
  TXCoverMeshLibrary& meshes = manager.CoverMeshLibrary();
  glTranslatef(5, 5, 0);
  glColor3f(0, 1, 0);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  const struct {
    int32_t lod;
    TMeshNormalsOrientation normals;
    int pixels, triangles;
  } cases[] = {{1, TMeshNormalsOrientation::mnoDefault, 16, 2},
               {0, TMeshNormalsOrientation::mnoDefault, 16, 4},
               {2, TMeshNormalsOrientation::mnoDefault, 0, 0},  // no such level
               {1, TMeshNormalsOrientation::mnoInvert, 0, 2}};  // the front face turned away
  for (const auto& c : cases) {
    ClearView();
    meshes.InstanceCount = meshes.TriangleCount = 0;
    square->LODIndex = c.lod;
    square->SetNormalsOrientation(c.normals);
    square->RenderContent(rc, true, false);
    EXPECT_EQ(Count(Pixels(), {0, 255, 0}), c.pixels) << c.lod;
    EXPECT_EQ(meshes.InstanceCount, 1) << c.lod;
    EXPECT_EQ(meshes.TriangleCount, c.triangles) << c.lod;
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW) << c.lod;
  }
  glDisable(GL_CULL_FACE);
  // Released lists are compiled again on the next draw.
  square->ReleaseGLResources();
  square->SetNormalsOrientation(TMeshNormalsOrientation::mnoDefault);
  square->LODIndex = 1;
  ClearView();
  square->RenderContent(rc, true, false);
  EXPECT_EQ(Count(Pixels(), {0, 255, 0}), 16);
}

TEST_F(CoverGL, WithoutMaterialThePassBindsAndDrawsNothing) {
  WriteWholeFile(folder / "materials.txt", "// none\n");
  manager.LoadFromFile(folder / "cover.txt");
  ASSERT_EQ(manager.MatLib()->Materials().Count(), 0);
  TXCoverMeshLibrary& meshes = manager.CoverMeshLibrary();
  square = meshes.GetItem(0);
  square->LODIndex = 1;
  meshes.InstanceCount = 3;
  glColor3f(0, 1, 0);
  EXPECT_FALSE(manager.BeginCoverDraw(rc));
  EXPECT_TRUE(meshes.DrawingBlocked);
  for (const TVector4f& p : Grid()) square->DrawInstanceFadedWaving(p, kDirection, kUp, 0);
  manager.EndCoverDraw(rc);
  EXPECT_FALSE(meshes.DrawingBlocked);
  EXPECT_EQ(meshes.InstanceCount, 0);
  EXPECT_EQ(meshes.TriangleCount, 0);
  EXPECT_EQ(Count(Pixels(), kBlack), kSize * kSize);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Outside a pass the draw operations work again (the caller's batch).
  glBegin(GL_TRIANGLES);
  square->DrawInstance({5, 5, 0, 1}, kDirection, kUp);
  glEnd();
  EXPECT_EQ(Count(Pixels(), {0, 255, 0}), 16);
}

TEST_F(CoverGL, SampleGameFolderCoverLoadsAndDraws) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);
  TXCoverManager sample;
  sample.LoadFromFile("data\\cover\\cover.txt");

  ASSERT_EQ(sample.CoverMeshLibrary().Count(), 1);
  TXCoverMesh& tuft = *sample.CoverMeshLibrary().GetItem(0);
  ASSERT_EQ(tuft.Levels().Count(), 2);
  ASSERT_EQ(tuft.GetMeshObjects().Count(), 2);
  tuft.LODIndex = 0;
  EXPECT_EQ(tuft.CurrentLODTriangleCount(), 6);
  tuft.LODIndex = 1;
  EXPECT_EQ(tuft.CurrentLODTriangleCount(), 4);
  EXPECT_EQ(tuft.SelectLOD(5 * 5), 0);
  EXPECT_EQ(tuft.SelectLOD(20 * 20), 1);
  // Cover on the sample terrain's Grass (material 0) and Mud (2), none on
  // Rock (1).
  TXCoverLibrary& tiles = sample.CoverLibrary();
  ASSERT_EQ(tiles.Count(), 3);
  EXPECT_EQ(tiles.GetItem(0)->Count(), 2);
  EXPECT_EQ(tiles.GetItem(1)->Count(), 0);
  EXPECT_EQ(tiles.GetItem(2)->Count(), 1);
  const TXCoverObj& summer = *tiles.GetItem(0)->GetItem(0);
  EXPECT_EQ(sample.KindMesh(summer, 0), &tuft);
  ASSERT_NE(sample.KindMaterial(summer, 0), nullptr);
  EXPECT_EQ(sample.KindMaterial(summer, 0)->Name(), "GrassBlades");
  EXPECT_EQ(sample.DepthMax(), 30);

  // The near tuft, 10 times its size, stands on the view's bottom middle.
  tuft.Scale().SetAsAffine({10, 10, 10});
  tuft.LODIndex = tuft.SelectLOD(0);
  sample.CoverMeshLibrary().Time = 0.25f;
  ASSERT_TRUE(sample.BeginCoverDraw(rc));
  tuft.DrawInstanceFadedWaving({5, 0, 0, 1}, kDirection, kUp, 0);
  sample.EndCoverDraw(rc);
  const std::vector<RGB> pixels = Pixels();
  int green = 0, elsewhere = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const RGB& p = pixels[size_t(y * kSize + x)];
      if (p == kBlack) continue;
      green += p[1] > p[0] && p[1] > p[2];
      // Near, the fading tuft is 1.3 times its scale: blades 7.8 units
      // wide at the most and 6.5 tall.
      const float u = (float(x) + 0.5f) / 8, v = (float(y) + 0.5f) / 8;
      elsewhere += v > 6.5f || u < 1.1f || u > 8.9f;
    }
  EXPECT_GT(green, 100);
  EXPECT_EQ(elsewhere, 0);
  sample.CoverMeshLibrary().Clear();
  sample.MatLib()->FreeTextureHandles();
  ASSERT_EQ(chdir(previous), 0);
}
