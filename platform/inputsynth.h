// Input the engine makes for itself: tool scripts type keys and click the
// mouse. The events go onto the engine's own SDL event queue, addressed to
// one of its windows, and arrive there as a user's input would (key and
// mouse handlers, typed text); nothing reaches the desktop or another
// program, and the real pointer stays where it is.
//
// The window they go to: the one a modal dialog names while it runs
// (TSynthesizedInputTarget), else the window with the keyboard focus, else
// the main window.
#pragma once

#include <cstdint>

namespace engine::platform {

class TPlatformWindow;

// While it lives, synthesized input goes to window.
class TSynthesizedInputTarget {
 public:
  explicit TSynthesizedInputTarget(const TPlatformWindow& window);
  ~TSynthesizedInputTarget();
  TSynthesizedInputTarget(const TSynthesizedInputTarget&) = delete;
  TSynthesizedInputTarget& operator=(const TSynthesizedInputTarget&) = delete;

 private:
  uint32_t previous_;
};

// A key by virtual-key code (platform/keycodes.h) goes down or up; codes
// without a key (the mouse buttons) send nothing. Shift, Ctrl and Alt held
// by synthesized keys travel with the events that follow as their
// modifier state.
void SynthesizeKey(uint8_t code, bool down);
// Shift, Ctrl and Alt held by synthesized keys now (VK codes' state).
bool SynthesizedModifierDown(uint8_t code);
// A character as typed text (what a key down gives with the layout).
void SynthesizeText(char c);
// Num Lock's toggle flips in the engine's keyboard state; no key is sent.
void ToggleNumLock();

// The pointer moves to (x, y) in the target window's client area.
void SynthesizeMouseMove(int32_t x, int32_t y);
// Button 0 left, 1 right, 2 middle goes down or up where the pointer is.
void SynthesizeMouseButton(int32_t button, bool down);
// Where the pointer is: the last synthesized move's place, else where the
// window system last saw it over the target window.
void SynthesizedPointer(int32_t& x, int32_t& y);
// The client size of the window input goes to; 0 x 0 without one.
void SynthesizedTargetSize(int32_t& width, int32_t& height);

// The key and the Shift state that type c on the keyboard layout
// (VirtualKeyToChar backwards); false when no key types it.
bool CharToVirtualKey(char c, uint8_t& code, bool& shift);

}  // namespace engine::platform
