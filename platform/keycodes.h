// Windows virtual-key codes, the key numbers that scripts, short-cut texts
// and the engine's key-state table use, and their link to the physical
// keyboard: one table maps SDL scancodes to these codes.
#pragma once

#include <cstdint>

namespace engine::platform {

// The virtual-key codes the engine names (the Windows values).
// clang-format off
enum : uint8_t {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04,
  VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
  VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
  VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
  VK_SELECT = 0x29, VK_EXECUTE = 0x2B, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D,
  VK_DELETE = 0x2E, VK_HELP = 0x2F,
  // '0'..'9' and 'A'..'Z' are their ASCII codes.
  VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_SLEEP = 0x5F,
  VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C,
  VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
  VK_F1 = 0x70, VK_F24 = 0x87,
  VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4, VK_RMENU = 0xA5,
  VK_BROWSER_BACK = 0xA6, VK_BROWSER_FORWARD = 0xA7, VK_BROWSER_REFRESH = 0xA8,
  VK_BROWSER_STOP = 0xA9, VK_BROWSER_SEARCH = 0xAA, VK_BROWSER_FAVORITES = 0xAB,
  VK_BROWSER_HOME = 0xAC, VK_VOLUME_MUTE = 0xAD, VK_VOLUME_DOWN = 0xAE, VK_VOLUME_UP = 0xAF,
  VK_MEDIA_NEXT_TRACK = 0xB0, VK_MEDIA_PREV_TRACK = 0xB1, VK_MEDIA_STOP = 0xB2,
  VK_MEDIA_PLAY_PAUSE = 0xB3, VK_LAUNCH_MAIL = 0xB4,
  VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0,
  VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2,
};
// clang-format on

// The code that key messages carry for an SDL scancode (SDL_Scancode value).
// Both Shift keys give VK_SHIFT, both Ctrl keys VK_CONTROL and both Alt keys
// VK_MENU, as key messages do; 0 for keys without a code.
uint8_t ScancodeToVirtualKey(int scancode);
// The sided code of a modifier scancode (VK_LSHIFT ... VK_RMENU, VK_LWIN,
// VK_RWIN); the same as ScancodeToVirtualKey for every other key.
uint8_t ScancodeToSidedVirtualKey(int scancode);
// The first scancode whose key gives code (generic or sided); 0 for none.
int VirtualKeyToScancode(uint8_t code);

// The system's keyboard state by virtual-key code, as the keyboard and mouse
// are now: bit 7 set for a key or mouse button held down (generic and sided
// modifier codes both), bit 0 the toggle of Caps Lock, Num Lock and Scroll
// Lock.
void GetSystemKeyboardState(uint8_t states[256]);
// The system's toggle state of VK_CAPITAL, VK_NUMLOCK or VK_SCROLL.
bool SystemKeyToggled(uint8_t code);

// The character that the keyboard layout gives for code under the key
// states in states (Shift and Ctrl held, Caps Lock toggled); 0 when the key
// gives none. Letters and digits follow the current layout; the shifted
// symbols follow the US layout.
char VirtualKeyToChar(uint8_t code, const uint8_t states[256]);

}  // namespace engine::platform
