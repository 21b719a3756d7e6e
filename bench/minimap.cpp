// One frame of the minimap with 1,000 markers on an offscreen 800 x 600
// frame (Mesa's software renderer): the textured image, the markers of one
// template and the view outline, against the same 1,000 quads (and one
// image quad) drawn as one plain immediate-mode list.
// Targets: a minimap frame under 0.3 ms and within 1.5x of the plain list.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "gui/minimap/minimap.h"
#include "render/context/opengl.h"
#include "render/materials/material.h"
#include "render/materials/texture.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"

namespace bench_minimap {
namespace {

using namespace engine;

constexpr int kMarkers = 1000;

struct World {
  TKRTScene scene;
  TKRTMemoryViewer viewer;
  TXMiniMap* miniMap;
  TKRTDirectOpenGL* plain;
  explicit World(bool useMiniMap) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    auto* top = scene.CameraRoot().CreateChild<TKRTCamera>();
    auto* ground = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    ground->OnRender = [](TObject*, TRenderContextInfo& ctx) {
      if (ctx.DrawState != TDrawState::dsPrinting) return;
      glBegin(GL_QUADS);
      glColor3f(0.2f, 0.6f, 0.2f);
      glVertex3f(-32, 0, -32);
      glVertex3f(-32, 0, 32);
      glVertex3f(32, 0, 32);
      glVertex3f(32, 0, -32);
      glEnd();
    };
    miniMap = scene.ObjectRoot().CreateChild<TXMiniMap>();
    miniMap->SetTargetObject(ground);
    miniMap->AttachCamera(top);
    miniMap->SetMapSize(64, 64);
    miniMap->SetVisible(useMiniMap);
    TXMMPrimitiveItem& item = miniMap->PrimitivesCollection().AddItem();
    item.Name = "Unit";
    item.Width = item.Height = 6;
    item.RightBottom = {1, 1};
    miniMap->PrimitivesCollection().Material().SetMaterialOptions(1 << moNoLighting);
    for (int i = 0; i < kMarkers; ++i) {
      TXPrimitive* marker = miniMap->AddPrimitive("Unit");
      marker->SetPosition(float(i % 40) * 1.5f - 30, float(i / 40) * 2.4f - 30);
      marker->SetDirection(0.6f, 0.8f);
    }
    miniMap->FrustumQuad = {TVec3f{-8, 0, -8}, TVec3f{8, 0, -8}, TVec3f{8, 0, 8}, TVec3f{-8, 0, 8}};
    plain = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    plain->SetVisible(!useMiniMap);
    plain->OnRender = [](TObject*, TRenderContextInfo&) {
      // The same quads as the minimap draws, in screen pixels, one list.
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glOrtho(0, 800, 0, 600, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0), glVertex2f(0, 0);
      glTexCoord2f(1, 0), glVertex2f(256, 0);
      glTexCoord2f(1, 1), glVertex2f(256, 256);
      glTexCoord2f(0, 1), glVertex2f(0, 256);
      for (int i = 0; i < kMarkers; ++i) {
        const float x = 128 + (float(i % 40) * 1.5f - 30) * 4, y = 128 - (float(i / 40) * 2.4f - 30) * 4;
        glTexCoord2f(0, 0), glVertex2f(x - 3, y - 3);
        glTexCoord2f(1, 0), glVertex2f(x + 3, y - 3);
        glTexCoord2f(1, 1), glVertex2f(x + 3, y + 3);
        glTexCoord2f(0, 1), glVertex2f(x - 3, y + 3);
      }
      glEnd();
      glPopMatrix();
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
    };
    auto* screenCamera = scene.CameraRoot().CreateChild<TKRTCamera>();
    viewer.SetWidth(800);
    viewer.SetHeight(600);
    viewer.SetCamera(screenCamera);
    viewer.EnsureContext();
    // The top view once, as after a map load.
    miniMap->ProgressFrame(TKRTProgressTimes{0.02, 0});
    viewer.Render();
  }
};

// The whole frame (clear, the 2-D pass, finish) with the one or the other.
void MinimapFrame(benchmark::State& state) {
  World world(state.range(0) != 0);
  for (auto _ : state) {
    world.viewer.Render();
    glFinish();
  }
}
BENCHMARK(MinimapFrame)->Arg(1)->Arg(0)->ArgNames({"minimap"})->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_minimap
