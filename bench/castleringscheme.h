// A castle scheme picture of a ring of towers joined by wall lines, a road
// ring of road points round it and a donjon at its centre, drawn in the
// colours given, for the castle benches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/maths/detmath.h"
#include "mapgen/generator/castlegenerator.h"

namespace engine::bench {

struct TRingSchemeColors {
  int32_t tower, wall, donjon, roadPoint, road;
};

// side x side pixels on a background of 0: towers of 13 pixels a side on
// a ring of towerRadius, eight road points on a ring of roadRadius, and a
// 50-pixel donjon in the middle.
inline void DrawRingScheme(TXSchemePicture& picture, int32_t side, int32_t towers, double towerRadius,
                           double roadRadius, const TRingSchemeColors& colors) {
  picture.Resize(side, side, 0);
  auto rect = [&](int32_t x, int32_t y, int32_t w, int32_t h, int32_t c) {
    for (int32_t i = x; i < x + w; ++i)
      for (int32_t j = y; j < y + h; ++j) picture.Set(i, j, c);
  };
  auto line = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t c) {
    const int32_t steps = std::max(std::abs(bx - ax), std::abs(by - ay));
    for (int32_t k = 0; k <= steps; ++k) rect(ax + (bx - ax) * k / steps - 1, ay + (by - ay) * k / steps - 1, 3, 3, c);
  };
  auto ring = [&](int32_t n, double radius, int32_t i, int32_t& x, int32_t& y) {
    const double a = 6.283185307179586 * i / n;
    x = side / 2 + int32_t(radius * DetCos(a));
    y = side / 2 + int32_t(radius * DetSin(a));
  };
  for (int32_t i = 0; i < towers; ++i) {
    int32_t ax, ay, bx, by;
    ring(towers, towerRadius, i, ax, ay);
    ring(towers, towerRadius, i + 1, bx, by);
    line(ax, ay, bx, by, colors.wall);
  }
  for (int32_t i = 0; i < towers; ++i) {
    int32_t x, y;
    ring(towers, towerRadius, i, x, y);
    rect(x - 6, y - 6, 13, 13, colors.tower);
  }
  for (int32_t i = 0; i < 8; ++i) {
    int32_t ax, ay, bx, by;
    ring(8, roadRadius, i, ax, ay);
    ring(8, roadRadius, i + 1, bx, by);
    line(ax, ay, bx, by, colors.road);
  }
  for (int32_t i = 0; i < 8; ++i) {
    int32_t x, y;
    ring(8, roadRadius, i, x, y);
    rect(x - 4, y - 4, 9, 9, colors.roadPoint);
  }
  rect(side / 2 - 26, side / 2 - 26, 50, 50, colors.donjon);
}

}  // namespace engine::bench
