// A small edit of a map's ground that tests share: a cliff quarter raised in
// one cell and water in another, with the terrain updated after.
#pragma once

#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

namespace enginetest {
// Raises the first quarter of cell (3, 4) a cliff level and floods cell
// (10, 12) with water of the first type at level 1.
inline void AddCliffAndWater(engine::TXTerrain& terrain) {
  engine::TXTerrainData& data = *terrain.TerrainData();
  engine::TXTerrainCliffCell cliff = data.GetCliffCell(3, 4);
  cliff.Levels = {1, 0, 0, 0};
  cliff.Changed = 1;
  data.SetCliffCell(3, 4, cliff);
  engine::TXTerrainCliffCell water = data.GetCliffCell(10, 12);
  water.WaterType = 0;
  water.WaterLevel = 1;
  water.Changed = 1;
  data.SetCliffCell(10, 12, water);
  terrain.UpdateTerrain();
}
}  // namespace enginetest
