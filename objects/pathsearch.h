// The grid path search a game object's path request runs: whether the
// straight way between two points is free, the nearest free cell within a
// wave depth, and an A* search between two cells whose result becomes
// track points (the start cell's centre, the corners, the end cell's
// centre). The formation operations and the search's own smoothing rules
// belong to the movement layer.
//
// A search works on a snapshot of the collision interface's test settings
// and on scratch memory of its own, so it runs on the path worker while
// the main thread goes on: it reads only cell states (relaxed atomics) and
// the participants' lists, which the main thread changes only with the
// worker paused (objects/world.h).
#pragma once

#include <cstdint>
#include <vector>

#include "base/vectortypes.h"
#include "content/collisionmask.h"
#include "objects/world.h"

namespace engine {

class TXCollisionInterface;

// What a cell test needs of a collision interface, copied.
struct TXCellTester {
  const TXWorld* World = nullptr;
  const TXCollisionInterface* Self = nullptr;  // compared by address only
  int32_t Priority = 0;
  TXCollisionTestPriorityOption TestPriorityOption = TXCollisionTestPriorityOption::ctpoNever;

  static TXCellTester Of(const TXCollisionInterface& ci, const TXWorld* world);
  bool PassesPriority(int32_t value) const;
  // See TXCollisionInterface::IsCellFree.
  bool IsCellFree(int32_t col, int32_t row) const;
};

class TXPathSearch {
 public:
  explicit TXPathSearch(const TXCellTester& tester) : tester_(tester) {}

  // Whether the segment from start to end (ground plane) crosses a cell
  // the interface may not use, or leaves the world. Without a world
  // nothing blocks.
  bool TestStraightLine(const TVec3f& start, const TVec3f& end) const;
  // The usable cell nearest to (row, col) within depth rings around it
  // (the cell itself first); false when there is none.
  bool FindNearestFreeCell(int32_t row, int32_t col, int32_t depth, TXCellIndex& found) const;
  // A* over the eight neighbours (straight steps 10, diagonal 14) from
  // start to end, both usable. On success points holds the centres of the
  // start cell, of every cell where the path turns, and of the end cell.
  bool Search(const TXCellIndex& start, const TXCellIndex& end, std::vector<TVec3f>& points) const;

 private:
  TXCellTester tester_;
};

}  // namespace engine
