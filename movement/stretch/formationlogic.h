// The formation logics' common part: a logic takes the groups of a stretch
// collection, a target point and a facing, and decides for every group the
// centre of its front row, its columns and its facing. Groups stand in rows
// by their Priority (0 main line, 1 flanks, 2 and 3 further rows), side by
// side along a row and row behind row, every place tested against the world
// grid so that no group is put on blocked ground.
//
// TXStretchLogicBase holds the settings every logic shares; the base run of
// TXFormationLogicBase resets the groups, snaps the target to a free cell,
// finds the facing and orders the groups; the concrete logics call it first
// and then lay their rows with the placement operations below.
//
// Axes: Direction is the facing; the side axis R is Direction turned by -90
// degrees, (Direction.z, 0, -Direction.x): for a facing of +Z, R is +X. The
// right-hand side of a formation is -R, its left-hand side +R.
//
// Sections: TXStretchLogicBase | TXFormationLogicBase
//
// Ownership: a logic owns its collision interface and that interface's
// mask; the collection and its groups are the caller's.
#pragma once

#include <cstdint>
#include <memory>

#include "base/classes/classes.h"
#include "base/maths/vectortypes.h"
#include "project/roles/gamelinks.h"

namespace engine {

class TXCollisionMask;
class TXFormationGroup;
class TXGridCollisionInterface;
class TXStretchGroupCollection;
class TXWorld;

// ---------------------------------------------------------------------------
// TXStretchLogicBase

class TXStretchLogicBase : public TObject {
 public:
  ENGINE_CLASS(TXStretchLogicBase)
  TXStretchLogicBase() = default;
  ~TXStretchLogicBase() override = default;
  TXStretchLogicBase(const TXStretchLogicBase&) = delete;
  TXStretchLogicBase& operator=(const TXStretchLogicBase&) = delete;

  float GroupSpacing = 0.5f;    // gap between neighbouring groups and rows
  float SearchDistance = 5.5f;  // free run searched beyond a blocked place
  float MaxRowShift = 20.0f;    // how far new rows go back before a group is given up
  TVec3f Direction{1, 0, 0};    // facing, unit, y 0
  bool UseDirection = false;    // keep Direction; start the groups where they stand
  bool UseMaxRowShift = true;

  // The run on the collection; its Completed tells whether every group was
  // placed.
  virtual void Process(TXStretchGroupCollection& collection) = 0;
  // The six settings above.
  void Assign(const TXStretchLogicBase& source);
};

// ---------------------------------------------------------------------------
// TXFormationLogicBase

class TXFormationLogicBase : public TXStretchLogicBase, public IXFormationLogic {
 public:
  ENGINE_CLASS(TXFormationLogicBase)
  // The interface: a 1 x 1 mask of 1, coTest, priority 90, tested against
  // greater cell priorities; its world comes with the first run.
  TXFormationLogicBase();
  ~TXFormationLogicBase() override;

  TVec3f TargetPosition{0, 0, 0};                  // set before Process
  TXStretchGroupCollection* Collection = nullptr;  // the last run's; not owned
  float MaxWidth = 0;                              // widest row of groups; 0 or less: unlimited
  float FlankWidth = 0;                            // MaxWidth's share for the priority-1 groups
  float NonFlankWidth = 0;                         // and for the others
  TXGridCollisionInterface& CollisionInterface() const { return *collision_; }

  // The base run: every group reset and started, the target snapped to a
  // free cell, the facing computed (unless UseDirection), the groups
  // sorted by priority and each priority's range ordered; Completed false.
  // Without a player's world only Collection and Completed change.
  void Process(TXStretchGroupCollection& collection) override;
  // Direction from the groups' start places towards the target (the start
  // positions are set on the way).
  virtual void ComputeDirection();

  // --- The project's formation logic role
  void SetTargetPoint(const TVec3f& point) override { TargetPosition = point; }
  void LayGroups(IXStretchGroups& groups) override;

  // --- Placement operations on the run's collection (after the base run
  // the groups of one priority form one index range)
  int32_t CountPriority(int32_t k) const;
  // -1 when none.
  int32_t FirstOfPriority(int32_t k) const;
  // The priority-k groups in two halves from p, the first (with the middle
  // one of an odd count) towards -r, the second towards +r, each half at
  // most width / 2 wide; one group alone by PlaceSingle.
  void PlaceRowCentred(const TVec3f& p, const TVec3f& r, int32_t k, float width);
  // The groups first..last one after the other from p along the unit v,
  // in rows of at most width (0 or less: unlimited) set back along
  // -Direction.
  void PlaceRow(const TVec3f& p, const TVec3f& v, int32_t first, int32_t last, float width);
  // At p when its cell is free, else at the nearer free run along r or -r;
  // false when neither has one.
  bool PlaceSingle(TXFormationGroup& group, const TVec3f& p, const TVec3f& r);
  // The priority-1 groups: half from minEnd along -r and half from maxEnd
  // along +r; all of them along -r from end; all along +r.
  void PlaceFlanks(const TVec3f& minEnd, const TVec3f& maxEnd, const TVec3f& r);
  void PlaceRightFlank(const TVec3f& end, const TVec3f& r);
  void PlaceLeftFlank(const TVec3f& end, const TVec3f& r);
  // The rear of the priority-k groups on the line through p along
  // -Direction, one GroupSpacing further back; p when there are none.
  TVec3f RearLineOfPriority(const TVec3f& p, int32_t k) const;
  // The outermost front ends of the priority-k groups on the line through
  // p along r (both p when there are none).
  void PriorityExtents(const TVec3f& p, const TVec3f& r, int32_t k, TVec3f& minEnd, TVec3f& maxEnd) const;
  // Every group faces Direction.
  void FinishAngles();
  // No groups, a target off the map or on a cell the interface may not take.
  bool IsTargetInvalid() const;

  // --- Parts of the run, open to the concrete logics
  // The side axis R of Direction.
  TVec3f Side() const;
  // Where a group starts: its last queued track position (or formation
  // position) with AdditiveMode, else the centre of its first row.
  TVec3f StartPosition(TXFormationGroup& group) const;
  // Into the map by half a cell, then onto the nearest free cell within 7
  // units; false when there is none.
  bool SnapToFreeCell(TVec3f& point);
  void SplitMaxWidth();
  // Orders the groups first..last: two halves across the formation, each
  // front to back with line indices (StretchLine), each line along r.
  void OrderRange(int32_t first, int32_t last, const TVec3f& r);
  // Each run of equal StretchLine in first..last reversed in place.
  void ReverseRuns(int32_t first, int32_t last);
  // A free run of distance along v from `from` for the group, restarting
  // past every cell that fails; false when the march meets the world's
  // edge (n its last point). With the collection's RestrictMode n is
  // clamped into the rectangle.
  bool FindFreeAlong(TXFormationGroup& group, const TVec3f& from, const TVec3f& v, float distance, TVec3f& n) const;
  // Whether the point lies on the map (half extents of the world in units).
  bool OnMap(const TVec3f& p) const;
  // The logic's (or the group's own) interface allows the point's cell.
  bool CellFree(const TVec3f& p) const;
  bool CellFreeFor(TXFormationGroup& group, const TVec3f& p) const;

 protected:
  TXFormationGroup* GroupAt(int32_t index) const;
  int32_t Count() const;
  // Two records swapped in place: a logic's own ordering leaves the
  // collection's Completed as the run has it.
  void Swap(int32_t a, int32_t b);
  TXWorld* World() const { return world_; }
  // The world of the collection's player bound to the interface, its
  // costs refilled when stale; false without one.
  bool BindWorld();
  // The way round an obstacle: on the path from c to the target, d from
  // the farthest point back from which the first group sees the path's end
  // straight, to that end; false when there is no path.
  bool PathView(const TVec3f& c, TVec3f& d);
  // ComputeDirection with the start places and mean facing of the base
  // (first-row centres, central directions) or, with queuedStarts, the
  // last queued track positions and the formation directions.
  void ComputeDirectionFrom(bool queuedStarts);

 private:
  void SortByPriority();

  std::unique_ptr<TXCollisionMask> mask_;                // owned
  std::unique_ptr<TXGridCollisionInterface> collision_;  // owned; freed before mask_
  TXWorld* world_ = nullptr;                             // the last run's; not owned
};

}  // namespace engine
