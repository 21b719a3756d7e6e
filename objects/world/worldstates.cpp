// World cell states from the ground: slope tags, tile tags and the clean-up
// pass that leaves the path search solid walls and no one-cell holes.
//
// Throughout, S(r, c) is a cell's state; a cell is blocked when S >= 2 and
// open when S < 1 (1 is neither).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/maths/detmath.h"
#include "content/properties/collisiontags.h"
#include "content/tiles/tiles.h"
#include "objects/world/world.h"

namespace engine {

namespace {

// The slope of a triangle whose two legs of one unit rise by d1 and d2, in
// degrees from the vertical: its normal's y is 1 / sqrt(1 + d1^2 + d2^2).
float SlopeDegrees(double d1, double d2) {
  return float(DetArcTan(std::sqrt(d1 * d1 + d2 * d2)) * (180.0 / 3.14159265358979323846));
}

}  // namespace

void TXWorld::BuildStatesFromTerrain(const TXWorldGround* ground) {
  if (!ground) return;
  const int32_t rows = std::max(ground->Rows, 0), cols = std::max(ground->Cols, 0);
  const TXAngleCollisionTagCollection* angleTags = ground->AngleTags;
  // Slopes and tags are pure functions of their arguments, and neighbouring
  // cells mostly ask the same (flat ground everywhere asks for slope 0):
  // each keeps its last answer. A NaN argument never matches, so it is
  // always computed.
  struct {
    double d1 = std::nan(""), d2 = std::nan("");
    float degrees = 0;
  } lastSlope;
  auto slope = [&lastSlope](double d1, double d2) {
    if (d1 != lastSlope.d1 || d2 != lastSlope.d2) lastSlope = {d1, d2, SlopeDegrees(d1, d2)};
    return lastSlope.degrees;
  };
  struct {
    float angle = std::nanf("");
    int32_t tag = 0;
  } lastTag;
  auto angleTag = [angleTags, &lastTag](float angle) {
    if (!angleTags) return 0;
    if (angle != lastTag.angle) lastTag = {angle, angleTags->GetAngleTag(angle)};
    return lastTag.tag;
  };
  struct {
    int32_t state = 0;
    bool tag = false, known = false;
  } lastState;
  auto isAngleTag = [angleTags, &lastState](int32_t state) {
    if (!angleTags) return false;
    if (!lastState.known || state != lastState.state) lastState = {state, angleTags->HasTag(state), true};
    return lastState.tag;
  };
  // The ground may reach past the grid: cells outside are left alone.

  // 1. Slope tags. Heights are sampled once per vertex: a row of vertices
  // at y0 and the next at y1 = y0 - 1.
  if (ground->Height && rows > 0 && cols > 0) {
    std::vector<float> lower(size_t(rows) + 1), upper(size_t(rows) + 1);
    auto sampleRow = [&](std::vector<float>& line, int32_t y) {
      if (ground->HeightRow) {
        ground->HeightRow(float(y), -(rows / 2), rows + 1, line.data());
        return;
      }
      for (int32_t j = 0; j <= rows; ++j) line[size_t(j)] = ground->Height(float(j - rows / 2), float(y));
    };
    sampleRow(lower, cols / 2);
    for (int32_t i = 0; i < cols; ++i) {
      sampleRow(upper, cols / 2 - i - 1);
      for (int32_t j = 0; j < rows; ++j) {
        const double h00 = lower[size_t(j)], h10 = lower[size_t(j) + 1];  // (x0, y0), (x1, y0)
        const double h01 = upper[size_t(j)], h11 = upper[size_t(j) + 1];  // (x0, y1), (x1, y1)
        // The cell splits along the diagonal from (x0, y0) to (x1, y1).
        const float a = slope(h01 - h00, h01 - h11);
        const float b = slope(h10 - h11, h10 - h00);
        const int32_t tagA = angleTag(a), tagB = angleTag(b), steeper = angleTag(std::max(a, b));
        const std::array<std::array<int32_t, 3>, 4> targets = {{
            {2 * i + 1, 2 * j, tagA},
            {2 * i, 2 * j + 1, tagB},
            {2 * i, 2 * j, steeper},
            {2 * i + 1, 2 * j + 1, steeper},
        }};
        for (const auto& [r, c, tag] : targets) {
          if (!IsInside(r, c)) continue;
          TXRelaxed<int32_t>& state = states_[size_t(r) * size_t(width_) + size_t(c)];
          if (state == 0 || isAngleTag(state)) state = tag;
        }
      }
      lower.swap(upper);
    }
  }

  // 2. Tile tags where the state is still 0, looked up once per terrain type.
  if (ground->QuarterTypes && ground->TileBlocks && ground->TileTags) {
    std::array<int32_t, 256> tileTag;
    for (int32_t type = 0; type < 256; ++type)
      tileTag[size_t(type)] = ground->TileTags->GetTileTag(ground->TileBlocks->GetTileBlock(type)->TileBlockName);
    for (int32_t i = 0; i < cols; ++i)
      for (int32_t j = 0; j < rows; ++j) {
        const std::array<uint8_t, 4> types = ground->QuarterTypes(j, i);
        for (int32_t k = 0; k < 4; ++k) {
          const int32_t r = 2 * i + (k & 1), c = 2 * j + k / 2;
          if (IsInside(r, c) && Cell(r, c).State == 0) Cell(r, c).State = tileTag[types[size_t(k)]];
        }
      }
  }

  // 3. and 4.
  CleanupStates(ground);
  UpdateBlocks();
}

TXBlockedNeighbours TXWorld::CountBlockedNeighbours(int32_t row, int32_t col) const {
  TXBlockedNeighbours n;
  const std::array<TXCellIndex, 4> orth = {{{col, row + 1}, {col, row - 1}, {col + 1, row}, {col - 1, row}}};
  for (const TXCellIndex& cell : orth) {
    if (CellState(cell.Row, cell.Col) >= 2)
      ++n.Orth;
    else
      n.LastOpen = cell;
  }
  n.Diag = n.Orth;
  for (int32_t dr : {-1, 1})
    for (int32_t dc : {-1, 1}) n.Diag += CellState(row + dr, col + dc) > 1;
  return n;
}

void TXWorld::CleanupStates(const TXWorldGround* ground) {
  if (!ground) return;
  // Rows and columns of the ground's cells, within the grid.
  const int32_t tr = std::min(2 * std::max(ground->Cols, 0), height_);
  const int32_t tc = std::min(2 * std::max(ground->Rows, 0), width_);
  auto S = [this](int32_t r, int32_t c) -> int32_t { return CellState(r, c); };
  auto put = [this](int32_t r, int32_t c, int32_t state) { states_[size_t(r) * size_t(width_) + size_t(c)] = state; };
  auto inWalkRange = [tr, tc](int32_t r, int32_t c) { return r >= 2 && r <= tr - 3 && c >= 2 && c <= tc - 3; };

  // Every rule below needs a blocked cell (state >= 2) among the cell and
  // its eight neighbours, so a cell whose 3 x 3 holds none is passed over.
  // blocked(c) tells that of column c of rows i-1..i+1; the last three are
  // kept while cells are passed over (nothing was written), and read again
  // after a cell whose rules ran, since they may have written anywhere.
  const TXRelaxed<int32_t>* states = states_.get();
  const size_t stride = size_t(width_);
  for (int32_t i = 1; i <= tr - 2; ++i) {
    const TXRelaxed<int32_t>* above = states + size_t(i - 1) * stride;
    const TXRelaxed<int32_t>* here = above + stride;
    const TXRelaxed<int32_t>* below = here + stride;
    auto blocked = [&](int32_t c) { return above[c] >= 2 || here[c] >= 2 || below[c] >= 2; };
    bool known = false, left = false, middle = false, right = false;
    for (int32_t j = 1; j <= tc - 2; ++j) {
      if (known) {
        left = middle;
        middle = right;
        right = blocked(j + 1);
      } else {
        left = blocked(j - 1);
        middle = blocked(j);
        right = blocked(j + 1);
        known = true;
      }
      if (!left && !middle && !right) continue;
      known = false;

      // 1. A blocked speck with eight open neighbours.
      if (S(i, j) > 1) {
        bool alone = true;
        for (int32_t dr = -1; dr <= 1 && alone; ++dr)
          for (int32_t dc = -1; dc <= 1 && alone; ++dc)
            if ((dr != 0 || dc != 0) && S(i + dr, j + dc) >= 1) alone = false;
        if (alone) put(i, j, 0);
      }

      // 2. and 3. Blocked cells touching only by a corner fill their square.
      int32_t v = S(i, j);
      if (v > 1 && S(i + 1, j + 1) > 1 && S(i + 1, j) < 1 && S(i, j + 1) < 1) {
        put(i + 1, j, v);
        put(i, j + 1, v);
      }
      v = S(i, j + 1);
      if (v > 1 && S(i + 1, j) > 1 && S(i, j) < 1 && S(i + 1, j + 1) < 1) {
        put(i, j, v);
        put(i + 1, j + 1, v);
      }

      // 4. An open cell walled on three sides takes the last wall's state.
      if (S(i, j) < 1) {
        const std::array<TXCellIndex, 4> orth = {{{j, i + 1}, {j, i - 1}, {j + 1, i}, {j - 1, i}}};
        int32_t walls = 0, last = 0;
        for (const TXCellIndex& cell : orth)
          if (S(cell.Row, cell.Col) >= 2) ++walls, last = S(cell.Row, cell.Col);
        if (walls == 3) put(i, j, last);
      }

      if (!inWalkRange(i, j)) continue;

      // 5. Beside the end of a straight wall that runs parallel to another
      // two cells over, the gap between them is filled along the wall.
      TXBlockedNeighbours n = CountBlockedNeighbours(i, j);
      int32_t lastOrth = n.Orth;
      if (n.Orth == 1 && n.Diag == 1) {
        int32_t m = 0, o = 0;
        for (const auto& [dm, dn] : {std::array<int32_t, 2>{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
          if (S(i + dm, j + dn) >= 2) m = dm, o = dn;
        v = S(i + m, j + o);
        int32_t sb = 0, sc = 0;
        bool side = false;
        if (m != 0) {
          if (S(i, j - 1) <= 0 && S(i, j - 2) >= 2)
            sb = 0, sc = -1, side = true;
          else if (S(i, j + 1) <= 0 && S(i, j + 2) >= 2)
            sb = 0, sc = 1, side = true;
        } else {
          if (S(i - 1, j) <= 0 && S(i - 2, j) >= 2)
            sb = -1, sc = 0, side = true;
          else if (S(i + 1, j) <= 0 && S(i + 2, j) >= 2)
            sb = 1, sc = 0, side = true;
        }
        if (side) {
          int32_t r = i + m, e = j + o;
          while (inWalkRange(r, e)) {
            n = CountBlockedNeighbours(r, e);
            lastOrth = n.Orth;
            if (n.Orth != 2 || n.Diag != 2 || S(r + sb, e + sc) > 0 || S(r + 2 * sb, e + 2 * sc) < 2) break;
            r += m, e += o;
          }
          const int32_t steps = std::abs(i - r) + std::abs(j - e);
          for (int32_t k = 0; k <= steps; ++k) {
            const int32_t fr = i + k * m + sb, fc = j + k * o + sc;
            if (S(fr, fc) != 1) put(fr, fc, v);
          }
        }
      }

      // 6. Two blocked cells side by side with nothing else around.
      if (lastOrth == 1 && S(i, j) > 1) {
        if (S(i, j + 1) > 1 && CountBlockedNeighbours(i, j + 1).Orth == 1) {
          put(i, j, 0);
          put(i, j + 1, 0);
        }
        if (S(i + 1, j) > 1 && CountBlockedNeighbours(i + 1, j).Orth == 1) {
          put(i, j, 0);
          put(i + 1, j, 0);
        }
      }
    }
  }
}

}  // namespace engine
