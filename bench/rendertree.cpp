// One 800 x 600 frame (Mesa's software renderer, offscreen) of a ground
// plane and a lit solid: drawn by the scene buffer alone, against the same
// objects drawn through the render tree, without shadows (the road's own
// cost) and with the shadow map's depth pass and shadow receiving (the
// sample game folder's light-shader programs), each without and with the
// HDR chain (default setting, five blur passes each). The tree's runs also
// report its drawing time as its "Renderer " view measured it.
//   build/default/bench/bench_environment --benchmark_filter=Frame   (from the source root)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "bench/offscreenview.h"
#include "environment/hdr.h"
#include "environment/perfview.h"
#include "environment/rendertree.h"
#include "environment/rendertreeslots.h"
#include "render/context/opengl.h"
#include "render/shaders/lightshader.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"
#include "terrain/shadows/shadowmap.h"

using namespace engine;

namespace {

void DrawGround(TObject*, TRenderContextInfo&) {
  const float green[4] = {0.4f, 0.6f, 0.3f, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, green);
  glBegin(GL_QUADS);
  glNormal3f(0, 1, 0);
  glVertex3f(-5, 0, -5);
  glVertex3f(-5, 0, 5);
  glVertex3f(5, 0, 5);
  glVertex3f(5, 0, -5);
  glEnd();
}

void DrawSolid(TObject*, TRenderContextInfo&) {
  const float gold[4] = {0.9f, 0.7f, 0.2f, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, gold);
  // A sphere of 2 x 16 x 32 triangles.
  GLUquadric* q = gluNewQuadric();
  gluSphere(q, 1, 32, 16);
  gluDeleteQuadric(q);
}

struct Sky : TKRTBaseSceneObject, IXEnvironmentView {
  TKRTLightSource* Sun = nullptr;
  bool GetShadowLight(TXShadowLight& light) override {
    light.Position = Sun->AbsolutePosition();
    light.Shining = true;
    return true;
  }
  bool HasParticleCubes() const override { return false; }
  void ProgressParticleCubes(const TKRTProgressTimes&) override {}
  void RenderParticleCubes(TRenderContextInfo&) override {}
  void RenderFlares(TRenderContextInfo&) override {}
  void SetHorizonRender(TKRTBaseSceneObject*) override {}
};

enum Mode { kSceneBuffer, kTree, kTreeShadows, kTreeHDR, kTreeHDRShadows };

void BM_Frame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  const Mode mode = Mode(state.range(0));
  const bool shadows = mode == kTreeShadows || mode == kTreeHDRShadows;
  const bool hdr = mode == kTreeHDR || mode == kTreeHDRShadows;
  TXRender render;
  TXPHDRCollection settings;
  TXPHDR& chain = render.RenderTree().PHDR();
  if (hdr) {
    chain.SetPHDRCollection(&settings);
    settings.SetHDR(&chain);
    settings.AddItem();
    settings.SetCurrentHDRIndex(0);
  }
  render.RenderTree().DOFEnable = false;
  TKRTScene plain;
  TKRTScene& scene = mode == kSceneBuffer ? plain : render.Scene();
  TKRTBaseSceneObject* parent = &scene.ObjectRoot();
  auto* light = scene.ObjectRoot().CreateChild<TKRTLightSource>();
  light->SetLightStyle(TLightStyle::lsOmni);
  light->SetPosition({4, 9, 3, 1});
  TXShadowMap* map = render.RenderTree().ShadowMap();
  if (mode != kSceneBuffer) {
    parent = map;
    auto* sky = new Sky();
    sky->Sun = light;
    render.RenderTree().SetEnvironment(sky);
    render.RenderTree().SetShadowEnable(shadows);
    // The library names its programs from the game folder (entered once:
    // the benchmark runs this function several times).
    static const bool inSamples = chdir("samples") == 0;
    if (shadows && inSamples) {
      map->LightShader().LoadFromFile("data\\shaders\\lightshaders.txt");
      map->LightShader().SetShaderLevel(TXShaderType::stSM20);
    }
  }
  auto* ground = parent->CreateChild<TKRTDirectOpenGL>();
  ground->OnRender = DrawGround;
  auto* solid = parent->CreateChild<TKRTDirectOpenGL>();
  solid->OnRender = DrawSolid;
  solid->SetPosition({0, 1.6f, 0, 1});
  if (mode != kSceneBuffer) {
    map->SetTerrain(ground);
    map->SetSpacePartition(solid);
  }
  TKRTMemoryViewer viewer;
  bench::OpenView(viewer, scene, solid, {0, 4, 7, 1}, 40);
  viewer.Render();
  int64_t frames = 0;
  for (auto _ : state) {
    viewer.Render();
    glFinish();
    ++frames;
  }
  if (shadows) state.counters["depth passes"] = map->FramebufferPasses;
  if (mode != kSceneBuffer) {
    // The mean of the drawing times the "Renderer " view holds (the last
    // frames, one per column).
    const TXPerfView& view = *render.RenderTree().PerfViewRender();
    const int64_t n = std::min<int64_t>(frames, int64_t(view.Samples().size()));
    double sum = 0;
    for (int64_t i = 1; i <= n; ++i)
      sum += view.Samples()[size_t((view.SamplePos() - i + int64_t(view.Samples().size())) %
                                   int64_t(view.Samples().size()))];
    state.counters["renderer ms"] = n ? sum / double(n) * 1000 : 0;
  }
  if (hdr && !chain.BaseTexture()) state.SkipWithError("the HDR chain did not run");
}
BENCHMARK(BM_Frame)
    ->Arg(kSceneBuffer)
    ->Arg(kTree)
    ->Arg(kTreeShadows)
    ->Arg(kTreeHDR)
    ->Arg(kTreeHDRShadows)
    ->Unit(benchmark::kMillisecond);

}  // namespace
