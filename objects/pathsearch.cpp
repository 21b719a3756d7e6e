// The grid path search, the collision interface's cell test and record,
// and the track point's steps, points and record.
//
// Sections: track point | collision interface | cell tester | straight
// line | nearest free cell | A* search
#include "objects/pathsearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <queue>

#include "base/format.h"
#include "core/exception.h"
#include "objects/collisioninterface.h"
#include "objects/gamelinks.h"

namespace engine {

namespace {

template <typename T>
T Read(TStream& stream) {
  return stream.ReadValue<T>();
}

bool Finite(const TVec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---------------------------------------------------------------------------
// Track point

void TXTrackPoint::Assign(const TXTrackPoint* source) {
  // Target is copied rather than recomputed, so it carries over even when the index lies outside
  // the points.
  if (!source || source == this) return;
  FullStep = source->FullStep;
  MoveStepInterval = source->MoveStepInterval;
  MoveStep = source->MoveStep;
  EpsilonDistance = source->EpsilonDistance;
  TurnStepInterval = source->TurnStepInterval;
  TurnStep = source->TurnStep;
  EpsilonAngle = source->EpsilonAngle;
  CurrentPointIndex = source->CurrentPointIndex;
  SkipIndex = source->SkipIndex;
  Target = source->Target;
  points_ = source->points_;
}

// Clamps index to the stored points and moves Target along: with 4 points, 9 becomes 3 and -2
// becomes 0. The current index returns early, without refreshing Target.
void TXTrackPoint::SetCurrentPointIndex(int32_t index) {
  if (index == CurrentPointIndex) return;
  const int32_t last = GetPointCount() - 1;
  CurrentPointIndex = index > last ? last : index < 0 ? 0 : index;
  UpdateTargetPosition();
}

// An index outside the points, which a stream can bring in, leaves Target at its last value.
void TXTrackPoint::UpdateTargetPosition() {
  if (CurrentPointIndex >= 0 && CurrentPointIndex < GetPointCount()) Target = points_[size_t(CurrentPointIndex)];
}

// Order and widths must match ReadFromStream, which takes nine four-byte values and then three
// floats a point: 60 bytes for 2 points. FullStep and Target are not written.
void TXTrackPoint::WriteToStream(TStream& stream) const {
  stream.WriteValue(MoveStepInterval);
  stream.WriteValue(MoveStep);
  stream.WriteValue(EpsilonDistance);
  stream.WriteValue(TurnStepInterval);
  stream.WriteValue(TurnStep);
  stream.WriteValue(EpsilonAngle);
  stream.WriteValue(CurrentPointIndex);
  stream.WriteValue(SkipIndex);
  stream.WriteValue(int32_t(points_.size()));
  for (const TVec3f& p : points_) {
    stream.WriteValue(p.x);
    stream.WriteValue(p.y);
    stream.WriteValue(p.z);
  }
}

// Reads into locals and assigns after the last check, so a record that throws leaves the fields
// unchanged, though the stream has moved on. FullStep keeps its value.
void TXTrackPoint::ReadFromStream(TStream& stream) {
  const auto moveInterval = Read<int32_t>(stream);
  const auto moveStep = Read<float>(stream);
  const auto epsDistance = Read<float>(stream);
  const auto turnInterval = Read<int32_t>(stream);
  const auto turnStep = Read<float>(stream);
  const auto epsAngle = Read<float>(stream);
  const auto current = Read<int32_t>(stream);
  const auto skip = Read<int32_t>(stream);
  const auto count = Read<int32_t>(stream);
  // Tested before the vector is sized, so a damaged count cannot ask for a huge allocation. The
  // product is 64-bit because 200,000,000 points would need 2,400,000,000 bytes, beyond int32_t.
  if (count < 0 || int64_t(count) * 12 > stream.Remaining())
    throw EReadError(Format("Track point of %d points does not fit the %d bytes left", count, int(stream.Remaining())));
  std::vector<TVec3f> points(static_cast<size_t>(count));
  for (TVec3f& p : points) {
    p.x = Read<float>(stream);
    p.y = Read<float>(stream);
    p.z = Read<float>(stream);
    if (!Finite(p)) throw EReadError("Track point with a point that is not a number");
  }
  if (!std::isfinite(moveStep) || !std::isfinite(epsDistance) || !std::isfinite(turnStep) || !std::isfinite(epsAngle))
    throw EReadError("Track point with a step that is not a number");
  MoveStepInterval = moveInterval;
  MoveStep = moveStep;
  EpsilonDistance = epsDistance;
  TurnStepInterval = turnInterval;
  TurnStep = turnStep;
  EpsilonAngle = epsAngle;
  CurrentPointIndex = current;
  SkipIndex = skip;
  points_ = std::move(points);
  UpdateTargetPosition();
}

// ---------------------------------------------------------------------------
// Collision interface

bool TXCollisionInterface::PassesPriority(int32_t value) const {
  return TXCellTester::Of(*this, World).PassesPriority(value);
}

bool TXCollisionInterface::IsCellFree(int32_t col, int32_t row) const {
  return TXCellTester::Of(*this, World).IsCellFree(col, row);
}

void TXCollisionInterface::WriteToStream(TStream& stream) const {
  using enum TXCollisionTransformMaskOption;
  using enum TXCollisionLayerOption;
  using enum TXCollisionOption;
  stream.WriteValue(Rotate);
  stream.WriteValue(ScaleFactor);
  stream.WriteValue(Priority);
  // Position in this array is the format: ReadFromStream picks the same eleven bytes by index, so
  // reordering them would misread existing records.
  const uint8_t bytes[] = {TransformMaskOptions.Contains(tmoScale),
                           TransformMaskOptions.Contains(tmoRotate),
                           TransformMaskOptions.Contains(tmoIntervalRotate),
                           LayerOptions.Contains(cloTerrain),
                           LayerOptions.Contains(cloWater),
                           LayerOptions.Contains(cloSky),
                           Options.Contains(coTest),
                           Options.Contains(coWrite),
                           uint8_t(TestTypeOption),
                           uint8_t(TestPriorityOption),
                           uint8_t(TestUnitOption)};
  stream.WriteBuffer(bytes, sizeof bytes);
}

void TXCollisionInterface::ReadFromStream(TStream& stream) {
  using enum TXCollisionTransformMaskOption;
  using enum TXCollisionLayerOption;
  using enum TXCollisionOption;
  const auto rotate = Read<int32_t>(stream);
  const auto scale = Read<float>(stream);
  const auto priority = Read<int32_t>(stream);
  uint8_t b[11];
  stream.ReadBuffer(b, sizeof b);
  // The enum bytes are checked before the casts below and before a field is set, so a bad record
  // leaves the interface unchanged. The bound of 8 matches the eight cases in PassesPriority.
  if (b[8] >= 4 || b[9] >= 8 || b[10] >= 4)
    throw EReadError(
        Format("Collision interface with test options %d, %d, %d outside their values", b[8], b[9], b[10]));
  if (!std::isfinite(scale)) throw EReadError("Collision interface with a scale that is not a number");
  Rotate = rotate;
  ScaleFactor = scale;
  Priority = priority;
  TransformMaskOptions.Set(tmoScale, b[0]);
  TransformMaskOptions.Set(tmoRotate, b[1]);
  TransformMaskOptions.Set(tmoIntervalRotate, b[2]);
  LayerOptions.Set(cloTerrain, b[3]);
  LayerOptions.Set(cloWater, b[4]);
  LayerOptions.Set(cloSky, b[5]);
  Options.Set(coTest, b[6]);
  Options.Set(coWrite, b[7]);
  TestTypeOption = TXCollisionTestTypeOption(b[8]);
  TestPriorityOption = TXCollisionTestPriorityOption(b[9]);
  TestUnitOption = TXCollisionTestUnitOption(b[10]);
}

// ---------------------------------------------------------------------------
// Cell tester

TXCellTester TXCellTester::Of(const TXCollisionInterface& ci, const TXWorld* world) {
  // Holds the address of ci, which must outlive the tester; IsCellFree uses it to skip the
  // object's own entry.
  return {world, &ci, ci.Priority, ci.TestPriorityOption};
}

// The tester's own priority stands on the left: with Priority 3, ctpoLess passes 5 and turns down
// 3, while ctpoLequal passes both.
bool TXCellTester::PassesPriority(int32_t value) const {
  using enum TXCollisionTestPriorityOption;
  switch (TestPriorityOption) {
    case ctpoLess:
      return Priority < value;
    case ctpoLequal:
      return Priority <= value;
    case ctpoEqual:
      return Priority == value;
    case ctpoGequal:
      return Priority >= value;
    case ctpoGreater:
      return Priority > value;
    case ctpoNotEqual:
      return Priority != value;
    case ctpoNever:
    case ctpoAlways:
      break;
  }
  return true;
}

// No world or a cell outside the grid counts as not free, so callers may probe neighbours without
// bounds checks. Arguments come as column, row, but the world takes row, column.
bool TXCellTester::IsCellFree(int32_t col, int32_t row) const {
  if (!World || !World->IsInside(row, col)) return false;
  const TXCell& cell = World->Cell(row, col);
  const int32_t state = cell.State;
  // State 1 frees the cell before its entries are looked at. Another state is compared like a
  // priority, and then the entries must pass too.
  if (state == 1) return true;
  if (!PassesPriority(state)) return false;
  for (int32_t i = cell.Count() - 1; i >= 0; --i) {
    const auto* other = static_cast<const TXCollisionInterface*>(cell.Get(i));
    if (other && other != Self && !PassesPriority(other->Priority)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Straight line

bool TXPathSearch::TestStraightLine(const TVec3f& start, const TVec3f& end) const {
  // The result is true when the line is blocked: by a cell that is not free, or by an end outside
  // the grid. Height is ignored.
  const TXWorld* world = tester_.World;
  if (!world) return false;
  const TXCellIndex first = world->PositionToCell(start), last = world->PositionToCell(end);
  if (!world->IsInside(first.Row, first.Col) || !world->IsInside(last.Row, last.Col)) return true;
  // Both ends lie in the grid, so the march is bounded by its size.
  const double dx = double(end.x) - start.x, dz = double(end.z) - start.z;
  const double length = std::sqrt(dx * dx + dz * dz);
  constexpr double step = 0.05;  // a tenth of a cell
  // Rounding up keeps samples at most 0.05 apart: a length of 0.52 gives 10.4, so 11 steps and 12
  // samples. A zero length gives 0 steps, and t then stays 0 instead of dividing by zero.
  const int64_t steps = int64_t(std::ceil(length / step));
  TXCellIndex previous{-1, -1};
  for (int64_t i = 0; i <= steps; ++i) {
    const double t = steps ? double(i) / double(steps) : 0.0;
    const TVec3f p{float(start.x + dx * t), 0, float(start.z + dz * t)};
    const TXCellIndex cell = world->PositionToCell(p);
    // Consecutive samples often share a cell, which is tested once on entry. The initial -1, -1
    // matches no grid cell, so the first sample is tested.
    if (cell == previous) continue;
    previous = cell;
    if (!tester_.IsCellFree(cell.Col, cell.Row)) return true;
  }
  // Samples are rounded to float, so the last could land beside the end's cell; the end is
  // therefore tested by itself.
  return !tester_.IsCellFree(last.Col, last.Row);
}

// ---------------------------------------------------------------------------
// Nearest free cell

bool TXPathSearch::FindNearestFreeCell(int32_t row, int32_t col, int32_t depth, TXCellIndex& found) const {
  const TXWorld* world = tester_.World;
  if (!world) return false;
  // From a cell in the grid, rings beyond the larger side reach nothing new, so a huge depth adds
  // no useless passes. A negative depth runs no ring and leaves found untouched.
  depth = std::min(depth, std::max(world->Width(), world->Height()));
  for (int32_t r = 0; r <= depth; ++r) {
    // The ring at Chebyshev distance r, the nearest in plain distance first.
    int64_t best = std::numeric_limits<int64_t>::max();
    for (int32_t dr = -r; dr <= r; ++dr)
      for (int32_t dc = -r; dc <= r; ++dc) {
        if (std::max(std::abs(dr), std::abs(dc)) != r) continue;
        const int64_t rr = int64_t(row) + dr, cc = int64_t(col) + dc;
        if (rr < 0 || cc < 0 || rr >= world->Height() || cc >= world->Width()) continue;
        const int64_t d2 = int64_t(dr) * dr + int64_t(dc) * dc;
        // Comparing the distance first spares cell tests. In ring 1 a side neighbour (1) beats a
        // diagonal one (2); on a tie the first scanned stays, lower row first, then lower column.
        if (d2 < best && tester_.IsCellFree(int32_t(cc), int32_t(rr))) {
          best = d2;
          found = {int32_t(cc), int32_t(rr)};
        }
      }
    if (best != std::numeric_limits<int64_t>::max()) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// A* search

namespace {

// Scratch of one thread's searches, grown to the largest grid seen.
struct SearchScratch {
  std::vector<int32_t> cost;    // best cost so far; valid where stamp matches
  std::vector<int32_t> from;    // the cell reached from
  std::vector<uint32_t> stamp;  // the search that last touched the cell
  uint32_t generation = 0;
};

thread_local SearchScratch scratch;

// The cheapest cost on an empty grid, at 10 a side step and 14 a diagonal: 5 columns and 2 rows
// apart give 50 + 8 = 58, which is two diagonals and three side steps. It never exceeds the real
// cost, so the goal's path is cheapest when the goal is first popped.
int32_t Heuristic(int32_t col, int32_t row, const TXCellIndex& end) {
  const int32_t dx = std::abs(col - end.Col), dz = std::abs(row - end.Row);
  return 10 * std::max(dx, dz) + 4 * std::min(dx, dz);
}

}  // namespace

// Runs A* over the eight neighbours, then walks back from the goal and reduces the chain to its
// corners. On false, points is empty.
bool TXPathSearch::Search(const TXCellIndex& start, const TXCellIndex& end, std::vector<TVec3f>& points) const {
  points.clear();
  const TXWorld* world = tester_.World;
  if (!world || !tester_.IsCellFree(start.Col, start.Row) || !tester_.IsCellFree(end.Col, end.Row)) return false;
  const int32_t width = world->Width();
  const size_t cells = size_t(width) * size_t(world->Height());
  // The buffers grow but do not shrink. A smaller grid uses their front part, where old entries do
  // not count because their stamp differs.
  if (scratch.stamp.size() < cells) {
    scratch.cost.assign(cells, 0);
    scratch.from.assign(cells, -1);
    scratch.stamp.assign(cells, 0);
    scratch.generation = 0;
  }
  // A new number voids the last search's entries without clearing the arrays. When the counter
  // wraps to 0 the stamps are cleared, as old ones could otherwise match again.
  if (++scratch.generation == 0) {
    std::fill(scratch.stamp.begin(), scratch.stamp.end(), 0u);
    scratch.generation = 1;
  }
  const uint32_t gen = scratch.generation;
  auto index = [width](int32_t col, int32_t row) { return size_t(row) * size_t(width) + size_t(col); };

  using TEntry = std::pair<int32_t, int32_t>;  // f, cell index
  std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> open;
  const size_t first = index(start.Col, start.Row), goal = index(end.Col, end.Row);
  scratch.stamp[first] = gen;
  scratch.cost[first] = 0;
  scratch.from[first] = -1;
  open.push({Heuristic(start.Col, start.Row, end), int32_t(first)});
  static constexpr int32_t steps[8][3] = {{1, 0, 10}, {-1, 0, 10}, {0, 1, 10},  {0, -1, 10},
                                          {1, 1, 14}, {1, -1, 14}, {-1, 1, 14}, {-1, -1, 14}};
  bool found = false;
  while (!open.empty()) {
    const auto [f, at] = open.top();
    open.pop();
    const int32_t col = at % width, row = at / width;
    const int32_t g = scratch.cost[size_t(at)];
    // The queue cannot lower an entry, so a cheaper way pushes a second one. If a cell with 30 to
    // go was pushed at cost 24 and then 20, the entry of 54 exceeds 50 and is dropped.
    if (f > g + Heuristic(col, row, end)) continue;  // a stale entry
    if (size_t(at) == goal) {
      found = true;
      break;
    }
    for (const auto& s : steps) {
      const int32_t nc = col + s[0], nr = row + s[1];
      // This also bars cells past the edge, so it must precede index, which would map column -1
      // into the row before.
      if (!tester_.IsCellFree(nc, nr)) continue;
      const size_t n = index(nc, nr);
      const int32_t ng = g + s[2];
      // The stamp is checked first, since a cost from an earlier search means nothing here. An
      // equal cost keeps the path already found.
      if (scratch.stamp[n] == gen && scratch.cost[n] <= ng) continue;
      scratch.stamp[n] = gen;
      scratch.cost[n] = ng;
      scratch.from[n] = at;
      open.push({ng + Heuristic(nc, nr, end), int32_t(n)});
    }
  }
  if (!found) return false;

  std::vector<int32_t> chain;
  for (int32_t at = int32_t(goal); at >= 0; at = scratch.from[size_t(at)]) chain.push_back(at);
  std::reverse(chain.begin(), chain.end());
  // The start, the cells where the direction changes, the end.
  auto centre = [&](int32_t at) { return world->CellCenter(at / width, at % width); };
  points.push_back(centre(chain.front()));
  for (size_t i = 1; i + 1 < chain.size(); ++i) {
    // In a grid 10 wide, the chain 0, 1, 2, 13 has differences 1, 1, 11, so the turn at 2 is kept
    // and 1 is dropped.
    const int32_t d1 = chain[i] - chain[i - 1], d2 = chain[i + 1] - chain[i];
    if (d1 != d2) points.push_back(centre(chain[i]));
  }
  // With start and end in the same cell the chain has one entry, already added above.
  if (chain.size() > 1) points.push_back(centre(chain.back()));
  return true;
}

}  // namespace engine
