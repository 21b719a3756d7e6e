// 500 morph-animated actors per frame (a waving banner of 128 vertices and
// 210 triangles in 8 stored frames each), stepped and drawn in an 800 x 600
// frame on Mesa's software renderer (llvmpipe, LP_NUM_THREADS=8):
//   interpolated  the actors' frame step and afpLinear drawing (the two
//                 frames blended on the CPU, the face group drawn)
//   compiled      the same step, and the frames replayed from display lists
//                 compiled once and shared by every actor
//   plain lerp    reference: the same step and blend written as plain C++
//                 over the same vertex arrays, drawn with glDrawElements
//   build/default/bench/bench_objects --benchmark_filter=Actors
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/maths/vectorgeometry.h"
#include "bench/litdrawer.h"
#include "bench/offscreenview.h"
#include "mesh/meshobjects.h"
#include "objects/actors/baseactor.h"
#include "render/context/opengl.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"

using namespace engine;

namespace {

constexpr int kActors = 500, kColumns = 16, kRows = 8, kFrames = 8;
constexpr double kStep = 1.0 / 60;

// The banner's corner positions of one stored frame.
std::vector<TVec3f> BannerFrame(int frame) {
  std::vector<TVec3f> p;
  for (int c = 0; c < kColumns; ++c)
    for (int r = 0; r < kRows; ++r) {
      const float x = 0.1f * float(c);
      p.push_back({x, 0.1f * float(r), 0.1f * x * std::sin(float(c) * 0.6f + float(frame) * 0.785f)});
    }
  return p;
}

std::vector<int32_t> BannerIndices() {
  std::vector<int32_t> indices;
  for (int c = 0; c + 1 < kColumns; ++c)
    for (int r = 0; r + 1 < kRows; ++r) {
      const int32_t a = c * kRows + r, b = a + kRows;
      for (int32_t i : {a, b, b + 1, a, b + 1, a + 1}) indices.push_back(i);
    }
  return indices;
}

std::unique_ptr<TXBaseActor> MakeBanner(int index) {
  auto actor = std::make_unique<TXBaseActor>();
  auto* m = new TMorphableMeshObject(&actor->GetMeshObjects());
  m->Mode = odmFaceGroups;
  auto* group = new TFGVertexIndexList(&m->FaceGroups);
  TIntegerList indices;
  for (int32_t i : BannerIndices()) group->Add(i), indices.AppendValue(i);
  for (int f = 0; f < kFrames; ++f) {
    auto* target = new TMeshMorphTarget(&m->MorphTargets);
    for (const TVec3f& p : BannerFrame(f)) target->Vertices.AppendVector(p);
    target->ComputeNormals(indices, odmTriangles, nullptr);
  }
  m->MorphToTarget(0);
  actor->Reference = TActorAnimationReference::aarMorph;
  actor->MeshDataLoaded();
  actor->AnimationMode = TActorAnimationMode::aamLoop;
  actor->Interval = 90 + index % 40;  // the banners drift apart
  actor->SetCurrentFrame(index % kFrames);
  return actor;
}

// The plain reference: the same stored frames as flat arrays.
struct PlainBanner {
  int frame = 0;
  float delta = 0;
  int interval = 100;
};

enum Mode { kInterpolated, kCompiled, kPlainLerp };

void BM_Actors(benchmark::State& state, Mode mode) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("LP_NUM_THREADS", "8", 0);

  TPersistentObjectList sharedLists;  // the compiled frames every actor replays; outlives the actors
  std::vector<std::unique_ptr<TXBaseActor>> actors;
  std::vector<PlainBanner> plain(kActors);
  std::vector<std::vector<TVec3f>> framePositions, frameNormals;
  const std::vector<int32_t> indices = BannerIndices();
  std::vector<TVec3f> positions(kColumns * kRows), normals(kColumns * kRows);
  if (mode == kPlainLerp) {
    auto sample = MakeBanner(0);
    auto* m = static_cast<TMorphableMeshObject*>(sample->GetMeshObjects().GetItems(0));
    for (int f = 0; f < kFrames; ++f) {
      const TMeshMorphTarget* t = m->MorphTargets.GetItems(f);
      framePositions.emplace_back(t->Vertices.List(), t->Vertices.List() + t->Vertices.Count());
      frameNormals.emplace_back(t->Normals.List(), t->Normals.List() + t->Normals.Count());
    }
    for (int i = 0; i < kActors; ++i) plain[size_t(i)] = {i % kFrames, 0, 90 + i % 40};
  } else {
    for (int i = 0; i < kActors; ++i) {
      actors.push_back(MakeBanner(i));
      TXBaseActor& a = *actors.back();
      if (mode == kInterpolated) {
        a.FrameInterpolation = TActorFrameInterpolation::afpLinear;
      } else {
        a.SetOptions(1 << aoRenderOptimize);
        a.SetRenderOptimizeOptions(1 << baroCompileFrameOnRequest);
        a.SetHandleList(&sharedLists);
      }
    }
  }

  TKRTScene scene;
  auto* crowd = bench::AddLitGreyDrawer(scene, [&](TRenderContextInfo& ctx) {
    for (int i = 0; i < kActors; ++i) {
      glPushMatrix();
      glTranslatef(-12.5f + 1.0f * float(i % 25), -10 + 1.0f * float(i / 25), 0);
      if (mode != kPlainLerp) {
        actors[size_t(i)]->RenderActor(ctx);
      } else {
        const PlainBanner& b = plain[size_t(i)];
        const int next = (b.frame + 1) % kFrames;
        const auto &p0 = framePositions[size_t(b.frame)], &p1 = framePositions[size_t(next)];
        const auto &n0 = frameNormals[size_t(b.frame)], &n1 = frameNormals[size_t(next)];
        for (size_t v = 0; v < positions.size(); ++v) {
          positions[v] = Vec3fLerp(p0[v], p1[v], b.delta);
          normals[v] = Vec3fNormalize(Vec3fLerp(n0[v], n1[v], b.delta));
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, positions.data());
        glNormalPointer(GL_FLOAT, 0, normals.data());
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
      }
      glPopMatrix();
    }
  });
  TKRTMemoryViewer viewer;
  bench::OpenView(viewer, scene, crowd, {0, 0, 24, 1}, 60);

  const TKRTProgressTimes times{kStep, 0};
  auto step = [&] {
    if (mode != kPlainLerp) {
      for (auto& a : actors) a->ProgressFrame(times);
      return;
    }
    for (PlainBanner& b : plain) {
      b.delta += float(kStep * 1000 / b.interval);
      if (b.delta > 1) {
        const int n = int(b.delta);
        b.frame = (b.frame + n) % kFrames;
        b.delta -= float(n);
      }
    }
  };
  // The first frame compiles the shared lists.
  viewer.Render();
  for (auto _ : state) {
    step();
    viewer.Render();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kActors);
  // The display lists go while their context is current.
  actors.clear();
}
BENCHMARK_CAPTURE(BM_Actors, interpolated, kInterpolated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Actors, compiled, kCompiled)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Actors, plain_lerp, kPlainLerp)->Unit(benchmark::kMillisecond);

}  // namespace
