// Collision interfaces on a real world grid: the priority and cell tests,
// footprints entered into and taken out of the cells, the interface record,
// and the three line marches.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "base/classes/classes.h"
#include "movement/collision/gridcollision.h"
#include "objects/world/world.h"

namespace engine {
namespace {

using enum TXCollisionTestPriorityOption;
using enum TXCollisionTestTypeOption;

// An interface that counts its footprint tests.
class CountingInterface : public TXGridCollisionInterface {
 public:
  bool IsPlaceFree(int32_t x, int32_t z) const override {
    ++Tests;
    return TXGridCollisionInterface::IsPlaceFree(x, z);
  }
  mutable int64_t Tests = 0;
};

// An interface that tests cells by priority, on world.
void Configure(TXGridCollisionInterface& ci, TXWorld& world, TXCollisionMask* mask, int32_t priority,
               TXCollisionTestPriorityOption option, bool write = false) {
  ci.SetWorld(&world);
  ci.SetMask(mask);
  ci.Priority = priority;
  ci.TestTypeOption = cttoPriority;
  ci.TestPriorityOption = option;
  ci.Options.Include(TXCollisionOption::coTest);
  if (write) ci.Options.Include(TXCollisionOption::coWrite);
}

std::string Bytes(TMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size())); }

TEST(GridCollision, PriorityAndCellTests) {
  // The priority rule: P against value V.
  const struct {
    TXCollisionTestPriorityOption option;
    int32_t p, v;
    bool passes;
  } rules[] = {{ctpoLess, 1, 2, true},     {ctpoLess, 2, 2, false},    {ctpoLequal, 2, 2, true},
               {ctpoLequal, 3, 2, false},  {ctpoEqual, 2, 2, true},    {ctpoEqual, 1, 2, false},
               {ctpoGequal, 2, 2, true},   {ctpoGequal, 1, 2, false},  {ctpoGreater, 3, 2, true},
               {ctpoGreater, 2, 2, false}, {ctpoNotEqual, 1, 2, true}, {ctpoNotEqual, 2, 2, false},
               {ctpoNever, 0, 99, true},   {ctpoAlways, 0, 99, true}};
  for (const auto& r : rules) {
    TXGridCollisionInterface ci;
    ci.Priority = r.p;
    ci.TestPriorityOption = r.option;
    EXPECT_EQ(ci.PassesPriority(r.v), r.passes) << EnumToName(r.option) << " " << r.p << " " << r.v;
  }

  // One cell with a state and interfaces registered in it, tested by an
  // interface of priority 90 with ctpoGreater (the world's default).
  const struct {
    const char* what;
    int32_t state;
    std::vector<int32_t> others;  // priorities registered in the cell
    bool free;
  } cells[] = {{"state 1 passes whatever stands", 1, {200, 90}, true},
               {"state 90 blocks", 90, {}, false},
               {"state 89 passes", 89, {}, true},
               {"an interface of 90 blocks", 0, {90}, false},
               {"an interface of 89 passes", 0, {89}, true},
               {"the first failure blocks", 0, {10, 95, 20}, false}};
  for (const auto& c : cells) {
    SCOPED_TRACE(c.what);
    TXWorld world(32, 32);
    TXGridCollisionInterface ci;
    Configure(ci, world, nullptr, 90, ctpoGreater);
    std::vector<std::unique_ptr<TXGridCollisionInterface>> others;
    world.Cell(5, 6).State = c.state;
    for (int32_t p : c.others) {
      others.push_back(std::make_unique<TXGridCollisionInterface>());
      others.back()->Priority = p;
      world.Cell(5, 6).Add(others.back().get());
    }
    EXPECT_EQ(ci.IsCellFree(6, 5), c.free);
    EXPECT_EQ(ci.IsPlaceFree(6, 5), c.free);
    world.Clear();
  }

  // Itself never blocks; outside the world nothing passes.
  TXWorld world(32, 32);
  TXGridCollisionInterface ci;
  Configure(ci, world, nullptr, 90, ctpoGreater);
  world.Cell(3, 3).Add(&ci);
  EXPECT_TRUE(ci.IsCellFree(3, 3));
  EXPECT_FALSE(ci.IsCellFree(-1, 3));
  EXPECT_FALSE(ci.IsCellFree(3, 32));
  EXPECT_FALSE(ci.IsPlaceFree(32, 0));
  world.Clear();

  // ctpoNever: no place is free, every cell is.
  ci.TestPriorityOption = ctpoNever;
  world.Cell(4, 4).State = 500;
  EXPECT_FALSE(ci.IsPlaceFree(0, 0));
  EXPECT_TRUE(ci.IsCellFree(4, 4));
  // Without coTest, or with cttoNone, every place is free.
  ci.Options = {};
  EXPECT_TRUE(ci.IsPlaceFree(0, 0));
  ci.Options.Include(TXCollisionOption::coTest);
  ci.TestTypeOption = cttoNone;
  EXPECT_TRUE(ci.IsPlaceFree(-5, -5));
}

// The cells whose list holds ci.
std::set<std::pair<int32_t, int32_t>> CellsOf(TXWorld& world, const TXCollisionInterface& ci) {
  std::set<std::pair<int32_t, int32_t>> cells;
  for (int32_t r = 0; r < world.Height(); ++r)
    for (int32_t c = 0; c < world.Width(); ++c)
      if (world.Cell(r, c).IndexOf(&ci) >= 0) cells.insert({c, r});
  return cells;
}

TEST(GridCollision, FootprintsAreEnteredAndLeftExactly) {
  TXWorld world(48, 48);
  TXCollisionMask column(3, 1);
  for (int32_t r = 0; r < 3; ++r) column.SetCell(r, 0, 1);
  TXGridCollisionInterface ci;
  Configure(ci, world, &column, 50, ctpoGreater, true);

  // Three rows by one column at the default angle: along Z.
  ci.RegisterAt(20, 10);
  EXPECT_TRUE(ci.IsStanding);
  using Cells = std::set<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(CellsOf(world, ci), (Cells{{20, 9}, {20, 10}, {20, 11}}));
  EXPECT_TRUE(world.GetBlockOccupied(10, 20));

  // The footprint test looks at exactly those cells: a blocker on each of
  // them fails the place, one on any neighbour does not.
  TXGridCollisionInterface probe;
  Configure(probe, world, &column, 50, ctpoGreater);
  for (int32_t dz = -3; dz <= 3; ++dz)
    for (int32_t dx = -2; dx <= 2; ++dx) {
      world.Cell(30 + dz, 30 + dx).State = 60;
      const bool covered = dx == 0 && dz >= -1 && dz <= 1;
      EXPECT_EQ(probe.IsPlaceFree(30, 30), !covered) << dx << "," << dz;
      world.Cell(30 + dz, 30 + dx).State = 0;
    }

  // Turned: the snapshot takes out what went in, even after Rotate changed.
  ci.TransformMaskOptions.Include(TXCollisionTransformMaskOption::tmoRotate);
  ci.Rotate = 0;
  ci.RegisterAt(20, 10);
  EXPECT_EQ(CellsOf(world, ci), (Cells{{19, 10}, {20, 10}, {21, 10}}));
  ci.Rotate = 90;
  ci.Unregister();
  EXPECT_FALSE(ci.IsStanding);
  EXPECT_TRUE(CellsOf(world, ci).empty());
  EXPECT_FALSE(world.GetBlockOccupied(10, 20));
  // Without coWrite nothing goes in.
  ci.Options.Exclude(TXCollisionOption::coWrite);
  ci.RegisterAt(20, 10);
  EXPECT_FALSE(ci.IsStanding);
  EXPECT_TRUE(CellsOf(world, ci).empty());
}

TEST(GridCollision, NullPriorityFillsTheEmptyCellsAroundTheFootprintAndGivesThemBack) {
  TXWorld world(32, 32);
  TXCollisionMask mask(2, 2);
  mask.SetCell(0, 0, 1);
  TXGridCollisionInterface ci;
  Configure(ci, world, &mask, 50, ctpoGreater, true);
  ci.NullPriority = 5;
  world.Cell(20, 20).State = 9;  // a state of its own is kept
  ci.RegisterAt(20, 20);
  // The mask's rectangle and one row and column beyond it: indices 0..2.
  // At 90 degrees mask row = 1 + dz... and column = 1 - dx.
  int32_t fives = 0;
  for (int32_t r = 0; r < 32; ++r)
    for (int32_t c = 0; c < 32; ++c) {
      const int32_t mr = 1 + (r - 20), mc = 1 - (c - 20);
      const bool inRect = mr >= 0 && mr <= 2 && mc >= 0 && mc <= 2;
      const bool covered = mr == 0 && mc == 0;
      const int32_t state = world.Cell(r, c).State;
      if (r == 20 && c == 20) {
        EXPECT_EQ(state, 9);
      } else if (inRect && !covered) {
        EXPECT_EQ(state, 5) << c << "," << r;
        ++fives;
      } else {
        EXPECT_EQ(state, 0) << c << "," << r;
      }
    }
  EXPECT_EQ(fives, 7);
  EXPECT_EQ(CellsOf(world, ci), (std::set<std::pair<int32_t, int32_t>>{{21, 19}}));
  world.Cell(21, 21).State = 7;  // changed since: kept
  ci.Unregister();
  for (int32_t r = 0; r < 32; ++r)
    for (int32_t c = 0; c < 32; ++c) {
      const int32_t expected = (r == 20 && c == 20) ? 9 : (r == 21 && c == 21) ? 7 : 0;
      EXPECT_EQ(world.Cell(r, c).State, expected) << c << "," << r;
    }
}

TEST(GridCollision, TheRecordIsByteForByte) {
  TXGridCollisionInterface ci;
  ci.Rotate = -30;
  ci.ScaleFactor = 1.5f;
  ci.Priority = 77;
  ci.NullPriority = 3;  // not in the record
  ci.TransformMaskOptions.Include(TXCollisionTransformMaskOption::tmoRotate);
  ci.LayerOptions.Include(TXCollisionLayerOption::cloSky);
  ci.Options.Include(TXCollisionOption::coWrite);
  ci.TestTypeOption = cttoBaseNameUnit;
  ci.TestPriorityOption = ctpoNotEqual;
  ci.TestUnitOption = TXCollisionTestUnitOption::ctuoNeverWithList;
  TMemoryStream s;
  ci.WriteToStream(s);
  TMemoryStream expected;
  expected.WriteValue(int32_t(-30));
  expected.WriteValue(1.5f);
  expected.WriteValue(int32_t(77));
  expected.WriteBuffer(
      "\0\1\0"
      "\0\0\1"
      "\0\1"
      "\3\7\3",
      11);
  ASSERT_EQ(s.Size(), expected.Size());
  EXPECT_EQ(Bytes(s), Bytes(expected));
  s.SetPosition(0);
  TXGridCollisionInterface read;
  read.ReadFromStream(s);
  TMemoryStream again;
  read.WriteToStream(again);
  EXPECT_EQ(Bytes(again), Bytes(s));
  EXPECT_EQ(read.NullPriority, 0);
}

TEST(GridCollision, Marches) {
  TXWorld world(64, 64);  // x and z from -16 to 16
  TXCollisionMask one(1, 1);
  one.SetCell(0, 0, 1);
  CountingInterface ci;
  Configure(ci, world, &one, 50, ctpoGreater);
  auto block = [&](float x, float z) {
    const TXCellIndex c = world.PositionToCell({x, 0, z});
    world.SetCellState(c.Row, c.Col, 100);
  };

  // A segment of no length tests its start's cell.
  block(2.1f, 2.1f);
  TVec3f lastFree;
  const struct {
    TVec3f p;
    int32_t result;
  } points[] = {{{1.1f, 0, 1.1f}, 0}, {{2.1f, 0, 2.1f}, 2}, {{40, 0, 0}, 1}};
  for (const auto& c : points) {
    EXPECT_EQ(ci.CheckLine(c.p, c.p, lastFree), c.result) << c.p.x;
    EXPECT_EQ(lastFree.x, c.p.x);
  }

  // An empty block is crossed in one step: a line over 12 empty blocks
  // tests a few cells, not the hundred it passes.
  world.SetCellState(2, 2, 0);
  world.Clear();
  ci.Tests = 0;
  EXPECT_EQ(ci.CheckLine({-15.9f, 0, -15.9f}, {15.9f, 0, 15.9f}, lastFree), 0);
  EXPECT_LE(ci.Tests, 6);
  EXPECT_FLOAT_EQ(lastFree.x, 15.9f);

  // A wall across x from 2 to 4 (cells of x 2.0 .. 3.5).
  for (float z = -16; z < 16; z += 0.5f)
    for (float x = 2; x < 4; x += 0.5f) block(x + 0.1f, z + 0.1f);
  EXPECT_EQ(ci.CheckLine({-5, 0, 0.1f}, {10, 0, 0.1f}, lastFree), 2);
  EXPECT_FLOAT_EQ(lastFree.x, 2);
  EXPECT_EQ(ci.CheckLine({-5, 0, 0.1f}, {-20, 0, 0.1f}, lastFree), 1);

  // From inside the wall outwards: where the wall ends.
  TVec3f exit, before;
  EXPECT_EQ(ci.ProbeThrough({2.6f, 0, 0.1f}, {1, 0, 0}, exit, before, 10), 2);
  EXPECT_FLOAT_EQ(exit.x, 4);
  EXPECT_FLOAT_EQ(before.x, 2.6f);
  // From before the wall: it enters, crosses and leaves it.
  EXPECT_EQ(ci.ProbeThrough({-1.2f, 0, 0.1f}, {1, 0, 0}, exit, before, 10), 2);
  EXPECT_FLOAT_EQ(exit.x, 4);
  EXPECT_FLOAT_EQ(before.x, 1.5f);
  // Too short to reach it: 0.
  EXPECT_EQ(ci.ProbeThrough({-1.2f, 0, 0.1f}, {1, 0, 0}, exit, before, 2), 0);
  // Straight up: ends at once, exit at the start.
  EXPECT_EQ(ci.ProbeThrough({2.6f, 0, 0.1f}, {0, 1, 0}, exit, before, 10), 2);
  EXPECT_FLOAT_EQ(exit.x, 2.6f);
  EXPECT_FLOAT_EQ(exit.z, 0.1f);
  // ProbeLoose stops at the wall's first cell, after its exit.
  EXPECT_EQ(ci.ProbeLoose({0.1f, 0, 0.1f}, {1, 0, 0}, exit, before, 10), 2);
  EXPECT_FLOAT_EQ(exit.x, 2.5f);
  EXPECT_FLOAT_EQ(before.x, 2);

  // A diagonal gap: a blocked cell with a free left and upper neighbour.
  world.Clear();
  world.SetCellState(10, 10, 100);
  world.SetCellState(10, 11, 100);
  world.SetCellState(9, 10, 100);
  EXPECT_FALSE(ci.IsCellFree(10, 10));
  EXPECT_TRUE(ci.IsCellPassable(10, 10));  // the left and the upper neighbour are free
  world.SetCellState(11, 10, 100);
  EXPECT_FALSE(ci.IsCellPassable(10, 10));
}

}  // namespace
}  // namespace engine
