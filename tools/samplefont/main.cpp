// Rasterises the sample game's bitmap fonts and writes their font list:
//   make_sample_font [game folder] [font file] [bold font file]
// (defaults: samples, and Liberation Sans and Liberation Sans Bold from
// Debian's fonts-liberation). Writes <folder>/data/gui/sans12.tga and
// sans12b.tga, 32-bit atlases of the printable ASCII characters 12 pixels
// high (white, the coverage in alpha, top row first), and
// <folder>/data/gui/fonts.txt, the font list that names them: the fonts
// "Sans12", whose family has the style "bold" (the font "Sans12Bold"), and
// "Sans12Bold", each with a glyph entry per character.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The nominal size asked of FreeType, not the line height: CharHeight comes from the face's
// ascender and descender.
constexpr int kPixelHeight = 12;
// A glyph may be at most 254 pixels wide, since a shelf starts at x 1 and keeps a free column on
// the right.
constexpr int kAtlasWidth = 256;
// Both ends are included, which makes 95 characters.
constexpr int kFirst = 32, kLast = 126;

// One character's metrics and pixels. Rasterise fills everything but the atlas position while the
// face is open, and sets that position once all glyphs are known.
struct TGlyph {
  int code = 0;
  int advance = 0;
  // Pixels from the pen position to the bitmap's left edge, and from the baseline up to its top
  // row.
  int left = 0, top = 0;  // bitmap_left, bitmap_top
  int width = 0, rows = 0;
  std::vector<uint8_t> coverage;  // rows x width, top row first
  int atlasX = 0, atlasY = 0;
};

// Expects alpha to hold width x height values, row by row from the top; the size is not checked
// here.
bool WriteTGA(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& alpha) {
  std::ofstream out(file, std::ios::binary);
  if (!out) return false;
  // Type 2 is uncompressed true colour. Sizes are stored low byte first, so a width of 256 becomes
  // 0, 1. The last byte combines 8 alpha bits with the flag for top row first.
  const uint8_t head[18] = {0,
                            0,
                            2,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            uint8_t(width),
                            uint8_t(width >> 8),
                            uint8_t(height),
                            uint8_t(height >> 8),
                            32,
                            8 | 0x20};
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  for (uint8_t a : alpha) {
    const uint8_t bgra[4] = {255, 255, 255, a};
    out.write(reinterpret_cast<const char*>(bgra), 4);
  }
  return bool(out);
}

// The classic locale keeps the decimal point a dot and adds no digit grouping, whatever the global
// locale is. 1/256 comes out as 0.00390625.
std::string Number(double v) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s.precision(7);
  s << v;
  return s.str();
}

// One face rasterised into an atlas.
struct TAtlas {
  std::vector<TGlyph> glyphs;
  int height = 0;  // of the atlas
  int ascender = 0, descender = 0;
  // Holds kAtlasWidth x height coverage values, row by row from the top.
  std::vector<uint8_t> alpha;
};

// Works in two passes, as the shelf height is known only after every glyph is rendered. The atlas
// must come in empty because glyphs are appended to it.
bool Rasterise(FT_Library library, const std::string& fontFile, TAtlas& atlas) {
  FT_Face face;
  if (FT_New_Face(library, fontFile.c_str(), 0, &face)) {
    std::fprintf(stderr, "make_sample_font: cannot open %s\n", fontFile.c_str());
    return false;
  }
  FT_Set_Pixel_Sizes(face, 0, kPixelHeight);
  // FreeType gives these metrics in 64ths of a pixel, so 704 becomes 11.
  atlas.ascender = int(face->size->metrics.ascender >> 6);
  atlas.descender = int(face->size->metrics.descender >> 6);  // negative
  std::vector<TGlyph>& glyphs = atlas.glyphs;
  for (int code = kFirst; code <= kLast; ++code) {
    // A character that fails to load is left out of the atlas and of the font list; the others go
    // on.
    if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) continue;
    const FT_GlyphSlot slot = face->glyph;
    TGlyph g;
    g.code = code;
    g.advance = int(slot->advance.x >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(slot->bitmap.width);
    g.rows = int(slot->bitmap.rows);
    // The next FT_Load_Char reuses the slot, so the pixels are copied out now. Rows are stepped by
    // pitch, which can differ from the width, and are stored without padding.
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x) g.coverage.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
    glyphs.push_back(std::move(g));
  }
  FT_Done_Face(face);

  // Shelves of the tallest glyph, one pixel apart.
  int shelf = 0;
  for (const TGlyph& g : glyphs) shelf = std::max(shelf, g.rows);
  int x = 1, y = 1;
  for (TGlyph& g : glyphs) {
    // A glyph 7 wide still fits at x 248 (248 + 7 + 1 = 256), but at 249 it starts a new shelf.
    // With a shelf height of 12, y then goes from 1 to 14.
    if (x + g.width + 1 > kAtlasWidth) x = 1, y += shelf + 1;
    g.atlasX = x, g.atlasY = y;
    x += g.width + 1;
  }
  // Doubles from 16 until the last shelf and a free row below it fit: y 27 and shelf 12 need 40
  // rows, which gives 64.
  atlas.height = 16;
  while (atlas.height < y + shelf + 1) atlas.height *= 2;
  // The gaps between glyphs stay at zero, fully transparent.
  atlas.alpha.assign(size_t(kAtlasWidth * atlas.height), 0);
  for (const TGlyph& g : glyphs)
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.width; ++c)
        atlas.alpha[size_t((g.atlasY + r) * kAtlasWidth + g.atlasX + c)] = g.coverage[size_t(r * g.width + c)];
  return true;
}

// One section of the font list. The texture's bottom row is v 0: a glyph's
// top edge is 1 - its row over the height.
void WriteSection(std::ostream& list, const std::string& name, const std::string& fontFile, const std::string& image,
                  const TAtlas& atlas, const std::string& family) {
  // The family text goes in unchanged ahead of Material, so it must be empty or end with a
  // newline. An ascender of 11 and a descender of -3 make CharHeight 14.
  list << "section.begin\n"
       << "   Name = " << name << "\n"
       << "   FontFile = " << std::filesystem::path(fontFile).filename().string() << "\n"
       << "   HSpace = 0\n"
       << "   VSpace = 2\n"
       << "   CharHeight = " << atlas.ascender - atlas.descender << "\n"
       << "   MaxChar = 128\n"
       << family << "   Material : struct.begin\n"
       << "      BlendingMode = bmTransparency\n"
       << "      FaceCulling = fcNoCull\n"
       << "      MaterialOptions : struct.begin\n"
       << "         moNoLighting = True\n"
       << "      struct.end\n"
       << "      Texture : struct.begin\n"
       << "         Image = data\\gui\\" << image << "\n"
       << "         TextureMode = tmModulate\n"
       << "         MagFilter = maNearest\n"
       << "         MinFilter = miNearest\n"
       << "      struct.end\n"
       << "      FrontProperties : struct.begin\n"
       << "         Diffuse : struct.begin\n"
       << "            Red = 1\n"
       << "            Green = 1\n"
       << "            Blue = 1\n"
       << "            Alpha = 1\n"
       << "         struct.end\n"
       << "      struct.end\n"
       << "   struct.end\n"
       << "   info : struct.begin\n";
  for (const TGlyph& g : atlas.glyphs) {
    list << "      " << g.code << " : struct.begin\n"
         << "         Width = " << g.advance << "\n";
    // A glyph without pixels, such as the space, gets only its advance, as it has no area in the
    // atlas.
    if (g.width > 0 && g.rows > 0) {
      // OffsY is the distance from the ascender line down to the glyph: ascender 11 and top 9 give
      // 2. In an atlas 64 high, a glyph at 1, 1 that is 7 wide and 9 high gets Left 0.00390625,
      // Right 0.03125, Top 0.984375 and Bottom 0.84375.
      list << "         OffsX = " << -g.left << "\n"
           << "         OffsY = " << atlas.ascender - g.top << "\n"
           << "         PixelW = " << g.width << "\n"
           << "         PixelH = " << g.rows << "\n"
           << "         Rect : struct.begin\n"
           << "            Left = " << Number(double(g.atlasX) / kAtlasWidth) << "\n"
           << "            Top = " << Number(1.0 - double(g.atlasY) / atlas.height) << "\n"
           << "            Right = " << Number(double(g.atlasX + g.width) / kAtlasWidth) << "\n"
           << "            Bottom = " << Number(1.0 - double(g.atlasY + g.rows) / atlas.height) << "\n"
           << "         struct.end\n";
    }
    list << "      struct.end\n";
  }
  list << "   struct.end\n"
       << "section.end\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : "samples";
  const std::string fontFile = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  const std::string boldFile = argc > 3 ? argv[3] : "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
  FT_Library library;
  if (FT_Init_FreeType(&library)) {
    std::fprintf(stderr, "make_sample_font: no FreeType\n");
    return 1;
  }
  TAtlas regular, bold;
  // Both faces must rasterise before any output is written, so a missing font leaves existing
  // files as they were.
  if (!Rasterise(library, fontFile, regular) || !Rasterise(library, boldFile, bold)) return 1;
  // The atlases hold their own copies of the pixels and metrics, so FreeType is no longer needed.
  FT_Done_FreeType(library);

  const std::filesystem::path gui = folder / "data" / "gui";
  std::filesystem::create_directories(gui);
  // The pairs hold pointers, which spares copying the atlases. The image names must match those
  // given to WriteSection below.
  for (const auto& [atlas, image] : {std::pair{&regular, "sans12.tga"}, std::pair{&bold, "sans12b.tga"}})
    if (!WriteTGA(gui / image, kAtlasWidth, atlas->height, atlas->alpha)) {
      std::fprintf(stderr, "make_sample_font: cannot write %s\n", (gui / image).c_str());
      return 1;
    }

  std::ofstream list(gui / "fonts.txt", std::ios::binary);
  list << "// The sample's bitmap fonts (tools/samplefont): Liberation Sans at " << kPixelHeight
       << " pixels,\n// the printable ASCII characters; the bold face is the style \"bold\" of\n"
       << "// Sans12's family (marked-up texts switch to it with %style(bold)%).\n";
  // The family's FontName has to equal the name of the section written next, Sans12Bold.
  WriteSection(list, "Sans12", fontFile, "sans12.tga", regular,
               "   Family : struct.begin\n"
               "      * : struct.begin\n"
               "         FontName = Sans12Bold\n"
               "         StyleName = bold\n"
               "      struct.end\n"
               "   struct.end\n");
  WriteSection(list, "Sans12Bold", boldFile, "sans12b.tga", bold, "");
  return list ? 0 : 1;
}
