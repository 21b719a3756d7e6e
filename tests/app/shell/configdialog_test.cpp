// The configuration dialog's model: the profile step, the controls built
// from the descriptors, presets, the automatic choice, applying and the
// close question, over a small game folder of real files.
#include "app/configdialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "../../support/temp_folder.h"
#include "../app_fixture.h"
#include "app/hardwareinfo.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "render/context/opengl.h"
#include "scene/viewers/videomodes.h"
#include "script/varstack.h"

namespace engine::app {
namespace {

using platform::TModalResult;
using test::ReadWholeFile;
using test::TempFolder;
using test::WriteWholeFile;

// Three pages' worth of descriptors: a screen resolution, four effect
// lists (one whose entry sets a further value), two sliders (one with an
// empty range), a label, a line, a button with its own preset, edit boxes
// of the engine and of the game (whose default is a locale key).
constexpr const char* kDialogDescriptors = R"(section.begin
   resource : struct.begin
      default = data\resources\game.res
      config : struct.begin
         [*] : struct.begin
            Name = HDRType
            Tab = TabSheetEffects
            Gui : struct.begin
               Class = List
               Left = 200
               Top = 40
               Caption = CFG.HDR
            struct.end
            Values : struct.begin
               [*] : struct.begin
                  Key = CFG.OFF
                  Value = hdrNone
               struct.end
               [*] : struct.begin
                  Key = CFG.ON
                  Value = hdrFull
                  Setting : struct.begin
                     [*] : struct.begin
                        Name = Bloom
                        Value = 1
                        Type = engine
                     struct.end
                  struct.end
               struct.end
            struct.end
         struct.end
         [*] : struct.begin
            Name = ShaderType
            Tab = TabSheetEffects
            Gui : struct.begin
               Class = list
               Top = 70
            struct.end
            Values : struct.begin
               [*] : struct.begin
                  Key = CFG.OFF
                  Value = stNone
               struct.end
               [*] : struct.begin
                  Key = CFG.ON
                  Value = stSM20
               struct.end
            struct.end
         struct.end
      struct.end
      static : struct.begin
         HDRType = hdrFull
         ShaderType = stSM20
         DirPath = .\data\
         LocaleTableFileName = locale\main.loc
         Fog = 1
      struct.end
      form : struct.begin
         visible : struct.begin
            TabSheetControl = 0
            SpeedButtonAutoDetect = false
            SpeedButtonHigh = 1
         struct.end
         click : struct.begin
            SpeedButtonLow : struct.begin
               HDRType = hdrNone
               ShaderType = stNone
               Volume_Master = 0.25
               Fog = 0
               Bloom = 7
               Nothing = 5
            struct.end
            SpeedButtonMedium : struct.begin
               Nothing = 5
            struct.end
            SpeedButtonUltra : struct.begin
               HDRType = hdrFull
               ShaderType = stSM20
               CameraSpeed = CFG.FAST
            struct.end
         struct.end
      struct.end
   struct.end
   engine : struct.begin
      config : struct.begin
         [*] : struct.begin
            Name = ScreenResolution
            Gui : struct.begin
               Class = screenres
               Top = 10
               Caption = CFG.RES
            struct.end
         struct.end
         [*] : struct.begin
            Name = Title
            Gui : struct.begin
               Class = label
               LabelCaption = CFG.TITLE.LABEL
               Left = 5
            struct.end
         struct.end
         [*] : struct.begin
            Name = Line
            Gui : struct.begin
               Class = bevelline
               Top = 30
            struct.end
         struct.end
         [*] : struct.begin
            Name = Volume.Master
            Tab = TabSheetSound
            Gui : struct.begin
               Class = slider
               Top = 70
            struct.end
            Values : struct.begin
               min = 0
               max = 1
            struct.end
         struct.end
         [*] : struct.begin
            Name = Volume.Flat
            Tab = TabSheetSound
            Gui : struct.begin
               Class = slider
               Top = 100
            struct.end
            Values : struct.begin
               min = 0.5
               max = 0.5
            struct.end
         struct.end
         [*] : struct.begin
            Name = CameraSpeed
            Tab = TabSheetInterface
            Gui : struct.begin
               Class = edit
               Top = 50
            struct.end
            Values : struct.begin
            struct.end
         struct.end
         [*] : struct.begin
            Name = Reset
            Tab = TabSheetInterface
            Gui : struct.begin
               Class = button
               ButtonCaption = CFG.RESET
               Top = 80
               OnClick : struct.begin
                  CameraSpeed = 9
               struct.end
               OnClickDoHardwareCompatible = True
            struct.end
         struct.end
         [*] : struct.begin
            Name = Unknown
            Gui : struct.begin
               Class = radio
            struct.end
         struct.end
      struct.end
      static : struct.begin
         Volume : struct.begin
            Master = 0.8
            Flat = 0.5
         struct.end
         CameraSpeed = 3
         Bloom = 0
      struct.end
   struct.end
   game : struct.begin
      config : struct.begin
         [*] : struct.begin
            Name = PlayerName
            Tab = TabSheetInterface
            Gui : struct.begin
               Class = edit
               Top = 20
            struct.end
            Values : struct.begin
            struct.end
         struct.end
      struct.end
      static : struct.begin
         PlayerName = CFG.DEFAULT.PLAYER
      struct.end
      locale : struct.begin
         [*] = PlayerName
      struct.end
   struct.end
section.end
)";

// Answers every message box with the next scripted button and keeps what
// it was asked.
struct TDialogAnswers final : platform::TMessageService {
  std::vector<TModalResult> answers;
  std::vector<platform::TMessageRequest> asked;
  platform::TMessageService* previous = platform::SetMessageService(this);
  ~TDialogAnswers() override { platform::SetMessageService(previous); }
  TModalResult ShowMessage(const platform::TMessageRequest& r) override {
    asked.push_back(r);
    if (answers.empty()) return TModalResult::mrOk;
    TModalResult a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  bool AskText(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
};

struct ConfigDialogFolder : ::testing::Test {
  TempFolder folder;
  std::filesystem::path previous = std::filesystem::current_path();
  TDialogAnswers messages;
  // 1680 x 1050: a mode whose rate the display does not report.
  std::vector<platform::TDisplayMode> modes = {{1024, 768, 32, 60},  {800, 600, 32, 60},  {1920, 1080, 32, 60},
                                               {1280, 1024, 32, 75}, {1680, 1050, 32, 0}, {1280, 800, 16, 60}};
  void SetUp() override {
    std::filesystem::current_path(folder.Path());
    WriteWholeFile(folder / "data/resources/config.res", kDialogDescriptors);
    WriteWholeFile(folder / "data/projects/project.main.prj",
                   "section.begin\r\n   SaveToGameRoot = True\r\n   Resource : struct.begin\r\n"
                   "      LoadFromFile = data\\resources\\game.res\r\n   struct.end\r\nsection.end\r\n");
    test::WriteLocaleTableFile(folder / "data/locale/main.loc", {{"CFG.TITLE", "Settings"},
                                                                 {"CFG.ON", "On"},
                                                                 {"CFG.OFF", "Off"},
                                                                 {"CFG.RES", "Resolution"},
                                                                 {"CFG.FAST", "12"},
                                                                 {"CFG.DEFAULT.PLAYER", "Player\r\nOne"},
                                                                 {"CFG.BTN.YES", "Ja"},
                                                                 {"CFG.BTN.CANCEL", "Abbrechen"}});
    TDisplayModeSource source;
    source.Enumerate = [this](int32_t i, platform::TDisplayMode& m) {
      if (i < 0 || size_t(i) >= modes.size()) return false;
      m = modes[size_t(i)];
      return true;
    };
    source.Test = [](const platform::TDisplayMode& m) { return m.Width != 42; };
    source.Desktop = [] { return platform::TDisplayMode{1280, 1024, 32, 75}; };
    source.Change = [](const platform::TDisplayMode&) { return true; };
    source.Restore = [] {};
    UseDisplayModeSource(source);
  }
  void TearDown() override {
    UseDisplayModeSource({});
    std::filesystem::current_path(previous);
  }
  std::unique_ptr<TFormConfig> Open(bool showDetectInfo = false) {
    auto form =
        std::make_unique<TFormConfig>(showDetectInfo, std::make_unique<TXHardwareInfo>(THardwareProbe{"/sys", false}));
    form->Benchmark = nullptr;
    return form;
  }
  std::unique_ptr<TFormConfig> OpenSettings() {
    auto form = Open();
    form->EditActiveProfile = "hero";
    EXPECT_TRUE(form->ButtonSelectProfileClick());
    return form;
  }
};

// Folders with a "profile.cfg" are listed and the current name selected;
// the characters a folder name may not hold are refused; an empty name
// stays on the step with the localised message.
TEST_F(ConfigDialogFolder, TheProfileStepListsProfilesAndRefusesBadNames) {
  WriteWholeFile(folder / "data/profiles/player0/profile.cfg", "section.begin\r\nsection.end\r\n");
  WriteWholeFile(folder / "data/profiles/alice/profile.cfg", "section.begin\r\nsection.end\r\n");
  std::filesystem::create_directories(folder / "data/profiles/empty");
  auto form = Open();
  EXPECT_EQ(form->Caption, "Settings");
  EXPECT_EQ(form->Step(), TConfigStep::csSelectProfile);
  EXPECT_EQ(form->Profiles(), (std::vector<std::string>{"alice", "player0"}));
  EXPECT_EQ(form->ProfileIndex(), 1);
  EXPECT_FALSE(form->Changed);

  std::string typed;
  for (char c : std::string("my\"*./:<>?\\|hero 2"))
    if (form->EditActiveProfileKeyPress(c)) typed += c;
  EXPECT_EQ(typed, "myhero 2");
  EXPECT_TRUE(form->Changed);

  form->ListBoxProfilesClick(0);
  EXPECT_EQ(form->EditActiveProfile, "alice");
  form->EditActiveProfile = "   ";
  EXPECT_FALSE(form->ButtonSelectProfileClick());
  EXPECT_EQ(form->Step(), TConfigStep::csSelectProfile);
  ASSERT_EQ(messages.asked.size(), 1u);
  EXPECT_EQ(messages.asked[0].Text, "CFG.INVALID.PROFILE.NAME");
  EXPECT_EQ(messages.asked[0].Labels, (std::vector<std::string>{"CFG.BTN.OK"}));

  form->ListBoxProfilesClick(1);
  form->ListBoxProfilesDblClick();  // acts as Continue
  EXPECT_EQ(form->Step(), TConfigStep::csSetupConfig);
  EXPECT_EQ(form->Config.ProfileName, "player0");
}

// Every class builds its control: names with '_', places and defaults,
// captions right-justified before the control, values from the defaults
// (a game default localised), the tab order by the controls above, and
// the screen modes of at least 1024 x 768 at 32 bits, the wide ones last.
TEST_F(ConfigDialogFolder, ControlsAreBuiltFromTheDescriptors) {
  auto form = OpenSettings();
  EXPECT_TRUE(form->Changed);  // a new profile file
  EXPECT_FALSE(form->FindPage("TabSheetControl")->TabVisible);
  EXPECT_TRUE(form->FindPage("TabSheetVideo")->TabVisible);
  EXPECT_FALSE(form->AutoDetectVisible);

  const TConfigControl* res = form->FindSettingControl("ScreenResolution");
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->Class, TConfigControlClass::ScreenRes);
  // A rate the display does not report reads as the desktop's.
  EXPECT_EQ(res->Items, (std::vector<std::string>{"1024 x 768 60 Hz", "1280 x 1024 75 Hz", "WS 1920 x 1080 60 Hz",
                                                  "WS 1680 x 1050 75 Hz"}));
  EXPECT_EQ(res->ItemIndex, 1);  // the desktop's mode
  EXPECT_EQ(res->Left, 210);
  EXPECT_EQ(res->Top, 8);  // lists move up by 2
  EXPECT_TRUE(res->HasCaption);
  EXPECT_EQ(res->Caption, "Resolution");
  EXPECT_EQ(res->CaptionLeft, 0);
  EXPECT_EQ(res->CaptionWidth, 195);
  EXPECT_EQ(res->CaptionTop, 10);

  struct Case {
    const char* name;
    TConfigControlClass cls;
    int32_t top, tabOrder;
    std::string text;
    int32_t itemIndex, position;
  };
  for (const Case& c : {
           Case{"Title", TConfigControlClass::Label, 0, 0, "CFG.TITLE.LABEL", -1, 0},
           Case{"Line", TConfigControlClass::BevelLine, 30, 2, "", -1, 0},
           Case{"HDRType", TConfigControlClass::List, 38, 0, "", 1, 0},
           Case{"ShaderType", TConfigControlClass::List, 68, 1, "", 1, 0},
           Case{"Volume_Master", TConfigControlClass::Slider, 70, 0, "", -1, 80},
           Case{"volume.flat", TConfigControlClass::Slider, 100, 1, "", -1, 0},
           Case{"CameraSpeed", TConfigControlClass::Edit, 50, 1, "3", -1, 0},
           Case{"Reset", TConfigControlClass::Button, 80, 2, "CFG.RESET", -1, 0},
           Case{"PlayerName", TConfigControlClass::Edit, 20, 0, "Player One", -1, 0},
       }) {
    SCOPED_TRACE(c.name);
    const TConfigControl* control = form->FindSettingControl(c.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Class, c.cls);
    EXPECT_EQ(control->Top, c.top);
    EXPECT_EQ(control->TabOrder, c.tabOrder);
    EXPECT_EQ(control->Text, c.text);
    EXPECT_EQ(control->ItemIndex, c.itemIndex);
    EXPECT_EQ(control->Position, c.position);
  }
  EXPECT_EQ(form->FindSettingControl("HDRType")->Items, (std::vector<std::string>{"Off", "On"}));
  EXPECT_EQ(form->FindSettingControl("Volume.Master")->Max, 100);
  EXPECT_EQ(form->FindSettingControl("Unknown"), nullptr);
  EXPECT_EQ(form->FindPage("TabSheetEffects")->Controls.size(), 2u);
}

// A preset sets controls (named as components: a dotted name would be a
// path in the file), puts values no control shows into the first
// childless static node of their name, and marks the dialog changed even
// when it names nothing; without framebuffer objects every preset leaves
// the four effect lists at their first entry.
TEST_F(ConfigDialogFolder, PresetsFillTheControlsAndTheStatics) {
  auto form = OpenSettings();
  form->PresetButtonClick(0);  // Low
  EXPECT_EQ(form->FindSettingControl("HDRType")->ItemIndex, 0);
  EXPECT_EQ(form->FindSettingControl("Volume.Master")->Position, 25);
  TKRTParserStruct& root = *form->Config.Descriptors.GetSection(0);
  EXPECT_EQ(root.ReadString("resource.static.Fog", ""), "0");
  EXPECT_EQ(root.ReadString("engine.static.Bloom", ""), "7");

  form->Changed = false;
  form->PresetButtonClick(1);  // Medium: a name nothing has
  EXPECT_TRUE(form->Changed);

  const TGLCapabilities saved = GLCaps;
  GLCaps.EXT_framebuffer_object = true;
  GLCaps.ARB_shader_objects = GLCaps.ARB_vertex_shader = GLCaps.ARB_fragment_shader = true;
  form->PresetButtonClick(3);  // Ultra
  EXPECT_EQ(form->FindSettingControl("HDRType")->ItemIndex, 1);
  EXPECT_EQ(form->FindSettingControl("ShaderType")->ItemIndex, 1);
  EXPECT_EQ(form->FindSettingControl("CameraSpeed")->Text, "12");  // localised
  GLCaps.EXT_framebuffer_object = false;
  form->PresetButtonClick(3);
  EXPECT_EQ(form->FindSettingControl("HDRType")->ItemIndex, 0);
  EXPECT_EQ(form->FindSettingControl("ShaderType")->ItemIndex, 0);
  // A descriptor button: its own preset, then the hardware step.
  form->FindSettingControl("HDRType")->ItemIndex = 1;
  form->ButtonClick(*form->FindSettingControl("Reset"));
  EXPECT_EQ(form->FindSettingControl("CameraSpeed")->Text, "9");
  EXPECT_EQ(form->FindSettingControl("HDRType")->ItemIndex, 0);
  GLCaps = saved;
}

// Applying stores every control's value, writes the resource file (the
// statics and the profile's name), merges the profile and writes
// "hardware.info" last; a failed write keeps the dialog and no
// "hardware.info" appears.
TEST_F(ConfigDialogFolder, ApplyingWritesTheResourceFileTheProfileAndThenTheHardwareFile) {
  WriteWholeFile(folder / "data/profiles/hero/profile.cfg",
                 "section.begin\r\n   Keep = me\r\n   Engine : struct.begin\r\n      CameraSpeed = 4\r\n"
                 "   struct.end\r\nsection.end\r\n");
  auto form = OpenSettings();
  form->HardwareFile = folder / "hardware.info";
  EXPECT_EQ(form->FindSettingControl("CameraSpeed")->Text, "4");  // the profile's value
  form->FindSettingControl("ScreenResolution")->ItemIndex = 2;    // WS 1920 x 1080
  form->FindSettingControl("Volume.Master")->Position = 50;
  form->FindSettingControl("HDRType")->ItemIndex = 1;
  form->FindSettingControl("CameraSpeed")->Text = "6";

  // A folder where the resource file should be: nothing is written.
  std::filesystem::create_directories(folder / "data/resources/game.res");
  EXPECT_FALSE(form->ButtonApplyAndRunClick());
  EXPECT_NE(form->ModalResult, TModalResult::mrOk);
  EXPECT_FALSE(std::filesystem::exists(folder / "hardware.info"));
  EXPECT_EQ(messages.asked.back().Text, "CFG.SAVE.FAILED");
  std::filesystem::remove(folder / "data/resources/game.res");

  EXPECT_TRUE(form->ButtonApplyAndRunClick());
  EXPECT_EQ(form->ModalResult, TModalResult::mrOk);
  EXPECT_FALSE(form->Changed);
  TKRTParserEx resource;
  ASSERT_TRUE(resource.LoadFromFile("data\\resources\\game.res"));
  const TKRTParserStruct& r = *resource.GetSection(0);
  EXPECT_EQ(r.ReadString("HDRType", ""), "hdrFull");
  EXPECT_EQ(r.ReadString("ProfileName", ""), "hero");
  EXPECT_EQ(r.ReadString("Fog", ""), "1");
  TKRTParserEx profile;
  ASSERT_TRUE(profile.LoadFromFile("data\\profiles\\hero\\profile.cfg"));
  const TKRTParserStruct& p = *profile.GetSection(0);
  EXPECT_EQ(p.ReadString("Keep", ""), "me");
  EXPECT_EQ(p.ReadString("Engine.CameraSpeed", ""), "6");
  EXPECT_EQ(p.ReadString("Engine.ScreenResolution.Width", ""), "1920");
  EXPECT_EQ(p.ReadString("Engine.ScreenResolution.Height", ""), "1080");
  EXPECT_EQ(p.ReadString("Engine.ScreenResolution.Frequency", ""), "60");
  EXPECT_EQ(p.ReadString("Engine.Volume.Master", ""), "0.5");
  EXPECT_EQ(p.ReadString("Engine.Volume.Flat", ""), "0.5");  // an empty range passes its low end
  EXPECT_EQ(p.ReadString("Engine.Bloom", ""), "1");          // the entry's further setting
  EXPECT_EQ(p.ReadString("Variables.PlayerName", ""), "Player One");
  EXPECT_TRUE(std::filesystem::exists(folder / "hardware.info"));
}

// The close question: Cancel keeps the dialog, No closes without writing,
// Yes applies and closes; nothing changed closes at once. Every close by
// the window ends the start, applied or not.
TEST_F(ConfigDialogFolder, TheCloseQuestionKeepsOrClosesTheDialog) {
  struct Case {
    const char* name;
    bool changed;
    TModalResult answer;
    bool closes, written;
  };
  for (const Case& c :
       {Case{"cancel", true, TModalResult::mrCancel, false, false}, Case{"no", true, TModalResult::mrNo, true, false},
        Case{"yes", true, TModalResult::mrYes, true, true},
        Case{"unchanged", false, TModalResult::mrYes, true, false}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder / "hardware.info");
    messages.asked.clear();
    auto form = OpenSettings();
    form->HardwareFile = folder / "hardware.info";
    form->Changed = c.changed;
    messages.answers = {c.answer};
    EXPECT_EQ(form->FormCloseQuery(), c.closes);
    EXPECT_EQ(std::filesystem::exists(folder / "hardware.info"), c.written);
    if (c.closes) {
      EXPECT_NE(form->ModalResult, TModalResult::mrOk);
    }
    if (c.changed) {
      ASSERT_FALSE(messages.asked.empty());
      EXPECT_EQ(messages.asked.back().Text, "CFG.APPLY.CHANGES");
      EXPECT_EQ(messages.asked.back().Labels, (std::vector<std::string>{"Ja", "CFG.BTN.NO", "Abbrechen"}));
    }
  }
}

// The automatic choice: memory and processor classes, the level the
// smaller one, the highest preset all of whose thresholds are beaten.
TEST(QualityChoice, ClassesAndScoresChooseThePreset) {
  TXConfig defaults;
  constexpr uint64_t MiB = 1024 * 1024;
  struct Case {
    const char* name;
    TQualityFigures figures;
    TQualityChoice choice;
  };
  for (const Case& c : {
           Case{"4 GiB, two cores, fast card", {4096 * MiB, 3000, 2, 2, 20000, 7000}, {2, 2, 3}},
           Case{"800 MiB", {800 * MiB, 3000, 2, 2, 20000, 7000}, {2, 1, 0}},
           Case{"2200 MHz, one core, 2 GiB", {2048 * MiB, 2200, 1, 1, 20000, 7000}, {1, 2, 0}},
           Case{"1900 MHz, one core", {2048 * MiB, 1900, 1, 1, 20000, 7000}, {0, 2, 0}},
           Case{"one core but hyper-threading", {2048 * MiB, 1900, 1, 2, 20000, 7000}, {2, 2, 3}},
           Case{"16 GiB counts as large", {16384 * MiB, 3000, 4, 8, 20000, 7000}, {2, 2, 3}},
           Case{"high card", {4096 * MiB, 3000, 2, 2, 9000, 2500}, {2, 2, 2}},
           Case{"medium card", {4096 * MiB, 3000, 2, 2, 7000, 2500}, {2, 2, 1}},
           Case{"scores equal to thresholds", {4096 * MiB, 3000, 2, 2, 6000, 2000}, {2, 2, 0}},
           Case{"no benchmark", {4096 * MiB, 3000, 2, 2, 0, 0}, {2, 2, 0}},
           Case{"639 MiB", {639 * MiB, 3000, 2, 2, 20000, 7000}, {2, 0, 0}},
       }) {
    SCOPED_TRACE(c.name);
    const TQualityChoice got = ChooseQuality(c.figures, defaults);
    EXPECT_EQ(got.CPULevel, c.choice.CPULevel);
    EXPECT_EQ(got.RAMLevel, c.choice.RAMLevel);
    EXPECT_EQ(got.PresetIndex, c.choice.PresetIndex);
  }
  EXPECT_EQ(DetectInfoText({2, 1, 0}, {0, 0, 0, 0, 20000, 7000}),
            " CPU : 2 RAM : 1 VideoInd : 0 VideoPoint : 20000 dVideoPointSM20 : 7000");
}

// The automatic choice in the dialog: the benchmark's scores pick the
// preset, the progress window follows, and ShowDetectInfo shows the figures.
TEST_F(ConfigDialogFolder, AutoDetectAppliesTheChosenPresetAndShowsTheFigures) {
  auto form = Open(true);
  form->EditActiveProfile = "hero";
  ASSERT_TRUE(form->ButtonSelectProfileClick());
  form->HardwareInfo->TotalPhys = 4096ull * 1024 * 1024;
  form->HardwareInfo->MaxMhz = 3000;
  form->HardwareInfo->Cpu.NumCores = form->HardwareInfo->Cpu.NumLogicalProc = 4;
  std::vector<double> progress;
  form->Benchmark = [&](bool withShader, const std::function<void(double)>& report) {
    report(0.5);
    report(1.0);
    progress.push_back(withShader ? 1 : 0);
    return withShader ? 7000 : 20000;
  };
  const TGLCapabilities saved = GLCaps;
  GLCaps.EXT_framebuffer_object = GLCaps.ARB_shader_objects = GLCaps.ARB_vertex_shader = true;
  GLCaps.ARB_fragment_shader = true;
  form->FindSettingControl("HDRType")->ItemIndex = 0;
  form->AutoDetect();
  GLCaps = saved;
  EXPECT_EQ(progress, (std::vector<double>{0, 1}));
  EXPECT_EQ(form->Quality.PresetIndex, 3);
  EXPECT_EQ(form->FindSettingControl("HDRType")->ItemIndex, 1);
  ASSERT_FALSE(messages.asked.empty());
  EXPECT_EQ(messages.asked.back().Text, " CPU : 2 RAM : 2 VideoInd : 3 VideoPoint : 20000 dVideoPointSM20 : 7000");
}

// The sample's descriptors: the resource configuration the dialog writes
// is the sample's own, key for key (a key missing or different would change
// the game for a user who applied the dialog), every descriptor's page
// exists, and every preset entry reaches a control or a static value.
TEST(SampleConfiguration, TheDialogsDefaultsAreTheSamplesResourceConfiguration) {
  TXConfig config;
  ASSERT_TRUE(config.LoadDescriptors(test::kSamples + "data/resources/config.res"));
  TKRTParserEx sample;
  ASSERT_TRUE(sample.LoadFromFile(test::kSamples + "data/resources/sample.res"));
  const TKRTParserStruct* statics = config.ResourceStatic();
  ASSERT_NE(statics, nullptr);
  const TKRTParserStruct& root = *sample.GetSection(0);
  ASSERT_EQ(statics->ChildCount(), root.ChildCount());
  for (const TKRTParserStruct* key : root.Children()) {
    SCOPED_TRACE(key->Name);
    EXPECT_EQ(statics->ReadString(key->Name, "(missing)"), key->Value);
  }
  EXPECT_EQ(ExtractFileName(config.Descriptors.GetSection(0)->ReadString("resource.default", "")), "sample.res");

  constexpr const char* kPageNames[] = {
      "", "TabSheetVideo", "TabSheetEffects", "TabSheetInterface", "TabSheetControl", "TabSheetSound"};
  std::vector<std::string> names;
  for (auto [count, item] : {std::pair{config.ResourceConfigCount(), &TXConfig::ResourceConfigItem},
                             std::pair{config.EngineConfigCount(), &TXConfig::EngineConfigItem},
                             std::pair{config.GameConfigCount(), &TXConfig::GameConfigItem}})
    for (int32_t i = 0; i < count; ++i) {
      const TKRTParserStruct* descriptor = (config.*item)(i);
      const std::string tab = descriptor->ReadString("Tab", "");
      EXPECT_TRUE(std::find(std::begin(kPageNames), std::end(kPageNames), tab) != std::end(kPageNames)) << tab;
      std::string name = descriptor->ReadString("Name", "");
      std::replace(name.begin(), name.end(), '.', '_');
      names.push_back(name);
    }
  ASSERT_NE(config.FormClick(), nullptr);
  EXPECT_EQ(config.FormClick()->ChildCount(), 4);
  for (const TKRTParserStruct* preset : config.FormClick()->Children())
    for (const TKRTParserStruct* entry : preset->Children()) {
      SCOPED_TRACE(preset->Name + "." + entry->Name);
      const bool control = std::find(names.begin(), names.end(), entry->Name) != names.end();
      const bool stored = config.EngineStatic()->FindPath(entry->Name) || config.GameStatic()->FindPath(entry->Name) ||
                          statics->FindPath(entry->Name);
      EXPECT_TRUE(control || stored);
    }
}

}  // namespace
}  // namespace engine::app
