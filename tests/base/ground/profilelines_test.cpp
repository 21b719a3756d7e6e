#include "base/ground/profilelines.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "base/files/typedlists.h"

using namespace engine;

namespace {

void Fill(TAffineVectorList& list, std::initializer_list<TVec3f> points) {
  list.Flush();
  for (const TVec3f& p : points) list.AppendVector(p);
}

std::vector<float> Values(const TSingleList& list) { return std::vector<float>(list.begin(), list.end()); }

void ExpectVec(const TVec3f& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

}  // namespace

TEST(ProfileLines, BracketByXAtEndsAndInside) {
  TAffineVectorList list;
  Fill(list, {{0, 0, 10}, {2, 0, 20}, {4, 0, 30}, {6, 0, 40}});
  struct Case {
    float x;
    bool answer;
    float ax, bx;
  };
  const Case cases[] = {
      {-1, false, 0, 0},                     // left of the profile
      {0, false, 0, 0},                      // exactly the first point
      {1, true, 0, 2},                       // between the first two
      {2, true, 2, 4},                       // an inner point brackets with the next one
      {4, true, 4, 6},                       // the last inner point
      {5.5f, true, 4, 6}, {6, false, 6, 6},  // the last point
      {9, false, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    TVec3f a{7, 7, 7}, b{7, 7, 7};
    EXPECT_EQ(BracketByX(&list, a, b, c.x), c.answer);
    EXPECT_FLOAT_EQ(a.x, c.ax);
    EXPECT_FLOAT_EQ(b.x, c.bx);
  }

  const TAffineVectorList empty;
  TVec3f a{7, 7, 7}, b{7, 7, 7};
  EXPECT_FALSE(BracketByX(&empty, a, b, 1));
  ExpectVec(a, 0, 0, 0);
  ExpectVec(b, 0, 0, 0);
  a = b = {7, 7, 7};
  EXPECT_FALSE(BracketByX(nullptr, a, b, 1));
  ExpectVec(a, 0, 0, 0);

  // One point: every x is at or beyond an end.
  TAffineVectorList one;
  Fill(one, {{3, 1, 5}});
  EXPECT_FALSE(BracketByX(&one, a, b, 3.5f));
  ExpectVec(a, 3, 1, 5);
  ExpectVec(b, 3, 1, 5);
}

TEST(ProfileLines, ProfileWidthInterpolatesAndHoldsEnds) {
  TAffineVectorList a;
  Fill(a, {{0, 0, 10}, {4, 0, 18}});
  TAffineVectorList b;
  Fill(b, {{2, 0, 1}, {6, 0, 5}});
  TVec3f pa, pb;
  // Left of both: first z of A minus first z of B.
  EXPECT_FLOAT_EQ(ProfileWidthAt(&a, &b, pa, pb, -3), 10 - 1);
  ExpectVec(pa, -3, 0, 10);
  ExpectVec(pb, -3, 0, 1);
  // Inside A, left of B.
  EXPECT_FLOAT_EQ(ProfileWidthAt(&a, &b, pa, pb, 1), 12 - 1);
  // Inside both.
  EXPECT_FLOAT_EQ(ProfileWidthAt(&a, &b, pa, pb, 3), 16 - 2);
  ExpectVec(pa, 3, 0, 16);
  ExpectVec(pb, 3, 0, 2);
  // Right of A: A's last z.
  EXPECT_FLOAT_EQ(ProfileWidthAt(&a, &b, pa, pb, 5), 18 - 4);

  pa = pb = {7, 7, 7};
  EXPECT_FLOAT_EQ(ProfileWidthAt(&a, nullptr, pa, pb, 1), 0);
  ExpectVec(pa, 0, 0, 0);
  ExpectVec(pb, 0, 0, 0);
}

TEST(ProfileLines, MergeProfileXs) {
  struct Case {
    std::vector<float> a, b, merged;
  };
  const Case cases[] = {
      {{0, 2, 4}, {1, 2}, {0, 1, 2}},  // the rest of the longer list is dropped
      {{1, 3}, {0, 2, 5}, {0, 1, 2, 3}},
      {{1, 2}, {1, 2}, {1, 2}},
      {{1, 5, 9}, {}, {1, 5, 9}},  // only one list has points
      {{}, {4, 8}, {4, 8}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    TAffineVectorList a, b;
    for (float x : c.a) a.AppendXYZ(x, 0, 0);
    for (float x : c.b) b.AppendXYZ(x, 0, 0);
    TSingleList out;
    out.AppendValue(99);  // refilled, not appended to
    MergeProfileXs(&a, &b, &out);
    EXPECT_EQ(Values(out), c.merged);
  }
  TSingleList out;
  out.AppendValue(99);
  TAffineVectorList a;
  Fill(a, {{1, 0, 0}});
  MergeProfileXs(&a, nullptr, &out);
  EXPECT_EQ(Values(out), std::vector<float>{99});
}

TEST(ProfileLines, ConvexChainToward) {
  TAffineVectorList out;
  out.AppendXYZ(9, 9, 9);
  TAffineVectorList two;
  Fill(two, {{0, 0, 0}, {1, 0, 5}});
  ConvexChainToward(&two, {0, 0, -1}, &out);
  ASSERT_EQ(out.Count(), 2);
  ExpectVec(out[0], 0, 0, 0);
  ExpectVec(out[1], 1, 0, 5);

  // The upper hull seen towards +z: the dip at x = 1 and the low point at
  // x = 3 are passed over.
  TAffineVectorList profile;
  Fill(profile, {{0, 0, 0}, {1, 0, -1}, {2, 0, 3}, {3, 0, 1}, {4, 0, 2}});
  ConvexChainToward(&profile, {0, 0, 1}, &out);
  ASSERT_EQ(out.Count(), 3);
  ExpectVec(out[0], 0, 0, 0);
  ExpectVec(out[1], 2, 0, 3);
  ExpectVec(out[2], 4, 0, 2);

  // Ties go to the later point: (1, 0, 1) and (2, 0, 2) lie on one ray.
  TAffineVectorList ray;
  Fill(ray, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}});
  ConvexChainToward(&ray, {1, 0, 1}, &out);
  ASSERT_EQ(out.Count(), 2);
  ExpectVec(out[1], 2, 0, 2);

  // A zero direction still walks to the end instead of looping.
  ConvexChainToward(&profile, {0, 0, 0}, &out);
  ASSERT_GE(out.Count(), 2);
  ExpectVec(out[out.Count() - 1], 4, 0, 2);

  // In place: the source is read before it is refilled.
  TAffineVectorList same;
  Fill(same, {{0, 0, 0}, {1, 0, -1}, {2, 0, 3}});
  ConvexChainToward(&same, {0, 0, 1}, &same);
  ASSERT_EQ(same.Count(), 2);
  ExpectVec(same[1], 2, 0, 3);

  // Nothing for an empty source: out is left as it was.
  const TAffineVectorList empty;
  ConvexChainToward(&empty, {0, 0, 1}, &out);
  EXPECT_GE(out.Count(), 2);
}

TEST(ProfileLines, RotateListY) {
  TAffineVectorList source;
  Fill(source, {{1, 0, 0}, {0, 2, 3}});
  TAffineVectorList out;
  Fill(out, {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}});
  RotateListY(&source, &out, 1.5707963267948966f);
  ASSERT_EQ(out.Count(), 2);
  EXPECT_NEAR(out[0].x, 0, 1e-6);
  EXPECT_NEAR(out[0].y, 0, 1e-6);
  EXPECT_NEAR(out[0].z, -1, 1e-6);
  EXPECT_NEAR(out[1].x, 3, 1e-6);
  EXPECT_NEAR(out[1].y, 2, 1e-6);
  EXPECT_NEAR(out[1].z, 0, 1e-6);

  TAffineVectorList same;
  Fill(same, {{1, 0, 0}});
  RotateListY(&same, &same, 3.14159265358979f);
  EXPECT_NEAR(same[0].x, -1, 1e-6);
  EXPECT_NEAR(same[0].z, 0, 1e-6);
  RotateListY(nullptr, &same, 1);
  EXPECT_EQ(same.Count(), 1);
}
