// Texts and fonts of GUI elements in frames drawn into an offscreen viewer:
// the sample's outline font (FreeType) found by its ID in another case,
// a wide text shown and then the 8-bit text set after it, an unknown font
// that draws nothing, the font collection loaded again; and a list box
// filled from a tree file whose second row, clicked for real, writes a
// marked-up caption whose reference a second click finds; the sample's
// page control with its map list and its help text's reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../gui_fixture.h"
#include "../input_window.h"
#include "gui/controls/listbox.h"
#include "gui/controls/pagecontrol.h"
#include "gui/fonts/fonts.h"
#include "scene/text/spacetext.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scriptapi/misc/misc.h"

using namespace engine;

namespace {

class DrawnTexts : public test::GuiScripts {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  void SetUp() override {
    test::GuiScripts::SetUp();
    project->Viewer().SetWidth(320);
    project->Viewer().SetHeight(240);
  }
  void TearDown() override {
    MarkupKeywords() = TMarkupKeywords{};
    test::GuiScripts::TearDown();
  }
  TBitmapPixels Shot() {
    project->Viewer().Render();
    TKRTSceneBuffer* buffer = project->Viewer().Buffer();
    EXPECT_NE(buffer, nullptr);
    return buffer ? buffer->CaptureBitmap() : TBitmapPixels{};
  }
  // Pixels of the box (x, y, w, h from the top-left) that differ clearly
  // between two frames.
  static int Changed(const TBitmapPixels& a, const TBitmapPixels& b, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const uint8_t* p = &a.Pixels[size_t((y * a.Width + x) * 4)];
        const uint8_t* q = &b.Pixels[size_t((y * b.Width + x) * 4)];
        if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60) ++n;
      }
    return n;
  }
  std::vector<int32_t> Pair(const std::string& call) {
    const std::vector<std::string> lines =
        Lines("var a, b: Integer; " + call + "; ConsoleWriteln(IntToStr(a)); ConsoleWriteln(IntToStr(b));");
    return lines.size() == 2 ? std::vector<int32_t>{std::stoi(lines[0]), std::stoi(lines[1])} : std::vector<int32_t>{};
  }
};

TEST_F(DrawnTexts, AWideTextShowsUntilThe8BitTextReplacesItAndAnUnknownFontDrawsNothing) {
  const int32_t t = Int("AddNewElementTopByClassName('t', 'TKRTBaseGuiTextControl', 0)");
  ASSERT_NE(t, 0);
  Lines("SetGUIElementAllPositionRect(" + S(t) + ", 20, 20, 240, 40); SetGUIBaseControlVisible(True);");
  // The first frame loads what the scene draws; the second is the one
  // every later frame equals where the element draws nothing.
  Shot();
  const TBitmapPixels empty = Shot();
  ASSERT_EQ(Changed(empty, Shot(), 20, 20, 240, 40), 0);
  auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(Element(t));
  ASSERT_NE(text, nullptr);

  // Register 300 is register 255; the bitmap font draws the wide text
  // converted.
  Lines("SetGUIElementFont(" + S(t) + ", 'sans12');");
  scriptapi::WideStringRegister(255) = u"WWWW \u00C4\u00D6";
  Lines("SetGUIElementWideText(" + S(t) + ", 300);");
  EXPECT_EQ(text->WideText(), u"WWWW \u00C4\u00D6");
  EXPECT_TRUE(text->WideSelected());
  const int wide = Changed(empty, Shot(), 20, 20, 240, 40);
  EXPECT_GT(wide, 40) << "the wide text shows";

  // The 8-bit text set after it is shown instead: nothing, then "WW".
  Lines("SetGUIElementText(" + S(t) + ", '');");
  EXPECT_EQ(Changed(empty, Shot(), 20, 20, 240, 40), 0);
  Lines("SetGUIElementText(" + S(t) + ", 'WW');");
  const int narrow = Changed(empty, Shot(), 20, 20, 240, 40);
  EXPECT_GT(narrow, 20);
  EXPECT_LT(narrow, wide);
  EXPECT_EQ(Str("GetGUIElementText(" + S(t) + ")"), "WW");

  // An unknown font: the name stays, nothing is drawn.
  Lines("SetGUIElementFont(" + S(t) + ", 'NoSuchFont');");
  EXPECT_EQ(Str("GetGUIElementFont(" + S(t) + ")"), "NoSuchFont");
  EXPECT_EQ(text->SpaceText(), nullptr);
  EXPECT_EQ(text->BitmapFont(), nullptr);
  EXPECT_EQ(Changed(empty, Shot(), 20, 20, 240, 40), 0);
}

TEST_F(DrawnTexts, TheOutlineFontIsFoundByItsIDInAnyCaseAndMeasuresOnceDrawn) {
  const int32_t t = Int("AddNewElementTopByClassName('t', 'TKRTBaseGuiTextControl', 0)");
  Lines("SetGUIElementAllPositionRect(" + S(t) + ", 20, 20, 240, 40); SetGUIBaseControlVisible(True);");
  // The wide font's ID is "Title".
  Lines("SetGUIElementFont(" + S(t) + ", 'tITLE');");
  auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(Element(t));
  ASSERT_NE(text, nullptr);
  ASSERT_NE(text->SpaceText(), nullptr);
  EXPECT_EQ(text->BitmapFont(), nullptr);
  EXPECT_EQ(Str("GetGUIElementFont(" + S(t) + ")"), "tITLE");
  EXPECT_EQ(Int("GetGUIElementFontHeight('title')"), 16);
  scriptapi::WideStringRegister(5) = u"WWWW \u00C4\u00D6";
  Lines("SetGUIElementWideText(" + S(t) + ", 5);");
  Shot();
  // Once drawn, the outline font measures with its glyphs.
  const std::vector<int32_t> size = Pair("GetGUIElementWideTextRect(" + S(t) + ", 5, a, b)");
  ASSERT_EQ(size.size(), 2u);
  EXPECT_GT(size[0], 40);
  EXPECT_GE(size[1], 16);
  EXPECT_EQ(Pair("GetGUIElementFontWideTextRect('Title', 5, a, b)"), size);

  // The bitmap font after the outline font: the bitmap font is the one used.
  Lines("SetGUIElementFont(" + S(t) + ", 'sans12');");
  EXPECT_EQ(text->SpaceText(), nullptr);
  EXPECT_NE(text->BitmapFont(), nullptr);
}

TEST_F(DrawnTexts, WrappingInNamedFonts) {
  // Drawn once, so that the outline font has its glyph metrics.
  const int32_t t = Int("AddNewElementTopByClassName('t', 'TKRTBaseGuiTextControl', 0)");
  Lines("SetGUIElementAllPositionRect(" + S(t) + ", 0, 0, 300, 40); SetGUIElementFont(" + S(t) +
        ", 'Title'); SetGUIElementText(" + S(t) + ", 'aaa bbb ccc'); SetGUIBaseControlVisible(True);");
  Shot();
  struct Case {
    std::string call;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"GetGUIWrappedTextByFont('Sans12', 'aaa bbb ccc', 0)", "aaa bbb ccc"},
      {"GetGUIWrappedTextByFont('Sans12', 'aaa bbb ccc', -3)", "aaa bbb ccc"},
      {"GetGUIWrappedTextByFont('Sans12', 'aaa bbb ccc', 30)", "aaa\r\nbbb\r\nccc"},
      {"GetGUIWrappedTextByFont('Sans12', 'aaa bbb ccc', 1000)", "aaa bbb ccc"},
      // Marked-up: the tags take no room.
      {"GetGUIWrappedTextFormatByFont('Sans12', '%color(info)%aaa %color(warning)%bbb', 30)",
       "%color(info)%aaa\r\n%color(warning)%bbb"},
      {"GetGUIWrappedTextByFont('NoSuchFont', 'aaa bbb', 1)", "aaa bbb"},
  };
  // The answers pass through a caption: the console splits lines.
  auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(Element(t));
  ASSERT_NE(text, nullptr);
  auto wrapped = [&](const std::string& call) {
    Lines("SetGUIElementText(" + S(t) + ", " + call + ");");
    return text->Caption();
  };
  for (const Case& c : cases) EXPECT_EQ(wrapped(c.call), c.expected) << c.call;
  // The outline font breaks with CR alone.
  const std::string outline = wrapped("GetGUIWrappedTextByFont('Title', 'aaa bbb ccc', 40)");
  EXPECT_NE(outline.find('\r'), std::string::npos) << outline;
  EXPECT_EQ(outline.find('\n'), std::string::npos) << outline;
  // The wide forms change the register in place.
  scriptapi::WideStringRegister(3) = u"aaa bbb ccc";
  Lines("GetGUIWrappedWideTextByFont('Sans12', 3, 0);");
  EXPECT_EQ(scriptapi::WideStringRegister(3), u"aaa bbb ccc");
  Lines("GetGUIWrappedWideTextByFont('Sans12', 3, 30);");
  EXPECT_EQ(scriptapi::WideStringRegister(3), u"aaa\r\nbbb\r\nccc");
  // Marked-up measuring: tags take no room.
  EXPECT_EQ(Pair("GetGUIElementFontTextFormatRect('Sans12', '%color(info)%aaa', a, b)"),
            Pair("GetGUIElementFontTextRect('Sans12', 'aaa', a, b)"));
  EXPECT_NE(Pair("GetGUIElementFontTextRect('Sans12', '%color(info)%aaa', a, b)"),
            Pair("GetGUIElementFontTextRect('Sans12', 'aaa', a, b)"));
}

TEST_F(DrawnTexts, AReloadedFontCollectionReachesEveryTextElement) {
  const int32_t a = Int("AddNewElementTopByClassName('a', 'TKRTBaseGuiTextControl', 0)");
  const int32_t box = Int("AddNewElementContainer('box', -1)");
  const int32_t b = Int("AddNewElementByClassNameParent('b', 'TKRTBaseGuiTextControl', 0, " + S(box) + ")");
  Lines("SetGUIElementFont(" + S(a) + ", 'Sans12'); SetGUIElementFont(" + S(b) +
        ", 'Sans12');"
        "SetGUIElementText(" +
        S(a) + ", 'abc'); SetGUIElementAllPositionRect(" + S(a) + ", 0, 0, 100, 20); SetGUIBaseControlVisible(True);");
  auto* ta = dynamic_cast<TKRTBaseGuiTextControl*>(Element(a));
  auto* tb = dynamic_cast<TKRTBaseGuiTextControl*>(Element(b));
  ASSERT_TRUE(ta && tb);
  // b draws with the outline font though its name is the bitmap font's.
  TXWideFontItem* title = root->WideFontCollection->FindByID("Title");
  ASSERT_NE(title, nullptr);
  tb->SetSpaceText(&title->GetFont());

  const std::string before = Str("GetGUIFontCollectionFileName");
  for (const char* refused : {"..\\data\\gui\\fonts.txt", "/etc/passwd", "gui\\nosuchfonts.txt"}) {
    Lines(std::string("SetGUIFontCollectionFileName('") + refused + "');");
    EXPECT_EQ(Str("GetGUIFontCollectionFileName"), before) << refused;
  }
  Lines("SetGUIFontCollectionFileName('gui\\fonts.txt');");
  EXPECT_EQ(Str("GetGUIFontCollectionFileName"), "gui\\fonts.txt");
  TXFontItem* sans = root->FontCollection->FindByName("Sans12");
  ASSERT_NE(sans, nullptr);
  for (auto* t : {ta, tb}) {
    EXPECT_EQ(t->BitmapFont(), sans->Font()) << t->ElementName;
    EXPECT_EQ(t->SpaceText(), nullptr) << t->ElementName;
  }
  // The element measures and draws with the new font.
  EXPECT_EQ(Pair("GetGUIElementTextRect(" + S(a) + ", 'abc', a, b)"),
            Pair("GetGUIElementFontTextRect('Sans12', 'abc', a, b)"));
  Shot();
  Lines("GUIResetFonts;");
  EXPECT_EQ(ta->BitmapFont(), sans->Font());
}

TEST_F(DrawnTexts, AClickedRowWritesAReferenceThatASecondClickFinds) {
  AddGuiState("Build",
              "var l, t, n: Integer;"
              "l := AddNewElementTopByClassName('maps', 'TXGuiListBox', 0);"
              "SetGUIElementAllPositionRect(l, 20, 20, 160, 56); SetGUIElementFont(l, 'Sans12');"
              "SetGUIListBoxRowHeight(l, 14); SetGUIListBoxVisibleRows(l, 4);"
              "n := ParserCreate('maplist');"
              "if ParserLoadFromFile('data\\gui\\maps.txt') then SetGUIListBoxItemsFromActiveParser(l);"
              "ParserFree('maplist');"
              "t := AddNewElementTopByClassName('caption', 'TKRTBaseGuiTextControl', 0);"
              "SetGUIElementAllPositionRect(t, 20, 120, 280, 20); SetGUIElementFont(t, 'Sans12');"
              "SetGUIElementTextFormatted(t, True); SetGUIAllowEvents(t, True, False, False);"
              "SetGUIElementPressState(t, 'Follow'); SetGUIBaseControlVisible(True);");
  // The change state of the list: a caption naming the picked row, with a
  // reference to its tag.
  AddGuiState("Picked",
              "var l, t, i: Integer;"
              "l := GetGUIElementTopIndexByName('maps'); t := GetGUIElementTopIndexByName('caption');"
              "i := GetGUIListBoxItemIndex(l);"
              "SetGUIElementText(t, 'Picked: %color(info)%' + GetGUIListBoxItemValue(l, i) + "
              "'%color(restore)% %href(' + IntToStr(GetGUIListBoxItemTag(l, i)) + ')%open%h()%');"
              "ConsoleWriteln('ran Picked ' + IntToStr(i));");
  // The press state of the caption: did the click hit the reference?
  AddGuiState("Follow",
              "var t, mx, my, ex, ey, p, x, y, w, h: Integer; var a, v, s: String; var r, g, b, al: Float;"
              "t := GetGUIElementTopIndexByName('caption');"
              "GetGUICurrentMouseCoord(mx, my); GetGUIElementAlignPosition(t, ex, ey);"
              "if GetValueByName('Press') = 'd' then if FormatGetGUIElementTextRefData(t, 0, p, a, v, x, y, s, r, g, "
              "b, al) then begin"
              "  GetGUIElementFontTextRect('Sans12', v, w, h);"
              "  if (mx >= ex + x) and (mx < ex + x + w) and (my >= ey - y) and (my < ey - y + h) then"
              "    ConsoleWriteln('ran Follow ' + a + ' ' + v)"
              "  else ConsoleWriteln('ran Missed');"
              "end;");
  root->StateOnChange = "Picked";
  Lines("GUIExecuteState('Build');");
  const int32_t list = Int("GetGUIElementTopIndexByName('maps')");
  auto* l = dynamic_cast<TXGuiListBox*>(Element(list));
  ASSERT_NE(l, nullptr);
  ASSERT_GE(l->GetCount(), 2) << "the sample's map list";
  project->Viewer().Render();
  test::InputWindow input(*project, 320, 240);

  // The second row: 14 pixels below the first.
  input.Move(60, 20 + 14 + 7);
  input.Button(true, SDL_BUTTON_LEFT, 60, 20 + 14 + 7);
  input.Button(false, SDL_BUTTON_LEFT, 60, 20 + 14 + 7);
  input.Process();
  EXPECT_EQ(Ran(), "Picked 1");
  const int32_t caption = Int("GetGUIElementTopIndexByName('caption')");
  auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(Element(caption));
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->Caption().find(l->GetItemText(1)), std::string::npos) << text->Caption();
  project->Viewer().Render();

  // Where the reference is drawn, from the script's own answer.
  const std::vector<std::string> where = Lines(
      "var p, x, y, ex, ey: Integer; var a, v, s: String; var r, g, b, al: Float; var t: Integer;"
      "t := " +
      S(caption) +
      "; FormatGetGUIElementTextRefData(t, 0, p, a, v, x, y, s, r, g, b, al);"
      "GetGUIElementAlignPosition(t, ex, ey);"
      "ConsoleWriteln(IntToStr(ex + x)); ConsoleWriteln(IntToStr(ey - y)); ConsoleWriteln(a);");
  ASSERT_EQ(where.size(), 3u);
  const int32_t x = std::stoi(where[0]), y = std::stoi(where[1]);
  EXPECT_EQ(where[2], std::to_string(l->GetItemTag(1)));
  // A click left of the reference misses it; one on it is recognised.
  for (int32_t at : {x - 30, x + 6}) {
    input.Move(at, y + 6);
    input.Button(true, SDL_BUTTON_LEFT, at, y + 6);
    input.Button(false, SDL_BUTTON_LEFT, at, y + 6);
    input.Process();
  }
  EXPECT_EQ(Ran(), "Missed,Follow " + where[2] + " open");
}

}  // namespace

// ---------------------------------------------------------------------------
// The sample's page control

namespace {

TEST_F(DrawnTexts, TheSamplePagesListTheMapsAndTheHelpReferenceBringsTheMapsPageBack) {
  root->StateOnChange = "Select";
  root->RunState("CreateGUI");
  // The main menu the game opens with gives way, as a new game makes it.
  root->RunState("MainMenuStart");
  ScriptConsoleText().clear();
  auto* pages = dynamic_cast<TXGuiPageControl*>(root->TopLayer()->FindByPath("pages"));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->ActivePageName(), "Maps");
  auto* list = dynamic_cast<TXGuiListBox*>(root->TopLayer()->FindByPath("pages.Maps.maplist"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 2) << "the rows of data\\gui\\maps.txt";
  EXPECT_EQ(list->GetItemText(1), "Generated map");
  EXPECT_EQ(list->GetItemTag(1), 2);
  auto* help = dynamic_cast<TKRTBaseGuiTextControl*>(root->TopLayer()->FindByPath("pages.Help.helptext"));
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->Formatted);
  EXPECT_EQ(MarkupTagCount(help->Caption(), "style"), 2);
  ASSERT_EQ(MarkupRefCount(help->Caption()), 1);
  TMarkupRef ref;
  ASSERT_TRUE(MarkupRefData(help->Caption(), 0, ref));
  EXPECT_EQ(ref.Argument, "Maps");
  // The bold word is drawn in the family's bold face.
  ASSERT_NE(help->BitmapFont(), nullptr);
  EXPECT_NE(help->BitmapFont()->StyleFont("bold"), help->BitmapFont());

  project->Viewer().Render();
  test::InputWindow input(*project, 320, 240);
  auto click = [&](int32_t x, int32_t y) {
    input.Move(x, y);
    input.Button(true, SDL_BUTTON_LEFT, x, y);
    input.Button(false, SDL_BUTTON_LEFT, x, y);
    input.Process();
    project->Viewer().Render();
  };
  // The second row of the map list.
  const std::vector<int32_t> listAt = Pair("GetGUIElementAlignPosition(" + S(root->ScriptGuiHandle(list)) + ", a, b)");
  ASSERT_EQ(listAt.size(), 2u);
  click(listAt[0] + 20, listAt[1] + list->RowHeight() + list->RowHeight() / 2);
  EXPECT_NE(ScriptConsoleText().find("GUI map Generated map tag 2"), std::string::npos) << ScriptConsoleText();

  // The Help tab, then the reference of its text.
  TKRTBaseGuiControl* helpTab = pages->FindPage("Help");
  const std::vector<int32_t> tabAt =
      Pair("GetGUIElementAlignPosition(" + S(root->ScriptGuiHandle(helpTab)) + ", a, b)");
  ASSERT_EQ(tabAt.size(), 2u);
  click(tabAt[0] + 20, tabAt[1] + 10);
  ASSERT_EQ(pages->ActivePageName(), "Help");
  const std::vector<std::string> where =
      Lines("var p, x, y, ex, ey, t: Integer; var a, v, s: String; var r, g, b, al: Float; t := " +
            S(root->ScriptGuiHandle(help)) +
            "; FormatGetGUIElementTextRefData(t, 0, p, a, v, x, y, s, r, g, b, al);"
            "GetGUIElementAlignPosition(t, ex, ey);"
            "ConsoleWriteln(IntToStr(ex + x)); ConsoleWriteln(IntToStr(ey - y));");
  ASSERT_EQ(where.size(), 2u);
  ScriptConsoleText().clear();
  click(std::stoi(where[0]) + 5, std::stoi(where[1]) + 6);
  EXPECT_NE(ScriptConsoleText().find("GUI help link Maps"), std::string::npos) << ScriptConsoleText();
  EXPECT_EQ(pages->ActivePageName(), "Maps");
}

}  // namespace
