// Marked-up texts, fonts and colours of GUI elements from scripts: tags
// and references counted and read in one example text, hexadecimal
// colours, what failed calls leave in their variables, and where an
// element with a real bitmap font (the sample's, whose family's bold
// member has wider glyphs) draws a position of its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../gui_fixture.h"
#include "base/maths/scalar.h"
#include "gui/fonts/fonts.h"
#include "scene/gui/guicontrols.h"
#include "scene/text/bitmapfont.h"
#include "scriptapi/misc/misc.h"

using namespace engine;

namespace {

// 50 characters: the colour and the style tag 13 each, the reference opens
// at 35 and its text stands at 44.
const std::string T = "%color(info)%Hi %style(bold)%there%href(x)%go%h()%";

class GuiTexts : public test::GuiScripts {
 protected:
  void TearDown() override {
    MarkupKeywords() = TMarkupKeywords{};
    test::GuiScripts::TearDown();
  }
  // A text element of the sample's bitmap font under the top layer.
  int32_t TextElement(const std::string& name) {
    const int32_t h = Int("AddNewElementTopByClassName('" + name + "', 'TKRTBaseGuiTextControl', 0)");
    EXPECT_NE(h, 0);
    Lines("SetGUIElementFont(" + S(h) + ", 'Sans12');");
    return h;
  }
  // The sample font's family member "bold" (Liberation Sans Bold: its
  // "c" is a pixel wider than the regular one).
  TKRTBitmapFont* BoldMember() {
    TXFontItem* bold = root->FontCollection ? root->FontCollection->FindByName("Sans12Bold") : nullptr;
    return bold ? bold->Font() : nullptr;
  }
};

TEST_F(GuiTexts, TagsAndReferencesOfTheExampleText) {
  ASSERT_EQ(T.size(), 50u);
  const std::vector<std::string> lines = Lines(
      "var c, s, r, p, l: Integer; var j, a, v, t, x: String; var ok: Boolean; x := '" + T +
      "';"
      "ConsoleWriteln(IntToStr(FormatTagCountData(x, c, s, r, j)) + ' ' + IntToStr(c) + IntToStr(s) + IntToStr(r) + "
      "' ' + j);"
      "ConsoleWriteln(IntToStr(FormatRefCount(x)));"
      "p := 9; a := 'a'; v := 'v'; ok := FormatRefData(x, 0, p, a, v);"
      "ConsoleWriteln(BoolToStr(ok) + ' ' + IntToStr(p) + ' ' + a + ' ' + v);"
      "ok := FormatRefData(x, 1, p, a, v);"
      "ConsoleWriteln(BoolToStr(ok) + ' ' + IntToStr(p) + ' [' + a + '] [' + v + ']');"
      "ConsoleWriteln(IntToStr(FormatPosToTextPos(x, 15)) + ' ' + IntToStr(FormatPosToTextPos('', 3)));"
      "t := 'style'; ok := FormatTagData(x, 0, t, p, l, a);"
      "ConsoleWriteln(BoolToStr(ok) + ' ' + t + ' ' + IntToStr(p) + ' ' + IntToStr(l) + ' ' + a);"
      "t := ''; ok := FormatTagData(x, 2, t, p, l, a); ConsoleWriteln(t + ' ' + IntToStr(p) + ' ' + a);"
      "t := ''; ok := FormatTagData(x, 3, t, p, l, a); ConsoleWriteln(t + ' ' + IntToStr(p) + ' [' + a + ']');"
      "t := ''; ok := FormatTagData(x, 4, t, p, l, a);"
      "ConsoleWriteln(BoolToStr(ok) + ' [' + t + '] ' + IntToStr(p) + IntToStr(l) + ' [' + a + ']');"
      "ConsoleWriteln(FormatGetJustTextWithoutTags(x, 'color'));"
      "ConsoleWriteln(FormatGetJustTextWithoutTags(x, ''));"
      "ConsoleWriteln(IntToStr(FormatStyleTagCount(x)) + IntToStr(FormatColorTagCount(x)) + "
      "IntToStr(FormatTagCount(x, '')) + IntToStr(FormatTagCount(x, 'HREF')));"
      // Another word for the colour tag: color tags are plain tags now.
      "SetFormatSyntaxTagColor('colour');"
      "ConsoleWriteln(GetFormatSyntaxTagColor + ' ' + IntToStr(FormatColorTagCount(x)) + ' ' + "
      "IntToStr(FormatTagCount(x, 'color')) + ' ' + IntToStr(FormatTagCountData(x, c, s, r, j)) + IntToStr(c));"
      // Words are literal texts: a word with pattern characters matches only itself.
      "SetFormatSyntaxTagRefOpen('.*'); ConsoleWriteln(IntToStr(FormatRefCount(x)) + "
      "IntToStr(FormatRefCount('%.*(y)%a%h()%')));");
  const std::vector<std::string> expected = {
      "4 111 Hi therego",
      "1",
      "True 44 x go",
      "False 0 [] []",
      "2 0",
      "True style 17 13 bold",
      "href 35 x",
      "h 46 []",
      "False [] 00 []",
      "Hi %style(bold)%there%href(x)%go%h()%",
      "Hi therego",
      "1141",
      "colour 0 1 40",
      "01",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(GuiTexts, HexadecimalColoursRoundAndKeepWhatTheyCannotFill) {
  const std::vector<std::string> lines = Lines(
      "var a, b, c, d: Float;"
      "ConsoleWriteln(BoolToStr(FormatIsHexString('#FF8000')) + BoolToStr(FormatIsHexString(' $ff ')) + "
      "BoolToStr(FormatIsHexString('FF80G0')) + BoolToStr(FormatIsHexString('')) + BoolToStr(FormatIsHexString('#')));"
      "ConsoleWriteln(FormatColorToHex3(1, 0.5, 0) + ' ' + FormatColorToHex4(1, 1, 1, 1) + ' ' + "
      "FormatColorToHex4(0.2, 0.998, -1, 0.001));"
      "a := 7; b := 7; c := 7; d := 7; FormatHexToColor4('FF0000', a, b, c, d);"
      "ConsoleWriteln(FloatToStr(a) + ' ' + FloatToStr(b) + ' ' + FloatToStr(c) + ' ' + FloatToStr(d));"
      "a := 7; b := 7; c := 7; d := 7; FormatHexToColor4('FF', a, b, c, d);"
      "ConsoleWriteln(FloatToStr(a) + ' ' + FloatToStr(b) + ' ' + FloatToStr(c) + ' ' + FloatToStr(d));"
      "FormatHexToColor4('#00FF00FF', a, b, c, d);"
      "ConsoleWriteln(FloatToStr(a) + ' ' + FloatToStr(b) + ' ' + FloatToStr(c) + ' ' + FloatToStr(d));"
      "a := 7; b := 7; c := 7; FormatHexToColor3('00FF0', a, b, c);"
      "ConsoleWriteln(FloatToStr(a) + ' ' + FloatToStr(b) + ' ' + FloatToStr(c));"
      "FormatHexToColor3('$0000FF80', a, b, c);"
      "ConsoleWriteln(FloatToStr(a) + ' ' + FloatToStr(b) + ' ' + FloatToStr(c));");
  const std::vector<std::string> expected = {
      "TrueTrueFalseFalseFalse", "FF800000 FFFFFFFF 33FE0000", "1 0 0 7", "7 7 7 7", "0 1 0 1", "7 7 7", "0 0 1",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(GuiTexts, FailedCallsAnswerTheirDefaultsAndLeaveOrSetTheirVariables) {
  const int32_t button = Int("AddNewElementTopByClassName('plain', 'TKRTDummyGuiControl', 0)");
  ASSERT_NE(button, 0);
  scriptapi::WideStringRegister(4) = u"keep";
  const std::vector<std::string> lines = Lines(
      "var w, h, p, x, y: Integer; var a, v, s: String; var r, g, b, al: Float; var ok: Boolean;"
      // Measuring with a handle that names nothing: False and 0 x 0.
      "w := 5; h := 5; ok := GetGUIElementTextRect(12345, 'abc', w, h);"
      "ConsoleWriteln(BoolToStr(ok) + ' ' + IntToStr(w) + ' ' + IntToStr(h));"
      // An unknown font measures nothing and wraps nothing.
      "w := 5; h := 5; GetGUIElementFontTextRect('NoSuchFont', 'abc', w, h);"
      "ConsoleWriteln(IntToStr(w) + ' ' + IntToStr(h) + ' ' + IntToStr(GetGUIElementFontHeight('NoSuchFont')) + ' [' + "
      "GetGUIWrappedTextByFont('NoSuchFont', 'a b c', 1) + ']');"
      // A failed wide read empties the register.
      "GetGUIElementWideText(12345, 4); ConsoleWriteln(IntToStr(WideStringLength(4)));"
      // Colour getters of an element without text leave their variables.
      "r := 7; g := 7; b := 7; al := 7; GetGUIElementColorInfo(" +
      S(button) +
      ", r, g, b, al); ConsoleWriteln(FloatToStr(r + g + b + al));"
      // No reference: False, 0 and two empty texts.
      "p := 9; a := 'a'; v := 'v'; ok := FormatRefData('plain', 0, p, a, v);"
      "ConsoleWriteln(BoolToStr(ok) + ' ' + IntToStr(p) + ' [' + a + v + ']');"
      // An element without a bitmap font: False, nothing set.
      "p := 9; a := 'a'; v := 'v'; x := 9; y := 9; s := 's'; r := 7;"
      "ok := FormatGetGUIElementTextRefData(" +
      S(button) +
      ", 0, p, a, v, x, y, s, r, g, b, al);"
      "ConsoleWriteln(BoolToStr(ok) + ' ' + IntToStr(p) + a + v + IntToStr(x) + IntToStr(y) + s + FloatToStr(r));"
      // Lists: a handle that names no list.
      "ConsoleWriteln(IntToStr(GetGUIListBoxItemIndex(" +
      S(button) + ")) + ' ' + IntToStr(GetGUIListBoxRowHeight(" + S(button) +
      ")) + ' ' + IntToStr(GetGUIListBoxVisibleRows(" + S(button) +
      ")) + ' ' + IntToStr(GetGUIListBoxItemIndexOfValue(" + S(button) +
      ", 'a')) + ' ' + IntToStr(GetGUIListBoxItemIndexOfTag(" + S(button) + ", 0)));");
  const std::vector<std::string> expected = {
      "False 0 0", "0 0 0 [a b c]", "0", "28", "False 0 []", "False 9av99s7", "-1 1 1 -1 -1",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(GuiTexts, AMissingReferenceGivesTheTextColourAndAMissingTabFourOnes) {
  const int32_t text = TextElement("t");
  const int32_t list = Int("AddNewElementTopByClassName('l', 'TXGuiListBox', 0)");
  ASSERT_NE(list, 0);
  const std::vector<std::string> lines = Lines(
      "var p, x, y, w: Integer; var a, v, s: String; var r, g, b, al: Float; var ok: Boolean;"
      "SetGUIElementText(" +
      S(text) + ", 'no reference here'); SetGUIElementColor(" + S(text) +
      ", 0.25, 0.5, 0.75, 1);"
      "p := 9; x := 9; y := 9; ok := FormatGetGUIElementTextRefData(" +
      S(text) +
      ", 0, p, a, v, x, y, s, r, g, b, al);"
      "ConsoleWriteln(BoolToStr(ok) + ' ' + IntToStr(p) + ' ' + IntToStr(x) + IntToStr(y) + ' ' + s + ' ' + "
      "FloatToStr(r) + ' ' + FloatToStr(g) + ' ' + FloatToStr(b));"
      "r := 0; GetGUIListBoxTabProperty(" +
      S(list) +
      ", 3, r, g, b, al, w);"
      "ConsoleWriteln(FloatToStr(r) + FloatToStr(g) + FloatToStr(b) + FloatToStr(al) + ' ' + IntToStr(w));");
  const std::vector<std::string> expected = {"False 0 00 default 0.25 0.5 0.75", "1111 0"};
  EXPECT_EQ(lines, expected);
}

// Positions are where the element draws them, from its corner: each line
// starts at the left edge, ends at the right edge or is centred in the box,
// and a bottom-aligned text sits at the box's foot.
TEST_F(GuiTexts, PositionsStartEachLineWhereItsAlignmentDrawsIt) {
  const int32_t text = TextElement("t");
  auto* element = dynamic_cast<TKRTBaseGuiTextControl*>(Element(text));
  ASSERT_NE(element, nullptr);
  TKRTCustomBitmapFont* font = element->BitmapFont();
  ASSERT_NE(font, nullptr);
  element->SetLogicWidth(200);
  element->SetLogicHeight(40);
  element->SetText("ab\rcdef");
  const int32_t first = font->LineWidth("ab", false), second = font->LineWidth("cdef", false);
  ASSERT_NE(first, second);
  const int32_t step = font->CharHeight + font->VSpace(), height = font->MeasureText("ab\rcdef", false).Height;
  struct Case {
    const char* what;
    TKRTHAlign h;
    TKRTVAlign v;
    int32_t firstX, secondX, top;
  } cases[] = {
      {"left, top", TKRTHAlign::halLeft, TKRTVAlign::valTop, 0, 0, 0},
      {"right, top", TKRTHAlign::halRight, TKRTVAlign::valTop, 200 - first, 200 - second, 0},
      {"centre, top", TKRTHAlign::halMiddle, TKRTVAlign::valTop, 100 - FloatRound(first * 0.5f),
       100 - FloatRound(second * 0.5f), 0},
      {"right, bottom", TKRTHAlign::halRight, TKRTVAlign::valBottom, 200 - first, 200 - second, height - 40},
  };
  for (const Case& c : cases) {
    element->TextHAlign = c.h;
    element->TextVAlign = c.v;
    // Position 1 is the first line's start, position 4 ("c") the second's.
    const std::vector<std::string> got = Lines(
        "var x, y: Integer; var s: String; var r, g, b, a: Float;"
        "FormatGetGUIElementTextPosData(" +
        S(text) +
        ", 1, x, y, s, r, g, b, a); ConsoleWriteln(IntToStr(x) + ' ' + IntToStr(y));"
        "FormatGetGUIElementTextPosData(" +
        S(text) + ", 4, x, y, s, r, g, b, a); ConsoleWriteln(IntToStr(x) + ' ' + IntToStr(y));");
    EXPECT_EQ(got, (std::vector<std::string>{S(c.firstX) + " " + S(c.top), S(c.secondX) + " " + S(c.top - step)}))
        << c.what;
  }
}

TEST_F(GuiTexts, PositionsFollowTheStyleMembersGlyphsLinesAndColours) {
  TKRTBitmapFont* wide = BoldMember();
  ASSERT_NE(wide, nullptr);
  TXFontItem* sans = root->FontCollection->FindByName("Sans12");
  ASSERT_NE(sans, nullptr);
  TKRTBitmapFont* base = sans->Font();
  const int32_t text = TextElement("t");
  auto* element = dynamic_cast<TKRTBaseGuiTextControl*>(Element(text));
  ASSERT_NE(element, nullptr);
  ASSERT_EQ(element->BitmapFont(), base);
  // "ab" in the base font, then "cd" in the wide member; a line break;
  // then "e" after an info colour tag.
  const std::string caption = "ab%style(bold)%cd\re%color(info)%f";
  Lines("SetGUIElementText(" + S(text) + ", '" + caption + "'); SetGUIElementColorInfo(" + S(text) +
        ", 0, 1, 0, 1); SetGUIElementColor(" + S(text) + ", 1, 0, 0, 1);");
  ASSERT_EQ(element->Caption(), caption);
  auto advance = [](TKRTCustomBitmapFont* f, char c) { return f->CharWidth(uint8_t(c)) + f->HSpace(); };
  struct Case {
    int32_t pos;
    int32_t x, y;
    std::string style;
    std::string colour;
  };
  const int32_t line = -(base->CharHeight + base->VSpace());
  const std::vector<Case> cases = {
      {1, 0, 0, "default", "1001"},
      {3, advance(base, 'a') + advance(base, 'b'), 0, "default", "1001"},
      // 'c' stands after the style tag: still where 'b' ended.
      {16, advance(base, 'a') + advance(base, 'b'), 0, "bold", "1001"},
      {17, advance(base, 'a') + advance(base, 'b') + advance(wide, 'c'), 0, "bold", "1001"},
      // The line break: back to the start, one line down (the wide
      // member's height and spacing equal the base's).
      {19, 0, line, "bold", "1001"},
      {33, advance(wide, 'e'), line, "bold", "0101"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got =
        Lines("var x, y: Integer; var s: String; var r, g, b, a: Float; FormatGetGUIElementTextPosData(" + S(text) +
              ", " + S(c.pos) +
              ", x, y, s, r, g, b, a);"
              "ConsoleWriteln(IntToStr(x) + ' ' + IntToStr(y) + ' ' + s + ' ' + FloatToStr(r) + FloatToStr(g) + "
              "FloatToStr(b) + FloatToStr(a));");
    EXPECT_EQ(got, (std::vector<std::string>{S(c.x) + " " + S(c.y) + " " + c.style + " " + c.colour}))
        << "position " << c.pos;
  }
  EXPECT_GT(advance(wide, 'c'), advance(base, 'c'));
  // Once the colour tag has another name, color(info) colours nothing.
  EXPECT_EQ(
      Lines("var x, y: Integer; var s: String; var r, g, b, a: Float; SetFormatSyntaxTagColor('colour');"
            "FormatGetGUIElementTextPosData(" +
            S(text) + ", 33, x, y, s, r, g, b, a); ConsoleWriteln(FloatToStr(r) + FloatToStr(g) + FloatToStr(b));"),
      std::vector<std::string>{"100"});
  // The family as scripts read it.
  EXPECT_EQ(Lines("ConsoleWriteln(IntToStr(GetFormatFontFamilyCount('sans12')) + ' ' + "
                  "GetFormatFontFamilyNameByIndex('Sans12', 0) + ' ' + GetFormatFontFamilyStyleByIndex('Sans12', 0) + "
                  "' ' + GetFormatFontFamilyStyleByIndex('Sans12', 5) + ' ' + "
                  "IntToStr(GetFormatFontFamilyIndexByStyle('Sans12', 'BOLD')) + ' ' + "
                  "IntToStr(GetFormatFontFamilyIndexByStyle('Sans12', 'italic')) + ' ' + "
                  "GetFormatFontFamilyNameByStyle('Sans12', 'bold') + ' ' + GetFormatFontFamilyNameByStyle('Sans12', "
                  "'italic') + ' [' + GetFormatFontFamilyNameByIndex('None', 0) + ']' + "
                  "IntToStr(GetFormatFontFamilyCount('None')));"),
            std::vector<std::string>{"1 Sans12Bold bold default 0 -1 Sans12Bold Sans12 []0"});
}

}  // namespace
