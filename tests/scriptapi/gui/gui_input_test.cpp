// Keys, modifiers, presses, the mouse, hover and focus, and the system
// pointer from GUI scripts on the sample game's GUI root (gui_fixture.h):
// the key names both ways, the engine keyboard's key table as real SDL
// key and button events reach it, the game manager's shift state, press
// states and presses emulated as the root handles a mouse press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../gui_fixture.h"
#include "../input_window.h"
#include "gui/controls/button.h"
#include "gui/cursors/cursors.h"
#include "platform/cursors.h"
#include "platform/desktop.h"
#include "platform/keycodes.h"
#include "platform/pointer.h"
#include "project/managers/gamemanager.h"
#include "scene/viewers/keyboard.h"

using namespace engine;

namespace {

class GuiInput : public test::GuiScripts {
 protected:
  void TearDown() override {
    TKRTKeyboard::ResetKeys();
    test::GuiScripts::TearDown();
  }
};

TEST_F(GuiInput, KeyNamesAndTheKeyTable) {
  TKRTKeyboard::ResetKeys();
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

  // Keys and buttons from the window's events, as the program gets them.
  test::InputWindow input(*project);
  input.Key(true, SDL_SCANCODE_A);
  input.Key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  input.Process();
  EXPECT_EQ(Str("BoolToStr(IsKeyDown(65)) + BoolToStr(IsKeyDownByName('a')) + BoolToStr(IsKeyDown(17))"),
            "TrueTrueTrue");
  EXPECT_EQ(Int("KeyPressed(18)"), 65);
  EXPECT_EQ(Int("KeyPressed(66)"), 0) << "none past A";
  input.Key(false, SDL_SCANCODE_A);
  input.Key(false, SDL_SCANCODE_LCTRL);
  input.Process();
  EXPECT_EQ(Str("BoolToStr(IsKeyDown(65)) + BoolToStr(IsKeyDown(17))"), "FalseFalse");

  // The mouse buttons and Shift, Ctrl and Alt answer from the modifier
  // flags (buttons pressed on the world, away from the GUI and the
  // minimap in the corner).
  input.Move(160, 120);
  input.Process();
  const std::pair<uint8_t, const char*> buttons[] = {
      {SDL_BUTTON_LEFT, "IsKeyDown(1)"}, {SDL_BUTTON_RIGHT, "IsKeyDown(2)"}, {SDL_BUTTON_MIDDLE, "IsKeyDown(4)"}};
  for (auto [button, down] : buttons) {
    input.Button(true, button, 160, 120);
    input.Process();
    EXPECT_EQ(Str(std::string("BoolToStr(") + down + ")"), "True") << down;
    input.Button(false, button, 160, 120);
    input.Process();
    EXPECT_EQ(Str(std::string("BoolToStr(") + down + ")"), "False") << down;
  }
  const char* modifiers = "BoolToStr(IsKeyDown(16)) + BoolToStr(IsKeyDown(17)) + BoolToStr(IsKeyDown(18))";
  input.Key(true, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  input.Key(true, SDL_SCANCODE_RCTRL, KMOD_LSHIFT | KMOD_RCTRL);
  input.Key(true, SDL_SCANCODE_LALT, KMOD_LSHIFT | KMOD_RCTRL | KMOD_LALT);
  input.Process();
  EXPECT_EQ(Str(modifiers), "TrueTrueTrue");
  EXPECT_EQ(TKRTKeyboard::GetModifierFlags(), mfShift | mfCtrl | mfAlt);
  for (SDL_Scancode key : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LALT}) input.Key(false, key);
  input.Process();
  EXPECT_EQ(Str(modifiers), "FalseFalseFalse");
}

TEST_F(GuiInput, TheShiftStateOfTheLastMouseEvent) {
  using namespace platform;
  const std::pair<const char*, TShiftState> flags[] = {{"Left", ssLeft},     {"Right", ssRight}, {"Middle", ssMiddle},
                                                       {"Double", ssDouble}, {"Shift", ssShift}, {"Alt", ssAlt},
                                                       {"Ctrl", ssCtrl}};
  for (auto [held, heldFlag] : flags) {
    project->GameManager().ShiftState = TShiftState(heldFlag | (heldFlag == ssLeft ? ssDouble : 0));
    for (auto [name, flag] : flags) {
      const bool expected = flag == heldFlag || (heldFlag == ssLeft && flag == ssDouble);
      EXPECT_EQ(Str(std::string("BoolToStr(GetGUIShiftState") + name + "())"), expected ? "True" : "False")
          << held << " held, " << name;
    }
  }
}

TEST_F(GuiInput, AnEmulatedPressSetsTheRegistersOfARealOneAndRunsThePressState) {
  AddGuiState("Pressed",
              "ConsoleWriteln('ran Pressed ' + GetValueByName('Status') + ' ' + GetValueByName('Press') + ' ' + "
              "GetValueByName('Key') + ' ' + GetValueByName('ElementHandle') + ' ' + GetValueByName('Double') + ' ' "
              "+ GUIEventInfo);");
  AddLoggingStates({"RootPress"});
  root->StateOnPressGUI = "RootPress";
  const int32_t b = Int("AddNewElementTop('sample.button', 'b', 0)");
  Lines("SetGUIElementPressState(" + S(b) + ", 'pressed');");
  EXPECT_EQ(Str("GetGUIElementPressState(" + S(b) + ")"), "Pressed");
  Ran();
  Lines("GUIElementEmulatePress(" + S(b) + ");");
  EXPECT_EQ(Ran(), "Pressed button d LButton " + S(b) + " 0 geMouseDown");
  Lines("GUIElementEmulatePress(" + S(b) + ");");
  EXPECT_EQ(Ran(), "Pressed button d LButton " + S(b) + " 1 geMouseDown") << "a second press soon after";
  EXPECT_EQ(Str("GUIEventInfo"), "geNone") << "cleared";

  // No state of that name: none, and the root's press state runs.
  Lines("SetGUIElementPressState(" + S(b) + ", 'no such state');");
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
  EXPECT_EQ(Int("GetGUIElementCursorByIndex(" + S(b) + ")"), 0);
  Lines("SetGUIElementCursorByIndex(" + S(b) + ", 77);");
  EXPECT_EQ(Str("GetGUIElementCursorByName(" + S(b) + ")"), "crDefault");

  // The root's index, then the layer's.
  Lines("SetGUICursorByName('hand');");
  EXPECT_EQ(Int("GetGUICursorByIndex()"), 2);
  EXPECT_EQ(Str("GetGUICursorByName()"), "Hand");
  Lines("SetGUIDirectCursorByIndex(1);");
  EXPECT_EQ(layer->CursorIndex(), 1);
  EXPECT_EQ(root->Cursor, 1);
  EXPECT_EQ(Str("GetGUIDirectCursorByName()"), "Arrow");
  const int32_t shown = layer->SystemCursor();
  // The same index again refreshes nothing; an update does.
  layer->Cursors()->UseIconCursors = !layer->Cursors()->UseIconCursors;
  Lines("SetGUIDirectCursorByIndex(1);");
  EXPECT_EQ(layer->SystemCursor(), shown);
  Lines("GUIDirectCursorUpdate;");
  EXPECT_NE(layer->SystemCursor(), shown);
  layer->Cursors()->UseIconCursors = !layer->Cursors()->UseIconCursors;
  Lines("SetGUIDirectCursorByName('Hand');");
  EXPECT_EQ(Int("GetGUIDirectCursorByIndex()"), 2);
}

}  // namespace

// ---------------------------------------------------------------------------
// The system pointer and the screen (SDL's offscreen driver: a 1024 x 768
// desktop whose pointer position platform/ keeps)

namespace {

TEST_F(GuiInput, ThePointerMovesOnlyWhileAnEngineWindowHasTheFocus) {
  int32_t width = 0, height = 0, bits = 0;
  ASSERT_TRUE(platform::DesktopMode(width, height, bits));
  EXPECT_EQ(Int("GUIGetScreenWidth"), width);
  EXPECT_EQ(Int("GUIGetScreenHeight"), height);

  // The display count nests; the pointer shows while it is 0 or more.
  const int32_t count = platform::PointerDisplayCount();
  Lines("GUIShowCursor(False); GUIShowCursor(False);");
  EXPECT_EQ(platform::PointerDisplayCount(), count - 2);
  EXPECT_FALSE(platform::SystemPointerVisible());
  Lines("GUIShowCursor(True); GUIShowCursor(True);");
  EXPECT_EQ(platform::PointerDisplayCount(), count);

  test::InputWindow input(*project, 320, 240);
  auto pointer = [&] {
    const std::vector<std::string> lines =
        Lines("var x, y: Integer; GUIGetCursorPos(x, y); ConsoleWriteln(IntToStr(x) + ',' + IntToStr(y));");
    return lines.empty() ? std::string() : lines[0];
  };
  int left = 0, top = 0;
  SDL_GetWindowPosition(SDL_GetWindowFromID(input.Window().SystemId()), &left, &top);
  // The normalised point of the window's pixel (100, 50).
  const int32_t nx = int32_t((int64_t(left + 100) * 65536 + width - 1) / width);
  const int32_t ny = int32_t((int64_t(top + 50) * 65536 + height - 1) / height);
  const std::string moveInside = "GUIMouseMove(" + S(nx) + ", " + S(ny) + ");";

  // No engine window has the focus: nothing moves, no event comes.
  const std::string before = pointer();
  Lines("GUISetCursorPos(700, 500);" + moveInside);
  input.Process();
  EXPECT_EQ(pointer(), before);
  EXPECT_NE(root->MouseX, 100);

  input.Focus(true);
  input.Process();
  Lines("GUISetCursorPos(700, 500);");
  EXPECT_EQ(pointer(), "700,500");
  Lines(moveInside);
  input.Process();
  EXPECT_EQ(pointer(), S(left + 100) + "," + S(top + 50));
  EXPECT_EQ(root->MouseX, 100) << "the engine's own motion event";
  EXPECT_EQ(root->MouseY, 50);
  // A point outside the engine's window moves nothing.
  Lines("GUIMouseMove(65535, 65535);");
  input.Process();
  EXPECT_EQ(pointer(), S(left + 100) + "," + S(top + 50));
  input.Focus(false);
  input.Process();
}

}  // namespace
