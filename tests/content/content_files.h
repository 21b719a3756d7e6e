// Files for the material, tile and season tests: small TGA pictures of one
// colour and tree documents written into the test's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "../support/temp_folder.h"

namespace engine::test {

struct TgaColor {
  uint8_t r, g, b, a = 255;
};

// An uncompressed size x size TGA of one colour: 24 bits, or 32 when the
// colour is not opaque.
inline std::string TgaBytes(TgaColor c, int size = 4) {
  const bool alpha = c.a != 255;
  std::string out(18, '\0');
  out[2] = 2;  // uncompressed true colour
  out[12] = char(size), out[14] = char(size);
  out[16] = char(alpha ? 32 : 24);
  out[17] = char(alpha ? 8 : 0);  // alpha bits; bottom row first
  for (int i = 0; i < size * size; ++i) {
    out += char(c.b), out += char(c.g), out += char(c.r);
    if (alpha) out += char(c.a);
  }
  return out;
}

inline std::string WriteTga(const TempFolder& folder, const std::string& name, TgaColor c) {
  WriteWholeFile(folder / name, TgaBytes(c));
  return folder / name;
}

// Replaces every "$/" in text with the folder's path.
inline std::string InFolder(const TempFolder& folder, std::string text) {
  for (size_t at = text.find("$/"); at != std::string::npos; at = text.find("$/", at + folder.Path().size()))
    text.replace(at, 2, folder.Path());
  return text;
}

// Removes every "$/" from text: the names stay relative to the current
// folder, as the names in game data are.
inline std::string Relative(std::string text) {
  for (size_t at = text.find("$/"); at != std::string::npos; at = text.find("$/", at)) text.erase(at, 2);
  return text;
}

// The folder is the current one while the object lives.
class CurrentFolder {
 public:
  explicit CurrentFolder(const TempFolder& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder.Path());
  }
  ~CurrentFolder() { std::filesystem::current_path(previous_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

inline std::string WriteDocument(const TempFolder& folder, const std::string& name, const std::string& text) {
  WriteWholeFile(folder / name, InFolder(folder, text));
  return folder / name;
}

}  // namespace engine::test
