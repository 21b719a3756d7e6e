// Pattern stamping on a 512 x 512 terrain with a 1024 x 1024 world grid:
//   stamp       a 32 x 32 cell pattern with heights, tiles, collision
//               values, cell records and edge smoothing stamped at the four
//               quarter turns (time per stamp)
//   reference   a plain loop that copies the same heights and tile cells
//               into the terrain data (the floor). Targets: stamp within 4x
//               of it, under 2 ms a stamp.
//   build/default/bench/bench_mapgen --benchmark_filter=Stamp
#include <benchmark/benchmark.h>

#include <numbers>

#include "base/maths/seededrandom.h"
#include "mapgen/patterns/patterns.h"
#include "objects/world/world.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

using namespace engine;

namespace {

constexpr int32_t kMap = 512, kCells = 32;

struct Fixture {
  TXTerrain terrain;
  TXWorld world{2 * kMap, 2 * kMap};
  TXPatternCollection collection;
  TXPattern* pattern = nullptr;

  Fixture() {
    terrain.SetSize(kMap, kMap);
    collection.Target = {&terrain, &world, nullptr, nullptr, nullptr, nullptr};
    pattern = collection.AddPattern();
    TXPattern& p = *pattern;
    p.Name = "Bench";
    p.Width = p.Height = kCells;
    int64_t key = 9;
    for (int32_t i = 0; i < kCells * kCells; ++i) {
      p.StandMask.push_back(0);
      TXTerrainCell cell;
      for (uint8_t& t : cell.Types) t = uint8_t(RandomInt(key, 4));
      p.TileCells.push_back(cell);
      p.CollisionValues.push_back({RandomInt(key, 3), 0, RandomInt(key, 3), 0});
      p.CellRecords.push_back(TXTerrainCliffCell{});
    }
    for (int32_t i = 0; i < (kCells + 1) * (kCells + 1); ++i) p.VertexHeights.push_back(RandomSpread(key, 2));
    p.HasCellRecords = true;
    p.ChangeSeason = false;
    p.HeightFieldSmooth = true;
    p.HeightFieldSmoothRadius = 3;
    p.HeightFieldSmoothFactor = 1;
    p.HeightFieldSmoothOffset = 1;
    p.LoadGrid();  // no file: keeps the grid above
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_Stamp(benchmark::State& state) {
  Fixture& f = Shared();
  int32_t n = 0;
  for (auto _ : state) {
    const float angle = float(n % 4) * float(std::numbers::pi / 2);
    f.pattern->Stand(nullptr, false, float(n % 7) * 10 - 30, float(n % 5) * 10 - 20, angle);
    ++n;
  }
}
BENCHMARK(BM_Stamp)->Unit(benchmark::kMicrosecond);

void BM_StampReference(benchmark::State& state) {
  Fixture& f = Shared();
  TXTerrainData& data = *f.terrain.TerrainData();
  const TXPattern& p = *f.pattern;
  int32_t n = 0;
  for (auto _ : state) {
    const int32_t r0 = 200 + n % 7, c0 = 200 + n % 5;
    for (int32_t r = 0; r <= kCells; ++r)
      for (int32_t c = 0; c <= kCells; ++c)
        data.SetVertexHeight(r0 + r, c0 + c, p.VertexHeights[size_t(r * (kCells + 1) + c)]);
    for (int32_t r = 0; r < kCells; ++r)
      for (int32_t c = 0; c < kCells; ++c) data.SetTileCell(r0 + r, c0 + c, p.TileCells[size_t(r * kCells + c)]);
    ++n;
  }
}
BENCHMARK(BM_StampReference)->Unit(benchmark::kMicrosecond);

}  // namespace
