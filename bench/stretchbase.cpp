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

#include "content/objectproperties.h"
#include "content/properties.h"
#include "movement/groups/group.h"
#include "movement/movement.h"
#include "movement/stretch/formationlogic.h"
#include "movement/stretch/stretchgroups.h"
#include "objects/gameobject.h"
#include "objects/world.h"
#include "project/players/players.h"

using namespace engine;

namespace {

constexpr int32_t kCells = 512;
constexpr int32_t kGroups = 32;
constexpr int32_t kMembers = 8;
const TVec3f kTarget{20, 0, -30};

struct TBenchHost : IXPlayersHost {
  TXWorld* world = nullptr;
  TXRaces* Races() const override { return nullptr; }
  TXSpacePartition* SpacePartition() const override { return nullptr; }
  TXDateTimeManager* DateTimeManager() const override { return nullptr; }
  TXWorld* World() const override { return world; }
  TXProjectMode Mode() const override { return TXProjectMode::pmRun; }
};

struct TStretchScene {
  TXWorld world{kCells, kCells};
  TBenchHost host;
  TXPlayers players;
  TXPlayer* player = nullptr;
  std::vector<std::unique_ptr<TXGameObject>> objects;
  std::vector<TXFormationGroup*> groups;

  TStretchScene() {
    RegisterMovementClasses();
    // Obstacles: 3 x 3 cell blocks on a seeded scatter, a few of them in
    // the rows' way.
    uint32_t key = 12345;
    for (int32_t i = 0; i < 4000; ++i) {
      key = key * 64525u + 1013904223u;
      const int32_t row = int32_t(key >> 23) % (kCells - 3);
      key = key * 64525u + 1013904223u;
      const int32_t col = int32_t(key >> 23) % (kCells - 3);
      for (int32_t r = row; r < row + 3; ++r)
        for (int32_t c = col; c < col + 3; ++c) world.SetCellState(r, c, 100);
    }
    host.world = &world;
    players.SetHost(&host);
    player = players.AddPlayer();
    for (int32_t g = 0; g < kGroups; ++g) {
      auto* group = static_cast<TXFormationGroup*>(player->AddGroup());
      for (int32_t m = 0; m < kMembers; ++m) {
        auto object = std::make_unique<TXGameObject>();
        object->SetOwnProperties(std::make_unique<TXProperties>());
        object->Properties()->MainProperty()->Enabled = true;
        group->AddGameObject(object.get());
        objects.push_back(std::move(object));
      }
      group->GameObjectsGrid().SetColumns(2 + g % 3 * 2);  // 2, 4 or 6 wide
      group->GameObjectsGrid().RebuildIfChanged();
      group->SetMinX(1);
      group->SetMinY(1);
      group->Priority = g % 4;
      const TVec3f at{float(g % 8) * 6 - 60, 0, float(g / 8) * 5 + 40};
      group->CentralPosition = group->FormationPosition = at;
      group->Direction = group->FormationDirection = {0, 0, -1};
      groups.push_back(group);
    }
  }
  ~TStretchScene() { players.ClearPlayers(); }
};

TStretchScene& Scene() {
  static TStretchScene scene;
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
