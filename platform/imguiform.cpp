/*
 * Runs a form modally and copies the user's edits back into it. Texts and check states are first
 * copied into storage ImGui can write to, the draw lambda works on that storage in each frame, and
 * the values return to the fields after the loop. A button press or the window's closing sets
 * closed, which ends the loop; the result stays 0 unless a button set it.
 */
#include "platform/imguiform.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/imguihost.h"
#include "platform/inputsynth.h"

namespace engine::platform {

// One hook for the whole process, made at the first call; callers set or clear it through the
// returned reference.
std::function<void(TImGuiHost& host, int32_t frame, const TFormLayout& form)>& ImGuiFormFrameHook() {
  static std::function<void(TImGuiHost&, int32_t, const TFormLayout&)> hook;
  return hook;
}

int32_t RunImGuiForm(TFormLayout& form) {
  auto& hook = ImGuiFormFrameHook();
  if (!hook && !TImGuiHost::ReachesUser()) return 0;
  TWindowOptions options;
  options.Caption = form.Caption;
  options.Width = std::max(form.ClientWidth, 1);
  options.Height = std::max(form.ClientHeight, 1);
  options.Visible = false;
  options.Resizable = false;
  std::unique_ptr<TImGuiHost> host = TImGuiHost::Create(options);
  if (!host) return 0;

  // Text buffers of the edit and combo fields, check states of the boxes.
  std::vector<std::vector<char>> buffers(form.Fields.size());
  // A plain bool array because Checkbox needs a bool pointer, which std::vector<bool> cannot give.
  // The extra element keeps it from being empty for a form without fields.
  std::unique_ptr<bool[]> checked(new bool[form.Fields.size() + 1]());
  for (size_t i = 0; i < form.Fields.size(); ++i) {
    const TFormField& f = form.Fields[i];
    // A text of 10 characters gets 266 bytes: room for 255 more and the terminating zero.
    buffers[i].assign(std::max<size_t>(256, f.Text.size() + 256), '\0');
    std::copy(f.Text.begin(), f.Text.end(), buffers[i].begin());
    checked[i] = f.Checked;
  }

  int32_t result = 0;
  bool closed = false;
  // Buttons are numbered from 1 here, as in the result. A hidden button cannot be pressed, so its
  // key does nothing either.
  auto press = [&](int32_t button) {
    if (!form.Buttons[button - 1].Visible) return;
    result = button;
    closed = true;
  };
  auto draw = [&] {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    const bool open = ImGui::Begin(
        "##form", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    // Taken back right after Begin, so the zero padding holds for the form's window and not for
    // the combo lists opened inside it.
    ImGui::PopStyleVar();
    if (open) {
      for (size_t i = 0; i < form.Fields.size(); ++i) {
        const TFormField& f = form.Fields[i];
        // Built from the field's index, so fields with equal captions or none keep separate ImGui
        // state.
        const std::string id = "##field" + std::to_string(i);
        ImGui::SetCursorPos(ImVec2(float(f.Left), float(f.Top)));
        switch (f.Kind) {
          case TFormField::Label:
            ImGui::TextUnformatted(f.Text.c_str());
            break;
          case TFormField::Edit:
            ImGui::SetNextItemWidth(float(f.Width));
            ImGui::InputText(id.c_str(), buffers[i].data(), buffers[i].size());
            break;
          case TFormField::Combo: {
            // Leaves room for the arrow button at the right: a width of 100 gives a text box of
            // 79.
            ImGui::SetNextItemWidth(float(std::max(f.Width - kFormEditHeight, 1)));
            ImGui::InputText(id.c_str(), buffers[i].data(), buffers[i].size());
            ImGui::SameLine(0, 0);
            const std::string popup = "##list" + std::to_string(i);
            if (ImGui::ArrowButton((popup + "button").c_str(), ImGuiDir_Down)) ImGui::OpenPopup(popup.c_str());
            if (ImGui::BeginPopup(popup.c_str())) {
              for (const std::string& item : f.Items)
                if (ImGui::Selectable(item.c_str())) {
                  // Cleared first, or a shorter item would keep the old text's end: XL over Large
                  // would read XLrge.
                  std::fill(buffers[i].begin(), buffers[i].end(), '\0');
                  // An item longer than the buffer is cut, leaving the last byte as the
                  // terminating zero.
                  std::copy_n(item.begin(), std::min(item.size(), buffers[i].size() - 1), buffers[i].begin());
                }
              ImGui::EndPopup();
            }
            break;
          }
          case TFormField::Check:
            ImGui::Checkbox((f.Text + id).c_str(), &checked[i]);
            break;
        }
      }
      for (int32_t b = 0; b < 2; ++b) {
        const TFormButton& button = form.Buttons[b];
        if (!button.Visible) continue;
        ImGui::SetCursorPos(ImVec2(float(button.Left), float(button.Top)));
        if (ImGui::Button((button.Caption + "##button" + std::to_string(b)).c_str(),
                          ImVec2(kFormButtonWidth, kFormButtonHeight)))
          press(b + 1);
      }
      // While a text field is being edited, Return belongs to that field and does not press the
      // first button.
      if (!ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) press(1);
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) press(2);
    }
    ImGui::End();
  };

  // Declared after host, so it is destroyed before the window it refers to.
  TSynthesizedInputTarget target(host->Window());
  host->Window().OnCloseQuery = [&](bool& canClose) {
    canClose = true;
    closed = true;
  };
  host->Window().Show();
  for (int32_t frame = 0; !closed; ++frame) {
    if (hook) hook(*host, frame, form);
    EventLoop().ProcessMessages();
    // A stop signal or the window system's quit ends the form unanswered.
    if (EventLoop().Terminated() || closed) break;
    if (!host->Frame(draw)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The handler refers to closed, a local of this call, so it is removed before returning.
  host->Window().OnCloseQuery = nullptr;
  host->Window().Hide();

  // Runs however the loop ended: fields carry the user's changes even when the result is 2 or 0. A
  // caller that wants to discard them must look at the result.
  for (size_t i = 0; i < form.Fields.size(); ++i) {
    form.Fields[i].Text = form.Fields[i].Kind == TFormField::Edit || form.Fields[i].Kind == TFormField::Combo
                              ? std::string(buffers[i].data())
                              : form.Fields[i].Text;
    form.Fields[i].Checked = checked[i];
  }
  return result;
}

}  // namespace engine::platform
