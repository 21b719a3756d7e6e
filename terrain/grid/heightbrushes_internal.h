// The vertex-height brushes that every terrain grid shares (the map's terrain
// data and the light border patches), the plateau level that they share, and
// the cosmetic random numbers of tile variants and random heights.
//
// A grid offers Rows(), Cols(), GetVertexHeight(row, col) (0 outside) and
// SetVertexHeight(row, col, h) (ignored outside). Brushes take centred vertex
// coordinates (x, z), addressing vertex (x + Rows div 2, z + Cols div 2), and
// visit the vertices of the square of the radius that are inside
// (-(Rows div 2) <= x <= Rows div 2, the same for z with Cols), rows outer;
// the disc is where dx^2 + dz^2 <= radius^2.
#pragma once

#include <algorithm>

#include <concepts>
#include <cstdint>

namespace engine::heightbrush {

template <class Grid>
concept HeightGrid = requires(Grid& g, const Grid& cg, int32_t i, float h) {
  { cg.Rows() } -> std::convertible_to<int32_t>;
  { cg.Cols() } -> std::convertible_to<int32_t>;
  { cg.GetVertexHeight(i, i) } -> std::convertible_to<float>;
  g.SetVertexHeight(i, i, h);
};

// The level that the plateau brush picks on one grid and applies on any.
float PlateauLevel();
void SetPlateauLevel(float level);

// Cosmetic randomness (never the seeded generators of the simulation).
void ReseedFromClock();
uint8_t RandomByte();
// Uniform in [0, 1).
float RandomUnit();

// The parabolic falloff slope, tan 25 degrees.
inline constexpr float FalloffSlope = 0.46630766f;

template <HeightGrid Grid, class Fn>
void ForEachVertex(const Grid& g, int32_t x, int32_t z, uint8_t radius, bool disc, Fn&& fn) {
  const int64_t halfRows = g.Rows() / 2, halfCols = g.Cols() / 2;
  const int64_t r = radius, rr = r * r;
  for (int64_t dx = -r; dx <= r; ++dx) {
    const int64_t cx = x + dx;
    if (cx < -halfRows || cx > halfRows) continue;
    for (int64_t dz = -r; dz <= r; ++dz) {
      const int64_t cz = z + dz;
      if (cz < -halfCols || cz > halfCols) continue;
      if (disc && dx * dx + dz * dz > rr) continue;
      fn(int32_t(cx + halfRows), int32_t(cz + halfCols), int32_t(dx), int32_t(dz));
    }
  }
}

// Radius 0: the centre vertex gains amount (a centre outside changes
// nothing). Otherwise every visited vertex gains
// amount - t (dx^2 + dz^2) amount / (2 t radius^2), t the falloff slope.
// wholeSquare false visits the disc only.
template <HeightGrid Grid>
void ChangeHeights(Grid& g, int32_t x, int32_t z, float amount, uint8_t radius, bool wholeSquare) {
  if (radius == 0) {
    const int64_t row = int64_t(x) + g.Rows() / 2, col = int64_t(z) + g.Cols() / 2;
    if (row < 0 || row > g.Rows() || col < 0 || col > g.Cols()) return;
    g.SetVertexHeight(int32_t(row), int32_t(col), g.GetVertexHeight(int32_t(row), int32_t(col)) + amount);
    return;
  }
  const float m = 2 * FalloffSlope * float(int32_t(radius) * radius);
  ForEachVertex(g, x, z, radius, !wholeSquare, [&](int32_t row, int32_t col, int32_t dx, int32_t dz) {
    const float s = FalloffSlope * float(dx * dx + dz * dz);
    g.SetVertexHeight(row, col, g.GetVertexHeight(row, col) + amount - s * amount / m);
  });
}

// apply false: the height of the centre vertex, when it exists, becomes the
// plateau level; false when there is no such vertex. apply true: every
// visited vertex := the plateau level (round: the disc only).
template <HeightGrid Grid>
bool PlateauHeights(Grid& g, int32_t x, int32_t z, bool apply, uint8_t radius, bool round) {
  if (!apply) {
    const int64_t row = int64_t(x) + g.Rows() / 2, col = int64_t(z) + g.Cols() / 2;
    if (row < 0 || row > g.Rows() || col < 0 || col > g.Cols()) return false;
    SetPlateauLevel(g.GetVertexHeight(int32_t(row), int32_t(col)));
    return true;
  }
  const float level = PlateauLevel();
  ForEachVertex(g, x, z, radius, round,
                [&](int32_t row, int32_t col, int32_t, int32_t) { g.SetVertexHeight(row, col, level); });
  return true;
}

// One pass in walking order, so later vertices see earlier results:
// h := h + ((mean(S(N), S(S)) + mean(S(W), S(E))) / 2 - S(C)) / 2, with S the
// grid's smoothing sample (sample(row, col); 0 outside the grid).
template <HeightGrid Grid, class Sample>
void SmoothHeights(Grid& g, int32_t x, int32_t z, uint8_t radius, bool round, Sample&& sample) {
  ForEachVertex(g, x, z, radius, round, [&](int32_t row, int32_t col, int32_t, int32_t) {
    const float ns = (sample(row - 1, col) + sample(row + 1, col)) / 2;
    const float we = (sample(row, col - 1) + sample(row, col + 1)) / 2;
    const float h = g.GetVertexHeight(row, col);
    g.SetVertexHeight(row, col, h + ((ns + we) / 2 - sample(row, col)) / 2);
  });
}

// The smoothing passes that follow random heights of the amount:
// 2 (trunc(amount x 0.25) + 1), none when below 1, and at most
// kMaxRandomSmoothPasses: each pass walks up to 511 x 511 vertices, and an
// amount from a script (3.4e38 asked for two million passes) must not hold
// the frame for minutes.
inline constexpr int32_t kMaxRandomSmoothPasses = 256;
inline int32_t RandomSmoothPasses(float amount) {
  float n = amount * 0.25f;
  if (!(n > -1.0f)) return 0;  // also NaN
  if (n > 1e6f) n = 1e6f;      // keeps the conversion defined
  return std::min(2 * (int32_t(n) + 1), kMaxRandomSmoothPasses);
}

// Reseeds the random numbers from the clock; every visited vertex :=
// amount x (random - 0.5); then the smoothing passes.
template <HeightGrid Grid, class Sample>
void RandomHeights(Grid& g, int32_t x, int32_t z, float amount, uint8_t radius, bool round, Sample&& sample) {
  ReseedFromClock();
  ForEachVertex(g, x, z, radius, round, [&](int32_t row, int32_t col, int32_t, int32_t) {
    g.SetVertexHeight(row, col, amount * (RandomUnit() - 0.5f));
  });
  for (int32_t pass = RandomSmoothPasses(amount); pass > 0; --pass) SmoothHeights(g, x, z, radius, round, sample);
}

}  // namespace engine::heightbrush
