// The edit control with the video system up: typing through key events
// into the focused control of a real project's GUI root, pasting from the
// system's clipboard (SDL's own under the offscreen driver), and drawing on
// an offscreen GL context: the caret only in the focused control, its
// blinking, the text kept in view around the caret, the cut at the logic
// rectangle, and an outline font that never scrolls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../support/ortho_fixture.h"
#include "../../support/temp_folder.h"
#include "../../support/test_font.h"
#include "gui/controls/editcontrol.h"
#include "gui/fonts/fonts.h"
#include "gui/guiclasses.h"
#include "gui/root/basecontrol.h"
#include "platform/desktop.h"
#include "platform/keycodes.h"
#include "project/project.h"
#include "render/materials/material.h"
#include "render/materials/texture.h"
#include "scene/text/bitmapfont.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/keyboard.h"

using namespace engine;
using namespace engine::platform;

namespace {

// ---------------------------------------------------------------------------
// Typing through the GUI root

// A project in game mode whose GUI root holds one focused edit control.
class EditTyping : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGuiClasses();
    TKRTKeyboard::ResetKeys();
    test::WriteWholeFile(folder / "project.prj", "section.begin\n   ProjectName = Edit\nsection.end\n");
    project = TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, folder / "project.prj");
    root = dynamic_cast<TXBaseControl*>(project->GuiBaseControl());
    ASSERT_NE(root, nullptr);
    project->SetMode(TXProjectMode::pmRun);
    root->SetVisible(true);
    root->ResizeLayers(800, 600);
    edit = dynamic_cast<TXEditControl*>(root->AddNewElementByClassName("name", "TXEditControl", nullptr, 0));
    ASSERT_NE(edit, nullptr);
    edit->SetFocused(true);
    ASSERT_TRUE(edit->IsFocused());
  }
  void TearDown() override { TKRTKeyboard::ResetKeys(); }
  void Frame() { root->ProgressFrame(TKRTProgressTimes{0.05, 0}); }
  void Key(uint16_t code, bool down) {
    if (down)
      project->KeyDown(nullptr, code, TKRTKeyboard::GetModifierFlags());
    else
      project->KeyUp(nullptr, code, TKRTKeyboard::GetModifierFlags());
  }
  // One key pressed and let go, a frame each; "^" before a letter holds
  // Ctrl, a capital holds Shift.
  void Type(const std::string& keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
      char c = keys[i];
      uint16_t modifier = 0;
      if (c == '^') modifier = VK_CONTROL, c = keys[++i];
      if (c >= 'A' && c <= 'Z') modifier = VK_SHIFT;
      uint16_t code = c >= 'a' && c <= 'z' ? uint16_t(c - 'a' + 'A')
                      : c == '\r'          ? uint16_t(VK_RETURN)
                      : c == 27            ? uint16_t(VK_ESCAPE)
                      : c == '\t'          ? uint16_t(VK_TAB)
                                           : uint16_t(c);
      if (modifier) Key(modifier, true);
      Key(code, true);
      Frame();
      Key(code, false);
      if (modifier) Key(modifier, false);
      Frame();
    }
  }

  test::TempFolder folder;
  std::unique_ptr<TXProject> project;
  TXBaseControl* root = nullptr;
  TXEditControl* edit = nullptr;
};

}  // namespace

// Each case sets the control up, types keys (or sets the text or the
// limit) and expects the text and the caret. The limit stops typing but
// not a paste; the filter stops letters but not Enter in multi-line mode;
// control characters are never typed. Pasted text is taken up to 64 KiB
// and converted from UTF-8 to the engine's 8-bit text.
TEST_F(EditTyping, KeysTypeWithinTheLimitAndTheFilterAndCtrlVPastes) {
  struct Case {
    const char* what;
    int32_t maxLength;
    const char* filter;
    bool multiLine;
    std::string clipboard;
    std::vector<std::string> steps;  // "=text" SetText, "#n" SetMaxLength, "@n" SelStart, else keys
    std::string text;
    int32_t selStart;
  };
  const std::string big(70000, 'x');
  const Case cases[] = {
      {"typing stops after the limit", 5, "", false, "", {"abcdefg"}, "abcde", 6},
      {"typing from SelStart 0 keeps the order", 0, "", false, "", {"@0", "Ab1"}, "Ab1", 4},
      {"typing from past the end appends", 0, "", false, "", {"xy", "@9", "z"}, "xyz", 4},
      {"a paste passes the limit", 5, "", false, "PQRS", {"abcdefg", "^v"}, "abcdePQRS", 10},
      {"a paste in the middle", 0, "", false, "XY", {"ad", "\x25", "^v"}, "aXYd", 4},
      {"SetText cuts to the limit", 5, "", false, "", {"=abcdefg"}, "abcde", 6},
      {"SetMaxLength cuts, the caret stays", 0, "", false, "", {"abcde", "#3"}, "abc", 6},
      {"the filter stops letters", 0, "0123456789", false, "", {"a1b2"}, "12", 3},
      {"Enter only in multi-line mode", 0, "0123456789", false, "", {"1\r2"}, "12", 3},
      {"multi-line Enter passes the filter", 0, "0123456789", true, "", {"1\r2"}, "1\r2", 4},
      {"control characters are ignored", 0, "", false, "", {"a\x1b\tb"}, "ab", 3},
      {"Shift gives capitals", 0, "", false, "", {"aBc"}, "aBc", 4},
      {"a paste is converted from UTF-8", 0, "", false, "Caf\xc3\xa9 \xe2\x82\xac", {"^v"}, "Caf\xe9 ?", 7},
      {"a paste stops at 64 KiB", 0, "", false, big, {"^v"}, std::string(65536, 'x'), 65537},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit->MaxLength = 0;
    edit->SetText("");
    edit->MaxLength = c.maxLength;
    edit->EditFilter = c.filter;
    edit->MultiLineMode = c.multiLine;
    ASSERT_TRUE(SetClipboardText(c.clipboard));
    for (const std::string& step : c.steps) {
      if (step[0] == '=')
        edit->SetText(step.substr(1));
      else if (step[0] == '#')
        edit->SetMaxLength(std::stoi(step.substr(1)));
      else if (step[0] == '@')
        edit->SelStart = std::stoi(step.substr(1));
      else if (step == "\x25")
        Type(std::string(1, char(VK_LEFT)));
      else
        Type(step);
    }
    EXPECT_EQ(edit->Caption().size(), c.text.size());
    if (c.text.size() < 100) {
      EXPECT_EQ(edit->Caption(), c.text);
    }
    EXPECT_EQ(edit->SelStart, c.selStart);
  }
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

class EditGL : public test::OrthoGLTest {
 protected:
  void SetUp() override {
    OrthoGLTest::SetUp();
    test::MakeBlockFont(font);
    root = scene.ObjectRoot().CreateChild<TKRTBaseGuiControl>();
    root->SetGuiRoot(root);
    root->Events = ControlEventBit(TKRTControlEvent::ceMouse);
  }
  void TearDown() override {
    scene.ObjectRoot().FreeChildren();
    OrthoGLTest::TearDown();
  }
  TXEditControl* MakeEdit(int32_t x, int32_t width) {
    auto* edit = root->CreateChild<TXEditControl>();
    edit->PositionX = x;
    edit->SetLogicWidth(width);
    edit->SetLogicHeight(10);
    edit->SetBitmapFont(&font);
    return edit;
  }
  // The lit columns' span, one past the last (0, 0 when dark).
  std::pair<int, int> LitColumns() {
    const auto lit = Lit(Frame(), [](const uint8_t*) {});
    return lit.count ? std::pair{lit.x0, lit.x1} : std::pair{0, 0};
  }
  void Press(TXEditControl* edit, uint16_t key) { edit->DoKeyRepeat(key, 0); }

  TKRTBitmapFont font;
  TKRTBaseGuiControl* root = nullptr;
};

}  // namespace

// Two empty fields side by side: the caret (a 6-pixel block of the test
// font) shows only in the one with the focus.
TEST_F(EditGL, OnlyTheFocusedControlDrawsACaret) {
  TXEditControl* left = MakeEdit(0, 16);
  TXEditControl* right = MakeEdit(16, 16);
  EXPECT_EQ(LitColumns(), (std::pair{0, 0}));
  left->SetFocused(true);
  EXPECT_EQ(LitColumns(), (std::pair{0, 6}));
  right->SetFocused(true);
  EXPECT_FALSE(left->IsFocused());
  EXPECT_EQ(LitColumns(), (std::pair{16, 22}));
}

// After the focus entry and after every key the caret shows for 0.25 s,
// then blinks in 0.5 s phases; only the focused control counts time.
TEST_F(EditGL, TheCaretShowsAfterEachKeyAndThenBlinks) {
  TXEditControl* edit = MakeEdit(0, 32);
  TXEditControl* other = MakeEdit(16, 16);
  edit->SetFocused(true);
  struct Step {
    double dt;
    bool shown;
  };
  const Step steps[] = {{0.125, true}, {0.125, false}, {0.25, false}, {0.25, true}, {0.5, false}, {0.375, false}};
  int i = 0;
  for (const Step& s : steps) {
    other->ProgressFrame(TKRTProgressTimes{s.dt, 0});  // not focused: no time counted
    edit->ProgressFrame(TKRTProgressTimes{s.dt, 0});
    EXPECT_EQ(CaretBlink().Visible, s.shown) << "step " << i;
    EXPECT_EQ(LitColumns().second, s.shown ? 6 : 0) << "step " << i;
    ++i;
  }
  Press(edit, VK_END);  // a key restarts the shown phase
  EXPECT_TRUE(CaretBlink().Visible);
  EXPECT_FLOAT_EQ(CaretBlink().TimeLeft, 0.25f);
  edit->ProgressFrame(TKRTProgressTimes{0.25, 0});
  EXPECT_FALSE(CaretBlink().Visible);
  EXPECT_FLOAT_EQ(CaretBlink().TimeLeft, 0.5f);
}

// A text wider than the control (each character 9 pixels on): the caret
// moving past the right border scrolls the text so that the caret's left
// edge meets the border in the next frame, moving past the left border
// scrolls back, and the caret at the start puts the text back. The text
// is cut at the logic rectangle.
TEST_F(EditGL, TheTextScrollsToKeepTheCaretInView) {
  TXEditControl* edit = MakeEdit(0, 20);
  edit->SetText("abcdef");
  edit->SetFocused(true);
  struct Step {
    uint16_t key;
    float scroll;  // after the frame that saw the caret
  };
  const Step steps[] = {
      {0, -34},         // the end: caret edge 54 goes to 20
      {VK_HOME, 0},     // back at the start
      {VK_RIGHT, 0},    // edge 9
      {VK_RIGHT, 0},    // edge 18
      {VK_RIGHT, -7},   // edge 27
      {VK_RIGHT, -16},  // edge 36
      {VK_LEFT, -16},   // edge 27 - 16
      {VK_LEFT, -16},   // edge 2
      {VK_LEFT, -9},    // edge 9 - 16 = -7 goes to 0
      {VK_LEFT, 0},     // SelStart 1
  };
  int i = 0;
  for (const Step& s : steps) {
    if (s.key) Press(edit, s.key);
    CaretBlink().Visible = true;
    const auto columns = LitColumns();
    EXPECT_FLOAT_EQ(edit->TextScrollX, s.scroll) << "step " << i;
    EXPECT_LE(columns.second, 20) << "cut at the logic width, step " << i;
    ++i;
  }
  // The caret stays where the scroll put it: drawn again, nothing moves.
  Press(edit, VK_END);
  LitColumns();
  const float scrolled = edit->TextScrollX;
  LitColumns();
  EXPECT_EQ(edit->TextScrollX, scrolled);
  // The last letter ends near the border: "f" at 45 - 34 = 11 .. 17.
  EXPECT_EQ(LitColumns(), (std::pair{2, 17}));

  // An outline font reports no characters: its text never scrolls.
  TXWideFontCollection fonts;
  TXWideFontItem& item = fonts.Add();
  item.FontName = "Arial";
  item.FontHeight = 16;
  edit->SetSpaceText(&item.GetFont());
  edit->TextScrollX = 0;
  edit->SetText("a long text that runs far past the border");
  LitColumns();
  LitColumns();
  EXPECT_EQ(edit->TextScrollX, 0);
  edit->SetSpaceText(nullptr);
}
