// Texts and fonts of GUI elements from scripts: the 8-bit and the wide
// text an element shows (the last one set), its font by name, texts
// measured and wrapped in a named font (plain or as marked-up text), the
// four markup colours and the markup switch of text elements, and the
// bitmap-font collection loaded again by name.
//
// Fonts by name: the root's bitmap fonts by Name first, then the wide
// (outline) fonts by ID, letter case ignored either way. Wide texts cross
// the script boundary through the wide-string registers (a register number
// outside 0..255 names the nearest end); 8-bit conversions are Windows-1252.
//
// Rows that need a text element do nothing for others: their getters
// answer the defaults and the colour getters leave their var parameters
// alone.
#include <cmath>

#include "base/files/fileio.h"
#include "base/maths/scalar.h"
#include "gui/fonts/fonts.h"
#include "gui/root/basecontrol.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/gui/guicontrols.h"
#include "scene/text/bitmapfont.h"
#include "scene/text/spacetext.h"
#include "scriptapi/gui/gui.h"
#include "scriptapi/misc/misc.h"

namespace engine::scriptapi {

GuiFont FindGuiFont(const TXBaseControl* root, std::string_view name) {
  GuiFont font;
  if (!root) return font;
  if (root->FontCollection)
    if (TXFontItem* item = root->FontCollection->FindByName(name)) {
      font.Bitmap = item->Font();
      if (font.Bitmap) return font;
    }
  if (root->WideFontCollection)
    if (TXWideFontItem* item = root->WideFontCollection->FindByID(name)) font.Outline = &item->GetFont();
  return font;
}

void GiveFontByName(TKRTBaseGuiTextControl& text, const GuiFont& font) {
  if (font.Bitmap) {
    // The outline font would win over the bitmap font: the named font is
    // the one drawn.
    text.SetSpaceText(nullptr);
    text.SetBitmapFont(font.Bitmap);
    return;
  }
  text.SetBitmapFont(nullptr);
  text.SetSpaceText(font.Outline);
}

namespace gui_text {
namespace {

using TextEl = TKRTBaseGuiTextControl;

constexpr TApiFailure GuiArg(int8_t argument = 0) { return HandleArg(THandleKind::Gui, argument); }
constexpr TApiFailure GuiZeroed() { return HandleArg(THandleKind::Gui, 0, TVarsOnFailure::Zeroed); }

GuiFont FontNamed(std::string_view name) { return FindGuiFont(ScriptGuiRoot(), name); }

void SizeInto(int32_t w, int32_t h, int32_t* width, int32_t* height) {
  if (width) *width = w;
  if (height) *height = h;
}

int32_t Rounded(float v) { return std::isfinite(v) ? FloatRound(v) : 0; }

// The size of an 8-bit or a wide text in a named font: a bitmap font reads
// the 8-bit form (as marked-up text when asked), an outline font the wide
// form, rounded; 0 x 0 without a font.
void MeasureInFont(const GuiFont& font, const std::string* text, const std::u16string* wide, bool markup,
                   int32_t* width, int32_t* height) {
  if (font.Bitmap) {
    const TKRTTextSize size = font.Bitmap->MeasureText(text ? *text : WideToCodePage(*wide), markup);
    SizeInto(size.Width, size.Height, width, height);
  } else if (font.Outline) {
    const TKRTTextExtent e = text ? font.Outline->MeasureText(text) : font.Outline->MeasureWideText(wide);
    SizeInto(Rounded(e.Width), Rounded(e.Height), width, height);
  } else {
    SizeInto(0, 0, width, height);
  }
}

std::string WrapInFont(const GuiFont& font, const std::string& text, int32_t width, bool markup) {
  if (text.empty() || width <= 0) return text;
  if (font.Bitmap) return font.Bitmap->WrapText(text, width, markup);
  if (font.Outline) return font.Outline->WrapText(text, char(13), float(width));
  return text;
}

void WrapRegisterInFont(const GuiFont& font, int32_t reg, int32_t width, bool markup) {
  if (width <= 0) return;
  std::u16string& text = WideStringRegister(reg);
  if (text.empty()) return;
  if (font.Bitmap)
    text = CodePageToWide(font.Bitmap->WrapText(WideToCodePage(text), width, markup));
  else if (font.Outline)
    text = font.Outline->WrapWideText(text, char16_t(13), float(width));
}

void ColourInto(const TVector4f& c, float* r, float* g, float* b, float* a) {
  if (r) *r = c.x;
  if (g) *g = c.y;
  if (b) *b = c.z;
  if (a) *a = c.w;
}

// ---------------------------------------------------------------------------
// Fonts and texts of elements

void ElementFont(TScriptString* result, int32_t handle) {
  ActText(result, GuiElementAs<TextEl>(handle), [](TextEl& t) { return t.FontName; });
}
// FontName is kept even when no font has the name (the element then draws
// nothing).
void SetElementFont(int32_t handle, TScriptStringRef font) {
  OnGuiElement<void, TextEl>(handle, [&](TXBaseControl& r, TextEl& t) {
    GiveFontByName(t, FindGuiFont(&r, font.view()));
    t.FontName = font.str();
  });
}
void SetText(int32_t handle, TScriptStringRef text) {
  OnGuiElement<void, TextEl>(handle, [&](TXBaseControl&, TextEl& t) { t.SetText(text.view()); });
}
void GetText(TScriptString* result, int32_t handle) {
  ActText(result, GuiElementAs<TextEl>(handle), [](TextEl& t) { return t.Caption(); });
}
void SetWideText(int32_t handle, int32_t reg) {
  OnGuiElement<void, TextEl>(handle, [&](TXBaseControl&, TextEl& t) { t.SetWideText(WideStringRegister(reg)); });
}
void GetWideText(int32_t handle, int32_t reg) {
  const TextEl* t = GuiElementAs<TextEl>(handle);
  WideStringRegister(reg) = t ? t->WideText() : std::u16string();
}
// Any element measures (one without a font 0 x 0); a failed handle gives
// False and 0 x 0.
bool ElementTextRect(int32_t handle, TScriptStringRef text, int32_t* width, int32_t* height) {
  SizeInto(0, 0, width, height);
  return OnGuiElement<bool>(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    int32_t w = 0, h = 0;
    if (auto* t = dynamic_cast<TextEl*>(&c)) t->MeasureText(text.view(), w, h);
    SizeInto(w, h, width, height);
    return true;
  });
}
bool ElementWideTextRect(int32_t handle, int32_t reg, int32_t* width, int32_t* height) {
  SizeInto(0, 0, width, height);
  return OnGuiElement<bool>(handle, [&](TXBaseControl&, TKRTBaseGuiControl& c) {
    int32_t w = 0, h = 0;
    if (auto* t = dynamic_cast<TextEl*>(&c)) t->MeasureText(WideToCodePage(WideStringRegister(reg)), w, h);
    SizeInto(w, h, width, height);
    return true;
  });
}

// ---------------------------------------------------------------------------
// Named fonts

template <bool Markup>
void FontTextRect(TScriptStringRef font, TScriptStringRef text, int32_t* width, int32_t* height) {
  NativeGuard<void>("script API", [&] {
    const std::string s = text.str();
    MeasureInFont(FontNamed(font.view()), &s, nullptr, Markup, width, height);
  });
}
template <bool Markup>
void FontWideTextRect(TScriptStringRef font, int32_t reg, int32_t* width, int32_t* height) {
  NativeGuard<void>("script API", [&] {
    const std::u16string s = WideStringRegister(reg);
    MeasureInFont(FontNamed(font.view()), nullptr, &s, Markup, width, height);
  });
}
int32_t FontHeight(TScriptStringRef name) {
  const GuiFont font = FontNamed(name.view());
  if (font.Bitmap) return font.Bitmap->CharHeight;
  if (font.Outline) return Rounded(font.Outline->FontHeight());
  return 0;
}
template <bool Markup>
void WrappedText(TScriptString* result, TScriptStringRef font, TScriptStringRef text, int32_t width) {
  Text(result, [&] { return WrapInFont(FontNamed(font.view()), text.str(), width, Markup); });
}
template <bool Markup>
void WrappedWideText(TScriptStringRef font, int32_t reg, int32_t width) {
  NativeGuard<void>("script API", [&] { WrapRegisterInFont(FontNamed(font.view()), reg, width, Markup); });
}

// ---------------------------------------------------------------------------
// Markup colours and the markup switch

template <TVector4f TextEl::*Colour>
void SetMarkupColour(int32_t handle, float r, float g, float b, float a) {
  OnGuiElement<void, TextEl>(handle, [&](TXBaseControl&, TextEl& t) { t.*Colour = {r, g, b, a}; });
}
template <TVector4f TextEl::*Colour>
void GetMarkupColour(int32_t handle, float* r, float* g, float* b, float* a) {
  OnGuiElement<void, TextEl>(handle, [&](TXBaseControl&, TextEl& t) { ColourInto(t.*Colour, r, g, b, a); });
}
void SetFormatted(int32_t handle, int32_t formatted) {
  OnGuiElement<void, TextEl>(handle, [&](TXBaseControl&, TextEl& t) { t.Formatted = ArgBool(formatted); });
}
bool Formatted(int32_t handle) {
  return OnGuiElement<bool, TextEl>(handle, [](TXBaseControl&, TextEl& t) { return t.Formatted; });
}

// ---------------------------------------------------------------------------
// The font collection

void CollectionFileName(TScriptString* result) {
  ActText(result, BoundProject(), [](TXProject& p) { return p.Resource().FontCollectionFileName; });
}
// The resource takes only a name inside the game's data tree (no drive,
// no leading separator, no ".." part) whose file exists, and loads the
// collection from it. Every element below the root then takes its font
// again: the fonts of the old collection are gone.
void SetCollectionFileName(TScriptStringRef name) {
  Act<void>(BoundProject(), [&](TXProject& p) {
    const std::string given = name.str();
    TXResource& resource = p.Resource();
    if (!IsRelativeInsideName(given) || !FileStreamExists(resource.DirPath + given)) return;
    resource.SetFileNameProperty("FontCollectionFileName", given);
    if (TXBaseControl* root = ScriptGuiRoot()) root->ResetFonts();
  });
}
void ResetFonts() {
  OnGuiRoot([](TXBaseControl& r) { r.ResetFonts(); });
}

const auto kRows = Places<gui_order::Texts + 1>({
    Row<&ElementFont>(" function GetGUIElementFont(Index: Integer) : String", GuiArg()),
    Row<&SetElementFont>("procedure SetGUIElementFont(Index: Integer; const Font: String)", GuiArg()),
    Row<&SetText>("procedure SetGUIElementText(Index: Integer; const Text: String)", GuiArg()),
    Row<&GetText>(" function GetGUIElementText(Index: Integer): String", GuiArg()),
    Row<&SetWideText>("procedure SetGUIElementWideText(Index: Integer; aFromWideArg: Integer)", GuiArg()),
    Row<&GetWideText>("procedure GetGUIElementWideText(Index: Integer; aToWideArg: Integer)", GuiArg()),
    Row<&ElementTextRect>(" function GetGUIElementTextRect(Index: Integer; const Text: String; var Width: Integer; "
                          "var Height: Integer): Boolean",
                          GuiZeroed()),
    Row<&ElementWideTextRect>(" function GetGUIElementWideTextRect(Index: Integer; arg: Integer; var Width: Integer; "
                              "var Height: Integer): Boolean",
                              GuiZeroed()),
    Row<&FontTextRect<false>>("procedure GetGUIElementFontTextRect(const FontName: String; const Text: String; var "
                              "Width: Integer; var Height: Integer)"),
    Row<&FontWideTextRect<false>>("procedure GetGUIElementFontWideTextRect(const FontName: String; arg: Integer; var "
                                  "Width: Integer; var Height: Integer)"),
    Row<&FontHeight>(" function GetGUIElementFontHeight(const FontName: String): Integer"),
    Row<&WrappedText<false>>(
        " function GetGUIWrappedTextByFont(const FontName: String; const Text: String; Width: Integer): String"),
    Row<&WrappedWideText<false>>(
        "procedure GetGUIWrappedWideTextByFont(const FontName: String; arg: Integer; Width: Integer)"),
    Row<&FontTextRect<true>>("procedure GetGUIElementFontTextFormatRect(const fontname, text : String; var width : "
                             "Integer; var height : Integer)"),
    Row<&FontWideTextRect<true>>("procedure GetGUIElementFontWideTextFormatRect(const fontname : String; arg : "
                                 "Integer; var width : Integer; var height : Integer)"),
    Row<&WrappedText<true>>(
        " function GetGUIWrappedTextFormatByFont(const fontname, text : String; width : Integer) : String"),
    Row<&WrappedWideText<true>>(
        "procedure GetGUIWrappedWideTextFormatByFont(const fontname : String; arg, width : Integer)"),
    Row<&SetMarkupColour<&TextEl::FormatColAtt>>(
        "procedure SetGUIElementColorAttention(index : Integer; r, g, b, a : Float)", GuiArg()),
    Row<&SetMarkupColour<&TextEl::FormatColInf>>(
        "procedure SetGUIElementColorInfo(index : Integer; r, g, b, a : Float)", GuiArg()),
    Row<&SetMarkupColour<&TextEl::FormatColExt>>(
        "procedure SetGUIElementColorExtraInfo(index : Integer; r, g, b, a : Float)", GuiArg()),
    Row<&SetMarkupColour<&TextEl::FormatColWar>>(
        "procedure SetGUIElementColorWarning(index : Integer; r, g, b, a : Float)", GuiArg()),
    Row<&GetMarkupColour<&TextEl::FormatColAtt>>(
        "procedure GetGUIElementColorAttention(index : Integer; var r, g, b, a : Float)", GuiArg()),
    Row<&GetMarkupColour<&TextEl::FormatColInf>>(
        "procedure GetGUIElementColorInfo(index : Integer; var r, g, b, a : Float)", GuiArg()),
    Row<&GetMarkupColour<&TextEl::FormatColExt>>(
        "procedure GetGUIElementColorExtraInfo(index : Integer; var r, g, b, a : Float)", GuiArg()),
    Row<&GetMarkupColour<&TextEl::FormatColWar>>(
        "procedure GetGUIElementColorWarning(index : Integer; var r, g, b, a : Float)", GuiArg()),
    Row<&SetFormatted>("procedure SetGUIElementTextFormatted(index: Integer; formatted : Boolean)", GuiArg()),
    Row<&Formatted>(" function GetGUIElementTextFormatted(index: Integer) : Boolean", GuiArg()),
    Row<&CollectionFileName>(" function GetGUIFontCollectionFileName : String"),
    Row<&SetCollectionFileName>("procedure SetGUIFontCollectionFileName(const val : String)"),
    Row<&ResetFonts>("procedure GUIResetFonts"),
});
static_assert(std::size(kRows) == 30, "the text and font rows");

}  // namespace
}  // namespace gui_text

TApiTable GuiTextRows() { return gui_text::kRows; }

}  // namespace engine::scriptapi
