// An offscreen window whose keys and mouse reach a project the way the main
// window's viewer hands them on, fed with real SDL input events: what
// scripts read of keys, buttons, the pointer and short-cuts then comes
// from the same road as in the program.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/events.h"
#include "platform/window.h"
#include "project/project.h"

namespace engine::test {

class InputWindow {
 public:
  explicit InputWindow(TXProject& project, int32_t width = 320, int32_t height = 240)
      : window_({.Caption = "input", .Width = width, .Height = height, .OpenGL = false}) {
    using platform::TMouseButton, platform::TShiftState;
    window_.OnKeyDown = [&project](uint16_t& key, TShiftState shift) { project.KeyDown(nullptr, key, shift); };
    window_.OnKeyUp = [&project](uint16_t& key, TShiftState shift) { project.KeyUp(nullptr, key, shift); };
    window_.OnMouseDown = [&project](TMouseButton b, TShiftState shift, int32_t x, int32_t y) {
      project.MouseDown(nullptr, b, shift, x, y);
    };
    window_.OnMouseUp = [&project](TMouseButton b, TShiftState shift, int32_t x, int32_t y) {
      project.MouseUp(nullptr, b, shift, x, y);
    };
    window_.OnMouseMove = [&project](TShiftState shift, int32_t x, int32_t y) {
      project.MouseMove(nullptr, shift, x, y);
    };
    platform::EventLoop().ProcessMessages();  // the window's own start events
  }

  // Queued, then handled by Process().
  void Key(bool down, SDL_Scancode scancode, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_.SystemId();
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Button(bool down, uint8_t button, int32_t x = 1, int32_t y = 1) {
    SDL_Event e{};
    e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window_.SystemId();
    e.button.button = button;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Move(int32_t x, int32_t y) {
    SDL_Event e{};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_.SystemId();
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // The window system gives the window the input focus, or takes it.
  void Focus(bool gained) {
    SDL_Event e{};
    e.window.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = window_.SystemId();
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Process() { platform::EventLoop().ProcessMessages(); }
  // A key pressed and released, each handled at once.
  void Tap(SDL_Scancode scancode, uint16_t mod = KMOD_NONE) {
    Key(true, scancode, mod);
    Process();
    Key(false, scancode, mod);
    Process();
  }
  platform::TPlatformWindow& Window() { return window_; }

 private:
  platform::TPlatformWindow window_;
};

}  // namespace engine::test
