// Bitmap fonts: text drawn as textured quads, one per character, from one
// texture holding every glyph; font families (style names that map to other
// fonts); a small inline markup language; measuring, word wrapping,
// position queries and drawing.
//
// Sections:
//   markup keywords, colours and answers
//   TKRTCharInfo, TFontFamily
//   TKRTCustomBitmapFont / TKRTBitmapFont
//   markup operations (the script API wraps each)
//
// Markup: a tag is "%name(argument)%" (name of word characters; the
// argument ends at the first ")%"). Tags are not drawn and take no width.
// Tag names and colour keywords are compared without regard to case. The
// keywords are process-wide and scripts may change them; expressions built
// from them quote every character, so a keyword only ever matches itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/updateable.h"
#include "base/maths/vectortypes.h"

namespace engine {

struct TRenderContextInfo;
class TKRTMaterial;
class TKRTCustomBitmapFont;
class TMarkupTagScanner;

// The eleven markup keywords, with their initial values.
struct TMarkupKeywords {
  std::string TagStyle = "style";
  std::string TagColor = "color";
  std::string TagRefOpen = "href";
  std::string TagRefClose = "h";
  std::string ArgAttention = "attention";
  std::string ArgInfo = "info";
  std::string ArgExtraInfo = "extrainfo";
  std::string ArgWarning = "warning";
  std::string ArgDefault = "default";  // settable and readable; no font operation reads it
  std::string ArgIgnore = "ignore";    // push the current colour, draw white
  std::string ArgRestore = "restore";  // pop the colour pushed last
};
TMarkupKeywords& MarkupKeywords();
// The colours pushed by "ignore" colour tags; drawing with markup empties it.
std::vector<TVector4f>& MarkupColorStack();

// The colours a text is drawn with: the base colour and the four named ones.
struct TKRTTextColors {
  TVector4f Base{1, 1, 1, 1};
  TVector4f Attention{1, 1, 1, 1};
  TVector4f Info{1, 1, 1, 1};
  TVector4f ExtraInfo{1, 1, 1, 1};
  TVector4f Warning{1, 1, 1, 1};
};

// Horizontal alignment: 0 left, 1 right, 2 centre; vertical: 0 top,
// 1 centre, 2 bottom.
enum : int32_t { fhaLeft = 0, fhaRight = 1, fhaCenter = 2 };
enum : int32_t { fvaTop = 0, fvaCenter = 1, fvaBottom = 2 };

// What is in effect where a character would be drawn.
struct TKRTTextPosData {
  TVector4f Color{1, 1, 1, 1};
  int32_t StyleIndex = -1;
  int32_t X = 0, Y = 0;
};

struct TKRTTextSize {
  int32_t Width = 0, Height = 0;
  bool operator==(const TKRTTextSize&) const = default;
};

// The colour a colour-tag argument selects, the colour in effect being
// current: a named colour, white (pushing current) for "ignore", the colour
// popped for "restore", or a hexadecimal RRGGBB (base alpha) or RRGGBBAA
// colour; anything else gives the base colour.
TVector4f MarkupColor(std::string_view argument, const TVector4f& current, const TKRTTextColors& colors);

// ---------------------------------------------------------------------------
// TKRTCharInfo, TFontFamily

struct TKRTCharInfo {
  int32_t Width = 0;               // advance in pixels; 0: not in the font
  TVector4f Rect{};                // texture coordinates: left u, top v, right u, bottom v
  int32_t PixelW = 0, PixelH = 0;  // size of the quad in pixels
  int32_t OffsX = 0, OffsY = 0;    // the quad starts OffsX left of, OffsY below the pen
};
using TKRTCharInfoArray = std::vector<TKRTCharInfo>;

struct TFontFamilyMember {
  std::string FontName;  // the name of another bitmap font
  std::string StyleName;
  TKRTCustomBitmapFont* Font = nullptr;  // not owned; the family's font until resolved
};

class TFontFamily {
 public:
  explicit TFontFamily(TKRTCustomBitmapFont* font) : font_(font) {}
  TKRTCustomBitmapFont* Font() const { return font_; }
  int32_t Count() const { return int32_t(members_.size()); }
  TFontFamilyMember& Member(int32_t i) const { return *members_.at(size_t(i)); }
  // A new member pointing at the family's font.
  TFontFamilyMember& Add(const std::string& fontName, const std::string& styleName);
  void Clear() { members_.clear(); }

 private:
  TKRTCustomBitmapFont* font_;  // the owning font; not owned
  std::vector<std::unique_ptr<TFontFamilyMember>> members_;
};

// ---------------------------------------------------------------------------
// TKRTCustomBitmapFont

// Called for each drawn character (and each space or tab): the font in
// effect, the character's position in the text (from 1), the pen position
// after it (the callback may move x: the next character starts there) and
// the character's entry (nullptr when it has none).
using TKRTFontCharEvent =
    std::function<void(TKRTCustomBitmapFont* font, int32_t textPos, float& x, float y, const TKRTCharInfo* info)>;

class TKRTCustomBitmapFont : public TKRTUpdateAbleComponent {
 public:
  ENGINE_CLASS(TKRTCustomBitmapFont)
  explicit TKRTCustomBitmapFont(TComponent* owner = nullptr);
  ~TKRTCustomBitmapFont() override;

  TKRTMaterial& Material() const { return *material_; }
  int32_t HSpace() const { return hSpace_; }
  int32_t VSpace() const { return vSpace_; }
  virtual void SetHSpace(int32_t value) { hSpace_ = value; }
  virtual void SetVSpace(int32_t value) { vSpace_ = value; }
  int32_t MaxChar() const { return int32_t(charInfos_.size()); }
  // A negative n gives 0; entries that remain are kept.
  void SetMaxChar(int32_t n);
  int32_t CharHeight = 0;
  std::string FontName;
  TFontFamily& Family() const { return *family_; }

  // nullptr for code < 0 or code >= MaxChar.
  TKRTCharInfo* GetCharInfo(int32_t code);
  const TKRTCharInfo* GetCharInfo(int32_t code) const;
  int32_t GlyphWidth(int32_t code) const;
  // (left u, top v, right u, bottom v); zeros out of range.
  TVector4f GlyphTexCoords(int32_t code) const;

  virtual void RegisterUser(TKRTUpdateAbleComponent* user);
  virtual void UnregisterUser(TKRTUpdateAbleComponent* user);
  // Every user, last to first, hears NotifyChange(this).
  void NotifyUsers();
  int32_t UserCount() const { return int32_t(users_.size()); }

  void Assign(const TPersistent* source) override;

  // Styles: the first member with that style name (case ignored).
  int32_t FindStyle(std::string_view styleName, TKRTCustomBitmapFont** font);
  TKRTCustomBitmapFont* StyleFont(std::string_view styleName);
  int32_t StyleIndex(std::string_view styleName);
  std::string StyleFontName(std::string_view styleName);
  std::string StyleFontNameByIndex(int32_t index) const;
  std::string StyleNameByIndex(int32_t index) const;

  // The width of the first line (to the first carriage return).
  int32_t LineWidth(std::string_view text, bool markup);
  TKRTTextSize MeasureText(std::string_view text, bool markup);
  // Breaks lines at spaces and tabs so that each fits maxWidth where it can.
  std::string WrapText(std::string_view text, int32_t maxWidth, bool markup);
  // Where the character after position pos (from 1) would be drawn: the
  // pen of RenderText (without its offset), whose lines start at -LineWidth
  // when right-aligned and at -round(LineWidth / 2) when centred.
  TKRTTextPosData TextPosData(std::string_view text, int32_t pos, int32_t hAlign, int32_t vAlign, bool markup,
                              const TKRTTextColors& colors);
  // Draws with the material of the font in effect, inside GL_QUADS.
  void RenderText(TRenderContextInfo& rci, std::string_view text, int32_t hAlign, int32_t vAlign, bool markup,
                  const TKRTTextColors& colors, const TTexPoint* offset = nullptr,
                  const TKRTFontCharEvent& callback = nullptr);

  // The width of a character: a tab is the tab glyph when it has a width,
  // else the space; codes below 32 have none.
  int32_t CharWidth(unsigned char c) const;

 private:
  // The tags of a text are read through one scanner (bitmapfont.cpp), so
  // that measuring each line of a text does not read the rest again; start
  // is where the line begins in the scanner's text.
  int32_t LineWidthFrom(TMarkupTagScanner& tags, size_t start, bool markup);
  int32_t StartX(TMarkupTagScanner& tags, size_t start, int32_t hAlign, bool markup);
  int32_t StartY(std::string_view text, int32_t vAlign);

  std::unique_ptr<TKRTMaterial> material_;
  int32_t hSpace_ = 1, vSpace_ = 1;
  std::vector<TKRTUpdateAbleComponent*> users_;  // not owned
  TKRTCharInfoArray charInfos_;
  std::unique_ptr<TFontFamily> family_;
};

// The published font: negative spacings are stored as 0; Assign tells the
// users.
class TKRTBitmapFont : public TKRTCustomBitmapFont {
 public:
  ENGINE_CLASS(TKRTBitmapFont)
  using TKRTCustomBitmapFont::TKRTCustomBitmapFont;
  void SetHSpace(int32_t value) override { TKRTCustomBitmapFont::SetHSpace(value < 0 ? 0 : value); }
  void SetVSpace(int32_t value) override { TKRTCustomBitmapFont::SetVSpace(value < 0 ? 0 : value); }
  void Assign(const TPersistent* source) override;
};

// ---------------------------------------------------------------------------
// Markup operations. Positions count from 1.

// The number of steps over positions 1 to pos, where a tag and the
// character after it make one step.
int32_t MarkupPosToTextPos(std::string_view text, int32_t pos);

struct TMarkupRef {
  int32_t Pos = 0;       // where the reference's text starts
  std::string Argument;  // the opening tag's argument
  std::string Text;      // the text between the tags
};
int32_t MarkupRefCount(std::string_view text);
bool MarkupRefData(std::string_view text, int32_t index, TMarkupRef& ref);

struct TMarkupTag {
  int32_t Pos = 0, Length = 0;  // of the whole tag
  std::string Argument;
  std::string Name;  // the name found, for a search of any tag
};
// The index-th tag named tag, or of any tag when tag is empty.
bool MarkupTagData(std::string_view text, int32_t index, std::string_view tag, TMarkupTag& data);
int32_t MarkupTagCount(std::string_view text, std::string_view tag);
int32_t MarkupStyleTagCount(std::string_view text);
int32_t MarkupColorTagCount(std::string_view text);

struct TMarkupTagCounts {
  int32_t All = 0, Color = 0, Style = 0, RefOpen = 0;
  std::string Stripped;  // the text with every tag removed
};
TMarkupTagCounts MarkupTagCountData(std::string_view text);
std::string MarkupStripTags(std::string_view text, std::string_view tag);

// TextPosData of the font; without a font the base colour, style -1, (0, 0).
TKRTTextPosData MarkupTextPosData(std::string_view text, int32_t pos, TKRTCustomBitmapFont* font, int32_t hAlign,
                                  int32_t vAlign, const TKRTTextColors& colors);
// The reference or tag found, then TextPosData at its position; without a
// match (or a font) the empty answer.
bool MarkupRefPosData(std::string_view text, int32_t index, TKRTCustomBitmapFont* font, int32_t hAlign, int32_t vAlign,
                      const TKRTTextColors& colors, TMarkupRef& ref, TKRTTextPosData& pos);
bool MarkupTagPosData(std::string_view text, int32_t index, std::string_view tag, TKRTCustomBitmapFont* font,
                      int32_t hAlign, int32_t vAlign, const TKRTTextColors& colors, TMarkupTag& data,
                      TKRTTextPosData& pos);

}  // namespace engine
