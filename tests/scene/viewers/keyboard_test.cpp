// The key-state table fed by real SDL input events, key names and short-cut
// texts.
#include "scene/viewers/keyboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/events.h"
#include "platform/keycodes.h"
#include "platform/window.h"

using namespace engine;
using namespace engine::platform;

namespace {

void PushKey(uint32_t type, SDL_Scancode scancode, uint32_t windowId) {
  SDL_Event e{};
  e.key.type = type;
  e.key.windowID = windowId;
  e.key.keysym.scancode = scancode;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushButton(uint32_t type, Uint8 button, uint32_t windowId) {
  SDL_Event e{};
  e.button.type = type;
  e.button.windowID = windowId;
  e.button.button = button;
  e.button.clicks = 1;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

uint16_t CodeOf(TMouseButton button) {
  return button == TMouseButton::mbLeft ? VK_LBUTTON : button == TMouseButton::mbRight ? VK_RBUTTON : VK_MBUTTON;
}

}  // namespace

// The main window feeds the table from its key and mouse events.
TEST(Keyboard, SdlInputEventsSetKeyStates) {
  TKRTKeyboard::ResetKeys();
  TPlatformWindow window({.Caption = "keys", .Width = 64, .Height = 64, .OpenGL = false});
  window.OnKeyDown = [](uint16_t& key, TShiftState) { TKRTKeyboard::KeyDown(key); };
  window.OnKeyUp = [](uint16_t& key, TShiftState) { TKRTKeyboard::KeyUp(key); };
  window.OnMouseDown = [](TMouseButton b, TShiftState, int, int) { TKRTKeyboard::KeyDown(CodeOf(b)); };
  window.OnMouseUp = [](TMouseButton b, TShiftState, int, int) { TKRTKeyboard::KeyUp(CodeOf(b)); };
  uint32_t id = window.SystemId();
  bool capsBefore = TKRTKeyboard::CapsLockToggled();

  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, id);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, id);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_F10, id);
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, id);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, id);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, id);  // auto-repeat: no second flip
  PushKey(SDL_KEYUP, SDL_SCANCODE_CAPSLOCK, id);
  EventLoop().ProcessMessages();

  EXPECT_TRUE(TKRTKeyboard::IsKeyPressed(VK_SHIFT));
  EXPECT_TRUE(TKRTKeyboard::IsKeyPressed(VK_CONTROL));
  EXPECT_FALSE(TKRTKeyboard::IsKeyPressed(VK_MENU));
  EXPECT_TRUE(TKRTKeyboard::IsKeyPressed(121));
  EXPECT_EQ(TKRTKeyboard::GetModifierFlags(), mfShift | mfCtrl | mfRightButton);
  EXPECT_NE(TKRTKeyboard::CapsLockToggled(), capsBefore);
  EXPECT_FALSE(TKRTKeyboard::IsKeyPressed(20));
  EXPECT_EQ(TKRTKeyboard::NextPressedKey(3), 16);
  EXPECT_EQ(TKRTKeyboard::NextPressedKey(18), 121);
  EXPECT_EQ(TKRTKeyboard::NextPressedKey(122), 0);

  PushKey(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, id);
  PushKey(SDL_KEYUP, SDL_SCANCODE_CAPSLOCK, id);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RSHIFT, id);
  PushKey(SDL_KEYUP, SDL_SCANCODE_LCTRL, id);
  PushKey(SDL_KEYUP, SDL_SCANCODE_F10, id);
  PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, id);
  EventLoop().ProcessMessages();
  EXPECT_EQ(TKRTKeyboard::GetModifierFlags(), 0);
  EXPECT_EQ(TKRTKeyboard::CapsLockToggled(), capsBefore);  // pressed twice: as it was
  EXPECT_EQ(TKRTKeyboard::NextPressedKey(0), 0);
  EXPECT_TRUE(TKRTKeyboard::IsKeyPressed(0));  // entry 0 reads pressed after any key event
}

// Keys the table holds down while the system has them up are released.
TEST(Keyboard, StaleKeysAreReleased) {
  TKRTKeyboard::ResetKeys();
  TKRTKeyboard::KeyDown('A');
  TKRTKeyboard::KeyDown(VK_SHIFT);
  TKRTKeyboard::KeyDown(VK_LBUTTON);
  ASSERT_EQ(TKRTKeyboard::GetModifierFlags(), mfShift | mfLeftButton);
  EXPECT_TRUE(TKRTKeyboard::ReleaseStaleKeys());  // nothing is held on the off-screen system
  EXPECT_FALSE(TKRTKeyboard::IsKeyPressed('A'));
  EXPECT_FALSE(TKRTKeyboard::IsKeyPressed(VK_SHIFT));
  EXPECT_EQ(TKRTKeyboard::GetModifierFlags(), 0);
  EXPECT_TRUE(TKRTKeyboard::IsKeyPressed(0));
  EXPECT_FALSE(TKRTKeyboard::IsKeyPressed(-1));
  EXPECT_FALSE(TKRTKeyboard::IsKeyPressed(256));
  TKRTKeyboard::KeyDown(1000);  // out of range: ignored
  EXPECT_EQ(TKRTKeyboard::NextPressedKey(256), 0);
  EXPECT_EQ(TKRTKeyboard::KeyToChar('A'), 'a');
  EXPECT_EQ(TKRTKeyboard::KeyToChar(VK_F1), 0);
}

// The character of a key takes the modifiers the table holds, though the
// system's own table (filled only by real devices) has none: Shift gives
// the capital, Ctrl a letter's control code.
TEST(Keyboard, CharactersFollowTheTablesModifiers) {
  TKRTKeyboard::ResetKeys();
  struct Case {
    int modifier;
    char expected;
  };
  const Case cases[] = {{0, 'v'}, {VK_SHIFT, 'V'}, {VK_CONTROL, 22}};
  for (const Case& c : cases) {
    if (c.modifier) TKRTKeyboard::KeyDown(c.modifier);
    EXPECT_EQ(TKRTKeyboard::KeyToChar('V'), c.expected) << c.modifier;
    if (c.modifier) TKRTKeyboard::KeyUp(c.modifier);
  }
  TKRTKeyboard::ResetKeys();
}

TEST(Keyboard, KeyNames) {
  const std::pair<int, std::string> names[] = {
      {1, "LBUTTON"},
      {4, "MBUTTON"},
      {13, "RETURN"},
      {17, "CTRL"},
      {19, "PAUSE"},
      {33, "PGUP"},
      {40, "DOWN"},
      {46, "DEL"},
      {48, "0"},
      {90, "Z"},
      {93, "APPS"},
      {96, "NUM0"},
      {105, "NUM9"},
      {107, "ADD"},
      {109, "SUB"},
      {111, "DIV"},
      {112, "F1"},
      {135, "F24"},
      {145, "SCROLL"},
      {165, "RALT"},
      {186, ";"},
      {192, "`"},
      {219, "["},
      {220, "\\"},
      {222, "'"},
      {20, std::string(1, '\0')},
      {108, std::string(1, '\0')},
      {256, ""},
  };
  for (const auto& [code, name] : names) EXPECT_EQ(TKRTKeyboard::KeyCodeToName(code), name) << code;
  EXPECT_EQ(TKRTKeyboard::KeyNameToCode("f10"), 121);
  EXPECT_EQ(TKRTKeyboard::KeyNameToCode("Num7"), 103);
  EXPECT_EQ(TKRTKeyboard::KeyNameToCode("NOSUCHKEY"), 0);
}

TEST(Keyboard, ShortCutTexts) {
  const std::tuple<const char*, uint8_t, int> cases[] = {
      {"CTRL+SHIFT+F10", mfCtrl | mfShift, 121},  // F1 does not match the front of F10
      {"ctrl+shift+f10", mfCtrl | mfShift, 121},
      {"CTRL", mfCtrl, 17},
      {"CTRL+", mfCtrl, 17},
      {"SHIFT-A", 0, 0},  // SHIFT is not followed by "+": no name matches
      {"ALT+NOSUCHKEY", mfAlt, 0},
      {"LBUTTON+RETURN", mfLeftButton, 13},
      {"SHIFT+NUM5", mfShift, 101},
      {"CTRL+;", mfCtrl, 186},
      {"F1", 0, 112},
      {"", 0, 0},
  };
  for (auto [text, modifiers, key] : cases) {
    uint8_t m = 0xFF;
    int32_t k = -1;
    EXPECT_TRUE(TKRTKeyboard::ParseShortCut(text, m, k)) << text;
    EXPECT_EQ(m, modifiers) << text;
    EXPECT_EQ(k, key) << text;
  }
}
