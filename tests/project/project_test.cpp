// The project root: what creation leaves, the order in which it frees what
// it owns, the stand-ins of later subsystems, the mode switch, application
// activation, the display mode and the requests to start another program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "base/files/log.h"
#include "environment/rendertree.h"
#include "platform/gl_context.h"
#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/resource.h"
#include "project/userprofile.h"
#include "project_fixture.h"
#include "render/images/bitmap32.h"
#include "scene/tree/cadencer.h"

using namespace engine;
using namespace engine::test;
namespace fs = std::filesystem;

namespace {

// Writes the name of every watched component to the journal as it goes.
struct FreeWatcher : TComponent {
  // The pointers serve just as identities in the comparison below, so a component can be named
  // while it is already being destroyed.
  std::vector<std::pair<TComponent*, std::string>> watched;
  // FreeNotification ties the component to this watcher, which does not own it, so that its
  // destruction reaches Notification. The name is stored first, ready for that call.
  void Watch(TComponent& component, std::string name) {
    watched.emplace_back(&component, std::move(name));
    FreeNotification(&component);
  }
  // The name goes to the journal the fixture's fakes also write to, so both kinds of entry end up
  // in one sequence. The base class still gets the call for its own bookkeeping.
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == TOperation::opRemove)
      for (const auto& [c, name] : watched)
        if (c == component) journal.push_back(name);
    TComponent::Notification(component, operation);
  }
};

// A started program runs on its own, so its result has to be polled for: up to 500 waits of 10 ms,
// about five seconds. The last check decides, so a file that appears during the final wait still
// counts.
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(path);
}

}  // namespace

TEST_F(ProjectTest, CreationLoadsNothingAndTheFirstProjectStaysCurrent) {
  // A project left over from an earlier test would stay current and break the checks on the first
  // project below.
  ASSERT_EQ(CurrentProject(), nullptr);
  std::unique_ptr<TXProject> first = Make();
  const TXProject& p = *first;
  EXPECT_EQ(p.Mode(), TXProjectMode::pmNone);
  EXPECT_EQ(p.GameMapType(), TXGameMapType::gmtOriginal);
  EXPECT_EQ(p.MapCoreVersion(), 1);
  EXPECT_EQ(p.ProjectBuildVersion(), "0.0");
  EXPECT_TRUE(std::regex_match(EngineBuildVersion(), std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << EngineBuildVersion();
  // The version text joins three parts checked above: project version 0.0, the engine's own
  // version and map core version 1.
  EXPECT_EQ(p.FileGameMapVersion, "KRTMap13.Map.Ver[0.0]Build.Ver[" + EngineBuildVersion() + "]Core.Ver[1]");
  EXPECT_EQ(p.FileNameProject, projectFile);
  EXPECT_TRUE(p.Cadencer().Enabled());
  EXPECT_EQ(p.Cadencer().MaxDeltaTime, 1.0);
  EXPECT_EQ(p.SnapShotBitmap().Width(), 0);
  EXPECT_EQ(p.UserProfile().ProfileName(), "player0");

  // Deferred generation: 256 x 256, 5 cells, border on, a 31-bit key.
  EXPECT_FALSE(p.NeededClose || p.NeededMap || p.NeededGenMap);
  EXPECT_EQ(p.NeededGenWidth, 256);
  EXPECT_EQ(p.NeededGenHeight, 256);
  EXPECT_EQ(p.NeededGenNumCells, 5);
  EXPECT_TRUE(p.NeededGenBorder);
  // The key has no fixed expected value, so its range is tested: 0 to 2147483646, one less than
  // the largest signed 32-bit number.
  EXPECT_GE(p.NeededGenRandKey, 0);
  EXPECT_LE(p.NeededGenRandKey, 0x7FFFFFFE);

  // The script host follows the latest project; CurrentProject the first.
  EXPECT_EQ(DMScriptInstance().GetProject(), first.get());
  std::unique_ptr<TXProject> second = Make();
  EXPECT_EQ(CurrentProject(), first.get());
  EXPECT_EQ(DMScriptInstance().GetProject(), second.get());
  // Freeing the current project leaves none current: the second is still alive but does not move
  // up. The script host keeps pointing to the second until that one is freed too.
  first.reset();
  EXPECT_EQ(CurrentProject(), nullptr);
  second.reset();
  EXPECT_EQ(DMScriptInstance().GetProject(), nullptr);
}

TEST_F(ProjectTest, FreesWhatItOwnsInItsOrder) {
  // Declared outside the block so that it outlives the project and is still there to hear each
  // removal.
  FreeWatcher watcher;
  {
    std::unique_ptr<TXProject> project = Make();
    watcher.Watch(project->EditManager(), "edit manager");
    watcher.Watch(project->GameManager(), "game manager");
    watcher.Watch(project->Players(), "players");
    watcher.Watch(project->Map(), "map");
    watcher.Watch(project->Resource(), "resource");
    watcher.Watch(project->Render(), "render");
    watcher.Watch(project->Viewer(), "viewer");
    watcher.Watch(project->Cadencer(), "frame clock");
    watcher.Watch(project->UserProfile(), "user profile");
  }
  // Nine of the sixteen entries come from the watcher. The other seven, such as "LAN ended" and
  // "wall constructor", were never passed to Watch; the fixture's objects report them.
  const std::vector<std::string> expected = {"LAN ended",
                                             "edit manager",
                                             "game manager",
                                             "players",
                                             "map",
                                             "resource",
                                             "render",
                                             "viewer",
                                             "frame clock",
                                             "wall constructor",
                                             "sound manager",
                                             "record manager",
                                             "user profile",
                                             "map generator",
                                             "decal-set manager",
                                             "global map generator"};
  // Comparing whole vectors also catches a missing entry, an extra one or a component reported
  // twice, not just a wrong order.
  EXPECT_EQ(journal, expected);
}

TEST_F(ProjectTest, ObjectsOfLaterSubsystemsComeByClassNameOrAsStandIns) {
  // A class without the role, and a name nobody registered.
  RegisterProjectObject("TXSoundManager", [] { return std::make_unique<TComponent>(); });
  // Both changes to the registry come before Make, because the project looks its objects up by
  // class name while it is being created.
  UnregisterProjectObject("TXMapGenerator");
  std::unique_ptr<TXProject> project = Make();
  EXPECT_STREQ(project->SoundManager().ClassName(), "IXSoundManager");
  EXPECT_STREQ(project->MapGen().ClassName(), "IXMapGenerator");
  EXPECT_EQ(project->MapGen().Project(), project.get());
  ASSERT_NE(dynamic_cast<LoggedRecordManager*>(project->RecordManager()), nullptr);
  EXPECT_EQ(project->RecordManager()->Project(), project.get());
  EXPECT_EQ(project->WallConstructor().Project(), project.get());
  // The stand-in gate lets every state run.
  EXPECT_TRUE(IXRecordManager().AllowStateExecution(nullptr, 0));
}

// One project goes through the cases in turn, so each row also tests the change from the mode
// before it. The first five rows enter pmRun repeatedly, with no other mode between them.
TEST_F(ProjectTest, SetModeSwitchesRecordingPlayersManagersAndSelections) {
  std::unique_ptr<TXProject> project = Make();
  struct Case {
    TXProjectMode mode;
    uint8_t lanState;
    TXGameMapType map;
    int32_t recordMode;
  };
  // Outside pmRun the record mode is 0, whatever the LAN state and map type. In pmRun a LAN state
  // other than 0 gives 3, even for a replay; with LAN state 0 a replay gives 1 and an original or
  // saved map gives 2.
  const Case cases[] = {
      {TXProjectMode::pmRun, 0, TXGameMapType::gmtOriginal, 2},
      {TXProjectMode::pmRun, 0, TXGameMapType::gmtSave, 2},
      {TXProjectMode::pmRun, 0, TXGameMapType::gmtReplay, 1},
      {TXProjectMode::pmRun, 1, TXGameMapType::gmtReplay, 3},
      {TXProjectMode::pmRun, 3, TXGameMapType::gmtOriginal, 3},
      {TXProjectMode::pmEdit, 2, TXGameMapType::gmtReplay, 0},
      {TXProjectMode::pmNone, 0, TXGameMapType::gmtOriginal, 0},
      {TXProjectMode::pmEdit, 0, TXGameMapType::gmtSave, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EnumToName(c.mode)) + " LAN " + std::to_string(c.lanState) + " " +
                 std::string(EnumToName(c.map)));
    // The LAN state and map type must be in place before SetMode, which picks the record mode from
    // them.
    LoggedRecordManager::lanState = c.lanState;
    project->SetGameMapType(c.map);
    // The pause is switched on first so that the checks at the end of the loop prove SetMode lifts
    // it; otherwise they would pass without any effect of the switch.
    project->SetProgressPauseMode(true);
    project->SetMode(c.mode);
    EXPECT_EQ(project->Mode(), c.mode);
    EXPECT_EQ(LoggedRecordManager::recordMode, c.recordMode);
    const bool live = c.mode != TXProjectMode::pmNone;
    const auto& subscribers = project->Cadencer().Subscribers();
    // Counting, rather than just finding, shows that entering pmRun again does not subscribe the
    // players twice.
    EXPECT_EQ(std::count(subscribers.begin(), subscribers.end(), &project->Players()), live ? 1 : 0);
    EXPECT_EQ(project->TriggerManager()->Enabled, live);
    EXPECT_EQ(project->AIRegionManager()->Enabled, live);
    EXPECT_EQ(project->CameraTrackList()->Enabled, live);
    EXPECT_EQ(project->DrawSelections(), c.mode == TXProjectMode::pmEdit);
    EXPECT_FALSE(project->ProgressPauseMode());
    EXPECT_FALSE(project->Cadencer().Paused);
  }
}

TEST_F(ProjectTest, TheGuiRootIsMadeAndUnmadeWithTheGame) {
  SceneClasses classes;
  // The class has to be known before Make, since the project creates its GUI root by this name.
  classes.Add("TXBaseControl", &TestGuiRoot::NewObject);
  std::unique_ptr<TXProject> project = Make();
  auto* gui = dynamic_cast<TestGuiRoot*>(project->GuiBaseControl());
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui->project, project.get());
  EXPECT_EQ(project->Resource().BaseControl, gui);
  struct Step {
    TXProjectMode mode;
    std::vector<std::string> journal;
  };
  // The steps build on each other. Running again destroys the old GUI before creating the next,
  // and pmNone logs nothing because pmEdit has already destroyed it.
  const Step steps[] = {{TXProjectMode::pmRun, {"create GUI", "layout GUI"}},
                        {TXProjectMode::pmRun, {"destroy GUI", "create GUI", "layout GUI"}},
                        {TXProjectMode::pmEdit, {"destroy GUI"}},
                        {TXProjectMode::pmNone, {}}};
  for (const Step& step : steps) {
    journal.clear();
    project->SetMode(step.mode);
    project->FormResized();  // lays the GUI out again only in a game
    EXPECT_EQ(journal, step.journal) << EnumToName(step.mode);
  }
}

TEST_F(ProjectTest, DeactivationPausesTheSoundOnceAndActivationGivesBackWhatWasPaused) {
  std::unique_ptr<TXProject> project = Make();
  auto& sound = dynamic_cast<LoggedSoundManager&>(project->SoundManager());
  const TKRTSoundVolumeGroup groups[] = {TKRTSoundVolumeGroup::svgMusic, TKRTSoundVolumeGroup::svgAmbient,
                                         TKRTSoundVolumeGroup::svgSFX, TKRTSoundVolumeGroup::svgVoice,
                                         TKRTSoundVolumeGroup::svgInterface};
  const auto paused = [&](TKRTSoundVolumeGroup g) { return sound.HasGroupState(g, TKRTSoundPlayingMode::spmPause); };
  // This group is paused before the application loses focus, so activation must leave it paused
  // while it resumes the other four.
  sound.SetGroupState(TKRTSoundVolumeGroup::svgSFX, TKRTSoundPlayingMode::spmPause, true);

  project->ApplicationDeactivated();
  EXPECT_FALSE(project->Cadencer().Enabled());
  for (TKRTSoundVolumeGroup g : groups) EXPECT_TRUE(paused(g)) << EnumToName(g);
  // The clock is already off: the paused groups are not remembered again.
  project->ApplicationDeactivated();

  // Had the second deactivation taken note of the groups again, it would have found the five of
  // them paused, and activation would now resume none.
  project->ApplicationActivated();
  EXPECT_TRUE(project->Cadencer().Enabled());
  for (TKRTSoundVolumeGroup g : groups) EXPECT_EQ(paused(g), g == TKRTSoundVolumeGroup::svgSFX) << EnumToName(g);
  // The clock is running again, so one more activation must not touch the sound; the fake's change
  // counter would show even a change that sets the same state.
  const int changes = sound.changes;
  project->ApplicationActivated();
  EXPECT_EQ(sound.changes, changes);
}

TEST_F(ProjectTest, TheDisplayModeChangesTheWindowOnlyWhenItChanges) {
  {
    std::unique_ptr<TXProject> project = Make();
    project->SetDisplayMode(TXDisplayMode::dmWindowFullScreen);
    EXPECT_EQ(project->Resource().DisplayMode, TXDisplayMode::dmUndef) << "without a form nothing is stored";
  }
  // The order of declaration matters: locals are destroyed in reverse, so the project goes first,
  // then the window it points to, then the GL window under that.
  std::unique_ptr<platform::GLWindow> gl = platform::GLWindow::Create("project test", 160, 120, true);
  ASSERT_TRUE(gl);
  platform::TPlatformWindow window(*gl, false);
  std::unique_ptr<TXProject> project = Make(TXViewerMode::vmWindow, &window);
  TXResource& resource = project->Resource();

  // Writing the field directly makes it disagree with the real window, which still has its border.
  // If SetDisplayMode acted on an equal value, the border would vanish.
  resource.DisplayMode = TXDisplayMode::dmWindowFullScreen;
  project->SetDisplayMode(TXDisplayMode::dmWindowFullScreen);
  EXPECT_TRUE(window.Bordered()) << "the mode in effect is only stored";
  // dmUndef is stored without touching the window. It also makes the next call a real change,
  // since the stored mode now differs from dmWindowFullScreen.
  project->SetDisplayMode(TXDisplayMode::dmUndef);
  EXPECT_EQ(resource.DisplayMode, TXDisplayMode::dmUndef);
  EXPECT_TRUE(window.Bordered());

  project->SetDisplayMode(TXDisplayMode::dmWindowFullScreen);
  EXPECT_EQ(resource.DisplayMode, TXDisplayMode::dmWindowFullScreen);
  EXPECT_FALSE(window.Bordered());
  // Full screen here means the same window without its border: the viewer keeps its mode and its
  // handle.
  EXPECT_EQ(project->Viewer().ViewerMode(), TXViewerMode::vmWindow);
  EXPECT_EQ(project->Viewer().Handle(), &window);
  project->SetDisplayMode(TXDisplayMode::dmWindow);
  EXPECT_TRUE(window.Bordered());
  EXPECT_TRUE(window.Resizable());
  EXPECT_EQ(resource.DisplayMode, TXDisplayMode::dmWindow);
}

TEST_F(ProjectTest, AnotherProgramStartsWithoutAShellAndTheWindowCloses) {
  std::unique_ptr<TXProject> project = Make();
  TempFolder out;
  // The game folder's program (any case); the parameters are its arguments,
  // blanks inside quotes kept.
  platform::SetProgramFolder(folder.Path());
  // The script creates the file named by its first argument alone. If the quoted path were split
  // at its blank, $1 would end in "a" and the file "a mark" would never appear.
  WriteWholeFile(folder / "mark", "#!/bin/sh\ntouch \"$1\"\n");
  ::chmod((folder / "mark").c_str(), 0755);
  EXPECT_TRUE(project->SwitchApplication("MARK", "\"" + out / "a mark" + "\""));
  EXPECT_TRUE(WaitForFile(out / "a mark"));
  EXPECT_TRUE(project->NeededClose);

  // Anything but a program file inside the game folder is refused (and
  // logged): a program on the search path, one outside the folder, a
  // script's own text. The engine still closes, as when a program cannot
  // start.
  static TempFolder logFolder;
  LogSettings().LogFileEnabled = true;
  LogSettings().LogFileRoot = false;
  // The lambda captures nothing and can name logFolder just because that is static.
  SetLogSaveFolderProvider([] { return logFolder.Path(); });
  const std::string refused[] = {"touch", "/usr/bin/touch", "../mark", "mark; touch x",
                                 "no-such-program-of-the-engine"};
  for (const std::string& program : refused) {
    // The previous call left the flag set, so it is cleared to make each refusal prove that it
    // sets the flag itself.
    project->NeededClose = false;
    // The argument is a path that "touch" would create, so a program started by mistake would
    // leave a file for the check further down.
    EXPECT_FALSE(project->SwitchApplication(program, out / "refused")) << program;
    EXPECT_TRUE(project->NeededClose) << program;
  }
  // The path is taken while the folder provider is still set, and the log is closed before it is
  // read back.
  const std::string logPath = LogFilePath();
  CloseLogFile();
  LogSettings().LogFileEnabled = false;
  // The provider and the program folder are process-wide, so they are reset here to keep them from
  // reaching later tests.
  SetLogSaveFolderProvider(nullptr);
  platform::SetProgramFolder("");
  const std::string log = ReadWholeFile(logPath);
  for (const std::string& program : refused)
    EXPECT_NE(log.find("SwitchApplication refused: " + program), std::string::npos) << log;
  // A file's absence cannot be polled for, so a wrongly started program gets 200 ms to create it
  // before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(out / "refused"));

  project->NeededClose = false;
  project->RestartApplication();
  EXPECT_TRUE(project->NeededClose);
  EXPECT_TRUE(RestartRequested());
  // The request outlives the project and is cleared through the returned reference, or later tests
  // would find it still set.
  RestartRequested() = false;
}
