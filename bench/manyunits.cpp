// Many units: the engine program's run of the sample map under the sample
// scene in a 1024 x 768 main window off screen, first as the sample is
// (the baseline), then with UNITS more game objects (2,000 by default) made
// as the game makes them (TXPlayer::CreateGameObject of the Men's archers
// and knights, each with its proxy actor and state machine) on a grid round
// the camera's target, facing every way.
//   build/default/bench/bench_manyunits [UNITS] [FRAMES] [--one-by-one]
// (--one-by-one: the render pools draw every actor on its own, unbatched,
// for comparison.)
// Prints the median frame time with the units (the time from the end of one
// frame step to the end of the next) and, per unit and frame, the main
// thread's processor time in the frame step (the engine's update: states,
// behaviours, animation, movement) and in the rest of the frame (the paint:
// culling, the pools, the actors' draws and the GL driver's own work on the
// main thread), each less the baseline's. The targets, for Mesa's software
// renderer (llvmpipe) on 8 free cores: a median frame under 50 ms with
// 2,000 units, and the engine's own time under 3 us per unit and frame
// (the update plus the engine's share of the paint; a profile tells that
// share apart from the driver's, see docs/performance.md). Ends with 1 when
// the median misses its target.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "objects/actors/baseactor.h"
#include "objects/gameobject.h"
#include "platform/window.h"
#include "project/players/players.h"
#include "project/project.h"
#include "render/context/opengl.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/viewer.h"

#include "samplewindow.h"

using namespace engine;

namespace {

constexpr int32_t kWarmUp = 60, kWidth = 1024, kHeight = 768;
constexpr double kMedianTarget = 50, kOwnTarget = 3;  // ms, us

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The frames of one phase: wall time, and the main thread's processor time
// in the frame step and in the rest of the frame.
struct Phase {
  std::vector<double> wall, update, rest;  // ms
};

// Where the camera looks on the ground: its target object, or where its
// view meets the plane y = 0.
TVec3f GroundTarget(TXProject& project) {
  TKRTCamera* camera = project.Camera();
  if (!camera) return {0, 0, 0};
  if (TKRTBaseSceneObject* target = camera->TargetObject()) {
    const TVector4f p = target->AbsolutePosition();
    return {p.x, 0, p.z};
  }
  const TVector4f eye = camera->AbsolutePosition();
  TVector4f dir;
  camera->GetViewDirection(dir);
  const float t = dir.y < -1e-3f ? -eye.y / dir.y : 20.0f;
  return {eye.x + dir.x * t, 0, eye.z + dir.z * t};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> numbers;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--one-by-one")
      TXBaseActor::BatchPoolDraws = false;
    else
      numbers.emplace_back(argv[i]);
  }
  const int32_t units = numbers.size() > 0 ? std::max(0, std::atoi(numbers[0].c_str())) : 2000;
  const int32_t frames = numbers.size() > 1 ? std::max(10, std::atoi(numbers[1].c_str())) : 300;
  const int32_t baseFrames = std::max(10, frames / 2);
  // The user profile the sample makes goes to a documents folder of the
  // bench's own.
  const bench::TSampleWindowRun run("ulmar_bench_units");

  // Frames: warm-up, the baseline, the units made, warm-up, the units.
  const int32_t addAt = kWarmUp + baseFrames, unitsFrom = addAt + kWarmUp, lastFrame = unitsFrom + frames;
  app::StartupOptions options;
  options.gameFolder = run.samples;
  options.quitAfterFrames = lastFrame + 2;
  Phase base, crowd;
  bool software = false;
  int32_t made = 0, drawnWidth = 0, drawnHeight = 0, frame = 0;
  std::string error;
  options.OnFirstPaint = [&](TXProject& project) {
    software = GLRendererIsSoftware();
    bench::SizeMainWindow(project, kWidth, kHeight);
    TKRTCadencer& cadencer = project.Cadencer();
    auto stepStart = std::make_shared<double>(0.0);
    cadencer.OnProgressBegin = [begin = cadencer.OnProgressBegin, stepStart](TObject* sender, double dt, double nt) {
      *stepStart = ThreadSeconds();
      if (begin) begin(sender, dt, nt);
    };
    cadencer.OnProgressEnd = [&, end = cadencer.OnProgressEnd, stepStart, lastWall = std::chrono::steady_clock::now(),
                              lastCpu = ThreadSeconds()](TObject* sender, double dt, double nt) mutable {
      if (end) end(sender, dt, nt);
      const auto now = std::chrono::steady_clock::now();
      const double cpu = ThreadSeconds();
      ++frame;
      if (TKRTSceneBuffer* buffer = project.Viewer().Buffer()) {
        drawnWidth = buffer->GetViewportWidth();
        drawnHeight = buffer->GetViewportHeight();
      }
      Phase* phase = frame > kWarmUp && frame <= addAt         ? &base
                     : frame > unitsFrom && frame <= lastFrame ? &crowd
                                                               : nullptr;
      if (phase) {
        const double step = cpu - *stepStart, all = cpu - lastCpu;
        phase->wall.push_back(std::chrono::duration<double, std::milli>(now - lastWall).count());
        phase->update.push_back(step * 1e3);
        phase->rest.push_back((all - step) * 1e3);
      }
      if (frame == addAt) {
        // A square grid round the camera's target, 1.5 apart, archers and
        // knights in turn, each facing its own way.
        TXPlayer* player = project.Players().FindPlayerByName("Aldric");
        const TVec3f centre = GroundTarget(project);
        const int32_t side = int32_t(std::ceil(std::sqrt(double(std::max(units, 1)))));
        for (int32_t i = 0; player && i < units; ++i) {
          const TVec3f at{centre.x + 1.5f * float(i % side - side / 2), 0,
                          centre.z + 1.5f * float(i / side - side / 2)};
          TXGameObject* unit = player->CreateGameObject("Men", i % 2 ? "Knight" : "Archer", at);
          if (!unit) continue;
          unit->SetTurnAngle(float(i * 37 % 360));
          ++made;
        }
        if (made < units) error = "only " + std::to_string(made) + " of the units could be made";
      }
      lastWall = now;
      lastCpu = ThreadSeconds();
    };
  };
  const int code = app::RunProject(options);
  if (code != 0 || crowd.wall.empty() || base.wall.empty() || !error.empty()) {
    std::fprintf(stderr, "The sample did not run (exit code %d, %zu frames timed) %s\n", code, crowd.wall.size(),
                 error.c_str());
    return 1;
  }
  const double median = Median(crowd.wall), baseMedian = Median(base.wall);
  const double perUnit = made > 0 ? 1e3 / double(made) : 0;  // ms per frame -> us per unit
  const double update = (Median(crowd.update) - Median(base.update)) * perUnit;
  const double rest = (Median(crowd.rest) - Median(base.rest)) * perUnit;
  std::printf("\n%s renderer: %d units, %zu frames at %d x %d (%zu baseline frames first)\n",
              software ? "Software" : "Hardware", made, crowd.wall.size(), drawnWidth, drawnHeight, base.wall.size());
  std::printf("  median frame  %8.1f ms  (target under %.0f ms; the sample alone %.1f ms)\n", median, kMedianTarget,
              baseMedian);
  std::printf("  main thread per unit and frame: update %6.2f us, paint %6.2f us (engine and driver)\n", update, rest);
  std::printf("  (the engine's own time: target under %.0f us per unit and frame)\n", kOwnTarget);
  const bool met = median < kMedianTarget;
  std::printf("%s\n", met ? "The median frame is within its target" : "The median frame misses its target");
  return met ? 0 : 1;
}
