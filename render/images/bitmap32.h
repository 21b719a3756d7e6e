// The RGBA pixel buffer through which every texture image reaches OpenGL:
// image readers fill it, textures run their alpha, brightness, gamma and
// normal-map passes on it and upload it, and the scene buffer reads the
// frame buffer into it for screenshots.
//
// Pixels are 4 bytes, red, green, blue, alpha; rows of Width pixels, row 0
// first. Width is always a multiple of 4 (and below 65536). A buffer filled
// from a bitmap holds the bitmap's bottom row as row 0 (the order OpenGL
// takes texture rows in) unless TopDownFromBitmap is set.
#pragma once

#include <cstdint>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/texthelpers.h"
#include "render/context/gltypes.h"

namespace engine {

// A bitmap as the window system hands it over: 24-bit BGR or 32-bit BGRA
// pixels, top row first, rows packed without padding.
struct TBitmapPixels {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 32;  // 24 or 32
  std::vector<uint8_t> Pixels;
  int32_t RowBytes() const { return Width * (BitsPerPixel / 8); }
};

class TKRTBitmap32 : public TPersistent {
 public:
  ENGINE_CLASS(TKRTBitmap32)
  TKRTBitmap32() = default;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t DataSize() const { return width_ * height_ * 4; }
  uint8_t* Data() { return data_.empty() ? nullptr : data_.data(); }
  const uint8_t* Data() const { return data_.empty() ? nullptr : data_.data(); }
  // A width that is not a multiple of 4 is rounded up to the next one.
  // Bytes that still fit are kept.
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  uint8_t* RowStart(int32_t row) { return data_.data() + size_t(row) * size_t(width_) * 4; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }
  bool TopDownFromBitmap = false;

  // nullptr empties the buffer; another buffer is copied.
  void Assign(const TPersistent* source) override;
  // From a bitmap: 24-bit rows get alpha 255, 32-bit rows keep theirs. A
  // width that is not a multiple of 4 is stretched over the next multiple.
  void AssignBitmap(const TBitmapPixels& bitmap);
  // A 32-bit bitmap: buffer row Height-1-r becomes bitmap row r, BGRA.
  TBitmapPixels ToBitmap() const;
  // The frame buffer from (0, 0), (right - left) rounded down to a multiple
  // of 4 wide and (bottom - top) high.
  void ReadPixels(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // Alpha passes.
  void SetAlphaFromIntensity();
  void SetAlphaFromIntensitySqrt();
  // Alpha 0 where the pixel's RGB equals the Windows colour value ($BBGGRR).
  void SetAlphaTransparentColor(uint32_t color);
  // The same with the low 24 bits of a pixel as stored in Data.
  void SetAlphaTransparentRGB(uint32_t pixel);
  void SetAlphaToValue(uint8_t alpha);
  void InvertAlpha();
  // Colour passes through 256-entry tables; alpha untouched.
  void Brightness(float factor);
  void Gamma(float gamma);
  // The green byte read as height; wrapping assumes power-of-two sizes.
  void GrayScaleToNormalMap(float scale, bool wrapX, bool wrapY);

  // Uploads to the bound texture of target at the next powers of two (cut
  // to GL_MAX_TEXTURE_SIZE), scaling with GLU when the size differs; float
  // formats get storage only. Mipmapped filters generate the mipmaps.
  void RegisterAsOpenGLTexture(GLenum target, TGLMinFilter minFilter, GLint internalFormat, int32_t& textureWidth,
                               int32_t& textureHeight);
  void RegisterAsOpenGLTexture(GLenum target, TGLMinFilter minFilter, GLint internalFormat);

 private:
  void Realloc();
  template <typename F>
  void ForEachPixel(F f);
  int32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> data_;
};

// 3-byte BGR pixels to 4-byte RGBA with alpha 255; never reads past the source.
void ConvertBGRToRGBA(const uint8_t* source, uint8_t* destination, int32_t pixelCount);
// 4-byte BGRA to RGBA; source and destination may be the same block.
void ConvertBGRAToRGBA(const uint8_t* source, uint8_t* destination, int32_t pixelCount);

}  // namespace engine
