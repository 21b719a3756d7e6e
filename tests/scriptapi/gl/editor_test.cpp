// Tool scripts asking in the editor dialog and typing into the engine: the
// dialog drawn with Dear ImGui in a window of its own and run modally over
// the real event queue, clicked through synthesized input; keys and clicks
// from script text arriving in an engine window as a user's would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../api_fixture.h"
#include "platform/events.h"
#include "platform/imguiform.h"
#include "platform/imguihost.h"
#include "platform/inputsynth.h"
#include "platform/keycodes.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "scriptapi/editor/editor.h"

namespace engine {
namespace {

using namespace engine::platform;

// Remembers the boxes shown instead of showing them.
struct TRecordedMessages : TMessageService {
  std::vector<std::string> shown;
  TModalResult ShowMessage(const TMessageRequest& r) override {
    shown.push_back(r.Caption + ": " + r.Text);
    return TModalResult::mrOk;
  }
  // Answers as if the user had cancelled: the default text is handed back with false.
  bool AskText(const std::string&, const std::string&, const std::string& d, std::string& t) override {
    t = d;
    return false;
  }
};

// Runs the real modal dialog and answers it from the frame hook, which is called while the script
// waits inside EditorFormExecute. The hook therefore has to be set before the script runs.
class EditorDialog : public test::ScriptApiTest {
 protected:
  std::string Line(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    // A script that printed nothing gives a readable mismatch instead of an access to an empty
    // vector.
    return lines.empty() ? "<nothing>" : lines[0];
  }
  void TearDown() override {
    // The hook and the form outlive a test. A hook left behind would click in the next test's
    // dialog, and could still point to a local vector of the finished test.
    ImGuiFormFrameHook() = nullptr;
    scriptapi::ExecuteFormInstance().Clear("");
    test::ScriptApiTest::TearDown();
  }
  // From frame 2 on (the form drawn once), clicks the centre of the
  // first visible button of the given number, once.
  void ClickButton(int number, std::vector<TFormLayout>* seen = nullptr) {
    // The hook keeps its own clicked flag, so each ClickButton call arms exactly one new click. It
    // holds seen as a plain pointer, so the vector must live until the form has closed.
    ImGuiFormFrameHook() = [=, clicked = false](TImGuiHost&, int32_t frame, const TFormLayout& form) mutable {
      // Stored on frame 0 only, so seen gets one layout for each form run.
      if (seen && frame == 0) seen->push_back(form);
      if (frame < 2 || clicked) return;
      // Numbers start at 1: button 2 is Buttons[1].
      const TFormButton& b = form.Buttons[number - 1];
      SynthesizeMouseMove(b.Left + kFormButtonWidth / 2, b.Top + kFormButtonHeight / 2);
      SynthesizeMouseButton(0, true);
      SynthesizeMouseButton(0, false);
      clicked = true;
    };
  }
};

TEST_F(EditorDialog, ControlsAreKeyedOnceAndReadAsText) {
  // The second key equals the first but for case, so it is refused and the '7' finds no control to
  // go to; 'Columns' then reads as empty. 'TIGHT' finds 'Tight', whose value reads True, and an
  // unknown key reads as empty. Setting '0' on the check box later reads back as False.
  EXPECT_EQ(
      Lines("EditorFormClear('Guard');"
            "ConsoleWriteln(BoolToStr(AddEditorControl('Columns', 'Columns', 'EDIT')));"
            "ConsoleWriteln(BoolToStr(AddEditorControl('columns', '', 'check')));"
            "ConsoleWriteln(BoolToStr(SetEditorControlValue('7')));"
            "ConsoleWriteln(BoolToStr(AddEditorControl('Tight', '', 'check')));"
            "SetEditorControlValue('True');"
            "ConsoleWriteln(BoolToStr(AddEditorControl('Shape', 'Shape', 'list')));"
            "AddEditorControlValue('Line'); AddEditorControlValue('Wedge'); SetEditorControlValue('Wedge');"
            "ConsoleWriteln(BoolToStr(AddEditorControl('Other', '', 'radio')));"
            "ConsoleWriteln(BoolToStr(AddEditorControl('1st', '', 'edit')));"
            "ConsoleWriteln(GetEditorFormValue('Columns') + '|' + GetEditorFormValue('TIGHT') + '|' + "
            "GetEditorFormValue('Shape') + '|' + GetEditorFormValue('none'));"
            "SetEditorCurrentControl('Tight'); SetEditorControlValue('0');"
            "ConsoleWriteln(GetEditorFormValue('Tight'));"),
      (std::vector<std::string>{"True", "False", "False", "True", "True", "False", "False", "|True|Wedge|", "False"}))
      << "a used key (case ignored) leaves no current control; a kind or key the dialog cannot make, nothing";
  const scriptapi::TExecuteForm& form = scriptapi::ExecuteFormInstance();
  // Of the six controls asked for, the repeated key, the kind 'radio' and the key '1st' add
  // nothing.
  ASSERT_EQ(form.Controls().size(), 3u);
  EXPECT_EQ(form.Controls()[0].Top, 23) << "an edit below its label: label height + 10";
  EXPECT_EQ(form.Controls()[1].Top, 50) << "a check box 5 below the edit's bottom + 1";
  EXPECT_EQ(form.Controls()[2].Top, 91) << "a list 5 below its own label, 5 below the check box";
  EXPECT_EQ(form.ClientHeight(), 91 + 21 + 41);
  EXPECT_EQ(form.Controls()[2].Items, (std::vector<std::string>{"Line", "Wedge"}));
}

TEST_F(EditorDialog, TheFirstButtonClosesItTrueWithWhatWasTyped) {
  // The pointer clicks into the edit box, the keys go to the dialog, then
  // Ok is clicked.
  ImGuiFormFrameHook() = [step = 0](TImGuiHost&, int32_t frame, const TFormLayout& form) mutable {
    // Steps are counted from frame 2. The gaps between steps 0, 3 and 8 leave frames for the
    // dialog to take in one input before the next one is sent.
    if (frame < 2) return;
    if (step == 0) {
      SynthesizeMouseMove(form.Fields[1].Left + 20, form.Fields[1].Top + 8);
      SynthesizeMouseButton(0, true);
      SynthesizeMouseButton(0, false);
    } else if (step == 3) {
      // Three backspaces are more than enough for the single '4' in the box, so only the typed 12
      // remains.
      scriptapi::SendKeys("{BKSP 3}12", false);
    } else if (step == 8) {
      SynthesizeMouseMove(form.Buttons[0].Left + 30, form.Buttons[0].Top + 10);
      SynthesizeMouseButton(0, true);
      SynthesizeMouseButton(0, false);
    }
    ++step;
  };
  EXPECT_EQ(Lines("EditorFormClear('Guard'); AddEditorFormInput('Columns', 'Columns of Guard', '4');"
                  "ConsoleWriteln(BoolToStr(EditorFormExecute) + ' ' + GetEditorFormValue('Columns'));"),
            (std::vector<std::string>{"True 12"}));
}

TEST_F(EditorDialog, WithoutButtonNamesOneCentredCloseShowsAndAnswersFalse) {
  std::vector<TFormLayout> seen;
  // The lone Close takes the place of the second button, hence number 2 and the answer False.
  ClickButton(2, &seen);
  EXPECT_EQ(Line("EditorFormClear('Note'); AddEditorControl('Done', 'Done', 'check'); SetEditorControlValue('1');"
                 "SetEditorFormButtonNames('', ''); ConsoleWriteln(BoolToStr(EditorFormExecute));"),
            "False");
  ASSERT_EQ(seen.size(), 1u);
  const TFormLayout& form = seen[0];
  EXPECT_FALSE(form.Buttons[0].Visible);
  EXPECT_TRUE(form.Buttons[1].Visible);
  EXPECT_EQ(form.Buttons[1].Caption, "Close");
  EXPECT_EQ(form.Buttons[1].Left, (scriptapi::TExecuteForm::kClientWidth - kFormButtonWidth) / 2);
  EXPECT_EQ(form.Buttons[1].Top, form.ClientHeight - 33);

  // Both named: at 53 and 187; only the first: centred.
  seen.clear();
  // After the clear, the next two form runs land at seen[0] and seen[1].
  ClickButton(1, &seen);
  EXPECT_EQ(Line("SetEditorFormButtonNames('Yes', 'No'); ConsoleWriteln(BoolToStr(EditorFormExecute));"), "True");
  ClickButton(1, &seen);
  // The form is not cleared between runs, so 'Done' still holds its value: the first True is the
  // dialog's answer, the second the check box.
  EXPECT_EQ(Line("SetEditorFormButtonNames('Go', ''); ConsoleWriteln(BoolToStr(EditorFormExecute) + "
                 "GetEditorFormValue('Done'));"),
            "TrueTrue");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Buttons[0].Left, 53);
  EXPECT_EQ(seen[0].Buttons[1].Left, 187);
  EXPECT_EQ(seen[1].Buttons[0].Left, (scriptapi::TExecuteForm::kClientWidth - kFormButtonWidth) / 2);
  EXPECT_FALSE(seen[1].Buttons[1].Visible);
}

// Keys and clicks from scripts reach an engine window through the event
// queue.
class EngineInput : public test::ScriptApiTest {
 protected:
  // The window logs what reaches it as text: "d65S " is key 65 pressed with Shift, "u65 " its
  // release, "down0@50,60 " a button press with its position. Characters are gathered apart from
  // key events.
  void SetUp() override {
    test::ScriptApiTest::SetUp();
    window = std::make_unique<TPlatformWindow>(
        TWindowOptions{.Caption = "engine", .Width = 100, .Height = 60, .OpenGL = false, .MainWindow = true});
    window->OnKeyDown = [this](uint16_t& key, TShiftState shift) {
      keys += "d" + std::to_string(key) + (shift & ssShift ? "S" : "") + (shift & ssCtrl ? "C" : "") + " ";
    };
    window->OnKeyUp = [this](uint16_t& key, TShiftState) { keys += "u" + std::to_string(key) + " "; };
    window->OnKeyPress = [this](char& c) { typed += c; };
    window->OnMouseDown = [this](TMouseButton b, TShiftState, int32_t x, int32_t y) {
      mouse += "down" + std::to_string(int(b)) + "@" + std::to_string(x) + "," + std::to_string(y) + " ";
    };
    window->OnMouseUp = [this](TMouseButton b, TShiftState, int32_t x, int32_t y) {
      mouse += "up" + std::to_string(int(b)) + "@" + std::to_string(x) + "," + std::to_string(y) + " ";
    };
    // Handles the events raised by opening the window, so that they don't mix with those a script
    // sends.
    EventLoop().ProcessMessages();
    keys.clear();
    previous = SetMessageService(&messages);
  }
  void TearDown() override {
    // The recorder is a member of this fixture, so the former service has to be back before the
    // fixture is destroyed.
    SetMessageService(previous);
    window.reset();
    EventLoop().ResetTerminated();
    test::ScriptApiTest::TearDown();
  }
  // Runs the script, then lets the window handle what it sent.
  void Send(const std::string& text) {
    // The logs start empty for each script, but messages.shown is kept and grows over a whole
    // test.
    keys.clear(), typed.clear(), mouse.clear();
    // The script only queues its input; the window's handlers run in ProcessMessages.
    Run(text);
    EventLoop().ProcessMessages();
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Searching on from at + 1 would also count overlapping matches. The space in "d116 " keeps
    // longer codes and presses with a modifier out of the count.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  std::unique_ptr<TPlatformWindow> window;
  std::string keys, typed, mouse;
  TRecordedMessages messages;
  TMessageService* previous = nullptr;
};

TEST_F(EngineInput, TypedTextFollowsTheSendKeysGrammar) {
  struct Case {
    std::string text;
    std::string typed;  // the characters the window got
    std::string keys;   // its key events, when checked
  };
  // In "+ab" Shift (16) goes down, key 65 is pressed and released, and Shift goes up before key
  // 66, which gives "Ab". With Ctrl held, x and y arrive as the control characters 0x18 and 0x19.
  const std::vector<Case> cases = {
      {"+ab", "Ab", "d16S d65S u65 u16 d66 u66 "},                     // Shift for the next key only
      {"^(xy)z", "\x18\x19z", "d17C d88C u88 d89C u89 u17 d90 u90 "},  // Ctrl held through the group
      {"a~", "a\r", ""},
      {"{{}{}}", "{}", ""},  // the braces themselves, Shift from the layout
      {"{tab}{Left}", "\t", "d9 u9 d37 u37 "},
  };
  for (const Case& c : cases) {
    Send("EditorKeyboardType('" + c.text + "');");
    EXPECT_EQ(typed, c.typed) << c.text;
    // An empty keys entry means the key events are not compared, not that none are expected.
    if (!c.keys.empty()) {
      EXPECT_EQ(keys, c.keys) << c.text;
    }
  }
  Send("EditorKeyboardType('{F5 3}{x 2}');");
  EXPECT_EQ(Count(keys, "d116 "), 3u);
  EXPECT_EQ(typed, "xx");
  Send("EditorKeyboardType('{F5 100000}');");
  EXPECT_EQ(Count(keys, "d116 "), size_t(scriptapi::kMaxSendKeysRepeat)) << "repeat counts are cut";
  EXPECT_TRUE(messages.shown.empty());

  // An unknown name is reported and typing goes on, so the b still arrives. The brace that is
  // never closed gives the second message.
  Send("EditorKeyboardType('a{NOSUCHKEY}b{F5');");
  EXPECT_EQ(typed, "ab");
  EXPECT_EQ(messages.shown, (std::vector<std::string>{"SendKeys: Invalid Key Name", "SendKeys: No Close"}));
  // Every key of the table by its name: binary search over the sorted names.
  for (const char* name : {"BACKSPACE", "BS", "ESC", "F16", "HOME", "PGDN", "SCROLLLOCK", "UP"})
    EXPECT_NE(scriptapi::SendKeysKeyCode(name), 0) << name;
  // 0 is the answer for a name the table does not hold.
  EXPECT_EQ(scriptapi::SendKeysKeyCode("F17"), 0);
}

TEST_F(EngineInput, ClicksHappenWhereThePointerIsAndShortCutsPressTheirModifiers) {
  // Coordinates run from 0 to 65535 across the client area: 32767 of 65535 on a width of 100 is
  // 49.999, taken as 50, and 65535 gives the full height of 60.
  Send("EditorMouseMove(32767, 65535); EditorMousePress(0, 0);");
  EXPECT_EQ(mouse, "down0@50,60 up0@50,60 ") << "normalised to the window's client size";
  // The second argument picks the action: 0 presses and releases, 1 only presses, 2 only releases.
  Send("EditorMousePress(1, 1); EditorMousePress(1, 2); EditorMousePress(3, 0); EditorMousePress(0, 5);");
  EXPECT_EQ(mouse, "down1@50,60 up1@50,60 ") << "down only, up only; other buttons and modes nothing";
  // Shift, Ctrl and Alt (16, 17, 18) are released first, so a modifier already held can't join the
  // short cut. Then Shift and Ctrl go down around F10 (121) and are released after it. The unknown
  // short cut adds no events.
  Send("EditorExecuteShortCut('CTRL+SHIFT+F10'); EditorExecuteShortCut('NOT+A+KEY');");
  EXPECT_EQ(keys, "u16 u17 u18 d16S d17SC d121SC u121 u16 u17 ");
}

}  // namespace
}  // namespace engine
