// The engine's one viewer: shows the scene through exactly one of three
// viewers at a time, chosen by ViewerMode, and carries the camera, the
// input events, vertical sync, anti-aliasing and the buffer's look (fog,
// background, ambient colour, shade model, context options) from one mode
// to the next, so that the rest of the engine talks to one object whatever
// the mode.
//
//   vmNone        nothing is shown; no buffer
//   vmWindow      the window viewer, the client area of Handle
//   vmFullScreen  the full-screen viewer on Form, with display-mode changes
//   vmMemory      the memory viewer, off screen into a frame buffer object
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/maths/vectortypes.h"
#include "render/context/context.h"
#include "scene/viewers/fullscreenviewer.h"
#include "scene/viewers/viewer.h"

namespace engine {

enum TKRTTextureFilteringQuality : uint8_t;

enum class TXViewerMode : uint8_t { vmNone, vmWindow, vmFullScreen, vmMemory };
ENGINE_ENUM_NAMES(TXViewerMode, 4, "vmNone", "vmWindow", "vmFullScreen", "vmMemory")

class TXViewer : public TComponent {
 public:
  ENGINE_CLASS(TXViewer)
  // All three viewers at 800 x 600; the full-screen viewer off, the window
  // viewer hidden; vmNone.
  explicit TXViewer(TComponent* owner = nullptr);
  // vmNone first, then the viewers go.
  ~TXViewer() override;

  TKRTFullScreenViewer& FullScreenViewer() const { return *fullScreenViewer_; }
  TKRTSceneViewer& WindowViewer() const { return *windowViewer_; }
  TKRTMemoryViewer& MemoryViewer() const { return *memoryViewer_; }

  TXViewerMode ViewerMode() const { return viewerMode_; }
  // Leaves the old mode and enters the new one, keeping the buffer's fog,
  // background, ambient colour, fog switch, shade model and context options.
  void SetViewerMode(TXViewerMode mode);
  // The active viewer's buffer; nullptr in vmNone.
  TKRTSceneBuffer* Buffer() const;

  // The window used full screen, and for keys, wheel and closing in the
  // window mode (not owned).
  platform::TPlatformWindow* Form() const { return form_; }
  void SetForm(platform::TPlatformWindow* form);
  // The window the window mode shows in (not owned); reads the form in
  // vmFullScreen.
  platform::TPlatformWindow* Handle() const;
  void SetHandle(platform::TPlatformWindow* handle);

  TKRTCamera* Camera() const { return camera_; }
  // Attached to the viewer of the current mode only; a freed camera is
  // let go.
  void SetCamera(TKRTCamera* camera);
  void Notification(TComponent* component, TOperation operation) override;
  TVSyncMode VSyncMode() const { return vsyncMode_; }
  void SetVSyncMode(TVSyncMode mode);
  int32_t RefreshRate() const { return fullScreenViewer_->RefreshRate; }
  void SetRefreshRate(int32_t value) { fullScreenViewer_->RefreshRate = value; }
  bool StayOnTop() const { return fullScreenViewer_->StayOnTop(); }
  void SetStayOnTop(bool value) { fullScreenViewer_->SetStayOnTop(value); }

  // The active viewer's (nullptr in vmNone); set on the window and the
  // full-screen viewer, never on the memory viewer.
  const TNotifyEvent* BeforeRender() const;
  const TNotifyEvent* PostRender() const;
  const TNotifyEvent* AfterRender() const;
  void SetBeforeRender(const TNotifyEvent& e);
  void SetPostRender(const TNotifyEvent& e);
  void SetAfterRender(const TNotifyEvent& e);

  // The active viewer's size (0 in vmNone); setting sizes all three.
  int32_t Width() const;
  int32_t Height() const;
  void SetWidth(int32_t value);
  void SetHeight(int32_t value);
  int32_t Left() const { return windowViewer_->Left; }
  int32_t Top() const { return windowViewer_->Top; }

  // The texture filtering quality every texture uses.
  TKRTTextureFilteringQuality TextureFilteringQuality() const;
  void SetTextureFilteringQuality(TKRTTextureFilteringQuality value);
  TKRTAntiAliasing AntiAliasing() const { return antiAliasing_; }
  // Sets the active buffer's (a structural change: its context is made
  // again) when it differs.
  void SetAntiAliasing(TKRTAntiAliasing value);
  // As SetAntiAliasing, without any change notification.
  void SetDirectAntiAliasing(TKRTAntiAliasing value);

  // Input events, handed to the viewer of the mode by RewireEvents: in
  // vmFullScreen all to the full-screen viewer; in vmWindow the mouse ones
  // to the window viewer and wheel, keys and closing to Form. Changing one
  // takes effect at once; vmNone and vmMemory hand none out.
  TViewerSimpleEvent OnMouseLeave, OnMouseEnter, OnClick, OnDblClick;
  TViewerMouseEvent OnMouseDown, OnMouseUp;
  TViewerMouseMoveEvent OnMouseMove;
  TViewerMouseWheelEvent OnMouseWheel;
  TViewerKeyEvent OnKeyDown, OnKeyUp;
  TViewerKeyPressEvent OnKeyPress;
  TViewerCloseEvent OnClose;
  TViewerCloseQueryEvent OnCloseQuery;
  void RewireEvents();

  // Invalidates the active window.
  void RequestRedraw();
  // Renders one frame now; baseObject nullptr renders the whole scene.
  void Render(TKRTBaseSceneObject* baseObject = nullptr);
  void SuspendRendering() { SuspendRenderingOf(viewerMode_); }
  void ResumeRendering();
  void SuspendRenderingOf(TXViewerMode mode);

  // The active buffer's frame statistics (0 in vmNone).
  int32_t FrameCount() const;
  float LastFrameTime() const;
  float FramesPerSecond() const;
  std::string FramesPerSecondText(int32_t decimals) const;
  void ResetPerformanceMonitor();
  void AddFrames(int32_t count);

  // Whether the ray through window pixel (x, y) (y from the top) meets the
  // plane y = 0, and where. False in vmNone.
  bool ScreenToGround(int32_t x, int32_t y, TVector4f& point) const;

 private:
  void LeaveMode(TXViewerMode mode);
  void EnterMode(TXViewerMode mode);
  void ClearEvents();

  // Owned, in this order of destruction: full screen, window, memory.
  std::unique_ptr<TKRTFullScreenViewer> fullScreenViewer_;
  std::unique_ptr<TKRTSceneViewer> windowViewer_;
  std::unique_ptr<TKRTMemoryViewer> memoryViewer_;
  TXViewerMode viewerMode_ = TXViewerMode::vmNone;
  TKRTCamera* camera_ = nullptr;                 // not owned
  platform::TPlatformWindow* handle_ = nullptr;  // not owned
  platform::TPlatformWindow* form_ = nullptr;    // not owned
  TKRTAntiAliasing antiAliasing_ = TKRTAntiAliasing::aaDefault;
  TVSyncMode vsyncMode_ = TVSyncMode::vsmNoSync;
};

}  // namespace engine
