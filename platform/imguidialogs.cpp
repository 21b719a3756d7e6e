/*
 * Shows modal message and input boxes by running a local event loop until an answer is set.
 * ShowMessage and AskText each make a hidden host window and a draw lambda over their own locals,
 * and pass both to RunBox, which shows the window, pumps events and draws frames. The answer comes
 * back through a shared flag: press sets it from the draw lambda or the close handler, and RunBox
 * watches it by reference. Where no box can be shown, the caller gets mrNone or false.
 */
#include "platform/imguidialogs.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/gl_context.h"
#include "platform/imguihost.h"

namespace engine::platform {

namespace {

constexpr float kBoxWidth = 380;
constexpr float kButtonWidth = 80;

// Runs a box: frames until answered is true or the window closes.
void RunBox(TImGuiMessageService& service, TImGuiHost& host, const std::function<void()>& draw, const bool& answered,
            const std::function<void()>& onClose) {
  bool closed = false;
  host.Window().OnCloseQuery = [&](bool& canClose) {
    canClose = true;
    closed = true;
    onClose();
  };
  host.Window().Show();
  for (int32_t frame = 0; !answered && !closed; ++frame) {
    if (service.OnFrame) service.OnFrame(host, frame);
    EventLoop().ProcessMessages();
    // A stop signal or the window system's quit ends the box unanswered.
    if (EventLoop().Terminated()) onClose();
    // Messages may have closed the window or ended the program; no further frame is drawn then.
    if (answered || closed) break;
    // A frame that cannot be drawn would leave the user without a way to answer, so it counts as
    // closing the box.
    if (!host.Frame(draw)) {
      onClose();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The handler refers to locals of this call and must be gone before they are.
  host.Window().OnCloseQuery = nullptr;
  host.Window().Hide();
}

std::unique_ptr<TImGuiHost> MakeBox(const std::string& caption, float height) {
  TWindowOptions options;
  options.Caption = caption;
  options.Width = int32_t(kBoxWidth);
  options.Height = int32_t(height);
  options.Visible = false;
  options.Resizable = false;
  return TImGuiHost::Create(options);
}

// The full-window panel every box draws into.
bool BeginBox() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  return ImGui::Begin("##box", nullptr,
                      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
}

// Lines of text wrapped to the box.
float TextHeight(const std::string& text) {
  // An estimate of 60 characters to a line and 17 pixels a line: 130 characters with one line
  // break give 1 + 1 + 2 = 4 lines, 68 pixels.
  int lines = 1 + int(std::count(text.begin(), text.end(), '\n')) + int(text.size() / 60);
  return float(lines) * 17.0f;
}

}  // namespace

TModalResult TImGuiMessageService::ShowMessage(const TMessageRequest& request) {
  if (!OnFrame && !TImGuiHost::ReachesUser()) return TModalResult::mrNone;
  TMessageRequest r = request;
  // Guarantees at least one button, which the calls to front() below rely on.
  if (r.Buttons.empty()) r.Buttons.push_back(TModalResult::mrOk);
  std::unique_ptr<TImGuiHost> host = MakeBox(r.Caption, 60 + TextHeight(r.Text));
  if (!host) return TModalResult::mrNone;
  const bool hasCancel = std::find(r.Buttons.begin(), r.Buttons.end(), TModalResult::mrCancel) != r.Buttons.end();
  TModalResult answer = TModalResult::mrNone;
  bool answered = false;
  auto press = [&](TModalResult button) {
    answer = button;
    answered = true;
  };
  std::vector<std::string> labels;
  // The part after ## is not shown but keeps the ImGui ids apart when two buttons have the same
  // caption.
  for (size_t i = 0; i < r.Buttons.size(); ++i) labels.push_back(ButtonLabel(r, i) + "##" + std::to_string(i));
  auto draw = [&] {
    if (BeginBox()) {
      ImGui::PushTextWrapPos(kBoxWidth - 16);
      ImGui::TextUnformatted(r.Text.c_str());
      ImGui::PopTextWrapPos();
      // Centres the row: three buttons take 3 * 88 - 8 = 256 pixels and start at (380 - 256) / 2 =
      // 62.
      float row = float(r.Buttons.size()) * (kButtonWidth + 8) - 8;
      ImGui::SetCursorPos(ImVec2((kBoxWidth - row) / 2, ImGui::GetWindowHeight() - 34));
      for (size_t i = 0; i < r.Buttons.size(); ++i) {
        if (i) ImGui::SameLine(0, 8);
        if (ImGui::Button(labels[i].c_str(), ImVec2(kButtonWidth, 24))) press(r.Buttons[i]);
      }
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) press(r.Buttons.front());
      // In a box with several buttons and no Cancel, Escape does nothing.
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) && (hasCancel || r.Buttons.size() == 1))
        press(hasCancel ? TModalResult::mrCancel : r.Buttons.front());
    }
    ImGui::End();
  };
  // Closing such a box, say one with Yes and No, answers mrNone, while a single button counts as
  // pressed. An answer already given is kept.
  RunBox(*this, *host, draw, answered, [&] {
    if (!answered)
      press(hasCancel ? TModalResult::mrCancel : r.Buttons.size() == 1 ? r.Buttons.front() : TModalResult::mrNone);
  });
  return answer;
}

bool TImGuiMessageService::AskText(const std::string& caption, const std::string& prompt,
                                   const std::string& defaultText, std::string& text) {
  // Set before the first return, so the caller has the default text even when the box is not shown
  // or is cancelled.
  text = defaultText;
  if (!OnFrame && !TImGuiHost::ReachesUser()) return false;
  std::unique_ptr<TImGuiHost> host = MakeBox(caption, 96 + TextHeight(prompt));
  if (!host) return false;
  // InputText edits in place and cannot grow the buffer. A default of 1000 characters gets 1256
  // bytes; the zero fill ends the copied text.
  std::vector<char> buffer(std::max<size_t>(1024, defaultText.size() + 256), '\0');
  std::copy(defaultText.begin(), defaultText.end(), buffer.begin());
  bool answered = false, ok = false, focus = true;
  auto press = [&](bool accept) {
    ok = accept;
    answered = true;
  };
  auto draw = [&] {
    if (BeginBox()) {
      ImGui::PushTextWrapPos(kBoxWidth - 16);
      ImGui::TextUnformatted(prompt.c_str());
      ImGui::PopTextWrapPos();
      ImGui::SetNextItemWidth(-FLT_MIN);
      // Asked for in the first frame alone; repeating it would pull the keyboard back to the text
      // box each frame.
      if (focus) ImGui::SetKeyboardFocusHere();
      focus = false;
      // With this flag InputText returns true on Return, not on each edit.
      if (ImGui::InputText("##text", buffer.data(), buffer.size(), ImGuiInputTextFlags_EnterReturnsTrue)) press(true);
      ImGui::SetCursorPos(ImVec2((kBoxWidth - 2 * kButtonWidth - 8) / 2, ImGui::GetWindowHeight() - 34));
      if (ImGui::Button("OK", ImVec2(kButtonWidth, 24))) press(true);
      ImGui::SameLine(0, 8);
      if (ImGui::Button("Cancel", ImVec2(kButtonWidth, 24))) press(false);
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) press(false);
    }
    ImGui::End();
  };
  RunBox(*this, *host, draw, answered, [&] { press(false); });
  // Reads up to the terminating zero, so the unused rest of the buffer is left out.
  if (ok) text = buffer.data();
  return ok;
}

}  // namespace engine::platform
