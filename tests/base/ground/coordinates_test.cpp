/*
 * Checks coordinates that tell their owner about changes, and the node collection built on them.
 * Owners that only count calls show whether a change arrived, how often and from which sender. The
 * tests follow a change from a setter to the owner, directly for coordinates and through the
 * collection for nodes, and show how BeginUpdate and EndUpdate merge several changes into one. The
 * rest covers the stored byte form, and the order, ownership and copying of nodes.
 */
#include "base/ground/coordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "base/files/persistent.h"
#include "base/maths/spline.h"

using namespace engine;

namespace {

class CountingOwner : public TKRTUpdateAbleComponent {
 public:
  void NotifyChange(TObject* sender) override {
    ++changes;
    last = sender;
  }
  int changes = 0;
  TObject* last = nullptr;
};

// Stands in for a scene object: handles its coordinates' changes itself.
class SceneLikeOwner : public TKRTUpdateAbleComponent, public TKRTCoordinatesOwner {
 public:
  // The two routes have separate counters, so a test can tell which one a change took.
  void AdjustToCoordinateChange(TKRTCoordinates* sender) override {
    ++adjusts;
    last = sender;
  }
  void NotifyChange(TObject*) override { ++changes; }
  int adjusts = 0, changes = 0;
  TKRTCoordinates* last = nullptr;
};

void ExpectVec(const TVector4f& got, const TVector4f& want, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " [" << i << "]";
}

}  // namespace

TEST(Coordinates, OperationsTable) {
  using K = TKRTCoordinatesKind;
  // One operation on coordinates that start as 1, 2, 3, 7. The odd w of 7 shows whether the
  // operation keeps, replaces or computes w.
  struct Case {
    const char* what;
    K style;
    std::function<void(TKRTCoordinates&)> op;
    TVector4f want;
    // True means exactly one notification, false none at all.
    bool notifies;
  } cases[] = {
      {"SetAsVector4 point",
       K::ckPoint,
       [](auto& c) {
         // The style decides w: the 5 passed in is dropped and a point gets 1.
         c.SetAsVector4({1, 2, 3, 5});
       },
       {1, 2, 3, 1},
       true},
      {"SetAsVector4 direction",
       K::ckDirection,
       [](auto& c) {
         c.SetAsVector4({1, 2, 3, 5});
       },
       {1, 2, 3, 0},
       true},
      {"SetAsVector4 free",
       K::ckFree,
       [](auto& c) {
         // Only the free style takes over the w it is given.
         c.SetAsVector4({1, 2, 3, 5});
       },
       {1, 2, 3, 5},
       true},
      {"SetAsAffine point",
       K::ckPoint,
       [](auto& c) {
         c.SetAsAffine({4, 5, 6});
       },
       {4, 5, 6, 1},
       true},
      {"SetAsAffine free",
       K::ckFree,
       [](auto& c) {
         // Three components bring no w, and the free style then stores 0 instead of keeping the
         // old 7.
         c.SetAsAffine({4, 5, 6});
       },
       {4, 5, 6, 0},
       true},
      {"AssignAffineSilently",
       K::ckPoint,
       [](auto& c) {
         // Silent means no notification; w still follows the style and goes from 7 to 1.
         c.AssignAffineSilently({4, 5, 6});
       },
       {4, 5, 6, 1},
       false},
      {"SetPoint", K::ckDirection, [](auto& c) { c.SetPoint(7, 8, 9); }, {7, 8, 9, 1}, true},
      {"SetVector", K::ckPoint, [](auto& c) { c.SetVector(7, 8, 9); }, {7, 8, 9, 0}, true},
      {"SetXYZWSilently", K::ckPoint, [](auto& c) { c.SetXYZWSilently(1, 1, 1, 9); }, {1, 1, 1, 9}, false},
      {"SetW", K::ckPoint, [](auto& c) { c.SetW(4); }, {1, 2, 3, 4}, true},
      {"Translate keeps w",
       K::ckFree,
       [](auto& c) {
         c.Translate({1, 1, 1, 100});
       },
       {2, 3, 4, 7},
       true},
      {"AddScaledVector",
       K::ckFree,
       [](auto& c) {
         // Here w takes part, unlike in Translate: 7 + 1 * 2 = 9.
         c.AddScaledVector({1, 0, 0, 1}, 2);
       },
       {3, 2, 3, 9},
       true},
      {"AddScaledAffine",
       K::ckFree,
       [](auto& c) {
         // The vector has no w, so 7 stays, while y becomes 2 - 1 * 2 = 0.
         c.AddScaledAffine({0, 1, 0}, -2);
       },
       {1, 0, 3, 7},
       true},
      {"Invert", K::ckFree, [](auto& c) { c.Invert(); }, {-1, -2, -3, -7}, true},
      {"Scale", K::ckFree, [](auto& c) { c.Scale(2); }, {2, 4, 6, 7}, true},
      {"Normalize",
       K::ckFree,
       [](auto& c) { c.Normalize(); },
       {1 / std::sqrt(14.f), 2 / std::sqrt(14.f), 3 / std::sqrt(14.f), 0},
       true},
      {"Rotate about z", K::ckFree, [](auto& c) { c.Rotate(ZAxis, float(M_PI / 2)); }, {2, -1, 3, 7}, true},
  };
  // In the later rows Invert negates w and Scale leaves it, while Normalize sets it to 0 and
  // divides by the root of 1 + 4 + 9. A quarter turn about z takes x, y to y, -x, so 1, 2 becomes
  // 2, -1.
  for (const auto& c : cases) {
    CountingOwner owner;
    // The silent cases expect a count of 0, so construction itself must not notify either.
    TKRTCoordinates coords(&owner, {1, 2, 3, 7}, c.style);
    c.op(coords);
    ExpectVec(coords.AsVector(), c.want, c.what);
    EXPECT_EQ(owner.changes, c.notifies ? 1 : 0) << c.what;
    if (c.notifies) {
      EXPECT_EQ(owner.last, &coords) << c.what;
    }
  }
}

TEST(Coordinates, QueriesAndStoredBytes) {
  TKRTCoordinates c(nullptr, {3, -4, 0, 1}, TKRTCoordinatesKind::ckPoint);
  // The length leaves out w: the root of 9 + 16 is 5, where counting w would give the root of 26.
  EXPECT_FLOAT_EQ(c.VectorLength(), 5);
  // The largest value counts with its sign, so 3 wins over -4.
  EXPECT_FLOAT_EQ(c.MaxXYZ(), 3);
  EXPECT_TRUE(c.EqualsXYZ({3, -4, 0, 99}));
  EXPECT_FALSE(c.EqualsXYZ({3, -4, -0.0f, 1}));  // bit patterns: -0 is not 0
  EXPECT_EQ(c.AsAddress()[1], -4);
  TVec3f v;
  c.CopyToAffine(v);
  EXPECT_EQ(v.y, -4);

  // Stored form: x, y, z, w as little-endian singles.
  TMemoryStream m;
  c.WriteCoordinates(m);
  ASSERT_EQ(m.Size(), TKRTCoordinates::kDataSize);
  const uint8_t want[] = {0, 0, 0x40, 0x40, 0, 0, 0x80, 0xC0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F};
  EXPECT_EQ(std::memcmp(m.Memory(), want, 16), 0);
  TKRTCoordinates d(nullptr);
  // Writing leaves the position at the end, so it is set back before reading.
  m.SetPosition(0);
  d.ReadCoordinates(m);
  ExpectVec(d.AsVector(), {3, -4, 0, 1}, "read back");
  // A short stream raises and leaves the values.
  m.SetSize(10);
  m.SetPosition(0);
  TKRTCoordinates e(nullptr, {9, 9, 9, 9});
  EXPECT_THROW(e.ReadCoordinates(m), EReadError);
  // Ten bytes hold x, y and half of z, so the read must not store x and y before it knows that all
  // four values are there.
  ExpectVec(e.AsVector(), {9, 9, 9, 9}, "after short read");

  // Inside an owner's own data: integer 0, True, the 16 bytes.
  TMemoryStream owned;
  {
    TBinaryWriter writer(owned);
    c.WriteData(writer);
  }
  // Three bytes for the integer and the flag, then the 16 of the coordinates.
  ASSERT_EQ(owned.Size(), 19);
  EXPECT_EQ(std::memcmp(owned.Memory(), "\x02\x00\x09", 3), 0);
  EXPECT_EQ(std::memcmp(owned.Memory() + 3, want, 16), 0);
  owned.SetPosition(0);
  {
    TBinaryReader reader(owned);
    TKRTCoordinates r(nullptr);
    r.ReadData(reader);
    ExpectVec(r.AsVector(), {3, -4, 0, 1}, "read data");
  }
  owned.Memory()[2] = 0x08;  // False: the values stay
  owned.SetPosition(0);
  {
    TBinaryReader reader(owned);
    // Starting values that differ from the stored ones show that nothing was taken over.
    TKRTCoordinates r(nullptr, {5, 5, 5, 5});
    r.ReadData(reader);
    ExpectVec(r.AsVector(), {5, 5, 5, 5}, "read data, flag False");
  }

  // Assign copies silently; from something else it refuses.
  CountingOwner owner;
  TKRTCoordinates f(&owner);
  f.Assign(&c);
  ExpectVec(f.AsVector(), {3, -4, 0, 1}, "assigned");
  EXPECT_EQ(owner.changes, 0);
  TStringList notCoordinates;
  EXPECT_THROW(f.Assign(&notCoordinates), EConvertError);
}

TEST(Coordinates, BeginUpdateSettersEndUpdateNotifyOnce) {
  CountingOwner owner;
  TKRTCoordinates c(&owner, {0, 0, 0, 1}, TKRTCoordinatesKind::ckPoint);
  c.BeginUpdate();
  c.SetX(1);
  c.SetY(2);
  c.Translate({1, 1, 1, 0});
  EXPECT_EQ(owner.changes, 0);
  c.EndUpdate();
  // The setters change the values at once; only the notification waits, and three changes give one
  // call.
  EXPECT_EQ(owner.changes, 1);
  ExpectVec(c.AsVector(), {2, 3, 1, 1}, "after update");
}

TEST(Coordinates, SceneObjectOwnerHearsEveryChangeEvenInsideAnUpdate) {
  SceneLikeOwner owner;
  TKRTCoordinates c(&owner, {0, 0, 0, 1}, TKRTCoordinatesKind::ckPoint);
  int events = 0;
  c.OnNotifyChange = [&](TObject*) { ++events; };
  c.BeginUpdate();
  c.SetZ(5);
  c.SetZ(6);
  c.EndUpdate();
  // One call for each SetZ, made at once despite the open update, and a third from EndUpdate.
  EXPECT_EQ(owner.adjusts, 3);
  EXPECT_EQ(owner.last, &c);
  EXPECT_EQ(owner.changes, 0);  // not through the ordinary chain
  EXPECT_EQ(events, 0);         // nor the event
}

namespace {
// A node class of another layer, made by the collection's factory.
class TaggedNode : public TKRTNode {
 public:
  using TKRTNode::TKRTNode;
  // Only nodes made by the factory carry this, so a test can tell which class an item has.
  int tag = 7;
};
}  // namespace

TEST(Nodes, ChangesReachTheOwnerOncePerUpdate) {
  CountingOwner owner;
  TKRTNodes nodes(&owner);
  TKRTNode* n = nodes.Add();
  EXPECT_EQ(owner.changes, 1);  // adding is a change
  // The sender is the collection, also when, as below, a single node was changed.
  EXPECT_EQ(owner.last, &nodes);
  n->SetY(2);
  EXPECT_EQ(owner.changes, 2);
  EXPECT_EQ(n->GetDisplayName(), "0.0000; 2.0000; 0.0000");
  // Only y is nonzero here, and it is the only one of the three reported as stored.
  EXPECT_FALSE(n->IsComponentStored(0));
  EXPECT_TRUE(n->IsComponentStored(1));
  EXPECT_FALSE(n->IsComponentStored(2));

  nodes.BeginUpdate();
  nodes.Clear();
  for (int i = 0; i < 3; ++i) {
    TKRTNode* k = nodes.Add();
    k->SetAsVector({float(i), float(i * i), 0, 1});
    k->SetZ(-1);
  }
  nodes.EndUpdate();
  // Clearing, three additions and their setters add a single change to the two before.
  EXPECT_EQ(owner.changes, 3);
  ASSERT_EQ(nodes.Count(), 3);
  EXPECT_EQ(nodes.Items(2)->Y(), 4);
  EXPECT_EQ(nodes.Items(2)->W(), 1);

  // The spline runs through the nodes.
  auto spline = nodes.CreateSpline();
  for (int i = 0; i < 3; ++i) {
    // The spline parameter is the node index, so whole numbers land exactly on the nodes at i, i *
    // i, -1.
    TVec3f v = spline->EvaluateVec3f(float(i));
    EXPECT_NEAR(v.x, i, 1e-5);
    EXPECT_NEAR(v.y, i * i, 1e-5);
    EXPECT_NEAR(v.z, -1, 1e-5);
  }
}

TEST(Nodes, CollectionOwnsOrdersAndCopiesItsItems) {
  TKRTNodes nodes(nullptr, [](TCollection* c) -> TCollectionItem* { return new TaggedNode(c); });
  for (int i = 0; i < 4; ++i) nodes.Add()->SetX(float(i));
  EXPECT_EQ(dynamic_cast<TaggedNode*>(nodes.Items(0))->tag, 7);
  EXPECT_EQ(nodes.Items(1)->GetOwner(), &nodes);

  // With x as the label the order goes from 0 1 2 3 to 1 2 3 0, and the next move restores it.
  nodes.Items(0)->SetIndex(99);  // clamped: to the end
  EXPECT_EQ(nodes.Items(3)->X(), 0);
  nodes.Items(3)->SetIndex(-5);  // to the front
  EXPECT_EQ(nodes.Items(0)->X(), 0);
  EXPECT_EQ(nodes.Items(2)->Index(), 2);
  int firstId = nodes.Items(0)->ID();
  EXPECT_EQ(nodes.FindItemID(firstId), nodes.Items(0));

  // Leaves 0 2 3; freeing the first item below then leaves 2 3.
  nodes.Delete(1);  // x = 1
  ASSERT_EQ(nodes.Count(), 3);
  EXPECT_EQ(nodes.Items(1)->X(), 2);
  delete nodes.Items(0);  // an item freed on its own leaves the collection
  ASSERT_EQ(nodes.Count(), 2);
  EXPECT_EQ(nodes.Items(0)->X(), 2);

  // Assign: a copy of every item, of this collection's item class.
  TKRTNodes copy(nullptr);
  // This item must disappear, because Assign replaces the contents.
  copy.Add();
  copy.Assign(&nodes);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(1)->X(), 3);
  // The copy was made without a factory, so its items are plain nodes although the source holds
  // tagged ones.
  EXPECT_EQ(dynamic_cast<TaggedNode*>(copy.Items(0)), nullptr);

  // An item moved to another collection leaves the first.
  copy.Items(0)->SetCollection(&nodes);
  EXPECT_EQ(copy.Count(), 1);
  EXPECT_EQ(nodes.Count(), 3);
  // The moved item is appended behind the two that were there.
  EXPECT_EQ(nodes.Items(2)->Collection(), &nodes);
  std::unique_ptr<TKRTNode> loose(copy.Items(0));  // out of any collection: ours to free
  // Ends the collection's ownership, so the unique_ptr is the only one left to free the node.
  // Without a collection its index is -1.
  loose->SetCollection(nullptr);
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(loose->Index(), -1);
}
