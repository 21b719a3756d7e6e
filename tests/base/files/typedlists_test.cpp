/*
 * Checks the engine's typed lists: capacity growth, item operations, interpolation, binary
 * archives, storage in object lists and parser trees, and sorting of keys with a parallel object
 * list. The helpers at the top build expected byte strings, so the archive tests compare exact
 * stored bytes and also feed hand-made damaged archives to the loader. Within a test the steps
 * share their lists and run in sequence, so many expected counts and capacities depend on the
 * lines before them. The last test does its work in an address sanitizer build and is skipped
 * elsewhere.
 */
#include "base/files/typedlists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "base/files/tree.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

using namespace engine;

namespace {

using TypedBytes = std::vector<uint8_t>;

// Copies the stream from its first byte to its size, wherever the position stands, so it can be
// called straight after a save.
TypedBytes StreamBytes(TMemoryStream& m) { return TypedBytes(m.Memory(), m.Memory() + m.Size()); }

// Lays the floats out in the machine's own byte order through memcpy, which keeps the exact bits.
TypedBytes FloatBytes(std::initializer_list<float> values) {
  TypedBytes out;
  for (float f : values) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}

TypedBytes Concat(std::initializer_list<TypedBytes> parts) {
  TypedBytes out;
  for (const TypedBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Built from a range, not a C string, so zero bytes inside an archive do not end the text.
std::string AsString(const TypedBytes& b) { return std::string(b.begin(), b.end()); }

// Compares with ==, so -0 equals 0 and a NaN equals nothing, itself included. The tests therefore
// look for NaN with std::isnan.
bool SameVec(const TVec3f& a, const TVec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

TEST(TypedLists, GrowthAndCapacity) {
  // Appending one item at a time grows the block in steps: the 17th item finds 16 places full and
  // the capacity becomes 32. Setting the count on a fresh list allocates exactly what is asked,
  // here 17.
  TAffineVectorList list;
  for (int i = 0; i < 17; ++i) EXPECT_EQ(list.AppendVector({float(i), 0, 0}), i);
  EXPECT_EQ(list.Capacity(), 32);
  EXPECT_EQ(list.ItemAt(16).x, 16.f);

  TAffineVectorList sized;
  sized.SetItemCount(17);
  EXPECT_EQ(sized.Capacity(), 17);
  for (const TVec3f& v : sized) EXPECT_TRUE(SameVec(v, {0, 0, 0}));

  TAffineVectorList tri;
  for (int i = 0; i < 15; ++i) tri.AppendXYZ(1, 2, 3);
  EXPECT_EQ(tri.Capacity(), 16);
  // 15 items plus a triangle's 3 make 18, past the capacity of 16, so the block grows in the
  // middle of the append.
  tri.AppendTriangle({1, 0, 0}, {2, 0, 0}, {3, 0, 0});
  EXPECT_EQ(tri.Count(), 18);
  EXPECT_EQ(tri.Capacity(), 32);
  EXPECT_EQ(tri[17].x, 3.f);

  // Flush drops the items but keeps the block, so the 17 items of the next list fit in the 32
  // places already there.
  tri.Flush();
  EXPECT_EQ(tri.Count(), 0);
  EXPECT_EQ(tri.Capacity(), 32);
  tri.AppendList(&list);
  EXPECT_EQ(tri.Capacity(), 32);
  tri.AppendList(&tri);  // appending itself doubles the items
  EXPECT_EQ(tri.Count(), 34);
  // 17 + 17 = 34 items exceed 32, and a list append grows to exactly the count needed, with no
  // spare places.
  EXPECT_EQ(tri.Capacity(), 34);
  EXPECT_EQ(tri[33].x, 16.f);
  tri.RemoveAllItems();
  EXPECT_EQ(tri.Capacity(), 0);

  TIntegerList ints;
  // The series is 10, 7, 4, 1 and fills exactly 4 places. The pair then needs 6 and the capacity
  // steps by 16 to 20, while 30 zeroed items bring it to exactly 6 + 30 = 36.
  ints.AppendSeries(10, -3, 4);
  EXPECT_EQ(ints.Capacity(), 4);
  ints.AppendPair(1, 2);
  EXPECT_EQ(ints.Capacity(), 20);
  ints.AddZeroedItems(30);
  EXPECT_EQ(ints.Capacity(), 36);
  EXPECT_EQ(ints.ValueAt(1), 7);
  EXPECT_EQ(ints.ValueAt(3), 1);
  EXPECT_EQ(ints.ValueAt(5), 2);
  EXPECT_EQ(ints.ValueAt(35), 0);
  // Takes out items 1 to 33 of the 36, leaving the first 10 and the last two zeros.
  ints.RemoveRange(1, 33);
  EXPECT_EQ(ints.Count(), 3);
  EXPECT_EQ(ints.ValueAt(1), 0);
  // A request below the present capacity changes nothing; the block does not shrink.
  ints.EnsureCapacity(10);
  EXPECT_EQ(ints.Capacity(), 36);
}

TEST(TypedLists, ItemOperations) {
  TAffineVectorList list;
  EXPECT_TRUE(SameVec(list.Pop(), {0, 0, 0}));
  EXPECT_EQ(list.Count(), 0);
  TVec3f min, max;
  // With no items the bounds stay inverted, the minimum at plus infinity and the maximum at minus
  // infinity, so a caller has to expect that for an empty list.
  list.ComputeBounds(min, max);
  EXPECT_EQ(min.x, std::numeric_limits<float>::infinity());
  EXPECT_EQ(max.z, -std::numeric_limits<float>::infinity());

  list.AppendXYZ(-0.f, 0, 0);
  list.AppendXYZ(0, 0, 0);
  list.AppendXYZ(3, -4, 0);
  // The search compares bit patterns: item 0 holds -0 in x and does not match, so the answer is 1.
  EXPECT_EQ(list.IndexOf({0, 0, 0}), 1);
  list.ComputeBounds(min, max);
  EXPECT_TRUE(SameVec(min, {-0.f, -4, 0}));
  EXPECT_TRUE(SameVec(max, {3, 0, 0}));
  EXPECT_TRUE(SameVec(list.SumItems(), {3, -4, 0}));
  list.InsertAt(0, {9, 9, 9});
  list.Reverse();
  EXPECT_TRUE(SameVec(list[0], {3, -4, 0}));
  EXPECT_TRUE(SameVec(list[3], {9, 9, 9}));
  // After the insert and the reversal the items are (3, -4, 0), (0, 0, 0), (-0, 0, 0), (9, 9, 9).
  // The first has length 5 and becomes (0.6, -0.8, 0).
  list.NormalizeItemsSafe();
  EXPECT_NEAR(list[0].x, 0.6f, 1e-6);
  EXPECT_NEAR(list[0].y, -0.8f, 1e-6);
  EXPECT_TRUE(SameVec(list[1], XAxis));  // (0, 0, 0)
  EXPECT_TRUE(std::isnan(list[2].x));    // (-0, 0, 0) is not the guarded bit pattern
  // Removing the item that became the X axis moves the NaN item down to index 1, which shows that
  // the order is kept.
  list.RemoveAt(1);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(std::isnan(list[1].x));

  TIntegerList ints;
  for (int v : {5, 7, 5}) ints.AppendValue(v);
  // Only the first match goes: 5, 7, 5 becomes 7, 5. A value that is not in the list leaves it
  // alone.
  ints.RemoveValue(5);
  ASSERT_EQ(ints.Count(), 2);
  EXPECT_EQ(ints[0], 7);
  EXPECT_EQ(ints[1], 5);
  ints.RemoveValue(42);
  EXPECT_EQ(ints.Count(), 2);
  EXPECT_EQ(ints.IndexOf(5), 1);

  // A quaternion list scaled by the identity rotation stays as it is.
  TQuaternionList q, identity;
  q.AppendXYZW(0, 0, std::sin(0.5f), std::cos(0.5f));
  identity.AppendQuat(IdentityQuatf);
  TQuatf before = q[0];
  q.AddScaledList(identity, 0.5f);
  EXPECT_NEAR(q[0].z, before.z, 1e-6);
  EXPECT_NEAR(q[0].w, before.w, 1e-6);
}

TEST(TypedLists, InterpolationAndAssign) {
  TAffineVectorList a, b, out;
  a.AppendXYZ(0, 0, 0);
  a.AppendXYZ(2, 2, 2);
  b.AppendXYZ(1, 1, 1);
  // At factor 0 the second list is not consulted, so its single item against two does not matter.
  out.InterpolateAngleLists(a, b, 0);  // a copy of list1, whatever the lengths
  EXPECT_EQ(out.Count(), 2);
  EXPECT_EQ(out[1].y, 2.f);
  b.AppendXYZ(4, 4, 4);
  out.InterpolateLists(a, b, 0.5f);
  EXPECT_TRUE(SameVec(out[1], {3, 3, 3}));
  TVectorList other;
  out.InterpolateLists(a, other, 0.5f);  // not the same class: nothing happens
  EXPECT_TRUE(SameVec(out[1], {3, 3, 3}));
  // The items of out are 0.5 and 3 in each component against 0 and 2 in a, so the distances are
  // 1.5 and 3 and the larger one is returned.
  EXPECT_EQ(out.MaxSpacingTo(a), 3.f);  // the largest Manhattan distance

  // From another list class: the bytes that fit, the rest zeroed.
  TVectorList v4;
  // The 24 bytes of two 3-float items go into two 4-float items of 32 bytes, so the floats run on
  // as 0, 0, 0, 2 and 2, 2, and the last 8 bytes are zeroed.
  v4.Assign(&a);
  ASSERT_EQ(v4.Count(), 2);
  EXPECT_EQ(v4[0].x, 0.f);
  EXPECT_EQ(v4[0].w, 2.f);  // a's second item follows a's first in memory
  EXPECT_EQ(v4[1].x, 2.f);
  EXPECT_EQ(v4[1].y, 2.f);
  EXPECT_EQ(v4[1].z, 0.f);
  EXPECT_EQ(v4[1].w, 0.f);
  TAffineVectorList copy;
  copy.Assign(&a);
  EXPECT_TRUE(SameVec(copy[1], {2, 2, 2}));
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 0);
}

TEST(TypedLists, FilerGoldenBytesAndReadBack) {
  TAffineVectorList list;
  list.AppendXYZ(1, 2, 3);
  list.AppendXYZ(-1, 0.5f, 0);
  list.AppendXYZ(0, 0, 1e-3f);
  TMemoryStream m;
  list.SaveToStream(m);
  // Each small integer is a tag byte 2 and one value byte: version 0, count 3, item size 12. The
  // raw items follow, and the vector layer writes its own version 0 after them.
  TypedBytes want = Concat({{2, 0, 2, 3, 2, 12}, FloatBytes({1, 2, 3, -1, 0.5f, 0, 0, 0, 1e-3f}), {2, 0}});
  EXPECT_EQ(StreamBytes(m), want);

  TAffineVectorList back;
  // An item is put in first to show that loading replaces the content and does not append to it.
  back.AppendXYZ(7, 7, 7);
  m.SetPosition(0);
  back.LoadFromStream(m);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(std::memcmp(back.List(), list.List(), 36), 0);

  // A null message accepts any text, as long as an Exception is thrown. In the overflow case the
  // count is 0x20000000, and times 12 that is 0x180000000; a 32-bit product would keep only
  // 0x80000000. The byte 0xFF in the negative case reads as -1.
  struct Case {
    const char* name;
    TypedBytes bytes;
    const char* message;
  } cases[] = {
      {"version 1", Concat({{2, 1, 2, 3, 2, 12}, FloatBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), {2, 0}}),
       "TAffineVectorList : unknown archive version 1"},
      {"vector layer version 2", Concat({{2, 0, 2, 1, 2, 12}, FloatBytes({1, 2, 3}), {2, 2}}),
       "TAffineVectorList : unknown archive version 2"},
      {"item size 16", Concat({{2, 0, 2, 1, 2, 16}, FloatBytes({1, 2, 3, 4}), {2, 0}}), nullptr},
      {"more items than bytes", Concat({{2, 0, 2, 4, 2, 12}, FloatBytes({1, 2, 3}), {2, 0}}), nullptr},
      {"count x size past 2^32", Concat({{2, 0, 4, 0, 0, 0, 0x20, 2, 12}, FloatBytes({1}), {2, 0}}), nullptr},
      {"negative count", {2, 0, 2, 0xFF, 2, 12, 2, 0}, nullptr},
      {"truncated", {2, 0, 2}, nullptr},
  };
  for (const Case& c : cases) {
    TAffineVectorList l;
    try {
      l.LoadFromText(AsString(c.bytes));
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Exception& e) {
      if (c.message) {
        EXPECT_EQ(e.Message(), c.message) << c.name;
      }
    }
  }
}

TEST(TypedLists, ListsInsideAnObjectListAndATree) {
  TIntegerList ints;
  ints.AppendTriple(1, -2, 300000);
  TAffineVectorList vecs;
  vecs.AppendXYZ(1, 2, 3);
  TPersistentObjectList list;
  list.Add(&ints);
  list.Add(&vecs);
  list.Add(nullptr);
  list.Add(&ints);
  std::string bytes = list.SaveToText();
  TPersistentObjectList back;
  back.LoadFromText(bytes);
  ASSERT_EQ(back.Count(), 4);
  EXPECT_EQ(back.GetAs<TIntegerList>(3)->ValueAt(2), 300000);
  EXPECT_EQ(back.GetAs<TAffineVectorList>(1)->ItemAt(0).z, 3.f);
  EXPECT_NE(back[0], back[3]);  // each stored item is its own object
  // Only the loaded list is cleaned: its items were created by the load, while those of the first
  // list are local variables.
  back.Clean();

  TKRTParserStruct node;
  node.WriteIntegerList("ints", &ints);
  EXPECT_EQ(node.ReadString("ints.*", ""), "1");
  node.FindPath("ints")->ForcePath("*")->Value = "x";  // appends a non-number
  TIntegerList read;
  // The 99 must be gone after the read. The result has four items, since the entry that is not a
  // number is kept as -1 and not skipped.
  read.AppendValue(99);
  node.ReadIntegerList("ints", &read);
  ASSERT_EQ(read.Count(), 4);
  EXPECT_EQ(read[1], -2);
  EXPECT_EQ(read[3], -1);
}

TEST(TypedLists, KeySorting) {
  TObject a, b, c;
  TIntegerList keys;
  for (int k : {3, 1, 2}) keys.AppendValue(k);
  TPersistentObjectList objects;
  for (TObject* o : {&a, &b, &c}) objects.Add(o);
  // Both bounds are inclusive. Keys 3, 1, 2 belong to a, b, c, so sorting the keys must leave the
  // objects as b, c, a.
  QuickSortIntegerList(0, 2, keys, objects);
  EXPECT_EQ(keys[0], 1);
  EXPECT_EQ(keys[2], 3);
  EXPECT_EQ(objects[0], &b);
  EXPECT_EQ(objects[1], &c);
  EXPECT_EQ(objects[2], &a);

  // By bit patterns: negative keys first, in descending float order.
  TSingleList floats;
  TPersistentObjectList parallel;
  for (float f : {2.f, -1.f, 0.f, -2.f, 1.f, 0.5f}) {
    floats.AppendValue(f);
    parallel.Add(nullptr);
  }
  // As signed integers the bits of -1, 0xBF800000, are below those of -2, 0xC0000000, which puts
  // -1 first. The sort by value afterwards swaps these two.
  QuickSortSingleListByBits(0, floats.Count() - 1, floats, parallel);
  const float byBits[] = {-1.f, -2.f, 0.f, 0.5f, 1.f, 2.f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(floats[i], byBits[i]);
  QuickSortSingleList(0, floats.Count() - 1, floats, parallel);
  const float byValue[] = {-2.f, -1.f, 0.f, 0.5f, 1.f, 2.f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(floats[i], byValue[i]);

  // A larger random case against std::sort, with the objects following.
  TIntegerList many;
  TPersistentObjectList tags;
  std::vector<TObject> pool(500);
  uint32_t seed = 12345;
  for (int i = 0; i < 500; ++i) {
    seed = seed * 1103515245u + 12345u;
    // 500 keys from 0 to 99 must contain duplicates. Equal keys may come out in any order, so the
    // check below asks only that each key still stands beside an object it started with.
    many.AppendValue(int32_t(seed >> 16) % 100);
    tags.Add(&pool[size_t(i)]);
  }
  std::vector<std::pair<int32_t, TObject*>> before;
  for (int i = 0; i < 500; ++i) before.push_back({many[i], tags[i]});
  QuickSortIntegerList(0, 499, many, tags);
  for (int i = 1; i < 500; ++i) EXPECT_LE(many[i - 1], many[i]);
  for (int i = 0; i < 500; ++i) {
    auto it = std::find(before.begin(), before.end(), std::make_pair(many[i], tags[i]));
    EXPECT_NE(it, before.end());
  }
}

// Under the address sanitizer a list's items past its count are
// unaddressable after every step that changes the count or moves the block,
// so that a read past the count faults even inside the capacity.
TEST(TypedLists, SpareItemsUnaddressableUnderAddressSanitizer) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "only the address sanitizer build marks the spare items";
#else
  TAffineVectorList vectors;  // 12-byte items: counts end inside a granule
  TByteList bytes;
  TAffineVectorList seven;
  for (int i = 0; i < 7; ++i) seven.AppendXYZ(float(i), 0, 0);
  struct ShadowStep {
    const char* name;
    std::function<void()> run;
  };
  // The steps act on the same two lists in this order, so each one starts from the count and
  // capacity the previous one left. Five vectors take 60 bytes, which ends 4 bytes into an 8-byte
  // granule.
  const ShadowStep steps[] = {
      {"append five",
       [&] {
         for (int i = 0; i < 5; ++i) vectors.AppendXYZ(1, 2, 3), bytes.AppendValue(uint8_t(i));
       }},
      {"remove one", [&] { vectors.RemoveAt(1), bytes.RemoveAt(1); }},
      {"insert one",
       [&] {
         vectors.InsertAt(1, {4, 5, 6});
       }},
      {"grow the count past the capacity", [&] { vectors.SetItemCount(20), bytes.SetItemCount(20); }},
      {"cut the count", [&] { vectors.SetItemCount(3), bytes.SetItemCount(3); }},
      {"add zeroed items", [&] { vectors.AddZeroedItems(2), bytes.AddZeroedItems(2); }},
      {"append a triangle",
       [&] {
         vectors.AppendTriangle({1, 0, 0}, {2, 0, 0}, {3, 0, 0});
       }},
      {"append a list", [&] { vectors.AppendList(&seven); }},
      {"assign", [&] { vectors.Assign(&seven); }},
      {"cut the capacity below the count", [&] { vectors.SetCapacity(2), bytes.SetCapacity(2); }},
      {"flush", [&] { vectors.Flush(), bytes.Flush(); }},
      {"append after a flush", [&] { vectors.AppendXYZ(1, 1, 1), bytes.AppendValue(1); }},
      {"clear keeping the block",
       [&] {
         // With the release switched off the emptied lists still have a block, so the checks can
         // see that it is marked from its very first byte.
         vectors.ReleaseOnClear = bytes.ReleaseOnClear = false;
         vectors.RemoveAllItems(), bytes.RemoveAllItems();
       }},
      {"a hundred appends",
       [&] {
         for (int i = 0; i < 100; ++i) vectors.AppendXYZ(0, 0, 1), bytes.AppendValue(7);
       }},
  };
  for (const ShadowStep& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    for (const TBaseList* list : {static_cast<const TBaseList*>(&vectors), static_cast<const TBaseList*>(&bytes)}) {
      if (!list->Data()) continue;
      auto* data = const_cast<uint8_t*>(list->Data());
      // A null result means that no byte of the live items is marked. The next check takes the
      // first byte after them, which exists only while the count is below the capacity.
      EXPECT_EQ(__asan_region_is_poisoned(data, size_t(list->DataSize())), nullptr);
      if (list->Count() < list->Capacity()) EXPECT_TRUE(__asan_address_is_poisoned(data + list->DataSize()));
    }
  }
#endif
}
