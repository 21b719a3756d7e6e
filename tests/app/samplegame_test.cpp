// The sample game as a player meets it, in the real program off screen:
// what a quick save and load keep, and the mouse and keys of the sample's
// GUI scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app_fixture.h"
#include "gui/root/basecontrol.h"
#include "objects/gameobject.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/userprofile.h"
#include "scene/tree/cadencer.h"
#include "scene/viewers/engineviewer.h"
#include "script/triggers.h"
#include "terrain/decals/decalmanager.h"

using namespace engine;
namespace fs = std::filesystem;

using engine::test::InFolder;
using engine::test::kSamples;

namespace {

// What the map's start sets up, counted.
struct TMapSetup {
  int32_t triggers = 0, regions = 0, portals = 0, decals = 0, tracks = 0, views = 0, effects = 0;
  bool operator==(const TMapSetup&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TMapSetup& s) {
  return out << s.triggers << " triggers, " << s.regions << " AI regions (" << s.portals << " evade portals), "
             << s.decals << " decals, " << s.tracks << " camera tracks, " << s.views << " camera views";
}
TMapSetup CountMapSetup(TXProject& project) {
  TMapSetup s;
  s.triggers = project.Map().TriggerManager().GetTriggerCount();
  const TXAIRegions& regions = project.Map().AIRegionManager().AIRegions();
  s.regions = regions.Count();
  for (int32_t i = 0; i < regions.Count(); ++i)
    if (regions.GetRegionAt(i)->Name.rfind("@EvadePortal", 0) == 0) ++s.portals;
  s.decals = project.Map().DecalManager().Count();
  s.tracks = project.Map().CameraTrackList().TrackCount();
  if (TXCameraList* views = project.Map().GetCameraList()) s.views = views->Count();
  TXPlayers& players = project.Players();
  for (int32_t p = 0; p < players.GetPlayerCount(); ++p)
    for (int32_t i = 0; i < players.GetPlayerAt(p)->GetGameObjectCount(); ++i)
      if (players.GetPlayerAt(p)->GetGameObjectAt(i)->HasEffects()) ++s.effects;
  return s;
}

// Runs one state of the sample's GUI machine, as its short-cut would.
void RunGuiState(TXProject& project, const std::string& name) {
  auto* gui = dynamic_cast<TXBaseControl*>(project.GuiBaseControl());
  ASSERT_NE(gui, nullptr);
  gui->RunState(name);
}

}  // namespace

// F2 then F3: the loaded game has the map's triggers and AI regions once,
// as the saved one had them: the map's start does not add its triggers
// again over the saved ones, and the evade portals come back with the
// regions.
TEST(SampleGame, AQuickLoadKeepsTheMapsTriggersAndRegionsOnce) {
  InFolder in(kSamples);
  app::StartupOptions options;
  options.gameFolder = kSamples;
  options.quitAfterFrames = 400;  // a net: the steps end the run
  TXProject* running = nullptr;
  TMapSetup saved, loaded;
  std::string savePath;
  int32_t phase = 0, framesAfterLoad = 0;
  options.OnFirstPaint = [&](TXProject& project) {
    running = &project;
    savePath = platform::ResolvePath(project.UserProfile().SaveFilePath("quick"));
    std::error_code error;
    fs::remove(savePath, error);
    TKRTCadencer& cadencer = project.Cadencer();
    cadencer.OnProgressEnd = [&, end = cadencer.OnProgressEnd](TObject* sender, double dt, double nt) {
      end(sender, dt, nt);
      switch (phase) {
        case 0:
          saved = CountMapSetup(*running);
          RunGuiState(*running, "QuickSave");
          phase = fs::is_regular_file(savePath) ? 1 : 9;
          break;
        case 1:
          RunGuiState(*running, "QuickLoad");
          phase = 2;
          break;
        case 2:
          if (running->FileNameGameMap.find("quick.map") != std::string::npos && ++framesAfterLoad > 3) {
            loaded = CountMapSetup(*running);
            phase = 3;
            running->Viewer().Form()->Close();
          }
          break;
        default:
          break;
      }
    };
  };
  testing::internal::CaptureStdout();
  const int code = app::RunProject(options);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  ASSERT_EQ(phase, 3) << out;
  EXPECT_GT(saved.triggers, 0);
  EXPECT_GT(saved.portals, 0);
  EXPECT_GT(saved.decals, 0);
  EXPECT_GT(saved.effects, 0);
  EXPECT_GT(saved.tracks, 0);
  EXPECT_EQ(loaded, saved) << out;
  std::error_code error;
  fs::remove(savePath, error);
}
