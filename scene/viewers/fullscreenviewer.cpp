// The full-screen viewer. See fullscreenviewer.h.
#include "scene/viewers/fullscreenviewer.h"

#include "base/files/log.h"
#include "core/exception.h"
#include "platform/gl_context.h"
#include "scene/tree/scene.h"
#include "scene/viewers/videomodes.h"

namespace engine {

namespace {

// The mode the display shows in now: the entry this process set, else the
// desktop's own.
platform::TDisplayMode ModeInForce() {
  int32_t current = CurrentVideoMode();
  // Index 0 counts as no entry, as in FindModeOrRaise, so it falls through to the desktop's mode
  // along with indices outside the list.
  if (current > 0 && current < VideoModeCount()) {
    const TVideoMode& m = VideoModes()[size_t(current)];
    return {m.Width, m.Height, m.ColorDepth, m.MaxFrequency};
  }
  return DesktopVideoMode();
}

// Turns the 0 that means no match into an exception, so callers always go on with a usable index.
int32_t FindModeOrRaise(int32_t width, int32_t height, int32_t bits) {
  int32_t index = FindVideoMode(width, height, bits, 0);
  if (index == 0) throw Exception("Unsupported video mode");
  return index;
}

}  // namespace

int32_t ScreenDepthBits(TKRTScreenDepth depth) {
  switch (depth) {
    case TKRTScreenDepth::sd8bits:
      return 8;
    case TKRTScreenDepth::sd16bits:
      return 16;
    case TKRTScreenDepth::sd24bits:
      return 24;
    case TKRTScreenDepth::sd32bits:
      break;
  }
  return 32;
}

TKRTFullScreenViewer::TKRTFullScreenViewer(TComponent* owner) : TKRTNonVisualViewer(owner) {
  SetWidth(800);
  SetHeight(600);
  // VSync is read each time the handler runs, so a new value takes effect without switching the
  // viewer off and on.
  Buffer().OnFrameStart = [this](TObject*) { ApplyVSync(Buffer(), VSync); };
}

TKRTFullScreenViewer::~TKRTFullScreenViewer() {
  // Rendering is barred first, so a paint that arrives during the teardown draws nothing.
  // SetForm(nullptr) still matters after SwitchOff: a close through the form leaves its handlers
  // wired, and they capture this object.
  NoRender = true;
  SwitchOff();
  SetForm(nullptr);
  Buffer().OnFrameStart = nullptr;
}

void TKRTFullScreenViewer::SetForm(platform::TPlatformWindow* form) {
  if (form == form_) return;
  // The context lives on the form's window: it goes with the old form.
  SwitchOff();
  // Works on form_, so it has to run before the new form is stored.
  UnwireFormEvents();
  form_ = form;
}

void TKRTFullScreenViewer::SetActive(bool on) {
  if (on == active_) return;
  if (on)
    SwitchOn();
  else
    SwitchOff();
}

void TKRTFullScreenViewer::SetScreenDepth(TKRTScreenDepth value) {
  if (value == screenDepth_) return;
  screenDepth_ = value;
  // Acts only while the viewer is on and unlocked; otherwise the stored depth waits for SwitchOn
  // or the last unlock.
  ReapplyMode();
}

void TKRTFullScreenViewer::SetStayOnTop(bool value) {
  if (value == stayOnTop_) return;
  stayOnTop_ = value;
  ReapplyMode();
}

// Without a form this returns quietly and the viewer stays off. active_ is set only at the end, so
// a ReapplyMode reached in the meantime does nothing.
void TKRTFullScreenViewer::SwitchOn() {
  if (!form_ || active_) return;
  int32_t bits = ScreenDepthBits(screenDepth_);
  // Checked before anything changes, so that a refused size leaves the
  // viewer and its form as they were.
  int32_t index = FindModeOrRaise(Width(), Height(), bits);
  form_->SetClientSize(Width(), Height());
  WireFormEvents();
  platform::TDisplayMode inForce = ModeInForce();
  // Leaves the display alone when it already matches: 1920 x 1080 at 32 bits wanted on such a
  // desktop needs no switch, while 800 x 600 does.
  if (inForce.Width != Width() || inForce.Height != Height() || inForce.BitsPerPixel != bits) SwitchResolution(index);
  form_->Show();
  Buffer().SetViewportSize(Width(), Height());
  window_ = form_->OpenGLWindow();
  // A form without an OpenGL window of its own gets an attachment, which attached_ owns; window_
  // only points to whichever is in use.
  if (!window_) {
    attached_ = platform::GLWindow::Attach(*form_);
    window_ = attached_.get();
  }
  try {
    // The context first: making it may remake the form's window for its
    // pixel format, and the remade window would not be full screen.
    Buffer().CreateRenderingContext(window_, false, 1);
  } catch (...) {
    // SwitchOff returns at once unless the viewer is active, so the flag is raised to make it undo
    // the wiring, the attachment and any change of resolution.
    active_ = true;
    SwitchOff();
    throw;
  }
  form_->SetFullScreen(true);
  active_ = true;
}

// The context goes before the window it was made on, and window_ is cleared before the attachment
// it may point to is freed. A failure to destroy the context is logged rather than passed on, so
// the form and the desktop's mode are still restored.
void TKRTFullScreenViewer::SwitchOff(bool unwire) {
  if (!active_) return;
  try {
    Buffer().DestroyRenderingContext();
  } catch (...) {
    LogError("The full-screen viewer's rendering context could not be destroyed");
  }
  window_ = nullptr;
  attached_.reset();
  if (form_) {
    if (unwire) UnwireFormEvents();
    form_->SetFullScreen(false);
  }
  if (switchedResolution_) RestoreDefaultMode();
  active_ = false;
}

// A failure does not raise and leaves the flag as it was. If an earlier switch succeeded, the flag
// stays true and SwitchOff still restores the desktop.
void TKRTFullScreenViewer::SwitchResolution(int32_t index) {
  if (SetFullScreenMode(index, RefreshRate))
    switchedResolution_ = true;
  else
    LogErrorFmt("Display mode %d could not be set; the current mode stays", index);
}

// The common end of depth changes, structural buffer changes and the last unlock. It raises when
// no mode fits, before the display is touched.
void TKRTFullScreenViewer::ReapplyMode() {
  if (!active_ || lockCount_ != 0) return;
  int32_t bits = ScreenDepthBits(screenDepth_);
  int32_t index = FindModeOrRaise(Width(), Height(), bits);
  platform::TDisplayMode inForce = ModeInForce();
  if (inForce.Width == Width() && inForce.Height == Height() && inForce.BitsPerPixel == bits) return;
  SwitchResolution(index);
  if (form_) form_->SetClientSize(Width(), Height());
  Buffer().SetViewportSize(Width(), Height());
}

void TKRTFullScreenViewer::UseCurrentResolution() {
  // Holds ReapplyMode back until width, height and depth have all changed; otherwise a mix of old
  // and new values could be looked up as a mode.
  LockScreenMode();
  platform::TDisplayMode desktop = DesktopVideoMode();
  SetWidth(desktop.Width);
  SetHeight(desktop.Height);
  switch (desktop.BitsPerPixel) {
    case 8:
      screenDepth_ = TKRTScreenDepth::sd8bits;
      break;
    case 16:
      screenDepth_ = TKRTScreenDepth::sd16bits;
      break;
    case 24:
      screenDepth_ = TKRTScreenDepth::sd24bits;
      break;
    // Any other depth counts as 32 bits, so a desktop reporting 30 gets sd32bits.
    default:
      screenDepth_ = TKRTScreenDepth::sd32bits;
  }
  if (active_ && form_) form_->Show();
  UnlockScreenMode();
}

// Locks nest: after two locks the first unlock only lowers the count to 1, and the second applies
// the mode. Surplus unlocks are ignored.
void TKRTFullScreenViewer::UnlockScreenMode() {
  if (lockCount_ == 0) return;
  if (--lockCount_ == 0) ReapplyMode();
}

void TKRTFullScreenViewer::ApplyScreenMode(int32_t index) {
  // Remembered even when the viewer is off or the index is outside the list; the steps after the
  // check need the viewer on, a form and a listed entry.
  screenMode_ = index;
  if (!active_ || !form_ || index < 0 || index >= VideoModeCount()) return;
  LockScreenMode();
  const TVideoMode entry = VideoModes()[size_t(index)];
  platform::TDisplayMode inForce = ModeInForce();
  if (inForce.Width != entry.Width || inForce.Height != entry.Height ||
      inForce.BitsPerPixel != ScreenDepthBits(screenDepth_))
    SwitchResolution(index);
  SetWidth(entry.Width);
  SetHeight(entry.Height);
  RefreshRate = entry.MaxFrequency;
  form_->SetClientSize(Width(), Height());
  form_->Show();
  Buffer().SetViewportSize(Width(), Height());
  UnlockScreenMode();
}

void TKRTFullScreenViewer::RestoreDefaultMode() {
  RestoreDesktopMode();
  switchedResolution_ = false;
}

void TKRTFullScreenViewer::RequestRedraw() {
  // A request made while a frame is being drawn is dropped, so changes to the buffer during
  // rendering do not set off another paint.
  if (form_ && !Buffer().Rendering) form_->Invalidate();
}

void TKRTFullScreenViewer::DoBufferChange() { RequestRedraw(); }

void TKRTFullScreenViewer::DoBufferStructuralChange() { ReapplyMode(); }

void TKRTFullScreenViewer::Render(TKRTBaseSceneObject* baseObject) {
  if (NoRender || !form_) return;
  // The context exists from switching on to switching off; without it the
  // frame is skipped.
  if (!Buffer().HasRenderingContext()) return;
  // A frame with no area, such as width 0, is skipped.
  if (Width() > 0 && Height() > 0) Buffer().Render(baseObject);
}

void TKRTFullScreenViewer::PaintForm() {
  if (OnPaint) OnPaint();
  // ManualRendering stops only the frames that paints cause; a direct call to Render still draws.
  if (active_ && !ManualRendering) Render(nullptr);
}

void TKRTFullScreenViewer::WireFormEvents() {
  wired_ = true;
  platform::TPlatformWindow& f = *form_;
  f.OnMouseDown = ForwardEvent(OnMouseDown);
  f.OnMouseUp = ForwardEvent(OnMouseUp);
  f.OnMouseMove = ForwardEvent(OnMouseMove);
  f.OnMouseWheel = ForwardEvent(OnMouseWheel);
  f.OnClick = ForwardEvent(OnClick);
  f.OnDblClick = ForwardEvent(OnDblClick);
  f.OnKeyDown = ForwardEvent(OnKeyDown);
  f.OnKeyUp = ForwardEvent(OnKeyUp);
  f.OnKeyPress = ForwardEvent(OnKeyPress);
  f.OnClose = ForwardEvent(OnClose);
  // Closing the form switches the viewer off (the desktop comes back) when
  // the close query allows it.
  f.OnCloseQuery = [this](bool& canClose) {
    // The application's handler runs first and may set canClose to false, which keeps the viewer
    // on.
    if (OnCloseQuery) OnCloseQuery(canClose);
    // This handler is running: it stays until the form is let go.
    if (canClose) SwitchOff(false);
  };
  f.OnPaint = [this] { PaintForm(); };
}

void TKRTFullScreenViewer::UnwireFormEvents() {
  // The flag makes sure that only handlers set by WireFormEvents are removed. A form that was
  // never wired keeps the handlers others gave it, such as those of the window mode.
  if (!wired_ || !form_) return;
  wired_ = false;
  platform::TPlatformWindow& f = *form_;
  f.OnMouseDown = f.OnMouseUp = nullptr;
  f.OnMouseMove = nullptr;
  f.OnMouseWheel = nullptr;
  f.OnClick = f.OnDblClick = nullptr;
  f.OnKeyDown = f.OnKeyUp = nullptr;
  f.OnKeyPress = nullptr;
  f.OnClose = nullptr;
  f.OnCloseQuery = nullptr;
  f.OnPaint = nullptr;
}

}  // namespace engine
