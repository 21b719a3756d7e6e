// The scene tree's per-frame work without drawing: absolute matrices of a
// deep and a wide tree after the top moved (dirty marking plus lazy
// rebuild), and the progress walk through objects carrying behaviours.
// Reference: the same matrices multiplied out by hand with no caching.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/maths/vectorgeometry.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/sceneobject.h"

using namespace engine;

namespace {

struct Spin : TKRTBehaviour {
  ENGINE_COLLECTION_ITEM(Spin, TKRTBehaviour)
  explicit Spin(TKRTCollection* c) : TKRTBehaviour(c) {}
  static std::string ItemTypeCaption() { return "Spin"; }
  void ProgressFrame(const TKRTProgressTimes& times) override { GetOrigin()->TurnBy(float(times.DeltaTime) * 10); }
};

// fanOut children per node, depth levels.
void Build(TKRTBaseSceneObject& node, int depth, int fanOut, std::vector<TKRTBaseSceneObject*>& all) {
  if (depth == 0) return;
  for (int i = 0; i < fanOut; ++i) {
    auto* c = node.CreateChild<TKRTBaseSceneObject>();
    c->SetPosition({float(i), 1, 0, 1});
    c->TurnBy(float(7 * i + depth));
    all.push_back(c);
    Build(*c, depth - 1, fanOut, all);
  }
}

void BM_AbsoluteMatricesAfterMove(benchmark::State& state) {
  TKRTBaseSceneObject root;
  std::vector<TKRTBaseSceneObject*> all;
  Build(root, int(state.range(0)), int(state.range(1)), all);
  for (auto _ : state) {
    root.Translate(0.001f, 0, 0);
    for (TKRTBaseSceneObject* o : all) benchmark::DoNotOptimize(o->GetAbsoluteMatrix());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(all.size()));
}
BENCHMARK(BM_AbsoluteMatricesAfterMove)->Args({10, 1})->Args({4, 6})->Args({2, 40});

// Reference: every object's chain multiplied out from its local matrices.
void BM_AbsoluteMatricesUncached(benchmark::State& state) {
  TKRTBaseSceneObject root;
  std::vector<TKRTBaseSceneObject*> all;
  Build(root, int(state.range(0)), int(state.range(1)), all);
  for (auto _ : state) {
    root.Translate(0.001f, 0, 0);
    for (TKRTBaseSceneObject* o : all) {
      TMat4f m = o->LocalMatrixRef();
      for (TKRTBaseSceneObject* p = o->Parent(); p; p = p->Parent()) m = Mat4fMultiply(m, p->LocalMatrixRef());
      benchmark::DoNotOptimize(m);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(all.size()));
}
BENCHMARK(BM_AbsoluteMatricesUncached)->Args({10, 1})->Args({4, 6})->Args({2, 40});

void BM_ProgressWithBehaviours(benchmark::State& state) {
  TKRTBaseSceneObject root;
  std::vector<TKRTBaseSceneObject*> all;
  Build(root, 3, 10, all);
  for (TKRTBaseSceneObject* o : all) o->GetBehaviours().AddNew<Spin>();
  double t = 0;
  for (auto _ : state) {
    t += 0.016;
    root.ProgressFrame({0.016, t});
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(all.size()));
}
BENCHMARK(BM_ProgressWithBehaviours);

// A wide level: count objects appended under one parent, each reading its
// absolute matrix as it is placed (as a partition places it), then freed
// one by one in the order they came (arg 1 = 0) or by the parent at once
// (arg 1 = 1).
void BM_WideAppendAndFree(benchmark::State& state) {
  const int count = int(state.range(0));
  for (auto _ : state) {
    TKRTBaseSceneObject parent;
    std::vector<TKRTBaseSceneObject*> made;
    made.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
      auto* o = parent.CreateChild<TKRTBaseSceneObject>();
      o->SetPosition({float(i % 300), 0, float(i / 300), 1});
      benchmark::DoNotOptimize(o->GetAbsoluteMatrix());
      made.push_back(o);
    }
    if (state.range(1) == 0)
      for (TKRTBaseSceneObject* o : made) delete o;
    else
      parent.FreeChildren();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_WideAppendAndFree)->Args({10000, 0})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
