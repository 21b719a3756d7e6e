// 2,000 game objects of one LOD actor (a 300-triangle grid) drawn one by
// one per frame, as the shader-LOD pools draw them, in an 800 x 600 frame
// on Mesa's software renderer (llvmpipe, LP_NUM_THREADS=8):
//   life_colour  each object carries a life colour effect halfway between
//                two stages (diffuse, alpha channel and blending on): its
//                hooks set and restore the state around every object
//   plain        reference: the same objects without effects
// The frames are timed in wall-clock time: llvmpipe draws in threads of
// its own.
//   build/default/bench/bench_behaviours --benchmark_filter=Life
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "behaviours/behaviourclasses.h"
#include "behaviours/objecteffects/lifecolor.h"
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

// A life colour effect halfway from a red stage at half alpha to a green
// one at full alpha, blended.
void AddLifeColour(TXGameObject& object) {
  RegisterObjectEffectClasses();
  auto* effect = dynamic_cast<TXLifeColorEffect*>(CreateEffectByName(object, "TXLifeColorEffect"));
  TXLifeColor* first = effect->AddStage();
  first->Look.Diffuse = {1, 0, 0, 0.5f};
  first->Look.Alpha = 0.5f;
  effect->AddStage()->Look.Diffuse = {0, 1, 0, 1};
  effect->Options.Set(TXOverrideOption::UseAlphaChannel, true);
  effect->Options.Set(TXOverrideOption::UseBlendMode, true);
  effect->CurrIndex = 0;
  effect->DeltaTime = 0.5f;
}

void BM_LifeColour(benchmark::State& state, bool effects) {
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
    if (effects) AddLifeColour(*object);
    objects.push_back(object);
  }

  TKRTScene scene;
  auto* light = scene.ObjectRoot().CreateChild<TKRTLightSource>();
  light->SetLightStyle(TLightStyle::lsOmni);
  light->SetPosition({20, 20, 30, 1});
  auto* crowd = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
  crowd->OnRender = [&](TObject*, TRenderContextInfo& ctx) {
    const float grey[4] = {0.8f, 0.75f, 0.7f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, grey);
    ctx.CurrentLibMaterial = material;
    for (TXGameObject* object : objects) object->RenderDirect(ctx);
    ctx.CurrentLibMaterial = nullptr;
  };
  TimeFrames(state, scene, crowd, kObjects);
}
BENCHMARK_CAPTURE(BM_LifeColour, life_colour, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LifeColour, plain, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
