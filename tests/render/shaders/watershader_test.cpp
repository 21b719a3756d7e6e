// The water shader on Mesa: the reflection pass renders into its texture,
// the built-in GLSL program and the fixed-function fallback draw.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "../gl_fixture.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/shaders/watershader.h"
#include "tests/support/test_paths.h"

namespace engine {

namespace {

// What the scene and material layers would supply: one texture for every
// material, and a reflection that fills the target with one colour.
struct Host : IXWaterShaderHost {
  GLuint texture = 0;
  TVector4f mirrorColour{1, 0, 0, 1};
  int mirrored = 0;
  int32_t width = 0, height = 0;
  TKRTLibMaterial* FindLibMaterial(TKRTMaterialLibrary*, const std::string& name) override {
    return name == "waves" ? reinterpret_cast<TKRTLibMaterial*>(0x10) : nullptr;
  }
  GLuint LibMaterialTexture(TKRTLibMaterial*) override { return texture; }
  void RenderMirrored(TRenderContextInfo&, const TPersistentObjectList& objects, int32_t w, int32_t h, float, float,
                      float) override {
    ++mirrored;
    width = w, height = h;
    EXPECT_EQ(objects.Count(), 1);
    glViewport(0, 0, w, h);
    glClearColor(mirrorColour.x, mirrorColour.y, mirrorColour.z, mirrorColour.w);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
};

class WaterGL : public test::GLTest {
 protected:
  void SetUp() override {
    MakeContext();
    rc.StateCache = &cache;
    rc.ViewportWidth = rc.ViewportHeight = 64;
    rc.CameraPosition = {0, 5, 0, 1};
    // A grey wave map: every normal points straight up.
    glGenTextures(1, &host.texture);
    glBindTexture(GL_TEXTURE_2D, host.texture);
    const uint8_t grey[4 * 4] = {128, 128, 255, 255, 128, 128, 255, 255, 128, 128, 255, 255, 128, 128, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    water.Host = &host;
    water.SetMaterialLibrary(reinterpret_cast<TKRTMaterialLibrary*>(0x20));
    water.AddReflectionObject(&reflected);
  }
  // A quad over the viewport, drawn with the water applied; the centre pixel.
  TVector4f DrawWater() {
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    water.Apply(rc, nullptr);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    for (auto [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
      glMultiTexCoord2fARB(GL_TEXTURE0_ARB, 0.5f, 0.5f);
      glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.5f, 0.5f);
      glMultiTexCoord2fARB(GL_TEXTURE2_ARB, 0.5f, 0.5f);
      glVertex3f(float(x), float(y), 0);
    }
    glEnd();
    EXPECT_FALSE(water.UnApply(rc));
    uint8_t px[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0] / 255.f, px[1] / 255.f, px[2] / 255.f, px[3] / 255.f};
  }
  Host host;
  TObject reflected;
  TXWaterShader water;
  TKRTStateCache cache;
  TRenderContextInfo rc;
};

TEST_F(WaterGL, ReflectionPassRendersIntoItsTexture) {
  water.SetRenderTargetSize(500, 512);  // not a power of two: ignored
  EXPECT_EQ(water.RenderTargetWidth(), 512);
  water.SetRenderTargetSize(32, 16);
  water.RenderReflectionPass(rc);
  ASSERT_EQ(host.mirrored, 1);
  EXPECT_EQ(host.width, 32);
  EXPECT_EQ(host.height, 16);
  ASSERT_NE(water.ReflectionTexture->Name(), 0u);
  EXPECT_EQ(cache.TopFramebuffer(), nullptr);
  EXPECT_EQ(cache.ReflectionPass, 0);
  std::vector<uint8_t> pixels(32 * 16 * 4);
  glBindTexture(GL_TEXTURE_2D, water.ReflectionTexture->Name());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[1], 0);
  EXPECT_EQ(pixels[pixels.size() - 4], 255);

  // A new size drops the target; the next pass makes it again.
  water.SetRenderTargetSize(64, 64);
  EXPECT_EQ(water.ReflectionTexture->Name(), 0u);
  host.mirrorColour = {0, 0, 1, 1};
  water.RenderReflection(rc);
  EXPECT_NE(water.ReflectionTexture->Name(), 0u);
  EXPECT_EQ(host.width, 64);

  // The custom path without its own reflection renders none.
  water.CustomEnable = true;
  water.RenderReflection(rc);
  EXPECT_EQ(host.mirrored, 2);
}

TEST_F(WaterGL, BuiltInProgramAndFallbackDraw) {
  water.SetNormalMapName("waves");
  water.SetDiffuseMapName("waves");
  ASSERT_NE(water.NormalMap, nullptr);
  water.ShallowColor = water.DeepColor = {0, 1, 0, 1};
  water.WaterAmount = 1;
  water.ReflectionAmount = 0;
  water.MinAlpha = 0.2f;
  water.RenderReflection(rc);
  // The built-in program compiles, links and validates on Mesa.
  water.RenderReflection(rc);
  water.Apply(rc, nullptr);
  ASSERT_NE(water.Program, nullptr);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(GLuint(current), water.Program->Name());
  water.UnApply(rc);
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  // Drawn with the test's fragment text: green water, no reflection.
  water.LoadFragmentText(std::string(ENGINE_TEST_DATA) + "/water.frag");
  EXPECT_EQ(water.Program, nullptr);
  const TVector4f glsl = DrawWater();
  EXPECT_GT(glsl.y, 0.9f);
  EXPECT_LT(glsl.x, 0.1f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // Without GLSL: the multi-texture fallback, combiners on the units.
  water.UseGLSL = false;
  water.Apply(rc, nullptr);
  GLint mode = 0;
  glActiveTextureARB(GL_TEXTURE1_ARB);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &mode);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  EXPECT_EQ(mode, GLint(GL_ADD));
  water.UnApply(rc);
  glDisable(GL_BLEND);
  const TVector4f fixed = DrawWater();
  // Grey diffuse x grey waves + white vertex colour: bright on every channel.
  EXPECT_GT(fixed.x, 0.5f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // Inactive: GL is left alone, the quad is plain white.
  water.Active = false;
  EXPECT_GT(DrawWater().z, 0.99f);
}

TEST_F(WaterGL, TextsAndParameters) {
  GLSetGPUIdentification(1, 0, 0);
  EXPECT_NE(TXWaterShader::BuiltInVertexText().find("abs(gl_Position.z)"), std::string::npos);
  GLSetGPUIdentification(2, 0, 0);
  const std::string nv = TXWaterShader::BuiltInVertexText();
  EXPECT_NE(nv.find("length(gl_Position)"), std::string::npos);
  water.LoadVertexText(std::string(ENGINE_TEST_DATA) + "/empty.vert");
  EXPECT_EQ(water.GetVertexText(), nv);
  GLResetGPUIdentification();

  water.MinDepth = 0, water.MaxDepth = 4, water.MinAlpha = 0.2f, water.MaxAlpha = 1;
  const std::pair<float, float> depths[] = {{2, 0.6f}, {10, 1}, {-3, 0.2f}, {0, 0.2f}};
  for (auto [depth, alpha] : depths) EXPECT_NEAR(water.AlphaFromDepth(depth), alpha, 1e-6f) << depth;
  water.MaxDepth = 0;  // no range: no division by zero
  EXPECT_FALSE(std::isnan(water.AlphaFromDepth(0)));
  water.SetDefaults();
  EXPECT_EQ(water.RenderTargetWidth(), 512);
  EXPECT_FLOAT_EQ(water.WaveDir1.y, 0.7f);
  EXPECT_EQ(water.NormalMap, nullptr);
}

}  // namespace
}  // namespace engine
