// The machine's description as the start makes it, against what it cannot
// do without: making and releasing an off-screen OpenGL context.
//   hardware info  TXHardwareInfo: the processor's identification leaves,
//                  the kernel's clock and adapter files, the memory and the
//                  OpenGL strings through an off-screen context
//   context alone  reference: the same off-screen viewer's context made,
//                  made current, released and freed
// Target: the first within 1.3x of the second, under 300 ms a time.
//   SDL_VIDEODRIVER=offscreen build/default/bench/bench_app --benchmark_filter='Info|Alone'
#include <benchmark/benchmark.h>

#include "app/hardwareinfo.h"
#include "render/context/context.h"
#include "scene/tree/scene.h"

using namespace engine;

namespace {

void HardwareInfo(benchmark::State& state) {
  for (auto _ : state) {
    app::TXHardwareInfo info;
    if (!info.ContextCreated) state.SkipWithError("no OpenGL context");
    benchmark::DoNotOptimize(info.GLRenderer.data());
  }
}
BENCHMARK(HardwareInfo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ContextAlone(benchmark::State& state) {
  for (auto _ : state) {
    TKRTMemoryViewer viewer;
    viewer.SetWidth(16);
    viewer.SetHeight(16);
    viewer.EnsureContext();
    TKRTContext* context = viewer.Buffer().RenderingContext();
    if (!context || !context->IsCreated()) {
      state.SkipWithError("no OpenGL context");
      continue;
    }
    context->MakeCurrent();
    context->ReleaseCurrent();
  }
}
BENCHMARK(ContextAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
