// AI regions: 2,000 game objects moving every frame over a 128 x 128 map
// (sectors of 2) across 50 notifying regions, each move reported by the
// space partition and handled by the region manager (enter and leave
// bookkeeping per object), against a plain loop that tests every object
// against every region each frame and keeps the same membership. A third
// case moves the same objects through the partition with no region, the
// share of the time that is the partition's own. The partition-fed case
// runs with 50 and with 500 regions: a move is told only to the regions
// listed at its sectors, so the cost follows the moves, not the regions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/gameobject.h"
#include "project/map/airegions.h"
#include "project/players/players.h"
#include "script/gameclock.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

constexpr int kObjects = 2000;
constexpr int kRegions = 50;
constexpr int kManyRegions = 500;
constexpr float kHalf = 64;

struct Host : IXPlayersHost {
  TXSpacePartition* space = nullptr;
  TXDateTimeManager* clock = nullptr;
  TXRaces* Races() const override { return nullptr; }
  TXSpacePartition* SpacePartition() const override { return space; }
  TXDateTimeManager* DateTimeManager() const override { return clock; }
  TXWorld* World() const override { return nullptr; }
  TXProjectMode Mode() const override { return TXProjectMode::pmRun; }
};

struct Rect {
  float x0, z0, x1, z1;
};

// The same regions and starting points for every case.
struct Layout {
  Layout() {
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> at(-kHalf + 1, kHalf - 9), size(2, 8), angle(0, 6.2831853f);
    auto addRegions = [&](int count) {
      for (int i = 0; i < count; ++i) {
        const float x = at(generator), z = at(generator);
        regions.push_back({x, z, x + size(generator), z + size(generator)});
      }
    };
    addRegions(kRegions);
    for (int i = 0; i < kObjects; ++i) {
      start.push_back({at(generator), 0, at(generator)});
      const float a = angle(generator);
      velocity.push_back({0.25f * std::cos(a), 0, 0.25f * std::sin(a)});
    }
    addRegions(kManyRegions - kRegions);  // after the objects: the first layout stays as it was
  }
  std::vector<Rect> regions;
  std::vector<TVec3f> start, velocity;
};

const Layout& TheLayout() {
  static const Layout layout;
  return layout;
}

// One step of every object: along its velocity, turning back at the edges.
void Step(std::vector<TVec3f>& position, std::vector<TVec3f>& velocity) {
  for (size_t i = 0; i < position.size(); ++i) {
    TVec3f& p = position[i];
    TVec3f& v = velocity[i];
    p.x += v.x;
    p.z += v.z;
    if (p.x < -kHalf + 1 || p.x > kHalf - 1) v.x = -v.x;
    if (p.z < -kHalf + 1 || p.z > kHalf - 1) v.z = -v.z;
  }
}

struct Partitioned {
  explicit Partitioned(int regionCount) {
    space.SetGeometry(2 * kHalf, 2 * kHalf, 2, 2);
    host.space = &space;
    host.clock = &clock;
    players.SetHost(&host);
    player = players.AddPlayer();
    manager.SetPlayers(&players);
    manager.SetSpacePartition(&space);
    const Layout& layout = TheLayout();
    for (int i = 0; i < regionCount; ++i) {
      const Rect& r = layout.regions[size_t(i)];
      TXAIRegion* region = manager.AIRegions().Add();
      region->Enabled = true;
      region->ScanMode = TXAIRegionScanMode::airsmGameObjects;
      region->SetBounds(r.x0, r.z0, r.x1, r.z1);
    }
    position = layout.start;
    velocity = layout.velocity;
    for (const TVec3f& p : position) {
      auto* object = space.CreateChild<TXGameObject>();
      object->SetOwnProperties(std::make_unique<TXProperties>());
      object->SetIsWorldObject(true);
      object->SetPlayer(player);
      object->Properties()->MainProperty()->Enabled = true;
      object->SetPlayableObject(true);
      player->AddGameObject(object);
      player->AddGameObject(object);
      object->SetPosition({p.x, 0, p.z, 1});
      objects.push_back(object);
    }
  }
  ~Partitioned() {
    manager.AIRegions().Clear();
    players.ClearPlayers();
    space.FreeChildren();
  }
  void Frame() {
    Step(position, velocity);
    for (size_t i = 0; i < objects.size(); ++i) objects[i]->SetPosition({position[i].x, 0, position[i].z, 1});
  }
  int64_t Inside() const {
    int64_t n = 0;
    for (int32_t i = 0; i < manager.AIRegions().Count(); ++i) n += manager.AIRegions().GetRegionAt(i)->GetObjectCount();
    return n;
  }

  TXSpacePartition space;
  TXDateTimeManager clock;
  Host host;
  TXPlayers players;
  TXPlayer* player = nullptr;
  TXAIRegionManager manager;
  std::vector<TXGameObject*> objects;
  std::vector<TVec3f> position, velocity;
};

void BM_RegionsFedByThePartition(benchmark::State& state) {
  Partitioned world(int(state.range(0)));
  for (auto _ : state) world.Frame();
  benchmark::DoNotOptimize(world.Inside());
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.counters["inside"] = double(world.Inside());
}
BENCHMARK(BM_RegionsFedByThePartition)->Arg(kRegions)->Arg(kManyRegions)->Unit(benchmark::kMicrosecond);

void BM_PartitionMovesWithoutRegions(benchmark::State& state) {
  Partitioned world(0);
  for (auto _ : state) world.Frame();
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PartitionMovesWithoutRegions)->Unit(benchmark::kMicrosecond);

// The reference: every object against every region, membership kept as a
// flag per pair, enters and leaves counted.
void BM_PlainLoopEveryObjectEveryRegion(benchmark::State& state) {
  const Layout& layout = TheLayout();
  std::vector<TVec3f> position = layout.start, velocity = layout.velocity;
  const size_t regions = size_t(state.range(0));
  std::vector<uint8_t> inside(size_t(kObjects) * regions, 0);
  int64_t changes = 0;
  for (auto _ : state) {
    Step(position, velocity);
    for (size_t i = 0; i < position.size(); ++i) {
      const TVec3f& p = position[i];
      for (size_t r = 0; r < regions; ++r) {
        const Rect& rect = layout.regions[r];
        const uint8_t now = p.x >= rect.x0 && p.x <= rect.x1 && p.z >= rect.z0 && p.z <= rect.z1;
        uint8_t& was = inside[i * regions + r];
        changes += now != was;
        was = now;
      }
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(changes);
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainLoopEveryObjectEveryRegion)->Arg(kRegions)->Arg(kManyRegions)->Unit(benchmark::kMicrosecond);

}  // namespace
