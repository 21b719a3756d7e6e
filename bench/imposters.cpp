// Imposters on Mesa's software renderer (llvmpipe, LP_NUM_THREADS=8):
//   quads/batch    10,000 imposter quads per 800 x 600 frame written into
//                  one batch and drawn with one call
//   quads/single   the same 10,000 quads, one RenderSingle each
//   build/fbo      one static build of 64 samples (4 coronas of 16, 64
//                  pixels each: a 512 x 512 texture) straight into the
//                  cells through a frame buffer
//   build/copy     the same build drawn in the off-screen viewer and copied
//                  cell by cell
//   build/default/bench/bench_objects --benchmark_filter='Quads|Build'
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "base/maths/vectorgeometry.h"
#include "objects/imposters/imposter.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"

using namespace engine;

namespace bench_imposters {
namespace {

// Times one static imposter drawn as a grid of small quads, batched or one at a time, and the
// building of its texture by either of two routes. The work runs in the stage's OnRender callback,
// so it happens inside a viewer frame with that frame's render context. Each bench renders one
// frame before its timed loop, to keep one-off costs out of the figures, and calls glFinish so
// that the drawing itself is measured and not just its submission.
constexpr int kGrid = 100;  // 100 x 100 quads

// A box of four coloured sides: what the imposters show.
class Box : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(Box)
  explicit Box(TComponent* owner = nullptr) : TKRTBaseSceneObject(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  }
  void DrawGeometry(TRenderContextInfo&) override {
    const float h = 0.5f;
    // The box spans -0.5 to 0.5 on each axis and is open at top and bottom. Corners run
    // counter-clockwise seen from outside, which OpenGL takes as the front face by default; keep
    // that order when adding a side.
    const float sides[4][4][3] = {
        {{h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}},
        {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}},
        {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
        {{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}},
    };
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    glBegin(GL_QUADS);
    for (int s = 0; s < 4; ++s) {
      glColor3fv(colours[s]);
      for (const auto& v : sides[s]) glVertex3fv(v);
    }
    glEnd();
  }
};

// The benches declare it before the box and the builder, so it is destroyed after them and the
// viewer outlives both.
struct Frame {
  Frame() {
    // The final 0 keeps a value already set in the environment, so a run can choose its own thread
    // count. These lines must stay ahead of EnsureContext, as the driver reads them when it
    // starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "8", 0);
    stage = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, 0, 24, 1});
    camera->SetDepthOfView(60);
    camera->SetTargetObject(stage);
    viewer.SetWidth(800);
    viewer.SetHeight(600);
    viewer.SetCamera(camera);
    viewer.EnsureContext();
  }
  TKRTScene scene;
  TKRTDirectOpenGL* stage;
  TKRTCamera* camera;
  TKRTMemoryViewer viewer;
};

void BM_Quads(benchmark::State& state, bool batch) {
  Frame frame;
  Box box;
  TKRTStaticImposterBuilder builder;
  builder.SetSampleSize(64);
  // The box sends colours but no normals, so it is meant to be shown unlit.
  builder.SetLighting(TSIBLigthing::siblNoLighting);
  TImposter* imposter = builder.RequestImposter(&box, nullptr);
  std::vector<TVector4f> positions;
  // Columns are 0.25 apart and rows 0.2: i = 101 is column 1, row 1, at (-12.25, -9.8). The grid
  // ends at (12.25, 9.8).
  for (int i = 0; i < kGrid * kGrid; ++i)
    positions.push_back({-12.5f + 0.25f * float(i % kGrid), -10 + 0.2f * float(i / kGrid), 0, 1});
  const TVector4f camera{0, 0, 24, 1};
  frame.stage->OnRender = [&](TObject*, TRenderContextInfo& ctx) {
    if (!imposter->HasTexture()) builder.PrepareImposters(ctx);
    const int n = int(positions.size());
    // Both branches pass the same positions, size and camera direction, so the timings differ only
    // in how the quads are submitted.
    if (batch) {
      imposter->BeginBatch(ctx, n);
      for (int i = 0; i < n; ++i)
        imposter->AddToBatch(positions[size_t(i)], Vec4fSubAsDirection(camera, positions[size_t(i)]), i, 0.1f);
      imposter->DrawBatch(ctx, n);
    } else {
      for (const TVector4f& p : positions) imposter->RenderSingle(ctx, p, 0.1f, Vec4fSubAsDirection(camera, p));
    }
  };
  frame.viewer.Render();  // builds the imposter
  for (auto _ : state) {
    frame.viewer.Render();
    glFinish();
  }
  if (!imposter->HasTexture()) state.SkipWithError("no texture built");
  state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
}
BENCHMARK_CAPTURE(BM_Quads, batch, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Quads, single, false)->Unit(benchmark::kMillisecond);

void BM_Build(benchmark::State& state, bool frameBuffer) {
  Frame frame;
  Box box;
  TKRTMemoryViewer pixelBuffer;
  TKRTStaticImposterBuilder builder;
  builder.SetSampleSize(64);
  builder.SetLighting(TSIBLigthing::siblNoLighting);
  // Emptied first so that the four coronas added next are the whole set: 4 x 16 = 64 samples, the
  // item count reported per iteration.
  builder.Coronas().Clear();
  for (float elevation : {-30.0f, 0.0f, 30.0f, 60.0f}) builder.Coronas().AddCorona(16, elevation);
  builder.SetPixelBuffer(&pixelBuffer);
  builder.SetFBOEnable(frameBuffer);
  TImposter* imposter = builder.RequestImposter(&box, nullptr);
  bool build = false;
  frame.stage->OnRender = [&](TObject*, TRenderContextInfo& ctx) {
    if (!build) return;
    // Drops the result of the previous frame, so that each timed frame has a texture to build.
    imposter->ReleaseHandles();
    builder.PrepareImposters(ctx);
    glFinish();
  };
  // The flag is still false here, so this frame sets up the viewer without building anything.
  frame.viewer.Render();
  build = true;
  for (auto _ : state) frame.viewer.Render();
  if (!imposter->HasTexture()) state.SkipWithError("no texture built");
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK_CAPTURE(BM_Build, fbo, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Build, copy, false)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_imposters
