// The window viewer of a scene buffer (scene/tree/scene.h): TKRTSceneViewer is
// the client area of a platform window; its buffer's context lives on that
// window, and the window's paints render a frame. Also the vertical-sync
// rule that it shares with the full-screen viewer, and the event types of
// the windows viewers show in. (The windowless viewers are in scene.h.)
//
// The viewer owns its buffer; cameras and windows are only pointed to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "base/classes/classes.h"
#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "platform/window.h"

namespace engine {

namespace platform {
class GLWindow;
}

class TKRTSceneBuffer;
class TKRTBaseSceneObject;
class TKRTCamera;

enum class TVSyncMode : uint8_t { vsmSync, vsmNoSync };
ENGINE_ENUM_NAMES(TVSyncMode, 2, "vsmSync", "vsmNoSync")

// The event types of the windows a viewer shows in.
using TViewerMouseEvent =
    std::function<void(platform::TMouseButton button, platform::TShiftState shift, int32_t x, int32_t y)>;
using TViewerMouseMoveEvent = std::function<void(platform::TShiftState shift, int32_t x, int32_t y)>;
using TViewerMouseWheelEvent =
    std::function<void(platform::TShiftState shift, int32_t wheelDelta, int32_t x, int32_t y, bool& handled)>;
using TViewerKeyEvent = std::function<void(uint16_t& key, platform::TShiftState shift)>;
using TViewerKeyPressEvent = std::function<void(char& key)>;
using TViewerCloseEvent = std::function<void(platform::TCloseAction& action)>;
using TViewerCloseQueryEvent = std::function<void(bool& canClose)>;
using TViewerSimpleEvent = std::function<void()>;

// A handler that passes its arguments on to target, read at each call, so
// target may be set, changed or cleared after the handler is installed.
template <typename... Args>
std::function<void(Args...)> ForwardEvent(const std::function<void(Args...)>& target) {
  return [&target](Args... args) {
    if (target) target(std::forward<Args>(args)...);
  };
}

// Vertical sync of the buffer's context (current or not): the swap interval
// is set to 1 for vsmSync and 0 for vsmNoSync, only when it differs.
void ApplyVSync(TKRTSceneBuffer& buffer, TVSyncMode mode);

// ---------------------------------------------------------------------------
// TKRTSceneViewer

// Shows its buffer in the client area of a platform window (its parent).
// A parent made on an OpenGL window (platform/gl_context.h) takes any pixel
// format the buffer asks for; any other keeps the format it was made with.
// While the viewer has a window (a parent and visible), the buffer's context
// lives on the parent; the parent's paints render a frame, its resizes set
// the viewport, and its mouse events reach the viewer's handlers. The
// parent's handlers for these are the viewer's until it lets the window go.
class TKRTSceneViewer : public TComponent {
 public:
  ENGINE_CLASS(TKRTSceneViewer)
  explicit TKRTSceneViewer(TComponent* owner = nullptr);
  // The buffer goes before the window.
  ~TKRTSceneViewer() override;

  TKRTSceneBuffer& Buffer() const { return *buffer_; }
  void SetBuffer(const TKRTSceneBuffer& source);
  TKRTCamera* Camera() const;
  void SetCamera(TKRTCamera* camera);
  // A freed camera leaves the buffer.
  void Notification(TComponent* component, TOperation operation) override;

  // The window whose client area the viewer is (not owned). Setting it
  // recreates the viewer's window there.
  platform::TPlatformWindow* Parent() const { return parent_; }
  void SetParent(platform::TPlatformWindow* parent);
  // Shown viewers with a parent have a window.
  bool Visible() const { return visible_; }
  void Show();
  void Hide();
  bool HandleAllocated() const { return window_ != nullptr; }
  // Destroys the window (and with it the context) and makes it again.
  void RecreateWnd();

  int32_t Left = 0, Top = 0;
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The client area's size; with a window the parent's client area follows,
  // and a new window gives the parent this size.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);

  TVSyncMode VSync = TVSyncMode::vsmNoSync;
  // Field of view in degrees across the smaller of Width and Height, through
  // the camera's focal length; 0 (and setting does nothing) without a camera.
  float FieldOfView() const;
  void SetFieldOfView(float degrees);

  // The next message processing paints the viewer's window.
  void Invalidate();
  // What a paint does: renders one frame when the buffer has a created
  // context and the size is above 0.
  void Paint();

  // While suspended, a new window gets no context; resuming makes it again
  // at the current size.
  void SuspendRendering() { suspended_ = true; }
  void ResumeRendering();
  bool RenderingSuspended() const { return suspended_; }

  // The buffer's statistics.
  int32_t FrameCount() const;
  float FramesPerSecond() const;
  float LastFrameTime() const;
  void ResetPerformanceMonitor();
  void AddFrames(int32_t count);

  // The buffer's events of these names.
  void SetBeforeRender(TNotifyEvent e);
  void SetPostRender(TNotifyEvent e);
  void SetAfterRender(TNotifyEvent e);
  const TNotifyEvent& BeforeRender() const;
  const TNotifyEvent& PostRender() const;
  const TNotifyEvent& AfterRender() const;

  // The parent's paint calls OnPaint, then draws the frame; its resize sets
  // the viewport, then calls OnResize with the new size.
  TViewerSimpleEvent OnPaint;
  std::function<void(int32_t width, int32_t height)> OnResize;

  // Input over the viewer's area (set them at any time).
  TViewerSimpleEvent OnMouseEnter, OnMouseLeave, OnClick, OnDblClick;
  TViewerMouseEvent OnMouseDown, OnMouseUp;
  TViewerMouseMoveEvent OnMouseMove;
  bool MouseInside() const { return mouseInside_; }

  // Hooks of the buffer.
  virtual void FrameStarted();
  virtual void BufferChanged();
  virtual void BufferStructureChanged();

 private:
  void CreateWnd();
  void DestroyWnd();
  void CreateContext();
  void HookParent();
  void UnhookParent();

  std::unique_ptr<TKRTSceneBuffer> buffer_;      // owned; freed before the window
  platform::TPlatformWindow* parent_ = nullptr;  // not owned
  // The parent as an OpenGL window while the viewer has a window: the one
  // the parent follows (contexts may remake it for their pixel format), or
  // an attachment to the parent (attached_, owned) that keeps its format.
  platform::GLWindow* window_ = nullptr;
  std::unique_ptr<platform::GLWindow> attached_;
  int32_t width_ = 100, height_ = 100;
  bool visible_ = true;
  bool suspended_ = false;
  bool mouseInside_ = false;
};

}  // namespace engine
