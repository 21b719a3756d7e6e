// The group move order across a 256 x 256 cell world (128 x 128 units)
// with walls in the way, for groups of 16, 64 and 200 members in
// formations eight columns wide: the route found by A*, the corridor's
// stations and every member's points, against the A* search alone between
// the same cells. One iteration gives one order (the members stand back at
// the start before each).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/collision/gridcollision.h"
#include "movement/groups/group.h"
#include "movement/movement.h"
#include "movement/path/path.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"

using namespace engine;

namespace bench_moveorder {
namespace {

constexpr int32_t kCells = 256;
const TVec3f kStart{-50, 0, 50}, kTarget{50, 0, -50};

// Walls across the diagonal with gaps at alternating ends, so that the way
// from the start to the target winds.
struct TMoveWorld {
  TXWorld world{kCells, kCells};
  TMoveWorld() {
    RegisterMovementClasses();
    for (int32_t k = 1; k <= 5; ++k) {
      const int32_t row = k * kCells / 6;
      const bool gapLeft = k % 2 == 0;
      for (int32_t col = 0; col < kCells; ++col) {
        const bool inGap = gapLeft ? col < 40 : col >= kCells - 40;
        if (!inGap)
          for (int32_t r = row; r < row + 3; ++r) world.SetCellState(r, col, 100);
      }
    }
    world.RefreshAStarRect(0, kCells - 1, 0, kCells - 1);
  }
};

TMoveWorld& MoveWorld() {
  static TMoveWorld moveWorld;
  return moveWorld;
}

struct TBenchGroup {
  // First: the world registers the movement classes, and the group makes
  // its collision interface from them (else a plain one without A*).
  TMoveWorld& world = MoveWorld();
  TXFormationGroup group;
  std::vector<std::unique_ptr<TXGameObject>> members;
  std::vector<TVec3f> places;
  explicit TBenchGroup(int32_t count) {
    group.CollisionInterface().World = &world.world;
    group.SetRandomOffset(false);
    for (int32_t i = 0; i < count; ++i) {
      auto member = std::make_unique<TXGameObject>();
      member->SetOwnProperties(std::make_unique<TXProperties>());
      member->Properties()->MainProperty()->Enabled = true;
      group.AddGameObject(member.get());
      members.push_back(std::move(member));
    }
    group.GameObjectsGrid().SetColumns(8);
    group.GameObjectsGrid().RebuildIfChanged();
    group.UseArrowAngle = false;
    group.FormationPosition = kStart;
    group.FormationDirection = {1, 0, 0};
    group.DesignTime = true;
    group.Apply();
    group.DesignTime = false;
    for (auto& member : members) places.push_back(member->Position().GetAsAffine());
  }
  ~TBenchGroup() { group.ClearGameObjects(); }
  void BackToStart() {
    for (size_t i = 0; i < members.size(); ++i) members[i]->Position().SetPoint(places[i].x, 0, places[i].z);
    group.CentralStamp = 0;
  }
};

void BM_GroupMoveOrder(benchmark::State& state) {
  TBenchGroup bench(int32_t(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    bench.BackToStart();
    state.ResumeTiming();
    bench.group.SetPosition(kTarget);
    benchmark::DoNotOptimize(bench.group.FindPath);
  }
  if (!bench.group.FindPath || bench.group.DirectPath) state.SkipWithError("no A* route");
  state.counters["stations"] = double(bench.group.LastMoveOrder().StationCount());
}
BENCHMARK(BM_GroupMoveOrder)->Arg(16)->Arg(64)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_PathSearchAlone(benchmark::State& state) {
  TBenchGroup bench(1);
  TXWorld& world = bench.world.world;
  auto* grid = dynamic_cast<TXGridCollisionInterface*>(&bench.group.CollisionInterface());
  TXPath& path = grid->Path();
  path.World = &world;
  const TXCellIndex from = world.PositionToCell(kStart), to = world.PositionToCell(kTarget);
  for (auto _ : state) {
    path.StartCol = from.Col, path.StartRow = from.Row;
    path.TargetCol = to.Col, path.TargetRow = to.Row;
    benchmark::DoNotOptimize(path.Search());
  }
}
BENCHMARK(BM_PathSearchAlone)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_moveorder
