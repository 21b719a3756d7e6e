// The drag geometry of the editor brush's transform handles: where the
// view ray from the camera through the ground point under the mouse puts
// the handle's centre (move), or by how much it turns the handle about one
// of its axes (rotate). Every plane passes through the handle's centre
// with one of its three axes as the normal; a ray parallel to the plane in
// question leaves the frame alone.
#include <cmath>

#include "project/managers/editmanager.h"

namespace engine {

namespace {

// Shorter vectors have no direction, and rays this close to a plane's
// direction never meet it.
constexpr float kTiny = 1e-6f;
constexpr float kTwoPi = 6.28318530717959f;

TVec3f Add(const TVec3f& a, const TVec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVec3f Sub(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVec3f Scale(const TVec3f& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
float Dot(const TVec3f& a, const TVec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVec3f Cross(const TVec3f& a, const TVec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const TVec3f& a) { return std::sqrt(Dot(a, a)); }
bool Unit(const TVec3f& a, TVec3f& out) {
  const float length = Length(a);
  if (!(length > kTiny)) return false;
  out = Scale(a, 1 / length);
  return true;
}

// Where the ray from eye along direction meets the plane through point
// with that normal; False when it runs parallel to it.
bool RayPlane(const TVec3f& eye, const TVec3f& direction, const TVec3f& point, const TVec3f& normal, TVec3f& hit) {
  TVec3f d, n;
  if (!Unit(direction, d) || !Unit(normal, n)) return false;
  const float along = Dot(n, d);
  if (std::fabs(along) < kTiny) return false;
  hit = Add(eye, Scale(d, Dot(n, Sub(point, eye)) / along));
  return true;
}

// The point where three planes (normal n, through p) meet; False when two
// of them run parallel.
bool ThreePlanes(const TVec3f (&n)[3], const TVec3f (&p)[3], TVec3f& out) {
  const TVec3f c12 = Cross(n[1], n[2]), c20 = Cross(n[2], n[0]), c01 = Cross(n[0], n[1]);
  const float det = Dot(n[0], c12);
  if (std::fabs(det) < kTiny) return false;
  out = Scale(Add(Add(Scale(c12, Dot(n[0], p[0])), Scale(c20, Dot(n[1], p[1]))), Scale(c01, Dot(n[2], p[2]))), 1 / det);
  return true;
}

// The axis index of codes 1, 2 and 4; -1 for the others.
int AxisOfCode(uint8_t code) { return code == 1 ? 0 : code == 2 ? 1 : code == 4 ? 2 : -1; }

}  // namespace

bool TXEditManager::HandleMovePoint(const TXEditorBrushPick& handle, const TVec3f& grabOffset, const TVec3f& eye,
                                    const TVec3f& ground, TVec3f& centre) {
  const TVec3f axes[3] = {handle.PickAxisA, handle.PickAxisB, handle.PickAxisC};
  const TVec3f& c = handle.PickCentre;
  const TVec3f ray = Sub(ground, eye);
  const uint8_t code = handle.PickAxes;

  if (const int k = AxisOfCode(code); k >= 0) {
    // Along one axis: of the two planes that hold it, the one seen more
    // edge-on; the plane through the ray and that plane's normal meets
    // the axis where the mouse points along it.
    TVec3f d, axis;
    if (!Unit(ray, d) || !Unit(axes[k], axis)) return false;
    const TVec3f& first = axes[(k + 1) % 3];
    const TVec3f& second = axes[(k + 2) % 3];
    TVec3f u1, u2;
    if (!Unit(first, u1) || !Unit(second, u2)) return false;
    const bool firstChosen = std::fabs(Dot(u1, d)) <= std::fabs(Dot(u2, d));
    const TVec3f& chosen = firstChosen ? u1 : u2;
    const TVec3f& other = firstChosen ? u2 : u1;
    const TVec3f aux = Cross(ray, chosen);
    TVec3f onAxis;
    if (!ThreePlanes({aux, chosen, other}, {eye, c, c}, onAxis)) return false;
    centre = Add(onAxis, Scale(axis, Dot(grabOffset, axis)));
    return true;
  }
  if (code == 3 || code == 5 || code == 6) {
    // In one plane: AB (normal C), CA (normal B), BC (normal A).
    const TVec3f& normal = code == 3 ? axes[2] : code == 5 ? axes[1] : axes[0];
    TVec3f hit;
    if (!RayPlane(eye, ray, c, normal, hit)) return false;
    centre = Add(hit, grabOffset);
    return true;
  }
  if (code == 7) {
    centre = Add(ground, grabOffset);
    return true;
  }
  return false;
}

bool TXEditManager::HandleRotation(const TXEditorBrushPick& handle, const TVec3f& grabOffset, const TVec3f& eye,
                                   const TVec3f& ground, TVec3f& axis, float& angle) {
  const int k = AxisOfCode(handle.PickAxes);
  if (k < 0) return false;
  const TVec3f axes[3] = {handle.PickAxisA, handle.PickAxisB, handle.PickAxisC};
  const TVec3f& c = handle.PickCentre;
  TVec3f hit, u, v;
  if (!RayPlane(eye, Sub(ground, eye), c, axes[k], hit)) return false;
  // U: from the centre to where the mouse is now; V: from the centre to
  // where the ring was grabbed (the grab offset points the other way), so
  // that a drag which has not moved turns nothing.
  if (!Unit(Sub(hit, c), u) || !Unit(Scale(grabOffset, -1), v)) return false;
  angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, Dot(u, v))));
  if (Dot(Cross(u, v), axes[k]) < 0) angle = kTwoPi - angle;
  axis = axes[k];
  return true;
}

}  // namespace engine
