// Key-state table, key names and short-cut parsing. See keyboard.h.
#include "scene/viewers/keyboard.h"

#include <array>

#include "base/classes/classes.h"
#include "platform/keycodes.h"

namespace engine {

namespace {

constexpr int kCapsLock = 20;

struct KeyboardState {
  std::array<uint8_t, 256> states{};  // bit 7 pressed; entry 20 bit 0 the Caps Lock toggle
  uint8_t modifiers = 0;
};

KeyboardState& Keys() {
  static KeyboardState state;
  return state;
}

// Codes answered from the modifier flags, with their flag bits.
struct ModifierCode {
  int code;
  uint8_t flag;
};
constexpr ModifierCode kModifierCodes[] = {
    {16, mfShift}, {18, mfAlt}, {17, mfCtrl}, {1, mfLeftButton}, {2, mfRightButton}, {4, mfMiddleButton},
};

uint8_t ModifierFlagOf(int code) {
  for (const ModifierCode& m : kModifierCodes)
    if (m.code == code) return m.flag;
  return 0;
}

bool InRange(int32_t code) { return code >= 0 && code <= 255; }

// After every change: entry 0 reads pressed from the first key event on,
// Caps Lock keeps only its pressed and toggle bits, and the flags follow
// the entries of their codes.
void RecomputeFlags() {
  KeyboardState& k = Keys();
  k.states[0] = 128;
  k.modifiers = 0;
  k.states[kCapsLock] &= 0x81;
  for (const ModifierCode& m : kModifierCodes)
    if (k.states[m.code] & 0x80) k.modifiers |= m.flag;
}

struct KeyNameTable {
  std::array<std::string, 256> names;
  KeyNameTable() {
    names.fill(std::string(1, '\0'));
    auto set = [&](int first, std::initializer_list<const char*> list) {
      for (const char* name : list) names[first++] = name;
    };
    set(1, {"LBUTTON", "RBUTTON"});
    set(4, {"MBUTTON"});
    set(8, {"BACK", "TAB"});
    set(13, {"RETURN"});
    set(16, {"SHIFT", "CTRL", "ALT", "PAUSE"});
    set(27, {"ESCAPE"});
    set(32, {"SPACE", "PGUP", "PGDN", "END", "HOME", "LEFT", "UP", "RIGHT", "DOWN"});
    set(44, {"SNAPSHOT", "INS", "DEL"});
    for (int i = 0; i <= 9; ++i) names[48 + i] = std::string(1, static_cast<char>('0' + i));
    for (int i = 0; i < 26; ++i) names[65 + i] = std::string(1, static_cast<char>('A' + i));
    set(91, {"LWIN", "RWIN", "APPS"});
    for (int i = 0; i <= 9; ++i) names[96 + i] = "NUM" + std::to_string(i);
    set(106, {"MUL", "ADD"});
    set(109, {"SUB", "DECIMAL", "DIV"});
    for (int i = 1; i <= 24; ++i) names[111 + i] = "F" + std::to_string(i);
    set(144, {"NUMLOCK", "SCROLL"});
    set(160, {"LSHIFT", "RSHIFT", "LCONTROL", "RCONTROL", "LALT", "RALT"});
    set(186, {";", "=", ",", "-", ".", "/", "`"});
    set(219, {"[", "\\", "]", "'"});
  }
};

const std::array<std::string, 256>& KeyNames() {
  static const KeyNameTable table;
  return table.names;
}

// The first code whose name starts text (ignoring case) and either ends it
// or is followed by "+"; 0 when none.
int MatchName(const std::string& text) {
  const auto& names = KeyNames();
  for (int code = 0; code < 256; ++code) {
    const std::string& name = names[code];
    if (text.size() < name.size() || !SameText(std::string_view(text).substr(0, name.size()), name)) continue;
    if (text.size() == name.size() || text[name.size()] == '+') return code;
  }
  return 0;
}

}  // namespace

bool TKRTKeyboard::IsKeyPressed(int32_t code) {
  if (!InRange(code)) return false;
  if (uint8_t flag = ModifierFlagOf(code)) return (Keys().modifiers & flag) != 0;
  return (Keys().states[code] & 0x80) != 0;
}

void TKRTKeyboard::KeyDown(int32_t code) {
  if (!InRange(code)) return;
  uint8_t& entry = Keys().states[code];
  if (code == kCapsLock) {
    // A held key repeats its press: only the first one flips the toggle.
    if (!(entry & 0x80)) entry = (entry & 0x01) ? 128 : 129;
  } else {
    entry = 128;
  }
  RecomputeFlags();
}

void TKRTKeyboard::KeyUp(int32_t code) {
  if (!InRange(code)) return;
  uint8_t& entry = Keys().states[code];
  entry = code == kCapsLock ? (entry & 0x01) : 0;
  RecomputeFlags();
}

void TKRTKeyboard::ResetKeys() {
  KeyboardState& k = Keys();
  k.states.fill(0);
  if (platform::SystemKeyToggled(platform::VK_CAPITAL)) k.states[kCapsLock] = 1;
  RecomputeFlags();
}

bool TKRTKeyboard::ReleaseStaleKeys() {
  uint8_t system[256];
  platform::GetSystemKeyboardState(system);
  bool changed = false;
  // The modifier and mouse-button range goes through KeyUp so the flags
  // follow; code 0 always counts as pressed here and is released (and set
  // again) each time.
  for (int code = 0; code < 32; ++code) {
    if (IsKeyPressed(code) && !(system[code] & 0x80)) {
      KeyUp(code);
      changed = true;
    }
  }
  KeyboardState& k = Keys();
  for (int code = 32; code < 256; ++code) {
    if ((k.states[code] & 0x80) && !(system[code] & 0x80)) {
      k.states[code] = 0;
      changed = true;
    }
  }
  return changed;
}

bool TKRTKeyboard::CapsLockToggled() { return (Keys().states[kCapsLock] & 0x01) != 0; }

uint8_t TKRTKeyboard::GetModifierFlags() { return Keys().modifiers; }

int32_t TKRTKeyboard::NextPressedKey(int32_t from) {
  if (from >= 256) return 0;
  for (int code = from < 1 ? 1 : from; code < 256; ++code)
    if (Keys().states[code] & 0x80) return code;
  return 0;
}

std::string TKRTKeyboard::KeyCodeToName(int32_t code) { return InRange(code) ? KeyNames()[code] : std::string(); }

int32_t TKRTKeyboard::KeyNameToCode(const std::string& name) {
  const auto& names = KeyNames();
  for (int code = 0; code < 256; ++code)
    if (SameText(names[code], name)) return code;
  return 0;
}

char TKRTKeyboard::KeyToChar(int32_t code) {
  if (!InRange(code)) return 0;
  uint8_t system[256];
  platform::GetSystemKeyboardState(system);
  // The keys the engine saw go down count as held too: the character
  // matches the key events the engine was given (Ctrl+V is code 22, not
  // "v"), whether or not the system's own table has them yet.
  for (int32_t k = 0; k < 256; ++k)
    if (IsKeyPressed(k)) system[k] |= 0x80;
  return platform::VirtualKeyToChar(static_cast<uint8_t>(code), system);
}

bool TKRTKeyboard::ParseShortCut(const std::string& text, uint8_t& modifiers, int32_t& key) {
  modifiers = 0;
  key = 0;
  std::string rest = UpperCase(text);
  for (;;) {
    int code = MatchName(rest);
    if (code != 0) rest.erase(0, KeyNames()[code].size());
    uint8_t flag = ModifierFlagOf(code);
    if (!flag) {
      key = code;
      return true;
    }
    modifiers |= flag;
    if (rest.size() < 2) {
      key = code;
      return true;
    }
    if (rest[0] != '+') return false;  // cannot happen: a match ends the text or meets "+"
    rest.erase(0, 1);
  }
}

const uint8_t* TKRTKeyboard::KeyStates() { return Keys().states.data(); }

}  // namespace engine
