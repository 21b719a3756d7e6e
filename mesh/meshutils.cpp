/*
 * Expands strips into separate triangles; both functions reserve room first, then slide a
 * three-entry window along the strip and swap the outer two corners at odd steps, the second one
 * looking each corner up through an index.
 */
#include "mesh/meshutils.h"

#include <string>

#include "mesh/vectorfile.h"

namespace engine {

namespace {

// Room for every triangle of a strip of n entries.
void Reserve(TAffineVectorList& triangles, int32_t n) {
  // n entries give n - 2 triangles of 3 corners: 5 entries need 9 more places. Below 3 the formula
  // would be zero or negative.
  if (n >= 3) triangles.EnsureCapacity(triangles.Count() + 3 * n - 6);
}

}  // namespace

void StripToTriangles(const TAffineVectorList& strip, TAffineVectorList& triangles) {
  const int32_t n = strip.Count();
  Reserve(triangles, n);
  for (int32_t k = 0; k + 2 < n; ++k) {
    if (k % 2 == 0)
      triangles.AppendTriangle(strip[k], strip[k + 1], strip[k + 2]);
    else
      triangles.AppendTriangle(strip[k + 2], strip[k + 1], strip[k]);
  }
}

void IndexedStripToTriangles(const TAffineVectorList& positions, const TIntegerList& indices,
                             TAffineVectorList& triangles) {
  const int32_t n = indices.Count();
  // All indices are checked before the first append, so a bad one raises with triangles unchanged.
  for (int32_t i : indices)
    if (i < 0 || i >= positions.Count())
      throw EInvalidVectorFile("Strip index " + std::to_string(i) + " outside " + std::to_string(positions.Count()) +
                               " positions");
  Reserve(triangles, n);
  for (int32_t k = 0; k + 2 < n; ++k) {
    const TVec3f& a = positions[indices[k]];
    const TVec3f& b = positions[indices[k + 1]];
    const TVec3f& c = positions[indices[k + 2]];
    if (k % 2 == 0)
      triangles.AppendTriangle(a, b, c);
    else
      triangles.AppendTriangle(c, b, a);
  }
}

}  // namespace engine
