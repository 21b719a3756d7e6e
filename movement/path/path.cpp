// The A* search, its smoothing, the snap to a free node and the formation
// operations.
//
// Sections: open list | search | smoothing | points | snap and refill |
// formation operations
#include "movement/path/path.h"

#include <algorithm>
#include <cstdlib>

#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/gamelinks.h"
#include "objects/world/pathworker.h"

namespace engine {

namespace {

// The node marks a search keeps in the node's own bytes: in the open list,
// in the flood list.
constexpr uint8_t kInOpen = 1, kInFlood = 2;

// The larger of the two axis distances. A diagonal step costs 1 like a straight one, so this is
// the fewest steps that can remain: 3 columns and 1 row away gives 3.
int32_t Cheb(const TXAStarCell& n, int32_t tc, int32_t tr) {
  return std::max(std::abs(n.Col - tc), std::abs(n.Row - tr));
}
// The sum of both axis distances, used only to separate nodes that tie on everything else.
int32_t Man(const TXAStarCell& n, int32_t tc, int32_t tr) { return std::abs(n.Col - tc) + std::abs(n.Row - tr); }

// The world's path worker stays out while the main thread uses the nodes.
TXPathWorker* WorkerToPause(TXWorld* world) { return world ? &world->PathThread() : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Open list

bool TXAStarList::IsBetter(const TXAStarCell& node, const TXAStarCell& other, int32_t targetCol, int32_t targetRow) {
  // Compares cost plus remaining distance first, then the remaining distance, then the sum of the
  // axis distances. Push packs the same three values in the same order into its key, so the two
  // must change together.
  const int32_t cn = Cheb(node, targetCol, targetRow), co = Cheb(other, targetCol, targetRow);
  const int64_t fn = int64_t(node.Cost) + cn, fo = int64_t(other.Cost) + co;
  if (fn != fo) return fn < fo;
  if (cn != co) return cn < co;
  return Man(node, targetCol, targetRow) < Man(other, targetCol, targetRow);
}

// A four-way heap: half the levels of a binary one, and the four children
// of an entry share a cache line or two.
void TXAStarList::Push(TXAStarCell* node, int32_t targetCol, int32_t targetRow) {
  // The key is fixed at the moment of the push. A node whose cost falls later keeps its old entry,
  // which is why Search pushes it again and skips closed nodes when popping.
  const uint64_t cheb = uint64_t(Cheb(*node, targetCol, targetRow));
  const uint64_t f = uint64_t(int64_t(node->Cost) + int64_t(cheb));
  // One integer comparison now ranks all three values. Cost 5 with distances 3 and 4 gives the
  // fields 8, 3 and 4. Both distances must stay below 2^20, or they would spill into the field
  // above.
  const uint64_t key = (f << 40) | (cheb << 20) | uint64_t(Man(*node, targetCol, targetRow));
  // Sift up through a hole: each parent that comes after moves down once.
  const Entry entry{key, seq_++, node};
  size_t at = heap_.size();
  heap_.push_back(entry);
  while (at > 0) {
    // The children of entry i are 4i + 1 to 4i + 4, so entries 5 to 8 all lead back to entry 1.
    const size_t parent = (at - 1) / 4;
    if (!Before(entry, heap_[parent])) break;
    heap_[at] = heap_[parent];
    at = parent;
  }
  heap_[at] = entry;
}

// The list must not be empty, since front() and back() need an entry; Search checks Count() first.
TXAStarCell* TXAStarList::PopBest() {
  TXAStarCell* best = heap_.front().node;
  const Entry last = heap_.back();
  heap_.pop_back();
  const size_t n = heap_.size();
  // The entry removed was the root itself, so nothing is left to sift.
  if (n == 0) return best;
  // Sift the last entry down from the root through a hole.
  size_t at = 0;
  for (;;) {
    const size_t first = 4 * at + 1;
    if (first >= n) break;
    size_t child = first;
    for (size_t c = first + 1; c < std::min(first + 4, n); ++c)
      if (Before(heap_[c], heap_[child])) child = c;
    // No child comes before the entry being placed, so the hole is where it belongs.
    if (!Before(heap_[child], last)) break;
    heap_[at] = heap_[child];
    at = child;
  }
  heap_[at] = last;
  return best;
}

// ---------------------------------------------------------------------------
// Search

void TXPath::MarkChanged(TXAStarCell& node) {
  // Records that a search has written to this node, so that ResetTouched can undo it. Flagging the
  // whole block saves keeping a list of single nodes.
  const int32_t br = node.Row / TXWorld::BlockSize, bc = node.Col / TXWorld::BlockSize;
  if (br < World->BlockRows() && bc < World->BlockCols()) {
    World->Block(br, bc).Changed = true;
  } else if (!(node.Search[1] & 1)) {
    // The last rows and columns of a grid whose size is no multiple of 16
    // lie in no block: the search resets them itself.
    node.Search[1] |= 1;
    // The bit set above keeps a node from entering this list twice.
    edgeNodes_.push_back(&node);
  }
}

// Undoes the marks and costs of a search so that the next one starts on a fresh grid. It must run
// after the path has been read back, because the way back follows the costs.
void TXPath::ResetTouched() {
  World->ResetChangedBlocks();
  for (TXAStarCell* node : edgeNodes_) {
    node->Search[1] = 0;
    // The blocked mark describes the world and not the search, so it stays.
    if (node->Cost == AStarBlockedCost) continue;
    node->Cost = AStarOpenCost;
    node->Flags = 0;
    node->Direction = AStarNoDirection;
  }
  edgeNodes_.clear();
}

// Rebuilds all node costs when the world has asked for it. Callers run it before they read a cost;
// RefillCosts then pauses the worker inside the caller's own pause, so pauses have to nest.
void TXPath::RefillIfStale() {
  if (!World->PathResetPending) return;
  RefillCosts(0, 0, World->Width(), World->Height());
  World->PathResetPending = false;
}

// Expands nodes in turn from two ends: an A* step from the start, which writes step counts, then a
// flood step from the target, which only tells whether the target's region is used up. The path is
// read back from the step counts, smoothed and turned into world cells. Use the points only after
// a true result, as a failed search leaves older ones in place.
bool TXPath::Search() {
  if (!World || !CollisionInterface) return false;
  TXPathWorkerPause pause(WorkerToPause(World));
  RefillIfStale();
  constexpr int32_t S = TXWorld::PathStep;
  const int32_t nodeRows = World->AStarHeight(), nodeCols = World->AStarWidth();
  const int32_t sr = StartRow / S, sc = StartCol / S, tr = TargetRow / S, tc = TargetCol / S;
  // The bounds are inclusive: nodeRows and nodeCols are themselves valid indices.
  if (sr < 0 || sr > nodeRows || sc < 0 || sc > nodeCols) return false;
  // Start and target share a node, so there is nothing to search; GridLeg answers this with a
  // straight leg.
  if (sr == tr && sc == tc) return false;
  if (tr < 0 || tr > nodeRows || tc < 0 || tc > nodeCols) return false;
  const TXCollisionInterface& ci = *CollisionInterface;
  if (!ci.IsPlaceFree(TargetCol, TargetRow)) return false;

  NumTrackPoints = 0;
  // Shifts the node grid so that it runs through the start's own cell. With a PathStep of 2, start
  // column 7 is node 3 with offset 1, and node 3 maps back to 2 * 3 + 1 = 7.
  const int32_t offX = StartCol % S, offZ = StartRow % S;
  TXAStarCell& start = World->AStarCell(sr, sc);
  TXAStarCell& target = World->AStarCell(tr, tc);
  start.Cost = 0;
  MarkChanged(start);
  OpenList.Clear();
  FloodList.Clear();
  OpenList.Push(&start, tc, tr);
  start.Search[0] |= kInOpen;
  FloodList.Add(&target);
  target.Search[0] |= kInFlood;
  // g[1] belongs to the A* side and g[2] to the flood; k says whose turn it is.
  int64_t g[3] = {0, 0, 0};
  int32_t k = 1;
  bool tooDeep = false;

  static constexpr int32_t kSteps[8][3] = {{1, 1, 5}, {-1, 1, 4}, {1, -1, 6}, {-1, -1, 7},
                                           {1, 0, 2}, {-1, 0, 0}, {0, 1, 1},  {0, -1, 3}};
  // Each round expands one node for one side and then hands over to the other.
  for (;;) {
    // The node to expand leaves its list first: a neighbour that comes
    // before it in the open list would be taken after it anyway. The
    // entries of nodes closed since they were listed are passed over.
    TXAStarCell* np = nullptr;
    if (k == 1) {
      while (OpenList.Count() > 0) {
        np = OpenList.PopBest();
        if (!(np->Flags & 1)) break;
        np = nullptr;
      }
      if (!np) break;  // only closed nodes were left: the start's region is exhausted
    } else {
      // The count check at the end of the previous round made sure that this list has an entry.
      np = FloodList.First();
    }
    TXAStarCell& n = *np;
    if (k == 2) FloodList.DeleteFirst();
    n.Search[0] &= uint8_t(k == 1 ? ~kInOpen : ~kInFlood);
    const int32_t nCost = n.Cost;
    g[k] = nCost;
    if (k == 1 && g[1] + 1 >= AStarOpenCost) {
      // The step count would reach the free mark: no path within reach.
      tooDeep = true;
      break;
    }
    for (int32_t order = 0; order < 8; ++order) {
      const int32_t r = n.Row + kSteps[order][0], c = n.Col + kSteps[order][1];
      if (r < 0 || r > nodeRows || c < 0 || c > nodeCols) continue;
      // Tests the world cell that the node stands for, with the start's offset, and not the node's
      // stored cost.
      if (!ci.IsPlaceFree(S * c + offX, S * r + offZ)) continue;
      TXAStarCell& m = World->AStarCell(r, c);
      if (k == 1) {
        const int32_t mCost = m.Cost;
        // A neighbour with the same or a lower count gains nothing from a step through this node.
        if (mCost <= nCost) continue;
        const int32_t cost = int32_t(uint16_t(g[1] + 1));
        const bool lowered = cost < mCost;
        // Here m.Cost is above nCost, so the new cost is lower or equal. On a tie the last three
        // straight steps, orders 5 to 7, leave the cost as it is and replace only the direction.
        if (order >= 5 || cost < mCost) {
          m.Cost = cost;
          m.Direction = uint8_t(kSteps[order][2]);
          MarkChanged(m);
        }
        // A node listed already whose cost went down is listed again at
        // its new place.
        if (!(m.Flags & 1) && (!(m.Search[0] & kInOpen) || lowered)) {
          m.Search[0] |= kInOpen;
          OpenList.Push(&m, tc, tr);
        }
      } else if ((m.Flags & ~1u) == 0 && !(m.Search[0] & kInFlood)) {
        // The flood writes no costs, so the way back sees step counts from the A* side alone.
        m.Search[0] |= kInFlood;
        FloodList.Add(&m);
      }
    }
    // Adds 1 for the A* side or 2 for the flood. Each side closes a node at most once, so the sum
    // works as two separate bits, and 3 means closed by both.
    n.Flags = uint8_t(n.Flags + k);
    MarkChanged(n);
    // Now the count given to the neighbours of the node just expanded.
    g[k] += 1;
    k = 3 - k;
    // The target was just reached: its count equals that of the newest neighbours. An unreached
    // target still holds AStarOpenCost, which g[1] cannot equal because of the depth check above.
    if (target.Cost == g[1]) break;
    if (g[k] > World->SearchLimit) break;
    // The side whose turn is next has nothing left. A target walled into a small pocket ends the
    // search here once the flood has used up the pocket, long before the open list has combed the
    // rest of the world.
    if ((k == 1 ? OpenList : FloodList).Count() == 0) break;
  }

  const bool found = !tooDeep && target.Cost == g[1];
  if (found) {
    // A target at count 4 needs 5 points, both ends included. They are filled from the back.
    const int32_t total = int32_t(g[1]) + 1;
    std::vector<TPoint> points(static_cast<size_t>(total));
    int32_t index = total - 1;
    points[size_t(index)] = {tc, tr};
    int32_t t = int32_t(g[1]);
    // Straight neighbours come before diagonal ones, and the test below is strict, so among equal
    // counts a straight step wins.
    static constexpr int32_t kBack[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    while (t > 0 && index > 0) {
      const TPoint at = points[size_t(index)];
      int32_t best = t;
      TPoint pick{-1, -1};
      for (const auto& [dc, dr] : kBack) {
        const int32_t c = at.X + dc, r = at.Z + dr;
        if (c < 0 || c > nodeCols || r < 0 || r > nodeRows) continue;
        const int32_t cost = World->AStarCell(r, c).Cost;
        // Starting from best = t means that a pick has a strictly lower count, so the walk back
        // cannot circle.
        if (cost >= 0 && cost < best) best = cost, pick = {c, r};
      }
      if (pick.X < 0) break;
      points[size_t(--index)] = pick;
      t = best;
    }
    // If a step back dropped by more than one count, the front of the array was not filled; the
    // copy starts at the first point that was.
    CellPoints.assign(points.begin() + index, points.end());
  }
  // The nodes still listed lose their marks; the touched blocks go back.
  OpenList.ForEach([](TXAStarCell* node) { node->Search[0] = 0; });
  FloodList.ForEach([](TXAStarCell* node) { node->Search[0] = 0; });
  OpenList.Clear();
  FloodList.Clear();
  // The costs are no longer needed from here on: smoothing asks the collision interface instead.
  ResetTouched();
  if (!found) return false;

  Smooth();
  WorldPoints.resize(CellPoints.size());
  for (size_t i = 0; i < CellPoints.size(); ++i)
    WorldPoints[i] = {CellPoints[i].X * S + offX, CellPoints[i].Z * S + offZ};
  NumTrackPoints = int32_t(CellPoints.size());
  return true;
}

// ---------------------------------------------------------------------------
// Smoothing

bool TXPath::PointFree(const TPoint& p) const {
  return p.X >= 0 && p.Z >= 0 && CollisionInterface->IsPlaceFree(p.X, p.Z);
}

// The move from point i to the next one; i + 1 must be a valid index.
TXPath::TPoint TXPath::Step(int32_t i) const {
  return {CellPoints[size_t(i) + 1].X - CellPoints[size_t(i)].X, CellPoints[size_t(i) + 1].Z - CellPoints[size_t(i)].Z};
}

// Finds two neighbouring runs of equal steps: A from point i to J, then B from J to K. Skip means
// that i lies inside a run already handled, End that the chain is too short from here on. For the
// steps R R D D R U U, i = 0 gives J = 2 and K = 4.
TXPath::TRuns TXPath::RunsAt(int32_t i, int32_t count) const {
  TRuns runs{TRuns::Skip, Step(i), {}, i, i};
  // No step between neighbouring nodes is (2, 2), so point 0 always counts as the start of a run.
  const TPoint prev = i == 0 ? TPoint{2, 2} : Step(i - 1);
  if (runs.A == prev) return runs;
  while (runs.J <= count - 2 && Step(runs.J) == runs.A) ++runs.J;
  if (runs.J >= count - 2) return {TRuns::End, {}, {}, 0, 0};
  runs.B = Step(runs.J);
  runs.K = runs.J;
  while (runs.K <= count - 2 && Step(runs.K) == runs.B) ++runs.K;
  if (runs.K >= count - 2) return {TRuns::End, {}, {}, 0, 0};
  runs.Kind = TRuns::Found;
  return runs;
}

// Turns runs A B A into B A A where the new cells are free, which removes a turn: R R D D R U U
// becomes D D R R R U U. The number of points stays the same.
bool TXPath::SmoothSwapRuns() {
  std::vector<TPoint>& pts = CellPoints;
  const int32_t count = int32_t(pts.size());
  bool changed = false;
  for (int32_t i = 0; i <= count - 2; ++i) {
    const TRuns runs = RunsAt(i, count);
    if (runs.Kind == TRuns::End) break;
    if (runs.Kind == TRuns::Skip) continue;
    const TPoint p = pts[size_t(i)], a = runs.A, b = runs.B;
    const int32_t j = runs.J, k = runs.K;
    if (!(Step(k) == a)) continue;
    int32_t l = k;
    while (l <= count - 2 && Step(l) == a) ++l;
    if (l >= count - 2) break;
    const int32_t la = j - i, lb = k - j;
    bool free = true;
    // Walks the B run from p and then the A run from its end. The last point tested is the old
    // point k, so the chain stays joined.
    for (int32_t s = 1; s <= lb && free; ++s) free = PointFree({p.X + s * b.X, p.Z + s * b.Z});
    for (int32_t s = 1; s <= la && free; ++s) free = PointFree({p.X + lb * b.X + s * a.X, p.Z + lb * b.Z + s * a.Z});
    if (!free) continue;
    for (int32_t s = 1; s <= lb; ++s) pts[size_t(i + s)] = {p.X + s * b.X, p.Z + s * b.Z};
    for (int32_t s = 1; s <= la; ++s) pts[size_t(i + lb + s)] = {p.X + lb * b.X + s * a.X, p.Z + lb * b.Z + s * a.Z};
    changed = true;
  }
  return changed;
}

// Replaces the corner between two runs by a direct line: a diagonal for two straight runs at a
// right angle, a straight line for two diagonals at a right angle.
bool TXPath::SmoothCutCorners() {
  std::vector<TPoint>& pts = CellPoints;
  bool changed = false;
  auto sign = [](int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  for (int32_t i = 0; i <= int32_t(pts.size()) - 2; ++i) {
    const TRuns runs = RunsAt(i, int32_t(pts.size()));
    if (runs.Kind == TRuns::End) break;
    if (runs.Kind == TRuns::Skip) continue;
    const TPoint a = runs.A, b = runs.B;
    const int32_t j = runs.J, k = runs.K;
    // The steps (1, 0) and (0, 1) differ by 2 in sum and pass; (1, 0) and (1, 1) differ by 1 and
    // are left alone.
    if (std::abs(b.X - a.X) + std::abs(b.Z - a.Z) != 2) continue;
    // (1, 0) and (0, 1) give (1, 1), while (1, 1) and (1, -1) give (1, 0). Opposite straight steps
    // give (0, 0), and the cut then removes the detour and leaves one point.
    const TPoint dir{sign(a.X + b.X), sign(a.Z + b.Z)};
    // The longest cut is tried first, and each failure moves both ends one point closer to the
    // corner.
    for (int32_t n = std::min(k - j, j - i); n >= 1; --n) {
      const TPoint p = pts[size_t(j - n)], q = pts[size_t(j + n)];
      const int32_t m = std::max(std::abs(q.X - p.X), std::abs(q.Z - p.Z));
      bool free = true;
      for (int32_t w = 0; w <= m && free; ++w) free = PointFree({p.X + w * dir.X, p.Z + w * dir.Z});
      if (!free) continue;
      for (int32_t w = 0; w <= m; ++w) pts[size_t(j - n + w)] = {p.X + w * dir.X, p.Z + w * dir.Z};
      // Two straight runs with n = 2 span 5 points, but the diagonal needs m + 1 = 3, so 2 are
      // erased. Two diagonals with n = 2 give m = 4 and keep all 5.
      if (2 * n > m) pts.erase(pts.begin() + (j - n + m + 1), pts.begin() + (j + n + 1));
      changed = true;
      break;
    }
  }
  return changed;
}

void TXPath::Smooth() {
  // Each pass only straightens; the cap guards against two passes that
  // would hand a chain back and forth.
  for (int32_t round = 0; round < 1000; ++round) {
    // Swaps run until none is left, because they join short runs into longer ones that the corner
    // cut can then use.
    for (int32_t swaps = 0; swaps < 1000 && SmoothSwapRuns(); ++swaps) {
    }
    if (!SmoothCutCorners()) break;
  }
}

// ---------------------------------------------------------------------------
// Points

namespace {
// Gives each of the eight directions its own number, and 8 for no move or a jump. The numbers
// differ from the direction codes in Search (one column up is 2 here and 1 there), so compare them
// only with each other.
int32_t StepCode(const TXPath::TPoint& a, const TXPath::TPoint& b) {
  const int32_t dx = b.X - a.X, dz = b.Z - a.Z;
  static constexpr int32_t codes[3][3] = {{7, 6, 5}, {0, 8, 4}, {1, 2, 3}};  // [dx + 1][dz + 1]
  if (dx < -1 || dx > 1 || dz < -1 || dz > 1) return 8;
  return codes[dx + 1][dz + 1];
}
}  // namespace

// Reduces the path to the start, the points where the direction changes, and the target. The steps
// R R D give three points: start, corner and target.
std::vector<TVec3f> TXPath::CornerPoints() const {
  std::vector<TVec3f> out;
  if (!World) return out;
  out.push_back(World->CellCenter(StartRow, StartCol));
  const int32_t count = int32_t(CellPoints.size());
  constexpr int32_t S = TXWorld::PathStep;
  // Must be the offset that Search used, so StartCol and StartRow may not change between the two
  // calls.
  const int32_t offX = StartCol % S, offZ = StartRow % S;
  for (int32_t i = 1; i <= count - 2; ++i)
    if (StepCode(CellPoints[size_t(i)], CellPoints[size_t(i) + 1]) !=
        StepCode(CellPoints[size_t(i) - 1], CellPoints[size_t(i)]))
      out.push_back(World->CellCenter(CellPoints[size_t(i)].Z * S + offZ, CellPoints[size_t(i)].X * S + offX));
  // The target's own cell, which need not be the cell its node maps to.
  out.push_back(World->CellCenter(TargetRow, TargetCol));
  return out;
}

// Without a collision interface the list is left as it was, not flushed.
void TXPath::GetWorldPoints(TAffineVectorList* list) const {
  if (!list || !CollisionInterface) return;
  list->Flush();
  for (const TVec3f& p : CornerPoints()) list->AppendVector(p);
}

void TXPath::FillTrackPoint(TXTrackPoint& track) const {
  for (const TVec3f& p : CornerPoints()) track.AddPoint(p);
  // Drops point i + 1 while the line from i to i + 2 is clear, and moves on only when it is not.
  // The count is read anew each time because points disappear.
  for (int32_t i = 0; i + 2 < track.GetPointCount(); ++i) {
    TVec3f lastFree;
    while (i + 2 < track.GetPointCount() &&
           CollisionInterface->CheckLine(track.GetPoint(i), track.GetPoint(i + 2), lastFree) == 0)
      track.DeletePoint(i + 1);
  }
}

// ---------------------------------------------------------------------------
// Snap and refill

void TXPath::RefillCosts(int32_t rowFrom, int32_t colFrom, int32_t colTo, int32_t rowTo) {
  // Takes the end column before the end row, and both ends are inclusive. Each node gets the open
  // or the blocked mark, so wave numbers and reserved marks inside the rectangle vanish; that is
  // how the formation operations are undone.
  if (!World || !CollisionInterface) return;
  TXPathWorkerPause pause(WorkerToPause(World));
  const int32_t r0 = std::max(rowFrom, 0), r1 = std::min(rowTo, World->AStarHeight());
  const int32_t c0 = std::max(colFrom, 0), c1 = std::min(colTo, World->AStarWidth());
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c)
      World->AStarCell(r, c).Cost = CollisionInterface->IsPlaceFree(c, r) ? AStarOpenCost : AStarBlockedCost;
}

// Spreads a wave from a blocked node through blocked neighbours until it touches an open one. The
// node costs serve as wave numbers meanwhile. Both outputs stay -1 when no open node turns up
// within rings - 1 steps.
void TXPath::SnapToFree(int32_t row, int32_t col, int32_t& outCol, int32_t& outRow, int32_t rings) {
  outCol = outRow = -1;
  if (!World || !CollisionInterface) return;
  TXPathWorkerPause pause(WorkerToPause(World));
  RefillIfStale();
  const int32_t nodeRows = World->AStarHeight(), nodeCols = World->AStarWidth();
  row = std::clamp(row, 0, nodeRows);
  col = std::clamp(col, 0, nodeCols);
  TXAStarCell& first = World->AStarCell(row, col);
  if (first.Cost == AStarOpenCost) {
    outCol = col, outRow = row;
    return;
  }
  TBounds bounds;
  // Wave 1 is the node itself; its blocked neighbours become 2, theirs 3, and so on.
  first.Cost = 1;
  ExtendBounds(bounds, col, row);
  static constexpr int32_t kNext[4][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}};  // row, column
  for (int32_t w = 1; w <= rings - 1 && outCol < 0; ++w) {
    const int32_t r0 = std::max(row - rings, 0), r1 = std::min(row + rings, nodeRows);
    const int32_t c0 = std::max(col - rings, 0), c1 = std::min(col + rings, nodeCols);
    for (int32_t r = r0; r <= r1 && outCol < 0; ++r)
      for (int32_t c = c0; c <= c1 && outCol < 0; ++c) {
        if (World->AStarCell(r, c).Cost != w) continue;
        for (const auto& [dr, dc] : kNext) {
          const int32_t nr = r + dr, nc = c + dc;
          if (nr < 0 || nr > nodeRows - 1 || nc < 0 || nc > nodeCols - 1) continue;
          TXAStarCell& m = World->AStarCell(nr, nc);
          if (m.Cost == AStarOpenCost) {
            outCol = nc, outRow = nr;
            break;
          }
          if (m.Cost == AStarBlockedCost) {
            m.Cost = w + 1;
            ExtendBounds(bounds, nc, nr);
          }
        }
      }
  }
  // The bounds cover every node that was given a wave number, so this puts all the marks back.
  RefillCosts(bounds.MinRow, bounds.MinCol, bounds.MaxCol, bounds.MaxRow);
}

// ---------------------------------------------------------------------------
// Formation operations

void TXPath::ExtendBounds(TBounds& bounds, int32_t col, int32_t row) {
  // Grows the rectangle of changed nodes, so that one RefillCosts over it can restore them later.
  bounds.MinCol = std::min(bounds.MinCol, col);
  bounds.MinRow = std::min(bounds.MinRow, row);
  bounds.MaxCol = std::max(bounds.MaxCol, col);
  bounds.MaxRow = std::max(bounds.MaxRow, row);
}

namespace {

// The four corners of a group's rectangle: across direction by width,
// along side by depth from its front, scaled about the centre by koef.
std::array<TVec3f, 4> GroupCorners(const TVec3f& centre, const TVec3f& direction, const TVec3f& side, float width,
                                   float depth, float koef) {
  // The centre is the middle of the front edge. Width 4 along x and depth 2 along z from the
  // origin give x from -2 to 2 and z from 0 to 2; a koef of 0.5 shrinks this about (0, 1) to x
  // from -1 to 1 and z from 0.5 to 1.5.
  const TVec3f half = Vec3fScale(direction, width / 2);
  const TVec3f a = Vec3fAdd(centre, half), b = Vec3fSub(centre, half);
  const TVec3f back = Vec3fScale(side, depth);
  std::array<TVec3f, 4> q = {a, b, Vec3fAdd(b, back), Vec3fAdd(a, back)};
  const TVec3f mid = Vec3fScale(Vec3fAdd(q[0], q[2]), 0.5f);
  for (TVec3f& p : q) p = Vec3fAdd(mid, Vec3fScale(Vec3fSub(p, mid), koef));
  return q;
}

// Projections of both rectangles overlap on both axes of the second.
bool RectanglesOverlap(const std::array<TVec3f, 4>& p, const std::array<TVec3f, 4>& q) {
  // Two axes are enough because the caller builds both rectangles from the same direction and
  // side, so their edges are parallel. The axes need no unit length, as both projections scale
  // alike.
  for (int axis = 0; axis < 2; ++axis) {
    const TVec3f e = Vec3fSub(q[size_t(axis) + 1], q[size_t(axis)]);
    float pmin = 3.4e38f, pmax = -3.4e38f, qmin = 3.4e38f, qmax = -3.4e38f;
    for (const TVec3f& v : p) {
      const float d = v.x * e.x + v.z * e.z;
      pmin = std::min(pmin, d), pmax = std::max(pmax, d);
    }
    for (const TVec3f& v : q) {
      const float d = v.x * e.x + v.z * e.z;
      qmin = std::min(qmin, d), qmax = std::max(qmax, d);
    }
    // The comparison is strict, so rectangles that only touch count as overlapping.
    if (pmax < qmin || qmax < pmin) return false;
  }
  return true;
}

}  // namespace

// Tests whether the group, placed on this node, would cut into another group's rectangle. Without
// rects or a world nothing can overlap.
bool TXPath::OverlapsStretchGroups(const IXStretchRects* rects, const TXStretchRect& group, const TVec3f& direction,
                                   int32_t count, int32_t col, int32_t row) const {
  if (!rects || !World) return false;
  // The side direction: direction turned by -90 degrees.
  const TVec3f side{-direction.z, 0, direction.x};
  // Cells are half a unit wide with the origin at the middle of the grid: column 52 of 100 has its
  // centre at 2 * 0.5 + 0.25 = 1.25.
  const TVec3f centre{float(col - World->Width() / 2) * 0.5f + 0.25f, 0,
                      float(row - World->Height() / 2) * 0.5f + 0.25f};
  const auto mine = GroupCorners(centre, direction, side, group.Width, group.Depth, group.IntersectionKoef);
  for (int32_t i = 0; i < rects->Count(); ++i) {
    const TXStretchRect other = rects->Rect(i);
    // The first count rectangles are tested in any case, later ones only once they are placed.
    if (i >= count && !other.Placed) continue;
    const auto theirs = GroupCorners(other.Position, direction, side, other.Width, other.Depth, other.IntersectionKoef);
    if (RectanglesOverlap(mine, theirs)) return true;
  }
  return false;
}

// Spreads a wave over open and reserved nodes to the first open one where the group fits. The wave
// number and the bounds belong to the caller, so a later call can go on from the same frontier.
// The wave numbers stay in the node costs until the caller refills the bounds.
void TXPath::FindFormationCell(int32_t row, int32_t col, TBounds& bounds, int32_t count, const TXStretchRect& group,
                               const TVec3f& direction, const IXStretchRects* rects, int32_t& outCol, int32_t& outRow,
                               int32_t maxStalls, int32_t maxWave, int32_t& wave) {
  outCol = outRow = -1;
  if (!World || !CollisionInterface) return;
  TXPathWorkerPause pause(WorkerToPause(World));
  RefillIfStale();
  const int32_t nodeRows = World->AStarHeight(), nodeCols = World->AStarWidth();
  if (row < 0 || row > nodeRows || col < 0 || col > nodeCols) return;
  World->AStarCell(row, col).Cost = 1;
  ExtendBounds(bounds, col, row);
  static constexpr int32_t kNext[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};  // row, column
  int32_t stalls = 0;
  while (wave < maxWave && stalls < maxStalls) {
    bool progress = false;
    const int32_t radius = wave + 1;
    for (int32_t r = std::max(row - radius, 0); r <= std::min(row + radius, nodeRows); ++r)
      for (int32_t c = std::max(col - radius, 0); c <= std::min(col + radius, nodeCols); ++c) {
        if (World->AStarCell(r, c).Cost != wave) continue;
        for (const auto& [dr, dc] : kNext) {
          const int32_t nr = r + dr, nc = c + dc;
          if (nr < 0 || nr > nodeRows || nc < 0 || nc > nodeCols) continue;
          TXAStarCell& m = World->AStarCell(nr, nc);
          const int32_t cost = m.Cost;
          // The wave passes through reserved nodes, though they are never chosen below; blocked
          // and already numbered nodes stop it.
          if (cost != AStarOpenCost && cost != AStarReservedCost) continue;
          m.Cost = wave + 1;
          ExtendBounds(bounds, nc, nr);
          progress = true;
          // Only the first fit is kept, but the scan goes on so that the whole wave gets its
          // numbers.
          if (outCol < 0 && cost == AStarOpenCost && CollisionInterface->IsPlaceFree(nc, nr) &&
              !OverlapsStretchGroups(rects, group, direction, count, nc, nr))
            outCol = nc, outRow = nr;
        }
      }
    stalls = progress ? 0 : stalls + 1;
    // Leaves before wave goes up, so the next call scans this wave again.
    if (outCol >= 0) break;
    ++wave;
  }
}

// Marks the open nodes under a quad as reserved, which keeps FindFormationCell from choosing them
// while its wave may still cross.
void TXPath::ReserveQuad(const TQuadCorners& quad, TBounds& bounds) {
  if (!World) return;
  TXPathWorkerPause pause(WorkerToPause(World));
  float minX = quad[0].x, maxX = quad[0].x, minZ = quad[0].z, maxZ = quad[0].z;
  for (const TVec3f& p : quad) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
  }
  // Rounding to whole units can miss by half a unit, which is one cell, so a cell is added on each
  // side. A minimum of 1.6 rounds to 2 and gives cell 3, which spans 1.5 to 2.
  const int32_t x0 = 2 * FloatRound(minX) - 1, x1 = 2 * FloatRound(maxX) + 1;
  const int32_t z0 = 2 * FloatRound(minZ) - 1, z1 = 2 * FloatRound(maxZ) + 1;
  const int32_t nodeRows = World->AStarHeight(), nodeCols = World->AStarWidth();
  for (int32_t cz = z0; cz <= z1; ++cz)
    for (int32_t cx = x0; cx <= x1; ++cx) {
      const int32_t col = cx + World->Width() / 2, row = cz + World->Height() / 2;
      if (row < 0 || row > nodeRows || col < 0 || col > nodeCols) continue;
      TXAStarCell& node = World->AStarCell(row, col);
      if (node.Cost != AStarOpenCost) continue;
      // A cell counts as covered when at least one of its four corners lies in the quad.
      const float xs[2] = {float(cx) / 2, float(cx + 1) / 2}, zs[2] = {float(cz) / 2, float(cz + 1) / 2};
      bool inside = false;
      for (float x : xs)
        for (float z : zs) inside = inside || PointInQuadXZ(quad, x, z) == 1;
      if (!inside) continue;
      node.Cost = AStarReservedCost;
      ExtendBounds(bounds, col, row);
    }
}

}  // namespace engine
