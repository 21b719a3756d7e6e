// World cell states from the ground: slope tags by triangle, tile tags by
// quarter, which states a later run keeps, and the clean-up pass on small
// hand-drawn grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/properties/collisiontags.h"
#include "content/tiles/tiles.h"
#include "objects/world/world.h"

namespace engine {
namespace {

// A terrain of rows x cols tile cells with vertex heights by map point and
// quarter types per cell, the tile blocks Grass, Rock, Sand and Mud
// (types 0..3), and real collision tag collections.
struct Terrain {
  Terrain(int32_t rows, int32_t cols) : types(size_t(rows) * size_t(cols)) {
    ground.Rows = rows;
    ground.Cols = cols;
    ground.Height = [this](float x, float y) {
      auto it = heights.find({int32_t(std::lround(x)), int32_t(std::lround(y))});
      return it == heights.end() ? 0.0f : it->second;
    };
    ground.QuarterTypes = [this, cols](int32_t j, int32_t i) { return types[size_t(j) * size_t(cols) + size_t(i)]; };
    for (const char* name : {"Grass", "Rock", "Sand", "Mud"}) {
      auto block = std::make_unique<TXTileBlock>();
      block->TileBlockName = name;
      blocks.AddBlock(block);
    }
    ground.TileBlocks = &blocks;
    ground.TileTags = &tileTags;
    ground.AngleTags = &angleTags;
  }
  void TileTag(const char* block, int32_t tag) {
    TXTileCollisionTag* t = tileTags.Add();
    t->TileBlock = block;
    t->Tag = tag;
  }
  void AngleTag(float from, float to, int32_t tag) {
    TXAngleCollisionTag* t = angleTags.Add();
    t->StartAngle = from;
    t->EndAngle = to;
    t->Tag = tag;
  }
  std::array<uint8_t, 4>& Types(int32_t j, int32_t i) { return types[size_t(j) * size_t(ground.Cols) + size_t(i)]; }

  std::map<std::pair<int32_t, int32_t>, float> heights;  // by map point (x, y); 0 elsewhere
  std::vector<std::array<uint8_t, 4>> types;
  TXTileBlockLibrary blocks;
  TXTileCollisionTagCollection tileTags;
  TXAngleCollisionTagCollection angleTags;
  TXWorldGround ground;
};

// Grids drawn as text: '.' is state 0, a digit that state.
void Draw(TXWorld& world, const std::vector<std::string>& lines) {
  for (int32_t r = 0; r < int32_t(lines.size()); ++r)
    for (int32_t c = 0; c < int32_t(lines[size_t(r)].size()); ++c) {
      const char ch = lines[size_t(r)][size_t(c)];
      world.Cell(r, c).State = ch == '.' ? 0 : ch - '0';
    }
}

std::vector<std::string> Picture(const TXWorld& world) {
  std::vector<std::string> lines;
  for (int32_t r = 0; r < world.Height(); ++r) {
    std::string line;
    for (int32_t c = 0; c < world.Width(); ++c) {
      const int32_t s = world.Cell(r, c).State;
      line += s == 0 ? '.' : s >= 0 && s <= 9 ? char('0' + s) : '?';
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(WorldStates, FlatGroundTakesTheTileTagsOfItsQuarters) {
  // Two tile cells along X: world rows 0..1, columns 0..3. No angle tag
  // starts at 0 degrees, so the slope step writes 0.
  Terrain t(2, 1);
  t.AngleTag(40, 50, 4);
  t.TileTag("ROCK", 3);
  t.TileTag("sand", 7);
  t.Types(0, 0) = {0, 1, 2, 3};  // quarter k: world row k and 1, column k div 2
  t.Types(1, 0) = {3, 2, 1, 9};  // type 9 names no block
  TXWorld world(2, 4);
  world.Cell(0, 0).State = 4;  // an angle tag: rewritten
  world.Cell(1, 3).State = 8;  // drawn by hand: kept
  world.BuildStatesFromTerrain(&t.ground);
  EXPECT_EQ(Picture(world), (std::vector<std::string>{".7.3", "3.78"}));

  // Without a ground nothing changes.
  world.BuildStatesFromTerrain(nullptr);
  world.CleanupStates(nullptr);
  EXPECT_EQ(Picture(world), (std::vector<std::string>{".7.3", "3.78"}));
}

// One tile cell, four corner heights at map points (x, y): the cell splits
// along the diagonal from (0, 0) to (1, -1); triangle A holds (0, -1), B
// holds (1, 0). A goes to world cell (1, 0), B to (0, 1), the steeper of the
// two to (0, 0) and (1, 1).
TEST(WorldStates, SlopeTagsByTriangle) {
  struct Case {
    const char* name;
    float h00, h10, h01, h11;  // at (0, 0), (1, 0), (0, -1), (1, -1)
    std::vector<std::string> states;
  };
  const Case cases[] = {
      {"flat", 0, 0, 0, 0, {"..", ".."}},
      {"45 degrees along x", 0, 1, 0, 1, {"44", "44"}},
      {"45 degrees along z", 0, 0, 1, 1, {"44", "44"}},
      {"corner of A raised: 54.7 and 0 degrees", 0, 0, 1, 0, {"6.", "66"}},
      {"corner of B raised: 0 and 54.7 degrees", 0, 1, 0, 0, {"66", ".6"}},
      {"corner on the diagonal: 45 both", 1, 0, 0, 0, {"44", "44"}},
      {"a cliff of 3: 71.6 degrees, no tag", 0, 3, 0, 3, {"..", ".."}},
  };
  for (const Case& c : cases) {
    Terrain t(1, 1);
    t.AngleTag(40, 50, 4);
    t.AngleTag(50, 60, 6);
    t.heights = {{{0, 0}, c.h00}, {{1, 0}, c.h10}, {{0, -1}, c.h01}, {{1, -1}, c.h11}};
    TXWorld world(2, 2);
    world.BuildStatesFromTerrain(&t.ground);
    EXPECT_EQ(Picture(world), c.states) << c.name;
  }
}

// A ground of 150 x 3 tile cells with random corner heights (wider along X
// than the stretches the pass works in): each tile cell's four world cells
// get what that cell gives alone, as a ground of one cell. The tags block
// nothing (1 and below), so the clean-up leaves them.
TEST(WorldStates, EachCellOfALargeGroundGetsWhatItGivesAlone) {
  constexpr int32_t rows = 150, cols = 3;
  Terrain t(rows, cols);
  t.AngleTag(30, 50, 1);
  t.AngleTag(50, 60, -6);
  t.AngleTag(60, 80, -7);
  const float levels[] = {0, 0.5f, 1, 1.5f, 3};
  uint32_t seed = 777;
  for (int32_t x = -rows / 2; x <= rows - rows / 2; ++x)
    for (int32_t y = cols / 2 - cols; y <= cols / 2; ++y) {
      seed = seed * 1664525u + 1013904223u;
      t.heights[{x, y}] = levels[(seed >> 8) % 5];
    }
  TXWorld world(2 * cols, 2 * rows);
  world.BuildStatesFromTerrain(&t.ground);
  int32_t tagged = 0;
  for (int32_t j = 0; j < rows; ++j)
    for (int32_t i = 0; i < cols; ++i) {
      // Tile cell (j, i) has its corner (x0, y0) at map point (j - rows / 2,
      // cols / 2 - i).
      const int32_t x0 = j - rows / 2, y0 = cols / 2 - i;
      Terrain one(1, 1);
      one.AngleTag(30, 50, 1);
      one.AngleTag(50, 60, -6);
      one.AngleTag(60, 80, -7);
      for (int32_t dx = 0; dx <= 1; ++dx)
        for (int32_t dy = 0; dy <= 1; ++dy) one.heights[{dx, -dy}] = t.heights[{x0 + dx, y0 - dy}];
      TXWorld alone(2, 2);
      alone.BuildStatesFromTerrain(&one.ground);
      for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 2; ++c) {
          ASSERT_EQ(world.Cell(2 * i + r, 2 * j + c).State, alone.Cell(r, c).State) << "tile cell " << j << ", " << i;
          tagged += alone.Cell(r, c).State != 0;
        }
    }
  EXPECT_GT(tagged, 0);
}

TEST(WorldStates, ALaterRunRewritesAngleTagsOnly) {
  // Rock's tile tag is also an angle tag's value; Sand's is not.
  Terrain t(1, 1);
  t.AngleTag(40, 50, 4);
  t.TileTag("Rock", 4);
  t.TileTag("Sand", 5);
  t.Types(0, 0) = {1, 2, 1, 2};
  TXWorld world(2, 2);
  world.BuildStatesFromTerrain(&t.ground);
  EXPECT_EQ(Picture(world), (std::vector<std::string>{"44", "55"}));

  // The ground turns to grass: the angle-tag values go, the others stay.
  t.Types(0, 0) = {0, 0, 0, 0};
  world.BuildStatesFromTerrain(&t.ground);
  EXPECT_EQ(Picture(world), (std::vector<std::string>{"..", "55"}));
}

TEST(WorldStates, AGroundLargerThanTheGridWritesOnlyTheGrid) {
  Terrain t(6, 6);
  t.TileTag("Rock", 3);
  for (auto& types : t.types) types = {1, 1, 1, 1};
  TXWorld world(4, 6);
  world.BuildStatesFromTerrain(&t.ground);
  EXPECT_EQ(Picture(world), (std::vector<std::string>{"333333", "333333", "333333", "333333"}));
}

TEST(WorldStates, CountBlockedNeighbours) {
  TXWorld world(5, 5);
  Draw(world, {".....", "..2..", ".3.9.", "..1..", "....."});
  TXBlockedNeighbours n = world.CountBlockedNeighbours(2, 2);
  EXPECT_EQ(n.Orth, 3);  // up, left, right; the 1 below is not blocked
  EXPECT_EQ(n.Diag, 3);
  EXPECT_EQ(n.LastOpen, (TXCellIndex{2, 3}));  // (row 3, col 2)
  Draw(world, {".....", ".2.2.", "..3..", ".2...", "....."});
  n = world.CountBlockedNeighbours(1, 2);
  EXPECT_EQ(n.Orth, 3);
  EXPECT_EQ(n.Diag, 3);
  EXPECT_EQ(n.LastOpen, (TXCellIndex{2, 0}));
  n = world.CountBlockedNeighbours(2, 2);
  EXPECT_EQ(n.Orth, 0);
  EXPECT_EQ(n.Diag, 3);
  EXPECT_EQ(n.LastOpen, (TXCellIndex{1, 2}));  // the last of the four: (row 2, col 1)
  Draw(world, {".....", "..2..", ".2.2.", "..2..", "....."});
  EXPECT_EQ(world.CountBlockedNeighbours(2, 2).LastOpen, (TXCellIndex{-1, -1}));
}

// The clean-up pass on a 10 x 12 grid (a ground of 6 x 5 tile cells).
TEST(WorldStates, CleanupStates) {
  struct Case {
    const char* name;
    std::vector<std::string> before, after;
  };
  const std::string empty(12, '.');
  const Case cases[] = {
      {"a blocked cell alone goes",
       {empty, empty, empty, "....5.......", empty, empty, empty, empty, empty, empty},
       {empty, empty, empty, empty, empty, empty, empty, empty, empty, empty}},
      {"two side by side alone go, in either direction",
       {empty, empty, empty, "....52......", empty, empty, "........3...", "........4...", empty, empty},
       {empty, empty, empty, empty, empty, empty, empty, empty, empty, empty}},
      {"a diagonal pair fills its square with the first cell's state",
       {empty, empty, empty, "...4....7...", "....6..3....", empty, empty, empty, empty, empty},
       {empty, empty, empty, "...44..77...", "...46..37...", empty, empty, empty, empty, empty}},
      {"an open cell walled on three sides takes the last wall's state, no more",
       {empty, empty, "..22222.....", "..22222.....", "......7.....", "..22222.....", "..22222.....", empty, empty,
        empty},
       {empty, empty, "..22222.....", "..22222.....", ".....77.....", "..22222.....", "..22222.....", empty, empty,
        empty}},
      {"the gap beside a wall end between parallel walls is filled along the wall",
       {empty, empty, empty, empty, "...2522222..", empty, "...3333333..", empty, empty, empty},
       {empty, empty, empty, empty, "...2522222..", "...5555555..", "...3333333..", empty, empty, empty}},
  };
  for (const Case& c : cases) {
    TXWorld world(10, 12);
    Draw(world, c.before);
    TXWorldGround ground;
    ground.Rows = 6;
    ground.Cols = 5;
    world.CleanupStates(&ground);
    EXPECT_EQ(Picture(world), c.after) << c.name;
  }
}

// The clean-up rules cell by cell, every neighbour looked up anew: what
// the grid's pass must give whichever cells it passes over. States row by
// row, width w; the ground covers rows 0..tr-1 and columns 0..tc-1.
void CleanupCellByCell(std::vector<int32_t>& s, int32_t w, int32_t tr, int32_t tc) {
  auto S = [&](int32_t r, int32_t c) -> int32_t& { return s[size_t(r) * size_t(w) + size_t(c)]; };
  auto inWalkRange = [&](int32_t r, int32_t c) { return r >= 2 && r <= tr - 3 && c >= 2 && c <= tc - 3; };
  auto orthBlocked = [&](int32_t r, int32_t c) {
    return (S(r + 1, c) >= 2) + (S(r - 1, c) >= 2) + (S(r, c + 1) >= 2) + (S(r, c - 1) >= 2);
  };
  auto diagBlocked = [&](int32_t r, int32_t c) {
    return orthBlocked(r, c) + (S(r - 1, c - 1) > 1) + (S(r - 1, c + 1) > 1) + (S(r + 1, c - 1) > 1) +
           (S(r + 1, c + 1) > 1);
  };
  for (int32_t i = 1; i <= tr - 2; ++i)
    for (int32_t j = 1; j <= tc - 2; ++j) {
      if (S(i, j) > 1) {
        bool alone = true;
        for (int32_t dr = -1; dr <= 1; ++dr)
          for (int32_t dc = -1; dc <= 1; ++dc)
            if ((dr != 0 || dc != 0) && S(i + dr, j + dc) >= 1) alone = false;
        if (alone) S(i, j) = 0;
      }
      int32_t v = S(i, j);
      if (v > 1 && S(i + 1, j + 1) > 1 && S(i + 1, j) < 1 && S(i, j + 1) < 1) S(i + 1, j) = S(i, j + 1) = v;
      v = S(i, j + 1);
      if (v > 1 && S(i + 1, j) > 1 && S(i, j) < 1 && S(i + 1, j + 1) < 1) S(i, j) = S(i + 1, j + 1) = v;
      if (S(i, j) < 1) {
        int32_t walls = 0, last = 0;
        for (const auto& [r, c] : {std::pair{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}})
          if (S(r, c) >= 2) ++walls, last = S(r, c);
        if (walls == 3) S(i, j) = last;
      }
      if (!inWalkRange(i, j)) continue;
      int32_t lastOrth = orthBlocked(i, j);
      if (orthBlocked(i, j) == 1 && diagBlocked(i, j) == 1) {
        int32_t m = 0, o = 0;
        for (const auto& [dm, dn] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
          if (S(i + dm, j + dn) >= 2) m = dm, o = dn;
        v = S(i + m, j + o);
        int32_t sb = 0, sc = 0;
        bool side = false;
        if (m != 0) {
          if (S(i, j - 1) <= 0 && S(i, j - 2) >= 2)
            sc = -1, side = true;
          else if (S(i, j + 1) <= 0 && S(i, j + 2) >= 2)
            sc = 1, side = true;
        } else {
          if (S(i - 1, j) <= 0 && S(i - 2, j) >= 2)
            sb = -1, side = true;
          else if (S(i + 1, j) <= 0 && S(i + 2, j) >= 2)
            sb = 1, side = true;
        }
        if (side) {
          int32_t r = i + m, e = j + o;
          while (inWalkRange(r, e)) {
            lastOrth = orthBlocked(r, e);
            if (lastOrth != 2 || diagBlocked(r, e) != 2 || S(r + sb, e + sc) > 0 || S(r + 2 * sb, e + 2 * sc) < 2)
              break;
            r += m, e += o;
          }
          for (int32_t k = 0; k <= std::abs(i - r) + std::abs(j - e); ++k)
            if (S(i + k * m + sb, j + k * o + sc) != 1) S(i + k * m + sb, j + k * o + sc) = v;
        }
      }
      if (lastOrth == 1 && S(i, j) > 1) {
        if (S(i, j + 1) > 1 && orthBlocked(i, j + 1) == 1) S(i, j) = S(i, j + 1) = 0;
        if (S(i + 1, j) > 1 && orthBlocked(i + 1, j) == 1) S(i, j) = S(i + 1, j) = 0;
      }
    }
}

// Scattered cells, walls along both axes with gaps and wall ends beside
// them, on grids larger than the ground and as large: the pass, which
// passes over cells with no blocked cell around, gives what the rules give
// cell by cell, and every block's flag is what a look at its cells gives.
TEST(WorldStates, TheCleanupPassAndTheBlocksAreWhatACellByCellLookGives) {
  struct Case {
    int32_t height, width, groundRows, groundCols;  // cells; tile cells along X and Z
    int32_t blockedPercent;
  };
  const Case cases[] = {{48, 50, 25, 24, 30}, {64, 64, 32, 32, 12}, {40, 36, 20, 20, 55}, {33, 47, 30, 30, 4}};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (const Case& k : cases) {
    TXWorld world(k.height, k.width);
    std::vector<int32_t> states(size_t(k.height) * size_t(k.width));
    for (int32_t& s : states) {
      const uint32_t roll = next(100);
      s = roll < uint32_t(k.blockedPercent) ? 2 + int32_t(next(4)) : roll < uint32_t(k.blockedPercent) + 5 ? 1 : 0;
    }
    for (int32_t wall = 0; wall < 12; ++wall) {
      const bool across = next(2) == 0;
      const int32_t r = int32_t(next(uint32_t(k.height))), c = int32_t(next(uint32_t(k.width)));
      const int32_t length = 3 + int32_t(next(12)), state = 2 + int32_t(next(3));
      for (int32_t n = 0; n < length; ++n) {
        const int32_t rr = across ? r : r + n, cc = across ? c + n : c;
        if (rr < k.height && cc < k.width) states[size_t(rr) * size_t(k.width) + size_t(cc)] = state;
      }
    }
    for (int32_t r = 0; r < k.height; ++r)
      for (int32_t c = 0; c < k.width; ++c) world.Cell(r, c).State = states[size_t(r) * size_t(k.width) + size_t(c)];
    TXWorldGround ground;
    ground.Rows = k.groundRows;
    ground.Cols = k.groundCols;
    world.CleanupStates(&ground);
    CleanupCellByCell(states, k.width, std::min(2 * k.groundCols, k.height), std::min(2 * k.groundRows, k.width));
    int32_t blocked = 0;
    for (int32_t r = 0; r < k.height; ++r)
      for (int32_t c = 0; c < k.width; ++c) {
        ASSERT_EQ(world.Cell(r, c).State, states[size_t(r) * size_t(k.width) + size_t(c)])
            << k.height << " x " << k.width << " at " << r << ", " << c;
        blocked += world.Cell(r, c).State >= 2;
      }
    EXPECT_GT(blocked, 0);

    // Participants count too, except on cells of state 1.
    for (int32_t n = 0; n < 6; ++n)
      world.Cell(int32_t(next(uint32_t(k.height))), int32_t(next(uint32_t(k.width)))).Add(&world.CollisionInterface());
    world.UpdateBlocks();
    for (int32_t br = 0; br < world.BlockRows(); ++br)
      for (int32_t bc = 0; bc < world.BlockCols(); ++bc)
        EXPECT_EQ(world.Block(br, bc).Occupied, world.IsBlockOccupied(br, bc)) << br << ", " << bc;
  }
}

TEST(WorldStates, BuildingMarksTheBlocks) {
  // A 16 x 16-cell block of rock in an 8 x 8-tile ground of grass, then
  // a single rock quarter that the clean-up removes.
  Terrain t(16, 16);
  t.TileTag("Rock", 3);
  for (int32_t j = 8; j < 16; ++j)
    for (int32_t i = 0; i < 8; ++i) t.Types(j, i) = {1, 1, 1, 1};
  t.Types(2, 12) = {0, 0, 1, 0};
  TXWorld world(32, 32);
  world.BuildStatesFromTerrain(&t.ground);
  EXPECT_FALSE(world.Block(0, 0).Occupied);
  EXPECT_TRUE(world.Block(0, 1).Occupied);  // rows 0..15, columns 16..31
  EXPECT_FALSE(world.Block(1, 0).Occupied);
  EXPECT_EQ(world.Cell(24, 5).State, 0);
  EXPECT_EQ(world.Cell(5, 20).State, 3);
}

}  // namespace
}  // namespace engine
