// The A* search of one collision interface on the world's node grid
// (objects/world/world.h): a best-first expansion from the start ordered by
// steps plus the Chebyshev distance, run in turns with a breadth-first
// flood from the target that ends the search early once the target's free
// region is exhausted; the chain found is then straightened by two
// smoothing passes. The same grid serves the snapping of a cell to the
// nearest free node and the formation operations that place groups.
//
// Node costs between searches: AStarOpenCost (free), AStarBlockedCost
// (blocked when last refilled) or AStarReservedCost (kept by a formation
// operation until its caller refills it). A search leaves no trace: the
// blocks it touched are reset after it, and only those.
//
// One search at a time uses the node grid: called on the main thread,
// every operation here pauses the world's path worker for its duration;
// a path job calls them on the worker itself.
//
// Sections: TXAStarList | TXStretchRect | TXPath
#pragma once

#include <cstdint>
#include <vector>

#include "base/ground/groundgeometry.h"
#include "base/maths/vectortypes.h"
#include "objects/world/world.h"

namespace engine {

class TXCollisionInterface;
class TXTrackPoint;

inline constexpr int32_t AStarReservedCost = -1;

// ---------------------------------------------------------------------------
// TXAStarList

// The order of the open list: nodes ordered by F = cost + Chebyshev
// distance to the target, then by the Chebyshev distance, then by the
// Manhattan distance; equals in the order they came.
//
// The open list is a heap (a search takes O(log n) a node, where a sorted
// list took O(n)). A node whose cost a later step lowers is listed again
// at its new place, and its old entry is passed over once the node is
// closed: a sorted list that left it at the place of its old cost let the
// search close nodes out of order and return paths longer than the
// shortest. The flood list is first in, first out.
class TXAStarList {
 public:
  static bool IsBetter(const TXAStarCell& node, const TXAStarCell& other, int32_t targetCol, int32_t targetRow);

  // --- The open list (heap)
  void Push(TXAStarCell* node, int32_t targetCol, int32_t targetRow);
  // Takes the best entry out; the list must not be empty.
  TXAStarCell* PopBest();

  // --- The flood list (first in, first out)
  void Add(TXAStarCell* node) { items_.push_back(node); }
  TXAStarCell* First() const { return items_[head_]; }
  void DeleteFirst() {
    if (++head_ == items_.size()) Clear();
  }

  // --- Either
  int32_t Count() const { return int32_t(heap_.size() + items_.size() - head_); }
  // Every node listed, in no particular order.
  template <class Each>
  void ForEach(Each each) const {
    for (const Entry& e : heap_) each(e.node);
    for (size_t i = head_; i < items_.size(); ++i) each(items_[i]);
  }
  void Clear() {
    heap_.clear();
    items_.clear();
    head_ = 0;
    seq_ = 0;
  }

 private:
  struct Entry {
    uint64_t key;  // F, Chebyshev and Manhattan distance, most significant first
    uint32_t seq;  // arrival: equals leave in the order they came
    TXAStarCell* node;
  };
  static bool Before(const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.seq < b.seq; }

  std::vector<Entry> heap_;          // the open list; nodes not owned
  std::vector<TXAStarCell*> items_;  // the flood list; items before head_ are gone
  size_t head_ = 0;
  uint32_t seq_ = 0;
};

// ---------------------------------------------------------------------------
// TXStretchRect

// A group of a stretch order as the formation operations see it: where it
// stands and the rectangle its rows take there. The stretch order's
// collection gives them; Placed says a group the calling logic has placed
// already (its other groups from Count on are left out until then).
struct TXStretchRect {
  TVec3f Position{0, 0, 0};
  float Width = 0;             // columns x spacing across
  float Depth = 0;             // rows x spacing along the side direction
  float IntersectionKoef = 1;  // the rectangle scaled about its centre
  bool Placed = false;
};

class IXStretchRects {
 public:
  virtual ~IXStretchRects() = default;
  virtual int32_t Count() const = 0;
  virtual TXStretchRect Rect(int32_t index) const = 0;
};

// ---------------------------------------------------------------------------
// TXPath

class TXPath {
 public:
  explicit TXPath(TXCollisionInterface* owner) : CollisionInterface(owner) {}
  TXPath(const TXPath&) = delete;
  TXPath& operator=(const TXPath&) = delete;

  struct TPoint {
    int32_t X = 0, Z = 0;  // column, row
    bool operator==(const TPoint&) const = default;
  };

  TXWorld* World = nullptr;                  // not owned
  TXCollisionInterface* CollisionInterface;  // the owner
  int32_t NumTrackPoints = 0;
  int32_t StartCol = 0, StartRow = 0, TargetCol = 0, TargetRow = 0;  // world cells
  std::vector<TPoint> CellPoints;                                    // nodes
  std::vector<TPoint> WorldPoints;                                   // the same as world cells
  TXAStarList OpenList, FloodList;

  // From (StartCol, StartRow) to (TargetCol, TargetRow). False for a start
  // outside the node grid, equal start and target nodes, no world or
  // interface, a target the interface may not stand on, or when either
  // side's region is exhausted (or the depth would reach the free mark).
  bool Search();
  // The nearest free node of (row, col) (clipped to the grid): the node
  // itself when free, else the first free node that a flood through
  // blocked nodes reaches within rings - 1 waves; (-1, -1) when none.
  // Every cost is as before afterwards.
  void SnapToFree(int32_t row, int32_t col, int32_t& outCol, int32_t& outRow, int32_t rings);
  // Node costs of the inclusive rectangle (clipped) from IsPlaceFree.
  void RefillCosts(int32_t rowFrom, int32_t colFrom, int32_t colTo, int32_t rowTo);
  // The start cell's centre, the corners and the target cell's centre.
  void GetWorldPoints(TAffineVectorList* list) const;
  std::vector<TVec3f> CornerPoints() const;
  // Appends CornerPoints to the owner's track point, then drops every
  // point that a free line from the point before it to the point after it
  // skips.
  void FillTrackPoint(TXTrackPoint& track) const;

  // --- Formation operations. Each widens bounds (min col, min row, max
  // col, max row) by the nodes it marks, for the caller to refill.
  struct TBounds {
    int32_t MinCol = 0x7FFFFFFF, MinRow = 0x7FFFFFFF, MaxCol = -1, MaxRow = -1;
  };
  static void ExtendBounds(TBounds& bounds, int32_t col, int32_t row);
  // Whether group's rectangle placed at node (col, row) and turned to
  // direction overlaps a group of rects: every one below count, and those
  // from count on that are placed.
  bool OverlapsStretchGroups(const IXStretchRects* rects, const TXStretchRect& group, const TVec3f& direction,
                             int32_t count, int32_t col, int32_t row) const;
  // A wave search from (row, col) for a free node where the group's
  // rectangle overlaps no other; (-1, -1) when MaxWave or MaxStalls ends
  // it first. wave starts at 1 and is left at the last wave run.
  void FindFormationCell(int32_t row, int32_t col, TBounds& bounds, int32_t count, const TXStretchRect& group,
                         const TVec3f& direction, const IXStretchRects* rects, int32_t& outCol, int32_t& outRow,
                         int32_t maxStalls, int32_t maxWave, int32_t& wave);
  // Reserves the free nodes whose square has a corner inside quad.
  void ReserveQuad(const TQuadCorners& quad, TBounds& bounds);

 private:
  bool PointFree(const TPoint& p) const;
  TPoint Step(int32_t i) const;
  // The two runs of equal steps that begin at point i of a chain of count
  // points: steps a up to point j, then steps b up to point k.
  struct TRuns {
    enum { Skip, Found, End } Kind;  // Skip: i continues the run before it; End: the chain ends first
    TPoint A, B;
    int32_t J, K;
  };
  TRuns RunsAt(int32_t i, int32_t count) const;
  bool SmoothSwapRuns();
  bool SmoothCutCorners();
  void Smooth();
  void RefillIfStale();
  void MarkChanged(TXAStarCell& node);
  // Reset the touched blocks and the touched nodes outside whole blocks.
  void ResetTouched();

  std::vector<TXAStarCell*> edgeNodes_;  // touched nodes that lie in no block
};

}  // namespace engine
