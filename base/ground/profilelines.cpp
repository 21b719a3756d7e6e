#include "base/ground/profilelines.h"

#include "base/files/typedlists.h"
#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"

namespace engine {

void ConvexChainToward(const TAffineVectorList* source, const TVec3f& direction, TAffineVectorList* out) {
  if (!source || !out || source->Count() == 0) return;
  // Read from a copy when both are one list: emptying out would empty the
  // source.
  TAffineVectorList copy;
  if (source == out) {
    copy.Assign(source);
    source = &copy;
  }
  out->Flush();
  const int32_t last = source->Count() - 1;
  int32_t i = 0;
  for (;;) {
    out->AppendVector(source->ItemAt(i));
    if (i == last) break;
    const TVec3f from = source->ItemAt(i);
    float best = -1;
    int32_t next = -1;
    for (int32_t j = i + 1; j <= last; ++j) {
      const float c = Vec3fAngleCosine(direction, Vec3fSub(source->ItemAt(j), from));
      if (c >= best) {
        best = c;
        next = j;
      }
    }
    // A zero direction or only points equal to this one give no cosine at
    // all (NaN); step to the next point so that the chain still ends.
    i = next >= 0 ? next : i + 1;
  }
}

bool BracketByX(const TAffineVectorList* list, TVec3f& a, TVec3f& b, float x) {
  a = b = TVec3f{0, 0, 0};
  if (!list || list->Count() == 0) return false;
  const int32_t n = list->Count();
  const TVec3f first = list->ItemAt(0), last = list->ItemAt(n - 1);
  if (x < first.x || x == first.x) {
    a = b = first;
    return false;
  }
  if (x >= last.x) {
    a = b = last;
    return false;
  }
  int32_t i = 1;
  while (i < n - 1 && !(x < list->ItemAt(i).x)) ++i;
  a = list->ItemAt(i - 1);
  b = list->ItemAt(i);
  return true;
}

namespace {

// The profile's z at x; outside the profile the z of the end point there.
float ProfileValueAt(const TAffineVectorList* list, float x) {
  TVec3f p1, p2;
  if (!BracketByX(list, p1, p2, x)) return p1.z;
  // A bracket has p1.x <= x < p2.x, so the span is never zero.
  return p1.z + (p2.z - p1.z) * (x - p1.x) / (p2.x - p1.x);
}

}  // namespace

float ProfileWidthAt(const TAffineVectorList* a, const TAffineVectorList* b, TVec3f& pointA, TVec3f& pointB, float x) {
  pointA = pointB = TVec3f{0, 0, 0};
  if (!a || !b) return 0;
  const float va = ProfileValueAt(a, x), vb = ProfileValueAt(b, x);
  pointA = {x, 0, va};
  pointB = {x, 0, vb};
  return va - vb;
}

void MergeProfileXs(const TAffineVectorList* a, const TAffineVectorList* b, TSingleList* out) {
  if (!a || !b || !out) return;
  out->Flush();
  const int32_t na = a->Count(), nb = b->Count();
  if (na > 0 && nb > 0) {
    int32_t ia = 0, ib = 0;
    while (ia < na && ib < nb) {
      const float xa = a->ItemAt(ia).x, xb = b->ItemAt(ib).x;
      if (xa < xb) {
        out->AppendValue(xa);
        ++ia;
      } else if (xa > xb) {
        out->AppendValue(xb);
        ++ib;
      } else {
        out->AppendValue(xa);
        ++ia;
        ++ib;
      }
    }
    return;
  }
  const TAffineVectorList* one = na > 0 ? a : b;
  for (int32_t i = 0; i < one->Count(); ++i) out->AppendValue(one->ItemAt(i).x);
}

void RotateListY(const TAffineVectorList* source, TAffineVectorList* out, float angle) {
  if (!source || !out) return;
  const int32_t n = source->Count();
  if (out != source) out->SetItemCount(n);
  for (int32_t i = 0; i < n; ++i) out->StoreAt(i, Vec3fRotateY(source->ItemAt(i), angle));
}

}  // namespace engine
