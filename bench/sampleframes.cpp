// The sample's frames: the engine program's runs of the sample under the
// sample scene, in its main window at 1024 x 768 off screen (SDL's
// offscreen driver), one run per case, 600 frames each after a warm-up of
// 60:
//   menu   the main menu over the start map, as the program opens;
//   game   the sample map started from the menu (New game), its in-game
//          GUI shown: panels, minimap, map panel, group panels;
//   battle the same game with 100 more units for Aldric and 100 for Gorwen
//          in ten groups each, knights and archers, made by a script
//          through the script API and set on each other: they march,
//          shoot arrows of the pool, strike, fall and fade. It also
//          counts the program's allocations in each timed frame (the
//          first timed frame comes more than a second into the battle).
// Prints whether the renderer draws in software, then for each case the
// median, the 99th percentile and the worst frame time (the time from the
// end of one frame step to the end of the next: what the player waits
// for).
//   build/default/bench/bench_sampleframes [FRAMES] [CASE...]
// The targets, for Mesa's software renderer (llvmpipe) on 8 free cores: a
// median under 50 ms, a 99th percentile under 100 ms and no frame over
// 250 ms, and no allocation in a timed frame of the battle; the program
// says whether each case met them and ends with 1 when one did not.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench/countednew.h"
#include "gui/root/basecontrol.h"
#include "objects/gameobject.h"
#include "platform/window.h"
#include "project/players/players.h"
#include "project/project.h"
#include "render/context/opengl.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/viewer.h"
#include "script/scripthost.h"

#include "samplewindow.h"

using namespace engine;

namespace {

constexpr int32_t kWarmUp = 60, kWidth = 1024, kHeight = 768;
constexpr double kMedianTarget = 50, kP99Target = 100, kWorstTarget = 250;  // ms

// The value below which share of the sorted times lie.
double Percentile(const std::vector<double>& sorted, double share) {
  if (sorted.empty()) return 0;
  const size_t at = std::min(sorted.size() - 1, size_t(share * double(sorted.size() - 1) + 0.5));
  return sorted[at];
}

TKRTBaseGuiControl* GuiElement(TXProject& project, const char* path) {
  auto* gui = dynamic_cast<TXBaseControl*>(project.GuiBaseControl());
  return gui ? gui->TopLayer()->FindByPath(path) : nullptr;
}

bool Shown(TXProject& project, const char* path) {
  TKRTBaseGuiControl* control = GuiElement(project, path);
  return control && control->Visible();
}

// A case: what it asks of the program once it runs (nothing more once it
// gives true), and what must show while its frames are timed.
struct TCase {
  const char* name;
  std::function<bool(TXProject&)> prepare;
  const char* shown;    // a GUI element's path
  bool allocationFree;  // no timed frame may allocate
};

// New game as the menu's button starts it: the menu gives way and the
// sample map loads at the end of the frame.
bool StartNewGame(TXProject& project) {
  if (project.NeededMap) return false;
  if (!Shown(project, "mainmenu")) return project.FileNameGameMap.find("sample.map") != std::string::npos;
  if (auto* gui = dynamic_cast<TXBaseControl*>(project.GuiBaseControl())) gui->RunState("MainMenuStart");
  project.NeededMapFileName = "data\\maps\\sample.map";
  project.NeededMap = true;
  return false;
}

// Ten groups of ten for each side (knights and archers in turn), Aldric's
// west of the valley and Gorwen's east of it, a few steps apart: Aldric's
// march east into Gorwen's, and both sides' watch (the groups' Idle state)
// finds its foes. The sample's quest (drive Gorwen's men from the valley)
// is taken off first: it is won as soon as none of them stands in the
// valley, which the fight soon brings about, and its result screen pauses
// the game: the frames after it would time a still picture. Most runs of
// the battle reach that end within their timed frames.
constexpr const char* kBattleScript = R"(
var player, g, h, side, i, j : Integer;
var cls : String;
QueryMachineQuestQueryDelete('valley');
for side := 0 to 1 do
   for i := 0 to 9 do
   begin
      if side = 0 then player := GetPlayerHandleByName('Aldric') else player := GetPlayerHandleByName('Gorwen');
      g := CreateGroupByPlHandle(player, 'Host' + IntToStr(i));
      for j := 0 to 9 do
      begin
         if j mod 2 = 0 then cls := 'Knight' else cls := 'Archer';
         h := CreatePlayerGameObjectHandleByHandle(player, 'Men', cls, -11.0 + 14 * side + i, 0.0, -5.0 + j);
         GroupAddGameObjectByHandle(g, h);
      end;
      GroupGameObjectsGridSetColumnsByHandle(g, 2);
      GroupGameObjectsGridRebuildByHandle(g);
      if side = 0 then GroupSetPositionByHandle(g, 4.0, 0.0, -5.0 + i);
      GroupSwitchToByHandle(g, 'Idle');
   end;
)";

// The game as New game starts it, then the battle's groups.
bool StartBattle(TXProject& project) {
  if (!StartNewGame(project)) return false;
  std::unique_ptr<TDSProgram> program = DMScriptInstance().CompileText(kBattleScript);
  if (!program) {
    for (const std::string& m : DMScriptInstance().Messages) std::fprintf(stderr, "%s\n", m.c_str());
    std::exit(2);
  }
  program->Run();
  return true;
}

int32_t CountUnits(TXProject& project) {
  int32_t units = 0;
  for (int32_t p = 0; p < project.Players().GetPlayerCount(); ++p) {
    TXPlayer* player = project.Players().GetPlayerAt(p);
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) {
      const std::string& name = player->GetGameObjectAt(i)->GetBaseName();
      units += name == "Knight" || name == "Archer";
    }
  }
  return units;
}

const TCase kCases[] = {
    {"menu", [](TXProject& project) { return Shown(project, "mainmenu"); }, "mainmenu", false},
    {"game", &StartNewGame, "maps", false},
    {"battle", &StartBattle, "maps", true},
};

struct TFigures {
  bool ran = false, software = false, shown = true, allocationFree = false;
  int32_t width = 0, height = 0;
  double median = 0, p99 = 0, worst = 0;
  int64_t allocations = 0, allocatingFrames = 0;
  int32_t unitsFirst = 0, unitsLast = 0;
  bool Met() const {
    return ran && shown && median < kMedianTarget && p99 < kP99Target && worst < kWorstTarget &&
           (!allocationFree || allocatingFrames == 0);
  }
};

TFigures RunCase(const TCase& c, int32_t frames, const std::string& samples) {
  app::StartupOptions options;
  options.gameFolder = samples;
  options.quitAfterFrames = 1 << 30;  // the case closes the window
  std::vector<double> times;          // ms
  times.reserve(size_t(frames));
  TFigures figures;
  figures.allocationFree = c.allocationFree;
  int64_t allocatedBefore = 0;
  int32_t warm = 0;
  bool prepared = false;
  options.OnFirstPaint = [&](TXProject& project) {
    figures.software = GLRendererIsSoftware();
    bench::SizeMainWindow(project, kWidth, kHeight);
    TKRTCadencer& cadencer = project.Cadencer();
    cadencer.OnProgressEnd = [&, end = cadencer.OnProgressEnd, last = std::chrono::steady_clock::time_point()](
                                 TObject* sender, double dt, double nt) mutable {
      end(sender, dt, nt);
      const auto now = std::chrono::steady_clock::now();
      if (TKRTSceneBuffer* buffer = project.Viewer().Buffer()) {
        figures.width = buffer->GetViewportWidth();
        figures.height = buffer->GetViewportHeight();
      }
      if (!prepared) {
        prepared = c.prepare(project);
      } else if (++warm > kWarmUp) {
        times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        figures.shown = figures.shown && Shown(project, c.shown);
        const int64_t allocated = bench::Allocations() - allocatedBefore;
        figures.allocations += allocated;
        figures.allocatingFrames += allocated > 0;
        if (times.size() == 1) figures.unitsFirst = CountUnits(project);
        if (int32_t(times.size()) >= frames) {
          figures.unitsLast = CountUnits(project);
          project.Viewer().Form()->Close();
        }
      }
      last = now;
      allocatedBefore = bench::Allocations();
    };
  };
  const int code = app::RunProject(options);
  if (code != 0 || times.empty()) {
    std::fprintf(stderr, "The case %s did not run (exit code %d, %zu frames timed)\n", c.name, code, times.size());
    return figures;
  }
  std::sort(times.begin(), times.end());
  figures.ran = true;
  figures.median = Percentile(times, 0.5);
  figures.p99 = Percentile(times, 0.99);
  figures.worst = times.back();
  std::printf("\n%s: %s renderer, %zu frames at %d x %d after %d of warm-up%s\n", c.name,
              figures.software ? "software" : "hardware", times.size(), figures.width, figures.height, kWarmUp,
              figures.shown ? "" : " (what the case shows was not shown throughout)");
  std::printf("  median  %8.1f ms  (target under %.0f ms)\n", figures.median, kMedianTarget);
  std::printf("  99th %%  %8.1f ms  (target under %.0f ms)\n", figures.p99, kP99Target);
  std::printf("  worst   %8.1f ms  (target under %.0f ms)\n", figures.worst, kWorstTarget);
  std::printf("  units   %8d at the first timed frame, %d at the last\n", figures.unitsFirst, figures.unitsLast);
  std::printf("  allocations %lld in %lld of the frames%s\n", (long long)figures.allocations,
              (long long)figures.allocatingFrames, c.allocationFree ? " (target: none)" : "");
  std::printf("  %s\n",
              figures.Met() ? "within the software renderer's targets" : "outside the software renderer's targets");
  std::fflush(stdout);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
  // The user profile the sample makes goes to a documents folder of the
  // bench's own.
  const bench::TSampleWindowRun run("ulmar_bench_frames");
  setenv("XDG_DATA_HOME", run.documents.c_str(), 1);

  bool met = true;
  for (const TCase& c : kCases) {
    bool wanted = argc <= 2;
    for (int i = 2; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], c.name) == 0;
    if (wanted) met = RunCase(c, frames, run.samples).Met() && met;
  }
  return met ? 0 : 1;
}
