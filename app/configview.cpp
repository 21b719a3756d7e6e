/*
 * Shows the configuration dialog in a window of its own and draws it with Dear ImGui. ShowModal
 * owns both the model (TFormConfig) and the window, and loops: handle messages, match the window
 * to the model, draw one frame. Drawing keeps no state here: each frame reads the model afresh,
 * and a click or edit goes straight back into it, so a change of step or result shows at the next
 * pass. BottomRowLayout and SliderValueText are pure calculations that the drawing code calls. The
 * loop ends on the model's mrOk, a permitted close, the event loop's termination or a failed
 * frame.
 */
#include "app/configview.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "app/configdialog.h"
#include "base/files/log.h"
#include "platform/events.h"
#include "platform/imguihost.h"
#include "render/materials/graphicformats.h"

namespace engine::app {

namespace {

constexpr float kBannerHeight = 128;
constexpr float kPanelHeight = 40;
// The preset and automatic widths are upper limits that BottomRowLayout may scale down; the
// "Apply/run" width is fixed.
constexpr float kPresetWidth = 70, kAutoWidth = 88, kApplyWidth = 96;

// The profile name's filter: the characters a folder name may not hold
// never reach the text.
int ProfileCharFilter(ImGuiInputTextCallbackData* data) {
  auto* form = static_cast<TFormConfig*>(data->UserData);
  // ImGui drops a character when the filter returns 1. Codes of 256 and above are refused before
  // the cast to char, which would otherwise cut them down to some unrelated character.
  return data->EventChar < 256 && form->EditActiveProfileKeyPress(char(data->EventChar)) ? 0 : 1;
}

// The banner picture as a texture of the dialog's window; 0 when there is
// none or it cannot be read.
uintptr_t LoadBanner(const std::string& file, platform::TImGuiHost& host) {
  if (file.empty()) return 0;
  TKRTPicture picture;
  try {
    // A false return, a picture without a graphic and an exception all end in 0, so the dialog
    // still opens, with the plain band instead.
    if (!TKRTGraphicFormats::LoadPicture(file, &picture) || !picture.Graphic()) return 0;
  } catch (const std::exception& e) {
    LogError("The configuration banner " + file + " cannot be read: " + e.what());
    return 0;
  }
  const TBitmapPixels& p = picture.Graphic()->Pixels;
  std::vector<uint8_t> bgra;
  bgra.reserve(size_t(p.Width) * size_t(p.Height) * 4);
  // Bytes per pixel: at 3 the alpha is filled in as 255, at 4 the picture's own alpha is kept.
  const size_t step = size_t(p.BitsPerPixel / 8);
  for (size_t i = 0; i + step <= p.Pixels.size(); i += step) {
    bgra.insert(bgra.end(),
                {p.Pixels[i], p.Pixels[i + 1], p.Pixels[i + 2], uint8_t(step == 4 ? p.Pixels[i + 3] : 255)});
  }
  // The texture is made only when the converted bytes match the picture's size exactly, since
  // AddTexture gets a bare pointer and no length. A 512 by 128 picture must give 262144 bytes.
  return bgra.size() == size_t(p.Width) * size_t(p.Height) * 4 ? host.AddTexture(p.Width, p.Height, bgra.data()) : 0;
}

// The banner picture across the top, else a plain band with the caption.
void DrawBanner(TFormConfig& form, uintptr_t banner) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetWindowPos();
  const ImVec2 corner(origin.x + ImGui::GetWindowWidth(), origin.y + kBannerHeight);
  if (banner) {
    // The picture is stretched to 512 by 128 whatever its own size; 512 is the model's
    // kClientWidth.
    list->AddImage(ImTextureID(banner), origin, ImVec2(origin.x + 512, corner.y));
  } else {
    list->AddRectFilled(origin, corner, IM_COL32(40, 52, 90, 255));
    list->AddText(ImGui::GetFont(), 26, ImVec2(origin.x + 16, origin.y + kBannerHeight - 44),
                  IM_COL32(240, 230, 200, 255), form.Caption.c_str());
  }
  list->AddLine(ImVec2(origin.x, origin.y + kBannerHeight),
                ImVec2(origin.x + ImGui::GetWindowWidth(), origin.y + kBannerHeight), IM_COL32(128, 128, 128, 255));
}

void DrawProfileStep(TFormConfig& form) {
  ImGui::SetCursorPos(ImVec2(16, kBannerHeight + 12));
  ImGui::TextUnformatted(form.ProfilesListTitle.c_str());
  ImGui::SetCursorPosX(16);
  if (ImGui::BeginListBox("##profiles", ImVec2(ImGui::GetWindowWidth() - 32, 220))) {
    for (int32_t i = 0; i < int32_t(form.Profiles().size()); ++i) {
      if (ImGui::Selectable(form.Profiles()[size_t(i)].c_str(), i == form.ProfileIndex(),
                            ImGuiSelectableFlags_AllowDoubleClick)) {
        // The click is passed on first, so a double click acts on a model that already knows the
        // entry.
        form.ListBoxProfilesClick(i);
        if (ImGui::IsMouseDoubleClicked(0)) form.ListBoxProfilesDblClick();
      }
    }
    ImGui::EndListBox();
  }
  ImGui::SetCursorPosX(16);
  ImGui::TextUnformatted(form.ActiveProfileTitle.c_str());
  ImGui::SetCursorPosX(16);
  ImGui::SetNextItemWidth(ImGui::GetWindowWidth() - 32);
  ImGui::InputText("##profile", &form.EditActiveProfile, ImGuiInputTextFlags_CallbackCharFilter, ProfileCharFilter,
                   &form);
  ImGui::SetCursorPos(ImVec2(ImGui::GetWindowWidth() - 112, ImGui::GetWindowHeight() - kPanelHeight + 8));
  if (ImGui::Button(form.SelectProfileText.c_str(), ImVec2(96, 24))) form.ButtonSelectProfileClick();
}

void DrawControl(TFormConfig& form, TConfigControl& c) {
  // The widgets below share labels such as "##edit" and "##list"; the control's name on the ID
  // stack keeps them apart, so names on one page have to differ.
  ImGui::PushID(c.Name.c_str());
  if (c.HasCaption) {
    const float width = ImGui::CalcTextSize(c.Caption.c_str()).x;
    // Right-justifies the caption: with CaptionLeft 10, CaptionWidth 100 and a text 60 wide it
    // starts at 50 and ends at 110.
    ImGui::SetCursorPos(ImVec2(float(c.CaptionLeft + c.CaptionWidth) - width, float(c.CaptionTop) + 3));
    ImGui::TextUnformatted(c.Caption.c_str());
  }
  ImGui::SetCursorPos(ImVec2(float(c.Left), float(c.Top)));
  ImGui::SetNextItemWidth(float(c.Width));
  switch (c.Class) {
    case TConfigControlClass::Label:
      ImGui::TextUnformatted(c.Text.c_str());
      break;
    case TConfigControlClass::BevelBox:
    case TConfigControlClass::BevelLine: {
      ImDrawList* list = ImGui::GetWindowDrawList();
      // Draw lists work in screen coordinates, so the cursor position just set is read back in
      // that form.
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Border);
      if (c.Class == TConfigControlClass::BevelLine)
        list->AddLine(at, ImVec2(at.x + float(c.Width), at.y), colour);
      else
        list->AddRect(at, ImVec2(at.x + float(c.Width), at.y + float(c.Height)), colour);
      break;
    }
    case TConfigControlClass::Button:
      if (ImGui::Button(c.Text.c_str(), ImVec2(float(c.Width), float(c.Height)))) form.ButtonClick(c);
      break;
    case TConfigControlClass::Edit:
      if (ImGui::InputText("##edit", &c.Text)) form.ItemChange();
      break;
    case TConfigControlClass::List:
    case TConfigControlClass::ScreenRes: {
      // An index outside the list, such as -1 for no choice, shows as an empty text.
      const char* shown =
          c.ItemIndex >= 0 && c.ItemIndex < int32_t(c.Items.size()) ? c.Items[size_t(c.ItemIndex)].c_str() : "";
      if (ImGui::BeginCombo("##list", shown)) {
        for (int32_t i = 0; i < int32_t(c.Items.size()); ++i)
          if (ImGui::Selectable(c.Items[size_t(i)].c_str(), i == c.ItemIndex) && i != c.ItemIndex) {
            // Reached only for a different entry; picking the current one again does not mark the
            // dialog changed.
            c.ItemIndex = i;
            form.ItemChange();
          }
        ImGui::EndCombo();
      }
      break;
    }
    case TConfigControlClass::Slider: {
      // ImGui takes the text as a format: its per cent sign doubled.
      std::string shown;
      for (char ch : SliderValueText(c)) shown += ch == '%' ? std::string("%%") : std::string(1, ch);
      if (ImGui::SliderInt("##slider", &c.Position, std::min(c.Min, c.Max), std::max(c.Min, c.Max), shown.c_str()))
        form.ItemChange();
      break;
    }
  }
  ImGui::PopID();
}

void DrawSettingsStep(TFormConfig& form) {
  ImGui::SetCursorPos(ImVec2(8, kBannerHeight + 8));
  if (ImGui::BeginTabBar("##pages")) {
    for (TConfigPage& page : form.Pages) {
      if (!page.TabVisible) continue;
      // The page name after "##" is not shown but is part of the tab's ID, so two pages with the
      // same caption stay distinct.
      if (ImGui::BeginTabItem((page.Caption + "##" + page.Name).c_str())) {
        // The controls' Left and Top count from this child's corner and scroll with it. Its height
        // leaves out the banner, the bottom panel and 40 pixels for the tab bar: 529 - 128 - 40 -
        // 40 = 321.
        ImGui::BeginChild("ScrollBox", ImVec2(0, ImGui::GetWindowHeight() - kBannerHeight - kPanelHeight - 40), false);
        for (TConfigControl& control : page.Controls) DrawControl(form, control);
        ImGui::EndChild();
        ImGui::EndTabItem();
      }
    }
    ImGui::EndTabBar();
  }
  // The bottom panel: Ultra, High, Medium, Low, automatic, then "Apply/run"
  // at the right; the others share the room left of it (narrower together
  // when their widths do not fit).
  const TBottomRow row = BottomRowLayout(form, ImGui::GetWindowWidth(), ImGui::GetStyle().ItemSpacing.x);
  ImGui::SetCursorPos(ImVec2(8, ImGui::GetWindowHeight() - kPanelHeight + 8));
  for (int32_t i = 3; i >= 0; --i) {
    if (!form.PresetVisible[i]) continue;
    if (ImGui::Button(form.PresetTexts[i].c_str(), ImVec2(row.PresetWidth, 24))) form.PresetButtonClick(i);
    ImGui::SameLine();
  }
  if (form.AutoDetectVisible && ImGui::Button(form.AutoDetectText.c_str(), ImVec2(row.AutoWidth, 24)))
    form.AutoDetect();
  ImGui::SetCursorPos(ImVec2(row.ApplyLeft, ImGui::GetWindowHeight() - kPanelHeight + 8));
  if (ImGui::Button(form.ApplyAndRunText.c_str(), ImVec2(kApplyWidth, 24))) form.ButtonApplyAndRunClick();
}

}  // namespace

// A track spanning exactly 100 shows a percentage counted from its lower end, so -50 to 50 at
// position 0 gives "50 %". Other tracks hold hundredths: position 150 gives "1.50". Min may be
// above Max.
std::string SliderValueText(const TConfigControl& slider) {
  char shown[32];
  if (std::abs(slider.Max - slider.Min) == 100)
    std::snprintf(shown, sizeof shown, "%d %%", slider.Position - std::min(slider.Min, slider.Max));
  else
    std::snprintf(shown, sizeof shown, "%.2f", double(slider.Position) / 100);
  return shown;
}

// Example with width 512, spacing 8 and all five buttons: ApplyLeft is 400, the room 352 and the
// wanted width 368, so the scale is about 0.957. Presets become 66 wide, the automatic button 84,
// and RightEdge is 388.
TBottomRow BottomRowLayout(const TFormConfig& form, float windowWidth, float spacing) {
  TBottomRow row;
  row.ApplyLeft = windowWidth - kApplyWidth - 16;
  int32_t presets = 0;
  for (int32_t i = 0; i < 4; ++i) presets += form.PresetVisible[i] ? 1 : 0;
  const int32_t buttons = presets + (form.AutoDetectVisible ? 1 : 0);
  // With no buttons only ApplyLeft is set; going on could divide by a wanted width of zero.
  if (buttons == 0) return row;
  const float wanted = kPresetWidth * float(presets) + (form.AutoDetectVisible ? kAutoWidth : 0);
  // From the left margin to a gap before "Apply/run".
  const float room = row.ApplyLeft - spacing - 8 - spacing * float(buttons - 1);
  const float scale = wanted > room ? std::max(0.f, room) / wanted : 1;
  // Rounding down keeps the scaled buttons within the room; rounding up could push the last one
  // into the gap.
  row.PresetWidth = std::floor(kPresetWidth * scale);
  row.AutoWidth = std::floor(kAutoWidth * scale);
  // Each preset brings a trailing gap; without the automatic button the last gap is taken off
  // again.
  row.RightEdge =
      8 + float(presets) * (row.PresetWidth + spacing) + (form.AutoDetectVisible ? row.AutoWidth : -spacing);
  return row;
}

void DrawConfigDialog(TFormConfig& form, uintptr_t banner) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("##config", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  DrawBanner(form, banner);
  // The step is read once per frame, so a profile accepted while drawing brings up the settings in
  // the next frame.
  if (form.Step() == TConfigStep::csSelectProfile)
    DrawProfileStep(form);
  else
    DrawSettingsStep(form);
  ImGui::End();
}

// Returns mrOk once applied, mrNone when the window cannot be created, and mrCancel for every
// other ending.
platform::TModalResult TConfigDialogView::ShowModal(bool showDetectInfo) {
  TFormConfig form(showDetectInfo);
  platform::TWindowOptions options;
  options.Caption = form.Caption;
  options.Width = form.ClientWidth;
  options.Height = form.ClientHeight;
  options.Resizable = false;
  std::string error;
  std::unique_ptr<platform::TImGuiHost> host = platform::TImGuiHost::Create(options, &error);
  if (!host) {
    LogError("The configuration dialog cannot be shown: " + error);
    return platform::TModalResult::mrNone;
  }
  const uintptr_t banner = LoadBanner(form.BannerFile, *host);
  bool closed = false;
  // The model decides whether the window may close, and its answer is kept in closed for the loop
  // to see.
  host->Window().OnCloseQuery = [&](bool& canClose) {
    canClose = form.FormCloseQuery();
    closed = canClose;
  };
  for (int32_t frame = 0; !closed && form.ModalResult != platform::TModalResult::mrOk; ++frame) {
    if (OnFrame) OnFrame(form, *host, frame);
    platform::EventLoop().ProcessMessages();
    // A stop signal or the window system's quit ends the start.
    if (platform::EventLoop().Terminated()) break;
    // Handling the messages may have ended the dialog, in which case no further frame is drawn.
    if (closed || form.ModalResult == platform::TModalResult::mrOk) break;
    // A run without a user: the profile shown, then "Apply/run".
    if (pressApplyAfterFrames_ > 0 && frame >= pressApplyAfterFrames_) {
      if (form.Step() == TConfigStep::csSelectProfile && !form.ButtonSelectProfileClick()) break;
      if (!form.ButtonApplyAndRunClick()) break;
      break;
    }
    // The model may change its size or caption while running, so the window follows on each pass,
    // resized only when it differs.
    const int32_t width = form.ClientWidth, height = form.ClientHeight;
    if (host->Window().ClientWidth() != width || host->Window().ClientHeight() != height)
      host->Window().SetClientSize(width, height);
    host->Window().SetCaption(form.Caption);
    if (!host->Frame([&] { DrawConfigDialog(form, banner); })) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The handler refers to closed, which is destroyed before host, so it is removed before the
  // window is torn down.
  host->Window().OnCloseQuery = nullptr;
  return form.ModalResult == platform::TModalResult::mrOk ? platform::TModalResult::mrOk
                                                          : platform::TModalResult::mrCancel;
}

}  // namespace engine::app
