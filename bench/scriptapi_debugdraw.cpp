// Debug lines: 10,000 DebugDrawLine calls and one frame (Mesa's software
// renderer, 400 x 300 offscreen) drawn through the tracer renderer, against
// the same lines put in a plain array and drawn as one GL_LINES vertex
// array on the same context.
// Target: within 1.5x of the plain draw.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <vector>

#include "effects/tracer/tracer.h"
#include "render/context/opengl.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"
#include "scriptapi/tools/debugdraw.h"

namespace {

using namespace engine;

constexpr int kLines = 10000;

// Line i: a short segment on a 100 x 100 field, in one of three colours.
void LineOf(int i, TVec3f& a, TVec3f& b, TVec3f& rgb) {
  const float x = float(i % 100) - 50, z = float(i / 100) - 50;
  a = {x, 0, z};
  b = {x + 0.8f, 0.5f, z + 0.3f};
  rgb = {i % 3 == 0 ? 1.f : 0.f, i % 3 == 1 ? 1.f : 0.f, i % 3 == 2 ? 1.f : 0.f};
}

struct World {
  TKRTScene scene;
  TKRTMemoryViewer viewer;
  TXTracerFXRenderer* tracers = nullptr;
  TKRTDirectOpenGL* plain = nullptr;
  std::vector<float> vertices, colours;

  explicit World(bool lines) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    auto* camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->Position().SetPoint(0, 60, 60);
    camera->PointTo(TVector4f{0, 0, 0, 1}, TVector4f{0, 1, 0, 0});
    camera->SetDepthOfView(300);
    tracers = scene.ObjectRoot().CreateChild<TXTracerFXRenderer>();
    scriptapi::SetDebugDrawingRenderer(tracers);
    plain = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    plain->SetVisible(!lines);
    plain->OnRender = [this](TObject*, TRenderContextInfo&) {
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_COLOR_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, vertices.data());
      glColorPointer(4, GL_FLOAT, 0, colours.data());
      glDrawArrays(GL_LINES, 0, GLsizei(vertices.size() / 3));
      glDisableClientState(GL_COLOR_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
    };
    viewer.SetWidth(400);
    viewer.SetHeight(300);
    viewer.SetCamera(camera);
    viewer.EnsureContext();
    viewer.Render();
  }
  ~World() {
    scriptapi::FreeDebugDrawingManager();
    scriptapi::SetDebugDrawingRenderer(nullptr);
    scene.ObjectRoot().FreeChildren();
  }
};

void DebugLines(benchmark::State& state) {
  World world(true);
  for (auto _ : state) {
    scriptapi::DebugDrawClean("");
    TVec3f a, b, rgb;
    for (int i = 0; i < kLines; ++i) {
      LineOf(i, a, b, rgb);
      scriptapi::DebugDrawLine("line", a, b, rgb);
    }
    world.viewer.Render();
    glFinish();
  }
}
BENCHMARK(DebugLines)->Unit(benchmark::kMillisecond);

void PlainLines(benchmark::State& state) {
  World world(false);
  for (auto _ : state) {
    world.vertices.clear();
    world.colours.clear();
    TVec3f a, b, rgb;
    for (int i = 0; i < kLines; ++i) {
      LineOf(i, a, b, rgb);
      world.vertices.insert(world.vertices.end(), {a.x, a.y, a.z, b.x, b.y, b.z});
      world.colours.insert(world.colours.end(), {rgb.x, rgb.y, rgb.z, 1, rgb.x, rgb.y, rgb.z, 1});
    }
    world.viewer.Render();
    glFinish();
  }
}
BENCHMARK(PlainLines)->Unit(benchmark::kMillisecond);

}  // namespace
