// Profile lines: a list of points in the ground plane, ordered by ascending
// x, read as a line whose value at x is the point's z. The group move order
// lays out formations with these routines. They keep no state; a nil list
// makes a routine do nothing (or answer zero).
#pragma once

#include "base/maths/vectortypes.h"

namespace engine {

class TAffineVectorList;
class TSingleList;

// Refills out with a chain from the first source point to the last: from
// each chosen point the next is the later point whose offset makes the
// largest cosine with direction (a later point wins ties). The chain always
// ends with the last point.
void ConvexChainToward(const TAffineVectorList* source, const TVec3f& direction, TAffineVectorList* out);

// The two neighbouring points around x: True with a := point i-1 and
// b := point i when x lies strictly inside the profile's x range; False with
// a = b = the end point that stands for the profile when x is at or beyond
// an end, and a = b = (0, 0, 0) for a nil or empty list.
bool BracketByX(const TAffineVectorList* list, TVec3f& a, TVec3f& b, float x);

// Profile A's value at x minus profile B's. The value is interpolated
// between the bracketing points, or is the end point's z outside the
// profile. pointA and pointB get (x, 0, value). 0 when a list is nil.
float ProfileWidthAt(const TAffineVectorList* a, const TAffineVectorList* b, TVec3f& pointA, TVec3f& pointB, float x);

// Refills out with the x values of both profiles in ascending order, a
// value shared by both taken once. The merge stops when the shorter list is
// used up: the rest of the longer one is not added. When only one list has
// points, all its x values are taken.
void MergeProfileXs(const TAffineVectorList* a, const TAffineVectorList* b, TSingleList* out);

// out := every source point turned about the vertical axis by angle radians
// (y kept, x := c x + s z, z := c z - s x). source and out may be one list.
void RotateListY(const TAffineVectorList* source, TAffineVectorList* out, float angle);

}  // namespace engine
