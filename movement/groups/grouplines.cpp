// The group's straight-line tests on the world grid, with its own 1 x 1
// collision interface (never entered into the cells, so it never blocks
// itself): whether a line is free, how far one can go along a direction,
// where a blocked line becomes free again, and the cell-and-block walk.
//
// A segment is sampled with both ends pulled in by a tenth of the step:
// S = From + u Step/10, E = To - u Step/10, n = Round(|E - S| / Step)
// samples Lerp(S, E, i / n) for i = 0 .. n; consecutive samples in one
// cell are tested once.
#include <cmath>

#include "base/ground/groundgeometry.h"
#include "movement/groups/group.h"
#include "movement/internal/groundmath.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/gamelinks.h"
#include "objects/world/world.h"
#include "project/players/players.h"

namespace engine {

using namespace groundmath;

namespace {

// The tolerance holds per axis and includes height, so two points one above the other count as
// different.
bool NearlyEqual(const TVec3f& a, const TVec3f& b) {
  return std::fabs(a.x - b.x) <= 1e-5f && std::fabs(a.y - b.y) <= 1e-5f && std::fabs(a.z - b.z) <= 1e-5f;
}

// The segment's samples: S, E and their count n.
struct TSamples {
  TVec3f S, E;
  int32_t n = 0;
  // From x = 0 to x = 4 with step 1, S is 0.1, E is 3.9 and n = Round(3.8) = 4, so the samples lie
  // 0.95 apart. n is 0 when S and E are less than half a step apart or the step is not positive.
  TSamples(const TVec3f& from, const TVec3f& to, float step) {
    const TVec3f u = PlainUnit({to.x - from.x, to.y - from.y, to.z - from.z});
    const float pull = step / 10;
    S = {from.x + u.x * pull, from.y + u.y * pull, from.z + u.z * pull};
    E = {to.x - u.x * pull, to.y - u.y * pull, to.z - u.z * pull};
    n = step > 0 ? int32_t(std::lround(GroundDistance(S, E) / step)) : 0;
  }
  // Divides by n, so callers must handle n == 0 first.
  TVec3f At(int32_t i) const { return Lerp(S, E, float(i) / float(n)); }
};

// The cell of the block-walk's point, nudged off a cell border.
float OffBlockBorder(float v, float direction) {
  // Borders lie at multiples of 0.5: v = 3.5 with direction -1 becomes 3.45, while 3.2 doubles to
  // 6.4, is no whole number and stays.
  const float twice = 2 * v;
  return std::fabs(twice - std::round(twice)) <= 1e-5f ? v + 0.05f * direction : v;
}

}  // namespace

// Refreshes the collision's world from the player; without a player the world stored earlier is
// kept, which may be null. The public tests call this before any cell is looked up.
TXWorld* TXFormationGroup::LineWorld() const {
  if (TXPlayer* player = GetPlayer()) collision_->World = player->World();
  return collision_->World;
}

// Relies on LineWorld having returned a world, as the pointer is not checked here.
bool TXFormationGroup::CellTest(const TVec3f& point) const {
  const TXCellIndex cell = collision_->World->PositionToCell(point);
  return collision_->IsCellFree(cell.Col, cell.Row);
}

bool TXFormationGroup::IsLineFree(const TVec3f& from, const TVec3f& to, float step) {
  TXWorld* world = LineWorld();
  if (!world) return false;
  if (NearlyEqual(from, to)) return CellTest(from);
  const TSamples samples(from, to, step);
  // Too short for samples, so the midpoint stands for the whole line.
  if (samples.n == 0) return CellTest(Lerp(samples.S, samples.E, 0.5f));
  TXCellIndex previous{-1, -1};
  bool first = true;
  for (int32_t i = 0; i <= samples.n; ++i) {
    const TXCellIndex cell = world->PositionToCell(samples.At(i));
    // The flag makes the first sample count whatever its cell is, even one equal to the starting
    // value {-1, -1}.
    if (!first && cell == previous) continue;
    first = false;
    previous = cell;
    // Leaving the world ends the walk as free, and later samples are not looked at. Note the
    // argument order: IsInside takes row then column, IsCellFree column then row.
    if (!world->IsInside(cell.Row, cell.Col)) return true;
    if (!collision_->IsCellFree(cell.Col, cell.Row)) return false;
  }
  return true;
}

// The priority is lent to the shared collision interface for one test and must be put back
// whatever the result, or later tests of this group would run with it.
bool TXFormationGroup::IsLineFreeWithPriority(const TVec3f& from, const TVec3f& to, int32_t priority, float step) {
  const int32_t kept = collision_->Priority;
  collision_->Priority = priority;
  const bool free = IsLineFree(from, to, step);
  collision_->Priority = kept;
  return free;
}

// Leaves in last the farthest sample reached before the first blocked cell, or from if the first
// one is blocked. Only the start is shifted: with step 1 and maxDist 3 along x from 0, the samples
// are 0.1, 1.1, 2.1 and 3.1; if 2.1 is blocked, last is 1.1.
void TXFormationGroup::ProbeAlong(const TVec3f& from, const TVec3f& dir, float maxDist, float step, TVec3f& last) {
  last = from;
  TXWorld* world = LineWorld();
  if (!world) return;
  const TVec3f u = PlainUnit(dir);
  const TVec3f S{from.x + u.x * step / 10, from.y + u.y * step / 10, from.z + u.z * step / 10};
  const TVec3f E{S.x + u.x * maxDist, S.y + u.y * maxDist, S.z + u.z * maxDist};
  const int32_t n = step > 0 ? int32_t(std::lround(GroundDistance(S, E) / step)) : 0;
  if (n == 0) {
    const TVec3f middle = Lerp(S, E, 0.5f);
    if (CellTest(middle)) last = middle;
    return;
  }
  TXCellIndex previous{-1, -1};
  bool first = true;
  for (int32_t i = 0; i <= n; ++i) {
    const TVec3f sample = Lerp(S, E, float(i) / float(n));
    const TXCellIndex cell = world->PositionToCell(sample);
    if (first || !(cell == previous)) {
      first = false;
      previous = cell;
      if (!collision_->IsCellFree(cell.Col, cell.Row)) return;
    }
    // Also moves on within a cell already tested, so last is not held back at the cell's first
    // sample.
    last = sample;
  }
}

// True does not mean the line is free: it is also returned when a blocked stretch ends, with res
// at the first sample in a free cell behind it. With nothing blocked, res ends at E.
bool TXFormationGroup::TestLineToPoint(const TVec3f& from, const TVec3f& to, TVec3f& res, float step) {
  TXWorld* world = LineWorld();
  if (!world) {
    res = from;
    return false;
  }
  if (NearlyEqual(from, to)) {
    res = to;
    return CellTest(from);
  }
  const TSamples samples(from, to, step);
  if (samples.n == 0) {
    res = Lerp(samples.S, samples.E, 0.5f);
    return CellTest(res);
  }
  TXCellIndex previous{-1, -1};
  bool first = true;
  int32_t blockedAt = -1;
  for (int32_t i = 0; i <= samples.n && blockedAt < 0; ++i) {
    res = samples.At(i);
    const TXCellIndex cell = world->PositionToCell(res);
    if (!first && cell == previous) continue;
    first = false;
    previous = cell;
    if (!collision_->IsCellFree(cell.Col, cell.Row)) blockedAt = i;
  }
  if (blockedAt < 0) return true;
  // Behind the obstacle: the first cell that passes again.
  first = true;
  // Starts again on the blocked cell itself, which fails once more, and then goes on through any
  // further blocked cells.
  for (int32_t i = blockedAt; i <= samples.n; ++i) {
    res = samples.At(i);
    const TXCellIndex cell = world->PositionToCell(res);
    if (!first && cell == previous) continue;
    first = false;
    previous = cell;
    if (collision_->IsCellFree(cell.Col, cell.Row)) return true;
  }
  res = samples.E;
  return false;
}

// A blocked cell still passes if it has a free neighbour on both axes. With (5, 5) blocked, free
// cells (6, 5) and (5, 4) are enough; if (5, 4) and (5, 6) are both blocked, it fails whatever
// lies at its sides.
bool TXFormationGroup::IsCellPassable(int32_t col, int32_t row) {
  if (!LineWorld()) return false;
  const TXCollisionInterface& c = *collision_;
  if (c.IsCellFree(col, row)) return true;
  return (c.IsCellFree(col + 1, row) || c.IsCellFree(col - 1, row)) &&
         (c.IsCellFree(col, row + 1) || c.IsCellFree(col, row - 1));
}

// Returns 0 when the target is reached, 1 when the walk leaves the world or there is none, 2 when
// a cell is not passable. Heights are ignored. On 1 or 2, hit is the last border crossing before
// the stop, or from if there was none.
int32_t TXFormationGroup::TestLine(const TVec3f& from, const TVec3f& to, TVec3f& hit) {
  TXWorld* world = LineWorld();
  hit = from;
  if (!world) return 1;
  const TVec3f d{to.x - from.x, 0, to.z - from.z};
  const float length = std::hypot(d.x, d.z);
  const float lengthSq = d.x * d.x + d.z * d.z;
  auto outcome = [&](const TVec3f& at) {
    const TXCellIndex cell = world->PositionToCell(at);
    if (!world->IsInside(cell.Row, cell.Col)) return 1;
    return IsCellPassable(cell.Col, cell.Row) ? 0 : 2;
  };
  if (length < 1e-5f) return outcome(from);

  const TVec3f u{d.x / length, 0, d.z / length};
  // Carries the walk just past the crossed edge, so that the next round looks at the next square
  // and not the same one.
  const TVec3f advance{u.x * 0.05f, 0, u.z * 0.05f};
  const float sx = u.x >= 0 ? 1.0f : -1.0f, sz = u.z >= 0 ? 1.0f : -1.0f;
  // Three corners spanning the two edges through which a line in this direction leaves a square.
  // For sx = sz = 1 these are the edges at z + 0.25 and x + 0.25.
  const float fine[3][2] = {{-0.25f * sx, 0.25f * sz}, {0.25f * sx, 0.25f * sz}, {0.25f * sx, -0.25f * sz}};
  constexpr int32_t B = TXWorld::BlockSize;
  auto distanceSq = [&](const TVec3f& p) { return (p.x - from.x) * (p.x - from.x) + (p.z - from.z) * (p.z - from.z); };
  TVec3f cur = from, best = from;
  while (distanceSq(best) < lengthSq) {
    hit = cur;
    // Only the tested point is nudged; the walk itself goes on from cur.
    hit.x = OffBlockBorder(hit.x, sx);
    hit.z = OffBlockBorder(hit.z, sz);
    const int32_t result = outcome(hit);
    if (result != 0) {
      hit = best;
      return result;
    }
    const TXCellIndex cell = world->PositionToCell(hit);
    TVec3f centre;
    float scale = 1;
    // An occupied block is walked cell by cell, any other is crossed in one stride with a square B
    // times as large.
    if (world->GetBlockOccupied(cell.Row, cell.Col)) {
      centre = world->CellCenter(cell);
    } else {
      // Integer division finds the block's first cell: if B were 8, row 21 would give 16 + 4 = 20.
      // That cell's centre lies half a cell, 0.25, past the middle of the block, hence the shift
      // below.
      centre = world->CellCenter(cell.Row / B * B + B / 2, cell.Col / B * B + B / 2);
      centre.x -= 0.25f;
      centre.z -= 0.25f;
      scale = float(B);
    }
    TVec3f corner[3];
    for (int k = 0; k < 3; ++k) corner[k] = {centre.x + fine[k][0] * scale, 0, centre.z + fine[k][1] * scale};
    float ax = 0, az = 0, bx = 0, bz = 0;
    const bool first =
        LineIntersect2DEps(ax, az, from.x, from.z, to.x, to.z, corner[0].x, corner[0].z, corner[1].x, corner[1].z);
    const bool second =
        LineIntersect2DEps(bx, bz, from.x, from.z, to.x, to.z, corner[1].x, corner[1].z, corner[2].x, corner[2].z);
    const TVec3f a{ax, 0, az}, b{bx, 0, bz};
    // Near a corner both edges can be met; the crossing nearer to the start is where the line
    // leaves first.
    if (first && second)
      best = distanceSq(a) <= distanceSq(b) ? a : b;
    else if (second)
      best = b;
    else if (first)
      best = a;
    else
      best = cur;
    // A crossing behind the walk (a square the line only grazes) would send
    // it back: it goes on from where it is.
    if (distanceSq(best) < distanceSq(cur)) best = cur;
    // The square's exit lies at or beyond the target, so the target is inside a square already
    // tested.
    if (distanceSq(best) >= lengthSq) break;
    cur = {best.x + advance.x, best.y + advance.y, best.z + advance.z};
  }
  hit = {to.x, 0, to.z};
  return 0;
}

// Uses whatever priority the collision interface holds at the moment.
bool TXFormationGroup::IsDirectPathToGroup(TXGroup* other) {
  if (!other) return false;
  FastCalcCentralPosition();
  other->FastCalcCentralPosition();
  return IsLineFree(CentralPosition, other->CentralPosition, 1.0f);
}

bool TXFormationGroup::CheckLineToGroup(TXGroup* other, int32_t priority) {
  // Priority 0 is refused here, whereas IsDirectVisibleGroup takes it as leave to skip the cell
  // test.
  if (!other || priority == 0) return false;
  FastCalcCentralPosition();
  other->FastCalcCentralPosition();
  return IsLineFreeWithPriority(CentralPosition, other->CentralPosition, priority, 1.0f);
}

bool TXFormationGroup::IsDirectVisibleGroup(TXGroup* other, float offset, int32_t priority) {
  if (!other) return false;
  FastCalcCentralPosition();
  other->FastCalcCentralPosition();
  const TVec3f a = CentralPosition, b = other->CentralPosition;
  if (priority != 0 && !IsLineFreeWithPriority(a, b, priority, 1.0f)) return false;
  TXPlayer* player = GetPlayer();
  const IXGameGround* ground = player ? player->GetGround() : nullptr;
  if (!ground) return false;
  // The ground is queried with z negated, here and for the obstacles below.
  const float ha = ground->GetGroundHeight(a.x, -a.z) + offset;
  const float hb = ground->GetGroundHeight(b.x, -b.z) + offset;
  const int32_t n = int32_t(std::lround(GroundDistance(a, b)));
  // Groups less than half a unit apart see each other without a height test.
  if (n == 0) return true;
  for (int32_t i = 0; i <= n; ++i) {
    const float t = float(i) / float(n);
    const TVec3f p = Lerp(a, b, t);
    // The sight line rises evenly between the two eye heights: from 2 to 6, a quarter of the way
    // along it is at 3. An obstacle exactly that high does not block.
    if (ground->GetObstacleHeight(p.x, -p.z) > ha + (hb - ha) * t) return false;
  }
  return true;
}

}  // namespace engine
