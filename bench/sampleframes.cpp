// The sample's frames: the engine program's runs of the sample under the
// sample scene, in its main window at 1024 x 768 off screen (SDL's
// offscreen driver), one run per case, 600 frames each after a warm-up of
// 60:
//   menu   the main menu over the start map, as the program opens;
//   game   the sample map started from the menu (New game), its in-game
//          GUI shown: panels, minimap, map panel, group panels.
// Prints whether the renderer draws in software, then for each case the
// median, the 99th percentile and the worst frame time (the time from the
// end of one frame step to the end of the next: what the player waits
// for).
//   build/default/bench/bench_sampleframes [FRAMES] [CASE...]
// The targets, for Mesa's software renderer (llvmpipe) on 8 free cores: a
// median under 50 ms, a 99th percentile under 100 ms and no frame over
// 250 ms; the program says whether each case met them and ends with 1 when
// one did not.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "gui/root/basecontrol.h"
#include "platform/window.h"
#include "project/project.h"
#include "render/context/opengl.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/viewer.h"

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
  const char* shown;  // a GUI element's path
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

const TCase kCases[] = {
    {"menu", [](TXProject& project) { return Shown(project, "mainmenu"); }, "mainmenu"},
    {"game", &StartNewGame, "maps"},
};

struct TFigures {
  bool ran = false, software = false, shown = true;
  int32_t width = 0, height = 0;
  double median = 0, p99 = 0, worst = 0;
  bool Met() const { return ran && shown && median < kMedianTarget && p99 < kP99Target && worst < kWorstTarget; }
};

TFigures RunCase(const TCase& c, int32_t frames, const std::string& samples) {
  app::StartupOptions options;
  options.gameFolder = samples;
  options.quitAfterFrames = 1 << 30;  // the case closes the window
  std::vector<double> times;          // ms
  times.reserve(size_t(frames));
  TFigures figures;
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
        if (int32_t(times.size()) >= frames) project.Viewer().Form()->Close();
      }
      last = now;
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
