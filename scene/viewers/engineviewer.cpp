// The engine viewer. See engineviewer.h.
#include "scene/viewers/engineviewer.h"

#include <algorithm>

#include "base/classes/format.h"
#include "render/materials/texture.h"
#include "scene/tree/camera.h"
#include "scene/tree/fog.h"
#include "scene/tree/scene.h"

namespace engine {

namespace {

// The look of a buffer that survives a change of mode.
struct BufferLook {
  // The fields hold copied values, so the look stays as it was read while the old viewer loses its
  // context and the new one is set up. Anti-aliasing and vertical sync are absent because TXViewer
  // stores those itself and EnterMode hands them to the window and full-screen viewers.
  TVector4f fogColor;
  float fogStart, fogEnd;
  TFogDistance fogDistance;
  int32_t backgroundColor;
  TVector4f ambientColor;
  bool fogEnable;
  TKRTShadeModel shadeModel;
  TContextOptions contextOptions;

  explicit BufferLook(const TKRTSceneBuffer& b)
      : fogColor(b.FogEnvironment().FogColor().Color()),
        fogStart(b.FogEnvironment().FogStart()),
        fogEnd(b.FogEnvironment().FogEnd()),
        fogDistance(b.FogEnvironment().FogDistance()),
        backgroundColor(b.BackgroundColor()),
        ambientColor(b.AmbientColor().Color()),
        fogEnable(b.FogEnable()),
        shadeModel(b.ShadeModel()),
        contextOptions(b.ContextOptions()) {}

  // Must cover the same settings as the constructor: one that is read there but not written here
  // would be lost at a change of mode.
  void WriteTo(TKRTSceneBuffer& b) const {
    TKRTFogEnvironment& fog = b.FogEnvironment();
    fog.FogColor().SetColor(fogColor);
    fog.SetFogStart(fogStart);
    fog.SetFogEnd(fogEnd);
    fog.SetFogDistance(fogDistance);
    b.SetBackgroundColor(backgroundColor);
    b.AmbientColor().SetColor(ambientColor);
    b.SetFogEnable(fogEnable);
    b.SetShadeModel(shadeModel);
    b.SetContextOptions(contextOptions);
  }
};

}  // namespace

// All three viewers must exist before the sizes are set, because SetWidth and SetHeight touch each
// of them. The mode is still vmNone at that point, so neither call recreates the window.
TXViewer::TXViewer(TComponent* owner) : TComponent(owner) {
  fullScreenViewer_ = std::make_unique<TKRTFullScreenViewer>(this);
  fullScreenViewer_->SetActive(false);
  windowViewer_ = std::make_unique<TKRTSceneViewer>(this);
  windowViewer_->Hide();
  memoryViewer_ = std::make_unique<TKRTMemoryViewer>(this);
  SetWidth(800);
  SetHeight(600);
  SetTextureFilteringQuality(tfNone);
}

// Leaving the mode needs the viewers alive, so it comes before the resets. SetViewerMode returns
// at once when the mode is already vmNone; the explicit SetActive(false) then still switches off a
// full-screen viewer that was turned on directly through FullScreenViewer(). The viewers were made
// with this object as owner, so they are released here, before the base class destructor runs.
TXViewer::~TXViewer() {
  SetViewerMode(TXViewerMode::vmNone);
  fullScreenViewer_->SetActive(false);
  fullScreenViewer_.reset();
  windowViewer_.reset();
  memoryViewer_.reset();
}

// Follows viewerMode_ alone, so the same call gives another buffer after a change of mode. Callers
// must test for nullptr and fetch the buffer again instead of keeping the pointer across
// SetViewerMode.
TKRTSceneBuffer* TXViewer::Buffer() const {
  switch (viewerMode_) {
    case TXViewerMode::vmWindow:
      return &windowViewer_->Buffer();
    case TXViewerMode::vmFullScreen:
      return &fullScreenViewer_->Buffer();
    case TXViewerMode::vmMemory:
      return &memoryViewer_->Buffer();
    case TXViewerMode::vmNone:
      break;
  }
  return nullptr;
}

// The order matters. The look is read first, while Buffer() still means the old viewer. The old
// mode is left before the events are rewired, because switching the full-screen viewer off clears
// the form's handlers and would wipe the ones the window mode puts there. The new mode is stored
// before RewireEvents, which reads it. The look is written last, to the new buffer. From vmWindow
// to vmFullScreen, fog and background move across; coming from vmNone there is no look, so the
// entered buffer keeps its own settings.
void TXViewer::SetViewerMode(TXViewerMode mode) {
  if (mode == viewerMode_) return;
  std::unique_ptr<BufferLook> look;
  if (TKRTSceneBuffer* b = Buffer()) look = std::make_unique<BufferLook>(*b);
  LeaveMode(viewerMode_);
  viewerMode_ = mode;
  RewireEvents();
  EnterMode(mode);
  if (TKRTSceneBuffer* b = Buffer(); b && look) look->WriteTo(*b);
}

// Detaches the camera from the viewer being left, while camera_ keeps it for EnterMode to attach
// to the next one. The window and memory contexts are destroyed here; the full-screen viewer
// destroys its own when it is switched off.
void TXViewer::LeaveMode(TXViewerMode mode) {
  switch (mode) {
    case TXViewerMode::vmWindow:
      windowViewer_->SetCamera(nullptr);
      windowViewer_->Hide();
      windowViewer_->Buffer().DestroyRenderingContext();
      break;
    case TXViewerMode::vmFullScreen:
      fullScreenViewer_->SetCamera(nullptr);
      fullScreenViewer_->SetActive(false);
      // Switching off already restores the desktop and clears the flag, so this acts only if the
      // flag is still set afterwards.
      if (fullScreenViewer_->SwitchedResolution()) fullScreenViewer_->RestoreDefaultMode();
      break;
    case TXViewerMode::vmMemory:
      memoryViewer_->SetCamera(nullptr);
      memoryViewer_->Buffer().DestroyRenderingContext();
      break;
    case TXViewerMode::vmNone:
      break;
  }
}

void TXViewer::EnterMode(TXViewerMode mode) {
  switch (mode) {
    case TXViewerMode::vmWindow: {
      TKRTSceneBuffer& b = windowViewer_->Buffer();
      // Set while the viewer is not yet showing, so that the context made afterwards has the
      // stored anti-aliasing. SetAntiAliasing reaches only the active buffer, which is why a value
      // chosen in another mode has to be caught up with here.
      if (b.AntiAliasing() != antiAliasing_) b.SetDirectAntiAliasing(antiAliasing_);
      windowViewer_->VSync = vsyncMode_;
      windowViewer_->SetParent(handle_);
      // The parent is set first so that the window is made again inside handle_.
      windowViewer_->RecreateWnd();
      windowViewer_->Show();
      windowViewer_->SetCamera(camera_);
      break;
    }
    case TXViewerMode::vmFullScreen: {
      TKRTSceneBuffer& b = fullScreenViewer_->Buffer();
      if (b.AntiAliasing() != antiAliasing_) b.SetDirectAntiAliasing(antiAliasing_);
      // The full-screen viewer starts out with vsmSync while vsyncMode_ starts as vsmNoSync; this
      // copy makes the stored choice win.
      fullScreenViewer_->VSync = vsyncMode_;
      fullScreenViewer_->SetForm(form_);
      fullScreenViewer_->SetCamera(camera_);
      // Must precede SetActive: switching on looks up a display mode for the viewer's size and
      // depth. Taking the desktop's values replaces any size given through SetWidth, so after
      // SetWidth(1024) a 1920 x 1080 desktop is still covered at 1920 x 1080.
      fullScreenViewer_->UseCurrentResolution();
      fullScreenViewer_->SetActive(true);
      break;
    }
    case TXViewerMode::vmMemory:
      memoryViewer_->SetCamera(camera_);
      break;
    case TXViewerMode::vmNone:
      break;
  }
}

// The handlers are cleared while form_ still names the old window, or that window would go on
// calling into this viewer. The full-screen viewer is not told here; it receives form_ when
// EnterMode next runs for vmFullScreen.
void TXViewer::SetForm(platform::TPlatformWindow* form) {
  ClearEvents();
  form_ = form;
  RewireEvents();
}

platform::TPlatformWindow* TXViewer::Handle() const {
  return viewerMode_ == TXViewerMode::vmFullScreen ? fullScreenViewer_->Form() : handle_;
}

// Outside vmWindow the handle is only stored, and EnterMode uses it when the window mode is
// entered.
void TXViewer::SetHandle(platform::TPlatformWindow* handle) {
  handle_ = handle;
  if (viewerMode_ != TXViewerMode::vmWindow) return;
  windowViewer_->SetParent(handle);
  windowViewer_->RecreateWnd();
  RewireEvents();
}

// Moves the free notification from the old camera to the new one, so that Notification can drop
// camera_ before it dangles. The camera is not owned, and nullptr simply detaches.
void TXViewer::SetCamera(TKRTCamera* camera) {
  if (camera_ && camera_ != camera) camera_->RemoveFreeNotification(this);
  camera_ = camera;
  if (camera) camera->FreeNotification(this);
  // Both are detached before the switch so that just the current mode's viewer holds the camera.
  // In vmNone it waits in camera_ until a mode is entered.
  windowViewer_->SetCamera(nullptr);
  fullScreenViewer_->SetCamera(nullptr);
  switch (viewerMode_) {
    case TXViewerMode::vmWindow:
      windowViewer_->SetCamera(camera);
      break;
    case TXViewerMode::vmFullScreen:
      fullScreenViewer_->SetCamera(camera);
      break;
    case TXViewerMode::vmMemory:
      memoryViewer_->SetCamera(camera);
      break;
    case TXViewerMode::vmNone:
      break;
  }
}

void TXViewer::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == camera_ && camera_) {
    // The buffers hear of it themselves; only the stored camera goes.
    camera_ = nullptr;
  }
}

void TXViewer::SetVSyncMode(TVSyncMode mode) {
  vsyncMode_ = mode;
  windowViewer_->VSync = mode;
  fullScreenViewer_->VSync = mode;
}

// The pointer leads into the active viewer's buffer, so it is good only while that viewer lives,
// and after a change of mode it no longer describes the active one.
const TNotifyEvent* TXViewer::BeforeRender() const {
  TKRTSceneBuffer* b = Buffer();
  return b ? &b->BeforeRender : nullptr;
}
const TNotifyEvent* TXViewer::PostRender() const {
  TKRTSceneBuffer* b = Buffer();
  return b ? &b->PostRender : nullptr;
}
const TNotifyEvent* TXViewer::AfterRender() const {
  TKRTSceneBuffer* b = Buffer();
  return b ? &b->AfterRender : nullptr;
}
// Writes to both viewers whatever the mode, so the handler is already in place when the mode
// changes between them. SetPostRender and SetAfterRender work the same way.
void TXViewer::SetBeforeRender(const TNotifyEvent& e) {
  windowViewer_->SetBeforeRender(e);
  fullScreenViewer_->Buffer().BeforeRender = e;
}
void TXViewer::SetPostRender(const TNotifyEvent& e) {
  windowViewer_->SetPostRender(e);
  fullScreenViewer_->Buffer().PostRender = e;
}
void TXViewer::SetAfterRender(const TNotifyEvent& e) {
  windowViewer_->SetAfterRender(e);
  fullScreenViewer_->Buffer().AfterRender = e;
}

int32_t TXViewer::Width() const {
  switch (viewerMode_) {
    case TXViewerMode::vmWindow:
      return windowViewer_->Width();
    case TXViewerMode::vmFullScreen:
      return fullScreenViewer_->Width();
    case TXViewerMode::vmMemory:
      return memoryViewer_->Width();
    case TXViewerMode::vmNone:
      break;
  }
  return 0;
}

int32_t TXViewer::Height() const {
  switch (viewerMode_) {
    case TXViewerMode::vmWindow:
      return windowViewer_->Height();
    case TXViewerMode::vmFullScreen:
      return fullScreenViewer_->Height();
    case TXViewerMode::vmMemory:
      return memoryViewer_->Height();
    case TXViewerMode::vmNone:
      break;
  }
  return 0;
}

// Sizes the inactive viewers too, so a later change of mode finds the value there. The window
// keeps its position and height, and is recreated only in vmWindow, since EnterMode recreates it
// anyway.
void TXViewer::SetWidth(int32_t value) {
  fullScreenViewer_->SetWidth(value);
  windowViewer_->SetBounds(windowViewer_->Left, windowViewer_->Top, value, windowViewer_->Height());
  memoryViewer_->SetWidth(value);
  if (viewerMode_ == TXViewerMode::vmWindow) windowViewer_->RecreateWnd();
}

void TXViewer::SetHeight(int32_t value) {
  fullScreenViewer_->SetHeight(value);
  windowViewer_->SetBounds(windowViewer_->Left, windowViewer_->Top, windowViewer_->Width(), value);
  memoryViewer_->SetHeight(value);
  if (viewerMode_ == TXViewerMode::vmWindow) windowViewer_->RecreateWnd();
}

TKRTTextureFilteringQuality TXViewer::TextureFilteringQuality() const { return TextureFilteringQualityOverride; }

// The value lives outside this class, so all TXViewer objects share it, and constructing another
// one sets it back to tfNone.
void TXViewer::SetTextureFilteringQuality(TKRTTextureFilteringQuality value) {
  TextureFilteringQualityOverride = value;
}

// The value is stored even when no buffer is active, for EnterMode to apply later. Comparing first
// spares the active buffer a needless new context.
void TXViewer::SetAntiAliasing(TKRTAntiAliasing value) {
  if (TKRTSceneBuffer* b = Buffer(); b && b->AntiAliasing() != value) b->SetAntiAliasing(value);
  antiAliasing_ = value;
}

void TXViewer::SetDirectAntiAliasing(TKRTAntiAliasing value) {
  if (TKRTSceneBuffer* b = Buffer(); b && b->AntiAliasing() != value) b->SetDirectAntiAliasing(value);
  antiAliasing_ = value;
}

// Clears the viewers' handlers and, unless the full-screen viewer is on, the form's. RewireEvents
// starts from this clean slate so that no handler of the former mode stays behind.
void TXViewer::ClearEvents() {
  TKRTFullScreenViewer& f = *fullScreenViewer_;
  f.OnMouseDown = f.OnMouseUp = nullptr;
  f.OnMouseMove = nullptr;
  f.OnMouseWheel = nullptr;
  f.OnClick = f.OnDblClick = nullptr;
  f.OnCloseQuery = nullptr;
  f.OnClose = nullptr;
  f.OnKeyUp = f.OnKeyDown = nullptr;
  f.OnKeyPress = nullptr;
  TKRTSceneViewer& w = *windowViewer_;
  w.OnMouseLeave = w.OnMouseEnter = w.OnClick = w.OnDblClick = nullptr;
  w.OnMouseDown = w.OnMouseUp = nullptr;
  w.OnMouseMove = nullptr;
  // The full-screen viewer hands the form its own handlers while it is on.
  if (form_ && !fullScreenViewer_->Active()) {
    form_->OnMouseWheel = nullptr;
    form_->OnCloseQuery = nullptr;
    form_->OnClose = nullptr;
    form_->OnKeyUp = form_->OnKeyDown = nullptr;
    form_->OnKeyPress = nullptr;
  }
}

// Can be called repeatedly, since it clears before it wires. In vmFullScreen the form is not
// touched: the full-screen viewer wires it when switching on and passes its events through the
// handlers set here. In vmWindow the form may be missing, and then wheel, key and closing events
// go nowhere.
void TXViewer::RewireEvents() {
  ClearEvents();
  if (viewerMode_ == TXViewerMode::vmFullScreen) {
    TKRTFullScreenViewer& f = *fullScreenViewer_;
    f.OnMouseDown = ForwardEvent(OnMouseDown);
    f.OnMouseUp = ForwardEvent(OnMouseUp);
    f.OnMouseMove = ForwardEvent(OnMouseMove);
    f.OnMouseWheel = ForwardEvent(OnMouseWheel);
    f.OnClick = ForwardEvent(OnClick);
    f.OnDblClick = ForwardEvent(OnDblClick);
    f.OnCloseQuery = ForwardEvent(OnCloseQuery);
    f.OnClose = ForwardEvent(OnClose);
    f.OnKeyUp = ForwardEvent(OnKeyUp);
    f.OnKeyDown = ForwardEvent(OnKeyDown);
    f.OnKeyPress = ForwardEvent(OnKeyPress);
  } else if (viewerMode_ == TXViewerMode::vmWindow) {
    TKRTSceneViewer& w = *windowViewer_;
    w.OnMouseLeave = ForwardEvent(OnMouseLeave);
    w.OnMouseEnter = ForwardEvent(OnMouseEnter);
    w.OnClick = ForwardEvent(OnClick);
    w.OnDblClick = ForwardEvent(OnDblClick);
    w.OnMouseDown = ForwardEvent(OnMouseDown);
    w.OnMouseMove = ForwardEvent(OnMouseMove);
    w.OnMouseUp = ForwardEvent(OnMouseUp);
    if (form_) {
      form_->OnMouseWheel = ForwardEvent(OnMouseWheel);
      form_->OnCloseQuery = ForwardEvent(OnCloseQuery);
      form_->OnClose = ForwardEvent(OnClose);
      form_->OnKeyUp = ForwardEvent(OnKeyUp);
      form_->OnKeyDown = ForwardEvent(OnKeyDown);
      form_->OnKeyPress = ForwardEvent(OnKeyPress);
    }
  }
}

// Does nothing in vmNone and vmMemory, which have no window to invalidate; there a frame has to be
// asked for with Render.
void TXViewer::RequestRedraw() {
  if (viewerMode_ == TXViewerMode::vmWindow)
    windowViewer_->Invalidate();
  else if (viewerMode_ == TXViewerMode::vmFullScreen)
    fullScreenViewer_->RequestRedraw();
}

void TXViewer::Render(TKRTBaseSceneObject* baseObject) {
  switch (viewerMode_) {
    case TXViewerMode::vmWindow:
      windowViewer_->Buffer().Render(baseObject);
      break;
    case TXViewerMode::vmFullScreen:
      // Goes through the viewer rather than its buffer, because the viewer skips the frame when
      // NoRender is set or when it has no form or context.
      fullScreenViewer_->Render(baseObject);
      break;
    case TXViewerMode::vmMemory:
      memoryViewer_->Render(baseObject);
      break;
    case TXViewerMode::vmNone:
      break;
  }
}

void TXViewer::SuspendRenderingOf(TXViewerMode mode) {
  switch (mode) {
    case TXViewerMode::vmWindow:
      windowViewer_->SuspendRendering();
      break;
    case TXViewerMode::vmFullScreen:
      // The lock is a count that holds back display-mode changes, so each suspend needs its own
      // resume.
      fullScreenViewer_->LockScreenMode();
      break;
    case TXViewerMode::vmMemory:
      memoryViewer_->Buffer().BeginUpdate();
      break;
    case TXViewerMode::vmNone:
      break;
  }
}

// Works on the current mode, not on the one last passed to SuspendRenderingOf. The suspended mode
// must therefore be current when this runs, or the resume goes to a different viewer.
void TXViewer::ResumeRendering() {
  switch (viewerMode_) {
    case TXViewerMode::vmWindow:
      windowViewer_->ResumeRendering();
      break;
    case TXViewerMode::vmFullScreen:
      fullScreenViewer_->UnlockScreenMode();
      break;
    case TXViewerMode::vmMemory:
      memoryViewer_->Buffer().EndUpdate();
      break;
    case TXViewerMode::vmNone:
      break;
  }
}

int32_t TXViewer::FrameCount() const {
  TKRTSceneBuffer* b = Buffer();
  return b ? b->FrameCount() : 0;
}

float TXViewer::LastFrameTime() const {
  TKRTSceneBuffer* b = Buffer();
  return b ? b->LastFrameTime() : 0;
}

float TXViewer::FramesPerSecond() const {
  TKRTSceneBuffer* b = Buffer();
  return b ? b->FramesPerSecond() : 0;
}

// Builds the printf pattern first, with the number of decimals held to 0 to 20. With decimals 1
// the pattern is "%.1f" and 59.94 gives "59.9"; decimals -3 becomes 0 and gives "60". In vmNone
// the rate is 0.
std::string TXViewer::FramesPerSecondText(int32_t decimals) const {
  std::string pattern = "%." + std::to_string(std::clamp(decimals, 0, 20)) + "f";
  return Format(pattern.c_str(), double(FramesPerSecond()));
}

void TXViewer::ResetPerformanceMonitor() {
  if (TKRTSceneBuffer* b = Buffer()) b->ResetPerformanceMonitor();
}

void TXViewer::AddFrames(int32_t count) {
  if (TKRTSceneBuffer* b = Buffer()) b->AddFrames(count);
}

bool TXViewer::ScreenToGround(int32_t x, int32_t y, TVector4f& point) const {
  TKRTSceneBuffer* b = Buffer();
  if (!b) return false;
  // Turns y from counting down from the top into counting up from the bottom: with a height of
  // 600, y = 100 becomes 500. The 0 passed along with the vector is the height of the plane.
  TVector4f screen{float(x), float(Height() - y), 0, 0};
  return b->ScreenVectorIntersectWithPlaneXZ(screen, 0, point);
}

}  // namespace engine
