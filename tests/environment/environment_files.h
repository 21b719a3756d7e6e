// Helpers of the environment tests: a working folder for files that name
// each other by relative names, small TGA pictures, material files, and the
// centre pixel of a memory viewer's frame.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/classes/classes.h"
#include "scene/tree/scene.h"

namespace engine::test {

// Everything a memory stream holds.
inline std::string StreamBytes(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// The current folder for the span of a test.
struct InFolder {
  std::filesystem::path previous = std::filesystem::current_path();
  explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
  ~InFolder() { std::filesystem::current_path(previous); }
};

// An uncompressed 32-bit TGA of one colour.
inline std::string TgaBytes(int size, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255) {
  std::string bytes(18, '\0');
  bytes[2] = 2;  // true colour
  bytes[12] = char(size), bytes[13] = char(size >> 8);
  bytes[14] = char(size), bytes[15] = char(size >> 8);
  bytes[16] = 32;
  bytes[17] = 8;  // alpha bits
  for (int i = 0; i < size * size; ++i) bytes += {char(blue), char(green), char(red), char(alpha)};
  return bytes;
}

// One section of a material file: a named material drawing its picture
// as it is on both faces (the sky is seen from inside), with extra keys
// inside the Material node.
inline std::string MaterialSection(const std::string& name, const std::string& image, const std::string& extra = "") {
  return "section.begin\n   Material : struct.begin\n      Name = " + name + "\n      Texture.Image = " + image +
         "\n      Texture.TextureMode = tmReplace\n      Texture.Disabled = False\n      FaceCulling = fcNoCull\n" +
         extra + "   struct.end\nsection.end\n";
}

// The red, green and blue of a pixel of a frame the viewer draws again (x
// from the left, y from the bottom).
inline std::array<int, 3> Pixel(TKRTMemoryViewer& viewer, int x, int y) {
  const auto shot = viewer.Buffer().CreateSnapshot();
  const uint8_t* p = shot->Data() + (y * shot->Width() + x) * 4;
  return {p[0], p[1], p[2]};
}

}  // namespace engine::test
