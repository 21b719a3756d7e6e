// The tiles of a generated map: per 8 x 8 block from the block's mean
// height and the current zone's height zones, refined to 4 x 4, 2 x 2 and
// single points (each finer block keeps the coarser tile unless a draw
// falls at or under TileChangeFactor), then slope tiles where the zone's
// angle zones say; written into the four corner bytes of every cell of the
// terrain and its eight border patches.
#include <algorithm>

#include "content/tiles/seasons.h"
#include "mapgen/generator/mapgenerator.h"
#include "project/map/map.h"
#include "project/project.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

namespace engine {

// Picks a tile index for every grid point and copies the result into the terrain's cells.
// AssignTiles runs the passes in a fixed order: blocks by mean height go into CoarseTiles,
// refinement carries them into FineTiles, and the slope pass overwrites single points there.
// WriteTiles then reads only FineTiles, so it has to run after AssignTiles. The passes take their
// draws in loop order, so reordering loops or adding a draw shifts the draws that later blocks
// get.
int32_t TXMapGenerator::CurrentSeason() const {
  TXProject* project = Project();
  const TXSeasonSet* seasons = project ? project->Map().SeasonSet : SeasonSet;
  return seasons ? int32_t(seasons->DefaultIndex()) : 0;
}

// Writes nothing when no height zone yields a tile, so the target keeps what it held. When several
// zones match, each writes the whole block and the last one wins.
void TXMapGenerator::ChooseBlockTiles(int32_t n, int32_t bx, int32_t bz, TXTileMap& target) {
  const TXClimaticZoneItem* zone = ClimaticZonesCollection.CurrentZone();
  if (!zone || n < 1) return;
  const int32_t season = CurrentSeason();
  const int32_t x0 = n * bx, z0 = n * bz;
  // The ends are inclusive, and point FinalWidth belongs to the grid: with n = 8, bx = 2 and
  // FinalWidth = 20 the block covers x = 16 .. 20.
  const int32_t x1 = std::min(x0 + n - 1, std::min(FinalWidth, Heights.SizeX() - 1));
  const int32_t z1 = std::min(z0 + n - 1, std::min(FinalHeight, Heights.SizeZ() - 1));
  double sum = 0;
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t z = z0; z <= z1; ++z) sum += Heights.Get(x, z);
  // Divided by n^2 even where fewer points lie inside.
  const double h = sum / (double(n) * n) - MinHeightOnMap;
  auto usable = [&](const TXTileCoverItem& cover) { return cover.Tiles[size_t(season)].Index >= 0; };
  for (const auto& heightZone : zone->HeightTileZones) {
    // Both bounds are exclusive, so a height equal to MinHeight or MaxHeight does not match.
    if (!(heightZone->MinHeight < h && h < heightZone->MaxHeight)) continue;
    double total = 0;
    for (const auto& cover : heightZone->TileCovers)
      if (usable(*cover)) total += cover->Frequency;
    // Weighted choice: with frequencies 2, 1, 1 and a draw of 0.6, e is 2.4; the running sum goes
    // 2, then 3, and the second cover is taken.
    const double e = total * Draw();
    const TXTileCoverItem* chosen = nullptr;
    double running = 0;
    for (const auto& cover : heightZone->TileCovers) {
      // Set before the test, so the last cover remains chosen if rounding keeps the running sum
      // below e.
      chosen = cover.get();
      if (usable(*cover)) running += cover->Frequency;
      if (running >= e) break;
    }
    // Catches a zone without covers, and the case e = 0, where the loop stops at the first cover
    // even if that has no tile for the season.
    if (!chosen || !usable(*chosen)) continue;
    const uint8_t tile = uint8_t(chosen->Tiles[size_t(season)].Index);
    for (int32_t x = x0; x <= std::min(x0 + n - 1, std::min(FinalWidth, target.SizeX() - 1)); ++x)
      for (int32_t z = z0; z <= std::min(z0 + n - 1, std::min(FinalHeight, target.SizeY() - 1)); ++z)
        target.At(x, z) = tile;
  }
}

void TXMapGenerator::BuildCoarseTiles() {
  if (ClimaticZonesCollection.Count() == 0) return;
  // The inclusive bound reaches the points on the far edge: FinalWidth = 64 gives blocks 0 .. 8,
  // the last holding only x = 64.
  for (int32_t bx = 0; bx <= FinalWidth / 8; ++bx)
    for (int32_t bz = 0; bz <= FinalHeight / 8; ++bz) ChooseBlockTiles(8, bx, bz, CoarseTiles);
}

void TXMapGenerator::RefineTiles(int32_t from, int32_t to) {
  (void)from;
  if (ClimaticZonesCollection.Count() == 0 || to < 1) return;
  for (int32_t bx = 0; bx <= FinalWidth / to; ++bx)
    for (int32_t bz = 0; bz <= FinalHeight / to; ++bz) {
      if (Draw() > GlobalParams.TileChangeFactor) {
        const int32_t x0 = to * bx, z0 = to * bz;
        for (int32_t x = x0; x <= std::min(x0 + to - 1, std::min(FinalWidth, FineTiles.SizeX() - 1)); ++x)
          for (int32_t z = z0; z <= std::min(z0 + to - 1, std::min(FinalHeight, FineTiles.SizeY() - 1)); ++z)
            FineTiles.At(x, z) = CoarseTiles.Get(x, z);
      } else {
        // If no zone matches the smaller block, FineTiles keeps its content, which from the second
        // pass on equals the coarser tile.
        ChooseBlockTiles(to, bx, bz, FineTiles);
      }
    }
}

void TXMapGenerator::BuildSlopeTiles() {
  const TXClimaticZoneItem* zone = ClimaticZonesCollection.CurrentZone();
  if (!zone) return;
  const int32_t season = CurrentSeason();
  const int32_t nx = std::min(FinalWidth + Delta - 1, Slopes.SizeX()),
                nz = std::min(FinalHeight + Delta - 1, Slopes.SizeZ());
  for (int32_t x = 0; x < nx; ++x)
    for (int32_t z = 0; z < nz; ++z) {
      const float slope = Slopes.Get(x, z);
      for (const auto& angleZone : zone->AngleTileZones) {
        const int32_t tile = angleZone->Tiles[size_t(season)].Index;
        if (tile < 0 || !(angleZone->MinAngle < slope && slope < angleZone->MaxAngle)) continue;
        // A draw is taken only for a matching angle zone, so the number of draws depends on the
        // terrain. A later matching zone can replace the tile of an earlier one.
        if (Draw() < angleZone->Probability) FineTiles.At(x, z) = uint8_t(tile);
      }
    }
}

void TXMapGenerator::AssignTiles() {
  BuildCoarseTiles();
  EndStage("coarse tiles");
  const int32_t steps[][2] = {{8, 4}, {4, 2}, {2, 1}};
  for (size_t i = 0; i < 3; ++i) {
    // Each pass reads CoarseTiles and writes FineTiles, so the last result must be copied back
    // first. The first pass already finds its input in CoarseTiles.
    if (i > 0) CoarseTiles = FineTiles;
    RefineTiles(steps[i][0], steps[i][1]);
  }
  EndStage("refined tiles");
  BuildSlopeTiles();
  EndStage("slope tiles");
}

void TXMapGenerator::WriteTiles() {
  TXTerrain* terrain = Terrain();
  if (!terrain || !terrain->TerrainData()) return;
  TXTerrainData& data = *terrain->TerrainData();
  const int32_t w = terrain->Width(), h = terrain->Height();
  auto tile = [&](int32_t x, int32_t z) -> uint8_t { return FineTiles.Contains(x, z) ? FineTiles.Get(x, z) : 0; };
  const bool ring = BorderEnabled && terrain->Borders;
  // The border width in cells on each side, e.g. FinalWidth = 96 and w = 64 give b = 16. It serves
  // for rows as well.
  const int32_t b = ring ? (FinalWidth - w) / 2 : 0;
  // The main cells: bytes 0 .. 3 are the tiles of vertices (i, j),
  // (i, j + 1), (i + 1, j), (i + 1, j + 1), read from grid point b + i.
  for (int32_t i = 0; i < std::min(w, data.Rows()); ++i)
    for (int32_t j = 0; j < std::min(h, data.Cols()); ++j) {
      // Read first so that only Types is replaced and the rest of the cell is written back
      // unchanged.
      TXTerrainCell cell = data.GetTileCell(i, j);
      cell.Types = {tile(b + i, b + j), tile(b + i, b + j + 1), tile(b + i + 1, b + j), tile(b + i + 1, b + j + 1)};
      data.SetTileCell(i, j, cell);
    }
  if (!ring) return;
  // The patches by half-cells: a row band by zg and a column band by xg.
  for (int32_t xg = 0; xg < 4 * b + 2 * w; ++xg)
    for (int32_t zg = 0; zg < 4 * b + 2 * h; ++zg) {
      // With b = 16 and w = 64, xg 0 .. 31 is the left band, 32 .. 159 the middle and 160 .. 191
      // the right.
      const int32_t colBand = xg < 2 * b ? 0 : xg < 2 * b + 2 * w ? 1 : 2;
      const int32_t rowBand = zg < 2 * b ? 0 : zg < 2 * b + 2 * h ? 1 : 2;
      // The centre was filled by the main loop; its entry in kPatches is only a filler that is
      // never used.
      if (colBand == 1 && rowBand == 1) continue;
      static constexpr TXBorderPatch kPatches[3][3] = {{bpLT, bpMT, bpRT}, {bpLM, bpLM, bpRM}, {bpLB, bpMB, bpRB}};
      TXTerrainDataLite& patch = terrain->Borders->Patch(kPatches[rowBand][colBand]);
      // Patch rows run against zg: with b = 16 and h = 64, zg = 0 gives row 15 and zg = 31 row 0,
      // then zg = 32 starts the middle band at row 63.
      const int32_t r = rowBand == 0 ? b - 1 - zg / 2 : rowBand == 1 ? b + h - 1 - zg / 2 : 2 * b + h - 1 - zg / 2;
      const int32_t c = colBand == 0 ? xg / 2 : colBand == 1 ? xg / 2 - b : xg / 2 - b - w;
      if (r < 0 || c < 0 || r >= patch.Rows() || c >= patch.Cols()) continue;
      TXTerrainCell cell = patch.GetTileCell(r, c);
      // Four half-cells fill one cell: (0, 0) sets byte 2 from point (0, 0), (1, 0) byte 3 from
      // (1, 0), (0, 1) byte 0 from (0, 1) and (1, 1) byte 1 from (1, 1). Half-cells 1 and 2 both
      // round to point 1, so neighbouring cells share their edge tiles.
      cell.Types[size_t((xg % 2) + 2 * (1 - zg % 2))] = tile((xg + 1) / 2, (zg + 1) / 2);
      patch.SetTileCell(r, c, cell);
    }
}

}  // namespace engine
