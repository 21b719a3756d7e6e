// System fonts: a face found by family name and style through fontconfig
// (so "Arial" finds its metric-compatible stand-in), its glyphs rendered
// with FreeType as one-bit bitmaps in pixels or as outlines in em units.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::platform {

// A glyph as glBitmap takes it: one bit per pixel, rows from the bottom,
// each row padded to 4 bytes; Left and Top place the bitmap's top-left
// corner from the pen (Top up), in pixels.
struct TGlyphBitmap {
  int32_t Width = 0, Height = 0;
  int32_t Left = 0, Top = 0;
  float AdvanceX = 0, AdvanceY = 0;
  std::vector<uint8_t> Bits;
  int32_t RowBytes() const { return ((Width + 31) / 32) * 4; }
};

// A glyph's closed contours, flattened into points, in em units (y up, the
// pen at the origin); the box holds every point.
struct TGlyphOutline {
  std::vector<std::vector<std::array<float, 2>>> Contours;
  float AdvanceX = 0, AdvanceY = 0;
  float MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

class TSystemFont {
 public:
  ~TSystemFont();
  TSystemFont(const TSystemFont&) = delete;
  TSystemFont& operator=(const TSystemFont&) = delete;

  // The best face for the family and style; nullptr when there is no font
  // at all.
  static std::unique_ptr<TSystemFont> Open(const std::string& family, bool bold, bool italic);

  const std::string& FilePath() const { return path_; }
  const std::string& FamilyName() const { return family_; }
  // Sets the em height for bitmaps; false when the face has no such size.
  bool SetPixelHeight(int32_t pixels);
  // The glyph of a Unicode code point at the pixel height; a code the face
  // lacks gives its missing-glyph box. False when FreeType fails.
  bool RenderGlyph(uint32_t code, TGlyphBitmap& out);
  // The outline flattened so that no chord leaves a curve by more than
  // deviation (em units; small values are raised to a floor).
  bool GlyphOutline(uint32_t code, float deviation, TGlyphOutline& out);

 private:
  TSystemFont() = default;
  void* face_ = nullptr;  // FT_Face
  std::string path_, family_;
};

// Adds a font file on disk to the fonts this program finds (its own font
// set, never the system's); Open finds its family from then on. False when
// the font library refuses the file.
bool AddApplicationFontFile(const std::string& path);

// The Unicode code point of a byte of Windows-1252 text.
uint32_t Windows1252ToUnicode(uint8_t c);

}  // namespace engine::platform
