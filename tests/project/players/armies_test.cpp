// Armies of fixture groups with fixed places and square outlines: the
// clustering of own and enemy groups, the rectangles and their front
// edges, centres, distances and sides, the stream form and its files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../content/script_fixture.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/generalhelpers.h"
#include "players_fixture.h"
#include "project/players/armies.h"
#include "script/varstack.h"

namespace engine {
namespace {

using namespace engine::test;

// Checks how a player's groups are clustered into armies, how each army's rectangle, front edge,
// distances and sides are worked out, and how armies go to a stream or file and back. A test
// places fixture groups by hand, then either lets CalcOwnArmies or CalcEnemyArmies form the
// armies, or fills an army's Groups itself to fix the membership. CalcRectangle or CalcRectangles
// then has to run before the corners, direction and distances are read. Groups stay with their
// player, and armies refer to them by pointer, which is why deleting a group or reading a stream
// is checked against the player's own objects.
bool Finite(const TVec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Compares axis by axis and goes on after a failure, so all three differences are reported. The
// text in what tells the calls apart, since a failure is located inside this helper. A NaN fails
// as well, because it is near nothing.
void ExpectNear(const TVec3f& a, const TVec3f& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

class Armies : public PlayersTest {
 protected:
  // The base set-up runs first because the players added here go into the fixture's own list.
  void SetUp() override {
    PlayersTest::SetUp();
    red = players.AddPlayer();
    blue = players.AddPlayer();
  }
  // Set anew for each test, since gtest builds a new fixture object every time. Nothing here
  // deletes them.
  TXPlayer* red = nullptr;
  TXPlayer* blue = nullptr;
};

TEST_F(Armies, GroupsJoinWhenTheirOutlinesAreCloserThanTheStartDistance) {
  // The positions below are chosen around a start distance of 8, so with another value the table
  // would prove nothing and the test stops here.
  ASSERT_EQ(players.InitialArmyDist, 8.0f);
  // Outlines 2 wide: centres 9 apart leave 7 between the outlines, 11
  // apart leave 9.
  const struct {
    // Group centres along x, in the order they are added. In the third case the group at 5.5 comes
    // last and leaves 3.5 to each neighbour, so it has to merge two groups that are 9 apart on
    // their own.
    std::vector<float> xs;
    int armies;
  } cases[] = {
      {{0, 9}, 1},
      {{0, 11}, 2},
      {{0, 11, 5.5f}, 1},  // a third group between them
      {{0, 11, 22, 40}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xs.size());
    // Groups left from the case before would join the new ones and spoil the count.
    red->Groups().Clear();
    for (float x : c.xs) AddGroup(red, x, 0);
    red->Armies().CalcOwnArmies();
    TXArmies& armies = red->Armies();
    ASSERT_EQ(armies.GetArmyCount(), c.armies);
    // Holds in each case, so the numbering of names starts afresh with every calculation.
    EXPECT_EQ(armies.GetArmy(0)->Name, "Army1");
    int members = 0;
    for (int32_t a = 0; a < armies.GetArmyCount(); ++a) {
      members += armies.GetGroupCountInArmy(a);
      for (int32_t g = 0; g < armies.GetGroupCountInArmy(a); ++g) {
        EXPECT_EQ(armies.GetGroupInArmy(a, g)->ArmyIndex, a);
        // The tag is -2 after the calculation for groups left out as well, as the next test shows.
        // ArmyIndex is what tells members from the rest.
        EXPECT_EQ(armies.GetGroupInArmy(a, g)->Tag, -2);
      }
    }
    EXPECT_EQ(members, int(c.xs.size()));
  }
  // The last case left four armies of one group each, so group 5 and army 9 are both out of range.
  // They answer with null and 0 instead of failing.
  EXPECT_EQ(red->Armies().GetGroupInArmy(0, 5), nullptr);
  EXPECT_EQ(red->Armies().GetGroupCountInArmy(9), 0);
}

TEST_F(Armies, ExcludedAndEmptyGroupsLeaveOneEmptyArmy) {
  AddGroup(red, 0, 0)->TagControl = GroupTagControlExcluded;
  AddGroup(red, 1, 0)->Objects = 0;
  red->Armies().CalcOwnArmies();
  // One army exists even with no usable group, so army 0 can still be asked for its centre, which
  // is then the fixed point (1, 0, 0).
  ASSERT_EQ(red->Armies().GetArmyCount(), 1);
  EXPECT_EQ(red->Armies().GetGroupCountInArmy(0), 0);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(red->Groups().GetGroup(i)->ArmyIndex, -1);
    EXPECT_EQ(red->Groups().GetGroup(i)->Tag, -2);
  }
  ExpectNear(red->Armies().GetArmy(0)->CalcCenter(), {1, 0, 0}, "centre of no groups");

  // Together with one plain group: it alone makes the army.
  AddGroup(red, 2, 0);
  red->Armies().CalcOwnArmies();
  ASSERT_EQ(red->Armies().GetArmyCount(), 1);
  // The two groups left out stand 1 and 2 away, well inside the joining distance, so it is their
  // state and not their place that keeps them out.
  EXPECT_EQ(red->Armies().GetGroupInArmy(0, 0), red->Groups().GetGroup(2));
}

TEST_F(Armies, EnemyArmiesAreTheEnemiesGroupsAsTheFirstGroupSeesThem) {
  red->AddEnemy(blue);
  AddGroup(blue, 0, 0);
  AddGroup(blue, 30, 0);
  AddGroup(blue, 39, 0);
  red->EnemyArmies().CalcEnemyArmies();
  // Own armies come out as one empty army when nothing qualifies, but enemy armies come out as
  // none.
  EXPECT_EQ(red->EnemyArmies().GetArmyCount(), 0) << "no own group: no enemy armies";

  AddGroup(red, 100, 100);
  red->EnemyArmies().CalcEnemyArmies();
  // The gaps between blue's outlines are 28 and 7, so the group at 0 stands alone and those at 30
  // and 39 join.
  ASSERT_EQ(red->EnemyArmies().GetArmyCount(), 2);
  EXPECT_EQ(red->EnemyArmies().GetGroupCountInArmy(0), 1);
  EXPECT_EQ(red->EnemyArmies().GetGroupCountInArmy(1), 2);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(blue->Groups().GetGroup(i)->ArmyIndex, -1) << "theirs to set";
}

TEST_F(Armies, RectanglesOfOneTwoAndThreeGroups) {
  TXArmies& armies = red->Armies();
  TXArmy* army = armies.AddArmy();
  FixtureGroup* a = AddGroup(red, 2, 3);
  army->Groups = {a};
  armies.CalcRectangle(0, false);
  for (const TVec3f& corner : army->Corners) ExpectNear(corner, {2, 0, 3}, "one group: four equal corners");

  // Two groups facing +z: the front edge runs along their line.
  FixtureGroup* b = AddGroup(red, 6, 3);
  army->Groups = {a, b};
  armies.CalcRectangle(0, false);
  EXPECT_EQ(army->Corners[0].z, 3);
  EXPECT_EQ(army->Corners[1].z, 3);
  // Either end of the line may be corner 0, so just the difference is checked.
  EXPECT_NE(army->Corners[0].x, army->Corners[1].x);
  ExpectNear(army->Direction, {0, 0, 1}, "faces the groups' way");
  ExpectNear(army->FrontCentre, {4, 0, 3}, "front centre");

  // Three in a line: a rectangle of no area whose front edge is the line.
  FixtureGroup* c = AddGroup(red, 10, 3);
  // The far group stands in the middle of the list, so the ends of the line must come from the
  // positions and not from the list order. The width is 10 - 2 = 8.
  army->Groups = {a, c, b};
  for (bool ext : {false, true}) {
    SCOPED_TRACE(ext);
    armies.CalcRectangle(0, ext);
    const TXArmyCorners& k = army->Corners;
    EXPECT_NEAR(std::fabs(k[0].x - k[1].x), 8, 1e-4f);
    EXPECT_NEAR(k[0].z, 3, 1e-4f);
    EXPECT_NEAR(k[1].z, 3, 1e-4f);
    EXPECT_NEAR(std::hypot(k[1].x - k[2].x, k[1].z - k[2].z), 0, 1e-4f) << "height 0";
    ExpectNear(army->Direction, {0, 0, 1}, "direction");
    // The middle group adds nothing to the outline but must remain a member of the army.
    EXPECT_EQ(army->Groups.size(), 3u);
  }

  // A group on another's spot counts once; a group without objects leaves.
  FixtureGroup* twin = AddGroup(red, 10, 3);
  FixtureGroup* gone = AddGroup(red, 50, 50);
  gone->Objects = 0;
  army->Groups = {a, c, b, twin, gone};
  armies.CalcRectangle(0, false);
  // Five groups go in and four stay. The width below is still 8, so the empty group at (50, 50)
  // did not stretch the rectangle either.
  EXPECT_EQ(army->Groups.size(), 4u) << "the twin returns, the empty group stays out";
  EXPECT_NEAR(std::fabs(army->Corners[0].x - army->Corners[1].x), 8, 1e-4f);
  EXPECT_EQ(armies.CalcRectangle(3, false), nullptr);
}

TEST_F(Armies, TheFrontEdgeOfARectangleFacesTheGroups) {
  TXArmies& armies = red->Armies();
  TXArmy* army = armies.AddArmy();
  const struct {
    TVec3f facing;
    float frontZ;  // the front edge's z, or NaN when it runs along z
    float frontX;
  } cases[] = {
      {{0, 0, 1}, 4, NAN},
      {{0, 0, -1}, 0, NAN},
      {{1, 0, 0}, NAN, 6},
      {{-1, 0, 0}, NAN, 0},
  };
  for (const auto& c : cases) {
    for (bool ext : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.facing.x << "," << c.facing.z << " ext " << ext);
      red->Groups().Clear();
      army->Groups.clear();
      // Four groups mark the corners of a 6 by 4 rectangle and the fifth lies inside it, where it
      // must not change the outline.
      for (const auto& [x, z] : {std::pair{0.0f, 0.0f}, {6.0f, 0.0f}, {0.0f, 4.0f}, {6.0f, 4.0f}, {3.0f, 2.0f}})
        army->Groups.push_back(AddGroup(red, x, z, c.facing));
      armies.CalcRectangle(0, ext);
      const TXArmyCorners& k = army->Corners;
      // Each case fixes one coordinate of the front edge. The other is NaN and has to be skipped,
      // as a comparison with NaN would fail.
      if (!std::isnan(c.frontZ)) {
        EXPECT_NEAR(k[0].z, c.frontZ, 1e-4f);
        EXPECT_NEAR(k[1].z, c.frontZ, 1e-4f);
      } else {
        EXPECT_NEAR(k[0].x, c.frontX, 1e-4f);
        EXPECT_NEAR(k[1].x, c.frontX, 1e-4f);
      }
      ExpectNear(army->Direction, c.facing, "outward normal of the front edge");
      // Taken in order around the outline, the corners enclose 6 * 4 = 24 whichever edge is the
      // front, so turning the groups must not change the size.
      EXPECT_NEAR(QuadAreaXZ(k[0], k[1], k[2], k[3]), 24, 1e-3f);
    }
  }
}

TEST_F(Armies, GroupsFacingOppositeWaysGiveAFiniteRectangle) {
  TXArmies& armies = red->Armies();
  TXArmy* army = armies.AddArmy();
  // The four facings add up to zero, so their average has no direction and normalising it would
  // give NaN. The army must still end up with a direction of length 1.
  army->Groups = {AddGroup(red, 0, 0, {0, 0, 1}), AddGroup(red, 5, 1, {0, 0, -1}), AddGroup(red, 2, 6, {0, 0, 1}),
                  AddGroup(red, 7, 4, {0, 0, -1})};
  for (bool ext : {false, true}) {
    armies.CalcRectangle(0, ext);
    for (const TVec3f& corner : army->Corners) EXPECT_TRUE(Finite(corner)) << ext;
    EXPECT_TRUE(Finite(army->Direction)) << ext;
    EXPECT_NEAR(std::hypot(army->Direction.x, army->Direction.z), 1, 1e-4f);
  }
}

TEST_F(Armies, CentresDistancesAndSides) {
  TXArmies& mine = red->Armies();
  TXArmy* left = mine.AddArmy();
  TXArmy* right = blue->Armies().AddArmy();
  ExpectNear(left->CalcCenter(), {1, 0, 0}, "no groups");
  left->Groups = {AddGroup(red, 0, 0), AddGroup(red, 4, 0), AddGroup(red, 0, 4), AddGroup(red, 4, 4)};
  right->Groups = {AddGroup(blue, 20, 0), AddGroup(blue, 24, 0), AddGroup(blue, 20, 4), AddGroup(blue, 24, 4)};
  mine.CalcRectangles(false);
  blue->Armies().CalcRectangles(false);
  ExpectNear(left->CalcCenter(), {2, 0, 2}, "centre");
  ExpectNear(left->Centre, {2, 0, 2}, "stored");

  // A missing army gives -1, which cannot be mistaken for the 0 of a point inside the rectangle.
  // The point (7, 2) is 3 beyond the edge at x = 4.
  EXPECT_EQ(mine.DistanceToPoint(3, 0, 0), -1);
  EXPECT_EQ(mine.DistanceToPoint(0, 1, 1), 0);
  EXPECT_NEAR(mine.DistanceToPoint(0, 7, 2), 3, 1e-4f);
  EXPECT_NEAR(mine.ArmyDistance(0, blue, 0), 16, 1e-4f);
  EXPECT_EQ(mine.ArmyDistance(0, nullptr, 0), -1);
  EXPECT_EQ(mine.ArmyDistance(0, blue, 1), -1);
  // Red has no enemy armies calculated here, so there is nothing to measure to.
  EXPECT_EQ(mine.EnemyArmyDistance(0, 0), -1);

  // From the front centre (z = 4, facing +z) to the centre (22, 0, 2),
  // cut where the line enters the other rectangle (x = 20).
  TVec3f direction{9, 9, 9};
  float distance = -5;
  mine.DistAndDirToArmy(0, blue, direction, distance, 0);
  // The full way is about 20.1 long, and 18 of its 20 units in x lie before the edge, which gives
  // about 18.09.
  EXPECT_NEAR(distance, std::hypot(20.0f, 2.0f) * 18.0f / 20.0f, 1e-3f);
  ExpectNear(direction, {20 / std::hypot(20.0f, 2.0f), 0, -2 / std::hypot(20.0f, 2.0f)}, "towards the centre");
  // Inside the other rectangle, which spans 20 to 24 in x and 0 to 4 in z. The way to its centre
  // would be diagonal, so the expected (1, 0, 0) is a fixed answer for distance 0.
  left->StretchPosition = {21, 0, 1};
  mine.StretchPosDistAndDirToArmy(0, blue, direction, distance, 0);
  EXPECT_EQ(distance, 0) << "from inside";
  ExpectNear(direction, {1, 0, 0}, "from inside");
  distance = -5;
  mine.DistAndDirToArmy(0, blue, direction, distance, 4);
  EXPECT_EQ(distance, -5) << "nothing written for a bad index";
  // Unlike DistAndDirToArmy, this runs to the other army's centre and is not cut at its edge.
  EXPECT_NEAR(mine.FrontCenterDistToArmy(0, blue, 0), std::hypot(20.0f, 2.0f), 1e-3f);

  // Facing +z, the side 3 lies along the direction turned by +90 degrees,
  // (-1, 0, 0); the other army (+x) is on side 1.
  EXPECT_EQ(mine.ArmyQuarter(0, blue, 0, 30), 1);
  // The other centre lies exactly 90 degrees off the facing, so a cone of 91 just takes it in and
  // side 2, ahead, wins over side 1.
  EXPECT_EQ(mine.ArmyQuarter(0, blue, 0, 91), 2) << "within a wide cone ahead";
  EXPECT_EQ(mine.ArmyQuarter(0, blue, 7, 30), 2) << "a missing army";
  FixtureGroup* behind = AddGroup(blue, 2, -20);
  EXPECT_EQ(mine.ArmyQuarterToGroup(0, behind, 30), 0);
  FixtureGroup* west = AddGroup(blue, -20, 2);
  EXPECT_EQ(mine.ArmyQuarterToGroup(0, west, 30), 3);
  // A missing own army gives 0, the same number as behind, while a missing other army gave 2
  // above. Callers cannot tell these from real sides.
  EXPECT_EQ(mine.ArmyQuarterToGroup(5, west, 30), 0);

  EXPECT_TRUE(mine.IsDirectPathToArmy(0, blue, 0));
  // Blocking the line of this one group is enough to turn the answer.
  static_cast<FixtureGroup*>(left->Groups[0])->LineFree = false;
  EXPECT_FALSE(mine.IsDirectPathToArmy(0, blue, 0));
  EXPECT_FALSE(mine.DirectPathToEnemyArmy(0, 0));
}

TEST_F(Armies, ANewClusteringIsDueWhenArmiesComeCloseOrGrow) {
  TXArmies& armies = red->Armies();
  TXArmy* a = armies.AddArmy();
  TXArmy* b = armies.AddArmy();
  a->Groups = {AddGroup(red, 0, 0), AddGroup(red, 4, 0), AddGroup(red, 0, 4)};
  b->Groups = {AddGroup(red, 30, 0), AddGroup(red, 34, 0), AddGroup(red, 30, 4)};
  armies.CalcRectangles(false);
  // The saved rectangles are what growth is measured against. They are not saved again after the
  // move below, or b would no longer count as grown.
  armies.SaveRectangles();
  EXPECT_FALSE(armies.IsCalcNeeded());
  // Moves b's near end from x = 30 to 10, so b spans 10 to 34 and the gap to a, which ends at 4,
  // falls from 26 to 6.
  static_cast<FixtureGroup*>(b->Groups[0])->Place(10, 0);
  armies.CalcRectangles(false);
  EXPECT_TRUE(armies.ArmiesTooClose()) << "6 apart";
  EXPECT_TRUE(armies.RectanglesGrown()) << "b is 24 long where it was 4";
  EXPECT_TRUE(armies.IsCalcNeeded());

  // Deleting an army renumbers the groups of those after it.
  armies.DeleteArmy(0);
  EXPECT_EQ(b->Groups[1]->ArmyIndex, 0);
  // The army is now at index 0 but keeps the name Army2, and the lookup ignores upper and lower
  // case.
  EXPECT_EQ(armies.IndexOfArmyByName("ARMY2"), 0);
  EXPECT_EQ(armies.IndexOfArmyByName("Army1"), -1);
}

TEST_F(Armies, TheStreamFormKeepsNamesGroupsStackAndRectangle) {
  TXArmies& armies = red->Armies();
  FixtureGroup* g1 = AddGroup(red, 0, 0);
  FixtureGroup* g2 = AddGroup(red, 4, 0);
  FixtureGroup* g3 = AddGroup(red, 40, 0);
  armies.CalcOwnArmies();
  ASSERT_EQ(armies.GetArmyCount(), 2);
  armies.CalcRectangles(false);
  // A name that differs from the numbered default shows that names are stored and not made again
  // from the index.
  armies.GetArmy(1)->Name = "Rearguard";
  armies.GetArmy(0)->Stack().SetValueByName("Goal", "hill");

  TMemoryStream stream;
  armies.WriteToStream(stream);
  // Made for the same player, because reading finds the groups among that player's own. The lists
  // below therefore hold the very same pointers, not copies.
  TXArmies copy(red);
  // Writing leaves the position at the end. After reading, nothing may remain, so both sides agree
  // on the length of the form.
  stream.SetPosition(0);
  copy.ReadFromStream(stream);
  EXPECT_EQ(stream.Remaining(), 0);
  ASSERT_EQ(copy.GetArmyCount(), 2);
  EXPECT_EQ(copy.GetArmy(1)->Name, "Rearguard");
  EXPECT_EQ(copy.GetArmy(0)->Groups, (std::vector<TXGroup*>{g1, g2}));
  EXPECT_EQ(copy.GetArmy(1)->Groups, (std::vector<TXGroup*>{g3}));
  EXPECT_EQ(copy.GetArmy(0)->Stack().GetValueByName("Goal"), "hill");
  for (size_t k = 0; k < 4; ++k) ExpectNear(copy.GetArmy(0)->Corners[k], armies.GetArmy(0)->Corners[k], "corner");
  ExpectNear(copy.GetArmy(0)->Direction, armies.GetArmy(0)->Direction, "direction");
  TMemoryStream again;
  copy.WriteToStream(again);
  EXPECT_EQ(again.Size(), stream.Size());

  // A group the player no longer has is skipped; it left the armies that
  // held it.
  blue->AddEnemy(red);
  // Blue needs a group of its own, or no enemy armies would be formed.
  AddGroup(blue, 0, 50);
  blue->EnemyArmies().CalcEnemyArmies();
  ASSERT_EQ(blue->EnemyArmies().GetGroupCountInArmy(0), 2);
  // The deletion must reach red's own armies and blue's enemy armies alike, as both hold pointers
  // to the group. The stream written earlier still refers to it, which the second read has to cope
  // with.
  red->Groups().Delete(red->Groups().IndexOf(g1));
  EXPECT_EQ(armies.GetArmy(0)->Groups, (std::vector<TXGroup*>{g2}));
  EXPECT_EQ(blue->EnemyArmies().GetGroupCountInArmy(0), 1);
  stream.SetPosition(0);
  copy.ReadFromStream(stream);
  EXPECT_EQ(copy.GetArmy(0)->Groups, (std::vector<TXGroup*>{g2}));
  EXPECT_EQ(g2->ArmyIndex, 0);
}

TEST_F(Armies, CountsBeyondTheBytesLeftAreRefused) {
  TXArmies& armies = red->Armies();
  armies.AddArmy()->Groups = {AddGroup(red, 0, 0)};
  // Each count is tried far too large and negative. In the last two cases the army count is good,
  // so reading gets as far as the count of names.
  const struct { int32_t armies, names; } cases[] = {{1000000, 1}, {-1, 1}, {1, 500000000}, {1, -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.armies << " " << c.names);
    TMemoryStream stream;
    StreamWriteInt32(&stream, c.armies);
    StreamWriteString(&stream, "Army1");
    StreamWriteInt32(&stream, c.names);
    StreamWriteString(&stream, "G1");
    // Filler of 160 bytes, so that the stream does not simply end after the first name and it is
    // the count itself that must be refused.
    for (int i = 0; i < 40; ++i) StreamWriteInt32(&stream, 0);
    stream.SetPosition(0);
    EXPECT_THROW(armies.ReadFromStream(stream), EReadError);
    // A bad army count is refused before the present armies are touched. For a bad count of names
    // nothing is claimed about what is left, so those cases come last in the table.
    if (c.armies != 1) {
      EXPECT_EQ(armies.GetArmyCount(), 1) << "a refused count changes nothing";
    }
  }
}

// --- Files

class ArmyFiles : public PlayersOn<ScriptFolderTest> {};

TEST_F(ArmyFiles, ExportAndImportTakeSafeNamesOnly) {
  TXPlayer* player = players.AddPlayer();
  AddGroup(player, 0, 0);
  player->Armies().CalcOwnArmies();
  player->Armies().GetArmy(0)->Name = "Vanguard";
  EXPECT_TRUE(player->Armies().ExportToFile("armies.bin"));
  EXPECT_TRUE(FileStreamExists("armies.bin"));
  // One path climbs to the parent folder, one is absolute, and one uses backslashes: its first
  // step back cancels data and the second leaves the folder.
  for (const char* refused : {"../outside.bin", "/tmp/armies-elsewhere.bin", "data\\..\\..\\x.bin"})
    EXPECT_FALSE(player->Armies().ExportToFile(refused)) << refused;

  TXArmies imported(player);
  // A missing file is no error: nothing is thrown and the list stays empty.
  imported.ImportFromFile("missing.bin");
  EXPECT_EQ(imported.GetArmyCount(), 0);
  imported.ImportFromFile("armies.bin");
  ASSERT_EQ(imported.GetArmyCount(), 1);
  EXPECT_EQ(imported.GetArmy(0)->Name, "Vanguard");
  EXPECT_EQ(imported.GetGroupCountInArmy(0), 1);
}

}  // namespace
}  // namespace engine
