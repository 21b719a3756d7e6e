// A group's line tests on a small world: a one-cell wall across the south
// half (x in [2, 2.5), z < 0), a band of state 60 in the north, and the
// group's interface (priority 90, passes states below 90).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "../group_fixture.h"
#include "movement/groups/group.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

namespace engine {
namespace {

using namespace engine::test;

constexpr int32_t kWallCol = 20;  // x in [2, 2.5) on a 32 x 32 grid

class GroupLines : public GroupsTest {
 protected:
  void SetUp() override {
    GroupsTest::SetUp();
    host.world = &world;
    for (int32_t row = 0; row < 16; ++row) world.SetCellState(row, kWallCol, 100);
    for (int32_t col = 0; col < 32; ++col) world.SetCellState(24, col, 60);  // z in [4, 4.5)
    group = NewGroup();
  }
  TXCellIndex CellOf(const TVec3f& p) const { return world.PositionToCell(p); }

  TXWorld world{32, 32};
  TXFormationGroup* group = nullptr;
};

TEST_F(GroupLines, IsLineFreeSamplesTheSegment) {
  struct Case {
    const char* what;
    TVec3f from, to;
    float step;
    bool free;
  };
  const Case cases[] = {
      {"one free cell", {0, 0, -2}, {0, 0, -2}, 0.5f, true},
      {"one wall cell", {2.25f, 0, -2}, {2.25f, 0, -2}, 0.5f, false},
      {"through the wall", {0, 0, -2}, {4, 0, -2}, 0.5f, false},
      {"beside the wall", {0, 0, 2}, {4, 0, 2}, 0.5f, true},
      // Shorter than the step: only the middle, which lies in the wall.
      {"short across the wall", {1.9f, 0, -2}, {2.6f, 0, -2}, 2, false},
      // Both ends in the wall, the middle beyond it.
      {"short, ends blocked", {2.25f, 0, -2}, {3.25f, 0, -2}, 4, true},
      // Leaving the map before any blocked cell.
      {"leaves the map", {0, 0, 2}, {20, 0, 2}, 0.5f, true},
      {"wall before leaving", {0, 0, -2}, {20, 0, -2}, 0.5f, false},
      {"out of the map first", {-20, 0, -2}, {4, 0, -2}, 0.5f, true},
      {"band of state 60", {0, 0, 3}, {0, 0, 6}, 0.5f, true},
  };
  for (const Case& c : cases) EXPECT_EQ(group->IsLineFree(c.from, c.to, c.step), c.free) << c.what;

  // A lower priority for one test: the band blocks, and the interface's
  // own priority comes back.
  EXPECT_FALSE(group->IsLineFreeWithPriority({0, 0, 3}, {0, 0, 6}, 50, 0.5f));
  EXPECT_TRUE(group->IsLineFreeWithPriority({0, 0, -2}, {4, 0, -2}, 200, 0.5f));
  EXPECT_EQ(group->CollisionInterface().Priority, 90);
}

TEST_F(GroupLines, ProbesAndLinesThroughAWall) {
  TVec3f last;
  group->ProbeAlong({2.2f, 0, -2}, {1, 0, 0}, 3, 0.5f, last);
  EXPECT_FLOAT_EQ(last.x, 2.2f) << "a blocked first sample returns From";
  group->ProbeAlong({0, 0, -2}, {1, 0, 0}, 5, 0.5f, last);
  EXPECT_NEAR(last.x, 1.55f, 1e-4f) << "the last sample before the wall";
  group->ProbeAlong({0, 0, 2}, {1, 0, 0}, 5, 0.5f, last);
  EXPECT_NEAR(last.x, 5.05f, 1e-4f) << "free: the far end";

  TVec3f res;
  EXPECT_TRUE(group->TestLineToPoint({0, 0, -2}, {5.2f, 0, -2}, res, 0.5f));
  EXPECT_EQ(CellOf(res).Col, kWallCol + 1) << "the first free cell behind the wall";
  EXPECT_FALSE(group->TestLineToPoint({0, 0, -2}, {2.3f, 0, -2}, res, 0.5f)) << "ends inside the wall";
  EXPECT_NEAR(res.x, 2.25f, 1e-4f);
  EXPECT_TRUE(group->TestLineToPoint({0, 0, 2}, {4, 0, 2}, res, 0.5f));
  EXPECT_NEAR(res.x, 3.95f, 1e-4f) << "free: its last sample";
}

TEST_F(GroupLines, CellPassabilityKeepsDiagonalGaps) {
  // A lone blocked cell at (5, 5) and a blocked pair of columns at row 8.
  world.SetCellState(5, 5, 100);
  for (int32_t col : {4, 6}) world.SetCellState(8, col, 100);
  world.SetCellState(8, 5, 100);
  struct Case {
    int32_t col, row;
    bool passable;
  };
  const Case cases[] = {{0, 0, true}, {5, 5, true}, {5, 8, false}, {kWallCol, 3, false}, {-1, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(group->IsCellPassable(c.col, c.row), c.passable) << c.col << "," << c.row;
}

TEST_F(GroupLines, TestLineAnswersReachedLeftAndBlocked) {
  TVec3f hit;
  EXPECT_EQ(group->TestLine({0, 1, 2}, {6, 1, 2}, hit), 0);
  EXPECT_FLOAT_EQ(hit.x, 6);
  EXPECT_FLOAT_EQ(hit.y, 0);
  EXPECT_EQ(group->TestLine({0, 0, 2}, {20, 0, 2}, hit), 1);
  EXPECT_EQ(group->TestLine({0, 0, -2}, {6, 0, -2}, hit), 2);
  EXPECT_LE(hit.x, 2.0f) << "stopped before the wall";
  EXPECT_EQ(group->TestLine({2.25f, 0, -2}, {2.25f, 0, -2}, hit), 2) << "a point in the wall";
  EXPECT_EQ(group->TestLine({-7.9f, 0, -7.9f}, {-0.1f, 0, -0.1f}, hit), 0) << "across an empty block";

  // A block that has no obstacle is crossed in one step: a short wall
  // written behind the blocks' backs (x in [-4, -3.5), z -6.5 to -5)
  // goes unseen until the blocks are brought up to date.
  for (int32_t row = 3; row <= 5; ++row) world.Cell(row, 8).State = 100;
  EXPECT_EQ(group->TestLine({-7.9f, 0, -5.9f}, {-0.1f, 0, -5.9f}, hit), 0) << "one step over the block";
  world.UpdateBlocks();
  EXPECT_EQ(group->TestLine({-7.9f, 0, -5.9f}, {-0.1f, 0, -5.9f}, hit), 2) << "cell by cell in a marked block";
  EXPECT_LE(hit.x, -4.0f) << "stopped at the wall";
}

TEST_F(GroupLines, GroupsSeeEachOtherAcrossTheWallOnlyWithAHigherPriority) {
  group->AddGameObject(Member(0, -2));
  TXFormationGroup* other = NewGroup(blue);
  other->AddGameObject(Member(4, -2));
  for (TXFormationGroup* g : {group, other}) {
    g->GameObjectsGrid().SetColumns(1);
    g->GameObjectsGrid().RebuildIfChanged();
  }
  EXPECT_FALSE(group->IsDirectPathToGroup(other));
  EXPECT_FALSE(group->CheckLineToGroup(other, 0));
  EXPECT_FALSE(group->CheckLineToGroup(nullptr, 200));
  EXPECT_TRUE(group->CheckLineToGroup(other, 200));
}

// Sight over the ground of a real 16 x 16 terrain: flat, or with a ridge
// three units high along x = 2 (vertex row 10). Pairs of groups face each
// other across x = 2, north of the wall (z 2) and through it (z -2).
TEST_F(GroupLines, TheGroundHidesGroupsBehindARidge) {
  TXTerrain flat, ridge;
  flat.SetSize(16, 16);
  ridge.SetSize(16, 16);
  for (int32_t c = 0; c <= 16; ++c) ridge.TerrainData()->SetVertexHeight(10, c, 3);
  auto pair = [this](float z) {
    TXFormationGroup* west = NewGroup();
    west->AddGameObject(Member(0, z));
    TXFormationGroup* east = NewGroup(blue);
    east->AddGameObject(Member(4, z));
    for (TXFormationGroup* g : {west, east}) {
      g->GameObjectsGrid().SetColumns(1);
      g->GameObjectsGrid().RebuildIfChanged();
    }
    return std::make_pair(west, east);
  };
  const auto north = pair(2), south = pair(-2);
  struct Case {
    const char* what;
    TXTerrain* ground;
    std::pair<TXFormationGroup*, TXFormationGroup*> groups;
    float offset;
    int32_t priority;
    bool visible;
  };
  const Case cases[] = {
      {"flat", &flat, north, 1, 0, true},
      {"below the ridge", &ridge, north, 1, 0, false},
      {"above the ridge", &ridge, north, 4, 0, true},
      {"through the wall, ground only", &flat, south, 1, 0, true},
      {"through the wall, line tested", &flat, south, 1, 90, false},
      {"over the wall's priority", &flat, south, 1, 200, true},
      {"no ground", nullptr, north, 1, 0, false},
  };
  for (const Case& c : cases) {
    host.ground = c.ground;
    EXPECT_EQ(c.groups.first->IsDirectVisibleGroup(c.groups.second, c.offset, c.priority), c.visible) << c.what;
  }
  host.ground = &flat;
  EXPECT_FALSE(north.first->IsDirectVisibleGroup(nullptr, 1, 0));
  EXPECT_TRUE(north.first->IsDirectVisibleGroup(north.first, 1, 0)) << "the same spot";
  host.ground = nullptr;
}

// A route over a waypoint graph: from east of the wall to the node A west
// of it, the grid leg goes round the wall's north end; then the nodes A, M,
// B; then the straight leg to the target. Each grid leg is smoothed to the
// points where it turns.
TEST_F(GroupLines, GroupRoutesJoinGridLegsAndTheNodePath) {
  group->AddGameObject(Member(5, -4));
  TXTrackNodeList nodes;
  TXTrackNode* a = nodes.AddNode("", {0, 0, -4}, 0, false);
  TXTrackNode* m = nodes.AddNode("", {-4, 0, 0}, 0, false);
  TXTrackNode* b = nodes.AddNode("", {0, 0, 6}, 0, false);
  TXTrackNode* lone = nodes.AddNode("", {-6, 0, -6}, 0, false);
  nodes.Connect(a, m);
  nodes.Connect(m, b);
  const TVec3f from{5, 0, -4}, to{5, 0, 6};

  ASSERT_TRUE(group->PlanGroupPath(nodes, from, to));
  const std::vector<TVec3f>& points = nodes.TrackPoints;
  size_t atA = 0;
  while (atA < points.size() && !Vec3fNearlyEquals(points[atA], a->PathPosition)) ++atA;
  ASSERT_LT(atA + 3, points.size()) << "the node path A, M, B and the last leg";
  EXPECT_TRUE(Vec3fNearlyEquals(points[atA + 1], m->PathPosition));
  EXPECT_TRUE(Vec3fNearlyEquals(points[atA + 2], b->PathPosition));
  EXPECT_EQ(atA + 4, points.size()) << "the last leg is straight: only the target";
  EXPECT_NEAR(points.back().x, 5, 0.5f);
  EXPECT_NEAR(points.back().z, 6, 0.5f);
  ASSERT_GE(atA, 2u) << "the first leg turns round the wall";
  EXPECT_LE(atA, 4u) << "smoothed to its turning points";
  bool roundTheEnd = false;
  for (size_t i = 0; i < atA; ++i) roundTheEnd = roundTheEnd || points[i].z >= 0;
  EXPECT_TRUE(roundTheEnd);
  for (size_t i = 0; i <= atA; ++i) {
    const TVec3f& start = i == 0 ? from : points[i - 1];
    EXPECT_TRUE(group->IsLineFree(start, points[i], 0.1f)) << "leg " << i;
  }

  // The path positions come from the player's seeded generator: the same
  // key plans the same route, another key another one.
  nodes.Offset = 0.5f;
  auto planned = [&](int32_t key) {
    red->RandomKey = key;
    EXPECT_TRUE(group->PlanGroupPath(nodes, from, to));
    return std::make_pair(nodes.TrackPoints, a->PathPosition);
  };
  const auto first = planned(7), again = planned(7), other = planned(8);
  EXPECT_EQ(first.first.size(), again.first.size());
  EXPECT_TRUE(Vec3fNearlyEquals(first.second, again.second));
  EXPECT_FALSE(Vec3fNearlyEquals(first.second, other.second));
  EXPECT_LE(std::hypot(first.second.x - a->Position.x, first.second.z - a->Position.z), 0.5f);

  // No node path between the nearest nodes: nothing planned.
  EXPECT_FALSE(group->PlanGroupPath(nodes, from, {-6, 0, -7}));
  EXPECT_TRUE(nodes.TrackPoints.empty());
  (void)lone;
}

}  // namespace
}  // namespace engine
