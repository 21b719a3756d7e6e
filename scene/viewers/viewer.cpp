// Viewers of a scene buffer. See viewer.h.
//
#include "scene/viewers/viewer.h"

#include <algorithm>

#include "platform/gl_context.h"
#include "render/context/sdl_context.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"

namespace engine {

// ---------------------------------------------------------------------------
// vertical sync

void ApplyVSync(TKRTSceneBuffer& buffer, TVSyncMode mode) {
  // The cast gives null when the buffer has no context or one of another class, and the call then
  // does nothing.
  if (auto* context = dynamic_cast<TKRTSDLContext*>(buffer.RenderingContext()))
    context->ApplyVSync(mode == TVSyncMode::vsmSync);
}

// ---------------------------------------------------------------------------
// TKRTSceneViewer

TKRTSceneViewer::TKRTSceneViewer(TComponent* owner) : TComponent(owner) {
  buffer_ = std::make_unique<TKRTSceneBuffer>(this);
  // The handlers capture this and call virtual methods, so a derived viewer can override the
  // reactions. The destructor clears them before it tears anything down.
  buffer_->OnFrameStart = [this](TObject*) { FrameStarted(); };
  buffer_->OnChange = [this](TObject*) { BufferChanged(); };
  buffer_->OnStructuralChange = [this](TObject*) { BufferStructureChanged(); };
}

TKRTSceneViewer::~TKRTSceneViewer() {
  if (TKRTCamera* camera = buffer_->Camera()) RemoveFreeNotification(camera);
  // Cleared first so that destroying the context cannot call back into a viewer that is half gone,
  // for instance to recreate its window.
  buffer_->OnFrameStart = nullptr;
  buffer_->OnChange = nullptr;
  buffer_->OnStructuralChange = nullptr;
  buffer_->DestroyRenderingContext();
  buffer_.reset();
  // Needs window_ still set, since UnhookParent returns early without it. The attachment is freed
  // last because the context lived on it.
  UnhookParent();
  window_ = nullptr;
  attached_.reset();
}

void TKRTSceneViewer::SetBuffer(const TKRTSceneBuffer& source) { buffer_->Assign(&source); }

TKRTCamera* TKRTSceneViewer::Camera() const { return buffer_->Camera(); }

void TKRTSceneViewer::SetCamera(TKRTCamera* camera) {
  if (TKRTCamera* old = buffer_->Camera()) RemoveFreeNotification(old);
  buffer_->AttachCamera(camera);
  // Reads the camera back from the buffer, so the free notification is registered with the one it
  // really holds, and with none after a null.
  if (TKRTCamera* taken = buffer_->Camera()) FreeNotification(taken);
}

void TKRTSceneViewer::Notification(TComponent* component, TOperation operation) {
  // The test of buffer_ covers the time after the destructor has reset it.
  if (operation == TOperation::opRemove && buffer_ && component == buffer_->Camera()) buffer_->AttachCamera(nullptr);
  TComponent::Notification(component, operation);
}

void TKRTSceneViewer::SetParent(platform::TPlatformWindow* parent) {
  if (parent == parent_) return;
  // Must run while parent_ is still the old window, because that is the window whose handlers have
  // to be cleared.
  DestroyWnd();
  parent_ = parent;
  CreateWnd();
}

void TKRTSceneViewer::Show() {
  if (visible_) return;
  // Set before CreateWnd, which refuses to make a window for a hidden viewer.
  visible_ = true;
  CreateWnd();
}

void TKRTSceneViewer::Hide() {
  if (!visible_) return;
  visible_ = false;
  DestroyWnd();
}

void TKRTSceneViewer::RecreateWnd() {
  DestroyWnd();
  CreateWnd();
}

void TKRTSceneViewer::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  Left = left;
  Top = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // Without a window the size is only stored, and CreateWnd applies it to the parent later.
  if (parent_ && window_) {
    if (parent_->ClientWidth() != width_ || parent_->ClientHeight() != height_) parent_->SetClientSize(width_, height_);
    buffer_->SetViewportSize(width_, height_);
  }
}

float TKRTSceneViewer::FieldOfView() const {
  TKRTCamera* camera = Camera();
  if (!camera) return 0;
  // The smaller side is the reference: at 800 x 600 the angle is measured across 600.
  return camera->GetFieldOfView(float(std::min(width_, height_)));
}

void TKRTSceneViewer::SetFieldOfView(float degrees) {
  TKRTCamera* camera = Camera();
  if (camera) camera->SetFieldOfView(degrees, float(std::min(width_, height_)));
}

void TKRTSceneViewer::Invalidate() {
  if (parent_ && window_) parent_->Invalidate();
}

void TKRTSceneViewer::Paint() {
  if (!window_ || !buffer_->HasRenderingContext()) return;
  if (!buffer_->RenderingContext()->IsCreated() || width_ <= 0 || height_ <= 0) return;
  buffer_->Render(nullptr);
}

void TKRTSceneViewer::ResumeRendering() {
  suspended_ = false;
  // With no window there is nothing to put a context on; CreateWnd makes one later, now that
  // suspended_ is false.
  if (window_) CreateContext();
}

int32_t TKRTSceneViewer::FrameCount() const { return buffer_->FrameCount(); }
float TKRTSceneViewer::FramesPerSecond() const { return buffer_->FramesPerSecond(); }
float TKRTSceneViewer::LastFrameTime() const { return buffer_->LastFrameTime(); }
void TKRTSceneViewer::ResetPerformanceMonitor() { buffer_->ResetPerformanceMonitor(); }
void TKRTSceneViewer::AddFrames(int32_t count) { buffer_->AddFrames(count); }

void TKRTSceneViewer::SetBeforeRender(TNotifyEvent e) { buffer_->BeforeRender = std::move(e); }
void TKRTSceneViewer::SetPostRender(TNotifyEvent e) { buffer_->PostRender = std::move(e); }
void TKRTSceneViewer::SetAfterRender(TNotifyEvent e) { buffer_->AfterRender = std::move(e); }
const TNotifyEvent& TKRTSceneViewer::BeforeRender() const { return buffer_->BeforeRender; }
const TNotifyEvent& TKRTSceneViewer::PostRender() const { return buffer_->PostRender; }
const TNotifyEvent& TKRTSceneViewer::AfterRender() const { return buffer_->AfterRender; }

// Applied at each frame start, so a change to VSync takes effect with the next frame.
void TKRTSceneViewer::FrameStarted() { ApplyVSync(*buffer_, VSync); }

void TKRTSceneViewer::BufferChanged() {
  // Changes made while a frame is being rendered ask for no repaint; otherwise a frame that alters
  // the buffer would keep requesting another.
  if (!buffer_->Rendering) Invalidate();
}

void TKRTSceneViewer::BufferStructureChanged() { RecreateWnd(); }

void TKRTSceneViewer::CreateWnd() {
  if (window_ || !parent_ || !visible_) return;
  // An OpenGL window the parent already follows is borrowed; only an attachment made here is owned
  // through attached_.
  window_ = parent_->OpenGLWindow();
  if (!window_) {
    attached_ = platform::GLWindow::Attach(*parent_);
    window_ = attached_.get();
  }
  // The viewer is the parent's client area: the parent takes the viewer's
  // size (a full-screen spell on the same window may have changed it).
  if (width_ > 0 && height_ > 0 && (parent_->ClientWidth() != width_ || parent_->ClientHeight() != height_))
    parent_->SetClientSize(width_, height_);
  // Read back after the resize, so the viewer holds the size the parent really has. Handlers are
  // installed only afterwards, and the context is then created at this size.
  width_ = parent_->ClientWidth();
  height_ = parent_->ClientHeight();
  HookParent();
  if (!suspended_) CreateContext();
  parent_->Invalidate();
}

void TKRTSceneViewer::CreateContext() {
  // The viewport size is set first so that the new context starts with the current dimensions.
  buffer_->SetViewportSize(width_, height_);
  buffer_->CreateRenderingContext(window_, false, 1);
}

void TKRTSceneViewer::DestroyWnd() {
  if (!window_) return;
  // The context goes while its window still exists, and UnhookParent follows before window_ is
  // cleared because it depends on that pointer.
  buffer_->DestroyRenderingContext();
  UnhookParent();
  window_ = nullptr;
  attached_.reset();
  // With the handlers removed no leave event would reset this.
  mouseInside_ = false;
}

// Replaces the parent's handlers rather than chaining to them. The forwarded ones refer to this
// viewer's own event members, so they must be removed before the viewer is destroyed.
void TKRTSceneViewer::HookParent() {
  platform::TPlatformWindow& w = *parent_;
  w.OnPaint = [this] {
    if (OnPaint) OnPaint();
    // Paint checks the window and context again, so an OnPaint handler that hides the viewer
    // simply leads to no frame.
    Paint();
  };
  w.OnResize = [this](int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    buffer_->SetViewportSize(width, height);
    if (OnResize) OnResize(width, height);
  };
  w.OnMouseEnter = [this] {
    mouseInside_ = true;
    if (OnMouseEnter) OnMouseEnter();
  };
  w.OnMouseLeave = [this] {
    mouseInside_ = false;
    if (OnMouseLeave) OnMouseLeave();
  };
  w.OnClick = ForwardEvent(OnClick);
  w.OnDblClick = ForwardEvent(OnDblClick);
  w.OnMouseDown = ForwardEvent(OnMouseDown);
  w.OnMouseUp = ForwardEvent(OnMouseUp);
  w.OnMouseMove = ForwardEvent(OnMouseMove);
}

// Clears the same handlers that HookParent installs; one added there must be cleared here too, or
// the parent could call into a destroyed viewer.
void TKRTSceneViewer::UnhookParent() {
  if (!parent_ || !window_) return;
  platform::TPlatformWindow& w = *parent_;
  w.OnPaint = nullptr;
  w.OnResize = nullptr;
  w.OnMouseEnter = w.OnMouseLeave = w.OnClick = w.OnDblClick = nullptr;
  w.OnMouseDown = w.OnMouseUp = nullptr;
  w.OnMouseMove = nullptr;
}

}  // namespace engine
