// Writes cursor files for the tests: a directory of images, each a
// bitmap of 1, 4, 8, 24 or 32 bits a pixel (a palette below 24 bits), its
// rows bottom first, followed by its 1-bit mask unless left out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine::test {

struct CurImage {
  int32_t Width = 0, Height = 0, Bits = 32;
  uint16_t HotX = 0, HotY = 0;
  std::vector<uint32_t> Palette;            // 0xRRGGBB, below 24 bits
  std::function<uint32_t(int, int)> Pixel;  // y from the top: a palette index, or 0xAARRGGBB
  std::function<bool(int, int)> Masked;     // transparent by the mask
  bool WithMask = true;
};

inline void PutLE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

inline std::vector<uint8_t> CurImageBytes(const CurImage& image) {
  std::vector<uint8_t> out;
  const uint32_t colourRow = (uint32_t(image.Width) * uint32_t(image.Bits) + 31) / 32 * 4;
  const uint32_t maskRow = (uint32_t(image.Width) + 31) / 32 * 4;
  PutLE(out, 40, 4);
  PutLE(out, uint32_t(image.Width), 4);
  PutLE(out, uint32_t(image.Height * 2), 4);
  PutLE(out, 1, 2);
  PutLE(out, uint32_t(image.Bits), 2);
  for (int i = 0; i < 6; ++i) PutLE(out, i == 4 ? uint32_t(image.Palette.size()) : 0, 4);
  for (uint32_t c : image.Palette) PutLE(out, c & 0xFFFFFF, 4);
  for (int y = image.Height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(colourRow, 0);
    for (int x = 0; x < image.Width; ++x) {
      const uint32_t v = image.Pixel ? image.Pixel(x, y) : 0;
      if (image.Bits >= 24) {
        uint8_t* p = &row[size_t(x) * size_t(image.Bits / 8)];
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
        if (image.Bits == 32) p[3] = uint8_t(v >> 24);
      } else {
        const size_t bit = size_t(x) * size_t(image.Bits);
        row[bit / 8] |= uint8_t(v << (8 - image.Bits - bit % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  if (image.WithMask)
    for (int y = image.Height - 1; y >= 0; --y) {
      std::vector<uint8_t> row(maskRow, 0);
      for (int x = 0; x < image.Width; ++x)
        if (image.Masked && image.Masked(x, y)) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
      out.insert(out.end(), row.begin(), row.end());
    }
  return out;
}

// The directory and the images after it, in order.
inline std::vector<uint8_t> CurFileBytes(const std::vector<CurImage>& images) {
  std::vector<uint8_t> out;
  PutLE(out, 0, 2);
  PutLE(out, 2, 2);
  PutLE(out, uint32_t(images.size()), 2);
  std::vector<std::vector<uint8_t>> bodies;
  uint32_t offset = 6 + 16 * uint32_t(images.size());
  for (const CurImage& image : images) {
    bodies.push_back(CurImageBytes(image));
    out.push_back(uint8_t(image.Width & 0xFF));
    out.push_back(uint8_t(image.Height & 0xFF));
    out.push_back(0);
    out.push_back(0);
    PutLE(out, image.HotX, 2);
    PutLE(out, image.HotY, 2);
    PutLE(out, uint32_t(bodies.back().size()), 4);
    PutLE(out, offset, 4);
    offset += uint32_t(bodies.back().size());
  }
  for (const auto& body : bodies) out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace engine::test
