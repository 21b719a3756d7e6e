// Top-level windows on SDL: input and window events turned into the form
// events of window.h, and the paint cycle.
#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/exception.h"
#include "core/listsnapshot.h"
#include "platform/gl_context.h"
#include "platform/keycodes.h"
#include "platform/window_internal.h"

namespace engine::platform {

// Exactly one of own and glWindow is set by the constructors, so Sdl() has one clear source.
// Callers ask Sdl() each time and keep no SDL_Window*, because a remade OpenGL window has another
// one. The struct is listed in Windows() from Start until the destructor.
struct TPlatformWindow::Impl {
  TPlatformWindow* owner = nullptr;
  SDL_Window* own = nullptr;     // made and destroyed here
  GLWindow* glWindow = nullptr;  // or the OpenGL window followed (not owned)
  // The SDL window now: an OpenGL window may be remade for a pixel format.
  SDL_Window* Sdl() const { return glWindow ? static_cast<SDL_Window*>(glWindow->Native()) : own; }
  TWindowHandle handle = 0;
  bool mainWindow = false;
  bool enabled = true;  // false: input and close requests are dropped
  // A repaint is wanted. Several requests before the next paint fold into one, since Paint clears
  // the flag once for all of them.
  bool dirty = false;
  bool fullScreen = false;
  int windowedX = 0, windowedY = 0;  // the position before the window took the whole screen
  bool clicked = false;              // a single left press waits for its release (OnClick)
  bool minimized = false;            // minimised and not restored since
  bool focused = false;              // the last focus event was a gain
  // The border style last asked for (-1: as the window was made). Drivers
  // without borders (offscreen) ignore the request but keep the answer.
  int8_t bordered = -1, resizable = -1;
};

namespace {

// Live windows in creation order (main thread only).
std::vector<TPlatformWindow::Impl*>& Windows() {
  // The pointers are not owned: each belongs to the impl_ of its TPlatformWindow, whose destructor
  // takes it out of the list.
  static std::vector<TPlatformWindow::Impl*> windows;
  return windows;
}

// Compares the pointer without following it, so it may be asked about a window that a handler has
// just destroyed. Code that touches impl or its owner after calling a handler has to ask this
// first.
bool Alive(const TPlatformWindow::Impl* impl) {
  auto& list = Windows();
  return std::find(list.begin(), list.end(), impl) != list.end();
}

// Three passes in order of certainty: a window's present id wins over an id that some OpenGL
// window had earlier, and only id 0 falls back to the main window. An unknown id gives nullptr and
// the event is dropped.
TPlatformWindow::Impl* FindWindow(uint32_t systemId) {
  for (auto* impl : Windows())
    if (SDL_GetWindowID(impl->Sdl()) == systemId) return impl;
  // Events queued before an OpenGL window was made again carry its old id.
  for (auto* impl : Windows())
    if (impl->glWindow && impl->glWindow->HadId(systemId)) return impl;
  if (systemId == 0)  // input without a focus window goes to the main window
    for (auto* impl : Windows())
      if (impl->mainWindow) return impl;
  return nullptr;
}

// buttons is a mask of SDL_BUTTON bits, not a button number. The KMOD masks cover the left and the
// right key of each pair. ssDouble is not set here; HandleButton adds it.
TShiftState ShiftFrom(Uint16 mods, Uint32 buttons) {
  TShiftState shift = 0;
  if (mods & KMOD_SHIFT) shift |= ssShift;
  if (mods & KMOD_ALT) shift |= ssAlt;
  if (mods & KMOD_CTRL) shift |= ssCtrl;
  if (buttons & SDL_BUTTON_LMASK) shift |= ssLeft;
  if (buttons & SDL_BUTTON_RMASK) shift |= ssRight;
  if (buttons & SDL_BUTTON_MMASK) shift |= ssMiddle;
  return shift;
}

Uint32 MouseButtons() { return SDL_GetMouseState(nullptr, nullptr); }

// For other buttons the result is false and both outputs stay unset, so the caller must leave at
// once. The mask is the button's bit in SDL's mouse state: the right button, number 3, gives 1 <<
// 2 = 4.
bool ButtonOf(Uint8 sdlButton, TMouseButton& button, Uint32& mask) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      button = TMouseButton::mbLeft;
      break;
    case SDL_BUTTON_RIGHT:
      button = TMouseButton::mbRight;
      break;
    case SDL_BUTTON_MIDDLE:
      button = TMouseButton::mbMiddle;
      break;
    default:
      return false;
  }
  mask = SDL_BUTTON(sdlButton);
  return true;
}

// The character a key press types besides its text: control characters
// that text input does not deliver.
char ControlCharOf(uint16_t key, Uint16 mods) {
  switch (key) {
    case VK_RETURN:
      return 13;
    case VK_BACK:
      return 8;
    case VK_TAB:
      return 9;
    case VK_ESCAPE:
      return 27;
    default:
      break;
  }
  // Letter keys have the codes 'A' to 'Z' whatever the Shift state, so Ctrl+C gives 67 - 65 + 1 =
  // 3. With Alt held as well, no control character is made.
  if ((mods & KMOD_CTRL) && !(mods & KMOD_ALT) && key >= 'A' && key <= 'Z') return static_cast<char>(key - 'A' + 1);
  return 0;
}

void Paint(TPlatformWindow::Impl* impl) {
  // Cleared before the handler runs, so an Invalidate made while painting asks for another paint
  // instead of being lost. Nothing touches impl after OnPaint, which may destroy the window.
  impl->dirty = false;
  if (impl->owner->OnPaint) impl->owner->OnPaint();
}

// True when SDL took the wanted state. A window that takes the whole screen
// moves to the display's corner first, and goes back where it was when it
// leaves it: without a window manager the full-screen request itself moves
// nothing, and the window would keep its place, partly off the screen.
bool ApplyFullScreen(TPlatformWindow::Impl* impl, bool on) {
  SDL_Window* window = impl->Sdl();
  // Only on the way in: ApplyDisplayModeToWindows calls this again for windows already in full
  // screen, and saving then would replace the windowed position with the full-screen one.
  if (on && !impl->fullScreen) {
    SDL_GetWindowPosition(window, &impl->windowedX, &impl->windowedY);
    SDL_Rect bounds;
    // SDL gives a negative index when it cannot tell the display; the first display is used then.
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &bounds) == 0)
      SDL_SetWindowPosition(window, bounds.x, bounds.y);
  }
  SDL_DisplayMode mode;
  bool ok;
  if (!on) {
    ok = SDL_SetWindowFullscreen(impl->Sdl(), 0) == 0;
    // Without the fullScreen test, turning full screen off for a window that never had it would
    // move it to the initial 0, 0.
    if (ok && impl->fullScreen) SDL_SetWindowPosition(window, impl->windowedX, impl->windowedY);
  } else if (detail::ChosenDisplayMode(mode)) {
    // The mode has to be set first, because SDL_WINDOW_FULLSCREEN switches to the mode stored for
    // the window. If setting it fails, the switch is not tried.
    ok = SDL_SetWindowDisplayMode(impl->Sdl(), &mode) == 0 &&
         SDL_SetWindowFullscreen(impl->Sdl(), SDL_WINDOW_FULLSCREEN) == 0;
  } else {
    ok = SDL_SetWindowFullscreen(impl->Sdl(), SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
  }
  impl->fullScreen = on;
  impl->dirty = true;
  return ok;
}

void HandleWindowEvent(TPlatformWindow::Impl* impl, const SDL_WindowEvent& event) {
  TPlatformWindow& w = *impl->owner;
  switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
      impl->dirty = true;
      break;
    // SDL sends this for size changes made by the program as well as by the user. The RESIZED
    // event that comes with outside changes falls to default, so OnResize does not run twice.
    // FollowSize comes first, so the handler finds the OpenGL window already updated.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      impl->dirty = true;
      if (impl->glWindow) impl->glWindow->FollowSize();
      if (w.OnResize) w.OnResize(event.data1, event.data2);
      break;
    case SDL_WINDOWEVENT_ENTER:
      if (w.OnMouseEnter) w.OnMouseEnter();
      break;
    case SDL_WINDOWEVENT_LEAVE:
      if (w.OnMouseLeave) w.OnMouseLeave();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      impl->minimized = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      impl->minimized = false;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      impl->focused = true;
      if (w.OnActivate) w.OnActivate();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      impl->focused = false;
      if (w.OnDeactivate) w.OnDeactivate();
      break;
    case SDL_WINDOWEVENT_CLOSE:
      // The test is needed here because DispatchWindowEvent lets window events through to disabled
      // windows. A WM_CLOSE message to the handle does not pass this test.
      if (impl->enabled) w.Close();
      break;
    default:
      break;
  }
}

void HandleKey(TPlatformWindow::Impl* impl, const SDL_KeyboardEvent& event) {
  TPlatformWindow& w = *impl->owner;
  uint16_t key = ScancodeToVirtualKey(event.keysym.scancode);
  // 0 means the scancode has no virtual key; neither key handler hears of it.
  if (!key) return;
  TShiftState shift = ShiftFrom(event.keysym.mod, MouseButtons());
  if (event.type == SDL_KEYUP) {
    if (w.OnKeyUp) w.OnKeyUp(key, shift);
    return;
  }
  // Worked out before OnKeyDown, which gets key by reference: what the handler writes there does
  // not change the character typed.
  char typed = ControlCharOf(key, event.keysym.mod);
  if (w.OnKeyDown) w.OnKeyDown(key, shift);
  // Alive must come before w is used, since OnKeyDown may have destroyed the window.
  if (typed && Alive(impl) && w.OnKeyPress) w.OnKeyPress(typed);
}

// Text input arrives as UTF-8; the engine's text is 8-bit, so characters
// up to 255 are passed on and others dropped.
void HandleText(TPlatformWindow::Impl* impl, const char* text) {
  // Unsigned bytes are needed: with a signed char, lead bytes from 0xC0 up would be negative and
  // fail the comparisons below.
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  // Asked again for each character, as OnKeyPress may destroy the window in the middle of the
  // text.
  while (*p && Alive(impl)) {
    uint32_t cp = *p;
    // The lead byte tells how many bytes follow, and the mask below keeps its payload bits. For C3
    // A9, extra is 1 and C3 & 1F = 3; then (3 << 6) | 29 hex = 233, which is passed on as one
    // 8-bit character.
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    if (extra) cp &= 0x3F >> extra;
    ++p;
    for (int i = 0; i < extra; ++i) {
      // A sequence cut short is dropped by making cp 0. The byte that broke it is not consumed and
      // starts the next character; the closing zero also fails this test, so the loop cannot run
      // past the end of the text.
      if ((*p & 0xC0) != 0x80) {
        cp = 0;
        break;
      }
      cp = (cp << 6) | (*p++ & 0x3F);
    }
    // Codes below 32 and 127 are left out here; Return, Backspace, Tab, Escape and Ctrl+letter
    // reach OnKeyPress through HandleKey.
    if (cp >= 32 && cp < 256 && cp != 127 && impl->owner->OnKeyPress) {
      char c = static_cast<char>(cp);
      impl->owner->OnKeyPress(c);
    }
  }
}

void HandleButton(TPlatformWindow::Impl* impl, const SDL_MouseButtonEvent& event) {
  TPlatformWindow& w = *impl->owner;
  TMouseButton button;
  Uint32 mask;
  if (!ButtonOf(event.button, button, mask)) return;
  Uint32 buttons = MouseButtons();
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    // The polled state may not match the moment of the event, so the button is added here by force
    // and removed for a release below: a press always lists its own button, a release never does.
    TShiftState shift = ShiftFrom(SDL_GetModState(), buttons | mask);
    // SDL counts quick presses in a row, and each even one is a double press: four of them give
    // single, double, single, double. Clearing clicked keeps the release of a double press from
    // also raising OnClick. OnDblClick runs before OnMouseDown.
    if (button == TMouseButton::mbLeft && event.clicks >= 2 && event.clicks % 2 == 0) {
      impl->clicked = false;
      shift |= ssDouble;
      if (w.OnDblClick) w.OnDblClick();
    } else if (button == TMouseButton::mbLeft) {
      impl->clicked = true;
    }
    if (Alive(impl) && w.OnMouseDown) w.OnMouseDown(button, shift, event.x, event.y);
    return;
  }
  TShiftState shift = ShiftFrom(SDL_GetModState(), buttons & ~mask);
  if (button == TMouseButton::mbLeft && impl->clicked) {
    impl->clicked = false;
    // The release may lie outside the client area, and then it is no click. In a window 800 wide,
    // x = 799 still counts and x = 800 does not. OnClick runs before OnMouseUp.
    if (event.x >= 0 && event.y >= 0 && event.x < w.ClientWidth() && event.y < w.ClientHeight() && w.OnClick)
      w.OnClick();
  }
  if (Alive(impl) && w.OnMouseUp) w.OnMouseUp(button, shift, event.x, event.y);
}

}  // namespace

namespace detail {

SDL_Window* MainSdlWindow() {
  for (auto* impl : Windows())
    if (impl->mainWindow) return impl->Sdl();
  return nullptr;
}

bool EnsureVideo() {
  // The static is set on the first call only, so a failure is remembered too: later calls return
  // false without trying again.
  static bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;  // kept for the process
  return started;
}

void DispatchWindowEvent(const SDL_Event& event) {
  TPlatformWindow::Impl* impl = nullptr;
  // Window events skip this filter, so a disabled window still learns of size, focus and exposure.
  // Other event types than those listed end here.
  if (event.type != SDL_WINDOWEVENT) {
    // Input of a disabled window is dropped.
    uint32_t id = 0;
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        id = event.key.windowID;
        break;
      case SDL_TEXTINPUT:
        id = event.text.windowID;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        id = event.button.windowID;
        break;
      case SDL_MOUSEMOTION:
        id = event.motion.windowID;
        break;
      case SDL_MOUSEWHEEL:
        id = event.wheel.windowID;
        break;
      default:
        return;
    }
    // When no window is found the event goes on, and the lookup in the switch below drops it.
    if ((impl = FindWindow(id)) && !impl->enabled) return;
  }
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if ((impl = FindWindow(event.window.windowID))) HandleWindowEvent(impl, event.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if ((impl = FindWindow(event.key.windowID))) HandleKey(impl, event.key);
      break;
    case SDL_TEXTINPUT:
      if ((impl = FindWindow(event.text.windowID))) HandleText(impl, event.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if ((impl = FindWindow(event.button.windowID))) HandleButton(impl, event.button);
      break;
    case SDL_MOUSEMOTION:
      // Uses the button state stored in the motion event itself, which belongs to that moment,
      // rather than the state polled now.
      if ((impl = FindWindow(event.motion.windowID)) && impl->owner->OnMouseMove)
        impl->owner->OnMouseMove(ShiftFrom(SDL_GetModState(), event.motion.state), event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEWHEEL:
      if ((impl = FindWindow(event.wheel.windowID)) && impl->owner->OnMouseWheel) {
        // Two notches away from the user give 2 * 120 = 240. With a flipped direction SDL reports
        // the opposite sign, so it is turned back.
        int delta = event.wheel.y * WHEEL_DELTA;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
        bool handled = false;
        impl->owner->OnMouseWheel(ShiftFrom(SDL_GetModState(), MouseButtons()), delta, event.wheel.mouseX,
                                  event.wheel.mouseY, handled);
      }
      break;
    default:
      break;
  }
}

bool PaintWindows(bool onlyOne) {
  bool painted = false;
  // A paint may close a window: walk a copy.
  for (auto* impl : TListSnapshot(Windows())) {
    // Alive has to be first, because an earlier paint may have destroyed this entry of the copy. A
    // hidden window is passed over but keeps its dirty flag, so it is painted once shown.
    if (!Alive(impl) || !impl->dirty || !impl->owner->Visible()) continue;
    try {
      Paint(impl);
    } catch (const std::exception& error) {
      // One failing handler does not stop the other windows. Its dirty flag is already cleared, so
      // the paint is not repeated until something invalidates the window again, and it still
      // counts as painted.
      EventLoop().HandleException(error);
    }
    painted = true;
    if (onlyOne) break;
  }
  return painted;
}

bool CloseMainWindow() {
  for (auto* impl : Windows()) {
    if (impl->mainWindow) {
      impl->owner->Close();
      // True means that a main window was there and was asked, even if OnCloseQuery refused.
      // Returning at once also avoids walking on through a list that the handlers may have
      // changed.
      return true;
    }
  }
  return false;
}

bool ApplyDisplayModeToWindows() {
  bool ok = true;
  for (auto* impl : Windows())
    if (impl->fullScreen) ok = ApplyFullScreen(impl, true) && ok;
  return ok;
}

SDL_Window* SdlWindowOf(const TPlatformWindow& window) {
  for (auto* impl : Windows())
    if (impl->owner == &window) return impl->Sdl();
  return nullptr;
}

}  // namespace detail

TPlatformWindow::TPlatformWindow(const TWindowOptions& options) : impl_(std::make_unique<Impl>()) {
  EventLoop();
  if (!detail::EnsureVideo()) throw Exception(std::string("Video system: ") + SDL_GetError());
  // Made hidden whatever the options say; Start shows it once it is in Windows(), so that its
  // first events find their window.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (options.Resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.Borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (options.OpenGL) flags |= SDL_WINDOW_OPENGL;
  impl_->own = SDL_CreateWindow(options.Caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(options.Width, 1), std::max(options.Height, 1), flags);
  if (!impl_->own) throw Exception(std::string("Window creation failed: ") + SDL_GetError());
  Start(options.MainWindow, options.Visible);
}

TPlatformWindow::TPlatformWindow(GLWindow& glWindow, bool mainWindow) : impl_(std::make_unique<Impl>()) {
  EventLoop();
  // Must be set before Visible() below, which reaches the SDL window through it. A window that is
  // already visible is shown again by Start, and that marks it for its first paint.
  impl_->glWindow = &glWindow;
  Start(mainWindow, Visible());
}

void TPlatformWindow::Start(bool mainWindow, bool visible) {
  impl_->owner = this;
  impl_->mainWindow = mainWindow;
  Impl* impl = impl_.get();
  // The handler keeps the raw Impl pointer, which stays valid because the destructor releases the
  // handle before impl_ goes.
  impl_->handle = AllocateHWnd([impl](TMessage& message) {
    TPlatformWindow& w = *impl->owner;
    switch (message.Msg) {
      case WM_CLOSE:
        w.Close();
        break;
      case WM_PAINT:
        // A WM_PAINT message paints at once, without looking at dirty or at visibility as
        // PaintWindows does.
        Paint(impl);
        break;
      case WM_SIZE:
        // The size is packed as in Windows: width in the low 16 bits, height in the next 16. 800 x
        // 600 arrives as 600 * 65536 + 800 = 39322400. Only the handler is told; the SDL window is
        // not resized.
        if (w.OnResize)
          w.OnResize(static_cast<int32_t>(message.LParam & 0xFFFF),
                     static_cast<int32_t>((message.LParam >> 16) & 0xFFFF));
        break;
      default:
        if (w.OnMessage) w.OnMessage(message);
        break;
    }
  });
  Windows().push_back(impl);
  if (visible) Show();
}

TPlatformWindow::~TPlatformWindow() {
  auto& list = Windows();
  // Taken off the list first, so that no lookup finds the window while the rest is torn down. A
  // followed OpenGL window is left to its owner; only own is destroyed.
  list.erase(std::remove(list.begin(), list.end(), impl_.get()), list.end());
  DeallocateHWnd(impl_->handle);
  if (impl_->own) SDL_DestroyWindow(impl_->own);
}

TWindowHandle TPlatformWindow::Handle() const { return impl_->handle; }
uint32_t TPlatformWindow::SystemId() const { return SDL_GetWindowID(impl_->Sdl()); }

int32_t TPlatformWindow::ClientWidth() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->Sdl(), &w, &h);
  return w;
}

int32_t TPlatformWindow::ClientHeight() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->Sdl(), &w, &h);
  return h;
}

void TPlatformWindow::SetClientSize(int32_t width, int32_t height) {
  SDL_SetWindowSize(impl_->Sdl(), std::max(width, 1), std::max(height, 1));
  // Done at once rather than when the size event is processed, so the OpenGL window is up to date
  // when this returns.
  if (impl_->glWindow) impl_->glWindow->FollowSize();
  impl_->dirty = true;
}

void TPlatformWindow::SetCaption(const std::string& caption) { SDL_SetWindowTitle(impl_->Sdl(), caption.c_str()); }
std::string TPlatformWindow::Caption() const { return SDL_GetWindowTitle(impl_->Sdl()); }

void TPlatformWindow::Show() {
  SDL_ShowWindow(impl_->Sdl());
  impl_->dirty = true;
}

void TPlatformWindow::Hide() { SDL_HideWindow(impl_->Sdl()); }

bool TPlatformWindow::Visible() const { return (SDL_GetWindowFlags(impl_->Sdl()) & SDL_WINDOW_SHOWN) != 0; }

void TPlatformWindow::Minimize() {
  SDL_MinimizeWindow(impl_->Sdl());
  impl_->minimized = true;
}

void TPlatformWindow::Restore() {
  SDL_RestoreWindow(impl_->Sdl());
  impl_->minimized = false;
  impl_->dirty = true;
}

bool TPlatformWindow::Minimized() const { return impl_->minimized; }

bool TPlatformWindow::SetFullScreen(bool on) { return ApplyFullScreen(impl_.get(), on); }
bool TPlatformWindow::FullScreen() const { return impl_->fullScreen; }

void TPlatformWindow::SetBorderStyle(bool bordered, bool resizable) {
  SDL_SetWindowBordered(impl_->Sdl(), bordered ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(impl_->Sdl(), resizable ? SDL_TRUE : SDL_FALSE);
  impl_->bordered = bordered;
  impl_->resizable = resizable;
}

bool TPlatformWindow::Bordered() const {
  // -1 means no style was ever asked for, and only then is SDL's flag consulted. Resizable works
  // the same way.
  if (impl_->bordered >= 0) return impl_->bordered;
  return !(SDL_GetWindowFlags(impl_->Sdl()) & SDL_WINDOW_BORDERLESS);
}

bool TPlatformWindow::Resizable() const {
  if (impl_->resizable >= 0) return impl_->resizable;
  return SDL_GetWindowFlags(impl_->Sdl()) & SDL_WINDOW_RESIZABLE;
}

GLWindow* TPlatformWindow::OpenGLWindow() const { return impl_->glWindow; }
bool TPlatformWindow::MainWindow() const { return impl_->mainWindow; }
void TPlatformWindow::SetEnabled(bool enabled) { impl_->enabled = enabled; }
bool TPlatformWindow::Enabled() const { return impl_->enabled; }

TPlatformWindow* FindMainWindow() {
  for (auto* impl : Windows())
    if (impl->mainWindow) return impl->owner;
  return nullptr;
}

bool TPlatformWindow::HasInputFocus() const {
  return impl_->focused || (SDL_GetWindowFlags(impl_->Sdl()) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

TPlatformWindow* FindFocusedWindow() {
  for (auto* impl : Windows())
    if (impl->owner->HasInputFocus()) return impl->owner;
  return nullptr;
}

void TPlatformWindow::Invalidate() { impl_->dirty = true; }
bool TPlatformWindow::NeedsPaint() const { return impl_->dirty; }

void TPlatformWindow::Close() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(canClose);
  // A refusal ends it here, before OnClose is called.
  if (!canClose) return;
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(action);
  // caNone keeps even the main window open. For the main window any other action ends the event
  // loop, and the window itself is neither hidden nor minimised here.
  if (action == TCloseAction::caNone) return;
  if (impl_->mainWindow) {
    EventLoop().Terminate();
  } else if (action == TCloseAction::caMinimize) {
    Minimize();
  } else {
    Hide();
  }
}

}  // namespace engine::platform
