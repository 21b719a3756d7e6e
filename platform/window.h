// A top-level window of the engine (the main window, the full-screen form,
// tool windows), with the input events of a form: keys in Windows
// virtual-key codes (platform/keycodes.h), mouse in client coordinates, and
// the close query / close / paint cycle. Events arrive while the event loop
// (platform/events.h) processes messages on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/events.h"

namespace engine::platform {

// Shift state of input events (combinable flags).
// clang-format off
enum : uint16_t {
  ssShift = 0x01, ssAlt = 0x02, ssCtrl = 0x04,
  ssLeft = 0x08, ssRight = 0x10, ssMiddle = 0x20,
  ssDouble = 0x40,
};
// clang-format on
using TShiftState = uint16_t;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// Mouse-wheel distance of one notch.
constexpr int WHEEL_DELTA = 120;

struct TWindowOptions {
  std::string Caption;
  int32_t Width = 800;  // client size
  int32_t Height = 600;
  bool Visible = true;
  bool Resizable = true;
  bool Borderless = false;
  bool OpenGL = true;       // can carry an OpenGL context
  bool MainWindow = false;  // closing it ends the event loop
};

class GLWindow;

class TPlatformWindow {
 public:
  explicit TPlatformWindow(const TWindowOptions& options);
  // The events of an OpenGL window (platform/gl_context.h), which stays its
  // owner's and must outlive this object. The window is followed when it is
  // remade for a pixel format (the remade window takes the visibility and
  // caption the OpenGL window was created with).
  TPlatformWindow(GLWindow& glWindow, bool mainWindow);
  ~TPlatformWindow();
  TPlatformWindow(const TPlatformWindow&) = delete;
  TPlatformWindow& operator=(const TPlatformWindow&) = delete;

  // The message target of the window: PostMessage to it reaches OnMessage
  // (WM_CLOSE closes, WM_PAINT paints, WM_SIZE goes to OnResize).
  TWindowHandle Handle() const;
  // The system's number for the window (the window id of its SDL events).
  uint32_t SystemId() const;
  // The OpenGL window followed (made with the GLWindow constructor), else
  // nullptr. Contexts made on it may remake it for their pixel format.
  GLWindow* OpenGLWindow() const;

  int32_t ClientWidth() const;
  int32_t ClientHeight() const;
  void SetClientSize(int32_t width, int32_t height);
  void SetCaption(const std::string& caption);
  std::string Caption() const;
  void Show();
  void Hide();
  bool Visible() const;
  // Minimises the window / shows it at its size again. Minimized is true
  // from a minimising (by the program or the window system) until the window
  // is restored: drivers without a desktop (offscreen) keep no such state.
  void Minimize();
  void Restore();
  bool Minimized() const;
  // Full screen in the display mode in force (platform/display.h), or at
  // the desktop's size when no mode was changed; false when the system
  // refused.
  bool SetFullScreen(bool on);
  bool FullScreen() const;
  // A border with the system buttons or none; whether the user may size
  // the window. The two getters answer the style last asked for (a window
  // system without borders ignores it).
  void SetBorderStyle(bool bordered, bool resizable);
  bool Bordered() const;
  bool Resizable() const;
  bool MainWindow() const;
  // A disabled window takes no input: keys, typed text, mouse buttons,
  // moves and wheel, and the window system's close request are dropped
  // (paints, size and focus changes still arrive). Enabled when made.
  void SetEnabled(bool enabled);
  bool Enabled() const;
  // The window has the keyboard and mouse input: the system says so, or
  // the last focus event it had was a gain (drivers without a desktop,
  // such as offscreen, give focus only through such events).
  bool HasInputFocus() const;

  // The next message processing paints the window (once, however often it
  // was invalidated).
  void Invalidate();
  bool NeedsPaint() const;
  // OnCloseQuery, then OnClose (default action caHide); closing the main
  // window ends the event loop.
  void Close();

  // Key codes are virtual-key codes; a handler may set key to 0.
  std::function<void(uint16_t& key, TShiftState shift)> OnKeyDown;
  std::function<void(uint16_t& key, TShiftState shift)> OnKeyUp;
  // Typed characters, including the control characters of Return (13),
  // Backspace (8), Tab (9), Escape (27) and Ctrl+letter (1 to 26).
  std::function<void(char& key)> OnKeyPress;
  std::function<void(TMouseButton button, TShiftState shift, int32_t x, int32_t y)> OnMouseDown;
  std::function<void(TMouseButton button, TShiftState shift, int32_t x, int32_t y)> OnMouseUp;
  std::function<void(TShiftState shift, int32_t x, int32_t y)> OnMouseMove;
  // wheelDelta: WHEEL_DELTA per notch, positive away from the user.
  std::function<void(TShiftState shift, int32_t wheelDelta, int32_t x, int32_t y, bool& handled)> OnMouseWheel;
  // Left button released over the window after a single press / a double
  // press of the left button.
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void()> OnMouseEnter;
  std::function<void()> OnMouseLeave;
  std::function<void()> OnActivate;
  std::function<void()> OnDeactivate;
  std::function<void()> OnPaint;
  std::function<void(int32_t width, int32_t height)> OnResize;
  std::function<void(bool& canClose)> OnCloseQuery;
  std::function<void(TCloseAction& action)> OnClose;
  // Messages posted or sent to Handle() other than WM_CLOSE, WM_PAINT and
  // WM_SIZE.
  TMessageHandler OnMessage;

  struct Impl;  // the SDL side, platform-internal

 private:
  void Start(bool mainWindow, bool visible);
  std::unique_ptr<Impl> impl_;
};

// The live window made as the main window; nullptr when there is none.
TPlatformWindow* FindMainWindow();
// The first live window with the input focus; nullptr when none has it.
TPlatformWindow* FindFocusedWindow();

}  // namespace engine::platform
