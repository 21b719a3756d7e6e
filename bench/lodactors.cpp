// LOD actors per frame in an 800 x 600 frame on Mesa's software renderer
// (llvmpipe, LP_NUM_THREADS=8):
//   mesh_pool         1,000 instances of a 300-triangle level transformed
//                     on the CPU into the pool's arrays and drawn in few
//                     calls (BeginMeshPool, AppendToMeshPool, FlushMeshPool)
//   list_per_instance reference: the same level compiled into one display
//                     list, called once per instance between a matrix push
//                     and pop
//   proxies           5,000 proxies of one shared actor (a waving banner of
//                     8 triangles in 2 stored frames): each pushes its state,
//                     the actor steps and draws, the proxy pulls it back
//   own_actors        reference: 5,000 actors, each with its own state and
//                     mesh, stepped and drawn directly
//   proxy_push_pull   the proxies' push, step and pull alone (no GL)
// The frames are timed in wall-clock time: llvmpipe draws in threads of
// its own.
//   build/default/bench/bench_objects --benchmark_filter='Proxies|Pooled'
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
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/actors/meshobjectslibrary.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/camera.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"

#include "gridactor.h"

using namespace engine;
using namespace engine::bench;

namespace bench_lodactors {
namespace {

constexpr int kPooled = 1000, kProxies = 5000;
constexpr double kStep = 1.0 / 60;

// A banner of 8 triangles waving through 2 stored frames.
void AddBanner(TMeshObjectList& list) {
  auto* m = new TMorphableMeshObject(&list);
  m->Mode = odmFaceGroups;
  auto* group = new TFGVertexIndexList(&m->FaceGroups);
  for (int c = 0; c + 1 < 5; ++c) {
    const int32_t a = c * 2, b = a + 2;
    for (int32_t i : {a, b, b + 1, a, b + 1, a + 1}) group->VertexIndexList.AppendValue(i);
  }
  for (int f = 0; f < 2; ++f) {
    auto* target = new TMeshMorphTarget(&m->MorphTargets);
    for (int c = 0; c < 5; ++c)
      for (int r = 0; r < 2; ++r)
        target->Vertices.AppendXYZ(0.2f * float(c), 0.5f * float(r), 0.1f * std::sin(float(c) + 3.14159f * float(f)));
  }
  m->MorphToTarget(0);
}

// A scene whose one object draws what draw does, seen by an 800 x 600
// off-screen viewer.
struct Stage {
  explicit Stage(std::function<void(TRenderContextInfo&)> draw) {
    auto* light = scene.ObjectRoot().CreateChild<TKRTLightSource>();
    light->SetLightStyle(TLightStyle::lsOmni);
    light->SetPosition({20, 20, 30, 1});
    auto* crowd = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    crowd->OnRender = [draw](TObject*, TRenderContextInfo& ctx) { draw(ctx); };
    auto* camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, 0, 40, 1});
    camera->SetDepthOfView(100);
    camera->SetTargetObject(crowd);
    viewer.SetWidth(800);
    viewer.SetHeight(600);
    viewer.SetCamera(camera);
    viewer.EnsureContext();
  }
  void Frame() {
    viewer.Render();
    glFinish();
  }
  TKRTScene scene;
  TKRTMemoryViewer viewer;
};

// Instance i's place in a grid centred on the origin.
TMat4f Placement(int i, int columns, float spacing) {
  TMat4f m = IdentityMat4f;
  m[3] = {spacing * float(i % columns - columns / 2), spacing * float(i / columns) - 15, 0, 1};
  return m;
}

void BM_Pooled(benchmark::State& state, bool pooled) {
  UseSoftwareGL();
  TXMeshObjectsLibrary library;
  TXLODActor actor;
  actor.MeshObjectsLibrary = &library;
  actor.MeshPooled = true;
  TXLODActorItem* level = actor.AddVariant()->AddLevel();
  AddGridMesh(OwnLevelMesh(*level, "grid"));
  std::vector<TMat4f> placements;
  for (int i = 0; i < kPooled; ++i) placements.push_back(Placement(i, 40, 1.6f));
  GLuint list = 0;
  Stage stage([&](TRenderContextInfo& ctx) {
    const float grey[4] = {0.8f, 0.75f, 0.7f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, grey);
    if (pooled) {
      actor.BeginMeshPool(ctx, kPooled);
      for (const TMat4f& m : placements) actor.AppendToMeshPool(ctx, m);
      actor.FlushMeshPool(ctx);
      return;
    }
    if (list == 0) {
      list = glGenLists(1);
      glNewList(list, GL_COMPILE);
      level->MeshObjects().DrawMeshObjects(ctx);
      glEndList();
    }
    for (const TMat4f& m : placements) {
      glPushMatrix();
      glMultMatrixf(m.data());
      glCallList(list);
      glPopMatrix();
    }
  });
  stage.Frame();
  for (auto _ : state) stage.Frame();
  const double corners = double(kPooled) * 3 * level->MeshObjects().CountTriangles();
  state.counters["vertices/s"] = benchmark::Counter(corners, benchmark::Counter::kIsIterationInvariantRate);
  state.SetItemsProcessed(state.iterations() * kPooled);
  if (list) glDeleteLists(list, 1);
}
BENCHMARK_CAPTURE(BM_Pooled, mesh_pool, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Pooled, list_per_instance, false)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shared banner actor with one range through both frames.
void PrepareBanner(TXLODActor& actor, TXMeshObjectsLibrary& library) {
  actor.MeshObjectsLibrary = &library;
  TXLODActorItem* level = actor.AddVariant()->AddLevel();
  AddBanner(OwnLevelMesh(*level, "banner"));
  actor.Reference = TActorAnimationReference::aarMorph;
  actor.SetDistanceMax(1000);
  TXAnimation* wave = actor.Animations()->Add();
  wave->Name = "wave";
  wave->EndFrame = 1;
}

enum ProxyMode { kProxiesDrawn, kOwnActors, kPushPullOnly };

void BM_Proxies(benchmark::State& state, ProxyMode mode) {
  UseSoftwareGL();
  TXMeshObjectsLibrary library;
  TXLODActor shared;
  PrepareBanner(shared, library);
  TKRTMaterialLibrary materials;
  TKRTLibMaterial* cloth = materials.Materials().AddItem();
  std::vector<std::unique_ptr<TXLODProxyActor>> proxies;
  std::vector<std::unique_ptr<TXBaseActor>> own;
  std::vector<TMat4f> placements;
  for (int i = 0; i < kProxies; ++i) {
    placements.push_back(Placement(i, 100, 0.3f));
    if (mode == kOwnActors) {
      auto actor = std::make_unique<TXBaseActor>();
      AddBanner(actor->GetMeshObjects());
      actor->Reference = TActorAnimationReference::aarMorph;
      actor->MeshDataLoaded();
      actor->AnimationMode = TActorAnimationMode::aamLoop;
      actor->Interval = 90 + i % 40;
      actor->SetCurrentFrame(i % 2);
      own.push_back(std::move(actor));
      continue;
    }
    auto proxy = std::make_unique<TXLODProxyActor>();
    proxy->SetLODActor(&shared);
    proxy->SetAnimationByName("wave");
    proxy->AnimationMode = TActorAnimationMode::aamLoop;
    proxy->SpeedFactor = 0.8f + 0.01f * float(i % 40);  // the banners drift apart
    proxy->SetCurrentFrame(i % 2);
    proxies.push_back(std::move(proxy));
  }
  double now = 0;
  auto draw = [&](TRenderContextInfo& ctx) {
    ctx.CurrentLibMaterial = cloth;
    const float grey[4] = {0.8f, 0.75f, 0.7f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, grey);
    for (int i = 0; i < kProxies; ++i) {
      glPushMatrix();
      glMultMatrixf(placements[size_t(i)].data());
      if (mode == kOwnActors)
        own[size_t(i)]->RenderActor(ctx);
      else
        proxies[size_t(i)]->RenderAtDistance(ctx, 100);
      glPopMatrix();
    }
    ctx.CurrentLibMaterial = nullptr;
  };
  auto step = [&] {
    now += kStep;
    const TKRTProgressTimes times{kStep, now};
    if (mode == kOwnActors)
      for (auto& a : own) a->ProgressAnimation(times);
    else
      for (auto& p : proxies) p->ProgressFrame(times);
  };
  if (mode == kPushPullOnly) {
    for (auto _ : state) {
      step();
      for (auto& p : proxies) {
        p->PushState();
        shared.ProgressAnimation(p->ProgressTimes());
        p->PullState();
      }
    }
  } else {
    Stage stage(draw);
    stage.Frame();
    for (auto _ : state) {
      step();
      stage.Frame();
    }
  }
  state.SetItemsProcessed(state.iterations() * kProxies);
}
BENCHMARK_CAPTURE(BM_Proxies, proxies, kProxiesDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Proxies, own_actors, kOwnActors)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Proxies, proxy_push_pull, kPushPullOnly)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_lodactors
