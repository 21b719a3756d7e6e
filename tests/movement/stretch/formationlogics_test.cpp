// The twelve formation logics on a real world grid of 64 x 64 units (128 x
// 128 cells, x and z in [-32, 32)), made by the players object through the
// factory the movement layer installs: the row logics, the line, the point
// dot, the point logic moving a formation as one body, and the anti-cover
// logic pulling overlapping groups apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "../group_fixture.h"
#include "base/ground/groundgeometry.h"
#include "content/properties/objectproperties.h"
#include "movement/collision/gridcollision.h"
#include "movement/groups/group.h"
#include "movement/stretch/formationlogics.h"
#include "movement/stretch/stretchgroups.h"
#include "objects/world/world.h"

namespace engine {
namespace {

using namespace engine::test;
using K = TXFormationLogicKind;

class FormationLogics : public GroupsTest {
 protected:
  void SetUp() override {
    GroupsTest::SetUp();
    host.world = &world;
    collection.SetPlayer(red);
  }
  template <class T = TXFormationLogicBase>
  T& Logic(K kind) {
    auto* logic = dynamic_cast<T*>(&players.FormationLogic(kind));
    EXPECT_NE(logic, nullptr) << "the factory's logic";
    return *logic;
  }
  // n members standing on (x, z) facing `facing` in cols columns of one
  // unit: cols wide and n / cols deep.
  TXFormationGroup* Group(float x, float z, int32_t priority = 0, TVec3f facing = {0, 0, 1}, int32_t n = 4,
                          int32_t cols = 2, TXPlayer* owner = nullptr) {
    TXFormationGroup* g = NewGroup(owner);
    for (int32_t i = 0; i < n; ++i) g->AddGameObject(Member(x, z, 0, facing));
    g->GameObjectsGrid().SetColumns(cols);
    g->GameObjectsGrid().RebuildIfChanged();
    g->SetMinX(1);
    g->SetMinY(1);
    g->Priority = priority;
    g->FormationPosition = {x, 0, z};
    g->FormationDirection = facing;
    g->FastCalcCentralPosition();
    if (!owner) collection.AddGroup(g);
    return g;
  }
  // Cells of the ground rectangle [x0, x1) x [z0, z1) get state 100.
  void Block(float x0, float z0, float x1, float z1) {
    for (int32_t row = int32_t(std::floor(2 * z0)) + 64; row < int32_t(std::floor(2 * z1)) + 64; ++row)
      for (int32_t col = int32_t(std::floor(2 * x0)) + 64; col < int32_t(std::floor(2 * x1)) + 64; ++col)
        world.SetCellState(row, col, 100);
    world.PathResetPending = true;
  }
  // Every node's cost is what a refill from the cells gives.
  void ExpectRealCosts(TXFormationLogicBase& logic) {
    int32_t wrong = 0;
    for (int32_t row = 0; row <= world.AStarHeight(); ++row)
      for (int32_t col = 0; col <= world.AStarWidth(); ++col) {
        const int32_t want = logic.CollisionInterface().IsPlaceFree(col, row) ? AStarOpenCost : AStarBlockedCost;
        wrong += world.AStarCell(row, col).Cost != want ? 1 : 0;
      }
    EXPECT_EQ(wrong, 0) << "nodes left reserved or marked";
  }
  // The x coordinates of the groups standing at z, sorted.
  std::vector<float> XsAt(float z, int32_t priority = -1) const {
    std::vector<float> xs;
    for (int32_t i = 0; i < collection.GetCount(); ++i) {
      const TXFormationGroup* g = collection.GetGroup(i);
      if (std::fabs(g->StretchPosition.z - z) < 1e-4f && (priority < 0 || g->Priority == priority))
        xs.push_back(g->StretchPosition.x);
    }
    std::sort(xs.begin(), xs.end());
    return xs;
  }
  // Faces +Z (the side axis R is +X) about target.
  static void Aim(TXFormationLogicBase& logic, TVec3f target = {0, 0, 0}) {
    logic.UseDirection = true;
    logic.Direction = {0, 0, 1};
    logic.TargetPosition = target;
  }
  void ExpectFacingPlusZ() const {
    for (int32_t i = 0; i < collection.GetCount(); ++i) {
      const TXFormationGroup* g = collection.GetGroup(i);
      EXPECT_NEAR(g->StretchArrowAngle, -180, 1e-4f) << i;
      EXPECT_NEAR(g->StretchDirection.x, -1, 1e-6f) << i;
      EXPECT_NEAR(g->StretchDirection.z, 0, 1e-6f) << i;
    }
  }
  // The rectangles of two groups at their stretch places overlap.
  static bool Overlap(TXFormationGroup* a, TXFormationGroup* b) {
    auto facing = [](const TXFormationGroup* g) {
      TVec3f d;
      DirectionFromAngleDeg(d, g->StretchArrowAngle + 180);
      return d;
    };
    return a->WouldOverlap(a->StretchPosition, b->StretchPosition, facing(a), facing(b), b);
  }

  TXWorld world{128, 128};
  TXStretchGroupCollection collection{nullptr};
};

void ExpectPoint(const TVec3f& got, const TVec3f& want) {
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.z, want.z);
}

void ExpectRowXs(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << i;
}

TEST_F(FormationLogics, ThePlayersHoldOneOfEachMadeByTheFactory) {
  const char* names[] = {"TXFormationLogicClassicDefence",
                         "TXFormationLogicClassicAttack",
                         "TXFormationLogicDeepDefence",
                         "TXFormationLogicDeepAttack",
                         "TXFormationLogicRightFlankDefence",
                         "TXFormationLogicRightFlankAttack",
                         "TXFormationLogicLeftFlankDefence",
                         "TXFormationLogicLeftFlankAttack",
                         "TXFormationLogicAntiCover",
                         "TXFormationLogicLine",
                         "TXFormationLogicPoint",
                         "TXFormationLogicPointDot"};
  for (int32_t i = 0; i < FormationLogicKindCount; ++i)
    EXPECT_STREQ(dynamic_cast<TObject&>(players.FormationLogic(K(i))).ClassName(), names[i]);
  EXPECT_EQ(red->StretchGroups().PointLogic(), &players.FormationLogic(K::flkPoint));
  EXPECT_EQ(Logic<TXFormationLogicPoint>(K::flkPoint).MaxAngle, 10.0f);
  EXPECT_EQ(Logic<TXFormationLogicPoint>(K::flkPoint).MaxDistance, 3.0f);
}

// Six groups 2 wide and 2 deep facing +Z about the origin: two of priority
// 0, two flank groups (1), one each of 2 and 3. A row of one group stands
// on its line; a row of two splits at it (x -1.25 and 1.25); each row
// stands one spacing (0.5) behind the rear of the row before it.
TEST_F(FormationLogics, RowLogicsLayTheirRowsAndFlanks) {
  struct Row {
    int32_t priority;
    float z;
    std::vector<float> xs;
  };
  struct Case {
    K kind;
    std::vector<Row> rows;
  };
  const std::vector<float> pair{-1.25f, 1.25f}, one{0};
  const Case cases[] = {
      // Flanks beside the second row (priority 0), outside the widest of
      // the rows measured on that line.
      {K::flkClassicDefence, {{2, 0, one}, {0, -2.5f, pair}, {3, -5, one}, {1, -2.5f, {-3.5f, 3.5f}}}},
      {K::flkClassicAttack, {{0, 0, pair}, {2, -2.5f, one}, {3, -5, one}, {1, -2.5f, {-3.5f, 3.5f}}}},
      // One flank only: both flank groups on the right (-R) or the left.
      {K::flkRightFlankDefence, {{2, 0, one}, {0, -2.5f, pair}, {3, -5, one}, {1, -2.5f, {-6, -3.5f}}}},
      {K::flkRightFlankAttack, {{0, 0, pair}, {2, -2.5f, one}, {3, -5, one}, {1, -2.5f, {-6, -3.5f}}}},
      {K::flkLeftFlankDefence, {{2, 0, one}, {0, -2.5f, pair}, {3, -5, one}, {1, -2.5f, {3.5f, 6}}}},
      {K::flkLeftFlankAttack, {{0, 0, pair}, {2, -2.5f, one}, {3, -5, one}, {1, -2.5f, {3.5f, 6}}}},
      // The flank groups as a row of their own.
      {K::flkDeepDefence, {{2, 0, one}, {0, -2.5f, pair}, {1, -5, pair}, {3, -7.5f, one}}},
      {K::flkDeepAttack, {{1, 0, pair}, {0, -2.5f, pair}, {2, -5, one}, {3, -7.5f, one}}},
  };
  for (const Case& c : cases) {
    TXFormationLogicBase& logic = Logic(c.kind);
    SCOPED_TRACE(dynamic_cast<TObject&>(logic).ClassName());
    collection.Clear();
    collection.SetPlayer(red);
    red->Groups().Clear();
    for (int32_t priority : {0, 0, 1, 1, 2, 3}) Group(float(collection.GetCount() * 3 - 8), 10, priority);
    Aim(logic);
    logic.Process(collection);
    EXPECT_TRUE(collection.Completed);
    for (const Row& row : c.rows) {
      SCOPED_TRACE(row.priority);
      ExpectRowXs(XsAt(row.z, row.priority), row.xs);
    }
    ExpectFacingPlusZ();
  }
}

// With only some priorities the flanks and the rows change: only flank
// groups form one centred row limited by MaxWidth; without a priority-0
// row the flanks stand beside the front row; a half row whose first place
// lies off the map stops, and the run still counts as done.
TEST_F(FormationLogics, RowLogicsWithSomePrioritiesAndAtTheEdge) {
  struct Case {
    const char* what;
    K kind;
    std::vector<int32_t> priorities;
    float maxWidth;
    TVec3f target;
    std::map<float, std::vector<float>> xsAtZ;
  };
  const Case cases[] = {
      // Each half 2.5 wide: the first half's second group starts a row
      // 2.5 back (its depth 2 and the spacing).
      {"defence, flanks only",
       K::flkClassicDefence,
       {1, 1, 1},
       5,
       {0, 0, 0},
       {{0, {-1.25f, 1.25f}}, {-2.5f, {-1.25f}}}},
      {"right flank attack, flanks only",
       K::flkRightFlankAttack,
       {1, 1, 1},
       5,
       {0, 0, 0},
       {{0, {-1.25f, 1.25f}}, {-2.5f, {-1.25f}}}},
      {"defence without priority 0", K::flkClassicDefence, {2, 1, 1}, 0, {0, 0, 0}, {{0, {-2.25f, 0, 2.25f}}}},
      {"attack without priority 2",
       K::flkClassicAttack,
       {0, 3, 1, 1},
       0,
       {0, 0, 0},
       {{0, {-2.25f, 0, 2.25f}}, {-2.5f, {0}}}},
      // The target 0.5 from the east edge: the +R half's first place is
      // off the map; that group keeps its start place.
      {"half row off the map", K::flkClassicAttack, {0, 0}, 0, {31.5f, 0, 0}, {{0, {30.25f}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXFormationLogicBase& logic = Logic(c.kind);
    collection.Clear();
    red->Groups().Clear();
    for (int32_t priority : c.priorities) Group(float(collection.GetCount() * 3 - 8), 10, priority);
    Aim(logic, c.target);
    logic.MaxWidth = c.maxWidth;
    logic.Process(collection);
    logic.MaxWidth = 0;
    EXPECT_TRUE(collection.Completed);
    size_t placed = 0;
    for (const auto& [z, xs] : c.xsAtZ) {
      ExpectRowXs(XsAt(z), xs);
      placed += xs.size();
    }
    EXPECT_EQ(placed, c.priorities.size() - (c.target.x > 30 ? 1 : 0));
    ExpectFacingPlusZ();
  }
}

// Five non-flank groups split at the target, two towards -R and three
// towards +R, nearest first; the two flank groups at the line's ends.
TEST_F(FormationLogics, LineSplitsTheGroupsAtTheTargetFlanksAtTheEnds) {
  TXFormationLogicLine& line = Logic<TXFormationLogicLine>(K::flkLine);
  for (int32_t priority : {1, 0, 2, 0, 1, 3, 2}) Group(float(collection.GetCount() * 3 - 9), 10, priority);
  Aim(line);
  line.Process(collection);
  EXPECT_TRUE(collection.Completed);
  ExpectRowXs(XsAt(0), {-6, -3.75f, -1.25f, 1.25f, 3.75f, 6.25f, 8.5f});
  ExpectRowXs(XsAt(0, 1), {-6, 8.5f});
  ExpectFacingPlusZ();
}

TEST_F(FormationLogics, PointDotSendsEveryGroupToThePoint) {
  TXFormationLogicPointDot& dot = Logic<TXFormationLogicPointDot>(K::flkPointDot);
  const TVec3f target{5, 0, 5};
  const TVec3f from[] = {{-5, 0, 5}, {5, 0, -10}, {12, 0, 12}};
  std::vector<TXFormationGroup*> groups;
  for (const TVec3f& p : from) groups.push_back(Group(p.x, p.z));
  TXFormationGroup* empty = NewGroup();
  collection.AddGroup(empty);
  collection.AdditiveMode = true;
  dot.TargetPosition = target;
  dot.Process(collection);
  EXPECT_TRUE(collection.Completed);
  EXPECT_EQ(collection.IndexOfGroup(empty), -1) << "a group without members leaves";
  for (size_t i = 0; i < groups.size(); ++i) {
    TXFormationGroup* g = groups[i];
    ExpectPoint(g->StretchPosition, target);
    EXPECT_TRUE(g->StretchAdditive);
    const float len = std::hypot(target.x - from[i].x, target.z - from[i].z);
    const TVec3f way{(target.x - from[i].x) / len, 0, (target.z - from[i].z) / len};
    TVec3f facing;
    DirectionFromAngleDeg(facing, g->StretchArrowAngle + 180);
    EXPECT_NEAR(facing.x, way.x, 1e-5f) << i;
    EXPECT_NEAR(facing.z, way.z, 1e-5f) << i;
    EXPECT_NEAR(g->StretchDirection.x, -way.z, 1e-5f) << i;
    EXPECT_NEAR(g->StretchDirection.z, way.x, 1e-5f) << i;
  }
}

// Two groups 2 units apart facing +Z move as one body to a target north
// east: each keeps its place in the layout, turned by the 45 degrees of
// the new facing; 20 degrees between their facings hand the run to the
// players' classic attack.
TEST_F(FormationLogics, PointMovesAFormationAsOneBody) {
  TXFormationLogicPoint& point = Logic<TXFormationLogicPoint>(K::flkPoint);
  TXFormationGroup* west = Group(-1.5f, 0);
  TXFormationGroup* east = Group(1.5f, 0);
  point.TargetPosition = {15, 0, 15};
  point.Process(collection);
  ASSERT_TRUE(collection.Completed);
  const float h = 1.5f * std::sqrt(0.5f);
  for (auto [g, dx, dz] : {std::tuple{west, -h, h}, std::tuple{east, h, -h}}) {
    EXPECT_NEAR(g->StretchPosition.x, point.TargetPosition.x + dx, 0.1f);
    EXPECT_NEAR(g->StretchPosition.z, point.TargetPosition.z + dz, 0.1f);
    EXPECT_NEAR(g->StretchArrowAngle, 45 - 180, 2);
    EXPECT_TRUE(g->PositionChanged);
  }
  EXPECT_FALSE(Overlap(west, east));
  ExpectRealCosts(point);

  // UseOffset: each by the offset from where it stands, keeping its facing.
  collection.UseOffset = true;
  collection.Offset = {3, 0, -4};
  point.Process(collection);
  EXPECT_TRUE(collection.Completed);
  EXPECT_NEAR(west->StretchPosition.x, -1.5f + 3, 1e-5f);
  EXPECT_NEAR(west->StretchPosition.z, -4, 1e-5f);
  EXPECT_NEAR(east->StretchArrowAngle, -180, 1e-4f);
  collection.UseOffset = false;

  // A place on blocked ground: searched from the target, free and clear
  // of the other group.
  Block(point.TargetPosition.x - 2.5f, point.TargetPosition.z, point.TargetPosition.x - 0.5f,
        point.TargetPosition.z + 2.5f);
  point.TargetPosition = {15, 0, 15};
  point.Process(collection);
  EXPECT_TRUE(collection.Completed);
  EXPECT_TRUE(point.CellFreeFor(*west, west->StretchPosition));
  EXPECT_GT(std::hypot(west->StretchPosition.x - (15 - h), west->StretchPosition.z - (15 + h)), 0.5f);
  EXPECT_FALSE(Overlap(west, east));
  ExpectRealCosts(point);

  // A place that overlaps the group placed before it: searched too.
  world.ClearCellStates();
  world.PathResetPending = true;
  west->IntersectionKoef = 2.5f;
  point.Process(collection);
  EXPECT_TRUE(collection.Completed);
  EXPECT_GT(std::hypot(east->StretchPosition.x - (15 + h), east->StretchPosition.z - (15 - h)), 0.5f);
  {
    const TXCellIndex cell = world.PositionToCell(east->StretchPosition);
    east->TagFloat = -1;  // only the west group counts
    EXPECT_FALSE(point.CollisionInterface().Path().OverlapsStretchGroups(
        &collection, collection.Rect(1), east->StretchDirection, 0, cell.Col, cell.Row));
  }
  ExpectRealCosts(point);

  // A place that overlaps every place within reach: the run gives up half
  // way and leaves no reservation behind.
  west->IntersectionKoef = 100;
  point.Process(collection);
  EXPECT_FALSE(collection.Completed);
  ExpectRealCosts(point);
  west->IntersectionKoef = 0.8f;

  // Facings 20 degrees apart: what the classic attack lays.
  TXFormationLogicBase& attack = Logic(K::flkClassicAttack);
  attack.UseDirection = true;
  const float a = 20 * 3.14159265f / 180;
  east->FormationDirection = {std::sin(a), 0, std::cos(a)};
  point.TargetPosition = {-10, 0, 12};
  point.Process(collection);
  EXPECT_TRUE(collection.Completed);
  EXPECT_TRUE(attack.UseDirection) << "restored";
  EXPECT_EQ(attack.Collection, &collection);
  const TVec3f w = west->StretchPosition, e = east->StretchPosition;
  attack.UseDirection = false;
  attack.Process(collection);
  ExpectPoint(west->StretchPosition, w);
  ExpectPoint(east->StretchPosition, e);
  EXPECT_TRUE(point.IsScattered());
}

class AntiCoverLogic : public FormationLogics {
 protected:
  TXFormationLogicAntiCover& logic() { return Logic<TXFormationLogicAntiCover>(K::flkAntiCover); }
};

TEST_F(AntiCoverLogic, GroupsWhoseAllPlacesWereCorrectedStayAsTheyAre) {
  for (TXFormationGroup* g : {Group(0, 0), Group(0.5f, 0)}) {
    g->PosCorrected = true;
    g->StretchPosition = {7, 0, 7};
  }
  logic().Process(collection);
  EXPECT_FALSE(collection.Completed);
  for (int32_t i = 0; i < 2; ++i) ExpectPoint(collection.GetGroup(i)->StretchPosition, {7, 0, 7});
}

// The anchor (moved last) at the origin facing +Z, a second group half a
// unit east of it: that group goes beside the anchor on the east (its
// quarter), one spacing beyond. A standing group of the player there
// blocks that side; with the other sides blocked too, the group goes
// beside the blocker. A group of the player on the move blocks nothing.
TEST_F(AntiCoverLogic, AnOverlappingGroupGoesBesideTheAnchor) {
  struct Case {
    const char* what;
    bool standing;     // a third group of the player east of the anchor
    bool moving;       // which is on the move
    bool blockOthers;  // the anchor's other sides are blocked
  };
  const Case cases[] = {
      {"free ground", false, false, false},
      {"a moving group east", true, true, false},
      {"a standing group east", true, false, false},
      {"a standing group east, the other sides blocked", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    collection.Clear();
    red->Groups().Clear();
    world.ClearCellStates();
    world.PathResetPending = true;
    TXFormationGroup* anchor = Group(0, 0);
    TXFormationGroup* later = Group(0.5f, 0);
    anchor->LastMovementTime = 2;
    later->LastMovementTime = 1;
    TXFormationGroup* standing = nullptr;
    if (c.standing) {
      standing = Group(2.5f, 0, 0, {0, 0, 1}, 4, 2, red);
      standing->MovementGameObjects = c.moving ? 1 : 0;
    }
    if (c.blockOthers) {
      Block(-3, -0.5f, -2, 1.5f);        // west
      Block(-0.5f, 2.5f, 0.5f, 3.5f);    // north
      Block(-0.5f, -2.5f, 0.5f, -1.5f);  // south
    }
    logic().Process(collection);
    EXPECT_TRUE(collection.Completed);
    ExpectPoint(anchor->StretchPosition, {0, 0, 0.5f});
    EXPECT_TRUE(later->PositionChanged);
    EXPECT_FALSE(Overlap(later, anchor));
    if (!standing || c.moving) {
      EXPECT_NEAR(later->StretchPosition.x, 2.5f, 1e-5f);
      EXPECT_NEAR(later->StretchPosition.z, 0.5f, 1e-5f);
    } else if (!c.blockOthers) {
      EXPECT_NEAR(later->StretchPosition.x, -2.5f, 1e-5f) << "the other side";
      EXPECT_NEAR(later->StretchPosition.z, 0.5f, 1e-5f);
    } else {
      // Beside the standing group, clear of it and of the anchor.
      EXPECT_FALSE(Overlap(later, standing));
      EXPECT_GT(later->StretchPosition.x, 2.5f);
      ExpectPoint(standing->StretchPosition, {0, 0, 0});  // its stretch fields back
    }
    ExpectRealCosts(logic());
  }
}

// A place is refused on a cell the logic may not take, over a wall object,
// and behind a wall segment (lengthened by twice its width at both ends)
// on the way from the group's formation position; an object that is no
// wall under the place lets it pass even behind a wall.
TEST_F(AntiCoverLogic, PlacesBehindWallsOrOverWallObjectsAreRefused) {
  TXFormationGroup* g = Group(0, 0);
  logic().Process(collection);
  TXGameObject* wallObject = Member(5, 0);
  TXCollisionMeshProperty* mesh = wallObject->Properties()->CollisionMeshProperty();
  ASSERT_NE(mesh, nullptr);
  mesh->Enabled = true;
  mesh->BVRayCastIntersect = true;
  TXGameObject* rock = Member(5, 0);
  struct Case {
    const char* what;
    TVec3f at;
    std::vector<TXWallSegment> walls;
    TXGameObject* under;
    bool blocked;
    bool ok;
  };
  const Case cases[] = {
      {"free ground", {5, 0, 0}, {}, nullptr, false, true},
      {"beyond a wall", {5, 0, 0}, {{{3, 0, -5}, {3, 0, 5}, 0.5f}}, nullptr, false, false},
      {"before the wall", {2, 0, 0}, {{{3, 0, -5}, {3, 0, 5}, 0.5f}}, nullptr, false, true},
      {"past the wall's end by its length", {5, 0, 0}, {{{3, 0, 0.8f}, {3, 0, 5}, 0.5f}}, nullptr, false, false},
      {"past the lengthened end", {5, 0, 0}, {{{3, 0, 1.2f}, {3, 0, 5}, 0.5f}}, nullptr, false, true},
      {"over a wall object", {5, 0, 0}, {}, wallObject, false, false},
      {"over a rock behind a wall", {5, 0, 0}, {{{3, 0, -5}, {3, 0, 5}, 0.5f}}, rock, false, true},
      {"a blocked cell", {5, 0, 0}, {}, nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.walls = c.walls;
    host.picked = c.under;
    world.ClearCellStates();
    if (c.blocked) Block(4.5f, -0.5f, 5.5f, 0.5f);
    logic().CollisionInterface().Path().RefillCosts(0, 0, world.AStarWidth(), world.AStarHeight());
    TXFormationGroup* blocker = g;
    EXPECT_EQ(logic().CanPlace(c.at, {0, 0, 1}, *g, blocker), c.ok);
    EXPECT_EQ(blocker, nullptr);
  }
  host.walls.clear();
  host.picked = nullptr;
}

}  // namespace
}  // namespace engine
