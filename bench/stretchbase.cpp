// The formation logics' base run and centred rows for 32 groups of one
// player on a 256 x 256 unit map (512 x 512 cells) with scattered
// obstacles: the groups reset, the target snapped, the facing found, the
// groups sorted and ordered by priority, then each priority's row laid
// from the target (row behind row) with every place tested against the
// world grid. Against it: a plain row layout of the same widths, two halves
// from the target outwards, without any cell test. Target: under 1 ms a
// run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "movement/stretch/formationlogic.h"
#include "movement/stretch/stretchgroups.h"
#include "stretchscene.h"

using namespace engine;
using engine::bench::TStretchScene;

namespace bench_stretchbase {
namespace {

constexpr int32_t kGroups = 32;
const TVec3f kTarget{20, 0, -30};

TStretchScene& Scene() {
  static TStretchScene scene{kGroups};
  return scene;
}

void BM_BaseRunAndCentredRows(benchmark::State& state) {
  TStretchScene& scene = Scene();
  TXStretchGroupCollection collection(scene.player);
  for (TXFormationGroup* group : scene.groups) collection.AddGroup(group);
  TXFormationLogicBase logic;
  for (auto _ : state) {
    logic.TargetPosition = kTarget;
    logic.Process(collection);
    TVec3f row = logic.TargetPosition;
    for (int32_t k : {0, 2, 1, 3}) {
      logic.PlaceRowCentred(row, logic.Side(), k, 0);
      row = logic.RearLineOfPriority(row, k);
    }
    logic.FinishAngles();
    benchmark::DoNotOptimize(collection.Items.data());
  }
  state.counters["groups"] = double(collection.GetCount());
}
BENCHMARK(BM_BaseRunAndCentredRows)->Unit(benchmark::kMicrosecond);

// The same widths in the same rows, each priority split into two halves
// laid outwards from its row's centre, with nothing tested.
void BM_PlainRowLayout(benchmark::State& state) {
  TStretchScene& scene = Scene();
  std::vector<float> widths, depths;
  std::vector<int32_t> priorities;
  for (TXFormationGroup* group : scene.groups) {
    widths.push_back(float(group->GameObjectsGrid().GridCols()) * group->MinX());
    depths.push_back(float(group->GameObjectsGrid().GridRows()) * group->MinY());
    priorities.push_back(group->Priority);
  }
  std::vector<TVec3f> places(widths.size());
  const TVec3f direction{0, 0, -1}, side{-1, 0, 0};
  for (auto _ : state) {
    TVec3f row = kTarget;
    for (int32_t k : {0, 2, 1, 3}) {
      float left = 0, right = 0, depth = 0;
      bool toLeft = true;
      for (size_t i = 0; i < widths.size(); ++i) {
        if (priorities[i] != k) continue;
        float& cursor = toLeft ? left : right;
        const float sign = toLeft ? -1.0f : 1.0f;
        const float along = cursor + widths[i] / 2 + 0.25f;
        places[i] = {row.x + side.x * sign * along, 0, row.z + side.z * sign * along};
        cursor += widths[i] + 0.5f;
        depth = depth > depths[i] ? depth : depths[i];
        toLeft = !toLeft;
      }
      row = {row.x - direction.x * (depth + 0.5f), 0, row.z - direction.z * (depth + 0.5f)};
    }
    benchmark::DoNotOptimize(places.data());
  }
}
BENCHMARK(BM_PlainRowLayout)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_stretchbase
