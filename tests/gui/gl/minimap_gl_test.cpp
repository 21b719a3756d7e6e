// The minimap on real OpenGL: its top view rendered only when asked, through
// the frame buffer object or copied from the off-screen viewer's frame, and
// a screen showing it with its markers and the view outline.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "gui/minimap/minimap.h"
#include "render/context/context.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/materials/material.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "scene/shapes/lines.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"

using namespace engine;

namespace {

constexpr int kScreen = 128;
constexpr int kImage = 64;

// A 64 x 64 map seen from above: its west half (x < 0) green, its east
// half red, a blue strip along its north edge (z < -24). The ground draws
// only in top views (the printing draw state), never on the screen.
// The minimap shows it 64 x 64 at the screen's bottom left.
class MiniMapFrame : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ground = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    ground->OnRender = [this](TObject*, TRenderContextInfo& ctx) {
      if (ctx.DrawState != TDrawState::dsPrinting) return;
      glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
      glDisable(GL_LIGHTING);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_CULL_FACE);
      Rect(-32, -32, 0, 32, 0, 1, 0);
      Rect(0, -32, 32, 32, 1, 0, 0);
      Rect(-32, -32, 32, -24, 0, 0, 1, 0.01f);
      glPopAttrib();
    };
    topCamera = scene.CameraRoot().CreateChild<TKRTCamera>();
    screenCamera = scene.CameraRoot().CreateChild<TKRTCamera>();
    screenCamera->SetPosition({0, 0, 5, 1});
    miniMap = scene.ObjectRoot().CreateChild<TXMiniMap>();
    miniMap->SetTargetObject(ground);
    miniMap->AttachCamera(topCamera);
    miniMap->SetWidth(kImage);
    miniMap->SetHeight(kImage);
    miniMap->SetTextureWidth(kImage);
    miniMap->SetTextureHeight(kImage);
    miniMap->SetVisible(true);
    miniMap->SetFBOEnable(GetParam());
    miniMap->SetMapSize(64, 64);
    screen.SetWidth(kScreen);
    screen.SetHeight(kScreen);
    screen.Buffer().SetBackgroundColor(0);
    screen.SetCamera(screenCamera);
    screen.EnsureContext();
  }
  static void Rect(float x0, float z0, float x1, float z1, float r, float g, float b, float y = 0) {
    glColor3f(r, g, b);
    glBegin(GL_QUADS);
    glVertex3f(x0, y, z0);
    glVertex3f(x0, y, z1);
    glVertex3f(x1, y, z1);
    glVertex3f(x1, y, z0);
    glEnd();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) miniMap->ProgressFrame(TKRTProgressTimes{0.02, 0.02 * i});
  }
  // The minimap texture's texels (RGBA, rows from the bottom), read in the
  // off-screen viewer's context.
  std::vector<uint8_t> Texels() {
    std::vector<uint8_t> texels(size_t(kImage * kImage * 4));
    TKRTContext* context = miniMap->PBuffer().Buffer().RenderingContext();
    EXPECT_TRUE(context && context->IsCreated());
    if (!context) return texels;
    context->MakeCurrent();
    glBindTexture(GL_TEXTURE_2D, miniMap->Material().Texture().Handle().Name());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    context->ReleaseCurrent();
    return texels;
  }
  static std::array<int, 3> Texel(const std::vector<uint8_t>& t, int column, int row) {
    const uint8_t* p = &t[size_t((row * kImage + column) * 4)];
    return {p[0], p[1], p[2]};
  }
  // The screen drawn: pixel (x, row from the top), RGB.
  struct Shot {
    std::unique_ptr<TKRTBitmap32> bitmap;
    std::array<int, 3> At(int x, int row) const {
      const uint8_t* p = bitmap->Data() + (size_t(kScreen - 1 - row) * kScreen + size_t(x)) * 4;
      return {p[0], p[1], p[2]};
    }
    template <typename Keep>
    int Count(Keep keep, int left = 0, int top = 0, int right = kScreen, int bottom = kScreen) const {
      int n = 0;
      for (int row = top; row < bottom; ++row)
        for (int x = left; x < right; ++x) {
          const auto [r, g, b] = At(x, row);
          n += keep(r, g, b) ? 1 : 0;
        }
      return n;
    }
  };
  Shot Screen() { return Shot{screen.Buffer().CreateSnapshot()}; }

  TKRTScene scene;
  TKRTDirectOpenGL* ground = nullptr;
  TKRTCamera* topCamera = nullptr;
  TKRTCamera* screenCamera = nullptr;
  TXMiniMap* miniMap = nullptr;
  TKRTMemoryViewer screen;
};

bool Red(int r, int g, int b) { return r > 200 && g < 60 && b < 60; }
bool Green(int r, int g, int b) { return g > 200 && r < 60 && b < 60; }
bool Blue(int r, int g, int b) { return b > 200 && r < 60 && g < 60; }
bool Yellow(int r, int g, int b) { return r > 200 && g > 200 && b < 60; }
bool White(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
bool Black(int r, int g, int b) { return r + g + b == 0; }

}  // namespace

// The image follows the map: east to the right, north at the top.
TEST_P(MiniMapFrame, RendersTheTopViewOnlyWhenAsked) {
  EXPECT_EQ(miniMap->FBOEnable(), GetParam());
  Frames(100);
  EXPECT_EQ(miniMap->TopViewRenders, 1);
  EXPECT_TRUE(miniMap->Changed);
  const std::vector<uint8_t> texels = Texels();
  const struct {
    int column, row;
    bool (*colour)(int, int, int);
  } places[] = {{16, 32, Green}, {48, 32, Red}, {16, 8, Green}, {48, 8, Red}, {32, 61, Blue}, {8, 61, Blue}};
  for (const auto& p : places) {
    const auto [r, g, b] = Texel(texels, p.column, p.row);
    EXPECT_TRUE(p.colour(r, g, b)) << p.column << "," << p.row << ": " << r << " " << g << " " << b;
  }
  // A camera set again, or the horizon having used the view: once more each.
  miniMap->SetCamera(topCamera);
  Frames(100);
  EXPECT_EQ(miniMap->TopViewRenders, 2);
  miniMap->TopViewUsed();
  Frames(100);
  EXPECT_EQ(miniMap->TopViewRenders, 3);
  // Without a camera nothing is rendered and the request stays.
  miniMap->SetMapSize(64, 64);
  miniMap->SetCamera(nullptr);
  Frames(10);
  EXPECT_EQ(miniMap->TopViewRenders, 3);
  EXPECT_FALSE(miniMap->Changed);
}

TEST_P(MiniMapFrame, ShowsTheImageWithMarkersAndTheViewOutline) {
  TXMMPrimitiveItem& dot = miniMap->PrimitivesCollection().AddItem();
  dot.Name = "Dot";
  dot.Width = dot.Height = 8;
  TKRTMaterial& markers = miniMap->PrimitivesCollection().Material();
  markers.FrontProperties().Diffuse.SetColor({1, 1, 1, 1});
  markers.SetMaterialOptions(TMaterialOptions(1 << moNoLighting));
  // One shown at map (-16, 16), one in its hidden blink phase at (16, -16).
  miniMap->AddPrimitive("dot")->SetPosition(-16, 16);
  TXPrimitive* blinking = miniMap->AddPrimitive("Dot");
  blinking->SetPosition(16, -16);
  blinking->StartBlink(3, 10);
  miniMap->FrustumQuad = {TVec3f{-8, 0, -8}, TVec3f{8, 0, -8}, TVec3f{8, 0, 8}, TVec3f{-8, 0, 8}};
  miniMap->FrustumLineStyle().LineColor().SetColor({1, 1, 0, 1});

  // No image yet: nothing at all, markers and outline included.
  Shot before = Screen();
  EXPECT_EQ(before.Count(Black), kScreen * kScreen);

  Frames(1);
  Shot shot = Screen();
  // The image fills the bottom-left 64 x 64 (rows 64 to 127 from the top).
  EXPECT_TRUE(Green(shot.At(4, 100)[0], shot.At(4, 100)[1], shot.At(4, 100)[2]));
  EXPECT_TRUE(Red(shot.At(60, 100)[0], shot.At(60, 100)[1], shot.At(60, 100)[2]));
  EXPECT_TRUE(Blue(shot.At(32, 65)[0], shot.At(32, 65)[1], shot.At(32, 65)[2]));
  EXPECT_EQ(shot.Count(Black, 0, 0, kScreen, 64), kScreen * 64);
  EXPECT_EQ(shot.Count(Black, 64, 64, kScreen, kScreen), 64 * 64);
  // The shown marker: 8 x 8 white around pixel (16, 112); the hidden one
  // leaves the red ground at (48, 80).
  EXPECT_TRUE(White(shot.At(16, 112)[0], shot.At(16, 112)[1], shot.At(16, 112)[2]));
  const int white = shot.Count(White, 0, 64, 64, kScreen);
  EXPECT_GE(white, 49);
  EXPECT_LE(white, 81);
  EXPECT_TRUE(Red(shot.At(48, 80)[0], shot.At(48, 80)[1], shot.At(48, 80)[2]));
  // The view outline: a yellow square 16 pixels wide around the centre (32, 96).
  const int yellow = shot.Count(Yellow, 0, 64, 64, kScreen);
  EXPECT_GE(yellow, 48);
  EXPECT_LE(yellow, 80);
  EXPECT_EQ(shot.Count(Yellow, 0, 64, 22, kScreen) + shot.Count(Yellow, 43, 64, 64, kScreen), 0);
  // Its turn off: the marker shows, the outline goes.
  blinking->BlinkCount = 2;
  miniMap->FrustumVisible = false;
  Shot after = Screen();
  EXPECT_TRUE(White(after.At(48, 80)[0], after.At(48, 80)[1], after.At(48, 80)[2]));
  EXPECT_EQ(after.Count(Yellow), 0);
}

// The horizon's way: the top view into a texture the caller owns, copied
// or drawn through the caller's frame buffer object, orthographic over the
// whole map; the camera's lens is given back.
TEST_P(MiniMapFrame, RendersTheTopViewIntoACallersTexture) {
  TKRTTexture texture;
  texture.SetImageClassName("TKRTBlankImage");
  auto* blank = static_cast<TKRTBlankImage*>(texture.Image());
  blank->SetWidth(kImage);
  blank->SetHeight(kImage);
  texture.SetMinFilter(miLinear);
  TKRTFBOHandle frameBuffer;
  topCamera->SetNearPlaneBias(0.5f);
  if (GetParam())
    miniMap->RenderTopViewFBO(&texture, &frameBuffer, false, false, nullptr, &screen.Buffer());
  else
    miniMap->RenderTopViewCopy(&texture, &screen.Buffer(), false, false, nullptr);
  EXPECT_EQ(miniMap->TopViewRenders, 1);
  EXPECT_EQ(topCamera->CameraStyle(), TKRTCameraStyle::csPerspective);
  EXPECT_EQ(topCamera->NearPlaneBias(), 0.5f);
  EXPECT_EQ(miniMap->PBuffer().Width(), kImage);
  ASSERT_TRUE(texture.HasHandle());
  std::vector<uint8_t> texels(size_t(kImage * kImage * 4));
  TKRTContext* context = miniMap->PBuffer().Buffer().RenderingContext();
  ASSERT_TRUE(context && context->IsCreated());
  context->MakeCurrent();
  glBindTexture(GL_TEXTURE_2D, texture.Handle().Name());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  context->ReleaseCurrent();
  const struct {
    int column, row;
    bool (*colour)(int, int, int);
  } places[] = {{1, 32, Green}, {62, 32, Red}, {16, 62, Blue}, {48, 1, Red}};
  for (const auto& p : places) {
    const auto [r, g, b] = Texel(texels, p.column, p.row);
    EXPECT_TRUE(p.colour(r, g, b)) << p.column << "," << p.row << ": " << r << " " << g << " " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, MiniMapFrame, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ThroughTheFrameBuffer") : std::string("Copied");
                         });
