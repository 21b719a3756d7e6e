// Pattern stamping: a pattern written onto the map at a stand point, turned
// by a whole number of quarter turns.
//
// Sections: quarter turns of cell data | map addressing | the stamp's
// geometry | StandWithAngle | edge blending | objects and decals | groups
//
// Coordinates. F is a map row (world Z) and G a map column (world X), whole
// map units with the origin at the map centre. The main terrain's vertex
// (F, G) is the terrain data's vertex (G + hr, hc - F), its cell (F, G) the
// data's cell (G + hr, F + hc); beyond the map they fall on the border
// patches. Every turn goes through base/maths/detmath.h and rounds half to even,
// so every peer stamps the same bits.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "base/maths/detmath.h"
#include "base/maths/scalar.h"
#include "base/maths/seededrandom.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "content/tiles/tileseasons.h"
#include "mapgen/patterns/patterns.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/roles/projectlinks.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/terrain.h"

namespace engine {

namespace {

// Round half to even, in the default rounding mode every peer runs in.
int32_t RoundEven(double x) { return int32_t(std::nearbyint(x)); }

}  // namespace

// ---------------------------------------------------------------------------
// Quarter turns of cell data

int32_t QuarterTurns(float angle) {
  // A negative angle is lifted by one full turn, so -90 degrees counts as 3 quarter turns and 90
  // as 1. Callers must keep the angle above minus a full turn, as a count below zero makes the
  // turning loops below do nothing. A full turn gives 4, which is the identity again.
  double a = angle;
  if (a < 0) a += 2 * std::numbers::pi;
  return RoundEven(a * 180 / std::numbers::pi / 90);
}

namespace {

// new[to[k]] = old[k]: a permutation written as where each corner goes.
template <class T>
std::array<T, 4> Permuted(const std::array<T, 4>& v, const int (&from)[4]) {
  // Slot k of the result takes v[from[k]]: with kTileTurn the values {a, b, c, d} become {b, d, a,
  // c}.
  return {v[size_t(from[0])], v[size_t(from[1])], v[size_t(from[2])], v[size_t(from[3])]};
}

// new k = old from[k].
constexpr int kTileTurn[4] = {1, 3, 0, 2};       // new 0 = old 1, new 1 = old 3, new 2 = old 0, new 3 = old 2
// The inverse of kTileTurn: applying one after the other restores the order. Tile corners and
// collision values are numbered differently, so the two tables must not be swapped.
constexpr int kCollisionTurn[4] = {2, 0, 3, 1};  // new 0 = old 2, new 1 = old 0, new 2 = old 3, new 3 = old 1
// kToPatch and kFromPatch undo each other, so a cell written to a border patch reads back with its
// corners in map order. Change one only together with the other.
constexpr int kToPatch[4] = {1, 3, 0, 2};        // a cell written to a border patch
constexpr int kFromPatch[4] = {2, 0, 3, 1};      // and read back

}  // namespace

// Applies the one-turn permutation once per quarter turn, on a copy, so the pattern's own cell
// stays as loaded for the next stamp.
TXTerrainCell RotateTileCell(TXTerrainCell cell, float angle) {
  for (int32_t n = QuarterTurns(angle); n > 0; --n) cell.Types = Permuted(cell.Types, kTileTurn);
  return cell;
}

// Levels and Ramps are per corner and turn in the same order as tile types; the rest of the
// record, WaterType included, is carried over unchanged.
TXTerrainCliffCell RotateCellRecord(TXTerrainCliffCell record, float angle) {
  for (int32_t n = QuarterTurns(angle); n > 0; --n) {
    record.Levels = Permuted(record.Levels, kTileTurn);
    record.Ramps = Permuted(record.Ramps, kTileTurn);
  }
  return record;
}

// Same loop as for tiles, but with the collision numbering, in which value n later lands on world
// cell (2f + n / 2, 2g + n % 2).
std::array<int32_t, 4> RotateCollisionValues(std::array<int32_t, 4> values, float angle) {
  for (int32_t n = QuarterTurns(angle); n > 0; --n) values = Permuted(values, kCollisionTurn);
  return values;
}

// ---------------------------------------------------------------------------
// Map addressing

TXPatternMapAccess::TXPatternMapAccess(const TXPatternTarget& target) : target_(target) {
  // Terrain data and borders are both optional. The height and tile accessors test data_ first,
  // and the patch lookups test borders_, so a target without them reads as zeros and drops writes.
  if (target.Terrain && target.Terrain->TerrainData()) {
    data_ = target.Terrain->TerrainData();
    // Data rows run along G and data columns along F, so hr_ bounds g and hc_ bounds f. Mixing
    // them up goes unnoticed on a square map.
    hr_ = data_->Rows() / 2;
    hc_ = data_->Cols() / 2;
    if (target.Terrain->Borders && target.Terrain->Borders->Enabled()) {
      borders_ = target.Terrain->Borders;
      // The border width in whole cells, needed to count patch rows and columns from the patch's
      // own edge.
      e_ = FloatRound(borders_->Width());
    }
  }
}

namespace {
// Patch index by the T/M/B band (0, 1, 2) and the L/M/R band; -1 is the
// main terrain.
constexpr int32_t kPatchOf[3][3] = {{bpLT, bpMT, bpRT}, {bpLM, -1, bpRM}, {bpLB, bpMB, bpRB}};
}  // namespace

// Picks the patch by band and turns (f, g) into its vertex indices. With hc_ 128 and e_ 32, f =
// -129 gives row 31, f = -160 row 0, and f = 129 row 1. The lines f = -128 and f = 128 belong to
// the main band. Returns null, leaving row and col untouched, for a main terrain vertex or without
// borders.
TXTerrainDataLite* TXPatternMapAccess::VertexPatch(int32_t f, int32_t g, int32_t& row, int32_t& col) const {
  const int32_t bandF = f < -hc_ ? 0 : f > hc_ ? 2 : 1, bandG = g < -hr_ ? 0 : g > hr_ ? 2 : 1;
  const int32_t patch = kPatchOf[bandF][bandG];
  if (patch < 0 || !borders_) return nullptr;
  row = bandF == 0 ? f + e_ + hc_ : bandF == 1 ? f + hc_ : f - hc_;
  col = bandG == 0 ? g + e_ + hr_ : bandG == 1 ? g + hr_ : g - hr_;
  return &borders_->Patch(patch);
}

// Cell rows count against F, the opposite way to vertex rows. With hc_ 128 and e_ 32, f = -129
// gives row 0 and f = -160 row 31, while f = 128 gives row 31 and f = 159 row 0. The main band is
// half open here, so f = hc_ is already a border cell.
TXTerrainDataLite* TXPatternMapAccess::CellPatch(int32_t f, int32_t g, int32_t& row, int32_t& col) const {
  const int32_t bandF = f < -hc_ ? 0 : f >= hc_ ? 2 : 1, bandG = g < -hr_ ? 0 : g >= hr_ ? 2 : 1;
  const int32_t patch = kPatchOf[bandF][bandG];
  if (patch < 0 || !borders_) return nullptr;
  row = bandF == 0 ? -hc_ - f - 1 : bandF == 1 ? hc_ - f - 1 : e_ + hc_ - f - 1;
  col = bandG == 0 ? g + hr_ + e_ : bandG == 1 ? g + hr_ : g - hr_;
  return &borders_->Patch(patch);
}

// Both ends are included because a side has one more vertex than cells: hr_ 128 gives 257
// vertices, but 256 cells in OnMainCell.
bool TXPatternMapAccess::OnMainVertex(int32_t f, int32_t g) const {
  return data_ && f >= -hc_ && f <= hc_ && g >= -hr_ && g <= hr_;
}

// Also tests data_, which SetCellRecord relies on as its only null check.
bool TXPatternMapAccess::OnMainCell(int32_t f, int32_t g) const {
  return data_ && f >= -hc_ && f < hc_ && g >= -hr_ && g < hr_;
}

// Tries the main terrain first, then a border patch, and answers 0 where neither holds the vertex.
float TXPatternMapAccess::GetVertexHeight(int32_t f, int32_t g) const {
  if (!data_) return 0;
  if (OnMainVertex(f, g)) return data_->GetVertexHeight(g + hr_, hc_ - f);
  int32_t row = 0, col = 0;
  const TXTerrainDataLite* patch = VertexPatch(f, g, row, col);
  return patch ? patch->GetVertexHeight(row, col) : 0;
}

// Mirrors GetVertexHeight's addressing, so a height written here is read back from the same
// vertex; a write that falls on neither terrain nor patch is dropped.
void TXPatternMapAccess::SetVertexHeight(int32_t f, int32_t g, float height) {
  if (!data_) return;
  if (OnMainVertex(f, g)) return data_->SetVertexHeight(g + hr_, hc_ - f, height);
  int32_t row = 0, col = 0;
  if (TXTerrainDataLite* patch = VertexPatch(f, g, row, col)) patch->SetVertexHeight(row, col, height);
}

// Returns corners in map order wherever the cell lies; a cell outside both terrain and patches
// comes back default-made.
TXTerrainCell TXPatternMapAccess::GetTileCell(int32_t f, int32_t g) const {
  if (!data_) return {};
  if (OnMainCell(f, g)) return data_->GetTileCell(g + hr_, f + hc_);
  int32_t row = 0, col = 0;
  const TXTerrainDataLite* patch = CellPatch(f, g, row, col);
  if (!patch) return {};
  TXTerrainCell cell = patch->GetTileCell(row, col);
  // Patches store their corners in another order, and callers turn and blend cells without knowing
  // where they came from.
  cell.Types = Permuted(cell.Types, kFromPatch);
  return cell;
}

// Takes the cell in map order and reorders its corners only for a patch, the reverse of
// GetTileCell.
void TXPatternMapAccess::SetTileCell(int32_t f, int32_t g, TXTerrainCell cell) {
  if (!data_) return;
  if (OnMainCell(f, g)) return data_->SetTileCell(g + hr_, f + hc_, cell);
  int32_t row = 0, col = 0;
  TXTerrainDataLite* patch = CellPatch(f, g, row, col);
  if (!patch) return;
  cell.Types = Permuted(cell.Types, kToPatch);
  patch->SetTileCell(row, col, cell);
}

// Cliff records go to the main terrain only; a stamp hanging over the edge loses them for its
// border cells.
void TXPatternMapAccess::SetCellRecord(int32_t f, int32_t g, const TXTerrainCliffCell& record) {
  if (OnMainCell(f, g)) data_->SetCliffCell(g + hr_, f + hc_, record);
}

// Rows and columns here are world cells with the origin at the centre, two to a map cell each way
// as StampGrid uses them. Out of bounds reads 0, which StampGrid takes as unset; SetWorldCellState
// has the same bounds, so the write that follows is dropped.
int32_t TXPatternMapAccess::GetWorldCellState(int32_t row, int32_t col) const {
  const TXWorld* world = target_.World;
  if (!world) return 0;
  const int32_t h = world->Height() / 2, w = world->Width() / 2;
  if (row <= -h || row >= h || col <= -w || col >= w) return 0;
  return world->Cell(row + h, col + w).State;
}

void TXPatternMapAccess::SetWorldCellState(int32_t row, int32_t col, int32_t value) {
  TXWorld* world = target_.World;
  if (!world) return;
  const int32_t h = world->Height() / 2, w = world->Width() / 2;
  if (row <= -h || row >= h || col <= -w || col >= w) return;
  world->SetCellState(row + h, col + w, value);
}

// The mask has its own size and is centred on its own middle, so each write is bounded by the mask
// and not by the terrain.
void TXPatternMapAccess::SetPatternMask(int32_t f, int32_t g, uint8_t value) {
  IXPatternMaskLink* mask = target_.PatternMask;
  if (!mask) return;
  const int32_t row = f + mask->RowCount() / 2, col = g + mask->ColCount() / 2;
  if (row >= 0 && col >= 0 && row < mask->RowCount() && col < mask->ColCount()) mask->SetCell(row, col, value);
}

// Replaces each vertex strictly inside the circle by the mean of its four neighbours, leaving out
// its own height. It works in place: the neighbours at f - 1 and g - 1 may already be smoothed, so
// the scan order is part of the result and must be the same on every peer. A radius of 0 changes
// nothing.
void TXPatternMapAccess::SmoothAround(float row, float col, float radius) {
  const int32_t f0 = FloatRound(row - radius), f1 = FloatRound(row + radius);
  const int32_t g0 = FloatRound(col - radius), g1 = FloatRound(col + radius);
  for (int32_t f = f0; f <= f1; ++f)
    for (int32_t g = g0; g <= g1; ++g) {
      const float df = float(f) - row, dg = float(g) - col;
      if (df * df + dg * dg >= radius * radius) continue;
      const float sum =
          GetVertexHeight(f - 1, g) + GetVertexHeight(f + 1, g) + GetVertexHeight(f, g - 1) + GetVertexHeight(f, g + 1);
      SetVertexHeight(f, g, sum / 4);
    }
}

// Translates a tile type from the pattern's native season to the current one. The table is kept
// between calls, as this runs for every corner of every stamped cell, and is rebuilt when the
// library, either terrain set or the season differs from what it was built for.
uint8_t TXPatternMapAccess::ConvertSeason(uint8_t type, TXSeasonType nativeSeason) const {
  const TXSeasonSet* seasons = target_.SeasonSet;
  const TXTileSeasonLibrary* library = target_.TileSeasonLibrary;
  if (!seasons || !library || seasons->DefaultIndex() == nativeSeason) return type;
  const IXTerrainSet* nativeSet = seasons->GetTerrainSet(nativeSeason);
  const IXTerrainSet* currentSet = seasons->GetCurrentTerrainSet();
  const TXSeasonType season = seasons->DefaultIndex();
  TSeasonTranslation* kept = seasonTranslation_ ? &*seasonTranslation_ : nullptr;
  // The library and sets are compared by pointer, not by content.
  if (!kept || kept->Library != library || kept->Native != nativeSet || kept->Current != currentSet ||
      kept->Season != season) {
    const auto* native = dynamic_cast<const TXTerrainSet*>(nativeSet);
    const auto* current = dynamic_cast<const TXTerrainSet*>(currentSet);
    TXTileSeasonTranslation::NativeBlockName nativeName;
    TXTileSeasonTranslation::CurrentSlot currentSlot;
    // Without both terrain sets every type stays as it is.
    if (native && current) {
      // An index without a block falls back to the set's default block; a null name means there is
      // not even that.
      nativeName = [native](uint8_t index) -> const std::string* {
        const TXTileBlock* block = native->GetTileBlock(index);
        if (!block) block = native->DefaultTileBlock();
        return block ? &block->TileBlockName : nullptr;
      };
      currentSlot = [current](const std::string& name) { return current->IndexOfBlockName(name); };
    }
    // The callbacks hold raw pointers to the two sets, so the table must not be used once either
    // set has been replaced; the comparison above sees to that.
    seasonTranslation_.emplace(
        TSeasonTranslation{TXTileSeasonTranslation(*library, season, std::move(nativeName), std::move(currentSlot)),
                           library, nativeSet, currentSet, season});
    // kept was null or pointed at the entry emplace has just destroyed, so it has to be taken
    // again.
    kept = &*seasonTranslation_;
  }
  return kept->Table.Translate(type);
}

// ---------------------------------------------------------------------------
// The stamp's geometry

TXPatternGeometry::TXPatternGeometry(const TXPattern& p, float standX, float standZ, float angle) : Angle(angle) {
  // Works out the box, its centres and the whole-number turn once, so that grid, objects and
  // decals of a stamp share them.
  constexpr double kQuarter = std::numbers::pi / 2;
  // The offset turns with whole quarter turns only.
  const double k = RoundEven(double(angle) / kQuarter);
  double ox = p.OffsetX, oz = p.OffsetZ;
  // Within 1e-5 of a whole quarter turn the offset is turned, elsewhere it is added as it is. At
  // 90 degrees an offset of (3, 0) becomes (0, 3).
  if (std::fabs(double(angle) - k * kQuarter) < 1e-5) {
    double s = 0, c = 0;
    DetSinCos(-double(angle), s, c);
    // Both results are computed before either is stored, since z still needs the old ox.
    const double x = c * ox + s * oz, z = c * oz - s * ox;
    ox = x, oz = z;
  }
  Sx = float(double(standX) + ox);
  Sz = float(double(standZ) + oz);
  // Width 16 at Sx 10 gives hw 7, C0 3, C1 18 and Mx 10.5; width 17 gives hw 8, C0 2, C1 18 and Mx
  // 10. C1 and R1 are inclusive and serve as the last vertex line, so cell loops stop one before
  // them.
  const int32_t hw = (p.Width - 1) / 2, hh = (p.Height - 1) / 2;
  C0 = FloatFloor(Sx - float(hw));
  C1 = C0 + p.Width - 1;
  R0 = FloatFloor(Sz - float(hh));
  R1 = R0 + p.Height - 1;
  Mx = (double(C0) + C1) / 2;
  Mz = (double(R0) + R1) / 2;
  // The middle of the cell that holds Mx: 10.5 for both Mx 10 and Mx 10.5. MapMask turns about
  // this point, which keeps cell middles on cell middles.
  Cx = std::floor(Mx) + 0.5;
  Cz = std::floor(Mz) + 0.5;
  double s = 0, c = 0;
  DetSinCos(double(angle), s, c);
  // Rounded to whole numbers so that a quarter turn maps whole coordinates without error; 90
  // degrees gives Cs 0 and Sn 1.
  Cs = RoundEven(c);
  Sn = RoundEven(s);
  // The centre the objects stand around: the grid's middle turned about the
  // middle of its cell.
  TurnAbout(Mx - Cx, Mz - Cz, Ox, Oz);
  // For Mx and Mz of 10 the middle lies (-0.5, -0.5) from the cell's middle; a turn of 90 degrees
  // makes that (0.5, -0.5), so Ox is 11 and Oz 10. For Mx and Mz of 10.5 nothing moves.
  Ox += Cx;
  Oz += Cz;
}

// Turns by the full, unrounded angle, unlike Map, so objects and decals follow angles that the
// grid rounds away. At 90 degrees (1, 0) becomes (0, 1).
void TXPatternGeometry::TurnAbout(double x, double z, double& outX, double& outZ) const {
  double s = 0, c = 0;
  DetSinCos(2 * std::numbers::pi - double(Angle), s, c);
  outX = c * x + s * z;
  outZ = c * z - s * x;
}

// Turns row d and column i about the grid's middle. With Mx and Mz of 10.5 and a turn of 90
// degrees, (3, 3) goes to f 3, g 18. When width and height differ in parity a quarter turn lands
// on halves, and floor settles them the same way each time.
void TXPatternGeometry::Map(int32_t d, int32_t i, int32_t& f, int32_t& g) const {
  f = int32_t(std::floor(Sn * (i - Mx) + Cs * (d - Mz) + Mz));
  g = int32_t(std::floor(Cs * (i - Mx) - Sn * (d - Mz) + Mx));
}

void TXPatternGeometry::MapMask(int32_t d, int32_t i, int32_t& f, int32_t& g) const {
  f = RoundEven(Cz + Sn * (i - Cx + 0.5) + Cs * (d - Cz + 0.5) - 0.5);
  g = RoundEven(Cx + Cs * (i - Cx + 0.5) - Sn * (d - Cz + 0.5) - 0.5);
}

// ---------------------------------------------------------------------------
// StandWithAngle

namespace {

// The temporary cover grid over the vertex box: 0 where the stamp writes.
struct TCover {
  // Box origin and size in the pattern's unturned rows and columns; Q holds one byte per position,
  // row by row.
  int32_t R0, C0, Rows, Cols;
  std::vector<uint8_t> Q;
  uint8_t At(int32_t d, int32_t i) const {
    // Everything outside the box counts as covered, so callers may ask for any neighbour without a
    // bounds check.
    if (d < R0 || i < C0 || d >= R0 + Rows || i >= C0 + Cols) return 1;
    return Q[size_t(d - R0) * size_t(Cols) + size_t(i - C0)];
  }
};

// The slope of triangle (a, b, c) in degrees from the vertical, folded
// into 0 .. 90.
double Slope(const TVec3f& a, const TVec3f& b, const TVec3f& c) {
  // Two edges from a give the normal by cross product, and its y share of the length is the cosine
  // of the slope. Level ground gives 0, a rise of 1 over 1 gives 45.
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  // A triangle without area has no normal and counts as level, which also avoids dividing by zero.
  if (length == 0) return 0;
  // Rounding can push the ratio slightly past 1, outside the arc cosine's domain, so it is clamped
  // first.
  double degrees = DetArcCos(std::clamp(ny / length, -1.0, 1.0)) * 180 / std::numbers::pi;
  // The normal points up or down depending on the corner order; folding makes both orders give the
  // same slope.
  if (degrees > 90) degrees = 180 - degrees;
  return degrees;
}

}  // namespace

void TXPattern::StandWithAngle(TXPlayer* player, bool fromEditor, float standX, float standZ, float angle,
                               float minSlope, float maxSlope) {
  // The loads come first because the geometry, the size check and the stamping loops all read the
  // loaded fields.
  LoadGrid();
  LoadObjects();
  LoadDecals();
  const TXPatternTarget target = PatternCollection ? PatternCollection->CurrentTarget() : TXPatternTarget{};
  TXPatternMapAccess map(target);
  const TXPatternGeometry geo(*this, standX, standZ, angle);
  // StampGrid indexes these arrays without checks, so their sizes are tested here. Heights sit on
  // vertices and need one more row and column than the mask.
  const bool hasGrid = Width > 0 && Height > 0 && StandMask.size() == size_t(Width) * size_t(Height) &&
                       VertexHeights.size() == size_t(Width + 1) * size_t(Height + 1);
  // The grid goes first: objects then take ground heights and slopes from the terrain already
  // stamped. Without a player the grid and decals are still stamped.
  if (hasGrid) StampGrid(map, geo, fromEditor);
  if (player && GameObjectsStand) StampObjects(*player, map, geo, minSlope, maxSlope);
  if (DecalsStand && target.DecalManager) StampDecals(*target.DecalManager, geo);
}

// Runs in a fixed order: cover and mask, heights, cell data, smoothing, then tile blending. Later
// passes read what earlier ones wrote, so they can't be swapped freely.
void TXPattern::StampGrid(TXPatternMapAccess& map, const TXPatternGeometry& geo, bool fromEditor) {
  TXTerrain* terrain = map.Terrain();
  const float angle = geo.Angle;
  // Cover grid; the box's last row and column stay covered.
  TCover q{geo.R0, geo.C0, geo.R1 - geo.R0 + 1, geo.C1 - geo.C0 + 1, {}};
  q.Q.assign(size_t(q.Rows) * size_t(q.Cols), 1);
  for (int32_t d = geo.R0; d < geo.R1; ++d)
    for (int32_t i = geo.C0; i < geo.C1; ++i) {
      const uint8_t l = StandMask[size_t(d - geo.R0) * size_t(Width) + size_t(i - geo.C0)];
      int32_t f = 0, g = 0;
      geo.MapMask(d, i, f, g);
      // Covered cells pass on their own mask value and stamped ones write 1, each under its own
      // switch; the cover grid is filled whatever the switches say.
      if (PatternMaskStand && l != 0) map.SetPatternMask(f, g, l);
      if (PatternMaskReverceStand && l == 0) map.SetPatternMask(f, g, 1);
      q.Q[size_t(d - geo.R0) * size_t(q.Cols) + size_t(i - geo.C0)] = l;
    }
  // Height scale and the ground at the stand point.
  float s = HeightFieldScale;
  // The random number is drawn only when the scale is random, so the flag decides whether this
  // stamp advances the sequence. Scales 0.5 to 1.5 with u = 0.25 give 0.75; without a collection
  // the minimum is used.
  if (HeightFieldUseRndScale) {
    const float u = PatternCollection ? PatternCollection->NextHeightScaleRandom() : 0.0f;
    s = HeightFieldMinScale + (HeightFieldMaxScale - HeightFieldMinScale) * u;
  }
  // Read before any height is written; later it would include the stamp itself. The terrain call
  // takes Z with its sign flipped.
  const float g0 = terrain ? terrain->GetGroundHeight(geo.Sx, -geo.Sz) : 0;
  auto cellIndex = [&](int32_t d, int32_t i) { return size_t(d - geo.R0) * size_t(Width) + size_t(i - geo.C0); };
  if (HeightFieldStand)
    for (int32_t d = geo.R0; d <= geo.R1; ++d)
      for (int32_t i = geo.C0; i <= geo.C1; ++i) {
        if (q.At(d, i) != 0) continue;
        // Heights have Width + 1 entries per row, not Width as the cell arrays do, so cellIndex
        // can't be used here.
        float h = VertexHeights[size_t(d - geo.R0) * size_t(Width + 1) + size_t(i - geo.C0)];
        // Scales about the pattern's lowest height, which stays put: minimum 2, height 6 and scale
        // 0.5 give 4. The water mode keeps the stored height and ignores the ground altogether.
        if (!HeightFieldReplaceForWater) h = HeightFieldMin + s * (h - HeightFieldMin);
        int32_t f = 0, g = 0;
        geo.Map(d, i, f, g);
        float height = 0;
        if (HeightFieldReplaceForWater)
          height = h + HeightFieldOffset;
        else if (HeightFieldReplace)
          height = g0 + h + HeightFieldOffset;
        else {
          const float cur = map.GetVertexHeight(f, g);
          // TerrainScale pulls the old ground towards the stand point's height before the pattern
          // is added: cur 10, g0 20 and 0.5 give 15 plus h and the offset. At 0 the relief is
          // kept, at 1 it is levelled.
          height = cur + (g0 - cur) * TerrainScale + h + HeightFieldOffset;
        }
        map.SetVertexHeight(f, g, height);
      }
  bool smoothTerrain = false;
  for (int32_t d = geo.R0; d < geo.R1; ++d)
    for (int32_t i = geo.C0; i < geo.C1; ++i) {
      const size_t k = cellIndex(d, i);
      // Tested before the cover check, so a water cell requests the smoothing even where the stamp
      // leaves it out.
      if (HasCellRecords && CellRecords[k].WaterType >= 0) smoothTerrain = true;
      if (q.At(d, i) != 0) continue;
      int32_t f = 0, g = 0;
      geo.Map(d, i, f, g);
      if (TilesStand) map.SetTileCell(f, g, SeasonCell(map, RotateTileCell(TileCells[k], angle)));
      if (CollisionStand) {
        const std::array<int32_t, 4> values = RotateCollisionValues(CollisionValues[k], angle);
        for (int32_t n = 0; n < 4; ++n) {
          // One map cell spans two by two world cells: for f 5, g -3 value n = 2 goes to row 11,
          // column -6.
          const int32_t row = 2 * f + n / 2, col = 2 * g + n % 2;
          // Only a state of 0 is filled, so states set earlier by the map or by another stamp
          // survive.
          if (map.GetWorldCellState(row, col) == 0) map.SetWorldCellState(row, col, values[size_t(n)]);
        }
      }
      if (HasCellRecords) map.SetCellRecord(f, g, RotateCellRecord(CellRecords[k], angle));
    }
  // Edge smoothing: vertices of the stamp on its box's edge or beside a
  // covered one, each smoothed about a point pushed away from the stand
  // point.
  if (HeightFieldStand && HeightFieldSmooth)
    for (int32_t d = geo.R0; d <= geo.R1; ++d)
      for (int32_t i = geo.C0; i <= geo.C1; ++i) {
        if (q.At(d, i) != 0) continue;
        bool edge = d == geo.R0 || d == geo.R1 || i == geo.C0 || i == geo.C1;
        // Looks at all eight neighbours and stops at the first covered one; the vertex itself is
        // left out.
        for (int32_t dd = -1; dd <= 1 && !edge; ++dd)
          for (int32_t di = -1; di <= 1 && !edge; ++di) edge = (dd || di) && q.At(d + dd, i + di) != 0;
        if (!edge) continue;
        int32_t f = 0, g = 0;
        geo.Map(d, i, f, g);
        const double df = double(f) - geo.Sz, dg = double(g) - geo.Sx;
        const double dist = std::sqrt(df * df + dg * dg);
        // A radius of 5 and an offset of 2 shift the centre by 3. A vertex 10 columns from the
        // stand point moves 3 columns out; one 10 rows away moves only 2, as the row share is cut
        // to 0.8. An offset larger than the radius pulls the centre inwards.
        const double shift = double(HeightFieldSmoothRadius) - HeightFieldSmoothOffset;
        // A vertex on the stand point has no direction to be pushed in.
        const int32_t gc = dist > 0 ? RoundEven(dg * shift / dist + g) : g;
        const int32_t gr = dist > 0 ? RoundEven(df * (0.8 * shift) / dist + f) : f;
        // Circles of neighbouring edge vertices overlap and build on each other's results, so the
        // scan order and the number of passes both shape the outcome.
        for (int32_t n = 0; n < HeightFieldSmoothFactor; ++n)
          map.SmoothAround(float(gr), float(gc), float(HeightFieldSmoothRadius));
      }
  if (smoothTerrain && terrain) {
    // Half the box's diagonal plus one, enough to reach the corners at any turn: 16 by 16 gives
    // 11.3, rounded to 11, so 12.
    const int32_t radius = RoundEven(std::sqrt(double(Width) * Width + double(Height) * Height) / 2) + 1;
    for (int n = 0; n < 2; ++n) terrain->SmoothTerrain(FloatRound(geo.Sx), -FloatRound(geo.Sz), true, radius);
  }
  // Comes after the tile loop, since it edits the cells written there.
  if (TilesStand) BlendTileEdges(map, geo, [&](int32_t d, int32_t i) { return q.At(d, i); });
  if (fromEditor && HeightFieldStand && terrain) terrain->UpdateTerrain();
}

TXTerrainCell TXPattern::SeasonCell(const TXPatternMapAccess& map, TXTerrainCell cell) const {
  // Each of the cell's corner types is translated by itself; with ChangeSeason off the cell passes
  // through.
  if (ChangeSeason)
    for (uint8_t& t : cell.Types) t = map.ConvertSeason(t, NativeSeason);
  return cell;
}

// ---------------------------------------------------------------------------
// Edge blending: stamped cells take, on every edge and corner they share
// with a cell that was not stamped, that cell's corner types.

void TXPattern::BlendTileEdges(TXPatternMapAccess& map, const TXPatternGeometry& geo,
                               const std::function<uint8_t(int32_t, int32_t)>& q) {
  // The corner pairs below are written for the unturned pattern, so cells are turned back, edited
  // and turned forward again. Both turns must add up to whole full turns, as 90 and -90 degrees do
  // with 1 and 3 quarter turns.
  const float back = -geo.Angle;
  // Corners of (d, i)'s map cell, turned back into the pattern's frame.
  auto read = [&](int32_t d, int32_t i) {
    int32_t f = 0, g = 0;
    geo.Map(d, i, f, g);
    return RotateTileCell(map.GetTileCell(f, g), back);
  };
  // The stamped cell (d, i) takes the corners `from` of cell source.
  auto take = [&](int32_t d, int32_t i, const TXTerrainCell& source, std::initializer_list<std::pair<int, int>> pairs) {
    // Reads the cell afresh each time, so corners taken from several neighbours add up instead of
    // overwriting one another.
    int32_t f = 0, g = 0;
    geo.Map(d, i, f, g);
    TXTerrainCell cell = RotateTileCell(map.GetTileCell(f, g), back);
    for (auto [to, from] : pairs) cell.Types[size_t(to)] = source.Types[size_t(from)];
    map.SetTileCell(f, g, RotateTileCell(cell, geo.Angle));
  };
  for (int32_t d = geo.R0; d < geo.R1; ++d)
    for (int32_t i = geo.C0; i < geo.C1; ++i) {
      // Walks the covered cells and pushes their corners into stamped neighbours. Covered cells
      // are only read in this pass, so each source is still the map's own cell.
      if (q(d, i) == 0) continue;
      const TXTerrainCell here = read(d, i);
      struct TNeighbour {
        int32_t dd, di;
        bool allowed;
        std::initializer_list<std::pair<int, int>> corners;
      };
      // Keeps the walk from looking before the first row or column. The far side needs no flag, as
      // the box's last row and column are always covered.
      const bool up = d > geo.R0, left = i > geo.C0;
      const TNeighbour neighbours[] = {
          {-1, 0, up, {{1, 0}, {3, 2}}},  {1, 0, true, {{0, 1}, {2, 3}}}, {0, -1, left, {{2, 0}, {3, 1}}},
          {0, 1, true, {{0, 2}, {1, 3}}}, {-1, -1, up && left, {{3, 0}}}, {-1, 1, up, {{1, 2}}},
          {1, -1, left, {{2, 1}}},        {1, 1, true, {{0, 3}}},
      };
      for (const TNeighbour& n : neighbours)
        if (n.allowed && q(d + n.dd, i + n.di) == 0) take(d + n.dd, i + n.di, here, n.corners);
    }
  // The box's outer rows and columns take the map's cells beyond them.
  for (int32_t i = geo.C0; i < geo.C1; ++i) {
    // The last cell row is R1 - 1, so its outside neighbour is R1. read goes past the box here and
    // may reach a border patch.
    if (q(geo.R0, i) == 0) take(geo.R0, i, read(geo.R0 - 1, i), {{0, 1}, {2, 3}});
    if (q(geo.R1 - 1, i) == 0) take(geo.R1 - 1, i, read(geo.R1, i), {{1, 0}, {3, 2}});
  }
  // Runs after the rows, so a corner both passes touch ends with the type from the side cell.
  for (int32_t d = geo.R0; d < geo.R1; ++d) {
    if (q(d, geo.C0) == 0) take(d, geo.C0, read(d, geo.C0 - 1), {{0, 2}, {1, 3}});
    if (q(d, geo.C1 - 1) == 0) take(d, geo.C1 - 1, read(d, geo.C1), {{2, 0}, {3, 1}});
  }
}

// ---------------------------------------------------------------------------
// Objects and decals

void TXPattern::StampObjects(TXPlayer& player, TXPatternMapAccess& map, const TXPatternGeometry& geo, float minSlope,
                             float maxSlope) {
  TXTerrain* terrain = map.Terrain();
  // The limits 0 and 90 mean no test at all, which is what Stand passes.
  const bool slopeTest = minSlope > 0 || maxSlope < 90;
  for (const auto& entry : objects_) {
    double px = 0, pz = 0;
    geo.TurnAbout(entry->Position.x, entry->Position.z, px, pz);
    px *= ObjectsScale, pz *= ObjectsScale;
    // Objects stand either around the stand point or around the turned middle of the grid.
    const double baseX = ObjectsOffset ? geo.Sx : geo.Ox, baseZ = ObjectsOffset ? geo.Sz : geo.Oz;
    TVec3f pos{float(baseX + px), ObjectsHeightOffset ? entry->Position.y * ObjectsScale : 0.0f, float(baseZ + pz)};
    if (slopeTest && terrain && terrain->TerrainData()) {
      const int32_t hw = terrain->Width() / 2, hh = terrain->Height() / 2;
      // An object beyond the main terrain skips the slope test and is still placed.
      if (pos.x >= float(-hw) && pos.x <= float(hw) && pos.z >= float(-hh) && pos.z <= float(hh)) {
        const TXTerrainData& data = *terrain->TerrainData();
        // Turns the position into a data cell: with half sizes of 128, x 10.5 gives row 138 and z
        // 3.25 gives column 124.
        const int32_t a = FloatFloor(pos.x + float(hw)), b = FloatFloor(float(hh) - pos.z);
        auto v = [&](int32_t r, int32_t c) { return TVec3f{float(r), data.GetVertexHeight(r, c), float(c)}; };
        // The cell is split along one diagonal, and both triangles must pass. The limits are
        // exclusive, so a slope equal to either one rejects the object.
        const double s1 = Slope(v(a, b), v(a + 1, b + 1), v(a, b + 1));
        const double s2 = Slope(v(a, b), v(a + 1, b + 1), v(a + 1, b));
        if (!(s1 > minSlope && s1 < maxSlope && s2 > minSlope && s2 < maxSlope)) continue;
      }
    }
    TXGameObject* object = player.CreateGameObject(entry->RaceName, entry->BaseName, pos);
    if (!object) continue;
    TXOffsetProperty* offset = object->Properties() ? object->Properties()->OffsetProperty() : nullptr;
    // Reads AutoOffset before the next block clears it. An object that doesn't follow the ground
    // by itself is lifted by the ground height once, here.
    if (ObjAutoOffset && offset && !offset->AutoOffset) {
      pos.y += terrain ? terrain->GetGroundHeight(pos.x, -pos.z) : 0;
      object->SetPosition({pos.x, pos.y, pos.z, 1});
    }
    if (ObjectsHeightOffset) {
      // Switched off so that the explicit height set next is the one that counts.
      if (offset) offset->AutoOffset = false;
      object->SetPosition({pos.x, pos.y, pos.z, 1});
    }
    if (!IgnoreMatrix) {
      object->SetDirection(entry->Direction);
      const TVec4f& sc = entry->Scaling;
      object->SetScale({sc.x * ObjectsScale, sc.y * ObjectsScale, sc.z * ObjectsScale, sc.w * ObjectsScale});
      object->SetUp(entry->Up);
      // The turn comes after the stored direction and up vector are set, so it adds to them; set
      // later, they would replace it.
      object->VirtualTurn(float(double(geo.Angle) * 180 / std::numbers::pi));
      // Takes the height back from the object and restores only x and z from the computed
      // position.
      pos.y = object->Position().Y();
      object->SetPosition({pos.x, pos.y, pos.z, 1});
    }
  }
}

void TXPattern::StampDecals(TXDecalManager& decals, const TXPatternGeometry& geo) {
  for (const auto& entry : decals_) {
    double px = 0, pz = 0;
    geo.TurnAbout(entry->Position.x, entry->Position.z, px, pz);
    px *= ObjectsScale, pz *= ObjectsScale;
    const double baseX = ObjectsOffset ? geo.Sx : geo.Ox, baseZ = ObjectsOffset ? geo.Sz : geo.Oz;
    TXDecal* decal = decals.AddDecal();
    if (!decal) continue;
    decal->SetWidth(entry->Width);
    decal->SetHeight(entry->Height);
    // Decals get height 0; only their place on the ground plane comes from the pattern.
    decal->SetPosition({float(baseX + px), 0, float(baseZ + pz), 1});
    decal->TexOffset = entry->TexOffset;
    const TVec3f& f = entry->ScaleFactor;
    decal->SetDecalScale({f.x * ObjectsScale, f.y * ObjectsScale, f.z * ObjectsScale});
    decal->TexScale = entry->TexScale;
    decal->SetTexRollAngle(entry->TexRollAngle);
    decal->SetEpsilon(entry->Epsilon);
    decal->TexRotateEnable = entry->TexRotateEnable;
    decal->TexScaleEnable = entry->TexScaleEnable;
    decal->TexOffsetEnable = entry->TexOffsetEnable;
    decal->TexOffsetByRotate = entry->TexOffsetByRotate;
    decal->Material().SetLibMaterialName(entry->LibMaterialName);
    decal->Name = entry->Name;
    decal->SummerLibMaterialName = entry->SummerLibMaterialName;
    decal->AutumnLibMaterialName = entry->AutumnLibMaterialName;
    decal->WinterLibMaterialName = entry->WinterLibMaterialName;
    decal->SpringLibMaterialName = entry->SpringLibMaterialName;
    decal->TurnBy(float(double(geo.Angle) * 180 / std::numbers::pi));
    // Last, once the material names of all four seasons are in place to choose from.
    decal->ApplySeasonMaterial();
  }
}

// ---------------------------------------------------------------------------
// Stamping forms and groups

void TXPattern::Stand(TXPlayer* player, bool fromEditor, float standX, float standZ, float angle) {
  StandWithAngle(player, fromEditor, standX, standZ, angle, 0, 90);
}

TXGroup* TXPattern::StandWithAngleAsGroup(TXPlayer* player, bool fromEditor, float standX, float standZ, float angle,
                                          float minSlope, float maxSlope) {
  // The object count before stamping marks where this stamp's objects begin, so nothing else may
  // add or remove the player's objects in between.
  const int32_t before = player ? player->GetGameObjectCount() : 0;
  StandWithAngle(player, fromEditor, standX, standZ, angle, minSlope, maxSlope);
  // By now the grid and decals are stamped even without a player; only the group is missing.
  if (!player) return nullptr;
  TXGroup* group = player->AddGroup();
  if (!group) return nullptr;
  // Counted after AddGroup. The group is returned even when no object could be placed.
  group->Name = "group." + std::to_string(player->Groups().GetCount());
  for (int32_t i = player->GetGameObjectCount() - 1; i >= before; --i)
    if (TXGameObject* object = player->GetGameObjectAt(i)) group->AddGameObject(object);
  return group;
}

TXGroup* TXPattern::StandAsGroup(TXPlayer* player, bool fromEditor, float standX, float standZ, float angle) {
  return StandWithAngleAsGroup(player, fromEditor, standX, standZ, angle, 0, 90);
}

}  // namespace engine
