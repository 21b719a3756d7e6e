// Triangle strips turned into plain triangle lists, for the code that wants
// triangles (collision, picking, connectivity, the OBJ strip groups).
#pragma once

#include "base/files/typedlists.h"

namespace engine {

// Appends the triangles of a strip of positions to triangles: triangle k
// is (k, k+1, k+2) for even k and (k+2, k+1, k) for odd k, so every
// triangle keeps the strip's winding. Fewer than 3 entries append nothing.
void StripToTriangles(const TAffineVectorList& strip, TAffineVectorList& triangles);
// The same over a strip of indices into positions. An index outside
// positions raises EInvalidVectorFile.
void IndexedStripToTriangles(const TAffineVectorList& positions, const TIntegerList& indices,
                             TAffineVectorList& triangles);

}  // namespace engine
