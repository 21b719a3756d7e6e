// The readers of the terrain and world space: the terrain data stream, the
// terrain's part of the map section (data and border ring, then the
// queries at points the input gives), terrain sets over the sample's tile
// blocks and cliff sets, cliff sets, decal templates and the map's decal
// section, road and river decal sets.
// The sample game folder is the current folder, so the names the inputs
// carry reach real files.
#include <cstring>
#include <span>

#include "content/tiles/tiles.h"
#include "fuzz_support.h"
#include "readers.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/decals/decalsets.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/terrain.h"

namespace {

using namespace engine;
using namespace engine::fuzz;

void TerrainData(const uint8_t* data, size_t size) {
  TXTerrainData grid;
  grid.LoadFromStream(*StreamOf(data, size));
  grid.GetMinHeight();
}

// The terrain's section with its border ring; then the height queries at
// the points that the section's last 16 bytes give, as a camera record or
// a script would ask.
void TerrainSection(const uint8_t* data, size_t size) {
  TXTerrainBorders borders;
  TXTerrain terrain;
  terrain.BindWorld(nullptr, nullptr, &borders);
  auto stream = StreamOf(data, size);
  terrain.LoadFromStream(*stream);
  float points[4] = {};
  if (size >= sizeof points) std::memcpy(points, data + size - sizeof points, sizeof points);
  for (int i = 0; i < 4; i += 2) {
    const float x = points[i], y = points[i + 1];
    terrain.GetHeightAt(x, y);
    terrain.GetGroundHeight(x, y);
    terrain.GetVertexSurfaceHeight(x, y);
    TVec3f normal, t1, t2, t3;
    terrain.GetNormalAt(normal, x, y);
    terrain.GetTriangleAt({x, 0, -y}, t1, t2, t3);
  }
}

// The sample's tile blocks and cliff sets, which the set file names.
struct Blocks {
  TXTileBlockLibrary tiles;
  TXCliffBlockSetLibrary cliffs;
  Blocks() {
    EnterGameFolder();
    tiles.LoadFromFile("data\\terrain\\tileblocks.txt");
    cliffs.LoadFromFile("data\\terrain\\cliffsets.txt");
  }
};

void TerrainSets(const uint8_t* data, size_t size) {
  static Blocks blocks;
  TXTerrainSetLibrary library;
  library.SetTileBlockLibrary(&blocks.tiles);
  library.SetCliffBlockSetLibrary(&blocks.cliffs);
  library.LoadFromStream(StreamOf(data, size).get());
  for (int32_t i = 0; i < library.Count(); ++i) library.GetSet(i)->GetCliffBlockSet(0);
}

void DecalSets(const uint8_t* data, size_t size) {
  TXDecalSetList sets;
  sets.LoadFromStream(StreamOf(data, size).get());
  sets.ResolveDecals();
}

void RiverDecals(const uint8_t* data, size_t size) {
  TXRiverDecalSetList sets;
  sets.LoadFromStream(StreamOf(data, size).get());
  sets.ResolveDecals();
}

constexpr Reader kReaders[] = {
    // The terrain data stream, the terrain's part of the map section.
    {"terraindata", Parts<TerrainData, TerrainSection>},
    {"terrainsets", TerrainSets},
    {"cliffsets", LoadStream<TXCliffBlockSetLibrary>},
    // The templates file, the map's decal section.
    {"decaltemplates", Parts<LoadStream<TXDecalCollection>, LoadStream<TXDecalManager>>},
    {"decalsets", DecalSets},
    {"riverdecals", RiverDecals},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
