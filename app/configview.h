// The configuration dialog drawn with Dear ImGui: a tool window of the
// dialog's size showing TFormConfig (app/configdialog.h), shown modally
// at the start on a machine without "hardware.info".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/shellroles.h"

namespace engine::platform {
class TImGuiHost;
}

namespace engine::app {

class TFormConfig;
struct TConfigControl;

class TConfigDialogView : public IXConfigDialog {
 public:
  // pressApplyAfterFrames above 0: a run without a user (no screen) goes
  // on with the profile shown and "Apply/run" after that many frames.
  explicit TConfigDialogView(int32_t pressApplyAfterFrames = 0) : pressApplyAfterFrames_(pressApplyAfterFrames) {}
  // mrOk after "Apply/run"; any other close ends the start.
  platform::TModalResult ShowModal(bool showDetectInfo) override;
  // Called before each frame with the model and the window (tests push
  // input from here).
  std::function<void(TFormConfig& form, platform::TImGuiHost& host, int32_t frame)> OnFrame;

 private:
  int32_t pressApplyAfterFrames_;
};

// The value a slider shows on its track: on a track of 100 steps (a
// share of 1, the volumes) its place from the low end in per cent ("40 %"),
// on another its place in hundredths ("1.25").
std::string SliderValueText(const TConfigControl& slider);

// The bottom row of the settings step: the preset buttons and the
// automatic choice from the left margin, at most as wide as fits before
// "Apply/run" at ApplyLeft; RightEdge is where the last of them ends
// (window units, spacing: the gap between two buttons).
struct TBottomRow {
  float PresetWidth = 70, AutoWidth = 88;
  float ApplyLeft = 0, RightEdge = 0;
};
TBottomRow BottomRowLayout(const TFormConfig& form, float windowWidth, float spacing);

// Draws one frame of the dialog's contents (the ImGui context current);
// banner: the banner's texture, 0 for none.
void DrawConfigDialog(TFormConfig& form, uintptr_t banner);

}  // namespace engine::app
