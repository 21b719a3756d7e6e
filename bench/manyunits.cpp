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
// main thread), each less the baseline's. The paint is then split by where
// the main thread's time went: a timer on the main thread's processor time
// samples the instruction it interrupts every millisecond, and each sample
// counts for the program's own code (the engine), the GL driver's libraries
// (Mesa: libGL, libgallium, LLVM, the GL dispatch), the code generated at
// run time outside every loaded object (in the paint: llvmpipe's compiled
// vertex and fragment code; the engine's compiled scripts run in the frame
// step) or the other shared libraries (the C and C++ libraries, SDL: called
// by both). The targets,
// for Mesa's software renderer (llvmpipe) on 8 free cores: a median frame
// under 50 ms with 2,000 units, and the engine's own time under 3 us per
// unit and frame: the update plus the paint's engine and other-library
// samples (the libraries counted in full, so the figure is an upper bound).
// Ends with 1 when the median misses its target.
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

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

// --- Where the main thread's time goes

// What the main thread is doing, as the frame callbacks tell: which phase's
// frame, and whether inside the frame step. Read by the sampling signal.
enum TRegion : uint8_t { rgNone, rgBasePaint, rgBaseStep, rgCrowdPaint, rgCrowdStep, rgCount };
volatile sig_atomic_t currentRegion = rgNone;

struct TSample {
  uintptr_t pc;
  uint8_t region;
  uint16_t ticks;  // 1 + the timer's overruns while the signal was pending
};
constexpr size_t kMaxSamples = 1 << 20;
TSample* samples = nullptr;  // kMaxSamples, taken before the timer starts
volatile sig_atomic_t sampleCount = 0;

void OnProfileTick(int, siginfo_t* info, void* context) {
  const uint8_t region = uint8_t(currentRegion);
  if (region == rgNone || size_t(sampleCount) >= kMaxSamples) return;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  const auto pc = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  const auto pc = uintptr_t(uc->uc_mcontext.pc);
#else
  const uintptr_t pc = 0;
  (void)uc;
#endif
  const int overrun = info ? info->si_overrun : 0;
  samples[size_t(sampleCount)] = {pc, region, uint16_t(1 + std::clamp(overrun, 0, 1000))};
  sampleCount = sampleCount + 1;
}

constexpr int64_t kTickNs = 1000000;  // a sample a millisecond of the main thread's processor time

// Starts sampling the calling thread's processor time; false when the
// timer cannot be had (the figures then leave the split out).
bool StartSampling() {
  samples = new TSample[kMaxSamples];
  struct sigaction action {};
  action.sa_sigaction = OnProfileTick;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGPROF, &action, nullptr) != 0) return false;
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGPROF;
  event._sigev_un._tid = pid_t(syscall(SYS_gettid));
  timer_t timer{};
  if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer) != 0) return false;
  itimerspec every{};
  every.it_interval.tv_nsec = every.it_value.tv_nsec = kTickNs;
  return timer_settime(timer, 0, &every, nullptr) == 0;
}

// The loaded objects' address ranges, each marked as the program's own,
// the GL driver's or another library.
enum TOwner : uint8_t { owEngine, owDriver, owOther, owCount };
struct TRange {
  uintptr_t from, to;
  TOwner owner;
};

TOwner OwnerOfLibrary(const std::string& path) {
  if (path.empty()) return owEngine;  // the main program
  const std::string name = path.substr(path.find_last_of('/') + 1);
  for (const char* driver : {"libGL", "libgallium", "libLLVM", "libglapi", "libGLX", "libEGL", "libgbm", "swrast",
                             "libdrm", "libOpenGL", "dri"})
    if (name.find(driver) != std::string::npos) return owDriver;
  return owOther;
}

std::vector<TRange> LoadedRanges() {
  std::vector<TRange> ranges;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& out = *static_cast<std::vector<TRange>*>(data);
        const TOwner owner = OwnerOfLibrary(info->dlpi_name ? info->dlpi_name : "");
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
          const uintptr_t from = info->dlpi_addr + ph.p_vaddr;
          out.push_back({from, from + ph.p_memsz, owner});
        }
        return 0;
      },
      &ranges);
  return ranges;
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
  bool sampling = false;
  options.OnFirstPaint = [&](TXProject& project) {
    software = GLRendererIsSoftware();
    sampling = StartSampling();
    bench::SizeMainWindow(project, kWidth, kHeight);
    TKRTCadencer& cadencer = project.Cadencer();
    auto stepStart = std::make_shared<double>(0.0);
    cadencer.OnProgressBegin = [&, begin = cadencer.OnProgressBegin, stepStart](TObject* sender, double dt, double nt) {
      *stepStart = ThreadSeconds();
      // The frame about to be counted (frame + 1) is inside the phase.
      const int32_t next = frame + 1;
      currentRegion = next > kWarmUp && next <= addAt         ? rgBaseStep
                      : next > unitsFrom && next <= lastFrame ? rgCrowdStep
                                                              : rgNone;
      if (begin) begin(sender, dt, nt);
    };
    cadencer.OnProgressEnd = [&, end = cadencer.OnProgressEnd, stepStart, lastWall = std::chrono::steady_clock::now(),
                              lastCpu = ThreadSeconds()](TObject* sender, double dt, double nt) mutable {
      if (end) end(sender, dt, nt);
      const auto now = std::chrono::steady_clock::now();
      const double cpu = ThreadSeconds();
      ++frame;
      // From here to the next frame step: the paint of the next frame.
      const int32_t next = frame + 1;
      currentRegion = next > kWarmUp && next <= addAt         ? rgBasePaint
                      : next > unitsFrom && next <= lastFrame ? rgCrowdPaint
                                                              : rgNone;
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
  currentRegion = rgNone;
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
  if (sampling && sampleCount > 0) {
    // Samples per region and owner, then each phase's paint per frame.
    const std::vector<TRange> ranges = LoadedRanges();
    double counts[rgCount][owCount + 1] = {};
    for (size_t i = 0; i < size_t(sampleCount); ++i) {
      TOwner owner = owCount;  // outside every loaded object (generated code)
      for (const TRange& r : ranges)
        if (samples[i].pc >= r.from && samples[i].pc < r.to) owner = r.owner;
      counts[samples[i].region][owner] += samples[i].ticks;
    }
    const double tickMs = double(kTickNs) * 1e-6;
    auto perUnitOf = [&](int owner) {
      return (counts[rgCrowdPaint][owner] / double(crowd.wall.size()) -
              counts[rgBasePaint][owner] / double(base.wall.size())) *
             tickMs * perUnit;
    };
    const double engine = perUnitOf(owEngine), driver = perUnitOf(owDriver), other = perUnitOf(owOther),
                 generated = perUnitOf(owCount);
    std::printf(
        "  the paint by where its time went (1 ms samples of the main thread): engine %.2f us, GL driver\n"
        "    %.2f us and its generated vertex code %.2f us, other libraries %.2f us\n",
        engine, driver, generated, other);
    std::printf(
        "  the engine's own time per unit and frame: %.2f us (the update, the paint's engine and\n"
        "    other-library samples; target under %.0f us)\n",
        update + engine + other, kOwnTarget);
  } else {
    std::printf("  (the engine's own time: target under %.0f us per unit and frame; no sampling timer here)\n",
                kOwnTarget);
  }
  const bool met = median < kMedianTarget;
  std::printf("%s\n", met ? "The median frame is within its target" : "The median frame misses its target");
  return met ? 0 : 1;
}
