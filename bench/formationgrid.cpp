// A formation grid of 400 members (40 of them with priorities) in 20
// columns rebuilt after one member joined, keeping the old members' places
// and placing the priority members, against a plain fill of the same slots
// in member order (no kept places, no priorities). One iteration is one
// join and one rebuild.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/groups/group.h"
#include "objects/gameobject.h"

using namespace engine;

namespace {

constexpr int kMembers = 400;
constexpr int kCols = 20;

std::vector<std::unique_ptr<TXGameObject>> MakeObjects(int n) {
  std::vector<std::unique_ptr<TXGameObject>> objects;
  for (int i = 0; i < n; ++i) {
    auto object = std::make_unique<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    TXMainProperty* main = object->Properties()->MainProperty();
    main->Enabled = true;
    // Every tenth member has a priority: some for the middle, some for the
    // front.
    main->Priority = i % 10 == 0 ? (i % 20 == 0 ? 600 : 100 + i) : 0;
    objects.push_back(std::move(object));
  }
  return objects;
}

void BM_FormationGridRebuildAfterJoin(benchmark::State& state) {
  auto objects = MakeObjects(kMembers + 1);
  TXFormationGroup group;
  for (int i = 0; i < kMembers; ++i) group.AddGameObject(objects[size_t(i)].get());
  TXGameObjectsGrid& grid = group.GameObjectsGrid();
  grid.SetColumns(kCols);
  grid.RebuildIfChanged();
  TXGameObject* newcomer = objects.back().get();
  for (auto _ : state) {
    state.PauseTiming();
    group.RemoveGameObject(newcomer);
    grid.SetColumns(kCols);
    grid.RebuildIfChanged();
    state.ResumeTiming();
    group.AddGameObject(newcomer);
    grid.SetColumns(kCols);
    grid.RebuildIfChanged();
    benchmark::DoNotOptimize(grid.GetObject(0, 0));
  }
}
BENCHMARK(BM_FormationGridRebuildAfterJoin)->Unit(benchmark::kMicrosecond);

// The same slots filled in member order, edges inward in every row.
void BM_PlainSlotFill(benchmark::State& state) {
  auto objects = MakeObjects(kMembers + 1);
  const int rows = (kMembers + 1 + kCols - 1) / kCols;
  std::vector<TXGameObject*> map;
  std::vector<int> order;
  for (int l = 0, r = kCols - 1; l <= r; ++l, --r) {
    order.push_back(r);
    if (l < r) order.push_back(l);
  }
  for (auto _ : state) {
    map.assign(size_t(rows) * kCols, nullptr);
    size_t next = 0;
    for (int row = 0; row < rows && next < objects.size(); ++row)
      for (int c : order)
        if (next < objects.size()) map[size_t(row) * kCols + size_t(c)] = objects[next++].get();
    benchmark::DoNotOptimize(map.data());
  }
}
BENCHMARK(BM_PlainSlotFill)->Unit(benchmark::kMicrosecond);

}  // namespace
