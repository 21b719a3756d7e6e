// Pattern placement: the current zone's pattern covers scattered over the
// map and its border ring. Each cover's number of copies follows from its
// frequency over the coarse cells it may occupy and its count limits;
// positions are drawn from the key and must pass the height, height
// difference, slope and overlap tests before the pattern is stamped for the
// pattern player. Every peer draws the same values in the same order.
#include <algorithm>
#include <cmath>

#include "base/files/log.h"
#include "base/maths/detmath.h"
#include "base/maths/scalar.h"
#include "base/maths/seededrandom.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/patterns/patterns.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/terrain.h"

namespace engine {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Closed rectangles that touch overlap.
struct TRect {
  // Corners are kept as doubles, so a caller may pass both floored cell edges and fractional block
  // edges.
  double x0, z0, x1, z1;
  bool Overlaps(const TRect& o) const { return x0 <= o.x1 && o.x0 <= x1 && z0 <= o.z1 && o.z0 <= z1; }
};

// Any season other than 0 to 2 falls to the default and is judged by the Spring flag, which is how
// 3 is handled.
bool SeasonAllowed(const TXPattern& pattern, int32_t season) {
  switch (season) {
    case 0:
      return pattern.Summer;
    case 1:
      return pattern.Autumn;
    case 2:
      return pattern.Winter;
    default:
      return pattern.Spring;
  }
}

}  // namespace

// Half of what the whole area has beyond the terrain's own width: 320 against 256 gives 32. Only
// the width is measured, so the ring is taken to be equally wide along z.
int32_t TXMapGenerator::RingWidth() const {
  const TXTerrain* terrain = Terrain();
  return BorderEnabled && terrain ? (FinalWidth - terrain->Width()) / 2 : 0;
}

// Both ends count as inside, because a side of w cells has w + 1 vertices: a ring of 32 round a
// map 256 wide gives x from 32 to 288.
bool TXMapGenerator::InsideMap(int32_t x, int32_t z) const {
  if (!BorderEnabled) return x >= 0 && x <= FinalWidth && z >= 0 && z <= FinalHeight;
  const TXTerrain* terrain = Terrain();
  const int32_t w = terrain ? terrain->Width() : 0, h = terrain ? terrain->Height() : 0;
  const int32_t b = terrain && terrain->Borders ? FloatRound(terrain->Borders->Width()) : 0;
  return x >= b && x <= b + w && z >= b && z <= b + h;
}

// Without borders every cell belongs to the map. With them it is the middle block only, for
// instance cells 8 to 15 on both axes when CellsResolution is 8.
bool TXMapGenerator::CellInMapBlock(int32_t ci, int32_t cj) const {
  const int32_t cr = GlobalParams.CellsResolution;
  return !BorderEnabled || (ci >= cr && ci <= 2 * cr - 1 && cj >= cr && cj <= 2 * cr - 1);
}

// A coarse test on the cell's rectangle, not on single points: it may admit a cell in which just a
// few positions work, and PositionAllowed then decides for each drawn point. PlacePatterns uses it
// so that cells that cannot hold the cover add nothing to its target.
bool TXMapGenerator::CoverAllowedInCell(const TXPatternCover& cover, int32_t ci, int32_t cj) const {
  if (!cover.Pattern) return false;
  const int32_t hw = cover.Pattern->Width / 2, hh = cover.Pattern->Height / 2;
  const int32_t fw = FinalWidth, fh = FinalHeight, acr = GlobalParams.AllCellsResolution,
                min = GlobalParams.MinCellIndex;
  // A pattern wider or deeper than the whole area has no valid centre. The acr test also guards
  // the divisions below.
  if (hw > fw - hw || hh > fh - hh || acr < 1) return false;
  // Cell edges are floored to whole grid points. With min 0, fw 320 and acr 24, cell 1 runs from
  // 13 (13.33) to 26 (26.67).
  const TRect c{std::floor(double(ci - min) * fw / acr), std::floor(double(cj - min) * fh / acr),
                std::floor(double(ci - min + 1) * fw / acr), std::floor(double(cj - min + 1) * fh / acr)};
  // The rectangle passed in holds the centres that keep the half extents within the area, so a
  // cell that misses it cannot hold a copy.
  if (!c.Overlaps({double(hw), double(hh), double(fw - hw), double(fh - hh)})) return false;
  const TRect all{0, 0, double(fw), double(fh)};
  if (!BorderEnabled) return cover.OnMap && c.Overlaps(all);
  const int32_t cr = GlobalParams.CellsResolution;
  // The map's block in grid points, not floored: with fw 768, CellsResolution 8 and acr 24 it runs
  // from 256 to 512.
  TRect m{double(cr) * fw / acr, double(cr) * fh / acr, 2.0 * cr * fw / acr, 2.0 * cr * fh / acr};
  if (cover.OnMap && cover.OnBorder) return c.Overlaps(all);
  if (cover.OnMap) {
    // Without BorderIntersect the block shrinks by the half extents, leaving the centres whose
    // unturned footprint stays on the map.
    if (!cover.BorderIntersect) m = {m.x0 + hw, m.z0 + hh, m.x1 - hw, m.z1 - hh};
    return c.Overlaps(m);
  }
  if (cover.OnBorder) {
    const int32_t b = RingWidth();
    if (b < hw || b < hh) return false;
    // A ring-only copy must stand clear of the map, so its centre lies outside the block grown by
    // the half extents. With a block of 256 to 512 and half extents of 4, grown is 252 to 516: a
    // cell of 256 to 288 on both axes is refused, while one starting at 224 on x still reaches
    // valid centres.
    const TRect grown{m.x0 - hw, m.z0 - hh, m.x1 + hw, m.z1 + hh};
    const bool strictlyInside = c.x0 > grown.x0 && c.x1 < grown.x1 && c.z0 > grown.z0 && c.z1 < grown.z1;
    return !strictlyInside;
  }
  return false;
}

// A local zone found for the cell's kind replaces the cover's own frequency entirely, even when it
// is 0, which keeps the cover off that kind of ground.
float TXMapGenerator::CoverFrequency(const TXPatternCover& cover, int32_t ci, int32_t cj) const {
  const TXTerrainLocalParamsItem* kind = CellType(ci, cj);
  if (kind && !cover.LocalZones.empty())
    if (const TXPatternLocalZone* zone = cover.FindLocalZone(kind->Name)) return zone->Frequency;
  return cover.Frequency;
}

// fw and fh are the extents after turning; PlaceCovers swaps them for odd quarter turns before
// calling.
bool TXMapGenerator::PositionAllowed(int32_t fw, int32_t fh, int32_t x, int32_t z, const TXPatternCover& cover) const {
  const int32_t a = fw / 2, b = fh / 2;
  if (FinalWidth < fw || FinalHeight < fh || a > FinalWidth - a || b > FinalHeight - b) return false;
  if (!(a <= x && x <= FinalWidth - a && b <= z && z <= FinalHeight - b)) return false;
  if (cover.OnMap && cover.OnBorder) return true;
  const TXTerrain* terrain = Terrain();
  const int32_t w = terrain ? terrain->Width() : FinalWidth, h = terrain ? terrain->Height() : FinalHeight;
  const int32_t ring = RingWidth();
  if (cover.OnMap) {
    if (cover.BorderIntersect) return ring <= x && x <= ring + w && ring <= z && z <= ring + h;
    const int32_t hw = cover.Pattern ? cover.Pattern->Width / 2 : 0, hh = cover.Pattern ? cover.Pattern->Height / 2 : 0;
    return ring + hw <= x && x <= ring + w - hw && ring + hh <= z && z <= ring + h - hh;
  }
  // Being clear of the map on one axis is enough. With a ring of 32, a map 256 wide and a equal to
  // 4, x below 28 or above 292 passes whatever z is.
  if (cover.OnBorder) return x < ring - a || x > ring + w + a || z < ring - b || z > ring + h + b;
  return false;
}

bool TXMapGenerator::DeltaHeightFails(int32_t x, int32_t z, const TXPatternCover& cover) const {
  const int32_t hw = cover.Pattern ? cover.Pattern->Width / 2 : 0, hh = cover.Pattern ? cover.Pattern->Height / 2 : 0;
  // Keeps the four reads below within the area, whose last index is FinalWidth - 1, so a footprint
  // reaching past it fails.
  if (!(hw <= x && x <= FinalWidth - hw - 1 && hh <= z && z <= FinalHeight - hh - 1)) return true;
  const double centre = Heights.Get(x, z);
  // Only the midpoints of the four edges are sampled. The difference is signed, positive where the
  // ground falls away from the centre: centre 10 with edges at 7 and 12 gives 3 and -2, so bounds
  // of -1 to 5 refuse the point because of the rise.
  for (auto [dx, dz] : {std::pair{-hw, 0}, std::pair{hw, 0}, std::pair{0, -hh}, std::pair{0, hh}}) {
    const double d = centre - Heights.Get(x + dx, z + dz);
    if (d < cover.MinDeltaHeight || d > cover.MaxDeltaHeight) return true;
  }
  return false;
}

bool TXMapGenerator::SlopeRectAllowed(int32_t x0, int32_t x1, int32_t z0, int32_t z1, float minAngle,
                                      float maxAngle) const {
  if (minAngle < 0.000001f || 90 - maxAngle < 0.000001f) return true;
  const TXTerrain* terrain = Terrain();
  const int32_t w = terrain ? terrain->Width() : FinalWidth, h = terrain ? terrain->Height() : FinalHeight;
  const int32_t bw = terrain && terrain->Borders ? int32_t(std::floor(terrain->Borders->Width())) : 0;
  if (x0 < 0 || x1 > w + 2 * bw || z0 < 0 || z1 > h + 2 * bw) return false;
  // Row and column 0 are left out, and points outside the Slopes grid are passed over rather than
  // refused.
  for (int32_t x = std::max(x0, 1); x < std::min(x1, w + 2 * bw); ++x)
    for (int32_t z = std::max(z0, 1); z < std::min(z1, h + 2 * bw); ++z) {
      if (!Slopes.Contains(x, z)) continue;
      const float slope = Slopes.Get(x, z);
      if (slope < minAngle || slope > maxAngle) return false;
    }
  return true;
}

// Shared by FootprintFree and MarkFootprint, so the cells tested and the cells marked agree as
// long as both get the same point and angle.
template <class F>
void TXMapGenerator::ForFootprint(int32_t x, int32_t z, float angle, const TXPattern& pattern, F&& f) const {
  const int32_t hw = pattern.Width / 2, hh = pattern.Height / 2;
  double s = 0, c = 1;
  // The angle is negated for the formulas below. A quarter turn gives c = 0 and s = -1, so the
  // offset (1, 0) lands on (x, z + 1) and (0, 1) on (x - 1, z).
  DetSinCos(-double(angle), s, c);
  // Quarter turns (every turn placement draws) in integers: the rounded
  // float offsets differ from whole numbers by far less than half a cell,
  // so both ways give the same points.
  const double ci = std::round(c), si = std::round(s);
  const bool quarter = std::fabs(c - ci) < 1e-6 && std::fabs(s - si) < 1e-6;
  const int32_t qc = int32_t(ci), qs = int32_t(si);
  for (int32_t dx = -hw; dx <= hw; ++dx)
    for (int32_t dz = -hh; dz <= hh; ++dz) {
      // A mask value of 0 means the cell belongs to the pattern; others are holes that neither
      // block nor get marked. The mask is indexed by row (z) first.
      if (pattern.GetMaskValue(dz + hh, dx + hw) != 0) continue;
      int32_t tx, tz;
      if (quarter) {
        tx = x + qc * dx + qs * dz, tz = z + qc * dz - qs * dx;
      } else {
        const double rx = c * dx + s * dz, rz = c * dz - s * dx;
        tx = FloatRound(float(x + rx)), tz = FloatRound(float(z + rz));
      }
      // Cells off the area are skipped without calling f, so they never make a footprint count as
      // taken.
      if (tx < 0 || tx > FinalWidth - 1 || tz < 0 || tz > FinalHeight - 1) continue;
      if (!f(tx, tz)) return;
    }
}

// The choice of mask makes the rule work both ways: a NoIntersect cover is checked against
// everything marked so far, and other covers against what NoIntersect covers and castle parts
// marked. Two ordinary covers may therefore overlap, while a NoIntersect one keeps its cells
// whichever of the two was stamped first.
bool TXMapGenerator::FootprintFree(int32_t x, int32_t z, float angle, bool noIntersect,
                                   const TXPattern* pattern) const {
  if (!pattern) return true;
  bool free = true;
  const TXTileMap& mask = noIntersect ? OccupancyMask : IntersectMask;
  ForFootprint(x, z, angle, *pattern, [&](int32_t tx, int32_t tz) {
    if (mask.Contains(tx, tz) && mask.Get(tx, tz)) free = false;
    // Returning false ends the walk at the first taken cell.
    return free;
  });
  return free;
}

void TXMapGenerator::MarkFootprint(int32_t x, int32_t z, float angle, bool noIntersect, const TXPattern* pattern) {
  if (!pattern) return;
  ForFootprint(x, z, angle, *pattern, [&](int32_t tx, int32_t tz) {
    if (OccupancyMask.Contains(tx, tz)) OccupancyMask.At(tx, tz) = 1;
    if (noIntersect && IntersectMask.Contains(tx, tz)) IntersectMask.At(tx, tz) = 1;
    return true;
  });
}

void TXMapGenerator::SetPositionPercent(int32_t percent) {
  PositionPercent = percent;
  if (progressEvent_) progressEvent_(percent);
}

// Works in two steps: every cover first gets its map and ring targets, then PlaceCovers tries to
// fill them. Since targets and positions come from the same key, the covers' order and each
// skipped cover affect everything drawn afterwards.
void TXMapGenerator::PlacePatterns() {
  LogTimer("Adding patterns");
  Placements.clear();
  const TXClimaticZoneItem* zone = ClimaticZonesCollection.CurrentZone();
  if (!zone || zone->PatternCovers.empty()) return;
  const int32_t season = CurrentSeason();
  const TXTerrain* terrain = Terrain();
  const int32_t w = terrain ? terrain->Width() : FinalWidth, h = terrain ? terrain->Height() : FinalHeight;
  const int32_t b = RingWidth();
  const TXGlobalParams& p = GlobalParams;
  if (p.DefaultMapSize < 1) {
    MapPatFactor = BorderPatFactor = 1;
  } else {
    // Scales the count limits to the map's size. With DefaultMapSize 128, a 256 x 256 map gives 4;
    // a ring of 32 round it gives (320 x 320 - 256 x 256) / (8 x 128 x 128), about 0.28. A ring of
    // eight patches of the default size would give 1.
    const double d2 = double(p.DefaultMapSize) * p.DefaultMapSize;
    MapPatFactor = float(double(w) * h / d2);
    BorderPatFactor = float((double(w + 2 * b) * (h + 2 * b) - double(w) * h) / (8 * d2));
  }
  const auto& covers = zone->PatternCovers;
  for (const auto& cover : covers) cover->MapPlaced = cover->BorderPlaced = 0;
  const int32_t count = int32_t(covers.size()), cr = p.CellsResolution, all = 3 * cr;
  for (int32_t k = 0; k < count; ++k) {
    TXPatternCover& cover = *covers[size_t(k)];
    SetPositionPercent(FloatRound(float(double(k) / count * 25)));
    cover.MapPlaced = cover.BorderPlaced = cover.MapTarget = cover.BorderTarget = 0;
    // A cover that is skipped here draws nothing and keeps the zero targets just set. One that is
    // for the ring alone needs a ring.
    if (!cover.Pattern || !SeasonAllowed(*cover.Pattern, season) || !(!cover.OnBorder || cover.OnMap || b > 0))
      continue;
    double mapSum = 0, borderSum = 0;
    cover.MaxFrequency = 0;
    // The frequency factor is shared among all covers of the zone, skipped ones included, so
    // adding a cover thins out the others.
    const double base = double(p.FrequencyFactor) / count;
    auto add = [&](int32_t ci, int32_t cj, double& sum, double amount) {
      const float freq = CoverFrequency(cover, ci, cj);
      if (!(freq > 0) || !CoverAllowedInCell(cover, ci, cj)) return;
      // Taken only over cells that may hold the cover; PlaceCovers divides by it, and a cover with
      // a target has at least one such cell, so it is above 0 there.
      cover.MaxFrequency = std::max(cover.MaxFrequency, freq);
      sum += amount * freq;
    };
    // The expected copies in one coarse cell at frequency 1: the area's grid points times base,
    // split evenly over all cells. For 768 x 768 points, 24 cells a side and a base of 0.001 that
    // is 1.024.
    const double perCell = base * FinalWidth * FinalHeight / (double(all) * all);
    if (cover.OnMap && cover.OnBorder && BorderEnabled) {
      for (int32_t ci = 0; ci < all; ++ci)
        for (int32_t cj = 0; cj < all; ++cj) add(ci, cj, CellInMapBlock(ci, cj) ? mapSum : borderSum, perCell);
    } else if (cover.OnMap) {
      for (int32_t ci = cr; ci < 2 * cr; ++ci)
        for (int32_t cj = cr; cj < 2 * cr; ++cj) add(ci, cj, mapSum, double(w) * base * h / (double(cr) * cr));
    } else if (cover.OnBorder && b >= 1) {
      for (int32_t ci = 0; ci < all; ++ci)
        for (int32_t cj = 0; cj < all; ++cj)
          if (!(ci >= cr && ci < 2 * cr && cj >= cr && cj < 2 * cr)) add(ci, cj, borderSum, perCell);
    }
    mapSum = std::min(mapSum, double(cover.MaxMapCount) * MapPatFactor);
    borderSum = std::min(borderSum, double(cover.MaxBorderCount) * BorderPatFactor);
    // The fraction is rounded by chance, so a sum of 2.3 gives 3 in about three cases of ten and 2
    // otherwise. Both draws are taken even for sums of 0, which keeps the number of draws per
    // cover fixed at two.
    cover.MapTarget = int32_t(std::floor(mapSum)) + (Draw() < mapSum - std::trunc(mapSum) ? 1 : 0);
    cover.BorderTarget = int32_t(std::floor(borderSum)) + (Draw() < borderSum - std::trunc(borderSum) ? 1 : 0);
  }
  EndStage("pattern targets");
  MPatternCount = BPatternCount = 0;
  totalTargets_ = 0;
  for (const auto& cover : covers) totalTargets_ += cover->MapTarget + cover->BorderTarget;
  // LastStand covers go second, against masks already holding the ordinary copies, so they get the
  // ground that is left.
  for (bool last : {false, true}) {
    PatternList.clear();
    for (const auto& cover : covers)
      if (cover->LastStand == last) PatternList.push_back(cover.get());
    if (!PatternList.empty()) PlaceCovers(PatternList);
  }
  PatternList.clear();
  EndStage("patterns");
  SetPositionPercent(100);
}

// Each round picks one cover and either stamps one copy or gives that copy up. Both outcomes use
// up room, so the loop ends even when the targets cannot be met. The list must not be empty, as
// the pick takes a remainder by its size.
void TXMapGenerator::PlaceCovers(const std::vector<TXPatternCover*>& list) {
  const int32_t count = int32_t(list.size());
  const TXTerrain* terrain = Terrain();
  const int32_t w = terrain ? terrain->Width() : FinalWidth, h = terrain ? terrain->Height() : FinalHeight;
  const int32_t b = RingWidth();
  auto hasRoom = [](const TXPatternCover& c) { return c.MapPlaced < c.MapTarget || c.BorderPlaced < c.BorderTarget; };
  const TXClimaticZoneItem* zone = ClimaticZonesCollection.CurrentZone();
  auto coverIndex = [&](const TXPatternCover& c) {
    if (zone)
      for (size_t i = 0; i < zone->PatternCovers.size(); ++i)
        if (zone->PatternCovers[i].get() == &c) return int32_t(i);
    return -1;
  };
  for (;;) {
    // With no targets at all the progress stays at 25.
    SetPositionPercent(
        totalTargets_ > 0 ? FloatRound(float(double(MPatternCount + BPatternCount) / totalTargets_ * 75)) + 25 : 25);
    // The search starts at a drawn index and wraps round to the first cover with room, so a cover
    // following exhausted ones is picked more often. The index is drawn before room is checked, so
    // the round that ends the loop also moves the key.
    const int32_t g = RandomIndexDraw(count);
    TXPatternCover* taken = nullptr;
    for (int32_t i = 0; i < count && !taken; ++i)
      if (hasRoom(*list[size_t((g + i) % count)])) taken = list[size_t((g + i) % count)];
    if (!taken) return;
    TXPatternCover& cover = *taken;
    TXPattern* pattern = cover.Pattern;
    const int32_t hw = pattern ? pattern->Width / 2 : 0, hh = pattern ? pattern->Height / 2 : 0;
    int32_t tries = 0;
    // Reserves the copy on both sides because the point is not known yet; a success gives back the
    // side not used. After a failure both stay counted, so these fields can exceed the number of
    // copies really stamped.
    ++cover.MapPlaced, ++cover.BorderPlaced;
    // Attempts refused before the frequency test count too, up to a bound,
    // so a cover whose room no random point reaches gives up as well.
    const int64_t maxAttempts = 64 * (int64_t(GlobalParams.FailStandCount) + 1);
    for (int64_t attempt = 0; attempt < maxAttempts; ++attempt) {
      // The order of draws is part of the result: x, z, the two offsets if the pattern wants them,
      // then the turn and the frequency draw only for points that get that far. Moving a test
      // across a draw shifts the key for everything after it.
      const int32_t x = DrawInt(FinalWidth), z = DrawInt(FinalHeight);
      float offX = 0, offZ = 0;
      if (pattern && pattern->ObjectsOffset) offX = Draw(), offZ = Draw();
      const bool inside = InsideMap(x, z);
      // The comparison is "at least" since this copy is already reserved in the placed counts. It
      // refuses points on a side whose target is used up.
      if (!((inside && cover.MapTarget >= cover.MapPlaced) || (!inside && cover.BorderTarget >= cover.BorderPlaced)))
        continue;
      const int32_t quarters = cover.RandomAngle ? DrawInt(4) : 0;
      const float angle = float(quarters * kPi / 2);
      int32_t fw = pattern ? pattern->Width : 0, fh = pattern ? pattern->Height : 0;
      if (quarters % 2) std::swap(fw, fh);
      if (!PositionAllowed(fw, fh, x, z, cover)) continue;
      const auto [ci, cj] = CellOf(x, z);
      const float freq = CoverFrequency(cover, ci, cj);
      // Points are drawn evenly and thinned here by frequency: a cell of frequency 2 under a
      // maximum of 4 keeps about half of its points, a cell at the maximum practically all.
      if (!(Draw() < double(freq) / cover.MaxFrequency)) continue;
      // Counts only points that reached the ground tests. With a FailStandCount of 10, eleven are
      // tested and the twelfth gives the copy up.
      if (tries > GlobalParams.FailStandCount) break;
      ++tries;
      if (!Heights.Contains(x, z)) continue;
      // Cover heights are measured from the lowest ground found on the map, not from zero, and
      // both bounds are exclusive. This test and the three after it draw nothing from the key.
      const double d = double(Heights.Get(x, z)) - MinHeightOnMap;
      if (!(cover.MinHeight < d && d < cover.MaxHeight)) continue;
      if (DeltaHeightFails(x, z, cover)) continue;
      if (!SlopeRectAllowed(x - hw, x + hw, z - hh, z + hh, cover.MinAngle, cover.MaxAngle)) continue;
      if (!FootprintFree(x, z, angle, cover.NoIntersect, pattern)) continue;
      const int32_t objectsBefore = PatternPlayer ? PatternPlayer->GetGameObjectCount() : 0;
      if (pattern) {
        // From grid point to world position with the origin at the map's middle: x 161 with a ring
        // of 32 and a width of 256 gives 161 - 32 - 1 - 128 = 0, plus the drawn offset.
        const float sx = float(x - b - 1 - w / 2) + offX, sz = float(z - b - 1 - h / 2) + offZ;
        const bool withoutObjects = cover.NoObjectsOnBorder && !inside;
        const bool objectsStand = pattern->GameObjectsStand;
        // The pattern object outlives this copy, so its flag is cleared only for the stamping and
        // restored right after; otherwise later copies would lose their objects too.
        if (withoutObjects) pattern->GameObjectsStand = false;
        if (cover.ObjectAngleEnabled)
          pattern->StandWithAngle(PatternPlayer, false, sx, sz, angle, cover.MinObjectAngle, cover.MaxObjectAngle);
        else
          pattern->Stand(PatternPlayer, false, sx, sz, angle);
        pattern->GameObjectsStand = objectsStand;
        // One object off the map stands at the lowest ground under the
        // footprint.
        if (!withoutObjects && !inside && pattern->GameObjectsStand && pattern->Count() == 1 && PatternPlayer &&
            PatternPlayer->GetGameObjectCount() > objectsBefore) {
          float lowest = 3.4e38f;
          for (int32_t fx = std::max(x - hw, 0); fx <= std::min(x + hw, FinalWidth - 1); ++fx)
            for (int32_t fz = std::max(z - hh, 0); fz <= std::min(z + hh, FinalHeight - 1); ++fz)
              lowest = std::min(lowest, Heights.Get(fx, fz));
          // The count taken before stamping shows that an object was added, and the last in the
          // player's list is taken to be that one.
          TXGameObject* object = PatternPlayer->GetGameObjectAt(PatternPlayer->GetGameObjectCount() - 1);
          TVec3f at = object->Position().GetAsAffine();
          at.y = lowest;
          object->SetPositionWithoutPlacement(at);
        }
      }
      // Returns the reservation on the side that was not used, never below 0.
      if (inside)
        cover.BorderPlaced = std::max(cover.BorderPlaced - 1, 0);
      else
        cover.MapPlaced = std::max(cover.MapPlaced - 1, 0);
      // Must follow the stamping of each copy with the angle that was tested, so that later copies
      // see these cells as taken.
      MarkFootprint(x, z, angle, cover.NoIntersect, pattern);
      ++(inside ? MPatternCount : BPatternCount);
      Placements.push_back({coverIndex(cover), x, z, quarters});
      break;
    }
  }
}

int32_t TXMapGenerator::RandomIndexDraw(int32_t count) {
  // Clamped: a draw of exactly 1.0 would name the entry past the last.
  ++stageDraws_;
  return RandomIndex(RandKey, count);
}

}  // namespace engine
