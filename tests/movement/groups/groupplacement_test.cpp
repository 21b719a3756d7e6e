// A group's placement orders on a 16 x 16 unit world (32 x 32 cells, x and
// z in [-8, 8)): rings, rectangles and squeezed rows, placed at once at
// design time and by track in the game, the turns, and the record gates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../group_fixture.h"
#include "movement/groups/group.h"
#include "objects/world/world.h"

namespace engine {
namespace {

using namespace engine::test;

TVec3f PositionOf(const TXGameObject* member) { return const_cast<TXGameObject*>(member)->Position().GetAsAffine(); }
float GroundDistance(const TVec3f& a, const TVec3f& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class GroupPlacement : public GroupsTest {
 protected:
  void SetUp() override {
    GroupsTest::SetUp();
    host.world = &world;
    group = NewGroup();
    group->SetRandomOffset(false);
  }
  // n members of that priority in a grid of cols columns.
  std::vector<TXGameObject*> Formation(int32_t n, int32_t cols, int32_t priority = 0) {
    std::vector<TXGameObject*> made = Members(group, n, priority);
    group->GameObjectsGrid().SetColumns(cols);
    group->GameObjectsGrid().RebuildIfChanged();
    return made;
  }
  // A blocked line of cells across the world at row, or down at col.
  void BlockRow(int32_t row) {
    for (int32_t col = 0; col < world.Width(); ++col) world.SetCellState(row, col, 100);
  }
  static TXMovingTrackPoint* Track(TXGameObject* member) {
    return member->HasOwnTrackPoint() ? dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint()) : nullptr;
  }
  static TVec3f LastPoint(TXGameObject* member) {
    TXMovingTrackPoint* track = Track(member);
    return track && track->GetPointCount() > 0 ? track->GetPoint(track->GetPointCount() - 1) : TVec3f{-99, -99, -99};
  }
  TXGameObject* Slot(int32_t row, int32_t col) const { return group->GameObjectsGrid().GetObject(row, col); }

  TXWorld world{32, 32};
  TXFormationGroup* group = nullptr;
};

TEST_F(GroupPlacement, RingsTakeMembersFromTheEndOfTheWorkList) {
  struct Case {
    const char* what;
    int32_t count;
    int32_t lastPriority;
    // Members on ring 1 (radius 0.5) and ring 2 (radius 1), the centre.
    int32_t ring1From, ring1To, ring2From, ring2To;
    bool centre;
  };
  const Case cases[] = {
      {"twelve of priority 0", 12, 0, 6, 11, 0, 5, false},
      {"the last of priority 600 in the centre", 7, 600, 0, 5, -1, -2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    players.ClearPlayers();
    red = players.AddPlayer();
    group = NewGroup();
    group->SetRandomOffset(false);
    std::vector<TXGameObject*> m = Members(group, c.count - 1, 0);
    m.push_back(Member(0, 0, c.lastPriority));
    group->AddGameObject(m.back());
    group->GameObjectsGrid().SetColumns(4);
    group->GameObjectsGrid().RebuildIfChanged();
    group->SetMinX(0.5f);
    group->SetMinY(0.5f);
    group->Circular = true;
    group->DesignTime = true;
    group->FormationPosition = {1, 0, -2};
    group->FormationDirection = {1, 0, 0};
    group->Apply();
    ASSERT_TRUE(group->CircularBuilded);
    const TVec3f p = group->FormationPosition;
    for (int32_t i = c.ring1From; i <= c.ring1To; ++i)
      EXPECT_NEAR(GroundDistance(PositionOf(m[size_t(i)]), p), 0.5f, 1e-5f) << i;
    for (int32_t i = c.ring2From; i <= c.ring2To; ++i)
      EXPECT_NEAR(GroundDistance(PositionOf(m[size_t(i)]), p), 1.0f, 1e-5f) << i;
    // Each ring starts on the facing: the last entry of the work list.
    EXPECT_NEAR(PositionOf(m[size_t(c.ring1To)]).x, p.x + 0.5f, 1e-5f);
    if (c.ring2To >= 0) {
      EXPECT_NEAR(PositionOf(m[size_t(c.ring2To)]).x, p.x + 1.0f, 1e-5f);
    }
    if (c.centre) {
      EXPECT_NEAR(GroundDistance(PositionOf(m.back()), p), 0, 1e-6f);
    }
    // Placed at once: one point, standing.
    ASSERT_NE(Track(m[0]), nullptr);
    EXPECT_EQ(Track(m[0])->GetPointCount(), 1);
    EXPECT_EQ(Track(m[0])->MovementMode, TXMovementMode::mmNone);
  }
}

TEST_F(GroupPlacement, RingTestLooksAlongTheOuterRingAndFallsBack) {
  // Twelve members at spacing 0.5 need rings up to radius 1: a cell on the
  // way to radius 1 breaks the ring, one just beyond it does not. Spacings
  // that give no ring, or rings without places, lay the rectangle.
  struct Case {
    const char* what;
    int32_t blockedCol;  // on row 16 (z in [0, 0.5)), -1 none
    float minX, minY;
    bool circular;
  };
  const Case cases[] = {
      {"free", -1, 0.5f, 0.5f, true},
      {"blocked at x 0.75", 17, 0.5f, 0.5f, false},
      {"blocked at x 1.75, beyond the ring", 19, 0.5f, 0.5f, true},
      {"no column spacing", -1, 0, 0.5f, false},
      {"negative row spacing", -1, 0.5f, -1, false},
      {"a first ring without places", -1, 1, 0.01f, false},
      {"a ring of a billion places", -1, 1e-6f, 1000, false},
      {"a ring of 6283 places", -1, 0.001f, 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.ClearCellStates();
    if (c.blockedCol >= 0) world.SetCellState(16, c.blockedCol, 100);
    players.ClearPlayers();
    red = players.AddPlayer();
    group = NewGroup();
    group->SetRandomOffset(false);
    std::vector<TXGameObject*> m = Members(group, 12);
    group->GameObjectsGrid().SetColumns(4);
    group->GameObjectsGrid().RebuildIfChanged();
    group->SetMinX(c.minX);
    group->SetMinY(c.minY);
    group->Circular = true;
    group->DesignTime = true;
    group->UseArrowAngle = false;
    group->FormationPosition = {0.1f, 0, 0.1f};
    group->FormationDirection = {1, 0, 0};
    group->Apply();
    EXPECT_EQ(group->CircularBuilded, c.circular);
    if (!c.circular) {
      // The rectangle: row 0 on the position, facing +x.
      TXGameObject* front = Slot(0, 0);
      ASSERT_NE(front, nullptr);
      EXPECT_NEAR(PositionOf(front).x, 0.1f, 1e-5f);
    }
  }
}

TEST_F(GroupPlacement, RectangleFacesTheArrowAngleAtOnceOrByTrack) {
  std::vector<TXGameObject*> m = Formation(4, 2);
  group->SetMinX(1);
  group->SetMinY(1);
  group->UseArrowAngle = true;
  group->Angle = 0;
  group->FormationPosition = {2, 0, 3};
  group->DesignTime = true;
  group->Apply();
  EXPECT_NEAR(group->FormationDirection.x, 0, 1e-6f);
  EXPECT_NEAR(group->FormationDirection.z, -1, 1e-6f);
  const TXGameObjectsGrid& grid = group->GameObjectsGrid();
  // Row 0 on the position, the first column at -x, later rows behind.
  struct Slot {
    int32_t row, col;
    float x, z;
  };
  const Slot slots[] = {{0, 0, 1.5f, 3}, {0, 1, 2.5f, 3}, {1, 0, 1.5f, 4}, {1, 1, 2.5f, 4}};
  for (const Slot& s : slots) {
    TXGameObject* member = grid.GetObject(s.row, s.col);
    ASSERT_NE(member, nullptr);
    EXPECT_NEAR(PositionOf(member).x, s.x, 1e-5f) << s.row << "," << s.col;
    EXPECT_NEAR(PositionOf(member).z, s.z, 1e-5f) << s.row << "," << s.col;
    // Turned at once to the facing.
    const TVec3f facing = member->GetTransformedVirtualDirection();
    EXPECT_NEAR(facing.x, 0, 1e-4f);
    EXPECT_NEAR(facing.z, -1, 1e-4f);
  }
  EXPECT_NEAR(group->ObjectsDirection.z, -1, 1e-6f);
  EXPECT_NEAR(group->CentralPosition.x, 2, 1e-4f) << "the centre computed anew";

  // In the game the slot replaces each member's last point; members stay.
  Track(m[0])->AddPoint({-5, 0, -5});
  group->DesignTime = false;
  group->Angle = 90;  // facing (-1, 0, 0): the first column at +z
  group->FormationPosition = {-3, 0, 0};
  group->Apply();
  for (const Slot& s : slots) {
    TXGameObject* member = grid.GetObject(s.row, s.col);
    const TVec3f last = LastPoint(member);
    EXPECT_NEAR(last.x, -3 + float(s.row), 1e-5f);
    EXPECT_NEAR(last.z, s.col == 0 ? 0.5f : -0.5f, 1e-5f);
    EXPECT_EQ(last.y, 0);
    EXPECT_NEAR(PositionOf(member).x, s.x, 1e-5f) << "not moved";
  }
  ASSERT_EQ(Track(m[0])->GetPointCount(), 2) << "its earlier last point replaced";
  EXPECT_EQ(Track(m[0])->GetPoint(0).x, PositionOf(m[0]).x) << "the point it stands on kept";
}

TEST_F(GroupPlacement, ApplyExtSqueezesRowsBetweenObstacles) {
  // Three rows of two at spacing 1 facing -z from z = 0.45.
  struct Case {
    const char* what;
    std::vector<int32_t> walls;  // blocked rows
    bool corrected;
    float rowZ[3];
  };
  const Case cases[] = {
      {"room all round", {}, false, {0.45f, 1.45f, 2.45f}},
      // z in [0.5, 1): nothing behind; z in [-1.5, -1): 1.05 ahead.
      {"a wall behind and one ahead", {17, 13}, true, {-0.6f, -0.25f, 0.1f}},
      // Nothing behind but room ahead: the rows move forward by 2.5.
      {"a wall behind", {17}, true, {-2.05f, -1.05f, -0.05f}},
  };
  std::vector<TXGameObject*> m = Formation(6, 2);
  group->SetMinX(1);
  group->SetMinY(1);
  group->UseArrowAngle = false;
  group->DesignTime = true;  // ApplyExt works by track whatever it says
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.ClearCellStates();
    for (int32_t row : c.walls) BlockRow(row);
    group->FormationPosition = {0, 0, 0.45f};
    group->FormationDirection = {0, 0, -1};
    group->ApplyExt();
    EXPECT_EQ(group->PosCorrected, c.corrected);
    for (int32_t row = 0; row < 3; ++row)
      for (int32_t col = 0; col < 2; ++col) {
        const TVec3f last = LastPoint(Slot(row, col));
        EXPECT_NEAR(last.z, c.rowZ[row], 1e-4f) << row << "," << col;
        // The first column on the +90 degree side of the facing: -x.
        EXPECT_NEAR(last.x, col == 0 ? -0.5f : 0.5f, 1e-4f) << row << "," << col;
      }
  }
  EXPECT_EQ(Track(m[0])->GetPointCount(), 1);
  EXPECT_EQ(PositionOf(m[1]).x, 1) << "by track: nobody moved";
}

TEST_F(GroupPlacement, TurnsFollowTheDirectionOrKeepStill) {
  std::vector<TXGameObject*> m = Formation(2, 2);
  group->DesignTime = true;
  group->SetObjectsDirection({0, 0, 2});
  for (TXGameObject* member : m) {
    const TVec3f facing = member->GetTransformedVirtualDirection();
    EXPECT_NEAR(facing.x, 0, 1e-4f);
    EXPECT_NEAR(facing.z, 1, 1e-4f);
  }
  EXPECT_EQ(group->ObjectsDirection.z, 2);

  // In the game the members turn by target rotating.
  group->DesignTime = false;
  group->SetObjectsDirection({-1, 0, 0});
  ASSERT_NE(Track(m[1]), nullptr);
  EXPECT_EQ(Track(m[1])->TargetRotatingMode, TXTargetRotatingMode::trmToTargetDirectionVector);
  EXPECT_EQ(Track(m[1])->RotatingTargetDirection.x, -1);

  // No ground length, or no number: nobody turns, nothing changes.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const TVec3f& dir : {TVec3f{0, 1, 0}, TVec3f{nan, 0, 1}}) {
    group->SetObjectsDirection(dir);
    EXPECT_EQ(group->ObjectsDirection.x, -1);
    EXPECT_EQ(Track(m[1])->RotatingTargetDirection.x, -1);
  }

  // Toward another group's centre, laid out by track; none and a group on
  // the same spot change nothing.
  TXFormationGroup* other = NewGroup(blue);
  other->AddGameObject(Member(0.5f, -6));
  other->GameObjectsGrid().SetColumns(1);
  other->GameObjectsGrid().RebuildIfChanged();
  group->FormationPosition = {0.5f, 0, 0};
  group->FormationDirection = {1, 0, 0};
  group->TurnToGroup(nullptr);
  EXPECT_EQ(group->FormationDirection.x, 1);
  group->TurnToGroup(other);
  EXPECT_NEAR(group->FormationDirection.z, -1, 1e-5f);
  EXPECT_NEAR(group->FormationDirection.x, 0, 1e-5f);
  EXPECT_LT(LastPoint(m[0]).z, 0.5f) << "front row at the position";
  TXFormationGroup* same = NewGroup(blue);
  same->AddGameObject(Member(0.5f, 0));
  same->GameObjectsGrid().SetColumns(1);
  same->GameObjectsGrid().RebuildIfChanged();
  group->CentralStamp = 0;
  group->TurnToGroup(same);
  EXPECT_NEAR(group->FormationDirection.z, -1, 1e-5f) << "kept";
}

TEST_F(GroupPlacement, RefusedGatesChangeNothing) {
  std::vector<TXGameObject*> m = Formation(4, 2);
  group->DesignTime = false;
  group->CollectingCount = 5;
  records.allow = false;
  group->FormationPosition = {1, 0, 1};
  group->Apply();
  group->ApplyExt();
  for (TXGameObject* member : m) EXPECT_FALSE(member->HasOwnTrackPoint()) << "no track made";
  EXPECT_EQ(group->CollectingCount, 5);
  // The move order on its own place asks too: the place stays.
  group->FastCalcCentralPosition();
  const TVec3f centre = group->CentralPosition;
  group->FormationPosition = {3, 0, 3};
  group->SetPosition(centre);
  EXPECT_EQ(group->FormationPosition.x, 3);
  EXPECT_EQ(records.asked, (std::vector<std::string>{"apply", "applyext", "setposition"}));
}

TEST_F(GroupPlacement, MoveOrderPreparesTheTargetAndArrivesInPlace) {
  std::vector<TXGameObject*> m = Formation(4, 2);
  group->SetMinX(1);
  group->SetMinY(1);
  group->UseArrowAngle = false;
  group->FormationDirection = {0, 0, -1};

  // Not a point: nothing at all.
  const float inf = std::numeric_limits<float>::infinity();
  group->SetPosition({inf, 0, 0});
  group->SetPosition({0, std::numeric_limits<float>::quiet_NaN(), 0});
  EXPECT_TRUE(records.asked.empty());
  EXPECT_FALSE(m[0]->HasOwnTrackPoint());

  // Design time: placed at once at the target, limited to the map's edge.
  group->DesignTime = true;
  group->SetPosition({-100, 0, 2});
  EXPECT_EQ(group->FormationPosition.x, -8);
  EXPECT_EQ(group->FormationPosition.z, 2);
  EXPECT_TRUE(group->FindPath);
  EXPECT_TRUE(group->DirectPath);
  EXPECT_NEAR(PositionOf(Slot(0, 0)).x, -8.5f, 1e-5f);

  // A target in a building moves to the nearest free cell's centre.
  for (int32_t row = 14; row <= 18; ++row)
    for (int32_t col = 10; col <= 14; ++col) world.SetCellState(row, col, 100);
  world.RefreshAStarRect(0, 31, 0, 31);
  group->SetPosition({-1.75f, 0, 0.25f});  // col 12, row 16: two cells in
  const TXCellIndex cell = world.PositionToCell(group->FormationPosition);
  EXPECT_TRUE(cell.Col == 9 || cell.Col == 15 || cell.Row == 13 || cell.Row == 19) << cell.Col << "," << cell.Row;
  EXPECT_EQ(std::fmod(group->FormationPosition.x - 0.25f + 8, 0.5f), 0) << "a cell's centre";

  // The start on the target: arranged there by track.
  world.ClearCellStates();
  group->DesignTime = true;
  group->SetPosition({2.25f, 0, 2.25f});
  group->DesignTime = false;
  group->FindPath = group->DirectPath = false;
  group->CentralStamp = 0;
  group->FastCalcCentralPosition();
  const TVec3f centre = group->CentralPosition;
  records.asked.clear();
  group->SetPosition(centre);
  EXPECT_EQ(records.asked, (std::vector<std::string>{"setposition", "applyext"}));
  EXPECT_TRUE(group->FindPath);
  EXPECT_TRUE(group->DirectPath);
  EXPECT_EQ(group->FormationPosition.x, centre.x);
  for (TXGameObject* member : m) {
    ASSERT_EQ(Track(member)->GetPointCount(), 1) << "the old points cleared";
    EXPECT_EQ(Track(member)->CurrentPointIndex, 0);
  }
}

}  // namespace
}  // namespace engine
