// The groups of a stretch order: the collection's records, settings and
// clamping, the groups' stretch fields, the wall search through the
// players' host, and the collection as the path's formation operations and
// the players see it.
#include <gtest/gtest.h>

#include <memory>

#include "../group_fixture.h"
#include "movement/collision/gridcollision.h"
#include "movement/groups/group.h"
#include "movement/path/path.h"
#include "movement/stretch/stretchgroups.h"
#include "objects/world/world.h"

namespace engine {
namespace {

using namespace engine::test;

// The stretch groups factory is installed before the players are made.
struct StretchGroupsRegistered : ::testing::Test {
  void SetUp() override { RegisterStretchGroups(); }
};

class StretchGroups : public GroupsOn<StretchGroupsRegistered> {
 protected:
  void SetUp() override {
    GroupsOn<StretchGroupsRegistered>::SetUp();
    // Clamping reads the map through the host of the collection's player, so a world must be in
    // place here; the clamp test points this at other worlds case by case.
    host.world = &world;
  }
  // A group of n members with the grid's format and bounds.
  TXFormationGroup* Group(int32_t n, TXGridFormat format = TXGridFormat::gfLine, int32_t minCols = 1,
                          int32_t gridCols = 1) {
    TXFormationGroup* g = NewGroup();
    Members(g, n);
    g->GameObjectsGrid().SetGridFormat(format);
    g->GameObjectsGrid().SetColumns(gridCols);
    g->GameObjectsGrid().MinCols = minCols;
    // The rebuild comes last, once members, format and column bounds are all set, so that one pass
    // takes in every change.
    g->GameObjectsGrid().RebuildIfChanged();
    return g;
  }
  // The cast to a reference throws if the player's collection is of another type, so a missing
  // factory fails the test at once instead of giving a bad pointer.
  TXStretchGroupCollection& Of(TXPlayer* player) {
    return dynamic_cast<TXStretchGroupCollection&>(player->StretchGroups());
  }

  // Two cells make a unit and the origin lies in the middle, so x and z run from -128 to 128.
  TXWorld world{512, 512};  // a map 256 units wide
};

TEST_F(StretchGroups, EveryPlayerOwnsACollection) {
  TXStretchGroupCollection& mine = Of(red);
  EXPECT_EQ(mine.Player(), red);
  EXPECT_NE(&mine, &Of(blue));
  EXPECT_FALSE(mine.UserDrag);
}

TEST_F(StretchGroups, RecordsComeAndGoInOrder) {
  TXStretchGroupCollection c(red);
  // Empty: nothing to find or delete.
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_EQ(c.GetGroup(0), nullptr);
  EXPECT_EQ(c.GetGroup(-1), nullptr);
  c.DeleteGroup(0);
  EXPECT_EQ(c.IndexOfGroup(nullptr), -1);
  EXPECT_FALSE(c.Completed);
  EXPECT_EQ(c.GetRowsCount(), 1);

  TXFormationGroup* a = Group(3);
  TXFormationGroup* b = Group(2);
  // Four calls leave three records: the null is ignored, while the repeated group gets a second
  // record of its own.
  c.AddGroup(nullptr);
  c.AddGroup(a);
  c.AddGroup(b);
  c.AddGroup(a);  // twice: the later record is found
  ASSERT_EQ(c.GetCount(), 3);
  EXPECT_EQ(c.IndexOfGroup(a), 2);
  EXPECT_EQ(c.IndexOfGroup(b), 1);

  c.Completed = true;
  // The records a, b, a become b, a, a.
  c.Exchange(0, 1);
  EXPECT_EQ(c.GetGroup(0), b);
  EXPECT_EQ(c.GetGroup(1), a);
  EXPECT_FALSE(c.Completed) << "an exchange undoes a logic's result";
  c.Completed = true;
  // Index 3 equals the count and is out of range. Completed has just been set again, so its
  // survival shows that a refused exchange does not touch the flag.
  c.Exchange(0, 3);  // outside: nothing
  EXPECT_TRUE(c.Completed);
  EXPECT_EQ(c.GetGroup(0), b);

  // Deletion goes by index and the later records move down: b, a, a becomes a, a, and both records
  // of the same group stay.
  c.DeleteGroup(0);
  ASSERT_EQ(c.GetCount(), 2);
  EXPECT_EQ(c.GetGroup(0), a);
  EXPECT_EQ(c.GetGroup(1), a);
  c.DeleteGroup(5);
  EXPECT_EQ(c.GetCount(), 2);

  // AssignGroups reads the groups again and takes the source's Completed.
  TXStretchGroupCollection other(red);
  other.AddGroup(b);
  other.AddGroup(a);
  // This is set after other has recorded b, so other's record still holds 0 while the group holds
  // 2. The 2 found in c can therefore only have been read from the group, not copied from the
  // record.
  b->StretchCols = 2;
  other.Completed = true;
  EXPECT_TRUE(c.AssignGroups(other));
  ASSERT_EQ(c.GetCount(), 2);
  EXPECT_EQ(c.GetGroup(0), b);
  EXPECT_EQ(c.Items[0].Cols, 2);
  EXPECT_EQ(other.Items[0].Cols, 0) << "the source's own records are not read again";
  EXPECT_TRUE(c.Completed);
  // Clearing the target before reading the source would lose both records here, since the two are
  // the same object.
  EXPECT_TRUE(c.AssignGroups(c)) << "a collection assigned to itself keeps its groups";
  EXPECT_EQ(c.GetCount(), 2);

  c.Clear();
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_FALSE(c.Completed);
}

TEST_F(StretchGroups, RowsAndSettings) {
  TXStretchGroupCollection c(red);
  struct Case {
    int32_t asked, rows;
  };
  // The row count is held between 1 and 32: 0 and -4 give 1, and 100 gives 32.
  for (const Case& k : {Case{0, 1}, Case{-4, 1}, Case{5, 5}, Case{32, 32}, Case{100, 32}}) {
    c.SetRowsCount(k.asked);
    EXPECT_EQ(c.GetRowsCount(), k.rows) << k.asked;
  }
  c.SetRowsCount(3);
  // RowPriorities keeps one entry per row, so after the count drops to 3 the valid indexes are 0
  // to 2; rows without a priority of their own hold 0.
  c.SetRowPriority(2, 7);
  c.SetRowPriority(3, 9);  // outside: nothing
  c.SetRowPriority(-1, 9);
  EXPECT_EQ(c.RowPriorities, (std::vector<int32_t>{0, 0, 7}));

  c.AdditiveMode = c.RestrictMode = c.UseOffset = true;
  c.RestrictLTPoint = {-3, 0, -4};
  c.RestrictRBPoint = {5, 0, 6};
  c.Offset = {1, 2, 3};
  TXStretchGroupCollection copy(blue);
  copy.AddGroup(Group(1));
  // In c both Completed and UserDrag are false, so finding them true after AssignSettings proves
  // that they were left out of the copy.
  copy.Completed = true;
  copy.UserDrag = true;
  copy.AssignSettings(c);
  EXPECT_EQ(copy.RowPriorities, c.RowPriorities);
  EXPECT_TRUE(copy.AdditiveMode && copy.RestrictMode && copy.UseOffset);
  EXPECT_EQ(copy.RestrictLTPoint.x, -3);
  EXPECT_EQ(copy.RestrictRBPoint.z, 6);
  EXPECT_EQ(copy.Offset.y, 2);
  // Records, Completed and the drag mark stay.
  EXPECT_EQ(copy.GetCount(), 1);
  EXPECT_TRUE(copy.Completed);
  EXPECT_TRUE(copy.UserDrag);
  EXPECT_EQ(copy.Player(), blue);
}

TEST_F(StretchGroups, ClampsToTheMapOrTheRestrictingRectangle) {
  // Half of 257 is 128.5, yet both edges are expected at 128: the map limit is a whole number of
  // units.
  TXWorld odd(514, 514);  // a map 257 units wide
  struct Case {
    const char* what;
    TXWorld* world;
    bool restrict;
    float in, x, z;
  };
  const Case cases[] = {
      {"far east", &world, false, 200, 128, 128},
      {"far west", &world, false, -500, -128, -128},
      {"inside", &world, false, 3.5f, 3.5f, 3.5f},
      {"odd width, east", &odd, false, 200, 128, 128},
      {"odd width, west", &odd, false, -200, -128, -128},
      {"no world", nullptr, false, 900, 900, 900},
      {"restricted above", &world, true, 50, 5, 6},
      {"restricted below", &world, true, -50, -3, -4},
      {"restricted inside", &world, true, 1.5f, 1.5f, 1.5f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    host.world = k.world;
    TXStretchGroupCollection c(red);
    c.RestrictMode = k.restrict;
    // The rectangle differs on each axis and side, so a mix-up shows: an input of 50 must give 5
    // on x but 6 on z, and -50 must give -3 and -4.
    c.RestrictLTPoint = {-3, 0, -4};
    c.RestrictRBPoint = {5, 0, 6};
    EXPECT_EQ(c.ClampX(k.in), k.x);
    EXPECT_EQ(c.ClampZ(k.in), k.z);
    // The height of 7 lies outside both restricted ranges, so it would change if the clamp touched
    // y as well.
    TVec3f p{k.in, 7, k.in};
    c.ClampToMap(p);
    EXPECT_EQ(p.x, k.x);
    EXPECT_EQ(p.y, 7);
    EXPECT_EQ(p.z, k.z);
  }
  // Without a player nothing is clamped to a map.
  TXStretchGroupCollection lone;
  // The last case left host.world set, so only the missing player explains why 900 passes through.
  EXPECT_EQ(lone.ClampX(900), 900);
}

// The default is the smaller of MinCols and the member count, which is doubled for chess, and at
// least 1. Five members with MinCols 8 give 5 in a line but min(10, 8) = 8 in chess. Static grids
// and wedges skip this and take the grid's own columns.
TEST_F(StretchGroups, ResetStretchPicksTheDefaultColumns) {
  struct Case {
    const char* what;
    int32_t members;
    TXGridFormat format;
    bool isStatic;
    int32_t minCols, gridCols, cols;
  };
  const Case cases[] = {
      {"line: the members below MinCols", 5, TXGridFormat::gfLine, false, 8, 3, 5},
      {"line: MinCols below the members", 5, TXGridFormat::gfLine, false, 2, 3, 2},
      {"chess: members count twice", 5, TXGridFormat::gfChess, false, 8, 3, 8},
      {"static: the grid's columns", 5, TXGridFormat::gfLine, true, 8, 3, 3},
      {"wedge: the grid's columns", 5, TXGridFormat::gfWedge, false, 8, 3, 3},
      {"no members: at least one column", 0, TXGridFormat::gfLine, false, 8, 3, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TXFormationGroup* g = Group(k.members, k.format, k.minCols, k.gridCols);
    g->GameObjectsGrid().Static = k.isStatic;
    // Every stretch field starts away from its reset value, so a field that the reset forgets is
    // noticed. The direction goes back to +Z, not to a zero vector.
    g->StretchPosition = {4, 5, 6};
    g->StretchArrowAngle = 30;
    g->StretchDirection = {1, 0, 0};
    g->ResetStretch();
    EXPECT_EQ(g->StretchCols, k.cols);
    EXPECT_EQ(g->StretchPosition.x, 0);
    EXPECT_EQ(g->StretchPosition.y, 0);
    EXPECT_EQ(g->StretchArrowAngle, 0);
    EXPECT_EQ(g->StretchDirection.z, 1);
    EXPECT_EQ(g->StretchDirection.x, 0);
  }
}

// Widening needs the columns to be below both MaxCols and the member count, doubled for chess.
// With 5 members a line may grow from 4 but not from 5, and chess from 9 but not from 10.
TEST_F(StretchGroups, WideningWidthAndDepth) {
  struct Case {
    const char* what;
    TXGridFormat format;
    int32_t cols, maxCols;
    bool widen;
  };
  const Case cases[] = {
      {"line with room", TXGridFormat::gfLine, 4, 100, true},
      {"as many columns as members", TXGridFormat::gfLine, 5, 100, false},
      {"at MaxCols", TXGridFormat::gfLine, 3, 3, false},
      {"chess up to twice the members", TXGridFormat::gfChess, 9, 100, true},
      {"chess at twice the members", TXGridFormat::gfChess, 10, 100, false},
      {"never a wedge", TXGridFormat::gfWedge, 1, 100, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TXFormationGroup* g = Group(5, k.format);
    g->GameObjectsGrid().MaxCols = k.maxCols;
    g->StretchCols = k.cols;
    EXPECT_EQ(g->CanWidenStretch(), k.widen);
  }
  TXFormationGroup* g = Group(5);
  g->SetMinX(0.75f);
  g->SetMinY(1.5f);
  g->StretchCols = 2;  // 5 members: 3 rows
  // Two columns at 0.75 make 1.5, and three rows at 1.5 make 4.5. The argument in the next call
  // does not replace the column count, as two columns would give 1.5 again.
  EXPECT_FLOAT_EQ(g->GetStretchWidth(), 1.5f);
  EXPECT_FLOAT_EQ(g->GetStretchWidth(2), 3.0f);
  EXPECT_FLOAT_EQ(g->GetStretchDepth(), 4.5f);
}

TEST_F(StretchGroups, RecordsReadAndWriteTheGroupsStretchFields) {
  TXFormationGroup* g = Group(5);
  g->SetMinX(0.5f);
  g->SetMinY(2);
  g->StretchCols = 2;
  g->StretchArrowAngle = 90;
  g->StretchLine = 3;
  g->StretchPosition = {1, 0.5f, 2};
  g->StretchDirection = {0.6f, 0, 0.8f};
  g->StretchAdditive = true;
  g->CentralPosition = {7, 0, 8};
  TXStretchGroupCollection c(red);
  // AddGroup reads the group straight away, so its fields must be set before this. The derived
  // values follow: 5 members in 2 columns make 3 rows, the width is 2 x 0.5 = 1 and the depth 3 x
  // 2 = 6.
  c.AddGroup(g);
  const TXStretchGroupInfo& info = c.Items[0];
  EXPECT_EQ(info.Cols, 2);
  EXPECT_EQ(info.TargetAngle, 90);
  EXPECT_EQ(info.Line, 3);
  EXPECT_EQ(info.TargetPosition.y, 0.5f);
  EXPECT_TRUE(info.Additive);
  EXPECT_FALSE(info.WallMode);
  EXPECT_EQ(info.Rows, 3);
  EXPECT_FLOAT_EQ(info.Width, 1);
  EXPECT_FLOAT_EQ(info.Depth, 6);
  EXPECT_EQ(info.CentralPosition.x, 7);
  // The rear: the front's direction turned by -90 degrees (x' = -z, z' = x).
  EXPECT_FLOAT_EQ(info.BackDirection.x, -0.8f);
  EXPECT_FLOAT_EQ(info.BackDirection.z, 0.6f);

  // The records go back into the groups (last to first), the derived
  // fields do not.
  c.Items[0].Cols = 4;
  c.Items[0].TargetPosition = {9, 0, 9};
  c.Items[0].WallMode = true;
  // An edited width lives only until the next read, which works it out again from the group: 5
  // columns at 0.5 give 2.5.
  c.Items[0].Width = 99;
  c.WriteAllToGroups();
  EXPECT_EQ(g->StretchCols, 4);
  EXPECT_EQ(g->StretchPosition.x, 9);
  EXPECT_TRUE(g->StretchWallMode);
  // With the wall mode off again, the read below does no wall search.
  g->StretchWallMode = false;
  g->StretchCols = 5;
  c.ReadAllFromGroups();
  EXPECT_EQ(c.Items[0].Cols, 5);
  EXPECT_FLOAT_EQ(c.Items[0].Width, 2.5f);
}

TEST_F(StretchGroups, WallSearchLooksDownOntoTheTarget) {
  TXFormationGroup* g = Group(2);
  g->StretchPosition = {3, 0, 4};
  TXStretchGroupCollection c(red);

  // Open ground: nothing met, nothing intersected; no search without the
  // wall mode.
  c.AddGroup(g);
  EXPECT_TRUE(host.pickedSegments.empty());
  g->StretchWallMode = true;
  // A marker value: a search that meets nothing clears the object and the flag but must leave this
  // point alone.
  c.Items[0].IntersectPoint = {1, 2, 3};
  c.ReadAllFromGroups();
  // Setting the mode searched nothing by itself; the read asks the host for one segment, from
  // height 100 down to the target position.
  ASSERT_EQ(host.pickedSegments.size(), 1u);
  EXPECT_EQ(host.pickedSegments[0].first.y, 100);
  EXPECT_EQ(host.pickedSegments[0].second.x, 3);
  EXPECT_EQ(host.pickedSegments[0].second.y, 0);
  EXPECT_FALSE(c.Items[0].Intersected);
  EXPECT_EQ(c.Items[0].IntersectObject, nullptr);
  EXPECT_EQ(c.Items[0].IntersectPoint.y, 2) << "the last point stays";

  // A wall under the target.
  host.picked = Member(3, 4);
  c.ReadAllFromGroups();
  EXPECT_TRUE(c.Items[0].Intersected);
  EXPECT_EQ(c.Items[0].IntersectObject, host.picked);
  EXPECT_EQ(c.Items[0].IntersectPoint.x, 3);
  EXPECT_EQ(c.Items[0].IntersectHeight, c.Items[0].IntersectPoint.y);
}

TEST_F(StretchGroups, PathFormationOperationsReadTheCollection) {
  // Two groups four columns wide and one row deep; a stands at the origin,
  // b is the one being placed.
  TXFormationGroup* a = Group(4);
  TXFormationGroup* b = Group(4);
  for (TXFormationGroup* g : {a, b}) {
    g->StretchCols = 4;
    g->SetMinX(1);
    g->SetMinY(1);
    g->IntersectionKoef = 1;
    g->StretchDirection = {1, 0, 0};
    // A negative tag means not placed, while 0 already counts as placed, as the third case below
    // shows.
    g->TagFloat = -1;  // not placed
  }
  a->StretchPosition = {0, 0, 0};
  TXStretchGroupCollection c(red);
  c.AddGroup(a);
  c.AddGroup(b);
  // Record 1 is b: four columns at spacing 1 give the width of 4, and its four members fill one
  // row of depth 1.
  const TXStretchRect mine = c.Rect(1);
  EXPECT_FLOAT_EQ(mine.Width, 4);
  EXPECT_FLOAT_EQ(mine.Depth, 1);
  auto& ci = dynamic_cast<TXGridCollisionInterface&>(b->CollisionInterface());
  ci.SetWorld(&world);
  // Nodes are half a unit wide and counted from -128, so 0.25 falls in node (0.25 + 128) x 2 =
  // 256.5, cut to 256.
  const int32_t centre = 256;  // the node of (0.25, 0.25)
  struct Case {
    const char* what;
    int32_t count;
    float aTag;
    int32_t col;
    bool overlaps;
  };
  const Case cases[] = {
      {"a before the tested index", 1, -1, centre, true},
      {"a from the count on, not placed", 0, -1, centre, false},
      {"a from the count on, placed", 0, 0, centre, true},
      {"ten units along the front", 1, -1, centre + 20, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    a->TagFloat = k.aTag;
    // Groups before the count are tested whatever their tag, later ones only when placed. With b
    // unplaced at index 1 and the count at most 1, b is never tested against itself. Twenty nodes
    // are ten units, well beyond the 2 + 2 that two fronts of width 4 need to touch.
    EXPECT_EQ(ci.Path().OverlapsStretchGroups(&c, mine, b->StretchDirection, k.count, k.col, centre), k.overlaps);
  }
}

}  // namespace
}  // namespace engine
