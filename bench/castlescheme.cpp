// Recognition of a 512 x 512 castle scheme: 24 tower blobs on a ring
// joined by wall lines, a road ring of eight road points and a donjon,
// against the floor of any recognition: a plain breadth-first fill of the
// same blobs over a std::vector grid (the scan for blob colours included).
// One iteration recognises a fresh copy of the picture.
// Targets: within 2x of the reference, under 30 ms a scheme.
//   build/default/bench/bench_mapgen --benchmark_filter='Fill|Scheme'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "castleringscheme.h"
#include "mapgen/castles/castles.h"
#include "mapgen/generator/castlegenerator.h"

using namespace engine;

namespace {

constexpr int32_t kSide = 512;
constexpr int32_t kTowers = 24;
constexpr int32_t kTower = 0x0000C8, kWall = 0x010064, kDonjon = 0x008000;
constexpr int32_t kRoadPoint = 0xC80000, kRoad = 0x1E3C5A, kFill = 0x010101;

struct Scheme {
  TXCastleCollection types;
  TXSchemePicture picture;
  TXCastleGenerator generator;
  TXCastleScheme scheme;
  int64_t key = 1;

  Scheme() {
    TXCastleItem* keep = types.AddCastle();
    keep->Name = "Keep";
    for (auto [name, type] : {std::pair{"Tower", TXBlockType::btTower}, std::pair{"Wall", TXBlockType::btWall}}) {
      TXMainWallBlockItem* block = keep->MainWallBlocks().AddBlock();
      block->Name = name;
      block->BlockType = type;
      block->BlockVariations.Add()->Name = "Plain";
    }
    TXCastleGenerator& g = generator;
    g.CastleTypeBlocks = &types;
    g.Key = &key;
    g.FillColor = kFill;
    g.RoadPointsColor = kRoadPoint;
    g.RoadConnectionsColor = kRoad;
    g.WallPercent = 80;
    g.SchemeScale = 0.5f;
    TXCastleTypeItem* type = g.CastleTypes.Add();
    type->CastleColorMap = g.CastleColorMaps.Add();
    type->DonjonColorMap = g.DonjonColorMaps.Add();
    for (auto [color, name] : {std::pair{kTower, "Tower"}, std::pair{kWall, "Wall"}}) {
      TXCastleBlockSet& set =
          *type->CastleColorMap->CastleBlockSetList.Sets.emplace_back(std::make_unique<TXCastleBlockSet>());
      set.Red = SchemeRed(color), set.Green = SchemeGreen(color), set.Blue = SchemeBlue(color);
      TXCastleBlock& b = *set.Blocks.emplace_back(std::make_unique<TXCastleBlock>());
      b.CastleName = "Keep";
      b.BlockName = name;
      b.MainBlock = keep->FindBlock(name);
      b.Variations.emplace_back(std::make_unique<TXVariationItem>())->VariationItem =
          b.MainBlock->BlockVariations.GetVariation(0);
    }
    TXDonjonColor& hall = *type->DonjonColorMap->DonjonColorList.emplace_back(std::make_unique<TXDonjonColor>());
    hall.Green = 128;
    g.CurrentCastleType = type;
    g.CurrentCastleScheme = &scheme;

    bench::DrawRingScheme(picture, kSide, kTowers, 180, 240, {kTower, kWall, kDonjon, kRoadPoint, kRoad});
  }
};

void BM_RecognizeScheme(benchmark::State& state) {
  Scheme s;
  for (auto _ : state) {
    state.PauseTiming();
    s.generator.Reset();
    s.generator.CurrentCastleType = s.generator.CastleTypes.Get(0);
    s.generator.CurrentCastleScheme = &s.scheme;
    s.generator.BitMap = s.picture;
    state.ResumeTiming();
    s.generator.RecognizeScheme();
    benchmark::DoNotOptimize(s.generator.SchemeTowers.Count());
  }
  state.counters["towers"] = s.generator.SchemeTowers.Count();
  state.counters["roadPoints"] = s.generator.RoadPoints.Count();
}
BENCHMARK(BM_RecognizeScheme)->Unit(benchmark::kMillisecond);

// Every blob of a tower, donjon or road-point colour filled breadth-first
// from its first pixel in column order.
void BM_PlainBreadthFirstFill(benchmark::State& state) {
  Scheme s;
  int32_t blobs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int32_t> grid = s.picture.Colors;
    state.ResumeTiming();
    blobs = 0;
    std::deque<std::pair<int32_t, int32_t>> queue;
    for (int32_t x = 0; x < kSide; ++x)
      for (int32_t y = 0; y < kSide; ++y) {
        const int32_t c = grid[size_t(y) * kSide + size_t(x)];
        if (c != kTower && c != kDonjon && c != kRoadPoint) continue;
        ++blobs;
        grid[size_t(y) * kSide + size_t(x)] = kFill;
        queue.emplace_back(x, y);
        while (!queue.empty()) {
          auto [px, py] = queue.front();
          queue.pop_front();
          const int32_t next[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
          for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= kSide || n[1] >= kSide) continue;
            int32_t& cell = grid[size_t(n[1]) * kSide + size_t(n[0])];
            if (cell != c) continue;
            cell = kFill;
            queue.emplace_back(n[0], n[1]);
          }
        }
      }
    benchmark::DoNotOptimize(blobs);
  }
  state.counters["blobs"] = blobs;
}
BENCHMARK(BM_PlainBreadthFirstFill)->Unit(benchmark::kMillisecond);

}  // namespace
