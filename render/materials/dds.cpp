/*
 * Reads an S3TC-compressed DDS picture and hands it to OpenGL. LoadFromStream checks the 128-byte
 * header, fixes format and size, then keeps the still compressed bytes in Data. UploadTexture
 * either sends those bytes level by level or, without driver support, expands the top level
 * through the DXT decoders and registers it as an ordinary bitmap. Loading must come first, and an
 * upload empties Data, so a second upload does nothing until the next load. The three decoders
 * share one block walker and one colour decoder, differing only in block size and alpha.
 */
#include "render/materials/dds.h"

#include <algorithm>
#include <cstring>

#include "base/files/bytes.h"
#include "base/files/fileio.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "render/images/bitmap32.h"
#include "render/materials/graphicformats.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"

namespace engine {

namespace {

// The query runs only with a current context; size stays 0 otherwise, and the fallback then
// applies.
int32_t MaxSide() {
  GLint size = 0;
  if (GLGetCurrentContext()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size > 0 ? size : 16384;
}

// The four BGRA colours of a colour block.
void BlockColors(const uint8_t* b, bool dxt1, uint8_t colors[4][4]) {
  // Both end colours are little-endian 5-6-5 words. They are kept whole because their numeric
  // order, not just their colours, selects the DXT1 palette below.
  uint16_t v0 = uint16_t(b[0] | (b[1] << 8)), v1 = uint16_t(b[2] | (b[3] << 8));
  auto expand = [](uint16_t v, uint8_t* c) {
    // Scaling by 8 or 4 fills the byte, so a full 5-bit channel gives 31 * 8 = 248 and a full
    // 6-bit one 63 * 4 = 252.
    c[0] = uint8_t((v & 31) * 8);
    c[1] = uint8_t(((v >> 5) & 63) * 4);
    c[2] = uint8_t(((v >> 11) & 31) * 8);
    c[3] = 255;
  };
  expand(v0, colors[0]);
  expand(v1, colors[1]);
  for (int k = 0; k < 3; ++k) {
    int c0 = colors[0][k], c1 = colors[1][k];
    // In DXT1, v0 <= v1 selects the palette with one midpoint and a transparent entry 3. DXT3 and
    // DXT5 pass dxt1 false and get two blends at thirds whatever the order: ends 248 and 0 give
    // 165 and 83.
    if (dxt1 && v0 <= v1)
      colors[2][k] = uint8_t((c0 + c1) / 2);
    else
      colors[2][k] = uint8_t((2 * c0 + c1 + 1) / 3);
    colors[3][k] = uint8_t((c0 + 2 * c1 + 1) / 3);
  }
  colors[2][3] = 255;
  colors[3][3] = dxt1 && v0 <= v1 ? 0 : 255;
}

// Runs f(block bytes, block column, block row) over every block; blocks past
// the data get zero bytes.
template <typename F>
void ForEachBlock(const uint8_t* data, size_t dataSize, size_t blockSize, int32_t width, int32_t height, F f) {
  // Rounding up keeps partial blocks at the right and bottom edges: a width of 5 needs 2 block
  // columns.
  int32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
  // Sixteen bytes serve both block sizes. A zero block decodes to opaque black in DXT1, and to
  // black with alpha 0 in DXT3 and DXT5.
  uint8_t zero[16] = {};
  size_t offset = 0;
  for (int32_t by = 0; by < bh; ++by)
    for (int32_t bx = 0; bx < bw; ++bx, offset += blockSize)
      f(offset + blockSize <= dataSize ? data + offset : zero, bx, by);
}

void PutPixel(uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, const uint8_t* bgra, int alpha) {
  // Edge blocks always decode 16 pixels, so those outside the picture are dropped here; without
  // this they would land in the next row or past the buffer.
  if (x >= width || y >= height) return;
  uint8_t* d = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
  d[0] = bgra[0], d[1] = bgra[1], d[2] = bgra[2];
  // A negative alpha means the format has no separate alpha data, so the palette colour's own
  // alpha is used.
  d[3] = alpha < 0 ? bgra[3] : uint8_t(alpha);
}

void DecodeColorBlock(const uint8_t* b, bool dxt1, const uint8_t alphas[16], uint8_t* pixels, int32_t width,
                      int32_t height, int32_t bx, int32_t by) {
  uint8_t colors[4][4];
  BlockColors(b, dxt1, colors);
  // Two bits per pixel, row by row from the lowest bits: row 1, column 1 is p = 5 and sits in bits
  // 10 and 11.
  uint32_t indices = LoadLE32(b + 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      int p = i * 4 + j;
      PutPixel(pixels, width, height, bx * 4 + j, by * 4 + i, colors[(indices >> (2 * p)) & 3],
               alphas ? alphas[p] : -1);
    }
}

}  // namespace

void DecodeDXT1(const uint8_t* data, size_t dataSize, uint8_t* pixels, int32_t width, int32_t height) {
  ForEachBlock(data, dataSize, 8, width, height, [&](const uint8_t* b, int32_t bx, int32_t by) {
    DecodeColorBlock(b, true, nullptr, pixels, width, height, bx, by);
  });
}

void DecodeDXT3(const uint8_t* data, size_t dataSize, uint8_t* pixels, int32_t width, int32_t height) {
  ForEachBlock(data, dataSize, 16, width, height, [&](const uint8_t* b, int32_t bx, int32_t by) {
    uint8_t alphas[16];
    // Each byte holds two pixels, the low half first. Multiplying by 17 spreads 0..15 over the
    // full byte range: 15 gives 255, 8 gives 136.
    for (int p = 0; p < 16; ++p) alphas[p] = uint8_t(((b[p / 2] >> (4 * (p & 1))) & 15) * 17);
    DecodeColorBlock(b + 8, false, alphas, pixels, width, height, bx, by);
  });
}

void DecodeDXT5(const uint8_t* data, size_t dataSize, uint8_t* pixels, int32_t width, int32_t height) {
  ForEachBlock(data, dataSize, 16, width, height, [&](const uint8_t* b, int32_t bx, int32_t by) {
    int a[8];
    a[0] = b[0], a[1] = b[1];
    // The order of the two end values selects the table. With a[0] larger there are six steps
    // between them: 255 and 0 give 219 for entry 2 and 36 for entry 7. Otherwise there are four
    // steps, and the last two entries are fixed at 0 and 255.
    if (a[1] < a[0]) {
      for (int k = 0; k < 6; ++k) a[2 + k] = ((6 - k) * a[0] + (k + 1) * a[1] + 3) / 7;
    } else {
      for (int k = 0; k < 4; ++k) a[2 + k] = ((4 - k) * a[0] + (k + 1) * a[1] + 2) / 5;
      a[6] = 0, a[7] = 255;
    }
    uint8_t alphas[16];
    for (int half = 0; half < 2; ++half) {
      // The 48 index bits are read as two groups of 24, each covering two pixel rows, so a group
      // fits in 32 bits and no 3-bit index straddles the split.
      const uint8_t* q = b + 2 + 3 * half;
      uint32_t bits = q[0] | (q[1] << 8) | (q[2] << 16);
      for (int p = 0; p < 8; ++p) alphas[half * 8 + p] = uint8_t(a[(bits >> (3 * p)) & 7]);
    }
    DecodeColorBlock(b + 8, false, alphas, pixels, width, height, bx, by);
  });
}

bool IsDDSFileName(const std::string& fileName) { return SameText(ExtractFileExt(fileName), ".dds"); }

void TDDSImage32::LoadFromFile(const std::string& fileName) {
  auto s = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  if (s) LoadFromStream(s.get());
}

// Depends on InternalFormat, Width and Height, so LoadFromStream sets all three before calling it.
// A 5 x 5 DXT1 picture takes 2 * 2 blocks of 8 bytes, 32 in all.
uint32_t TDDSImage32::TopLevelSize() const {
  uint32_t block = InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8 : 16;
  return ((Width + 3) / 4) * ((Height + 3) / 4) * block;
}

void TDDSImage32::LoadFromStream(TStream* stream) {
  if (!stream) return;
  // The old picture is dropped before any check, so a failed load cannot leave its data behind.
  FreeData();
  Width = Height = 0;
  stream->ReadBuffer(Header.data(), 128);
  const uint8_t* h = Header.data();
  if (std::memcmp(h, "DDS ", 4) != 0) throw EDDSException("Invalid DDS file");
  if (!(LoadLE32(h + 108) & 0x1000)) throw EDDSException("Unsupported DDSCAPS settings");
  if (!(LoadLE32(h + 80) & 4))
    throw EDDSException("dds loader supports the loading of compressed formats DXT1, DXT3 and DXT5");
  std::string fourCC(reinterpret_cast<const char*>(h + 84), 4);
  GLenum format;
  uint32_t factor;
  if (fourCC == "DXT1")
    format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, factor = 2;
  else if (fourCC == "DXT3")
    format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, factor = 4;
  else if (fourCC == "DXT5")
    format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, factor = 4;
  else
    throw EDDSException("Unsupported compression type: " + fourCC);
  uint32_t linearSize = LoadLE32(h + 20);
  if (linearSize == 0) throw EDDSException("Invalid DDS file : dwPitchOrLinearSize is Null");
  uint32_t height = LoadLE32(h + 12), width = LoadLE32(h + 16), mipMaps = LoadLE32(h + 28);
  int32_t maxSide = MaxSide();
  // The sides are compared unsigned and before the product is formed, so huge header values can
  // neither turn negative nor overflow the 64-bit multiplication.
  if (width == 0 || height == 0 || width > uint32_t(maxSide) || height > uint32_t(maxSide) ||
      int64_t(width) * height > MaxImagePixels)
    throw EDDSException("Invalid DDS file : size out of range");
  InternalFormat = format;
  Width = width, Height = height;
  // The linear size may not exceed what the image can need (a damaged
  // header cannot make us allocate gigabytes).
  uint64_t size = linearSize;
  if (size > TopLevelSize()) size = TopLevelSize();
  // Room for the smaller levels. A 256 x 256 DXT1 top level is 32768 bytes, so up to 65536 are
  // wanted; the bytes really available cap this below.
  if (mipMaps > 1) size *= factor;
  if (mipMaps > 32) mipMaps = 32;
  // The file must hold the whole top level: a header claiming more than
  // its data is damaged (it would load black). Lower levels the data does
  // not reach are not uploaded.
  const int64_t avail = stream->Size() - stream->Position();
  if (avail < int64_t(TopLevelSize())) {
    // The size was already set for TopLevelSize, so it is cleared again to match the state left by
    // the earlier failures.
    Width = Height = 0;
    throw EDDSException("Invalid DDS file : " + std::to_string(std::max<int64_t>(avail, 0)) +
                        " bytes of data for a top level of " + std::to_string(TopLevelSize()));
  }
  Data.assign(size_t(std::min<uint64_t>(size, uint64_t(avail))), 0);
  stream->ReadBuffer(Data.data(), int32_t(Data.size()));
  MipMapCount = mipMaps;
  Components = format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 3 : 4;
}

void TDDSImage32::UploadTexture(GLenum target) {
  if (Data.empty()) return;
  if (GLCaps.ARB_texture_compression && GLCaps.EXT_texture_compression_s3tc && glCompressedTexImage2DARB) {
    uint32_t block = InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8 : 16;
    // A header count of 0 still means one level, the top one.
    uint32_t levels = MipMapCount == 0 ? 1 : MipMapCount;
    uint32_t w = Width, h = Height;
    size_t offset = 0;
    uint32_t sent = 0;
    for (uint32_t level = 0; level < levels; ++level) {
      // Halving can bring one side to 0 while the other is still larger: 8 x 2 goes to 4 x 1, then
      // 2 x 0, which must be sent as 2 x 1.
      w = std::max(w, 1u), h = std::max(h, 1u);
      size_t levelSize = size_t((w + 3) / 4) * size_t((h + 3) / 4) * block;
      if (offset + levelSize > Data.size()) break;  // the data ends before this level
      glCompressedTexImage2DARB(target, GLint(level), InternalFormat, GLsizei(w), GLsizei(h), 0, GLsizei(levelSize),
                                Data.data() + offset);
      offset += levelSize;
      w /= 2, h /= 2;
      ++sent;
    }
    // Sampling stops at the last level sent, so that a file with fewer
    // levels than a mipmapped filter expects still draws.
    if (sent > 0) glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(sent - 1));
  } else {
    // Only the top level is decoded on this path; the stored smaller levels are not used.
    TKRTBitmap32 bitmap;
    bitmap.SetWidth(int32_t(Width));
    bitmap.SetHeight(int32_t(Height));
    std::vector<uint8_t> pixels(size_t(Width) * Height * 4, 0);
    if (InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT)
      DecodeDXT1(Data.data(), Data.size(), pixels.data(), int32_t(Width), int32_t(Height));
    else if (InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT)
      DecodeDXT3(Data.data(), Data.size(), pixels.data(), int32_t(Width), int32_t(Height));
    else
      DecodeDXT5(Data.data(), Data.size(), pixels.data(), int32_t(Width), int32_t(Height));
    // The bitmap's rows may be wider (a multiple of 4 pixels).
    for (uint32_t r = 0; r < Height; ++r)
      ConvertBGRAToRGBA(&pixels[size_t(r) * Width * 4], bitmap.RowStart(int32_t(r)), int32_t(Width));
    // This filter is used only without an owning texture, whose own filter and format otherwise
    // take precedence.
    TGLMinFilter minFilter = MipMapCount != 0 ? miLinearMipmapLinear : miLinear;
    GLint format;
    TKRTTexture* texture = Owner ? Owner->Texture() : nullptr;
    if (texture) {
      minFilter = texture->MinFilter();
      format = texture->ChooseInternalFormat();
    } else {
      format = ChooseInternalFormatFor(tfDefault, tcDefault);
    }
    int32_t w = 0, h = 0;
    bitmap.RegisterAsOpenGLTexture(target, minFilter, format, w, h);
    // From here on the object reports the size handed back by the registration, not the one in the
    // header.
    Width = uint32_t(w), Height = uint32_t(h);
  }
  FreeData();
}

}  // namespace engine
