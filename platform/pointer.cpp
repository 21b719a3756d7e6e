/*
 * Moves, hides and reads the mouse pointer through SDL, with a fallback position held in one
 * static state. Once a position has been kept there, KeepsPointerHere stays true, so later reads
 * and moves use the stored position and no longer ask SDL. Moving depends on window focus, while
 * reading needs only the video system.
 */
#include "platform/pointer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/cursors.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace engine::platform {

namespace {

struct PointerState {
  int32_t displayCount = 0;
  // The position kept for drivers without a desktop pointer.
  bool kept = false;
  int32_t x = 0, y = 0;
};

PointerState& Pointer() {
  static PointerState state;
  return state;
}

bool VideoReady() { return detail::EnsureVideo(); }

// Drivers that have no pointer on a desktop of their own.
bool KeepsPointerHere() {
  if (Pointer().kept) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

void KeepPosition(int32_t x, int32_t y) {
  PointerState& p = Pointer();
  p.kept = true;
  p.x = x;
  p.y = y;
}

}  // namespace

int32_t ChangePointerDisplayCount(bool show) {
  PointerState& p = Pointer();
  // SDL is called only when the count crosses between -1 and 0. From 0, two hides give -2 but hide
  // the pointer once, and it takes two shows to bring it back.
  const bool was = p.displayCount >= 0;
  p.displayCount += show ? 1 : -1;
  const bool now = p.displayCount >= 0;
  // The cursor table's hidden choice (slot -1) keeps the pointer hidden.
  if (was != now && SDL_WasInit(SDL_INIT_VIDEO))
    SDL_ShowCursor(now && ShownCursorSlot() >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return p.displayCount;
}

int32_t PointerDisplayCount() { return Pointer().displayCount; }

bool SetPointerPosition(int32_t x, int32_t y) {
  if (!VideoReady() || !FindFocusedWindow()) return false;
  // A refused global warp is not reported as a failure: the position is stored instead, and
  // PointerPosition answers with it from then on.
  if (KeepsPointerHere() || SDL_WarpMouseGlobal(x, y) != 0) KeepPosition(x, y);
  return true;
}

void PointerPosition(int32_t& x, int32_t& y) {
  x = y = 0;
  if (!VideoReady()) return;
  if (KeepsPointerHere()) {
    x = Pointer().x;
    y = Pointer().y;
    return;
  }
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  x = gx;
  y = gy;
}

bool MovePointerNormalised(int32_t x, int32_t y) {
  if (!VideoReady()) return false;
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return false;
  // On a display 1920 wide, 32768 gives 960 and 65535 gives 1919, so the result stays inside the
  // bounds. The product is 64-bit because it could overflow 32 bits on very wide bounds.
  const int32_t screenX = bounds.x + int32_t(int64_t(std::clamp(x, 0, 65535)) * bounds.w / 65536);
  const int32_t screenY = bounds.y + int32_t(int64_t(std::clamp(y, 0, 65535)) * bounds.h / 65536);
  TPlatformWindow* window = FindFocusedWindow();
  if (!window) window = FindMainWindow();
  SDL_Window* sdl = window ? detail::SdlWindowOf(*window) : nullptr;
  if (!sdl) return false;
  int left = 0, top = 0;
  SDL_GetWindowPosition(sdl, &left, &top);
  const int32_t clientX = screenX - left, clientY = screenY - top;
  // A point outside the client area ends the call before the pointer or the event queue is
  // touched.
  if (clientX < 0 || clientY < 0 || clientX >= window->ClientWidth() || clientY >= window->ClientHeight()) return false;
  if (window->HasInputFocus()) {
    if (KeepsPointerHere())
      KeepPosition(screenX, screenY);
    else
      SDL_WarpMouseInWindow(sdl, clientX, clientY);
  }
  // The event is queued by hand so that a main window without focus sees the motion too, although
  // the pointer stays where it is.
  SDL_Event event{};
  event.motion.type = SDL_MOUSEMOTION;
  event.motion.timestamp = SDL_GetTicks();
  event.motion.windowID = SDL_GetWindowID(sdl);
  // Carries the buttons currently held, so the motion can be read as part of a drag.
  event.motion.state = SDL_GetMouseState(nullptr, nullptr);
  event.motion.x = clientX;
  event.motion.y = clientY;
  // SDL_PushEvent gives 1 only when the event was queued; an event dropped by a filter gives 0 and
  // is reported as false.
  return SDL_PushEvent(&event) == 1;
}

}  // namespace engine::platform
