// Helpers of the cell proxy, brush and ramp tests: a terrain bound to a
// space partition (the proxies' parent) and a ring of border patches, with
// a terrain set whose every slot names one cliff set, a water manager, and
// quarter levels set by rule.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "content/tiles/tiles.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "terrain/water/water.h"

namespace engine::test {

struct PaintWorld {
  // Declared first: freed last, after the terrain has freed its proxies.
  TXWaterManager water;
  std::unique_ptr<TXSpacePartition> space = std::make_unique<TXSpacePartition>();
  TXCliffBlockSet cliffs;
  TXTileBlock tile;
  TXTerrainSet set;
  TXTerrainBorders borders;
  TXTerrain terrain;

  explicit PaintWorld(int32_t size = 16) {
    space->SetGeometry(float(size), float(size), 4, 4);
    space->WaterManager = &water;
    for (int32_t slot = 0; slot < 4; ++slot) set.AddBlock(&tile, &cliffs);
    terrain.BindWorld(nullptr, space.get(), &borders);
    terrain.WaterManager = &water;
    terrain.SetTerrainSet(&set);
    terrain.SetSize(size, size);
    borders.SetGeometry(8, 4);
  }

  TXTerrainData& Data() { return *terrain.TerrainData(); }
  TXTerrainCliffCell Cell(int32_t row, int32_t col) { return Data().GetCliffCell(row, col); }
  void SetCell(int32_t row, int32_t col, const TXTerrainCliffCell& cell) { Data().SetCliffCell(row, col, cell); }

  // Every quarter for which raised() holds at level, the others at 0; all
  // in cliff set 0.
  void Levels(const std::function<bool(int32_t qx, int32_t qz)>& raised, int8_t level = 1) {
    for (int32_t qx = 0; qx < 2 * Data().Rows(); ++qx)
      for (int32_t qz = 0; qz < 2 * Data().Cols(); ++qz) {
        TXTerrainCliffCell cell = Cell(qx / 2, qz / 2);
        cell.Levels[size_t(QuarterIndex(qx, qz))] = raised(qx, qz) ? level : 0;
        cell.CliffSet = 0;
        SetCell(qx / 2, qz / 2, cell);
      }
  }
  // Changed bytes all clear, as after the proxies were made.
  void ClearChanged() {
    for (int32_t row = 0; row < Data().Rows(); ++row)
      for (int32_t col = 0; col < Data().Cols(); ++col) {
        TXTerrainCliffCell cell = Cell(row, col);
        cell.Changed = 0;
        SetCell(row, col, cell);
      }
  }
  std::vector<TXTerrainCellIndex> ChangedCells() {
    std::vector<TXTerrainCellIndex> out;
    for (int32_t row = 0; row < Data().Rows(); ++row)
      for (int32_t col = 0; col < Data().Cols(); ++col)
        if (Cell(row, col).Changed) out.push_back({row, col});
    return out;
  }
  int32_t CliffProxies() {
    int32_t n = 0;
    for (int32_t row = 0; row < Data().Rows(); ++row)
      for (int32_t col = 0; col < Data().Cols(); ++col) n += Data().GetCliffProxy(row, col) != nullptr;
    return n;
  }
  int32_t WaterProxies() {
    int32_t n = 0;
    for (int32_t row = 0; row < Data().Rows(); ++row)
      for (int32_t col = 0; col < Data().Cols(); ++col) n += Data().GetWaterProxy(row, col) != nullptr;
    return n;
  }
  // The code a cell's cliff proxy shows; "-" without a proxy, "" for a
  // proxy without block.
  std::string Shown(int32_t row, int32_t col) {
    TXCliffProxy* proxy = Data().GetCliffProxy(row, col);
    if (!proxy) return "-";
    auto* block = dynamic_cast<TXCliffBlock*>(proxy->MasterObject());
    return block ? block->IDString : "";
  }
};

}  // namespace engine::test
