#include "base/ground/ballistics.h"

#include <algorithm>
#include <cmath>

#include "base/files/typedlists.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"

namespace engine {

namespace {

// The launch angle over distance d with the target rise dy above the start.
float LaunchAngle(float d, float dy, float speed) {
  if (d == 0) return 90;
  if (!(speed > 0)) return 45;
  float a = speed / 2;
  float b = dy * speed / 2 / d;
  float c = ThrowGravity * d / 2 / speed + b;
  float q = b * b * c * c - (c * c - a * a) * (b * b + a * a);
  if (!(q > 0)) return 45;
  float x = FloatClamp((-b * c + std::sqrt(q)) / (b * b + a * a), -1, 1);
  float theta = RadiansToDegrees(FloatArcCos(x) / 2);
  // The cosine cannot tell the sign of the angle: keep the one that solves
  // the flight equation.
  float s2, c2;
  SinCos(DegreesToRadians(2 * theta), s2, c2);
  if (std::fabs(s2 * a - (c2 * b + c)) > 0.01f) theta = -theta;
  return theta;
}

}  // namespace

float ThrowAngle(const TVec3f& from, const TVec3f& to, float speed) {
  return LaunchAngle(Vec3fDistance(from, to), to.y - from.y, speed);
}

float ArrowLaunchAngle(const TVec3f& from, const TVec3f& to, float speed) {
  return LaunchAngle(Vec3fDistanceXZ(from, to), to.y - from.y, speed);
}

float ThrowSpeed(const TVec3f& from, const TVec3f& to, float angleDegrees) {
  float d = Vec3fDistanceXZ(from, to);
  float dy = to.y - from.y;
  float theta = DegreesToRadians(angleDegrees);
  float s, c;
  SinCos(theta, s, c);
  float denominator = (FloatTan(theta) * d - dy) * 2 * c * c;
  // A denominator of 0 or below: the angle cannot reach the target.
  if (!(denominator > 0)) return 50;
  float v2 = ThrowGravity * d * d / denominator;
  // A denominator so small that the square overflows reaches nothing either.
  return v2 > 0 && std::isfinite(v2) ? std::sqrt(v2) : 50;
}

namespace {

float Distance2(const TVec3f& a, const TVec3f& b) {
  double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
  return float(std::sqrt(dx * dx + dy * dy));
}

bool CrossInTwoPoints(const TVec3f& a, const TVec3f& b) { return CirclesCross(a.x, a.y, a.z, b.x, b.y, b.z); }

// Angle of p around centre, in [0, 2*pi).
float AngleAround(const TVec3f& centre, float px, float py) {
  float a = FloatArcTan2(py - centre.y, px - centre.x);
  if (a < 0) a += c2PI;
  if (a >= c2PI) a = 0;
  return a;
}

}  // namespace

void CircleUnionOutline(std::vector<TVec3f>& circles, std::vector<TVec3f>& outline) {
  outline.clear();
  // Circles strictly inside another one add nothing; equal circles stay.
  {
    std::vector<TVec3f> kept;
    for (size_t i = 0; i < circles.size(); ++i) {
      bool inside = false;
      for (size_t j = 0; j < circles.size() && !inside; ++j)
        inside = j != i && Distance2(circles[i], circles[j]) + circles[i].z < circles[j].z;
      if (!inside) kept.push_back(circles[i]);
    }
    circles.swap(kept);
  }
  // Circles that cross no other are whole pieces of the outline.
  for (size_t i = circles.size(); i-- > 0;) {
    bool crosses = false;
    for (size_t j = 0; j < circles.size() && !crosses; ++j)
      crosses = j != i && CrossInTwoPoints(circles[i], circles[j]);
    if (!crosses) {
      outline.push_back(circles[i]);
      outline.push_back({0, c2PI, 0});
      circles.erase(circles.begin() + std::ptrdiff_t(i));
    }
  }
  // Every other circle contributes the arcs between its crossing points
  // that no other circle covers.
  struct Crossing {
    float angle;
    size_t other;
  };
  for (size_t ci = 0; ci < circles.size(); ++ci) {
    const TVec3f& c = circles[ci];
    std::vector<Crossing> crossings;
    for (size_t di = 0; di < circles.size(); ++di) {
      if (di == ci || !CrossInTwoPoints(c, circles[di])) continue;
      const TVec3f& d = circles[di];
      float xa = 0, ya = 0, xb = 0, yb = 0;
      CircleCircleIntersection(xa, ya, xb, yb, c.x, c.y, c.z, d.x, d.y, d.z);
      for (auto [px, py] : {std::pair{xa, ya}, {xb, yb}}) {
        bool covered = false;
        for (size_t ei = 0; ei < circles.size() && !covered; ++ei)
          covered = ei != ci && ei != di && Distance2({px, py, 0}, circles[ei]) < circles[ei].z;
        if (!covered) crossings.push_back({AngleAround(c, px, py), di});
      }
    }
    const size_t n = crossings.size();
    if (n < 2) continue;
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& x, const Crossing& y) { return x.angle < y.angle; });
    auto piece = [&](float start, float end) {
      outline.push_back(c);
      outline.push_back({start, end, 0});
    };
    const TVec3f& first = circles[crossings[0].other];
    float w = AngleAround(c, first.x, first.y);
    if (crossings[0].angle <= w && w <= crossings[1].angle) {
      // The first arc lies under the circle that made its first crossing.
      for (size_t i = 1; i + 1 < n; i += 2) piece(crossings[i].angle, crossings[i + 1].angle);
      piece(crossings[n - 1].angle, crossings[0].angle);
    } else {
      for (size_t i = 0; i + 1 < n; i += 2) piece(crossings[i].angle, crossings[i + 1].angle);
    }
  }
}

void CircleUnionOutline(TAffineVectorList& circles, TAffineVectorList& outline) {
  std::vector<TVec3f> c(circles.List(), circles.List() + circles.Count()), o;
  CircleUnionOutline(c, o);
  circles.Flush();
  for (const TVec3f& v : c) circles.AppendVector(v);
  outline.Flush();
  for (const TVec3f& v : o) outline.AppendVector(v);
}

}  // namespace engine
