// The sample game as a player meets it, in the real program off screen:
// what a quick save and load keep, and the mouse and keys of the sample's
// GUI scripts, pushed as the window system's events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../net/net_fixture.h"
#include "../scriptapi/own_documents.h"
#include "../support/child_process.h"
#include "app/startup.h"
#include "app_fixture.h"
#include "base/classes/format.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "environment/rendertree.h"
#include "gui/controls/listbox.h"
#include "gui/minimap/minimap.h"
#include "gui/root/basecontrol.h"
#include "movement/brush/stretchbrush.h"
#include "movement/groups/group.h"
#include "movement/stretch/stretchgroups.h"
#include "movement/track/trackpoint.h"
#include "net/record/digest.h"
#include "net/record/recordmanager.h"
#include "objects/gameobject.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/managers/gamemanager.h"
#include "project/managers/pickedobjects.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/userprofile.h"
#include "sample_play.h"
#include "scene/gui/guicontrols.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/keyboard.h"
#include "script/gameclock.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "script/triggers.h"
#include "terrain/decals/decalmanager.h"

using namespace engine;
namespace fs = std::filesystem;

using engine::test::ClickAt;
using engine::test::ClickOn;
using engine::test::ClickOnRow;
using engine::test::InFolder;
using engine::test::kSamples;
using engine::test::PushKeyPress;
using engine::test::PushMouseButton;
using engine::test::PushMouseMove;
using engine::test::ScreenPixelOf;
using engine::test::TInputQueue;
using engine::test::TPixel;
using engine::test::TSamplePlay;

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
  TSamplePlay play(400);  // a net: the steps end the run
  TMapSetup saved, loaded;
  std::string savePath;
  int32_t framesAfterLoad = 0;
  play.Run(
      [&](TSamplePlay& p) {
        switch (p.step) {
          case 0:
            saved = CountMapSetup(*p.project);
            RunGuiState(*p.project, "QuickSave");
            if (!fs::is_regular_file(savePath)) return p.Fail("the quick save was not written");
            p.Next();
            break;
          case 1:
            RunGuiState(*p.project, "QuickLoad");
            p.Next();
            break;
          case 2:
            if (p.project->FileNameGameMap.find("quick.map") == std::string::npos || ++framesAfterLoad <= 3) break;
            loaded = CountMapSetup(*p.project);
            p.Finish(3);
            break;
          default:
            break;
        }
      },
      [&](TXProject& project) {
        savePath = platform::ResolvePath(project.UserProfile().SaveFilePath("quick"));
        std::error_code error;
        fs::remove(savePath, error);
      });
  play.ExpectReached(3);
  EXPECT_GT(saved.triggers, 0);
  EXPECT_GT(saved.portals, 0);
  EXPECT_GT(saved.decals, 0);
  EXPECT_GT(saved.effects, 0);
  EXPECT_GT(saved.tracks, 0);
  EXPECT_EQ(loaded, saved) << play.run.out;
  std::error_code error;
  fs::remove(savePath, error);
}

namespace {

// The game's start as a player makes it: the main menu shows over the
// start map, which plays behind it; once the map's clock has moved on, a
// click on New game loads the sample map again, whose clock starts anew
// from the map's own time, and the menu gives way. Step by step, a frame's
// end at a time: true once the new game runs.
class TNewGame {
 public:
  bool Step(TXProject& project, uint32_t window, TInputQueue& queue) {
    auto* gui = dynamic_cast<TXBaseControl*>(project.GuiBaseControl());
    TKRTBaseGuiControl* menu = gui ? gui->TopLayer()->FindByPath("mainmenu") : nullptr;
    const TXDateTimeManager* clock = project.DateTimeManager();
    if (!clock) return false;
    const double time = clock->GetCurrentDateTime();
    switch (phase_) {
      case 0:  // the menu over the running start map
        if (!menu || !menu->Visible()) return false;
        MenuAtStart = true;
        if (first_ < 0) first_ = time;
        if (time <= first_) return false;
        before_ = time;
        queue = ClickOn(window, *gui->TopLayer()->FindByPath("mainmenu.newgame"));
        phase_ = 1;
        return false;
      case 1:  // the map's clock starts again and the menu is gone
        if (time >= before_ || project.NeededMap || !menu || menu->Visible()) return false;
        phase_ = 2;
        return true;
      default:
        return true;
    }
  }
  bool MenuAtStart = false;

 private:
  int32_t phase_ = 0;
  double first_ = -1, before_ = 0;
};

// Places of the Men's camp, within the zone that bounds their orders.
const TVec3f kCampPlaces[] = {{-6, 0, -8}, {-8, 0, -6}, {-5, 0, -5}, {-9, 0, -9}, {-4, 0, -10}, {-10, 0, -4}};

// A left drag that picks the Archers: the Guard stands packed in the row
// behind the archers, so the box is a small square of ground (0.6 units)
// beside the archer farthest from the Guard, on its far side, dragged
// across on the screen.
TInputQueue DragBesideArchers(TXProject& running, TXFormationGroup& archers, TXFormationGroup& guard, uint32_t window) {
  TVec3f centre{0, 0, 0}, best{0, 0, 0};
  for (TXGameObject* member : guard.GameObjects()) {
    const TVec3f g = member->AbsolutePosition().xyz();
    centre = {centre.x + g.x, centre.y + g.y, centre.z + g.z};
  }
  const float n = float(std::max<size_t>(1, guard.GameObjects().size()));
  centre = {centre.x / n, centre.y / n, centre.z / n};
  float farthest = -1;
  for (TXGameObject* member : archers.GameObjects()) {
    const TVec3f a = member->AbsolutePosition().xyz();
    const float d = std::hypot(a.x - centre.x, a.z - centre.z);
    if (d > farthest) farthest = d, best = a;
  }
  const float dx = (best.x - centre.x) / std::max(farthest, 1e-3f),
              dz = (best.z - centre.z) / std::max(farthest, 1e-3f);
  const TVec3f middle{best.x + 0.6f * dx, best.y, best.z + 0.6f * dz};
  int32_t x1 = 1 << 20, y1 = 1 << 20, x2 = -(1 << 20), y2 = -(1 << 20);
  for (float ox : {-0.3f, 0.3f})
    for (float oz : {-0.3f, 0.3f}) {
      const TPixel px = ScreenPixelOf(running, {middle.x + ox, middle.y, middle.z + oz});
      x1 = std::min(x1, px.x), y1 = std::min(y1, px.y), x2 = std::max(x2, px.x), y2 = std::max(y2, px.y);
    }
  x2 = std::max(x2, x1 + 12), y2 = std::max(y2, y1 + 12);  // a drag, not a click
  return {[=] {
            PushMouseMove(window, x1, y1, 0);
            PushMouseButton(window, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x1, y1);
          },
          [=] { PushMouseMove(window, (x1 + x2) / 2, (y1 + y2) / 2, SDL_BUTTON_LMASK); },
          [=] { PushMouseMove(window, x2, y2, SDL_BUTTON_LMASK); },
          [=] { PushMouseButton(window, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x2, y2); }};
}

// The pixel of a place on the ground (or of the point above it by above)
// when the window shows it in front of the camera, clear of the GUI's
// panels and the minimap (a right click there orders to it).
std::optional<TPixel> ClearGroundPixel(TXProject& running, const TVec3f& place, float above = 0) {
  float height = 0;
  running.TerrainHeightAt(height, place.x, place.z);
  const TKRTSceneBuffer* buffer = running.Viewer().Buffer();
  // A point behind the camera projects through it onto the screen, too.
  const TVec3f point{place.x, height + above, place.z};
  if (const float depth = buffer->WorldToScreen(point).z; !(depth > 0 && depth < 1)) return {};
  const TPixel px = ScreenPixelOf(running, point);
  if (px.x <= 0 || px.y <= 0 || px.x >= buffer->GetViewportWidth() || px.y >= buffer->GetViewportHeight()) return {};
  auto* gui = dynamic_cast<TXBaseControl*>(running.GuiBaseControl());
  if (gui && (gui->IsOverMiniMap(px.x, px.y) || gui->TopLayer()->ControlAt(px.x, px.y) ||
              gui->MiddleLayer()->ControlAt(px.x, px.y)))
    return {};
  return px;
}

// The camera rests: no fly-over runs and no glide to a view is under way.
bool CameraAtRest(TXProject& running) {
  TXCameraTrackList* tracks = running.CameraTrackList();
  auto* cameras = dynamic_cast<TXCameraList*>(running.CameraList());
  return !(tracks && tracks->Enabled) && cameras && !cameras->Camera()->MoveToPosition();
}

// The start that the plays on the hill share, a frame at a time: New game
// in the main menu, then Aldric's Archers and Guard found and F6 pressed
// for the view over the hill. True from the frame after that on.
bool StartOnTheHill(TSamplePlay& p, TNewGame& newGame, bool& started, TXFormationGroup*& archers,
                    TXFormationGroup*& guard) {
  if (started) return true;
  if (!newGame.Step(*p.project, p.window, p.queue)) return false;
  started = true;
  p.calls = 0;
  TXPlayer* aldric = p.project->Players().FindPlayerByName("Aldric");
  archers = aldric ? dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Archers")) : nullptr;
  guard = aldric ? dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard")) : nullptr;
  if (!archers || !guard)
    p.Fail("no Archers or Guard");
  else
    PushKeyPress(p.window, SDL_SCANCODE_F6);
  return false;
}

}  // namespace

// A player's first minutes: New game in the main menu starts the sample
// map; once the camera's fly-over is stopped (F6) and
// Aldric's groups stand still, a left drag round his archers picks the
// Archers (the Guard, packed behind them, may come along); a right click on
// the ground of his camp orders them there,
// and every archer walks to within a cell of its place in the formation at
// the target; Escape opens the game menu (the game pauses) and Escape again
// closes it. Each step waits on the game's state, bounded by game time.
TEST(SampleGame, APlayerPicksTheArchersOrdersThemAndOpensTheMenu) {
  TSamplePlay play;
  TXFormationGroup *archers = nullptr, *guard = nullptr;
  TVec3f target{-6, 0, -8};  // in the Men's zone by their camp
  double stepStart = 0, now = 0;
  bool picked = false, ordered = false, arrived = false, menuShown = false, menuPaused = false, menuClosed = false;
  auto next = [&] {
    play.Next();
    stepStart = now;
  };
  auto gameMenu = [&]() -> TKRTBaseGuiControl* { return play.Find("gamemenu"); };
  TNewGame newGame;
  bool started = false;
  play.Run(
      [&](TSamplePlay& p) {
        TXProject* running = p.project;
        const uint32_t window = p.window;
        if (!started) {
          if (!newGame.Step(*running, window, p.queue)) return;
          started = true;
          stepStart = now;
          p.calls = 0;
          TXPlayer* aldric = running->Players().FindPlayerByName("Aldric");
          if (!aldric) return p.Fail("no player Aldric");
          archers = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Archers"));
          guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
          if (!archers || !guard) return p.Fail("no Archers or Guard");
          EXPECT_EQ(running->GameManager().Player(), aldric) << "the player plays Aldric";
          PushKeyPress(window, SDL_SCANCODE_F6);
          return;
        }
        // While the game menu shows the game's clock stands: frames count
        // there.
        if (now - stepStart > 60) return p.Fail("step " + std::to_string(p.step) + " waited 60 game seconds");
        TXGameManager& manager = running->GameManager();
        switch (p.step) {
          case 0: {  // the view glides to the hill and the groups stand
            if (!CameraAtRest(*running)) break;
            if (archers->MovementGameObjects != 0 || guard->MovementGameObjects != 0) break;
            p.queue = DragBesideArchers(*running, *archers, *guard, window);
            next();
            break;
          }
          case 1: {  // the release picked
            if (manager.PickedObjects().GetCount() == 0) break;
            picked = manager.PickedObjects().Contains(archers);
            if (!picked) return p.Fail("the drag picked others than the Archers");
            // The first place of the camp whose ground the screen shows
            // clear of the GUI's panels.
            std::optional<TPixel> px;
            for (const TVec3f& place : kCampPlaces)
              if ((px = ClearGroundPixel(*running, place))) {
                target = place;
                break;
              }
            if (!px) return p.Fail("no place of the camp on the screen");
            p.queue = ClickAt(window, px->x, px->y, SDL_BUTTON_RIGHT);
            next();
            break;
          }
          case 2:  // the order
            if (archers->MovementGameObjects == 0) break;
            ordered = true;
            next();
            break;
          case 3: {  // every archer at its place
            if (archers->MovementGameObjects != 0) break;
            bool all = true;
            for (TXGameObject* member : archers->GameObjects()) {
              auto* track = dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint());
              if (!track || track->GetPointCount() == 0) {
                all = false;
                break;
              }
              const TVec3f place = track->GetPoint(track->GetPointCount() - 1);
              const TVec3f at = member->Position().GetAsAffine();
              all = all && std::hypot(place.x - target.x, place.z - target.z) < 4 &&
                    std::hypot(at.x - place.x, at.z - place.z) < 0.5f;
            }
            if (!all) break;
            arrived = true;
            PushKeyPress(window, SDL_SCANCODE_ESCAPE);
            next();
            break;
          }
          case 4: {  // the menu shows and the game waits
            TKRTBaseGuiControl* menu = gameMenu();
            if (!menu || !menu->Visible()) break;
            menuShown = true;
            menuPaused = running->ProgressPauseMode();
            PushKeyPress(window, SDL_SCANCODE_ESCAPE);
            next();
            break;
          }
          case 5: {  // closed again, the game goes on
            TKRTBaseGuiControl* menu = gameMenu();
            if (!menu || menu->Visible() || running->ProgressPauseMode()) break;
            menuClosed = true;
            p.Finish(6);
            break;
          }
          default:
            break;
        }
      },
      [&](TXProject& project) {
        TKRTCadencer& cadencer = project.Cadencer();
        cadencer.OnProgressEnd = [&, end = cadencer.OnProgressEnd](TObject* sender, double dt, double nt) {
          now = nt;
          end(sender, dt, nt);
        };
      });
  play.ExpectReached(6);
  EXPECT_TRUE(newGame.MenuAtStart) << "the main menu showed at the start";
  EXPECT_TRUE(started) << "New game started the sample map";
  EXPECT_TRUE(picked) << "the drag picked the Archers";
  EXPECT_TRUE(ordered) << "the right click sent them";
  EXPECT_TRUE(arrived) << "each archer stands within a cell of its place";
  EXPECT_TRUE(menuShown) << "Escape opened the game menu";
  EXPECT_TRUE(menuPaused) << "the game waits while it shows";
  EXPECT_TRUE(menuClosed) << "Escape again closed it and the game goes on";
}

namespace {

// The caption of a command bar's button when it shows ("" when not).
std::string CommandButtonCaption(const TSamplePlay& p, const char* button) {
  TKRTBaseGuiControl* bar = p.gui ? p.gui->MiddleLayer()->FindByPath("cmdbar") : nullptr;
  auto* shown = dynamic_cast<TKRTBaseGuiTextControl*>(bar ? bar->FindByPath(button) : nullptr);
  return bar && bar->Visible() && shown && shown->Visible() ? shown->Caption() : std::string();
}

}  // namespace

// The picked groups' commands as buttons: once the Archers are picked the
// command bar shows the buttons of their class's commands, captioned with
// each command's name and hot key (the Guard's Face and Attack only when
// it came along); sent across the camp, a click on Stop halts them short
// of the place, and so does the key S after a second order. Each step
// waits on the game's state, bounded by frames; a frame's step is at most
// 50 ms of game time, so that a march outlasts the frames an order and a
// halt take.
TEST(SampleGame, ThePickedGroupsCommandsShowAsButtonsThatTheirKeysPressToo) {
  TSamplePlay play;
  TXFormationGroup *archers = nullptr, *guard = nullptr;
  TVec3f target{0, 0, 0}, orderedTo{0, 0, 0};  // the place clicked, the group's place there
  std::map<std::string, std::string> captions;
  std::vector<float> stoppedShort;
  int32_t halts = 0;
  TNewGame newGame;
  bool started = false;
  // Every archer stands (the group no longer moves).
  auto standing = [&] { return archers->MovementGameObjects == 0; };
  // Sends the archers right-clicking the camp's place farthest from them.
  auto order = [&](TSamplePlay& p) {
    archers->CalcCentralPosition();
    const TVec3f at = archers->CentralPosition;
    std::optional<TPixel> best;
    float farthest = 0;
    for (const TVec3f& place : kCampPlaces)
      if (const std::optional<TPixel> px = ClearGroundPixel(*p.project, place)) {
        const float d = std::hypot(place.x - at.x, place.z - at.z);
        if (d > farthest) farthest = d, best = px, target = place;
      }
    if (!best || farthest < 6) return p.Fail("no place of the camp on the screen 6 units from the Archers");
    p.queue = ClickAt(p.window, best->x, best->y, SDL_BUTTON_RIGHT);
    p.Next();
  };
  play.Run(
      [&](TSamplePlay& p) {
        TXProject* running = p.project;
        if (!StartOnTheHill(p, newGame, started, archers, guard)) return;
        TXGameManager& manager = running->GameManager();
        switch (p.step) {
          case 0: {  // the view over the hill, the groups standing: the drag
            if (!CameraAtRest(*running)) break;
            if (!standing() || guard->MovementGameObjects != 0) break;
            p.queue = DragBesideArchers(*running, *archers, *guard, p.window);
            p.Next();
            break;
          }
          case 1:  // picked: the bar shows their commands
            if (!manager.PickedObjects().Contains(archers) || CommandButtonCaption(p, "btnMove").empty()) break;
            for (const char* button : {"btnMove", "btnStop", "btnFace", "btnAttack"})
              captions[button] = CommandButtonCaption(p, button);
            if (!manager.PickedObjects().Contains(guard))
              captions["btnFace"] = "Face (F)", captions["btnAttack"] = "Attack (A)";
            order(p);
            break;
          case 2:  // on their way: a click on Stop
            if (standing()) break;
            orderedTo = archers->FormationPosition;
            p.queue = ClickOn(p.window, *p.gui->MiddleLayer()->FindByPath("cmdbar.btnStop"));
            p.Next();
            break;
          case 4:  // on their way again: the key S
            if (standing()) break;
            orderedTo = archers->FormationPosition;
            PushKeyPress(p.window, SDL_SCANCODE_S);
            p.Next();
            break;
          case 3:
          case 5: {  // halted where they were: every archer stands short of the place
            const TVec3f place = archers->FormationPosition;
            if (!standing() || std::hypot(place.x - orderedTo.x, place.z - orderedTo.z) < 0.5f) break;
            float nearest = 1e9f;
            for (TXGameObject* member : archers->GameObjects()) {
              const TVec3f at = member->Position().GetAsAffine();
              nearest = std::min(nearest, std::hypot(at.x - orderedTo.x, at.z - orderedTo.z));
            }
            stoppedShort.push_back(nearest);
            ++halts;
            if (p.step == 5) return p.Finish(6);
            order(p);
            break;
          }
          default:
            break;
        }
      },
      [&](TXProject& project) { project.Cadencer().MaxDeltaTime = 0.05; });
  play.ExpectReached(6);
  EXPECT_EQ(captions["btnMove"], "Move (M)") << play.run.out;
  EXPECT_EQ(captions["btnStop"], "Stop (S)");
  if (guard && !captions.empty()) {
    EXPECT_EQ(captions["btnFace"], "Face (F)");
    EXPECT_EQ(captions["btnAttack"], "Attack (A)");
  }
  EXPECT_EQ(halts, 2);
  for (float d : stoppedShort) EXPECT_GT(d, 2.0f) << "an archer reached the place: the order was not stopped";
  size_t said = 0;
  for (size_t at = play.run.out.find("GUI command Stop ran"); at != std::string::npos;
       at = play.run.out.find("GUI command Stop ran", at + 1))
    ++said;
  EXPECT_EQ(said, 2u) << "Stop ran once for the click and once for the key";
}

// A right click on the minimap sends the picked groups there: the Archers,
// picked, are sent to the camp's place farthest from them by a right click
// on the minimap's pixel that shows that place (the minimap's own
// conversion of a pixel to the map), and they march there and stand about
// it. Each step waits on the game's state, bounded by frames.
TEST(SampleGame, ARightClickOnTheMinimapSendsThePickedGroupsThere) {
  TSamplePlay play;
  TXFormationGroup *archers = nullptr, *guard = nullptr;
  TVec3f place{0, 0, 0};
  float startDistance = 0, endDistance = 0;
  TPixel pixel;
  TNewGame newGame;
  bool started = false, marched = false;
  play.Run(
      [&](TSamplePlay& p) {
        TXProject* running = p.project;
        if (!StartOnTheHill(p, newGame, started, archers, guard)) return;
        switch (p.step) {
          case 0: {  // the view over the hill, the groups standing: the drag
            if (!CameraAtRest(*running)) break;
            if (archers->MovementGameObjects != 0 || guard->MovementGameObjects != 0) break;
            p.queue = DragBesideArchers(*running, *archers, *guard, p.window);
            p.Next();
            break;
          }
          case 1: {  // picked: the right click on the minimap
            if (!running->GameManager().PickedObjects().Contains(archers)) break;
            auto* miniMap = dynamic_cast<TXMiniMap*>(p.gui->MiniMap());
            if (!miniMap || !miniMap->Visible()) return p.Fail("no minimap shown");
            archers->CalcCentralPosition();
            const TVec3f at = archers->CentralPosition;
            for (const TVec3f& camp : kCampPlaces)
              if (const float d = std::hypot(camp.x - at.x, camp.z - at.z); d > startDistance)
                startDistance = d, place = camp;
            const TKRTSceneBuffer* buffer = running->Viewer().Buffer();
            float best = 1e9f;
            for (int32_t y = 0; y < buffer->GetViewportHeight(); ++y)
              for (int32_t x = 0; x < buffer->GetViewportWidth(); ++x)
                if (miniMap->ContainsPixel(x, y)) {
                  const float e = std::hypot(miniMap->ScreenToMapX(x) - place.x, miniMap->ScreenToMapY(y) - place.z);
                  if (e < best) best = e, pixel = {x, y};
                }
            if (best > 0.5f) return p.Fail("no pixel of the minimap shows the place");
            p.queue = ClickAt(p.window, pixel.x, pixel.y, SDL_BUTTON_RIGHT);
            p.Next();
            break;
          }
          case 2:  // on their way
            if (archers->MovementGameObjects == 0) break;
            marched = true;
            p.Next();
            break;
          case 3:  // there
            if (archers->MovementGameObjects != 0) break;
            archers->CalcCentralPosition();
            endDistance = std::hypot(archers->CentralPosition.x - place.x, archers->CentralPosition.z - place.z);
            p.Finish(4);
            break;
          default:
            break;
        }
      },
      [&](TXProject& project) { project.Cadencer().MaxDeltaTime = 0.05; });
  play.ExpectReached(4);
  EXPECT_GT(startDistance, 6.0f) << "a place of the camp away from the Archers";
  EXPECT_TRUE(marched) << "the right click on the minimap sent them";
  EXPECT_LT(endDistance, 2.0f) << "the Archers stand about " << place.x << ", " << place.z << " (minimap pixel "
                               << pixel.x << ", " << pixel.y << ")\n"
                               << play.run.out;
}

// A click on an archer picks the Archers alone, though the Guard stands
// packed in the row behind them and the view ray through the archer meets
// knights too: the click is on the archer nearest to the Guard. A double
// click on the same archer then picks every group of the player on screen
// whose first member is an archer: the Guard too. The double click's two
// presses come on two frames in a row, each at most MaxDeltaTime of game
// time, well inside the GUI's double-press time however slow the frames
// are. Each step waits on the game's state, bounded by frames.
TEST(SampleGame, AClickOnAnArcherPicksTheArchersAloneAndADoubleClickTheirClassOnScreen) {
  TSamplePlay play;
  TXFormationGroup *archers = nullptr, *guard = nullptr;
  std::vector<std::string> picked, doublePicked;
  TPixel px;
  auto names = [](TXPickedGameObjects& set) {
    std::vector<std::string> found;
    for (int32_t i = 0; i < set.GetCount(); ++i)
      if (auto* group = dynamic_cast<TXGroup*>(set.GetAt(i))) found.push_back(group->Name);
    std::sort(found.begin(), found.end());
    return found;
  };
  TNewGame newGame;
  bool started = false;
  play.Run(
      [&](TSamplePlay& p) {
        TXProject* running = p.project;
        if (!StartOnTheHill(p, newGame, started, archers, guard)) return;
        TXPickedGameObjects& set = running->GameManager().PickedObjects();
        switch (p.step) {
          case 0: {  // the view over the hill, the groups standing: the click
            if (!CameraAtRest(*running)) break;
            if (archers->MovementGameObjects != 0 || guard->MovementGameObjects != 0) break;
            guard->CalcCentralPosition();
            const TVec3f centre = guard->CentralPosition;
            TVec3f nearest{0, 0, 0};
            float best = 1e9f;
            for (TXGameObject* member : archers->GameObjects()) {
              const TVec3f a = member->AbsolutePosition().xyz();
              if (const float d = std::hypot(a.x - centre.x, a.z - centre.z); d < best) best = d, nearest = a;
            }
            px = ScreenPixelOf(*running, {nearest.x, nearest.y + 0.8f, nearest.z});
            p.queue = ClickAt(p.window, px.x, px.y);
            p.Next();
            break;
          }
          case 1: {  // picked: the double click on the same archer
            if (set.GetCount() == 0) break;
            picked = names(set);
            p.queue = ClickAt(p.window, px.x, px.y);
            const TInputQueue second = ClickAt(p.window, px.x, px.y, SDL_BUTTON_LEFT, 2);
            p.queue.insert(p.queue.end(), second.begin(), second.end());
            p.Next();
            break;
          }
          case 2:  // the class picked
            if (set.GetCount() < 2) break;
            doublePicked = names(set);
            p.Finish(3);
            break;
          default:
            break;
        }
      },
      [&](TXProject& project) { project.Cadencer().MaxDeltaTime = 0.05; });
  play.ExpectReached(3);
  EXPECT_EQ(picked, std::vector<std::string>{"Archers"}) << play.run.out;
  EXPECT_EQ(doublePicked, (std::vector<std::string>{"Archers", "Guard"})) << play.run.out;
}

// The Attack command: a click on a knight of the Guard picks the Guard,
// whose class offers Attack; its key A chooses it, and a right click on
// the body of an enemy unit on the screen sends every member of the Guard
// at a member of that unit's group (each member's Target). Each step
// waits on the game's state, bounded by frames.
TEST(SampleGame, TheAttackCommandSendsThePickedGroupAtTheEnemyClicked) {
  TSamplePlay play;
  TXFormationGroup *archers = nullptr, *guard = nullptr;
  TXGroup* foe = nullptr;
  std::string foeName;
  TNewGame newGame;
  bool started = false, attacked = false, gliding = false, glided = false;
  constexpr SDL_Scancode kViews[] = {SDL_SCANCODE_F8, SDL_SCANCODE_F7};
  size_t view = 0;
  // Every member of the Guard has a member of the foe as its Target.
  auto engaged = [&] {
    for (TXGameObject* member : guard->GameObjects()) {
      TXStateMachine* machine = member->GetStateMachine();
      const int32_t target = machine ? machine->GetIntValueByName("Target") : 0;
      bool found = false;
      for (int32_t i = 0; i < foe->GetCountGameObjects() && !found; ++i)
        found = foe->GetGameObject(i)->ScriptId.Handle() == target;
      if (!found) return false;
    }
    return true;
  };
  play.Run(
      [&](TSamplePlay& p) {
        TXProject* running = p.project;
        if (!StartOnTheHill(p, newGame, started, archers, guard)) return;
        TXGameManager& manager = running->GameManager();
        switch (p.step) {
          case 0: {  // the view over the hill, the groups standing: a click on the knight farthest from the Archers
            if (!CameraAtRest(*running)) break;
            if (archers->MovementGameObjects != 0 || guard->MovementGameObjects != 0) break;
            archers->CalcCentralPosition();
            const TVec3f centre = archers->CentralPosition;
            TVec3f knight{0, 0, 0};
            float farthest = -1;
            for (TXGameObject* member : guard->GameObjects()) {
              const TVec3f a = member->AbsolutePosition().xyz();
              if (const float d = std::hypot(a.x - centre.x, a.z - centre.z);
                  member->GetBaseName() == "Knight" && d > farthest)
                farthest = d, knight = a;
            }
            if (farthest < 0) return p.Fail("no knight in the Guard");
            const TPixel px = ScreenPixelOf(*running, {knight.x, knight.y + 0.8f, knight.z});
            p.queue = ClickAt(p.window, px.x, px.y);
            p.Next();
            break;
          }
          case 1:  // the Guard picked, Attack offered: its key
            if (!manager.PickedObjects().Contains(guard) || CommandButtonCaption(p, "btnAttack").empty()) break;
            PushKeyPress(p.window, SDL_SCANCODE_A);
            p.Next();
            break;
          case 2: {  // Attack chosen: a right click on an enemy unit on the screen
            if (manager.GUIGameCursor != TXGameCursor::mgcTargetPointOrObject) break;
            // A glide to another named view ends before the screen is searched.
            if (gliding) {
              const bool moving = !CameraAtRest(*running);
              glided = glided || moving;
              if (!glided || moving) break;
              gliding = glided = false;
            }
            // The chest of the enemy unit shown lowest on the screen: the
            // nearest the camera, drawn the largest.
            std::optional<TPixel> px;
            TXPlayer* aldric = running->Players().FindPlayerByName("Aldric");
            for (int32_t i = 0; i < running->Players().GetPlayerCount(); ++i) {
              TXPlayer* player = running->Players().GetPlayerAt(i);
              if (!player || !aldric || !aldric->IsEnemy(player)) continue;
              for (int32_t g = 0; g < player->Groups().GetCount(); ++g) {
                auto* group = dynamic_cast<TXFormationGroup*>(player->Groups().GetGroup(g));
                for (TXGameObject* member : group ? group->GameObjects() : std::vector<TXGameObject*>{})
                  if (const std::optional<TPixel> at =
                          ClearGroundPixel(*running, member->AbsolutePosition().xyz(), 0.8f);
                      at && (!px || at->y > px->y))
                    px = at, foe = group;
              }
            }
            if (!px) {
              // None here: the next named view (Grove, then Keep).
              if (view == std::size(kViews)) return p.Fail("no enemy unit on the screen");
              PushKeyPress(p.window, kViews[view++]);
              gliding = true;
              break;
            }
            foeName = foe->Name;
            p.queue = ClickAt(p.window, px->x, px->y, SDL_BUTTON_RIGHT);
            p.Next();
            break;
          }
          case 3:  // the command ran: the Guard goes at the foe
            if (manager.GUICommand() != nullptr) break;
            attacked = engaged();
            p.Finish(4);
            break;
          default:
            break;
        }
      },
      [&](TXProject& project) { project.Cadencer().MaxDeltaTime = 0.05; });
  play.ExpectReached(4);
  EXPECT_TRUE(attacked) << "every member of the Guard has a member of the " << foeName << " as its target"
                        << play.run.out;
  EXPECT_NE(play.run.out.find("GUI command Attack ran"), std::string::npos) << play.run.out;
}

namespace {

// Every game object's and group's place, state and variables, keyed by
// player, kind, index and name.
std::map<std::string, std::string> GameDigest(TXProject& project) {
  std::map<std::string, std::string> digest;
  auto machine = [](const TXStateMachine* m) {
    std::string text;
    if (!m) return text;
    text = " state " + m->GetCurrentStateName();
    for (int i = 0; i < m->GetVarsCount(); ++i) text += " " + m->GetNameByIndex(i) + "=" + m->GetValueByIndex(i);
    return text;
  };
  auto place = [](const TVec3f& p) { return Format("%.3f %.3f %.3f", p.x, p.y, p.z); };
  TXPlayers& players = project.Players();
  for (int32_t p = 0; p < players.GetPlayerCount(); ++p) {
    TXPlayer* player = players.GetPlayerAt(p);
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) {
      TXGameObject* object = player->GetGameObjectAt(i);
      const TVec3f at = object->Position().GetAsAffine();
      digest[player->PlayerName + " object " + std::to_string(i) + " " + object->GetBaseName()] =
          place({at.x, at.y, at.z}) + machine(object->GetStateMachine());
    }
    TXGroups& groups = player->Groups();
    for (int32_t g = 0; g < groups.GetCount(); ++g) {
      TXGroup* group = groups.GetGroup(g);
      group->CalcCentralPosition();
      digest[player->PlayerName + " group " + std::to_string(g) + " " + group->Name] =
          place(group->CentralPosition) + " members " + std::to_string(group->GetCountGameObjects()) +
          machine(group->GetStateMachine());
    }
  }
  return digest;
}

// The digest of the running game at the moment a save writes: the GUI
// runs its state "TakeDigest" then, whose native takes it, once, into the
// map digestInto points to.
TXProject* digestProject = nullptr;
std::map<std::string, std::string>* digestInto = nullptr;
extern "C" void ENGINE_SCRIPT_CALL TakeGameDigest() {
  // Once: a load writes the running game to memory too before it reads.
  if (digestProject && digestInto) *digestInto = GameDigest(*digestProject);
  digestInto = nullptr;
}
void HookGameDigest(TXBaseControl& gui) {
  TXDMScript& host = DMScriptInstance();
  if (!host.FindLocal("TakeGameDigest")) BindNative(host, "procedure TakeGameDigest", &TakeGameDigest);
  TXStateMachine& machine = gui.StateMachine();
  bool has = false;
  for (int i = 0; i < machine.GetStateCount(); ++i) has = has || machine.GetStateName(i) == "TakeDigest";
  if (!has) machine.AddScriptState("TakeDigest", "TakeGameDigest;");
  gui.StateOnBeforeSaveMap = "TakeDigest";
}

}  // namespace

// The game as it begins: the main menu shows over the start map; New game
// loads the sample map and the menu gives way to it; Escape opens the game
// menu (the game waits), whose Save writes the quick save and whose Load
// brings it back: every object and group stands where it stood, in the
// state it was in, with the variables it had. Each step waits on the
// game's state, bounded by frames.
TEST(SampleGame, TheMainMenuStartsAGameThatSavesAndLoadsAsItWas) {
  TSamplePlay play;
  std::string savePath;
  std::map<std::string, std::string> saved, loaded;
  double clockAtLoad = 0;
  TNewGame newGame;
  bool started = false;
  play.Run(
      [&](TSamplePlay& p) {
        TXProject* running = p.project;
        switch (p.step) {
          case 0:  // New game in the main menu
            if (!newGame.Step(*running, p.window, p.queue)) break;
            started = running->FileNameGameMap.find("sample.map") != std::string::npos;
            PushKeyPress(p.window, SDL_SCANCODE_ESCAPE);
            p.Next();
            break;
          case 1:  // the game menu shows and the game waits: Save
            if (!p.Shown("gamemenu") || !running->ProgressPauseMode()) break;
            digestProject = running;
            digestInto = &saved;
            HookGameDigest(*p.gui);
            p.queue = ClickOn(p.window, *p.Find("gamemenu.save"));
            p.Next();
            break;
          case 2:  // written; the game goes on a while
            if (!fs::is_regular_file(savePath) || saved.empty() || p.Shown("gamemenu") || p.calls < 30) break;
            PushKeyPress(p.window, SDL_SCANCODE_ESCAPE);
            p.Next();
            break;
          case 3:
            if (!p.Shown("gamemenu") || !running->DateTimeManager()) break;
            // The saved game's clock stands before this one.
            clockAtLoad = running->DateTimeManager()->GetCurrentDateTime();
            p.queue = ClickOn(p.window, *p.Find("gamemenu.load"));
            p.Next();
            break;
          case 4:  // the quick save is the game now
            if (loaded.empty()) break;
            p.Finish(5);
            break;
          default:
            break;
        }
      },
      [&](TXProject& project) {
        savePath = platform::ResolvePath(project.UserProfile().SaveFilePath("quick"));
        std::error_code error;
        fs::remove(savePath, error);
        // The load comes at the end of a frame step: the next frame begins
        // with the loaded game as the file held it.
        TKRTCadencer& cadencer = project.Cadencer();
        cadencer.OnProgressBegin = [&, begin = cadencer.OnProgressBegin](TObject* sender, double dt, double nt) {
          TXProject& running = *play.project;
          if (play.step == 4 && loaded.empty() && running.DateTimeManager() &&
              running.DateTimeManager()->GetCurrentDateTime() < clockAtLoad)
            loaded = GameDigest(running);
          if (begin) begin(sender, dt, nt);
        };
      });
  play.ExpectReached(5);
  EXPECT_TRUE(newGame.MenuAtStart) << "the main menu shows at the start";
  EXPECT_TRUE(started) << "New game loaded the sample map";
  EXPECT_GT(saved.size(), 10u);
  for (const auto& [key, value] : saved) {
    const auto at = loaded.find(key);
    EXPECT_TRUE(at != loaded.end() && at->second == value)
        << key << "\n  saved:  " << value << "\n  loaded: " << (at == loaded.end() ? "(none)" : at->second);
  }
  EXPECT_EQ(loaded.size(), saved.size());
  digestProject = nullptr;
  digestInto = nullptr;
  std::error_code error;
  fs::remove(savePath, error);
}

namespace {

// The "frame N DIGEST" lines a lockstep peer printed.
std::map<int32_t, std::string> PeerDigests(const std::string& out) {
  std::map<int32_t, std::string> digests;
  std::istringstream lines(out);
  std::string line, word, digest;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    int32_t frame = 0;
    if (words >> word && word == "frame" && words >> frame >> digest) digests[frame] = digest;
  }
  return digests;
}

}  // namespace

// The main menu's LAN page, the real program on one side of loopback and a
// copy of the sample's LAN glue (lockstep_peer) on the other: the page
// hosts and the peer joins, or the page finds the peer's game in its list,
// picks it and joins. Either way the session starts the sample map on both
// and both copies play the same frames in step (each takes its digest of
// the game at a frame the other took it); the menu gives way to the game
// on the page's copy, host or member.
// Each step waits on the state it needs, bounded by 280 s for the whole
// case: the sanitizer build plays the sample at half a frame a second on a
// loaded machine, and the copies take a digest every 60 frames; the two
// cases stay within the test's 600 s.
TEST(SampleGame, TheLanPageHostsOrJoinsAGameThatRunsAlikeOnBothCopies) {
  for (const bool pageHosts : {true, false}) {
    SCOPED_TRACE(pageHosts ? "the page hosts" : "the page joins");
    InFolder in(kSamples);
    test::TempFolder documents;
    const std::string udp = std::to_string(test::TestUdpPort());
    const std::vector<std::string> env{"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null",
                                       "XDG_DOCUMENTS_DIR=" + documents.Path(), "XDG_DATA_HOME=" + documents.Path()};
    std::unique_ptr<test::ChildProcess> peer;
    std::string peerPort;
    if (!pageHosts) {
      peer = std::make_unique<test::ChildProcess>(
          std::vector<std::string>{LOCKSTEP_PEER, kSamples, udp, "1000000", "60000", "host", "127.0.0.22", "2",
                                   documents / "host.rep"},
          env);
      ASSERT_TRUE(peer->WaitForOutput("port ", 120000)) << peer->Err();
      ASSERT_TRUE(peer->WaitForOutput("\n", 1000));
      const std::string out = peer->Out();
      const size_t at = out.find("port ") + 5;
      peerPort = out.substr(at, out.find('\n', at) - at);
    }
    TSamplePlay play(100000);  // a net: the steps end the run
    play.options.lan = "at:127.0.0.21";
    play.StepFrames = 1 << 30;  // the steps are bounded by the clock
    TXRecordManager* records = nullptr;
    std::map<int32_t, std::string> ownDigests;
    bool listed = false, menuGone = false;
    int32_t sameFrame = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(280);
    play.Run(
        [&](TSamplePlay& p) {
          if (std::chrono::steady_clock::now() > until)
            return p.Fail("step " + std::to_string(p.step) + " waited 280 s");
          switch (p.step) {
            case 0:  // the main menu: LAN
              if (!p.Shown("mainmenu")) break;
              p.queue = ClickOn(p.window, *p.Find("mainmenu.lan"));
              p.Next();
              break;
            case 1:  // the page: Host, or the peer's game in the list
              if (!p.Shown("mainmenu.lanpage")) break;
              if (pageHosts) {
                p.queue = ClickOn(p.window, *p.Find("mainmenu.lanpage.lanhost"));
              } else {
                auto* list = dynamic_cast<TXGuiListBox*>(p.Find("mainmenu.lanpage.lanlist"));
                if (!list || list->GetCount() == 0) break;
                listed = list->GetItemText(0).find("127.0.0.22") != std::string::npos;
                p.queue = ClickOnRow(p.window, *list, 0);
                const TInputQueue join = ClickOn(p.window, *p.Find("mainmenu.lanpage.lanjoin"));
                p.queue.insert(p.queue.end(), join.begin(), join.end());
              }
              p.Next();
              break;
            case 2:  // in the session
              if (records->LanMode() == 0) break;
              if (pageHosts)
                peer = std::make_unique<test::ChildProcess>(
                    std::vector<std::string>{LOCKSTEP_PEER, kSamples, udp, "120", "60000", "join", "127.0.0.22",
                                             "127.0.0.21:" + std::to_string(records->ListenPort()), "Sylva"},
                    env);
              p.Next();
              break;
            case 3: {  // the game runs on both: a frame both played; the menu is gone
              if (records->GameState() != 3 || p.Shown("mainmenu")) break;
              menuGone = !p.Shown("mainmenu");
              const std::map<int32_t, std::string> theirs = PeerDigests(peer->Out());
              for (const auto& entry : ownDigests)
                if (theirs.count(entry.first)) sameFrame = entry.first;
              if (sameFrame == 0) break;
              p.Finish(4);
              break;
            }
            default:
              break;
          }
        },
        [&](TXProject& project) {
          records = dynamic_cast<TXRecordManager*>(project.RecordManager());
          ASSERT_NE(records, nullptr);
          records->SetUDPPort(uint16_t(std::stoi(udp)));
          records->SetPort(pageHosts ? 0 : uint16_t(std::stoi(peerPort)));
          // The peer's own bound: a slowed copy (a sanitizer build under
          // load) may be silent longer than a real game's 15 s, and this
          // test is about hosting and joining, not about dropping.
          records->Lockstep().Settings.timeout = std::chrono::milliseconds(60000);
          // Each frame's digest, and what the peer printed, before the
          // frame's input.
          TKRTCadencer& cadencer = project.Cadencer();
          cadencer.OnProgressEnd = [&, end = cadencer.OnProgressEnd](TObject* sender, double dt, double nt) {
            end(sender, dt, nt);
            if (records->Lockstep().LastDigestFrame() > 0)
              ownDigests[records->Lockstep().LastDigestFrame()] = DigestText(records->Lockstep().LastDigest());
            if (peer) peer->WaitForOutput("\x01", 1);  // takes what it printed
          };
        });
    play.ExpectReached(4);
    if (!pageHosts) {
      EXPECT_TRUE(listed) << "the list named the peer's game";
    }
    EXPECT_TRUE(menuGone) << "the menu gave way to the LAN game";
    EXPECT_GT(sameFrame, 0) << "a frame both copies played in step";
    if (peer) {
      peer->Signal(SIGTERM);
      peer->Wait(60000);
    }
  }
}

// The main menu's Editor: the map shown opens in the engine's editor mode,
// the left button held with the raising brush at the middle of the view
// raises the ground there, Ctrl+S saves the map into the save folder, and
// Escape leaves the editor (the window stays): the game loads the saved
// map, whose ground holds the change, and the main menu shows again. Each
// step waits on the state it needs, bounded by frames.
TEST(SampleGame, TheEditorRaisesTheGroundAndTheSavedMapKeepsIt) {
  TSamplePlay play(20000);  // a net: the steps end the run
  std::string savedPath;
  int32_t held = 0;
  TPixel middle;
  TVec3f point{0, 0, 0};
  float before = 0, raised = 0, reloaded = 0, drift = 0;
  TVector4f eyeBefore{0, 0, 0, 1};
  bool menuBack = false;
  // The ground's height under a point of the mouse ray, which is in the
  // terrain's frame (world x, y and -z).
  auto heightAt = [&](const TVec3f& p) {
    float height = 0;
    play.project->TerrainHeightAt(height, p.x, -p.z);
    return height;
  };
  play.Run(
      [&](TSamplePlay& p) {
        TXProject* running = p.project;
        switch (p.step) {
          case 0:  // the main menu: Editor
            if (!p.Shown("mainmenu")) break;
            p.queue = ClickOn(p.window, *p.Find("mainmenu.editor"));
            p.Next();
            break;
          case 1: {  // the editor: the pointer to the middle of the view
            if (running->Mode() != TXProjectMode::pmEdit) break;
            const TKRTSceneBuffer* buffer = running->Viewer().Buffer();
            middle = {buffer->GetViewportWidth() / 2, buffer->GetViewportHeight() / 2};
            PushMouseMove(p.window, middle.x, middle.y, 0);
            p.Next();
            break;
          }
          case 2:  // the ground there; the left button goes down
            point = running->MouseRayPoint();
            before = heightAt(point);
            eyeBefore = running->Viewer().Buffer()->CameraAbsolutePosition;
            PushMouseButton(p.window, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, middle.x, middle.y);
            p.Next();
            break;
          case 3:  // held, the pointer trembling by a pixel: a press a frame
            if (++held < 60) {
              PushMouseMove(p.window, middle.x + held % 2, middle.y, SDL_BUTTON_LMASK);
              break;
            }
            PushMouseButton(p.window, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, middle.x, middle.y);
            p.Next();
            break;
          case 4: {  // Ctrl+S
            raised = heightAt(point);
            const TVector4f& eye = running->Viewer().Buffer()->CameraAbsolutePosition;
            drift = std::hypot(eye.x - eyeBefore.x, eye.y - eyeBefore.y, eye.z - eyeBefore.z);
            PushKeyPress(p.window, SDL_SCANCODE_S, KMOD_LCTRL);
            p.Next();
            break;
          }
          case 5:  // saved: Escape
            if (!fs::is_regular_file(savedPath)) break;
            PushKeyPress(p.window, SDL_SCANCODE_ESCAPE);
            p.Next();
            break;
          case 6:  // the game again, on the saved map
            if (running->Mode() != TXProjectMode::pmRun || running->NeededMap ||
                platform::ResolvePath(running->FileNameGameMap) != savedPath)
              break;
            reloaded = heightAt(point);
            menuBack = p.Shown("mainmenu");
            p.Finish(7);
            break;
          default:
            break;
        }
      },
      [&](TXProject&) {
        savedPath = platform::ResolvePath(GetSaveDirectory() + "maps/sample.map");
        std::error_code error;
        fs::remove(savedPath, error);
      });
  play.ExpectReached(7);
  // The view stood still (the point under the pointer comes nearer as the
  // hill grows, so the brush works round where it began).
  EXPECT_LT(drift, 0.01f) << "the camera moved while the button was held";
  EXPECT_GT(raised - before, 0.1f) << "the raising brush raised the ground at " << point.x << ", " << -point.z;
  EXPECT_NEAR(reloaded, raised, 0.01f) << "the saved map holds the change";
  EXPECT_TRUE(menuBack) << "the main menu shows after the editor";
  std::error_code error;
  fs::remove(savedPath, error);
}

// The group panels over Aldric's camp, where his groups stand packed: once
// the view stands still, no two panels (pennant and plate) cover each
// other after the GUI's next half-second step has set them apart (groups
// still walk between the steps), though some of their groups stand closer
// on the screen than a panel is wide and high.
TEST(SampleGame, GroupPanelsOfNearbyGroupsDoNotCoverEachOther) {
  TSamplePlay play;
  int32_t still = 0, panels = 0, close = 0, steps = -1;
  std::vector<std::string> covered;
  play.Run(
      [&](TSamplePlay& p) {
        TXCameraTrackList* tracks = p.project->CameraTrackList();
        auto* cameras = dynamic_cast<TXCameraList*>(p.project->CameraList());
        if ((tracks && tracks->Enabled) || !cameras || cameras->Camera()->MoveToPosition()) {
          still = 0;
          steps = -1;
          if (p.calls == p.StepFrames) p.Fail("the view never stood still");
          return;
        }
        // Two of the GUI's half-second steps with the view still, then the
        // frame of the next step.
        if (++still < 90 || !p.gui) return;
        const int32_t done = p.gui->StateMachine().GetIntValueByName("PanelsApart");
        if (steps < 0 || done == steps) {
          steps = done;
          return;
        }
        TKRTBaseGuiControl* hud = p.Find("groups");
        if (!hud) return;
        struct TPanel {
          std::string name;
          TRect rect;
          int32_t x, y;
        };
        std::vector<TPanel> shown;
        for (int i = 0; i < hud->GetChildCount(); ++i) {
          auto* item = dynamic_cast<TKRTBaseGuiControl*>(hud->GetChild(i));
          TKRTBaseGuiControl *flag = item ? item->FindChildByName("flag") : nullptr,
                             *back = item ? item->FindChildByName("back") : nullptr,
                             *name = item ? item->FindChildByName("name") : nullptr;
          if (!item || !item->Visible() || !flag || !back || !name) continue;
          const TRect a = flag->ScreenRect, b = back->ScreenRect;
          shown.push_back(
              {dynamic_cast<TKRTBaseGuiTextControl*>(name) ? static_cast<TKRTBaseGuiTextControl*>(name)->Caption() : "",
               {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                std::max(a.Bottom, b.Bottom)},
               item->ScreenRect.Left,
               item->ScreenRect.Top});
        }
        panels = int32_t(shown.size());
        for (size_t i = 0; i < shown.size(); ++i)
          for (size_t j = i + 1; j < shown.size(); ++j) {
            const TRect &a = shown[i].rect, &b = shown[j].rect;
            if (std::abs(shown[i].x - shown[j].x) < 88 && std::abs(shown[i].y - shown[j].y) < 76) ++close;
            if (a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom)
              covered.push_back(shown[i].name + " and " + shown[j].name);
          }
        p.Finish(1);
      },
      [&](TXProject& project) {
        // Every frame a sixtieth of a second of game time, however slowly
        // a loaded machine draws it: the gap the step keeps is for one such
        // frame of walking.
        project.Cadencer().FPS = 60;
        PushKeyPress(project.Viewer().Form()->SystemId(), SDL_SCANCODE_F6);  // the view over the hill
      });
  play.ExpectReached(1);
  EXPECT_GE(panels, 2);
  EXPECT_GT(close, 0) << "no groups stood close on the screen";
  EXPECT_EQ(covered, std::vector<std::string>{}) << "panels that cover each other";
}

namespace {

// A case of the main menu: its buttons clicked in turn, each once it
// shows ("path#N" clicks row N of the list there, the rows then kept),
// and what must follow; a case with kept runs the program again in the
// same profile, whose first frame must show what the first run changed.
struct TMenuCase {
  const char* what;
  std::function<void(TXProject&)> before;  // at the first frame of the menu, or nothing
  std::vector<std::string> clicks;
  // After the clicks, at each frame: nothing while it waits, else what is
  // wrong ("" when nothing is).
  std::function<std::optional<std::string>(TSamplePlay&, const std::vector<std::string>& rows)> outcome;
  std::vector<std::string> said;                // lines the console shows
  std::function<std::string(TXProject&)> kept;  // what is wrong at the next run's start
};

// The game's clock stands later than when it was first seen by this
// waiter: the game plays.
struct TClockMoves {
  double first = -1;
  bool operator()(TXProject& project) {
    const TXDateTimeManager* clock = project.DateTimeManager();
    if (!clock) return false;
    if (first < 0) first = clock->GetCurrentDateTime();
    return clock->GetCurrentDateTime() > first;
  }
};

std::string RowsText(const std::vector<std::string>& rows) {
  std::string text = std::to_string(rows.size()) + " rows:";
  for (const std::string& row : rows) text += " \"" + row + "\"";
  return text;
}

std::string MenuStatus(const TSamplePlay& p) {
  auto* status = dynamic_cast<TKRTBaseGuiTextControl*>(p.Find("mainmenu.status"));
  return status ? status->Caption() : std::string();
}

}  // namespace

// The main menu's pages, each in a profile of its own: Generate makes a map
// of the size picked from the key shown and the game plays it; Load and
// Replays list the profile's saves and replays, and the row picked is the
// game then; Options changes the music volume, the shadows and the language
// (the quick save speaks it at once), Keep writes them, and the next run
// starts with them.
TEST(SampleGame, TheMainMenusPagesListGenerateAndKeepOptions) {
  float music = 0;
  bool shadows = false;
  TClockMoves generatedPlays, loadedPlays, replayPlays;
  const std::vector<TMenuCase> cases = {
      {"Generate",
       nullptr,
       {"mainmenu.genmap", "mainmenu.genpage.size32", "mainmenu.genpage.generate"},
       [&](TSamplePlay& p, const std::vector<std::string>&) -> std::optional<std::string> {
         TXProject& project = *p.project;
         if (project.NeededGenMap || project.Mode() != TXProjectMode::pmRun || !generatedPlays(project)) return {};
         if (project.MapWidth() != 32 || project.MapHeight() != 32)
           return Format("the map is %d x %d", project.MapWidth(), project.MapHeight());
         if (p.Shown("mainmenu")) return "the menu still shows";
         return "";
       },
       {"GUI main menu: A map of 32 x 32 cells is made from the key 20261214"},
       nullptr},
      {"Load",
       [](TXProject& project) { RunGuiState(project, "QuickSave"); },
       {"mainmenu.loadgame", "mainmenu.listpage.menulist#0"},
       [&](TSamplePlay& p, const std::vector<std::string>& rows) -> std::optional<std::string> {
         TXProject& project = *p.project;
         if (project.NeededMap || project.FileNameGameMap.find("quick.map") == std::string::npos ||
             !loadedPlays(project))
           return {};
         if (rows != std::vector<std::string>{"quick"}) return "the list held " + RowsText(rows);
         if (p.Shown("mainmenu")) return "the menu still shows";
         return "";
       },
       {"GUI main menu: 1 saves in the profile", "GUI main menu loads quick\n"},
       nullptr},
      {"Replays",
       [](TXProject& project) {
         const fs::path to = platform::ResolvePath(project.UserProfile().ReplayFilePath("sample"));
         fs::create_directories(to.parent_path());
         fs::copy_file(kSamples + "data/maps/sample.rep", to, fs::copy_options::overwrite_existing);
       },
       {"mainmenu.replays", "mainmenu.listpage.menulist#0"},
       [&](TSamplePlay& p, const std::vector<std::string>& rows) -> std::optional<std::string> {
         TXProject& project = *p.project;
         auto* records = dynamic_cast<TXRecordManager*>(project.RecordManager());
         if (project.NeededMap || !records || records->RecordMode() != 1 || !replayPlays(project)) return {};
         if (rows != std::vector<std::string>{"sample"}) return "the list held " + RowsText(rows);
         if (p.Shown("mainmenu")) return "the menu still shows";
         return "";
       },
       {"GUI main menu: 1 replays in the profile", "GUI main menu loads sample\n"},
       nullptr},
      {"Options",
       [&](TXProject& project) {
         music = project.SoundManager().Volume(TKRTSoundVolumeGroup::svgMusic);
         shadows = project.RenderTree().ShadowEnable();
       },
       {"mainmenu.options", "mainmenu.optpage.musicdown", "mainmenu.optpage.shadows", "mainmenu.optpage.language",
        "mainmenu.optpage.optsave"},
       [&](TSamplePlay& p, const std::vector<std::string>&) -> std::optional<std::string> {
         TXProject& project = *p.project;
         if (MenuStatus(p).find("The options are kept") == std::string::npos) return {};
         std::string wrong;
         if (std::fabs(project.SoundManager().Volume(TKRTSoundVolumeGroup::svgMusic) - (music - 0.1f)) > 1e-3f)
           wrong +=
               Format(" music %.2f after %.2f;", project.SoundManager().Volume(TKRTSoundVolumeGroup::svgMusic), music);
         if (project.RenderTree().ShadowEnable() == shadows) wrong += " the shadows did not switch;";
         RunGuiState(project, "QuickSave");
         return wrong;
       },
       {"GUI quick save: Schnell gespeichert"},
       [&](TXProject& project) {
         std::string wrong;
         if (std::fabs(project.SoundManager().Volume(TKRTSoundVolumeGroup::svgMusic) - (music - 0.1f)) > 1e-3f)
           wrong += Format(" music %.2f;", project.SoundManager().Volume(TKRTSoundVolumeGroup::svgMusic));
         if (project.RenderTree().ShadowEnable() == shadows) wrong += " the shadows as before;";
         if (project.UserProfile().StateMachine().GetValueByName("Language") != "German")
           wrong += " the language as before;";
         return wrong;
       }},
  };
  for (const TMenuCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::OwnDocuments documents;
    TSamplePlay play;
    size_t clicked = 0;
    std::vector<std::string> rows;
    play.Run([&](TSamplePlay& p) {
      switch (p.step) {
        case 0:  // the main menu over the start map
          if (!p.Shown("mainmenu")) break;
          if (c.before) c.before(*p.project);
          p.Next();
          break;
        case 1: {  // the clicks, each once its element shows
          if (clicked == c.clicks.size()) {
            p.Next();
            break;
          }
          std::string path = c.clicks[clicked];
          int32_t row = -1;
          if (const size_t hash = path.find('#'); hash != std::string::npos) {
            row = std::stoi(path.substr(hash + 1));
            path.resize(hash);
          }
          if (!p.Shown(path.c_str())) break;
          if (row >= 0) {
            auto* list = dynamic_cast<TXGuiListBox*>(p.Find(path.c_str()));
            if (!list || list->GetCount() <= row) break;
            rows.clear();
            for (int32_t i = 0; i < list->GetCount(); ++i) rows.push_back(list->GetItemText(i));
            p.queue = ClickOnRow(p.window, *list, row);
          } else {
            p.queue = ClickOn(p.window, *p.Find(path.c_str()));
          }
          ++clicked;
          break;
        }
        case 2: {
          const std::optional<std::string> wrong = c.outcome(p, rows);
          if (!wrong) break;
          if (!wrong->empty()) return p.Fail(*wrong);
          p.Finish(3);
          break;
        }
        default:
          break;
      }
    });
    play.ExpectReached(3);
    for (const std::string& line : c.said) EXPECT_NE(play.run.out.find(line), std::string::npos) << line;
    if (!c.kept) continue;
    TSamplePlay again;
    std::string wrong = "not run";
    again.Run([&](TSamplePlay& p) {
      if (!p.Shown("mainmenu")) return;
      wrong = c.kept(*p.project);
      p.Finish(1);
    });
    again.ExpectReached(1);
    EXPECT_EQ(wrong, "") << "the next run";
  }
}

// The pointer finds units through their boxes (the ray-cast list that the
// GUI scripts read), never as surfaces that a ray stops on: those are what
// other objects stand on and what the stretch preview lies on. A right
// drag from an archer's chest to a guard's, with the Archers picked, lays
// the preview on the ground under the units (no group's place lies on an
// object), the drag's start is no object, and the mouse ray's object test
// passes through the units to the ground.
TEST(SampleGame, ARightDragAcrossUnitsLaysThePreviewOnTheGround) {
  TSamplePlay play;
  TNewGame newGame;
  bool started = false, previewed = false;
  TXFormationGroup *archers = nullptr, *guard = nullptr;
  play.Run([&](TSamplePlay& p) {
    if (!StartOnTheHill(p, newGame, started, archers, guard)) return;
    TXGameManager& manager = p.project->GameManager();
    auto* brush = dynamic_cast<TXStretchBrush*>(p.project->RenderTree().StretchBrush());
    if (!brush) return p.Fail("no stretch brush");
    switch (p.step) {
      case 0:  // the view rests over the hill and the groups stand
        if (!CameraAtRest(*p.project) || archers->MovementGameObjects != 0 || guard->MovementGameObjects != 0) return;
        p.queue = DragBesideArchers(*p.project, *archers, *guard, p.window);
        p.Next();
        return;
      case 1: {  // the Archers picked: a right drag from an archer's chest to a guard's
        if (!manager.PickedObjects().Contains(archers)) return;
        std::optional<TPixel> from, to;
        for (TXGameObject* member : archers->GameObjects())
          if (!from) from = ClearGroundPixel(*p.project, member->AbsolutePosition().xyz(), 1.0f);
        for (TXGameObject* member : guard->GameObjects())
          if (!to) to = ClearGroundPixel(*p.project, member->AbsolutePosition().xyz(), 1.0f);
        if (!from || !to) return p.Fail("no archer or guard clear of the panels on the screen");
        const uint32_t window = p.window;
        const TPixel a = *from, b = *to;
        p.queue = {[=] {
                     PushMouseMove(window, a.x, a.y, 0);
                     PushMouseButton(window, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, a.x, a.y);
                   },
                   [=] { PushMouseMove(window, (a.x + b.x) / 2, (a.y + b.y) / 2 + 15, SDL_BUTTON_RMASK); },
                   [=] { PushMouseMove(window, b.x, b.y, SDL_BUTTON_RMASK); }};
        p.Next();
        return;
      }
      case 2: {  // the preview shows, on the ground
        if (!manager.IsStretchBrushMode() || !brush->Visible() || !brush->HasItems) return;
        previewed = true;
        for (const TXStretchGroupInfo& item : brush->Items) {
          EXPECT_FALSE(item.Intersected) << "a group's place lies on an object";
          EXPECT_EQ(item.IntersectObject, nullptr);
        }
        EXPECT_EQ(manager.StretchGameObject(), nullptr) << "the drag started on an object";
        TVec3f hit;
        TObject* object = nullptr;
        const TVector4f eye = p.project->Camera()->AbsolutePosition();
        float height = 0;
        const TVec3f at = guard->GameObjects()[0]->AbsolutePosition().xyz();
        p.project->TerrainHeightAt(height, at.x, at.z);
        EXPECT_FALSE(manager.RayTraceGameObjects(nullptr, {eye.x, eye.y, eye.z}, hit, object, {at.x, height, at.z}));
        EXPECT_EQ(object, nullptr) << "the trace to a guard's feet stopped on an object";
        const TPixel b = ScreenPixelOf(*p.project, at);
        p.queue = {[=, window = p.window] { PushMouseButton(window, SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, b.x, b.y); }};
        p.Next();
        return;
      }
      default:  // released
        if (manager.IsStretchBrushMode()) return;
        p.Finish(4);
        return;
    }
  });
  play.ExpectReached(4);
  EXPECT_TRUE(previewed) << "the drag showed the preview";
}

namespace {

// A row of the sample's keys and mouse: what the player presses and what
// it does.
struct THelpKeyRow {
  std::string input, does;
  bool operator==(const THelpKeyRow&) const = default;
};
std::ostream& operator<<(std::ostream& out, const THelpKeyRow& row) { return out << row.input << ": " << row.does; }

std::string TrimmedCell(const std::string& cell) {
  const size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : cell.substr(first, last - first + 1);
}

// The README's table of keys, row by row.
std::vector<THelpKeyRow> ReadmeKeyRows() {
  std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/README.md");
  std::vector<THelpKeyRow> rows;
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (!inTable) {
      inTable = line == "| Input | What it does |";
      if (inTable) std::getline(in, line);  // the row under the heads
      continue;
    }
    if (line.empty() || line[0] != '|') break;
    const size_t middle = line.find('|', 1), end = line.rfind('|');
    if (middle == std::string::npos || middle == end) break;
    rows.push_back({TrimmedCell(line.substr(1, middle - 1)), TrimmedCell(line.substr(middle + 1, end - middle - 1))});
  }
  return rows;
}

// The sample's list of them, which its Help page shows.
std::vector<THelpKeyRow> SampleKeyRows() {
  TKRTParserEx document;
  std::vector<THelpKeyRow> rows;
  if (!document.LoadFromFile(kSamples + "data/gui/keys.txt") || document.SectionCount() == 0) return rows;
  const TKRTParserStruct& list = *document.GetSection(0);
  for (int32_t i = 0; i < list.ChildCount(); ++i)
    rows.push_back({list.GetChild(i)->ReadString("Input", ""), list.GetChild(i)->ReadString("Does", "")});
  return rows;
}

// A marked-up text as it reads: tags out, line breaks as blanks, one blank
// between words.
std::string HelpTextAsItReads(const std::string& markup) {
  std::string text;
  for (size_t i = 0; i < markup.size(); ++i) {
    if (markup[i] == '%') {
      const size_t close = markup.find('%', i + 1);
      if (close != std::string::npos) {
        i = close;
        continue;
      }
    }
    const char c = markup[i] == '\r' || markup[i] == '\n' ? ' ' : markup[i];
    if (c == ' ' && (text.empty() || text.back() == ' ')) continue;
    text += c;
  }
  return text;
}

}  // namespace

// The Help page lists every key and mouse action of the README's table,
// from the one list both are held to (data/gui/keys.txt), in a text that
// lies inside the window.
TEST(SampleGame, TheHelpPageListsTheKeysAndMouseOfTheReadmesTable) {
  const std::vector<THelpKeyRow> readme = ReadmeKeyRows();
  ASSERT_GE(readme.size(), 10u) << "README.md's table of keys";
  EXPECT_EQ(SampleKeyRows(), readme) << "data/gui/keys.txt lists the README's rows in their order";

  TSamplePlay play;
  TNewGame newGame;
  std::string caption;
  TRect rect{};
  int32_t width = 0, height = 0;
  play.Run([&](TSamplePlay& p) {
    switch (p.step) {
      case 0:
        if (!newGame.Step(*p.project, p.window, p.queue)) return;
        p.Next();
        return;
      case 1: {
        // A click on the Help tab; again while the page does not show (the
        // GUI the new game builds may take the place of the one clicked).
        if (!p.Shown("pages.Help.helptext")) {
          if (p.calls % 30 == 1 && p.Find("pages.Help")) p.queue = ClickOn(p.window, *p.Find("pages.Help"));
          return;
        }
        auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(p.Find("pages.Help.helptext"));
        if (!text) return p.Fail("the help text is no text");
        caption = text->Caption();
        rect = text->ScreenRect;
        width = p.project->Viewer().Buffer()->GetViewportWidth();
        height = p.project->Viewer().Buffer()->GetViewportHeight();
        return p.Finish(2);
      }
      default:
        return;
    }
  });
  play.ExpectReached(2);
  const std::string shown = HelpTextAsItReads(caption);
  for (const THelpKeyRow& row : readme) {
    std::ostringstream line;
    line << row;
    EXPECT_NE(shown.find(line.str()), std::string::npos) << line.str() << "\nis not on the Help page:\n" << shown;
  }
  EXPECT_GE(rect.Left, 0);
  EXPECT_GE(rect.Top, 0);
  EXPECT_LE(rect.Right, width);
  EXPECT_LE(rect.Bottom, height) << "the Help page's text ends below the window";
}

namespace {

// How many of the timing graphs and of the debug overlays show.
struct TShownViews {
  int graphs = 0, overlays = 0;
  bool operator==(const TShownViews&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TShownViews& v) {
  return out << v.graphs << " timing graphs and " << v.overlays << " debug overlays";
}
TShownViews ShownViews(TXProject& project) {
  const TXRenderTree& tree = project.RenderTree();
  TShownViews shown;
  for (const TKRTBaseSceneObject* graph : {static_cast<const TKRTBaseSceneObject*>(tree.PerfView()),
                                           static_cast<const TKRTBaseSceneObject*>(tree.PerfViewRender()),
                                           static_cast<const TKRTBaseSceneObject*>(tree.PerfViewProgress())})
    shown.graphs += graph && graph->Visible();
  for (const TKRTBaseSceneObject* overlay : {tree.WorldViewer(), tree.AIRegionViewer(), tree.ArmiesViewer()})
    shown.overlays += overlay && overlay->Visible();
  return shown;
}

}  // namespace

// The game starts with its own view: no timing graphs and no debug
// overlays, which G and O show and hide. The game menu's Quit asks first:
// No keeps the game, Yes ends the program well.
TEST(SampleGame, TheViewStartsClearGAndOShowTheirViewsAndQuitAsksFirst) {
  TSamplePlay play;
  TNewGame newGame;
  std::vector<TShownViews> views;
  play.Run([&](TSamplePlay& p) {
    auto keep = [&] { views.push_back(ShownViews(*p.project)); };
    switch (p.step) {
      case 0:  // the game's view, then G
        if (!newGame.Step(*p.project, p.window, p.queue)) return;
        keep();
        PushKeyPress(p.window, SDL_SCANCODE_G);
        return p.Next();
      case 1:  // the graphs show: O
        if (ShownViews(*p.project).graphs == 0) return;
        keep();
        PushKeyPress(p.window, SDL_SCANCODE_O);
        return p.Next();
      case 2:  // the overlays show too: G and O again
        if (ShownViews(*p.project).overlays == 0) return;
        keep();
        PushKeyPress(p.window, SDL_SCANCODE_G);
        p.queue.push_back([window = p.window] { PushKeyPress(window, SDL_SCANCODE_O); });
        return p.Next();
      case 3:  // both gone: the game menu
        if (!(ShownViews(*p.project) == TShownViews{})) return;
        keep();
        PushKeyPress(p.window, SDL_SCANCODE_ESCAPE);
        return p.Next();
      case 4:  // Quit asks
        if (!p.Shown("gamemenu") || !p.Find("gamemenu.quit")) return;
        if (p.Shown("gamemenu.confirm")) return p.Fail("the question shows before Quit");
        p.queue = ClickOn(p.window, *p.Find("gamemenu.quit"));
        return p.Next();
      case 5:  // No
        if (!p.Shown("gamemenu.confirm") || !p.Find("gamemenu.confirm.quitno")) return;
        p.queue = ClickOn(p.window, *p.Find("gamemenu.confirm.quitno"));
        return p.Next();
      case 6:  // the game goes on; Quit, then Yes
        if (p.Shown("gamemenu.confirm") || !p.Shown("gamemenu")) return;
        p.queue = ClickOn(p.window, *p.Find("gamemenu.quit"));
        return p.Next();
      case 7:
        if (!p.Shown("gamemenu.confirm.quityes")) return;
        p.queue = ClickOn(p.window, *p.Find("gamemenu.confirm.quityes"));
        return p.Next();
      default:  // the window closes
        return;
    }
  });
  EXPECT_EQ(play.run.code, 0);
  EXPECT_EQ(play.failure, "") << play.run.out;
  EXPECT_EQ(play.step, 8) << "the program ended after Yes" << play.run.out;
  EXPECT_EQ(views, (std::vector<TShownViews>{{0, 0}, {3, 0}, {3, 3}, {0, 0}}));
}
