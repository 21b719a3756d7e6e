/*
 * Finds installed fonts through fontconfig and turns their glyphs into one-bit bitmaps or
 * flattened outlines with FreeType. Both libraries are set up on first use and shared by all
 * fonts. Open matches a family and style to a font file and loads its face. Bitmaps then depend on
 * the size last set with SetPixelHeight, while outlines are read in unscaled font units, passed
 * through Flattener's callbacks and divided by the em size. Fonts added with
 * AddApplicationFontFile go into the same configuration that Open searches.
 */
#include "platform/systemfonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

namespace engine::platform {

namespace {

// Set up once and never released, so it outlives the faces made from it. A failed start is
// remembered as null, and Open checks for that.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

FcConfig* Config() {
  static FcConfig* config = FcInitLoadConfigAndFonts();
  return config;
}

// Flattens the outline's segments into point lists.
struct Flattener {
  std::vector<std::vector<std::array<float, 2>>>* contours;
  float scale;      // font units to em
  float tolerance;  // in font units
  // The end of the previous segment, kept in unscaled font units because the next curve starts
  // there; only the points stored by Add are scaled to em.
  FT_Vector last{};

  // Needs a contour to append to, which MoveTo provides: FreeType calls it at the start of each
  // contour.
  void Add(double x, double y) { contours->back().push_back({float(x) * scale, float(y) * scale}); }

  static int MoveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->contours->emplace_back();
    f->Add(double(to->x), double(to->y));
    f->last = *to;
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->Add(double(to->x), double(to->y));
    f->last = *to;
    return 0;
  }
  // Enough straight pieces that each stays within the tolerance of the
  // curve: a Bezier's distance from its chord is bounded by the control
  // polygon's deviation.
  int Pieces(double deviation) const {
    if (deviation <= tolerance) return 1;
    // Cutting a curve into n equal steps divides its distance from the chords by n squared, hence
    // the square root. A deviation of 90 with a tolerance of 10 gives sqrt(9) = 3 pieces. The cap
    // of 64 bounds the point count, so the tolerance is only kept up to a ratio of 4096.
    return std::clamp(int(std::ceil(std::sqrt(deviation / tolerance))), 1, 64);
  }
  static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    const double x0 = double(f->last.x), y0 = double(f->last.y);
    // A quadratic curve strays from its chord by at most a quarter of the length of this second
    // difference.
    const double dev = std::hypot(x0 - 2 * double(c->x) + double(to->x), y0 - 2 * double(c->y) + double(to->y)) / 4;
    const int n = f->Pieces(dev);
    // Starts at 1 because the start point is already stored. At i == n the weights are exactly 0
    // and 1, so the last point equals the target exactly; GlyphOutline relies on that when it
    // compares a contour's first and last points.
    for (int i = 1; i <= n; ++i) {
      const double t = double(i) / n, u = 1 - t;
      f->Add(u * u * x0 + 2 * u * t * double(c->x) + t * t * double(to->x),
             u * u * y0 + 2 * u * t * double(c->y) + t * t * double(to->y));
    }
    f->last = *to;
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    const double x0 = double(f->last.x), y0 = double(f->last.y);
    const double d1 = std::hypot(x0 - 2 * double(c1->x) + double(c2->x), y0 - 2 * double(c1->y) + double(c2->y));
    const double d2 = std::hypot(double(c1->x) - 2 * double(c2->x) + double(to->x),
                                 double(c1->y) - 2 * double(c2->y) + double(to->y));
    // The cubic counterpart of the quarter in ConicTo: three quarters of the larger second
    // difference bounds the distance from the chord.
    const int n = f->Pieces(std::max(d1, d2) * 3 / 4);
    for (int i = 1; i <= n; ++i) {
      const double t = double(i) / n, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
      f->Add(a * x0 + b * double(c1->x) + cc * double(c2->x) + d * double(to->x),
             a * y0 + b * double(c1->y) + cc * double(c2->y) + d * double(to->y));
    }
    f->last = *to;
    return 0;
  }
};

}  // namespace

TSystemFont::~TSystemFont() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

std::unique_ptr<TSystemFont> TSystemFont::Open(const std::string& family, bool bold, bool italic) {
  if (!Library() || !Config()) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions first: the configuration's aliases and rules, then
  // defaults for whatever the pattern leaves unset.
  FcConfigSubstitute(Config(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(Config(), pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return nullptr;
  std::unique_ptr<TSystemFont> font;
  FcChar8* file = nullptr;
  FcChar8* name = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), reinterpret_cast<const char*>(file), index, &face) == 0) {
      font.reset(new TSystemFont);
      font->face_ = face;
      // The strings belong to match, so they are copied before it is destroyed. The family stored
      // is the matched one, which may differ from the one asked for.
      font->path_ = reinterpret_cast<const char*>(file);
      if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
        font->family_ = reinterpret_cast<const char*>(name);
      FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    }
  }
  FcPatternDestroy(match);
  return font;
}

bool TSystemFont::SetPixelHeight(int32_t pixels) {
  // The test for a positive height comes first because a negative one would turn into a huge
  // unsigned size. A width of 0 means the same as the height.
  return pixels > 0 && FT_Set_Pixel_Sizes(static_cast<FT_Face>(face_), 0, FT_UInt(pixels)) == 0;
}

bool TSystemFont::RenderGlyph(uint32_t code, TGlyphBitmap& out) {
  auto face = static_cast<FT_Face>(face_);
  out = {};
  if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
  const FT_GlyphSlot g = face->glyph;
  // A glyph without pixels, such as a space, passes whatever its pixel mode, so that its advance
  // is still returned.
  if (g->bitmap.pixel_mode != FT_PIXEL_MODE_MONO && g->bitmap.width > 0) return false;
  out.Width = int32_t(g->bitmap.width);
  out.Height = int32_t(g->bitmap.rows);
  out.Left = g->bitmap_left;
  out.Top = g->bitmap_top;
  // Advances come in 1/64 pixel: 640 is 10 pixels.
  out.AdvanceX = float(g->advance.x) / 64;
  out.AdvanceY = float(g->advance.y) / 64;
  const int32_t rowBytes = out.RowBytes();
  out.Bits.assign(size_t(rowBytes) * size_t(out.Height), 0);
  // The source rows are copied without their own padding. A width of 10 takes 2 bytes from
  // FreeType and 4 in Bits, where the last two keep the zeros from assign.
  const int32_t srcBytes = (out.Width + 7) / 8;
  for (int32_t row = 0; row < out.Height; ++row) {
    const uint8_t* src = g->bitmap.buffer + ptrdiff_t(row) * g->bitmap.pitch;
    // FreeType's first row is the top one and goes last, which gives the bottom-up order.
    std::copy(src, src + srcBytes, out.Bits.begin() + ptrdiff_t(out.Height - 1 - row) * rowBytes);
  }
  return true;
}

bool TSystemFont::GlyphOutline(uint32_t code, float deviation, TGlyphOutline& out) {
  auto face = static_cast<FT_Face>(face_);
  out = {};
  if (FT_Load_Char(face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  const FT_GlyphSlot g = face->glyph;
  if (g->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  // A face that states no em size is taken as 2048 units, which also avoids a division by zero.
  const float em = float(face->units_per_EM ? face->units_per_EM : 2048);
  // The tolerance is turned into font units to match the points the callbacks get: 0.01 em at 2048
  // units is 20.48.
  Flattener f{&out.Contours, 1 / em, std::max(deviation, 0.001f) * em};
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Flattener::MoveTo;
  funcs.line_to = &Flattener::LineTo;
  funcs.conic_to = &Flattener::ConicTo;
  funcs.cubic_to = &Flattener::CubicTo;
  if (FT_Outline_Decompose(&g->outline, &funcs, &f) != 0) return false;
  // Loaded without scaling, the advance is in font units here, not in 1/64 pixel as in
  // RenderGlyph.
  out.AdvanceX = float(g->advance.x) / em;
  out.AdvanceY = float(g->advance.y) / em;
  bool first = true;
  for (auto& contour : out.Contours) {
    // The decomposition repeats the start point at the end of a closed contour.
    if (contour.size() > 1 && contour.front() == contour.back()) contour.pop_back();
    for (const auto& p : contour) {
      // The box starts at the first point rather than at zero, so it doesn't take in the pen
      // position by mistake. Without contours it stays all zero.
      if (first) out.MinX = out.MaxX = p[0], out.MinY = out.MaxY = p[1], first = false;
      out.MinX = std::min(out.MinX, p[0]), out.MaxX = std::max(out.MaxX, p[0]);
      out.MinY = std::min(out.MinY, p[1]), out.MaxY = std::max(out.MaxY, p[1]);
    }
  }
  return true;
}

bool AddApplicationFontFile(const std::string& path) {
  FcConfig* config = Config();
  return config && FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

uint32_t Windows1252ToUnicode(uint8_t c) {
  static constexpr uint16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Only 0x80 to 0x9F differ from Unicode: 0x80 takes entry 0, 0x20AC, while 0x41 and 0xE9 return
  // unchanged.
  return c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
}

}  // namespace engine::platform
