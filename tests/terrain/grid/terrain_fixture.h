// Helpers of the terrain data tests: a recorder of the grid's events, a copy
// of everything the grid stores, and a grid filled with varied content.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/classes/classes.h"
#include "terrain/grid/terraindata.h"

namespace engine::test {

using Cell = std::pair<int32_t, int32_t>;

// Counts resets and collects the (row, col) of every change report.
struct EventLog {
  int resets = 0;
  std::set<Cell> changed;
  int reports = 0;

  void Attach(TXTerrainData& data) {
    data.OnBeforeReset = [this](TObject*) { ++resets; };
    data.OnCellChanged = [this](TObject*, int32_t row, int32_t col) {
      changed.insert({row, col});
      ++reports;
    };
  }
  void Clear() {
    resets = reports = 0;
    changed.clear();
  }
};

// Everything the grid stores, for comparing before and after an edit.
struct Snapshot {
  int32_t rows = 0, cols = 0;
  std::vector<TXTerrainCell> tiles;
  std::vector<TXTerrainCliffCell> cliffs;
  std::vector<float> heights;

  explicit Snapshot(const TXTerrainData& data) : rows(data.Rows()), cols(data.Cols()) {
    for (int32_t row = 0; row < rows; ++row)
      for (int32_t col = 0; col < cols; ++col) {
        tiles.push_back(data.GetTileCell(row, col));
        cliffs.push_back(data.GetCliffCell(row, col));
      }
    for (int32_t row = 0; row <= rows; ++row)
      for (int32_t col = 0; col <= cols; ++col) heights.push_back(data.GetVertexHeight(row, col));
  }
  bool operator==(const Snapshot&) const = default;

  // Cells whose tile or cliff cell differs, and vertices whose height
  // differs, between two snapshots of one grid.
  static std::set<Cell> ChangedCells(const Snapshot& a, const Snapshot& b) {
    std::set<Cell> out;
    for (size_t i = 0; i < a.tiles.size(); ++i)
      if (!(a.tiles[i] == b.tiles[i]) || !(a.cliffs[i] == b.cliffs[i]))
        out.insert({int32_t(i / size_t(a.cols)), int32_t(i % size_t(a.cols))});
    return out;
  }
  static std::set<Cell> ChangedVertices(const Snapshot& a, const Snapshot& b) {
    std::set<Cell> out;
    const size_t width = size_t(a.cols) + 1;
    for (size_t i = 0; i < a.heights.size(); ++i)
      if (a.heights[i] != b.heights[i]) out.insert({int32_t(i / width), int32_t(i % width)});
    return out;
  }
};

inline std::string SaveBytes(TXTerrainData& data) {
  TMemoryStream stream;
  data.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

inline void LoadBytes(TXTerrainData& data, const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  data.LoadFromStream(stream);
}

// Heights, tiles and cliff cells that differ from cell to cell, with signed
// levels, ramps, sets and water, and every Changed byte set.
inline void FillVaried(TXTerrainData& data, int32_t rows, int32_t cols) {
  data.SetSize(rows, cols);
  for (int32_t row = 0; row <= rows; ++row)
    for (int32_t col = 0; col <= cols; ++col) data.SetVertexHeight(row, col, float(row * 7 - col * 3) * 0.25f + 0.1f);
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t col = 0; col < cols; ++col) {
      const int k = row * 31 + col * 17;
      data.SetTileCell(row, col, {{uint8_t(k), uint8_t(k + 1), uint8_t(k + 2), uint8_t(200 + k % 50)}, uint8_t(k * 3)});
      TXTerrainCliffCell cliff;
      cliff.Levels = {int8_t(k % 3 - 1), int8_t(k % 2), int8_t(-(k % 4)), 1};
      cliff.Ramps = {uint8_t(k % 2), 0, 1, uint8_t(k % 3 == 0)};
      cliff.CliffSet = int8_t(k % 5 - 2);
      cliff.Variant = uint8_t(k * 11);
      cliff.WaterType = int8_t(k % 4 - 2);
      cliff.WaterLevel = int8_t(k % 7 - 3);
      cliff.Changed = 1;
      data.SetCliffCell(row, col, cliff);
    }
}

}  // namespace engine::test
