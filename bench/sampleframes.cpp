// The sample's frames: the engine program's run of the sample map under the
// sample scene, in its 800 x 600 main window off screen (SDL's offscreen
// driver), 600 frames after a warm-up of 60. Prints whether the renderer
// draws in software, then the median, the 99th percentile and the worst
// frame time (the time from the end of one frame step to the end of the
// next: what the player waits for).
//   build/default/bench/bench_sampleframes [FRAMES]
// The targets, for Mesa's software renderer (llvmpipe) on 8 free cores: a
// median under 50 ms, a 99th percentile under 100 ms and no frame over
// 250 ms; the program says whether they were met and ends with 1 when not.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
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

constexpr int32_t kWarmUp = 60, kWidth = 800, kHeight = 600;
constexpr double kMedianTarget = 50, kP99Target = 100, kWorstTarget = 250;  // ms

// The value below which share of the sorted times lie.
double Percentile(const std::vector<double>& sorted, double share) {
  if (sorted.empty()) return 0;
  const size_t at = std::min(sorted.size() - 1, size_t(share * double(sorted.size() - 1) + 0.5));
  return sorted[at];
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
  // The user profile the sample makes goes to a documents folder of the
  // bench's own.
  const bench::TSampleWindowRun run("ulmar_bench_frames");

  app::StartupOptions options;
  options.gameFolder = run.samples;
  options.quitAfterFrames = kWarmUp + frames + 1;
  std::vector<double> times;  // ms
  times.reserve(size_t(frames));
  bool software = false;
  int32_t drawnWidth = 0, drawnHeight = 0;
  options.OnFirstPaint = [&](TXProject& project) {
    software = GLRendererIsSoftware();
    bench::SizeMainWindow(project, kWidth, kHeight);
    TKRTCadencer& cadencer = project.Cadencer();
    cadencer.OnProgressEnd = [&, end = cadencer.OnProgressEnd, last = std::chrono::steady_clock::time_point()](
                                 TObject* sender, double dt, double nt) mutable {
      end(sender, dt, nt);
      const auto now = std::chrono::steady_clock::now();
      const int32_t drawn = project.Viewer().FrameCount();
      if (TKRTSceneBuffer* buffer = project.Viewer().Buffer()) {
        drawnWidth = buffer->GetViewportWidth();
        drawnHeight = buffer->GetViewportHeight();
      }
      if (drawn > kWarmUp && int32_t(times.size()) < frames)
        times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    };
  };
  const int code = app::RunProject(options);
  if (code != 0 || times.empty()) {
    std::fprintf(stderr, "The sample did not run (exit code %d, %zu frames timed)\n", code, times.size());
    return 1;
  }
  std::sort(times.begin(), times.end());
  const double median = Percentile(times, 0.5), p99 = Percentile(times, 0.99), worst = times.back();
  std::printf("\n%s renderer: %zu frames at %d x %d after %d of warm-up\n", software ? "Software" : "Hardware",
              times.size(), drawnWidth, drawnHeight, kWarmUp);
  std::printf("  median  %8.1f ms  (target under %.0f ms)\n", median, kMedianTarget);
  std::printf("  99th %%  %8.1f ms  (target under %.0f ms)\n", p99, kP99Target);
  std::printf("  worst   %8.1f ms  (target under %.0f ms)\n", worst, kWorstTarget);
  const bool met = median < kMedianTarget && p99 < kP99Target && worst < kWorstTarget;
  std::printf("%s\n", met ? "Within the software renderer's targets" : "Outside the software renderer's targets");
  return met ? 0 : 1;
}
