/*
 * Checks the throwing formulas and the outline drawn around a union of circles. The throw tests
 * put each returned angle or speed back into the flight equation. The outline tests read the
 * result as a flat list of pairs, a circle followed by an arc whose x and y are its start and end
 * in radians. Pieces turns those pairs into arcs, and CheckOutline compares them with a copy of
 * the input circles, which is needed because CircleUnionOutline also changes its input list.
 */
#include "base/ground/ballistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "base/files/typedlists.h"

using namespace engine;

namespace {

constexpr double kTwoPi = 6.283185307179586;

double Dist(double x1, double y1, double x2, double y2) { return std::hypot(x1 - x2, y1 - y2); }

struct Piece {
  TVec3f circle;
  double start, end;  // end >= start after unwrapping
};

// An arc that passes angle 0 is stored with its end below its start, so a full turn is added: 5 to
// 1 becomes 5 to 7.28.
std::vector<Piece> Pieces(const std::vector<TVec3f>& outline) {
  std::vector<Piece> pieces;
  for (size_t i = 0; i + 1 < outline.size(); i += 2) {
    double s = outline[i + 1].x, e = outline[i + 1].y;
    if (e < s) e += kTwoPi;
    pieces.push_back({outline[i], s, e});
  }
  return pieces;
}

// Checks an outline against the circles it was made from: every arc runs
// outside all other circles and ends on one of them, and every boundary
// point outside all other circles lies on some arc.
void CheckOutline(const std::vector<TVec3f>& original, const std::vector<TVec3f>& outline, const char* what) {
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_EQ(outline.size() % 2, 0u) << what;
  auto pieces = Pieces(outline);
  // The circle's own entry is recognised by its bytes, so the outline must hold exact copies of
  // the input circles. A positive margin asks for a point deeper inside; a negative one also
  // counts points just outside.
  auto insideOther = [&](const TVec3f& own, double x, double y, double margin) {
    for (const auto& o : original)
      if (std::memcmp(&o, &own, sizeof o) != 0 && Dist(x, y, o.x, o.y) < o.z - margin) return true;
    return false;
  };
  auto onOther = [&](const TVec3f& own, double x, double y) {
    for (const auto& o : original)
      if (std::memcmp(&o, &own, sizeof o) != 0 && std::fabs(Dist(x, y, o.x, o.y) - o.z) < 1e-3 * o.z) return true;
    return false;
  };
  for (const auto& p : pieces) {
    const TVec3f& c = p.circle;
    EXPECT_GE(p.start, 0) << what;
    EXPECT_LT(p.start, kTwoPi) << what;
    // This needs the unwrapped end: for 5 to 7.28 the middle is 6.14, while the stored 5 and 1
    // would give 3, on the far side of the circle.
    double mid = (p.start + p.end) / 2;
    EXPECT_FALSE(insideOther(c, c.x + c.z * std::cos(mid), c.y + c.z * std::sin(mid), 1e-4))
        << what << ": arc middle covered";
    // A whole circle has no ends to check. Its end was stored as a float, so it is compared with a
    // tolerance.
    bool full = p.start == 0 && std::fabs(p.end - kTwoPi) < 1e-6;
    if (!full) {
      for (double a : {p.start, p.end}) {
        EXPECT_TRUE(onOther(c, c.x + c.z * std::cos(a), c.y + c.z * std::sin(a))) << what << ": arc end " << a;
      }
    }
  }
  for (const auto& c : original)
    for (int k = 0; k < 360; ++k) {
      double a = (k + 0.5) * kTwoPi / 360;
      double x = c.x + c.z * std::cos(a), y = c.y + c.z * std::sin(a);
      if (insideOther(c, x, y, -1e-3 * c.z)) {
        continue;  // covered or too near another boundary
      }
      bool drawn = false;
      // An unwrapped arc can end beyond a full turn, so the sample is also tried one turn later:
      // on the arc 5 to 7.28, the angle 0.5 counts as 6.78.
      for (const auto& p : pieces)
        if (std::memcmp(&p.circle, &c, sizeof c) == 0 && ((a >= p.start && a <= p.end) || (a + kTwoPi <= p.end)))
          drawn = true;
      EXPECT_TRUE(drawn) << what << ": boundary at " << a << " of circle " << c.x << "," << c.y << " missing";
    }
}

}  // namespace

TEST(Ballistics, ThrowAngleAndSpeed) {
  EXPECT_EQ(ThrowAngle({1, 2, 3}, {1, 2, 3}, 10), 90);
  EXPECT_EQ(ThrowAngle({0, 0, 0}, {100, 0, 0}, 10), 45);  // 9.8 * 100 > 10^2: out of reach

  // Level targets: sin(2a) = 9.8 d / v^2, the lower solution.
  struct Level {
    float d, speed;
  } level[] = {{10, 20}, {30, 20}, {5, 50}, {40, 20}};
  // For distance 40 at speed 20 the sine is 392 / 400 = 0.98, so the angle is about 39.3 degrees,
  // close to the 45 degree limit.
  for (const auto& l : level) {
    float a = ThrowAngle({0, 0, 0}, {0, 0, l.d}, l.speed);
    EXPECT_NEAR(std::sin(2 * a * M_PI / 180), 9.8 * l.d / (l.speed * l.speed), 1e-4) << l.d;
    EXPECT_GE(a, 0);
    EXPECT_LE(a, 45);
    // The speed for that angle is the speed we started from.
    EXPECT_NEAR(ThrowSpeed({0, 0, 0}, {0, 0, l.d}, a), l.speed, 1e-2 * l.speed) << l.d;
  }

  // Targets above and below: the returned angle solves the flight equation
  // the angle was chosen by, with its sign.
  struct Target {
    TVec3f to;
    float speed;
    bool downward;
  } targets[] = {{{20, -15, 0}, 12, false},
                 {{10, -10, 0}, 30, true},
                 {{10, 4, 0}, 20, false},
                 {{5, 8, 5}, 25, false},
                 {{3, -9, 4}, 40, true}};
  for (const auto& t : targets) {
    float angle = ThrowAngle({0, 0, 0}, t.to, t.speed);
    // A target below the thrower need not mean a downward throw: at speed 12 the one 20 away and
    // 15 down is still aimed upwards.
    EXPECT_EQ(angle < 0, t.downward) << t.to.y;
    double d = std::sqrt(double(t.to.x) * t.to.x + double(t.to.y) * t.to.y + double(t.to.z) * t.to.z);
    // With r twice the angle, the equation is a sin(r) = b cos(r) + c. At equal height b is 0 and
    // it shrinks to the level formula above.
    double a = t.speed / 2.0, b = t.to.y * t.speed / 2.0 / d, c = 9.8 * d / 2 / t.speed + b;
    double r = 2 * angle * M_PI / 180;
    EXPECT_NEAR(std::sin(r) * a, std::cos(r) * b + c, 0.011) << t.to.y;
  }

  EXPECT_NEAR(ThrowSpeed({0, 0, 0}, {10, 0, 0}, 45), std::sqrt(98.0), 1e-3);
  EXPECT_EQ(ThrowSpeed({0, 0, 0}, {10, 5, 0}, 10), 50);  // tan(10) * 10 < 5: never gets there
  EXPECT_EQ(ThrowSpeed({0, 0, 0}, {0, 0, 0}, 30), 50);
}

TEST(CircleOutline, SeparateContainedAndOverlapping) {
  std::vector<TVec3f> circles{{0, 0, 1}, {5, 0, 1}};
  // The old entry must be gone afterwards, since the outline is replaced and not appended to.
  std::vector<TVec3f> outline{{9, 9, 9}};
  CircleUnionOutline(circles, outline);
  EXPECT_TRUE(circles.empty());
  ASSERT_EQ(outline.size(), 4u);
  for (size_t i = 1; i < 4; i += 2) {
    EXPECT_EQ(outline[i].x, 0);
    EXPECT_FLOAT_EQ(outline[i].y, float(kTwoPi));
  }

  circles = {{0, 0, 5}, {1, 1, 1}};
  CircleUnionOutline(circles, outline);
  EXPECT_TRUE(circles.empty());
  ASSERT_EQ(outline.size(), 2u);
  EXPECT_EQ(outline[0].z, 5);

  // Two overlapping circles: one outer arc each, ending on both circles.
  const std::vector<TVec3f> two{{0, 0, 2}, {3, 0, 2}};
  // The circles meet at x = 1.5. The left arc runs from about 0.72 to 5.56, the right one from
  // 3.86 through 0 to 2.42, so this pair also covers the wrapped case.
  circles = two;
  CircleUnionOutline(circles, outline);
  // Circles that cross stay in the input list, while the separate and contained ones above were
  // removed.
  EXPECT_EQ(circles.size(), 2u);
  ASSERT_EQ(outline.size(), 4u);
  CheckOutline(two, outline, "two circles");
  EXPECT_EQ(outline[0].x, 0);
  EXPECT_EQ(outline[2].x, 3);
}

TEST(CircleOutline, RandomUnionsAreTracedCompletely) {
  // The fixed seed repeats the same generator sequence on each run, so a failing round can be run
  // again.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(0, 10), rad(0.5f, 3);
  for (int round = 0; round < 60; ++round) {
    std::vector<TVec3f> circles(size_t(2 + rng() % 6));
    for (auto& c : circles) c = {pos(rng), pos(rng), rad(rng)};
    const std::vector<TVec3f> original = circles;
    std::vector<TVec3f> outline;
    CircleUnionOutline(circles, outline);
    CheckOutline(original, outline, ("round " + std::to_string(round)).c_str());
  }
}

TEST(CircleOutline, TypedListForm) {
  TAffineVectorList circles, outline;
  circles.AppendVector({0, 0, 2});
  circles.AppendVector({3, 0, 2});
  circles.AppendVector({20, 0, 1});
  outline.AppendVector({1, 1, 1});
  CircleUnionOutline(circles, outline);
  EXPECT_EQ(circles.Count(), 2);
  // Three circles with one arc each, two entries per arc.
  ASSERT_EQ(outline.Count(), 6);
  EXPECT_EQ(outline.ItemAt(0).x, 20);  // the isolated circle comes first
}
