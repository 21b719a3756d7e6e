// One frame of the group data overlay on an offscreen 800 x 600 frame
// (Mesa's software renderer): markers under 2,000 members (ten groups of
// 200, one material) and one selection display listing one more group of
// 200, against the same 2,200 quads drawn as one plain immediate-mode list
// in the same material.
// Targets: the overlay's frame under 1 ms and within 1.5x of the plain list.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "content/materialinterface.h"
#include "gui/overlays/groupdataviewer.h"
#include "movement/groups/group.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "render/context/opengl.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"

namespace {

using namespace engine;

constexpr int kGroups = 11;  // ten marked, the last one selected
constexpr int kMembers = 200;

struct World {
  TKRTScene scene;
  TKRTMemoryViewer viewer;
  TXMaterialLibraryInterface library;
  TXPlayers players;
  TXPlayer* player = nullptr;
  std::vector<std::unique_ptr<TXGameObject>> objects;  // freed after the players
  TXGroupDataViewer* overlay = nullptr;
  TKRTDirectOpenGL* plain = nullptr;
  std::vector<TXMarkerVertex> quads;

  explicit World(bool useOverlay) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    RegisterFormationGroups();
    // A textured material, the marker's ring.
    TKRTLibMaterial* ring = library.AddMaterialWithoutImage("ring");
    ring->Material().SetMaterialOptions(1 << moNoLighting);
    ring->Material().SetBlendingMode(bmTransparency);
    TBitmapPixels pixels;
    pixels.Width = pixels.Height = 16;
    pixels.Pixels.assign(16 * 16 * 4, 200);
    ring->Material().Texture().AssignPixels(pixels);
    ring->Material().Texture().SetDisabled(false);

    // Members on a field of 55 x 40 units, facing along x or z.
    player = players.AddPlayer();
    for (int g = 0; g < kGroups; ++g) {
      TXGroup* group = player->AddGroup();
      for (int i = 0; i < kMembers; ++i) {
        const int n = g * kMembers + i;
        auto object = std::make_unique<TXGameObject>();
        object->Position().SetPoint(float(n % 55) - 27, 0, float(n / 55) - 20);
        object->Direction().SetVector(0, 1, 0);
        object->Up().SetVector(n % 2 ? 1.f : 0.f, 0, n % 2 ? 0.f : 1.f);
        object->VirtualAxesChanged = true;
        group->AddGameObject(object.get());
        objects.push_back(std::move(object));
      }
    }
    auto* camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->Position().SetPoint(0, 45, 30);
    camera->PointTo(TVector4f{0, 0, 0, 1}, TVector4f{0, 1, 0, 0});
    camera->SetDepthOfView(200);

    overlay = scene.ObjectRoot().CreateChild<TXGroupDataViewer>();
    overlay->SetMaterialLibrary(&library);
    overlay->CurrentBlinkingCount = 3;
    overlay->CurrentSize = 0.9f;
    for (int g = 0; g + 1 < kGroups; ++g)
      overlay->GroupDataViewerCollection().Add()->SetGroup(player->Groups().GetGroup(g));
    overlay->SelectionFor(player)->AddGroup(player->Groups().GetGroup(kGroups - 1));
    viewer.SetWidth(800);
    viewer.SetHeight(600);
    viewer.SetCamera(camera);
    viewer.EnsureContext();
    viewer.Render();
    overlay->SetVisible(useOverlay);

    // The plain list: the quads the overlay drew (inside the view planes of
    // that frame), computed once.
    for (int g = 0; g < kGroups; ++g) overlay->CollectQuads(*player->Groups().GetGroup(g), 0.9f, quads);
    plain = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    plain->SetVisible(!useOverlay);
    plain->OnRender = [this, ring](TObject*, TRenderContextInfo& ctx) {
      ring->BindForRender(ctx);
      do {
        glBegin(GL_QUADS);
        glNormal3f(0, 1, 0);
        for (const TXMarkerVertex& v : quads) {
          glTexCoord2f(v.S, v.T);
          glVertex3f(v.Point.x, v.Point.y, v.Point.z);
        }
        glEnd();
      } while (ring->UnbindAfterRender(ctx));
    };
    viewer.Render();
  }
  ~World() {
    scene.ObjectRoot().FreeChildren();
    players.ClearPlayers();
  }
};

// The whole frame (clear, the scene, finish) with the one or the other.
void OverlayFrame(benchmark::State& state) {
  World world(state.range(0) != 0);
  for (auto _ : state) {
    world.viewer.Render();
    glFinish();
  }
  state.counters["quads"] = double(world.quads.size() / 4);
}
BENCHMARK(OverlayFrame)->Arg(1)->Arg(0)->ArgNames({"overlay"})->Unit(benchmark::kMillisecond);

}  // namespace
