// The world cell grid: sizes and refused sizes, what a new grid owns,
// positions and cell centres, block flags, node costs, and collision masks
// stamped into the cells.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/properties/collisionmask.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"

namespace engine {
namespace {

using Cells = std::set<std::pair<int32_t, int32_t>>;  // (row, col)

// The cells whose state is not 0.
Cells Marked(const TXWorld& world) {
  Cells cells;
  for (int32_t r = 0; r < world.Height(); ++r)
    for (int32_t c = 0; c < world.Width(); ++c)
      if (world.Cell(r, c).State != 0) cells.insert({r, c});
  return cells;
}

TEST(World, SizesFollowTheGrid) {
  // A 256 x 256-unit map at two cells per unit.
  TXWorld map(512, 512);
  EXPECT_EQ(map.Width(), 512);
  EXPECT_EQ(map.Height(), 512);
  EXPECT_EQ(map.BlockRows(), 32);
  EXPECT_EQ(map.BlockCols(), 32);
  EXPECT_EQ(map.AStarWidth(), 512);
  EXPECT_EQ(map.AStarHeight(), 512);
  // The node array has one more row and column; each node knows its place.
  TXAStarCell& last = map.AStarCell(512, 512);
  EXPECT_EQ(last.Row, 512);
  EXPECT_EQ(last.Col, 512);
  EXPECT_EQ(map.AStarCell(17, 300).Row, 17);
  EXPECT_EQ(map.AStarCell(17, 300).Col, 300);

  // Blocks cover whole 16 x 16 squares only.
  TXWorld odd(20, 40);
  EXPECT_EQ(odd.BlockRows(), 1);
  EXPECT_EQ(odd.BlockCols(), 2);
  EXPECT_EQ(odd.AStarCell(20, 40).Row, 20);
  EXPECT_EQ(odd.AStarCell(20, 40).Col, 40);
}

TEST(World, RefusesSizesOutOfRangeAndKeepsTheGrid) {
  TXWorld world(32, 48);
  world.SetCellState(3, 4, 7);
  world.TrackNodes().GetActiveList()->NewNode();
  const std::pair<int32_t, int32_t> refused[] = {
      {-1, 16}, {16, -1}, {TXWorld::MaxSize + 1, 16}, {16, TXWorld::MaxSize + 1}, {INT_MAX, INT_MAX}, {INT_MIN, 0}};
  for (const auto& [rows, cols] : refused) {
    EXPECT_FALSE(world.SetSize(rows, cols)) << rows << " x " << cols;
    EXPECT_EQ(world.Height(), 32);
    EXPECT_EQ(world.Width(), 48);
    EXPECT_EQ(world.Cell(3, 4).State, 7);
    EXPECT_EQ(world.TrackNodes().GetActiveList()->Count(), 1);
  }
  // A refused size at creation gives an empty grid.
  TXWorld none(-4, 4);
  EXPECT_EQ(none.Width(), 0);
  EXPECT_EQ(none.Height(), 0);
  none.SetCellState(0, 0, 2);
  EXPECT_EQ(none.PositionToCell({0, 0, 0}), (TXCellIndex{0, 0}));

  // The largest side is taken; a resize starts over with empty cells and
  // empties the track-node lists, which stay.
  world.Cell(1, 1).Add(&world.CollisionInterface());
  ASSERT_TRUE(world.SetSize(TXWorld::MaxSize, 2));
  EXPECT_EQ(world.Height(), TXWorld::MaxSize);
  EXPECT_EQ(world.BlockRows(), TXWorld::MaxSize / 16);
  EXPECT_EQ(world.BlockCols(), 0);
  ASSERT_TRUE(world.SetSize(32, 48));
  EXPECT_EQ(world.Cell(3, 4).State, 0);
  EXPECT_EQ(world.Cell(1, 1).Count(), 0);
  EXPECT_EQ(world.TrackNodes().Count(), 1);
  EXPECT_EQ(world.TrackNodes().GetActiveList()->Count(), 0);
}

// The same size again is emptied in place: the grid must then read as a
// new one of that size, cells, nodes, blocks and track-node lists.
TEST(World, TheSameSizeAgainStartsOverAsANewGrid) {
  TXWorld world(48, 32), fresh(48, 32);
  world.SetCellState(3, 4, 1);
  world.SetCellState(20, 17, 2);
  world.Cell(1, 1).Add(&world.CollisionInterface());
  TXAStarCell& node = world.AStarCell(2, 3);
  node.Cost = 77;
  node.Flags = 5;
  node.Direction = 3;
  node.Search = {1, 2};
  world.Block(1, 1).Changed = true;
  world.Block(0, 1).Occupied = true;
  world.TrackNodes().GetActiveList()->NewNode();
  ASSERT_TRUE(world.SetSize(48, 32));
  ASSERT_EQ(world.Height(), 48);
  ASSERT_EQ(world.Width(), 32);
  for (int32_t r = 0; r < 48; ++r)
    for (int32_t c = 0; c < 32; ++c) {
      EXPECT_EQ(world.Cell(r, c).State, fresh.Cell(r, c).State) << r << ", " << c;
      EXPECT_EQ(world.Cell(r, c).Count(), 0) << r << ", " << c;
    }
  for (int32_t r = 0; r <= 48 / TXWorld::PathStep; ++r)
    for (int32_t c = 0; c <= 32 / TXWorld::PathStep; ++c) {
      const TXAStarCell &a = world.AStarCell(r, c), &b = fresh.AStarCell(r, c);
      EXPECT_EQ(std::vector<int32_t>({a.Row, a.Col, a.Cost, a.Flags, a.Direction, a.Search[0], a.Search[1]}),
                std::vector<int32_t>({b.Row, b.Col, b.Cost, b.Flags, b.Direction, b.Search[0], b.Search[1]}))
          << r << ", " << c;
    }
  for (int32_t r = 0; r < world.BlockRows(); ++r)
    for (int32_t c = 0; c < world.BlockCols(); ++c) {
      EXPECT_FALSE(world.Block(r, c).Changed);
      EXPECT_FALSE(world.Block(r, c).Occupied);
    }
  EXPECT_EQ(world.TrackNodes().Count(), 1);
  EXPECT_EQ(world.TrackNodes().GetActiveList()->Count(), 0);
  // The grid is whole: a cell takes an interface again.
  world.Cell(1, 1).Add(&world.CollisionInterface());
  EXPECT_EQ(world.Cell(1, 1).Count(), 1);
}

TEST(World, OwnsItsCollisionInterfacePathWorkerAndTrackNodes) {
  TXWorld world(16, 16);
  TXCollisionInterface& ci = world.CollisionInterface();
  ASSERT_NE(ci.Mask, nullptr);
  EXPECT_EQ(ci.Mask->Height(), 1);
  EXPECT_EQ(ci.Mask->Width(), 1);
  EXPECT_EQ(ci.Mask->Get(0, 0), 1);
  EXPECT_EQ(ci.Priority, 90);
  EXPECT_EQ(ci.TestTypeOption, TXCollisionTestTypeOption::cttoPriority);
  EXPECT_EQ(ci.TestPriorityOption, TXCollisionTestPriorityOption::ctpoGreater);
  EXPECT_TRUE(ci.Options.Contains(TXCollisionOption::coTest));
  EXPECT_FALSE(ci.Options.Contains(TXCollisionOption::coWrite));
  EXPECT_EQ(ci.World, &world);
  EXPECT_EQ(ci.GameObject, nullptr);

  EXPECT_EQ(world.TrackNodes().Count(), 1);
  EXPECT_EQ(world.TrackNodes().ActiveListIndex, 0);
  EXPECT_EQ(world.TrackNodes().GetActiveList()->NewNode()->Name, "TrackNode0");
  EXPECT_TRUE(world.PathResetPending);
  EXPECT_EQ(world.SearchLimit, 2147483647);
  EXPECT_FALSE(world.Block(0, 0).Changed);
}

TEST(World, PositionsAndCellCentres) {
  TXWorld world(512, 512);
  struct Case {
    TVec3f pos;
    TXCellIndex cell;
  };
  const Case cases[] = {
      {{0, 0, 0}, {256, 256}},           {{-0.01f, 0, -0.01f}, {255, 255}},        {{0.49f, 7, 0.5f}, {256, 257}},
      {{-128, 0, 127.99f}, {0, 511}},    {{-0.5f, 0, -0.75f}, {255, 254}},         {{-0.26f, 0, -127.75f}, {255, 0}},
      {{128, 0, 0}, {512, 256}},  // past the edge: not clamped
      {{1000, 0, -1000}, {2256, -1744}}, {{1e30f, 0, -1e30f}, {INT_MAX, INT_MIN}},
  };
  for (const Case& c : cases) EXPECT_EQ(world.PositionToCell(c.pos), c.cell) << c.pos.x << ", " << c.pos.z;
  const TXCellIndex nan = world.PositionToCell({std::nanf(""), 0, 0});
  EXPECT_FALSE(world.IsInside(nan.Row, nan.Col));

  const TVec3f centre = world.CellCenter(256, 256);
  EXPECT_FLOAT_EQ(centre.x, 0.25f);
  EXPECT_FLOAT_EQ(centre.y, 0);
  EXPECT_FLOAT_EQ(centre.z, 0.25f);
  EXPECT_FLOAT_EQ(world.CellCenter(TXCellIndex{0, 511}).z, 127.75f);

  // The centre of a cell lies in that cell, whatever the grid's size.
  for (const auto& [rows, cols] : {std::pair{512, 512}, {514, 6}, {7, 513}, {10, 30}}) {
    TXWorld grid(rows, cols);
    for (int32_t r = 0; r < rows; r += 3)
      for (int32_t c = 0; c < cols; c += 5)
        EXPECT_EQ(grid.PositionToCell(grid.CellCenter(r, c)), (TXCellIndex{c, r})) << rows << " x " << cols;
  }
}

// Block (0, 0) of a 20 x 40 grid after a sequence of changes; a participant
// is an interface registered in a cell.
TEST(World, BlockFlags) {
  struct Case {
    const char* name;
    std::function<void(TXWorld&, TXCollisionInterface&)> run;
    bool occupied;  // the block's flag
    bool cells;     // what its cells say (IsBlockOccupied)
  };
  const Case cases[] = {
      {"a blocked cell marks its block", [](TXWorld& w, TXCollisionInterface&) { w.SetCellState(3, 4, 2); }, true,
       true},
      {"clearing the only blocked cell frees it",
       [](TXWorld& w, TXCollisionInterface&) {
         w.SetCellState(3, 4, 2);
         w.SetCellState(3, 4, 0);
       },
       false, false},
      {"a negative state clears like 0",
       [](TXWorld& w, TXCollisionInterface&) {
         w.SetCellState(3, 4, 9);
         w.SetCellState(3, 4, -5);
       },
       false, false},
      {"state 1 frees it too",
       [](TXWorld& w, TXCollisionInterface&) {
         w.SetCellState(3, 4, 2);
         w.SetCellState(3, 4, 1);
       },
       false, false},
      {"another blocked cell keeps it",
       [](TXWorld& w, TXCollisionInterface&) {
         w.SetCellState(3, 4, 2);
         w.SetCellState(15, 15, 7);
         w.SetCellState(3, 4, 0);
       },
       true, true},
      {"a participant on an untagged cell keeps it",
       [](TXWorld& w, TXCollisionInterface& p) {
         w.SetCellState(3, 4, 2);
         w.Cell(6, 6).Add(&p);
         w.SetCellState(3, 4, 0);
       },
       true, true},
      {"a participant on a passable cell does not",
       [](TXWorld& w, TXCollisionInterface& p) {
         w.SetCellState(3, 4, 2);
         w.Cell(6, 6).Add(&p);
         w.SetCellState(6, 6, 1);
         w.SetCellState(3, 4, 0);
       },
       false, false},
      {"state 1 with participants leaves it free",
       [](TXWorld& w, TXCollisionInterface& p) {
         w.Cell(6, 6).Add(&p);
         w.SetCellState(6, 6, 1);
         w.UpdateBlocks();
       },
       false, false},
      {"a participant alone, recomputed",
       [](TXWorld& w, TXCollisionInterface& p) {
         w.Cell(6, 6).Add(&p);
         w.UpdateBlocksInRect(6, 6, 6, 6);
       },
       true, true},
      {"clearing a cell of a free block does not look at the block",
       [](TXWorld& w, TXCollisionInterface& p) {
         w.Cell(6, 6).Add(&p);
         w.SetCellState(7, 7, 0);
       },
       false, true},
      {"cells of other blocks do not count",
       [](TXWorld& w, TXCollisionInterface& p) {
         w.SetCellState(3, 4, 2);
         w.SetCellState(3, 16, 2);
         w.Cell(16, 0).Add(&p);
         w.SetCellState(3, 4, 0);
       },
       false, false},
  };
  for (const Case& c : cases) {
    TXWorld world(20, 40);
    TXCollisionInterface participant;
    c.run(world, participant);
    EXPECT_EQ(world.GetBlockOccupied(0, 0), c.occupied) << c.name;
    EXPECT_EQ(world.IsBlockOccupied(0, 0), c.cells) << c.name;
  }
}

TEST(World, CellsPastTheLastBlockHaveNone) {
  TXWorld world(20, 40);  // blocks cover columns 0..31 of rows 0..15
  world.SetCellState(3, 35, 2);
  world.SetCellState(18, 5, 2);
  EXPECT_EQ(world.Cell(3, 35).State, 2);
  EXPECT_FALSE(world.Block(0, 0).Occupied);
  EXPECT_FALSE(world.Block(0, 1).Occupied);
  // Without a block the search must look at the cell itself.
  EXPECT_TRUE(world.GetBlockOccupied(3, 35));
  EXPECT_TRUE(world.GetBlockOccupied(18, 5));
  EXPECT_TRUE(world.GetBlockOccupied(-1, 0));
  EXPECT_FALSE(world.GetBlockOccupied(3, 31));
  EXPECT_FALSE(world.IsBlockOccupied(0, 2));
  world.UpdateBlocks();
  world.UpdateBlocksInRect(-40, 100, -40, 100);
  EXPECT_FALSE(world.Block(0, 1).Occupied);
}

TEST(World, StatesOutsideTheGridAreIgnored) {
  TXWorld world(20, 40);
  TXCollisionMask mask(3, 3);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) mask.SetCell(r, c, 1);
  const std::pair<int32_t, int32_t> outside[] = {{-1, 0}, {0, -1}, {20, 0}, {0, 40}, {INT_MIN, INT_MAX}, {INT_MAX, 5}};
  for (const auto& [row, col] : outside) world.SetCellState(row, col, 5);
  // Footprints wholly outside, however far.
  const std::pair<int32_t, int32_t> far[] = {{-3, 5},           {5, -3}, {23, 5}, {5, 43}, {INT_MIN, INT_MAX},
                                             {INT_MAX, INT_MIN}};
  for (const auto& [row, col] : far) {
    world.StampCollisionMask(mask, col, row, 0.3f, 5);
    world.StampCollisionMask(mask, col, row, 1e9f, 5);
  }
  world.StampCollisionMask(mask, 5, 5, std::nanf(""), 5);
  world.StampCollisionMask(mask, 5, 5, std::numeric_limits<float>::infinity(), 5);
  EXPECT_TRUE(Marked(world).empty());
  // A footprint reaching past an edge writes the part inside.
  world.StampCollisionMask(mask, -1, -1, 0, 5);
  EXPECT_EQ(Marked(world), (Cells{{0, 0}}));
}

TEST(World, StateOneOpensTheCellsNodeAndRefreshSetsTheRest) {
  TXWorld world(20, 40);
  world.AStarCell(3, 4).Cost = 123;
  world.SetCellState(3, 4, 2);
  EXPECT_EQ(world.AStarCell(3, 4).Cost, 123);  // a blocked cell's node waits for the refresh
  world.SetCellState(3, 4, 1);
  EXPECT_EQ(world.AStarCell(3, 4).Cost, AStarOpenCost);

  world.SetCellState(0, 0, 2);
  world.SetCellState(19, 39, 9);
  world.SetCellState(10, 30, 1);
  world.SetCellState(5, 5, -3);
  // Every node, the extra row and column too, starts from a marker.
  for (int32_t r = 0; r <= 20; ++r)
    for (int32_t c = 0; c <= 40; ++c) world.AStarCell(r, c).Cost = 1234;

  // A sub-rectangle reaching past the bottom edge: rows 15..19, columns 30..35.
  world.RefreshAStarRect(30, 35, 15, 25);
  int32_t touched = 0;
  for (int32_t r = 0; r <= 20; ++r)
    for (int32_t c = 0; c <= 40; ++c) touched += world.AStarCell(r, c).Cost != 1234;
  EXPECT_EQ(touched, 5 * 6);

  // Bounds past every edge of the non-square grid: exactly its cells.
  world.RefreshAStarRect(-5, 100, -5, 100);
  for (int32_t r = 0; r <= 20; ++r)
    for (int32_t c = 0; c <= 40; ++c) {
      const int32_t cost = world.AStarCell(r, c).Cost;
      if (r == 20 || c == 40)
        EXPECT_EQ(cost, 1234) << r << ", " << c;
      else if ((r == 0 && c == 0) || (r == 19 && c == 39))
        EXPECT_EQ(cost, AStarBlockedCost) << r << ", " << c;
      else
        EXPECT_EQ(cost, AStarOpenCost) << r << ", " << c;
    }
}

TEST(World, ResetChangedBlocksReopensTheirNodes) {
  TXWorld world(32, 32);
  for (int32_t r = 0; r < 32; ++r)
    for (int32_t c = 0; c < 32; ++c) {
      TXAStarCell& node = world.AStarCell(r, c);
      node.Cost = 40 + c;
      node.Flags = 3;
      node.Direction = 2;
    }
  world.AStarCell(2, 20).Cost = AStarBlockedCost;
  world.Block(0, 1).Changed = true;
  world.ResetChangedBlocks();
  EXPECT_FALSE(world.Block(0, 1).Changed);
  for (int32_t r = 0; r < 32; ++r)
    for (int32_t c = 0; c < 32; ++c) {
      const TXAStarCell& node = world.AStarCell(r, c);
      const bool reset = r < 16 && c >= 16 && !(r == 2 && c == 20);
      if (reset) {
        EXPECT_EQ(node.Cost, AStarOpenCost);
        EXPECT_EQ(node.Flags, 0);
        EXPECT_EQ(node.Direction, AStarNoDirection);
      } else {
        EXPECT_EQ(node.Cost, r == 2 && c == 20 ? AStarBlockedCost : 40 + c) << r << ", " << c;
        EXPECT_EQ(node.Flags, 3);
      }
    }
}

// A cell lists its participants in the order they came, through any mix
// of adds and removes, and the cells share their links: what one gives
// back another takes.
TEST(World, CellsListTheirParticipantsInOrderThroughSharedLinks) {
  TXWorld world(8, 8);
  std::vector<TXCollisionInterface> p(5);
  TXCell cell = world.Cell(3, 3);
  auto list = [&](const TXCell& c) {
    std::vector<int32_t> indices;
    for (const TXCollisionInterface* item : c) indices.push_back(int32_t(item - p.data()));
    return indices;
  };
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(cell.Add(&p[size_t(i)]), i);
  struct Case {
    const char* name;
    int32_t removed, index;  // index: what Remove answers
    std::vector<int32_t> left;
  };
  const Case cases[] = {
      {"the middle", 2, 2, {0, 1, 3, 4}},
      {"the last", 4, 3, {0, 1, 3}},
      {"the first", 0, 0, {1, 3}},
      {"one that is not there", 2, -1, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cell.Remove(&p[size_t(c.removed)]), c.index);
    EXPECT_EQ(list(cell), c.left);
    EXPECT_EQ(cell.Count(), int32_t(c.left.size()));
    for (size_t i = 0; i < c.left.size(); ++i) {
      EXPECT_EQ(cell.Get(int32_t(i)), &p[size_t(c.left[i])]);
      EXPECT_EQ(cell.IndexOf(&p[size_t(c.left[i])]), int32_t(i));
    }
    EXPECT_EQ(cell.Get(cell.Count()), nullptr);
  }
  // Appending after removing the last one goes to the end.
  cell.Add(&p[4]);
  EXPECT_EQ(list(cell), (std::vector<int32_t>{1, 3, 4}));

  // Moving participants from cell to cell never needs more links than
  // stand on the grid at once.
  const size_t room = world.CellLinks().Room();
  for (int32_t step = 0; step < 4 * int32_t(room); ++step) {
    TXCell from = world.Cell(step % 8, (step / 8) % 8);
    TXCell to = world.Cell((step + 1) % 8, ((step + 1) / 8) % 8);
    for (TXCollisionInterface& item : p)
      if (from.Remove(&item) >= 0) to.Add(&item);
  }
  EXPECT_EQ(world.CellLinks().Room(), room);
  int32_t standing = 0;
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 8; ++c) standing += world.Cell(r, c).Count();
  EXPECT_EQ(standing, 3);
}

TEST(World, ClearDropsParticipantsAndClearCellStatesKeepsThem) {
  TXWorld world(32, 32);
  TXCollisionInterface participant;
  world.Cell(20, 20).Add(&participant);
  world.SetCellState(2, 2, 5);
  world.Block(1, 1).Changed = true;

  world.ClearCellStates();
  EXPECT_EQ(world.Cell(2, 2).State, 0);
  EXPECT_EQ(world.Cell(20, 20).Count(), 1);
  EXPECT_FALSE(world.Block(0, 0).Occupied);
  EXPECT_TRUE(world.Block(1, 1).Occupied);  // the participant's block

  world.Clear();
  EXPECT_EQ(world.Cell(20, 20).Count(), 0);
  EXPECT_FALSE(world.Block(1, 1).Occupied);
  EXPECT_FALSE(world.Block(1, 1).Changed);
}

// A cell's chain is emptied by its last participant going: with no cell
// holding one the grid neither empties the chains again nor reads them for
// the block flags. The grid has cells past its last whole block (40 x 36),
// which no block counts.
TEST(World, ParticipantsThatLeftLeaveChainsUsableAndBlocksFlaggedByStates) {
  TXWorld world(40, 36);
  TXCollisionInterface p[3];
  auto list = [](const TXCell& cell) {
    std::vector<const TXCollisionInterface*> items;
    for (const TXCollisionInterface* item : cell) items.push_back(item);
    return items;
  };
  world.Cell(1, 1).Add(&p[0]);
  world.Cell(1, 1).Add(&p[1]);
  world.Cell(20, 20).Add(&p[2]);
  world.UpdateBlocks();
  EXPECT_TRUE(world.Block(0, 0).Occupied);
  EXPECT_TRUE(world.Block(1, 1).Occupied);

  world.Cell(1, 1).Remove(&p[0]);
  world.Cell(20, 20).Clear();
  world.UpdateBlocks();
  EXPECT_TRUE(world.Block(0, 0).Occupied);
  EXPECT_FALSE(world.Block(1, 1).Occupied);

  world.Cell(1, 1).Remove(&p[1]);
  world.SetCellState(5, 30, 2);  // a blocked cell still flags its block
  world.UpdateBlocks();
  EXPECT_FALSE(world.Block(0, 0).Occupied);
  EXPECT_TRUE(world.Block(0, 1).Occupied);

  // Cleared with nobody standing, with one standing in a block and with one
  // past the last block: every cell empty, and the chains take participants
  // in order as a new grid's do.
  const struct {
    const char* name;
    int32_t row, col;
  } cases[] = {{"none standing", -1, -1}, {"one in a block", 7, 9}, {"one past the blocks", 38, 35}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.row >= 0) world.Cell(c.row, c.col).Add(&p[0]);
    world.Clear();
    for (int32_t r = 0; r < 40; ++r)
      for (int32_t col = 0; col < 36; ++col) ASSERT_TRUE(list(world.Cell(r, col)).empty()) << r << ", " << col;
    world.Cell(1, 1).Add(&p[2]);
    world.Cell(1, 1).Add(&p[0]);
    EXPECT_EQ(list(world.Cell(1, 1)), (std::vector<const TXCollisionInterface*>{&p[2], &p[0]}));
    world.Cell(1, 1).Clear();
  }
}

// Long random mixes of every kind of change on a grid with partial blocks
// at its edges: writes of every kind of state inside and outside the grid,
// turned stamps, participants coming and going, states stored without the
// flag, rectangles recomputed, cells and states cleared and whole grids of
// states written directly and then taken in (what a map load does). After
// each change every block's flag must be what the flag rules give when the
// block's cells are looked at.
TEST(World, BlockFlagsFollowTheirRulesThroughRandomChanges) {
  constexpr int32_t kRows = 70, kCols = 52;  // 4 x 3 blocks
  std::mt19937 random(84);
  auto pick = [&random](int32_t n) { return int32_t(random() % uint32_t(n)); };
  const std::array<int32_t, 7> states = {-3, 0, 0, 1, 1, 2, 7};
  std::vector<TXCollisionInterface> people(5);
  TXCollisionMask mask(3, 4);
  for (const auto& [m, n] : {std::pair{0, 0}, {1, 1}, {1, 2}, {2, 3}, {0, 3}}) mask.SetCell(m, n, 1);

  TXWorld world(kRows, kCols), scratch(kRows, kCols);
  const int32_t blockRows = world.BlockRows(), blockCols = world.BlockCols();
  auto cellsSay = [&](int32_t br, int32_t bc) {
    for (int32_t r = br * 16; r < br * 16 + 16; ++r)
      for (int32_t c = bc * 16; c < bc * 16 + 16; ++c) {
        const TXCell& cell = world.Cell(r, c);
        if (cell.State > 1 || (cell.State != 1 && cell.Count() > 0)) return true;
      }
    return false;
  };
  std::vector<bool> flags(size_t(blockRows * blockCols), false);
  auto flag = [&](int32_t br, int32_t bc) { return flags[size_t(br * blockCols + bc)]; };
  auto recount = [&](int32_t br, int32_t bc) { flags[size_t(br * blockCols + bc)] = cellsSay(br, bc); };
  auto recountAll = [&] {
    for (int32_t br = 0; br < blockRows; ++br)
      for (int32_t bc = 0; bc < blockCols; ++bc) recount(br, bc);
  };
  // What a state written through SetCellState does to the flag.
  auto written = [&](int32_t row, int32_t col, int32_t state) {
    const int32_t br = row / 16, bc = col / 16;
    if (row < 0 || col < 0 || br >= blockRows || bc >= blockCols) return;
    if (state >= 2)
      flags[size_t(br * blockCols + bc)] = true;
    else if (state == 1 || flag(br, bc))
      recount(br, bc);
  };

  for (int32_t step = 0; step < 6000; ++step) {
    const int32_t kind = pick(20), row = pick(kRows + 4) - 2, col = pick(kCols + 4) - 2;
    const int32_t state = states[size_t(pick(int32_t(states.size())))];
    const bool inside = world.IsInside(row, col);
    std::string what;
    if (kind < 8) {
      what = "SetCellState";
      world.SetCellState(row, col, state);
      if (inside) written(row, col, state);
    } else if (kind < 11) {
      what = "Add";
      if (inside) world.Cell(row, col).Add(&people[size_t(pick(5))]);
    } else if (kind < 14) {
      what = "Remove";
      if (inside) world.Cell(row, col).Remove(&people[size_t(pick(5))]);
    } else if (kind == 14) {
      what = "Clear a cell";
      if (inside) world.Cell(row, col).Clear();
    } else if (kind == 15) {
      what = "StoreCellState";
      if (inside) world.StoreCellState(row, col, state);
    } else if (kind == 16) {
      // The cells a stamp writes, in its order (row by row), found by
      // stamping a value of its own on an empty grid of the same size.
      what = "StampCollisionMask";
      const float angle = float(pick(360)) * float(std::numbers::pi / 180);
      scratch.ClearCellStates();
      scratch.StampCollisionMask(mask, col, row, angle, 99);
      world.StampCollisionMask(mask, col, row, angle, state);
      for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kCols; ++c)
          if (scratch.Cell(r, c).State == 99) written(r, c, state);
    } else if (kind == 17) {
      what = "UpdateBlocksInRect";
      const int32_t row1 = row + pick(30), col1 = col + pick(30);
      world.UpdateBlocksInRect(row, row1, col, col1);
      for (int32_t br = std::max(row / 16, 0); br <= std::min(row1 / 16, blockRows - 1); ++br)
        for (int32_t bc = std::max(col / 16, 0); bc <= std::min(col1 / 16, blockCols - 1); ++bc) recount(br, bc);
    } else if (kind == 18) {
      what = "a grid of states taken in";
      for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kCols; ++c) world.Cell(r, c).State = pick(6) == 0 ? states[size_t(pick(7))] : 0;
      world.UpdateBlocks();
      recountAll();
    } else {
      what = "ClearCellStates";
      if (pick(4) != 0) continue;  // rare, or nothing would stay blocked
      world.ClearCellStates();
      recountAll();
    }
    for (int32_t br = 0; br < blockRows; ++br)
      for (int32_t bc = 0; bc < blockCols; ++bc) {
        ASSERT_EQ(world.Block(br, bc).Occupied, flag(br, bc))
            << "step " << step << ", " << what << " at " << row << ", " << col << " = " << state << ": block " << br
            << ", " << bc;
      }
  }
}

// A 3 x 5 mask with four cells set, stamped about (col 10, row 12) of a
// 32 x 32 grid. At angle 0 mask row m and column n land on grid row
// 12 + n - 2, column 10 + m - 1; at pi/2 on row 12 + m - 1, column 10 + 2 - n.
TEST(World, StampCollisionMaskWritesTheTurnedFootprint) {
  TXCollisionMask mask(3, 5);
  for (const auto& [m, n] : {std::pair{0, 0}, {1, 2}, {2, 4}, {0, 4}}) mask.SetCell(m, n, 1);
  struct Case {
    float angle;
    int32_t col, row;
    Cells cells;
  };
  const float quarter = float(std::numbers::pi / 2);
  const Case cases[] = {
      {0, 10, 12, {{10, 9}, {12, 10}, {14, 11}, {14, 9}}},
      {quarter, 10, 12, {{11, 12}, {12, 10}, {13, 8}, {11, 8}}},
      {float(std::numbers::pi), 10, 12, {{14, 11}, {12, 10}, {10, 9}, {10, 11}}},
      // Clamped at the grid's edges.
      {0, 0, 0, {{0, 0}, {2, 1}}},
      {quarter, 31, 31, {{31, 31}, {30, 29}}},
  };
  for (const Case& c : cases) {
    TXWorld world(32, 32);
    world.StampCollisionMask(mask, c.col, c.row, c.angle, 6);
    EXPECT_EQ(Marked(world), c.cells) << c.angle << " at " << c.col << ", " << c.row;
    for (const auto& [r, col] : c.cells) EXPECT_EQ(world.Cell(r, col).State, 6);
    EXPECT_TRUE(world.GetBlockOccupied(c.row, c.col));
  }
}

}  // namespace
}  // namespace engine
