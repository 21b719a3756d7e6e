// The map-generation scenarios of the digest harness. Each builds its input
// from fixed keys only (no files, no clock), runs one part of the map
// generation and feeds every result into the digest.
//
// Scenarios: keys | smoothing
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/seededrandom.h"
#include "content/seasons.h"
#include "content/tiles.h"
#include "digest.h"
#include "mapgen/tiles/tilesmoothing.h"
#include "terrain/grid/terrainsets.h"

namespace engine::mapgendigest {
namespace {

// Key sequences from keys that cover the step's edges: zero, small,
// negative (the remainder keeps the sign), beyond 32 bits, the 64-bit
// extremes and keys whose next value rounds to 1.0; each sequence mixes the
// three draws.
void Keys(TDigest& digest) {
  const int64_t starts[] = {0,         1,         -1,         -100000,   4294967295,   4294967296, 12345678901234,
                            INT64_MAX, INT64_MIN, 2147483646, 111111111, -987654321987};
  for (int64_t start : starts) {
    int64_t key = start;
    for (int32_t i = 0; i < 2000; ++i) {
      switch (i % 3) {
        case 0:
          digest.Single(NextRandom(key));
          break;
        case 1:
          digest.Int(RandomInt(key, i % 97 - 3));
          break;
        default:
          digest.Single(RandomSpread(key, float(i % 50) * 0.173f));
          break;
      }
      digest.Int(key);
    }
  }
}

// Smoothing a 129 x 97 tile map of random tiles from eight blocks (one name
// twice) with three chains, one holding a name the set lacks.
void Smoothing(TDigest& digest) {
  const char* names[] = {"Grass", "Meadow", "Sand", "Rock", "Mud", "Snow", "Grass", "Ice"};
  std::vector<std::unique_ptr<TXTileBlock>> blocks;
  TXTerrainSet set;
  for (const char* name : names) {
    blocks.push_back(std::make_unique<TXTileBlock>());
    blocks.back()->TileBlockName = name;
    set.AddBlock(blocks.back().get(), nullptr);
  }
  TXSeasonSet seasons;
  seasons.SetTerrainSet(TXSeasonType::stSummer, &set);
  TXTileSmoothList list;
  list.SetSeasonSet(&seasons);
  list.AddChain({"Grass", "Meadow", "Sand", "Rock"});
  list.AddChain({"Mud", "Grass", "Snow", "Ice", "Rock"});
  list.AddChain({"Sand", "Lava", "Ice"});
  TXTileMap map(129, 97);
  int64_t key = 20261213;
  for (int32_t x = 0; x < map.SizeX(); ++x)
    for (int32_t y = 0; y < map.SizeY(); ++y) map.At(x, y) = uint8_t(RandomInt(key, 8));
  for (int32_t passes : {0, 1, 3}) {
    list.Smooth(0, 0, map.SizeX() - 1, map.SizeY() - 1, map, passes);
    digest.Int(passes);
    digest.Bytes(map.Cells());
  }
  // A window inside the map.
  list.Smooth(10, 20, 70, 60, map, 2);
  digest.Bytes(map.Cells());
}

}  // namespace

const std::vector<TScenario>& Scenarios() {
  static const std::vector<TScenario> scenarios = {
      {"keys", Keys},
      {"smoothing", Smoothing},
  };
  return scenarios;
}

}  // namespace engine::mapgendigest
