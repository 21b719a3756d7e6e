// The heights of a generated map: a fractal relief (diamond-square) and
// hills around random points (the difference of the two nearest squared
// distances), each scaled per local kind and per block of the 3 x 3 block
// layout, mixed, displaced by random offsets, relaxed where the ground is
// too steep, measured (lowest point, slope of every grid square) and
// written into the terrain and its border patches.
//
// Every draw comes from the generator's key in a fixed order; sums and
// quotients are worked in double precision and stored as floats, and the
// only transcendental functions are base/maths/detmath.h's, so every peer gets
// the same bits.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/maths/detmath.h"
#include "mapgen/generator/mapgenerator.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

namespace engine {
namespace {

constexpr float kHuge = 3.4e38f;

int32_t FloorInt(double v) { return int32_t(std::floor(v)); }

}  // namespace

void TXMapGenerator::BuildFractalMap() {
  const int32_t s = GlobalParams.Size;
  GlobalHeights.Fill(0);
  if (GlobalHeights.SizeX() < s + 1 || s < 1) return;
  int32_t step = s;
  float range = GlobalParams.StartRange;
  for (auto [x, z] : {std::pair{0, 0}, std::pair{0, s}, std::pair{s, 0}, std::pair{s, s}})
    GlobalHeights.At(x, z) = DrawSpread(range);
  TXHeightMap& g = GlobalHeights;
  while (step > 1) {
    const int32_t c = s / step, half = step / 2;
    for (int32_t d = 0; d < c; ++d)
      for (int32_t e = 0; e < c; ++e) {
        const int32_t x = d * step, z = e * step;
        const double mean =
            (double(g.Get(x, z)) + g.Get(x + step, z) + g.Get(x, z + step) + g.Get(x + step, z + step)) / 4;
        g.At(x + half, z + half) = float(mean + DrawSpread(range));
      }
    for (int32_t f = 0; f <= 2 * c; ++f)
      for (int32_t k = 0; k <= 2 * c; ++k) {
        if ((f + k) % 2 == 0) continue;
        const int32_t x = half * f, z = half * k;
        double sum = 0;
        int32_t n = 0;
        for (auto [dx, dz] : {std::pair{-half, 0}, std::pair{half, 0}, std::pair{0, -half}, std::pair{0, half}}) {
          const int32_t nx = x + dx, nz = z + dz;
          if (nx < 0 || nz < 0 || nx > s || nz > s) continue;
          sum += g.Get(nx, nz);
          ++n;
        }
        g.At(x, z) = float(sum / n + DrawSpread(range));
      }
    step = half;
    range *= GlobalParams.Sharpness;
  }
}

void TXMapGenerator::BuildHillPoints() {
  const TXGlobalParams& p = GlobalParams;
  const int32_t acr = p.AllCellsResolution, fw = FinalWidth, fh = FinalHeight;
  HillPoints.clear();
  if (acr < 1) return;
  double acc = 0;
  for (int32_t ci = p.MinCellIndex; ci <= p.MaxCellIndex; ++ci)
    for (int32_t cj = p.MinCellIndex; cj <= p.MaxCellIndex; ++cj) {
      const TXTerrainLocalParamsItem* kind = CellType(ci, cj);
      if (TerrainParamsCollection.IndexOf(kind) < 0) continue;
      const double x0 = double(ci - p.MinCellIndex) * fw / acr, z0 = double(cj - p.MinCellIndex) * fh / acr;
      const double wanted = double(fw) * kind->HillPointsDensity * fh / (double(acr) * acr) + acc;
      const int32_t n = FloorInt(wanted);
      acc = wanted - std::trunc(wanted);
      for (int32_t i = 0; i < n; ++i) {
        const double x = double(DrawInt(fw)) / acr + x0;
        const double z = double(DrawInt(fh)) / acr + z0;
        HillPoints.push_back({float(x), float(z), 0});
      }
    }
  MergeHillPoints();
  SetHillHeights();
}

void TXMapGenerator::MergeHillPoints() {
  auto kindOf = [&](const TVec3f& point) { return KindAt(FloorInt(point.x), FloorInt(point.y)); };
  // Points of one kind nearer than its critical distance merge into their
  // midpoint, the later one going.
  for (int32_t i = int32_t(HillPoints.size()) - 1; i >= 0; --i)
    for (int32_t k = int32_t(HillPoints.size()) - 1; k > i; --k) {
      const TXTerrainLocalParamsItem* a = kindOf(HillPoints[size_t(i)]);
      const TXTerrainLocalParamsItem* b = kindOf(HillPoints[size_t(k)]);
      if (!a || a != b) continue;
      const double dx = double(HillPoints[size_t(i)].x) - HillPoints[size_t(k)].x;
      const double dz = double(HillPoints[size_t(i)].y) - HillPoints[size_t(k)].y;
      if (!(a->CriticalPointsDist > std::sqrt(dx * dx + dz * dz))) continue;
      TVec3f& pi = HillPoints[size_t(i)];
      const TVec3f& pk = HillPoints[size_t(k)];
      pi = {float((double(pi.x) + pk.x) / 2), float((double(pi.y) + pk.y) / 2), 0};
      HillPoints.erase(HillPoints.begin() + k);
      break;
    }
}

void TXMapGenerator::SetHillHeights() {
  auto kindOf = [&](const TVec3f& point) { return KindAt(FloorInt(point.x), FloorInt(point.y)); };
  // The first point of every kind stands at 1; the others at a random
  // power of the kind's factor. A point whose cell has no kind of the
  // collection (at a cell's edge) stands at 1 as well.
  std::vector<bool> seen(size_t(TerrainParamsCollection.Count()), false);
  for (TVec3f& point : HillPoints) {
    const TXTerrainLocalParamsItem* kind = kindOf(point);
    const int32_t index = TerrainParamsCollection.IndexOf(kind);
    if (index < 0) {
      point.z = 1.0f;
    } else if (seen[size_t(index)]) {
      point.z = float(DetPower(kind->HillsHeightFactor, Draw()));
    } else {
      point.z = 1.0f;
      seen[size_t(index)] = true;
    }
  }
}

namespace {

// A cell's nearest and second-nearest hill points: squared distances, and
// the nearest's height (of equally near points, the one latest in the list).
struct TNearestTwo {
  double d1 = 2147483648.0, d2 = 2147483648.0;
  float height = 0;
  size_t index = 0;
  bool any = false;

  void Offer(size_t i, double d, float h) {
    if (d < d1 || (d == d1 && any && i > index)) {
      d2 = d1;
      d1 = d;
      height = h;
      index = i;
      any = true;
    } else if (d < d2) {
      d2 = d;
    }
  }
};

// The hill points bucketed on a square grid of about two points a bucket.
// A query searches square rings of buckets round the cell's bucket until
// no bucket left can hold a point nearer than the second-nearest found,
// which gives what comparing every point would.
class THillBuckets {
 public:
  explicit THillBuckets(const std::vector<TVec3f>& points) : points_(points) {
    if (points.empty()) return;
    double x1 = x0_ = points[0].x, z1 = z0_ = points[0].y;
    for (const TVec3f& p : points) {
      x0_ = std::min(x0_, double(p.x)), x1 = std::max(x1, double(p.x));
      z0_ = std::min(z0_, double(p.y)), z1 = std::max(z1, double(p.y));
    }
    const double area = std::max(1.0, (x1 - x0_) * (z1 - z0_));
    size_ = std::max(1.0, std::sqrt(area * 2 / double(points.size())));
    nx_ = std::min(kMaxSide, int32_t((x1 - x0_) / size_) + 1);
    nz_ = std::min(kMaxSide, int32_t((z1 - z0_) / size_) + 1);
    std::vector<int32_t> bucketOf(points.size());
    start_.assign(size_t(nx_) * size_t(nz_) + 1, 0);
    for (size_t i = 0; i < points.size(); ++i) {
      bucketOf[i] = Bucket(Column(points[i].x), Row(points[i].y));
      ++start_[size_t(bucketOf[i]) + 1];
    }
    for (size_t b = 1; b < start_.size(); ++b) start_[b] += start_[b - 1];
    order_.resize(points.size());
    std::vector<int32_t> fill(start_.begin(), start_.end() - 1);
    for (size_t i = 0; i < points.size(); ++i) order_[size_t(fill[size_t(bucketOf[i])]++)] = int32_t(i);
  }

  TNearestTwo Nearest(double x, double z) const {
    TNearestTwo n;
    if (points_.empty()) return n;
    const int32_t bx = Column(x), bz = Row(z);
    for (int32_t r = 0;; ++r) {
      for (int32_t j = bz - r; j <= bz + r; ++j) {
        if (j < 0 || j >= nz_) continue;
        const bool edgeRow = j == bz - r || j == bz + r;
        for (int32_t i = bx - r; i <= bx + r; i += edgeRow ? 1 : 2 * std::max(r, 1)) {
          if (i < 0 || i >= nx_) continue;
          const int32_t b = Bucket(i, j);
          for (int32_t k = start_[size_t(b)]; k < start_[size_t(b) + 1]; ++k) {
            const TVec3f& p = points_[size_t(order_[size_t(k)])];
            const double dx = x - double(p.x), dz = z - double(p.y);
            n.Offer(size_t(order_[size_t(k)]), dx * dx + dz * dz, p.z);
          }
        }
      }
      // The nearest any bucket outside the searched square can be (less a
      // margin for rounding at bucket edges); none left: done.
      double bound = std::numeric_limits<double>::infinity();
      if (bx - r > 0) bound = std::min(bound, x - (x0_ + (bx - r) * size_));
      if (bx + r < nx_ - 1) bound = std::min(bound, x0_ + (bx + r + 1) * size_ - x);
      if (bz - r > 0) bound = std::min(bound, z - (z0_ + (bz - r) * size_));
      if (bz + r < nz_ - 1) bound = std::min(bound, z0_ + (bz + r + 1) * size_ - z);
      if (std::isinf(bound)) return n;
      bound -= 1e-3;
      if (bound > 0 && bound * bound > n.d2) return n;
    }
  }

 private:
  static constexpr int32_t kMaxSide = 1024;
  int32_t Column(double x) const { return std::clamp(int32_t(std::floor((x - x0_) / size_)), 0, nx_ - 1); }
  int32_t Row(double z) const { return std::clamp(int32_t(std::floor((z - z0_) / size_)), 0, nz_ - 1); }
  int32_t Bucket(int32_t i, int32_t j) const { return j * nx_ + i; }

  const std::vector<TVec3f>& points_;
  double x0_ = 0, z0_ = 0, size_ = 1;
  int32_t nx_ = 1, nz_ = 1;
  std::vector<int32_t> start_, order_;  // bucket b's points: order_[start_[b] .. start_[b + 1])
};

}  // namespace

void TXMapGenerator::BuildHillMap() {
  const int32_t fw = FinalWidth, fh = FinalHeight;
  LocalHeights.Fill(0);
  const int32_t nx = std::min(fw, LocalHeights.SizeX() - 1), nz = std::min(fh, LocalHeights.SizeZ() - 1);
  const THillBuckets buckets(HillPoints);
  for (int32_t x = 0; x <= nx; ++x)
    for (int32_t z = 0; z <= nz; ++z) {
      const TNearestTwo n = buckets.Nearest(x, z);
      LocalHeights.At(x, z) = float((n.d2 - n.d1) * n.height);
    }
}

namespace {

// The grid ranges of one coarse cell and the block loop of the two
// normalisations.
struct TBlockCells {
  int32_t cr, min, max;
  template <class F>
  void ForEachBlock(F&& f) const {
    for (int32_t bx = min / cr; bx <= max / cr; ++bx)
      for (int32_t bz = min / cr; bz <= max / cr; ++bz) f(bx, bz);
  }
};

// Each block of cells brings the heights of every terrain kind in it to
// that kind's range: the first pass finds the least and the largest height
// of the kind's points in the block (KindMinimums, KindMaximums), the
// second writes each point anew from them. cells(c, extent, pass) gives the
// points of cell c along a side of that extent; write(kind, lo, hi, v) the
// second pass's value.
template <class Cells, class Write>
void NormalizeKindsByBlock(TXMapGenerator& g, TXHeightMap& heights, Cells&& cells, Write&& write) {
  const TXGlobalParams& p = g.GlobalParams;
  const int32_t cr = p.CellsResolution, fw = g.FinalWidth, fh = g.FinalHeight;
  const size_t kinds = size_t(g.TerrainParamsCollection.Count());
  g.KindMinimums.resize(kinds), g.KindMaximums.resize(kinds);
  TBlockCells{cr, p.MinCellIndex, p.MaxCellIndex}.ForEachBlock([&](int32_t bx, int32_t bz) {
    std::fill(g.KindMinimums.begin(), g.KindMinimums.end(), kHuge);
    std::fill(g.KindMaximums.begin(), g.KindMaximums.end(), -kHuge);
    for (int32_t pass = 0; pass < 2; ++pass)
      for (int32_t k = 0; k < cr; ++k)
        for (int32_t l = 0; l < cr; ++l) {
          const int32_t ci = bx * cr + k, cj = bz * cr + l;
          const TXTerrainLocalParamsItem* kind = g.CellType(ci, cj);
          const int32_t index = g.TerrainParamsCollection.IndexOf(kind);
          if (index < 0) continue;
          float& lo = g.KindMinimums[size_t(index)];
          float& hi = g.KindMaximums[size_t(index)];
          const auto [x0, x1] = cells(ci, fw, pass);
          const auto [z0, z1] = cells(cj, fh, pass);
          for (int32_t x = x0; x <= x1; ++x)
            for (int32_t z = z0; z <= z1; ++z) {
              if (!heights.Contains(x, z)) continue;
              float& v = heights.At(x, z);
              if (pass == 0) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
              } else {
                write(*kind, lo, hi, v);
              }
            }
        }
  });
}

}  // namespace

void TXMapGenerator::NormalizeFractalMap() {
  const TXGlobalParams& p = GlobalParams;
  const int32_t acr = p.AllCellsResolution;
  if (acr < 1) return;
  auto cells = [&](int32_t c, int32_t extent, int32_t) {
    return std::pair{FloorInt(double(c - p.MinCellIndex) * extent / acr),
                     FloorInt(double(c - p.MinCellIndex + 1) * extent / acr) - 1};
  };
  NormalizeKindsByBlock(*this, GlobalHeights, cells,
                        [](const TXTerrainLocalParamsItem& kind, float lo, float hi, float& v) {
                          const double spread = double(kind.MaxHeight) - kind.MinHeight;
                          // A kind without spread in the block keeps its values.
                          if (!(spread > 0.000001) || !(hi > lo)) return;
                          v = float(kind.MinHeight + spread * double(float((double(v) - lo) / (double(hi) - lo))));
                        });
}

void TXMapGenerator::NormalizeHillMap() {
  const TXGlobalParams& p = GlobalParams;
  const int32_t acr = p.AllCellsResolution;
  if (acr < 1) return;
  // The gathering range of the last cells of a side reaches the far edge.
  auto cells = [&](int32_t c, int32_t extent, int32_t pass) {
    const int32_t first = FloorInt(double(extent) * (c - p.MinCellIndex) / acr);
    const int32_t last =
        pass == 0 && c >= acr - 1 ? extent : FloorInt(double(extent) * (c - p.MinCellIndex + 1) / acr - 1);
    return std::pair{first, last};
  };
  NormalizeKindsByBlock(
      *this, LocalHeights, cells, [](const TXTerrainLocalParamsItem& kind, float lo, float hi, float& v) {
        // No spread (a hill map without points too): flat.
        v = hi > lo ? float(kind.MaxHillsHeight * double(float((double(v) - lo) / (double(hi) - lo)))) : 0.0f;
      });
}

void TXMapGenerator::MixHeights() {
  const TXGlobalParams& p = GlobalParams;
  const int32_t acr = p.AllCellsResolution, fw = FinalWidth, fh = FinalHeight;
  if (acr < 1 || fw < 1 || fh < 1) return;
  const double cellW = double(fw) / acr, cellH = double(fh) / acr;
  for (int32_t x = 0; x <= fw; ++x)
    for (int32_t z = 0; z <= fh; ++z) {
      if (!GlobalHeights.Contains(x, z)) continue;
      const int32_t ci = std::min(p.MaxCellIndex, FloorInt(x / cellW) + p.MinCellIndex);
      const int32_t cj = std::min(p.MaxCellIndex, FloorInt(z / cellH) + p.MinCellIndex);
      const TXTerrainLocalParamsItem* kind = CellType(ci, cj);
      if (TerrainParamsCollection.IndexOf(kind) < 0) continue;
      float& g = GlobalHeights.At(x, z);
      g = float(double(g) * kind->GlobalMixFactor + double(LocalHeights.Get(x, z)) * kind->LocalMixFactor);
    }
}

void TXMapGenerator::CopyHeights() {
  for (int32_t x = 0; x < FinalWidth; ++x)
    for (int32_t z = 0; z < FinalHeight; ++z)
      if (GlobalHeights.Contains(x, z) && Heights.Contains(x, z)) Heights.At(x, z) = GlobalHeights.Get(x, z);
}

void TXMapGenerator::BuildOffsets() {
  const int32_t nx = std::min(OffsetX.SizeX() - 1, FinalWidth + Delta);
  const int32_t nz = std::min(OffsetX.SizeZ() - 1, FinalHeight + Delta);
  for (int32_t x = 0; x < nx; ++x)
    for (int32_t z = 0; z < nz; ++z) {
      const TXTerrainLocalParamsItem* kind = KindAt(x, z);
      // Two draws a point whatever its kind, so later draws never shift.
      const float rx = Draw(), rz = Draw();
      const double radius = kind ? kind->OffsetRadius : 0.0;
      OffsetX.At(x, z) = float((double(rx) - 0.5) * radius);
      OffsetZ.At(x, z) = float((double(rz) - 0.5) * radius);
    }
}

void TXMapGenerator::DisplaceHeights() {
  const int32_t nx = std::min(FinalWidth + Delta, Heights.SizeX()), nz = std::min(FinalHeight + Delta, Heights.SizeZ());
  if (nx < 1 || nz < 1) return;
  TXHeightMap copy;
  copy.Resize(nx, nz);
  for (int32_t x = 0; x < nx; ++x)
    for (int32_t z = 0; z < nz; ++z) copy.At(x, z) = Heights.Get(x, z);
  for (int32_t z = 0; z < nz; ++z)
    for (int32_t x = 0; x < nx; ++x) {
      const double ex = x + double(OffsetX.Get(x, z)), ez = z + double(OffsetZ.Get(x, z));
      if (!(ex >= 0 && ex < nx - 1 && ez >= 0 && ez < nz - 1)) continue;
      const int32_t x0 = FloorInt(ex), z0 = FloorInt(ez);
      const double fx = ex - x0, fz = ez - z0;
      const double h00 = copy.Get(x0, z0);
      const double hx = h00 + (double(copy.Get(x0 + 1, z0)) - h00) * fx;
      const double hz = h00 + (double(copy.Get(x0, z0 + 1)) - h00) * fz;
      Heights.At(x, z) = float((hx + hz) / 2);
    }
}

void TXMapGenerator::RelaxSlopes() {
  const TXGlobalParams& p = GlobalParams;
  int32_t maxPasses = 0;
  for (int32_t ci = p.MinCellIndex; ci <= p.MaxCellIndex; ++ci)
    for (int32_t cj = p.MinCellIndex; cj <= p.MaxCellIndex; ++cj) {
      const TXTerrainLocalParamsItem* kind = CellType(ci, cj);
      if (TerrainParamsCollection.IndexOf(kind) >= 0) maxPasses = std::max(maxPasses, kind->SmoothPasses);
    }
  const int32_t nx = std::min(FinalWidth + Delta, Heights.SizeX()), nz = std::min(FinalHeight + Delta, Heights.SizeZ());
  if (maxPasses < 1 || nx < 1 || nz < 1) return;
  // Each point's kind, looked up once for all passes.
  std::vector<const TXTerrainLocalParamsItem*> kinds(size_t(nx) * size_t(nz));
  for (int32_t x = 0; x < nx; ++x)
    for (int32_t z = 0; z < nz; ++z) kinds[size_t(x) * size_t(nz) + size_t(z)] = KindAt(x, z);
  double diffs[9];
  for (int32_t pass = maxPasses - 1; pass >= 0; --pass)
    for (int32_t x = 0; x < nx; ++x)
      for (int32_t z = 0; z < nz; ++z) {
        const TXTerrainLocalParamsItem* kind = kinds[size_t(x) * size_t(nz) + size_t(z)];
        if (!kind || pass >= kind->SmoothPasses) continue;
        const double level = kind->SmoothLevel;
        const double f = Heights.Get(x, z);
        double g = -3.4e38, sum = 0;
        int32_t n = 0;
        for (int32_t dx = -1; dx <= 1; ++dx)
          for (int32_t dz = -1; dz <= 1; ++dz, ++n) {
            diffs[n] = 0;
            const int32_t ax = x + dx, az = z + dz;
            if ((dx == 0 && dz == 0) || ax < 0 || az < 0 || ax >= nx || az >= nz) continue;
            const double diff = f - Heights.Get(ax, az);
            if (diff > level) {
              diffs[n] = diff;
              sum += diff;
              g = std::max(g, diff);
            }
          }
        double m = 0;
        if (g > level) {
          m = kind->SmoothFactor * (g - level);
          n = 0;
          for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dz = -1; dz <= 1; ++dz, ++n)
              if (diffs[n] > level) {
                float& h = Heights.At(x + dx, z + dz);
                h = float(h + diffs[n] * m / sum);
              }
        }
        Heights.At(x, z) = float(f - m);
      }
}

void TXMapGenerator::FindMinHeight() {
  float lowest = kHuge;
  const int32_t nx = std::min(FinalWidth + Delta, Heights.SizeX()), nz = std::min(FinalHeight + Delta, Heights.SizeZ());
  for (int32_t x = 0; x < nx; ++x)
    for (int32_t z = 0; z < nz; ++z) lowest = std::min(lowest, Heights.Get(x, z));
  MinHeightOnMap = lowest;
}

namespace {

struct TDVec {
  double x, y, z;
};

TDVec Normalized(TDVec v) {
  const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return len > 0 ? TDVec{v.x / len, v.y / len, v.z / len} : v;
}

// The angle in degrees between the triangle's normal and the vertical,
// folded into 0 .. 90.
double TriangleSlope(TDVec p, TDVec q, TDVec r) {
  const TDVec a = Normalized({r.x - p.x, r.y - p.y, r.z - p.z});
  const TDVec b = Normalized({r.x - q.x, r.y - q.y, r.z - q.z});
  const TDVec n = Normalized({a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x});
  double angle = DetArcCos(std::clamp(n.y, -1.0, 1.0)) * (180.0 / 3.14159265358979323846);
  if (angle > 90) angle = 180 - angle;
  return angle;
}

}  // namespace

void TXMapGenerator::BuildSlopeMap() {
  const TXHeightMap& h = Heights;
  for (int32_t x = 0; x < FinalWidth; ++x)
    for (int32_t z = 0; z < FinalHeight; ++z) {
      if (!h.Contains(x + 1, z + 1) || !Slopes.Contains(x, z)) continue;
      const TDVec p{double(x), h.Get(x, z), double(z)};
      const TDVec q{double(x + 1), h.Get(x + 1, z + 1), double(z + 1)};
      const TDVec r1{double(x), h.Get(x, z + 1), double(z + 1)};
      const TDVec r2{double(x + 1), h.Get(x + 1, z), double(z)};
      Slopes.At(x, z) = float(std::max(TriangleSlope(p, q, r1), TriangleSlope(p, q, r2)));
    }
}

void TXMapGenerator::SynthesizeHeights() {
  BuildFractalMap();
  EndStage("fractal");
  BuildHillPoints();
  EndStage("hill points");
  BuildHillMap();
  NormalizeFractalMap();
  NormalizeHillMap();
  MixHeights();
  CopyHeights();
  BuildOffsets();
  EndStage("offsets");
  DisplaceHeights();
  RelaxSlopes();
  FindMinHeight();
  BuildSlopeMap();
}

void TXMapGenerator::WriteHeights() {
  TXTerrain* terrain = Terrain();
  if (!terrain || !terrain->TerrainData()) return;
  TXTerrainData& data = *terrain->TerrainData();
  const int32_t w = terrain->Width(), h = terrain->Height();
  auto height = [&](int32_t x, int32_t z) { return Heights.Contains(x, z) ? Heights.Get(x, z) : 0.0f; };
  const int32_t b = BorderEnabled ? (FinalWidth - w) / 2 : 0;
  const int32_t o = BorderEnabled ? b + 1 : 0;
  for (int32_t i = 0; i <= std::min(w, data.Rows()); ++i)
    for (int32_t j = 0; j <= h; ++j)
      if (h - j <= data.Cols()) data.SetVertexHeight(i, h - j, height(o + i, o + j));
  if (!BorderEnabled || !terrain->Borders) return;
  struct TPatchPlace {
    TXBorderPatch patch;
    int32_t iLast, jLast, xo, zo;
  };
  const TPatchPlace places[] = {
      {bpLT, b, b, 0, 0},
      {bpMT, w, b, b + 1, 0},
      {bpRT, b, b, w + b + 2, 0},
      {bpLM, b, h, 0, b + 1},
      {bpRM, b, h, w + b + 2, b + 1},
      {bpLB, b, b, 0, h + b + 2},
      {bpMB, w, b, b + 1, h + b + 2},
      {bpRB, b, b, w + b + 2, h + b + 2},
  };
  for (const TPatchPlace& place : places) {
    TXTerrainDataLite& patch = terrain->Borders->Patch(place.patch);
    for (int32_t i = 0; i <= std::min(place.iLast, patch.Cols()); ++i)
      for (int32_t j = 0; j <= std::min(place.jLast, patch.Rows()); ++j)
        patch.SetVertexHeight(j, i, height(place.xo + i, place.zo + j));
  }
}

}  // namespace engine
