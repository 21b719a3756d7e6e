// World cell states from the ground: slope tags, tile tags and the clean-up
// pass that leaves the path search solid walls and no one-cell holes.
//
// Throughout, S(r, c) is a cell's state; a cell is blocked when S >= 2 and
// open when S < 1 (1 is neither).
#include <emmintrin.h>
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

  // The ground's arrays run along X (j) and the grid's along Z (i): both
  // passes below go over bands of Band tile cells along X, a row of the
  // band at a time, so that each touches a few cache lines of either side
  // per step instead of a line of the ground per cell. Every state is
  // written from its own tile cell only, so the order of the cells does not
  // change what they get.
  constexpr int32_t Band = 64;

  // 1. Slope tags. Heights are sampled once per vertex of a band: a row of
  // vertices at y0 and the next at y1 = y0 - 1.
  if (ground->Height && rows > 0 && cols > 0) {
    std::vector<float> lower(size_t(Band) + 1), upper(size_t(Band) + 1);
    for (int32_t j0 = 0; j0 < rows; j0 += Band) {
      const int32_t n = std::min(Band, rows - j0);
      auto sampleRow = [&](std::vector<float>& line, int32_t y) {
        if (ground->HeightRow) {
          ground->HeightRow(float(y), j0 - rows / 2, n + 1, line.data());
          return;
        }
        for (int32_t k = 0; k <= n; ++k) line[size_t(k)] = ground->Height(float(j0 + k - rows / 2), float(y));
      };
      sampleRow(lower, cols / 2);
      for (int32_t i = 0; i < cols; ++i) {
        sampleRow(upper, cols / 2 - i - 1);
        for (int32_t k = 0; k < n; ++k) {
          const int32_t j = j0 + k;
          const double h00 = lower[size_t(k)], h10 = lower[size_t(k) + 1];  // (x0, y0), (x1, y0)
          const double h01 = upper[size_t(k)], h11 = upper[size_t(k) + 1];  // (x0, y1), (x1, y1)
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
  }

  // 2. Tile tags where the state is still 0, looked up once per terrain type.
  if (ground->QuarterTypes && ground->TileBlocks && ground->TileTags) {
    std::array<int32_t, 256> tileTag;
    for (int32_t type = 0; type < 256; ++type)
      tileTag[size_t(type)] = ground->TileTags->GetTileTag(ground->TileBlocks->GetTileBlock(type)->TileBlockName);
    for (int32_t j0 = 0; j0 < rows; j0 += Band)
      for (int32_t i = 0; i < cols; ++i)
        for (int32_t j = j0; j < std::min(j0 + Band, rows); ++j) {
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
  // its eight neighbours, so a cell whose 3 x 3 holds none is passed over:
  // the next cell looked at is the one before the first column at or after
  // j - 1 that is blocked in rows i-1..i+1. The search only reads, and runs
  // again after a cell whose rules ran, since they may have written
  // anywhere.
  const TXRelaxed<int32_t>* states = states_.get();
  const size_t stride = size_t(width_);
  for (int32_t i = 1; i <= tr - 2; ++i) {
    // The states are only written by this thread: the search reads them
    // plainly, four columns at a time.
    const int32_t* above = reinterpret_cast<const int32_t*>(states + size_t(i - 1) * stride);
    const int32_t* here = above + stride;
    const int32_t* below = here + stride;
    static_assert(sizeof(TXRelaxed<int32_t>) == sizeof(int32_t));
    // The first column c in from..last blocked in one of the three rows;
    // last + 1 when none is.
    auto nextBlocked = [&](int32_t from, int32_t last) {
      int32_t c = from;
      const __m128i one = _mm_set1_epi32(1);
      for (; c + 3 <= last; c += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + c));
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + c));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + c));
        const __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(a, one), _mm_cmpgt_epi32(h, one)), _mm_cmpgt_epi32(b, one));
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(any));
        if (mask != 0) return c + __builtin_ctz(unsigned(mask));
      }
      for (; c <= last; ++c)
        if (above[c] >= 2 || here[c] >= 2 || below[c] >= 2) return c;
      return last + 1;
    };
    for (int32_t j = 1; j <= tc - 2; ++j) {
      const int32_t blocked = nextBlocked(j - 1, tc - 1);
      if (blocked > tc - 1) break;
      j = std::max(j, blocked - 1);
      if (j > tc - 2) break;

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
