/*
 * Runs the configuration dialog as plain data in two steps. The constructor reads the descriptors,
 * the hardware data and the texts and shows the profile step; ButtonSelectProfileClick then
 * accepts a name, reloads the descriptors and builds the controls. Presets and the automatic
 * choice change those controls, or the static nodes for names without one. ApplySettings hands the
 * controls' values to Config and writes the files. Controls point into Config.Descriptors, so they
 * must be cleared before that document is, and Changed tells FormCloseQuery whether to ask.
 */
#include "app/configdialog.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/hardwareinfo.h"
#include "app/mainform.h"
#include "app/progressform.h"
#include "app/qualitybench.h"
#include "app/splash.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/texthelpers.h"
#include "base/files/tree.h"
#include "content/tables/texttables.h"
#include "platform/events.h"
#include "scene/viewers/videomodes.h"

namespace engine::app {

namespace {

constexpr const char* kConfigFile = ".\\data\\resources\\config.res";
constexpr const char* kBannerFile = ".\\data\\images\\header.bmp";

// The pages in their order on the dialog, with their captions' keys.
constexpr std::pair<const char*, const char*> kPages[] = {{"TabSheetVideo", "GUI.OPTIONS.TAB.VIDEO"},
                                                          {"TabSheetEffects", "GUI.OPTIONS.TAB.EFFECTS"},
                                                          {"TabSheetInterface", "GUI.OPTIONS.TAB.INTERFACE"},
                                                          {"TabSheetControl", "GUI.OPTIONS.TAB.CONTROL"},
                                                          {"TabSheetSound", "GUI.OPTIONS.TAB.AUDIO"}};
// The position is the preset number that PresetTexts, kPresetButtons and TQualityChoice's
// PresetIndex also use, so the order must stay the same in all of them.
constexpr const char* kPresetKeys[4] = {"GUI.SET.LOW", "GUI.SET.MEDIUM", "GUI.SET.HIGH", "GUI.SET.ULTRA"};
// The lists an engine without framebuffer objects or GLSL keeps at their
// first entry.
constexpr const char* kHardwareLists[] = {"HDRType", "ShaderType", "ShadowMapEnabled", "WaterReflection"};

std::string TrimBlanks(const std::string& s) {
  // For an empty or blank text both searches give npos, so testing b is enough. " ab " gives b = 1
  // and e = 2, hence two characters from position 1.
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::string ComponentName(std::string name) {
  // "Shadow.Size" becomes "Shadow_Size". Controls are stored and searched under this form, so two
  // settings that differ just in '.' and '_' count as the same control.
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

std::string TextOf(const TKRTParserStruct* node, const std::string& path) {
  // A missing node reads as an empty text, so callers can pass a static node that the descriptors
  // do not have.
  return node ? node->ReadString(path, "") : "";
}

// The default width of a control of each class before its "Gui" node
// sizes it.
int32_t DefaultWidth(TConfigControlClass c) {
  switch (c) {
    case TConfigControlClass::Label:
      return 65;
    case TConfigControlClass::BevelBox:
    case TConfigControlClass::BevelLine:
      return 50;
    case TConfigControlClass::Button:
      return 23;
    case TConfigControlClass::Edit:
      return 121;
    case TConfigControlClass::List:
    case TConfigControlClass::ScreenRes:
      return 145;
    case TConfigControlClass::Slider:
      return 150;
  }
  // ClassFromText yields only classes handled above, so a control built from a descriptor does not
  // get this 0.
  return 0;
}

// When no name matches, c keeps its old value, so the caller has to test the result before using
// it.
bool ClassFromText(const std::string& text, TConfigControlClass& c) {
  static constexpr std::pair<const char*, TConfigControlClass> kClasses[] = {
      {"label", TConfigControlClass::Label},         {"bevelbox", TConfigControlClass::BevelBox},
      {"bevelline", TConfigControlClass::BevelLine}, {"button", TConfigControlClass::Button},
      {"edit", TConfigControlClass::Edit},           {"list", TConfigControlClass::List},
      {"screenres", TConfigControlClass::ScreenRes}, {"slider", TConfigControlClass::Slider}};
  for (auto [name, value] : kClasses)
    if (SameText(text, name)) {
      c = value;
      return true;
    }
  return false;
}

// A slider's value range from its descriptor: "values.min" and
// "values.max" with the given default for the maximum.
struct TSliderRange {
  double Min, Max;
};
TSliderRange SliderRange(const TKRTParserStruct* descriptor, double maxDefault) {
  if (!descriptor) return {0, maxDefault};
  return {descriptor->ReadDouble("values.min", 0), descriptor->ReadDouble("values.max", maxDefault)};
}

// The track position of value: round(value x 100 / (max - min)); 0 when
// the range is empty (the file gives no range to divide by).
int32_t SliderPosition(const TKRTParserStruct* descriptor, const std::string& value) {
  const TSliderRange r = SliderRange(descriptor, 100);
  long double v = 0;
  if (r.Max == r.Min || !TextToFloat(value, v)) return 0;
  return int32_t(std::lround(double(v) * 100.0 / (r.Max - r.Min)));
}

// The folder names below folder that hold a "profile.cfg", sorted.
std::vector<std::string> ProfileFolders(const std::string& folder) {
  std::vector<std::string> names;
  // The directory iterator needs '/' separators, while ShellFileExists below is given the folder
  // with its backslashes. That is why both spellings are kept.
  std::string native = folder;
  std::replace(native.begin(), native.end(), '\\', '/');
  // With an error code the iterator does not throw on a folder that cannot be opened but starts at
  // its end. A first start without a profiles folder therefore gives an empty list.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(native.empty() ? "." : native, ec)) {
    if (!entry.is_directory(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (ShellFileExists(folder + name + "\\profile.cfg")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// The automatic choice's classes

TQualityChoice ChooseQuality(const TQualityFigures& f, const TXConfig& config) {
  TQualityChoice c;
  const uint64_t mib = f.TotalPhys / 1024 / 1024;
  // Below 640 MiB is level 0, 640 to 1000 is level 1 and anything above is level 2, so a machine
  // reporting 1024 MiB gets 2.
  c.RAMLevel = mib < 640 ? 0 : mib > 1000 ? 2 : 1;
  const bool single = f.NumCores <= 1 && f.NumLogicalProc <= 1;
  // The clock counts only with a single core and a single logical processor: below 2000 MHz gives
  // 0, 2000 to 2499 gives 1. Two logical processors at 1500 MHz already give 2.
  c.CPULevel = single && f.MaxMhz < 2000 ? 0 : single && f.MaxMhz < 2500 ? 1 : 2;
  // The weaker of the two decides, so much memory does not make up for a slow processor.
  const int32_t level = std::min(c.CPULevel, c.RAMLevel);
  c.PresetIndex = 0;
  // Tried from the highest preset down, and the first that fits wins; if none does, index 0 stays.
  const std::pair<TXBenchmarkPreset, int32_t> kOrder[] = {
      {TXBenchmarkPreset::bpUltra, 3}, {TXBenchmarkPreset::bpHigh, 2}, {TXBenchmarkPreset::bpMedium, 1}};
  for (auto [preset, index] : kOrder) {
    const TBenchmarkThresholds t = config.Thresholds(preset);
    // All three comparisons are strict. With the default thresholds, level 2, 9000 points and 2500
    // shader points fail "ultra" (9000 is not above 18000) but pass "high" (above 8000 and 2000),
    // which gives index 2. A level of 1 passes none of the defaults.
    if (level > t.MinLevel && f.VideoPoints > t.MinVideoPoint && f.VideoPointsSM20 > t.MinVideoPointSM20) {
      c.PresetIndex = index;
      break;
    }
  }
  return c;
}

std::string DetectInfoText(const TQualityChoice& c, const TQualityFigures& f) {
  return " CPU : " + std::to_string(c.CPULevel) + " RAM : " + std::to_string(c.RAMLevel) +
         " VideoInd : " + std::to_string(c.PresetIndex) + " VideoPoint : " + std::to_string(f.VideoPoints) +
         " dVideoPointSM20 : " + std::to_string(f.VideoPointsSM20);
}

// ---------------------------------------------------------------------------
// Creation

TFormConfig::TFormConfig(bool showDetectInfo, std::unique_ptr<TXHardwareInfo> hardware)
    : HardwareInfo(std::move(hardware)),
      ShowDetectInfo(showDetectInfo),
      localeTable_(std::make_unique<TXLocaleTable>()),
      localeTableList_(std::make_unique<TXLocaleTableList>()) {
  // AutoDetect calls whatever is stored here and takes an empty function as 0 points, so the
  // measurement can be replaced from outside.
  Benchmark = [](bool withShader, const std::function<void(double)>& progress) {
    return RunQualityBenchmark(withShader, kQualityBenchmarkSeconds, progress);
  };
  if (FileStreamExists(kBannerFile)) BannerFile = kBannerFile;
  // Caption holds the text key for now, because the locale tables are not loaded yet. It is
  // replaced by the text further down.
  for (auto [name, key] : kPages) Pages.push_back({name, key, true, {}});
  // The descriptors come first: LoadResourceConfiguration takes its defaults from them and
  // Localize asks them for the form's locale.
  Config.LoadDescriptors(kConfigFile);
  EditActiveProfile = kDefaultProfileName;
  const TShellProjectKeys keys = ReadShellProjectKeys(samplegame::kProjectFile);
  // Must be set before LoadResourceConfiguration and ShowProfileStep, which both choose their
  // folder by it.
  Config.SaveToGameRoot = keys.SaveToGameRoot;
  resourceFile_ = keys.ResourceFile;
  // A caller may hand in its own hardware object; it is created here only when none was given.
  if (!HardwareInfo) HardwareInfo = std::make_unique<TXHardwareInfo>();
  HardwareFile = ShellFileName(keys, "hardware.info");
  HardwareInfo->CheckFile(HardwareFile);
  // Taken after CheckFile and before LoadResourceConfiguration(true), which compares it with "2.0"
  // to choose between the stored file and the defaults.
  version_ = HardwareInfo->Version;
  LoadResourceConfiguration(true);
  // LoadResourceConfiguration leaves at least one section on each of its paths, so this section
  // exists.
  TKRTParserStruct& root = *resource_.GetSection(0);
  RunResourceOnLoadScript(root);
  // The profile name and the locale tables are both taken from the tree as the load script leaves
  // it.
  EditActiveProfile = root.ReadString("ProfileName", kDefaultProfileName);
  LoadResourceLocaleTables(root, *localeTable_, *localeTableList_);

  // From here on Localize can be used, as the tables have just been loaded.
  Caption = Localize("CFG.TITLE");
  ProfilesListTitle = Localize("CFG.PROFILES.LIST.TITLE");
  ActiveProfileTitle = Localize("CFG.PROFILES.ACTIVE.TITLE");
  SelectProfileText = Localize("CFG.PROFILES.SELECT");
  for (TConfigPage& page : Pages) page.Caption = Localize(page.Caption);
  for (int i = 0; i < 4; ++i) PresetTexts[i] = Localize(kPresetKeys[i]);
  AutoDetectText = Localize("GUI.SET.AUTODETECT");
  ApplyAndRunText = Localize("GUI.APPLY.AND.RUN");

  for (int32_t i = 0; i < Config.FormVisibleCount(); ++i) {
    const TKRTParserStruct* entry = Config.FormVisibleItem(i);
    // One list covers pages, preset buttons and two further parts, so each entry is compared with
    // all of them and an unknown name changes nothing. Anything but "1" or "true" hides the part,
    // and so does an entry without a value.
    const std::string value = entry->HasValue() ? entry->Value : "";
    const bool visible = value == "1" || SameText(value, "true");
    if (TConfigPage* page = FindPage(entry->Name)) page->TabVisible = visible;
    for (int p = 0; p < 4; ++p)
      if (SameText(entry->Name, kPresetButtons[p])) PresetVisible[p] = visible;
    if (SameText(entry->Name, "SpeedButtonAutoDetect")) AutoDetectVisible = visible;
    if (SameText(entry->Name, "BevelApplyRun")) BevelApplyRunVisible = visible;
  }
  // Comes last because it looks up EditActiveProfile among the folders and resets Changed.
  ShowProfileStep();
}

TFormConfig::~TFormConfig() = default;

// The resource configuration as the engine would read it: its own file,
// or the user's copy in the save folder. With defaultsWhenNew, a machine
// without a current "hardware.info" starts from "resource.static" instead.
void TFormConfig::LoadResourceConfiguration(bool defaultsWhenNew) {
  // Sections of an earlier load go away here, so references into resource_ must be taken again
  // after each call.
  resource_.Clear();
  if (!defaultsWhenNew || SameText(version_, "2.0")) {
    // The user's copy takes the place of the project's file only when saving goes to the save
    // folder and the copy is already on disk.
    std::string file = resourceFile_;
    if (!Config.SaveToGameRoot && !Config.ResourceFileName().empty() && DiskFileExists(Config.ResourceFileName()))
      file = Config.ResourceFileName();
    // A failed load is cleared so that no partly read content stays, and the next line restores
    // the rule that section 0 exists.
    if (!file.empty() && !resource_.LoadFromFile(file)) resource_.Clear();
    if (resource_.SectionCount() == 0) resource_.AddSection();
    return;
  }
  TKRTParserStruct& section = *resource_.AddSection();
  if (const TKRTParserStruct* defaults = Config.ResourceStatic()) section.MergeTree(defaults, true);
}

std::string TFormConfig::Localize(const std::string& key) const {
  const std::string locale = Config.FormLocale();
  // Without a form locale the main table is asked, otherwise the table of that locale.
  std::string text = locale.empty() ? localeTable_->GetText(key) : localeTableList_->GetTableText(locale, key, true);
  // A key without a text is shown itself, so a missing translation stays visible instead of
  // leaving an empty caption.
  if (text.empty()) text = key;
  // A line break pair becomes one blank and a lone "\n" stays. "\r\n" must go first: "\r\n\r\n"
  // then gives two blanks, while the other order would match the middle pair and leave a stray
  // "\r" and "\n".
  for (const char* pair : {"\r\n", "\n\r"})
    for (size_t at = text.find(pair); at != std::string::npos; at = text.find(pair, at)) text.replace(at, 2, " ");
  return text;
}

platform::TModalResult TFormConfig::ConfigMessageBox(const std::string& message, const std::string& caption,
                                                     const std::vector<platform::TModalResult>& buttons,
                                                     platform::TMsgDlgType type) {
  platform::TMessageRequest request{caption, message, type, buttons};
  // Labels are added in step with the buttons, one for each. A request without buttons still gets
  // the label for OK.
  for (platform::TModalResult b : request.Buttons.empty() ? std::vector{platform::TModalResult::mrOk} : buttons) {
    switch (b) {
      case platform::TModalResult::mrYes:
        request.Labels.push_back(Localize("CFG.BTN.YES"));
        break;
      case platform::TModalResult::mrNo:
        request.Labels.push_back(Localize("CFG.BTN.NO"));
        break;
      case platform::TModalResult::mrOk:
        request.Labels.push_back(Localize("CFG.BTN.OK"));
        break;
      case platform::TModalResult::mrCancel:
        request.Labels.push_back(Localize("CFG.BTN.CANCEL"));
        break;
      default:
        // The empty label holds the place of a button without a text of its own, so the labels
        // after it still match their buttons.
        request.Labels.emplace_back();
        break;
    }
  }
  return platform::MessageService().ShowMessage(request);
}

// ---------------------------------------------------------------------------
// Profile step

void TFormConfig::ShowProfileStep() {
  step_ = TConfigStep::csSelectProfile;
  // These are the two roots that TXConfig::ProfileFileName uses. They have to change together, or
  // the list would show other folders than the ones written to.
  const std::string folder =
      Config.SaveToGameRoot ? std::string(".\\data\\profiles\\") : GetSaveDirectory() + "profiles\\";
  profiles_ = ProfileFolders(folder);
  // -1 stays when no folder has the active name, as for a profile not saved yet. The search runs
  // from the end, so of "Anna" and "anna" the later one is selected.
  profileIndex_ = -1;
  for (int32_t i = int32_t(profiles_.size()) - 1; i >= 0; --i)
    if (SameText(profiles_[size_t(i)], EditActiveProfile)) {
      profileIndex_ = i;
      break;
    }
  // Showing the list is no change by the user, so closing the dialog at this point asks nothing.
  Changed = false;
}

bool TFormConfig::EditActiveProfileKeyPress(char key) {
  // False refuses the key. The characters are those that IsSafeProfileName rejects, and the two
  // sets should stay equal, because ProfileFileName turns a name it rejects into the default
  // profile.
  if (std::string_view("\"*./:<>?\\|").find(key) != std::string_view::npos) return false;
  Changed = true;
  return true;
}

void TFormConfig::ListBoxProfilesClick(int32_t index) {
  if (index < 0 || index >= int32_t(profiles_.size())) return;
  profileIndex_ = index;
  // ButtonSelectProfileClick reads the name from EditActiveProfile and not from profileIndex_, so
  // the click has to copy it.
  EditActiveProfile = profiles_[size_t(index)];
  Changed = true;
}

// Takes no index and opens the profile named in EditActiveProfile, so the click that selects the
// row has to be handled first.
void TFormConfig::ListBoxProfilesDblClick() { ButtonSelectProfileClick(); }

bool TFormConfig::ButtonSelectProfileClick() {
  const std::string name = TrimBlanks(EditActiveProfile);
  // A name of blanks alone counts as empty. The dialog then stays in the profile step, with
  // nothing reloaded.
  if (name.empty()) {
    ConfigMessageBox(Localize("CFG.INVALID.PROFILE.NAME"), Localize("CFG.INVALID.PROFILE.NAME.TITLE"),
                     {platform::TModalResult::mrOk}, platform::TMsgDlgType::mtCustom);
    return false;
  }
  EditActiveProfile = name;
  step_ = TConfigStep::csSetupConfig;
  Config.ProfileName = name;
  // The controls point into the descriptors, which are read again.
  for (TConfigPage& page : Pages) page.Controls.clear();
  // Clearing also drops values that an earlier round left in the static nodes. If the load below
  // fails, the list counts are 0 and no controls are built.
  Config.Descriptors.Clear();
  Config.LoadDescriptors(kConfigFile);
  // A missing size is reported as -1, and the present width or height then stays.
  if (Config.FormWidth() > 0) ClientWidth = Config.FormWidth();
  if (Config.FormHeight() > 0) ClientHeight = Config.FormHeight();
  // With false the stored file is read whatever the hardware version says, whereas the constructor
  // may start from the defaults.
  LoadResourceConfiguration(false);
  TKRTParserStruct& resourceRoot = *resource_.GetSection(0);
  RunResourceOnLoadScript(resourceRoot);

  TConfigPage& video = Pages.front();
  // One loop serves the three lists, with the list's getter passed as a member pointer. Indexes
  // stay below the list's own count, so the getter does not give nullptr.
  const auto build = [&](int32_t count, TKRTParserStruct* (TXConfig::*item)(int32_t) const,
                         const TKRTParserStruct* localeList, const TKRTParserStruct* defaults,
                         const TKRTParserStruct* current) {
    for (int32_t i = 0; i < count; ++i) {
      TKRTParserStruct* descriptor = (Config.*item)(i);
      TConfigPage* page = FindPage(descriptor->ReadString("Tab", ""));
      // A setting with a missing or unknown "Tab" lands on the first page, the video one.
      BuildSettingControl(*descriptor, page ? *page : video, localeList, defaults, current);
    }
  };
  // The lists are built in the order resource, engine, game. BuildSettingControl skips a name
  // already on the page, so a resource setting wins over a later one of the same name there.
  build(Config.ResourceConfigCount(), &TXConfig::ResourceConfigItem, nullptr, Config.ResourceStatic(), &resourceRoot);
  profile_.Clear();
  // A new profile has no file yet.
  const std::string profileFile = Config.ProfileFileName();
  if (!ShellFileExists(profileFile) || !profile_.LoadFromFile(profileFile) || profile_.SectionCount() == 0) {
    // The empty section has neither "Engine" nor "Variables", so the controls below take the
    // defaults. Changed is set so that closing offers to save the new profile.
    profile_.Clear();
    profile_.AddSection();
    Changed = true;
  }
  const TKRTParserStruct& profileRoot = *profile_.GetSection(0);
  build(Config.EngineConfigCount(), &TXConfig::EngineConfigItem, nullptr, Config.EngineStatic(),
        profileRoot.FindPath("Engine"));
  build(Config.GameConfigCount(), &TXConfig::GameConfigItem, Config.GameLocale(), Config.GameStatic(),
        profileRoot.FindPath("Variables"));

  // Tab order: the number of controls on the page whose top lies above.
  for (TConfigPage& page : Pages)
    for (TConfigControl& control : page.Controls)
      control.TabOrder = int32_t(std::count_if(page.Controls.begin(), page.Controls.end(),
                                               [&](const TConfigControl& other) { return other.Top < control.Top; }));
  return true;
}

// ---------------------------------------------------------------------------
// Settings step

TConfigPage* TFormConfig::FindPage(const std::string& name) {
  for (auto it = Pages.rbegin(); it != Pages.rend(); ++it)
    if (SameText(it->Name, name)) return &*it;
  return nullptr;
}

// The pages are searched from the last to the first, so of equal names on two pages the later
// page's control is found. The pointer leads into the page's vector and is void once controls are
// added or cleared.
TConfigControl* TFormConfig::FindSettingControl(const std::string& name) {
  const std::string component = ComponentName(name);
  for (auto page = Pages.rbegin(); page != Pages.rend(); ++page)
    for (auto c = page->Controls.rbegin(); c != page->Controls.rend(); ++c)
      if (SameText(c->Name, component)) return &*c;
  return nullptr;
}

void TFormConfig::BuildSettingControl(TKRTParserStruct& descriptor, TConfigPage& page,
                                      const TKRTParserStruct* localeList, const TKRTParserStruct* defaults,
                                      const TKRTParserStruct* current) {
  const std::string name = descriptor.ReadString("Name", "");
  const std::string component = ComponentName(name);
  const TKRTParserStruct* gui = descriptor.FindPath("Gui");
  // A setting without a "Gui" node gets no control, but its value in the static node is still
  // saved with the others.
  if (!gui) return;
  // Duplicates are looked for on this page alone, and the control built first stays.
  for (const TConfigControl& c : page.Controls)
    if (SameText(c.Name, component)) return;
  TConfigControl control;
  control.Hint = gui->ReadString("Class", "");
  // An unknown class text builds no control at all. The text is kept in Hint in any case.
  if (!ClassFromText(control.Hint, control.Class)) return;
  control.Name = component;
  // Points into Config.Descriptors without owning anything. It must be set before SetListByValue
  // below, which reads the "Values" through it.
  control.Descriptor = &descriptor;
  control.Left = gui->ReadInteger("Left", 210);
  control.Top = gui->ReadInteger("Top", 0);
  control.Width = gui->ReadInteger("Width", DefaultWidth(control.Class));
  control.Height = gui->ReadInteger("Height", 21);
  const bool isList = control.Class == TConfigControlClass::List || control.Class == TConfigControlClass::ScreenRes;
  // Lists are drawn 2 higher than the descriptor says, while their caption keeps the given height:
  // "Top" 40 puts the list at 38 and the caption at 40.
  if (isList) control.Top -= 2;
  if (control.Class == TConfigControlClass::Slider) {
    control.Max = int32_t(std::lround(descriptor.ReadDouble("values.max", 0) * 100));
    control.Min = int32_t(std::lround(descriptor.ReadDouble("values.min", 0) * 100));
  }
  if (control.Class == TConfigControlClass::Label) control.Text = Localize(gui->ReadString("LabelCaption", ""));
  if (control.Class == TConfigControlClass::Button) control.Text = Localize(gui->ReadString("ButtonCaption", ""));
  if (const std::string caption = gui->ReadString("Caption", ""); !caption.empty()) {
    control.HasCaption = true;
    control.Caption = Localize(caption);
    control.CaptionLeft = 0;
    // The caption runs from the left edge to 15 before the control, so the default Left of 210
    // gives a width of 195.
    control.CaptionWidth = control.Left - 15;
    control.CaptionTop = gui->ReadInteger("Top", control.Top);
  }
  // A screen mode control takes its entries from the display and ignores a "Values" node.
  if (control.Class == TConfigControlClass::ScreenRes) {
    FillScreenModes(control, current, name);
  } else if (const TKRTParserStruct* values = descriptor.FindPath("Values")) {
    std::string value;
    // The defaults are used only while the file's node is missing or has no children, as with a
    // new profile. Once it has any child, a setting absent from it reads as an empty text, not as
    // its default.
    if (current && current->ChildCount() > 0)
      value = TextOf(current, name);
    else if (localeList && localeList->IndexOfChildValue(name) >= 0)
      value = Localize(TextOf(defaults, name));
    else
      value = TextOf(defaults, name);
    if (control.Class == TConfigControlClass::List) {
      // One item is added per "Values" child and in the same order, so ItemIndex also numbers
      // those children. SetListByValue and HandToConfig rely on this.
      for (const TKRTParserStruct* entry : values->Children())
        control.Items.push_back(Localize(entry->ReadString("Key", "")));
      control.ItemIndex = control.Items.empty() ? -1 : 0;
      SetListByValue(control, value, false);
    } else if (control.Class == TConfigControlClass::Slider) {
      control.Position = SliderPosition(&descriptor, value);
    } else if (control.Class == TConfigControlClass::Edit) {
      control.Text = value;
    }
  }
  page.Controls.push_back(std::move(control));
}

// The display modes of at least 1024 x 768 at 32 bits: first those of
// other shapes, then the wide ones (16:9, 16:10) marked "WS " (entry 0,
// the desktop's, stands for a mode listed again), each as "1280 x 1024
// 60 Hz". A mode whose rate the display does not report shows the
// desktop's rate, else 60 Hz. The mode selected is the one stored, else
// the desktop's.
void TFormConfig::FillScreenModes(TConfigControl& control, const TKRTParserStruct* current, const std::string& name) {
  const std::vector<TVideoMode>& modes = VideoModes();
  // Entry 0 keeps the desktop's size and depth, not its rate: the rate is
  // that of the listed mode of the desktop's size and depth.
  int32_t desktopRate = !modes.empty() && modes[0].MaxFrequency > 0 ? modes[0].MaxFrequency : 0;
  // Runs only while the desktop entry reports no rate of its own and stops at the first match with
  // one. With an empty mode list the body is not entered, so modes[0] is not touched.
  for (size_t i = 1; desktopRate == 0 && i < modes.size(); ++i)
    if (modes[i].Width == modes[0].Width && modes[i].Height == modes[0].Height &&
        modes[i].ColorDepth == modes[0].ColorDepth)
      desktopRate = modes[i].MaxFrequency;
  if (desktopRate == 0) desktopRate = 60;
  for (bool wide : {false, true})
    for (int32_t i = 1; i < int32_t(modes.size()); ++i) {
      const TVideoMode& m = modes[size_t(i)];
      // A mode that counts as neither wide nor narrow fails in both passes and is not listed.
      if (m.Width < 1024 || m.Height < 768 || m.ColorDepth != 32 || !(wide ? IsWideVideoMode(m) : IsNarrowVideoMode(m)))
        continue;
      const int32_t rate = m.MaxFrequency > 0 ? m.MaxFrequency : desktopRate;
      control.Items.push_back(std::string(wide ? "WS " : "") + std::to_string(m.Width) + " x " +
                              std::to_string(m.Height) + " " + std::to_string(rate) + " Hz");
      // Grows in step with Items, so the mode of row 3 is VideoModes()[ItemModes[3]]. The row
      // number alone would be wrong, since modes are left out and reordered.
      control.ItemModes.push_back(i);
    }
  // The three parts carry the suffixes that HandToConfig writes. A missing part reads as 0, and
  // the stored mode is then not looked up.
  const int32_t width = current ? current->ReadInteger(name + ".Width", 0) : 0;
  const int32_t height = current ? current->ReadInteger(name + ".Height", 0) : 0;
  const int32_t frequency = current ? current->ReadInteger(name + ".Frequency", 0) : 0;
  int32_t index = 0;
  if (width > 0 && height > 0 && frequency > 0) index = FindVideoMode(width, height, 32, frequency);
  // Index 0 is the desktop's entry and has no row of its own, so it is treated as nothing found. A
  // listed mode of the desktop's size is sought instead, with no rate asked for.
  if (index == 0 && !modes.empty()) index = FindVideoMode(modes[0].Width, modes[0].Height, 32, 0);
  // Row 0 stays selected when the wanted mode was left out above, for example a desktop of 800 x
  // 600. -1 marks a list without rows.
  control.ItemIndex = control.Items.empty() ? -1 : 0;
  for (int32_t i = int32_t(control.ItemModes.size()) - 1; i >= 0; --i)
    if (control.ItemModes[size_t(i)] == index) {
      control.ItemIndex = i;
      break;
    }
}

// Selects the last "Values" entry whose "Value" is value (any case).
void TFormConfig::SetListByValue(TConfigControl& control, const std::string& value, bool onlyWithin) {
  const TKRTParserStruct* values = control.Descriptor ? control.Descriptor->FindPath("Values") : nullptr;
  if (!values) return;
  int32_t found = -1;
  for (int32_t i = values->ChildCount() - 1; i >= 0; --i)
    if (SameText(values->GetChild(i)->ReadString("Value", ""), value)) {
      found = i;
      break;
    }
  // When the value is unknown, onlyWithin decides: true leaves the selection alone, as presets
  // need it, and false falls back to the first entry, as a newly built control needs it.
  if (found >= 0 && found < int32_t(control.Items.size()))
    control.ItemIndex = found;
  else if (!onlyWithin && !control.Items.empty())
    control.ItemIndex = 0;
}

void TFormConfig::ButtonClick(TConfigControl& button) {
  const TKRTParserStruct* descriptor = button.Descriptor;
  if (!descriptor) return;
  // A button without a "Gui.OnClick" node passes nullptr, which ApplyPreset ignores. The hardware
  // step is last so that it can take back entries that the preset or the automatic choice
  // selected.
  ApplyPreset(descriptor->FindPath("Gui.OnClick"));
  if (descriptor->ReadBoolean("Gui.OnClickDoAutoDetect", false)) AutoDetect();
  if (descriptor->ReadBoolean("Gui.OnClickDoHardwareCompatible", false)) HardwareCompatibility();
}

// ---------------------------------------------------------------------------
// Presets and the automatic choice

// A value no control shows goes into the first static node that holds a
// childless node of its name.
void TFormConfig::PutStaticValue(const std::string& name, const std::string& value) {
  // Tried in this order, so a name present in both "resource.static" and "engine.static" is set in
  // the first alone. The node's Value is changed directly, without the list lookup of
  // TXConfig::SetValue, and a name found nowhere is dropped.
  for (const char* statics : {"resource.static", "engine.static", "game.static"}) {
    TKRTParserStruct* node = Config.Descriptors.SectionCount() > 0
                                 ? Config.Descriptors.GetSection(0)->FindPath(std::string(statics) + "." + name)
                                 : nullptr;
    if (!node) continue;
    // A node with children is a group and not a value, so the search goes on in the next static
    // node.
    if (node->ChildCount() == 0) {
      node->Value = value;
      return;
    }
    if (std::string_view(statics) == "game.static") return;
  }
}

void TFormConfig::ApplyPreset(const TKRTParserStruct* preset) {
  if (!preset) return;
  for (const TKRTParserStruct* entry : preset->Children()) {
    const std::string value = entry->HasValue() ? entry->Value : "";
    // An entry's name is the setting's name. Changing the control does not touch Config yet; that
    // happens in HandToConfig when the settings are applied.
    TConfigControl* control = FindSettingControl(entry->Name);
    if (!control || !control->Descriptor) {
      PutStaticValue(entry->Name, value);
      Changed = true;
      continue;
    }
    switch (control->Class) {
      case TConfigControlClass::Edit:
        // The value may be a text key. Localize gives back a value without a text unchanged.
        control->Text = Localize(value);
        break;
      case TConfigControlClass::List:
        // True keeps the present selection when the preset names a value that the list does not
        // have.
        SetListByValue(*control, value, true);
        break;
      case TConfigControlClass::Slider:
        control->Position = SliderPosition(control->Descriptor, value);
        break;
      // Labels, bevels, buttons and the screen mode are left as they are by a preset.
      default:
        break;
    }
    Changed = true;
  }
}

void TFormConfig::PresetButtonClick(int32_t index) {
  if (index < 0 || index > 3) return;
  const TKRTParserStruct* click = Config.FormClick();
  // A missing "resource.form.click" or a missing preset below it applies nothing, but the hardware
  // limits and Changed still follow.
  ApplyPreset(click ? click->FindPath(kPresetButtons[index]) : nullptr);
  HardwareCompatibility();
  Changed = true;
}

void TFormConfig::HardwareCompatibility() {
  // Both features are needed. If just one is missing, the lists below go back to their first
  // entry.
  if (HardwareInfo->GLFBOSupport() && HardwareInfo->GLSLSupport()) return;
  // A setting without a control is skipped, and an empty list keeps its index of -1.
  for (const char* name : kHardwareLists)
    if (TConfigControl* list = FindSettingControl(name); list && !list->Items.empty()) list->ItemIndex = 0;
}

void TFormConfig::AutoDetect() {
  Figures.TotalPhys = HardwareInfo->TotalPhys;
  Figures.MaxMhz = HardwareInfo->MaxMhz;
  Figures.NumCores = HardwareInfo->Cpu.NumCores;
  Figures.NumLogicalProc = HardwareInfo->Cpu.NumLogicalProc;
  TProgressForm* progress = GetProgressForm();
  if (progress) {
    progress->SetCaption(Localize("CFG.PROGRESS.CAPTION"));
    progress->Show();
  }
  // The benchmark does not return before it is done, so events are handled at each report;
  // otherwise the progress window could not be redrawn meanwhile.
  const auto report = [progress](double fraction) {
    SetProgress(progress, fraction);
    platform::EventLoop().ProcessMessages();
  };
  // Measured once without and once with shaders, because ChooseQuality wants both figures above
  // their limits. Without a benchmark both are 0, which under the default thresholds ends at
  // preset 0.
  Figures.VideoPoints = Benchmark ? Benchmark(false, report) : 0;
  Figures.VideoPointsSM20 = Benchmark ? Benchmark(true, report) : 0;
  if (progress) progress->Hide();
  Quality = ChooseQuality(Figures, Config);
  // Goes the way of a click on the preset's button, so the hardware limits are applied and Changed
  // is set as well.
  PresetButtonClick(Quality.PresetIndex);
  HardwareCompatibility();
  if (ShowDetectInfo)
    platform::MessageService().ShowMessage(
        {Caption, DetectInfoText(Quality, Figures), platform::TMsgDlgType::mtInformation, {}});
}

// ---------------------------------------------------------------------------
// Apply and close

void TFormConfig::HandToConfig(TConfigControl& control) {
  const TKRTParserStruct* descriptor = control.Descriptor;
  if (!descriptor) return;
  const std::string name = descriptor->ReadString("Name", "");
  switch (control.Class) {
    case TConfigControlClass::ScreenRes: {
      // With no valid row nothing is handed over, and the size already in "engine.static" stays.
      if (control.ItemIndex < 0 || control.ItemIndex >= int32_t(control.ItemModes.size())) return;
      const TVideoMode& mode = VideoModes()[size_t(control.ItemModes[size_t(control.ItemIndex)])];
      // The descriptor's class is not "list", so the number is stored as it is: a row of 1280 x
      // 1024 puts "1280" below the setting's name and ".Width". SaveProfile copies it to "Engine",
      // where FillScreenModes can find it for an engine setting.
      Config.SetEngineValue(name, std::to_string(mode.Width), ".Width");
      Config.SetEngineValue(name, std::to_string(mode.Height), ".Height");
      Config.SetEngineValue(name, std::to_string(mode.MaxFrequency), ".Frequency");
      return;
    }
    case TConfigControlClass::List: {
      const TKRTParserStruct* values = descriptor->FindPath("Values");
      if (!values) {
        if (control.ItemIndex >= 0 && control.ItemIndex < int32_t(control.Items.size()))
          Config.SetValue(name, control.Items[size_t(control.ItemIndex)]);
        return;
      }
      if (control.ItemIndex < 0 || control.ItemIndex >= values->ChildCount()) return;
      const TKRTParserStruct* entry = values->GetChild(control.ItemIndex);
      // The entry's key is passed and not the item's text, which is localized. SetListedValue
      // turns the key into the entry's "Value".
      Config.SetValue(name, entry->ReadString("Key", ""));
      // An entry can set further values that go with it. They are written straight to their static
      // path: Type "engine" and Name "X" give "engine.static.X", with no descriptor needed.
      if (const TKRTParserStruct* settings = entry->FindPath("Setting"))
        for (const TKRTParserStruct* s : settings->Children())
          Config.Descriptors.GetSection(0)->WriteString(
              s->ReadString("Type", "") + ".static." + s->ReadString("Name", ""), s->ReadString("Value", ""));
      return;
    }
    case TConfigControlClass::Slider: {
      const TSliderRange r = SliderRange(descriptor, 100);
      const int32_t track = control.Max - control.Min;
      // An empty track has no position to scale: the range's low end.
      const double value = track == 0 ? r.Min : (r.Max - r.Min) * control.Position / track;
      Config.SetValue(name, FloatToText(value));
      return;
    }
    case TConfigControlClass::Edit:
      Config.SetValue(name, control.Text);
      return;
    // Labels, bevels and buttons hold no value to store.
    default:
      return;
  }
}

bool TFormConfig::ApplySettings() {
  // The first page is handed over last, so where controls of two pages set the same value, the one
  // on the earlier page counts.
  for (auto page = Pages.rbegin(); page != Pages.rend(); ++page)
    for (TConfigControl& control : page->Controls) HandToConfig(control);
  // "hardware.info" last: a start finding it skips the dialog, so it is
  // written only when the settings it stands for were.
  const bool written = Config.SaveResourceConfig() && Config.SaveProfile() && HardwareInfo->WriteFile(HardwareFile);
  // The three writes are chained with &&, so the first failure stops the rest. Changed stays set
  // on this path, and closing the dialog asks again.
  if (!written) {
    LogError("The configuration could not be written");
    ConfigMessageBox(Localize("CFG.SAVE.FAILED"), Caption, {platform::TModalResult::mrOk},
                     platform::TMsgDlgType::mtError);
    return false;
  }
  Changed = false;
  return true;
}

bool TFormConfig::ButtonApplyAndRunClick() {
  // After a failed write ModalResult is not set, so the dialog stays open with the user's choices.
  if (!ApplySettings()) return false;
  ModalResult = platform::TModalResult::mrOk;
  return true;
}

bool TFormConfig::FormCloseQuery() {
  // Returns whether the dialog may close. Without changes it closes at once and writes nothing.
  if (!Changed) {
    ModalResult = platform::TModalResult::mrCancel;
    return true;
  }
  using platform::TModalResult;
  switch (ConfigMessageBox(Localize("CFG.APPLY.CHANGES"), Localize("CFG.APPLY.CHANGES.TITLE"),
                           {TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrCancel},
                           platform::TMsgDlgType::mtConfirmation)) {
    case TModalResult::mrYes:
      // A failed save keeps the dialog open, as the message in ApplySettings has already told the
      // user.
      if (!ApplySettings()) return false;
      break;
    case TModalResult::mrNo:
      break;
    // Cancel, or any other answer than Yes and No, goes back to the dialog with Changed still set.
    default:
      return false;
  }
  // Closing ends in mrCancel even when Yes has just saved the settings; mrOk comes from
  // ButtonApplyAndRunClick, so the caller can tell the two apart.
  ModalResult = TModalResult::mrCancel;
  return true;
}

}  // namespace engine::app
