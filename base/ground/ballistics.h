// The flight of a thrown object under gravity (9.8 units/s^2 downward along
// y), and the outline of a union of circles.
//
// Circles are TVec3f (x, y, radius) in a plane. An outline piece is two
// entries: the circle, then (start angle, end angle, 0) in radians around the
// circle's centre from +x towards +y; start lies in [0, 2*pi) and the arc
// runs from start increasing to end, which may lie past 2*pi or below start
// (the piece that wraps around ends at the first angle).
#pragma once

#include <vector>

#include "base/maths/vectortypes.h"

namespace engine {

class TAffineVectorList;

inline constexpr float ThrowGravity = 9.8f;

// Launch angle in degrees that throws from from to to at speed: 90 when the
// points coincide, 45 when the target is out of reach (a speed of 0 or less
// reaches nothing); the lower of the two solutions otherwise.
float ThrowAngle(const TVec3f& from, const TVec3f& to, float speed);
// The same with the distance measured along the ground (x and z), as an
// arrow's flight is: 90 for a target straight above or below the start.
float ArrowLaunchAngle(const TVec3f& from, const TVec3f& to, float speed);
// Launch speed that throws from from to to at angleDegrees; 50 when that
// angle cannot reach the target. The distance is along the ground, so it
// serves arrows as it is.
float ThrowSpeed(const TVec3f& from, const TVec3f& to, float angleDegrees);
inline float ArrowLaunchSpeed(const TVec3f& from, const TVec3f& to, float angleDegrees) {
  return ThrowSpeed(from, to, angleDegrees);
}

// Fills outline with the pieces of the outline of the circles' union.
// circles is changed: circles inside another one and circles that cross no
// other are removed (an isolated circle gives one full-circle piece).
void CircleUnionOutline(std::vector<TVec3f>& circles, std::vector<TVec3f>& outline);
void CircleUnionOutline(TAffineVectorList& circles, TAffineVectorList& outline);

}  // namespace engine
