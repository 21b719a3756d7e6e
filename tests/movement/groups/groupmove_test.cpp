// A group's move order on a 32 x 32 unit world (64 x 64 cells, x and z in
// [-16, 16)): the target and the start made ready, the route (straight,
// A* or handed in), the stations of the corridor along it and the points
// every member walks, ending in formation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../group_fixture.h"
#include "movement/groups/group.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"

namespace engine {
namespace {

using namespace engine::test;

TVec3f MemberPosition(TXGameObject* member) { return member->Position().GetAsAffine(); }
float FlatDistance(const TVec3f& a, const TVec3f& b) { return std::hypot(a.x - b.x, a.z - b.z); }
TVec3f Middle(const TVec3f& a, const TVec3f& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }

class GroupMove : public GroupsTest {
 protected:
  void SetUp() override {
    GroupsTest::SetUp();
    host.world = &world;
    group = NewGroup();
    group->SetRandomOffset(false);
    red->RandomKey = 11;
  }
  // n members in cols columns standing in formation at p facing d.
  std::vector<TXGameObject*> Stand(int32_t n, int32_t cols, const TVec3f& p, const TVec3f& d, float spacing = 1) {
    std::vector<TXGameObject*> made = Members(group, n);
    group->GameObjectsGrid().SetColumns(cols);
    group->GameObjectsGrid().RebuildIfChanged();
    group->SetMinX(spacing);
    group->SetMinY(spacing);
    group->UseArrowAngle = false;
    group->FormationPosition = p;
    group->FormationDirection = d;
    group->DesignTime = true;
    group->Apply();
    group->DesignTime = false;
    return made;
  }
  // Cells [col0, col1] x [row0, row1] blocked, the search's nodes too.
  void Block(int32_t col0, int32_t col1, int32_t row0, int32_t row1) {
    for (int32_t row = row0; row <= row1; ++row)
      for (int32_t col = col0; col <= col1; ++col) world.SetCellState(row, col, 100);
    world.RefreshAStarRect(0, world.Width() - 1, 0, world.Height() - 1);
  }
  static TXMovingTrackPoint* Track(TXGameObject* member) {
    return member->HasOwnTrackPoint() ? dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint()) : nullptr;
  }
  static TVec3f LastPoint(TXGameObject* member) {
    TXMovingTrackPoint* track = Track(member);
    return track->GetPoint(track->GetPointCount() - 1);
  }
  static int32_t TaggedIndex(TXGameObject* member) {
    TXMovingTrackPoint* track = Track(member);
    for (int32_t i = 0; i < track->GetPointCount(); ++i)
      if (track->GetPointTag(i) > 0) return i;
    return -1;
  }
  bool CellFree(const TVec3f& p) {
    const TXCellIndex cell = world.PositionToCell(p);
    return group->CollisionInterface().IsCellFree(cell.Col, cell.Row);
  }
  const TXMoveOrder& Order() const { return group->LastMoveOrder(); }

  TXWorld world{64, 64};
  TXFormationGroup* group = nullptr;
};

TEST_F(GroupMove, TargetIsLimitedToTheMapAndMovedOutOfObstacles) {
  std::vector<TXGameObject*> m = Stand(4, 2, {0, 0, 0}, {0, 0, -1});
  group->SetPosition({100, 0, -100});
  ASSERT_EQ(records.moveTargets.size(), 1u);
  EXPECT_LE(records.moveTargets[0].x, 16.25f) << "onto the edge";
  EXPECT_GE(records.moveTargets[0].x, 15.5f);
  EXPECT_GE(records.moveTargets[0].z, -16.0f);
  EXPECT_TRUE(group->FindPath);

  // Inside a building: the centre of the nearest free cell.
  Block(40, 44, 20, 24);  // x in [4, 6.5), z in [-6, -3.5)
  group->SetPosition({5.25f, 0, -4.75f});
  ASSERT_EQ(records.moveTargets.size(), 2u);
  const TVec3f t = records.moveTargets[1];
  EXPECT_TRUE(CellFree(t));
  EXPECT_NEAR(FlatDistance(t, {5.25f, 0, -4.75f}), 1.5f, 1e-4f) << "three cells out";
  EXPECT_NEAR(std::fmod(t.x + 16.25f, 0.5f), 0, 1e-5f) << "a cell's centre";

  // In a blocked area with no free cell within ten rings: no movement.
  world.ClearCellStates();
  Block(0, 30, 0, 63);  // x below -0.5
  const std::vector<TVec3f> before = Track(m[0])->Points();
  group->SetPosition({-10, 0, 0});
  EXPECT_EQ(records.moveTargets.size(), 2u) << "no order given";
  EXPECT_FALSE(group->FindPath);
  EXPECT_FALSE(group->DirectPath);
  EXPECT_EQ(Track(m[0])->Points().size(), before.size()) << "tracks kept";
}

TEST_F(GroupMove, BlockedStartMovesToTheObjectUnderIt) {
  // One member standing in a blocked cell at the origin; the order to the
  // south walks the straight line from where the start was freed.
  struct Case {
    const char* what;
    TVec3f object;  // the object the ray finds
    TVec3f faces;   // its facing, which sets its up vector here
    float startX;
  };
  const Case cases[] = {
      {"on a free cell", {1.25f, 0, 0.25f}, {1, 0, 0}, 1.25f},
      // Blocked there too: out along the negated up vector (+x), to where
      // the march leaves the blocked cell.
      {"in the blocked cell", {0.3f, 0, 0.25f}, {0, 0, -1}, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    players.ClearPlayers();
    red = players.AddPlayer();
    group = NewGroup();
    group->SetRandomOffset(false);
    world.ClearCellStates();
    std::vector<TXGameObject*> m = Stand(1, 1, {0.25f, 0, 0.25f}, {0, 0, 1});
    Block(32, 32, 32, 32);
    TXGameObject* object = Member(c.object.x, c.object.z, 0, c.faces);
    host.picked = object;
    group->SmoothPointsStart = false;
    group->MakeCollectingPoints = false;
    group->SetPosition({c.startX, 0, 8});
    host.picked = nullptr;
    ASSERT_GE(Order().Route.size(), 2u);
    EXPECT_NEAR(Order().Route[0].x, c.startX, 0.05f);
    EXPECT_NEAR(Order().Route[0].z, 0.25f, 0.05f);
    EXPECT_TRUE(group->DirectPath);
    ASSERT_GT(host.pickedSegments.size(), 0u);
    EXPECT_EQ(host.pickedSegments[0].first.y, 50) << "from 50 above";
    EXPECT_EQ(host.pickedSegments[0].second.y, -10) << "to 10 below";
    host.pickedSegments.clear();
  }
}

TEST_F(GroupMove, RoutesAreStraightSearchedOrMissing) {
  std::vector<TXGameObject*> m = Stand(4, 2, {0, 0, 8}, {0, 0, -1});
  // A free line: two points.
  group->SetPosition({0, 0, 2});
  EXPECT_TRUE(group->DirectPath);
  EXPECT_TRUE(group->FindPath);
  EXPECT_EQ(Order().Route.size(), 2u);
  EXPECT_TRUE(group->MakeCollectingPoints);
  group->DirectPathColPointCancel = true;
  group->CentralStamp = 0;
  group->SetPosition({0, 0, 8});
  EXPECT_FALSE(group->MakeCollectingPoints) << "a straight move collects nowhere";
  group->MakeCollectingPoints = true;

  // A wall across the way: the A* route goes round its end, thinned to
  // the points that are needed.
  Block(20, 44, 30, 31);  // x in [-6, 6.5), z in [-1, 0)
  for (TXGameObject* member : m) member->Position().SetPoint(LastPoint(member).x, 0, LastPoint(member).z);
  group->CentralStamp = 0;
  group->SetPosition({0, 0, -8});
  EXPECT_TRUE(group->FindPath);
  EXPECT_FALSE(group->DirectPath);
  const std::vector<TVec3f>& r = Order().Route;
  ASSERT_GE(r.size(), 3u);
  for (size_t i = 0; i + 2 < r.size(); ++i) EXPECT_FALSE(group->IsLineFree(r[i], r[i + 2], 0.5f)) << i;
  bool roundTheEnd = false;
  for (const TVec3f& p : r) roundTheEnd = roundTheEnd || std::fabs(p.x) >= 6;
  EXPECT_TRUE(roundTheEnd);
  // Thinned stations: of any three, the lanes of the outer two are not all
  // free.
  const int32_t n = Order().StationCount();
  for (int32_t i = 0; i + 2 < n; ++i) {
    bool allFree = true;
    for (float t : {0.0f, 1.0f})
      allFree =
          allFree && group->IsLineFree(
                         {Order().A[size_t(i)].x + (Order().B[size_t(i)].x - Order().A[size_t(i)].x) * t, 0,
                          Order().A[size_t(i)].z + (Order().B[size_t(i)].z - Order().A[size_t(i)].z) * t},
                         {Order().A[size_t(i + 2)].x + (Order().B[size_t(i + 2)].x - Order().A[size_t(i + 2)].x) * t, 0,
                          Order().A[size_t(i + 2)].z + (Order().B[size_t(i + 2)].z - Order().A[size_t(i + 2)].z) * t},
                         Order().Step);
    EXPECT_FALSE(allFree) << "station " << i + 1 << " was needed";
  }
  // Every member ends near the target, on a free cell.
  for (TXGameObject* member : m) {
    EXPECT_LT(FlatDistance(LastPoint(member), {0, 0, -8}), 2.5f);
    EXPECT_TRUE(CellFree(LastPoint(member)));
  }
}

TEST_F(GroupMove, StationsFollowAGapBetweenTwoWalls) {
  // Two walls leave a gap x in [-1, 1) for z in [-2, 2); a front of five
  // (half width 2) passes it from the north on the straight line.
  Block(0, 29, 28, 35);
  Block(34, 63, 28, 35);
  Stand(5, 5, {0, 0, 6}, {0, 0, -1});
  group->SetPosition({0, 0, -6});
  ASSERT_TRUE(group->DirectPath);
  EXPECT_EQ(Order().HalfWidth, 2);
  EXPECT_EQ(Order().Step, 0.5f);
  struct Station {
    float ax, az, bx, bz;
    int32_t segment;
  };
  // Full width before the gap; narrowed to what sees both neighbours at
  // its entrance (widened by a tenth of a step); at its exit as wide as
  // the lines to the next station stay free; full width again beyond.
  const Station expected[] = {
      {-2.0f, 6.0f, 2.0f, 6.0f, 0},
      {-0.55f, 1.5f, 0.55f, 1.5f, 0},
      {-1.05f, -2.0f, 1.05f, -2.0f, 0},
      {-2.05f, -6.0f, 2.05f, -6.0f, 0},
  };
  ASSERT_EQ(Order().StationCount(), int32_t(std::size(expected)));
  for (int32_t i = 0; i < Order().StationCount(); ++i) {
    const Station& s = expected[i];
    EXPECT_NEAR(Order().A[size_t(i)].x, s.ax, 1e-3f) << i;
    EXPECT_NEAR(Order().A[size_t(i)].z, s.az, 1e-3f) << i;
    EXPECT_NEAR(Order().B[size_t(i)].x, s.bx, 1e-3f) << i;
    EXPECT_NEAR(Order().B[size_t(i)].z, s.bz, 1e-3f) << i;
    EXPECT_EQ(Order().Segment[size_t(i)], s.segment) << i;
  }
  // Inside the gap the stations stand within it.
  for (int32_t i = 0; i < Order().StationCount(); ++i)
    if (Order().A[size_t(i)].z > -1.5f && Order().A[size_t(i)].z < 1.5f) {
      EXPECT_TRUE(CellFree(Order().A[size_t(i)])) << i;
      EXPECT_TRUE(CellFree(Order().B[size_t(i)])) << i;
    }
}

TEST_F(GroupMove, OneColumnWalksTheStationMidpoints) {
  std::vector<TXGameObject*> m = Stand(2, 1, {-4, 0, 6}, {0, 0, -1});
  Block(28, 36, 30, 31);  // a wall the column goes round
  group->SmoothPointsStart = group->SmoothPointsEnd = false;
  group->MakeCollectingPoints = false;
  group->SetPosition({-4, 0, -6});
  group->CentralStamp = 0;
  group->SetPosition({4, 0, -6});
  EXPECT_FLOAT_EQ(Order().Step, 0.1f);
  EXPECT_FLOAT_EQ(Order().HalfWidth, 0.2f) << "twice the step";
  const int32_t n = Order().StationCount();
  ASSERT_GE(n, 2);
  for (TXGameObject* member : m) {
    TXMovingTrackPoint* track = Track(member);
    ASSERT_EQ(track->GetPointCount(), n + 1) << "the stations, then the end";
    for (int32_t k = 0; k < n; ++k) {
      const TVec3f mid = Middle(Order().A[size_t(k)], Order().B[size_t(k)]);
      EXPECT_NEAR(track->GetPoint(k).x, mid.x, 1e-5f) << k;
      EXPECT_NEAR(track->GetPoint(k).z, mid.z, 1e-5f) << k;
    }
  }
}

TEST_F(GroupMove, UTurnMirrorsTheColumns) {
  std::vector<TXGameObject*> m = Stand(2, 2, {0, 0, 0}, {1, 0, 0});
  TXGameObject* first = group->GameObjectsGrid().GetObject(0, 0);
  group->SetPosition({-6, 0, 0});
  EXPECT_TRUE(group->BaseReflect);
  EXPECT_FALSE(group->FinalReflect);
  EXPECT_EQ(group->GameObjectsGrid().GetObject(0, 1), first);
  EXPECT_NEAR(group->FormationDirection.x, -1, 1e-5f);
  // Forward again: no mirror.
  group->CentralStamp = 0;
  for (TXGameObject* member : m) member->Position().SetPoint(LastPoint(member).x, 0, LastPoint(member).z);
  group->SetPosition({-12, 0, 0});
  EXPECT_FALSE(group->BaseReflect);
  EXPECT_EQ(group->GameObjectsGrid().GetObject(0, 1), first);
}

TEST_F(GroupMove, MembersGatherInBlocksAheadOfTheirFootprint) {
  std::vector<TXGameObject*> m = Stand(4, 2, {0, 0, 8}, {0, 0, -1});
  const int32_t key = red->RandomKey;
  group->SetPosition({0, 0, -8});
  EXPECT_EQ(red->RandomKey, key) << "no random offset, no draw";
  // One block: every member has one point tagged 1, laid as the formation
  // ahead of where the group stood (row centre 0.5, spacing 1).
  for (TXGameObject* member : m) {
    const int32_t tagged = TaggedIndex(member);
    ASSERT_GE(tagged, 0);
    TXMovingTrackPoint* track = Track(member);
    EXPECT_EQ(track->GetPointTag(tagged), 1);
    // The centre stands at z 8.5: the block starts (row centre + 1.1) x
    // spacing ahead of it.
    EXPECT_LE(track->GetPoint(tagged).z, 8.5f - 1.6f + 1e-4f) << "ahead of the footprint";
    EXPECT_LE(track->CurrentPointIndex, tagged) << "the start never skips it";
    for (int32_t i = 0; i < track->GetPointCount(); ++i)
      if (i != tagged) {
        EXPECT_EQ(track->GetPointTag(i), 0);
      }
  }
  // Rows of the block one spacing apart, columns across the way.
  TXGameObjectsGrid& grid = group->GameObjectsGrid();
  const TVec3f front = Track(grid.GetObject(0, 0))->GetPoint(TaggedIndex(grid.GetObject(0, 0)));
  const TVec3f back = Track(grid.GetObject(1, 0))->GetPoint(TaggedIndex(grid.GetObject(1, 0)));
  const TVec3f side = Track(grid.GetObject(0, 1))->GetPoint(TaggedIndex(grid.GetObject(0, 1)));
  EXPECT_NEAR(back.z - front.z, 1, 1e-4f);
  EXPECT_NEAR(std::fabs(side.x - front.x), 1, 0.1f);
  EXPECT_NEAR(side.z, front.z, 1e-4f);
  // The ends trimmed to what is needed: a free way from the block to the
  // end leaves the block and the end.
  for (TXGameObject* member : m) EXPECT_EQ(Track(member)->GetPointCount(), TaggedIndex(member) + 2);

  // With random offsets the points draw from the player's generator: the
  // same key lays the same points.
  auto run = [&](int32_t k) {
    red->RandomKey = k;
    group->SetRandomOffset(true);
    group->CentralStamp = 0;
    group->SetPosition({0, 0, -8});
    std::vector<TVec3f> all;
    for (TXGameObject* member : m)
      for (const TVec3f& p : Track(member)->Points()) all.push_back(p);
    return all;
  };
  const std::vector<TVec3f> a = run(5), b = run(5);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].z, b[i].z);
  }
  EXPECT_NE(red->RandomKey, 5);
}

TEST_F(GroupMove, EndsOnRingsOrInRowsThatKeepClear) {
  // Seven members of low priority: ring points for items 5 to 1 of the
  // work list, none for items 0 and 6.
  std::vector<TXGameObject*> m = Stand(7, 3, {0, 0, 8}, {0, 0, -1});
  group->Circular = true;
  group->SetPosition({0, 0, -6});
  ASSERT_TRUE(group->CircularBuilded);
  ASSERT_EQ(group->WorkList.size(), 7u);
  const TVec3f centre = group->FormationPosition;
  for (size_t i = 1; i <= 5; ++i) EXPECT_NEAR(FlatDistance(LastPoint(group->WorkList[i]), centre), 1, 1e-4f) << i;
  for (size_t i : {size_t(0), size_t(6)})
    EXPECT_GT(std::fabs(FlatDistance(LastPoint(group->WorkList[i]), centre) - 1), 1e-3f) << i;

  // Rows: turned round at the end (arrow angle 180: facing north), with
  // room behind the place, then with a wall just behind it, where the rows
  // move forward.
  group->Circular = false;
  group->UseArrowAngle = true;
  group->Angle = 180;
  Block(26, 38, 6, 6);  // z in [-13, -12.5)
  struct Case {
    float targetZ;
    bool corrected;
  };
  for (const Case& c : {Case{-6, false}, Case{-11.5f, true}}) {
    SCOPED_TRACE(c.targetZ);
    for (TXGameObject* member : m) member->Position().SetPoint(LastPoint(member).x, 0, LastPoint(member).z);
    group->CentralStamp = 0;
    group->SetPosition({0, 0, c.targetZ});
    EXPECT_NEAR(group->FormationDirection.z, 1, 1e-4f);
    EXPECT_EQ(group->PosCorrected, c.corrected);
    for (TXGameObject* member : m) {
      EXPECT_TRUE(CellFree(LastPoint(member)));
      EXPECT_GT(LastPoint(member).z, -12.5f);
    }
  }
}

TEST_F(GroupMove, NearestAndSidePoints) {
  // Continuing from the formation's place while the member already stands
  // near the end of the new way: its index jumps to the nearest point.
  std::vector<TXGameObject*> m = Stand(1, 1, {0, 0, 8}, {0, 0, -1});
  group->SmoothPointsStart = group->SmoothPointsEnd = false;
  group->MakeCollectingPoints = false;
  group->ExtPointsBuild = false;
  group->NearestPoint = true;
  group->AdditingMode = true;
  m[0]->Position().SetPoint(0.5f, 0, -6);
  group->SetPosition({0, 0, -8});
  TXMovingTrackPoint* track = Track(m[0]);
  ASSERT_GE(track->GetPointCount(), 3);
  const TVec3f p = MemberPosition(m[0]);
  const int32_t index = track->CurrentPointIndex;
  EXPECT_GT(index, 0);
  for (int32_t i = 0; i < track->GetPointCount(); ++i)
    EXPECT_GE(FlatDistance(p, track->GetPoint(i)), FlatDistance(p, track->GetPoint(index)) - 1e-5f) << i;
  EXPECT_EQ(track->PathValue(), index);

  // Facing away from its way (north while walking south): a side point
  // straight ahead of it, a row's minimum distance out.
  group->AdditingMode = false;
  group->NearestPoint = false;
  group->ExtPointsBuild = true;
  group->SmoothPointsStart = group->SmoothPointsEnd = true;
  m[0]->Position().SetPoint(0, 0, 8);
  Face(m[0], {0, 0, 1});
  group->CentralStamp = 0;
  group->SetPosition({0, 0, -8});
  EXPECT_TRUE(track->ExtPointEnabled);
  EXPECT_NEAR(track->ExtPoint.z, 8 + group->ExtPointsMinDist, 1e-5f);
  EXPECT_NEAR(track->ExtPoint.x, 0, 1e-5f);
}

TEST_F(GroupMove, TrackNodeOrderWalksTheRoadAndHandsItsRouteToTheGate) {
  // A wall across the world with a gap at its east end; a road of three
  // nodes through the gap. The order over the road routes by its nodes
  // (not by A*), hands that route to the record gate with the target, and
  // the move order lays its corridor on exactly that route.
  Block(0, 49, 30, 31);  // x below 9, z in [-1, 0)
  TXTrackNodeList* road = world.TrackNodes().AddList();
  ASSERT_EQ(world.TrackNodes().GetActiveList(), road);
  TXTrackNode* north = road->AddNode("", {11, 0, 6}, 0, false);
  TXTrackNode* gap = road->AddNode("", {11, 0, 0}, 0, false);
  TXTrackNode* south = road->AddNode("", {11, 0, -6}, 0, false);
  road->Connect(north, gap);
  road->Connect(gap, south);
  std::vector<TXGameObject*> m = Stand(4, 2, {0, 0, 8}, {0, 0, -1});
  group->SetPositionTrackNodes({0, 0, -8});
  EXPECT_TRUE(group->FindPath);
  EXPECT_FALSE(group->DirectPath);
  EXPECT_EQ(group->RoutePoints, nullptr) << "the route is the order's only while it runs";
  ASSERT_EQ(records.moveRoutes.size(), 1u);
  const std::vector<TVec3f>& handed = records.moveRoutes[0];
  ASSERT_GE(handed.size(), 3u);
  for (const TXTrackNode* node : {north, gap, south}) {
    bool passed = false;
    for (const TVec3f& p : handed) passed = passed || FlatDistance(p, node->PathPosition) < 1e-4f;
    EXPECT_TRUE(passed) << node->Position.z;
  }
  ASSERT_EQ(Order().Route.size(), handed.size()) << "handed in: not thinned";
  for (size_t i = 0; i < handed.size(); ++i) {
    EXPECT_EQ(Order().Route[i].x, handed[i].x) << i;
    EXPECT_EQ(Order().Route[i].z, handed[i].z) << i;
  }
  for (TXGameObject* member : m) {
    EXPECT_LT(FlatDistance(LastPoint(member), {0, 0, -8}), 2.5f);
    // Through the gap, not through the wall.
    bool throughGap = false;
    for (const TVec3f& p : Track(member)->Points()) throughGap = throughGap || p.x > 8;
    EXPECT_TRUE(throughGap);
  }

  // A free line: the two-point route, handed over all the same.
  world.ClearCellStates();
  world.RefreshAStarRect(0, world.Width() - 1, 0, world.Height() - 1);
  for (TXGameObject* member : m) member->Position().SetPoint(LastPoint(member).x, 0, LastPoint(member).z);
  group->CentralStamp = 0;
  group->FastCalcCentralPosition();
  const TVec3f centre = group->CentralPosition;
  group->SetPositionTrackNodes({0, 0, 8});
  EXPECT_TRUE(group->DirectPath);
  ASSERT_EQ(records.moveRoutes.size(), 2u);
  ASSERT_EQ(records.moveRoutes[1].size(), 2u);
  EXPECT_EQ(records.moveRoutes[1][0].x, centre.x);
  EXPECT_EQ(records.moveRoutes[1][0].z, centre.z);
  EXPECT_EQ(records.moveRoutes[1][1].z, 8);

  // Not a point: nothing asked, nothing changed.
  group->SetPositionTrackNodes({std::nanf(""), 0, 0});
  EXPECT_EQ(records.moveRoutes.size(), 2u);
  EXPECT_TRUE(group->DirectPath);
}

TEST_F(GroupMove, RayCastCorrectionRoutesBlockedMembersByNodes) {
  // Arranged at a place behind a wall (continuing from there): the member's
  // straight way to its slot is blocked, so it walks the active track-node
  // list round the wall's end first; with the counter at 0 nothing changes.
  TXTrackNodeSet& set = world.TrackNodes();
  TXTrackNodeList* nodes = set.AddList();  // the active one
  TXTrackNode* a = nodes->AddNode("", {9, 0, 4}, 0, false);
  TXTrackNode* b = nodes->AddNode("", {9, 0, -4}, 0, false);
  nodes->Connect(a, b);
  Block(16, 47, 31, 31);  // x in [-8, 8), z in [-0.5, 0)
  for (int32_t counter : {0, 1}) {
    SCOPED_TRACE(counter);
    players.ClearPlayers();
    red = players.AddPlayer();
    group = NewGroup();
    group->SetRandomOffset(false);
    std::vector<TXGameObject*> m = Stand(1, 1, {0.25f, 0, 4.25f}, {0, 0, -1});
    group->BVRayCastIntersected = counter;
    group->AdditingMode = true;
    group->FormationPosition = {0.25f, 0, -3.75f};
    group->SetPosition({0.25f, 0, -3.75f});
    TXMovingTrackPoint* track = Track(m[0]);
    if (counter == 0) {
      EXPECT_EQ(track->GetPointCount(), 1);
    } else {
      ASSERT_GE(track->GetPointCount(), 3) << "the nodes, then the point";
      EXPECT_NEAR(track->GetPoint(0).x, 9, 1e-4f);
      EXPECT_EQ(track->CurrentPointIndex, 0);
    }
    EXPECT_NEAR(LastPoint(m[0]).z, -3.75f, 1e-4f);
  }
}

// A route handed in by a recording or a peer keeps to the map as the target
// does, and one with a point that is not a number is no route: the order
// ends, its stations laid over the map alone.
TEST_F(GroupMove, AHandedRouteOfFarPointsLaysBoundedStations) {
  Stand(4, 2, {0, 0, 8}, {0, 0, -1});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<TVec3f>> routes = {
      {{0, 0, 8}, {3e9f, 0, -3e9f}, {0, 0, -8}},
      {{0, 0, 8}, {nan, 0, nan}, {0, 0, -8}},
  };
  for (const std::vector<TVec3f>& route : routes) {
    group->RoutePoints = &route;
    group->CentralStamp = 0;
    group->SetPosition({0, 0, -8});
    group->RoutePoints = nullptr;
    for (const TVec3f& p : Order().Route) {
      EXPECT_LE(std::fabs(p.x), 16);
      EXPECT_LE(std::fabs(p.z), 16);
    }
  }
}

// A formation far wider than the map (spacings at their bound, many
// columns), a negative one and one of almost no width: the stations' sides
// grow on the ground, at their heights, and each growth (narrowed, then
// widened) no farther than across the map; beyond its edge every line is
// free, and the sides of a corridor 20,000 units wide took hundreds of
// thousands of idle steps each.
TEST_F(GroupMove, StationsOfAnyFormationWidthStayWithinTheMapsReach) {
  struct Case {
    int32_t members, cols;
    float spacing;
  };
  // The 32 x 32 unit map's diagonal; the route lies on the map.
  const float across = std::hypot(32.0f, 32.0f);
  Block(20, 44, 30, 31);  // a wall across the way (z in [-1, 0)): a route round it
  for (const Case& c : {Case{20, 20, 1024}, Case{6, 3, 1024}, Case{4, 2, -1024}, Case{4, 2, 1e-30f}}) {
    SCOPED_TRACE(c.spacing);
    SCOPED_TRACE(c.cols);
    group = NewGroup();
    group->SetRandomOffset(false);
    Stand(c.members, c.cols, {0, 0, 8}, {0, 0, -1});
    group->SetMinX(c.spacing);
    group->SetMinY(c.spacing);
    group->SetPosition({0, 0, -8});
    const TXMoveOrder& order = Order();
    for (int32_t i = 0; i < order.StationCount(); ++i) {
      const TVec3f& a = order.A[size_t(i)];
      const TVec3f& b = order.B[size_t(i)];
      EXPECT_EQ(a.y, 0) << i;
      EXPECT_EQ(b.y, 0) << i;
      EXPECT_LE(std::hypot(a.x, a.z), 3 * across) << i;
      EXPECT_LE(std::hypot(b.x, b.z), 3 * across) << i;
    }
  }
}

}  // namespace
}  // namespace engine
