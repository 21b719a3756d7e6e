// Scripts order a player's groups with the shared formation logics on a 32
// x 32 unit world (64 x 64 cells, x and z in [-16, 16)): the collection's
// rows and groups, the logic runs with their clamped targets, unnormalised
// directions and the use-direction flag put back, the apply that needs a
// completed layout, a group's stretch target, and the logics' shared
// settings.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../world_groups_fixture.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/groups/group.h"
#include "movement/stretch/formationlogics.h"
#include "movement/stretch/stretchgroups.h"
#include "movement/stretch/stretchlines.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"

namespace engine {
namespace {

using K = TXFormationLogicKind;

// The fixture runs script text and then checks the C++ objects it reached. The script link points
// at a players list owned by the fixture, so players, groups and logics start fresh for each test.
// H and G turn players and groups into the handle numbers spliced into script source, while Of and
// Logic fetch the live objects behind the script calls for direct checks.
class ScriptStretchOrders : public test::ScriptWorldGroupsTest {
 protected:
  // The base set-up comes first because its host and its own players list must exist before the
  // link is redirected. Both registrations precede AddPlayer, so the stretch collection and the
  // logics come from the real factories.
  void SetUp() override {
    ScriptWorldGroupsTest::SetUp();
    RegisterStretchGroups();
    RegisterFormationLogics();
    // A players list of its own, made once the logics' factory is set.
    own = std::make_unique<TXPlayers>();
    own->SetHost(&worldHost);
    link.players = own.get();
    a = own->AddPlayer();
    b = own->AddPlayer();
  }
  // Undoes SetUp in a fixed order. The link goes back to the base list before the list made here
  // is destroyed, so it does not point at a dead one. The factories are process-wide settings and
  // are cleared so that later tests don't inherit them.
  void TearDown() override {
    own->ClearPlayers();
    link.players = &players;
    own.reset();
    SetFormationLogicFactory(nullptr);
    SetStretchGroupsFactory(nullptr);
    ScriptWorldGroupsTest::TearDown();
  }
  // A group of four in two columns at (x, z), facing -z.
  TXFormationGroup* Group(TXPlayer* player, float x, float z) {
    // The cast is unchecked: it relies on AddGroup making formation groups in this fixture.
    auto* g = static_cast<TXFormationGroup*>(player->AddGroup());
    for (int i = 0; i < 4; ++i) {
      auto object = std::make_unique<TXGameObject>();
      // The property set has to be attached before the next line, which writes Enabled through it.
      object->SetOwnProperties(std::make_unique<TXProperties>());
      object->Properties()->MainProperty()->Enabled = true;
      object->Position().SetPoint(x, 0, z);
      // After the move the local pointer is null, so the group is given the address from the
      // vector's last element. Later growth of the vector moves only the owning pointers, so that
      // address stays valid.
      objects.push_back(std::move(object));
      g->AddGameObject(objects.back().get());
    }
    g->GameObjectsGrid().SetColumns(2);
    g->GameObjectsGrid().RebuildIfChanged();
    g->SetMinX(1);
    g->SetMinY(1);
    g->FormationPosition = {x, 0, z};
    g->FormationDirection = {0, 0, -1};
    g->FastCalcCentralPosition();
    return g;
  }
  // A reference cast throws std::bad_cast on a wrong type, so a collection that isn't the
  // registered one fails the test at once.
  TXStretchGroupCollection& Of(TXPlayer* p) { return dynamic_cast<TXStretchGroupCollection&>(p->StretchGroups()); }
  // The base type is enough for target, direction, width and spacing; pass a derived type to reach
  // fields of one kind, as the point logic's MinDistance needs.
  template <class T = TXFormationLogicBase>
  T& Logic(K kind) {
    return dynamic_cast<T&>(own->FormationLogic(kind));
  }
  static std::string H(const TXPlayer* p) { return std::to_string(p->ScriptId.Handle()); }
  // Group handles go through GroupHandleEncode, unlike those of players and objects, which are
  // read from ScriptId.
  static std::string G(const TXGroup* g) { return std::to_string(GroupHandleEncode(g)); }

  std::vector<std::unique_ptr<TXGameObject>> objects;  // freed after the players
  std::unique_ptr<TXPlayers> own;
  TXPlayer* a = nullptr;
  TXPlayer* b = nullptr;
};

TEST_F(ScriptStretchOrders, RowsAndGroupsOfTheCollection) {
  TXStretchGroupCollection& c = Of(a);
  struct Case {
    int count, rows;
  } cases[] = {{0, 1}, {40, 32}, {2, 2}};
  // The count is held to 1..32: 0 becomes 1 and 40 becomes 32. The case of 2 must stay last,
  // because the priority check below expects exactly two rows, indexed from 0.
  for (const Case& k : cases) {
    Run("SetPlayerStretchBrushRowsCount(" + H(a) + ", " + std::to_string(k.count) + ");");
    EXPECT_EQ(c.GetRowsCount(), k.rows) << k.count;
    EXPECT_EQ(Line("IntToStr(GetPlayerStretchBrushRowsCount(" + H(a) + "))"), std::to_string(k.rows));
  }
  Run("SetPlayerStretchBrushRowPriority(" + H(a) + ", 1, 7); SetPlayerStretchBrushRowPriority(" + H(a) + ", 3, 9);");
  EXPECT_EQ(c.RowPriorities, (std::vector<int32_t>{0, 7})) << "row 3 of 2 changes nothing";

  TXFormationGroup* g1 = Group(a, -4, 0);
  TXFormationGroup* g2 = Group(a, 0, 0);
  TXFormationGroup* g3 = Group(a, 4, 0);
  // Set by hand so that the "False" read after the adds shows that adding a group clears it.
  c.Completed = true;
  Run("AddPlayerStretchBrushGroupHandle(" + G(g1) + "); AddPlayerStretchBrushGroupHandle(" + G(g1) + ");");
  EXPECT_EQ(c.GetCount(), 1) << "once";
  EXPECT_EQ(Line("BoolToStr(GetPlayerStretchBrushCompleted(" + H(a) + "))"), "False");
  Run("AddPlayerStretchBrushGroupHandle(" + G(g2) + "); AddPlayerStretchBrushGroupHandle(" + G(g3) + ");");
  EXPECT_EQ(Line("IntToStr(GetPlayerStretchBrushGroupsCount(" + H(a) + "))"), "3");
  EXPECT_EQ(Line("IntToStr(GetPlayerStretchBrushGroupHandleByIndex(" + H(a) + ", 2))"), G(g3));
  EXPECT_EQ(Line("IntToStr(GetPlayerStretchBrushGroupHandleByIndex(" + H(a) + ", 3))"), "0");
  // Only the group is named; the collection is found through its player. The three groups held
  // before are replaced by this one.
  Run("SetPlayerStretchBrushGroupHandle(" + G(g2) + ");");
  ASSERT_EQ(c.GetCount(), 1);
  EXPECT_EQ(c.GetGroup(0), g2) << "exactly that group";
  Run("ClearPlayerStretchBrushGroups(" + H(a) + ");");
  EXPECT_EQ(c.GetCount(), 0);
}

TEST_F(ScriptStretchOrders, ALogicRunClampsItsTargetKeepsTheDirectionAndPutsTheFlagBack) {
  TXFormationGroup* g = Group(a, 0, 8);
  Run("SetPlayerStretchBrushGroupHandle(" + G(g) + ");");
  TXFormationLogicBase& line = Logic(K::flkLine);
  // The opposite of the True passed to each run below, so a flag left over from a run would show.
  line.UseDirection = false;
  struct Case {
    const char* what;
    bool restrict;
    std::string posX;
    // Cells are 32 / 64 = 0.5 wide, so half a cell is 0.25 and the edge cases end at 16 - 0.25 =
    // 15.75. The restricted case stops at the rectangle's edge, 10.
    float targetX;
  } cases[] = {
      // Clamped to half the map's width (16); the run's snap then keeps the
      // target half a cell inside.
      {"beyond the map: half its width", false, "1000", 15.75f},
      {"beyond the map's other side", false, "-1000.5", -15.75f},
      {"inside the restricting rectangle", true, "50", 10},
  };
  for (const Case& k : cases) {
    // The rectangle is set in every case, even with the mode off: 15.75 lies outside its edge of
    // 10, which shows that the mode alone decides whether it applies.
    Run("SetPlayerStretchBrushRestrictMode(" + H(a) + ", " + (k.restrict ? "True" : "False") + ");" +
        "SetPlayerStretchBrushRestrictLTPoint(" + H(a) + ", -10, -10); SetPlayerStretchBrushRestrictRBPoint(" + H(a) +
        ", 10, 10);");
    const std::string done =
        Line("BoolToStr(ProcessPlayerSLogicFrmLine(" + H(a) + ", " + k.posX + ", -2, True, 3, 4))");
    EXPECT_EQ(line.TargetPosition.x, k.targetX) << k.what;
    // (3, 4) has length 5, so a normalised direction would read 0.6 and 0.8.
    EXPECT_EQ(line.Direction.x, 3) << "unnormalised";
    EXPECT_EQ(line.Direction.z, 4);
    EXPECT_FALSE(line.UseDirection) << "the logic's own flag is back";
    // The script's result mirrors the collection's completed flag; the test does not fix which of
    // the two values it is.
    EXPECT_EQ(done, Of(a).Completed ? "True" : "False");
  }
  EXPECT_EQ(Line("BoolToStr(ProcessPlayerSLogicFrmLine(0, 1, 1, True, 0, 1))"), "False") << "no player";

  // The logics are shared: B's run leaves B's target.
  TXFormationGroup* h = Group(b, 2, 2);
  // Both runs use the same logic kind, A's with target (1, 1) and then B's with (5, -3), so the
  // single shared object must hold B's.
  Run("SetPlayerStretchBrushGroupHandle(" + G(h) + "); ProcessPlayerSLogicFrmClassicAttack(" + H(a) +
      ", 1, 1, True, 0, 1); ProcessPlayerSLogicFrmClassicAttack(" + H(b) + ", 5, -3, True, 0, 1);");
  EXPECT_EQ(Logic(K::flkClassicAttack).TargetPosition.x, 5);
  EXPECT_EQ(Logic(K::flkClassicAttack).TargetPosition.z, -3);
}

TEST_F(ScriptStretchOrders, TheApplyNeedsACompletedLayoutAndAGroupsTargetIsItsOwn) {
  TXFormationGroup* g1 = Group(a, -4, 0);
  TXFormationGroup* g2 = Group(a, 4, 0);
  Run("AddPlayerStretchBrushGroupHandle(" + G(g1) + "); AddPlayerStretchBrushGroupHandle(" + G(g2) + ");" +
      "SetPlayerStretchBrushGroupTargetPosition(" + G(g1) + ", 3, -5);" + "SetPlayerStretchBrushGroupCols(" + G(g1) +
      ", 4); SetPlayerStretchBrushGroupTargetAngle(" + G(g1) + ", 90);");
  EXPECT_EQ(g1->StretchPosition.x, 3);
  EXPECT_EQ(g1->StretchPosition.z, -5);
  EXPECT_NEAR(g1->StretchDirection.x, -1, 1e-6f) << "angle 90: direction (-1, 0, 0)";
  // A tolerance is needed because the angle goes through floating-point trigonometry, which need
  // not give an exact 0.
  EXPECT_NEAR(g1->StretchDirection.z, 0, 1e-6f);
  EXPECT_EQ(Line("FloatToStr(GetPlayerStretchBrushGroupTargetAngle(" + G(g1) + "))"), "90");
  EXPECT_EQ(Line("IntToStr(GetPlayerStretchBrushGroupRows(" + G(g1) + "))"), "1") << "four members in four columns";

  // A marker unlike the stretch target's x of 3, so an apply that wrongly went through would be
  // seen.
  g1->StateTargetPosition = {9, 0, 9};
  Run("SetPlayerStretchBrushCompleted(" + H(a) + ", False); ApplyPlayerStretchBrush(" + H(a) + ");");
  EXPECT_EQ(g1->StateTargetPosition.x, 9) << "not completed: nothing";
  Run("SetPlayerStretchBrushCompleted(" + H(a) + ", True); ApplyPlayerStretchBrush(" + H(a) + ");");
  EXPECT_EQ(g1->StateTargetPosition.x, 3);
  // Group() built the grid with two columns, so four here shows that the apply carries the stretch
  // columns into the real grid.
  EXPECT_EQ(g1->GameObjectsGrid().GridCols(), 4);
  // Last to first: the record gate saw the second group first.
  ASSERT_GE(records.asked.size(), 2u);
  EXPECT_EQ(records.asked[records.asked.size() - 2], "stretch");
  // One group, completed or not.
  g2->StretchPosition = {-6, 0, 1};
  Run("SetPlayerStretchBrushCompleted(" + H(a) + ", False); ApplyGroupStretchBrush(" + G(g2) + ");");
  EXPECT_EQ(g2->StateTargetPosition.x, -6);

  // A handle of no group: the stated defaults.
  ExpectTexts({{"IntToStr(GetPlayerStretchBrushGroupCols(0))", "1"},
               {"IntToStr(GetPlayerStretchBrushGroupRows(0))", "1"},
               {"FloatToStr(GetPlayerStretchBrushGroupTargetPositionX(0))", "1"},
               {"FloatToStr(GetPlayerStretchBrushGroupTargetPositionY(0))", "1"},
               {"BoolToStr(ProcessPlayerSLogicFrmPointDot(0, 1, 1))", "False"}});
}

TEST_F(ScriptStretchOrders, TheLogicsSettingsAreSharedByEveryPlayer) {
  Run("SetAllFormationLogicsMaxWidth(5);");
  EXPECT_EQ(Line("FloatToStr(GetSLogicFrmMaxWidth)"), "5");
  for (K kind : {K::flkClassicDefence, K::flkDeepAttack, K::flkLeftFlankAttack}) EXPECT_EQ(Logic(kind).MaxWidth, 5);
  EXPECT_EQ(Logic(K::flkLine).MaxWidth, 0) << "the line keeps its width";

  Run("SetPlayersStretchBrushesMinDistance(0.75);");
  // The point logic is left out because it takes the distance in MinDistance, checked below.
  // Logic() throws for a kind that can't be made, so the loop also needs every kind registered.
  for (int32_t k = 0; k < FormationLogicKindCount; ++k) {
    if (K(k) != K::flkPoint) {
      EXPECT_EQ(Logic(K(k)).GroupSpacing, 0.75f) << k;
    }
  }
  auto& point = Logic<TXFormationLogicPoint>(K::flkPoint);
  EXPECT_EQ(point.MinDistance, 0.75f);
  // The same script call reaches a third place, the lines collection, besides the logics' spacing
  // and the point's distance.
  auto& lines = dynamic_cast<TXStretchLogicLinesCollection&>(own->StretchLogicLines());
  EXPECT_EQ(lines.GroupSpacing, 0.75f);

  Run("SetPlayersSLogicFrmPoint(1, 6, 20); SetPlayersStretchTransferDist(3); "
      "SetPlayersStretchLogicLinesWallMode(True);");
  // Run gives the raw console text, so the expected string keeps the line end that Line's results
  // lack. The middle value, 6, is the one the maximum distance getter returns next.
  EXPECT_EQ(Run("var a, b, c: Float; GetPlayersSLogicFrmPoint(a, b, c); ConsoleWriteln(FloatToStr(a) + ' ' + "
                "FloatToStr(b) + ' ' + FloatToStr(c));"),
            "1 6 20\r\n");
  EXPECT_EQ(Line("FloatToStr(GetPlayersLogicPointMaxDistance)"), "6");
  EXPECT_EQ(lines.GetTransferDist(), 3);
  EXPECT_TRUE(lines.WallMode);
  lines.WallMode = false;

  // The lines' wall object by handle; none once freed.
  objects.push_back(std::make_unique<TXGameObject>());
  TXGameObject* keep = objects.back().get();
  // Set through A and read through B: the lines collection belongs to the players list, not to one
  // player.
  Run("SetPlayerStretchLogicLinesGO(" + H(a) + ", " + std::to_string(keep->ScriptId.Handle()) + ");");
  EXPECT_EQ(Line("IntToStr(GetPlayerStretchLogicLinesGO(" + H(b) + "))"), std::to_string(keep->ScriptId.Handle()));
  // This destroys the object, so keep dangles from here on and must not be used. The stored handle
  // has to resolve to 0.
  objects.pop_back();
  EXPECT_EQ(Line("IntToStr(GetPlayerStretchLogicLinesGO(" + H(b) + "))"), "0");

  // The restrict points and the offset of a missing player.
  EXPECT_EQ(Run("var x, y: Float; x := 5; y := 5; GetPlayerStretchBrushRestrictRBPoint(0, x, y);"
                "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y));"),
            "0 0\r\n");
  // Unlike the restrict point getter above, which writes zeros for a missing player, this one
  // leaves the variables as they were. The starting values True and 5 make the difference visible.
  EXPECT_EQ(Run("var u: Boolean; var x, y, z: Float; u := True; x := 5; y := 5; z := 5;"
                "GetPlayerStretchBrushUseOffset(0, u, x, y, z);"
                "ConsoleWriteln(BoolToStr(u) + ' ' + FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));"),
            "True 5 5 5\r\n");
}

}  // namespace
}  // namespace engine
