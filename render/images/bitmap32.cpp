/*
 * Turns BGR and BGRA bitmaps into an RGBA byte buffer and back, runs per-pixel passes on that
 * buffer and uploads it as an OpenGL texture. The setters, bitmap assignment and frame-buffer
 * reads settle width_ and height_ first and then call Realloc, so that data_ holds width * height
 * * 4 bytes when a pass runs. The alpha and colour passes change pixels in place through
 * ForEachPixel, while the normal-map pass needs its neighbours unmodified and writes to a second
 * buffer. An upload leaves the buffer as it is and scales into a temporary when the texture size
 * differs.
 */
#include "render/images/bitmap32.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/maths/scalar.h"
#include "render/context/opengl.h"

namespace engine {

namespace {

// These formats take the storage-only path in RegisterAsOpenGLTexture, which does not send the
// byte pixels.
bool IsFloatFormat(GLint format) {
  return format == GL_RGBA32F_ARB || format == GL_RGBA16F_ARB || format == GL_FLOAT_RGBA16_NV ||
         format == GL_FLOAT_RGBA32_NV;
}

// Round(sqrt(i / 255) * 255), built once.
const uint8_t* SqrtTable() {
  // Filled on the first call and kept until the program ends, so the returned pointer stays valid.
  // Intensity 64 gives sqrt(64 / 255) * 255, about 127.7, stored as 128.
  static const auto table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = uint8_t(FloatRound(float(std::sqrt(i / 255.0) * 255)));
    return t;
  }();
  return table.data();
}

}  // namespace

// The two blocks must not share a start: the four bytes written for the first pixel would
// overwrite the second pixel's blue before it is read.
void ConvertBGRToRGBA(const uint8_t* source, uint8_t* destination, int32_t pixelCount) {
  for (int32_t i = 0; i < pixelCount; ++i) {
    destination[0] = source[2];
    destination[1] = source[1];
    destination[2] = source[0];
    destination[3] = 255;
    source += 3;
    destination += 4;
  }
}

void ConvertBGRAToRGBA(const uint8_t* source, uint8_t* destination, int32_t pixelCount) {
  for (int32_t i = 0; i < pixelCount; ++i) {
    // Reading all four bytes before writing any is what allows conversion in place. The swap is
    // its own inverse, so ToBitmap uses it for RGBA to BGRA too.
    uint8_t b = source[0], g = source[1], r = source[2], a = source[3];
    destination[0] = r;
    destination[1] = g;
    destination[2] = b;
    destination[3] = a;
    source += 4;
    destination += 4;
  }
}

// Leading bytes survive a resize and added ones are zero. The factors are widened first so that
// the product is not formed in 32 bits.
void TKRTBitmap32::Realloc() { data_.resize(size_t(width_) * size_t(height_) * 4); }

void TKRTBitmap32::SetWidth(int32_t width) {
  if (width < 0) width = 0;
  // A width of 5 becomes (5 & 0xFFFC) + 4 = 8. Rounding comes before the comparison, so asking for
  // 5 again on a buffer 8 wide changes nothing.
  if (width & 3) width = (width & 0xFFFC) + 4;
  if (width == width_) return;
  width_ = width;
  // The bytes stay in one run and are not laid out again, so old pixels land in other columns and
  // rows.
  Realloc();
}

void TKRTBitmap32::SetHeight(int32_t height) {
  if (height < 0) height = 0;
  if (height == height_) return;
  height_ = height;
  Realloc();
}

void TKRTBitmap32::Assign(const TPersistent* source) {
  if (!source) {
    width_ = height_ = 0;
    data_.clear();
    // clear alone would keep the capacity; this asks for the memory back.
    data_.shrink_to_fit();
    return;
  }
  if (auto* other = dynamic_cast<const TKRTBitmap32*>(source)) {
    width_ = other->width_;
    height_ = other->height_;
    data_ = other->data_;
    return;
  }
  TPersistent::Assign(source);
}

void TKRTBitmap32::AssignBitmap(const TBitmapPixels& bitmap) {
  // All checks come before any member changes, so a rejected bitmap leaves the buffer intact. The
  // size check keeps the row reads below inside Pixels.
  if (bitmap.Width <= 0 || bitmap.Height <= 0 || bitmap.Width >= 65536 ||
      (bitmap.BitsPerPixel != 24 && bitmap.BitsPerPixel != 32) ||
      bitmap.Pixels.size() < size_t(bitmap.RowBytes()) * size_t(bitmap.Height))
    throw EConvertError("Cannot assign a bitmap of that format to a TKRTBitmap32");
  const int32_t bpp = bitmap.BitsPerPixel / 8;
  const int32_t w = bitmap.Width;
  // Widths that are not a multiple of 4 are stretched over the next one.
  const int32_t outWidth = (w & 3) ? (w / 4) * 4 + 4 : w;
  width_ = outWidth;
  height_ = bitmap.Height;
  Realloc();
  std::vector<uint8_t> row(size_t(outWidth) * size_t(bpp));
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* src = bitmap.Pixels.data() + size_t(y) * size_t(bitmap.RowBytes());
    if (outWidth != w) {
      // With w = 5 and outWidth = 8, columns 0 to 7 take source pixels 0, 0, 1, 1, 2, 3, 3, 4. The
      // product is 64-bit because x * w can exceed int32_t for wide bitmaps.
      for (int32_t x = 0; x < outWidth; ++x)
        std::memcpy(&row[size_t(x) * bpp], src + size_t(int64_t(x) * w / outWidth) * bpp, bpp);
      src = row.data();
    }
    // In a bitmap 4 rows high, the top row 0 goes to buffer row 3.
    int32_t dstRow = TopDownFromBitmap ? y : height_ - 1 - y;
    if (bpp == 3)
      ConvertBGRToRGBA(src, RowStart(dstRow), outWidth);
    else
      ConvertBGRAToRGBA(src, RowStart(dstRow), outWidth);
  }
}

TBitmapPixels TKRTBitmap32::ToBitmap() const {
  TBitmapPixels b;
  b.Width = width_;
  b.Height = height_;
  b.BitsPerPixel = 32;
  b.Pixels.resize(size_t(DataSize()));
  for (int32_t r = 0; r < height_; ++r) {
    const uint8_t* src = data_.data() + size_t(height_ - 1 - r) * size_t(width_) * 4;
    ConvertBGRAToRGBA(src, b.Pixels.data() + size_t(r) * size_t(width_) * 4, width_);  // swaps R and B
  }
  return b;
}

void TKRTBitmap32::ReadPixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // The clamp precedes the mask, so a reversed rectangle gives 0. A span of 1023 gives 1020.
  width_ = std::max(0, (right - left)) & ~3;
  height_ = std::max(0, bottom - top);
  Realloc();
  if (data_.empty()) return;
  // Rows of 4-byte pixels are already aligned to 4, so GL adds no padding and fills data_ exactly.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, data_.data());
}

template <typename F>
void TKRTBitmap32::ForEachPixel(F f) {
  uint8_t* p = data_.data();
  for (size_t i = 0, n = data_.size() / 4; i < n; ++i, p += 4) f(p);
}

void TKRTBitmap32::SetAlphaFromIntensity() {
  // The sum is an int of at most 765, so the average fits a byte.
  ForEachPixel([](uint8_t* p) { p[3] = uint8_t((p[0] + p[1] + p[2]) / 3); });
}

void TKRTBitmap32::SetAlphaFromIntensitySqrt() {
  const uint8_t* s = SqrtTable();
  ForEachPixel([s](uint8_t* p) { p[3] = s[(p[0] + p[1] + p[2]) / 3]; });
}

void TKRTBitmap32::SetAlphaTransparentColor(uint32_t color) {
  SetAlphaTransparentRGB(color);  // $BBGGRR is the byte order of a stored pixel
}

void TKRTBitmap32::SetAlphaTransparentRGB(uint32_t pixel) {
  // Red is the lowest byte, so 0x0000FF matches pure red; the top byte is ignored.
  const uint8_t r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
  ForEachPixel([=](uint8_t* p) { p[3] = (p[0] == r && p[1] == g && p[2] == b) ? 0 : 255; });
}

void TKRTBitmap32::SetAlphaToValue(uint8_t alpha) {
  ForEachPixel([alpha](uint8_t* p) { p[3] = alpha; });
}

void TKRTBitmap32::InvertAlpha() {
  ForEachPixel([](uint8_t* p) { p[3] = uint8_t(255 - p[3]); });
}

void TKRTBitmap32::Brightness(float factor) {
  if (data_.empty()) return;
  uint8_t t[256];
  // Products above 255 are held there: with factor 1.5, 100 becomes 150 and 200 becomes 255.
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(std::min<int32_t>(255, FloatRound(float(i) * factor)));
  ForEachPixel([&t](uint8_t* p) {
    p[0] = t[p[0]];
    p[1] = t[p[1]];
    p[2] = t[p[2]];
  });
}

void TKRTBitmap32::Gamma(float gamma) {
  if (data_.empty()) return;
  // Below 0.1 the exponent is fixed at 10, which also avoids dividing by zero. Gamma 2 gives
  // exponent 0.5, which lifts 64 to 128.
  double e = gamma < 0.1f ? 10.0 : 1.0 / double(gamma);
  uint8_t t[256];
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(FloatRound(float(std::pow(i / 255.0, e) * 255)));
  ForEachPixel([&t](uint8_t* p) {
    p[0] = t[p[0]];
    p[1] = t[p[1]];
    p[2] = t[p[2]];
  });
}

namespace {

// One normal from the height differences across (di) and along (dj) the
// pixel: the same arithmetic whether computed per pixel or into a table.
inline void NormalTexel(int di, int dj, float scale, uint8_t* p) {
  float dx = scale * float(di), dy = scale * float(dj);
  // Scales the vector (dx, dy, 1) to length 127; adding 128 then makes each part a byte. Equal
  // heights give (128, 128, 255); di = 1, dj = 0 at scale 1 gives (218, 128, 218).
  float l = 127.0f / std::sqrt(dx * dx + dy * dy + 1);
  p[0] = uint8_t(FloatRound(FloatClamp(dx * l, -128, 127) + 128));
  p[1] = uint8_t(FloatRound(FloatClamp(dy * l, -128, 127) + 128));
  p[2] = uint8_t(FloatRound(FloatClamp(l, -128, 127) + 128));
}

// Every normal for differences -255..255 in both directions, for large images.
std::vector<uint8_t> NormalTable(float scale) {
  // Each difference has 511 values, and adding 255 makes it an index from 0. The lookup in
  // GrayScaleToNormalMap must use the same index formula.
  std::vector<uint8_t> table(511 * 511 * 4);
  for (int di = -255; di <= 255; ++di)
    for (int dj = -255; dj <= 255; ++dj) NormalTexel(di, dj, scale, &table[((di + 255) * 511 + dj + 255) * 4]);
  return table;
}

// The neighbours of i in 0..n-1: wrapped around (n a power of two) or
// held at the edges.
inline void Neighbours(int32_t i, int32_t n, bool wrap, int32_t& prev, int32_t& next) {
  if (wrap) {
    // With n = 8, the index before 0 is -1 & 7 = 7 and the one after 7 is 8 & 7 = 0.
    prev = (i - 1) & (n - 1);
    next = (i + 1) & (n - 1);
  } else {
    prev = i > 0 ? i - 1 : i;
    next = i < n - 1 ? i + 1 : i;
  }
}

}  // namespace

void TKRTBitmap32::GrayScaleToNormalMap(float scale, bool wrapX, bool wrapY) {
  if (data_.empty()) return;
  // Normals go to a separate buffer because later pixels still need the original heights of
  // earlier ones.
  std::vector<uint8_t> result(data_.size());
  const int32_t w = width_, h = height_;
  // Past a table's size, looking normals up is cheaper than computing them.
  std::vector<uint8_t> table;
  if (int64_t(w) * h >= 511 * 511) table = NormalTable(scale);
  const uint8_t* g = data_.data() + 1;  // green bytes, 4 apart
  for (int32_t y = 0; y < h; ++y) {
    int32_t prev, next;
    Neighbours(y, h, wrapY, prev, next);
    const uint8_t* row = g + size_t(y) * w * 4;
    const uint8_t* up = g + size_t(prev) * w * 4;
    const uint8_t* down = g + size_t(next) * w * 4;
    uint8_t* out = &result[size_t(y) * w * 4];
    for (int32_t x = 0; x < w; ++x, out += 4) {
      int32_t left, right;
      Neighbours(x, w, wrapX, left, right);
      // Heights rising to the right give a negative di, so the normal leans left, away from the
      // slope.
      int di = int(row[left * 4]) - int(row[right * 4]);
      int dj = int(up[x * 4]) - int(down[x * 4]);
      if (table.empty()) {
        NormalTexel(di, dj, scale, out);
      } else {
        const uint8_t* t = &table[((di + 255) * 511 + dj + 255) * 4];
        out[0] = t[0], out[1] = t[1], out[2] = t[2];
      }
      out[3] = 255;
    }
  }
  data_.swap(result);
}

void TKRTBitmap32::RegisterAsOpenGLTexture(GLenum target, TGLMinFilter minFilter, GLint internalFormat,
                                           int32_t& textureWidth, int32_t& textureHeight) {
  // An empty buffer leaves the caller's textureWidth and textureHeight untouched.
  if (DataSize() == 0) return;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  int32_t w = NextPowerOfTwo(width_), h = NextPowerOfTwo(height_);
  // A limit still at 0 after the query is not applied. A 640 x 480 image becomes 1024 x 512 if the
  // limit allows.
  if (maxSize > 0) w = std::min(w, maxSize), h = std::min(h, maxSize);
  textureWidth = w;
  textureHeight = h;
  if (IsFloatFormat(internalFormat)) {
    glTexImage2D(target, 0, internalFormat, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    return;
  }
  // gluScaleImage reads with the unpack alignment and writes with the pack alignment, so both must
  // suit tightly packed rows.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  std::vector<uint8_t> scaled;
  const uint8_t* pixels = data_.data();
  if (w != width_ || h != height_) {
    scaled.resize(size_t(w) * size_t(h) * 4);
    gluScaleImage(GL_RGBA, width_, height_, GL_UNSIGNED_BYTE, data_.data(), w, h, GL_UNSIGNED_BYTE, scaled.data());
    pixels = scaled.data();
  }
  if (minFilter == miNearest || minFilter == miLinear) {
    glTexImage2D(target, 0, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  } else if (GLCaps.SGIS_generate_mipmap && target == GL_TEXTURE_2D) {
    // Must be set before the upload, since loading the base level is what triggers generation of
    // the smaller ones.
    glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, 1);
    glTexImage2D(target, 0, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  } else {
    gluBuild2DMipmaps(target, internalFormat, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
}

void TKRTBitmap32::RegisterAsOpenGLTexture(GLenum target, TGLMinFilter minFilter, GLint internalFormat) {
  int32_t w = 0, h = 0;
  RegisterAsOpenGLTexture(target, minFilter, internalFormat, w, h);
}

}  // namespace engine
