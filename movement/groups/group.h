// The players' groups as the movement layer builds them: a named set of one
// player's game objects with its own state machine, a formation grid that
// gives every member a slot, the formation settings the placement and move
// orders read, a 1 x 1 collision interface with which it tests the world's
// cells (never entered into them), and caches of what it derives from its
// members: the central position and direction, the formation rectangle's
// corners, row and column centres, width, height and radius.
//
// The group keeps its members by reference and each member knows its group
// (TXGameObject::Group); a member's track point tells the group when it
// starts or stops moving (IXTrackGroup).
//
// Sections: TXFormationGroup | registration
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/gametypes.h"
#include "base/vectortypes.h"
#include "content/cmds.h"
#include "movement/groups/formationgrid.h"
#include "movement/track/trackpoint.h"
#include "project/players/groups.h"
#include "script/varstack.h"

namespace engine {

class TXCollisionInterface;
class TXCollisionMask;
class TXStateMachine;
class TXWorld;

// ---------------------------------------------------------------------------
// TXFormationGroup

class TXFormationGroup : public TXGroup, public IXTrackGroup {
 public:
  ENGINE_CLASS(TXFormationGroup)
  TXFormationGroup();
  // Cancels a pending delayed state, unpicks, and lets every member go.
  ~TXFormationGroup() override;

  // Copies the settings and takes every member of a TXFormationGroup
  // source (the source ends empty); nothing for another source.
  void Assign(TXFormationGroup* source);

  // --- Settings
  int32_t Priority = 0;
  float TagFloat = 0;
  std::string TagString;
  TObject* StateTargetObject = nullptr;  // a group or game object; not owned
  TVec3f StateTargetPosition{0, 0, 0};
  bool StretchWallMode = false;
  bool DesignTime = true;
  float MinX() const { return minX_; }
  float MinY() const { return minY_; }
  float OffsetX() const { return offsetX_; }
  float OffsetY() const { return offsetY_; }
  bool RandomOffset() const { return randomOffset_; }
  // Each marks the formation changed when the value differs.
  void SetMinX(float value);
  void SetMinY(float value);
  void SetOffsetX(float value);
  void SetOffsetY(float value);
  void SetRandomOffset(bool value);
  TXMovementMode MovementMode = TXMovementMode::mmDoTrackOnce;
  float Angle = 0;  // degrees; the placement orders' direction with UseArrowAngle
  bool NearestPoint = false;
  bool FindPath = false, DirectPath = false;  // what the last move order used
  bool DirectPathColPointCancel = false;
  bool Circular = false, CircularBuilded = false;
  bool BaseReflect = false, FinalReflect = false;
  int32_t CollectingCount = 0;
  int32_t CollectingIndex() const { return collectingIndex_; }
  // Stores at least 1.
  void SetCollectingIndex(int32_t value) { collectingIndex_ = value < 1 ? 1 : value; }
  int32_t AlignCount = 0;
  int32_t AlignIndex() const { return alignIndex_; }
  // A new index clears UnitMinAlign and UnitMaxAlign.
  void SetAlignIndex(int32_t value);
  bool AdditingMode = false;
  bool CCDirToPos = true;
  bool PermitWidthReflection = true, PermitHeightReflection = true;
  bool MakeCollectingPoints = true;
  bool SmoothPointsStart = true, SmoothPointsEnd = true;
  bool UseArrowAngle = true;
  float StretchFactor = 0.8f;
  float CollectingPointsMinAngle = 0;
  bool PosCorrected = false;
  int32_t MinDistIndexToEnemyGroup = 0, MinDistIndexToFriendGroup = 0;
  float RQFOV = 45;
  int32_t MovementGameObjects = 0;
  float LastMovementTime = 0;
  bool PositionChanged = true;
  std::string StateCollectingPointReached;
  bool FormationChanged = true;
  int32_t StretchMatIndex = -1;
  float IntersectionKoef = 0.8f;
  bool ExtPointsBuild = true;
  float ExtPointsMinDist = 0.025f, ExtPointsMaxDist = 0, ExtPointsAngle = 1.5707963f;
  bool EnabledAlignToFlagman = false;
  TXGameObject* UnitMinAlign = nullptr;  // not owned
  TXGameObject* UnitMaxAlign = nullptr;  // not owned
  int32_t BVRayCastIntersected = 0;
  uint32_t ReservedValue1 = 0, ReservedValue2 = 0;
  // Where and facing which way the placement orders lay the formation out,
  // and the direction last given to every member.
  TVec3f FormationPosition{0, 0, 0}, FormationDirection{1, 0, 0}, ObjectsDirection{1, 0, 0};
  // The stretch proposal and the group's line within a stretch.
  int32_t StretchCols = 0;
  TVec3f StretchPosition{0, 0, 0}, StretchDirection{0, 0, 0};
  float StretchArrowAngle = 0;
  bool StretchAdditive = false;
  int32_t StretchLine = 0;

  // Only nullptr or a member is taken.
  TXGameObject* Flagman() const { return flagman_; }
  bool SetFlagman(TXGameObject* object);
  bool Visible() const { return visible_; }
  // Copies the value into every member's scene visibility.
  void SetVisible(bool value);
  void SetPicked(bool value) override;

  TXGameObjectsGrid& GameObjectsGrid() { return grid_; }
  const TXGameObjectsGrid& GameObjectsGrid() const { return grid_; }
  TXCollisionInterface& CollisionInterface() const { return *collision_; }
  TXCmds& Cmds() { return cmds_; }
  TXCmds* GetCmds() const override { return const_cast<TXCmds*>(&cmds_); }

  // --- Members
  const std::vector<TXGameObject*>& GameObjects() const { return members_; }
  int32_t CountGameObjects() const { return int32_t(members_.size()); }
  int32_t GetCountGameObjects() const override { return CountGameObjects(); }
  // Appends the object, taking it out of its old group first.
  void AddGameObject(TXGameObject* object) override;
  // Flagman and align units cleared, the AI regions told, the grid slot
  // emptied; the commands are not rebuilt.
  void RemoveGameObject(TXGameObject* object) override;
  void RemoveGameObjectAndCmds(TXGameObject* object);
  void ClearGameObjects();
  int32_t IndexOfGameObject(const TXGameObject* object) const;
  TXGameObject* GetGameObject(int32_t index) const;
  bool GameObjectExists(const std::string& baseName) const;
  // The member nearest to the object (the earliest of equals); nullptr.
  TXGameObject* GetNearestGameObject(TKRTBaseSceneObject* object) const;
  void RebuildCmds();
  // The space partition's objects in the ground rectangle centred on
  // (x, z), the group's own members included.
  void GetNearestObjectsInArea(float x, float z, float width, float height);
  int32_t CountNearestObjects() const { return int32_t(nearest_.size()); }
  TXGameObject* GetNearestObject(int32_t index) const;
  void ClearNearestObjects() { nearest_.clear(); }

  // IXTrackGroup
  void MovementModeChanged(TXGameObject* member, TXMovementMode mode) override;
  void MemberReachedCollectingPoint(TXGameObject* member, int32_t tag) override;
  void RecordTrackPosition(TXGameObject* member) override;

  // --- Derived geometry (ground plane)
  TVec3f& CentralDirection() { return Direction; }
  double CentralStamp = 0;  // the project time of the last computation; 0 forces one
  void CalcCentralPosition();
  void CalcCentralDirection();
  void CalcCentralPositionAndDirection();
  // At most once per frame, from at most four corner members of the grid.
  void FastCalcCentralPosition() override;
  void ResetCentralStamp() { CentralStamp = 0; }
  TVec3f GetTopLeftCorner() const;
  TVec3f GetTopRightCorner() const;
  TVec3f GetBottomLeftCorner() const;
  TVec3f GetBottomRightCorner() const;
  TVec3f GetFirstRowCenter() override;
  TVec3f GetLastRowCenter() const;
  TVec3f GetFirstColCenter() const;
  TVec3f GetLastColCenter() const;
  float GetAbsoluteWidth() const;
  float GetAbsoluteHeight() const;
  float GetRadius() const;

  // --- Line tests on the world grid (grouplines.cpp) with the group's
  // interface: a cell outside the world fails, a cell of state 1 passes,
  // any other passes when Priority > its state and every registered
  // participant's priority. Without a world nothing passes.
  // Every sample passes, or the samples leave the world first; From = To
  // tests From's cell, a segment shorter than step its middle.
  bool IsLineFree(const TVec3f& from, const TVec3f& to, float step) override;
  // The same with the interface's Priority set for the test only.
  bool IsLineFreeWithPriority(const TVec3f& from, const TVec3f& to, int32_t priority, float step);
  // last := the farthest sample along dir (up to maxDist) before the first
  // failing cell; from when the first sample fails.
  void ProbeAlong(const TVec3f& from, const TVec3f& dir, float maxDist, float step, TVec3f& last);
  // True when the line is free (res its last sample) or becomes free again
  // behind its first obstacle (res the first passing sample there).
  bool TestLineToPoint(const TVec3f& from, const TVec3f& to, TVec3f& res, float step);
  // The cell passes, or a horizontal and a vertical neighbour both do (a
  // diagonal gap).
  bool IsCellPassable(int32_t col, int32_t row);
  // A cell-and-block walk in the ground plane, crossing a block without
  // obstacles in one step: 0 to reached (hit = to with y 0), 1 the line
  // leaves the world, 2 blocked (hit = the last point reached).
  int32_t TestLine(const TVec3f& from, const TVec3f& to, TVec3f& hit);
  // Between the central positions (refreshed), step 1; CheckLineToGroup is
  // False for nullptr or priority 0.
  bool DirectPathToGroup(TXGroup* other);
  bool CheckLineToGroup(TXGroup* other, int32_t priority);
  // Whether the ground hides other: the sight line runs from the ground
  // under this central position plus offset to the ground under the other's
  // plus offset, and every unit along it must clear the ground's obstacle
  // height. A priority other than 0 first asks IsLineFreeWithPriority
  // between the centres (step 1). False for nullptr or without a ground.
  bool IsDirectVisibleGroup(TXGroup* other, float offset, int32_t priority);

  // --- Neighbours
  void UpdateFriendNeighbours(float maxDistance) override;
  int32_t GetFriendNeighbourCount() const override { return int32_t(friends_.size()); }
  TXGroup* GetFriendNeighbour(int32_t index) const override;
  float GetFriendNeighbourDistance(int32_t index) const override;
  void UpdateEnemyNeighbours(float maxDistance) override;
  int32_t GetEnemyNeighbourCount() const override { return int32_t(enemies_.size()); }
  TXGroup* GetEnemyNeighbour(int32_t index) const override;

  // --- State machine
  void SetStateMachine(const TXStateMachine* machine) override;
  TXStateMachine* GetStateMachine() const override { return machine_.get(); }
  void RunCurrentState() override;
  // Selected, then run inside the scenario's record scope; an unknown name
  // leaves no state selected.
  void ExecuteState(const std::string& name) override;
  void RunStateIndex(int32_t index) override;
  void ExecuteStateIndex(int32_t index) { RunStateIndex(index); }
  void SelectStateWithTarget(const std::string& name, TObject* target, const TVec3f& position);
  // A pending delay fires first; a time above 0 registers the delay at the
  // player, else the state runs now; an unknown name only fires the
  // pending one.
  void DelayExecuteState(const std::string& name, float seconds);
  void CancelDelayExecuteState() { CancelDelayedState(); }

  // --- Targets and the stretch proposal
  // Targets from the proposal, then the record gate; the members' wall
  // cells and the grid's columns follow.
  void ApplyStretch() override;
  int32_t GetStretchRows() const { return grid_.CalcRows(StretchCols); }
  TVec3f GetStretchSide() const;
  void SetFormationPose(const TVec3f& position, const TVec3f& direction);
  void SetCentralPose(const TVec3f& position, const TVec3f& direction);

  // --- Track positions: (target x, target z, arrow angle, columns). Each
  // change asks its record gate first.
  void AddTrackPosition();
  void ClearTrackPositions();
  void DeleteTrackPosition(int32_t index);
  int32_t GetTrackPositionCount() const { return int32_t(trackPositions_.size()); }
  bool GetTrackPosition(int32_t index, TVec3f& position) const;
  float GetTrackAngle(int32_t index) const;
  int32_t GetTrackCols(int32_t index) const;
  const std::vector<TVec4f>& TrackPositions() const { return trackPositions_; }
  // With useTrack and a non-empty list, from the last entry.
  TVec3f GetTrackTargetPosition(bool useTrack) const;
  TVec3f GetTrackFrontCenter(bool useTrack);
  TVec3f GetTrackTargetDirection(bool useTrack) const;
  TVec3f GetTrackTargetHeading(bool useTrack) const;

  // --- Actions (owned variable stacks)
  TXStateMachineStack* AddAction();
  int32_t GetActionsCount() const { return int32_t(actions_.size()); }
  TXStateMachineStack* GetAction(int32_t index) const;
  void RemoveAction(int32_t index);
  void ClearActions() { actions_.clear(); }

  // --- Collecting and align points
  void MemberReachedAlignPoint(TXGameObject* member, int32_t index);
  // Leaving members and cleared tracks uncount.
  void CheckCollectingOnLeave(TXGameObject* member);
  void CollectingPointReached();
  void CancelCollecting();

  // --- Gates and the project
  // The record manager's gate for a rebuild of the formation grid.
  bool AllowGridRebuild();
  // The project's time of the current frame; 0 without players.
  double NewTime() const;

  // --- Record (grouprecord.cpp): version 6, members by unique id or by
  // custom name as GroupMembersByUniqueId says (a member without an id gets
  // one when written). Reading replaces the members with those that still
  // resolve and raises EReadError for counts the bytes left cannot hold,
  // enumeration bytes out of range and values that are not numbers.
  void WriteToStream(TStream& stream, uint8_t version) override;
  void ReadFromStream(TStream& stream, uint8_t version) override;

 private:
  void CancelDelayedState();
  // The interface's world, taken from the player; nullptr without.
  TXWorld* LineWorld() const;
  // The interface's test of the point's cell (a world is set).
  bool CellTest(const TVec3f& point) const;
  TVec3f CornerDirection() const;
  TVec3f Corner(float along, float side) const;

  std::vector<TXGameObject*> members_;  // not owned
  std::unique_ptr<TXStateMachine> machine_;
  TXCmds cmds_;
  TXGameObjectsGrid grid_;
  std::unique_ptr<TXCollisionMask> mask_;
  std::unique_ptr<TXCollisionInterface> collision_;
  std::vector<TXGameObject*> nearest_;  // not owned
  std::vector<TVec4f> trackPositions_;
  std::vector<std::unique_ptr<TXStateMachineStack>> actions_;
  using Neighbours = std::vector<std::pair<TXGroup*, float>>;
  Neighbours friends_, enemies_;
  float minX_ = 0.5f, minY_ = 0.5f, offsetX_ = 0.1f, offsetY_ = 0.1f;
  bool randomOffset_ = true;
  int32_t collectingIndex_ = 0, alignIndex_ = 0;
  TXGameObject* flagman_ = nullptr;  // not owned
  bool visible_ = true;
};

// ---------------------------------------------------------------------------
// Registration

// Makes TXFormationGroup the class of every player's new groups.
void RegisterFormationGroups();

}  // namespace engine
