/*
 * Draws text in the scene from glyphs compiled into OpenGL display lists. A process-wide manager
 * holds font entries, counted by reference and shared by texts with equal settings. Narrow entries
 * compile one block of lists at once, wide entries one list per glyph on demand. A text releases
 * and requests its entry while rendering, and an entry being disposed tells its clients to drop
 * their pointer. RenderContent makes missing glyph lists before the object's own list compiles;
 * DrawGeometry then places each line and calls those lists.
 */
#include "scene/text/spacetext.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/files/texthelpers.h"
#include "base/maths/scalar.h"
#include "platform/systemfonts.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"

namespace engine {

// ---------------------------------------------------------------------------
// TFont, TKRTTextAdjust

void TFont::Changed() {
  if (OnChange) OnChange(this);
}

void TFont::SetName(const std::string& value) {
  if (value != name_) name_ = value, Changed();
}

void TFont::SetStyle(TFontStyles value) {
  if (value != style_) style_ = value, Changed();
}

void TFont::SetCharset(int32_t value) {
  if (value != charset_) charset_ = value, Changed();
}

// Copies the fields directly instead of through the setters, so the owner hears one change and not
// up to three. It is told even when nothing differs. A source of another type is left to the base
// class.
void TFont::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TFont*>(source);
  if (!other) return TPersistent::Assign(source);
  name_ = other->name_;
  style_ = other->style_;
  charset_ = other->charset_;
  Changed();
}

void TKRTTextAdjust::SetHorz(TKRTTextHorzAdjust value) {
  if (value == horz_) return;
  horz_ = value;
  if (OnChange) OnChange(this);
}

void TKRTTextAdjust::SetVert(TKRTTextVertAdjust value) {
  if (value == vert_) return;
  vert_ = value;
  if (OnChange) OnChange(this);
}

void TKRTTextAdjust::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TKRTTextAdjust*>(source);
  if (!other) return TPersistent::Assign(source);
  horz_ = other->horz_;
  vert_ = other->vert_;
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
// Glyph making: one-bit bitmaps at the raster position, or tessellated
// polygons (front at z 0, back at -extrusion, sides between), each list
// ending with the pen's advance.

namespace {

// Hands back the bitmap for compiling and fills metrics on the way, so LoadGlyphMetrics can use
// the same path and simply discard the image.
platform::TGlyphBitmap RenderBitmap(platform::TSystemFont& font, uint32_t glyph, TGlyphMetrics& metrics) {
  platform::TGlyphBitmap bitmap;
  font.RenderGlyph(glyph, bitmap);
  metrics = {float(bitmap.Width), float(bitmap.Height), float(bitmap.Left),
             float(bitmap.Top),   bitmap.AdvanceX,      bitmap.AdvanceY};
  return bitmap;
}

void CompileBitmap(const platform::TGlyphBitmap& bitmap) {
  // Unpacking settings are client state, read at the moment glBitmap is compiled and not stored in
  // the list. They are set for this bitmap's layout, rows padded to 4 bytes and highest bit first,
  // then the caller's values return.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  // The origin is subtracted from the raster position, hence the negated Left. A glyph 10 high
  // with Top 8 has origin y 2, so its lowest row lies 2 pixels below the baseline. An empty glyph
  // such as a space still moves the pen by its advance.
  glBitmap(bitmap.Width, bitmap.Height, float(-bitmap.Left), float(bitmap.Height - bitmap.Top), bitmap.AdvanceX,
           bitmap.AdvanceY, bitmap.Bits.empty() ? nullptr : bitmap.Bits.data());
  glPopClientAttrib();
}

struct Tessellation {
  std::vector<std::array<GLdouble, 3>> points;  // stable storage for GLU
  GLdouble z = 0;
};

void TessBegin(GLenum type) { glBegin(type); }
void TessVertex(void* data) { glVertex3dv(static_cast<const GLdouble*>(data)); }
void TessEnd() { glEnd(); }
void TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* user) {
  // New points live in the caller's list, reserved so that none moves.
  auto* t = static_cast<Tessellation*>(user);
  // GLU keeps pointers to earlier points until the polygon ends. Growing the vector would move
  // them, so no point is added once the reserved room is used up.
  if (t->points.size() == t->points.capacity()) {
    *out = nullptr;
    return;
  }
  t->points.push_back({coords[0], coords[1], coords[2]});
  *out = t->points.back().data();
}

// One face of the glyph at height z, its normal along nz.
void TessellateFace(const platform::TGlyphOutline& outline, GLdouble z, GLfloat nz) {
  GLUtesselator* tess = gluNewTess();
  if (!tess) return;
  size_t total = 0;
  for (const auto& c : outline.Contours) total += c.size();
  Tessellation t;
  // The contours take at most total points; the rest is for points TessCombine adds where edges
  // cross. With 20 outline points the capacity is 144, which leaves 124 for crossings.
  t.points.reserve(total * 4 + 64);
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(&TessBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(&TessVertex));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(&TessEnd));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&TessCombine));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  // The normal decides which way round the triangles are wound, so the back face, given -1, comes
  // out facing the other way. Flipping the sign of the winding numbers does not alter what the
  // nonzero rule fills.
  gluTessNormal(tess, 0, 0, nz);
  glNormal3f(0, 0, nz);
  gluTessBeginPolygon(tess, &t);
  for (const auto& contour : outline.Contours) {
    // Fewer than three points enclose no area.
    if (contour.size() < 3) continue;
    gluTessBeginContour(tess);
    for (const auto& p : contour) {
      t.points.push_back({GLdouble(p[0]), GLdouble(p[1]), z});
      gluTessVertex(tess, t.points.back().data(), t.points.back().data());
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
}

// Needs an open display list, since the faces, sides and closing translation are all recorded
// there. With extrusion 0 only the front face is made.
void CompileOutline(const platform::TGlyphOutline& outline, float extrusion) {
  TessellateFace(outline, 0, 1);
  if (extrusion != 0) {
    TessellateFace(outline, -GLdouble(extrusion), -1);
    for (const auto& contour : outline.Contours) {
      glBegin(GL_QUAD_STRIP);
      // Running to size() inclusive repeats the first point, which closes the strip around the
      // contour.
      for (size_t i = 0; i <= contour.size(); ++i) {
        const auto& p = contour[i % contour.size()];
        const auto& q = contour[(i + 1) % contour.size()];
        // The edge direction turned a quarter to the right: an edge from (0,0) to (1,0) gets the
        // normal (0,-1,0). Its length is that of the edge, not 1.
        glNormal3f(q[1] - p[1], p[0] - q[0], 0);
        glVertex3f(p[0], p[1], 0);
        glVertex3f(p[0], p[1], -extrusion);
      }
      glEnd();
    }
  }
  // Outline glyphs move the pen through the model-view matrix, bitmap glyphs through the raster
  // position. The caller must therefore push the matrix around a line of text.
  glTranslatef(outline.AdvanceX, outline.AdvanceY, 0);
}

// The values stand in the same order as in RenderBitmap, so gmCellIncX finds the advance for
// either kind of glyph.
TGlyphMetrics OutlineMetrics(const platform::TGlyphOutline& o) {
  return {o.MaxX - o.MinX, o.MaxY - o.MinY, o.MinX, o.MaxY, o.AdvanceX, o.AdvanceY};
}

// The glyph a code stands for: narrow ranges hold 8-bit (Windows-1252)
// characters, wide ranges Unicode.
uint32_t GlyphOf(const TFontEntry& entry, uint32_t code) {
  return entry.IsWide() || code > 255 ? code : platform::Windows1252ToUnicode(uint8_t(code));
}

// A positive BitmapHeight marks a bitmap font and is set as its pixel height; outline fonts keep
// the size they open with. A height the font refuses gives nullptr, just as a font that cannot be
// opened does.
std::unique_ptr<platform::TSystemFont> OpenFont(const TFontEntry& entry) {
  auto font = platform::TSystemFont::Open(entry.Name, entry.Styles & (1 << fsBold), entry.Styles & (1 << fsItalic));
  if (font && entry.BitmapHeight > 0 && !font->SetPixelHeight(FloatRound(entry.BitmapHeight))) font.reset();
  return font;
}

}  // namespace

// ---------------------------------------------------------------------------
// TFontEntry, TFontManager

TFontEntry::TFontEntry() = default;
TFontEntry::~TFontEntry() = default;

// Gives 0 when there is nothing to call. A narrow entry counts from its block's base: with
// FirstChar 32, code 65 is base + 33. A wide entry has a separate handle per glyph, which may not
// exist yet or may have no name.
GLuint TFontEntry::ListOf(uint32_t code) const {
  if (!InRange(code)) return 0;
  const size_t i = code - uint32_t(FirstChar);
  if (!IsWide()) return ListBlock && ListBlock->Name() ? ListBlock->Name() + GLuint(i) : 0;
  return i < GlyphLists.size() && GlyphLists[i] ? GlyphLists[i]->Name() : 0;
}

TFontManager& FontManager() {
  static TFontManager manager;
  return manager;
}

TFontManager::~TFontManager() {
  while (!entries_.empty()) {
    Dispose(*entries_.back());
    entries_.pop_back();
  }
}

// Frees the entry's lists and tells its clients; the caller removes it.
void TFontManager::Dispose(TFontEntry& entry) {
  if (entry.ListBlock) entry.ListBlock->Release();
  entry.GlyphLists.clear();
  entry.GlyphMetrics.clear();
  const std::vector<TKRTSpaceText*> clients = entry.Clients;
  entry.Clients.clear();
  for (TKRTSpaceText* c : clients) c->FontManagerMessage();
}

// Finds an entry whose settings all match, or makes one, and takes a reference the caller must
// give back through ReleaseFont. RefCount grows with every call, while a client is listed once
// however often it asks. Narrow entries come back with their lists built, wide ones with empty
// slots for BuildGlyphLists. Throws when a narrow block cannot be built.
TFontEntry* TFontManager::GetFontBase(const std::string& name, float bitmapHeight, TFontStyles styles, float extrusion,
                                      float deviation, int32_t first, int32_t last, TKRTSpaceText* client) {
  // Codes are 16-bit: a range from data is cut to them, so that a wild
  // range cannot ask for billions of glyph slots.
  first = std::clamp(first, 0, 0xFFFF);
  // A reversed range becomes an empty one: first 100 with last 50 gives last 99, so the count
  // below is 0 and not negative.
  last = std::clamp(last, first - 1, 0xFFFF);
  for (auto& e : entries_)
    if (SameText(e->Name, name) && e->Styles == styles && e->Extrusion == extrusion &&
        e->BitmapHeight == bitmapHeight && e->AllowedDeviation == deviation && e->FirstChar == first &&
        e->LastChar == last) {
      ++e->RefCount;
      if (client && std::find(e->Clients.begin(), e->Clients.end(), client) == e->Clients.end())
        e->Clients.push_back(client);
      if (e->IsWide() || (e->ListBlock && e->ListBlock->Name())) return e.get();
      // A narrow entry whose lists went with their context: made again.
      try {
        BuildBlock(*e);
      } catch (...) {
        // Takes back the reference and the client added above, since the caller receives no entry
        // to release.
        --e->RefCount;
        std::erase(e->Clients, client);
        throw;
      }
      return e.get();
    }
  auto owned = std::make_unique<TFontEntry>();
  TFontEntry& e = *owned;
  e.Name = name;
  e.Styles = styles;
  e.Extrusion = extrusion;
  e.RefCount = 1;
  e.FirstChar = first;
  e.LastChar = last;
  e.AllowedDeviation = deviation;
  if (client) e.Clients.push_back(client);
  const size_t count = size_t(int64_t(last) - first + 1);
  e.GlyphMetrics.assign(count, TGlyphMetrics{});
  if (e.IsWide()) e.GlyphLists.resize(count);
  e.BitmapHeight = bitmapHeight;
  e.ListBlock = std::make_unique<TKRTVirtualHandle>();
  // The handle does not generate names itself: it adopts the base BuildBlock has just stored in
  // lastBase_. The count is captured by value so that deletion frees the whole block, not only its
  // first list.
  e.ListBlock->OnCreateObject = [this](TKRTVirtualHandle*, GLuint& handle) { handle = lastBase_; };
  e.ListBlock->OnDeleteObject = [count](TKRTVirtualHandle*, GLuint& handle) { glDeleteLists(handle, GLsizei(count)); };
  entries_.push_back(std::move(owned));
  if (!e.IsWide()) {
    try {
      BuildBlock(e);
    } catch (...) {
      // A failed entry leaves nothing behind: its lists and its slot go.
      e.Clients.clear();
      if (e.ListBlock) e.ListBlock->Release();
      entries_.pop_back();
      throw;
    }
  }
  return &e;
}

// Compiles a list for every code of a narrow entry and fills its metrics along the way. The font
// is opened before any list names are taken, so a missing font throws without leaving names
// behind. An empty range builds nothing.
void TFontManager::BuildBlock(TFontEntry& e) {
  const GLsizei count = GLsizei(int64_t(e.LastChar) - e.FirstChar + 1);
  if (count <= 0) return;
  auto font = OpenFont(e);
  if (!font) throw Exception("FontManager: font creation failed");
  const GLuint base = glGenLists(count);
  if (base == 0) throw Exception("FontManager: no more display lists available");
  // Must be set before Allocate, whose creation callback reads it.
  lastBase_ = base;
  e.ListBlock->Allocate();
  for (GLsizei i = 0; i < count; ++i) {
    const uint32_t glyph = GlyphOf(e, uint32_t(e.FirstChar + i));
    glNewList(base + GLuint(i), GL_COMPILE);
    if (e.BitmapHeight > 0) {
      CompileBitmap(RenderBitmap(*font, glyph, e.GlyphMetrics[size_t(i)]));
    } else {
      platform::TGlyphOutline outline;
      // A code without an outline keeps an empty list and zero metrics, so the numbering of the
      // block stays unbroken.
      if (font->GlyphOutline(glyph, e.AllowedDeviation, outline)) {
        CompileOutline(outline, e.Extrusion);
        e.GlyphMetrics[size_t(i)] = OutlineMetrics(outline);
      }
    }
    glEndList();
  }
}

// Gives back one reference. The client is told at once, which clears its FontEntry and marks its
// font dirty, even when other texts keep the entry alive. With the last reference the entry is
// disposed and destroyed, so the pointer must not be used afterwards.
void TFontManager::ReleaseFont(TFontEntry* entry, TKRTSpaceText* client) {
  if (!entry) return;
  --entry->RefCount;
  if (client) {
    client->FontManagerMessage();
    auto it = std::find(entry->Clients.begin(), entry->Clients.end(), client);
    if (it != entry->Clients.end()) entry->Clients.erase(it);
  }
  if (entry->RefCount > 0) return;
  Dispose(*entry);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](auto& p) { return p.get() == entry; });
  if (it != entries_.end()) entries_.erase(it);
}

// Fills in bitmap advances without compiling anything, so text can be measured before it is drawn.
// Outline entries return at once: their metrics arrive when their lists are compiled.
void TFontManager::LoadGlyphMetrics(TFontEntry& entry, std::u16string_view text) {
  if (entry.BitmapHeight <= 0) return;
  std::unique_ptr<platform::TSystemFont> font;
  for (char16_t c : text) {
    if (!entry.InRange(c)) continue;
    const size_t i = size_t(c - entry.FirstChar);
    if (entry.IsWide() && !entry.GlyphLists[i]) entry.GlyphLists[i] = std::make_unique<TKRTListHandle>();
    const bool listed = entry.IsWide() ? entry.GlyphLists[i]->Name() != 0 : false;
    // A zero advance is taken to mean not loaded yet. A wide glyph that already has a list got its
    // metrics when that list was made.
    if (listed || entry.GlyphMetrics[i][gmCellIncX] != 0) continue;
    // Opened only at the first glyph that needs it, so text whose metrics are all present costs no
    // font access.
    if (!font && !(font = OpenFont(entry))) return;
    RenderBitmap(*font, GlyphOf(entry, c), entry.GlyphMetrics[i]);
  }
}

// Compiles the lists that text still lacks in a wide entry. GL cannot nest glNewList, so this must
// run while no other list is being compiled. Repeated characters are made once, because the slot
// has a name by the second time.
void TFontManager::BuildGlyphLists(TFontEntry& entry, std::u16string_view text) {
  if (!entry.IsWide()) return;
  std::unique_ptr<platform::TSystemFont> font;
  for (char16_t c : text) {
    if (!entry.InRange(c)) continue;
    const size_t i = size_t(c - entry.FirstChar);
    auto& slot = entry.GlyphLists[i];
    if (!slot) slot = std::make_unique<TKRTListHandle>();
    if (slot->Name() != 0) continue;
    if (!font && !(font = OpenFont(entry))) return;
    slot->Allocate();
    if (slot->Name() == 0) return;  // no current context
    bool made;
    glNewList(slot->Name(), GL_COMPILE);
    if (entry.BitmapHeight > 0) {
      // The code goes in unconverted, since codes of a wide entry are already Unicode.
      const platform::TGlyphBitmap bitmap = RenderBitmap(*font, c, entry.GlyphMetrics[i]);
      made = bitmap.AdvanceX != 0 || bitmap.Width != 0;
      CompileBitmap(bitmap);
    } else {
      platform::TGlyphOutline outline;
      made = font->GlyphOutline(c, entry.AllowedDeviation, outline);
      if (made) {
        CompileOutline(outline, entry.Extrusion);
        entry.GlyphMetrics[i] = OutlineMetrics(outline);
      }
    }
    glEndList();
    if (!made) slot->Release();  // tried again when next drawn
  }
}

// ---------------------------------------------------------------------------
// TKRTSpaceText

TKRTSpaceText::TKRTSpaceText(TComponent* owner)
    : TKRTSceneObject(owner), font_(std::make_unique<TFont>()), adjust_(std::make_unique<TKRTTextAdjust>()) {
  // A font change needs another font entry, while an alignment change only needs this object's own
  // list compiled again.
  font_->OnChange = [this](TObject*) { MarkFontDirty(); };
  adjust_->OnChange = [this](TObject*) { MarkStructureChanged(); };
  TKRTMaterial& m = Material();
  m.SetBlendingMode(bmOpaque);
  m.SetFaceCulling(fcNoCull);
  m.SetMaterialOptions((1 << moIgnoreFog) | (1 << moNoLighting));
  m.Texture().SetDisabled(true);
  m.FrontProperties().Diffuse.SetColor({1, 1, 1, 1});
  m.BackProperties().Diffuse.SetColor({1, 1, 1, 1});
}

// The callbacks go first so that nothing marks a half-destroyed object. Releasing with this as
// client also removes it from the entry's list, which would otherwise keep a dangling pointer.
TKRTSpaceText::~TKRTSpaceText() {
  adjust_->OnChange = nullptr;
  font_->OnChange = nullptr;
  TFontEntry* entry = FontEntry;
  FontEntry = nullptr;
  FontManager().ReleaseFont(entry, this);
}

void TKRTSpaceText::MarkFontDirty() {
  FontDirty = true;
  MarkStructureChanged();
}

// New text leaves the font entry alone: glyph lists are kept per code, and a wide entry gains any
// missing ones at the next draw.
void TKRTSpaceText::SetText(const std::string& value) {
  if (value != text_) text_ = value, MarkStructureChanged();
}

void TKRTSpaceText::SetWideText(const std::u16string& value) {
  if (value != wideText_) wideText_ = value, MarkStructureChanged();
}

// The depth is compiled into the glyph lists and is part of what GetFontBase compares, so a new
// value needs another entry.
void TKRTSpaceText::SetExtrusion(float value) {
  if (value != extrusion_) extrusion_ = value, MarkFontDirty();
}

void TKRTSpaceText::SetAllowedDeviation(float value) {
  if (value <= 0) value = 0;
  if (value != allowedDeviation_) allowedDeviation_ = value, MarkFontDirty();
}

void TKRTSpaceText::SetCharacterRange(TSpaceTextCharRange value) {
  if (value != characterRange_) characterRange_ = value, MarkFontDirty();
}

void TKRTSpaceText::SetCharacterRangeFirst(int32_t value) {
  if (value != rangeFirst_) rangeFirst_ = value, MarkFontDirty();
}

void TKRTSpaceText::SetCharacterRangeLast(int32_t value) {
  if (value != rangeLast_) rangeLast_ = value, MarkFontDirty();
}

void TKRTSpaceText::SetAdjust(const TKRTTextAdjust& value) {
  adjust_->Assign(&value);
  MarkStructureChanged();
}

// Applied as a transform in DrawGeometry, so the glyph lists can stay.
void TKRTSpaceText::SetAspectRatio(float value) {
  if (value != aspectRatio_) aspectRatio_ = value, MarkStructureChanged();
}

void TKRTSpaceText::SetOblique(float value) {
  if (value != oblique_) oblique_ = value, MarkStructureChanged();
}

void TKRTSpaceText::SetFontHeight(float value) {
  if (value != fontHeight_) fontHeight_ = value, MarkStructureChanged();
}

void TKRTSpaceText::GetCharRange(int32_t& first, int32_t& last) const {
  switch (characterRange_) {
    case stcrAlphaNum:
      first = 32, last = 127;
      break;
    case stcrNumbers:
      first = 48, last = 57;
      break;
    case stcrUnicode:
      first = rangeFirst_, last = rangeLast_;
      break;
    default:
      first = 0, last = 255;
      break;
  }
}

// Called by the manager when the entry is released or disposed. It only drops the pointer and
// requests a new font; giving back the reference is not done here.
void TKRTSpaceText::FontManagerMessage() {
  FontEntry = nullptr;
  FontDirty = true;
}

// Narrow text keeps its byte values here, and GlyphOf maps them to Unicode when the glyph is made.
// The result may refer to a buffer that the next call overwrites.
const std::u16string& TKRTSpaceText::DrawnCodes() const {
  if (IsWide()) return wideText_;
  drawnCodes_.resize(text_.size());
  // Going through uint8_t keeps bytes above 127 positive: 0xE9 becomes 233, where a signed char
  // would give 0xFFE9 and fall outside the range.
  std::transform(text_.begin(), text_.end(), drawnCodes_.begin(), [](char c) { return char16_t(uint8_t(c)); });
  return drawnCodes_;
}

// The width is that of the widest line, with HSpace counted after each character, the last
// included. Without a font entry the answer is width 0 and one line of height, as measuring does
// not fetch a font.
TKRTTextExtent TKRTSpaceText::Measure(std::u16string_view codes) {
  TKRTTextExtent r{0, fontHeight_};
  if (!FontEntry) return r;
  float line = 0;
  bool afterReturn = false;
  for (char16_t c : codes) {
    // A return adds a line only once something follows it. With height 10 and VSpace 2, "A",
    // return, "B" measures 22, but "A" and a return alone measures 10. A line feed after the
    // return counts as that something and adds no second line.
    if (afterReturn) r.Height += fontHeight_ + VSpace;
    afterReturn = c == 13;
    if (c == 10) continue;
    if (c == 13) {
      r.Width = std::max(r.Width, line);
      line = 0;
      continue;
    }
    if (!FontEntry || !FontEntry->InRange(c)) continue;  // no metrics outside the range
    const size_t i = size_t(c - FontEntry->FirstChar);
    // Passes the whole text, so one opening of the font serves all its missing glyphs.
    if (FontEntry->GlyphMetrics[i][gmCellIncX] == 0) FontManager().LoadGlyphMetrics(*FontEntry, codes);
    line += FontEntry->GlyphMetrics[i][gmCellIncX] + HSpace;
  }
  r.Width = std::max(r.Width, line);
  return r;
}

TKRTTextExtent TKRTSpaceText::MeasureText(const std::string* text) {
  const std::string& t = text ? *text : text_;
  std::u16string codes(t.size(), u'\0');
  std::transform(t.begin(), t.end(), codes.begin(), [](char c) { return char16_t(uint8_t(c)); });
  return Measure(codes);
}

TKRTTextExtent TKRTSpaceText::MeasureWideText(const std::u16string* text) { return Measure(text ? *text : wideText_); }

float TKRTSpaceText::CharWidth(char16_t code) { return Measure(std::u16string_view(&code, 1)).Width; }

namespace {

// Tab, space and every printable punctuation but "=" and "_".
bool IsWrapSeparator(uint32_t c) {
  return c == 9 || (c >= 32 && c <= 47) || (c >= 58 && c <= 60) || (c >= 62 && c <= 64) || (c >= 91 && c <= 94) ||
         c == 96 || (c >= 123 && c <= 126);
}

// Copies text, writing breakChar where the line width reaches maxWidth:
// before the word that crosses it (the word then starts the new line), or
// before the character itself when the word already started the line.
// Characters without width are dropped.
template <class S, class Width>
S Wrap(const S& text, typename S::value_type breakChar, float maxWidth, float hSpace, Width&& width) {
  S out;
  out.reserve(text.size() * 2);
  float lineWidth = 0;
  size_t lineStart = 0;                  // in out
  size_t wordOut = S::npos, wordIn = 0;  // the word in progress, in out and in text
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = text[i];
    if (c == breakChar) {
      out += c;
      lineWidth = 0;
      lineStart = out.size();
      wordOut = S::npos;
      continue;
    }
    // Made unsigned first, so a char above 127 does not turn into a huge code through sign
    // extension.
    const uint32_t code = uint32_t(std::make_unsigned_t<typename S::value_type>(c));
    if (IsWrapSeparator(code)) {
      wordOut = S::npos;
    } else if (wordOut == S::npos) {
      wordOut = out.size();
      wordIn = i;
    }
    const float w = width(c);
    if (w == 0) continue;
    lineWidth += w + hSpace;
    if (lineWidth >= maxWidth) {
      lineWidth = 0;
      // A word is moved only when something precedes it on the line. Once moved it starts its
      // line, so a second overflow takes the other branch and the loop cannot repeat forever.
      if (wordOut != S::npos && wordOut != lineStart) {
        // The word moves to the next line and is walked again from its start.
        out.resize(wordOut);
        out += breakChar;
        lineStart = out.size();
        wordOut = S::npos;
        // The loop's increment brings i back to wordIn. wordIn is not 0 here, since a word at the
        // start of the text also starts its line.
        i = wordIn - 1;
        continue;
      }
      out += breakChar;
      lineStart = out.size();
      if (wordOut != S::npos) wordOut = out.size();
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string TKRTSpaceText::WrapText(const std::string& text, char breakChar, float maxWidth) {
  return Wrap(text, breakChar, maxWidth, HSpace, [this](char c) { return CharWidth(char16_t(uint8_t(c))); });
}

std::u16string TKRTSpaceText::WrapWideText(const std::u16string& text, char16_t breakChar, float maxWidth) {
  return Wrap(text, breakChar, maxWidth, HSpace, [this](char16_t c) { return CharWidth(c); });
}

// Replaces the object's own text for good, then draws it shifted by position and without its
// children. For a wide font the bytes are converted from Windows-1252 first, because wide entries
// take Unicode codes.
void TKRTSpaceText::DrawTextAt(TRenderContextInfo& rci, std::string_view text, const TTexPoint& position) {
  // The texts are only replaced when they differ: a text drawn again every
  // frame neither allocates nor rebuilds its list.
  if (IsWide()) {
    drawScratch_.resize(text.size());
    std::transform(text.begin(), text.end(), drawScratch_.begin(),
                   [](char c) { return char16_t(platform::Windows1252ToUnicode(uint8_t(c))); });
    SetWideText(drawScratch_);
  } else if (text != text_) {
    text_.assign(text);
    MarkStructureChanged();
  }
  glPushMatrix();
  glTranslatef(position.x, position.y, 0);
  RenderContent(rci, true, false);
  glPopMatrix();
}

void TKRTSpaceText::DrawWideTextAt(TRenderContextInfo& rci, std::u16string_view text, const TTexPoint& position) {
  if (IsWide()) {
    if (text != wideText_) wideText_.assign(text), MarkStructureChanged();
  } else {
    SetText(WideToAnsi(text));
  }
  glPushMatrix();
  glTranslatef(position.x, position.y, 0);
  RenderContent(rci, true, false);
  glPopMatrix();
}

// Works in a fixed order: get a font entry, make missing glyphs, set the states, draw the text,
// restore the states, draw the children. Only the first two steps may compile glyph lists, as the
// object's own list may be compiling after them.
void TKRTSpaceText::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  const std::u16string& codes = DrawnCodes();
  // A narrow entry can lose its lists while the text still points at it. Empty ranges are
  // excluded: they have no lists at any time and would otherwise ask for a new font at every draw.
  const bool blockGone = FontEntry && !FontEntry->IsWide() && FontEntry->LastChar >= FontEntry->FirstChar &&
                         !(FontEntry->ListBlock && FontEntry->ListBlock->Name());
  if (!codes.empty() && (FontDirty || blockGone)) {
    TFontEntry* old = FontEntry;
    FontEntry = nullptr;
    FontManager().ReleaseFont(old, this);
    int32_t first = 0, last = 0;
    GetCharRange(first, last);
    // Height 0 asks for outlines. If this throws, FontEntry stays null and FontDirty stays set, so
    // the next draw tries again.
    FontEntry = FontManager().GetFontBase(font_->Name(), BitmapMode ? float(FloatRound(fontHeight_)) : 0,
                                          font_->Style(), extrusion_, allowedDeviation_, first, last, this);
    // Has to follow the release, which sets the flag again through FontManagerMessage.
    FontDirty = false;
    MarkStructureChanged();  // the compiled list called the old entry's lists
  }
  // Lists cannot be made while the object's own list compiles: make the
  // text's missing glyphs first.
  if (FontEntry && FontEntry->IsWide() && !codes.empty()) {
    bool missing = false;
    for (char16_t c : codes) missing |= FontEntry->InRange(c) && FontEntry->ListOf(c) == 0;
    if (missing) {
      FontManager().BuildGlyphLists(*FontEntry, codes);
      MarkStructureChanged();
    }
  }
  // With nothing to write, the base class still gets the call, so the children are drawn.
  if (!renderSelf || codes.empty() || !FontEntry) {
    TKRTSceneObject::RenderContent(ctx, renderSelf, renderChildren);
    return;
  }
  // The states and the colour are set here on every draw, through the
  // cache; the display list holds only the glyphs and where they go. State
  // set while a list compiles reaches GL only when the list is called, so a
  // cache that followed it there would part from GL from the second frame
  // on (and a colour in the list would stay the one it was compiled with).
  TKRTStateCache* cache = ctx.StateCache;
  const TKRTGLState changed[] = {TKRTGLState::Blend, TKRTGLState::AlphaTest, TKRTGLState::ColorMaterial};
  bool was[std::size(changed)] = {};
  Material().BindForRender(ctx);
  if (cache)
    for (size_t i = 0; i < std::size(changed); ++i) {
      // Remembered before enabling, because the loop after drawing puts back exactly these values.
      was[i] = cache->StateEnabled(changed[i]);
      cache->EnableState(changed[i]);
    }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glColor4f(TextColor.x, TextColor.y, TextColor.z, TextColor.w);
  TKRTSceneObject::RenderContent(ctx, true, false);
  Material().UnbindAfterRender(ctx);
  if (cache) {
    // What follows finds the capabilities as they were; the colour sent
    // while the colour material was on changed GL's material colours behind
    // the cache, which therefore sets them again.
    for (size_t i = 0; i < std::size(changed); ++i) cache->SetStateEnabled(changed[i], was[i]);
    cache->ResetMaterialColors();
  }
  // Left until the states are restored, so the children do not inherit the text's blending and
  // colour.
  if (renderChildren) TKRTSceneObject::RenderContent(ctx, false, true);
}

namespace {

// The model-view transforms of a drawing, applied to GL and followed here
// too, since a list being compiled does not change GL's matrix.
struct TrackedMatrix {
  float m[16];
  // Reading the matrix takes effect at once even while a list compiles, so this is the matrix
  // before any transform recorded in that list.
  TrackedMatrix() { glGetFloatv(GL_MODELVIEW_MATRIX, m); }
  void Translate(float x, float y) {
    glTranslatef(x, y, 0);
    // The matrix is stored by columns, with the translation in elements 12 to 15. The shift passes
    // through the current axes: after a scale of 2, moving by 3 adds 6.
    for (int r = 0; r < 4; ++r) m[12 + r] += m[r] * x + m[4 + r] * y;
  }
  void Scale(float sx, float sy) {
    glScalef(sx, sy, 1);
    for (int r = 0; r < 4; ++r) m[r] *= sx, m[4 + r] *= sy;
  }
  void RotateZ(float degrees) {
    glRotatef(degrees, 0, 0, 1);
    const double a = double(degrees) * 3.14159265358979323846 / 180;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    for (int r = 0; r < 4; ++r) {
      const float x = m[r], y = m[4 + r];
      // Both old columns are saved in x and y first, since the second result also needs the old
      // first one.
      m[r] = x * c + y * s;
      m[4 + r] = -x * s + y * c;
    }
  }
};

}  // namespace

// Sums one line's advances up to the next return, for alignment. It reads the metrics as they are,
// so they must be loaded beforehand, and FontEntry must not be null.
float TKRTSpaceText::LineAdvance(std::u16string_view codes, size_t from) {
  float w = 0;
  for (size_t i = from; i < codes.size() && codes[i] != 13; ++i)
    if (FontEntry->InRange(codes[i])) w += FontEntry->GlyphMetrics[size_t(codes[i] - FontEntry->FirstChar)][gmCellIncX];
  return w;
}

// Records the text as transforms and calls to glyph lists. Without text or a font entry it leaves
// before pushing a matrix.
void TKRTSpaceText::DrawGeometry(TRenderContextInfo&) {
  const std::u16string& codes = DrawnCodes();
  if (codes.empty() || !FontEntry) return;
  FontManager().LoadGlyphMetrics(*FontEntry, codes);
  const float lineStep = fontHeight_ + VSpace;
  glPushMatrix();
  TrackedMatrix mv;
  if (aspectRatio_ != 0) mv.Scale(aspectRatio_, 1);
  if (oblique_ != 0) mv.RotateZ(oblique_);
  if (fontHeight_ != 0 && !BitmapMode) {
    // Only outline glyphs are scaled to size: a height of 12 gives a factor of 16. Bitmap glyphs
    // were already rendered at their pixel height.
    const float s = fontHeight_ * 96 / 72;
    mv.Scale(s, s);
  }
  // Coming after the scaling and rotation, this shift and those below follow the scaled and turned
  // axes.
  mv.Translate(XOffset, YOffset);
  const float h = Measure(codes).Height;
  // Places the first baseline. With height 10, VSpace 2 and two lines, h is 22: top puts the
  // baselines at -10 and -22, centre at 1 and -11, bottom at 12 and 0.
  switch (adjust_->Vert()) {
    case vaTop:
      mv.Translate(0, -fontHeight_);
      break;
    case vaCenter:
      mv.Translate(0, h * 0.5f - fontHeight_);
      break;
    case vaBottom:
      mv.Translate(0, h - fontHeight_);
      break;
  }
  // Each line: the alignment, then (bitmap glyphs) a valid raster position
  // even when the line starts left of the viewport.
  TrackedMatrix line = mv;
  // Pushes a matrix for the line, so its alignment and the glyphs' advances vanish with the
  // matching pop. The tracked copy starts again from mv for the same reason.
  auto startLine = [&](size_t from) {
    glPushMatrix();
    line = mv;
    const float w = LineAdvance(codes, from);
    if (adjust_->Horz() == haCenter) line.Translate(-w / 2, 0);
    if (adjust_->Horz() == haRight) line.Translate(-w, 0);
    if (!BitmapMode) return;
    const float x0 = line.m[12];
    if (x0 >= 0) {
      glRasterPos2f(0, 0);
    } else {
      // Inside the viewport, then moved back to the line's start.
      glRasterPos2f(1 - x0, 0);
      glBitmap(0, 0, 0, 0, x0 - 1, 0, nullptr);
    }
  };
  startLine(0);
  for (size_t i = 0; i < codes.size(); ++i) {
    const char16_t c = codes[i];
    if (c == 13) {
      // Returns to the start of the finished line, then steps down from there, so the next line
      // does not inherit the pen's travel.
      glPopMatrix();
      mv.Translate(0, -lineStep);
      startLine(i + 1);
      continue;
    }
    if (c == 10) continue;
    const GLuint list = FontEntry->ListOf(c);
    if (list == 0) continue;  // outside the range, or no glyph could be made
    if (HSpace != 0) glBitmap(0, 0, 0, 0, HSpace, 0, nullptr);
    // The list ends by moving the pen, so the next glyph follows without further positioning.
    glCallList(list);
  }
  // The first pop ends the last line, the second undoes the transforms of the whole text.
  glPopMatrix();
  glPopMatrix();
}

}  // namespace engine
