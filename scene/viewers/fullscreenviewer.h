// The full-screen viewer: shows its scene buffer on a platform window (the
// form) that covers the screen, switching the display to the wanted size,
// depth and refresh rate when the desktop differs, and restoring the
// desktop's mode when it is switched off. Display modes come from the
// process-wide list of scene/viewers/videomodes.h.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/tree/scene.h"
#include "scene/viewers/viewer.h"

namespace engine {

enum class TKRTScreenDepth : uint8_t { sd8bits, sd16bits, sd24bits, sd32bits };
ENGINE_ENUM_NAMES(TKRTScreenDepth, 4, "sd8bits", "sd16bits", "sd24bits", "sd32bits")
int32_t ScreenDepthBits(TKRTScreenDepth depth);

class TKRTFullScreenViewer : public TKRTNonVisualViewer {
 public:
  ENGINE_CLASS(TKRTFullScreenViewer)
  explicit TKRTFullScreenViewer(TComponent* owner = nullptr);
  // Switched off (the desktop restored), the form let go.
  ~TKRTFullScreenViewer() override;

  // The window the viewer covers the screen with (not owned). While it is
  // the viewer's, the form is borderless and its events are the viewer's.
  platform::TPlatformWindow* Form() const { return form_; }
  void SetForm(platform::TPlatformWindow* form);

  bool Active() const { return active_; }
  // Switches on (needs a form; raises "Unsupported video mode" when no
  // display mode fits) or off.
  void SetActive(bool on);

  TKRTScreenDepth ScreenDepth() const { return screenDepth_; }
  void SetScreenDepth(TKRTScreenDepth value);
  bool StayOnTop() const { return stayOnTop_; }
  void SetStayOnTop(bool value);
  int32_t ScreenMode() const { return screenMode_; }
  // True while the display runs a mode this viewer set.
  bool SwitchedResolution() const { return switchedResolution_; }
  int32_t LockCount() const { return lockCount_; }

  bool ManualRendering = false;  // paints only fire OnPaint
  bool NoRender = true;          // the application clears it when it wants frames
  TVSyncMode VSync = TVSyncMode::vsmSync;
  int32_t RefreshRate = 0;  // Hz; 0 = any
  TViewerSimpleEvent OnPaint;

  // Form events, handed to the form while the viewer is on.
  TViewerMouseEvent OnMouseDown, OnMouseUp;
  TViewerMouseMoveEvent OnMouseMove;
  TViewerMouseWheelEvent OnMouseWheel;
  TViewerSimpleEvent OnClick, OnDblClick;
  TViewerKeyEvent OnKeyDown, OnKeyUp;
  TViewerKeyPressEvent OnKeyPress;
  TViewerCloseEvent OnClose;
  TViewerCloseQueryEvent OnCloseQuery;

  // Width and Height := the desktop's, ScreenDepth := its depth; the mode is
  // applied again when the lock count is back at 0.
  void UseCurrentResolution();
  void LockScreenMode() { ++lockCount_; }
  // Never below 0; reaching 0 while on applies the mode again.
  void UnlockScreenMode();
  // Switches to display-mode entry index (when on with a form).
  void ApplyScreenMode(int32_t index);
  // The desktop's mode again; SwitchedResolution := False.
  void RestoreDefaultMode();
  void RequestRedraw();

  void DoBufferChange() override;
  // Applies the display mode again instead of destroying the context.
  void DoBufferStructuralChange() override;
  void Render(TKRTBaseSceneObject* baseObject = nullptr) override;

 private:
  void SwitchOn();
  // unwire false keeps the form's events (for a handler that is running).
  void SwitchOff(bool unwire = true);
  // Applies the display mode for Width x Height at ScreenDepth when on and
  // unlocked.
  void ReapplyMode();
  // Sets display-mode entry index; SwitchedResolution follows success.
  void SwitchResolution(int32_t index);
  void WireFormEvents();
  void UnwireFormEvents();
  void PaintForm();

  platform::TPlatformWindow* form_ = nullptr;  // not owned
  // The form as an OpenGL window while on: the one the form follows, or an
  // attachment (attached_, owned); as for the window viewer.
  platform::GLWindow* window_ = nullptr;
  std::unique_ptr<platform::GLWindow> attached_;
  TKRTScreenDepth screenDepth_ = TKRTScreenDepth::sd32bits;
  bool active_ = false;
  bool wired_ = false;  // the form's events are the viewer's
  bool switchedResolution_ = false;
  bool stayOnTop_ = false;
  int32_t lockCount_ = 0;
  int32_t screenMode_ = 0;
};

}  // namespace engine
