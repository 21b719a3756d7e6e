/*
 * Plays a list of videos in a window of its own and blocks until that run ends. Play makes the
 * window and its OpenGL context, ties the player to them and runs a private message loop, in which
 * timer messages step the list and each new picture goes through Draw. The list's end and the
 * window's close request both lead to Close, which only sets closed_; the loop notices it, and
 * Play alone takes everything down. The caller's context is put back at the end.
 */
#include "app/introvideos.h"

#include <chrono>
#include <thread>

#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "platform/cursors.h"
#include "platform/desktop.h"
#include "platform/events.h"
#include "platform/gl_context.h"
#include "platform/signals.h"
#include "platform/window.h"
#include "render/context/opengl.h"

namespace engine::app {

namespace {

// SetTimer, KillTimer and the test in OnMessage must share this id, or the list would not be
// stepped or the timer not stopped.
constexpr uintptr_t kVideoTimerId = 1;

}  // namespace

TIntroVideoForm::TIntroVideoForm() : playList_(std::make_unique<TXVideoPlayList>()) {
  playList_->OnPlayListEnd = [this](TObject*) {
    // Counted before Close, which does nothing for a window already closed, so this count can
    // exceed closeCount_.
    ++listEndCount_;
    Close();
  };
}

TIntroVideoForm::~TIntroVideoForm() = default;

// Ends the modal run of a shown window; a window that is not shown (yet)
// has nothing to close.
void TIntroVideoForm::Close() {
  // The closed_ test makes repeated calls harmless: one shown window adds one to closeCount_.
  if (!modal_ || closed_) return;
  closed_ = true;
  ++closeCount_;
}

void TIntroVideoForm::Play(const std::string& listFile) {
  std::string error;
  if (!platform::GLVideoAvailable(&error)) {
    LogError("The intro videos have no window: " + error);
    return;
  }
  // Remembered before the new context exists, because creating and drawing make another one
  // current.
  platform::GLContext* previous = platform::GLContext::Current();
  platform::TWindowOptions options;
  options.Caption = "Intro";
  options.Width = std::max(ScreenWidth(), 1);
  options.Height = std::max(ScreenHeight(), 1);
  // Stays hidden until the list has started and the run's flags are set.
  options.Visible = false;
  options.Resizable = false;
  options.Borderless = true;
  options.OpenGL = true;
  window_ = std::make_unique<platform::TPlatformWindow>(options);
  glWindow_ = platform::GLWindow::Attach(*window_);
  platform::GLPixelFormat format;
  format.colorBits = 24;
  format.doubleBuffered = true;
  format.samples = 0;
  context_ = platform::GLContext::Create(*glWindow_, format, &error);
  const auto restore = [previous] {
    if (previous)
      previous->MakeCurrent();
    else
      platform::GLContext::ReleaseCurrent();
  };
  if (!context_) {
    LogError("The intro videos have no OpenGL context: " + error);
    // The OpenGL side goes before the platform window it is attached to, as in the normal teardown
    // below.
    glWindow_.reset();
    window_.reset();
    restore();
    return;
  }

  TXVideoPlayer& player = playList_->VideoPlayer();
  player.SetHandle(window_.get());
  player.SetSize(window_->ClientWidth(), window_->ClientHeight());
  window_->OnKeyPress = [this](char&) { playList_->Skip(); };
  window_->OnClick = [this] { playList_->Skip(); };
  window_->OnClose = [this](platform::TCloseAction&) { Close(); };
  window_->OnPaint = [this] { Draw(); };
  // Timer messages can queue up behind a slow frame and arrive in one batch:
  // once the window has closed, the ones still queued no longer step the
  // list, so a list that has ended ends once for this window.
  window_->OnMessage = [this](platform::TMessage& message) {
    if (message.Msg == platform::WM_TIMER && message.WParam == kVideoTimerId && !closed_) {
      TKRTProgressTimes times;
      // The nominal interval, not measured time: a tick that arrives late still counts as 55 ms.
      times.DeltaTime = kVideoTimerInterval;
      times.NewTime = 0;
      playList_->Progress(times);
    }
  };

  playList_->LoadList(listFile);
  playList_->Start();
  platform::SetTimer(window_->Handle(), kVideoTimerId, kVideoTimerInterval);

  // Shown modally: the run ends when the window closes. The pointer hides
  // over the videos.
  const bool pointerShown = platform::SystemPointerVisible();
  platform::SetCursorVisible(false);
  // Both flags are set before Show, since Close ignores calls while modal_ is false, and closed_
  // may still be true from an earlier Play.
  modal_ = true;
  closed_ = false;
  window_->Show();
  Draw();
  // A quit request (the window system's, a stop signal's) ends the run: a
  // stale one of an earlier loop does not.
  platform::TEventLoop& loop = platform::EventLoop();
  loop.ResetTerminated();
  while (!closed_ && !loop.Terminated() && platform::StopSignal() == 0) {
    loop.ProcessMessages();
    // The messages just handled may have closed the window; nothing more is drawn then.
    if (closed_) break;
    if (player.UpdatePicture()) Draw();
    // A short rest keeps the loop from taking a whole processor, yet is far shorter than the 55 ms
    // timer step.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  modal_ = false;
  // Restores the earlier state instead of simply showing the pointer, which may have been hidden
  // before.
  platform::SetCursorVisible(pointerShown);

  platform::KillTimer(window_->Handle(), kVideoTimerId);
  playList_->VideoPlayer().Close();
  // The player must let go of the window before it is destroyed below.
  playList_->VideoPlayer().SetHandle(nullptr);
  window_->Hide();
  // A texture name belongs to its context, so it is deleted only while that context is current and
  // still exists.
  if (context_->MakeCurrent() && texture_) glDeleteTextures(1, &texture_);
  texture_ = 0;
  // Zero sizes make the next Play's first picture allocate storage for its new texture.
  textureWidth_ = textureHeight_ = 0;
  context_.reset();
  glWindow_.reset();
  window_.reset();
  restore();
}

// Black, with the current picture at the player's rectangle.
void TIntroVideoForm::Draw() {
  if (!context_ || !context_->MakeCurrent()) return;
  const int32_t width = window_->ClientWidth(), height = window_->ClientHeight();
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  TXVideoPlayer& player = playList_->VideoPlayer();
  const std::vector<uint8_t>& picture = player.Picture();
  const TVideoRect rect = player.DisplayRect();
  // Four bytes a pixel are required: a 320 x 240 rectangle needs exactly 307200. On a mismatch the
  // frame stays black, as the upload would otherwise read past the picture.
  const bool drawn = !picture.empty() && rect.Width > 0 && rect.Height > 0 &&
                     picture.size() == size_t(rect.Width) * size_t(rect.Height) * 4;
  if (drawn) {
    if (!texture_) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Storage is made only when the size changes. A new texture also comes here, since its
    // recorded size is 0; it needs the filter set, because the default one expects mipmaps and
    // would leave the texture incomplete.
    if (textureWidth_ != rect.Width || textureHeight_ != rect.Height) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rect.Width, rect.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
      textureWidth_ = rect.Width;
      textureHeight_ = rect.Height;
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rect.Width, rect.Height, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    }
    // Window pixels, top-left origin; the picture's top row at the top.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is height and top is 0, so y grows downwards and one unit is one pixel.
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    const float left = float(rect.Left), top = float(rect.Top);
    const float right = left + float(rect.Width), bottom = top + float(rect.Height);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(left, top);
    glTexCoord2f(1, 0);
    glVertex2f(right, top);
    glTexCoord2f(1, 1);
    glVertex2f(right, bottom);
    glTexCoord2f(0, 1);
    glVertex2f(left, bottom);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    // Called before the swap, while the finished frame is still in the back buffer that DrawnPixel
    // reads.
    if (OnFrameDrawn) OnFrameDrawn(*this);
  }
  // Also reached without a picture, so the window then shows plain black.
  context_->SwapBuffers();
}

uint32_t TIntroVideoForm::DrawnPixel(int32_t x, int32_t y) const {
  if (!context_ || !window_) return 0;
  uint8_t rgba[4] = {};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // OpenGL counts rows from the bottom: in a window 600 high, y 0 reads row 599.
  glReadPixels(x, window_->ClientHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Alpha is dropped: red 255, green 128, blue 0 give 0xFF8000.
  return uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

}  // namespace engine::app
