// Keys, modifiers and presses from GUI scripts on the sample game's GUI
// root (gui_fixture.h): the key names both ways, the engine keyboard's key
// table as keys go down, the game manager's shift state, press states and
// presses emulated as the root handles a mouse press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/controls/button.h"
#include "gui/cursors/cursors.h"
#include "gui_fixture.h"
#include "platform/keycodes.h"
#include "project/managers/gamemanager.h"
#include "scene/keyboard.h"

using namespace engine;

namespace {

// Adds a keyboard reset to the GUI fixture. The key table is reached through static calls, so a
// key left down by one test would still be down in the next.
class GuiInput : public test::GuiScripts {
 protected:
  void TearDown() override {
    TKRTKeyboard::ResetKeys();
    test::GuiScripts::TearDown();
  }
};

// Checks the table first with no key down, then with two keys held, then after one is released, so
// each answer follows from the KeyDown and KeyUp calls before it.
TEST_F(GuiInput, KeyNamesAndTheKeyTable) {
  TKRTKeyboard::ResetKeys();
  // Key names take the code modulo 256: 269 - 256 and -243 + 256 both give 13, hence RETURN twice.
  // KeyPressed does not wrap, so 256 and -5 give 0. An unknown name has code 0, and code 0 reads
  // as down, so both of those rows say True.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"IntToStr(GetKeyCodeByName('f12'))", "123"},
      {"IntToStr(GetKeyCodeByName('no such key'))", "0"},
      {"GetKeyNameByCode(269)", "RETURN"},
      {"GetKeyNameByCode(-243)", "RETURN"},  // the non-negative remainder
      {"GetKeyNameByCode(7)", ""},
      {"BoolToStr(IsKeyDownByName('no such key'))", "True"},
      {"BoolToStr(IsKeyDown(0))", "True"},
      {"BoolToStr(IsKeyDown(65))", "False"},
      {"IntToStr(KeyPressed(256))", "0"},
      {"IntToStr(KeyPressed(-5))", "0"},
  };
  for (const auto& [expression, expected] : cases) EXPECT_EQ(Str(expression), expected) << expression;

  TKRTKeyboard::KeyDown('A');
  TKRTKeyboard::KeyDown(platform::VK_CONTROL);
  EXPECT_EQ(Str("BoolToStr(IsKeyDown(65)) + BoolToStr(IsKeyDownByName('a')) + BoolToStr(IsKeyDown(17))"),
            "TrueTrueTrue");
  // Control is 17 and A is 65, both down. Starting at 18 passes over Control, so A is the first
  // key found.
  EXPECT_EQ(Int("KeyPressed(18)"), 65);
  // Compared with the engine's own answer instead of a fixed code: script and table must agree.
  EXPECT_EQ(Int("KeyPressed(66)"), TKRTKeyboard::NextPressedKey(66)) << "the keys past A";
  TKRTKeyboard::KeyUp('A');
  EXPECT_EQ(Str("BoolToStr(IsKeyDown(65))"), "False");
}

TEST_F(GuiInput, TheShiftStateOfTheLastMouseEvent) {
  using namespace platform;
  const std::pair<const char*, TShiftState> flags[] = {{"Left", ssLeft},     {"Right", ssRight}, {"Middle", ssMiddle},
                                                       {"Double", ssDouble}, {"Shift", ssShift}, {"Alt", ssAlt},
                                                       {"Ctrl", ssCtrl}};
  for (auto [held, heldFlag] : flags) {
    // Each round overwrites the whole state, so no flag carries over. Left is set together with
    // Double to cover two flags at once: in that round Left and Double read True and the other
    // five False.
    project->GameManager().ShiftState = TShiftState(heldFlag | (heldFlag == ssLeft ? ssDouble : 0));
    for (auto [name, flag] : flags) {
      const bool expected = flag == heldFlag || (heldFlag == ssLeft && flag == ssDouble);
      EXPECT_EQ(Str(std::string("BoolToStr(GetGUIShiftState") + name + "())"), expected ? "True" : "False")
          << held << " held, " << name;
    }
  }
}

TEST_F(GuiInput, AnEmulatedPressSetsTheRegistersOfARealOneAndRunsThePressState) {
  // Writes the registers in the order status, press, key, handle, double, event. The leading "ran
  // " is what Ran() searches for.
  AddGuiState("Pressed",
              "ConsoleWriteln('ran Pressed ' + GetValueByName('Status') + ' ' + GetValueByName('Press') + ' ' + "
              "GetValueByName('Key') + ' ' + GetValueByName('ElementHandle') + ' ' + GetValueByName('Double') + ' ' "
              "+ GUIEventInfo);");
  AddLoggingStates({"RootPress"});
  root->StateOnPressGUI = "RootPress";
  const int32_t b = Int("AddNewElementTop('sample.button', 'b', 0)");
  // Given in lower case but read back as "Pressed": the lookup ignores case and the state's own
  // spelling is returned.
  Lines("SetGUIElementPressState(" + S(b) + ", 'pressed');");
  EXPECT_EQ(Str("GetGUIElementPressState(" + S(b) + ")"), "Pressed");
  // Drops what has been written so far, so the next Ran() holds the emulated press alone.
  Ran();
  Lines("GUIElementEmulatePress(" + S(b) + ");");
  // Ran() joins several runs with commas, so this exact text also shows that RootPress stays
  // silent while the button has a state of its own.
  EXPECT_EQ(Ran(), "Pressed button d LButton " + S(b) + " 0 geMouseDown");
  // Double turns from 0 to 1 because this press closely follows the first; a slow step between the
  // two could change the result.
  Lines("GUIElementEmulatePress(" + S(b) + ");");
  EXPECT_EQ(Ran(), "Pressed button d LButton " + S(b) + " 1 geMouseDown") << "a second press soon after";
  EXPECT_EQ(Str("GUIEventInfo"), "geNone") << "cleared";

  // No state of that name: none, and the root's press state runs.
  Lines("SetGUIElementPressState(" + S(b) + ", 'no such state');");
  // The unknown name does not leave the earlier "Pressed" in place; it empties the setting, which
  // lets the root's state run below.
  EXPECT_EQ(Str("GetGUIElementPressState(" + S(b) + ")"), "");
  Lines("GUIElementEmulatePress(" + S(b) + ");");
  EXPECT_EQ(Ran(), "RootPress");

  Lines("SetGUISelectionEnable(True);");
  EXPECT_EQ(Str("BoolToStr(GetGUISelectionEnable())"), "False");
}

}  // namespace

// ---------------------------------------------------------------------------
// Cursors by the sample's cursor list (Arrow 1, Hand 2)

namespace {

// Goes from a single element to the root and then to the cursor layer. The later steps rely on the
// index and system cursor left by the earlier ones.
TEST_F(GuiInput, CursorsByNameAndIndexAndTheLayerRefreshedOnlyWhenAsked) {
  auto* layer = dynamic_cast<TXCursorLayer*>(project->CursorLayer());
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->Cursors(), nullptr);
  const int32_t b = Int("AddNewElementTop('sample.button', 'b', 0)");
  auto* button = dynamic_cast<TXButton*>(Element(b));
  ASSERT_NE(button, nullptr);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"IntToStr(GetGUICursorIndexByName('hand'))", "2"},
      {"IntToStr(GetGUICursorIndexByName('none'))", "-1"},
      {"GetGUIElementCursorByName(0)", "crDefault"},
  };
  for (const auto& [expression, expected] : cases) EXPECT_EQ(Str(expression), expected) << expression;

  // By name on a button: its current look takes the index too.
  Lines("SetGUIElementCursorByName(" + S(b) + ", 'ARROW');");
  EXPECT_EQ(button->Cursor, 1);
  EXPECT_EQ(button->CurrentProperty()->CursorIndex, 1);
  EXPECT_EQ(Str("GetGUIElementCursorByName(" + S(b) + ")"), "Arrow");
  Lines("SetGUIElementCursorByName(" + S(b) + ", 'no such cursor');");
  // The name lookup answers -1 for an unknown name, yet the element ends up with index 0,
  // replacing Arrow's 1.
  EXPECT_EQ(Int("GetGUIElementCursorByIndex(" + S(b) + ")"), 0);
  Lines("SetGUIElementCursorByIndex(" + S(b) + ", 77);");
  // 77 lies outside the sample's list, and such an index is named like the default cursor.
  EXPECT_EQ(Str("GetGUIElementCursorByName(" + S(b) + ")"), "crDefault");

  // The root's index, then the layer's.
  Lines("SetGUICursorByName('hand');");
  EXPECT_EQ(Int("GetGUICursorByIndex()"), 2);
  EXPECT_EQ(Str("GetGUICursorByName()"), "Hand");
  // The direct setter changes the layer and the root together, so both are checked.
  Lines("SetGUIDirectCursorByIndex(1);");
  EXPECT_EQ(layer->CursorIndex(), 1);
  EXPECT_EQ(root->Cursor, 1);
  EXPECT_EQ(Str("GetGUIDirectCursorByName()"), "Arrow");
  // Kept to tell a real refresh from a skipped one: the layer's index stays 1 throughout, so only
  // the system cursor can show the difference.
  const int32_t shown = layer->SystemCursor();
  // The same index again refreshes nothing; an update does.
  layer->Cursors()->UseIconCursors = !layer->Cursors()->UseIconCursors;
  Lines("SetGUIDirectCursorByIndex(1);");
  EXPECT_EQ(layer->SystemCursor(), shown);
  Lines("GUIDirectCursorUpdate;");
  EXPECT_NE(layer->SystemCursor(), shown);
  // Flips the flag back to its earlier value before the last cursor is set.
  layer->Cursors()->UseIconCursors = !layer->Cursors()->UseIconCursors;
  Lines("SetGUIDirectCursorByName('Hand');");
  EXPECT_EQ(Int("GetGUIDirectCursorByIndex()"), 2);
}

}  // namespace
