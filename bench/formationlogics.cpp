// The classic defence as a drag runs it every frame: 24 groups of one
// player, six of each priority, on a 256 x 256 unit map (512 x 512 cells)
// with scattered obstacles; the base run (groups reset, target snapped,
// facing found, priorities sorted and ordered), the three rows behind the
// target, the flanks beside them, every place tested against the world
// grid. Against it: the point dot logic on the same collection, which sends
// every group to the target without a place search. Target: under 2 ms a
// run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "movement/stretch/formationlogics.h"
#include "movement/stretch/stretchgroups.h"
#include "stretchscene.h"

using namespace engine;
using engine::bench::TStretchScene;

namespace {

constexpr int32_t kGroups = 24;
const TVec3f kTarget{20, 0, -30};

TStretchScene& Scene() {
  static TStretchScene scene{kGroups};
  return scene;
}

template <class Logic>
void RunLogic(benchmark::State& state, TXFormationLogicKind kind) {
  TStretchScene& scene = Scene();
  TXStretchGroupCollection collection(scene.player);
  for (TXFormationGroup* group : scene.groups) collection.AddGroup(group);
  auto& logic = dynamic_cast<Logic&>(scene.players.FormationLogic(kind));
  int64_t completed = 0;
  for (auto _ : state) {
    logic.TargetPosition = kTarget;
    logic.Process(collection);
    completed += collection.Completed ? 1 : 0;
    benchmark::DoNotOptimize(collection.Items.data());
  }
  state.counters["groups"] = double(collection.GetCount());
  state.counters["completed"] = double(completed) / double(state.iterations());
}

void BM_ClassicDefence(benchmark::State& state) {
  RunLogic<TXFormationLogicClassicDefence>(state, TXFormationLogicKind::flkClassicDefence);
}
BENCHMARK(BM_ClassicDefence)->Unit(benchmark::kMicrosecond);

void BM_PointDot(benchmark::State& state) {
  RunLogic<TXFormationLogicPointDot>(state, TXFormationLogicKind::flkPointDot);
}
BENCHMARK(BM_PointDot)->Unit(benchmark::kMicrosecond);

}  // namespace
