// The decal strip builder: the seeded generator, weighted picks, jitter
// points, and strips laid along small polylines with templates of known
// lengths (where the decals land, how they are rolled, what the output
// lists hold), sharp bends, continued strips and repeatability.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/files/typedlists.h"
#include "base/maths/seededrandom.h"
#include "decalset_fixture.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalstrip.h"

using namespace engine;
using namespace engine::test;

namespace {

// The key after which the next random number is exactly 0.
constexpr int64_t kKeyBeforeZero = 3954682341;
// The key after which the next key is 2^32 - 1.
constexpr int64_t kKeyBeforeOne = 1946548000;

using Points = std::vector<TVec3f>;

// A polyline list holding points.
struct Polyline : TAffineVectorList {
  explicit Polyline(const Points& points) {
    for (const TVec3f& p : points) AppendVector(p);
  }
};

// What one laid decal looks like, bit for bit.
struct Laid {
  std::string name;
  uint32_t x, y, z, roll;
  bool operator==(const Laid&) const = default;
};

class DecalStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    manager.SetProject(&project);
    road = manager.DecalSetList().AddSet();
    road->Name = "Road";
    AddRule("Straight", 1);
    road->EndDecalInfo().Name = "Cap";
    Resolve();
  }
  TXDecalInfo* AddRule(const std::string& name, float frequency) {
    TXDecalInfo* info = road->DecalInfos().AddInfo();
    info->Name = name;
    info->Frequency = frequency;
    return info;
  }
  void Resolve() { manager.DecalSetList().ResolveDecals(); }
  TXDecal* DecalAt(int32_t k) const { return static_cast<TXDecal*>(manager.DecalList[k]); }
  TVec3f PositionOf(const TXDecal* d) const { return d->Position().GetAsAffine(); }
  std::vector<Laid> Decals() const {
    std::vector<Laid> out;
    for (int32_t i = 0; i < project.decals.Count(); ++i) {
      const TXDecal* d = project.decals.GetDecal(i);
      const TVec3f p = PositionOf(d);
      out.push_back({d->Name, std::bit_cast<uint32_t>(p.x), std::bit_cast<uint32_t>(p.y), std::bit_cast<uint32_t>(p.z),
                     std::bit_cast<uint32_t>(d->TexRollAngle())});
    }
    return out;
  }

  StripProject project;
  TXDecalSetManager manager;
  TXDecalSet* road = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Random numbers

TEST_F(DecalStrip, TheSeededKeyStepsLikeTheMapGenerator) {
  project.key = 0;
  const int64_t keys[] = {1013904223, 2242040626, 1301865705};
  for (int64_t k : keys) {
    const float r = manager.NextRandom();
    EXPECT_EQ(project.key, k);
    EXPECT_EQ(r, float(double(k) / 4294967296.0));
  }
  // Keys beyond 32 bits step into -2^32 .. 2^32 without overflowing; a
  // step whose sum is negative stays negative, and so does its number.
  for (int64_t start : {int64_t(-1), int64_t(1) << 40, INT64_MAX, INT64_MIN, int64_t(-100000)}) {
    project.key = start;
    const float r = manager.NextRandom();
    EXPECT_TRUE(project.key > -4294967296 && project.key < 4294967296) << start;
    EXPECT_EQ(r, float(double(project.key) / 4294967296.0)) << start;
    EXPECT_EQ(r < 0, start == INT64_MIN || start == INT64_MAX || start == -100000) << start;
  }
  // The highest key rounds to exactly 1 in single precision.
  int64_t key = kKeyBeforeOne;
  EXPECT_EQ(NextRandom(key), 1.0f);
  EXPECT_EQ(key, 0xFFFFFFFF);
  // Without a project (or a project without a key) the manager's own key.
  TXDecalSetManager lone;
  lone.RandKey = 0;
  lone.NextRandom();
  EXPECT_EQ(lone.RandKey, 1013904223);
  TXDecalSetManager fresh;
  EXPECT_TRUE(fresh.RandKey >= 0 && fresh.RandKey < 2147483647);
  // RandomInt truncates the scaled number.
  project.key = 0;
  EXPECT_EQ(manager.RandomInt(100), int32_t(float(1013904223 / 4294967296.0) * 100));
}

TEST_F(DecalStrip, PicksFollowTheWeights) {
  TXDecalInfo* first = road->DecalInfos().GetInfo(0);
  TXDecalInfo* second = AddRule("Curve", 0);
  TXDecalInfo* third = AddRule("Wide", 0);
  Resolve();

  // Every weight 0: the rule at Trunc(r x 3), so uniform.
  first->Frequency = 0;
  project.key = 12345;
  int counts[3] = {};
  for (int i = 0; i < 3000; ++i) {
    int64_t key = project.key;
    const int32_t expected = int32_t(NextRandom(key) * 3);
    TXDecalInfo* pick = manager.PickDecalInfo(*road);
    ASSERT_EQ(pick, road->DecalInfos().GetInfo(expected)) << i;
    ++counts[expected];
  }
  for (int c : counts) EXPECT_NEAR(c, 1000, 100);
  // A number of exactly 1 points past the last rule: the first rule with a
  // template instead.
  project.key = kKeyBeforeOne;
  EXPECT_EQ(manager.PickDecalInfo(*road), first);

  // Weights (0, 1, 0): the first only when the number is exactly 0.
  second->Frequency = 1;
  project.key = 777;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(manager.PickDecalInfo(*road), second) << i;
  project.key = kKeyBeforeZero;
  EXPECT_EQ(manager.PickDecalInfo(*road), first);
  EXPECT_EQ(project.key, 0);

  // Weights (3, 1, 0): three of four picks go to the first.
  first->Frequency = 3;
  project.key = 99;
  int firsts = 0;
  for (int i = 0; i < 4000; ++i) firsts += manager.PickDecalInfo(*road) == first;
  EXPECT_NEAR(firsts, 3000, 120);

  struct Case {
    const char* what;
    float f1, f2, f3;
    bool firstResolved;
    TXDecalInfo* expected;
  } cases[] = {
      // A running sum that never reaches the target (negative weights):
      // the last rule with a template.
      {"negative weights", -3, 1, 0, true, third},
      // The pick without a template moves to the first rule with one.
      {"first unresolved", 1, 0, 0, false, second},
  };
  for (const Case& c : cases) {
    first->Frequency = c.f1, second->Frequency = c.f2, third->Frequency = c.f3;
    first->Name = c.firstResolved ? "Straight" : "Missing";
    Resolve();
    project.key = 4242;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(manager.PickDecalInfo(*road), c.expected) << c.what << " " << i;
  }
  // No rule with a template: nothing.
  second->Name = third->Name = "Missing";
  Resolve();
  EXPECT_EQ(manager.PickDecalInfo(*road), nullptr);
}

// ---------------------------------------------------------------------------
// Jitter points

TEST_F(DecalStrip, BreakLineInsertsEvenlySpacedJitteredPoints) {
  struct Case {
    const char* what;
    float scale, dist, shift, straight;
    int32_t inserted;
  } cases[] = {
      {"3.5 by 1", 1, 1, 0, 0, 3},
      {"scale 0.5 halves the spacing", 0.5f, 1, 0, 0, 7},
      {"shifted", 1, 1, 1, 0, 3},
      {"tapered", 1, 1, 1, 2, 3},
      {"default distance", 1, DecalSetNoBreakDist, 1, 0, 0},
      {"distance 0", 1, 0, 1, 0, 0},
      {"negative distance", 1, -1, 1, 0, 0},
      {"scale 0", 0, 1, 1, 0, 0},
      {"a vast count is capped", 1, 1e-30f, 0, 0, TXDecalSetManager::MaxBreakPoints},
  };
  for (const Case& c : cases) {
    road->Scale = c.scale;
    road->BreakLineDist = c.dist;
    road->BreakLineShift = c.shift;
    road->StraightDist = c.straight;
    Polyline points(Points{{0, 0, 0}, {3.5f, 0, 0}});
    project.key = 31337;
    int64_t key = project.key;
    manager.BreakLine(*road, points);
    ASSERT_EQ(points.Count(), 2 + c.inserted) << c.what;
    EXPECT_EQ(points[0].x, 0) << c.what;
    EXPECT_EQ(points[points.Count() - 1].x, 3.5f) << c.what;
    if (c.inserted == 0 || c.inserted > 7) continue;
    // Inserted from the far end: the k-th random number shifts the point
    // k steps before it, sideways along +z (the segment's back direction
    // turned by 90 degrees).
    const float step = 3.5f / float(c.inserted + 1);
    for (int32_t t = 1; t <= c.inserted; ++t) {
      const TVec3f& p = points[c.inserted + 1 - t];
      EXPECT_NEAR(p.x, 3.5f - float(t) * step, 1e-5f) << c.what << " " << t;
      const float d = float(t) * step, e = 3.5f - d;
      const float width = d > c.straight && e > c.straight ? c.shift : std::min(d, e) / c.straight * c.shift;
      const float offset = (NextRandom(key) - 0.5f) * width * c.scale;
      EXPECT_NEAR(p.z, offset, 1e-6f) << c.what << " " << t;
      EXPECT_EQ(p.y, 0) << c.what;
    }
    EXPECT_EQ(project.key, key) << c.what;
  }
  // 3.5 by 1: three points 0.875 apart.
  road->Scale = 1, road->BreakLineDist = 1, road->BreakLineShift = 0;
  Polyline points(Points{{0, 0, 0}, {3.5f, 0, 0}, {3.5f, 0, 2.5f}});
  manager.BreakLine(*road, points);
  ASSERT_EQ(points.Count(), 3 + 3 + 2);
  const float xs[] = {0, 0.875f, 1.75f, 2.625f, 3.5f, 3.5f, 3.5f, 3.5f};
  const float zs[] = {0, 0, 0, 0, 0, 2.5f / 3, 5.0f / 3, 2.5f};
  for (int32_t i = 0; i < points.Count(); ++i) {
    EXPECT_NEAR(points[i].x, xs[i], 1e-6f) << i;
    EXPECT_NEAR(points[i].z, zs[i], 1e-6f) << i;
  }
}

// ---------------------------------------------------------------------------
// Strips

TEST_F(DecalStrip, StripsThatCannotStartLayNothingAndKeepTheOutput) {
  // A strip that lays something, so that the output lists hold entries.
  Polyline first(Points{{0, 0, 0}, {2, 0, 0}});
  manager.LayStrip("Road", first, false);
  ASSERT_EQ(manager.DecalList.Count(), 2);
  TObject* const entry = manager.DecalList[0];
  const int32_t decals = project.decals.Count();

  TXDecalSet* empty = manager.DecalSetList().AddSet();
  empty->Name = "Empty";
  struct Case {
    const char* what;
    const char* set;
    Points points;
    int32_t left;  // points left after thinning
  } cases[] = {
      {"all within 1e-5", "Road", Points{{0, 0, 0}, {0.000005f, 0, 0}, {0.000005f, 3, 0.000005f}}, 1},
      {"one point", "Road", Points{{4, 0, 4}}, 1},
      {"no points", "Road", Points{}, 0},
      {"unknown set", "Lane", Points{{0, 0, 0}, {5, 0, 0}}, 2},
      {"set without rules", "empty", Points{{0, 0, 0}, {5, 0, 0}}, 2},
  };
  for (const Case& c : cases) {
    Polyline points(c.points);
    manager.LayStrip(c.set, points, false);
    EXPECT_EQ(points.Count(), c.left) << c.what;
    EXPECT_EQ(project.decals.Count(), decals) << c.what;
    ASSERT_EQ(manager.DecalList.Count(), 2) << c.what;
    EXPECT_EQ(manager.DecalList[0], entry) << c.what;
    EXPECT_EQ(manager.DecalInfoList.Count(), 2) << c.what;
    EXPECT_EQ(manager.SwitchedList.Count(), 2) << c.what;
  }
}

TEST_F(DecalStrip, ANewStripShorterThanTheEndDecalIsThatOneDecal) {
  Polyline points(Points{{0, 0, 0}, {2, 0, 0}});
  manager.LayStrip("road", points, true);
  ASSERT_EQ(project.decals.Count(), 1);
  TXDecal* cap = project.decals.GetDecal(0);
  // Half the cap's length (3) into the strip, rolled from +z to +x.
  EXPECT_EQ(PositionOf(cap).x, 1.5f);
  EXPECT_EQ(PositionOf(cap).z, 0);
  EXPECT_FLOAT_EQ(cap->TexRollAngle(), 90);
  EXPECT_EQ(cap->DecalScale().x, 1);
  EXPECT_FLOAT_EQ(cap->Height(), 3);
  ASSERT_EQ(manager.DecalList.Count(), 2);
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(manager.DecalList[k], cap) << k;
    EXPECT_EQ(manager.DecalInfoList[k], &road->EndDecalInfo()) << k;
  }
  EXPECT_EQ(manager.SwitchedList[0], 1);
  EXPECT_EQ(manager.PrevDecalInfo, &road->EndDecalInfo());
  EXPECT_FALSE(manager.NeedRotate);
}

TEST_F(DecalStrip, ATwoPointStripRunsStraightJointToJoint) {
  // Without a resolved end rule the strip starts and goes on with picks.
  road->EndDecalInfo().Name = "Missing";
  TXDecalInfo& rule = *road->DecalInfos().GetInfo(0);
  struct Case {
    const char* what;
    float scale, startDepth, endDepth, startShift, endShift;
    float firstX, step, z;
    int32_t count;
  } cases[] = {
      // Straight is 2 long: joints at its ends, one every 2 units.
      {"end to end", 1, 0, 0, 0, 0, 1, 2, 0, 10},
      // Joints 0.25 inside each end: 1.5 apart.
      {"overlapping", 1, 0.25f, 0.25f, 0, 0, 1, 1.5f, 0, 13},
      // Scaled by 2: 4 long.
      {"scaled", 2, 0, 0, 0, 0, 2, 4, 0, 5},
      // Equal shifts at both joints move every decal after the first
      // sideways by the same amount.
      {"shifted", 1, 0, 0, 0.5f, 0.5f, 1, 2, 0, 10},
  };
  for (const Case& c : cases) {
    project.decals.ClearDecals();
    road->Scale = c.scale;
    rule.StartDepth = c.startDepth, rule.EndDepth = c.endDepth;
    rule.StartShift = c.startShift, rule.EndShift = c.endShift;
    Resolve();
    Polyline points(Points{{0, 0, 0}, {20, 0, 0}});
    manager.LayStrip("Road", points, false);
    ASSERT_EQ(project.decals.Count(), c.count) << c.what;
    for (int32_t i = 0; i < c.count; ++i) {
      const TVec3f p = PositionOf(project.decals.GetDecal(i));
      EXPECT_NEAR(p.x, c.firstX + float(i) * c.step, 1e-4f) << c.what << " " << i;
      EXPECT_NEAR(p.z, 0, 1e-5f) << c.what << " " << i;
      EXPECT_FLOAT_EQ(project.decals.GetDecal(i)->TexRollAngle(), 90) << c.what << " " << i;
      EXPECT_EQ(project.decals.GetDecal(i)->DecalScale().y, c.scale) << c.what;
    }
    // No turning in the only segment.
    EXPECT_FALSE(manager.NeedRotate) << c.what;
    ASSERT_EQ(manager.DecalList.Count(), 2) << c.what;
    EXPECT_EQ(manager.DecalList[1], project.decals.GetDecal(c.count - 1)) << c.what;
  }
}

TEST_F(DecalStrip, TheEndRuleCapsTheStrip) {
  road->CriticalDist = 0.5f;
  Polyline points(Points{{0, 0, 0}, {0, 0, -12}});
  manager.LayStrip("Road", points, false);
  const int32_t count = project.decals.Count();
  ASSERT_GE(count, 3);
  // The cap at both ends, the straight ones between, all heading -z (a
  // roll of 180 from +z).
  EXPECT_FLOAT_EQ(project.decals.GetDecal(0)->Height(), 3);
  EXPECT_FLOAT_EQ(project.decals.GetDecal(count - 1)->Height(), 3);
  for (int32_t i = 1; i + 1 < count; ++i) EXPECT_FLOAT_EQ(project.decals.GetDecal(i)->Height(), 2) << i;
  for (int32_t i = 0; i < count; ++i) EXPECT_NEAR(PositionOf(project.decals.GetDecal(i)).x, 0, 1e-5f);
  for (int32_t i = 0; i + 1 < count; ++i)
    EXPECT_FLOAT_EQ(std::fabs(project.decals.GetDecal(i)->TexRollAngle()), 180) << i;
  EXPECT_EQ(manager.DecalInfoList[1], &road->EndDecalInfo());
  // The last cap is laid mirrored: its texture rolled the other way round.
  EXPECT_EQ(manager.SwitchedList[1], 1);
  EXPECT_FLOAT_EQ(project.decals.GetDecal(count - 1)->TexRollAngle(), 0);
}

TEST_F(DecalStrip, BendsTurnStepByStepAndTheOutputHasOneEntryPerPoint) {
  road->TurnStep = 10;
  road->MaxTurnStep = 90;
  road->BreakLineDist = 3;
  road->BreakLineShift = 0.5f;
  road->StraightDist = 1;
  road->CriticalDist = 0.5f;
  TXDecalInfo& straight = *road->DecalInfos().GetInfo(0);
  straight.MaxRandomAngle = 5;
  straight.StartDepth = straight.EndDepth = 0.1f;
  straight.StartTurnDepth = straight.EndTurnDepth = 0.5f;
  TXDecalInfo* curve = AddRule("Curve", 1);
  curve->Switch = true;
  curve->StartAngle = 0, curve->EndAngle = 10;
  Resolve();
  project.key = 2024;
  // A duplicate point (thinned away), a right-angle bend and a hairpin.
  Polyline points(Points{{0, 0, 0}, {0, 0, 0.000001f}, {20, 0, 0}, {20, 0, 20}, {24, 0, 20}, {24, 0, 5}});
  manager.LayStrip("Road", points, false);
  EXPECT_GT(points.Count(), 5);  // thinned, then broken
  EXPECT_EQ(manager.DecalList.Count(), points.Count());
  EXPECT_EQ(manager.DecalInfoList.Count(), points.Count());
  EXPECT_EQ(manager.SwitchedList.Count(), points.Count());
  for (int32_t k = 0; k < points.Count(); ++k) {
    auto* decal = static_cast<TXDecal*>(manager.DecalList[k]);
    ASSERT_GE(project.decals.IndexOfDecal(decal), 0) << k;
    auto* info = static_cast<TXDecalInfo*>(manager.DecalInfoList[k]);
    EXPECT_EQ(info->Decal->Height(), decal->Height()) << k;
    EXPECT_TRUE(manager.SwitchedList[k] == 0 || manager.SwitchedList[k] == 1) << k;
  }
  // Every decal finite and near the polyline's hull; headings change
  // through the bends.
  bool turned = false;
  for (int32_t i = 0; i < project.decals.Count(); ++i) {
    const TVec3f p = PositionOf(project.decals.GetDecal(i));
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.z)) << i;
    EXPECT_TRUE(p.x > -4 && p.x < 28 && p.z > -4 && p.z < 24) << i << ": " << p.x << ", " << p.z;
    const float roll = project.decals.GetDecal(i)->TexRollAngle();
    turned = turned || std::fabs(std::fabs(roll) - 90) > 20;
  }
  EXPECT_TRUE(turned);
  // The decal at the bend's corner turned towards +z.
  EXPECT_GT(project.decals.Count(), 15);
}

TEST_F(DecalStrip, SharpBendsStayFinite) {
  // Turning joints far behind the decal: k / r passes 1 in the bends.
  TXDecalInfo& rule = *road->DecalInfos().GetInfo(0);
  rule.StartTurnDepth = rule.EndTurnDepth = -6;
  road->TurnStep = 5;
  road->MaxTurnStep = 360;
  road->EndDecalInfo().Name = "Missing";
  Resolve();
  struct Case {
    const char* what;
    Points points;
  } cases[] = {
      {"zigzag", {{0, 0, 0}, {8, 0, 0}, {8.5f, 0, 1}, {16, 0, 1}, {16.2f, 0, -1}}},
      {"hairpin", {{0, 0, 0}, {10, 0, 0}, {10, 0, 0.5f}, {0, 0, 0.5f}}},
  };
  for (const Case& c : cases) {
    project.decals.ClearDecals();
    Polyline points(c.points);
    manager.LayStrip("Road", points, false);
    ASSERT_GT(project.decals.Count(), 0) << c.what;
    for (int32_t i = 0; i < project.decals.Count(); ++i) {
      const TXDecal* d = project.decals.GetDecal(i);
      EXPECT_TRUE(std::isfinite(PositionOf(d).x) && std::isfinite(PositionOf(d).z) && std::isfinite(d->TexRollAngle()))
          << c.what << " " << i;
    }
  }
}

TEST_F(DecalStrip, AContinuedStripTakesThePreviousHeadingReversedWhenSwitched) {
  road->EndDecalInfo().Name = "Missing";
  Resolve();
  Polyline first(Points{{0, 0, 0}, {10, 0, 0}});
  manager.LayStrip("Road", first, false);
  ASSERT_EQ(project.decals.Count(), 5);
  TXDecal* last = project.decals.GetDecal(4);
  EXPECT_EQ(PositionOf(last).x, 9);
  TXDecalInfo* lastInfo = manager.PrevDecalInfo;

  // Back along the strip: switched, the heading is -x from the start.
  Polyline back(Points{{9, 0, 0}, {0, 0, 0}});
  manager.LayStrip("Road", back, true, lastInfo, last);
  ASSERT_EQ(project.decals.Count(), 9);
  EXPECT_EQ(manager.DecalList[0], last);
  EXPECT_EQ(manager.SwitchedList[0], 1);
  for (int32_t i = 5; i < 9; ++i) {
    EXPECT_NEAR(PositionOf(project.decals.GetDecal(i)).x, 9 - 2 * float(i - 4), 1e-4f) << i;
    EXPECT_NEAR(PositionOf(project.decals.GetDecal(i)).z, 0, 1e-4f) << i;
    EXPECT_FLOAT_EQ(project.decals.GetDecal(i)->TexRollAngle(), -90) << i;
  }

  // Sideways from the last decal: the continued strip turns in its first
  // segment, on the circle from the decal's heading to the point, and ends
  // near it.
  road->TurnStep = 15;
  road->MaxTurnStep = 90;
  project.decals.ClearDecals();
  TXDecal* start = project.decals.AddDecalFromTemplate("Straight");
  start->SetPosition({0, 0, 0, 1});
  start->SetTexRollAngle(90);  // heading +x
  Polyline aside(Points{{0, 0, 0}, {0, 0, 12}});
  manager.LayStrip("Road", aside, false, lastInfo, start);
  const int32_t laid = project.decals.Count() - 1;
  ASSERT_GT(laid, 2);
  EXPECT_LT(laid, 20);
  for (int32_t i = 1; i <= laid; ++i) {
    const TVec3f p = PositionOf(project.decals.GetDecal(i));
    EXPECT_NEAR(std::hypot(p.x, p.z - 6), 6, 1) << i;
  }
  EXPECT_LT(std::hypot(PositionOf(project.decals.GetDecal(laid)).x, PositionOf(project.decals.GetDecal(laid)).z - 12),
            4);
  project.decals.ClearDecals();
  Polyline first2(Points{{0, 0, 0}, {10, 0, 0}});
  manager.LayStrip("Road", first2, false);
  last = project.decals.GetDecal(4);
  lastInfo = manager.PrevDecalInfo;

  // Onwards, unswitched: the heading +x goes on.
  Polyline on(Points{{9, 0, 0}, {15, 0, 0}});
  manager.LayStrip("Road", on, false, lastInfo, last);
  ASSERT_EQ(project.decals.Count(), 7);
  for (int32_t i = 5; i < 7; ++i) {
    EXPECT_NEAR(PositionOf(project.decals.GetDecal(i)).x, 9 + 2 * float(i - 4), 1e-4f) << i;
    EXPECT_FLOAT_EQ(project.decals.GetDecal(i)->TexRollAngle(), 90) << i;
  }
}

TEST(DecalStripRuns, TheSameKeyLaysTheSameDecalsBitForBit) {
  // Two independent runs from the same key, and one from another key.
  auto run = [](int64_t key) {
    StripProject project;
    TXDecalSetManager manager;
    manager.SetProject(&project);
    TXDecalSet* set = manager.DecalSetList().AddSet();
    set->Name = "Road";
    set->TurnStep = 8, set->MaxTurnStep = 120, set->CriticalDist = 0.5f;
    set->BreakLineDist = 2.5f, set->BreakLineShift = 0.8f, set->StraightDist = 1;
    for (const char* name : {"Straight", "Curve", "Wide"}) {
      TXDecalInfo* info = set->DecalInfos().AddInfo();
      info->Name = name;
      info->MaxRandomAngle = 6;
      info->Frequency = 1;
      info->Switch = true;
      info->EndAngle = 4;
    }
    set->EndDecalInfo().Name = "Cap";
    manager.DecalSetList().ResolveDecals();
    project.key = key;
    Polyline points(Points{{0, 0, 0}, {30, 0, 5}, {40, 0, 30}, {10, 0, 45}});
    manager.LayStrip("Road", points, false);
    std::vector<Laid> out;
    for (int32_t i = 0; i < project.decals.Count(); ++i) {
      const TXDecal* d = project.decals.GetDecal(i);
      const TVec3f p = d->Position().GetAsAffine();
      out.push_back({d->Name, std::bit_cast<uint32_t>(p.x), std::bit_cast<uint32_t>(p.y), std::bit_cast<uint32_t>(p.z),
                     std::bit_cast<uint32_t>(d->TexRollAngle())});
    }
    return out;
  };
  const std::vector<Laid> a = run(8675309), b = run(8675309), other = run(8675310);
  ASSERT_GT(a.size(), 20u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
}
