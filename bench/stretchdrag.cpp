// One frame of the user's drag: the players' lines collection lays 20
// groups of one player in three lines along a 40-unit drag on a 256 x 256
// unit map with scattered obstacles (each group pushed past blocked cells,
// packed, widened and spread), then the stretch brush reads the records
// back from the groups and takes them (ShowCollection). Against it: the
// classic defence on the same groups, which the same drag runs when no
// line is dragged. Target: under 2 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "movement/brush/stretchbrush.h"
#include "movement/stretch/formationlogics.h"
#include "movement/stretch/stretchgroups.h"
#include "movement/stretch/stretchlines.h"
#include "stretchscene.h"

using namespace engine;
using engine::bench::TStretchScene;

namespace bench_stretchdrag {
namespace {

constexpr int32_t kGroups = 20;

TStretchScene& Scene() {
  static TStretchScene scene{kGroups};
  return scene;
}

void BM_StretchDragFrame(benchmark::State& state) {
  TStretchScene& scene = Scene();
  TXStretchGroupCollection collection(scene.player);
  collection.UserDrag = true;
  for (TXFormationGroup* group : scene.groups) collection.AddGroup(group);
  collection.SetRowsCount(3);
  auto& lines = dynamic_cast<TXStretchLogicLinesCollection&>(scene.players.StretchLogicLines());
  lines.SetStyle(nullptr);
  TXStretchBrush brush;
  int64_t completed = 0;
  for (auto _ : state) {
    lines.LineFrom = {-10, 0, -20};
    lines.LineTo = {30, 0, -20};
    lines.Process(collection);
    brush.ShowCollection(&collection);
    completed += collection.Completed ? 1 : 0;
    benchmark::DoNotOptimize(brush.Items.data());
  }
  state.counters["groups"] = double(collection.GetCount());
  state.counters["lines"] = double(lines.LinesCount());
  state.counters["completed"] = double(completed) / double(state.iterations());
}
BENCHMARK(BM_StretchDragFrame)->Unit(benchmark::kMicrosecond);

void BM_ClassicDefenceFrame(benchmark::State& state) {
  TStretchScene& scene = Scene();
  TXStretchGroupCollection collection(scene.player);
  for (TXFormationGroup* group : scene.groups) collection.AddGroup(group);
  auto& logic = dynamic_cast<TXFormationLogicClassicDefence&>(
      scene.players.FormationLogic(TXFormationLogicKind::flkClassicDefence));
  TXStretchBrush brush;
  int64_t completed = 0;
  for (auto _ : state) {
    logic.TargetPosition = {10, 0, -20};
    logic.Process(collection);
    brush.ShowCollection(&collection);
    completed += collection.Completed ? 1 : 0;
    benchmark::DoNotOptimize(brush.Items.data());
  }
  state.counters["groups"] = double(collection.GetCount());
  state.counters["completed"] = double(completed) / double(state.iterations());
}
BENCHMARK(BM_ClassicDefenceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_stretchdrag
