#include "render/images/bitmap32.h"

#include <gtest/gtest.h>

#include "../gl_fixture.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"

namespace engine {
namespace {

void Fill(TKRTBitmap32& b, int w, int h, uint8_t r, uint8_t g, uint8_t bl, uint8_t a) {
  b.SetWidth(w);
  b.SetHeight(h);
  for (int i = 0; i < b.DataSize(); i += 4) {
    uint8_t* p = b.Data() + i;
    p[0] = r, p[1] = g, p[2] = bl, p[3] = a;
  }
}

TEST(Bitmap32, SizesAndBitmapRows) {
  TKRTBitmap32 b;
  EXPECT_TRUE(b.IsEmpty());
  b.SetWidth(257);
  EXPECT_EQ(b.Width(), 260);
  b.SetWidth(256);
  EXPECT_EQ(b.Width(), 256);

  // 3 x 2, 24-bit, top row red, bottom row green: stretched to 4 x 2, the
  // bottom row becomes row 0.
  TBitmapPixels bmp;
  bmp.Width = 3, bmp.Height = 2, bmp.BitsPerPixel = 24;
  bmp.Pixels = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0};
  b.AssignBitmap(bmp);
  ASSERT_EQ(b.Width(), 4);
  ASSERT_EQ(b.Height(), 2);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(b.RowStart(0)[x * 4 + 1], 255) << x;  // green
    EXPECT_EQ(b.RowStart(1)[x * 4 + 0], 255) << x;  // red
    EXPECT_EQ(b.RowStart(1)[x * 4 + 3], 255) << x;  // 24-bit rows get alpha 255
  }
  b.TopDownFromBitmap = true;
  b.AssignBitmap(bmp);
  EXPECT_EQ(b.RowStart(0)[0], 255);

  // One 32-bit row keeps its alpha; ToBitmap gives the rows back.
  TBitmapPixels one;
  one.Width = 4, one.Height = 1;
  one.Pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  b.AssignBitmap(one);
  EXPECT_EQ(b.Data()[0], 3);
  EXPECT_EQ(b.Data()[3], 4);
  EXPECT_EQ(b.ToBitmap().Pixels, one.Pixels);
  bmp.Pixels.resize(5);  // shorter than its size says
  EXPECT_THROW(b.AssignBitmap(bmp), EConvertError);
  b.Assign(nullptr);
  EXPECT_TRUE(b.IsEmpty());
}

TEST(Bitmap32, PixelPassesMatchHandComputedValues) {
  TKRTBitmap32 b;
  Fill(b, 4, 4, 64, 200, 5, 77);
  b.Gamma(2);  // exponent 0.5
  EXPECT_EQ(b.Data()[0], 128);
  EXPECT_EQ(b.Data()[1], 226);
  EXPECT_EQ(b.Data()[3], 77);
  Fill(b, 4, 4, 64, 200, 5, 77);
  b.Gamma(0.05f);  // below 0.1: exponent 10
  EXPECT_EQ(b.Data()[1], 22);
  EXPECT_EQ(b.Data()[0], 0);
  Fill(b, 4, 4, 100, 200, 5, 77);
  b.Brightness(1.5f);
  EXPECT_EQ(b.Data()[0], 150);
  EXPECT_EQ(b.Data()[1], 255);
  EXPECT_EQ(b.Data()[2], 8);  // 7.5 rounds to even
  EXPECT_EQ(b.Data()[3], 77);

  Fill(b, 4, 1, 30, 60, 90, 0);
  b.SetAlphaFromIntensity();
  EXPECT_EQ(b.Data()[3], 60);
  b.SetAlphaFromIntensitySqrt();
  EXPECT_EQ(b.Data()[3], 124);  // round(sqrt(60 / 255) * 255)
  b.InvertAlpha();
  EXPECT_EQ(b.Data()[3], 131);
  b.Data()[4] = 31;
  b.SetAlphaTransparentColor(0x5A3C1E);  // $BBGGRR = 30, 60, 90
  EXPECT_EQ(b.Data()[3], 0);
  EXPECT_EQ(b.Data()[7], 255);
}

TEST(Bitmap32, NormalMaps) {
  TKRTBitmap32 b;
  Fill(b, 8, 8, 0, 90, 0, 0);
  b.GrayScaleToNormalMap(3, true, true);
  for (int i = 0; i < b.DataSize(); i += 4) {
    ASSERT_EQ(b.Data()[i], 128);
    ASSERT_EQ(b.Data()[i + 1], 128);
    ASSERT_EQ(b.Data()[i + 2], 255);
    ASSERT_EQ(b.Data()[i + 3], 255);
  }
  // A ramp along x (G = 10 x), no wrapping, scale 1.
  Fill(b, 4, 2, 0, 0, 0, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) b.RowStart(y)[x * 4 + 1] = uint8_t(10 * x);
  b.GrayScaleToNormalMap(1, false, false);
  struct Case {
    int x;
    uint8_t r, g, bl;
  } cases[] = {{0, 2, 128, 141}, {1, 1, 128, 134}, {3, 2, 128, 141}};
  for (const Case& c : cases) {
    const uint8_t* p = b.RowStart(1) + c.x * 4;
    EXPECT_EQ(p[0], c.r) << c.x;
    EXPECT_EQ(p[1], c.g) << c.x;
    EXPECT_EQ(p[2], c.bl) << c.x;
  }
}

// Large images look normals up in a table; the result is the same as
// computing them: a tiled, wrapped image repeats the normals of its tile.
TEST(Bitmap32, LargeNormalMapsMatchSmallOnes) {
  TKRTBitmap32 tile, big;
  Fill(tile, 4, 4, 0, 0, 0, 0);
  Fill(big, 512, 512, 0, 0, 0, 0);
  const uint8_t heights[16] = {0, 255, 7, 90, 200, 3, 128, 64, 33, 250, 1, 180, 77, 12, 240, 5};
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) big.RowStart(y)[x * 4 + 1] = heights[(y % 4) * 4 + x % 4];
  for (int i = 0; i < 16; ++i) tile.Data()[i * 4 + 1] = heights[i];
  tile.GrayScaleToNormalMap(2.5f, true, true);
  big.GrayScaleToNormalMap(2.5f, true, true);
  for (int y = 0; y < 512; y += 37)
    for (int x = 0; x < 512; x += 13)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(big.RowStart(y)[x * 4 + c], tile.RowStart(y % 4)[(x % 4) * 4 + c]) << x << "," << y;
}

class Bitmap32GL : public test::GLTest {};

TEST_F(Bitmap32GL, UploadsAtPowerOfTwoSizes) {
  MakeContext();
  // Blue with a red block around the centre.
  TKRTBitmap32 b;
  Fill(b, 300, 200, 0, 0, 255, 255);
  for (int y = 70; y < 130; ++y)
    for (int x = 100; x < 200; ++x) b.RowStart(y)[x * 4] = 255, b.RowStart(y)[x * 4 + 2] = 0;
  TKRTTextureHandle tex;
  tex.Allocate();
  glBindTexture(GL_TEXTURE_2D, tex.Name());
  int32_t w = 0, h = 0;
  b.RegisterAsOpenGLTexture(GL_TEXTURE_2D, miLinear, GL_RGBA8, w, h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 256);
  GLint gw = 0, gh = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &gw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &gh);
  EXPECT_EQ(gw, 512);
  EXPECT_EQ(gh, 256);
  std::vector<uint8_t> texels(512 * 256 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  const uint8_t* centre = &texels[(128 * 512 + 256) * 4];
  EXPECT_EQ(centre[0], 255);
  EXPECT_EQ(centre[2], 0);
  EXPECT_EQ(texels[2], 255);  // a corner stays blue

  // A power-of-two buffer goes up as it is; mipmapped filters make levels.
  TKRTBitmap32 square;
  Fill(square, 64, 64, 10, 20, 30, 40);
  square.RegisterAsOpenGLTexture(GL_TEXTURE_2D, miLinearMipmapLinear, GL_RGBA8, w, h);
  EXPECT_EQ(w, 64);
  std::vector<uint8_t> level1(32 * 32 * 4);
  glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
  EXPECT_EQ(level1[1], 20);
  EXPECT_EQ(level1[3], 40);

  // Non-square images get their levels too, down to one texel on the short side.
  TKRTBitmap32 wide;
  Fill(wide, 256, 128, 10, 20, 30, 40);
  wide.RegisterAsOpenGLTexture(GL_TEXTURE_2D, miLinearMipmapLinear, GL_RGBA8, w, h);
  GLint lw = 0, lh = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 7, GL_TEXTURE_WIDTH, &lw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 7, GL_TEXTURE_HEIGHT, &lh);
  EXPECT_EQ(lw, 2);
  EXPECT_EQ(lh, 1);
  uint8_t last[2 * 4] = {};
  glGetTexImage(GL_TEXTURE_2D, 7, GL_RGBA, GL_UNSIGNED_BYTE, last);
  EXPECT_EQ(last[2], 30);

  // The frame buffer reads back into a buffer.
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  TKRTBitmap32 shot;
  shot.ReadPixels(0, 0, 30, 10);
  EXPECT_EQ(shot.Width(), 28);
  EXPECT_EQ(shot.Height(), 10);
  EXPECT_EQ(shot.Data()[1], 255);
}

}  // namespace
}  // namespace engine
