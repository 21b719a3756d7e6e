/*
 * Builds SDL key, text and mouse events by hand and pushes them onto SDL's event queue, where the
 * event loop picks them up like real ones. Static state ties the calls together: the chosen target
 * window, the modifiers held by synthesized keys and the last synthesized pointer place. Each
 * event carries the target's window id at the time of the call. Order matters to callers: a
 * modifier must go down before the keys it should affect, and a move must come before the click
 * that should land there.
 */
#include "platform/inputsynth.h"

#include <SDL.h>

#include <cstring>

#include "platform/keycodes.h"
#include "platform/window_internal.h"

namespace engine::platform {

namespace {

uint32_t& ChosenTarget() {
  static uint32_t id = 0;  // 0: none chosen
  return id;
}

// Modifier keys held by synthesized key downs.
Uint16& HeldModifiers() {
  // Not tied to a window: changing the target keeps the bits, so a modifier stays held until its
  // key up is synthesized.
  static Uint16 mods = 0;
  return mods;
}

// moved tells a synthesized move to (0, 0) from no move at all.
struct TPointer {
  bool moved = false;  // a synthesized move placed it
  int32_t x = 0, y = 0;
};
TPointer& Pointer() {
  static TPointer pointer;
  return pointer;
}

// The window's SDL id; 0 stands for the main window.
uint32_t TargetId() {
  if (ChosenTarget()) return ChosenTarget();
  // SDL knows the focus window only once the video system runs.
  if (!detail::EnsureVideo()) return 0;
  SDL_Window* focus = SDL_GetKeyboardFocus();
  return focus ? SDL_GetWindowID(focus) : 0;
}

Uint16 ModifierOf(uint8_t code) {
  switch (code) {
    case VK_SHIFT:
    case VK_LSHIFT:
      return KMOD_LSHIFT;
    case VK_RSHIFT:
      return KMOD_RSHIFT;
    case VK_CONTROL:
    case VK_LCONTROL:
      return KMOD_LCTRL;
    case VK_RCONTROL:
      return KMOD_RCTRL;
    case VK_MENU:
    case VK_LMENU:
      return KMOD_LALT;
    case VK_RMENU:
      return KMOD_RALT;
    default:
      return 0;
  }
}

// Shift, Ctrl and Alt come from synthesized keys alone, so a user leaning on the real Shift does
// not change a script's typing; only the lock toggles are SDL's.
Uint16 EventModifiers() { return Uint16(HeldModifiers() | (SDL_GetModState() & (KMOD_NUM | KMOD_CAPS))); }

// SDL copies the event into its queue, so callers may pass a local. Without a video system the
// event is dropped.
void Push(SDL_Event& event) {
  if (detail::EnsureVideo()) SDL_PushEvent(&event);
}

}  // namespace

// The earlier target is saved before it is replaced, so nested targets work as long as they end in
// reverse order.
TSynthesizedInputTarget::TSynthesizedInputTarget(const TPlatformWindow& window) : previous_(ChosenTarget()) {
  ChosenTarget() = window.SystemId();
}

TSynthesizedInputTarget::~TSynthesizedInputTarget() { ChosenTarget() = previous_; }

void SynthesizeKey(uint8_t code, bool down) {
  const int scancode = VirtualKeyToScancode(code);
  if (!scancode) return;
  // This comes before EventModifiers below, so a Shift down already carries the Shift bit and its
  // key up no longer does.
  if (const Uint16 mod = ModifierOf(code)) {
    if (down)
      HeldModifiers() |= mod;
    else
      HeldModifiers() &= Uint16(~mod);
  }
  SDL_Event event{};
  event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.timestamp = SDL_GetTicks();
  event.key.windowID = TargetId();
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = SDL_Scancode(scancode);
  event.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
  event.key.keysym.mod = EventModifiers();
  Push(event);
}

bool SynthesizedModifierDown(uint8_t code) { return (HeldModifiers() & ModifierOf(code)) != 0; }

void SynthesizeText(char c) {
  SDL_Event event{};
  event.text.type = SDL_TEXTINPUT;
  event.text.timestamp = SDL_GetTicks();
  event.text.windowID = TargetId();
  // The engine's text is 8-bit: characters above 127 travel as UTF-8.
  const auto u = static_cast<unsigned char>(c);
  // Two bytes cover the rest of the range: 0xE9 becomes 0xC3 0xA9. The zeroed event supplies the
  // terminator.
  if (u < 0x80) {
    event.text.text[0] = char(u);
  } else {
    event.text.text[0] = char(0xC0 | (u >> 6));
    event.text.text[1] = char(0x80 | (u & 0x3F));
  }
  Push(event);
}

void ToggleNumLock() {
  if (detail::EnsureVideo()) SDL_SetModState(SDL_Keymod(SDL_GetModState() ^ KMOD_NUM));
}

void SynthesizeMouseMove(int32_t x, int32_t y) {
  TPointer& pointer = Pointer();
  SDL_Event event{};
  event.motion.type = SDL_MOUSEMOTION;
  event.motion.timestamp = SDL_GetTicks();
  event.motion.windowID = TargetId();
  event.motion.x = x;
  event.motion.y = y;
  // The first move has no earlier place to measure from and reports 0; after that, a move from x
  // 10 to x 25 reports 15. The stored place must be replaced only afterwards.
  event.motion.xrel = pointer.moved ? x - pointer.x : 0;
  event.motion.yrel = pointer.moved ? y - pointer.y : 0;
  pointer = {true, x, y};
  Push(event);
}

void SynthesizeMouseButton(int32_t button, bool down) {
  // A table is needed because SDL numbers the middle button before the right one.
  static const Uint8 buttons[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
  if (button < 0 || button > 2) return;
  int32_t x = 0, y = 0;
  SynthesizedPointer(x, y);
  SDL_Event event{};
  event.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.timestamp = SDL_GetTicks();
  event.button.windowID = TargetId();
  event.button.button = buttons[button];
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  Push(event);
}

void SynthesizedPointer(int32_t& x, int32_t& y) {
  if (Pointer().moved) {
    x = Pointer().x, y = Pointer().y;
    return;
  }
  x = y = 0;
  if (detail::EnsureVideo()) SDL_GetMouseState(&x, &y);
}

void SynthesizedTargetSize(int32_t& width, int32_t& height) {
  width = height = 0;
  if (!detail::EnsureVideo()) return;
  uint32_t id = TargetId();
  SDL_Window* window = id ? SDL_GetWindowFromID(id) : nullptr;
  // Reached for id 0 and also when the id no longer names a window.
  if (!window) window = detail::MainSdlWindow();
  if (window) SDL_GetWindowSize(window, &width, &height);
}

bool CharToVirtualKey(char c, uint8_t& code, bool& shift) {
  // VirtualKeyToChar returns 0 for keys without a character, so 0 would match the first of those.
  if (c == 0) return false;
  // The main keys first, then the keypad's.
  auto search = [&](int from, int to, bool skipPad) {
    // The whole range is tried without Shift first, so Shift is asked for only when no plain key
    // in the range gives c.
    for (int s = 0; s < 2; ++s)
      for (int k = from; k <= to; ++k) {
        // Without the skip, '+' would find the keypad's VK_ADD before Shift with VK_OEM_PLUS, its
        // place on the US layout.
        if (skipPad && k >= VK_NUMPAD0 && k <= VK_DIVIDE) continue;
        uint8_t states[256];
        std::memset(states, 0, sizeof states);
        // Caps Lock stays clear in this table, so 'A' is found as Shift with the A key whatever
        // the real toggle is.
        if (s) states[VK_SHIFT] = 0x80;
        if (VirtualKeyToChar(uint8_t(k), states) == c) {
          code = uint8_t(k);
          shift = s != 0;
          return true;
        }
      }
    return false;
  };
  return search(VK_BACK, 0xFE, true) || search(VK_NUMPAD0, VK_DIVIDE, false);
}

}  // namespace engine::platform
