// The working collision interface: footprint test, registration, marches
// and the path request.
//
// Sections: helpers | settings | footprint | registration | marches | path
#include "movement/collision/gridcollision.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/maths/detmath.h"
#include "base/maths/scalar.h"
#include "movement/path/path.h"
#include "objects/world/world.h"

namespace engine {

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Nearest whole number, ties to even, kept inside the 32-bit range.
int32_t RoundD(double v) {
  // The negated comparison also catches a value that is not a number, which ends up at the lower
  // bound. Clamping first keeps the cast to int32_t defined. A tie goes to the even side: 2.5
  // gives 2 and 3.5 gives 4.
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return int32_t(std::nearbyint(v));
}

// Cosine and sine of degrees; the quarter turns are exact, so the
// footprint of a default (90 degree) or square turn reads no cell off by a
// rounding.
void CosSinDegrees(double degrees, double& c, double& s) {
  DetSinCos(degrees * (3.14159265358979323846 / 180.0), s, c);
  if (std::fabs(c) < 1e-12) c = 0;
  if (std::fabs(s) < 1e-12) s = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings

TXGridCollisionInterface::TXGridCollisionInterface() = default;

// The cells hold pointers to this object, so they have to be taken out before it goes; World must
// still be alive here, or be null.
TXGridCollisionInterface::~TXGridCollisionInterface() { Unregister(); }

// Copies the settings only: the mask is shared by pointer, and where the source stands is not
// taken over.
void TXGridCollisionInterface::Assign(const TXCollisionInterface* source) {
  if (!source || source == this) return;
  SetWorld(source->World);
  SetMask(source->Mask);
  Rotate = source->Rotate;
  ScaleFactor = source->ScaleFactor;
  Priority = source->Priority;
  NullPriority = source->NullPriority;
  TransformMaskOptions = source->TransformMaskOptions;
  LayerOptions = source->LayerOptions;
  Options = source->Options;
  TestTypeOption = source->TestTypeOption;
  TestPriorityOption = source->TestPriorityOption;
  TestUnitOption = source->TestUnitOption;
  OnFailed = source->OnFailed;
}

// Back to the defaults; World, OnFailed and the cells already registered stay as they are. The
// mask object is kept and emptied, so anyone sharing it sees it empty too.
void TXGridCollisionInterface::Reset() {
  if (Mask) Mask->Clear();
  Rotate = 0;
  ScaleFactor = 1;
  Priority = 0;
  NullPriority = 0;
  TransformMaskOptions = {};
  LayerOptions = {};
  Options = {};
  TestTypeOption = TXCollisionTestTypeOption::cttoNone;
  TestPriorityOption = TXCollisionTestPriorityOption::ctpoLequal;
  TestUnitOption = TXCollisionTestUnitOption::ctuoAlways;
}

// The path search keeps its own world pointer, and the two must stay equal.
void TXGridCollisionInterface::SetWorld(TXWorld* world) {
  World = world;
  path_.World = world;
}

void TXGridCollisionInterface::SetMask(TXCollisionMask* mask) {
  Mask = mask;
  // Replaces whatever handler the mask had with an empty one, so later edits of the mask trigger
  // nothing here.
  if (Mask) Mask->OnChange = [](TObject*) {};
}

// ---------------------------------------------------------------------------
// Footprint

int32_t TXGridCollisionInterface::TScan::MaskCol(int32_t dx, int32_t dz) const { return RoundD(hc + c * dz - s * dx); }

// Turns an offset from the anchor cell into mask coordinates. At the default 90 degrees c is 0 and
// s is 1, so rows run along z and columns against x: with hc = 2, dx = 1 reads column 1 and dx =
// -1 reads column 3.
int32_t TXGridCollisionInterface::TScan::MaskRow(int32_t dx, int32_t dz) const { return RoundD(hr + c * dx + s * dz); }

// Finds the world cells to visit for a footprint anchored at (x, z): the four corners turned by
// rectAngle, their bounding box, a margin, then clipping to the world. maskAngle only sets the
// turn used by MaskRow and MaskCol. World must not be null; no mask counts as a single cell.
TXGridCollisionInterface::TScan TXGridCollisionInterface::ScanOf(int32_t x, int32_t z, double scale, double rectAngle,
                                                                 double maskAngle) const {
  TScan scan;
  const int32_t w = Mask ? Mask->Width() : 1, h = Mask ? Mask->Height() : 1;
  scan.hc = double(float(w / 2) * float(scale));
  scan.hr = double(float(h / 2) * float(scale));
  CosSinDegrees(maskAngle, scan.c, scan.s);
  double rc, rs;
  CosSinDegrees(rectAngle, rc, rs);
  const int32_t hcr = RoundD(scan.hc), hrr = RoundD(scan.hr);
  int64_t minX = std::numeric_limits<int64_t>::max(), maxX = std::numeric_limits<int64_t>::min();
  int64_t minZ = minX, maxZ = maxX;
  const int32_t corners[4][2] = {{-hcr, -hrr}, {hcr, -hrr}, {hcr, hrr}, {-hcr, hrr}};
  for (const auto& [cx, cz] : corners) {
    const int64_t px = int64_t(x) + RoundD(rc * cx + rs * cz);
    const int64_t pz = int64_t(z) + RoundD(rc * cz - rs * cx);
    minX = std::min(minX, px), maxX = std::max(maxX, px);
    minZ = std::min(minZ, pz), maxZ = std::max(maxZ, pz);
  }
  // The margin makes up for rounding in the turned corners. For a mask 16 wide and 9 high at scale
  // 1 and rectAngle 0, x runs from x-8-4 to x+8+3 and z from z-4-4 to z+4+3, before clipping. A
  // footprint wholly outside the world gives r0 > r1 or c0 > c1, so loops over it do nothing.
  const int64_t before = RoundD(std::sqrt(double(w))), after = RoundD(std::sqrt(double(h)));
  scan.r0 = int32_t(std::max<int64_t>(minZ - before, 0));
  scan.r1 = int32_t(std::min<int64_t>(maxZ + after, int64_t(World->Height()) - 1));
  scan.c0 = int32_t(std::max<int64_t>(minX - before, 0));
  scan.c1 = int32_t(std::min<int64_t>(maxX + after, int64_t(World->Width()) - 1));
  return scan;
}

bool TXGridCollisionInterface::IsPlaceFree(int32_t x, int32_t z) const {
  using enum TXCollisionTestTypeOption;
  using enum TXCollisionTestPriorityOption;
  // Comes before the world check, so an interface that does not test finds every place free, even
  // without a world.
  if (!Options.Contains(TXCollisionOption::coTest) || TestTypeOption == cttoNone) return true;
  if (!World || !World->IsInside(z, x)) return false;
  World->Participants().Checkpoint();
  // Never and always need no cell, but the anchor has already been checked, so even always fails
  // outside the world.
  if (TestTypeOption == cttoPriority) {
    if (TestPriorityOption == ctpoNever) return false;
    if (TestPriorityOption == ctpoAlways) return true;
  }
  // Without a mask, or with one of a single cell, the anchor cell alone decides and the mask's
  // value is not read.
  if (!Mask || (Mask->Width() < 2 && Mask->Height() < 2)) return IsCellFree(x, z);
  const double scale = TransformMaskOptions.Contains(TXCollisionTransformMaskOption::tmoScale) ? ScaleFactor : 1.0;
  const double angle = TransformMaskOptions.Contains(TXCollisionTransformMaskOption::tmoRotate) ? Rotate : 90.0;
  const TScan scan = ScanOf(x, z, scale, angle, angle);
  for (int32_t zz = scan.r0; zz <= scan.r1; ++zz)
    for (int32_t xx = scan.c0; xx <= scan.c1; ++xx) {
      const int32_t dx = xx - x, dz = zz - z;
      // The scan is wider than the mask, so rows and columns outside it reach Get as well. Cells
      // beyond the world's edge were clipped away and cannot block; only the anchor has to be
      // inside.
      if (Mask->Get(scan.MaskRow(dx, dz), scan.MaskCol(dx, dz)) != 0 && !IsCellFree(xx, zz)) return false;
    }
  return true;
}

// ---------------------------------------------------------------------------
// Registration

namespace {
// March crosses a block that is not occupied in one step, so a block with a registered cell must
// be flagged or the march would jump over it. March writes the block size as a plain 16, which has
// to agree with BlockSize.
void FlagBlock(TXWorld& world, int32_t row, int32_t col) {
  const int32_t br = row / TXWorld::BlockSize, bc = col / TXWorld::BlockSize;
  if (br < world.BlockRows() && bc < world.BlockCols()) world.Block(br, bc).Occupied = true;
}
}  // namespace

void TXGridCollisionInterface::RegisterAt(int32_t x, int32_t z) {
  // An unchanged pose with unchanged options costs nothing. Priority, NullPriority and the mask's
  // contents take no part in the comparison.
  if (IsStanding && RegisteredX == x && RegisteredZ == z && RegisteredScaleFactor == ScaleFactor &&
      RegisteredRotate == Rotate && RegisteredTransformOptions == TransformMaskOptions &&
      RegisteredLayerOptions == LayerOptions && RegisteredOptions == Options && RegisteredTestType == TestTypeOption &&
      RegisteredTestPriority == TestPriorityOption && RegisteredTestUnit == TestUnitOption)
    return;
  // Must run before the Registered fields are overwritten, because it finds the old cells from
  // them.
  Unregister();
  RegisteredX = x;
  RegisteredZ = z;
  RegisteredScaleFactor = ScaleFactor;
  RegisteredRotate = Rotate;
  RegisteredTransformOptions = TransformMaskOptions;
  RegisteredLayerOptions = LayerOptions;
  RegisteredOptions = Options;
  RegisteredTestType = TestTypeOption;
  RegisteredTestPriority = TestPriorityOption;
  RegisteredTestUnit = TestUnitOption;
  Register(x, z);
}

// When it returns early IsStanding stays false, so Unregister has nothing to do and the next
// RegisterAt tries again even at the same place.
void TXGridCollisionInterface::Register(int32_t x, int32_t z) {
  if (!Options.Contains(TXCollisionOption::coWrite) || !World || !Mask) return;
  const double scale = TransformMaskOptions.Contains(TXCollisionTransformMaskOption::tmoScale) ? ScaleFactor : 1.0;
  const double angle = TransformMaskOptions.Contains(TXCollisionTransformMaskOption::tmoRotate) ? Rotate : 90.0;
  // Taking 90 off makes the default turn 0 for the rectangle: x then spans half the mask's width
  // and z half its height, as the mask's columns lie along x at that angle.
  const TScan scan = ScanOf(x, z, scale, angle - 90, angle);
  const int32_t w = Mask->Width(), h = Mask->Height();
  TXParticipantsWrite writing(&World->Participants());
  for (int32_t zz = scan.r0; zz <= scan.r1; ++zz)
    for (int32_t xx = scan.c0; xx <= scan.c1; ++xx) {
      const int32_t dx = xx - x, dz = zz - z;
      const int32_t mr = scan.MaskRow(dx, dz), mc = scan.MaskCol(dx, dz);
      TXCell cell = World->Cell(zz, xx);
      if (Mask->Get(mr, mc) != 0) {
        cell.Add(this);
        if (cell.State != 1) FlagBlock(*World, zz, xx);
      } else if (mr >= 0 && mr <= h && mc >= 0 && mc <= w && NullPriority > 0 && cell.State == 0) {
        // An empty mask cell inside the mask's bounds gets NullPriority, but only where the state
        // was 0, so a state already there survives. Unregister clears with the same bounds; change
        // both together.
        World->StoreCellState(zz, xx, NullPriority);
        FlagBlock(*World, zz, xx);
      }
    }
  IsStanding = true;
}

// Repeats the scan of Register from the recorded pose, since Rotate and ScaleFactor may have
// changed meanwhile. Mask, World and NullPriority are read as they are now, so they should change
// only while nothing is registered.
void TXGridCollisionInterface::Unregister() {
  if (!IsStanding) return;
  IsStanding = false;
  if (!World) return;
  const int32_t w = Mask ? Mask->Width() : 1, h = Mask ? Mask->Height() : 1;
  const double scale =
      RegisteredTransformOptions.Contains(TXCollisionTransformMaskOption::tmoScale) ? RegisteredScaleFactor : 1.0;
  const double angle =
      RegisteredTransformOptions.Contains(TXCollisionTransformMaskOption::tmoRotate) ? RegisteredRotate : 90.0;
  const TScan scan = ScanOf(RegisteredX, RegisteredZ, scale, angle - 90, angle);
  {
    TXParticipantsWrite writing(&World->Participants());
    for (int32_t zz = scan.r0; zz <= scan.r1; ++zz)
      for (int32_t xx = scan.c0; xx <= scan.c1; ++xx) {
        const int32_t dx = xx - RegisteredX, dz = zz - RegisteredZ;
        const int32_t mr = scan.MaskRow(dx, dz), mc = scan.MaskCol(dx, dz);
        TXCell cell = World->Cell(zz, xx);
        // With a NullPriority above 0, Remove is called on every scanned cell, also on those this
        // object was never added to.
        if ((Mask && Mask->Get(mr, mc) != 0) || NullPriority > 0) cell.Remove(this);
        if (mr >= 0 && mr <= h && mc >= 0 && mc <= w && NullPriority > 0 && cell.State == NullPriority) cell.State = 0;
      }
  }
  // Runs after the write scope has closed. Register flags blocks one by one, but after a removal
  // other occupants may still hold a block, so the world is given the whole rectangle. An empty
  // rectangle is not passed on.
  if (scan.r0 <= scan.r1 && scan.c0 <= scan.c1) World->UpdateBlocksInRect(scan.r0, scan.r1, scan.c0, scan.c1);
}

// ---------------------------------------------------------------------------
// Marches

bool TXGridCollisionInterface::IsCellPassable(int32_t x, int32_t z) const {
  // A blocked cell still passes when it has a free neighbour along x and another along z. A lone
  // blocked cell or the corner of an obstacle therefore lets a loose march through, while a cell
  // in the middle of a straight wall, with both neighbours along the wall blocked, does not.
  return IsCellFree(x, z) ||
         ((IsCellFree(x + 1, z) || IsCellFree(x - 1, z)) && (IsCellFree(x, z + 1) || IsCellFree(x, z - 1)));
}

namespace {

// Squared and without height, so it may only be compared with other squared ground distances.
double GroundDistance2(const TVec3f& a, double x, double z) {
  const double dx = x - a.x, dz = z - a.z;
  return dx * dx + dz * dz;
}

// The crossing of the line p + t d with the line through a and b; false
// when they are parallel.
bool Crossing(double px, double pz, double dx, double dz, double ax, double az, double bx, double bz, double& x,
              double& z) {
  const double ex = bx - ax, ez = bz - az;
  const double denom = dx * ez - dz * ex;
  if (std::fabs(denom) < 1e-12) return false;
  // The crossing may lie behind p, since t is not limited; March passes only edges ahead of it.
  // From (0, 0) along (1, 0) to the line through (4, -1) and (4, 1), denom is 2 and t is 8 / 2 =
  // 4.
  const double t = ((ax - px) * ez - (az - pz) * ex) / denom;
  x = px + t * dx;
  z = pz + t * dz;
  return true;
}

// A coordinate on a cell border moves by 0.05 along its axis' sign.
float OffCellBorder(float c, double sign) {
  // Cells are half a unit wide, so a border is where twice the coordinate is whole. 3.5 with sign
  // -1 becomes 3.45 and falls in the cell the march is heading for.
  const double twice = 2.0 * double(c);
  if (std::fabs(twice - std::nearbyint(twice)) <= 0.000001) return float(double(c) + 0.05 * sign);
  return c;
}

}  // namespace

// Walks from box to box along dir, which should have unit length. Returns 0 for a clear way, 1
// without a world or on leaving it, 2 when blocked. CheckLine stops at the first place where the
// whole footprint does not fit, Through goes on to the far side of the first blocked stretch, and
// Loose stops at the first cell that is not passable.
int32_t TXGridCollisionInterface::March(TMarch kind, const TVec3f& start, const TVec3f& dir, float length, TVec3f& exit,
                                        TVec3f& before, bool& reachedEnd) const {
  reachedEnd = false;
  if (!World) return 1;
  const TXWorld& world = *World;
  const double sx = dir.x >= 0 ? 1 : -1, sz = dir.z >= 0 ? 1 : -1;
  const double len2 = double(length) * double(length);
  TVec3f cur = start;
  TVec3f entry = start;      // where the march entered the current cell
  TVec3f freeEntry = start;  // where it entered the last free cell (ProbeThrough)
  bool inBlocked = false;
  int32_t result = 0;
  // Every step leaves a box (at least a cell) forwards; the world bounds
  // the count, and the cap only guards against a direction that is not a
  // number.
  const int64_t cap = 8 * (int64_t(world.Width()) + int64_t(world.Height()) + 2);
  for (int64_t guard = 0; guard < cap; ++guard) {
    const TVec3f sample{OffCellBorder(cur.x, sx), 0, OffCellBorder(cur.z, sz)};
    const TXCellIndex cell = world.PositionToCell(sample);
    // Leaving the world wins over a blocked stretch already met: Through returns 1 here, not 2.
    if (!world.IsInside(cell.Row, cell.Col)) return 1;
    bool failed = false;
    switch (kind) {
      case TMarch::CheckLine:
        if (!IsPlaceFree(cell.Col, cell.Row)) {
          exit = entry;
          return 2;
        }
        break;
      case TMarch::Through:
        if (!IsPlaceFree(cell.Col, cell.Row)) {
          // Set only on entering the blocked stretch, so before stays at the last free cell's
          // entry however thick the stretch is.
          if (!inBlocked) before = freeEntry;
          inBlocked = true;
          result = 2;
        } else {
          if (inBlocked) return 2;
          freeEntry = entry;
        }
        break;
      case TMarch::Loose:
        // Only noted here: the far side of the cell is worked out first, so that on failure before
        // is the near side and exit the far side.
        failed = !IsCellPassable(cell.Col, cell.Row);
        break;
    }
    // The box to leave: an empty block at once, else the cell.
    double cx, cz, half;
    if (!world.GetBlockOccupied(cell.Row, cell.Col)) {
      // Row 35 gives 32 + 8 = 40. The block's middle is the border between cells 39 and 40, hence
      // a quarter unit less than the centre of cell 40; 16 cells of half a unit make half a side
      // 4.
      const TVec3f c = world.CellCenter(cell.Row / 16 * 16 + 8, cell.Col / 16 * 16 + 8);
      cx = double(c.x) - 0.25, cz = double(c.z) - 0.25, half = 4.0;
    } else {
      const TVec3f c = world.CellCenter(cell.Row, cell.Col);
      cx = c.x, cz = c.z, half = 0.25;
    }
    double x1, z1, x2, z2;
    // Only the two sides ahead can be the way out: first the one across z, then the one across x.
    // Both are crossed from start rather than cur, so rounding does not add up along the way.
    const bool has1 = Crossing(start.x, start.z, dir.x, dir.z, cx - sx * half, cz + sz * half, cx + sx * half,
                               cz + sz * half, x1, z1);
    const bool has2 = Crossing(start.x, start.z, dir.x, dir.z, cx + sx * half, cz + sz * half, cx + sx * half,
                               cz - sz * half, x2, z2);
    // Both sides are parallel to the direction only when it is practically zero, so the march
    // cannot move and answers for the current cell.
    if (!has1 && !has2) {
      if (kind == TMarch::CheckLine) {
        exit = cur;
        return 0;
      }
      return failed ? 2 : result;
    }
    double ex = x1, ez = z1;
    // The sides are treated as endless lines, so the nearer crossing is the real exit. From (0.1,
    // 0.1) along (0.8, 0.6) in a cell centred at (0.25, 0.25), the side at z = 0.5 is met at t =
    // 0.67 and the one at x = 0.5 at t = 0.5, so the march leaves at (0.5, 0.4).
    if (!has1 || (has2 && GroundDistance2(start, x2, z2) < GroundDistance2(start, x1, z1))) ex = x2, ez = z2;
    const TVec3f out{float(ex), 0, float(ez)};
    if (kind != TMarch::CheckLine) {
      // Must come before exit is overwritten: the previous box's exit is this box's near side.
      if (kind == TMarch::Loose) before = exit;
      exit = out;
    }
    if (failed) return 2;
    // Tested after the box was examined, so the cell holding the end point has had its say.
    if (GroundDistance2(start, ex, ez) >= len2) {
      reachedEnd = true;
      return kind == TMarch::Through ? result : 0;
    }
    entry = out;
    // The small step past the border puts the next sample in the next box; entry keeps the exact
    // border point for the results.
    cur = {float(ex + double(dir.x) * 0.05), 0, float(ez + double(dir.z) * 0.05)};
  }
  return kind == TMarch::Through ? result : 0;
}

int32_t TXGridCollisionInterface::CheckLine(const TVec3f& start, const TVec3f& end, TVec3f& lastFree) const {
  // Measured in the ground plane: the heights of the two ends must not
  // stretch the walk past the end.
  const TVec3f from{start.x, 0, start.z};
  const double dx = double(end.x) - start.x, dz = double(end.z) - start.z;
  const double length = std::sqrt(dx * dx + dz * dz);
  // Too short to give a direction, or not a number: only the start's own cell is tested.
  if (!(length >= 0.000001)) {
    lastFree = start;
    if (!World) return 1;
    const TXCellIndex cell = World->PositionToCell(start);
    if (!World->IsInside(cell.Row, cell.Col)) return 1;
    return IsPlaceFree(cell.Col, cell.Row) ? 0 : 2;
  }
  const TVec3f dir{float(dx / length), 0, float(dz / length)};
  TVec3f before = from, out = from;
  bool reachedEnd;
  const int32_t result = March(TMarch::CheckLine, from, dir, float(length), out, before, reachedEnd);
  // The march ends on a box border at or past the end, so the end itself is reported. With result
  // 1 lastFree is left as the caller had it.
  if (reachedEnd)
    lastFree = {end.x, 0, end.z};
  else if (result != 1)
    lastFree = out;
  return result;
}

int32_t TXGridCollisionInterface::ProbeThrough(const TVec3f& start, const TVec3f& dir, TVec3f& exit, TVec3f& before,
                                               float length) const {
  // March may return before writing either point, so both start out valid.
  exit = before = start;
  bool reachedEnd;
  return March(TMarch::Through, start, dir, length, exit, before, reachedEnd);
}

int32_t TXGridCollisionInterface::ProbeLoose(const TVec3f& start, const TVec3f& dir, TVec3f& exit, TVec3f& before,
                                             float length) const {
  // Here the starting value of exit is also read: it becomes before when the very first cell
  // fails.
  exit = before = start;
  bool reachedEnd;
  return March(TMarch::Loose, start, dir, length, exit, before, reachedEnd);
}

// ---------------------------------------------------------------------------
// Path request

TXPlannedPath TXGridCollisionInterface::PlanPath(const TVec3f& start, const TVec3f& end, int32_t snapRings) {
  // Tries the straight line with the whole footprint first and searches the grid only when that
  // fails. Code is 1 for a path, -1 for a blocked target and -2 for a blocked start; with both
  // ends blocked the target is reported.
  TXPlannedPath planned;
  TVec3f lastFree;
  if (CheckLine(start, end, lastFree) == 0) {
    planned.Code = 1;
    planned.Straight = true;
    planned.Points = {start, end};
    return planned;
  }
  if (!World) return planned;
  TXCellIndex from = World->PositionToCell(start), to = World->PositionToCell(end);
  // The search object is reused between requests, so one interface serves one request at a time;
  // CloneForSearch gives a copy with its own.
  TXPath& path = path_;
  path.World = World;
  // Has to come before the two tests below, so that they judge the snapped cells. With snapRings
  // at 0 or less a blocked end fails at once.
  if (snapRings > 0) {
    path.SnapToFree(to.Row, to.Col, to.Col, to.Row, snapRings);
    path.SnapToFree(from.Row, from.Col, from.Col, from.Row, snapRings);
  }
  if (!IsCellFree(to.Col, to.Row)) {
    planned.Code = -1;
    return planned;
  }
  if (!IsCellFree(from.Col, from.Row)) {
    planned.Code = -2;
    return planned;
  }
  path.StartCol = from.Col, path.StartRow = from.Row;
  path.TargetCol = to.Col, path.TargetRow = to.Row;
  if (!path.Search()) return planned;
  planned.Code = 1;
  planned.Points = path.CornerPoints();
  return planned;
}

std::unique_ptr<TXCollisionInterface> TXGridCollisionInterface::CloneForSearch() const {
  auto copy = std::make_unique<TXGridCollisionInterface>();
  copy->CopySearchSettings(*this);
  // The copy's path search has its own world pointer, which is set here. The copy must not count
  // as standing, because its destructor calls Unregister.
  copy->path_.World = copy->World;
  return copy;
}

// ---------------------------------------------------------------------------

void RegisterGridCollisionInterface() {
  SetCollisionInterfaceFactory([]() -> TXCollisionInterface* { return new TXGridCollisionInterface; });
}

}  // namespace engine
