// The world cell grid: cell states derived from 512 x 512 and 1,024 x 1,024
// tile terrains through a real height field (slope tags, tile tags, the
// clean-up pass and the block flags; milliseconds per build), and one
// million random SetCellState calls against a plain array write loop of the
// same values.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "content/properties/collisiontags.h"
#include "content/tiles/tiles.h"
#include "objects/world/world.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/worldground.h"

namespace bench_world {
namespace {

using namespace engine;

// Rolling hills, cliff steps every few cells and four terrain types, with
// the sample's tags: slopes above 35 degrees and the third type blocked.
struct Ground {
  explicit Ground(int32_t size) {
    data.SetSize(size, size);
    uint32_t key = 12345;
    for (int32_t row = 0; row <= size; ++row)
      for (int32_t col = 0; col <= size; ++col)
        data.SetVertexHeight(row, col, 1.5f * std::sin(float(row) * 0.13f) * std::cos(float(col) * 0.07f));
    TXTerrainCliffCell step;
    step.Levels = {1, 1, 0, 0};
    for (int32_t row = 0; row < size; ++row)
      for (int32_t col = 0; col < size; ++col) {
        key = key * 64525u + 1013904223u;
        const uint8_t type = uint8_t((key >> 24) % 4);
        data.SetTileCell(row, col, {{type, type, type, uint8_t((type + 1) % 4)}, 0});
        if (row % 23 == 0 && col % 5 != 0) data.SetCliffCell(row, col, step);
      }
    field.SetTerrainData(&data);
    field.CreateSectors();
    for (const char* name : {"Grass", "Rock", "Mud", "Path"}) {
      auto block = std::make_unique<TXTileBlock>();
      block->TileBlockName = name;
      blocks.AddBlock(block);
    }
    TXTileCollisionTag* mud = tileTags.Add();
    mud->TileBlock = "Mud", mud->Tag = 4;
    TXAngleCollisionTag* walkable = angleTags.Add();
    walkable->StartAngle = 0, walkable->EndAngle = 35, walkable->Tag = 0;
    TXAngleCollisionTag* steep = angleTags.Add();
    steep->StartAngle = 35, steep->EndAngle = 90, steep->Tag = 2;
    ground = MakeWorldGround(field, &blocks, &tileTags, &angleTags);
  }
  TXTerrainData data;
  TXHeightField field;  // after the data: unhooks itself first
  TXTileBlockLibrary blocks;
  TXTileCollisionTagCollection tileTags;
  TXAngleCollisionTagCollection angleTags;
  TXWorldGround ground;
};

void BM_BuildStatesFromTerrain(benchmark::State& state) {
  const int32_t size = int32_t(state.range(0));
  Ground g(size);
  TXWorld world(2 * size, 2 * size);
  for (auto _ : state) {
    state.PauseTiming();
    world.ClearCellStates();
    state.ResumeTiming();
    world.BuildStatesFromTerrain(&g.ground);
    benchmark::DoNotOptimize(world.Cell(size, size).State);
  }
  state.counters["cells"] = double(4) * size * size;
}
BENCHMARK(BM_BuildStatesFromTerrain)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

// A million (row, col, state) writes over a 512 x 512 grid: mostly open
// ground, some blocked, some passable.
struct Writes {
  Writes() {
    uint32_t key = 99;
    for (auto& w : writes) {
      key = key * 64525u + 1013904223u;
      const uint32_t kind = (key >> 28) % 8;
      w = {int32_t((key >> 4) % kSide), int32_t((key >> 13) % kSide), kind < 5 ? 0 : kind < 7 ? 2 : 1};
    }
  }
  static constexpr int32_t kSide = 512;
  std::vector<std::array<int32_t, 3>> writes = std::vector<std::array<int32_t, 3>>(1000000);
};

void BM_SetCellState(benchmark::State& state) {
  static const Writes w;
  TXWorld world(Writes::kSide, Writes::kSide);
  for (auto _ : state)
    for (const auto& [row, col, s] : w.writes) world.SetCellState(row, col, s);
  benchmark::DoNotOptimize(world.Cell(1, 1).State);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.writes.size()));
}
BENCHMARK(BM_SetCellState)->Unit(benchmark::kMillisecond);

void BM_PlainArrayWrites(benchmark::State& state) {
  static const Writes w;
  std::vector<int32_t> cells(size_t(Writes::kSide) * Writes::kSide);
  for (auto _ : state) {
    for (const auto& [row, col, s] : w.writes) cells[size_t(row) * Writes::kSide + size_t(col)] = s;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(cells.data());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.writes.size()));
}
BENCHMARK(BM_PlainArrayWrites)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_world
