// The map generator's files: a map cover of 8 zones with 20 pattern covers
// each (and their tile zones and presets) and a local parameter file of 16
// kinds, loaded and resolved against a season set and a pattern collection,
// against parsing the same two documents with TKRTParserEx alone.
// Target: within 1.5x of the parser alone.
//   build/default/bench/bench_mapgen --benchmark_filter='Load|Parser'
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "mapgen/generator/climaticzones.h"
#include "mapgen/generator/generatorparams.h"
#include "mapgen/patterns/patterns.h"
#include "terrain/grid/terrainsets.h"

using namespace engine;

namespace {

// The pool from which SeasonTiles takes names and Setup makes blocks, so each tile name in the
// cover document has a block of the same name. The modulus 6 in SeasonTiles is the length of this
// list and must change with it.
const char* const kTiles[] = {"Grass", "Rock", "Mud", "Path", "Sand", "Snow"};

// Sixteen entries that differ only in name, Kind0 to Kind15. CoverDocument refers to them by these
// names, so the count here must match its modulus of 16.
std::string LocalDocument() {
  std::string t = "section.begin\n LocalTerrainParams : struct.begin\n";
  for (int k = 0; k < 16; ++k)
    t += "  [*] : struct.begin\n   Name = Kind" + std::to_string(k) +
         "\n   HillPointsDensity = 0.0008\n   MaxHillsHeight = 12\n   HillsHeightFactor = 1\n"
         "   GlobalMixFactor = 0.3\n   LocalMixFactor = 0.7\n   OffsetRadius = 16\n   SmoothLevel = 0.008\n"
         "   SmoothPasses = 4\n   SmoothFactor = 0.9\n   MinHeight = 0\n   MaxHeight = 8\n"
         "   CriticalPointsDist = 3\n  struct.end\n";
  return t + " struct.end\nsection.end\n";
}

// One tile name for each season, taken from kTiles in turn from base and wrapping at the end: base
// 5 gives Snow, Grass, Rock, Mud.
std::string SeasonTiles(int base) {
  std::string t;
  const char* seasons[] = {"Summer", "Autumn", "Winter", "Spring"};
  for (int s = 0; s < 4; ++s) t += std::string("     ") + seasons[s] + "TileName = " + kTiles[(base + s) % 6] + "\n";
  return t;
}

// Each struct.begin is closed by hand, often by a later append, so a changed level needs its
// struct.end changed too.
std::string CoverDocument() {
  std::string t = "section.begin\n ClimaticZones : struct.begin\n";
  for (int z = 0; z < 8; ++z) {
    t += "  [*] : struct.begin\n   Name = Zone" + std::to_string(z) + "\n   HeightTileZones : struct.begin\n";
    // Three height bands that meet at their edges: 0 to 4, 4 to 8 and 8 to 12.
    for (int h = 0; h < 3; ++h) {
      t += "    [*] : struct.begin\n     MinHeight = " + std::to_string(h * 4) +
           "\n     MaxHeight = " + std::to_string(h * 4 + 4) + "\n     Tiles : struct.begin\n";
      // The sum shifts the tiles from one entry to the next. Zone 7, band 2, entry 1 has base 10
      // and so starts at Sand.
      for (int c = 0; c < 2; ++c)
        t += "      [*] : struct.begin\n     Frequency = 1\n" + SeasonTiles(z + h + c) + "      struct.end\n";
      t += "     struct.end\n    struct.end\n";
    }
    t += "   struct.end\n   AngleTileZones : struct.begin\n    [*] : struct.begin\n     MinAngle = 30\n"
         "     MaxAngle = 90\n     Probability = 0.5\n" +
         SeasonTiles(z) + "    struct.end\n   struct.end\n   PatternCovers : struct.begin\n";
    // Names repeat within a zone: covers 12 to 19 use Pattern0 to Pattern7 again, and covers 16 to
    // 19 use Kind0 to Kind3 again. The modulus 12 matches the patterns made in Setup.
    for (int c = 0; c < 20; ++c)
      t += "    [*] : struct.begin\n     Name = Cover" + std::to_string(c) + "\n     PatternName = Pattern" +
           std::to_string(c % 12) +
           "\n     Frequency = 2\n     MinHeight = 0\n     MaxHeight = 9\n     MaxAngle = 30\n     OnMap = True\n"
           "     OnBorder = True\n     MaxCount = 5\n     Pattern Local Zones : struct.begin\n"
           "      [*] : struct.begin\n       LocalItemName = Kind" +
           std::to_string(c % 16) + "\n       Frequency = 3\n      struct.end\n     struct.end\n    struct.end\n";
    t += "   struct.end\n   LocalPresets : struct.begin\n";
    // Four kinds in a row for each preset: Kind0 to Kind3, Kind4 to Kind7, Kind8 to Kind11.
    for (int p = 0; p < 3; ++p) {
      t += "    [*] : struct.begin\n     Name = Preset" + std::to_string(p) + "\n     LocalParams : struct.begin\n";
      for (int e = 0; e < 4; ++e)
        t += "      [*] : struct.begin\n       ItemName = Kind" + std::to_string((p * 4 + e) % 16) +
             "\n       MapFrequency = 1\n       OnMap = True\n      struct.end\n";
      t += "     struct.end\n    struct.end\n";
    }
    t += "   struct.end\n  struct.end\n";
  }
  return t + " struct.end\nsection.end\n";
}

// Writing leaves the position at the end of the text, so the stream is rewound for the load that
// follows.
void Fill(TMemoryStream& stream, const std::string& text) {
  stream.Clear();
  stream.Write(text.data(), int32_t(text.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
}

struct Setup {
  std::string cover = CoverDocument(), local = LocalDocument();
  TMemoryStream coverStream, localStream;
  // Owns the tile blocks, which set gets as plain pointers. Declared before set, so that set is
  // destroyed first.
  std::vector<std::unique_ptr<TXTileBlock>> blocks;
  TXTerrainSet set;
  TXSeasonSet seasons;
  TXPatternCollection patterns;

  Setup() {
    for (const char* name : kTiles) {
      blocks.push_back(std::make_unique<TXTileBlock>());
      blocks.back()->TileBlockName = name;
      set.AddBlock(blocks.back().get(), nullptr);
    }
    // All four seasons share one set, so a tile name finds the same block whatever its season.
    for (TXSeasonType s :
         {TXSeasonType::stSummer, TXSeasonType::stAutumn, TXSeasonType::stWinter, TXSeasonType::stSpring})
      seasons.SetTerrainSet(s, &set);
    for (int i = 0; i < 12; ++i) patterns.AddPattern()->Name = "Pattern" + std::to_string(i);
  }
};

// Setup is built outside the timed loop; refilling the streams is timed, as in BM_ParserAlone, so
// it weighs on both sides alike.
void BM_LoadAndResolve(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    Fill(s.localStream, s.local);
    Fill(s.coverStream, s.cover);
    // New collections in each iteration, so nothing piles up from earlier loads; building and
    // freeing them is part of the time.
    TXTerrainLocalParamsCollection kinds;
    TXClimaticZonesCollection zones;
    kinds.LoadFromStream(&s.localStream);
    zones.LoadFromStream(&s.coverStream);
    // Runs after both loads, since it matches the names in the zones with the loaded kinds, the
    // seasons' tiles and the patterns.
    zones.Resolve(&s.seasons, kinds, &s.patterns);
    benchmark::DoNotOptimize(zones.Count());
  }
}
BENCHMARK(BM_LoadAndResolve)->Unit(benchmark::kMicrosecond);

void BM_ParserAlone(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    Fill(s.localStream, s.local);
    Fill(s.coverStream, s.cover);
    TKRTParserEx local, cover;
    local.LoadFromStream(&s.localStream);
    cover.LoadFromStream(&s.coverStream);
    // Using both counts keeps either parse from being dropped as unused.
    benchmark::DoNotOptimize(cover.SectionCount() + local.SectionCount());
  }
}
BENCHMARK(BM_ParserAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
