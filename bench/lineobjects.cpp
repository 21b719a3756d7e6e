// Line objects: a cubic-spline line of 1,000 nodes with Division 10 drawn
// every frame on an offscreen context (the spline built and its 9,991 points
// sent each time, no display list), each frame ended by glFinish.
// Reference: the same 9,991 points, computed once beforehand, sent as one
// plain line strip. Target: within 3x. For comparison, the same line as a
// scene draws it: compiled into its display list once and replayed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/maths/spline.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "scene/shapes/lines.h"
#include "scene/tree/scene.h"

#include "orthoview.h"

using namespace engine;
using namespace engine::bench;

namespace {

constexpr int kNodes = 1000;
constexpr int kDivision = 10;
constexpr int kWidth = 320, kHeight = 240;

struct TLineScene {
  TKRTMemoryViewer viewer;
  TKRTStateCache cache;
  TRenderContextInfo rc;
  std::unique_ptr<TKRTLines> line;
  std::vector<TVec3f> points;  // the reference's, precomputed

  TLineScene() {
    MakeOrthoView(viewer, kWidth, kHeight, 12, 9);
    rc.StateCache = &cache;
    // A spiral of nodes filling the view.
    line = std::make_unique<TKRTLines>();
    line->SetSplineMode(lsmCubicSpline);
    line->SetDivision(kDivision);
    line->SetNodesAspect(lnaInvisible);
    for (int i = 0; i < kNodes; ++i) {
      const float a = float(i) * 0.13f, r = 1 + 8 * float(i) / kNodes;
      line->AddNode({r * std::cos(a), r * std::sin(a) * 0.8f, 0, 0});
    }
    const std::unique_ptr<TCubicSpline> spline = line->Nodes().CreateSpline();
    const int count = (kNodes - 1) * kDivision + 1;
    for (int i = 0; i < count; ++i) points.push_back(spline->EvaluateVec3f(float(i) / kDivision));
  }
};

TLineScene& Scene() {
  static TLineScene scene;
  return scene;
}

void BM_SplineLineDrawn(benchmark::State& state) {
  TLineScene& s = Scene();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    s.line->DrawGeometry(s.rc);
    glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.points.size()));
}
BENCHMARK(BM_SplineLineDrawn)->Unit(benchmark::kMillisecond);

void BM_PrecomputedStrip(benchmark::State& state) {
  TLineScene& s = Scene();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glBegin(GL_LINE_STRIP);
    for (const TVec3f& p : s.points) glVertex3f(p.x, p.y, p.z);
    glEnd();
    glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.points.size()));
}
BENCHMARK(BM_PrecomputedStrip)->Unit(benchmark::kMillisecond);

void BM_SplineLineCompiled(benchmark::State& state) {
  TLineScene& s = Scene();
  const GLuint list = s.line->ObtainDisplayList(s.rc);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    glCallList(s.line->ObtainDisplayList(s.rc));
    glFinish();
  }
  benchmark::DoNotOptimize(list);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.points.size()));
}
BENCHMARK(BM_SplineLineCompiled)->Unit(benchmark::kMillisecond);

}  // namespace
