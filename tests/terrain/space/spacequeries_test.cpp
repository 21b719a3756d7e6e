// The space partition's queries, unique ids and destroy list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/ground/groundgeometry.h"
#include "base/maths/bounds.h"
#include "base/maths/geometry.h"

#include "space_fixture.h"
#include "terrain/space/spacepartition.h"

using namespace engine;
using namespace engine::test;

namespace {

using Strings = std::vector<std::string>;

class QueryTest : public SpaceTest {
 protected:
  void SetUp() override {
    SpaceTest::SetUp();
    space->SetGeometry(32, 32, 2, 2);
  }
};

// ---------------------------------------------------------------------------
// Rectangles, circles, points

TEST_F(QueryTest, QueriesAppendOnceAndIgnoreCornerOrder) {
  TestGameObject* a = Add("a", 0, 0, 1.5f, 1.5f);  // four sectors
  Add("b", 4, 4);
  TestGameObject* hidden = Add("hidden", 1, 1);
  hidden->SetVisible(false);
  TPersistentObjectList list;
  list.Add(a);
  TestGroup other;
  list.Add(&other);
  space->GetObjectsInRect(&list, 5, 5, -1, -1);
  EXPECT_EQ(Names(list), (Strings{"a", "?", "b"}));
  TPersistentObjectList forward, reversed;
  space->GetObjectsInRect(&forward, -1, -1, 5, 5);
  space->GetObjectsInRect(&reversed, -1, 5, 5, -1);
  EXPECT_EQ(Names(forward), Names(reversed));
  EXPECT_EQ(Names(forward), (Strings{"b", "a"}));
  space->GetObjectsInRect(nullptr, -1, -1, 5, 5);  // nothing to fill
}

// The queries that skip hidden objects learn of a change of visibility
// however it comes: the object's setter before or after it joins the
// partition, or an assignment from another object.
TEST_F(QueryTest, HiddenObjectsLeaveTheQueriesWhicheverWayTheyHide) {
  enum Way { kSetterAfter, kSetterBefore, kAssign };
  for (Way way : {kSetterAfter, kSetterBefore, kAssign}) {
    SCOPED_TRACE(int(way));
    space = std::make_unique<TXSpacePartition>();
    space->SetGeometry(32, 32, 2, 2);
    Add("before", 0.5f, 0.5f);
    TestGameObject* x = nullptr;
    TestGameObject shown(nullptr), hidden(nullptr);
    hidden.SetVisible(false);
    if (way == kSetterBefore) {
      x = new TestGameObject(nullptr);
      x->Name = "x";
      x->SetPosition({0, 0, 0, 1});
      x->SetVisible(false);
      space->AppendChild(x);
    } else {
      x = Add("x", 0, 0);
    }
    Add("after", -0.5f, -0.5f);
    auto hide = [&](bool value) {
      if (way == kAssign) {
        x->Assign(value ? &hidden : &shown);
        x->SetPosition({0, 0, 0, 1});
      } else {
        x->SetVisible(!value);
      }
    };
    if (way != kSetterBefore) hide(true);
    TXRadiusFilter visibleOnly, any;
    visibleOnly.JustVisible = true;
    auto all = [&] {
      std::vector<Strings> got;
      TPersistentObjectList list;
      space->GetObjectsInRect(&list, -2, -2, 2, 2);
      got.push_back(Names(list));
      list.Clear();
      space->GetObjectsInRadius(&list, 0, 0, 2);
      got.push_back(Names(list));
      list.Clear();
      space->GetObjectsInRectEx(&list, false, -2, -2, 2, 2, true, nullptr);
      got.push_back(Names(list));
      list.Clear();
      space->GetObjectsInRadiusEx(&list, false, 0, 0, 2, true, nullptr);
      got.push_back(Names(list));
      list.Clear();
      space->GetObjectsInRadiusFiltered(&list, 0, 0, 2, visibleOnly);
      got.push_back(Names(list));
      list.Clear();
      space->GetObjectsInRadiusFiltered(&list, 0, 0, 2, any);
      got.push_back(Names(list));
      return got;
    };
    const Strings without{"after", "before"}, with{"after", "x", "before"};
    EXPECT_EQ(all(), (std::vector<Strings>{without, without, without, without, without, with}));
    hide(false);
    EXPECT_EQ(all(), (std::vector<Strings>(6, with)));
  }
}

TEST_F(QueryTest, CircleAgainstFootprint) {
  Add("a", 0, 0, 1, 1);  // footprint -1..1 on both axes
  struct Case {
    float x, y, r;
    bool hit;
  };
  for (const Case& c : {
           Case{2, 2, std::sqrt(2.0f), false},  // touches only the corner
           Case{1.5f, 0, 0.5f, false},          // touches the edge from outside
           Case{1.5f, 0, 0.51f, true},          // crosses the edge
           Case{0.9f, 0, 0.1f, true},           // inside, touching the edge
           Case{0, 0, 0, true},                 // a point inside
           Case{1, 1, 0, false},                // a point on the corner
       }) {
    TPersistentObjectList list;
    space->GetObjectsInRadius(&list, c.x, c.y, c.r);
    EXPECT_EQ(list.Count(), c.hit ? 1 : 0) << c.x << ", " << c.y << " r " << c.r;
  }
  TPersistentObjectList at;
  space->GetObjectsAtPoint(&at, 1, -1);  // the footprint's edges count
  space->GetObjectsAtPoint(&at, 1.01f, 0);
  EXPECT_EQ(at.Count(), 1);
}

TEST_F(QueryTest, TheFootprintTakesTheBoxHeightAsItsDepth) {
  TestGameObject* a = Add("a", 0, 0);
  TXSpaceChild& w = W(a);
  w.SetCustomBoundingBox({-0.5f, -3, -0.5f}, {0.5f, 3, 0.5f});
  w.SetCustAABBforSP(true);
  EXPECT_EQ(w.IndexRect(), (TXSectorRect{7, 7, 8, 8}));  // sectored by the box's depth
  TPersistentObjectList list;
  space->GetObjectsInRadius(&list, 0, 1.5f, 0.05f);  // beyond the box's depth, within its height
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(QueryTest, SectorFilterAndRadiusFilters) {
  TestPlayer red, blue, green;
  red.enemies = {&blue};
  red.friends = {&green};
  TestGameObject* r = Add("r", 0, 0);
  r->player = &red;
  TestGameObject* b = Add("b", 1, 0);
  b->player = &blue;
  b->hasRace = true;
  b->raceTag = 7;
  TestGameObject* g = Add("g", 0, 1);
  g->player = &green;
  g->SetVisible(false);
  TestGameObject* n = Add("n", 1, 1);
  Add<TestDecal>("decal", 0.5f, 0.5f);
  W(b).SetCollisionDetection(true);

  auto filtered = [&](TXRadiusFilter f) {
    TPersistentObjectList list;
    space->GetObjectsInRadiusFiltered(&list, 0.5f, 0.5f, 3, f);
    return Names(list);
  };
  // No race tag and no source player: every game object, hidden ones too.
  EXPECT_EQ(filtered({}), (Strings{"n", "g", "b", "r"}));
  TXRadiusFilter f;
  f.JustVisible = true;
  EXPECT_EQ(filtered(f), (Strings{"n", "b", "r"}));
  f = {};
  f.JustPlayer = &blue;
  EXPECT_EQ(filtered(f), (Strings{"b"}));
  f = {};
  f.JustRaceTag = 7;
  EXPECT_EQ(filtered(f), (Strings{"b"}));
  f.JustRaceTag = 8;
  EXPECT_EQ(filtered(f), Strings{});
  f = {};
  f.JustCollision = true;
  EXPECT_EQ(filtered(f), (Strings{"b"}));
  f = {};
  f.JustSrcPlayer = &red;
  f.JustEnemy = true;
  EXPECT_EQ(filtered(f), (Strings{"b"}));
  f.JustEnemy = false;
  f.JustFriend = true;
  EXPECT_EQ(filtered(f), (Strings{"g"}));
  f.JustFriend = false;
  f.JustNeutral = true;
  EXPECT_EQ(filtered(f), (Strings{"n", "r"}));
  f.JustNeutral = false;
  f.JustNotEnemy = f.JustNotFriend = true;
  EXPECT_EQ(filtered(f), (Strings{"n", "r"}));
  f = {};
  f.JustEnemy = true;  // without a source player relations are ignored
  EXPECT_EQ(filtered(f).size(), 4u);

  TPersistentObjectList list;
  space->GetObjectsInRadiusEx(&list, false, 0.5f, 0.5f, 3, false, &blue);  // the player needs onlyGameObjects
  EXPECT_EQ(Names(list), (Strings{"decal", "n", "b", "r"}));
  list.Clear();
  space->GetObjectsInRectEx(&list, false, -3, -3, 3, 3, true, &red);
  EXPECT_EQ(Names(list), (Strings{"r"}));
  list.Clear();
  space->GetObjectsInRectEx(&list, true, -3, -3, 3, 3, false, nullptr);
  EXPECT_EQ(Names(list), (Strings{"b"}));
  (void)n;
}

TEST_F(QueryTest, GroupsAndFirstMatches) {
  TestPlayer red, blue;
  TestGroup g1, g2, g3;
  auto unit = [&](const char* name, float x, float z, TestGroup* group, TestPlayer* player) {
    TestGameObject* o = Add(name, x, z);
    o->group = group;
    o->player = player;
    o->baseName = name;
    return o;
  };
  unit("a1", 0.5f, 0.5f, &g1, &red);
  unit("a2", 1.5f, 0.5f, &g1, &red);
  unit("b1", 5, 5, &g2, &blue);
  unit("c1", 3, -3, &g3, &red)->SetVisible(false);
  TestDecal* decal = Add<TestDecal>("decal", -5, -5);
  decal->material = "Road";

  TPersistentObjectList groups;
  space->GetGroupsInRect(&groups, nullptr, -10, -10, 10, 10);
  EXPECT_EQ(groups.Count(), 2);
  groups.Clear();
  space->GetGroupsInRect(&groups, &blue, -10, -10, 10, 10);
  ASSERT_EQ(groups.Count(), 1);
  EXPECT_EQ(groups[0], &g2);
  // A quad wholly around the first sector, and one that only grazes b1.
  groups.Clear();
  space->GetGroupsInQuad({TVec3f{-0.1f, 0, -0.1f}, {2.1f, 0, -0.1f}, {2.1f, 0, 2.1f}, {-0.1f, 0, 2.1f}}, &groups,
                         nullptr);
  EXPECT_EQ(groups.Count(), 1);
  space->GetGroupsInQuad({TVec3f{5.4f, 0, 5.4f}, {7, 0, 5.4f}, {7, 0, 7}, {5.4f, 0, 7}}, &groups, nullptr);
  space->GetGroupsInQuad({TVec3f{5.6f, 0, 5.6f}, {7, 0, 5.6f}, {7, 0, 7}, {5.6f, 0, 7}}, &groups, &red);
  ASSERT_EQ(groups.Count(), 2);
  EXPECT_EQ(groups[1], &g2);

  EXPECT_TRUE(space->IsGameObjectInCircle(nullptr, "", 5, 5, 0.1f));
  EXPECT_TRUE(space->IsGameObjectInCircle(&blue, "B1", 5, 5, 0.1f));
  EXPECT_FALSE(space->IsGameObjectInCircle(&red, "", 5, 5, 0.1f));
  EXPECT_FALSE(space->IsGameObjectInCircle(nullptr, "", 3, -3, 0.1f));  // hidden
  EXPECT_TRUE(space->IsDecalInCircle("road", -5, -5, 0.1f));
  EXPECT_FALSE(space->IsDecalInCircle("grass", -5, -5, 0.1f));
  EXPECT_FALSE(space->IsDecalInCircle("", 5, 5, 0.1f));
}

TEST_F(QueryTest, KeepObjectsAtPointWorksOnWrappers) {
  TestGameObject* a = Add("a", 0.5f, 0.5f);
  TestGameObject* b = Add("b", 1.5f, 0.5f);
  TestGameObject* hidden = Add("hidden", 1.9f, 1.9f);
  hidden->SetVisible(false);
  W(b).SetCameraCollider(true);
  TPersistentObjectList list;
  space->KeepObjectsAtPoint(&list, 1.05f, 0.5f, 0);
  ASSERT_EQ(list.Count(), 2);  // b holds the point; the hidden one stays
  EXPECT_EQ(list[0], &W(b));
  EXPECT_TRUE(static_cast<TXSpaceChild*>(list[0])->CameraCollider());
  list.Clear();
  space->KeepObjectsAtPoint(&list, 1.05f, 0.5f, 0.1f);  // the margin widens a's box
  EXPECT_EQ(list.Count(), 3);
  (void)a;
}

TEST_F(QueryTest, SortByDistanceIsStable) {
  // Distances 1, 2, 2, 3, 0: an exchange sort of i against every j < i would
  // put the second 2 before the first.
  TestGameObject* d1 = Add("1", 1, 0);
  TestGameObject* d2a = Add("2a", 2, 0);
  TestGameObject* d2b = Add("2b", 0, 2);
  TestGameObject* d3 = Add("3", 3, 0);
  TestGameObject* d0 = Add("0", 0, 0);
  TPersistentObjectList list;
  for (TKRTBaseSceneObject* o : {d1, d2a, d2b, d3, d0}) list.Add(o);
  TXSpacePartition::SortByDistance(&list, {0, 0, 0});
  EXPECT_EQ(Names(list), (Strings{"0", "1", "2a", "2b", "3"}));
  TPersistentObjectList one;
  one.Add(d3);
  TXSpacePartition::SortByDistance(&one, {0, 0, 0});
  TXSpacePartition::SortByDistance(nullptr, {0, 0, 0});
  EXPECT_EQ(one[0], d3);
}

// ---------------------------------------------------------------------------
// Random boxes against the queries' definitions

// The footprint as the queries define it, worked out from the object as it
// is now: the sector box with height and depth exchanged, about the
// object's absolute position, on the x and z axes.
TVector4f FootprintNow(TKRTBaseSceneObject* object) {
  TXSpaceChild& w = *TXSpaceChild::Of(object);
  TAxisBox box;
  w.GetSectorBox(box);
  const TVec3f p = object->AbsolutePosition().xyz();
  const float x1 = box.min.x + p.x, x2 = box.max.x + p.x, z1 = box.min.y + p.z, z2 = box.max.y + p.z;
  return {std::min(x1, x2), std::min(z1, z2), std::max(x1, x2), std::max(z1, z2)};
}

TEST_F(QueryTest, QueriesAnswerAsTheirDefinitionOnRandomBoxes) {
  space->SetGeometry(48, 48, 2, 2);
  std::mt19937 random(84);
  std::uniform_real_distribution<float> where(-20, 20), size(0.1f, 2.5f), unit(0, 1);
  std::vector<TestGameObject*> objects;
  for (int i = 0; i < 400; ++i) {
    const float h = size(random);
    TestGameObject* o = Add("o" + std::to_string(i), where(random), where(random), h, size(random));
    if (unit(random) < 0.1f) o->SetVisible(false);
    if (unit(random) < 0.1f) {  // a custom box for the sectors, no deeper than wide
      TXSpaceChild& w = W(o);
      w.SetCustomBoundingBox({-1, -0.5f, -1.5f}, {0.5f, 1, 1.5f});
      w.SetCustAABBforSP(true);
    }
    if (unit(random) < 0.2f) W(o).SetCollisionDetection(true);
    objects.push_back(o);
  }
  // A child under an object: the parent's box grows with it, unannounced.
  auto* child = new TKRTBaseSceneObject(nullptr);
  objects[7]->AppendChild(child);

  enum Kind { kRect, kRectEx, kRadius, kRadiusEx, kPoint };
  struct Query {
    Kind kind;
    float x, y, a, b;  // corners, or centre and radius
  };
  std::vector<Query> queries;
  for (int i = 0; i < 60; ++i) {
    const Kind kind = Kind(i % 5);
    queries.push_back({kind, where(random) * 1.3f, where(random) * 1.3f, where(random) * 1.3f, size(random) * 4});
  }
  auto run = [&](const Query& q, TPersistentObjectList& list) {
    switch (q.kind) {
      case kRect:
        return space->GetObjectsInRect(&list, q.x, q.y, q.a, q.b * 4 - 10);
      case kRectEx:
        return space->GetObjectsInRectEx(&list, false, q.x, q.y, q.a, q.b * 4 - 10, false, nullptr);
      case kRadius:
        return space->GetObjectsInRadius(&list, q.x, q.y, q.b);
      case kRadiusEx:
        return space->GetObjectsInRadiusEx(&list, true, q.x, q.y, q.b, false, nullptr);
      case kPoint:
        return space->GetObjectsAtPoint(&list, q.x, q.y);
    }
  };
  // The definition: the wrappers of the range's sectors (rows, then
  // columns, ascending; each sector in list order) examined from the last
  // met to the first, each object added once.
  auto expected = [&](const Query& q) {
    float x1 = q.x, y1 = q.y, x2 = q.a, y2 = q.b * 4 - 10;
    if (q.kind == kRadius || q.kind == kRadiusEx) x1 = q.x - q.b, y1 = q.y - q.b, x2 = q.x + q.b, y2 = q.y + q.b;
    if (q.kind == kPoint) x2 = x1, y2 = y1;
    const TVector4f rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    std::vector<TXSpaceChild*> met;
    for (int32_t row = space->SectorIndexY(rect.y); row <= space->SectorIndexY(rect.w); ++row)
      for (int32_t column = space->SectorIndexX(rect.x); column <= space->SectorIndexX(rect.z); ++column) {
        TXSpaceSector& sector = *space->GetSector(column, row);
        if ((q.kind == kRect || q.kind == kRectEx) && !RectFOverlaps(sector.GetBounds(), rect)) continue;
        for (int32_t i = 0; i < sector.Count(); ++i) met.push_back(sector.Child(i));
      }
    Strings names;
    for (auto it = met.rbegin(); it != met.rend(); ++it) {
      TKRTBaseSceneObject* o = (*it)->Child();
      const TVector4f f = FootprintNow(o);
      bool hit = o->Visible();
      if (q.kind == kRadiusEx) hit = hit && (*it)->CollisionDetection();
      if (q.kind == kRect || q.kind == kRectEx) hit = hit && RectFOverlaps(f, rect);
      if (q.kind == kRadius || q.kind == kRadiusEx) hit = hit && RectFCircleOverlap(f, q.b, q.x, q.y);
      if (q.kind == kPoint) hit = hit && PointInRectF(f, q.x, q.y);
      if (hit && std::find(names.begin(), names.end(), o->Name) == names.end()) names.push_back(o->Name);
    }
    return names;
  };
  auto check = [&](const char* when) {
    size_t found = 0;
    for (const Query& q : queries) {
      TPersistentObjectList list;
      run(q, list);
      const Strings want = expected(q);
      EXPECT_EQ(Names(list), want) << when << ": query " << int(q.kind) << " at " << q.x << ", " << q.y;
      found += want.size();
    }
    EXPECT_GT(found, 200u) << when;  // the table finds something
  };
  check("placed");
  // Moves within and across sectors, a custom box changed without
  // re-sectoring, hidden and shown objects, the child moved.
  for (size_t i = 0; i < objects.size(); i += 3) MoveTo(objects[i], where(random), where(random));
  for (size_t i = 1; i < objects.size(); i += 5) objects[i]->SetVisible(!objects[i]->Visible());
  for (TestGameObject* o : objects)
    if (W(o).CustAABBforSP()) W(o).SetCustomBoundingBox({-0.2f, -0.1f, -0.2f}, {0.2f, 0.3f, 2});
  child->SetPosition({1.5f, 0, 2, 1});
  check("changed");

  // Rays across the map: every visible playable object whose box the ray
  // crosses, less those the thinning drops near the start.
  for (TestGameObject* o : objects) W(o).SetCustAABBforSP(false);
  W(objects[7]).UpdateSectors();  // its sectors cover its child where it went
  size_t hits = 0;
  for (int i = 0; i < 40; ++i) {
    const float a = where(random), b = where(random), y = unit(random) * 0.2f;
    TVec3f from{-23.5f, y, a}, to{23.5f, y, b};
    if (i % 2) from = {a, y, 23.5f}, to = {b, y, -23.5f};
    TPersistentObjectList list;
    space->GetObjectsOnMouseRay(&list, from, to);
    Strings got = Names(list), want;
    const TVector4f start{from.x, from.y, from.z, 1}, through{to.x, to.y, to.z, 1};
    for (TestGameObject* o : objects) {
      if (!o->Visible()) continue;
      TAxisBox box;
      o->GetBoundingBoxUnscaled(box);
      TAxisBoxCornersHmg corners;
      AxisBoxToCornersHmg(box, corners);
      for (TVector4f& corner : corners) corner = Vec4fTransform(corner, o->GetAbsoluteMatrix());
      if (!RayIntersectsCornerBox(corners, start, through)) continue;
      const TVec3f c = ClosestPointOnSegment(o->AbsolutePosition().xyz(), from, to);
      const float along = Vec3fDistance(from, c);
      float r = o->GetBoundingRadius();
      if (along < 10) r = r * along / 10;
      if (Vec3fDistance(o->AbsolutePosition().xyz(), c) <= r) want.push_back(o->Name);
    }
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "ray " << i;
    hits += want.size();
  }
  EXPECT_GT(hits, 40u);
}

// Objects that walk a little each frame keep some sectors and enter
// others, so that each sector's list holds them in the order they came,
// not the order they were placed: the rectangle and circle queries still
// give the walk's order, across the 8 x 8 sector blocks of a larger map,
// for objects reaching over several blocks too, and when the count of
// updates that orders a sector's entries starts again every few updates.
TEST_F(QueryTest, WalkersStayInTheWalkOrder) {
  struct Case {
    const char* what;
    float largest;           // half size of the largest walker
    uint32_t entrySeqLimit;  // 0: the default
  };
  for (const Case& c :
       {Case{"walkers", 1.6f, 0}, Case{"walkers over blocks", 7, 0}, Case{"walkers, the count restarting", 1.6f, 5}}) {
    SCOPED_TRACE(c.what);
    space->FreeChildren();
    space->SetGeometry(40, 40, 1, 1);
    if (c.entrySeqLimit) space->SetEntrySeqLimit(c.entrySeqLimit);
    std::mt19937 random(2084);
    std::uniform_real_distribution<float> where(-18, 18), size(0.2f, c.largest), step(-0.45f, 0.45f);
    std::vector<TestGameObject*> objects;
    for (int i = 0; i < 240; ++i) {
      const float h = size(random);
      objects.push_back(Add("w" + std::to_string(i), where(random), where(random), h, h));
    }
    size_t found = 0;
    for (int frame = 0; frame < 12; ++frame) {
      for (TestGameObject* o : objects) {
        const TVec3f p = o->AbsolutePosition().xyz();
        MoveTo(o, std::clamp(p.x + step(random), -19.0f, 19.0f), std::clamp(p.z + step(random), -19.0f, 19.0f));
      }
      for (int q = 0; q < 10; ++q) {
        const float x = where(random), y = where(random), r = size(random) * 5;
        const TVector4f rect{x - r, y - r, x + r, y + r};
        // The definition, walked backwards: rows, then columns, descending,
        // each sector's list from its end, each object examined once.
        Strings inRect, inCircle;
        std::vector<TKRTBaseSceneObject*> met;
        for (int32_t row = space->SectorIndexY(rect.w); row >= space->SectorIndexY(rect.y); --row)
          for (int32_t column = space->SectorIndexX(rect.z); column >= space->SectorIndexX(rect.x); --column) {
            const TXSpaceSector& sector = *space->GetSector(column, row);
            for (int32_t i = sector.Count() - 1; i >= 0; --i) {
              TKRTBaseSceneObject* o = sector.Child(i)->Child();
              if (std::find(met.begin(), met.end(), o) != met.end()) continue;
              met.push_back(o);
              const TVector4f f = FootprintNow(o);
              if (RectFOverlaps(f, rect)) inRect.push_back(o->Name);
              if (RectFCircleOverlap(f, r, x, y)) inCircle.push_back(o->Name);
            }
          }
        TPersistentObjectList list;
        space->GetObjectsInRect(&list, rect.x, rect.y, rect.z, rect.w);
        EXPECT_EQ(Names(list), inRect) << "frame " << frame << " rect at " << x << ", " << y;
        list.Clear();
        space->GetObjectsInRadius(&list, x, y, r);
        EXPECT_EQ(Names(list), inCircle) << "frame " << frame << " circle at " << x << ", " << y;
        found += inRect.size();
      }
    }
    EXPECT_GT(found, 1000u);  // the queries find crowds, not single objects
  }
}

// ---------------------------------------------------------------------------
// Rays and segments

TEST_F(QueryTest, MouseRayPicksAndThinsOut) {
  TestGroup army;
  // Near the ray's start a hit must lie close to the ray: the boxes, 1 to 5
  // units from the start, are crossed 1.8 from their centres.
  std::vector<TestGameObject*> boxes;
  for (float x : {-9.0f, -8.0f, -7.0f}) {
    boxes.push_back(Add("g" + std::to_string(int(x)), x, 0, 0.4f, 2));
    boxes.back()->group = &army;
  }
  Add("lone", -5, 0, 0.4f, 2);
  TestGameObject* sphere = Add("sphere", 10, 1.8f);
  sphere->pickMode = TXCollisionBoundingMode::cbmSphere;
  Add("unplayable", 12, 1.8f)->playable = false;
  Add("hidden", 14, 1.8f)->SetVisible(false);
  auto pick = [&](const TVec3f& from, const TVec3f& to) {
    TPersistentObjectList list;
    space->GetObjectsOnMouseRay(&list, from, to);
    Strings names = Names(list);
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(pick({-10, 0, 1.8f}, {20, 0, 1.8f}), (Strings{"g-7", "g-8", "g-9", "sphere"}));
  // Without two more of its group a far hit goes.
  boxes[0]->group = nullptr;
  EXPECT_EQ(pick({-10, 0, 1.8f}, {20, 0, 1.8f}), (Strings{"sphere"}));
  EXPECT_EQ(pick({0, 1, 0}, {0, 1, 0}), Strings{});
  // Straight down: the walk ends at the segment's end.
  EXPECT_EQ(pick({10, 50, 1.8f}, {10, -50, 1.8f}), (Strings{"sphere"}));
}

// A segment finds the visible game objects whose box (children included)
// it crosses, in three dimensions: not those whose bounding sphere alone it
// passes, nor those it passes over.
TEST_F(QueryTest, SegmentFindsTheBoxesItCrosses) {
  TestGameObject* a = Add("a", 0, 0);  // box -0.5..0.5 on every axis
  Add("b", 4, 3);
  Add("long", -8, 6, 3, 0.25f);  // -11..-5 across, 5.75..6.25 deep
  Add("hidden", 8, -6)->SetVisible(false);
  const struct {
    TVec3f from, to;
    Strings found;
  } cases[] = {
      {{-5, 0, 0.4f}, {5, 0, 0.4f}, {"a"}},
      {{-5, 0, 0.8f}, {5, 0, 0.8f}, {}},            // within a's sphere, outside its box
      {{-5, 0, 0.5f}, {5, 0, 0.5f}, {"a"}},         // along a face
      {{-5, 0.6f, 0}, {5, 0.6f, 0}, {}},            // over it
      {{-5, 2, 0}, {5, -2, 0}, {"a"}},              // down through it
      {{4, 10, 3}, {4, -10, 3}, {"b"}},             // straight down: one sector
      {{-5.2f, 0, -10}, {-5.2f, 0, 10}, {"long"}},  // the far end of a long box
      {{-30, 0, 6}, {-6, 0, 6}, {"long"}},          // from off the map
      {{8, 0, -10}, {8, 0, 10}, {}},                // hidden
  };
  for (const auto& c : cases) {
    TPersistentObjectList list;
    space->GetObjectsOnSegment(&list, c.from, c.to);
    std::vector<std::string> names = Names(list);
    EXPECT_EQ(names, c.found) << c.from.x << "," << c.from.y << "," << c.from.z;
  }
  // A child off to one side widens the box the segment may cross.
  TPersistentObjectList list;
  space->GetObjectsOnSegment(&list, {-5, 0, 2}, {5, 0, 2});
  EXPECT_EQ(list.Count(), 0);
  auto* child = new TestGameObject(nullptr);
  child->SetPosition({0, 0, 2, 1});
  a->AppendChild(child);
  space->GetObjectsOnSegment(&list, {-5, 0, 2}, {5, 0, 2});
  EXPECT_EQ(Names(list), (Strings{"a"}));
}

// On a crowd of boxes of many sizes, every segment finds exactly the
// objects whose box it crosses, as a test of every box finds them.
TEST_F(QueryTest, SegmentFindsEveryBoxItCrosses) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> where(-15, 15), size(0.25f, 1.5f), height(-2, 3), off(-20, 20);
  std::vector<TestGameObject*> objects;
  for (int i = 0; i < 300; ++i)
    objects.push_back(Add(std::to_string(i), where(random), where(random), size(random), size(random)));
  auto crosses = [](TestGameObject* o, const TVec3f& from, const TVec3f& to) {
    TAxisBox box;
    o->GetBoundingBox(box);
    AxisBoxOffsetAffine(box, o->AbsolutePosition().xyz());
    // Sampled finely enough for boxes at least half a unit wide.
    for (int k = 0; k <= 4000; ++k) {
      const float t = float(k) / 4000;
      const TVec3f p{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t};
      if (p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
          p.z <= box.max.z)
        return true;
    }
    return false;
  };
  int total = 0;
  for (int s = 0; s < 60; ++s) {
    const TVec3f from{off(random), height(random), off(random)}, to{off(random), height(random), off(random)};
    TPersistentObjectList list;
    space->GetObjectsOnSegment(&list, from, to);
    Strings found = Names(list), expected;
    for (TestGameObject* o : objects)
      if (crosses(o, from, to)) expected.push_back(o->Name);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << s;
    total += int(expected.size());
  }
  EXPECT_GT(total, 100);  // the segments do cross boxes
}

// ---------------------------------------------------------------------------
// Unique ids

TEST_F(QueryTest, IdsAreHandedOutAndReused) {
  TestGameObject* o1 = Add("1", 0, 0);
  TestGameObject* o2 = Add("2", 0, 0);
  TestGameObject* o3 = Add("3", 0, 0);
  EXPECT_EQ(space->GetOrAssignUniqueId(o1), 1);
  EXPECT_EQ(space->GetOrAssignUniqueId(o2), 2);
  EXPECT_EQ(space->GetOrAssignUniqueId(o3), 3);
  EXPECT_EQ(space->GetOrAssignUniqueId(o2), 2);
  EXPECT_EQ(space->UniqueGOList()[0], nullptr);
  space->DetachChild(o2, false);
  EXPECT_EQ(o2->UniqueId, 0);
  EXPECT_EQ(space->GetObjectByUniqueId(2), nullptr);
  TestGameObject* o4 = Add("4", 0, 0);
  EXPECT_EQ(space->GetOrAssignUniqueId(o4), 4);  // UniqNullIndex is 0
  space->UniqNullIndex = 2;
  TestGameObject* o5 = Add("5", 0, 0);
  EXPECT_EQ(space->GetOrAssignUniqueId(o5), 2);
  EXPECT_EQ(space->UniqNullIndex, 0);
  EXPECT_EQ(space->GetObjectByUniqueId(2), o5);
  EXPECT_EQ(space->FindUniqueIdOf(o4), 4);
  EXPECT_EQ(space->FindUniqueIdOf(o2), -1);
  for (int32_t id : {0, -1, 5, 1 << 30}) EXPECT_EQ(space->GetObjectByUniqueId(id), nullptr) << id;
  // Objects that are no world objects, or no game objects, get none.
  o3->world = false;
  TestGameObject* o6 = Add("6", 0, 0);
  o6->world = false;
  EXPECT_EQ(space->GetOrAssignUniqueId(o6), 0);
  EXPECT_EQ(space->GetOrAssignUniqueId(Add<TestDecal>("decal", 0, 0)), 0);
  delete o2;
  // An object freed with delete leaves its slot free too.
  delete o5;
  EXPECT_EQ(space->GetObjectByUniqueId(2), nullptr);
  space->SetUniqueId(o1, 9);
  delete o1;
  EXPECT_EQ(space->GetObjectByUniqueId(9), nullptr);
  EXPECT_EQ(space->FindUniqueIdOf(o1), -1);
}

TEST_F(QueryTest, SetUniqueIdGrowsStaleIdsAreReplacedAndHighIdsRefused) {
  TestGameObject* a = Add("a", 0, 0);
  TestGameObject* b = Add("b", 0, 0);
  space->SetUniqueId(a, 40000);
  EXPECT_EQ(space->UniqueGOList().Count(), 40001);
  EXPECT_EQ(space->GetObjectByUniqueId(40000), a);
  // b takes a's id: a keeps a stale value, which is replaced on its next use.
  space->SetUniqueId(b, 40000);
  EXPECT_EQ(a->UniqueId, 40000);
  EXPECT_EQ(space->GetOrAssignUniqueId(a), 40001);
  // Detaching the former holder leaves the new holder registered.
  a->UniqueId = 40000;
  space->DetachChild(a, false);
  EXPECT_EQ(space->GetObjectByUniqueId(40000), b);
  delete a;
  // Ids from saved games and the network are bounded.
  space->SetUniqueId(b, TXSpacePartition::MaxUniqueId + 1);
  EXPECT_EQ(b->UniqueId, 0);
  EXPECT_EQ(space->GetObjectByUniqueId(40000), nullptr);
  EXPECT_EQ(space->UniqueGOList().Count(), 40002);
  space->SetUniqueId(b, 3);
  space->SetUniqueId(b, 0);
  EXPECT_EQ(b->UniqueId, 0);
  EXPECT_EQ(space->GetObjectByUniqueId(3), nullptr);
  space->SetUniqueId(b, 5);
  space->ClearUniqueIds();
  EXPECT_EQ(b->UniqueId, 0);
  EXPECT_EQ(space->UniqueGOList().Count(), 1);
}

// ---------------------------------------------------------------------------
// The destroy list and the progress step

TEST_F(QueryTest, TheDestroyListFreesOnceAtTheEndOfTheNextStep) {
  TestGameObject* a = Add("a", 0, 0);
  TestGameObject* b = Add("b", 0, 0);
  TestGameObject* c = Add("c", 0, 0);
  // The last render saw their sectors: the step progresses them.
  space->VisibleSectorRect = W(a).IndexRect();
  for (int32_t i = 0; i < W(a).SectorCount(); ++i) W(a).Sector(i)->Visible = true;
  int progressed = 0;
  a->OnProgress = [&](TObject*, double, double) {
    ++progressed;
    EXPECT_EQ(TestGameObject::freed, 0);  // not before the step's end
    EXPECT_TRUE(space->InProgress());
  };
  space->AddToDestroyList(a);
  space->AddToDestroyList(a);
  space->AddToDestroyList(b);
  EXPECT_EQ(space->DestroyList().Count(), 2);
  // b leaves the partition meanwhile: it is the caller's again.
  space->DetachChild(b, false);
  space->ProgressFrame({0.1, 0.1});
  EXPECT_EQ(progressed, 1);
  EXPECT_EQ(TestGameObject::freed, 1);
  EXPECT_EQ(space->DestroyList().Count(), 0);
  EXPECT_FALSE(space->InProgress());
  delete b;
  // An object freed by its owner leaves the list.
  auto* inner = new TestGameObject(nullptr);
  c->AppendChild(inner);
  space->AddToDestroyList(inner);
  space->AddToDestroyList(c);
  space->FreeChildren();
  EXPECT_EQ(space->DestroyList().Count(), 0);
  space->ProgressFrame({0.1, 0.2});
  EXPECT_EQ(TestGameObject::freed, 4);
}

TEST_F(QueryTest, ProgressModesAndAnEmptyGrid) {
  TestGameObject* a = Add("a", 0, 0);
  int progressed = 0;
  a->OnProgress = [&](TObject*, double, double) { ++progressed; };
  space->ProgressMode = TXSpacePartitionProgressMode::sppmNone;
  space->AddToDestroyList(Add("doomed", 1, 1));
  space->ProgressFrame({0.1, 0.1});
  EXPECT_EQ(progressed, 0);
  EXPECT_EQ(TestGameObject::freed, 1);  // the destroy list still runs
  space->RenderMode = TXSpacePartitionRenderMode::sprmNoVisibilityCulling;
  space->ProgressFrame({0.1, 0.2});
  EXPECT_EQ(progressed, 1);
  // Without sectors nothing happens at all.
  space->SetGeometry(1, 1, 2, 2);
  space->AddToDestroyList(a);
  space->ProgressFrame({0.1, 0.3});
  EXPECT_EQ(progressed, 1);
  EXPECT_EQ(space->DestroyList().Count(), 1);
}

// Under the culled progress an object's step may move it (or another) out
// of the sector being walked, or into one walked later: each visible object
// steps once, the rest stand still.
TEST_F(QueryTest, ObjectsMovingDuringTheCulledStepStepOnce) {
  TestGameObject* pushed = Add("pushed", 1.2f, 1);
  TestGameObject* runner = Add("runner", 1, 1);  // walked first: the last in the sector
  TestGameObject* far = Add("far", 3, 3);
  space->VisibleSectorRect = {8, 8, 12, 12};
  for (int32_t column = 8; column <= 12; ++column)
    for (int32_t row = 8; row <= 12; ++row) space->GetSector(column, row)->Visible = column < 12;
  std::map<std::string, int> steps;
  for (TestGameObject* o : {runner, pushed, far})
    o->OnProgress = [&steps, o](TObject*, double, double) { ++steps[o->Name]; };
  // The runner moves on into a visible sector walked later and pushes its
  // neighbour into a sector the last pass did not see.
  runner->OnProgress = [&](TObject*, double, double) {
    ++steps["runner"];
    MoveTo(runner, 5, 5);
    MoveTo(pushed, 9, 9);
  };
  space->ProgressFrame({0.1, 0.1});
  EXPECT_EQ(steps, (std::map<std::string, int>{{"far", 1}, {"runner", 1}}));
  for (TestGameObject* o : {runner, pushed, far}) o->OnProgress = nullptr;
  ExpectConsistent();
}

TEST_F(QueryTest, FreePlayerObjectsKeepsTheRest) {
  TestPlayer red;
  Add("a", 0, 0)->player = &red;
  Add("b", 0, 0);
  Add<TestDecal>("decal", 0, 0);
  Add("c", 0, 0)->player = &red;
  space->FreePlayerObjects();
  EXPECT_EQ(TestGameObject::freed, 2);
  EXPECT_EQ(space->GetChildCount(), 2);
  ExpectConsistent();
}

TEST_F(QueryTest, PrepareSpaceChildrenTakesTheTallestOnTheGrid) {
  Add("low", 0, 0)->SetScale({1, 2, 1, 0});
  Add("tall", 3, 3)->SetScale({1, 6, 1, 0});
  Add("off", 100, 0)->SetScale({1, 50, 1, 0});
  space->PrepareSpaceChildren();
  EXPECT_FLOAT_EQ(space->MaxSpaceChildHeight(), 3);
}

}  // namespace
