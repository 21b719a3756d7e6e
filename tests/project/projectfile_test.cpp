// The project file (build version, frame sleep time, the resource
// configuration and the copy the save folder keeps, the start map), the
// reset before it is read, the saving of the options, and the engine
// options of a profile's "Engine" node.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files/tree.h"
#include "content/races.h"
#include "environment/rendertree.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/resource.h"
#include "project/userprofile.h"
#include "project_fixture.h"
#include "render/materials/texture.h"
#include "render/shaders/lightshader.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/fullscreenviewer.h"
#include "scene/viewers/videomodes.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/water/water.h"

using namespace engine;
using namespace engine::test;
namespace fs = std::filesystem;

namespace {

std::string Project(const std::string& lines) { return "section.begin\n" + lines + "section.end\n"; }

// The node's text in a document of its own.
std::string NodeText(TKRTParserEx& document) {
  TMemoryStream stream;
  document.SaveToStream(&stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

std::unique_ptr<TKRTParserEx> ParseText(const std::string& text) {
  auto document = std::make_unique<TKRTParserEx>();
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), int64_t(text.size()));
  stream.SetPosition(0);
  EXPECT_TRUE(document->LoadFromStream(&stream)) << text;
  return document;
}

// Keeps the process-wide values a test changes.
struct KeepGlobals {
  std::string engineVersion = EngineBuildVersion();
  TKRTTextureFilteringQuality filtering = TextureFilteringQualityOverride;
  ~KeepGlobals() {
    EngineBuildVersion() = engineVersion;
    TextureFilteringQualityOverride = filtering;
    UseDisplayModeSource({});
  }
};

// A display that lists the desktop (1920 x 1080) and 1024 x 768 at 60 and
// 75 Hz.
void UseScriptedDisplay() {
  TDisplayModeSource s;
  static const std::vector<platform::TDisplayMode> listed = {{1024, 768, 32, 60}, {1024, 768, 32, 75}};
  s.Enumerate = [](int32_t i, platform::TDisplayMode& m) {
    if (i >= int32_t(listed.size())) return false;
    m = listed[size_t(i)];
    return true;
  };
  s.Test = [](const platform::TDisplayMode& m) { return m.Width == 1024 && m.BitsPerPixel == 32; };
  s.Desktop = [] { return platform::TDisplayMode{1920, 1080, 32, 60}; };
  s.Change = [](const platform::TDisplayMode&) { return true; };
  s.Restore = [] {};
  UseDisplayModeSource(s);
}

}  // namespace

// ---------------------------------------------------------------------------
// The project file

TEST_F(ProjectTest, BuildVersionReplacesTheEnginesOnlyWhileItHasNone) {
  KeepGlobals keep;
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"0.0", "1.5", "1.5"},
      {"2.0.0.7", "1.5", "2.0.0.7"},
  };
  for (const auto& [engine, file, engineAfter] : cases) {
    EngineBuildVersion() = engine;
    auto project = Make(TXViewerMode::vmNone, nullptr, Project(std::string("   BuildVersion = ") + file + "\n"));
    EXPECT_EQ(project->ProjectBuildVersion(), file);
    EXPECT_EQ(EngineBuildVersion(), engineAfter);
  }
}

TEST_F(ProjectTest, TheFrameSleepTimeIsMinusOneWhenMissing) {
  auto project = Make(TXViewerMode::vmNone, nullptr, Project("   FrameSleepTime = 5\n"));
  EXPECT_EQ(project->Cadencer().SleepLength, 5);
  WriteWholeFile(folder / "other.prj", Project("   ProjectName = Other\n"));
  project->LoadProjectFile(folder / "other.prj");
  EXPECT_EQ(project->Cadencer().SleepLength, -1);
  EXPECT_EQ(project->ProjectName, "Other");
  EXPECT_EQ(project->FileNameProject, folder / "other.prj");
  // A missing file changes nothing.
  project->LoadProjectFile(folder / "missing.prj");
  EXPECT_EQ(project->ProjectName, "Other");
  EXPECT_EQ(project->FileNameProject, folder / "other.prj");
}

TEST_F(ProjectTest, ResetKeepsTheStartMapTheCloseRequestAndTheMode) {
  auto project = Make(TXViewerMode::vmNone, nullptr, Project("   StartMapFile = data\\maps\\first.map\n"));
  TXProject& p = *project;
  EXPECT_EQ(p.StartMapFile, "data\\maps\\first.map");
  p.SetMode(TXProjectMode::pmEdit);
  p.NeededClose = p.NeededMap = true;
  p.NeededMapFileName = "next.map";
  p.NeededGenWidth = 64;
  p.MapName = "Map";
  p.Resource().Name = "Resources";
  p.Map().InitState = "Init";
  p.ResetProject();
  EXPECT_EQ(p.StartMapFile, "data\\maps\\first.map");
  EXPECT_TRUE(p.NeededClose);
  EXPECT_EQ(p.Mode(), TXProjectMode::pmEdit);
  EXPECT_FALSE(p.NeededMap);
  EXPECT_EQ(p.NeededMapFileName, "");
  EXPECT_EQ(p.NeededGenWidth, 256);
  for (const std::string* name : {&p.FileNameProject, &p.ProjectName, &p.MapName, &p.Resource().Name})
    EXPECT_EQ(*name, "");
  EXPECT_EQ(p.Map().InitState, "");
  // A project file without "StartMapFile" keeps it too.
  WriteWholeFile(folder / "other.prj", Project("   ProjectName = Other\n"));
  p.LoadProjectFile(folder / "other.prj");
  EXPECT_EQ(p.StartMapFile, "data\\maps\\first.map");
}

// Without SaveToGameRoot the copy of the configuration in the save folder
// is loaded, and FileName keeps the project file's name; the profile the
// configuration names is made in the profiles folder of the choice.
TEST_F(GameFolderTest, TheSaveFoldersCopyOfTheConfigurationWins) {
  std::string copy = ReadWholeFile("data/resources/sample.res");
  copy.replace(copy.find("Ulmar sample resources"), 22, "Saved copy");
  WriteWholeFile(saveFolder + "sample.res", copy);
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"False", "Saved copy", saveFolder + "profiles/player0/profile.cfg"},
      {"True", "Ulmar sample resources", game / "data/profiles/player0/profile.cfg"},
  };
  for (const auto& [toGameRoot, name, profile] : cases) {
    SCOPED_TRACE(toGameRoot);
    auto project = Make(TXViewerMode::vmNone, nullptr,
                        Project(std::string("   SaveToGameRoot = ") + toGameRoot +
                                "\n   Resource.LoadFromFile = data\\resources\\sample.res\n"));
    EXPECT_EQ(project->Resource().Name, name);
    EXPECT_EQ(project->Resource().FileName, "data\\resources\\sample.res");
    EXPECT_EQ(project->Resource().Races().RaceCount(), 2);
    EXPECT_EQ(project->UserProfile().ProfileName(), "player0");
    EXPECT_TRUE(fs::exists(profile));
  }
}

// The configuration goes to the save folder without SaveToGameRoot, to its
// FileName inside the game folder with it; a FileName that leaves the game
// folder (as a map file may set) is written to the save folder instead.
TEST_F(GameFolderTest, SavingTheOptionsWritesOnlyInsideTheGameAndSaveFolders) {
  auto project =
      Make(TXViewerMode::vmNone, nullptr, Project("   Resource.LoadFromFile = data\\resources\\sample.res\n"));
  TXProject& p = *project;
  ASSERT_TRUE(p.UserProfile().CreateProfile("Ann"));
  p.SaveProjectOptions();
  EXPECT_NE(ReadWholeFile(saveFolder + "sample.res").find("ProfileName = Ann"), std::string::npos);
  EXPECT_TRUE(fs::exists(saveFolder + "profiles/Ann/profile.cfg"));

  p.SaveToGameRoot = true;
  const std::tuple<std::string, std::string> cases[] = {
      {"data\\resources\\mine.res", game / "data/resources/mine.res"},
      {"..\\escape.res", saveFolder + "escape.res"},
      {game / "absolute.res", saveFolder + "absolute.res"},
  };
  for (const auto& [fileName, written] : cases) {
    p.Resource().FileName = fileName;
    p.SaveProjectOptions();
    EXPECT_TRUE(fs::exists(written)) << fileName;
  }
  EXPECT_FALSE(fs::exists(game / "../escape.res"));
  EXPECT_FALSE(fs::exists(game / "absolute.res"));
  EXPECT_TRUE(fs::exists(game / "data/profiles/Ann/profile.cfg"));
}

// ---------------------------------------------------------------------------
// Engine options

// Every key written from a project whose options differ from the defaults
// reads back into another project and is written again the same.
TEST_F(ProjectTest, EngineOptionsRoundTrip) {
  KeepGlobals keep;
  UseScriptedDisplay();
  auto a = Make();
  TKRTFullScreenViewer& fullScreen = a->Viewer().FullScreenViewer();
  fullScreen.SetWidth(1024);
  fullScreen.SetHeight(768);
  fullScreen.RefreshRate = 75;
  TXRenderTree& tree = a->RenderTree();
  tree.SetHDRType(TXHDRType::htPseudoHDR);
  tree.DOFEnable = false;
  a->SetAntiAliasing(TKRTAntiAliasing::aa4xHQ);
  a->Viewer().SetVSyncMode(TVSyncMode::vsmSync);
  a->Viewer().SetTextureFilteringQuality(tfAnisotropic8x);
  a->Map().WaterManager().SetQuality(TXWaterQuality::wrmUltra);
  ASSERT_NE(tree.ShadowMap(), nullptr);
  tree.ShadowMap()->SetShadowMapResolution(512);
  tree.SetShadowEnable(false);
  a->HorizonRenderEnabled = a->CoverEnabled = a->CoverPPLEnabled = a->SelfShadowingTerrain = true;
  tree.ShadowMap()->LightShader().SetShaderLevel(TXShaderType::stSM30);
  a->Resource().PFXCollection().SetEnabled(false);
  a->SoundManager().SetVolume(TKRTSoundVolumeGroup::svgVoice, 0.25f);
  a->SoundManager().SetMasterVolume(0.5f);
  TKRTParserEx written;
  a->WriteEngineOptions(written.AddSection());
  const std::string text = NodeText(written);
  for (const char* line : {"Width = 1024", "HDRType = htPseudoHDR", "AntiAliasing = aa4xHQ", "VSyncMode = vsmSync",
                           "TextureFilteringQuality = tfAnisotropic8x", "WaterReflection = wrmUltra", "ShadowMap = 512",
                           "ShadowMapEnabled = False", "ShaderType = stSM30", "SelfShadowingTerrain = True",
                           "PFX = False", "svgVoice = 0.25", "Master = 0.5"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

  a.reset();
  TextureFilteringQualityOverride = tfNone;
  auto b = Make();
  b->ReadEngineOptions(ParseText(text)->GetSection(0));
  EXPECT_EQ(b->Viewer().FullScreenViewer().ScreenMode(), FindVideoMode(1024, 768, 32, 75));
  EXPECT_GT(b->Viewer().FullScreenViewer().ScreenMode(), 0);
  TKRTParserEx again;
  b->WriteEngineOptions(again.AddSection());
  EXPECT_EQ(NodeText(again), text);
}

// Missing keys give their defaults; value names match ignoring case and
// unknown ones give the default; a width or height of 0 gives the screen
// mode 0; a missing "WaterReflection" leaves the water's mode.
TEST_F(ProjectTest, EngineOptionsByNameAndTheirDefaults) {
  KeepGlobals keep;
  UseScriptedDisplay();
  auto project = Make();
  TXProject& p = *project;
  TKRTFullScreenViewer& fullScreen = p.Viewer().FullScreenViewer();
  p.Map().WaterManager().SetQuality(TXWaterQuality::wrmHigh);
  p.GameManager().CameraMouseDistanceSpeed = 3;
  p.ReadEngineOptions(nullptr);  // nothing
  EXPECT_EQ(p.GameManager().CameraMouseDistanceSpeed, 3);

  fullScreen.ApplyScreenMode(2);
  p.ReadEngineOptions(ParseText("section.begin\n   Unknown = 1\nsection.end\n")->GetSection(0));
  EXPECT_EQ(fullScreen.ScreenMode(), 0);
  EXPECT_EQ(p.RenderTree().HDRType(), TXHDRType::htNone);
  EXPECT_TRUE(p.RenderTree().DOFEnable);
  EXPECT_EQ(p.AntiAliasing(), TKRTAntiAliasing::aaDefault);
  EXPECT_EQ(p.Viewer().VSyncMode(), TVSyncMode::vsmNoSync);
  EXPECT_EQ(p.Map().WaterManager().Quality(), TXWaterQuality::wrmHigh);
  EXPECT_EQ(p.RenderTree().ShadowMap()->GetShadowMapResolution(), 1024);
  EXPECT_TRUE(p.RenderTree().ShadowEnable());
  EXPECT_TRUE(p.Resource().PFXCollection().Enabled());
  EXPECT_EQ(p.SoundManager().MasterVolume(), 1.0f);
  // The game manager reads nothing and restores its camera-mouse factors.
  EXPECT_EQ(p.GameManager().CameraMouseDistanceSpeed, 1.0f);
  EXPECT_EQ(p.GameManager().CameraMouseRotateFactor, 0.5f);

  auto named = ParseText(
      "section.begin\n"
      "   ScreenResolution.Width = 0\n   ScreenResolution.Height = 768\n"
      "   HDRType = HTPSEUDOHDR\n   AntiAliasing = aa4XHQ\n   VSyncMode = vsmsync\n"
      "   TextureFilteringQuality = tfAnisotropic32x\n   WaterReflection = WRMMEDIUM\n   ShaderType = stsm20\n"
      "section.end\n");
  fullScreen.ApplyScreenMode(2);
  p.ReadEngineOptions(named->GetSection(0));
  EXPECT_EQ(fullScreen.ScreenMode(), 0);
  EXPECT_EQ(p.RenderTree().HDRType(), TXHDRType::htPseudoHDR);
  EXPECT_EQ(p.AntiAliasing(), TKRTAntiAliasing::aa4xHQ);
  EXPECT_EQ(p.Viewer().VSyncMode(), TVSyncMode::vsmSync);
  EXPECT_EQ(p.Viewer().TextureFilteringQuality(), tfNone);
  EXPECT_EQ(p.Map().WaterManager().Quality(), TXWaterQuality::wrmMedium);
  EXPECT_EQ(p.RenderTree().ShadowMap()->LightShader().ShaderLevel(), TXShaderType::stSM20);

  // The game manager's node is written, and stays empty.
  TKRTParserEx written;
  p.WriteEngineOptions(written.AddSection());
  const TKRTParserStruct* gameManager = written.GetSection(0)->FindPath("GameManager");
  ASSERT_NE(gameManager, nullptr);
  EXPECT_EQ(gameManager->ChildCount(), 0);
}
