// The configuration dialog shown at a start on a machine that has no
// "hardware.info" yet: first a profile is chosen or named, then the
// engine's options are set on five pages whose controls are built from the
// descriptors of "config.res" (app/config.h). Four presets and an automatic
// choice from the machine's figures and a rendering benchmark fill them in
// one go; "Apply/run" writes the resource configuration, the profile and
// "hardware.info" and lets the start go on.
//
// TFormConfig is the dialog's model: every control, value and answer, with
// no drawing, so that tests drive it directly. TConfigDialogView
// (app/configview.h) draws it with Dear ImGui.
//
// Index:
//   TConfigControl, TConfigPage    the built controls
//   ChooseQuality                  the automatic choice's classes and preset
//   TFormConfig                    creation, profile step, settings step,
//                                  presets, automatic choice, apply, close
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/hardwareinfo.h"
#include "platform/messages.h"

namespace engine {
class TKRTParserStruct;
class TXLocaleTable;
class TXLocaleTableList;
}  // namespace engine

namespace engine::app {

enum class TConfigControlClass : uint8_t { Label, BevelBox, BevelLine, Button, Edit, List, ScreenRes, Slider };

// A control built from a descriptor.
struct TConfigControl {
  std::string Name;  // the descriptor's name, every '.' as '_'
  TConfigControlClass Class = TConfigControlClass::Label;
  TKRTParserStruct* Descriptor = nullptr;  // the descriptor node; owned by the dialog's TXConfig
  std::string Hint;                        // the descriptor's class text
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t TabOrder = 0;
  std::string Text;                // a label's or button's caption, an edit box's text
  std::vector<std::string> Items;  // a list's entries as shown
  std::vector<int32_t> ItemModes;  // "screenres": each entry's display-mode index
  int32_t ItemIndex = -1;
  int32_t Min = 0, Max = 0, Position = 0;  // a slider's track
  // The label left of the control, right-justified, ending 15 pixels before it.
  bool HasCaption = false;
  std::string Caption;
  int32_t CaptionLeft = 0, CaptionTop = 0, CaptionWidth = 0;
};

// A settings page and the controls built on it.
struct TConfigPage {
  std::string Name;  // "TabSheetVideo", ...
  std::string Caption;
  bool TabVisible = true;
  std::vector<TConfigControl> Controls;
};

// The automatic choice's figures and result.
struct TQualityFigures {
  uint64_t TotalPhys = 0;  // bytes
  uint32_t MaxMhz = 0, NumCores = 0, NumLogicalProc = 0;
  int32_t VideoPoints = 0, VideoPointsSM20 = 0;
};
struct TQualityChoice {
  int32_t CPULevel = 0, RAMLevel = 0;
  int32_t PresetIndex = 0;  // 0 Low, 1 Medium, 2 High, 3 Ultra
};
// Memory below 640 MiB is class 0, above 1000 MiB class 2; a processor of
// one core and one logical processor is class 0 below 2000 MHz, 1 below
// 2500 MHz; the level is the smaller class. The highest preset whose level
// and both scores are strictly above its thresholds wins, else Low.
TQualityChoice ChooseQuality(const TQualityFigures& figures, const TXConfig& config);
// " CPU : 2 RAM : 2 VideoInd : 3 VideoPoint : 20000 dVideoPointSM20 : 7000"
std::string DetectInfoText(const TQualityChoice& choice, const TQualityFigures& figures);

enum class TConfigStep : uint8_t { csSelectProfile, csSetupConfig };

class TFormConfig {
 public:
  // The preset buttons' names, Low first (the preset index).
  static constexpr const char* kPresetButtons[4] = {"SpeedButtonLow", "SpeedButtonMedium", "SpeedButtonHigh",
                                                    "SpeedButtonUltra"};
  static constexpr int32_t kClientWidth = 512, kClientHeight = 529;

  // Makes the dialog in the current folder (the game folder): reads
  // "config.res", the project file, "hardware.info" and the resource
  // configuration, runs its on-load script, loads the locale tables and
  // shows the profile step. hardware: the machine (owned from here);
  // nullptr makes a TXHardwareInfo.
  explicit TFormConfig(bool showDetectInfo, std::unique_ptr<TXHardwareInfo> hardware = nullptr);
  ~TFormConfig();
  TFormConfig(const TFormConfig&) = delete;
  TFormConfig& operator=(const TFormConfig&) = delete;

  // The dialog's texts: the form locale's table of the list when
  // "resource.form.locale" names one, else the single table; an empty text
  // is the key; CR LF and LF CR become one blank.
  std::string Localize(const std::string& key) const;
  // A message box through the platform's message service with the Yes,
  // No, OK and Cancel buttons labelled from "CFG.BTN.*".
  platform::TModalResult ConfigMessageBox(const std::string& message, const std::string& caption,
                                          const std::vector<platform::TModalResult>& buttons,
                                          platform::TMsgDlgType type);

  // -- profile step
  TConfigStep Step() const { return step_; }
  const std::vector<std::string>& Profiles() const { return profiles_; }
  int32_t ProfileIndex() const { return profileIndex_; }
  std::string EditActiveProfile;
  // True when the key is taken into the profile name (none of the
  // characters a folder name may not hold; a full stop is dropped).
  bool EditActiveProfileKeyPress(char key);
  void ListBoxProfilesClick(int32_t index);
  void ListBoxProfilesDblClick();
  // Goes on to the settings with the trimmed name; an empty name is
  // refused with a message and the step stays. True when it went on.
  bool ButtonSelectProfileClick();

  // -- settings step
  std::vector<TConfigPage> Pages;  // video, effects, interface, control, sound
  TConfigPage* FindPage(const std::string& name);
  // The control of that name (dots count as '_', any case) on any page,
  // searched from the last page and control; nullptr when none.
  TConfigControl* FindSettingControl(const std::string& name);
  // A control's value changed by the user (a list's entry, a slider's
  // position, an edit box's text): marks the dialog changed.
  void ItemChange() { Changed = true; }
  // A descriptor button pressed: its preset, then the automatic choice and
  // the hardware step when it asks for them.
  void ButtonClick(TConfigControl& button);

  // -- presets and the automatic choice
  void ApplyPreset(const TKRTParserStruct* preset);
  // One of the four preset buttons (index 0 Low .. 3 Ultra).
  void PresetButtonClick(int32_t index);
  void HardwareCompatibility();
  void AutoDetect();
  // The rendering benchmark the automatic choice runs (with and without
  // the test shader); progress gets the elapsed fraction. Tests replace it.
  std::function<int32_t(bool withShader, const std::function<void(double)>& progress)> Benchmark;

  // -- apply and close
  // Hands every control's value to the configuration, writes the resource
  // configuration and the profile, then "hardware.info". False (after a
  // message, the dialog staying) when a file could not be written.
  bool ApplySettings();
  // "Apply/run": applies and closes with mrOk. False when applying failed.
  bool ButtonApplyAndRunClick();
  // The window's close button: after a question when something changed
  // (Yes applies, No closes, Cancel keeps the dialog). True when it closes;
  // the result is then not mrOk, so the start ends.
  bool FormCloseQuery();
  platform::TModalResult ModalResult = platform::TModalResult::mrNone;

  // -- state
  TXConfig Config;
  std::unique_ptr<TXHardwareInfo> HardwareInfo;  // owned
  bool Changed = false;
  bool ShowDetectInfo = false;
  TQualityChoice Quality;
  TQualityFigures Figures;
  std::string Caption;       // the window's caption
  std::string BannerFile;    // the banner picture; '' when there is none
  std::string HardwareFile;  // where "hardware.info" goes
  // Texts of the form's own controls and whether the optional ones show.
  std::string ProfilesListTitle, ActiveProfileTitle, SelectProfileText, ApplyAndRunText;
  std::string PresetTexts[4], AutoDetectText;
  bool PresetVisible[4] = {true, true, true, true};
  bool AutoDetectVisible = true, BevelApplyRunVisible = true;
  int32_t ClientWidth = kClientWidth, ClientHeight = kClientHeight;

 private:
  void LoadResourceConfiguration(bool defaultsWhenNew);
  void ShowProfileStep();
  void BuildSettingControl(TKRTParserStruct& descriptor, TConfigPage& page, const TKRTParserStruct* localeList,
                           const TKRTParserStruct* defaults, const TKRTParserStruct* current);
  void FillScreenModes(TConfigControl& control, const TKRTParserStruct* current, const std::string& name);
  void SetListByValue(TConfigControl& control, const std::string& value, bool onlyWithin);
  void PutStaticValue(const std::string& name, const std::string& value);
  void HandToConfig(TConfigControl& control);

  std::unique_ptr<TXLocaleTable> localeTable_;          // owned
  std::unique_ptr<TXLocaleTableList> localeTableList_;  // owned; its default table is localeTable_
  TKRTParserEx resource_;                               // the resource configuration being edited
  TKRTParserEx profile_;                                // the profile file's contents
  std::string resourceFile_;
  std::string version_;
  TConfigStep step_ = TConfigStep::csSelectProfile;
  std::vector<std::string> profiles_;
  int32_t profileIndex_ = -1;
};

}  // namespace engine::app
