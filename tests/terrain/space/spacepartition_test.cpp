// The space partition's grid, re-sectoring, collisions and the wrapper's
// stream record.
#include "terrain/space/spacepartition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/classes/classes.h"
#include "space_fixture.h"

using namespace engine;
using namespace engine::test;

namespace {

// ---------------------------------------------------------------------------
// Grid geometry

TEST_F(SpaceTest, GridOfAMapAndItsIndices) {
  space->SetGeometry(256, 256, 2, 2);
  EXPECT_EQ(space->WidthSectorArray(), 128);
  EXPECT_EQ(space->HeightSectorArray(), 128);
  struct Case {
    float x;
    int32_t column;
  };
  for (const Case& c : {Case{-128.0f, 0},
                        {127.9f, 127},
                        {1000.0f, 127},
                        {-1000.0f, 0},
                        {0.0f, 64},
                        {-0.1f, 63},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 127}})
    EXPECT_EQ(space->SectorIndexX(c.x), c.column) << c.x;
  EXPECT_FLOAT_EQ(space->SectorCenterX(0), -127);
  EXPECT_FLOAT_EQ(space->SectorCenterY(127), 127);
  float minX, maxX, minY, maxY;
  space->GetGridBounds(minX, maxX, minY, maxY);
  EXPECT_FLOAT_EQ(minX, -127);
  EXPECT_FLOAT_EQ(maxX, 129);  // the centre one past the last column
  TXSpaceSector* sector = space->SectorAt(3, -3);
  ASSERT_NE(sector, nullptr);
  EXPECT_EQ(sector->IndexXSectorArray(), 65);
  EXPECT_EQ(sector->IndexYSectorArray(), 62);
  EXPECT_FLOAT_EQ(sector->MinX(), 2);
  EXPECT_FLOAT_EQ(sector->MaxY(), -2);
  EXPECT_EQ(space->GetSector(128, 0), nullptr);
  EXPECT_EQ(space->GetSector(0, -1), nullptr);

  // An odd count centres a sector on the origin; a remainder adds none.
  space->SetGeometry(7, 3.5f, 1, 1);
  EXPECT_EQ(space->WidthSectorArray(), 7);
  EXPECT_EQ(space->HeightSectorArray(), 3);
  EXPECT_EQ(space->SectorIndexX(-0.49f), 3);
  EXPECT_EQ(space->SectorIndexX(0.51f), 4);
  EXPECT_FLOAT_EQ(space->SectorCenterX(3), 0);
}

TEST_F(SpaceTest, TheFirstGridIsOneSectorHoldingEverything) {
  EXPECT_EQ(space->WidthSectorArray(), 1);
  EXPECT_EQ(space->HeightSectorArray(), 1);
  Add("near", 0, 0);
  Add("far", 5000, -9000);
  EXPECT_EQ(space->GetSector(0, 0)->Count(), 2);
  ExpectConsistent();
}

TEST_F(SpaceTest, BadGeometryIsRefusedAndCapped) {
  space->SetGeometry(64, 64, 2, 2);
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    space->SetGeometry(bad, bad, bad, bad);
    space->SetStepX(bad);
    space->SetWidth(bad);
  }
  EXPECT_EQ(space->WidthSectorArray(), 32);
  EXPECT_FLOAT_EQ(space->StepX(), 2);
  // A tiny step would ask for billions of sectors.
  space->SetGeometry(256, 256, 1e-6f, 2);
  EXPECT_EQ(space->WidthSectorArray(), TXSpacePartition::MaxSectorsPerAxis);
  EXPECT_EQ(space->HeightSectorArray(), 128);
  EXPECT_EQ(space->SectorIndexX(127), TXSpacePartition::MaxSectorsPerAxis - 1);
}

TEST_F(SpaceTest, AMapNarrowerThanAStepHasNoSectorsAndFindsNothing) {
  TestGameObject* a = Add("a", 0, 0);
  Add("b", 0.2f, 0);
  W(a).SetCollisionDetection(true);
  space->SetGeometry(1, 1, 2, 2);
  EXPECT_EQ(space->WidthSectorArray(), 0);
  EXPECT_EQ(space->SectorIndexX(0), -1);
  EXPECT_EQ(space->SectorAt(0, 0), nullptr);
  EXPECT_EQ(W(a).IndexRect(), EmptySectorRect);
  EXPECT_EQ(W(a).SectorCount(), 0);
  MoveTo(a, 0.1f, 0.1f);
  EXPECT_EQ(W(a).IndexRect(), EmptySectorRect);
  TPersistentObjectList found;
  space->GetObjectsInRadius(&found, 0, 0, 10);
  space->GetObjectsInRect(&found, -5, -5, 5, 5);
  space->GetObjectsAtPoint(&found, 0, 0);
  space->GetObjectsOnMouseRay(&found, {0, 10, -10}, {0, 0, 10});
  EXPECT_EQ(found.Count(), 0);
  // A real grid files them again.
  space->SetGeometry(16, 16, 2, 2);
  EXPECT_EQ(W(a).IndexRect(), (TXSectorRect{3, 3, 4, 4}));
  ExpectConsistent();
}

// The next map of a size takes the grid of the last one again: the same
// sectors, as new but with the room their lists grew to, every wrapper
// filed again and found as before.
TEST_F(SpaceTest, AGridOfTheSameSizeIsEmptiedInPlace) {
  space->SetGeometry(16, 16, 2, 2);
  for (int32_t i = 0; i < 20; ++i) Add("crowd", -7.5f + 0.02f * float(i), -7, 0.01f, 0.01f);
  Add("a", 0, 0, 1.5f, 0.5f);
  TXSpaceSector* crowded = space->GetSector(0, 0);
  const int32_t room = crowded->Capacity();
  crowded->SetNotifyCount(3);
  crowded->Visible = crowded->VisibleFull = true;
  ASSERT_TRUE(space->StampSector(*crowded));
  ASSERT_FALSE(space->StampSector(*crowded));
  TPersistentObjectList before;
  space->GetObjectsInRect(&before, -8, -8, 8, 8);
  // Another step with the same number of sectors, then the same geometry
  // after the grid was cleared (as a map load clears it first).
  for (const auto& [size, step] : {std::pair{18.0f, 2.25f}, std::pair{16.0f, 2.0f}}) {
    if (step == 2.0f) space->ClearSectors();
    space->SetGeometry(size, size, step, step);
    EXPECT_EQ(space->GetSector(0, 0), crowded);
    EXPECT_EQ(crowded->Capacity(), room);
    EXPECT_EQ(crowded->Count(), 20);
    EXPECT_EQ(crowded->NotifyCount(), 0);
    EXPECT_FALSE(crowded->Visible || crowded->VisibleFull);
    EXPECT_FALSE(space->SectorStamped(*crowded));
    TPersistentObjectList after;
    space->GetObjectsInRect(&after, -8, -8, 8, 8);
    EXPECT_EQ(Names(after), Names(before));
    ExpectConsistent();
  }
  space->SetGeometry(32, 32, 2, 2);  // another size: new sectors
  EXPECT_EQ(space->WidthSectorArray(), 16);
  ExpectConsistent();
}

// A crowded sector's list grows through spans of two sizes to each power
// of two, and keeps its order as it moves from one to the next.
TEST_F(SpaceTest, ACrowdedSectorGrowsItsListInSmallSteps) {
  space->SetGeometry(16, 16, 2, 2);
  const std::map<int32_t, int32_t> spans{{1, 1},   {2, 2},   {3, 3},   {4, 4},    {5, 6},
                                         {7, 8},   {9, 12},  {13, 16}, {17, 24},  {25, 32},
                                         {33, 48}, {49, 64}, {65, 96}, {97, 128}, {129, 192}};
  TXSpaceSector* crowded = space->SectorAt(-3, -3);
  for (int32_t i = 1; i <= 129; ++i) {
    Add("c" + std::to_string(i), -3, -3, 0.01f, 0.01f);
    ASSERT_EQ(crowded->Count(), i);
    if (const auto it = spans.find(i); it != spans.end()) {
      EXPECT_EQ(crowded->Capacity(), it->second) << i;
    }
  }
  for (int32_t i = 0; i < crowded->Count(); ++i)
    EXPECT_EQ(crowded->Child(i)->Child()->Name, "c" + std::to_string(i + 1));
  ExpectConsistent();
}

TEST_F(SpaceTest, ResetFreesTheChildrenAndGoesBackToOneSector) {
  space->SetGeometry(64, 64, 2, 2);
  space->ProgressMode = TXSpacePartitionProgressMode::sppmFullList;
  space->SetDirAxis(TXSpacePartitionAxis::spaY);
  Add("a", 1, 1);
  Add("b", 2, 2);
  space->ResetForMap();
  EXPECT_EQ(TestGameObject::freed, 2);
  EXPECT_EQ(space->GetChildCount(), 0);
  EXPECT_EQ(space->WidthSectorArray(), 1);
  EXPECT_EQ(space->ProgressMode, TXSpacePartitionProgressMode::sppmVisibledList);
  EXPECT_EQ(space->AxisX(), 0);
  EXPECT_EQ(space->UniqueGOList().Count(), 1);
}

// ---------------------------------------------------------------------------
// Re-sectoring

TEST_F(SpaceTest, AnObjectAcrossBordersSitsInEverySectorItTouches) {
  space->SetGeometry(16, 16, 2, 2);
  TestGameObject* a = Add("a", 0, 0, 1.5f, 0.5f);  // x -1.5..1.5, z -0.5..0.5
  EXPECT_EQ(W(a).IndexRect(), (TXSectorRect{3, 3, 4, 4}));
  EXPECT_EQ(W(a).SectorCount(), 4);
  Add("b", 3, 3);
  TPersistentObjectList found;
  space->GetObjectsInRect(&found, -4, -4, 4, 4);
  EXPECT_EQ(Names(found), (std::vector<std::string>{"b", "a"}));
  found.Clear();
  space->GetObjectsInRadius(&found, 0, 0, 1);
  EXPECT_EQ(Names(found), (std::vector<std::string>{"a"}));
  // Another axis pair files it by x and y.
  space->SetUpAxis(TXSpacePartitionAxis::spaY);
  EXPECT_EQ(W(a).IndexRect(), (TXSectorRect{3, 3, 4, 4}));
  MoveTo(a, 0, 6);  // z is no longer a ground axis
  EXPECT_EQ(W(a).IndexRect(), (TXSectorRect{3, 3, 4, 4}));
  ExpectConsistent();
}

// Walkers entering sectors, empty ones and one full of placed objects, do
// not grow the sectors' lists: they take their room from the free room the
// shared list pool keeps (at least WalkerRoom x 128 slots), not from the
// heap.
TEST_F(SpaceTest, WalkersFindRoomInTheSectorsTheyEnter) {
  space->SetGeometry(16, 16, 2, 2);
  for (int32_t i = 0; i < 13; ++i) Add("tree", -7.5f + 0.1f * float(i), -7, 0.05f, 0.05f);
  std::vector<TestGameObject*> walkers;
  for (int32_t i = 0; i < TXSpaceSector::WalkerRoom; ++i) walkers.push_back(Add("walker", 7, 7, 0.05f, 0.05f));
  const size_t before = space->SectorListBytes();
  EXPECT_GT(before, 0u);
  // The first walker goes through every sector, then all of them crowd
  // in among the trees, and the first goes round again.
  for (int32_t row = 0; row < 8; ++row)
    for (int32_t column = 0; column < 8; ++column)
      MoveTo(walkers[0], space->SectorCenterX(column), space->SectorCenterY(row));
  for (TestGameObject* walker : walkers) MoveTo(walker, -7, -7);
  EXPECT_EQ(space->SectorAt(-7, -7)->Count(), 13 + TXSpaceSector::WalkerRoom);
  for (int32_t row = 7; row >= 0; --row)
    for (int32_t column = 7; column >= 0; --column)
      MoveTo(walkers[0], space->SectorCenterX(column), space->SectorCenterY(row));
  EXPECT_EQ(space->SectorListBytes(), before);
  ExpectConsistent();
}

TEST_F(SpaceTest, OnChangeReportsWatchedSectorsWithTheFormerRectangle) {
  space->SetGeometry(16, 16, 2, 2);
  TestGameObject* a = Add("a", 1, 1);  // sector (4, 4)
  TXSpaceChild* wrapper = &W(a);
  std::vector<TXSectorRect> reports;
  space->OnChange = [&](TXSpaceChild* child, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    EXPECT_EQ(child, wrapper);
    reports.push_back({x0, y0, x1, y1});
  };
  MoveTo(a, 3, 1);  // to (5, 4): nobody watches
  EXPECT_TRUE(reports.empty());
  space->GetSector(6, 4)->SetNotifyCount(1);
  space->GetSector(6, 4)->SetNotifyCount(-5);  // ignored
  EXPECT_EQ(space->GetSector(6, 4)->NotifyCount(), 1);
  MoveTo(a, 5, 1);        // enters the watched sector
  MoveTo(a, 5.2f, 1.1f);  // inside it: no change
  MoveTo(a, 7, 1);        // leaves it
  EXPECT_EQ(reports, (std::vector<TXSectorRect>{{5, 4, 5, 4}, {6, 4, 6, 4}}));
  // Leaving the partition leaves the watched sector too.
  space->GetSector(7, 4)->SetNotifyCount(1);
  MoveTo(a, 7, 1);
  space->DetachChild(a, false);
  EXPECT_EQ(reports.back(), (TXSectorRect{7, 4, 7, 4}));
  delete a;
  space->OnChange = nullptr;
}

// A sector finds its partition, its place and its wrappers from its own
// address: with several partitions alive, grids made anew and freed, each
// sector still answers for its own grid, whichever was asked last.
TEST_F(SpaceTest, EverySectorAnswersForItsOwnGrid) {
  space->SetGeometry(16, 16, 2, 2);
  TestGameObject* a = Add("a", -7, -7, 0.2f, 0.2f);  // sector (0, 0)
  auto other = std::make_unique<TXSpacePartition>();
  other->SetGeometry(8, 8, 1, 1);
  auto* b = new TestGameObject(nullptr);
  b->SetScale({0.4f, 0.4f, 0.4f, 0});
  b->SetPosition({3.5f, 0, -3.5f, 1});  // sector (7, 0)
  other->AppendChild(b);
  struct Case {
    TXSpacePartition* partition;
    int32_t column, row;
    TKRTBaseSceneObject* object;  // its only object, nullptr for none
  };
  auto check = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const TXSpaceSector* sector = c.partition->GetSector(c.column, c.row);
      ASSERT_NE(sector, nullptr);
      EXPECT_EQ(sector->SpacePartition(), c.partition);
      EXPECT_EQ(sector->IndexXSectorArray(), c.column);
      EXPECT_EQ(sector->IndexYSectorArray(), c.row);
      EXPECT_EQ(sector->Count(), c.object ? 1 : 0);
      if (c.object) {
        EXPECT_EQ(sector->Child(0)->Child(), c.object);
      }
    }
  };
  const std::vector<Case> both{
      {space.get(), 0, 0, a}, {other.get(), 7, 0, b}, {space.get(), 7, 7, nullptr}, {other.get(), 0, 7, nullptr}};
  check(both);
  // A grid of another size is a new array; the old one is forgotten.
  space->SetGeometry(32, 32, 2, 2);  // a now in sector (4, 4)
  check({{space.get(), 4, 4, a}, {other.get(), 7, 0, b}, {space.get(), 15, 15, nullptr}});
  // Watchers are counted per grid: the same place in the other grid has none.
  space->GetSector(7, 0)->SetNotifyCount(2);
  EXPECT_EQ(space->GetSector(7, 0)->NotifyCount(), 2);
  EXPECT_EQ(other->GetSector(7, 0)->NotifyCount(), 0);
  space->GetSector(7, 0)->SetNotifyCount(0);
  EXPECT_EQ(space->GetSector(7, 0)->NotifyCount(), 0);
  EXPECT_FALSE(space->GetSector(7, 0)->Watched());
  other.reset();
  check({{space.get(), 4, 4, a}, {space.get(), 0, 0, nullptr}});
  ExpectConsistent();
}

TEST_F(SpaceTest, AMirroredObjectStillCoversItsSectors) {
  space->SetGeometry(16, 16, 2, 2);
  TestGameObject* a = Add("a", 0, 0, 1.5f, 1.5f);
  a->SetScale({-3, 3, -3, 0});
  EXPECT_EQ(W(a).IndexRect(), (TXSectorRect{3, 3, 4, 4}));
  ExpectConsistent();
}

// A wrapper's sectors come in the order it entered them: those it keeps
// first, in their order, then the ones it enters, row by row; for small
// wrappers and for those holding many sectors alike.
TEST_F(SpaceTest, AWrapperKeepsTheOrderItEnteredItsSectors) {
  space->SetGeometry(32, 32, 2, 2);
  struct Case {
    float half;
    std::vector<std::pair<float, float>> moves;
  };
  const Case cases[] = {
      {0.9f, {{0.5f, 0.5f}, {2.5f, 0.5f}, {2.5f, 2.5f}, {-3.5f, 2.5f}, {-3.5f, 1.5f}}},
      {4.5f, {{0.5f, 0.5f}, {2.5f, 0.5f}, {2.5f, -1.5f}, {12.5f, 12.5f}, {10.5f, 12.5f}}},
  };
  for (const Case& c : cases) {
    TestGameObject* a = Add("a", 0, 0, c.half, c.half);
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (const auto& [x, z] : c.moves) {
      MoveTo(a, x, z);
      const TXSectorRect r = W(a).IndexRect();
      std::vector<std::pair<int32_t, int32_t>> next;
      for (const auto& cell : expected)
        if (r.Contains(cell.first, cell.second)) next.push_back(cell);
      const bool keeps = !next.empty();
      for (int32_t row = r.MinY; row <= r.MaxY; ++row)
        for (int32_t column = r.MinX; column <= r.MaxX; ++column)
          if (!keeps || std::find(next.begin(), next.end(), std::pair{column, row}) == next.end())
            next.emplace_back(column, row);
      expected = next;
      std::vector<std::pair<int32_t, int32_t>> got;
      for (int32_t i = 0; i < W(a).SectorCount(); ++i)
        got.emplace_back(W(a).Sector(i)->IndexXSectorArray(), W(a).Sector(i)->IndexYSectorArray());
      EXPECT_EQ(got, expected) << "half " << c.half << " at " << x << ", " << z;
    }
    ExpectConsistent();
    delete a;
  }
}

TEST_F(SpaceTest, ChildSlotsKeepWrappersInStep) {
  space->SetGeometry(16, 16, 2, 2);
  Add("a", 0, 0);
  Add("b", 2, 0);
  auto* c = new TestGameObject(nullptr);
  c->Name = "c";
  space->InsertChild(1, c);
  EXPECT_EQ(space->SpaceChild(1)->Child(), c);
  c->MoveToIndex(0);
  EXPECT_EQ(space->SpaceChild(0)->Child(), c);
  // Grandchildren kept by a detach become world objects of their own.
  auto* inner = new TestGameObject(nullptr);
  inner->Name = "inner";
  c->AppendChild(inner);
  space->DetachChild(c, true);
  EXPECT_EQ(TXSpaceChild::Of(c), nullptr);
  EXPECT_EQ(inner->Parent(), space.get());
  EXPECT_NE(TXSpaceChild::Of(inner), nullptr);
  delete c;
  ExpectConsistent();
  // The child's change events belong to the wrapper only while it is one.
  TKRTBaseSceneObject* b = space->GetChild(1);
  b->Reparent(nullptr);
  EXPECT_FALSE(b->OnTransformationChanged);
  delete b;
  ExpectConsistent();
  EXPECT_EQ(space->UniqIdCounter, 3);  // raised per append (a, b, inner), never below the child count
  // A counter read from a file at the largest value wraps on the next append.
  space->UniqIdCounter = std::numeric_limits<int32_t>::max();
  Add("d", 3, 0);
  EXPECT_EQ(space->UniqIdCounter, space->GetChildCount());
}

// ---------------------------------------------------------------------------
// Collisions

struct ShapeCase {
  const char* name;
  TXCollisionBoundingSpace space;
  TXCollisionBoundingMode w, c;
  float apartTouching;  // centre distance along x at which the shapes just touch
  bool touchCounts;     // a touch at exactly that distance is a contact
};

// Both objects have the collision box +-0.5 and the radius 0.5 (custom
// shapes), w detects at x = 0 and c comes along x.
class CollisionTable : public SpaceTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(CollisionTable, ContactKeepAndSeparation) {
  const ShapeCase& k = GetParam();
  space->SetGeometry(64, 64, 8, 8);
  TestGameObject* w = Add("w", 0, 0);
  TestGameObject* c = Add("c", 10, 0);
  for (TestGameObject* o : {w, c}) {
    TXSpaceChild& s = W(o);
    s.SetCollisionBoundingData(TXCollisionBoundingData::cbdCustom);
    s.SetCustomBoundingSphere(0.5f);
    s.SetCollisionBoundingSpace(k.space);
    s.CollisionUncollideDelta = 0.25f;
  }
  W(w).SetCollisionBoundingMode(k.w);
  W(c).SetCollisionBoundingMode(k.c);
  W(w).SetCollisionDetection(true);
  W(c).SetCollisionDetection(true);
  EXPECT_TRUE(journal.empty());

  MoveTo(c, k.apartTouching, 0);
  EXPECT_EQ(W(w).GetCollidedCount(), k.touchCounts ? 1 : 0) << "exact touch";
  MoveTo(c, k.apartTouching - 0.05f, 0);
  ASSERT_EQ(W(w).GetCollidedCount(), 1);
  EXPECT_EQ(W(c).GetCollided(0), &W(w));
  EXPECT_EQ(journal, (std::vector<std::string>{"collide c w", "collide w c"}));  // the mover first
  journal.clear();
  // The keep test is widened by both deltas for spheres on the ground; the
  // others ignore it.
  const bool widened = k.space == TXCollisionBoundingSpace::cbsProj
                           ? k.w == TXCollisionBoundingMode::cbmSphere || k.c == TXCollisionBoundingMode::cbmSphere
                           : k.w == TXCollisionBoundingMode::cbmSphere && k.c == TXCollisionBoundingMode::cbmSphere;
  MoveTo(c, k.apartTouching + 0.1f, 0);
  EXPECT_EQ(W(w).GetCollidedCount(), widened ? 1 : 0) << "within the delta";
  MoveTo(c, k.apartTouching + 0.6f, 0);
  EXPECT_EQ(W(w).GetCollidedCount(), 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"separate c w", "separate w c"}));
  ExpectConsistent();
}

using M = TXCollisionBoundingMode;
using S = TXCollisionBoundingSpace;
INSTANTIATE_TEST_SUITE_P(Pairs, CollisionTable,
                         ::testing::Values(
                             // Rectangles and boxes: touching edges count.
                             ShapeCase{"GroundBoxBox", S::cbsProj, M::cbmAABB, M::cbmAABB, 1.0f, true},
                             ShapeCase{"SpaceBoxBox", S::cbsAbs, M::cbmAABB, M::cbmAABB, 1.0f, true},
                             // A rectangle meets a circle only when nearer than the radius.
                             ShapeCase{"GroundBoxSphere", S::cbsProj, M::cbmAABB, M::cbmSphere, 1.0f, false},
                             ShapeCase{"GroundSphereBox", S::cbsProj, M::cbmSphere, M::cbmAABB, 1.0f, false},
                             ShapeCase{"SpaceBoxSphere", S::cbsAbs, M::cbmAABB, M::cbmSphere, 1.0f, true},
                             ShapeCase{"SpaceSphereBox", S::cbsAbs, M::cbmSphere, M::cbmAABB, 1.0f, true},
                             // Circles and spheres: the distance of the centres.
                             ShapeCase{"GroundSphereSphere", S::cbsProj, M::cbmSphere, M::cbmSphere, 1.0f, true},
                             ShapeCase{"SpaceSphereSphere", S::cbsAbs, M::cbmSphere, M::cbmSphere, 1.0f, true}),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST_F(SpaceTest, HigherPriorityIsToldFirstAndContactsReachTheInertia) {
  space->SetGeometry(16, 16, 2, 2);
  TestGameObject* a = Add("a", 0, 0);
  TestGameObject* b = Add("b", 5, 0);
  TestInertia ia, ib;
  W(a).CollisionInertia = &ia;
  W(b).CollisionInertia = &ib;
  W(a).CollisionPriority = 3;
  W(a).SetCollisionDetection(true);
  W(b).SetCollisionDetection(true);
  ib.pending = true;
  MoveTo(b, 0.5f, 0);  // b moves, a has the higher priority
  EXPECT_EQ(journal, (std::vector<std::string>{"collide a b", "collide b a"}));
  EXPECT_EQ(ib.contacts, (std::vector<TKRTBaseSceneObject*>{a}));
  EXPECT_EQ(ib.finished, 1);
  MoveTo(b, 0.6f, 0);  // still touching: the inertia hears of it again
  EXPECT_EQ(ib.contacts.size(), 2u);
  EXPECT_TRUE(ia.contacts.empty());
  EXPECT_EQ(W(a).GetCollided(1), nullptr);
  EXPECT_EQ(W(a).GetCollided(-1), nullptr);
}

TEST_F(SpaceTest, AMoveInsideItsSectorsRunsOnlyTheCollisionStep) {
  space->SetGeometry(16, 16, 4, 4);
  TestGameObject* a = Add("a", 0.5f, 0.5f);
  TestGameObject* b = Add("b", 1.2f, 0.5f);
  W(a).SetCollisionDetection(true);
  W(b).SetCollisionDetection(true);
  ASSERT_EQ(W(a).GetCollidedCount(), 1);
  int changes = 0;
  space->GetSector(2, 2)->SetNotifyCount(1);
  space->OnChange = [&](TXSpaceChild*, int32_t, int32_t, int32_t, int32_t) { ++changes; };
  journal.clear();
  MoveTo(b, 3, 0.5f);  // same sector, apart
  EXPECT_EQ(changes, 0);
  space->OnChange = nullptr;  // the count goes before the partition
  EXPECT_EQ(journal, (std::vector<std::string>{"separate b a", "separate a b"}));
}

TEST_F(SpaceTest, SwitchingDetectionKeepsTheSectorCounters) {
  space->SetGeometry(32, 32, 2, 2);
  std::vector<TestGameObject*> objects;
  for (int i = 0; i < 12; ++i)
    objects.push_back(Add("o" + std::to_string(i), float(i % 4) - 2, float(i / 4) - 1, 0.8f, 0.6f));
  std::mt19937 random(41);
  auto pick = [&] { return objects[random() % objects.size()]; };
  for (int step = 0; step < 400; ++step) {
    TXSpaceChild& w = W(pick());
    switch (random() % 8) {
      case 0:
        w.SetCollisionDetection(true);
        break;
      case 1:
        w.SetCollisionDetection(false);
        break;
      case 2:
        w.SetCollisionDetectionNoCollide(random() % 2);
        break;
      case 3:
        w.SetCustAABBforSP(random() % 2);
        break;
      case 4:
        w.SetCollisionBoundingMode(random() % 2 ? M::cbmSphere : M::cbmAABB);
        break;
      case 5:
        w.SetCustomBoundingBox({-1, -1, -1}, {float(random() % 3), 1, 1});
        break;
      default:
        MoveTo(w.Child(), float(int(random() % 80)) / 10 - 4, float(int(random() % 60)) / 10 - 3);
        break;
    }
    if (step % 50 == 0) space->SetGeometry(32, 32, step % 100 ? 2.0f : 3.0f, 2);
    ASSERT_NO_FATAL_FAILURE(ExpectConsistent()) << "after step " << step;
  }
  // Every switch-off in a sector with a counter of 0 left it at 0.
  for (TestGameObject* o : objects) W(o).SetCollisionDetection(false);
  for (TestGameObject* o : objects) W(o).SetCollisionDetection(false);
  ExpectConsistent();
  for (int32_t i = 0; i < space->WidthSectorArray(); ++i) EXPECT_EQ(space->GetSector(i, 8)->CollisionCount(), 0);
}

// A notice whose object reads as it did at its last update (a structure
// change of nothing) may find the wrapper filed and its collision step
// without anybody to meet; what changed around it, or in the wrapper's own
// settings, must still count.
TEST_F(SpaceTest, ANoticeThatChangesNothingStillSeesWhatChangedAround) {
  struct Case {
    const char* name;
    std::function<void(TestGameObject* a)> before;  // a at (0, 0), alone and detecting
    std::function<void(TestGameObject* a)> check;   // after a's notice
  };
  TestInertia inertia;
  TestGameObject* b = nullptr;
  const std::vector<Case> cases = {
      {"a neighbour switched on without a step is met",
       [&](TestGameObject* a) {
         b = Add("b", 0.5f, 0);
         a->MarkStructureChanged();  // nobody again: b does not detect
         W(b).SetCollisionDetectionNoCollide(true);
       },
       [&](TestGameObject* a) {
         EXPECT_EQ(journal, (std::vector<std::string>{"collide a b", "collide b a"}));
         EXPECT_EQ(W(a).GetCollidedCount(), 1);
       }},
      {"a neighbour whose child moved since is met",
       [&](TestGameObject* a) {
         W(a).SetCollisionBoundingMode(TXCollisionBoundingMode::cbmSphere);  // radius 0.87
         b = Add("b", 1.5f, 0);                                              // 1 .. 2 along x, a sector with a
         auto* child = new TKRTBaseSceneObject(nullptr);
         b->AppendChild(child);
         W(b).SetCollisionDetection(true);
         a->MarkStructureChanged();  // b apart
         ASSERT_EQ(W(a).GetCollidedCount(), 0);
         child->SetPosition({-1.5f, 0, 0, 1});  // b's box reaches over a; b's wrapper does not hear of it
       },
       [&](TestGameObject* a) {
         EXPECT_EQ(journal, (std::vector<std::string>{"collide a b", "collide b a"}));
         EXPECT_EQ(W(a).GetCollidedCount(), 1);
       }},
      {"a kept contact reaches the inertia again",
       [&](TestGameObject* a) {
         b = Add("b", 0.5f, 0);
         W(a).CollisionInertia = &inertia;
         W(b).CollisionInertia = &inertia;
         W(b).SetCollisionDetection(true);
         inertia.contacts.clear();
       },
       [&](TestGameObject*) { EXPECT_EQ(inertia.contacts, (std::vector<TKRTBaseSceneObject*>{b})); }},
      {"nobody to meet still finishes the pending response",
       [&](TestGameObject* a) {
         W(a).CollisionInertia = &inertia;
         inertia.pending = true;
       },
       [&](TestGameObject*) { EXPECT_EQ(inertia.finished, 1); }},
      {"a custom sphere set since widens the sectors",
       [&](TestGameObject* a) {
         W(a).SetCollisionBoundingMode(TXCollisionBoundingMode::cbmSphere);
         W(a).SetCollisionBoundingData(TXCollisionBoundingData::cbdCustom);
         a->MarkStructureChanged();  // filed with the sphere of 1
         ASSERT_EQ(W(a).MaxIndexX(), 4);
         W(a).SetCustomBoundingSphere(3);
       },
       [&](TestGameObject* a) {
         EXPECT_EQ(W(a).MinIndexX(), 2);  // -3 .. 3 on a grid of 2 from -8
         EXPECT_EQ(W(a).MaxIndexX(), 5);
       }},
      {"a child moved since widens its parent's sectors",
       [&](TestGameObject* a) {
         auto* child = new TKRTBaseSceneObject(nullptr);
         a->AppendChild(child);
         ASSERT_EQ(W(a).MaxIndexX(), 4);
         child->SetPosition({4, 0, 0, 1});  // the parent's wrapper does not hear of it
         ASSERT_EQ(W(a).MaxIndexX(), 4);
       },
       [&](TestGameObject* a) { EXPECT_EQ(W(a).MaxIndexX(), 6); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    space = std::make_unique<TXSpacePartition>();
    space->SetGeometry(16, 16, 2, 2);
    inertia = TestInertia();
    TestGameObject* a = Add("a", 0, 0);
    W(a).SetCollisionDetection(true);
    a->MarkStructureChanged();  // the step that met nobody
    c.before(a);
    journal.clear();
    a->MarkStructureChanged();
    c.check(a);
    ExpectConsistent();
  }
}

TEST_F(SpaceTest, AFreedCollidingObjectSeparatesBeforeItLeaves) {
  space->SetGeometry(16, 16, 2, 2);
  TestGameObject* a = Add("a", 0, 0);
  TestGameObject* b = Add("b", 0.5f, 0);
  TestGameObject* c = Add("c", 5, 5);
  TestGameObject* d = Add("d", 5.5f, 5);
  for (TestGameObject* o : {a, b, c, d}) W(o).SetCollisionDetection(true);
  journal.clear();
  space->AddToDestroyList(b);
  space->ProgressFrame({0.1, 0.1});
  EXPECT_EQ(journal, (std::vector<std::string>{"separate b a", "separate a b"}));
  EXPECT_EQ(W(a).GetCollidedCount(), 0);
  journal.clear();
  space->FreeChildren();
  EXPECT_EQ(journal, (std::vector<std::string>{"separate d c", "separate c d"}));
  EXPECT_EQ(TestGameObject::freed, 4);
}

// ---------------------------------------------------------------------------
// The stream record

std::vector<uint8_t> Record(const TXSpaceChild& child) {
  TMemoryStream stream;
  child.WriteToStream(stream);
  const auto* bytes = static_cast<const uint8_t*>(stream.Memory());
  return {bytes, bytes + stream.Size()};
}

TEST_F(SpaceTest, TheRecordRoundTripsAndSwitchesDetectionOnLast) {
  space->SetGeometry(16, 16, 2, 2);
  TestGameObject* a = Add("a", -6, -6);
  TestGameObject* b = Add("b", 1.5f, 0);
  TestGameObject* c = Add("c", 1.6f, 0);
  W(b).SetCollisionDetection(true);
  TXSpaceChild& s = W(a);
  s.SetCollisionBoundingMode(M::cbmSphere);
  s.SetCollisionBoundingData(TXCollisionBoundingData::cbdCustom);
  s.SetCustomBoundingBox({-1, -2, -3}, {4, 5, 6});
  s.SetCustomBoundingSphere(1.25f);
  s.SetCameraCollider(true);
  s.CollisionUncollideDelta = 0.5f;
  s.CollisionPriority = -7;
  s.SetNoSPCull(true);
  s.SetCollisionDetection(true);
  const std::vector<uint8_t> bytes = Record(s);
  ASSERT_EQ(bytes.size(), size_t(TXSpaceChild::RecordSize));
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[42], 1);
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 43, bytes.end())), (std::vector<uint8_t>{0, 0, 0}));

  // Read into a fresh wrapper: the sphere of radius 1.25 reaches b only once
  // the settings are in, since detection goes on last.
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  journal.clear();
  W(c).ReadFromStream(stream);
  EXPECT_EQ(stream.Position(), TXSpaceChild::RecordSize);
  EXPECT_EQ(Record(W(c)), bytes);
  EXPECT_EQ(space->NoSPCullList().Count(), 2);
  EXPECT_EQ(journal, (std::vector<std::string>{"collide b c", "collide c b"}));  // c's priority is -7
}

TEST_F(SpaceTest, ARecordWithBytesOutsideTheEnumerationsIsRefusedWhole) {
  TestGameObject* a = Add("a", 0, 0);
  const std::vector<uint8_t> good = Record(W(a));
  for (int offset : {1, 2, 3}) {
    std::vector<uint8_t> bytes = good;
    bytes[size_t(offset)] = 2;
    bytes[32] = 1;  // CustAABBforSP, which must not be applied
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    EXPECT_THROW(W(a).ReadFromStream(stream), EReadError) << offset;
    EXPECT_FALSE(W(a).CustAABBforSP());
  }
  TMemoryStream shortStream;
  shortStream.WriteBuffer(good.data(), 40);
  shortStream.SetPosition(0);
  EXPECT_THROW(W(a).ReadFromStream(shortStream), EReadError);
  EXPECT_EQ(Record(W(a)), good);
}

}  // namespace
