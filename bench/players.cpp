// A player's update partition with 5,000 world objects in four interval
// sections (100, 200, 400 and 800 ms) at 60 frames a second, against a
// plain loop over a vector that gives every object the same section step
// each frame: time per object progressed (each object counts its steps
// through its track point). And the own-army clustering of 200 groups
// with square outlines, against a plain single-linkage union-find over the
// same outline distances.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "base/ground/groundgeometry.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/races.h"
#include "objects/gameobject.h"
#include "project/players/armies.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/players/updatepartition.h"
#include "script/gameclock.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace bench_players {
namespace {

// Holds two pairs of benchmarks, each setting engine code against a plain loop on equal input. The
// first pair fills a World with objects whose track points count their steps in the global
// g_steps, then advances simulated time frame by frame, through the player's partition or by
// calling every object. The second pair clusters BenchGroup squares at the places GroupPlaces
// returns, through the player's armies or with a union-find. Each benchmark does its setup before
// its timed loop, and g_steps is zeroed between the two.
constexpr int kObjects = 5000;
constexpr double kFrame = 1.0 / 60;
int64_t g_steps = 0;

// Hands the players the races, space and clock that World owns; the pointers here are borrowed and
// stay null until World's constructor sets them.
struct Host : IXPlayersHost {
  TXRaces* races = nullptr;
  TXSpacePartition* space = nullptr;
  TXDateTimeManager* clock = nullptr;
  TXRaces* Races() const override { return races; }
  TXSpacePartition* SpacePartition() const override { return space; }
  TXDateTimeManager* DateTimeManager() const override { return clock; }
  TXWorld* World() const override { return nullptr; }
  TXProjectMode Mode() const override { return TXProjectMode::pmRun; }
};

class CountingTrackPoint : public TXTrackPoint {
 public:
  using TXTrackPoint::TXTrackPoint;
  void Progress(double) override { ++g_steps; }
};

// Players on a host with a race, a space partition and a clock.
struct World {
  // The host's pointers are filled in before SetHost passes it on, and the player is added only
  // once the host is in place.
  World() {
    races.AddRace()->Name = "Men";
    host.races = &races;
    host.space = &space;
    host.clock = &clock;
    players.SetHost(&host);
    player = players.AddPlayer();
  }
  // The body runs before any member is destroyed, so the players are cleared while the space,
  // clock and races still exist.
  ~World() { players.ClearPlayers(); }
  std::vector<TXGameObject*> AddObjects() {
    static constexpr int32_t intervals[] = {100, 200, 400, 800};
    std::vector<TXGameObject*> made;
    for (int i = 0; i < kObjects; ++i) {
      auto* object = space.CreateChild<TXGameObject>();
      object->SetOwnProperties(std::make_unique<TXProperties>());
      object->SetIsWorldObject(true);
      object->SetPlayer(player);
      object->SetOwnTrackPoint(new CountingTrackPoint(object));
      TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
      sm->Enabled = sm->Active = true;
      sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
      // The intervals rotate with i, giving 5000 / 4 = 1250 objects to each.
      sm->StateMachineInterval = intervals[i % 4];
      player->AddGameObject(object);
      made.push_back(object);
    }
    return made;
  }
  TXRaces races;
  TXSpacePartition space;
  TXDateTimeManager clock;
  Host host;
  TXPlayers players;
  TXPlayer* player = nullptr;
};

void ReportPerObject(benchmark::State& state) {
  // The rate is steps per second and kInvert turns it into seconds per step: 1,000,000 steps in
  // 0.5 s report 500 ns.
  state.counters["per_object"] =
      benchmark::Counter(double(g_steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // If each object steps once per interval, the 6, 12, 24 and 48 frame intervals average about 208
  // + 104 + 52 + 26, or 391 steps a frame, against 5000 when every object steps each frame.
  state.counters["objects_per_frame"] = double(g_steps) / double(state.iterations());
}

void BM_UpdatePartitionFrame(benchmark::State& state) {
  World world;
  world.AddObjects();
  world.player->SetUpdateSection(false);
  TXProgressPartition& partition = world.player->Partition();
  g_steps = 0;
  double now = 0;
  for (auto _ : state) {
    // Time is simulated: each iteration is one 1/60 s frame, however long it really takes.
    now += kFrame;
    partition.ProgressFrame({kFrame, now}, 1.0);
  }
  ReportPerObject(state);
}
BENCHMARK(BM_UpdatePartitionFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainObjectLoop(benchmark::State& state) {
  World world;
  const std::vector<TXGameObject*> objects = world.AddObjects();
  g_steps = 0;
  double now = 0;
  for (auto _ : state) {
    now += kFrame;
    const TKRTProgressTimes times{kFrame, now};
    for (TXGameObject* object : objects) object->ProgressFromSection(times);
  }
  ReportPerObject(state);
}
BENCHMARK(BM_PlainObjectLoop)->Unit(benchmark::kMicrosecond);

// --- Clustering

constexpr int kGroups = 200;

// A group with a square outline of half side 1; its friendly neighbours
// are every other group of its player, measured between outlines.
class BenchGroup : public TXGroup {
 public:
  TVec3f Centre{};
  // Corners run in order around the square in the xz plane, with y left at 0.
  TQuadCorners Outline() const {
    return {TVec3f{Centre.x - 1, 0, Centre.z - 1}, TVec3f{Centre.x + 1, 0, Centre.z - 1},
            TVec3f{Centre.x + 1, 0, Centre.z + 1}, TVec3f{Centre.x - 1, 0, Centre.z + 1}};
  }
  int32_t GetCountGameObjects() const override { return 1; }
  void RemoveGameObject(TXGameObject*) override {}
  void FastCalcCentralPosition() override {
    CentralPosition = Centre;
    Direction = {0, 0, 1};
  }
  TVec3f GetFirstRowCenter() override { return Centre; }
  bool IsLineFree(const TVec3f&, const TVec3f&, float) override { return true; }
  // Rebuilds the list from nothing by measuring every other group, so a refresh of all 200 groups
  // takes 200 x 199 distance tests. A gap equal to maxDistance still counts. The cast relies on
  // every group of the player being a BenchGroup, which the factory set in BM_OwnArmyClustering
  // ensures.
  void UpdateFriendNeighbours(float maxDistance) override {
    neighbours_.clear();
    const TXGroups& groups = *Groups();
    for (int32_t i = 0; i < groups.GetCount(); ++i) {
      auto* other = static_cast<BenchGroup*>(groups.GetGroup(i));
      if (other == this) continue;
      const float d = QuadDistance2D(Outline(), other->Outline());
      if (d <= maxDistance) neighbours_.emplace_back(other, d);
    }
  }
  int32_t GetFriendNeighbourCount() const override { return int32_t(neighbours_.size()); }
  TXGroup* GetFriendNeighbour(int32_t i) const override { return neighbours_[size_t(i)].first; }
  float GetFriendNeighbourDistance(int32_t i) const override { return neighbours_[size_t(i)].second; }
  void UpdateEnemyNeighbours(float) override {}
  int32_t GetEnemyNeighbourCount() const override { return 0; }
  TXGroup* GetEnemyNeighbour(int32_t) const override { return nullptr; }
  void SetStateMachine(const TXStateMachine*) override {}
  TXStateMachine* GetStateMachine() const override { return nullptr; }
  void RunCurrentState() override {}
  void RunStateIndex(int32_t) override {}
  void WriteToStream(TStream&, uint8_t) override {}
  void ReadFromStream(TStream&, uint8_t) override {}

 private:
  // Pointer and distance share an entry, so one index fits both getters. The groups are not owned,
  // and an entry is good only while its group lives.
  std::vector<std::pair<TXGroup*, float>> neighbours_;
};

// 200 groups over a 300 x 300 field.
std::vector<TVec3f> GroupPlaces() {
  // The fixed seed gives both clustering benchmarks the same places.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-150, 150);
  std::vector<TVec3f> places;
  for (int i = 0; i < kGroups; ++i) places.push_back({coordinate(random), 0, coordinate(random)});
  return places;
}

void BM_OwnArmyClustering(benchmark::State& state) {
  // Must come before AddGroup, since the cast to BenchGroup below depends on what the factory
  // makes.
  SetGroupFactory([] { return std::make_unique<BenchGroup>(); });
  {
    World world;
    for (const TVec3f& place : GroupPlaces()) static_cast<BenchGroup*>(world.player->AddGroup())->Centre = place;
    for (auto _ : state) world.player->Armies().CalcOwnArmies();
    state.counters["armies"] = double(world.player->Armies().GetArmyCount());
  }
  // The inner block has already destroyed the World and its groups when the factory is reset.
  SetGroupFactory(nullptr);
}
BENCHMARK(BM_OwnArmyClustering)->Unit(benchmark::kMicrosecond);

void BM_PlainUnionFind(benchmark::State& state) {
  // These groups belong to no player; only Centre and Outline are used, so Groups() is never
  // needed.
  std::vector<BenchGroup> groups(kGroups);
  const std::vector<TVec3f> places = GroupPlaces();
  for (int i = 0; i < kGroups; ++i) groups[size_t(i)].Centre = places[size_t(i)];
  std::vector<int> parent(kGroups);
  // Walks to the root while pointing each visited node at its grandparent, which shortens later
  // walks. With the chain 3 to 2 to 1 to 0, find(3) sets parent[3] to 1, moves to 1 and then
  // reaches root 0.
  const auto find = [&](int i) {
    while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
  };
  int clusters = 0;
  for (auto _ : state) {
    // Every iteration starts again with each group as its own root; otherwise later passes would
    // find the merging already done.
    std::iota(parent.begin(), parent.end(), 0);
    // With j below i each pair is tested once, 200 x 199 / 2 = 19,900 tests. Centres 9 apart along
    // x leave a gap of 7 between outlines and join; 10 apart leaves 8 and does not. Joining two
    // groups that already share a root changes nothing.
    for (int i = 0; i < kGroups; ++i)
      for (int j = 0; j < i; ++j)
        if (QuadDistance2D(groups[size_t(i)].Outline(), groups[size_t(j)].Outline()) < 8.0f)
          parent[size_t(find(i))] = find(j);
    clusters = 0;
    // A set has exactly one member that is its own root, so counting roots counts clusters.
    for (int i = 0; i < kGroups; ++i) clusters += find(i) == i;
    benchmark::DoNotOptimize(clusters);
  }
  // Uses the same counter name as the engine benchmark, so the two cluster counts can be compared.
  state.counters["armies"] = clusters;
}
BENCHMARK(BM_PlainUnionFind)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_players
