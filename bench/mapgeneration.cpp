// Heights of a generated map, from sizes to the terrain's vertices, on
// three requests: 256 x 256 without a ring, 256 + a 64-wide ring and
// 512 + a 64-wide ring (three local kinds, 5 coarse cells a side):
//   heights      SetupSizes, the cell kinds and every height stage, then
//                the heights written into the terrain and its patches;
//                each stage's time is a counter (milliseconds), and so is
//                the process's peak memory (MB)
//   reference    a textbook diamond-square over the same (Size + 1)^2 grid
//                with the same key: the floor.
// Targets: heights within 6x of the reference; 512 + 64 under 1.5 s and
// under 400 MB peak memory (so is the whole generation: BM_WholeGeneration).
// Pattern placement: see BM_PatternPlacement.
// Castle stages: see BM_CastleStages.
//   build/default/bench/bench_mapgen --benchmark_filter='Heights|Whole|Pattern|Stages|Constructor'
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/maths/seededrandom.h"
#include "castleringscheme.h"
#include "mapgen/castles/castles.h"
#include "mapgen/castles/wallconstructor.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/patterns/patterns.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "sampleproject.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

using namespace engine;

namespace bench_mapgeneration {
namespace {

struct Request {
  int32_t side, ring;
};
constexpr Request kRequests[] = {{256, 0}, {256, 64}, {512, 64}};

struct Setup {
  TXHorizonRender horizon;
  TXTerrain terrain;
  TXMapGenerator generator;

  explicit Setup(const Request& r) {
    terrain.BindWorld(nullptr, nullptr, &horizon.Borders());
    terrain.SetSize(r.side, r.side);
    if (r.ring > 0) {
      horizon.Borders().SetEnabled(true);
      horizon.Borders().SetGeometry(float(r.ring), 16);
    } else {
      horizon.Borders().Disable();
    }
    TXMapGenerator& g = generator;
    g.TargetTerrain = &terrain;
    const struct {
      const char* name;
      float density, hills, minHeight, maxHeight;
      int32_t passes;
    } kinds[] = {{"Plains", 0.0004f, 4, 0, 2, 6}, {"Hills", 0.0008f, 12, 1, 6, 4}, {"Crags", 0.0015f, 24, 2, 10, 3}};
    TXClimaticZoneItem* zone = g.ClimaticZonesCollection.Add();
    TXTerrainLocalPreset* preset = zone->TerrainLocalPresetList.Add();
    for (const auto& k : kinds) {
      TXTerrainLocalParamsItem* item = g.TerrainParamsCollection.Add();
      item->Name = k.name;
      item->HillPointsDensity = k.density, item->MaxHillsHeight = k.hills;
      item->MinHeight = k.minHeight, item->MaxHeight = k.maxHeight, item->SmoothPasses = k.passes;
      item->CriticalPointsDist = 4;
      auto entry = std::make_unique<TXTerrainLocalParams>();
      entry->ItemName = k.name, entry->Item = item, entry->MapFrequency = 1, entry->BorderFrequency = 1;
      preset->Params.push_back(std::move(entry));
    }
    g.ClimaticZonesCollection.SetCurrentIndex(0);
    g.GlobalParams.SetCellsResolution(5);
  }
};

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_Heights(benchmark::State& state) {
  Setup setup(kRequests[state.range(0)]);
  TXMapGenerator& g = setup.generator;
  using Clock = std::chrono::steady_clock;
  std::vector<std::pair<const char*, double>> stages;
  auto timed = [&](const char* name, auto&& run) {
    const auto start = Clock::now();
    run();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    for (auto& s : stages)
      if (s.first == name) return void(s.second += ms);
    stages.emplace_back(name, ms);
  };
  for (auto _ : state) {
    g.RandKey = 777;
    timed("sizes", [&] {
      g.SetupSizes();
      g.InitCellTypes();
    });
    timed("cells", [&] { g.AssignCellTerrainTypes(); });
    timed("fractal", [&] { g.BuildFractalMap(); });
    timed("hillpoints", [&] { g.BuildHillPoints(); });
    timed("hillmap", [&] { g.BuildHillMap(); });
    timed("normalise", [&] {
      g.NormalizeFractalMap();
      g.NormalizeHillMap();
    });
    timed("mix", [&] {
      g.MixHeights();
      g.CopyHeights();
    });
    timed("offsets", [&] { g.BuildOffsets(); });
    timed("displace", [&] { g.DisplaceHeights(); });
    timed("relax", [&] { g.RelaxSlopes(); });
    timed("slopes", [&] {
      g.FindMinHeight();
      g.BuildSlopeMap();
    });
    timed("write", [&] { g.WriteHeights(); });
    benchmark::DoNotOptimize(g.MinHeightOnMap);
  }
  for (const auto& [name, ms] : stages) state.counters[name] = ms / double(state.iterations());
  state.counters["peakMB"] = PeakMegabytes();
}
BENCHMARK(BM_Heights)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A whole generation through the sample project, as a game asks for one:
// the "Temperate" zone's "Mixed" preset on 512 x 512 cells with the border
// ring (5 coarse cells a side), every stage from the players and the
// heights to the patterns, the castle and the tile smoothing. The project
// makes the ring as wide as the map (512, the "ring" counter), wider than
// the heights' 64 above. Targets: under 1.5 s and 400 MB peak memory (the
// process's, which holds the sample project too).
void BM_WholeGeneration(benchmark::State& state) {
  bench::TSampleProject sample{"bench_wholegeneration", 64};
  TXProject& project = *sample.project;
  auto* terrain = dynamic_cast<TXTerrain*>(project.Terrain());
  for (auto _ : state)
    project.GenerateMap("", "Temperate", "Mixed", 512, 512, 5, 20261218, project.Map().SeasonSet, 0, "", "", "", "", "",
                        "", "", "", "", "", true, "");
  state.counters["side"] = terrain ? double(terrain->Width()) : 0;
  state.counters["ring"] = terrain && terrain->Borders ? double(terrain->Borders->Width()) : 0;
  state.counters["peakMB"] = PeakMegabytes();
}
BENCHMARK(BM_WholeGeneration)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor: diamond-square over the same grid, one draw a point.
void BM_HeightsReference(benchmark::State& state) {
  Setup setup(kRequests[state.range(0)]);
  setup.generator.SetupSizes();
  const int32_t s = setup.generator.GlobalParams.Size, n = s + 1;
  std::vector<float> grid(size_t(n) * size_t(n));
  auto at = [&](int32_t x, int32_t z) -> float& { return grid[size_t(x) * size_t(n) + size_t(z)]; };
  for (auto _ : state) {
    int64_t key = 777;
    float range = 5;
    at(0, 0) = RandomSpread(key, range), at(0, s) = RandomSpread(key, range);
    at(s, 0) = RandomSpread(key, range), at(s, s) = RandomSpread(key, range);
    for (int32_t step = s; step > 1; step /= 2, range *= 0.7f) {
      const int32_t half = step / 2;
      for (int32_t x = half; x < s; x += step)
        for (int32_t z = half; z < s; z += step)
          at(x, z) =
              (at(x - half, z - half) + at(x + half, z - half) + at(x - half, z + half) + at(x + half, z + half)) / 4 +
              RandomSpread(key, range);
      for (int32_t x = 0; x <= s; x += half)
        for (int32_t z = (x / half) % 2 ? 0 : half; z <= s; z += step) {
          float sum = 0;
          int32_t k = 0;
          if (x >= half) sum += at(x - half, z), ++k;
          if (x + half <= s) sum += at(x + half, z), ++k;
          if (z >= half) sum += at(x, z - half), ++k;
          if (z + half <= s) sum += at(x, z + half), ++k;
          at(x, z) = sum / float(k) + RandomSpread(key, range);
        }
    }
    benchmark::DoNotOptimize(grid.data());
  }
}
BENCHMARK(BM_HeightsReference)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Pattern placement on 512 + a 64-wide ring over flat ground: ten covers
// (3 x 3 .. 11 x 11 cells, every other one NoIntersect) of up to 20 copies
// each on the map, about 200 in all; copies stamp nowhere. Against the
// floor: the same number of copies of each cover put at the first free
// unturned footprint a plain scan of the masks finds.
// Targets: placement within 2x of the scan, under 300 ms.
struct PlacementSetup {
  TXHorizonRender horizon;
  TXTerrain terrain;
  TXMapGenerator generator;
  TXPatternCollection patterns;

  PlacementSetup() {
    terrain.BindWorld(nullptr, nullptr, &horizon.Borders());
    terrain.SetSize(512, 512);
    horizon.Borders().SetEnabled(true);
    horizon.Borders().SetGeometry(64, 16);
    TXMapGenerator& g = generator;
    g.TargetTerrain = &terrain;
    g.TargetPatterns = &patterns;
    g.TerrainParamsCollection.Add()->Name = "Plains";
    g.GlobalParams.SetCellsResolution(5);
    g.GlobalParams.DefaultMapSize = 512;
    g.SetupSizes();
    g.InitCellTypes();
    TXClimaticZoneItem* zone = g.ClimaticZonesCollection.Add();
    for (int32_t i = 0; i < 10; ++i) {
      TXPattern* p = patterns.AddPattern();
      p->Name = "Bench" + std::to_string(i);
      p->Width = p->Height = 3 + 2 * (i % 5);
      p->StandMask.assign(size_t(p->Width) * size_t(p->Height), 0);
      zone->PatternCovers.push_back(std::make_unique<TXPatternCover>());
      TXPatternCover& c = *zone->PatternCovers.back();
      c.Pattern = p, c.PatternName = p->Name;
      c.MinHeight = -1, c.MaxHeight = 1, c.Frequency = 1, c.MaxMapCount = 20;
      c.NoIntersect = i % 2 == 1;
    }
    g.ClimaticZonesCollection.SetCurrentIndex(0);
  }
  void Clear() {
    generator.IntersectMask.Resize(generator.IntersectMask.SizeX(), generator.IntersectMask.SizeY());
    generator.OccupancyMask.Resize(generator.OccupancyMask.SizeX(), generator.OccupancyMask.SizeY());
  }
};

void BM_PatternPlacement(benchmark::State& state) {
  PlacementSetup setup;
  TXMapGenerator& g = setup.generator;
  for (auto _ : state) {
    // The masks span the whole (3 Size + 3)^2 grid: clearing them is the
    // run's set-up, not placement.
    state.PauseTiming();
    setup.Clear();
    state.ResumeTiming();
    g.RandKey = 4711;
    g.PlacePatterns();
    benchmark::DoNotOptimize(g.MPatternCount);
  }
  state.counters["copies"] = double(g.MPatternCount + g.BPatternCount);
}
BENCHMARK(BM_PatternPlacement)->Unit(benchmark::kMillisecond);

// The floor: each copy the generator placed, at the first free unturned
// footprint of a row-by-row scan of the masks.
void BM_PatternScan(benchmark::State& state) {
  PlacementSetup setup;
  TXMapGenerator& g = setup.generator;
  g.RandKey = 4711;
  g.PlacePatterns();
  std::vector<int32_t> copies(10, 0);
  for (const auto& placed : g.Placements) ++copies[size_t(placed.Cover)];
  const auto& covers = g.ClimaticZonesCollection.CurrentZone()->PatternCovers;
  const int32_t fw = g.FinalWidth, fh = g.FinalHeight;
  std::vector<uint8_t> occupied(size_t(fw) * size_t(fh)), apart(size_t(fw) * size_t(fh));
  for (auto _ : state) {
    std::fill(occupied.begin(), occupied.end(), 0);
    std::fill(apart.begin(), apart.end(), 0);
    for (size_t k = 0; k < covers.size(); ++k) {
      const TXPatternCover& c = *covers[k];
      const int32_t hw = c.Pattern->Width / 2, hh = c.Pattern->Height / 2;
      const std::vector<uint8_t>& mask = c.NoIntersect ? occupied : apart;
      auto free = [&](int32_t x, int32_t z) {
        for (int32_t dx = -hw; dx <= hw; ++dx)
          for (int32_t dz = -hh; dz <= hh; ++dz)
            if (mask[size_t(x + dx) * size_t(fh) + size_t(z + dz)]) return false;
        return true;
      };
      for (int32_t n = 0; n < copies[k]; ++n) {
        bool placed = false;
        for (int32_t x = hw; x < fw - hw && !placed; ++x)
          for (int32_t z = hh; z < fh - hh && !placed; ++z)
            if (free(x, z)) {
              for (int32_t dx = -hw; dx <= hw; ++dx)
                for (int32_t dz = -hh; dz <= hh; ++dz) {
                  occupied[size_t(x + dx) * size_t(fh) + size_t(z + dz)] = 1;
                  if (c.NoIntersect) apart[size_t(x + dx) * size_t(fh) + size_t(z + dz)] = 1;
                }
              placed = true;
            }
      }
    }
    benchmark::DoNotOptimize(occupied.data());
  }
  state.counters["copies"] = double(g.Placements.size());
}
BENCHMARK(BM_PatternScan)->Unit(benchmark::kMillisecond);

// The castle stages of a generation in the sample project on a 256 x 256
// map: a scheme of 24 towers on a ring (320 pixels, scale 0.75: a ring of
// about 100 units) joined by walls, eight road points on a road ring and a
// donjon, with the sample's Keep: tower placement, heights and scheme
// terrain, marks, castle patterns, walls, roads and the castle smoothing
// (one iteration one castle, the ground, masks and objects reset outside
// the clock), against the wall constructor placing the same towers and
// walls alone. Targets: within 3x of the reference, under 150 ms.
struct CastleSetup {
  bench::TSampleProject sample{"bench_mapgeneration", 256};
  std::unique_ptr<TXProject>& project = sample.project;
  TXMapGenerator* g = nullptr;
  TXWallConstructor* constructor = nullptr;
  TXSchemePicture picture;
  // The castle the stages built: its towers' places and blocks, the wall
  // links and the wall block.
  std::vector<TVec3f> towers;
  std::vector<TXMainWallBlockItem*> towerTypes;
  std::vector<std::pair<int32_t, int32_t>> links;
  TXMainWallBlockItem* wallType = nullptr;
  TXBlockVariationItem* wallLook = nullptr;

  CastleSetup() {
    g = dynamic_cast<TXMapGenerator*>(&project->MapGen());
    constructor = dynamic_cast<TXWallConstructor*>(&project->WallConstructor());
    g->SetCastleTypeName("Keep");
    g->CastleGenerator().LoadFromFile(g->GlobalParams.CastlesFileName);
    g->SetupSizes();
    g->PreparePlayers();
    bench::DrawRingScheme(picture, 320, 24, 130, 150,
                          {SchemeColor(200, 0, 0), SchemeColor(100, 0, 1), SchemeColor(0, 128, 0),
                           SchemeColor(0, 0, 200), SchemeColor(90, 60, 30)});
    Reset();
    g->AddCastles();
    TXCastleGenerator& castles = g->CastleGenerator();
    const int32_t n = castles.SchemeTowers.Count();
    for (int32_t i = 0; i < n; ++i) {
      const TXMainWallBlockItem* placed = constructor->CurrentCastle->MainWallBlocks().GetBlock(i);
      towers.push_back(placed->Position);
      towerTypes.push_back(constructor->CastleTypes.FindMainBlock(placed->Name));
      for (int32_t j = i + 1; j < n; ++j)
        if (castles.SchemeTowers.GetItem(i)->ConnectedTowers.IndexOf(castles.SchemeTowers.GetItem(j)) >= 0)
          links.emplace_back(i, j);
    }
    wallType = castles.WallScheme.CastleBlock;
    wallLook = castles.WallScheme.VariationItem;
  }
  void Reset() {
    constructor->ClearCastles();
    for (TXPlayer* player : {g->CastlePlayer, g->CastlePatternsPlayer})
      if (player) player->FreeAllGameObjects();
    project->Map().DecalManager().ClearDecals();
    TXTerrainData& data = *dynamic_cast<TXTerrain*>(project->Terrain())->TerrainData();
    for (int32_t r = 0; r <= data.Rows(); ++r)
      for (int32_t c = 0; c <= data.Cols(); ++c) data.SetVertexHeight(r, c, 0);
    g->Reset();
    // The recognition's results name the blocks of the castle just freed.
    TXCastleGenerator& castles = g->CastleGenerator();
    castles.Reset();
    castles.CurrentCastleTypeName = "Keep";
    castles.SelectCastleType();
    castles.BitMap = picture;
    g->RandKey = 31337;
  }
};

CastleSetup& SharedCastle() {
  static CastleSetup setup;
  return setup;
}

void BM_CastleStages(benchmark::State& state) {
  CastleSetup& s = SharedCastle();
  int64_t blocks = 0;
  double castleMs = 0, smoothingMs = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    state.PauseTiming();
    s.Reset();
    state.ResumeTiming();
    const auto start = Clock::now();
    s.g->AddCastles();
    const auto built = Clock::now();
    s.g->SmoothCastleTerrain();
    castleMs += std::chrono::duration<double, std::milli>(built - start).count();
    smoothingMs += std::chrono::duration<double, std::milli>(Clock::now() - built).count();
    blocks = s.constructor->CurrentCastle->MainWallBlocks().Count();
  }
  state.counters["blocks"] = double(blocks);
  state.counters["castle_ms"] = benchmark::Counter(castleMs, benchmark::Counter::kAvgIterations);
  state.counters["smoothing_ms"] = benchmark::Counter(smoothingMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CastleStages)->Unit(benchmark::kMillisecond);

void BM_CastleConstructorAlone(benchmark::State& state) {
  CastleSetup& s = SharedCastle();
  int64_t blocks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.Reset();
    state.ResumeTiming();
    s.constructor->AddCastle("Keep")->PlayerName = "castle";
    std::vector<TXMainWallBlockItem*> placed;
    for (size_t i = 0; i < s.towers.size(); ++i) {
      s.constructor->DefaultTowerType = s.towerTypes[i];
      s.constructor->ResetTowers();
      placed.push_back(s.constructor->PlaceBlock(s.towers[i].x, s.towers[i].z));
    }
    s.constructor->DefaultWallType = s.wallType;
    for (const auto& [i, j] : s.links) {
      s.constructor->CurrentTowerPosition = placed[size_t(i)]->Position;
      s.constructor->FillWall(placed[size_t(i)], placed[size_t(j)], s.wallType);
      s.constructor->SetRunVariation(s.constructor->CurrentCastle->LastBlock(), s.wallLook);
    }
    blocks = s.constructor->CurrentCastle->MainWallBlocks().Count();
  }
  state.counters["blocks"] = double(blocks);
}
BENCHMARK(BM_CastleConstructorAlone)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_mapgeneration
