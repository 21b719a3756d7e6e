// The cover's placement functions (see coverplacement.h).
#include "terrain/heightfield/coverplacement.h"

#include <algorithm>
#include <cmath>

#include "base/maths/scalar.h"
#include "content/tiles/cover.h"

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Signed overflow is undefined in C++, so the sum is taken unsigned: 2147483647 + 1 gives
// -2147483648.
int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

}  // namespace

int32_t CoverWrapProduct(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e) {
  // The low 32 bits of a product depend only on the low 32 bits of its factors, so cutting each
  // one first loses nothing, and negative factors keep their sign: -2 x 3 gives -6.
  const uint32_t p = uint32_t(a) * uint32_t(b) * uint32_t(c) * uint32_t(d) * uint32_t(e);
  return int32_t(p);
}

bool CoverItemUsable(const TXCoverObj& item, bool advanced) {
  if (item.Depth == 0) return false;
  // CoverDensity divides by AverageDist on the near side and by Depth - AverageDist on the far
  // side.
  if (advanced && (item.AverageDist == 0 || item.AverageDist == item.Depth)) return false;
  return true;
}

double CoverDensity(const TXCoverObj& item, float d, bool advanced) {
  // The negated comparison also turns away a distance that is not a number.
  if (!CoverItemUsable(item, advanced) || !(d <= item.Depth)) return 0;
  float e;
  if (!advanced) {
    const float p = FloatPower(d / item.Depth, item.LerpPower);
    // The blend runs over the spacing, not the density. With MaxFreq 0.5 and MinFreq 2, p = 0
    // gives a density of 4 and p = 1 gives 0.25.
    e = 1 / (p * (item.MinFreq - item.MaxFreq) + item.MaxFreq);
  } else if (d > item.AverageDist) {
    const float p = FloatPower((d - item.AverageDist) / (item.Depth - item.AverageDist), item.LerpPower);
    e = 1 / (p * (item.MinFreq - item.AverageFreq) + item.AverageFreq);
  } else {
    const float p = FloatPower(d / item.AverageDist, item.LerpPower);
    e = 1 / (p * (item.AverageFreq - item.MaxFreq) + item.MaxFreq);
  }
  const float density = e * e;
  return std::isfinite(density) ? double(density) : 0.0;
}

int32_t CoverInstanceCount(double density, int32_t x, int32_t z) {
  if (!(density > 0) || !std::isfinite(density)) return 0;
  // The cap comes before the cast, because a double too large for int32_t has no defined
  // conversion.
  if (density >= MaxCoverInstances) return MaxCoverInstances;
  int32_t count = int32_t(std::trunc(density));
  if (density < 1) {
    // Sparse cover is thinned by cell, not by chance, so a cell decides the same way every frame.
    // With density 0.25, x + z = 4 gives fraction 0 and one instance, while x + z = 5 gives 0.25,
    // which is not below the density, and none.
    const long double product = (long double)(int64_t(x) + int64_t(z)) * (long double)density;
    const long double fraction = product - std::trunc(product);
    if (density - std::trunc(density) > std::fabs(fraction)) ++count;
  }
  return std::min(count, MaxCoverInstances);
}

TXPlainCoverPlace PlainCoverPlace(int32_t x, int32_t z, int32_t k, float rand) {
  const int64_t X = int64_t(x) + 1000, Z = int64_t(z) + 1000, K = int64_t(k) + 1;
  TXPlainCoverPlace place;
  // 1. The start point at radius r and angle a around the cell's middle.
  const int32_t rSeed = WrapAdd(CoverWrapProduct(X, X, K), CoverWrapProduct(Z, Z));
  // The radius lies between 0.4 and 0.7.
  const float r = float(std::fabs(std::sin(double(rSeed)))) * 0.3f + 0.4f;
  double a = CoverWrapProduct(K, X, Z);
  // Near a multiple of pi the sine is almost 0 and the x offset would vanish, so the angle is
  // moved on.
  if (std::fabs(std::sin(a)) <= 0.1) a += 0.6597345;
  // The absolute sine pushes x one way only, up to x + 1.2, so a point may stand in the next cell.
  float px = float(x) + float(std::fabs(std::sin(a))) * r + 0.5f;
  float pz = float(z) + float(std::cos(a)) * r + 0.5f;
  // 2. The jitter.
  float divisor = px + pz + 10;
  if (divisor == 0) divisor = 10;
  // q serves three ends: its fraction scales the jitter, its multiple s gives jitter direction and
  // turn, and its floor later picks the mesh.
  const float q = (px + 100) * (100 - pz) / divisor / 0.12f;
  const float s = float(K) * q;
  const float f = q - std::floor(q);
  px += float(std::sin(double(s))) * f * rand;
  pz -= float(std::cos(double(s))) * f * rand;
  place.px = px;
  place.pz = pz;
  place.angle = s;
  place.q = q;
  return place;
}

TXCoverSlots::TXCoverSlots(int32_t numCells) {
  n_ = std::max(numCells, 1);
  // With 6 cells a side only slots 0 to 24 of 36 are used, while N stays 6, so the slots keep the
  // finer grid's size.
  count_ = int32_t(std::min<int64_t>(int64_t(n_) * n_, MaxCoverSlots));
}

int32_t TXCoverSlots::Take(int32_t x, int32_t z, int32_t k) {
  const int64_t X = int64_t(x) + 1000, Z = int64_t(z) + 1000, K = int64_t(k) + 1;
  const double seed = CoverWrapProduct(K, K, X, Z);
  // A sine that rounds to 1 would give count_, one past the last slot.
  const int32_t start = std::min(int32_t(std::floor(std::fabs(std::sin(seed)) * count_)), count_ - 1);
  int32_t best = start;
  for (int32_t i = 1; i < count_; ++i) {
    const int32_t slot = (start + i) % count_;
    // The strict comparison keeps the first of equal slots, so no slot gets a second instance
    // before all have one.
    if (counters_[slot] < counters_[best]) best = slot;
  }
  ++counters_[best];
  return best;
}

TXAdvancedCoverPlace AdvancedCoverPlace(int32_t x, int32_t z, int32_t k, int32_t slot, int32_t n, float rand) {
  n = std::max(n, 1);
  const int64_t X = int64_t(x) + 1000, Z = int64_t(z) + 1000, K = int64_t(k) + 1;
  // The middle of the slot: slot 5 with n = 3 is row 1, column 2, so u = 0.5 and v = 0.83.
  float u = (float(slot / n) + 0.5f) / float(n);
  float v = (float(slot % n) + 0.5f) / float(n);
  double b = CoverWrapProduct(CoverWrapProduct(K, K, X, X, Z), Z);
  const double sb = std::fabs(std::sin(b)), cb = std::fabs(std::cos(b));
  // Directions close to an axis are turned by 45 degrees.
  if (sb < 0.1 || sb > 0.9 || cb < 0.1 || cb > 0.9) b += kPi / 4;
  // With rand up to 1 the shift is at most half a slot, so the point stays in its slot.
  u += float(std::sin(b)) * rand * 0.5f / float(n);
  v += float(std::cos(b)) * rand * 0.5f / float(n);
  TXAdvancedCoverPlace place;
  place.px = float(x) + u;
  place.pz = float(z) + v;
  place.a = (place.px + 100) * (100 - place.pz);
  place.angle = float(K) * place.a;
  return place;
}

float CoverFadeDistance(const TXCoverObj& item, float d, int32_t k) {
  // CoverDensity reaches k + 1 where the spacing is 1 / sqrt(k + 1): for k = 3, spacing 0.5 and
  // density 4. The code below solves its blend for that distance.
  const float w = 1 / std::sqrt(float(k) + 1);
  const float depth = item.Depth, middle = item.AverageDist;
  auto farSide = [&]() -> float {
    if (item.MinFreq == item.AverageFreq || item.LerpPower == 0) return depth;
    return FloatPower((w - item.AverageFreq) / (item.MinFreq - item.AverageFreq), 1 / item.LerpPower) *
               (depth - middle) +
           middle;
  };
  float f;
  if (d > middle) {
    f = farSide();
  } else {
    // A cell at the middle distance itself fades as a near one.
    if (item.AverageFreq == item.MaxFreq || item.LerpPower == 0)
      f = depth;
    else
      f = FloatPower((w - item.MaxFreq) / (item.AverageFreq - item.MaxFreq), 1 / item.LerpPower) * middle;
    // A near-side root beyond AverageDist lies outside that branch, so the far side's curve is
    // solved instead.
    if (f > middle) f = farSide();
  }
  // A negative base under a fractional root has no value: no fade then.
  if (!std::isfinite(f)) f = depth;
  // std::clamp needs ordered bounds, and Depth may be negative.
  return std::clamp(f, std::min(0.0f, depth), std::max(0.0f, depth));
}

int32_t CoverMeshEntry(const TXCoverObj& item, float key, bool advanced) {
  const int32_t count = item.MeshIndices.Count();
  if (count == 0) return -1;
  if (advanced && item.MeshFreqs.Count() == count) {
    const float r = float(std::fabs(std::sin(double(key))));
    float running = 0;
    for (int32_t i = 0; i < count; ++i) {
      running += item.MeshFreqs[i] / item.TotalFreq();
      if (running >= r) return i;
    }
    // Rounding can leave the sum of shares just below r; the last mesh then takes it.
    return count - 1;
  }
  const double f = std::floor(double(key));
  if (!std::isfinite(f)) return 0;
  // fmod keeps the sign of f, so the absolute value brings the entry into 0..count - 1: key -2.3
  // with 4 meshes gives floor -3 and entry 3.
  return int32_t(std::fabs(std::fmod(f, double(count))));
}

}  // namespace engine
