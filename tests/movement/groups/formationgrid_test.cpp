// The formation grid of a group of real game objects: builds by format,
// kept places and priorities, the defragmentation passes, the scripts'
// compactions, mirrors, measures, the record gate and stale slot tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../group_fixture.h"
#include "movement/groups/formationgrid.h"

namespace engine {
namespace {

using namespace engine::test;
using enum TXGridFormat;

// Drives one group's formation grid through adding and removing members, changing columns or
// format and rebuilding, then compares the slots with a picture in text. SetUp makes a fresh group
// for the red player and counts its grid's OnRebuild calls; Make fills the group and builds once,
// so a test starts from builds == 1. Rows and ExpectTagsRight both read the built grid, one for
// who stands where, the other for whether each occupant's tag agrees. Removed members stay in the
// members list, so the numbers in the pictures keep their meaning.
class FormationGridTest : public GroupsTest {
 protected:
  void SetUp() override {
    GroupsTest::SetUp();
    builds = 0;
    group = NewGroup();
    grid().OnRebuild = [this](TXGameObjectsGrid&) { ++builds; };
  }
  TXGameObjectsGrid& grid() { return group->GameObjectsGrid(); }
  // Format and columns are both set before the single rebuild, so the whole setup counts as one
  // build. The members list is replaced, which restarts the numbering at 0.
  void Make(int32_t n, TXGridFormat format, int32_t cols) {
    members = Members(group, n);
    grid().SetGridFormat(format);
    grid().SetColumns(cols);
    grid().RebuildIfChanged();
  }
  // Each row as the member indices of its slots, "." for an empty slot.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int32_t r = 0; r < grid().GridRows(); ++r) {
      std::string row;
      // The width is BuiltCols, not the requested columns: the two can differ until the next
      // build, and the slots follow the built one.
      for (int32_t c = 0; c < grid().BuiltCols(); ++c) {
        TXGameObject* o = grid().GetObject(r, c);
        row += o ? std::to_string(Index(o)) : ".";
        if (c + 1 < grid().BuiltCols()) row += ' ';
      }
      rows.push_back(row);
    }
    return rows;
  }
  // The index a member had when it was made.
  int32_t Index(TXGameObject* o) const {
    for (size_t i = 0; i < members.size(); ++i)
      if (members[i] == o) return int32_t(i);
    return -1;
  }
  // Every occupant's slot agrees with its trusted position.
  void ExpectTagsRight() {
    for (int32_t r = 0; r < grid().GridRows(); ++r)
      for (int32_t c = 0; c < grid().BuiltCols(); ++c)
        if (TXGameObject* o = grid().GetObject(r, c)) {
          // PackSlot takes the column first, while GetObject takes the row first; swapping them
          // would go unnoticed only on the diagonal.
          EXPECT_EQ(grid().Tag(o), PackSlot(c, r)) << "member " << Index(o);
          EXPECT_EQ(grid().GetObjectPosition(o), PackSlot(c, r));
        }
  }

  TXFormationGroup* group = nullptr;
  std::vector<TXGameObject*> members;
  int32_t builds = 0;
};

TEST_F(FormationGridTest, BuildsFillEachFormatInItsOrder) {
  struct Case {
    const char* name;
    TXGridFormat format;
    int32_t cols, members;
    std::vector<std::string> rows;
  };
  // A line row fills from its edges inward, right edge first: with 3 columns member 0 takes column
  // 2, member 1 column 0 and member 2 the middle, and the lone member 6 of the last row goes
  // right. Chess uses every other slot, shifted by one on odd rows, so 4 columns hold two members
  // a row.
  const Case cases[] = {
      {"line, edges inward", gfLine, 3, 7, {"1 2 0", "4 5 3", ". . 6"}},
      {"wedge of 1, 3, 5", gfWedge, 5, 9, {". . 0 . .", ". 1 2 3 .", "4 6 8 7 5"}},
      {"chess", gfChess, 4, 5, {"0 . 1 .", ". 2 . 3", "4 . . ."}},
      {"more columns than members", gfLine, 10, 4, {"1 3 2 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own group and a zeroed build count, or the members of the previous case
    // would still stand in the grid.
    TearDown();
    SetUp();
    Make(c.members, c.format, c.cols);
    EXPECT_EQ(Rows(), c.rows);
    // A row of n one-digit slots is 2n - 1 characters long, so "1 3 2 0" gives (7 + 1) / 2 = 4:
    // the 10 columns asked for shrink to the 4 members. This works only with indices below 10.
    EXPECT_EQ(grid().GridCols(), int32_t(c.rows[0].size() + 1) / 2);
    EXPECT_EQ(grid().BuildedGameObjectsCount, c.members);
    EXPECT_FALSE(grid().GridChanged());
    EXPECT_EQ(builds, 1);
    ExpectTagsRight();
  }
}

TEST_F(FormationGridTest, RowCountsFollowTheBuiltFormat) {
  Members(group, 9);
  struct Case {
    TXGridFormat format;
    int32_t cols, rows;
  };
  // Wedges: 5 columns hold 9 in three rows; 4 columns (c 3, d 8) need a
  // fourth row for the ninth.
  for (const Case& c :
       {Case{gfLine, 4, 3}, Case{gfChess, 4, 5}, Case{gfWedge, 5, 3}, Case{gfWedge, 4, 4}, Case{gfLine, 0, 1}}) {
    grid().Rebuild(c.format, 9);  // sets the built format
    EXPECT_EQ(grid().CalcRows(c.cols), c.rows) << int(c.format) << " x " << c.cols;
  }
}

TEST_F(FormationGridTest, OldMembersKeepTheirOrderAndANewcomerTakesWhatIsLeft) {
  Make(3, gfLine, 3);
  ASSERT_EQ(Rows(), (std::vector<std::string>{"1 2 0"}));
  // The removal leaves a hole, lowers the built count at once and marks the grid changed; no slot
  // is refilled until the rebuild.
  group->RemoveGameObject(members[2]);
  EXPECT_EQ(grid().BuildedGameObjectsCount, 2);
  EXPECT_TRUE(grid().GridChanged());
  members.push_back(Member());
  group->AddGameObject(members.back());
  grid().RebuildIfChanged();
  // Member 1 stays left of member 0; the newcomer ends the row.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 0 3"}));
  ExpectTagsRight();
}

TEST_F(FormationGridTest, PriorityMembersGoToTheMiddleRowOrTheFront) {
  // Member 0 for the middle, member 8 for the front.
  members = {Member(0, 0, 600)};
  for (int i = 1; i < 8; ++i) members.push_back(Member());
  members.push_back(Member(0, 0, 100));
  for (TXGameObject* m : members) group->AddGameObject(m);
  grid().SetColumns(3);
  grid().RebuildIfChanged();
  // Without priorities: "1 2 0", "4 5 3", "7 8 6". Member 0 takes the
  // middle of row 1 and member 5 its old slot; member 8 takes the middle
  // of row 0 and member 2 its old slot.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 8 5", "4 0 3", "7 2 6"}));
  ExpectTagsRight();

  grid().SetUsePriorities(false);
  EXPECT_TRUE(grid().GridChanged());
  grid().RebuildIfChanged();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 8 5", "4 0 3", "7 2 6"})) << "kept places hold without priorities";
}

TEST_F(FormationGridTest, ADefragmentationPassRunsInsteadOfTheNextBuild) {
  Make(5, gfLine, 5);
  ASSERT_EQ(Rows(), (std::vector<std::string>{"1 3 4 2 0"}));
  group->RemoveGameObject(members[3]);
  group->RemoveGameObject(members[2]);
  // With members 3 and 2 gone the row reads "1 . 4 . 0". A pending mode makes the next rebuild
  // close these holes within the five built columns.
  grid().DefragModes = gdmHoleHorizontal;
  grid().RebuildIfChanged();
  EXPECT_EQ(Rows(), (std::vector<std::string>{". 1 4 0 ."})) << "holes closed toward the middle";
  EXPECT_TRUE(grid().GridAfterDefrag);
  EXPECT_EQ(grid().DefragModes, 0);
  EXPECT_EQ(builds, 1) << "a pass is no build";
  ExpectTagsRight();
  // Nothing changed since the pass, yet this call builds: a pass leaves the real build still due.
  // Only that build narrows the grid to the 3 members left.
  grid().RebuildIfChanged();
  EXPECT_FALSE(grid().GridAfterDefrag);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(grid().BuiltCols(), 3);
}

TEST_F(FormationGridTest, BalancePassesCentreEachRowAndColumn) {
  Make(6, gfLine, 4);
  ASSERT_EQ(Rows(), (std::vector<std::string>{"1 3 2 0", "5 . . 4"}));
  // Row 1 holds two occupants at the edges of four columns; centring them gives columns 1 and 2
  // and closes the gap between them as well.
  grid().DefragModes = gdmBalanceHorizontal;
  grid().RebuildIfChanged();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 3 2 0", ". 5 4 ."}));
  EXPECT_EQ(grid().MaxUnbalanceHorizontal(), 0);
  ExpectTagsRight();

  grid().RebuildIfChanged();  // a fresh build
  group->RemoveGameObject(members[1]);
  grid().DefragModes = gdmBalanceVertical;
  // A direct Rebuild runs the pending pass too, not only RebuildIfChanged.
  grid().Rebuild(grid().GridFormat(), grid().GridCols());
  // Column 0 keeps member 5 alone: one occupant of the two rows goes to
  // row (1 + 0 + 1 + 1) div 2 - 1 = 0.
  EXPECT_EQ(grid().GetObject(0, 0), members[5]);
  EXPECT_EQ(grid().MaxUnbalanceVertical(), 0);
  ExpectTagsRight();
}

TEST_F(FormationGridTest, ScriptCompactionsCloseLineAndChessGrids) {
  Make(6, gfLine, 3);
  ASSERT_EQ(Rows(), (std::vector<std::string>{"1 2 0", "4 5 3"}));
  EXPECT_FALSE(grid().IsDefragmentationNeeded());
  group->RemoveGameObject(members[2]);
  EXPECT_TRUE(grid().IsDefragmentationNeeded());
  // Plain compaction works along columns: member 5 moves forward from row 1 into the hole in row
  // 0. That opens a hole in row 1, which only the H variant sees and closes, by moving member 4
  // one column right.
  grid().Defragmentation();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 5 0", "4 . 3"}));
  EXPECT_FALSE(grid().IsDefragmentationNeeded());
  EXPECT_TRUE(grid().IsDefragmentationNeededH());
  grid().DefragmentationH();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 5 0", ". 4 3"}));
  EXPECT_FALSE(grid().IsDefragmentationNeededH());
  ExpectTagsRight();

  TearDown();
  SetUp();
  Make(5, gfChess, 4);
  ASSERT_EQ(Rows(), (std::vector<std::string>{"0 . 1 .", ". 2 . 3", "4 . . ."}));
  group->RemoveGameObject(members[0]);
  EXPECT_TRUE(grid().IsDefragmentationNeeded());
  // Member 4 jumps two rows, from row 2 to row 0, because column 0 is no chess slot in row 1. The
  // emptied last row stays in the grid.
  grid().Defragmentation();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"4 . 1 .", ". 2 . 3", ". . . ."}));
  EXPECT_FALSE(grid().IsDefragmentationNeeded());
  ExpectTagsRight();
}

TEST_F(FormationGridTest, MirrorsMoveOccupantsWithTheirTags) {
  Make(6, gfLine, 3);
  grid().MirrorColumns();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0 2 1", "3 5 4"}));
  ExpectTagsRight();
  // The grid is full, so only the swap of the two rows shows and the compaction has nothing to
  // move.
  grid().MirrorRowsAndDefragment();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"3 5 4", "0 2 1"}));
  ExpectTagsRight();
}

TEST_F(FormationGridTest, MeasuresCountHolesAndUnbalance) {
  Make(4, gfLine, 4);
  // The measures are read without a rebuild, since a build would close the very holes being
  // counted.
  group->RemoveGameObject(members[3]);
  group->RemoveGameObject(members[2]);
  ASSERT_EQ(Rows(), (std::vector<std::string>{"1 . . 0"}));
  EXPECT_EQ(grid().MaxHoleHorizontal(), 2);
  EXPECT_EQ(grid().MaxUnbalanceHorizontal(), 0);
  EXPECT_EQ(grid().MaxHoleVertical(), 0);
  group->RemoveGameObject(members[0]);
  EXPECT_EQ(grid().MaxHoleHorizontal(), 0) << "an empty run that reaches the edge is no hole";
  // Member 1 stands alone at the left edge of four columns, one column away from a centred place.
  EXPECT_EQ(grid().MaxUnbalanceHorizontal(), 1);

  TearDown();
  SetUp();
  Make(9, gfLine, 3);
  group->RemoveGameObject(members[4]);  // row 1, column 0
  EXPECT_EQ(grid().MaxHoleVertical(), 1);
  EXPECT_EQ(grid().MaxUnbalanceVertical(), 1);
}

TEST_F(FormationGridTest, ARefusedGateLeavesTheGridAsItWas) {
  Make(4, gfLine, 2);
  const std::vector<std::string> before = Rows();
  const int32_t asks = records.rebuildAsks;
  // A refusal must lose nothing: the gate is asked once, the old slots stay, and the changed flag
  // stays set so that a later call can try again.
  records.allowRebuild = false;
  grid().SetColumns(4);
  grid().RebuildIfChanged();
  EXPECT_EQ(records.rebuildAsks, asks + 1);
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(grid().GridChanged());
  grid().DefragModes = gdmBalanceHorizontal;
  grid().RebuildIfChanged();
  EXPECT_EQ(grid().DefragModes, gdmBalanceHorizontal) << "the pass waits for the gate too";
}

TEST_F(FormationGridTest, AStaleTagIsNeverTrusted) {
  Make(4, gfLine, 2);
  ASSERT_EQ(Rows(), (std::vector<std::string>{"1 0", "3 2"}));
  // Member 0 claims member 1's slot.
  grid().SetTag(members[0], PackSlot(0, 0));
  EXPECT_EQ(grid().GetObjectPosition(members[0]), PackSlot(1, 0));
  // The wrong tag is planted anew before the next checks, so they don't depend on what the
  // previous call left in it.
  grid().SetTag(members[0], PackSlot(0, 0));
  EXPECT_FALSE(grid().IsObjectInRow(members[0], 1));
  EXPECT_TRUE(grid().IsObjectInCol(members[0], 1));
  grid().SetTag(members[0], PackSlot(0, 0));
  // Clearing the slot named by the tag would drop member 1 from column 0; the removal has to find
  // member 0's real slot in column 1.
  grid().RemoveObject(members[0]);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 .", "3 2"})) << "member 1 keeps its slot";
  // Column 7, row 40 lies outside this 2 by 2 grid, so the tag must be checked against the bounds
  // before it is used to read a slot.
  grid().SetTag(members[2], PackSlot(7, 40));
  EXPECT_EQ(grid().GetObjectPosition(members[2]), PackSlot(1, 1));
  EXPECT_EQ(grid().FindObjectPosition(members[0]), SlotNone);
}

TEST_F(FormationGridTest, NearestObjectsSearchAlongTheRowAndColumn) {
  Make(6, gfLine, 3);
  group->RemoveGameObject(members[2]);  // row 0, column 1
  ASSERT_EQ(Rows(), (std::vector<std::string>{"1 . 0", "4 5 3"}));
  // The first flag searches along the column, the second along the row; with neither, only the
  // empty slot itself is looked at.
  EXPECT_EQ(grid().GetNearestObject(0, 1, false, false), nullptr);
  EXPECT_EQ(grid().GetNearestObject(0, 1, true, false), members[5]);
  EXPECT_EQ(grid().GetNearestObject(0, 1, false, true), members[1]) << "left wins a tie";
  // Member 1 in the row and member 5 in the column are both one step away, and the row's find
  // wins.
  EXPECT_EQ(grid().GetNearestObject(0, 1, true, true), members[1]) << "equal distances: the column candidate";
  EXPECT_EQ(grid().GetNearestObject(-3, 2, false, false), nullptr);
  // A start row above the grid is allowed: the search down column 2 still reaches member 0 in row
  // 0.
  EXPECT_EQ(grid().GetNearestObject(-3, 2, true, false), members[0]);
}

}  // namespace
}  // namespace engine
