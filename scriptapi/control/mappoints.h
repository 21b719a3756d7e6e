// Map points as the project family's terrain rows read them.
//
// The map is W x H cells (one map unit each), centred on the origin: x runs
// from -W/2 to W/2 and y, the second ground coordinate, is the world's z,
// from -H/2 to H/2. The map point (x, y) is the terrain vertex (row,
// column) = (x + W div 2, H div 2 - y): rows follow world x, columns run
// against world z. Vertex heights lie on a (W + 1) x (H + 1) grid; a cell
// (i, j) is addressed with terrain indexes, not map coordinates. Rows that
// take map points and rows that take terrain indexes both go through these
// helpers, so that every row of the family agrees on one frame.
#pragma once

#include <cstdint>

namespace engine {
class TXTerrain;
}

namespace engine::scriptapi {

struct TMapVertex {
  int32_t Row = 0, Column = 0;
};

// The vertex of the map point (x, y) on a W x H map.
constexpr TMapVertex MapPointVertex(int32_t width, int32_t height, int32_t x, int32_t y) {
  return {x + width / 2, height / 2 - y};
}
// The map point of the vertex (row, column): the inverse of the above.
constexpr void VertexMapPoint(int32_t width, int32_t height, int32_t row, int32_t column, int32_t& x, int32_t& y) {
  x = row - width / 2;
  y = height / 2 - column;
}
// The point lies on the map: -W/2 <= x <= W/2 and -H/2 <= y <= H/2.
constexpr bool MapPointOnMap(int32_t width, int32_t height, double x, double y) {
  return x >= -width / 2.0 && x <= width / 2.0 && y >= -height / 2.0 && y <= height / 2.0;
}

// The bound project's terrain when it has its data grid; none otherwise.
TXTerrain* ScriptTerrain();

}  // namespace engine::scriptapi
