// The twelve formation logics a player's stretch orders choose from. The
// players object holds one of each (made through the factory that
// RegisterFormationLogics installs) and every player shares them: the
// caller sets the target (and the facing) and runs Process on the
// player's collection, whose Completed is the answer.
//
// - Row logics (classic, deep, right flank, left flank; each a defence and
//   an attack): the groups stand in rows by Priority behind the target,
//   the flank groups (priority 1) beside the rows or as a row of their own.
// - Line: one line of every non-flank group split at the target, the flank
//   groups at its ends.
// - Point: a formation that stands together moves as one body, its layout
//   turned with its new facing; a scattered selection is handed to the
//   classic attack.
// - PointDot: every group to the target point itself.
// - AntiCover: groups whose places overlap are set beside each other.
//
// Sections: row logics | line | point | point dot | anti-cover |
// registration
//
// Ownership: the anti-cover logic owns its working collection; groups and
// collections are the caller's.
#pragma once

#include <cstdint>
#include <memory>

#include "movement/path/path.h"
#include "movement/stretch/formationlogic.h"
#include "movement/stretch/stretchgroups.h"

namespace engine {

// ---------------------------------------------------------------------------
// Row logics

// The shape of a row logic: the priorities of its rows from front to rear,
// the width limit of a row, and where the priority-1 groups go.
struct TXRowLogicShape {
  enum class Flanks : uint8_t { Both, Right, Left, Row };
  int32_t Rows[4];        // front to rear; -1 ends the list
  bool MaxWidthRows;      // rows limited by MaxWidth (else NonFlankWidth)
  Flanks FlankPlacement;  // Row: the priority-1 groups are one of the rows
};

class TXFormationLogicRows : public TXFormationLogicBase {
 public:
  ENGINE_CLASS(TXFormationLogicRows)
  explicit TXFormationLogicRows(const TXRowLogicShape& shape) : shape_(shape) {}
  // The base run; then (unless the target is invalid) the rows front to
  // rear, each at the rear line of the one before, the flanks and the
  // final facing. Completed is true after placing even when a half row
  // stopped on the way.
  void Process(TXStretchGroupCollection& collection) override;
  const TXRowLogicShape& Shape() const { return shape_; }

 private:
  TXRowLogicShape shape_;
};

#define ENGINE_ROW_LOGIC(Name)               \
  class Name : public TXFormationLogicRows { \
   public:                                   \
    ENGINE_CLASS(Name)                       \
    Name();                                  \
  };
ENGINE_ROW_LOGIC(TXFormationLogicClassicDefence)
ENGINE_ROW_LOGIC(TXFormationLogicClassicAttack)
ENGINE_ROW_LOGIC(TXFormationLogicDeepDefence)
ENGINE_ROW_LOGIC(TXFormationLogicDeepAttack)
ENGINE_ROW_LOGIC(TXFormationLogicRightFlankDefence)
ENGINE_ROW_LOGIC(TXFormationLogicRightFlankAttack)
ENGINE_ROW_LOGIC(TXFormationLogicLeftFlankDefence)
ENGINE_ROW_LOGIC(TXFormationLogicLeftFlankAttack)
#undef ENGINE_ROW_LOGIC

// ---------------------------------------------------------------------------
// Line

class TXFormationLogicLine : public TXFormationLogicBase {
 public:
  ENGINE_CLASS(TXFormationLogicLine)
  // The non-flank groups nearest the target first, the first half of them
  // from the target along -R, the rest along +R; the flank groups at both
  // ends of that line (or, without other groups, one row at the target).
  void Process(TXStretchGroupCollection& collection) override;
};

// ---------------------------------------------------------------------------
// Point

class TXFormationLogicPoint : public TXFormationLogicBase {
 public:
  ENGINE_CLASS(TXFormationLogicPoint)
  float MaxDistance = 3.0f;  // farthest gap between groups that still move as one
  float MinDistance = 0;     // a gap not above this counts as scattered
  float MaxAngle = 10.0f;    // degrees between facings that still move as one

  // Moves the groups as one body: each keeps its place in the layout,
  // turned with the new facing; places that are blocked or overlap another
  // group are searched on the path grid. A scattered selection runs the
  // players' classic attack instead.
  void Process(TXStretchGroupCollection& collection) override;
  // The start places are the last queued track positions (or the formation
  // positions), the mean facing that of the formation directions.
  void ComputeDirection() override;
  // Facings further apart than MaxAngle, or a group farther than
  // MaxDistance (or not farther than MinDistance) from the others.
  bool IsScattered();

 private:
  // The reserved area refilled from the real collision state.
  void RefillReserved();
  // The group's rectangle at its stretch place reserved on the path grid.
  void Reserve(TXFormationGroup& group);
  TXPath::TBounds bounds_;
};

// ---------------------------------------------------------------------------
// Point dot

class TXFormationLogicPointDot : public TXFormationLogicBase {
 public:
  ENGINE_CLASS(TXFormationLogicPointDot)
  // Every group to the target itself, facing from its own centre towards
  // it; no place is searched.
  void Process(TXStretchGroupCollection& collection) override;
  void ComputeDirection() override {}
};

// ---------------------------------------------------------------------------
// Anti-cover

class TXFormationLogicAntiCover : public TXFormationLogicBase {
 public:
  ENGINE_CLASS(TXFormationLogicAntiCover)
  TXFormationLogicAntiCover();
  ~TXFormationLogicAntiCover() override;

  // The reserved area on the path grid (x across, y down); empty (minimum
  // above maximum) at the start of every run.
  int32_t xMin = 0x7FFFFFFF, yMin = 0x7FFFFFFF, xMax = -0x7FFFFFFF, yMax = -0x7FFFFFFF;
  int32_t Wave = 1;

  // Groups (other than those whose places were corrected) whose areas
  // overlap an anchor's are set beside it; the player's other groups that
  // stand still count as fixed. Nothing happens when every group's place
  // was corrected.
  void Process(TXStretchGroupCollection& collection) override;
  // Group beside Cover, facing Facing, on the side its quarter from Cover
  // gives first; a blocked side tries the blocker's sides (Depth below 2).
  bool PlaceBeside(TXFormationGroup& group, TXFormationGroup& cover, const TVec3f& facing, int32_t depth);
  // Whether group may stand at position: a free cell, no overlap with a
  // placed or corrected working group (blocker), no wall object under it
  // and no wall segment on the way to it.
  bool CanPlace(const TVec3f& position, const TVec3f& facing, TXFormationGroup& group, TXFormationGroup*& blocker);
  void ReserveGroupArea(TXFormationGroup& group);
  // Most recently moved first, the corrected ones before all others.
  void SortWorking();
  TXStretchGroupCollection& Working() { return *working_; }

 private:
  std::unique_ptr<TXStretchGroupCollection> working_;  // owned
};

// ---------------------------------------------------------------------------
// Registration

// The players objects made from now on hold these twelve logics.
void RegisterFormationLogics();

}  // namespace engine
