// The shadow map in real frames (Mesa's software renderer, offscreen): a box
// floating above a ground quad under a sun straight above it, drawn through
// a memory viewer with the sample light-shader library of the game folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/shaders/lightshader.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"
#include "terrain/shadows/shadowmap.h"
#include "tests/support/test_paths.h"

using namespace engine;

namespace {

constexpr int kShadowMapSize = 64;

void Quad(float y, float x0, float z0, float x1, float z1, const TVec3f& normal) {
  glNormal3f(normal.x, normal.y, normal.z);
  const bool up = normal.y > 0;
  glVertex3f(x0, y, z0);
  glVertex3f(up ? x0 : x1, y, up ? z1 : z0);
  glVertex3f(x1, y, z1);
  glVertex3f(up ? x1 : x0, y, up ? z0 : z1);
}

void Material(const float* colour) {
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
}

// A ground square of 8 x 8 at height 0 and a flat box (two faces suffice
// for the sun above) of 1.6 x 1.6 at heights 1 to 1.5, centred on the origin.
struct ShadowScene {
  ShadowScene() {
    shadowMap = scene.ObjectRoot().CreateChild<TXShadowMap>();
    ground = shadowMap->CreateChild<TKRTDirectOpenGL>();
    ground->OnRender = [](TObject*, TRenderContextInfo& ctx) {
      static const float grey[4] = {0.8f, 0.8f, 0.8f, 1};
      Material(grey);
      // The sample library's height-field program shows the ground's tile
      // from unit 0: this ground wears a white one.
      GLuint white = 0;
      glGenTextures(1, &white);
      glBindTexture(GL_TEXTURE_2D, white);
      const uint8_t texel[4] = {255, 255, 255, 255};
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glBegin(GL_QUADS);
      Quad(0, -4, -4, 4, 4, {0, 1, 0});
      glEnd();
      glBindTexture(GL_TEXTURE_2D, 0);
      glDeleteTextures(1, &white);
      if (ctx.StateCache) ctx.StateCache->ForgetTextures();
    };
    box = shadowMap->CreateChild<TKRTDirectOpenGL>();
    box->OnRender = [this](TObject*, TRenderContextInfo& ctx) {
      ++boxDraws;
      if (ctx.DepthOnly) ++boxDepthDraws;
      static const float red[4] = {0.9f, 0.2f, 0.1f, 1};
      Material(red);
      glBegin(GL_QUADS);
      Quad(1.5f, -0.8f, -0.8f, 0.8f, 0.8f, {0, 1, 0});
      Quad(1.0f, -0.8f, -0.8f, 0.8f, 0.8f, {0, -1, 0});
      glEnd();
    };
    shadowMap->SetTerrain(ground);
    shadowMap->SetSpacePartition(box);
    shadowMap->LightPosition().SetPoint(0, 20, 0);
    shadowMap->LightTarget().SetPoint(0, 0, 0);
    shadowMap->SpaceMinHeight = 0;
    shadowMap->SpaceMaxHeight = 1.5f;
    light = scene.ObjectRoot().CreateChild<TKRTLightSource>();
    light->SetLightStyle(TLightStyle::lsOmni);
    light->SetPosition({0, 20, 0, 1});
    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, 7, 7, 1});
    camera->SetFocalLength(12);
    camera->SetDepthOfView(25);
    camera->SetTargetObject(ground);
  }
  TKRTScene scene;
  TXShadowMap* shadowMap;
  TKRTDirectOpenGL *ground, *box;
  TKRTLightSource* light;
  TKRTCamera* camera;
  int boxDraws = 0, boxDepthDraws = 0;
};

class ShadowFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sample library names its program files from the game folder.
    ASSERT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);
    viewer.SetWidth(kShadowMapSize);
    viewer.SetHeight(kShadowMapSize);
    viewer.Buffer().SetBackgroundColor(0);
    viewer.Buffer().AmbientColor().SetColor({0.2f, 0.2f, 0.2f, 1});
    viewer.SetCamera(world.camera);
    viewer.EnsureContext();
    savedCaps = GLCaps;
  }
  void TearDown() override { GLCaps = savedCaps; }

  // The light shader's programs from the sample library, at model 2.0.
  void UsePrograms() {
    TXLightShader& shader = world.shadowMap->LightShader();
    shader.LoadFromFile("data\\shaders\\lightshaders.txt");
    ASSERT_TRUE(shader.GLSLSupport());
    shader.SetShaderLevel(TXShaderType::stSM20);
  }
  // The frame's pixel (red, green, blue) at a world point.
  std::array<int, 3> At(const TVec3f& p) {
    viewer.Render();
    auto bitmap = viewer.Buffer().CreateSnapshot();
    const TVec3f s = viewer.Buffer().WorldToScreen(p);
    const int x = int(s.x), y = int(s.y);  // the snapshot's bottom row first, as the window's
    EXPECT_TRUE(x >= 0 && x < kShadowMapSize && y >= 0 && y < kShadowMapSize) << x << ", " << y;
    if (x < 0 || x >= kShadowMapSize || y < 0 || y >= kShadowMapSize) return {0, 0, 0};
    const uint8_t* px = bitmap->Data() + (size_t(y) * kShadowMapSize + size_t(x)) * 4;
    return {px[0], px[1], px[2]};
  }

  ShadowScene world;
  TKRTMemoryViewer viewer;
  TGLCapabilities savedCaps;
};

int Sum(const std::array<int, 3>& c) { return c[0] + c[1] + c[2]; }

}  // namespace

TEST_F(ShadowFrame, HardwareFlagsOnThisDriver) {
  viewer.Render();  // a context is current during the frame
  TXShadowMap& map = *world.shadowMap;
  viewer.Buffer().RenderingContext()->MakeCurrent();
  EXPECT_TRUE(map.HardwareCapable());
  EXPECT_EQ(map.ARBShadowAmbient(), GLCaps.ARB_shadow_ambient);
  map.SetBlendingShadow(true);
  EXPECT_EQ(map.BlendingShadow(), GLCaps.ARB_shadow_ambient);
  map.SetShadowed(true);
  EXPECT_TRUE(map.GetShadowed());

  // A resolution far beyond the driver's is cut to its largest texture.
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  map.SetShadowMapResolution(1 << 30);
  EXPECT_LE(map.DepthTextureWidth(), largest);
  EXPECT_EQ(map.DepthTextureWidth() & (map.DepthTextureWidth() - 1), 0);

  // Without GL_ARB_shadow a fresh shadow map never shadows.
  GLCaps.ARB_shadow = false;
  GLCaps.ARB_shadow_ambient = false;
  TXShadowMap bare;
  bare.SetShadowed(true);
  bare.SetBlendingShadow(true);
  EXPECT_FALSE(bare.GetShadowed());
  EXPECT_FALSE(bare.BlendingShadow());
  viewer.Buffer().RenderingContext()->ReleaseCurrent();
}

TEST_F(ShadowFrame, SuspendAndResumeGiveBackShaderAndUnit3) {
  UsePrograms();
  TXShadowMap& map = *world.shadowMap;
  map.SetShadowed(true);
  viewer.Buffer().RenderingContext()->MakeCurrent();
  TKRTStateCache& cache = viewer.Buffer().StateCache;
  TRenderContextInfo ctx;
  ctx.StateCache = &cache;
  ctx.Buffer = &viewer.Buffer();
  ctx.Scene = &world.scene;
  TXLightShader& shader = map.LightShader();
  shader.Shadowed = true;
  shader.SetShaderTarget(TXShaderTarget::stHF);
  ASSERT_TRUE(cache.PushShader(&shader, ctx, nullptr));
  engine::glActiveTextureARB(GL_TEXTURE3_ARB);
  glEnable(GL_TEXTURE_2D);
  engine::glActiveTextureARB(GL_TEXTURE0_ARB);
  auto unit3 = [] {
    engine::glActiveTextureARB(GL_TEXTURE3_ARB);
    const bool on = glIsEnabled(GL_TEXTURE_2D);
    engine::glActiveTextureARB(GL_TEXTURE0_ARB);
    return on;
  };

  TXShadowSuspension saved;
  map.SuspendShadow(ctx, saved);
  EXPECT_TRUE(saved.ShaderWasApplied);
  EXPECT_EQ(cache.GetTopShader(), nullptr);
  EXPECT_FALSE(unit3());
  shader.SetShaderTarget(TXShaderTarget::stGrass);  // someone draws meanwhile
  map.ResumeShadow(ctx, saved);
  EXPECT_EQ(cache.GetTopShader(), &shader);
  EXPECT_TRUE(shader.Applied());
  EXPECT_EQ(shader.ShaderTarget(), TXShaderTarget::stHF);
  EXPECT_EQ(shader.ShaderLevel(), TXShaderType::stSM20);
  EXPECT_TRUE(unit3());
  cache.PopShader(&shader, ctx);
  EXPECT_EQ(cache.ShaderCount, 0);

  // Without the shader on top and without the fixed-function shadow
  // ambient, unit 3 is left alone.
  if (!map.ARBShadowAmbient()) {
    map.SuspendShadow(ctx, saved);
    EXPECT_FALSE(saved.ShaderWasApplied || saved.TextureWasDisabled);
    EXPECT_TRUE(unit3());
    map.ResumeShadow(ctx, saved);
    EXPECT_TRUE(unit3());
  }
  engine::glActiveTextureARB(GL_TEXTURE3_ARB);
  glDisable(GL_TEXTURE_2D);
  engine::glActiveTextureARB(GL_TEXTURE0_ARB);
  viewer.Buffer().RenderingContext()->ReleaseCurrent();
}

TEST_F(ShadowFrame, TheBoxDarkensTheGroundBelowIt) {
  UsePrograms();
  TXShadowMap& map = *world.shadowMap;
  const TVec3f under{0, 0, 0}, open{-2, 0, -1.5f};
  map.SetShadowed(false);
  const auto litUnder = At(under), litOpen = At(open);
  EXPECT_EQ(world.boxDepthDraws, 0);
  ASSERT_GT(Sum(litUnder), 150);

  map.SetShadowed(true);
  const auto shadowUnder = At(under), shadowOpen = At(open);
  EXPECT_GT(world.boxDepthDraws, 0);
  EXPECT_GT(map.FramebufferPasses, 0);
  EXPECT_EQ(map.CopyPasses, 0);
  EXPECT_NE(map.DepthTextureName(), 0u);
  // Shadowed ground takes the shadow colour (84/255 of the lit colour);
  // ground in the open keeps its lit colour.
  EXPECT_LT(Sum(shadowUnder), Sum(litUnder) / 2);
  EXPECT_GT(Sum(shadowUnder), Sum(litUnder) / 6);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(shadowOpen[size_t(i)], litOpen[size_t(i)], 2) << i;
}

TEST_F(ShadowFrame, CopyPathWithoutFrameBufferObjects) {
  GLCaps.EXT_framebuffer_object = false;  // read by the shadow map's first check
  UsePrograms();
  TXShadowMap& map = *world.shadowMap;
  map.SetShadowed(false);
  const auto lit = At({0, 0, 0});
  map.SetShadowed(true);
  const auto shadow = At({0, 0, 0});
  EXPECT_FALSE(map.EXTFrameBufferObject());
  EXPECT_GT(map.CopyPasses, 0);
  EXPECT_EQ(map.FramebufferPasses, 0);
  // The copy path takes the viewport's size.
  EXPECT_EQ(map.DepthTextureWidth(), kShadowMapSize);
  EXPECT_LT(Sum(shadow), Sum(lit) / 2);
}
