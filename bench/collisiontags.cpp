// The world grid's per-cell collision-tag queries over 1024 x 1024 cells:
// GetTileTag by the cell's tile block name and GetAngleTag by its slope,
// against the reference, a std::unordered_map keyed by the ASCII-folded
// block name (the fold done per cell, as the name arrives in any case).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/properties/collisiontags.h"

using namespace engine;

namespace {

constexpr int kCells = 1024 * 1024;

// The tile blocks of a season's terrain set, as the tile block library
// names them; the tag file writes them in its own case.
const std::vector<std::string> kBlocks = {"Grass",      "Rock",       "Mud",       "Path",      "Sand",
                                          "Snow",       "Deep Water", "Forest",    "Dry Grass", "Cobble",
                                          "Swamp Reed", "Lava Crust", "Ice Sheet", "Moss",      "Gravel"};

struct Grid {
  std::vector<uint8_t> block;  // index into kBlocks per cell
  std::vector<float> angle;    // slope in degrees per cell
};

const Grid& TheGrid() {
  static const Grid grid = [] {
    Grid g;
    g.block.resize(kCells);
    g.angle.resize(kCells);
    uint32_t key = 12345;
    for (int i = 0; i < kCells; ++i) {
      key = key * 64525u + 1013904223u;
      g.block[size_t(i)] = uint8_t((key >> 16) % kBlocks.size());
      g.angle[size_t(i)] = float((key >> 8) % 9000) / 100.0f;
    }
    return g;
  }();
  return grid;
}

void FillTileTags(TXTileCollisionTagCollection& tags) {
  const char* tagged[] = {"MUD", "deep water", "LAVA CRUST", "swamp reed", "Ice sheet"};
  int32_t tag = 2;
  for (const char* name : tagged) {
    TXTileCollisionTag* t = tags.Add();
    t->TileBlock = name;
    t->Tag = tag++;
  }
}

std::string Folded(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

void BM_GetTileTag(benchmark::State& state) {
  const Grid& grid = TheGrid();
  TXTileCollisionTagCollection tags;
  FillTileTags(tags);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < kCells; ++i) sum += tags.GetTileTag(kBlocks[grid.block[size_t(i)]]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_GetTileTag)->Unit(benchmark::kMillisecond);

void BM_TileTagUnorderedMapReference(benchmark::State& state) {
  const Grid& grid = TheGrid();
  TXTileCollisionTagCollection tags;
  FillTileTags(tags);
  std::unordered_map<std::string, int32_t> byName;
  for (int32_t i = 0; i < tags.Count(); ++i) {
    const auto* t = static_cast<const TXTileCollisionTag*>(tags.Items(i));
    byName.emplace(Folded(t->TileBlock), t->Tag);  // the first of equal names wins
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < kCells; ++i) {
      auto it = byName.find(Folded(kBlocks[grid.block[size_t(i)]]));
      sum += it == byName.end() ? 0 : it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_TileTagUnorderedMapReference)->Unit(benchmark::kMillisecond);

void BM_GetAngleTag(benchmark::State& state) {
  const Grid& grid = TheGrid();
  TXAngleCollisionTagCollection tags;
  const float ranges[][2] = {{0, 25}, {25, 40}, {40, 60}, {60, 90}};
  for (int i = 0; i < 4; ++i) {
    TXAngleCollisionTag* t = tags.Add();
    t->StartAngle = ranges[i][0];
    t->EndAngle = ranges[i][1];
    t->Tag = i;
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < kCells; ++i) sum += tags.GetAngleTag(grid.angle[size_t(i)]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_GetAngleTag)->Unit(benchmark::kMillisecond);

}  // namespace
