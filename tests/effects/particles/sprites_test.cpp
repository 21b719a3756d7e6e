// Sprite particles on a real OpenGL frame: quad shapes by aspect ratio, the
// quarters of a four-sprite texture, unmodulated texels, fog and depth test
// around a batch, shared sprites; the Perlin images and the Perlin
// manager's file keys.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/maths/seededrandom.h"
#include "effects/particles/perlin.h"
#include "effects/particles/sprites.h"
#include "render/context/state_cache.h"
#include "render/images/bitmap32.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// Red, green, blue and white quarters (quarter q as the texture
// coordinates of particle ID q address it), or all white.
class QuarterSprites : public TKRTBaseSpritePFXManager {
 public:
  ENGINE_CLASS(QuarterSprites)
  explicit QuarterSprites(bool quarters) : quarters_(quarters) {
    // With no colour mode the texels reach the frame as painted, so the tests can compare exact
    // bytes such as 255, 0, 0.
    SetColorMode(TSpriteColorMode::scmNone);
    if (quarters) SetSpritesPerTexture(TSpritesPerTexture::sptFour);
  }
  // Stands in for a real image painter. The format and both sizes are set before any row is
  // touched, because RowStart needs the final size.
  void PaintSpriteImage(TKRTBitmap32& bitmap, uint32_t& format) override {
    ++paints;
    format = GL_RGBA;
    bitmap.SetWidth(16);
    bitmap.SetHeight(16);
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        uint8_t* p = bitmap.RowStart(r) + c * 4;
        // Quarter 0: u and v above one half; 1: u below; 2: v below; 3: both.
        const int q = (c < 8 ? 1 : 0) + (r < 8 ? 2 : 0);
        // The two tests in q add up to the quarter: row 12, column 12 gives 0 (red), row 12,
        // column 3 gives 1 (green), row 3, column 12 gives 2 (blue) and row 3, column 3 gives 3
        // (white).
        const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        for (int k = 0; k < 3; ++k) p[k] = quarters_ ? colours[q][k] : 255;
        p[3] = 255;
      }
  }
  // Counts the painter's calls, which is how the tests tell a texture that is kept from one that
  // is painted again for a particle or a frame.
  int paints = 0;

 private:
  bool quarters_;
};

// The renderer lives in the fixture's scene and outlives the managers, which are locals of the
// tests. A manager given the renderer is therefore detached with SetRenderer(nullptr) before its
// test ends.
class SpriteDrawing : public test::FxSceneTest {
 protected:
  void SetUp() override {
    test::FxSceneTest::SetUp();
    renderer = scene.ObjectRoot().CreateChild<TKRTParticleFXRenderer>();
    // Opaque drawing keeps the background out of the result, so a pixel inside a quad has the
    // sprite's own colour.
    renderer->BlendingMode = bmOpaque;
    ctx.NearValue = 1;
    ctx.Clipping.FarClippingDistance = 100;
  }
  // Lit pixels' bounds (x0, y0, x1, y1) of a frame.
  static std::vector<int> Bounds(const std::vector<uint8_t>& pixels) {
    // The box starts inside out, so the first lit pixel sets all four sides. The far sides are
    // exclusive: lit columns 20 to 42 give 20 and 43, a width of 23. With nothing lit the box
    // stays inside out and its width is negative.
    std::vector<int> b{kSize, kSize, 0, 0};
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (pixels[size_t((y * kSize + x) * 4)] > 128)
          b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
    return b;
  }
  // Takes a point in world units and returns its red, green and blue bytes.
  static std::vector<int> ColorAt(const std::vector<uint8_t>& pixels, float x, float y) {
    // World -8 is pixel 0 and a unit is 4 pixels, so (-6, 0) is column 8 of row 32. Points outside
    // the frame are not caught and would index past the pixels.
    const size_t i = size_t((int((y + 8) * 4) * kSize + int((x + 8) * 4)) * 4);
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
  TKRTParticleFXRenderer* renderer = nullptr;
};

TEST_F(SpriteDrawing, AspectRatioShapesTheQuads) {
  QuarterSprites m(false);
  m.SetRenderer(renderer);
  m.ParticleSize = 4;
  // Without life stages no stage's colour or size scale can bear on the quad that is measured.
  m.LifeColors().Clear();
  m.CreateParticle();
  const std::vector<int> square = Bounds(Frame());
  m.SetAspectRatio(4);
  const std::vector<int> wide = Bounds(Frame());
  const int squareW = square[2] - square[0], squareH = square[3] - square[1];
  const int wideW = wide[2] - wide[0], wideH = wide[3] - wide[1];
  EXPECT_NEAR(squareW, 23, 2);
  EXPECT_NEAR(wideW, 2 * squareW, 2);
  EXPECT_NEAR(wideH, squareH / 2, 2);
  // The setter clamps to 0.001 .. 1000, which keeps zero out of any division by the ratio.
  m.SetAspectRatio(0);
  EXPECT_FLOAT_EQ(m.AspectRatio(), 0.001f);
  m.SetAspectRatio(1e6f);
  EXPECT_FLOAT_EQ(m.AspectRatio(), 1000);
  m.SetRenderer(nullptr);
}

TEST_F(SpriteDrawing, FourSpritesCycleByIdAndTexelsComeUnmodulated) {
  QuarterSprites m(true);
  m.SetRenderer(renderer);
  m.ParticleSize = 2;
  m.LifeColors().Clear();
  // A current colour left over from other drawing must not tint the sprites. If it did, a red
  // texel would come out as 0.2 * 255 = 51 instead of 255.
  glColor4f(0.2f, 0.2f, 0.2f, 1);
  // The centres lie 3 units apart while a quad of size 2 is about 2.83 wide, so the quads do not
  // overlap. The fifth particle has ID 4 and wraps round to quarter 0, red again.
  for (int i = 0; i < 5; ++i) m.CreateParticle()->Position = {-6 + 3.0f * float(i), 0, 0};
  const std::vector<uint8_t> pixels = Frame();
  const std::vector<std::vector<int>> expected{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {255, 0, 0}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ColorAt(pixels, -6 + 3.0f * float(i), 0), expected[size_t(i)]) << i;
  // Five particles share one texture, so the painter ran once.
  EXPECT_EQ(m.paints, 1);

  // Modulated by the inner colour instead.
  m.SetColorMode(TSpriteColorMode::scmInner);
  // White times 0.5 is 127.5, hence 128 with a little room for rounding.
  m.ColorInner = {0.5f, 0.5f, 0.5f, 1};
  const std::vector<int> half = ColorAt(Frame(), 3, 0);  // particle 3: white
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(half[size_t(k)], 128, 2);
  m.SetRenderer(nullptr);
}

// Calls the manager's frame and batch methods by hand, in the order a renderer must keep:
// PrepareFrame, BeginBatch, EndBatch, FinishFrame. GL is read between them to see the state inside
// the batch.
TEST_F(SpriteDrawing, FogAndDepthTestComeBackAfterTheBatch) {
  QuarterSprites m(false);
  m.SetRenderer(renderer);
  m.NoFog = true;
  m.ZTest = false;
  // Fog is switched on through the cache so that the cache and GL agree at the start; the end of
  // the test checks both of them.
  buffer.StateCache.EnableState(TKRTGLState::Fog);
  glEnable(GL_DEPTH_TEST);
  // The batch changes FogDisableCount, so it works on a copy and the fixture's context keeps its
  // own count.
  TRenderContextInfo local = ctx;
  m.PrepareFrame(local);
  m.BeginBatch(local);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  // The count is 1 while the batch holds fog off and must return to 0, or later drawing with this
  // context would still take fog as disabled.
  EXPECT_EQ(local.FogDisableCount, 1);
  m.EndBatch(local);
  m.FinishFrame(local);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  EXPECT_TRUE(buffer.StateCache.StateEnabled(TKRTGLState::Fog));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(local.FogDisableCount, 0);
  buffer.StateCache.DisableState(TKRTGLState::Fog);
  glDisable(GL_DEPTH_TEST);
  m.SetRenderer(nullptr);
}

TEST_F(SpriteDrawing, SharedSpritesDrawTheOthersTextureAndLayout) {
  // The sharer's own image would be plain white with one sprite to the texture, so red and green
  // on the frame can come from the owner alone.
  QuarterSprites owner(true), sharer(false);
  sharer.LifeColors().Clear();
  sharer.ParticleSize = 2;
  EXPECT_TRUE(sharer.SetShareSprites(&owner));
  EXPECT_EQ(sharer.EffectiveSpritesPerTexture(), TSpritesPerTexture::sptFour);
  sharer.SetRenderer(renderer);
  // The two particles get IDs 0 and 1, which address the red and green quarters of the owner's
  // texture.
  sharer.CreateParticle()->Position = {-3, 0, 0};
  sharer.CreateParticle()->Position = {3, 0, 0};
  const std::vector<uint8_t> pixels = Frame();
  EXPECT_EQ(ColorAt(pixels, -3, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(ColorAt(pixels, 3, 0), (std::vector<int>{0, 255, 0}));
  // The owner was never given a renderer, yet its texture is painted when the sharer draws, and
  // the sharer's own painter is not called.
  EXPECT_EQ(owner.paints, 1);
  EXPECT_EQ(sharer.paints, 0);
  EXPECT_NE(owner.SpriteTextureName(), 0u);

  // A chain that leads back is refused.
  QuarterSprites third(false);
  EXPECT_TRUE(third.SetShareSprites(&sharer));
  // third leads to sharer and sharer to owner, so this link would close a ring and a search for
  // the texture's owner would never end. The refusal leaves the owner's link null.
  EXPECT_FALSE(owner.SetShareSprites(&third));
  EXPECT_EQ(owner.ShareSprites(), nullptr);
  EXPECT_FALSE(owner.SetShareSprites(&owner));
  sharer.SetRenderer(nullptr);
}

TEST_F(SpriteDrawing, PerlinImageIsLuminanceAlphaAndPaintedOnce) {
  TKRTPerlinPFXManager m;
  // The setting is an exponent: 4 makes an image 2^4 = 16 texels wide, the width read back from GL
  // below.
  m.SetTexMapSize(4);
  m.SetRenderer(renderer);
  m.CreateParticle();
  Frame();
  const uint32_t name = m.SpriteTextureName();
  ASSERT_NE(name, 0u);
  glBindTexture(GL_TEXTURE_2D, name);
  GLint format = 0, width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(format, GL_LUMINANCE_ALPHA);
  EXPECT_EQ(width, 16);
  Frame();
  // A second frame must reuse the texture object; a new name would mean it is built again each
  // frame.
  EXPECT_EQ(m.SpriteTextureName(), name);
  m.SetSpritesPerTexture(TSpritesPerTexture::sptOne);
  EXPECT_EQ(m.SpriteTextureName(), 0u);  // released, painted at the next bind
  Frame();
  EXPECT_NE(m.SpriteTextureName(), 0u);
  m.SetRenderer(nullptr);
}

// The bytes of a Perlin image.
std::vector<uint8_t> Paint(TKRTPerlinPFXManager& m) {
  // Calls the painter directly, without GL. The format starts as GL_RGBA so the check proves the
  // painter set it, and the bytes are copied out because the bitmap goes at the return.
  TKRTBitmap32 bitmap;
  uint32_t format = GL_RGBA;
  m.PaintSpriteImage(bitmap, format);
  EXPECT_EQ(format, uint32_t(GL_LUMINANCE_ALPHA));
  return std::vector<uint8_t>(bitmap.Data(), bitmap.Data() + bitmap.DataSize());
}

TEST(PerlinImages, SizesSeedsQuartersAndDiscs) {
  TKRTPerlinPFXManager m;
  m.SetTexMapSize(2);
  EXPECT_EQ(m.TexMapSize(), 3);
  m.SetTexMapSize(12);
  EXPECT_EQ(m.TexMapSize(), 9);
  m.SetTexMapSize(5);  // 32 x 32, four 16 x 16 sprites
  m.SetNoiseSeed(17);
  // The painter draws on the shared cosmetic random sequence. Seeding it with a known value shows
  // that painting puts the state back, so images do not disturb other users of the sequence.
  SetCosmeticRandomSeed(555);
  const std::vector<uint8_t> first = Paint(m);
  EXPECT_EQ(CosmeticRandomSeed(), 555u);  // the sequence goes on where it was
  EXPECT_EQ(Paint(m), first);
  TKRTPerlinPFXManager other;
  other.SetTexMapSize(5);
  other.SetNoiseSeed(17);
  EXPECT_EQ(Paint(other), first);
  other.SetNoiseSeed(18);
  EXPECT_NE(Paint(other), first);

  // The four quarters differ; outside each disc all is transparent black.
  auto quarter = [&](int qx, int qy) {
    // Collects the first byte of each pixel of one sprite and checks the surroundings of its disc
    // on the way. Row 2, column 3 of quarter (1, 1) is pixel 18 * 32 + 19 = 595, byte 2380.
    std::vector<uint8_t> q;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        const size_t i = size_t(((qy * 16 + r) * 32 + qx * 16 + c) * 4);
        q.push_back(first[i]);
        // Pixel centres are mapped to -1 .. 1 across the sprite. Column 0 is at -0.9375, so the
        // corner pixel has a squared distance of about 1.76 and lies outside, while column 0 of
        // row 8 has 0.88 and lies inside.
        const float dx = (c + 0.5f - 8) / 8, dy = (r + 0.5f - 8) / 8;
        if (dx * dx + dy * dy >= 1) {
          for (int k = 0; k < 4; ++k) EXPECT_EQ(first[i + size_t(k)], 0);
        }
      }
    return q;
  };
  const auto q0 = quarter(0, 0), q1 = quarter(1, 0), q2 = quarter(0, 1), q3 = quarter(1, 1);
  EXPECT_NE(q0, q1);
  EXPECT_NE(q0, q2);
  EXPECT_NE(q0, q3);
  EXPECT_NE(q1, q2);
}

TEST(PerlinImages, AmplitudeSmoothnessAndGamma) {
  TKRTPerlinPFXManager m;
  m.SetTexMapSize(4);
  m.SetSpritesPerTexture(TSpritesPerTexture::sptOne);
  // Amplitude 0 takes the noise away, which leaves full luminance and an alpha that depends on the
  // distance from the centre alone.
  m.SetNoiseAmplitude(0);
  const std::vector<uint8_t> plain = Paint(m);
  m.SetSmoothness(2);
  const std::vector<uint8_t> smooth = Paint(m);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      const size_t i = size_t((r * 16 + c) * 4);
      const float dx = (c + 0.5f - 8) / 8, dy = (r + 0.5f - 8) / 8;
      // Row 8, column 11 has d of about 0.442: alpha is int(0.558 * 255) = 142 with smoothness 1,
      // and int(0.558 squared * 255) = 79 with smoothness 2.
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d >= 1) continue;
      EXPECT_EQ(plain[i], 255);
      EXPECT_EQ(plain[i + 3], int((1 - d) * 255));
      EXPECT_EQ(smooth[i + 3], int(std::pow(1 - d, 2.0f) * 255));
    }
  m.SetSmoothness(1);
  m.SetNoiseAmplitude(100);
  const std::vector<uint8_t> noisy = Paint(m);
  m.SetGamma(2);
  const std::vector<uint8_t> gamma = Paint(m);
  // Counts the texels that were really compared, so the loop cannot pass by skipping everything.
  // Luminance 0 and 255 are left out because gamma does not move them or they may be clipped.
  int compared = 0;
  for (size_t i = 0; i < noisy.size(); i += 4)
    if (noisy[i + 3] > 0 && noisy[i] > 0 && noisy[i] < 255) {
      // Gamma 2 takes the square root of the luminance: 64 becomes about 128. The tolerance covers
      // the rounding already present in the noisy byte.
      EXPECT_NEAR(gamma[i], 255 * std::sqrt(noisy[i] / 255.0), 2.5) << i;
      ++compared;
    }
  EXPECT_GT(compared, 50);
}

TEST(PerlinFiles, KeysThroughTheSettersAndStagesAppended) {
  TKRTPerlinPFXManager m;
  m.LifeColors().Clear();  // as the effect collection makes it
  test::TFxTreeDoc doc(
      "section.begin\n"
      "   TexMapSize = 20\n   Smoothness = 0\n   Gamma = 50\n   NoiseAmplitude = 300\n"
      "   ColorMode = SCMFADE\n   SpritesPerTexture = sptTwo\n   BlendingMode = bmTransparency\n"
      "   AspectRatio = 0\n   Friction = 0.5\n"
      "   Acceleration : struct.begin\n      Y = 0.3\n   struct.end\n"
      "   LifeColors : struct.begin\n"
      "      [0] : struct.begin\n         LifeTime = 1\n"
      "         ColorInner : struct.begin\n            Red = 0.5\n            Alpha = 1\n         struct.end\n"
      "      struct.end\n"
      "      [1] : struct.begin\n         LifeTime = 4\n         SizeScale = 3\n      struct.end\n"
      "   struct.end\n"
      "section.end\n");
  // Loading goes through the clamping setters, so out-of-range numbers arrive as limits: 20
  // becomes 9, 0 becomes 0.001, 50 becomes 10 and 300 becomes 100. Value names match in any case,
  // as SCMFADE shows.
  ASSERT_TRUE(m.LoadFromParserStruct(doc.Root()));
  EXPECT_EQ(m.TexMapSize(), 9);
  EXPECT_FLOAT_EQ(m.Smoothness(), 0.001f);
  EXPECT_FLOAT_EQ(m.Gamma(), 10);
  EXPECT_EQ(m.NoiseAmplitude(), 100);
  EXPECT_EQ(m.ColorMode(), TSpriteColorMode::scmFade);
  EXPECT_EQ(m.SpritesPerTexture(), TSpritesPerTexture::sptFour);  // not a value name: kept
  EXPECT_EQ(m.BlendingMode, bmTransparency);
  EXPECT_FLOAT_EQ(m.AspectRatio(), 0.001f);
  EXPECT_EQ(m.Friction, 0.5f);
  EXPECT_EQ(m.Acceleration.y, 0.3f);
  ASSERT_EQ(m.LifeColors().Count(), 2);
  EXPECT_EQ(m.LifeColors().Stage(0)->ColorInner.x, 0.5f);
  EXPECT_EQ(m.LifeColors().Stage(1)->SizeScale(), 3);
  EXPECT_EQ(m.NoiseScale(), 100);  // missing: kept

  // Written keys read back into a fresh manager (stages appended to none).
  TKRTParserEx out;
  TKRTParserStruct* node = out.AddSection();
  ASSERT_TRUE(m.SaveToParserStruct(node));
  TKRTPerlinPFXManager read;
  read.LifeColors().Clear();
  ASSERT_TRUE(read.LoadFromParserStruct(node));
  // The loader adds stages to those already there, so the count is 2 only because the list was
  // emptied first.
  EXPECT_EQ(read.LifeColors().Count(), 2);
  EXPECT_EQ(read.LifeColors().Stage(1)->LifeTime(), 4);
  EXPECT_EQ(read.TexMapSize(), 9);
  EXPECT_EQ(read.BlendingMode, bmTransparency);
  EXPECT_EQ(read.ColorMode(), TSpriteColorMode::scmFade);
}

}  // namespace
