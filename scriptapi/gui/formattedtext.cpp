// Marked-up texts from scripts: the style families of the bitmap fonts,
// the eleven markup words, tags and references counted, read and stripped,
// positions of the marked-up text mapped to the shown text and to where an
// element draws them, and colours to and from hexadecimal text.
//
// Tags are "%name(argument)%"; names and words are matched as the literal
// texts they are (a word never acts as a pattern). Positions count from 1,
// tag and reference indices from 0.
//
// Rows on elements need a text element with a bitmap font: for others they
// set nothing (and the Boolean ones answer False).
#include <cmath>

#include "base/files/texthelpers.h"
#include "base/maths/scalar.h"
#include "gui/fonts/fonts.h"
#include "gui/root/basecontrol.h"
#include "scene/gui/guicontrols.h"
#include "scene/text/bitmapfont.h"
#include "scriptapi/gui/gui.h"

namespace engine::scriptapi {

namespace gui_formattedtext {
namespace {

using TextEl = TKRTBaseGuiTextControl;
using Font = TKRTCustomBitmapFont;

// Names the GUI handle argument of a row by its place counted from 0. The element rows here all
// take the element's index first, so they use the default 0.
constexpr TApiFailure GuiArg(int8_t argument = 0) { return HandleArg(THandleKind::Gui, argument); }
// Only the FamilyIndexByStyle row takes this: its own answer for a miss is -1, since 0 is a valid
// index.
constexpr TApiFailure MinusOne() { return HandleArg(THandleKind::None, -1, TVarsOnFailure::Left); }

// The bitmap font of that name in the root's collection; none.
Font* BitmapFontNamed(std::string_view name) {
  // The root and its font collection are both tested before the look-up, so a script may ask while
  // either is absent. A miss at any step ends as null, which FamilyCount turns into 0 and
  // FamilyIndexByStyle into -1.
  const TXBaseControl* root = ScriptGuiRoot();
  TXFontItem* item = root && root->FontCollection ? root->FontCollection->FindByName(name) : nullptr;
  return item ? item->Font() : nullptr;
}

// A var parameter may come in as null; its value is then dropped while the other outputs are still
// written. Both parameters deduce T, so the value must have exactly the target's type, with no
// silent conversion.
template <class T>
void Put(T* target, const T& value) {
  if (target) *target = value;
}
// The same rule for strings. The lambda holds value by reference, so it must be run before this
// call returns.
void PutText(TScriptString* target, const std::string& value) {
  if (target) Text(target, [&] { return value; });
}

// ---------------------------------------------------------------------------
// Font families

int32_t FamilyCount(TScriptStringRef font) {
  // An unknown font counts as an empty family, so a script loop from 0 to count - 1 simply does
  // not run.
  Font* f = BitmapFontNamed(font.view());
  return f ? f->Family().Count() : 0;
}
// Outside the family, the font's own name in the collection.
void FamilyNameByIndex(TScriptString* result, TScriptStringRef font, int32_t index) {
  ActText(result, BitmapFontNamed(font.view()), [&](Font& f) {
    // With a family of 3, the indices 0 to 2 read a member, while -1 and 3 fall back to FontName.
    // The range test has to come before Member, which is reached only with an index inside the
    // family.
    return index >= 0 && index < f.Family().Count() ? f.Family().Member(index).FontName : f.FontName;
  });
}
void FamilyStyleByIndex(TScriptString* result, TScriptStringRef font, int32_t index) {
  // The range of the index is left to the font's StyleNameByIndex, the same call PutPosData uses
  // to name the style found at a text position.
  ActText(result, BitmapFontNamed(font.view()), [&](Font& f) { return f.StyleNameByIndex(index); });
}
int32_t FamilyIndexByStyle(TScriptStringRef font, TScriptStringRef style) {
  // The -1 stands in for a font that is not found. It cannot be 0, which would name the family's
  // first member.
  return Act<int32_t>(
      BitmapFontNamed(font.view()), [&](Font& f) { return f.StyleIndex(style.view()); }, -1);
}
void FamilyNameByStyle(TScriptString* result, TScriptStringRef font, TScriptStringRef style) {
  ActText(result, BitmapFontNamed(font.view()), [&](Font& f) {
    // A negative index means the family has no such style. The font's own name is then the answer,
    // so as long as the font exists the script gets a font name for whatever style it asks.
    const int32_t index = f.StyleIndex(style.view());
    return index >= 0 ? f.Family().Member(index).FontName : f.FontName;
  });
}

// ---------------------------------------------------------------------------
// Markup words

template <std::string TMarkupKeywords::*Word>
void GetWord(TScriptString* result) {
  // The word is chosen by a pointer to member given as a template argument, so each word gets a
  // plain function of its own whose address a Row can take.
  Text(result, [] { return MarkupKeywords().*Word; });
}
template <std::string TMarkupKeywords::*Word>
void SetWord(TScriptStringRef value) {
  // Writes into the one shared set of markup words, which GetWord reads too, so the change is not
  // bound to a text or an element. The assignment stores the word as the set's own string,
  // independent of the script's argument.
  MarkupKeywords().*Word = value.str();
}

// ---------------------------------------------------------------------------
// Tags, references and positions

// An empty text has no positions.
int32_t PosToTextPos(TScriptStringRef text, int32_t pos) {
  // Since positions count from 1, the 0 given here cannot be mistaken for a place in the text.
  return text.view().empty() ? 0 : MarkupPosToTextPos(text.view(), pos);
}

// The element's text as it draws it: the font's pen starts at Origin (the
// element's alignment inside its box and its text offsets), the lines align
// about it as the font takes the element's code, and run down from it; and
// its colours.
struct DrawnText {
  // Null marks the whole structure as unusable. Callers test this field alone before they touch
  // the others.
  TextEl* Element = nullptr;
  // Set together with Element, so it may be dereferenced once Element has been found non-null.
  Font* BitmapFont = nullptr;
  // DrawnTextOf fills HAlign from the element but leaves VAlign at the top: the vertical placing
  // in the box is already part of Origin, and applying it again would shift the lines twice.
  int32_t HAlign = fhaLeft, VAlign = fvaTop;
  TTexPoint Origin{0, 0};
  TKRTTextColors Colours;
};
DrawnText DrawnTextOf(int32_t handle) {
  DrawnText d;
  auto* t = GuiElementAs<TextEl>(handle);
  // An element of another kind and a text element without a bitmap font end alike: d goes back
  // with its defaults and Element null. Element is set only after this test.
  if (!t || !t->BitmapFont()) return d;
  d.Element = t;
  d.BitmapFont = t->BitmapFont();
  d.HAlign = t->BitmapTextHAlign();
  // The origin is worked out for the caption as it is now, and the callers lay out that same
  // caption right after. A DrawnText should therefore not be kept across a change of the caption.
  d.Origin = t->BitmapTextOrigin(t->Caption(), 0, 0);
  // The braces fill TKRTTextColors by position, so this list must follow the order in which its
  // fields are declared.
  d.Colours = {t->TextColor, t->FormatColAtt, t->FormatColInf, t->FormatColExt, t->FormatColWar};
  return d;
}

// A position of the font's pen in the element: where scripts find it from
// the element's corner (x to the right, y up, as the font counts lines).
TKRTTextPosData InElement(TKRTTextPosData p, const DrawnText& d) {
  // The pen position is whole and the origin is rounded to the nearest whole number before it is
  // added, halves going away from zero: 10.4 adds 10, 10.5 adds 11 and -10.5 adds -11. The
  // caller's own p stays as it was, since p is a copy.
  p.X += int32_t(std::lround(d.Origin.x));
  p.Y += int32_t(std::lround(d.Origin.y));
  return p;
}

void PutPosData(const TKRTTextPosData& p, const Font& font, int32_t* x, int32_t* y, TScriptString* style, float* r,
                float* g, float* b, float* a) {
  Put(x, p.X);
  Put(y, p.Y);
  // A style index has meaning only within one font's family, so font must be the one the position
  // was computed with.
  PutText(style, font.StyleNameByIndex(p.StyleIndex));
  Put(r, p.Color.x);
  Put(g, p.Color.y);
  Put(b, p.Color.z);
  Put(a, p.Color.w);
}

// Where the character at pos is drawn: after the characters before it.
void TextPosData(int32_t handle, int32_t pos, int32_t* x, int32_t* y, TScriptString* style, float* r, float* g,
                 float* b, float* a) {
  NativeGuard<void>("script API", [&] {
    const DrawnText d = DrawnTextOf(handle);
    // Without a drawn text none of the outputs is written here.
    if (!d.Element) return;
    // Scripts count characters from 1, while the layout call takes how many characters come before
    // the place: pos 1 passes 0, the start of the text, and pos 5 passes 4.
    const TKRTTextPosData p =
        MarkupTextPosData(d.Element->Caption(), pos - 1, d.BitmapFont, d.HAlign, d.VAlign, d.Colours);
    // Only X and Y depend on the element's box, so InElement shifts those and hands the style and
    // colour through unchanged.
    PutPosData(InElement(p, d), *d.BitmapFont, x, y, style, r, g, b, a);
  });
}

// Indices start at 0, so a count of 3 goes with the indices 0, 1 and 2 in RefData.
int32_t RefCount(TScriptStringRef text) { return MarkupRefCount(text.view()); }

// Shared by RefData and ElementRefData, so a reference reaches the script in the same form whether
// it was sought in a plain text or in an element's caption.
void PutRef(const TMarkupRef& ref, int32_t* pos, TScriptString* arg, TScriptString* value) {
  Put(pos, ref.Pos);
  PutText(arg, ref.Argument);
  PutText(value, ref.Text);
}

bool RefData(TScriptStringRef text, int32_t index, int32_t* pos, TScriptString* arg, TScriptString* value) {
  return NativeGuard<bool>("script API", [&] {
    TMarkupRef ref;
    const bool found = MarkupRefData(text.view(), index, ref);
    // On a miss a fresh TMarkupRef is written in place of ref. The script's variables then hold
    // its defaults, not values left from an earlier call or a search that stopped halfway.
    PutRef(found ? ref : TMarkupRef{}, pos, arg, value);
    return found;
  });
}

bool ElementRefData(int32_t handle, int32_t index, int32_t* pos, TScriptString* arg, TScriptString* value, int32_t* x,
                    int32_t* y, TScriptString* style, float* r, float* g, float* b, float* a) {
  return NativeGuard<bool>("script API", [&] {
    const DrawnText d = DrawnTextOf(handle);
    // This False differs from that of a reference not found: here the outputs are not touched,
    // while a miss further down still overwrites them.
    if (!d.Element) return false;
    TMarkupRef ref;
    TKRTTextPosData p;
    const bool found =
        MarkupRefPosData(d.Element->Caption(), index, d.BitmapFont, d.HAlign, d.VAlign, d.Colours, ref, p);
    PutRef(found ? ref : TMarkupRef{}, pos, arg, value);
    // The origin is added to a found place only, as a miss has no place in the element to shift.
    // Both cases go out through the same call, so every output is written.
    PutPosData(found ? InElement(p, d) : p, *d.BitmapFont, x, y, style, r, g, b, a);
    return found;
  });
}

// The name variable serves as input and output, and named tells that it must be kept. It is
// written only when a tag was found and the script passed an empty name; a name it asked for stays
// as it is, on a hit and on a miss.
void PutTag(const TMarkupTag& tag, bool named, TScriptString* name, int32_t* pos, int32_t* length, TScriptString* arg) {
  if (!named) PutText(name, tag.Name);
  Put(pos, tag.Pos);
  Put(length, tag.Length);
  PutText(arg, tag.Argument);
}

bool TagData(TScriptStringRef text, int32_t index, TScriptString* tag, int32_t* pos, int32_t* length,
             TScriptString* arg) {
  return NativeGuard<bool>("script API", [&] {
    // The wanted name is copied out first because PutTag may later write into the same variable. A
    // null variable counts as an empty name.
    const std::string name = tag ? tag->str() : std::string();
    TMarkupTag data;
    const bool found = MarkupTagData(text.view(), index, name, data);
    // Not found: the name asked for stays.
    PutTag(found ? data : TMarkupTag{}, !found || !name.empty(), tag, pos, length, arg);
    return found;
  });
}

bool ElementTagData(int32_t handle, int32_t index, TScriptString* tag, int32_t* pos, int32_t* length,
                    TScriptString* arg, int32_t* x, int32_t* y, TScriptString* style, float* r, float* g, float* b,
                    float* a) {
  return NativeGuard<bool>("script API", [&] {
    const DrawnText d = DrawnTextOf(handle);
    if (!d.Element) return false;
    // As in TagData, the name is read before the variable can be overwritten.
    const std::string name = tag ? tag->str() : std::string();
    TMarkupTag data;
    TKRTTextPosData p;
    // One search fills both results: data with the tag's place in the marked-up caption, and p
    // with the pen's place in the drawn text, still without the element's origin.
    const bool found =
        MarkupTagPosData(d.Element->Caption(), index, name, d.BitmapFont, d.HAlign, d.VAlign, d.Colours, data, p);
    PutTag(found ? data : TMarkupTag{}, !found || !name.empty(), tag, pos, length, arg);
    // The origin is added for a found tag only, as in ElementRefData.
    PutPosData(found ? InElement(p, d) : p, *d.BitmapFont, x, y, style, r, g, b, a);
    return found;
  });
}

int32_t TagCount(TScriptStringRef text, TScriptStringRef tag) { return MarkupTagCount(text.view(), tag.view()); }

int32_t TagCountData(TScriptStringRef text, int32_t* color, int32_t* style, int32_t* refer, TScriptString* just) {
  return NativeGuard<int32_t>("script API", [&] {
    // The three counts, the stripped text and the total all come from this one call, so they
    // describe the same reading of the text.
    const TMarkupTagCounts counts = MarkupTagCountData(text.view());
    Put(color, counts.Color);
    Put(style, counts.Style);
    Put(refer, counts.RefOpen);
    PutText(just, counts.Stripped);
    return counts.All;
  });
}

int32_t StyleTagCount(TScriptStringRef text) { return MarkupStyleTagCount(text.view()); }
int32_t ColorTagCount(TScriptStringRef text) { return MarkupColorTagCount(text.view()); }
void JustText(TScriptString* result, TScriptStringRef text, TScriptStringRef tag) {
  Text(result, [&] { return MarkupStripTags(text.view(), tag.view()); });
}

// ---------------------------------------------------------------------------
// Hexadecimal colours

bool IsHex(TScriptStringRef text) { return IsHexText(text.view()); }
void ToHex3(TScriptString* result, float c0, float c1, float c2) {
  // The converter takes four parts, so the last is filled with 0: the result equals that of ToHex4
  // with the same three colours and c3 = 0.
  Text(result, [&] { return ColorToHexTextRounded({c0, c1, c2, 0}); });
}
void ToHex4(TScriptString* result, float c0, float c1, float c2, float c3) {
  Text(result, [&] { return ColorToHexTextRounded({c0, c1, c2, c3}); });
}
void FromHex3(TScriptStringRef text, float* c0, float* c1, float* c2) {
  // A text with fewer than three bytes, such as FF80 with its two, cannot fill three channels. The
  // variables then keep what they held; there is no half-set colour.
  if (HexTextByteCount(text.view()) < 3) return;
  const TVec3f c = HexTextToColor3(text.view(), {});
  Put(c0, c.x);
  Put(c1, c.y);
  Put(c2, c.z);
}
void FromHex4(TScriptStringRef text, float* c0, float* c1, float* c2, float* c3) {
  // Three bytes are enough here as well, so a colour written without its fourth part is accepted.
  if (HexTextByteCount(text.view()) < 3) return;
  // The script's own c3 goes in as the fallback for the fourth part. With FF8000 and c3 at 0.5,
  // the 0.5 is written back and c3 seems untouched. It must be read here, before the Put calls
  // overwrite it.
  const TVector4f c = HexTextToColor4(text.view(), {0, 0, 0, c3 ? *c3 : 0.0f});
  Put(c0, c.x);
  Put(c1, c.y);
  Put(c2, c.z);
  Put(c3, c.w);
}

// The order of the rows is part of the table, which starts from gui_order::Formatted + 1, so a row
// cannot be added or moved without regard to gui_order. Each script declaration must match its
// function: a var parameter is a pointer, and a String result is the function's first parameter.
const auto kRows = Places<gui_order::Formatted + 1>({
    // Font families.
    Row<&FamilyCount>(" function GetFormatFontFamilyCount(const fontname : String) : Integer"),
    Row<&FamilyNameByIndex>(
        " function GetFormatFontFamilyNameByIndex(const fontname : String; const idx : Integer) : String"),
    Row<&FamilyStyleByIndex>(
        " function GetFormatFontFamilyStyleByIndex(const fontname : String; const idx : Integer) : String"),
    Row<&FamilyIndexByStyle>(
        " function GetFormatFontFamilyIndexByStyle(const fontname : String; const style : String) : Integer",
        MinusOne()),
    Row<&FamilyNameByStyle>(
        " function GetFormatFontFamilyNameByStyle(const fontname : String; const style : String) : String"),
    // Markup words.
    Row<&GetWord<&TMarkupKeywords::TagStyle>>(" function GetFormatSyntaxTagStyle : String"),
    Row<&SetWord<&TMarkupKeywords::TagStyle>>("procedure SetFormatSyntaxTagStyle(const val : String)"),
    Row<&GetWord<&TMarkupKeywords::TagColor>>(" function GetFormatSyntaxTagColor : String"),
    Row<&SetWord<&TMarkupKeywords::TagColor>>("procedure SetFormatSyntaxTagColor(const val : String)"),
    Row<&GetWord<&TMarkupKeywords::TagRefOpen>>(" function GetFormatSyntaxTagRefOpen : String"),
    Row<&SetWord<&TMarkupKeywords::TagRefOpen>>("procedure SetFormatSyntaxTagRefOpen(const val : String)"),
    Row<&GetWord<&TMarkupKeywords::TagRefClose>>(" function GetFormatSyntaxTagRefClose : String"),
    Row<&SetWord<&TMarkupKeywords::TagRefClose>>("procedure SetFormatSyntaxTagRefClose(const val : String)"),
    Row<&GetWord<&TMarkupKeywords::ArgAttention>>(" function GetFormatSyntaxArgAttention : String"),
    Row<&SetWord<&TMarkupKeywords::ArgAttention>>("procedure SetFormatSyntaxArgAttention(const val : String)"),
    Row<&GetWord<&TMarkupKeywords::ArgInfo>>(" function GetFormatSyntaxArgInfo : String"),
    Row<&SetWord<&TMarkupKeywords::ArgInfo>>("procedure SetFormatSyntaxArgInfo(const val : String)"),
    Row<&GetWord<&TMarkupKeywords::ArgExtraInfo>>(" function GetFormatSyntaxArgExtraInfo : String"),
    Row<&SetWord<&TMarkupKeywords::ArgExtraInfo>>("procedure SetFormatSyntaxArgExtraInfo(const val : String)"),
    Row<&GetWord<&TMarkupKeywords::ArgWarning>>(" function GetFormatSyntaxArgWarning : String"),
    Row<&SetWord<&TMarkupKeywords::ArgWarning>>("procedure SetFormatSyntaxArgWarning(const val : String)"),
    Row<&GetWord<&TMarkupKeywords::ArgDefault>>(" function GetFormatSyntaxArgDefault : String"),
    Row<&SetWord<&TMarkupKeywords::ArgDefault>>("procedure SetFormatSyntaxArgDefault(const val : String)"),
    Row<&GetWord<&TMarkupKeywords::ArgIgnore>>(" function GetFormatSyntaxArgIgnore : String"),
    Row<&SetWord<&TMarkupKeywords::ArgIgnore>>("procedure SetFormatSyntaxArgIgnore(const val : String)"),
    Row<&GetWord<&TMarkupKeywords::ArgRestore>>(" function GetFormatSyntaxArgRestore : String"),
    Row<&SetWord<&TMarkupKeywords::ArgRestore>>("procedure SetFormatSyntaxArgRestore(const val : String)"),
    // Tags and references.
    Row<&PosToTextPos>(" function FormatPosToTextPos(const val : String; const pos : Integer) : Integer"),
    Row<&TextPosData>("procedure FormatGetGUIElementTextPosData(index, pos : Integer; var x, y : Integer; var style : "
                      "String; var r, g, b, a : Float)",
                      GuiArg()),
    Row<&RefCount>(" function FormatRefCount(const val : String) : Integer"),
    Row<&RefData>(" function FormatRefData(const val : String; const refind : Integer; var refpos : Integer; var "
                  "refarg, refval : String) : Boolean"),
    Row<&ElementRefData>(" function FormatGetGUIElementTextRefData(index, refind : Integer; var refpos : Integer; var "
                         "refarg, refval : String; var x, y : Integer; var style : String; var r, g, b, a : Float) : "
                         "Boolean",
                         GuiArg()),
    Row<&TagData>(" function FormatTagData(const val : String; const tagind : Integer; var tag : String; var tagpos, "
                  "taglen : Integer; var tagarg : String) : Boolean"),
    Row<&ElementTagData>(" function FormatGetGUIElementTextTagData(index, tagind : Integer; var tag : String; var "
                         "tagpos, taglen : Integer; var tagarg : String; var x, y : Integer; var style : String; var "
                         "r, g, b, a : Float) : Boolean",
                         GuiArg()),
    Row<&TagCount>(" function FormatTagCount(const val : String; tag : String) : Integer"),
    Row<&TagCountData>(" function FormatTagCountData(const val : String; var color, style, refer : Integer; var "
                       "justtext : String) : Integer"),
    Row<&StyleTagCount>(" function FormatStyleTagCount(const val : String) : Integer"),
    Row<&ColorTagCount>(" function FormatColorTagCount(const val : String) : Integer"),
    Row<&JustText>(" function FormatGetJustTextWithoutTags(const val : String; tag : String) : String"),
    // Hexadecimal colours.
    Row<&IsHex>(" function FormatIsHexString(hex : String) : Boolean"),
    Row<&ToHex3>(" function FormatColorToHex3(c0, c1, c2 : Float) : String"),
    Row<&ToHex4>(" function FormatColorToHex4(c0, c1, c2, c3 : Float) : String"),
    Row<&FromHex3>("procedure FormatHexToColor3(hex : String; var c0, c1, c2 : Float)"),
    Row<&FromHex4>("procedure FormatHexToColor4(hex : String; var c0, c1, c2, c3 : Float)"),
});
// Stops the build when a row is lost or added unnoticed: 5 for families, 22 for the eleven words,
// 12 for tags and references, 5 for colours.
static_assert(std::size(kRows) == 44, "the formatted-text rows");

}  // namespace
}  // namespace gui_formattedtext

// The only way in from outside. The enclosing named namespace keeps kRows and GuiArg apart from
// the same names in other files.
TApiTable GuiFormattedRows() { return gui_formattedtext::kRows; }

}  // namespace engine::scriptapi
