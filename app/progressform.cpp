/*
 * Draws one progress bar in a fixed-size window and keeps a single such window for the process.
 * GetProgressForm makes it on demand, SetProgress turns a fraction into a position and paints at
 * once, and the window's own OnPaint leads to the same Paint, so both ways draw from position_,
 * Min and Max. Pointers from GetProgressForm must be dropped before FreeProgressForm runs.
 */
#include "app/progressform.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "base/files/log.h"

namespace engine::app {

std::unique_ptr<TProgressForm> TProgressForm::Create(std::string* error) {
  platform::TWindowOptions options;
  options.Caption = "Progress";
  options.Width = kClientWidth;
  options.Height = kClientHeight;
  options.Visible = false;
  options.Resizable = false;
  std::unique_ptr<platform::TImGuiHost> host = platform::TImGuiHost::Create(options, error);
  if (!host) return nullptr;
  std::unique_ptr<TProgressForm> form(new TProgressForm);
  form->host_ = std::move(host);
  // The callback keeps a bare pointer. It stays good when the unique_ptr moves, as the form itself
  // stays put on the heap, and the form owns the host whose window calls it.
  form->host_->Window().OnPaint = [f = form.get()] { f->Paint(); };
  return form;
}

void TProgressForm::Show() {
  host_->Window().Show();
  Paint();
}

void TProgressForm::Hide() { host_->Window().Hide(); }
bool TProgressForm::Visible() const { return host_->Window().Visible(); }
void TProgressForm::SetCaption(const std::string& caption) { host_->Window().SetCaption(caption); }
std::string TProgressForm::Caption() const { return host_->Window().Caption(); }

void TProgressForm::SetPosition(int32_t position) {
  // Min and Max are public and may stand in either order, while std::clamp needs its bounds
  // sorted.
  position_ = std::clamp(position, std::min(Min, Max), std::max(Min, Max));
  host_->Window().Invalidate();
}

// The bar fills the client area: frame colour for the rest, the bar's
// colour up to the position.
void TProgressForm::Paint() {
  if (Render()) host_->Present();
}

bool TProgressForm::Render() {
  auto colour = [](uint32_t rgb) { return IM_COL32(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF, 255); };
  return host_->Render([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0);
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, colour(kBarColour));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, colour(kTroughColour));
    ImGui::Begin("##progress", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    float range = float(Max - Min);
    // An empty range draws an empty bar instead of dividing by zero; position 25 in 0..100 gives
    // 0.25.
    float fraction = range != 0 ? float(position_ - Min) / range : 0.0f;
    // A size of -FLT_MIN stretches the bar to the edge of the space left, and the empty text
    // replaces the percentage ImGui would print.
    ImGui::ProgressBar(fraction, ImVec2(-FLT_MIN, -FLT_MIN), "");
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
  });
}

namespace {
// Never destroyed at exit: the window's GL context and SDL window would go
// after the lists that track them are gone (FreeProgressForm frees it
// before then).
std::unique_ptr<TProgressForm>& ProgressSlot() {
  static auto* form = new std::unique_ptr<TProgressForm>;
  return *form;
}
}  // namespace

TProgressForm* GetProgressForm() {
  std::unique_ptr<TProgressForm>& form = ProgressSlot();
  if (!form) {
    std::string error;
    form = TProgressForm::Create(&error);
    // A failure leaves the slot empty, so the next call tries again.
    if (!form) LogError("The progress window cannot be made: " + error);
  }
  return form.get();
}

void FreeProgressForm() { ProgressSlot().reset(); }

void SetProgress(TProgressForm* form, double fraction) {
  if (!form) return;
  // A fraction of 0.256 with Max 100 gives 25.6 and so position 26; SetPosition clamps what lies
  // past the ends.
  form->SetPosition(int32_t(std::lround(form->Max * fraction)));
  form->Paint();
}

}  // namespace engine::app
