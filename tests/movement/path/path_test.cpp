// The A* search on a real world grid: the open list's order, the search's
// answers, smoothing, what it leaves in the node grid, the snap to a free
// node, and the formation operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "movement/collision/gridcollision.h"
#include "movement/path/path.h"
#include "objects/world/world.h"

namespace engine {
namespace {

using TPoint = TXPath::TPoint;

class CountingInterface : public TXGridCollisionInterface {
 public:
  bool IsPlaceFree(int32_t x, int32_t z) const override {
    ++Tests;
    return TXGridCollisionInterface::IsPlaceFree(x, z);
  }
  mutable int64_t Tests = 0;
};

// A world of rows x cols and an interface of priority 90 with ctpoGreater
// and a 1 x 1 footprint.
struct Grid {
  Grid(int32_t rows, int32_t cols) : world(rows, cols), mask(1, 1) {
    mask.SetCell(0, 0, 1);
    ci.SetWorld(&world);
    ci.SetMask(&mask);
    ci.Priority = 90;
    ci.TestTypeOption = TXCollisionTestTypeOption::cttoPriority;
    ci.TestPriorityOption = TXCollisionTestPriorityOption::ctpoGreater;
    ci.Options.Include(TXCollisionOption::coTest);
  }
  void Block(int32_t col, int32_t row) { world.SetCellState(row, col, 100); }
  bool Search(int32_t sc, int32_t sr, int32_t tc, int32_t tr) {
    TXPath& path = ci.Path();
    path.StartCol = sc, path.StartRow = sr, path.TargetCol = tc, path.TargetRow = tr;
    return path.Search();
  }
  // Every node back at free or blocked, every block unmarked.
  void ExpectClean() {
    for (int32_t r = 0; r <= world.AStarHeight(); ++r)
      for (int32_t c = 0; c <= world.AStarWidth(); ++c) {
        const TXAStarCell& n = world.AStarCell(r, c);
        const int32_t cost = n.Cost;
        ASSERT_TRUE(cost == AStarOpenCost || cost == AStarBlockedCost) << c << "," << r << " " << cost;
        ASSERT_EQ(n.Flags, 0) << c << "," << r;
        ASSERT_EQ(n.Search[0], 0) << c << "," << r;
      }
    for (int32_t br = 0; br < world.BlockRows(); ++br)
      for (int32_t bc = 0; bc < world.BlockCols(); ++bc) ASSERT_FALSE(world.Block(br, bc).Changed);
  }
  TXWorld world;
  TXCollisionMask mask;
  CountingInterface ci;
};

TEST(Path, OpenListOrder) {
  // Target (10, 10). F = cost + Chebyshev, then Chebyshev, then Manhattan.
  auto node = [](int32_t col, int32_t row, int32_t cost) {
    TXAStarCell n;
    n.Col = int16_t(col), n.Row = int16_t(row), n.Cost = cost;
    return n;
  };
  const struct {
    TXAStarCell a, b;
    bool better;
  } cases[] = {
      {node(5, 5, 0), node(6, 6, 2), true},   // F 5 < 6
      {node(5, 5, 2), node(6, 6, 3), false},  // F 7 = 7, Chebyshev 5 > 4
      {node(6, 9, 3), node(6, 6, 3), false},  // F 7 = 7, Chebyshev 4 = 4, Manhattan 5 < 8... a is better
      {node(6, 6, 3), node(6, 9, 3), false},  // Manhattan 8 > 5
      {node(6, 9, 3), node(6, 9, 3), false},  // equal: not before
  };
  EXPECT_TRUE(TXAStarList::IsBetter(cases[2].a, cases[2].b, 10, 10));
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (i != 2) {
      EXPECT_EQ(TXAStarList::IsBetter(cases[i].a, cases[i].b, 10, 10), cases[i].better) << i;
    }
  }

  // The open list gives its nodes back in that order, equals in the order
  // they came, however they were pushed and taken in between.
  std::vector<TXAStarCell> nodes = {node(0, 0, 9), node(9, 9, 0), node(8, 8, 0), node(0, 0, 1),
                                    node(9, 9, 0), node(5, 5, 0), node(7, 7, 1), node(8, 8, 0)};
  TXAStarList list;
  for (TXAStarCell& n : nodes) list.Push(&n, 10, 10);
  ASSERT_EQ(list.Count(), 8);
  std::vector<TXAStarCell*> order;
  while (list.Count() > 0) order.push_back(list.PopBest());
  for (size_t i = 0; i + 1 < order.size(); ++i)
    EXPECT_FALSE(TXAStarList::IsBetter(*order[i + 1], *order[i], 10, 10)) << i;
  EXPECT_EQ(order[0], &nodes[1]);  // the first of two equals comes first
  EXPECT_EQ(order[1], &nodes[4]);
  EXPECT_EQ(order[7], &nodes[0]);
  // Many equals pushed between takes still leave in the order they came.
  std::vector<TXAStarCell> same(40, node(3, 3, 2));
  for (size_t i = 0; i < same.size(); ++i) {
    list.Push(&same[i], 10, 10);
    if (i % 3 == 2) {
      EXPECT_EQ(list.PopBest(), &same[i / 3]) << i;
    }
  }
  for (size_t i = same.size() / 3; i < same.size(); ++i) EXPECT_EQ(list.PopBest(), &same[i]) << i;
  EXPECT_EQ(list.Count(), 0);
}

TEST(Path, SearchAnswersAndLeavesNoTrace) {
  Grid g(64, 64);
  // A junk cost in a far block that no search touches stays.
  g.Search(1, 1, 2, 2);  // refills the stale costs once
  EXPECT_FALSE(g.world.PathResetPending);
  g.world.AStarCell(60, 60).Cost = 5;
  // Same node, start outside, target blocked.
  EXPECT_FALSE(g.Search(3, 3, 3, 3));
  EXPECT_FALSE(g.Search(-1, 3, 5, 5));
  g.Block(5, 5);
  EXPECT_FALSE(g.Search(3, 3, 5, 5));

  // An open diagonal: two points once smoothed.
  ASSERT_TRUE(g.Search(2, 10, 12, 20));
  EXPECT_EQ(g.ci.Path().CellPoints.front(), (TPoint{2, 10}));
  EXPECT_EQ(g.ci.Path().CellPoints.back(), (TPoint{12, 20}));
  EXPECT_EQ(g.ci.Path().CornerPoints().size(), 2u);
  EXPECT_EQ(g.world.AStarCell(60, 60).Cost, 5);
  g.world.AStarCell(60, 60).Cost = AStarOpenCost;
  g.ExpectClean();

  // A room closed on all sides around the target: the flood exhausts the
  // room and the search ends after a few hundred tests, not the grid's.
  for (int32_t i = 30; i <= 36; ++i) g.Block(i, 30), g.Block(i, 36), g.Block(30, i), g.Block(36, i);
  g.ci.Tests = 0;
  EXPECT_FALSE(g.Search(2, 40, 33, 33));
  EXPECT_LT(g.ci.Tests, 8 * 25 * 2 + 50);
  g.ExpectClean();
  // Stale costs are refilled once: the room's walls read blocked.
  g.world.PathResetPending = true;
  ASSERT_TRUE(g.Search(2, 40, 20, 40));
  EXPECT_EQ(g.world.AStarCell(30, 33).Cost, AStarBlockedCost);
  EXPECT_FALSE(g.world.PathResetPending);
  g.ExpectClean();
}

// On crowded grids with walls every search finds a shortest chain (steps
// of one node in eight directions, the node costs' rule), as a plain
// breadth-first count from the start tells; a node whose cost a later step
// lowered must not be closed at its old place. Fails when no path exists.
TEST(Path, SearchesFindShortestChains) {
  uint32_t key = 5;
  auto next = [&](uint32_t n) {
    key = key * 1664525u + 1013904223u;
    return int32_t((key >> 8) % n);
  };
  int found = 0;
  for (int trial = 0; trial < 40; ++trial) {
    Grid g(48, 48);
    const int32_t density = next(35);
    for (int32_t r = 0; r < 48; ++r)
      for (int32_t c = 0; c < 48; ++c)
        if (next(100) < density) g.Block(c, r);
    for (int w = next(4); w > 0; --w) {
      const int32_t at = next(48), gap = next(48);
      for (int32_t i = 0; i < 48; ++i)
        if (std::abs(i - gap) > 1) g.Block(at, i);
    }
    const int32_t rows = g.world.AStarHeight(), cols = g.world.AStarWidth();
    for (int pair = 0; pair < 8; ++pair) {
      const int32_t sc = next(48), sr = next(48), tc = next(48), tr = next(48);
      if (sc == tc && sr == tr) continue;
      // Steps from the start to every node the search may enter.
      std::vector<int32_t> steps(size_t((rows + 1) * (cols + 1)), -1);
      std::vector<TPoint> queue{{sc, sr}};
      steps[size_t(sr * (cols + 1) + sc)] = 0;
      for (size_t q = 0; q < queue.size(); ++q)
        for (int32_t dr = -1; dr <= 1; ++dr)
          for (int32_t dc = -1; dc <= 1; ++dc) {
            const int32_t c = queue[q].X + dc, r = queue[q].Z + dr;
            if (c < 0 || r < 0 || c > cols || r > rows || !g.ci.IsPlaceFree(c, r)) continue;
            int32_t& s = steps[size_t(r * (cols + 1) + c)];
            if (s >= 0) continue;
            s = steps[size_t(queue[q].Z * (cols + 1) + queue[q].X)] + 1;
            queue.push_back({c, r});
          }
      const int32_t shortest = g.ci.IsPlaceFree(tc, tr) ? steps[size_t(tr * (cols + 1) + tc)] : -1;
      SCOPED_TRACE(::testing::Message() << trial << "/" << pair << ": " << sc << "," << sr << " to " << tc << ","
                                        << tr);
      ASSERT_EQ(g.Search(sc, sr, tc, tr), shortest > 0);
      if (shortest <= 0) continue;
      ++found;
      const std::vector<TPoint>& chain = g.ci.Path().CellPoints;
      ASSERT_EQ(int32_t(chain.size()) - 1, shortest);
      EXPECT_EQ(chain.front(), (TPoint{sc, sr}));
      EXPECT_EQ(chain.back(), (TPoint{tc, tr}));
      for (size_t i = 1; i < chain.size(); ++i) {
        EXPECT_LE(std::max(std::abs(chain[i].X - chain[i - 1].X), std::abs(chain[i].Z - chain[i - 1].Z)), 1);
        EXPECT_TRUE(g.ci.IsPlaceFree(chain[i].X, chain[i].Z));
      }
      g.ExpectClean();
    }
  }
  EXPECT_GT(found, 100);  // most pairs are joined
}

TEST(Path, AnLRoundAFreeCornerIsCut) {
  Grid g(32, 32);
  // A wall that leaves a corridor: the path runs along x, then along z.
  // Nothing blocks the corner, so the right angle becomes a diagonal run.
  for (int32_t c = 0; c <= 20; ++c) g.Block(c, 9);
  ASSERT_TRUE(g.Search(2, 5, 25, 20));
  const std::vector<TPoint>& pts = g.ci.Path().CellPoints;
  // Consecutive points are neighbours, every point free.
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    EXPECT_LE(std::abs(pts[i + 1].X - pts[i].X), 1);
    EXPECT_LE(std::abs(pts[i + 1].Z - pts[i].Z), 1);
    EXPECT_TRUE(g.ci.IsPlaceFree(pts[i].X, pts[i].Z));
  }
  // At most one straight and one diagonal run on each side of the wall's end.
  EXPECT_LE(g.ci.Path().CornerPoints().size(), 4u);
  g.ExpectClean();
}

TEST(Path, ADepthThatWouldReachTheFreeMarkEndsAsNotFound) {
  // A serpentine whose only way is longer than 32767 steps.
  Grid g(272, 272);
  for (int32_t r = 1; r < 271; r += 2)
    for (int32_t c = 0; c < 272; ++c)
      if (((r / 2) % 2 == 0 && c != 271) || ((r / 2) % 2 == 1 && c != 0)) g.Block(c, r);
  EXPECT_FALSE(g.Search(0, 0, 0, 271));
  g.ExpectClean();
  // A short way in the same maze still works.
  EXPECT_TRUE(g.Search(0, 0, 271, 2));
  g.ExpectClean();
}

TEST(Path, SnapToFree) {
  Grid g(40, 40);
  int32_t col, row;
  g.ci.Path().SnapToFree(10, 10, col, row, 5);
  EXPECT_EQ(col, 10);
  EXPECT_EQ(row, 10);
  // A blocked patch of 5 x 5 around (20, 20): the flood through it reaches
  // the first free node; no cost changes.
  for (int32_t r = 18; r <= 22; ++r)
    for (int32_t c = 18; c <= 22; ++c) g.Block(c, r);
  g.world.PathResetPending = true;
  g.ci.Path().SnapToFree(20, 20, col, row, 2);
  EXPECT_EQ(col, -1);  // one wave does not leave the patch
  g.ci.Path().SnapToFree(20, 20, col, row, 5);
  EXPECT_EQ(std::max(std::abs(col - 20), std::abs(row - 20)), 3);
  EXPECT_TRUE(g.ci.IsPlaceFree(col, row));
  EXPECT_EQ(g.world.AStarCell(20, 20).Cost, AStarBlockedCost);
  g.ExpectClean();
}

// The world's own interface (a one-cell footprint that scripts scan the
// map with) searches on its world from the start: its path finds a way
// round a wall and snaps into free cells.
TEST(Path, TheWorldsOwnInterfaceSearchesOnItsWorld) {
  TXWorld world(40, 40);
  auto* ci = dynamic_cast<TXGridCollisionInterface*>(&world.CollisionInterface());
  ASSERT_NE(ci, nullptr) << "the movement layer's interface";
  EXPECT_EQ(ci->Path().World, &world);
  for (int32_t r = 0; r < 30; ++r) world.SetCellState(r, 20, 100);
  world.PathResetPending = true;
  TXPath& path = ci->Path();
  path.StartCol = 10, path.StartRow = 10, path.TargetCol = 30, path.TargetRow = 10;
  EXPECT_TRUE(path.Search()) << "round the end of the wall";
  int32_t col = -1, row = -1;
  path.SnapToFree(10, 20, col, row, 3);
  EXPECT_EQ(std::max(std::abs(col - 20), std::abs(row - 10)), 1) << col << "," << row;
}

class Rects : public IXStretchRects {
 public:
  int32_t Count() const override { return int32_t(rects.size()); }
  TXStretchRect Rect(int32_t i) const override { return rects[size_t(i)]; }
  std::vector<TXStretchRect> rects;
};

TEST(Path, FormationOperations) {
  Grid g(64, 64);  // x, z from -16 to 16
  g.world.PathResetPending = true;
  // A group 4 wide and 2 deep facing -z; another stands at (0, 0).
  Rects rects;
  rects.rects.push_back({{0, 0, 0}, 4, 2, 1, false});
  const TXStretchRect mine{{0, 0, 0}, 4, 2, 1, false};
  const TVec3f dir{1, 0, 0};
  // Node (32, 32) is x 0.25, z 0.25: overlaps; far away it does not.
  EXPECT_TRUE(g.ci.Path().OverlapsStretchGroups(&rects, mine, dir, 1, 32, 32));
  EXPECT_FALSE(g.ci.Path().OverlapsStretchGroups(&rects, mine, dir, 1, 50, 50));
  // From index count on only placed groups count.
  EXPECT_FALSE(g.ci.Path().OverlapsStretchGroups(&rects, mine, dir, 0, 32, 32));
  rects.rects[0].Placed = true;
  EXPECT_TRUE(g.ci.Path().OverlapsStretchGroups(&rects, mine, dir, 0, 32, 32));
  EXPECT_FALSE(g.ci.Path().OverlapsStretchGroups(nullptr, mine, dir, 0, 32, 32));

  // The wave search finds the nearest node clear of the other group.
  TXPath::TBounds bounds;
  int32_t col, row, wave = 1;
  g.ci.Path().FindFormationCell(32, 32, bounds, 1, mine, dir, &rects, col, row, 3, 40, wave);
  ASSERT_GE(col, 0);
  EXPECT_FALSE(g.ci.Path().OverlapsStretchGroups(&rects, mine, dir, 1, col, row));
  EXPECT_LE(bounds.MinRow, row);
  EXPECT_GE(bounds.MaxRow, row);
  g.ci.Path().RefillCosts(bounds.MinRow, bounds.MinCol, bounds.MaxCol, bounds.MaxRow);
  g.ExpectClean();

  // A reserved quad: its nodes take -1 until refilled.
  TXPath::TBounds quadBounds;
  const TQuadCorners quad = {TVec3f{-1, 0, -1}, TVec3f{1, 0, -1}, TVec3f{1, 0, 1}, TVec3f{-1, 0, 1}};
  g.ci.Path().ReserveQuad(quad, quadBounds);
  EXPECT_EQ(g.world.AStarCell(32, 32).Cost, AStarReservedCost);
  EXPECT_EQ(g.world.AStarCell(40, 40).Cost, AStarOpenCost);
  // A search never enters a reserved node.
  EXPECT_TRUE(g.Search(20, 32, 44, 32));
  for (const TPoint& p : g.ci.Path().CellPoints) EXPECT_NE(g.world.AStarCell(p.Z, p.X).Cost, AStarReservedCost);
  g.ci.Path().RefillCosts(quadBounds.MinRow, quadBounds.MinCol, quadBounds.MaxCol, quadBounds.MaxRow);
  g.ExpectClean();
}

}  // namespace
}  // namespace engine
