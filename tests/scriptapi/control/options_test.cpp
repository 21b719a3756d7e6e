// Option screens from scripts: the project's mode and pause, the engine
// options by name, display and frame control, the camera list's files, the
// races' object classes and the locale tables; on the sample project with a
// save folder of the test's own, and without any project.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "../api_fixture.h"
#include "../own_documents.h"
#include "../sample_objects.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "content/objectcollection.h"
#include "content/races.h"
#include "environment/hdr.h"
#include "environment/rendertree.h"
#include "project/camera/cameralist.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "project/roles/projectobjects.h"
#include "scene/viewers/videomodes.h"
#include "scriptapi/control/control.h"
#include "scriptapi/parser/parser.h"
#include "sound/core/soundmanager.h"
#include "sound/output/openaloutput.h"
#include "sound/settings/soundsettings.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Without a project every row answers its default and changes nothing.
class NoProject : public test::ScriptApiTest {};

TEST_F(NoProject, EveryOptionRowAnswersItsDefault) {
  ExpectTexts({
      {"GetProjectMode()", "pmNone"},
      {"IntToStr(GetProjectModeInt())", "0"},
      {"BoolToStr(GetProgressingPauseMode())", "False"},
      {"'[' + GetProjectOptionAsString('DOFEnable') + ']'", "[]"},
      {"BoolToStr(SetProjectOptionAsString('qual.tiles', 'x'))", "False"},
      {"IntToStr(GetProjectOptionAsInteger('DOFEnable'))", "-1"},
      {"FloatToStr(GetProjectOptionAsFloat('svgMusic'))", "-1"},
      {"BoolToStr(GetProjectOptionAsBoolean('DOFEnable'))", "False"},
      {"BoolToStr(IsEngine) + BoolToStr(IsEditor) + BoolToStr(IsEditorAIX)", "TrueFalseFalse"},
      {"IntToStr(GetViewerWidth()) + 'x' + IntToStr(GetViewerHeight())", "0x0"},
      {"BoolToStr(GetShadowEnabled()) + BoolToStr(GetDOFEnable()) + BoolToStr(GetFogEnable)", "FalseFalseFalse"},
      {"GetTextureFilteringQuality + ' ' + GetAntiAliasing + ' ' + GetVSyncMode", "tfNone aaDefault vsmNoSync"},
      {"GetDisplayMode", "dmUndef"},
      {"IntToStr(GetCurrentHDRIndex) + IntToStr(FrameCount)", "00"},
      {"BoolToStr(ApplicationInvalidate(1000))", "False"},
      {"IntToStr(GetCountOfRaces())", "0"},
      {"FloatToStr(GetRadiusBoxOfObjectByIndex('Men', 0))", "1"},
      {"IntToStr(GetIndexOfObjectByBaseName('Men', 'Archer'))", "-1"},
      {"'[' + GetLocaleTableListItemByID('German', 'Rank') + ']'", "[]"},
  });
}

// The sample project with a save folder of the test's own.
class OptionScripts : public test::SampleObjects {
 protected:
  // Each expression's text, one line each, against what it must give.
  void Expect(const std::vector<std::pair<std::string, std::string>>& cases) {
    std::string text;
    for (const auto& [expression, expected] : cases) text += "ConsoleWriteln(" + expression + ");\n";
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), cases.size()) << text;
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].second) << cases[i].first;
  }

  test::OwnDocuments documents;
};

TEST_F(OptionScripts, ModeSwitchesKeepThePauseAndFindTheUsersPlayer) {
  TXGameManager& game = project->GameManager();
  TXPlayer* first = nullptr;
  for (int32_t i = 0; i < project->Players().GetPlayerCount() && !first; ++i)
    if (project->Players().GetPlayerAt(i)->ControlMode == TXControlMode::cmPlayer)
      first = project->Players().GetPlayerAt(i);
  ASSERT_NE(first, nullptr);

  Lines("SetProjectMode('pmNone');");
  game.SetDirectPlayer(nullptr);
  Expect({{"GetProjectMode()", "pmNone"}});
  // Any text but "pmNone" and "pmEdit" runs the game; the user's player is
  // found for a game manager without one.
  Lines("SetProjectMode('PMRUN');");
  EXPECT_EQ(project->Mode(), TXProjectMode::pmRun);
  EXPECT_EQ(game.Player(), first);
  Expect({{"GetProjectMode() + IntToStr(GetProjectModeInt())", "pmRun2"}});
  Lines("SetProjectMode('pmnone'); SetProjectMode('anything');");
  EXPECT_EQ(project->Mode(), TXProjectMode::pmRun);

  // The pause survives a switch to editing (the switch itself resets it).
  EXPECT_EQ(Lines("SetProgressingPauseMode(True); SetProjectMode('pmEdit');"
                  "ConsoleWriteln(GetProjectMode() + ' ' + BoolToStr(GetProgressingPauseMode()));")
                .back(),
            "pmEdit True");
  EXPECT_EQ(project->Mode(), TXProjectMode::pmEdit);
  EXPECT_TRUE(project->ProgressPauseMode());
  EXPECT_TRUE(project->Cadencer().Paused);
  Lines("SetProgressingPauseMode(False); SetProjectMode('pmNone');");
  EXPECT_FALSE(project->ProgressPauseMode());
}

// Options by name: what each kind reads back, what an unreadable text
// gives, and the typed front ends.
TEST_F(OptionScripts, OptionsReadBackByNameAndKind) {
  const std::string tiles = project->Resource().TileBlocksLibMatFileName;
  ASSERT_FALSE(tiles.empty());
  std::string upper = tiles;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  Expect({
      // An unknown name: nothing to write, nothing to read.
      {"BoolToStr(SetProjectOptionAsString('NoSuchOption', '1'))", "False"},
      {"'[' + GetProjectOptionAsString('NoSuchOption') + ']'", "[]"},
      {"FloatToStr(GetProjectOptionAsFloat('NoSuchOption'))", "-1"},
      {"BoolToStr(GetProjectOptionAsBoolean('NoSuchOption'))", "False"},
      // Booleans read "-1"; names match in any case.
      {"BoolToStr(SetProjectOptionAsBoolean('dofenable', True))", "False"},
      {"GetProjectOptionAsString('DOFEnable')", "-1"},
      {"IntToStr(GetProjectOptionAsInteger('DOFEnable'))", "-1"},
      {"BoolToStr(GetProjectOptionAsBoolean('DOFEnable'))", "True"},
      {"BoolToStr(SetProjectOptionAsBoolean('ShadowMapEnabled', False))", "False"},
      {"GetProjectOptionAsString('ShadowMapEnabled') + IntToStr(GetProjectOptionAsInteger('ShadowMapEnabled'))", "00"},
      // An unreadable Boolean takes the row's default.
      {"BoolToStr(SetProjectOptionAsString('ShadowMapEnabled', 'maybe'))", "False"},
      {"GetProjectOptionAsString('ShadowMapEnabled')", "-1"},
      {"BoolToStr(SetProjectOptionAsString('SelfShadowingTerrain', 'maybe'))", "False"},
      {"GetProjectOptionAsString('SelfShadowingTerrain')", "0"},
      {"BoolToStr(SetProjectOptionAsString('PFX', 'false'))", "False"},
      {"GetProjectOptionAsString('PFX')", "0"},
      // Enumerations by value name; a text that names none keeps the value,
      // except the shader level, which falls back to stNone.
      {"BoolToStr(SetProjectOptionAsString('AntiAliasing', 'aa4x'))", "False"},
      {"GetProjectOptionAsString('AntiAliasing')", "aa4x"},
      {"BoolToStr(SetProjectOptionAsInteger('AntiAliasing', 4))", "False"},
      {"GetProjectOptionAsString('AntiAliasing') + IntToStr(GetProjectOptionAsInteger('AntiAliasing'))", "aa4x-1"},
      {"BoolToStr(SetProjectOptionAsString('WaterReflection', 'WRMULTRA'))", "False"},
      {"GetProjectOptionAsString('WaterReflection')", "wrmUltra"},
      {"BoolToStr(SetProjectOptionAsString('WaterReflection', 'best'))", "False"},
      {"GetProjectOptionAsString('WaterReflection')", "wrmUltra"},
      {"BoolToStr(SetProjectOptionAsString('ShaderType', 'stSM30'))", "False"},
      {"GetProjectOptionAsString('ShaderType')", "stSM30"},
      {"BoolToStr(SetProjectOptionAsString('ShaderType', 'shiny'))", "False"},
      {"GetProjectOptionAsString('ShaderType')", "stNone"},
      {"BoolToStr(SetProjectOptionAsString('TextureFilteringQuality', 'tfAnisotropic8x'))", "False"},
      {"GetProjectOptionAsString('TextureFilteringQuality')", "tfAnisotropic8x"},
      // Volumes: float text, clamped to 0..1, unreadable text 0.
      {"BoolToStr(SetProjectOptionAsFloat('svgMusic', 0.5))", "False"},
      {"FloatToStr(GetProjectOptionAsFloat('svgMusic')) + ' ' + GetProjectOptionAsString('svgMusic')", "0.5 0.5"},
      {"IntToStr(GetProjectOptionAsInteger('svgMusic'))", "-1"},
      {"BoolToStr(SetProjectOptionAsString('svgSFX', '7'))", "False"},
      {"GetProjectOptionAsString('svgSFX')", "1"},
      {"BoolToStr(SetProjectOptionAsString('svgVoice', 'loud'))", "False"},
      {"GetProjectOptionAsString('svgVoice')", "0"},
      {"BoolToStr(SetProjectOptionAsFloat('Sound.Master', 0.25))", "False"},
      {"GetProjectOptionAsString('sound.master')", "0.25"},
      // File names: True only for a name other than the current one.
      {"GetProjectOptionAsString('qual.tiles')", tiles},
      {"BoolToStr(SetProjectOptionAsString('qual.tiles', '" + upper + "'))", "False"},
      {"IntToStr(GetProjectOptionAsInteger('qual.tiles'))", "-1"},
  });
  // The values live where the options name them.
  EXPECT_TRUE(project->RenderTree().DOFEnable);
  EXPECT_TRUE(project->RenderTree().ShadowEnable());
  EXPECT_FLOAT_EQ(project->SoundManager().Volume(TKRTSoundVolumeGroup::svgMusic), 0.5f);
  EXPECT_FLOAT_EQ(project->SoundManager().Volume(TKRTSoundVolumeGroup::svgSFX), 1.0f);
  EXPECT_FLOAT_EQ(project->SoundManager().MasterVolume(), 0.25f);
  EXPECT_EQ(project->Map().WaterManager().Quality(), TXWaterQuality::wrmUltra);

  // The save folder, and the options written into the profile.
  EXPECT_EQ(Line("GetAppSaveDirectoryPath"), GetSaveDirectory());
  Lines("UserSelectProfile('tester'); SetProjectOptionAsFloat('svgMusic', 0.5); ProjectSaveOptions;");
  TKRTParserEx profile;
  ASSERT_TRUE(profile.LoadFromFile((fs::path(GetSaveDirectory()) / "profiles" / "tester" / "profile.cfg").string()));
  ASSERT_GT(profile.SectionCount(), 0);
  EXPECT_FLOAT_EQ(profile.GetSection(0)->ReadSingle("Engine.Sound.svgMusic", 0), 0.5f);
}

// Display modes from a display of the test's making: the resolution list,
// the full-screen mode index, and the rendering switches' value names.
TEST_F(OptionScripts, ResolutionsAndRenderingSwitches) {
  namespace pf = platform;
  const pf::TDisplayMode desktop{1280, 800, 32, 60};
  const std::vector<pf::TDisplayMode> listed = {
      {1280, 720, 32, 60},  {1280, 800, 32, 60}, {1024, 768, 32, 75}, {1280, 720, 16, 60},
      {1920, 1080, 32, 60}, {800, 600, 32, 60},  {1366, 768, 32, 60},
  };
  TDisplayModeSource source;
  source.Enumerate = [&](int32_t i, pf::TDisplayMode& m) {
    if (i >= int32_t(listed.size())) return false;
    m = listed[size_t(i)];
    return true;
  };
  source.Test = [&](const pf::TDisplayMode& m) {
    return std::find_if(listed.begin(), listed.end(), [&](const pf::TDisplayMode& l) {
             return l.Width == m.Width && l.Height == m.Height && l.BitsPerPixel == m.BitsPerPixel;
           }) != listed.end();
  };
  source.Desktop = [&] { return desktop; };
  source.Change = [](const pf::TDisplayMode&) { return true; };
  source.Restore = [] {};
  UseDisplayModeSource(source);
  struct Restore {
    ~Restore() { UseDisplayModeSource({}); }
  } restore;

  // The listed sizes for each request: 32 bits only, entry 0 never, the
  // wide ones within 0.01 of 16:9 or 16:10.
  auto listedSizes = [&](const std::string& call) {
    scriptapi::SetActiveParser(nullptr);
    const std::vector<std::string> lines = Lines("ParserCreate('modes'); ConsoleWriteln(BoolToStr(" + call + "));");
    std::vector<std::string> sizes{lines.empty() ? "<nothing>" : lines[0]};
    TKRTParserStruct* modes = scriptapi::ActiveParser();
    if (!modes) return sizes;
    for (TKRTParserStruct* child : modes->Children()) {
      std::string entry = std::to_string(child->ReadInteger("Width", 0)) + "x" +
                          std::to_string(child->ReadInteger("Height", 0)) + "x" +
                          std::to_string(child->ReadInteger("ColorDepth", 0));
      if (child->HasPath("Default")) entry += child->ReadBoolean("Default", false) ? " default" : " no default";
      const int32_t index = child->ReadInteger("Index", -1);
      const TVideoMode& mode = VideoModes().at(size_t(index));
      EXPECT_EQ(mode.Width, child->ReadInteger("Width", 0)) << "Index names the entry";
      EXPECT_EQ(child->ReadString("Description", ""), mode.Description);
      sizes.push_back(entry);
    }
    return sizes;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(listedSizes("GetAvailableResolutionsToActiveParser(True, 1024, 600)"),
            (V{"True", "1280x720x32", "1280x800x32 default", "1920x1080x32", "1366x768x32"}));
  EXPECT_EQ(listedSizes("GetAvailableResolutionsToActiveParser(False, 1024, 600)"), (V{"True", "1024x768x32"}));
  EXPECT_EQ(listedSizes("GetAvailableResolutionsToActiveParser(False, 0, 0)"),
            (V{"True", "1024x768x32", "800x600x32"}));
  // No active parser: False and nothing written.
  scriptapi::SetActiveParser(nullptr);
  EXPECT_EQ(Line("BoolToStr(GetAvailableResolutionsToActiveParser(True, 0, 0))"), "False");

  // An index outside the list is ignored.
  const std::string mode = Line("IntToStr(GetCurrentResolutionMode)");
  Lines("SetFullScreenMode(" + std::to_string(VideoModeCount()) + "); SetFullScreenMode(-1);");
  EXPECT_EQ(Line("IntToStr(GetCurrentResolutionMode)"), mode);
  Lines("SetFullScreenMode(2);");
  EXPECT_EQ(Line("IntToStr(GetCurrentResolutionMode)"), "2");

  // Value names: unknown anti-aliasing is aaDefault, unknown vertical sync
  // vsmNoSync, unknown texture filtering changes nothing.
  EXPECT_EQ(Lines("SetAntiAliasing('aa2xHQ'); ConsoleWriteln(GetAntiAliasing);"
                  "SetAntiAliasing('blurry'); ConsoleWriteln(GetAntiAliasing);"
                  "SetVSyncMode('VSMSYNC'); ConsoleWriteln(GetVSyncMode);"
                  "SetVSyncMode('never'); ConsoleWriteln(GetVSyncMode);"
                  "SetTextureFilteringQuality('tfAnisotropic4x'); ConsoleWriteln(GetTextureFilteringQuality);"
                  "SetTextureFilteringQuality('sharp'); ConsoleWriteln(GetTextureFilteringQuality);"),
            (V{"aa2xHQ", "aaDefault", "vsmSync", "vsmNoSync", "tfAnisotropic4x", "tfAnisotropic4x"}));
}

// The HDR preset, visibility culling, frame-rate text and explicit frame
// steps.
TEST_F(OptionScripts, HDRPresetCullingAndFrameSteps) {
  TXPHDRCollection& presets = project->Map().PHDRCollection();
  while (presets.Count() < 3) presets.AddItem();
  TXSpacePartition* partition = project->SpacePartition();
  ASSERT_NE(partition, nullptr);
  using M = TXSpacePartitionRenderMode;
  EXPECT_EQ(Lines("SetCurrentPHDRIndex(2); ConsoleWriteln(IntToStr(GetCurrentHDRIndex));"
                  "SetCurrentHDRIndex(1); ConsoleWriteln(IntToStr(GetCurrentPHDRIndex));"
                  "SetObjectBasedVisibilityCulling(True);"
                  "ConsoleWriteln(BoolToStr(GetObjectBasedVisibilityCulling) + BoolToStr(GetVisibilityCulling));"
                  "SetObjectBasedVisibilityCulling(False);"
                  "ConsoleWriteln(BoolToStr(GetObjectBasedVisibilityCulling) + BoolToStr(GetVisibilityCulling));"
                  "SetVisibilityCulling(False);"
                  "ConsoleWriteln(BoolToStr(GetObjectBasedVisibilityCulling) + BoolToStr(GetVisibilityCulling));"),
            (std::vector<std::string>{"2", "1", "TrueFalse", "FalseTrue", "FalseFalse"}));
  EXPECT_EQ(partition->RenderMode, M::sprmNoVisibilityCulling);
  Lines("SetVisibilityCulling(True);");
  EXPECT_EQ(partition->RenderMode, M::sprmVisibilityCulling);

  for (int decimals : {0, 1, 3}) {
    const std::string text = Line("FramesPerSecondText(" + std::to_string(decimals) + ")");
    const std::string pattern = decimals == 0 ? R"(\d+)" : R"(\d+\.\d{)" + std::to_string(decimals) + "}";
    EXPECT_TRUE(std::regex_match(text, std::regex(pattern))) << decimals << ": " << text;
  }

  // Below the rate asked for, one whole frame step runs; at or above it,
  // none.
  project->Cadencer().CurrentTime = 0.5;
  EXPECT_EQ(Line("BoolToStr(ApplicationInvalidate(1000))"), "True");
  EXPECT_DOUBLE_EQ(project->NewTime, 0.5);
  project->Cadencer().CurrentTime = 0.75;
  EXPECT_EQ(Line("BoolToStr(ApplicationInvalidate(0))"), "False");
  EXPECT_DOUBLE_EQ(project->NewTime, 0.5);
  Lines("CadencerProgress;");
  EXPECT_DOUBLE_EQ(project->NewTime, 0.75);
}

// Camera presets to and from files in both forms, only inside the data
// tree or the save folder.
TEST_F(OptionScripts, CameraListFilesStayInsideTheSaveFolder) {
  auto* cameras = dynamic_cast<TXCameraList*>(project->CameraList());
  ASSERT_NE(cameras, nullptr);
  if (cameras->Count() == 0) cameras->AddCameraInfo("Overview");
  Lines("ExportCameras('cams\\views.cam'); ExportTextCameras('cams\\views.txt');");
  const fs::path saves(GetSaveDirectory());
  EXPECT_TRUE(fs::is_regular_file(saves / "cams" / "views.cam"));
  EXPECT_TRUE(fs::is_regular_file(saves / "cams" / "views.txt"));
  const int32_t count = cameras->Count();
  Lines("ImportCameras('cams\\views.cam', False);");
  EXPECT_EQ(cameras->Count(), 2 * count);
  Lines("ImportTextCameras('cams\\views.txt', True);");
  EXPECT_EQ(cameras->Count(), count);

  test::TempFolder outside;
  const std::string escapes[] = {"..\\..\\escape.cam", outside / "abs.cam", "c:\\escape.cam"};
  for (const std::string& name : escapes) {
    SCOPED_TRACE(name);
    Lines("ExportCameras('" + name + "'); ExportTextCameras('" + name + "');");
    EXPECT_FALSE(fs::exists(outside / "abs.cam"));
    EXPECT_FALSE(fs::exists(saves.parent_path() / "escape.cam"));
    EXPECT_FALSE(fs::exists(saves.parent_path().parent_path() / "escape.cam"));
  }
}

// The races' object classes: counts, names and indices, sizes, meshes and
// their materials, with the defaults for what is not there.
TEST_F(OptionScripts, RacesListTheirObjectClasses) {
  TXRaces& races = project->Resource().Races();
  ASSERT_GT(races.RaceCount(), 0);
  TXRace* race = races.GetRace(0);
  TXObjectCollection* objects = race->GetObjectCollection();
  ASSERT_TRUE(objects && objects->Count() > 0);
  const std::string name = race->Name;
  const std::string base = objects->GetItem(0)->GetBaseName();
  const std::string r = "'" + name + "'";
  Expect({
      {"IntToStr(GetCountOfRaces())", std::to_string(races.RaceCount())},
      {"GetRaceNameByIndex(0)", name},
      {"'[' + GetRaceNameByIndex(-1) + GetRaceNameByIndex(GetCountOfRaces()) + ']'", "[]"},
      {"IntToStr(GetCountOfObjectsByRaceName(" + r + "))", std::to_string(objects->Count())},
      {"GetBaseNameOfObjectByIndex(" + r + ", 0)", base},
      {"IntToStr(GetIndexOfObjectByBaseName(" + r + ", '" + base + "'))", "0"},
      {"IntToStr(GetIndexOfObjectByBaseName(" + r + ", 'Nothing'))", "-1"},
      {"IntToStr(GetIndexOfObjectByBaseName('Nobody', '" + base + "'))", "-1"},
      {"FloatToStr(GetRadiusBoxOfObjectByIndex('Nobody', 0))", "1"},
      {"FloatToStr(GetRadiusBoxOfObjectByIndex(" + r + ", 9999))", "1"},
      {"BoolToStr(GetMeshUseableOfObjectByIndex(" + r + ", 0, GetCountMeshesOfObjectByIndex(" + r + ", 0)))", "False"},
      {"BoolToStr(GetMeshUseableOfObjectByIndex(" + r + ", 0, -1))", "False"},
      {"'[' + GetUseableMaterialNameOfObjectByIndex(" + r + ", 0, 0, 9999) + ']'", "[]"},
      {"'[' + GetMeshNameOfObjectByIndex(" + r + ", 0, 9999) + ']'", "[]"},
  });
  // A class with a model is as large as its model's largest half extent.
  bool sized = false;
  for (int32_t i = 0; i < objects->Count() && !sized; ++i) {
    const float radius =
        std::stof(Line("FloatToStr(GetRadiusBoxOfObjectByIndex(" + r + ", " + std::to_string(i) + "))"));
    sized = radius > 0 && radius != 1.0f;
  }
  EXPECT_TRUE(sized) << "no object of " << name << " has a size of its own";
}

// Locale tables: a missing file keeps what is loaded; include macros expand
// only with the use-tags flag on.
TEST_F(OptionScripts, LocaleTablesByIndexAndLanguage) {
  TXResource& resource = project->Resource();
  const std::string list = resource.LocaleTableListFileName;
  ASSERT_FALSE(list.empty());
  const std::vector<std::string> lines = Lines(
      "SetLocaleTableListFileName('locale\\nothing.txt'); ConsoleWriteln(GetLocaleTableListFileName);"
      "SetLocaleTableListFileName('..\\..\\etc\\passwd'); ConsoleWriteln(GetLocaleTableListFileName);"
      "SetLocaleTableListUseTags(False);"
      "ConsoleWriteln(GetLocaleTableListItemByID('german', 'Rank'));"
      "ConsoleWriteln(GetLocaleTableListItemByID('German', 'Welcome'));"
      "SetLocaleTableListUseTags(True); ConsoleWriteln(BoolToStr(GetLocaleTableListUseTags));"
      "ConsoleWriteln(GetLocaleTableListItemByID('German', 'Welcome'));"
      "ConsoleWriteln('[' + GetLocaleTableListItemByIndex(99, 'Rank') + GetLocaleTableItem('NoKey') + ']');");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], list);
  EXPECT_EQ(lines[1], list);
  EXPECT_EQ(lines[2], "Kommandant");
  EXPECT_NE(lines[3].find("%include(German;Rank)%"), std::string::npos) << lines[3];
  EXPECT_EQ(lines[4], "True");
  EXPECT_EQ(lines[5].find("%include(German;Rank)%"), std::string::npos) << lines[5];
  EXPECT_NE(lines[5].find("Kommandant"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[6], "[]");
}

// The volumes on a real output (OpenAL Soft's loopback device): written to
// the active manager, clamped; with no active manager the sound role keeps
// them and nothing fails.
class OptionScriptsWithSound : public OptionScripts {
 protected:
  void SetUp() override {
    TKRTSMOpenAL::DefaultDeviceName() = TKRTSMOpenAL::LoopbackDeviceName;
    OptionScripts::SetUp();
  }
  void TearDown() override {
    OptionScripts::TearDown();
    TKRTSMOpenAL::DefaultDeviceName().clear();
  }
};

TEST_F(OptionScriptsWithSound, VolumesReachTheActiveManagerOrStayWithTheRole) {
  auto& settings = dynamic_cast<TXSoundManager&>(project->SoundManager());
  if (!settings.Output().Opened()) GTEST_SKIP() << "OpenAL Soft's loopback device is not there";
  ASSERT_EQ(ActiveSoundManager(), &settings.Output());
  Lines(
      "SetProjectOptionAsFloat('svgMusic', 0.5); SetProjectOptionAsString('svgAmbient', '-3');"
      "SetProjectOptionAsFloat('Sound.Master', 0.75);");
  EXPECT_FLOAT_EQ(ActiveSoundManager()->MusicVolume(), 0.5f);
  EXPECT_FLOAT_EQ(ActiveSoundManager()->GroupVolume(TKRTSoundVolumeGroup::svgAmbient), 0.0f);
  EXPECT_FLOAT_EQ(ActiveSoundManager()->MasterVolume(), 0.75f);
  Expect({{"FloatToStr(GetProjectOptionAsFloat('svgMusic'))", "0.5"}});

  settings.Output().SetActive(false);
  ASSERT_EQ(ActiveSoundManager(), nullptr);
  Expect({{"BoolToStr(SetProjectOptionAsFloat('svgSFX', 0.25))", "False"},
          {"GetProjectOptionAsString('svgSFX') + ' ' + GetProjectOptionAsString('svgMusic')", "0.25 0.5"}});
  settings.Output().SetActive(true);
}

}  // namespace
