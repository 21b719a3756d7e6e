// The cells of the terrain grid, shared by the map's terrain data and the
// light border patches around the map: the 5-byte tile cell and the 13-byte
// cliff cell, their byte forms in streams, and quarter addressing.
//
// Quarters: each cell is split into 2 x 2 quarters; quarter coordinates
// (r, c) run over a 2Rows x 2Cols grid, quarter (r, c) lies in cell
// (r div 2, c div 2) and is quarter (r and 1) x 2 + (c and 1) of it:
// 0 = even row/even column, 1 = even/odd, 2 = odd/even, 3 = odd/odd.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace engine {

constexpr int32_t QuarterIndex(int32_t r, int32_t c) { return (r & 1) * 2 + (c & 1); }

// A cell's tile types. The empty tile cell is five zero bytes.
struct TXTerrainCell {
  std::array<uint8_t, 4> Types{};  // per quarter: index of a tile block of the terrain set
  uint8_t Variant = 0;             // picks among equivalent tile images; drawn at random on paint

  bool operator==(const TXTerrainCell&) const = default;
};

inline constexpr int32_t TerrainCellBytes = 5;
// Stream form: the four quarter types, then the variant.
void WriteTerrainCell(const TXTerrainCell& cell, uint8_t* out);
TXTerrainCell ReadTerrainCell(const uint8_t* in);

// A cell's cliff levels, ramp marks, cliff set and water. The empty cliff
// cell is all zero except WaterType = -1.
struct TXTerrainCliffCell {
  std::array<int8_t, 4> Levels{};  // per quarter: cliff level in whole world units
  std::array<uint8_t, 4> Ramps{};  // per quarter: 1 = part of a ramp (a slope, not a cliff)
  int8_t CliffSet = 0;             // cliff block set of the terrain set; negative = none
  uint8_t Variant = 0;             // picks among cliff block variants; drawn when levels change
  int8_t WaterType = -1;           // negative = no water
  int8_t WaterLevel = 0;           // level of the water surface
  uint8_t Changed = 0;             // 1: the cell's cliff and water proxies need a rebuild

  bool operator==(const TXTerrainCliffCell&) const = default;

  bool HasWater() const { return WaterType >= 0; }
  int32_t MinLevel() const;
  int32_t MaxLevel() const;
  // The four levels differ by less than 3.
  bool IsSpreadSmall() const { return MaxLevel() - MinLevel() < 3; }
  // All four levels are equal.
  bool IsFlat() const { return MaxLevel() == MinLevel(); }
  // Subtracts MinLevel from all four levels.
  void NormaliseLevels();
  // Quarters whose level is MinLevel + k.
  int32_t CountLevels(int32_t k) const;
  // Ramp bytes equal to v.
  int32_t CountRamps(uint8_t v) const;
  // Any quarter marked as part of a ramp: the four marks read as one word
  // (tested for every cell of a grid in the terrain's update and the
  // height field's flat blocks).
  bool HasRampMarks() const {
    uint32_t marks;
    static_assert(sizeof Ramps == sizeof marks);
    std::memcpy(&marks, Ramps.data(), sizeof marks);
    return marks != 0;
  }
};

inline constexpr int32_t TerrainCliffCellBytes = 13;
// Stream form: Levels, Ramps, CliffSet, Variant, WaterType, WaterLevel, Changed.
void WriteTerrainCliffCell(const TXTerrainCliffCell& cell, uint8_t* out);
TXTerrainCliffCell ReadTerrainCliffCell(const uint8_t* in);

}  // namespace engine
