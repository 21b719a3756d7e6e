// Rotations: axis rotation matrices, vector rotations, quaternions, Euler
// angles in six orders, spherical interpolation, angle interpolation and the
// decomposition of a matrix into scale, shear, rotation, translation and
// perspective.
//
// Units: the matrix makers, vector rotations, AngleLerp, Vec3fAngleLerp,
// QuatSlerp and Mat4fDecompose work in radians; QuatFromAxisAngle,
// QuatFromEulerOrdered and QuatFromEuler take degrees.
//
// Rotation sense (right-handed axes, positive = counter-clockwise seen from
// the positive axis): Mat4fMakeRotationX/Y/Z fed with (sin a, cos a),
// Vec3fRotateY and QuatToMat4f(QuatFromAxisAngle(axis, a)) turn by +a;
// Mat4fMakeRotation(axis, a) and everything built on it, Vec3fRotateX and
// Vec3fRotateZ turn by -a.
//
// Sines, cosines and arc functions are the engine's own (base/maths/detmath.h), so
// results are the same bits on every machine.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/maths/vectortypes.h"

namespace engine {

// The order in which three axis rotations are combined. Each order places
// the X, Y and Z quaternions at positions 1 to 3 of q1 * (q2 * q3).
enum TRotationOrder : uint8_t { roXYZ, roXZY, roYXZ, roYZX, roZXY, roZYX };

const char* RotationOrderName(TRotationOrder order);
// False (and order unchanged) when name is not one of the value names.
bool RotationOrderFromName(std::string_view name, TRotationOrder& order);

// Result of Mat4fDecompose, 16 floats in this order. Scale holds squared
// row lengths; rotation is in radians.
struct TMat4fDecomposition {
  TVec3f Scale;
  float ShearXY, ShearXZ, ShearYZ;
  TVec3f Rotation;
  TVec3f Translation;
  TVector4f Perspective;
};
static_assert(sizeof(TMat4fDecomposition) == 64);

// ---------------------------------------------------------------------------
// Matrices

TMat4f Mat4fMakeRotationX(float sine, float cosine);
TMat4f Mat4fMakeRotationY(float sine, float cosine);
TMat4f Mat4fMakeRotationZ(float sine, float cosine);
// Rotation about axis (normalised here) by angle radians.
TMat4f Mat4fMakeRotation(const TVec3f& axis, float angle);
inline TMat4f Mat4fMakeRotationAlt(const TVec3f& axis, float angle) { return Mat4fMakeRotation(axis, angle); }
TMat4f QuatToMat4f(const TQuatf& q);

// ---------------------------------------------------------------------------
// Vector rotations

TVec3f Vec3fRotateX(const TVec3f& v, float angle);
TVec3f Vec3fRotateY(const TVec3f& v, float angle);
void Vec3fRotateYInPlace(TVec3f& v, float angle);
TVec3f Vec3fRotateZ(const TVec3f& v, float angle);
TVec3f Vec3fRotateAround(const TVec3f& v, const TVec3f& axis, float angle);
void Vec3fRotateAroundInPlace(TVec3f& v, const TVec3f& axis, float angle);
TVector4f Vec4fRotateAround(const TVector4f& v, const TVec3f& axis, float angle);
void Vec4fRotateAroundInPlace(TVector4f& v, const TVec3f& axis, float angle);
inline void Vec4fRotateAroundInPlaceAlt(TVector4f& v, const TVec3f& axis, float angle) {
  Vec4fRotateAroundInPlace(v, axis, angle);
}

// ---------------------------------------------------------------------------
// Quaternions

float QuatMagnitude(const TQuatf& q);
// Unit length, or the identity when the magnitude is not above EPSILON2.
void QuatNormalizeInPlace(TQuatf& q);
// The Hamilton product a * b: its matrix applies b first, then a.
TQuatf QuatMultiply(const TQuatf& a, const TQuatf& b);
TQuatf QuatFromAxisAngle(const TVec3f& axis, float angleDeg);
TQuatf QuatFromEulerOrdered(TRotationOrder order, float x, float y, float z);
// As QuatFromEulerOrdered after wrapping each angle into [-180, 180]; a
// middle angle of +-90 (gimbal lock) is approached from both sides and the
// two results are blended.
TQuatf QuatFromEuler(TRotationOrder order, float x, float y, float z);
// Spherical interpolation along the shorter arc, normalised.
TQuatf QuatSlerp(const TQuatf& q1, const TQuatf& q2, float t);

// ---------------------------------------------------------------------------
// Angles

// start + (stop - start) * t with the difference taken the short way round
// (corrected by 2 pi once; the inputs are not wrapped first).
float AngleLerp(float start, float stop, float t);
// Interpolates two X, Y, Z rotation-angle triples through quaternions.
TVec3f Vec3fAngleLerp(const TVec3f& a, const TVec3f& b, float t);
// False, leaving d unwritten, for a matrix with m[3][3] = 0 or a singular
// upper 3x3.
bool Mat4fDecompose(const TMat4f& m, TMat4fDecomposition& d);

}  // namespace engine
