/*
 * Keeps one ImGui window alive across hiding and showing, and sends both the timer's ticks and
 * direct requests through the same Render. A flag held for the length of a frame refuses nested
 * frames and makes Defer queue its actions; the queue runs once the flag is down. The first Show
 * makes the host, so code that can run earlier tests for it.
 */
#include "app/scripttools/toolwindow.h"

#include <imgui.h>

#include "base/files/log.h"
#include "platform/events.h"
#include "platform/imguihost.h"
#include "platform/window.h"

namespace engine::app {

namespace {
constexpr uintptr_t kFrameTimer = 1;
constexpr uint32_t kFrameMs = 33;
}  // namespace

TToolWindow::TToolWindow(std::string caption, int32_t width, int32_t height)
    : caption_(std::move(caption)), width_(width), height_(height) {}

TToolWindow::~TToolWindow() {
  // The timer and both callbacks lead back to this object, and the host is destroyed only after
  // this body, so they are cut off first.
  if (host_) {
    platform::KillTimer(host_->Window().Handle(), kFrameTimer);
    host_->Window().OnMessage = nullptr;
    host_->Window().OnClose = nullptr;
  }
}

bool TToolWindow::Show() {
  if (!host_) {
    if (failed_) return false;
    platform::TWindowOptions options;
    options.Caption = caption_;
    options.Width = width_;
    options.Height = height_;
    options.Resizable = true;
    std::string error;
    host_ = platform::TImGuiHost::Create(options, &error);
    if (!host_) {
      // One failed attempt is final: later calls return false without trying or logging again.
      failed_ = true;
      LogError("The window \"" + caption_ + "\" cannot be shown: " + error);
      return false;
    }
    platform::TPlatformWindow& w = host_->Window();
    w.OnMessage = [this](platform::TMessage& message) {
      if (message.Msg == platform::WM_TIMER && message.WParam == kFrameTimer) Render();
    };
    w.OnClose = [this](platform::TCloseAction& action) {
      // The window must survive its close button, since host_ is kept for the next Show.
      action = platform::TCloseAction::caNone;
      if (OnCloseButton)
        OnCloseButton();
      else
        Hide();
    };
  }
  host_->Window().SetCaption(caption_);
  host_->Window().Show();
  platform::SetTimer(host_->Window().Handle(), kFrameTimer, kFrameMs);
  return true;
}

void TToolWindow::Hide() {
  if (!host_) return;
  platform::KillTimer(host_->Window().Handle(), kFrameTimer);
  host_->Window().Hide();
}

bool TToolWindow::Visible() const { return host_ && host_->Window().Visible(); }

void TToolWindow::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (host_) host_->Window().SetCaption(caption);
}

bool TToolWindow::Render() {
  if (!Visible() || rendering_) return false;
  rendering_ = true;  // a draw that shows a modal box may process messages
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{rendering_};
  if (OnFrame) OnFrame(*host_, frames_);
  // OnFrame may have hidden the window; Done lowers the flag on this early return too.
  if (!Visible()) return false;
  // Counted before drawing: the first OnFrame gets 0, while Frames() inside the first Draw gives
  // 1.
  ++frames_;
  const bool drawn = host_->Frame([this] {
    if (Draw) Draw();
  });
  // Lowered before the actions run, so that a modal box opened by one still gets this window's
  // timer frames.
  rendering_ = false;
  RunDeferred();
  return drawn;
}

void TToolWindow::Defer(std::function<void()> action) {
  if (!action) return;
  deferred_.push_back(std::move(action));
  if (!rendering_) RunDeferred();
}

void TToolWindow::RunDeferred() {
  // An action may defer more, or free nothing of ours: take the list first.
  while (!deferred_.empty()) {
    std::vector<std::function<void()>> actions;
    actions.swap(deferred_);
    for (auto& action : actions) action();
  }
}

void DrawToolForm(const char* id, const std::function<void()>& contents) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  contents();
  ImGui::End();
}

}  // namespace engine::app
