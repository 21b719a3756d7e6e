// The game-object drawing benches' crowd: 2,000 game objects of one
// mesh-pooled LOD actor (the 300-triangle grid of gridactor.h) in rows of 50
// in a space partition, lit by one omni light, their frames timed in an
// 800 x 600 view on Mesa's software renderer.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "bench/gridactor.h"
#include "bench/litdrawer.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/actors/meshobjectslibrary.h"
#include "objects/gameobject.h"
#include "render/context/opengl.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"
#include "terrain/space/spacepartition.h"

namespace engine::bench {

struct TGridCrowd {
  static constexpr int kSize = 2000;

  TXMeshObjectsLibrary library;
  TKRTMaterialLibrary materials;
  TKRTLibMaterial* material = materials.Materials().AddItem();
  TXLODActor actor;
  TXSpacePartition space;  // owns the objects
  std::vector<TXGameObject*> objects;
  TKRTScene scene;

  // each finishes every object once it has its place and actor.
  explicit TGridCrowd(const std::function<void(TXGameObject&)>& each) {
    UseSoftwareGL();
    actor.MeshObjectsLibrary = &library;
    actor.Material().SetMaterialLibrary(&materials);
    actor.MeshPooled = true;
    actor.SetMeshPoolMaxDist(1000);
    actor.SetDistanceMax(1000);
    AddGrid(*actor.AddVariant()->AddLevel());
    for (int i = 0; i < kSize; ++i) {
      auto* object = new TXGameObject;
      object->SetIsWorldObject(true);
      object->SetPosition({1.6f * float(i % 50 - 25), 1.1f * float(i / 50) - 22, 0, 1});
      space.AppendChild(object);
      object->SetLODActor(&actor);
      object->ProxyActor()->MaterialIndex = 0;
      each(*object);
      objects.push_back(object);
    }
  }

  // Every object drawn on its own, as the shader-LOD pools draw them.
  void DrawOneByOne(TRenderContextInfo& ctx) {
    ctx.CurrentLibMaterial = material;
    for (TXGameObject* object : objects) object->RenderDirect(ctx);
    ctx.CurrentLibMaterial = nullptr;
  }

  // Times whole frames in which paint draws the crowd in a grey material.
  void TimeFrames(benchmark::State& state, const std::function<void(TRenderContextInfo&)>& paint) {
    bench::TimeFrames(state, scene, AddLitGreyDrawer(scene, paint), kSize);
  }
};

}  // namespace engine::bench
