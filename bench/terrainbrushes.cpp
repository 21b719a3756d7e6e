// Terrain brush strokes with their proxy rebuild on a 512 x 512 terrain
// with cliffs (an 8 x 8-cell plateau one level up every 32 cells, each
// with a cliff proxy round its edge under a space partition): a radius-16
// RaiseTerrain stroke (raising and lowering in turn, so the ground stays
// put) and a size-4 cliff-level PaintTerrain stroke (painting level 1 and
// level 0 in turn), at points spread over the map. Time per stroke; and
// the rebuild of every water proxy of a map under water.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "content/tiles/tiles.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

namespace bench_terrainbrushes {
namespace {

constexpr int32_t kSize = 512;

struct Fixture {
  std::unique_ptr<engine::TXSpacePartition> space = std::make_unique<engine::TXSpacePartition>();
  engine::TXCliffBlockSet cliffs;
  engine::TXTileBlock tile;
  engine::TXTerrainSet set;
  engine::TXTerrain terrain;
  std::vector<int32_t> xs, ys;

  Fixture() {
    space->SetGeometry(kSize, kSize, 16, 16);
    set.AddBlock(&tile, &cliffs);
    terrain.BindWorld(nullptr, space.get(), nullptr);
    terrain.SetTerrainSet(&set);
    terrain.SetSize(kSize, kSize);
    engine::TXTerrainData& data = *terrain.TerrainData();
    for (int32_t qx = 0; qx < 2 * kSize; ++qx)
      for (int32_t qz = 0; qz < 2 * kSize; ++qz) {
        if ((qx / 2) % 32 >= 8 || (qz / 2) % 32 >= 8 || qx % 64 == 0 || qz % 64 == 0) continue;
        engine::TXTerrainCliffCell cell = data.GetCliffCell(qx / 2, qz / 2);
        cell.Levels[size_t(engine::QuarterIndex(qx, qz))] = 1;
        data.SetCliffCell(qx / 2, qz / 2, cell);
      }
    terrain.UpdateTerrain();
    std::mt19937 random(4242);
    std::uniform_int_distribution<int32_t> coordinate(-kSize / 2 + 20, kSize / 2 - 20);
    for (int i = 0; i < 256; ++i) {
      xs.push_back(coordinate(random));
      ys.push_back(coordinate(random));
    }
  }
  ~Fixture() { terrain.BindWorld(nullptr, nullptr, nullptr); }
};

Fixture& World() {
  static Fixture fixture;
  return fixture;
}

void RaiseStroke(benchmark::State& state) {
  Fixture& f = World();
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ % f.xs.size();
    if ((i / f.xs.size()) % 2 == 0)
      f.terrain.RaiseTerrain(f.xs[k], f.ys[k], false, 16, 0.5f);
    else
      f.terrain.LowerTerrain(f.xs[k], f.ys[k], false, 16, 0.5f);
  }
  state.counters["proxies"] = double(f.space->GetChildCount());
}
BENCHMARK(RaiseStroke)->Unit(benchmark::kMicrosecond);

void CliffStroke(benchmark::State& state) {
  Fixture& f = World();
  engine::TXTerrainBrushParams brush;
  engine::InitTerrainBrushParams(brush);
  brush.CliffBrush = 0;
  brush.Size = 4;
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ % f.xs.size();
    const bool up = (i / f.xs.size()) % 2 == 0;
    brush.Level = up ? 1 : 0;
    brush.CliffApply = up ? 3 : 1;
    f.terrain.PaintTerrain(brush, true, float(f.xs[k]) + 0.25f, float(f.ys[k]) + 0.25f);
  }
  state.counters["proxies"] = double(f.space->GetChildCount());
}
BENCHMARK(CliffStroke)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Every cell of a 128 x 128 map under water: UpdateTerrain replaces all
// 16,384 water proxies (as after a map load and a season change). Each
// proxy appended to the partition marks the partition's transformation
// changed, which walks all its children: the time grows with the square
// of the proxies (65,536 take about 35 s).
void UpdateAllWater(benchmark::State& state) {
  auto space = std::make_unique<engine::TXSpacePartition>();
  space->SetGeometry(128, 128, 16, 16);
  engine::TXTerrain terrain;
  terrain.BindWorld(nullptr, space.get(), nullptr);
  terrain.SetSize(128, 128);
  engine::TXTerrainData& data = *terrain.TerrainData();
  for (int32_t row = 0; row < 128; ++row)
    for (int32_t col = 0; col < 128; ++col) {
      engine::TXTerrainCliffCell cell = data.GetCliffCell(row, col);
      cell.WaterType = 0;
      data.SetCliffCell(row, col, cell);
    }
  terrain.UpdateTerrain();
  for (auto _ : state) terrain.UpdateTerrain();
  state.counters["proxies"] = double(space->GetChildCount());
  terrain.BindWorld(nullptr, nullptr, nullptr);
}
BENCHMARK(UpdateAllWater)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

}  // namespace bench_terrainbrushes
