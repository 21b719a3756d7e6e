// Tile smoothing over the fine tile map of a 1024 x 1024 terrain (1025 x
// 1025 vertex tiles, random tiles of 16 blocks) with 8 chains, 5 passes:
//   smooth      TXTileSmoothList::Smooth, names matched through the terrain
//               set as the generator runs it
//   reference   the same passes with every tile's chain positions looked up
//               in a table made beforehand (the table is not timed): the
//               floor. Target: smooth within 2x of it.
//   build/default/bench/bench_mapgen --benchmark_filter=Smooth
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/maths/seededrandom.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "mapgen/tiles/tilesmoothing.h"
#include "terrain/grid/terrainsets.h"

using namespace engine;

namespace bench_tilesmoothing {
namespace {

constexpr int32_t kSize = 1024;
constexpr int32_t kPasses = 5;
constexpr int32_t kBlocks = 16;

struct Fixture {
  std::vector<std::unique_ptr<TXTileBlock>> blocks;
  TXTerrainSet set;
  TXSeasonSet seasons;
  TXTileSmoothList list;
  TXTileMap map;
  std::vector<std::vector<std::string>> chains;

  Fixture() {
    for (int32_t i = 0; i < kBlocks; ++i) {
      blocks.push_back(std::make_unique<TXTileBlock>());
      blocks.back()->TileBlockName = "Tile" + std::to_string(i);
      set.AddBlock(blocks.back().get(), nullptr);
    }
    seasons.SetTerrainSet(TXSeasonType::stSummer, &set);
    list.SetSeasonSet(&seasons);
    // Eight chains of three to six tiles, overlapping.
    for (int32_t c = 0; c < 8; ++c) {
      std::vector<std::string> names;
      for (int32_t k = 0; k < 3 + c % 4; ++k) names.push_back("Tile" + std::to_string((c * 3 + k * 5) % kBlocks));
      chains.push_back(names);
      list.AddChain(names);
    }
    map.Resize(kSize + 1, kSize + 1);
    int64_t key = 42;
    for (int32_t x = 0; x <= kSize; ++x)
      for (int32_t y = 0; y <= kSize; ++y) map.At(x, y) = uint8_t(RandomInt(key, kBlocks));
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_Smooth(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    TXTileMap map = f.map;
    state.ResumeTiming();
    f.list.Smooth(0, 0, kSize, kSize, map, kPasses);
    benchmark::DoNotOptimize(map.Cells().data());
  }
}
BENCHMARK(BM_Smooth)->Unit(benchmark::kMillisecond);

// The floor: the tiles' chain positions from a table, the nearest chain and
// its change worked out per comparison.
void BM_SmoothReference(benchmark::State& state) {
  Fixture& f = Shared();
  const size_t chains = f.chains.size();
  // position[t * chains + c]: the last entry of chain c naming tile t; -1.
  std::vector<int32_t> position(size_t(kBlocks) * chains, -1);
  std::vector<std::vector<int32_t>> entries(chains);
  for (size_t c = 0; c < chains; ++c)
    for (size_t k = 0; k < f.chains[c].size(); ++k) {
      const int32_t t = std::atoi(f.chains[c][k].c_str() + 4);
      position[size_t(t) * chains + c] = int32_t(k);
      entries[c].push_back(t);
    }
  auto step = [&](uint8_t& a, uint8_t& b) {
    if (a == b) return;
    int32_t best = -1, bestD = 0;
    for (size_t c = 0; c < chains; ++c) {
      const int32_t pA = position[size_t(a) * chains + c], pB = position[size_t(b) * chains + c];
      if (pA < 0 || pB < 0) continue;
      const int32_t d = std::abs(pA - pB);
      if (best < 0 || d < bestD) best = int32_t(c), bestD = d;
    }
    if (best < 0 || bestD <= 1) return;
    const int32_t pA = position[size_t(a) * chains + size_t(best)], pB = position[size_t(b) * chains + size_t(best)];
    if (pA > pB)
      a = uint8_t(entries[size_t(best)][size_t(pB + 1)]);
    else
      b = uint8_t(entries[size_t(best)][size_t(pA + 1)]);
  };
  for (auto _ : state) {
    state.PauseTiming();
    TXTileMap map = f.map;
    state.ResumeTiming();
    for (int32_t pass = 0; pass < kPasses; ++pass) {
      for (int32_t x = 0; x < kSize; ++x)
        for (int32_t y = 0; y <= kSize; ++y) step(map.At(x, y), map.At(x + 1, y));
      for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x <= kSize; ++x) step(map.At(x, y), map.At(x, y + 1));
    }
    benchmark::DoNotOptimize(map.Cells().data());
  }
}
BENCHMARK(BM_SmoothReference)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_tilesmoothing
