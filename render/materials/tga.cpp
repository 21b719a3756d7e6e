#include "render/materials/tga_internal.h"

#include <cstring>

namespace engine {

// Largest side accepted: the largest texture any driver takes.
constexpr int32_t MaxTGASide = 16384;
// The densest encoding of a picture is a run-length packet of a header byte
// and one pixel standing for 128 pixels: a header claiming more pixels than
// that for the bytes left in the file is damaged, and its work and memory
// stay bounded by the file's size.
constexpr int64_t MaxPixelsPerPacket = 128;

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
  if (width > MaxTGASide || height > MaxTGASide || int64_t(width) * height > MaxImagePixels)
    throw ETGAException("TGA image too large");
  stream.Seek(h[0], TSeekOrigin::soCurrent);  // the ID field

  TBitmapPixels px;
  px.BitsPerPixel = depth;
  if (type == 0) {
    Pixels = px;
    return;
  }
  if (width == 0 || height == 0) throw ETGAException("TGA image has no pixels");
  px.Width = width, px.Height = height;
  const size_t bpp = size_t(depth / 8);
  const size_t rowSize = size_t(width) * bpp;
  const size_t total = rowSize * size_t(height);
  int64_t avail = stream.Size() - stream.Position();
  if (avail < 0) avail = 0;
  const int64_t packets = (avail + int64_t(bpp)) / int64_t(bpp + 1);
  if (int64_t(width) * height > packets * MaxPixelsPerPacket) throw ETGAException("TGA image data too short");
  // The file's pixel bytes are read in one piece: at most what the largest
  // encoding of the image takes (a packet header per pixel).
  const size_t needed = type == 2 ? total : total + total / bpp;
  size_t n = std::min<size_t>(needed, size_t(avail));
  std::vector<uint8_t> in(n);
  if (n) stream.ReadBuffer(in.data(), int32_t(n));
  std::vector<uint8_t> decoded;
  const uint8_t* block = in.data();
  // Data that ends before the last pixel is damaged: refused, not drawn
  // black.
  if (type == 2 && n < total) throw ETGAException("TGA image data too short");
  if (type == 10) {
    decoded.assign(total, 0);
    size_t out = 0, at = 0;
    while (out < total && at < n) {
      uint8_t hdr = in[at++];
      size_t count = size_t(hdr & 0x7F) + 1;
      size_t room = (total - out) / bpp;
      if (hdr >= 0x80) {
        if (at + bpp > n) break;
        for (size_t i = 0; i < count && i < room; ++i, out += bpp)
          std::memcpy(decoded.data() + out, in.data() + at, bpp);
        at += bpp;
      } else {
        size_t take = std::min(count, room);
        size_t bytes = std::min(take * bpp, (n - at) / bpp * bpp);
        if (bytes) std::memcpy(decoded.data() + out, in.data() + at, bytes);
        out += bytes;
        at += count * bpp;  // pixels beyond the image are skipped
      }
    }
    if (out < total) throw ETGAException("TGA image data too short");
    block = decoded.data();
  }
  const bool topFirst = (h[17] & 0x20) != 0;
  px.Pixels.resize(total);
  for (int32_t k = 0; k < height; ++k) {
    int32_t row = topFirst ? k : height - 1 - k;
    std::memcpy(&px.Pixels[size_t(row) * rowSize], block + size_t(k) * rowSize, rowSize);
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
  for (int32_t r = Pixels.Height - 1; r >= 0; --r)
    stream.WriteBuffer(&Pixels.Pixels[size_t(r) * size_t(Pixels.RowBytes())], Pixels.RowBytes());
}

}  // namespace engine
