// Imposters built and drawn in real OpenGL (Mesa, offscreen): a box whose
// four sides have four colours sampled from 8 directions, through a frame
// buffer and through the off-screen viewer; quads drawn one at a time and
// in batches; the quad's shape (reference point, perspective correction);
// local lighting; and a build whose samples cannot fit.
//
// The view is the drawing fixture's: x and y 0..16 looking down -z, two
// pixels per unit, so a quad's right is +x and its up +y.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../support/ortho_fixture.h"
#include "base/files/typedlists.h"
#include "base/maths/vectorgeometry.h"
#include "objects/imposters/imposter.h"
#include "render/context/state_cache.h"
#include "render/images/color.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/lights.h"

namespace engine {
namespace {

enum Side { kRed, kGreen, kBlue, kYellow, kNone };
const uint8_t kColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

Side SideOf(const uint8_t* p) {
  for (int s = 0; s < 4; ++s)
    if (std::abs(p[0] - kColours[s][0]) < 40 && std::abs(p[1] - kColours[s][1]) < 40 &&
        std::abs(p[2] - kColours[s][2]) < 40)
      return Side(s);
  return kNone;
}

// A 1 x 1 x 1 box about the origin: +x red, -x green, +z blue, -z yellow;
// no top or bottom. Sides wound counter-clockwise seen from outside.
class FourSides : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(FourSides)
  explicit FourSides(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  }
  void DrawGeometry(TRenderContextInfo&) override {
    const float h = 0.5f;
    const float sides[4][4][3] = {
        {{h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}},
        {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}},
        {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
        {{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}},
    };
    glBegin(GL_QUADS);
    for (int s = 0; s < 4; ++s) {
      glColor4ub(kColours[s][0], kColours[s][1], kColours[s][2], 255);
      for (const auto& v : sides[s]) glVertex3fv(v);
    }
    glEnd();
  }
};

class ImposterGL : public test::OrthoGLTest {
 protected:
  void SetUp() override {
    OrthoGLTest::SetUp();
    glEnable(GL_DEPTH_TEST);  // as in any scene
  }
  // 8 samples of 32 pixels at elevation 0, unlit: a 64 x 128 texture.
  void Configure(TKRTStaticImposterBuilder& builder) {
    builder.SetSampleSize(32);
    builder.SetLighting(TSIBLigthing::siblNoLighting);
  }
  std::vector<uint8_t> TexturePixels(const TImposter& imposter, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width * height * 4));
    glBindTexture(GL_TEXTURE_2D, imposter.TextureName());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    ctx.StateCache->ForgetTextures();
    return pixels;
  }
  std::vector<uint8_t> ReadFrame() {
    glFinish();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  void ClearFrame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // How many pixels of each side the cell of sample k shows.
  static std::vector<int> CellSides(const std::vector<uint8_t>& texture, int k) {
    std::vector<int> count(5);
    const int x0 = (k % 2) * 32, y0 = (k / 2) * 32;
    for (int y = y0; y < y0 + 32; ++y)
      for (int x = x0; x < x0 + 32; ++x) {
        const uint8_t* p = &texture[size_t((y * 64 + x) * 4)];
        if (p[3] > 128) ++count[SideOf(p)];
      }
    return count;
  }
  FourSides box;
};

TEST_F(ImposterGL, EachCellShowsTheSideItsEyeFacesAndAQuadShowsItsCell) {
  TKRTStaticImposterBuilder builder;
  Configure(builder);
  TImposter* imposter = builder.RequestImposter(&box, nullptr);
  builder.PrepareImposters(ctx);
  ASSERT_TRUE(imposter->HasTexture());
  ASSERT_EQ(builder.TextureSize().Width, 64);
  ASSERT_EQ(builder.TextureSize().Height, 128);
  const std::vector<uint8_t> texture = TexturePixels(*imposter, 64, 128);

  // Sample n looks from azimuth n x 45 degrees: n = 0 from -x, 2 from -z,
  // 4 from +x, 6 from +z; odd samples see two sides.
  const std::vector<std::vector<Side>> seen = {{kGreen}, {kGreen, kYellow}, {kYellow}, {kRed, kYellow},
                                               {kRed},   {kRed, kBlue},     {kBlue},   {kGreen, kBlue}};
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE("sample " + std::to_string(k));
    const std::vector<int> count = CellSides(texture, k);
    int total = 0;
    for (int s = 0; s < 4; ++s) total += count[size_t(s)];
    for (Side s : seen[size_t(k)]) EXPECT_GT(count[s], total / (4 * int(seen[size_t(k)].size()))) << "side " << s;
    EXPECT_GT(total, 32 * 32 / 4);
    EXPECT_EQ(count[kNone], 0);
    // Around the box the cell is clear.
    const uint8_t* corner = &texture[size_t((((k / 2) * 32) * 64 + (k % 2) * 32) * 4)];
    EXPECT_EQ(corner[3], 0);
  }

  struct Case {
    const char* what;
    TVector4f toCamera;
    Side side;
  } cases[] = {
      {"from +x", {1, 0, 0, 0}, kRed},
      {"from +z", {0, 0, 1, 0}, kBlue},
      {"from -x", {-1, 0, -0.2f, 0}, kGreen},
      {"from -z", {0, 0, -1, 0}, kYellow},
      {"from +z and above", {0, 0.3f, 1, 0}, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFrame();
    imposter->RenderSingle(ctx, {8, 8, 0, 1}, 4, c.toCamera);
    const std::vector<uint8_t> frame = ReadFrame();
    EXPECT_EQ(SideOf(Pixel(frame, 16, 16)), c.side);
    // Beside the box the quad's texels are clear and fail the alpha test.
    const uint8_t* beside = Pixel(frame, 16 + 6, 16 + 6);
    EXPECT_EQ(beside[0] + beside[1] + beside[2], 0);
  }
}

TEST_F(ImposterGL, BuildingThroughTheOffscreenViewerGivesTheSameCells) {
  TKRTStaticImposterBuilder direct, copied;
  Configure(direct);
  Configure(copied);
  TKRTMemoryViewer viewer;
  copied.SetFBOEnable(false);
  copied.SetPixelBuffer(&viewer);
  TImposter* a = direct.RequestImposter(&box, nullptr);
  TImposter* b = copied.RequestImposter(&box, nullptr);
  TKRTContext* mine = GLGetCurrentContext();
  direct.PrepareImposters(ctx);
  copied.PrepareImposters(ctx);
  ASSERT_TRUE(b->HasTexture());
  EXPECT_TRUE(viewer.Buffer().HasRenderingContext());
  EXPECT_EQ(GLGetCurrentContext(), mine);

  const std::vector<uint8_t> ta = TexturePixels(*a, 64, 128), tb = TexturePixels(*b, 64, 128);
  int differing = 0;
  for (size_t i = 0; i < ta.size(); i += 4)
    for (size_t c = 0; c < 4; ++c)
      if (std::abs(ta[i + c] - tb[i + c]) > 16) {
        ++differing;
        break;
      }
  EXPECT_LT(differing, 64 * 128 / 50) << "pixels differing between the two builds";
  for (int k = 0; k < 8; ++k) EXPECT_EQ(CellSides(tb, k)[kNone], 0) << "sample " << k;

  // The test's own context draws again.
  ClearFrame();
  b->RenderSingle(ctx, {8, 8, 0, 1}, 4, {1, 0, 0, 0});
  EXPECT_EQ(SideOf(Pixel(ReadFrame(), 16, 16)), kRed);
}

TEST_F(ImposterGL, ABatchDrawsWhatSingleQuadsDraw) {
  TKRTStaticImposterBuilder builder;
  Configure(builder);
  TImposter* imposter = builder.RequestImposter(&box, nullptr);
  builder.PrepareImposters(ctx);
  struct Quad {
    TVector4f position, toCamera;
  } quads[] = {{{4, 4, 0, 1}, {1, 0, 0, 0}},
               {{12, 4, 0, 1}, {0, 0, 1, 0}},
               {{4, 12, 0, 1}, {-1, 0.5f, -1, 0}},
               {{12, 12, 0, 1}, {0.3f, -0.2f, -1, 0}}};
  ClearFrame();
  for (const Quad& q : quads) imposter->RenderSingle(ctx, q.position, 2, q.toCamera);
  const std::vector<uint8_t> singles = ReadFrame();

  ClearFrame();
  imposter->BeginBatch(ctx, 4);
  for (int i = 0; i < 4; ++i) imposter->AddToBatch(quads[i].position, quads[i].toCamera, i, 2);
  imposter->DrawBatch(ctx, 4);
  const std::vector<uint8_t> batch = ReadFrame();
  EXPECT_EQ(batch, singles);
  int lit = 0;
  for (size_t i = 0; i < batch.size(); i += 4) lit += batch[i] + batch[i + 1] + batch[i + 2] > 0;
  EXPECT_GT(lit, 4 * 16);

  // From the objects' matrices: the heading is the azimuth of the object's
  // row 1, so an object turned a quarter shows the sample a quarter round.
  TMat4f straight = IdentityMat4f, turned = IdentityMat4f;
  straight[1] = {1, 0, 0, 0};
  turned[1] = {0, 0, 1, 0};
  straight[3] = turned[3] = {8, 8, 0, 1};
  ctx.CameraPosition = {8, 8, 10, 1};
  struct Turn {
    const TMat4f* matrix;
    Side side;
  } turns[] = {{&straight, kBlue}, {&turned, kRed}};
  for (const Turn& t : turns) {
    ClearFrame();
    imposter->BeginBatch(ctx, 1);
    imposter->AddToBatchByMatrix(ctx, *t.matrix, 0);
    imposter->DrawBatch(ctx, 1);
    EXPECT_EQ(SideOf(Pixel(ReadFrame(), 16, 16)), t.side);
  }
}

TEST_F(ImposterGL, TheQuadStandsOnItsReferenceAndLeansWithTheView) {
  TKRTStaticImposterBuilder builder;
  Configure(builder);
  TImposter* imposter = builder.RequestImposter(&box, nullptr);
  const float radius = std::sqrt(0.75f);
  auto corners = [&] {
    imposter->BeginBatch(ctx, 1);
    imposter->AddToBatch({8, 8, 0, 1}, {0, 0, 1, 0}, 0, 1);
    imposter->DrawBatch(ctx, 1);
    const TAffineVectorList& v = *imposter->BatchVertices();
    return std::vector<TVec3f>{v[0], v[1], v[2], v[3]};  // top right, top left, bottom left, bottom right
  };

  builder.SetImposterReference(TImposterReference::irBottom);
  ASSERT_TRUE(builder.SetupSamples(*imposter));
  EXPECT_NEAR(imposter->Size, radius / 2, 1e-6);
  std::vector<TVec3f> c = corners();
  EXPECT_FLOAT_EQ(c[2].y, 8);
  EXPECT_FLOAT_EQ(c[3].y, 8);
  EXPECT_FLOAT_EQ(c[1].y, 8 + radius);
  EXPECT_FLOAT_EQ(c[2].x, 8 - radius / 2);

  builder.SetImposterReference(TImposterReference::irCenter);
  builder.ImposterOptions |= ImposterOptionBit(impoPerspectiveCorrection);
  ASSERT_TRUE(builder.SetupSamples(*imposter));
  struct Case {
    float pitch;  // degrees the view turns about x
    float factor;
  } cases[] = {{0, 1}, {30, 1 / std::cos(30 * 3.14159265f / 180)}, {45, 1.414f}, {60, 1.414f}, {180, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pitch);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(k.pitch, 1, 0, 0);
    c = corners();
    EXPECT_NEAR(Vec3fDistance(c[0], c[1]) / (2 * radius), k.factor, 2e-5);
    EXPECT_NEAR(Vec3fDistance(c[1], c[2]) / (2 * radius), k.factor, 2e-5);
  }
  glLoadIdentity();
}

TEST_F(ImposterGL, LocalLightingTurnsTheQuadTowardsTheLight) {
  TKRTStaticImposterBuilder builder;
  Configure(builder);
  builder.SetLighting(TSIBLigthing::siblLocalLighting);
  TKRTMaterialLibrary library;
  TKRTLibMaterial* material = library.Materials().AddItem();
  material->Material().FrontProperties().Diffuse.SetColor({0.2f, 0.4f, 0.6f, 1});
  TImposter* imposter = builder.RequestImposter(&box, material);
  builder.PrepareImposters(ctx);
  ASSERT_TRUE(imposter->HasTexture());
  auto* light = scene.ObjectRoot().CreateChild<TKRTLightSource>();
  light->SpotDirection().SetVector(1, 0, 0);
  ctx.CameraDirection = {0, 0, -1, 0};

  struct Case {
    const char* what;
    TVector4f lightPosition;
    TVec3f normal;
    TVector4f colour;
  } cases[] = {
      // Beside the view: a quarter of the way to the light's direction.
      {"light beside", {10, 5, 0, 1}, Vec3fNormalize({0.25f, 0, 0.75f}), {0.4f, 0.55f, 0.7f, 1}},
      // Behind the object: halfway, and halfway to white.
      {"light behind", {0, 5, -10, 1}, Vec3fNormalize({0.5f, 0, 0.5f}), {0.6f, 0.7f, 0.8f, 1}},
      {"light behind the camera", {0, 5, 10, 1}, {0, 0, 1}, {0.2f, 0.4f, 0.6f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    light->SetPosition(c.lightPosition);
    imposter->BeginBatch(ctx, 1);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    imposter->DrawBatch(ctx, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(imposter->QuadNormal[i], c.normal[i], 1e-5) << i;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(colour[i], c.colour[i], 1e-5) << i;
  }
}

TEST_F(ImposterGL, SamplesThatCannotFitBuildNothingAndDrawNothing) {
  TKRTStaticImposterBuilder builder;
  Configure(builder);
  builder.Coronas().Clear();
  builder.Coronas().AddCorona(2147483647, 0);
  builder.Coronas().AddCorona(2147483647, 20);
  builder.Coronas().AddCorona(2, 40);
  TImposter* imposter = builder.RequestImposter(&box, nullptr);
  builder.PrepareImposters(ctx);
  EXPECT_FALSE(imposter->HasTexture());
  EXPECT_EQ(builder.SampleSize(), 16);
  builder.PrepareImposters(ctx);
  EXPECT_EQ(builder.SampleSize(), 8);

  ClearFrame();
  imposter->RenderSingle(ctx, {8, 8, 0, 1}, 4, {0, 0, 1, 0});
  imposter->BeginBatch(ctx, 1);
  imposter->AddToBatch({8, 8, 0, 1}, {0, 0, 1, 0}, 0, 4);
  imposter->DrawBatch(ctx, 1);
  // Without a grid a batch quad has no area.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Vec3fEquals((*imposter->BatchVertices())[i], TVec3f{8, 8, 0})) << i;
  const std::vector<uint8_t> frame = ReadFrame();
  for (size_t i = 0; i < frame.size(); i += 4) ASSERT_EQ(frame[i] + frame[i + 1] + frame[i + 2], 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace engine
