// Text drawn with a system font through OpenGL display lists: bitmap glyphs
// at the raster position or polygon glyphs (optionally extruded), and the
// process-wide cache of such display-list fonts shared by every space text
// that asks for the same font.
//
// Sections:
//   TFont, TKRTTextAdjust        the font request and the alignment
//   TFontEntry, TFontManager     the cache
//   TKRTSpaceText, TKRTSpaceText2D
//
// Narrow ranges (codes up to 255) hold one block of lists, a character's
// list being base + code - first; wide ranges make each character's list
// when it is first drawn. Characters outside the range are skipped.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "scene/tree/scenekinds.h"

namespace engine {

class TKRTSpaceText;
class TKRTVirtualHandle;
class TKRTListHandle;

// ---------------------------------------------------------------------------
// TFont, TKRTTextAdjust

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
ENGINE_ENUM_NAMES(TFontStyle, 4, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut")
using TFontStyles = uint8_t;  // bit (1 << style)

// Face name, style and character set of a space text's glyphs; every
// change fires OnChange.
class TFont : public TPersistent {
 public:
  ENGINE_CLASS(TFont)
  const std::string& Name() const { return name_; }
  void SetName(const std::string& value);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles value);
  int32_t Charset() const { return charset_; }
  void SetCharset(int32_t value);
  void Assign(const TPersistent* source) override;
  TNotifyEvent OnChange;

 private:
  void Changed();
  std::string name_ = "Arial";
  TFontStyles style_ = 0;
  int32_t charset_ = 1;  // the default character set
};

enum TKRTTextHorzAdjust : uint8_t { haLeft, haCenter, haRight };
enum TKRTTextVertAdjust : uint8_t { vaTop, vaCenter, vaBottom };
ENGINE_ENUM_NAMES(TKRTTextHorzAdjust, 3, "haLeft", "haCenter", "haRight")
ENGINE_ENUM_NAMES(TKRTTextVertAdjust, 3, "vaTop", "vaCenter", "vaBottom")

class TKRTTextAdjust : public TPersistent {
 public:
  ENGINE_CLASS(TKRTTextAdjust)
  TKRTTextHorzAdjust Horz() const { return horz_; }
  TKRTTextVertAdjust Vert() const { return vert_; }
  void SetHorz(TKRTTextHorzAdjust value);
  void SetVert(TKRTTextVertAdjust value);
  void Assign(const TPersistent* source) override;
  TNotifyEvent OnChange;

 private:
  TKRTTextHorzAdjust horz_ = haLeft;
  TKRTTextVertAdjust vert_ = vaTop;
};

enum TSpaceTextCharRange : uint8_t { stcrAlphaNum, stcrNumbers, stcrAll, stcrUnicode };
ENGINE_ENUM_NAMES(TSpaceTextCharRange, 4, "stcrAlphaNum", "stcrNumbers", "stcrAll", "stcrUnicode")

// ---------------------------------------------------------------------------
// TFontEntry, TFontManager

// Black-box width and height, origin x and y, cell advance x and y.
using TGlyphMetrics = std::array<float, 6>;
enum : int { gmBlackBoxX, gmBlackBoxY, gmOriginX, gmOriginY, gmCellIncX, gmCellIncY };

struct TFontEntry {
  TFontEntry();
  ~TFontEntry();
  std::string Name;
  std::unique_ptr<TKRTVirtualHandle> ListBlock;  // the lists of a narrow range
  TFontStyles Styles = 0;
  float Extrusion = 0;
  float BitmapHeight = 0;  // pixels; 0: outline glyphs
  int32_t RefCount = 0;
  float AllowedDeviation = 0;
  int32_t FirstChar = 0, LastChar = 0;
  std::vector<TGlyphMetrics> GlyphMetrics;                  // one per code of the range
  std::vector<std::unique_ptr<TKRTListHandle>> GlyphLists;  // wide ranges: one slot per code
  std::vector<TKRTSpaceText*> Clients;                      // not owned
  bool IsWide() const { return FirstChar > 255 || LastChar > 255; }
  bool InRange(uint32_t code) const { return int64_t(code) >= FirstChar && int64_t(code) <= LastChar; }
  // The display list of a character: 0 when it has none (yet).
  GLuint ListOf(uint32_t code) const;
};

class TFontManager {
 public:
  TFontManager() = default;
  ~TFontManager();
  TFontManager(const TFontManager&) = delete;
  TFontManager& operator=(const TFontManager&) = delete;

  // The entry with these settings, shared (its count raised) or made; the
  // lists of a narrow range are made at once. Raises "FontManager: no more
  // display lists available" or "FontManager: font creation failed".
  TFontEntry* GetFontBase(const std::string& name, float bitmapHeight, TFontStyles styles, float extrusion,
                          float deviation, int32_t first, int32_t last, TKRTSpaceText* client);
  // One user fewer; the client is told and leaves. At 0 the entry goes with
  // its lists and every remaining client is told.
  void ReleaseFont(TFontEntry* entry, TKRTSpaceText* client);
  // Bitmap glyphs: reads the metrics of the text's characters that have none.
  void LoadGlyphMetrics(TFontEntry& entry, std::u16string_view text);
  // Makes the lists of the text's characters that have none (wide ranges).
  void BuildGlyphLists(TFontEntry& entry, std::u16string_view text);
  int32_t Count() const { return int32_t(entries_.size()); }
  TFontEntry* Entry(int32_t i) const { return entries_.at(size_t(i)).get(); }

 private:
  // Makes the lists of a narrow range in one block (metrics too).
  void BuildBlock(TFontEntry& entry);
  void Dispose(TFontEntry& entry);
  std::vector<std::unique_ptr<TFontEntry>> entries_;
  GLuint lastBase_ = 0;  // the list block allocated last
};

// Made on first use; lives to shutdown.
TFontManager& FontManager();

// ---------------------------------------------------------------------------
// TKRTSpaceText

struct TKRTTextExtent {
  float Width = 0, Height = 0;
};

class TKRTSpaceText : public TKRTSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTSpaceText)
  explicit TKRTSpaceText(TComponent* owner = nullptr);
  ~TKRTSpaceText() override;

  TFont& Font() const { return *font_; }
  const std::string& Text() const { return text_; }
  void SetText(const std::string& value);
  const std::u16string& WideText() const { return wideText_; }
  void SetWideText(const std::u16string& value);
  float Extrusion() const { return extrusion_; }
  void SetExtrusion(float value);
  float AllowedDeviation() const { return allowedDeviation_; }
  // <= 0 is stored as 0.
  void SetAllowedDeviation(float value);
  TSpaceTextCharRange CharacterRange() const { return characterRange_; }
  void SetCharacterRange(TSpaceTextCharRange value);
  int32_t CharacterRangeFirst() const { return rangeFirst_; }
  void SetCharacterRangeFirst(int32_t value);
  int32_t CharacterRangeLast() const { return rangeLast_; }
  void SetCharacterRangeLast(int32_t value);
  TKRTTextAdjust& Adjust() const { return *adjust_; }
  void SetAdjust(const TKRTTextAdjust& value);
  float AspectRatio() const { return aspectRatio_; }
  void SetAspectRatio(float value);
  float Oblique() const { return oblique_; }
  void SetOblique(float value);
  float FontHeight() const { return fontHeight_; }
  void SetFontHeight(float value);

  TVector4f TextColor{1, 1, 1, 1};
  bool BitmapMode = true;
  bool FontDirty = true;
  TFontEntry* FontEntry = nullptr;  // the manager's
  float HSpace = 0;
  float VSpace = 1;
  float YOffset = 0, XOffset = 0;

  bool IsWide() const { return characterRange_ == stcrUnicode; }
  int32_t TextLength() const { return IsWide() ? int32_t(wideText_.size()) : int32_t(text_.size()); }
  void GetCharRange(int32_t& first, int32_t& last) const;

  // The object's own text when none is given.
  TKRTTextExtent MeasureText(const std::string* text = nullptr);
  TKRTTextExtent MeasureWideText(const std::u16string* text = nullptr);
  float TextWidth() { return IsWide() ? MeasureWideText().Width : MeasureText().Width; }
  float TextHeight() { return IsWide() ? MeasureWideText().Height : MeasureText().Height; }
  // Inserts breakChar where a line would reach maxWidth, before the word
  // that crosses it.
  std::string WrapText(const std::string& text, char breakChar, float maxWidth);
  std::u16string WrapWideText(const std::u16string& text, char16_t breakChar, float maxWidth);

  void DrawTextAt(TRenderContextInfo& rci, std::string_view text, const TTexPoint& position);
  void DrawWideTextAt(TRenderContextInfo& rci, std::u16string_view text, const TTexPoint& position);

  // Fetches the font when needed, then draws with the material, blending
  // and TextColor set through the cache around the display list, and leaves
  // the capabilities it switched on as it found them.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The glyphs and their placement only (what the display list holds).
  void DrawGeometry(TRenderContextInfo& ctx) override;
  // The font manager dropped the entry: fetch it again before drawing.
  void FontManagerMessage();

 private:
  void MarkFontDirty();
  // The characters drawn: the wide text, or the 8-bit text as codes.
  // The codes drawn, in a buffer the object keeps (valid until the next
  // call), so that drawing the same text every frame allocates nothing.
  const std::u16string& DrawnCodes() const;
  TKRTTextExtent Measure(std::u16string_view codes);
  float CharWidth(char16_t code);
  float LineAdvance(std::u16string_view codes, size_t from);
  void StartLine(std::u16string_view codes, size_t from);

  std::unique_ptr<TFont> font_;
  std::string text_;
  std::u16string wideText_;
  mutable std::u16string drawnCodes_;  // DrawnCodes' buffer
  std::u16string drawScratch_;         // DrawTextAt's conversion
  float extrusion_ = 0, allowedDeviation_ = 0;
  TSpaceTextCharRange characterRange_ = stcrAll;
  int32_t rangeFirst_ = 0, rangeLast_ = 0;
  std::unique_ptr<TKRTTextAdjust> adjust_;
  float aspectRatio_ = 0, oblique_ = 0, fontHeight_ = 0;
};

class TKRTSpaceText2D : public TKRTSpaceText {
 public:
  ENGINE_SCENE_OBJECT(TKRTSpaceText2D)
  explicit TKRTSpaceText2D(TComponent* owner = nullptr) : TKRTSpaceText(owner) { BitmapMode = true; }
};

}  // namespace engine
