/*
 * Converts between TGA streams and a top-down 24 or 32 bit pixel buffer, keeping the channel order
 * of the file. Loading takes raw and run-length data, unpacks it in file order and then arranges
 * the rows; saving writes raw data only. An unsupported header throws before Pixels is changed.
 */
#include "render/tga.h"

#include <cstring>

namespace engine {

// Largest side accepted: the largest texture any driver takes.
constexpr int32_t MaxTGASide = 16384;

void TTGAImage::LoadFromStream(TStream& stream) {
  uint8_t h[18];
  stream.ReadBuffer(h, 18);
  if (h[1] != 0) throw ETGAException("ColorMapped TGA unsupported");
  int32_t depth = h[16];
  if (depth != 24 && depth != 32) throw ETGAException("Unsupported TGA ImageType");
  int32_t width = h[12] | (h[13] << 8);
  int32_t height = h[14] | (h[15] << 8);
  int32_t type = h[2];
  if (type != 0 && type != 2 && type != 10) throw ETGAException("Unsupported TGA ImageType " + std::to_string(type));
  // With sides up to 16384 and 4 bytes a pixel the total is at most 2^30 bytes, which fits the
  // int32_t count given to Read.
  if (width > MaxTGASide || height > MaxTGASide) throw ETGAException("TGA image too large");
  stream.Seek(h[0], TSeekOrigin::soCurrent);  // the ID field

  TBitmapPixels px;
  px.BitsPerPixel = depth;
  if (type == 0) {
    Pixels = px;
    return;
  }
  px.Width = width, px.Height = height;
  const size_t bpp = size_t(depth / 8);
  const size_t rowSize = size_t(width) * bpp;
  const size_t total = rowSize * size_t(height);
  // Zero filled, so pixels missing from a short stream come out as zero.
  std::vector<uint8_t> block(total, 0);
  if (type == 2) {
    int64_t avail = stream.Size() - stream.Position();
    size_t n = avail < 0 ? 0 : std::min<size_t>(total, size_t(avail));
    if (n) stream.Read(block.data(), int32_t(n));
  } else {
    size_t out = 0;
    uint8_t pixel[4];
    while (out < total) {
      uint8_t hdr;
      if (stream.Read(&hdr, 1) != 1) break;
      // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x03 precedes
      // 4 separate pixels.
      size_t count = size_t(hdr & 0x7F) + 1;
      size_t room = (total - out) / bpp;
      if (hdr >= 0x80) {
        if (stream.Read(pixel, int32_t(bpp)) != int32_t(bpp)) break;
        for (size_t i = 0; i < count && i < room; ++i, out += bpp) std::memcpy(&block[out], pixel, bpp);
      } else {
        for (size_t i = 0; i < count; ++i) {
          if (stream.Read(pixel, int32_t(bpp)) != int32_t(bpp)) {
            out = total;
            break;
          }
          if (i < room) std::memcpy(&block[out], pixel, bpp), out += bpp;
        }
      }
    }
  }
  const bool topFirst = (h[17] & 0x20) != 0;
  px.Pixels.resize(total);
  for (int32_t k = 0; k < height; ++k) {
    // Without the 0x20 bit the bottom row comes first: of 4 rows, stored row 0 goes to row 3.
    int32_t row = topFirst ? k : height - 1 - k;
    std::memcpy(&px.Pixels[size_t(row) * rowSize], &block[size_t(k) * rowSize], rowSize);
  }
  Pixels = std::move(px);
}

void TTGAImage::SaveToStream(TStream& stream) const {
  if (Pixels.BitsPerPixel != 24 && Pixels.BitsPerPixel != 32) throw ETGAException("Unsupported Bitmap format");
  uint8_t h[18] = {};
  h[2] = 2;
  h[12] = uint8_t(Pixels.Width), h[13] = uint8_t(Pixels.Width >> 8);
  h[14] = uint8_t(Pixels.Height), h[15] = uint8_t(Pixels.Height >> 8);
  h[16] = uint8_t(Pixels.BitsPerPixel);
  stream.WriteBuffer(h, 18);
  // h[17] stayed 0, meaning bottom row first, so rows go out from last to first.
  for (int32_t r = Pixels.Height - 1; r >= 0; --r)
    stream.WriteBuffer(&Pixels.Pixels[size_t(r) * size_t(Pixels.RowBytes())], Pixels.RowBytes());
}

}  // namespace engine
