// The pattern mask's cells and its flood fill within the fill rectangle:
// writes outside the grid, fills that must change nothing, the two corner
// orders, and random masks against a plain reference fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "gui/overlays/debugoverlays.h"

namespace engine {
namespace {

// The cells 4-connected to (row, col) through clear cells inside the
// rectangle, set to 1: the reference, one cell at a time from a queue.
std::vector<uint8_t> ReferenceFill(std::vector<uint8_t> cells, int32_t rows, int32_t cols, int32_t row, int32_t col,
                                   int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
  std::deque<std::pair<int32_t, int32_t>> queue{{row, col}};
  cells[size_t(row * cols + col)] = 1;
  while (!queue.empty()) {
    const auto [r, c] = queue.front();
    queue.pop_front();
    for (const auto& [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int32_t nr = r + dr, nc = c + dc;
      if (nr < std::max(r0, 0) || nr > std::min(r1, rows - 1) || nc < std::max(c0, 0) || nc > std::min(c1, cols - 1))
        continue;
      uint8_t& cell = cells[size_t(nr * cols + nc)];
      if (cell != 0) continue;
      cell = 1;
      queue.push_back({nr, nc});
    }
  }
  return cells;
}

TEST(PatternMask, WritesOutsideTheGridAreIgnored) {
  TXPatternMask mask;
  mask.SetCell(0, 0, 1);
  EXPECT_TRUE(mask.Cells().empty()) << "no size, no cells";
  mask.SetMapSize(6, 4);  // width 6, height 4
  ASSERT_EQ(mask.Rows(), 4);
  ASSERT_EQ(mask.Cols(), 6);
  for (const auto& [row, col] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 6}, {INT32_MIN, INT32_MAX}})
    mask.SetCell(row, col, 1);
  EXPECT_EQ(mask.Cells(), std::vector<uint8_t>(24, 0));
  mask.SetCell(3, 5, 2);
  EXPECT_EQ(mask.Cell(3, 5), 2);
  mask.Clear();
  EXPECT_EQ(mask.Cells(), std::vector<uint8_t>(24, 0));
  mask.SetSize(-3, TXPatternMask::MaxSide + 1);
  EXPECT_EQ(mask.Rows(), 0);
  EXPECT_EQ(mask.Cols(), TXPatternMask::MaxSide);
}

TEST(PatternMask, CellsAndWorldPoints) {
  TXPatternMask mask;
  mask.SetSize(4, 6);
  int32_t col = 0, row = 0;
  mask.WorldToCell(-3, -2, col, row);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 0);
  mask.WorldToCell(-0.5f, 1.99f, col, row);
  EXPECT_EQ(col, 2) << "Floor, not Round";
  EXPECT_EQ(row, 3);
  mask.WorldToCell(1e30f, -1e30f, col, row);
  EXPECT_FALSE(mask.IsInside(row, col));
  TVec3f p{0, 7, 0};
  mask.CellToWorld(3, 2, p);
  EXPECT_EQ(p.x, -1);
  EXPECT_EQ(p.y, 7);
  EXPECT_EQ(p.z, 1);
}

TEST(PatternMask, AFillThatDoesNotStartOnAClearCellInsideTheRectangleChangesNothing) {
  TXPatternMask mask;
  mask.SetSize(8, 8);
  mask.SetCell(4, 4, 1);
  // The rectangle over columns 2..5 and rows 3..6 (z stored negated).
  mask.SetFillRect({-2, 0, 1}, {1.5f, 0, -2.5f});
  const std::vector<uint8_t> before = mask.Cells();
  struct Case {
    const char* name;
    float x, z;
  };
  const Case cases[] = {
      {"on a set cell", 0.5f, 0.5f}, {"left of the rectangle", -2.5f, 0}, {"below it", 0, -1.5f},
      {"outside the grid", -40, 0},  {"not a number", std::nanf(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mask.FillAt(c.x, c.z);
    EXPECT_EQ(mask.Cells(), before);
  }
  mask.FillAt(-1.5f, -0.5f);
  EXPECT_NE(mask.Cells(), before);
}

TEST(PatternMask, EitherCornerOrderFillsAndOutlinesTheSameCells) {
  TXPatternMask a, b;
  for (TXPatternMask* mask : {&a, &b}) {
    mask->SetSize(10, 10);
    for (int32_t r = 0; r < 10; ++r) mask->SetCell(r, 6, 1);  // a wall down column 6
  }
  a.SetFillRect({-3.5f, 0, 2.2f}, {2.9f, 0, -1.1f});
  b.SetFillRect({2.9f, 0, -1.1f}, {-3.5f, 0, 2.2f});
  a.FillAt(0, 0);
  b.FillAt(0, 0);
  EXPECT_EQ(a.Cells(), b.Cells());
  // Columns 1..5 (the wall stops it), rows 2..6.
  for (int32_t r = 0; r < 10; ++r)
    for (int32_t c = 0; c < 10; ++c)
      EXPECT_EQ(a.Cell(r, c), c == 6 || (c >= 1 && c <= 5 && r >= 2 && r <= 6) ? 1 : 0) << r << ", " << c;
  float ax0, az0, ax1, az1, bx0, bz0, bx1, bz1;
  a.OutlineBounds(ax0, az0, ax1, az1);
  b.OutlineBounds(bx0, bz0, bx1, bz1);
  EXPECT_EQ((std::array{ax0, az0, ax1, az1}), (std::array{-4.0f, -3.0f, 3.0f, 2.0f}));
  EXPECT_EQ((std::array{bx0, bz0, bx1, bz1}), (std::array{ax0, az0, ax1, az1}));
  // Both corners in one unit square: a 1 x 1 outline from Floor to Floor + 1.
  a.SetFillRect({-1.2f, 0, -0.3f}, {-1.9f, 0, -0.8f});
  a.OutlineBounds(ax0, az0, ax1, az1);
  EXPECT_EQ((std::array{ax0, az0, ax1, az1}), (std::array{-2.0f, 0.0f, -1.0f, 1.0f}));
}

TEST(PatternMask, TheFillSetsExactlyTheConnectedClearCellsOfTheRectangle) {
  std::mt19937 random(115);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const int32_t rows = 1 + int32_t(random() % 40), cols = 1 + int32_t(random() % 40);
    TXPatternMask mask;
    mask.SetSize(rows, cols);
    const uint32_t density = random() % 60;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        if (random() % 100 < density) mask.SetCell(r, c, uint8_t(1 + random() % 3));
    // A rectangle that may reach past the grid, a start inside it.
    const auto span = [&](int32_t count, int32_t& lo, int32_t& hi) {
      lo = int32_t(random() % uint32_t(count + 6)) - 3;
      hi = lo + int32_t(random() % uint32_t(count + 3));
    };
    int32_t r0, r1, c0, c1;
    span(rows, r0, r1);
    span(cols, c0, c1);
    // World corners of those cells (z stored negated).
    mask.SetFillRect({float(c0 - cols / 2) + 0.5f, 0, -(float(r0 - rows / 2) + 0.25f)},
                     {float(c1 - cols / 2) + 0.75f, 0, -(float(r1 - rows / 2) + 0.5f)});
    const int32_t row = std::clamp(r0 + int32_t(random() % uint32_t(r1 - r0 + 1)), 0, rows - 1);
    const int32_t col = std::clamp(c0 + int32_t(random() % uint32_t(c1 - c0 + 1)), 0, cols - 1);
    std::vector<uint8_t> expected = mask.Cells();
    if (mask.Cell(row, col) == 0 && row >= r0 && row <= r1 && col >= c0 && col <= c1)
      expected = ReferenceFill(expected, rows, cols, row, col, r0, r1, c0, c1);
    mask.FillAt(float(col - cols / 2) + 0.5f, float(row - rows / 2) + 0.5f);
    EXPECT_EQ(mask.Cells(), expected);
  }
}

TEST(PatternMask, AFillCoversAWindingRegionOfTheWholeMap) {
  // A corridor winding through every row of a 1024 x 1024 mask: half a
  // million cells in one region, as deep as a region gets.
  TXPatternMask mask;
  mask.SetSize(1024, 1024);
  for (int32_t r = 1; r < 1024; r += 2)
    for (int32_t c = 0; c < 1024; ++c)
      if (c != ((r / 2) % 2 ? 0 : 1023)) mask.SetCell(r, c, 1);
  mask.SetFillRect({-512, 0, 512}, {511.5f, 0, -511.5f});
  mask.FillAt(-512, -512);
  for (uint8_t cell : mask.Cells()) ASSERT_EQ(cell, 1);
}

}  // namespace
}  // namespace engine
