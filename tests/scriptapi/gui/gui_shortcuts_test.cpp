// Keyboard short-cuts registered by GUI scripts on the sample game's GUI
// root, fired by real SDL key events on an offscreen window and by the
// project's frames: what registers, which key combinations fire, on press,
// release and repeat, double presses, the focus of an edit field, updates
// in place, and states that unbind short-cuts while the keys are polled.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "../gui_fixture.h"
#include "../input_window.h"
#include "scene/viewers/keyboard.h"

using namespace engine;

namespace {

// Fixture that binds keyboard short-cuts to GUI states and tells from the console which states
// ran. Each test registers short-cuts by script, sends key events through a test::InputWindow or
// steps frames, then reads the runs with Ran() for the full text or Names() for the state names
// alone. Reading empties the record, so each check sees just what ran since the one before it.
class GuiShortcuts : public test::GuiScripts {
 protected:
  // The keyboard's state is reached through the class, not an object, so a key left held by one
  // test would still be down in the next. It is cleared before the root is set up.
  void SetUp() override {
    TKRTKeyboard::ResetKeys();
    test::GuiScripts::SetUp();
    // The root is the sample game's, so its own short-cuts go first; otherwise they could fire on
    // the same keys and upset the counts.
    Lines("UnregisterGUIAllShortcuts();");
    // Each state writes its name and the registers it was given.
    for (const char* name : {"A", "B", "C", "Up", "Rep"})
      AddGuiState(name, std::string("ConsoleWriteln('ran ") + name +
                            " ' + GetValueByName('Press') + GetValueByName('Double') + ' ' + "
                            "GetValueByName('Status') + ' ' + GetValueByName('Name') + ' ' + GetValueByName('Key') + "
                            "' ' + GetValueByName('Tag'));");
  }
  void TearDown() override {
    TKRTKeyboard::ResetKeys();
    test::GuiScripts::TearDown();
  }
  // The names of the states that ran since the last call.
  std::string Names() {
    std::string out;
    // A run is cut at its first space, so "B d0 shortcut loose CTRL+S 8" becomes "B". A run
    // without a space, such as "Rebind", is kept whole, since find then gives npos.
    for (const std::string& run : Split(Ran())) out += (out.empty() ? "" : ",") + run.substr(0, run.find(' '));
    return out;
  }
  static std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    // Empty text gives no parts rather than one empty part, so loops over the runs do nothing when
    // no state ran.
    for (size_t at = 0; at <= text.size() && !text.empty();) {
      const size_t comma = text.find(',', at);
      parts.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    return parts;
  }
};

TEST_F(GuiShortcuts, WhatRegistersAndWhatTheTextsParseTo) {
  // Text, press type, state -> registered, modifiers, key.
  const std::vector<std::tuple<std::string, std::string, std::string, bool, uint8_t, int32_t>> cases = {
      {"CTRL+S", "spiDown", "A", true, mfCtrl, 83},
      {"SHIFT", "spiDown", "A", true, mfShift, 0},  // modifiers only
      {"F1", "spiUp", "A", true, 0, 112},
      {"ALT+NOSUCHKEY", "spiRepeat", "A", true, mfAlt, 0},
      {"F2", "SPIDOWN", "A", true, 0, 113},  // the press type's case is ignored
      {"F3", "down", "A", false, 0, 0},
      {"F4", "spiNone", "A", false, 0, 0},
      {"F5", "spiDown", "  ", false, 0, 0},
  };
  // All short-cuts are dropped before each case, so a refused registration shows as a null result
  // and not as the short-cut of the case before.
  for (const auto& [text, pressType, state, registers, modifiers, key] : cases) {
    Lines("UnregisterGUIAllShortcuts(); RegisterGUIShortcut(False, 's', '" + text + "', '" + pressType + "', '" +
          state + "', 0);");
    TXShortCutInfo* s = root->FindShortCut("s");
    ASSERT_EQ(s != nullptr, registers) << text << " " << pressType;
    if (!s) continue;
    EXPECT_EQ(s->Shift, modifiers) << text;
    EXPECT_EQ(s->Key, key) << text;
    // The six modifier bits without the required ones: a key with no modifier, such as F1,
    // excludes the full 0x3F. The cast is needed because ~ widens the value to int.
    EXPECT_EQ(s->ExcludedShift, uint8_t(0x3F & ~modifiers)) << text << ": every other modifier forbidden";
    // Registered as 's' and asked for as 'S', so names match in any case. The text comes back as
    // given, even for an unknown key.
    EXPECT_EQ(Str("GetRegisterGUIShortcut('S')"), text);
  }
  // The last case above was refused after everything was dropped, so a count of 0 here means that
  // the empty name added nothing.
  Lines("RegisterGUIShortcut(False, '', 'F6', 'spiDown', 'A', 0);");
  EXPECT_EQ(root->ShortCutCount(), 0) << "no name";
  Lines("RegisterGUIShortcut(False, 'trimmed', 'F6', 'spiDown', '  A ', 0);");
  ASSERT_NE(root->FindShortCut("trimmed"), nullptr);
  EXPECT_EQ(root->FindShortCut("trimmed")->StateName, "A");
  Lines("RegisterGUIShortcutIgnoreShift(False, 'loose', 'CTRL+S', 'ALT', 'spiDown', 'A', 0);");
  ASSERT_NE(root->FindShortCut("loose"), nullptr);
  // In this form the script names the forbidden modifiers itself: just Alt, where the plain form
  // would forbid all but Ctrl.
  EXPECT_EQ(root->FindShortCut("loose")->ExcludedShift, mfAlt);
  // The two answers are joined, so "False" alone also proves that the text of an unknown name is
  // empty.
  EXPECT_EQ(Str("GetRegisterGUIShortcut('none') + BoolToStr(IsGUIShortcutPressed('none'))"), "False");
}

TEST_F(GuiShortcuts, OtherModifiersBlockAShortCutUnlessTheIgnoreShiftFormLetsThem) {
  test::InputWindow input(*project);
  Lines(
      "RegisterGUIShortcut(False, 'strict', 'CTRL+S', 'spiDown', 'A', 7);"
      "RegisterGUIShortcutIgnoreShift(False, 'loose', 'CTRL+S', '', 'spiDown', 'B', 8);");
  input.Key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  input.Key(true, SDL_SCANCODE_LSHIFT, KMOD_LCTRL | KMOD_LSHIFT);
  // Shift is held as well, which 'strict' forbids and 'loose', with an empty exclusion list,
  // allows.
  input.Key(true, SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LSHIFT);
  input.Process();
  EXPECT_EQ(Names(), "B") << "Ctrl+Shift+S";
  EXPECT_EQ(Str("BoolToStr(IsGUIShortcutPressed('loose')) + BoolToStr(IsGUIShortcutPressed('strict'))"), "TrueFalse");
  input.Key(false, SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LSHIFT);
  input.Key(false, SDL_SCANCODE_LSHIFT, KMOD_LCTRL);
  input.Process();
  Frame(root->KeyDoubleDelay + 0.1);  // no double press
  input.Tap(SDL_SCANCODE_S, KMOD_LCTRL);
  // The registers a short-cut's state sees; the last registered is polled
  // first.
  EXPECT_EQ(Ran(), "B d0 shortcut loose CTRL+S 8,A d0 shortcut strict CTRL+S 7") << "Ctrl+S";
}

TEST_F(GuiShortcuts, DownFiresOnThePressUpOnTheReleaseAndASecondPressSoonIsADouble) {
  test::InputWindow input(*project);
  Lines(
      "RegisterGUIShortcut(False, 'down', 'F2', 'spiDown', 'A', 0);"
      "RegisterGUIShortcut(False, 'up', 'F3', 'spiUp', 'Up', 0);");
  input.Key(true, SDL_SCANCODE_F3);
  input.Process();
  EXPECT_EQ(Ran(), "") << "not on the press";
  // The press only marks the short-cut as down; the release is what runs an spiUp state.
  EXPECT_TRUE(root->FindShortCut("up")->Down);
  input.Key(false, SDL_SCANCODE_F3);
  input.Process();
  EXPECT_EQ(Ran(), "Up u0 shortcut up F3 0");

  input.Key(true, SDL_SCANCODE_F2);
  input.Process();
  input.Key(true, SDL_SCANCODE_F2);  // the system's auto-repeat
  input.Process();
  Frame(0.05);
  EXPECT_EQ(Names(), "A") << "once per press";
  input.Key(false, SDL_SCANCODE_F2);
  input.Process();
  // Only 0.05 s pass between the release and the next press, so that press counts as a double and
  // the digit turns to 1.
  Frame(0.05);
  input.Tap(SDL_SCANCODE_F2);
  EXPECT_EQ(Ran(), "A d1 shortcut down F2 0") << "a second press within the double delay";
  Frame(root->KeyDoubleDelay + 0.1);
  input.Tap(SDL_SCANCODE_F2);
  EXPECT_EQ(Ran(), "A d0 shortcut down F2 0");
  EXPECT_EQ(Ran(), "");
  // No key is sent: the state runs straight from the call, with "u" as its press letter, and the
  // name is again matched in any case.
  Lines("EmulateGUIShortcut('UP');");
  EXPECT_EQ(Ran(), "Up u0 shortcut up F3 0") << "fired as its press type";
}

TEST_F(GuiShortcuts, ARepeatShortCutHeldThreeSecondsFiresAtThePressAtTwoSecondsThenEveryFifth) {
  // The frame numbers below rest on this delay: 0.2 s is 12 frames of 1/60 s.
  ASSERT_FLOAT_EQ(root->KeyRepeatDelay, 0.2f);
  test::InputWindow input(*project);
  Lines("RegisterGUIShortcut(False, 'rep', 'PGDN', 'spiRepeat', 'Rep', 0);");
  Frame(1.0 / 60);
  input.Key(true, SDL_SCANCODE_PAGEDOWN);
  input.Process();
  EXPECT_EQ(Ran(), "Rep r0 shortcut rep PGDN 0") << "a repeat short-cut's press is an \"r\" too";
  std::vector<int> frames;
  // 180 frames make 3 s. The first repeat is due near frame 120, then near 132, 144, 156 and 168.
  // The run at the press was read above and is not among them.
  for (int frame = 1; frame <= 180; ++frame) {
    Frame(1.0 / 60);
    for (const std::string& run : Split(Ran())) {
      EXPECT_EQ(run, "Rep r0 shortcut rep PGDN 0");
      frames.push_back(frame);
    }
  }
  ASSERT_EQ(frames.size(), 5u) << "at 2.0, 2.2, 2.4, 2.6 and 2.8 s";
  EXPECT_NEAR(frames[0], 120, 3) << "2 s";
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_NEAR(frames[i] - frames[i - 1], 12, 1.5) << "0.2 s";
  input.Key(false, SDL_SCANCODE_PAGEDOWN);
  input.Process();
  // Half a second is more than two repeat intervals, so a short-cut still thought held would show
  // here.
  for (int frame = 0; frame < 30; ++frame) Frame(1.0 / 60);
  EXPECT_EQ(Ran(), "") << "released";
}

TEST_F(GuiShortcuts, WhileAnEditFieldHasTheFocusOnlyIgnoreFocusShortCutsFire) {
  test::InputWindow input(*project);
  const int32_t edit = Int("AddNewElementTopByClassName('edit', 'TXEditControl', 0)");
  Lines(
      "RegisterGUIShortcut(False, 'plain', 'F2', 'spiDown', 'A', 0);"
      "RegisterGUIShortcut(True, 'always', 'F2', 'spiDown', 'B', 0);"
      "SetGUIElementFocusedHandle(" +
      S(edit) + ");");
  ASSERT_EQ(Int("GetGUIFocusedElementHandle"), edit);
  input.Tap(SDL_SCANCODE_F2);
  // Both short-cuts share F2; the one registered with True as its first argument runs despite the
  // focused edit field.
  EXPECT_EQ(Names(), "B");
  Lines("SetGUIElementFocusedHandle(0);");
  EXPECT_EQ(Int("GetGUIFocusedElementHandle"), 0) << "a failed handle takes the focus away";
  input.Tap(SDL_SCANCODE_F2);
  // 'always' was registered last and is polled first, hence B before A. Names() leaves out the
  // double digit, so the short gap between the taps does not matter.
  EXPECT_EQ(Names(), "B,A");
}

TEST_F(GuiShortcuts, ReRegisteringUpdatesInPlaceAndKeepsThePressedMark) {
  test::InputWindow input(*project);
  Lines(
      "RegisterGUIShortcut(False, 'first', 'F2', 'spiUp', 'A', 0);"
      "RegisterGUIShortcut(False, 'second', 'F3', 'spiDown', 'B', 0);");
  // An spiUp short-cut is used so that it is held but has not run yet when it is registered again.
  input.Key(true, SDL_SCANCODE_F2);
  input.Process();
  EXPECT_EQ(Str("BoolToStr(IsGUIShortcutPressed('FIRST'))"), "True");
  Lines("RegisterGUIShortcut(False, 'First', 'F2', 'spiUp', 'C', 5);");
  // 'First' matches 'first', so the entry is changed and the count stays at 2.
  EXPECT_EQ(root->ShortCutCount(), 2);
  EXPECT_EQ(Str("BoolToStr(IsGUIShortcutPressed('first'))"), "True") << "still held";
  input.Key(false, SDL_SCANCODE_F2);
  input.Process();
  EXPECT_EQ(Ran(), "C u0 shortcut first F2 5") << "the new state and tag, the first name";
  Lines("UnregisterGUIShortcut('FIRST');");
  EXPECT_EQ(root->ShortCutCount(), 1);
  Lines("UnregisterGUIAllShortcuts();");
  EXPECT_EQ(root->ShortCutCount(), 0);
}

// A state that unbinds short-cuts and binds others while the keys are
// polled: the ones gone fire no more in that poll, the new ones wait for
// the next, and the walk reads no short-cut that was freed.
TEST_F(GuiShortcuts, AStateUnbindingShortCutsDuringThePollLeavesTheWalkSound) {
  test::InputWindow input(*project);
  AddGuiState("Rebind",
              "ConsoleWriteln('ran Rebind');"
              "UnregisterGUIShortcut('b');"
              "RegisterGUIShortcut(False, 'c', 'F2', 'spiDown', 'C', 0);"
              "UnregisterGUIShortcut('rebind');");
  // Polled from the last to the first: Rebind, then B.
  Lines(
      "RegisterGUIShortcut(False, 'b', 'F2', 'spiDown', 'B', 0);"
      "RegisterGUIShortcut(False, 'rebind', 'F2', 'spiDown', 'Rebind', 0);");
  input.Key(true, SDL_SCANCODE_F2);
  input.Process();
  // Rebind removes 'b' before the walk reaches it, and the 'c' it adds does not run in this poll
  // though F2 is down.
  EXPECT_EQ(Names(), "Rebind");
  EXPECT_EQ(root->ShortCutCount(), 1);
  ASSERT_NE(root->FindShortCut("c"), nullptr);
  // F4 is bound to nothing; its event only brings on another poll while F2 is still held.
  input.Key(true, SDL_SCANCODE_F4);  // the next poll
  input.Process();
  EXPECT_EQ(Names(), "C") << "held and new";

  // A repeat state that unbinds every short-cut.
  AddGuiState("Rep", "ConsoleWriteln('ran Rep'); UnregisterGUIAllShortcuts();");
  Lines(
      "RegisterGUIShortcut(False, 'r1', 'F2', 'spiRepeat', 'Rep', 0);"
      "RegisterGUIShortcut(False, 'r2', 'F2', 'spiRepeat', 'Rep', 0);");
  // Releasing F4 starts the poll that finds F2 still held, so the last registered, 'r2', fires
  // first.
  input.Key(false, SDL_SCANCODE_F4);
  input.Process();
  // 150 frames are 2.5 s, past the 2 s at which a short-cut still bound would start to repeat.
  for (int frame = 0; frame < 150; ++frame) Frame(1.0 / 60);
  EXPECT_EQ(Names(), "Rep") << "the first press unbinds the other";
  EXPECT_EQ(root->ShortCutCount(), 0);
}

}  // namespace
