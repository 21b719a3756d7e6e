// The engine's own view of the keyboard and mouse buttons: one process-wide
// table of key states by virtual-key code (platform/keycodes.h), filled by
// the input handlers from key and mouse events; modifier flags derived from
// it; the names of the keys; and short-cut texts such as "CTRL+SHIFT+F10".
//
// TKRTKeyboard has no state of its own: every operation works on the one
// process-wide table, so any instance, or none, may be used. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// ModifierFlags bits.
enum : uint8_t {
  mfShift = 0x01,         // code 16
  mfAlt = 0x02,           // code 18
  mfCtrl = 0x04,          // code 17
  mfLeftButton = 0x08,    // code 1
  mfRightButton = 0x10,   // code 2
  mfMiddleButton = 0x20,  // code 4
};

class TKRTKeyboard {
 public:
  // Codes 1, 2, 4, 16, 17 and 18 answer from the modifier flags, every other
  // code from bit 7 of its state. False outside 0..255.
  static bool IsKeyPressed(int32_t code);
  // Caps Lock (20) flips its toggle on the press that is not a repeat.
  static void KeyDown(int32_t code);
  static void KeyUp(int32_t code);
  // Every key up; Caps Lock's toggle taken from the system.
  static void ResetKeys();
  // Releases the keys the table holds down while the system has them up
  // (missed key-up events, focus changes); true when anything changed.
  static bool ReleaseStaleKeys();
  static bool CapsLockToggled();
  static uint8_t GetModifierFlags();
  // The first pressed code from from (0 counts as 1) to 255; 0 when none.
  static int32_t NextPressedKey(int32_t from);
  // The key's name ("F10", "CTRL", ";"); the one-character string holding
  // the character 0 for keys without a name; "" outside 0..255.
  static std::string KeyCodeToName(int32_t code);
  // The first code whose name equals name, ignoring case; 0 when none.
  static int32_t KeyNameToCode(const std::string& name);
  // The character the system's keyboard layout gives for the key under the
  // system's current keyboard state joined with the keys of this table;
  // 0 when none.
  static char KeyToChar(int32_t code);
  // Parses modifier names and a key name joined by "+" ("CTRL+SHIFT+F10"):
  // the modifiers' flags and the key's code (the last modifier's own code
  // when the text ends with it; 0 when no name matches).
  static bool ParseShortCut(const std::string& text, uint8_t& modifiers, int32_t& key);

  // The whole table (256 entries; bit 7 pressed, bit 0 of entry 20 the Caps
  // Lock toggle), for the code that saves or shows it.
  static const uint8_t* KeyStates();
};

}  // namespace engine
