// A small form of labelled input fields and two buttons, drawn with Dear
// ImGui in a tool window of its own and run modally: the event loop runs
// (the engine's other windows paint, input goes only to the form) until a
// button or the window's close button ends it. The caller places every
// field and button in client pixels; the form only draws them where they
// are and hands back what the user changed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine::platform {

class TImGuiHost;

struct TFormField {
  enum TKind : uint8_t { Label, Edit, Combo, Check };
  TKind Kind = Label;
  int32_t Left = 0, Top = 0, Width = 0;
  std::string Text;                // the label's or the check box's caption; an edit's or combo's text
  std::vector<std::string> Items;  // a combo's list
  bool Checked = false;
};

struct TFormButton {
  std::string Caption;
  bool Visible = true;
  int32_t Left = 0, Top = 0;
};

struct TFormLayout {
  std::string Caption;
  int32_t ClientWidth = 0, ClientHeight = 0;
  std::vector<TFormField> Fields;
  TFormButton Buttons[2];  // Return presses the first, Escape the second
};

// The platform's default control sizes, in client pixels.
inline constexpr int32_t kFormLabelHeight = 13;
inline constexpr int32_t kFormEditHeight = 21;
inline constexpr int32_t kFormCheckHeight = 17;
inline constexpr int32_t kFormButtonWidth = 75;
inline constexpr int32_t kFormButtonHeight = 25;

// Shows the form modally: 1 or 2 for the button that closed it, 0 when the
// window was closed or the form could not be shown. Fields keep what the
// user typed, chose or ticked.
int32_t RunImGuiForm(TFormLayout& form);

// Called before every frame of a running form with its window, the frame's
// number from 0 and the form: tests act from here. Without it, a form that
// would show on no screen (the off-screen driver) answers 0 at once.
std::function<void(TImGuiHost& host, int32_t frame, const TFormLayout& form)>& ImGuiFormFrameHook();

}  // namespace engine::platform
