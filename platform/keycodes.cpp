// The one table from SDL scancodes (physical key positions) to Windows
// virtual-key codes, and the system keyboard state in those codes.
#include "platform/keycodes.h"

#include <SDL.h>

#include <array>
#include <cstring>

#include "platform/window_internal.h"

namespace engine::platform {

namespace {

// Row order matters where keys share a code: the reverse map keeps the first row, so the main
// Return key has to stand before the keypad's Enter, and left modifiers before right ones.
struct KeyRow {
  SDL_Scancode scancode;
  uint8_t code;   // what key messages carry
  uint8_t sided;  // the left/right code of modifiers, else 0
};

// Every key the engine can see. Modifiers carry their generic code in key
// messages and both codes in the keyboard state, as on Windows.
// clang-format off
constexpr KeyRow kKeyRows[] = {
    {SDL_SCANCODE_A, 'A', 0}, {SDL_SCANCODE_B, 'B', 0}, {SDL_SCANCODE_C, 'C', 0},
    {SDL_SCANCODE_D, 'D', 0}, {SDL_SCANCODE_E, 'E', 0}, {SDL_SCANCODE_F, 'F', 0},
    {SDL_SCANCODE_G, 'G', 0}, {SDL_SCANCODE_H, 'H', 0}, {SDL_SCANCODE_I, 'I', 0},
    {SDL_SCANCODE_J, 'J', 0}, {SDL_SCANCODE_K, 'K', 0}, {SDL_SCANCODE_L, 'L', 0},
    {SDL_SCANCODE_M, 'M', 0}, {SDL_SCANCODE_N, 'N', 0}, {SDL_SCANCODE_O, 'O', 0},
    {SDL_SCANCODE_P, 'P', 0}, {SDL_SCANCODE_Q, 'Q', 0}, {SDL_SCANCODE_R, 'R', 0},
    {SDL_SCANCODE_S, 'S', 0}, {SDL_SCANCODE_T, 'T', 0}, {SDL_SCANCODE_U, 'U', 0},
    {SDL_SCANCODE_V, 'V', 0}, {SDL_SCANCODE_W, 'W', 0}, {SDL_SCANCODE_X, 'X', 0},
    {SDL_SCANCODE_Y, 'Y', 0}, {SDL_SCANCODE_Z, 'Z', 0},
    {SDL_SCANCODE_1, '1', 0}, {SDL_SCANCODE_2, '2', 0}, {SDL_SCANCODE_3, '3', 0},
    {SDL_SCANCODE_4, '4', 0}, {SDL_SCANCODE_5, '5', 0}, {SDL_SCANCODE_6, '6', 0},
    {SDL_SCANCODE_7, '7', 0}, {SDL_SCANCODE_8, '8', 0}, {SDL_SCANCODE_9, '9', 0},
    {SDL_SCANCODE_0, '0', 0},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0}, {SDL_SCANCODE_TAB, VK_TAB, 0},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0}, {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0}, {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0}, {SDL_SCANCODE_NONUSHASH, VK_OEM_5, 0},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0}, {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0}, {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0}, {SDL_SCANCODE_SLASH, VK_OEM_2, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0},
    {SDL_SCANCODE_F1, VK_F1 + 0, 0}, {SDL_SCANCODE_F2, VK_F1 + 1, 0},
    {SDL_SCANCODE_F3, VK_F1 + 2, 0}, {SDL_SCANCODE_F4, VK_F1 + 3, 0},
    {SDL_SCANCODE_F5, VK_F1 + 4, 0}, {SDL_SCANCODE_F6, VK_F1 + 5, 0},
    {SDL_SCANCODE_F7, VK_F1 + 6, 0}, {SDL_SCANCODE_F8, VK_F1 + 7, 0},
    {SDL_SCANCODE_F9, VK_F1 + 8, 0}, {SDL_SCANCODE_F10, VK_F1 + 9, 0},
    {SDL_SCANCODE_F11, VK_F1 + 10, 0}, {SDL_SCANCODE_F12, VK_F1 + 11, 0},
    {SDL_SCANCODE_F13, VK_F1 + 12, 0}, {SDL_SCANCODE_F14, VK_F1 + 13, 0},
    {SDL_SCANCODE_F15, VK_F1 + 14, 0}, {SDL_SCANCODE_F16, VK_F1 + 15, 0},
    {SDL_SCANCODE_F17, VK_F1 + 16, 0}, {SDL_SCANCODE_F18, VK_F1 + 17, 0},
    {SDL_SCANCODE_F19, VK_F1 + 18, 0}, {SDL_SCANCODE_F20, VK_F1 + 19, 0},
    {SDL_SCANCODE_F21, VK_F1 + 20, 0}, {SDL_SCANCODE_F22, VK_F1 + 21, 0},
    {SDL_SCANCODE_F23, VK_F1 + 22, 0}, {SDL_SCANCODE_F24, VK_F1 + 23, 0},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0}, {SDL_SCANCODE_INSERT, VK_INSERT, 0},
    {SDL_SCANCODE_HOME, VK_HOME, 0}, {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0}, {SDL_SCANCODE_END, VK_END, 0},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0}, {SDL_SCANCODE_RIGHT, VK_RIGHT, 0},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0}, {SDL_SCANCODE_DOWN, VK_DOWN, 0},
    {SDL_SCANCODE_UP, VK_UP, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0}, {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0}, {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0}, {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 0}, {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, 0},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, 0}, {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, 0},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0}, {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, 0},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, 0}, {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, 0}, {SDL_SCANCODE_KP_0, VK_NUMPAD0 + 0, 0},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0}, {SDL_SCANCODE_KP_COMMA, VK_SEPARATOR, 0},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0}, {SDL_SCANCODE_SELECT, VK_SELECT, 0},
    {SDL_SCANCODE_EXECUTE, VK_EXECUTE, 0}, {SDL_SCANCODE_HELP, VK_HELP, 0},
    {SDL_SCANCODE_SLEEP, VK_SLEEP, 0}, {SDL_SCANCODE_CLEAR, VK_CLEAR, 0},
    {SDL_SCANCODE_CANCEL, VK_CANCEL, 0},
    {SDL_SCANCODE_MUTE, VK_VOLUME_MUTE, 0}, {SDL_SCANCODE_VOLUMEDOWN, VK_VOLUME_DOWN, 0},
    {SDL_SCANCODE_VOLUMEUP, VK_VOLUME_UP, 0}, {SDL_SCANCODE_AUDIONEXT, VK_MEDIA_NEXT_TRACK, 0},
    {SDL_SCANCODE_AUDIOPREV, VK_MEDIA_PREV_TRACK, 0}, {SDL_SCANCODE_AUDIOSTOP, VK_MEDIA_STOP, 0},
    {SDL_SCANCODE_AUDIOPLAY, VK_MEDIA_PLAY_PAUSE, 0}, {SDL_SCANCODE_MAIL, VK_LAUNCH_MAIL, 0},
    {SDL_SCANCODE_AC_BACK, VK_BROWSER_BACK, 0}, {SDL_SCANCODE_AC_FORWARD, VK_BROWSER_FORWARD, 0},
    {SDL_SCANCODE_AC_REFRESH, VK_BROWSER_REFRESH, 0}, {SDL_SCANCODE_AC_STOP, VK_BROWSER_STOP, 0},
    {SDL_SCANCODE_AC_SEARCH, VK_BROWSER_SEARCH, 0},
    {SDL_SCANCODE_AC_BOOKMARKS, VK_BROWSER_FAVORITES, 0},
    {SDL_SCANCODE_AC_HOME, VK_BROWSER_HOME, 0},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, VK_LSHIFT}, {SDL_SCANCODE_RSHIFT, VK_SHIFT, VK_RSHIFT},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, VK_LCONTROL}, {SDL_SCANCODE_RCTRL, VK_CONTROL, VK_RCONTROL},
    {SDL_SCANCODE_LALT, VK_MENU, VK_LMENU}, {SDL_SCANCODE_RALT, VK_MENU, VK_RMENU},
    {SDL_SCANCODE_LGUI, VK_LWIN, VK_LWIN}, {SDL_SCANCODE_RGUI, VK_RWIN, VK_RWIN},
};
// clang-format on

struct KeyMaps {
  // Both forward maps are indexed by scancode; a scancode without a row keeps 0, which means no
  // code.
  std::array<uint8_t, SDL_NUM_SCANCODES> code{};
  std::array<uint8_t, SDL_NUM_SCANCODES> sided{};
  std::array<int, 256> scancode{};  // first scancode per code, 0 = none
};

// Runs at compile time, so the maps are ready before any code uses them and the static_asserts
// below can check the rows.
constexpr KeyMaps BuildKeyMaps() {
  KeyMaps maps;
  for (const KeyRow& row : kKeyRows) {
    maps.code[row.scancode] = row.code;
    // Filled for every row, so lookups need no fallback: the A key stores 'A' here, the left Shift
    // key VK_LSHIFT.
    maps.sided[row.scancode] = row.sided ? row.sided : row.code;
    // Only an empty slot is filled. VK_OEM_5 therefore leads back to the backslash key, not to
    // SDL_SCANCODE_NONUSHASH, which has the same code further on.
    if (!maps.scancode[row.code]) maps.scancode[row.code] = row.scancode;
    // Gives the right-hand modifiers their own way back: VK_SHIFT is already taken by the left
    // key, but VK_RSHIFT finds the right one. For the two Windows keys both codes are equal and
    // this does nothing.
    if (row.sided && !maps.scancode[row.sided]) maps.scancode[row.sided] = row.scancode;
  }
  return maps;
}

constexpr KeyMaps kKeyMaps = BuildKeyMaps();
// The function key rows count up from VK_F1, so the last one must come to 0x70 + 23 = 0x87.
static_assert(kKeyMaps.code[SDL_SCANCODE_F24] == VK_F24, "function key rows out of step");
static_assert(kKeyMaps.scancode[VK_RETURN] == SDL_SCANCODE_RETURN, "main Return key must win over the keypad's");

// Looks at bit 7 only; bit 0 is the toggle and says nothing about the key being down.
bool Held(const uint8_t states[256], uint8_t code) { return (states[code] & 0x80) != 0; }

// The US layout's shifted symbols for the keys that are not letters.
char ShiftedSymbol(char c) {
  // The two strings run in parallel, so an edit to one needs the same edit in the other: ';' is at
  // index 15 in the first and ':' at index 15 in the second.
  static constexpr char kPlain[] = "1234567890-=[]\\;',./`";
  static constexpr char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
  const char* p = std::strchr(kPlain, c);
  // strchr also finds the terminator, so c == 0 needs its own test. A character that is not in the
  // list comes back unchanged.
  return c && p ? kShifted[p - kPlain] : c;
}

}  // namespace

// Scancode 0 is SDL's unknown key, and numbers outside the map are turned away before they can
// index it.
uint8_t ScancodeToVirtualKey(int scancode) {
  return scancode > 0 && scancode < SDL_NUM_SCANCODES ? kKeyMaps.code[scancode] : 0;
}

uint8_t ScancodeToSidedVirtualKey(int scancode) {
  return scancode > 0 && scancode < SDL_NUM_SCANCODES ? kKeyMaps.sided[scancode] : 0;
}

// No range check is needed: a uint8_t cannot exceed the map's 256 entries.
int VirtualKeyToScancode(uint8_t code) { return kKeyMaps.scancode[code]; }

// Reads SDL's own record of the devices, which moves on as events are pumped. Events pushed with
// SDL_PushEvent, as synthesized keys are, do not change that record and so do not show here.
void GetSystemKeyboardState(uint8_t states[256]) {
  std::memset(states, 0, 256);
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  // Bounded both by the length SDL reports and by the size of the maps; a null key array skips the
  // loop.
  for (int sc = 1; keys && sc < count && sc < SDL_NUM_SCANCODES; ++sc) {
    if (!keys[sc]) continue;
    // The right Shift key sets VK_SHIFT here and VK_RSHIFT below. As bits are only added, VK_SHIFT
    // stays set while either Shift key is down. For ordinary keys both lines set the same entry.
    if (uint8_t code = kKeyMaps.code[sc]) states[code] |= 0x80;
    if (uint8_t sided = kKeyMaps.sided[sc]) states[sided] |= 0x80;
  }
  Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  if (buttons & SDL_BUTTON_LMASK) states[VK_LBUTTON] |= 0x80;
  if (buttons & SDL_BUTTON_RMASK) states[VK_RBUTTON] |= 0x80;
  if (buttons & SDL_BUTTON_MMASK) states[VK_MBUTTON] |= 0x80;
  SDL_Keymod mods = SDL_GetModState();
  // Added to the held bit rather than replacing it: Caps Lock switched on and still pressed reads
  // 0x81.
  if (mods & KMOD_CAPS) states[VK_CAPITAL] |= 0x01;
  if (mods & KMOD_NUM) states[VK_NUMLOCK] |= 0x01;
  if (mods & KMOD_SCROLL) states[VK_SCROLL] |= 0x01;
}

// Uses the same SDL modifier state as bit 0 in GetSystemKeyboardState, without building the whole
// table; codes other than the three locks give false.
bool SystemKeyToggled(uint8_t code) {
  SDL_Keymod mods = SDL_GetModState();
  switch (code) {
    case VK_CAPITAL:
      return mods & KMOD_CAPS;
    case VK_NUMLOCK:
      return mods & KMOD_NUM;
    case VK_SCROLL:
      return mods & KMOD_SCROLL;
    default:
      return false;
  }
}

// Tries fixed characters first, then keypad digits, then the keyboard layout. The first two ignore
// states and work without a video system; only the layout part looks at Shift, Ctrl, Alt and Caps
// Lock.
char VirtualKeyToChar(uint8_t code, const uint8_t states[256]) {
  switch (code) {
    case VK_BACK:
      return 8;
    case VK_TAB:
      return 9;
    case VK_RETURN:
      return 13;
    case VK_ESCAPE:
      return 27;
    case VK_SPACE:
      return ' ';
    case VK_MULTIPLY:
      return '*';
    case VK_ADD:
      return '+';
    case VK_SUBTRACT:
      return '-';
    case VK_DECIMAL:
      return '.';
    case VK_DIVIDE:
      return '/';
    default:
      break;
  }
  // Code 0x65 gives '0' + 0x65 - 0x60 = '5'. Num Lock is not consulted, so a keypad digit code
  // means its digit.
  if (code >= VK_NUMPAD0 && code <= VK_NUMPAD0 + 9) return static_cast<char>('0' + code - VK_NUMPAD0);
  int scancode = VirtualKeyToScancode(code);
  if (!scancode || !detail::EnsureVideo()) return 0;  // the layout comes with the video system
  SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
  // Keys without a character have SDLK_SCANCODE_MASK set; others carry the
  // layout's unshifted character as a code point.
  if (key <= 0 || key >= 256 || key == SDLK_DELETE) return 0;
  char c = static_cast<char>(key);
  bool shift = Held(states, VK_SHIFT);
  // Ctrl together with Alt is how Windows reports AltGr, so that pair does not count as Ctrl and
  // the key keeps its ordinary character.
  bool ctrl = Held(states, VK_CONTROL) && !Held(states, VK_MENU);
  bool letter = c >= 'a' && c <= 'z';
  // Ctrl with a letter gives the control characters 1 to 26: 'c' becomes 3. Ctrl with another
  // layout key gives none.
  if (ctrl) return letter ? static_cast<char>(c - 'a' + 1) : 0;
  // Shift and Caps Lock cancel each other: either one alone gives 'A', both together 'a'. The line
  // below leaves Caps Lock out, so it does not turn '1' into '!'.
  if (letter) return (shift != ((states[VK_CAPITAL] & 0x01) != 0)) ? static_cast<char>(c - 'a' + 'A') : c;
  return shift ? ShiftedSymbol(c) : c;
}

}  // namespace engine::platform
