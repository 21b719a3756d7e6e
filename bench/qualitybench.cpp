// The automatic quality choice's rendering benchmark: does its score
// measure the card or the calls? One frame of 1000 quads into the 1024 x
// 768 off-screen target, drawn
//   immediate     as the benchmark draws them, one immediate-mode quad
//                 pair at a time (its score for a one-second run is
//                 reported as the counter "score")
//   vertex array  reference: the same quads from one vertex array in one
//                 call
// Both are fill-bound (every quad covers the view): target, the immediate
// frames within 10% of the vertex-array frames.
//   SDL_VIDEODRIVER=offscreen build/default/bench/bench_app --benchmark_filter='Array|Immediate'
#include <benchmark/benchmark.h>

#include "app/hardwareinfo.h"
#include "app/qualitybench.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "scene/tree/scene.h"

using namespace engine;

namespace {

// The benchmark's checks read the detected capabilities: detected once.
void DetectCapabilities() { static const app::TXHardwareInfo hardware; }

void QuadFrames(benchmark::State& state, app::TQualityQuadPath path) {
  DetectCapabilities();
  TKRTMemoryViewer viewer;
  viewer.SetWidth(1024);
  viewer.SetHeight(768);
  viewer.EnsureContext();
  TKRTContext* context = viewer.Buffer().RenderingContext();
  if (!context || !context->IsCreated()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  context->MakeCurrent();
  glViewport(0, 0, 1024, 768);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 1024.0 / 768.0, 1.0, 50.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -2);
    app::DrawQualityBenchmarkQuads(path);
    glFinish();
  }
  context->ReleaseCurrent();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Immediate(benchmark::State& state) {
  QuadFrames(state, app::TQualityQuadPath::Immediate);
  state.counters["score"] = app::RunQualityBenchmark(false, 1.0, nullptr);
}
BENCHMARK(Immediate)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void VertexArray(benchmark::State& state) { QuadFrames(state, app::TQualityQuadPath::VertexArray); }
BENCHMARK(VertexArray)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace
