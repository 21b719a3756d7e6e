// Helpers of the terrain object tests: a terrain with its ring of border
// patches bound as the render tree binds them, repeatable uneven heights,
// and the byte form of a stream.
#pragma once

#include <cstdint>
#include <string>

#include "base/classes/classes.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terraindatalite.h"
#include "terrain/terrain.h"

namespace engine::test {

// A width x height terrain surrounded by borders of the given width and
// step.
struct TerrainWorld {
  TXTerrain terrain;
  TXTerrainBorders borders;  // goes first: the terrain only points to it

  TerrainWorld(int32_t width, int32_t height, float bordersWidth, float step) {
    terrain.BindWorld(nullptr, nullptr, &borders);
    terrain.SetSize(width, height);
    borders.SetGeometry(bordersWidth, step);
  }
  TXTerrainData& Data() { return *terrain.TerrainData(); }
};

// A repeatable height in [0, 4) for grid point (a, b) of grid k.
inline float Bumpy(int32_t a, int32_t b, int32_t k) {
  uint32_t h = uint32_t(a) * 73856093u ^ uint32_t(b) * 19349663u ^ uint32_t(k + 1) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h % 4096u) / 1024.0f;
}

inline void FillBumpy(TXTerrainData& data, int32_t k) {
  for (int32_t row = 0; row <= data.Rows(); ++row)
    for (int32_t col = 0; col <= data.Cols(); ++col) data.SetVertexHeight(row, col, Bumpy(row, col, k));
}

inline void FillBumpy(TXTerrainDataLite& patch, int32_t k) {
  for (int32_t row = 0; row <= patch.Rows(); ++row)
    for (int32_t col = 0; col <= patch.Cols(); ++col) patch.SetVertexHeight(row, col, Bumpy(row, col, k));
}

// Every patch of the ring and the map, each with heights of its own.
inline void FillBumpy(TerrainWorld& world) {
  FillBumpy(world.Data(), 100);
  for (int32_t p = 0; p < BorderPatchCount; ++p) FillBumpy(world.borders.Patch(p), p);
}

inline std::string StreamBytes(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

inline TMemoryStream& StreamOf(TMemoryStream& stream, const std::string& bytes) {
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  return stream;
}

}  // namespace engine::test
