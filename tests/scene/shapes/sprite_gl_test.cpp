// The sprite's quad as GL receives it (feedback mode on a real offscreen
// context): mirrored texture corners, the look the time line gives against
// the GetCurrTime answers, the texture matrix around the quad and the depth
// state it leaves as it found it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../support/ortho_fixture.h"
#include "../feedback.h"
#include "scene/shapes/sprite.h"

namespace engine::test {
namespace {

class SpriteGL : public OrthoGLTest {
 protected:
  void SetUp() override {
    OrthoGLTest::SetUp();
    buffer.StateCache.DisableState(TKRTGLState::Lighting);
    glLoadIdentity();
    glTranslatef(8, 8, 0);  // the quad's centre in the middle of the view
  }
  // The four corners of the quad the sprite sends, however GL splits it.
  std::vector<TFedVertex> Quad(TKRTSprite& sprite) {
    const TFed fed = Feed([&] { sprite.DrawGeometry(ctx); }, true);
    std::vector<TFedVertex> corners;
    for (const auto& polygon : fed.polygons)
      for (const TFedVertex& v : polygon) {
        bool known = false;
        for (const TFedVertex& c : corners)
          known = known || (std::fabs(c.x - v.x) < 1e-3f && std::fabs(c.y - v.y) < 1e-3f);
        if (!known) corners.push_back(v);
      }
    return corners;
  }
  // The corner with texture coordinates nearest (s, t).
  static const TFedVertex& Corner(const std::vector<TFedVertex>& quad, float s, float t) {
    const TFedVertex* best = &quad[0];
    for (const TFedVertex& v : quad)
      if (std::hypot(v.s - s, v.t - t) < std::hypot(best->s - s, best->t - t)) best = &v;
    return *best;
  }
};

TEST_F(SpriteGL, MirrorsMoveTheTextureCorners) {
  struct TCase {
    bool u, v;
    float s, t;  // at the corner Right + Up
  } cases[] = {{false, false, 1, 1}, {true, false, 0, 1}, {false, true, 1, 0}, {true, true, 0, 0}};
  for (const TCase& c : cases) {
    TKRTSprite sprite;
    sprite.SetMirrorU(c.u);
    sprite.SetMirrorV(c.v);
    const auto quad = Quad(sprite);
    ASSERT_EQ(quad.size(), 4u);
    // Right + Up: the corner up and right of the centre.
    const TFedVertex* corner = nullptr;
    for (const auto& v : quad)
      if (v.x > 16 && v.y > 16) corner = &v;
    ASSERT_NE(corner, nullptr);
    EXPECT_FLOAT_EQ(corner->s, c.s) << c.u << c.v;
    EXPECT_FLOAT_EQ(corner->t, c.t) << c.u << c.v;
  }
}

TEST_F(SpriteGL, DrawUsesTheCurrentTimeLook) {
  struct TCase {
    const char* phase;
    float age;
  } cases[] = {{"start", 0.5f}, {"life", 2.5f}, {"end", 3.5f}};
  for (const TCase& c : cases) {
    TKRTSprite sprite;
    sprite.SetWidth(2);
    sprite.SetHeight(1);
    sprite.StartTime = 2, sprite.LifeTime = 1, sprite.EndTime = 2;
    sprite.StartColor = {0, 0, 0, 1};
    sprite.EndColor = {1, 0, 0, 0.5f};
    sprite.LerpScale = true, sprite.StartScale = 3, sprite.EndScale = 0.5f;
    sprite.LerpRotation = true, sprite.StartRotation = 90, sprite.EndRotation = -40;
    sprite.LerpPosition = true, sprite.StartPosition = {2, 0, 0}, sprite.EndPosition = {0, -2, 0};
    sprite.BirthTime = 10, sprite.CurrTime = 10 + c.age;
    const auto quad = Quad(sprite);
    ASSERT_EQ(quad.size(), 4u) << c.phase;

    const TVector4f color = sprite.GetCurrTimeColor();
    for (const auto& v : quad) {
      EXPECT_NEAR(v.r, color.x, 1e-4) << c.phase;
      EXPECT_NEAR(v.g, color.y, 1e-4) << c.phase;
      EXPECT_NEAR(v.a, color.w, 1e-4) << c.phase;
    }
    // Centre: the view centre moved by the offset (two pixels a unit).
    const TVec3f offset = sprite.GetCurrTimePosition();
    float cx = 0, cy = 0;
    for (const auto& v : quad) cx += v.x / 4, cy += v.y / 4;
    EXPECT_NEAR(cx, 16 + 2 * offset.x, 1e-3) << c.phase;
    EXPECT_NEAR(cy, 16 + 2 * offset.y, 1e-3) << c.phase;
    // C1 - C2 is twice Right: its length gives the scale, its angle the rotation.
    const TFedVertex &c1 = Corner(quad, 1, 1), &c2 = Corner(quad, 0, 1);
    const float dx = c1.x - c2.x, dy = c1.y - c2.y;
    EXPECT_NEAR(std::hypot(dx, dy), 2 * 2 * sprite.GetCurrTimeScale(), 1e-3) << c.phase;
    const float angle = std::atan2(dy, dx) * 180 / float(M_PI);
    EXPECT_NEAR(angle, sprite.GetCurrTimeRotation(), 1e-2) << c.phase;
  }
}

TEST_F(SpriteGL, TextureMatrixOnlyWhenScaledOrOffset) {
  // A texture of two texels, red then green, repeated, drawn as it is.
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  // A texture matrix set by someone else: halves the coordinates.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(0.5f, 0.5f, 1);
  glMatrixMode(GL_MODELVIEW);
  // The quad spans pixels 4 to 28; u is 1/6, 5/12 and 5/6 at the columns
  // sampled. R: the red texel, G: the green one.
  const int columns[3] = {8, 14, 24};
  struct TCase {
    TVec3f scale, offset;
    const char* colours;
  } cases[] = {
      {{1, 1, 1}, {0, 0, 0}, "RRR"},     // the matrix found stays in force
      {{1, 1, 1}, {0.5f, 0, 0}, "GGR"},  // the sprite's own replaces it while drawn
      {{2, 1, 1}, {0, 0, 0}, "RGG"},
  };
  for (const TCase& c : cases) {
    TKRTSprite sprite;
    sprite.SetSquareSize(12);
    sprite.TexScale = c.scale;
    sprite.TexOffset = c.offset;
    glClear(GL_COLOR_BUFFER_BIT);
    sprite.DrawGeometry(ctx);
    glFinish();
    std::vector<uint8_t> px(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::string seen;
    for (int x : columns) seen += Pixel(px, x, 16)[0] > 128 ? 'R' : Pixel(px, x, 16)[1] > 128 ? 'G' : '-';
    EXPECT_EQ(seen, c.colours) << c.scale.x << " " << c.offset.x;
    GLint depth = 0, mode = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    EXPECT_EQ(m[0], 0.5f) << "the matrix found is back";
  }
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &texture);
}

TEST_F(SpriteGL, DepthOptionsAreUndone) {
  for (bool test : {false, true})
    for (bool write : {false, true}) {
      buffer.StateCache.SetStateEnabled(TKRTGLState::DepthTest, test);
      glDepthMask(write ? GL_TRUE : GL_FALSE);
      TKRTSprite sprite;
      sprite.SetNoZWrite(true);
      sprite.SetNoZTest(true);
      Feed([&] { sprite.DrawGeometry(ctx); });
      GLboolean mask = GL_FALSE;
      glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
      const std::string what = std::string(test ? "test on" : "test off") + (write ? ", writing" : ", not writing");
      EXPECT_EQ(bool(mask), write) << what;
      EXPECT_EQ(bool(glIsEnabled(GL_DEPTH_TEST)), test) << what;
      EXPECT_EQ(buffer.StateCache.StateEnabled(TKRTGLState::DepthTest), test) << what;
    }
}

}  // namespace
}  // namespace engine::test
