// Movement paths on many objects: 1,000 scene objects, each travelling a
// looped path of 8 nodes round a circle (positions, a turn that follows the
// heading, a scale that breathes), progressed for a frame through the scene
// tree: the state computed from the clock and applied to the object.
// Reference: the same three splines per object evaluated at the parameters
// the travel reaches, with nothing applied. Target: within 2x. A third
// measure times the state computation alone, without applying it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/maths/spline.h"
#include "behaviours/paths/movement.h"
#include "scene/tree/sceneobject.h"

using namespace engine;

namespace bench_movementpaths {
namespace {

constexpr int kObjects = 1000;
constexpr int kNodes = 8;
constexpr double kFrame = 0.016;

// The node values of object i's path: x, y, z, pitch, turn, roll, scale.
struct TNodeValues {
  float v[9];
};

TNodeValues NodeOf(int object, int node) {
  const float a = float(node) * 2 * float(M_PI) / (kNodes - 1);
  const float r = 3 + float(object % 5);
  return {{float(object % 40) + r * std::cos(a), 1 + 0.2f * float(node % 2), float(object / 40) + r * std::sin(a), 0,
           float(node) * 360.0f / (kNodes - 1) - 180, 0, 1 + 0.1f * float(node % 3), 1, 1 + 0.1f * float(node % 3)}};
}

// The objects under root, travelling; their paths in paths.
void MakeTravellers(TKRTBaseSceneObject& root, std::vector<TKRTMovementPath*>& paths) {
  for (int i = 0; i < kObjects; ++i) {
    auto* object = root.CreateChild<TKRTBaseSceneObject>();
    auto* movement = static_cast<TKRTMovement*>(object->GetBehaviours().AddNew(TKRTMovement::StaticItemClass()));
    TKRTMovementPath* path = movement->AddPath();
    path->Looped = true;
    for (int j = 0; j < kNodes; ++j) {
      TKRTPathNode* node = path->AddNode();
      const TNodeValues n = NodeOf(i, j);
      for (int k = 0; k < 9; ++k) node->SetValue(k, n.v[k]);
      node->Speed = 2 + float(i % 3);
    }
    movement->FirstPath();
    movement->StartPathTravelAt(0.001 * i);
    paths.push_back(path);
  }
}

void BM_PathsFrame(benchmark::State& state) {
  TKRTBaseSceneObject root;
  std::vector<TKRTMovementPath*> paths;
  MakeTravellers(root, paths);
  double t = 1;
  for (auto _ : state) {
    t += kFrame;
    root.ProgressFrame({kFrame, t});
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_PathsFrame);

// The state computation alone (the paths' timing and splines), nothing
// applied to the objects.
void BM_PathsState(benchmark::State& state) {
  TKRTBaseSceneObject root;
  std::vector<TKRTMovementPath*> paths;
  MakeTravellers(root, paths);
  double t = 1;
  for (auto _ : state) {
    t += kFrame;
    for (TKRTMovementPath* path : paths) path->CalculateState(t);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_PathsState);

struct TPlainPath {
  std::unique_ptr<TCubicSpline> position, rotation, scale;
  float loopTime = 0;
  TVec3f p, r, s;
};

void BM_SplinesAlone(benchmark::State& state) {
  std::vector<TPlainPath> paths(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    float v[9][kNodes];
    for (int j = 0; j < kNodes; ++j) {
      const TNodeValues n = NodeOf(i, j);
      for (int k = 0; k < 9; ++k) v[k][j] = n.v[k];
    }
    TPlainPath& p = paths[size_t(i)];
    p.position = std::make_unique<TCubicSpline>(v[0], v[1], v[2], nullptr, kNodes);
    p.rotation = std::make_unique<TCubicSpline>(v[3], v[4], v[5], nullptr, kNodes);
    p.scale = std::make_unique<TCubicSpline>(v[6], v[7], v[8], nullptr, kNodes);
    p.loopTime = float(kNodes - 1) / (2 + float(i % 3));
  }
  double t = 1;
  for (auto _ : state) {
    t += kFrame;
    for (TPlainPath& p : paths) {
      const float at = float(std::fmod(t, double(p.loopTime)) / p.loopTime * (kNodes - 1));
      p.position->EvaluateVec3f(at, p.p);
      p.rotation->EvaluateVec3f(at, p.r);
      p.scale->EvaluateVec3f(at, p.s);
    }
    benchmark::DoNotOptimize(paths.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_SplinesAlone);

}  // namespace

}  // namespace bench_movementpaths
