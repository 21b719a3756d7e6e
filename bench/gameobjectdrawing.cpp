// 2,000 game objects of one LOD actor (a 300-triangle grid) per frame in an
// 800 x 600 frame on Mesa's software renderer (llvmpipe, LP_NUM_THREADS=8):
//   mesh_pool  the objects queued into their shared mesh pool item (taken
//              from a space partition's collection) and drawn by its
//              callback: one material bind, the instances transformed on
//              the CPU into one vertex array, few draw calls
//   direct     reference: the same objects drawn one by one as the
//              shader-LOD pools draw them (matrix push, the proxy's push,
//              draw and pull, matrix pop)
// The frames are timed in wall-clock time: llvmpipe draws in threads of
// its own.
//   build/default/bench/bench_terrain --benchmark_filter='^BM_GameObjects(/|$)'
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "mesh/meshobjects.h"
#include "mesh/modelformats.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodlevels.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/actors/meshobjectslibrary.h"
#include "objects/gameobject.h"
#include "render/context/opengl.h"
#include "render/materials/materiallibrary.h"
#include "render/renderpools.h"
#include "scene/tree/camera.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"
#include "terrain/space/spacepartition.h"

#include "gridactor.h"

using namespace engine;
using namespace engine::bench;

namespace {

constexpr int kObjects = 2000;

void BM_GameObjects(benchmark::State& state, bool pooled) {
  UseSoftwareGL();
  TXMeshObjectsLibrary library;
  TKRTMaterialLibrary materials;
  TKRTLibMaterial* material = materials.Materials().AddItem();
  TXLODActor actor;
  actor.MeshObjectsLibrary = &library;
  actor.Material().SetMaterialLibrary(&materials);
  actor.MeshPooled = true;
  actor.SetMeshPoolMaxDist(1000);
  actor.SetDistanceMax(1000);
  AddGrid(*actor.AddVariant()->AddLevel());
  TXSpacePartition space;
  std::vector<TXGameObject*> objects;
  for (int i = 0; i < kObjects; ++i) {
    auto* object = new TXGameObject;
    object->SetIsWorldObject(true);
    object->SetPosition({1.6f * float(i % 50 - 25), 1.1f * float(i / 50) - 22, 0, 1});
    space.AppendChild(object);
    object->SetLODActor(&actor);
    object->ProxyActor()->MaterialIndex = 0;
    object->AcquireRenderPools();
    objects.push_back(object);
  }
  TXRenderPoolItem* item = objects[0]->GetMeshPool();

  TKRTScene scene;
  auto* light = scene.ObjectRoot().CreateChild<TKRTLightSource>();
  light->SetLightStyle(TLightStyle::lsOmni);
  light->SetPosition({20, 20, 30, 1});
  auto* crowd = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
  crowd->OnRender = [&](TObject*, TRenderContextInfo& ctx) {
    const float grey[4] = {0.8f, 0.75f, 0.7f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, grey);
    if (pooled) {
      for (TXGameObject* object : objects) item->Objects.Add(object);
      item->RenderEvent(ctx, item);
      item->Objects.SetCount(0);
      return;
    }
    ctx.CurrentLibMaterial = material;
    for (TXGameObject* object : objects) object->RenderDirect(ctx);
    ctx.CurrentLibMaterial = nullptr;
  };
  TimeFrames(state, scene, crowd, kObjects);
}
BENCHMARK_CAPTURE(BM_GameObjects, mesh_pool, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GameObjects, direct, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
