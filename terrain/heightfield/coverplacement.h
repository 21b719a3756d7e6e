// Where the terrain cover's instances stand: pure functions of a cell
// (x, z), an instance number k and the numbers of a cover item, so that the
// same cover is drawn every frame without stored positions. The height
// field's cover pass (heightfieldcover.cpp) fits the points to the ground
// and draws them.
//
// Two schemes: the plain one scatters instance k at an angle and radius
// taken from sines of integer products, then jitters it; the advanced one
// spreads the instances over a grid of NumCells x NumCells slots of the
// cell (at most 25), filling the emptiest slot first. The integer products
// are 32-bit and wrap, as the scatter has always been computed.
//
// Items come from the cover file, so their numbers are not trusted: an item
// whose Depth or AverageDist would divide by zero draws nothing, a density
// that is not finite counts as 0, and a cell holds at most
// MaxCoverInstances instances of one item.
#pragma once

#include <cstdint>

namespace engine {

class TXCoverObj;

inline constexpr int32_t MaxCoverInstances = 256;  // per cell and item
inline constexpr int32_t MaxCoverSlots = 25;       // of the advanced scheme

// The 32-bit wrapping product of the factors.
int32_t CoverWrapProduct(int64_t a, int64_t b, int64_t c = 1, int64_t d = 1, int64_t e = 1);

// The item can be placed under the scheme: Depth is not 0 and, for the
// advanced scheme, AverageDist is neither 0 nor Depth.
bool CoverItemUsable(const TXCoverObj& item, bool advanced);

// The instances per cell at camera distance d: 0 beyond Depth; the
// spacing blended between the item's frequencies by (d / Depth) ^
// LerpPower (plain), or on either side of AverageDist (advanced), squared
// and inverted. Not finite, or an unusable item: 0.
double CoverDensity(const TXCoverObj& item, float d, bool advanced);

// trunc(density), plus one when density < 1 and frac(density) >
// |frac((x + z) density)|; at most MaxCoverInstances, 0 for a density
// that is not above 0 or not finite.
int32_t CoverInstanceCount(double density, int32_t x, int32_t z);

// Instance k of cell (x, z) under the plain scheme: the point (px, pz)
// (world x, z) before fitting, the turn angle s in degrees and q, whose
// floor picks the mesh.
struct TXPlainCoverPlace {
  float px = 0, pz = 0, angle = 0, q = 0;
};
TXPlainCoverPlace PlainCoverPlace(int32_t x, int32_t z, int32_t k, float rand);

// The slots of the advanced scheme for one item in one cell: NumCells
// below 1 counts as 1, and at most MaxCoverSlots slots are used.
class TXCoverSlots {
 public:
  explicit TXCoverSlots(int32_t numCells);
  int32_t N() const { return n_; }
  int32_t Count() const { return count_; }
  // Instance k's slot: from floor(|sin((k+1)^2 (x+1000)(z+1000))| x
  // Count) on, the first slot with the fewest instances; it gains one.
  int32_t Take(int32_t x, int32_t z, int32_t k);
  int32_t Filled(int32_t slot) const { return counters_[slot]; }

 private:
  int32_t n_ = 1, count_ = 1;
  int32_t counters_[MaxCoverSlots]{};
};

// Instance k of cell (x, z) in its slot under the advanced scheme: the
// point (px, pz), the turn angle s in radians and a, whose sine or floor
// picks the mesh.
struct TXAdvancedCoverPlace {
  float px = 0, pz = 0, angle = 0, a = 0;
};
TXAdvancedCoverPlace AdvancedCoverPlace(int32_t x, int32_t z, int32_t k, int32_t slot, int32_t n, float rand);

// The distance at which advanced instance k fades out, seen from cell
// distance d: between AverageDist and Depth (or below AverageDist) by
// the inverse of the density fall-off; Depth when LerpPower is 0 or the
// two frequencies agree; clamped to 0..Depth.
float CoverFadeDistance(const TXCoverObj& item, float d, int32_t k);

// The entry of the item's mesh list: |floor(key) mod count| (plain, and
// advanced without one weight per mesh), or the first mesh whose running
// share of the weights reaches |sin key| (advanced with weights). -1 for
// an empty list.
int32_t CoverMeshEntry(const TXCoverObj& item, float key, bool advanced);

}  // namespace engine
