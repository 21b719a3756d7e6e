// The groups' neighbour tables: 200 groups of four members each, spread
// over four players (two allied pairs, each the other pair's enemy) on a
// 300 x 300 field, every group computing its enemy and its friend table
// once a frame (outline distances and both relative quarters per entry),
// against a plain loop over the same pairs that keeps the centre-to-centre
// distances within the same range. The target: under 6 ms a frame (the two
// tables of 200 groups measure about 4,200 outlines side to side, with two
// relative quarters each, where under 2 ms allowed the centre distances
// alone).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench/groupfield.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/races.h"
#include "movement/groups/group.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "script/gameclock.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace bench_neighbours {
namespace {

constexpr int kGroups = 200;
constexpr int kPlayers = 4;
constexpr float kRange = 60;

// Players 0 and 1 are allies, so are 2 and 3; each pair is the other's
// enemy. Group g belongs to player g % 4; its members stand in a row of
// four, facing a random way.
struct NeighboursField : bench::TGroupField {
  NeighboursField() {
    RegisterFormationGroups();
    host.now = 0;
    for (int p = 0; p < kPlayers; ++p) player[p] = players.AddPlayer();
    for (int p = 0; p < kPlayers; ++p)
      for (int q = 0; q < kPlayers; ++q)
        if (p != q) (p / 2 == q / 2 ? player[p]->AddFriend(player[q]) : player[p]->AddEnemy(player[q]));
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> coordinate(-150, 150), angle(0, 6.2831853f);
    for (int g = 0; g < kGroups; ++g) {
      const TVec3f centre{coordinate(random), 0, coordinate(random)};
      groups.push_back(PlaceRow(player[g % kPlayers], centre, angle(random)));
    }
  }

  TXPlayer* player[kPlayers] = {};
  std::vector<TXFormationGroup*> groups;
};

void BM_NeighbourTablesFrame(benchmark::State& state) {
  NeighboursField field;
  int64_t entries = 0;
  for (auto _ : state) {
    field.host.now += 1.0 / 60;
    for (TXFormationGroup* group : field.groups) {
      group->CalcEnemyGroupData(kRange);
      group->CalcFriendGroupData(kRange);
      entries += group->GetCountOfEnemyGroup() + group->GetCountOfFriendGroup();
    }
  }
  state.counters["entries_per_frame"] = double(entries) / double(state.iterations());
}
BENCHMARK(BM_NeighbourTablesFrame)->Unit(benchmark::kMillisecond);

// The same pairs with the centres' distance, kept in plain vectors.
void BM_PlainCentreDistancesFrame(benchmark::State& state) {
  NeighboursField field;
  struct TPlain {
    TVec3f centre;
    int player;
  };
  std::vector<TPlain> plain;
  for (int g = 0; g < kGroups; ++g) {
    TXFormationGroup* group = field.groups[size_t(g)];
    group->FastCalcCentralPosition();
    plain.push_back({group->CentralPosition, g % kPlayers});
  }
  std::vector<std::pair<int, float>> enemies, friends;
  int64_t entries = 0;
  for (auto _ : state) {
    for (int g = 0; g < kGroups; ++g) {
      enemies.clear();
      friends.clear();
      const TPlain& self = plain[size_t(g)];
      for (int o = 0; o < kGroups; ++o) {
        if (o == g) continue;
        const TPlain& other = plain[size_t(o)];
        const float d = std::hypot(other.centre.x - self.centre.x, other.centre.z - self.centre.z);
        if (d > kRange) continue;
        (other.player / 2 == self.player / 2 ? friends : enemies).emplace_back(o, d);
      }
      entries += int64_t(enemies.size() + friends.size());
      benchmark::DoNotOptimize(enemies.data());
      benchmark::DoNotOptimize(friends.data());
    }
  }
  state.counters["entries_per_frame"] = double(entries) / double(state.iterations());
}
BENCHMARK(BM_PlainCentreDistancesFrame)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_neighbours
