// Tile season translation of a ground stored under another season: 1024 x
// 1024 stored tile indices over a terrain set of 100 tiles. Per cell through
// the engine's translation (TXTileSeasonTranslation: for an index not seen
// before, the stored season's block, the tile season entry of its name, the
// entry's name for the current season and that name's slot in the current
// season's terrain set; a kept answer after that); against the same steps
// done for every possible index into a 256-entry table first and a table
// lookup per cell. Times in ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "content/tiles/tiles.h"
#include "content/tiles/tileseasons.h"

namespace bench_tileseasons {
namespace {

using namespace engine;

constexpr int kTiles = 100;
constexpr int kSide = 1024;

// A terrain set as the map loader reads it: one tile block per slot, the
// null block outside, slots found by exact block name.
struct TerrainSet {
  std::vector<TXTileBlock*> slots;
  TXTileBlock* nullBlock = nullptr;
  TXTileBlock* GetTileBlock(int32_t index) const {
    return index >= 0 && index < int32_t(slots.size()) ? slots[size_t(index)] : nullBlock;
  }
  int32_t IndexOfBlockName(const std::string& name) const {
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i]->TileBlockName == name) return int32_t(i);
    return -1;
  }
};

struct Fixture {
  TXTileBlockLibrary blocks;
  TXTileSeasonLibrary seasons;
  TerrainSet summer, winter;
  std::vector<uint8_t> stored;

  Fixture() {
    summer.nullBlock = winter.nullBlock = blocks.NULLTileBlock();
    char name[16];
    for (int i = 0; i < kTiles; ++i) {
      TXTileSeason* entry = seasons.Add();
      for (TerrainSet* set : {&summer, &winter}) {
        snprintf(name, sizeof name, "%s%03d", set == &summer ? "Summer" : "Winter", i);
        auto block = std::make_unique<TXTileBlock>();
        block->TileBlockName = name;
        set->slots.push_back(block.get());
        blocks.AddBlock(block);
      }
      entry->TexName = entry->Summer = entry->Autumn = entry->Spring = summer.slots.back()->TileBlockName;
      entry->Winter = winter.slots.back()->TileBlockName;
    }
    // Winter lists its tiles in another order than summer.
    std::vector<TXTileBlock*> shuffled;
    for (int i = 0; i < kTiles; ++i) shuffled.push_back(winter.slots[size_t((i * 37) % kTiles)]);
    winter.slots = shuffled;
    stored.resize(size_t(kSide) * kSide);
    uint32_t key = 12345;
    for (uint8_t& cell : stored) {
      key = key * 64525u + 1013904223u;
      cell = uint8_t((key >> 16) % kTiles);
    }
  }

  // The translation of one stored index; the index itself when a step
  // finds nothing.
  int32_t Translate(int32_t index) const {
    const TXTileBlock* block = summer.GetTileBlock(index);
    const TXTileSeason* entry = seasons.FindTileSeason(block->TileBlockName);
    if (!entry) return index;
    std::string name = entry->GetSeasonTexName(TXSeasonType::stWinter);
    if (name.empty()) return index;
    int32_t slot = winter.IndexOfBlockName(name);
    return slot < 0 ? index : slot;
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_TranslatePerCell(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<uint8_t> cells;
  auto make = [&f] {
    return TXTileSeasonTranslation(
        f.seasons, TXSeasonType::stWinter, [&f](uint8_t index) { return &f.summer.GetTileBlock(index)->TileBlockName; },
        [&f](const std::string& name) { return f.winter.IndexOfBlockName(name); });
  };
  TXTileSeasonTranslation check = make();
  for (int i = 0; i < 256; ++i)
    if (check.Translate(uint8_t(i)) != uint8_t(f.Translate(i))) state.SkipWithError("translations differ");
  for (auto _ : state) {
    TXTileSeasonTranslation translation = make();
    cells = f.stored;
    for (uint8_t& cell : cells) cell = translation.Translate(cell);
    benchmark::DoNotOptimize(cells.data());
  }
  state.counters["cells"] = double(cells.size());
}
BENCHMARK(BM_TranslatePerCell)->Unit(benchmark::kMillisecond);

void BM_TranslateThroughTable(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<uint8_t> cells;
  for (auto _ : state) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(f.Translate(i));
    cells = f.stored;
    for (uint8_t& cell : cells) cell = table[cell];
    benchmark::DoNotOptimize(cells.data());
  }
  state.counters["cells"] = double(cells.size());
}
BENCHMARK(BM_TranslateThroughTable)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_tileseasons
