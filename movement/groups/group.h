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
// Sections: TXGroupTable | TXFormationGroup | registration
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/files/gametypes.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/vectortypes.h"
#include "content/properties/cmds.h"
#include "movement/groups/formationgrid.h"
#include "movement/track/trackpoint.h"
#include "project/players/groups.h"
#include "script/symbols/checkedref.h"
#include "script/varstack.h"

namespace engine {

class IXRecordManager;
class TXCollisionInterface;
class TXCollisionMask;
class TXPath;
class TXSpacePartition;
class TXStateMachine;
class TXTrackNodeList;
class TXWorld;

// ---------------------------------------------------------------------------
// TXGroupTable

// A group's table of neighbour groups: entries in the order found, the
// index of the nearest one. Per-index getters answer nullptr, 3.4e38 or 0
// out of range (negative indexes included); the filters take the entries
// within dist (distance at most dist), and of equals the earlier wins.
// The table holds its groups by identity: an entry whose group was freed
// since the computation reads as missing (nullptr, 3.4e38, 0) and is
// passed over by the filters, while the later entries keep their indexes.
class TXGroupTable {
 public:
  static constexpr float NoDistance = 3.4e38f;
  // Not reset by a computation that finds nothing: the queries check it
  // against the count.
  int32_t MinDistIndex = 0;

  int32_t Count() const { return groups_.Count(); }
  TXGroup* Group(int32_t index) const { return groups_.Get(index); }
  float Dist(int32_t index) const { return Group(index) ? entries_[size_t(index)].Dist : NoDistance; }
  int32_t MyRQ(int32_t index) const { return Group(index) ? entries_[size_t(index)].MyRQ : 0; }
  int32_t HisRQ(int32_t index) const { return Group(index) ? entries_[size_t(index)].HisRQ : 0; }
  float MinDist() const { return Dist(MinDistIndex); }
  TXGroup* MinDistGroup() const { return Group(MinDistIndex); }
  int32_t CountInQuarter(float dist, int32_t rq) const;
  // -1 when none.
  int32_t NearestIndex(float dist) const { return Nearest(dist, false, 0); }
  int32_t NearestIndexInQuarter(float dist, int32_t rq) const { return Nearest(dist, true, rq); }
  bool ExistInDist(float dist) const { return NearestIndex(dist) >= 0; }
  bool ExistInQuarter(float dist, int32_t rq) const { return NearestIndexInQuarter(dist, rq) >= 0; }

  void Clear() {
    groups_.Clear();
    entries_.clear();
  }
  void Add(TXGroup* group, float dist, int32_t myRQ, int32_t hisRQ);

 private:
  struct TEntry {
    float Dist;
    int32_t MyRQ, HisRQ;
  };
  int32_t Nearest(float dist, bool inQuarter, int32_t rq) const;
  TXCheckedList<TXGroup> groups_;
  std::vector<TEntry> entries_;  // in step with groups_
};

// ---------------------------------------------------------------------------
// TXMoveOrder

// One move order's working data, kept by the group after the order until
// the next one: the quantities derived from the formation, the route, and
// the corridor of the formation's width along it as stations across the
// way, from the start toward the target: a side A point (on the +90 degree
// side of the way), a side B point and the route segment it was made from.
struct TXMoveOrder {
  float Step = 0.5f;    // the sampling step of every probe
  float HalfWidth = 0;  // half the formation's width
  float ColCentre = 0, RowCentre = 0;
  int32_t Rows = 0;
  TVec3f Start{0, 0, 0};
  std::vector<TVec3f> Route;
  std::vector<TVec3f> A, B;
  std::vector<int32_t> Segment;
  TVec3f LastDirection{1, 0, 0};  // of the last route segment
  int32_t StationCount() const { return int32_t(A.size()); }
  void EraseStation(int32_t i) {
    A.erase(A.begin() + i);
    B.erase(B.begin() + i);
    Segment.erase(Segment.begin() + i);
  }
};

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
  void SetStateTargetPosition(const TVec3f& position) override { StateTargetPosition = position; }
  bool StretchWallMode = false;
  bool DesignTime = true;
  float MinX() const { return minX_; }
  float MinY() const { return minY_; }
  float OffsetX() const { return offsetX_; }
  float OffsetY() const { return offsetY_; }
  bool RandomOffset() const { return randomOffset_; }
  // Each marks the formation changed when the value differs. The spacings
  // are bounded to WidestSpacing either way (moves and layouts step across
  // a row or a ring in half cells), and one that is no number leaves the
  // spacing as it was.
  static constexpr float WidestSpacing = 1024;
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
  // The members' bounding-volume ray-test counters, and the contacts of
  // members with objects that route by track nodes; 1 or more makes the
  // ray-cast correction run.
  int32_t BVRayCastIntersected = 0;
  void CountTrackNodeContact(int32_t delta) override {
    if (delta > 0 || BVRayCastIntersected > 0) BVRayCastIntersected += delta;
  }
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
  TXGameObject* Flagman() const override { return flagman_; }
  bool SetFlagman(TXGameObject* object);
  bool Visible() const override { return visible_; }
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
  TXGameObject* GetGameObject(int32_t index) const override;
  bool GameObjectExists(const std::string& baseName) const;
  // The member nearest to the object (the earliest of equals); nullptr.
  TXGameObject* GetNearestGameObject(TKRTBaseSceneObject* object) const;
  void RebuildCmds();
  // The game objects of the space partition's sectors that overlap the
  // ground rectangle centred on (x, z), whole sectors (an object just
  // outside the rectangle but in such a sector counts), the group's own
  // members included.
  void GetNearestObjectsInArea(float x, float z, float width, float height);
  // The list holds its objects by identity: one freed since reads as
  // nullptr at its place.
  int32_t CountNearestObjects() const { return nearest_.Count(); }
  TXGameObject* GetNearestObject(int32_t index) const { return nearest_.Get(index); }
  void ClearNearestObjects() { nearest_.Clear(); }

  // IXTrackGroup
  void MovementModeChanged(TXGameObject* member, TXMovementMode mode) override;
  void MemberReachedCollectingPoint(TXGameObject* member, int32_t tag) override;
  void RecordTrackPosition(TXGameObject* member) override;
  TXGameObject* TrackFlagman() const override { return flagman_; }
  bool TrackAlignToFlagman() const override { return EnabledAlignToFlagman; }
  int32_t TrackAlignIndex() const override { return alignIndex_; }
  int32_t TrackCollectingIndex() const override { return collectingIndex_; }
  float TrackRowSpacing() const override { return minY_; }
  // UnitMinAlign: the member with the smallest align distance so far;
  // UnitMaxAlign: the one with the largest.
  void NoteAlignDistance(TXGameObject* member) override;

  // --- Derived geometry (ground plane)
  TVec3f& CentralDirection() { return Direction; }
  double CentralStamp = 0;  // the project time of the last computation; 0 forces one
  void CalcCentralPosition() override;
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
  bool IsDirectPathToGroup(TXGroup* other);
  bool CheckLineToGroup(TXGroup* other, int32_t priority);
  // Whether the ground hides other: the sight line runs from the ground
  // under this central position plus offset to the ground under the other's
  // plus offset, and every unit along it must clear the ground's obstacle
  // height. A priority other than 0 first asks IsLineFreeWithPriority
  // between the centres (step 1). False for nullptr or without a ground.
  bool IsDirectVisibleGroup(TXGroup* other, float offset, int32_t priority);

  // --- Neighbour tables (grouprelations.cpp): the enemy and the friendly
  // groups within a distance of this one, each entry with its outline
  // distance (GetDistanceToGroup) and the two relative quarters (this
  // group's of it, its of this group, both with this group's RQFOV). A
  // table is computed at most once per project time: a second computation
  // in the same frame keeps the first, whatever its range. The role's
  // neighbour lists are these tables.
  void CalcEnemyGroupData(float maxDist);
  void CalcFriendGroupData(float maxDist);
  const TXGroupTable& EnemyGroupData() const { return enemies_; }
  const TXGroupTable& FriendGroupData() const { return friends_; }
  // The tables' queries by the names scripts know them by.
  int32_t GetCountOfEnemyGroup() const { return enemies_.Count(); }
  int32_t GetCountOfFriendGroup() const { return friends_.Count(); }
  TXGroup* GetEnemyGroupData(int32_t index) const { return enemies_.Group(index); }
  TXGroup* GetFriendGroupData(int32_t index) const { return friends_.Group(index); }
  float GetEnemyGroupDataDist(int32_t index) const { return enemies_.Dist(index); }
  float GetFriendGroupDataDist(int32_t index) const { return friends_.Dist(index); }
  int32_t GetEnemyGroupDataMyRQ(int32_t index) const { return enemies_.MyRQ(index); }
  int32_t GetEnemyGroupDataHisRQ(int32_t index) const { return enemies_.HisRQ(index); }
  int32_t GetFriendGroupDataMyRQ(int32_t index) const { return friends_.MyRQ(index); }
  int32_t GetFriendGroupDataHisRQ(int32_t index) const { return friends_.HisRQ(index); }
  float GetMinDistToEnemyGroup() const { return enemies_.MinDist(); }
  float GetMinDistToFriendGroup() const { return friends_.MinDist(); }
  TXGroup* GetMinDistGroupToEnemy() const { return enemies_.MinDistGroup(); }
  TXGroup* GetMinDistGroupToFriend() const { return friends_.MinDistGroup(); }
  int32_t GetEnemyCountInQuarter(float dist, int32_t rq) const { return enemies_.CountInQuarter(dist, rq); }
  int32_t GetFriendCountInQuarter(float dist, int32_t rq) const { return friends_.CountInQuarter(dist, rq); }
  int32_t GetNearestEnemyIndexInQuarter(float dist, int32_t rq) const {
    return enemies_.NearestIndexInQuarter(dist, rq);
  }
  int32_t GetNearestFriendIndexInQuarter(float dist, int32_t rq) const {
    return friends_.NearestIndexInQuarter(dist, rq);
  }
  int32_t GetNearestEnemyIndexInDist(float dist) const { return enemies_.NearestIndex(dist); }
  int32_t GetNearestFriendIndexInDist(float dist) const { return friends_.NearestIndex(dist); }
  bool GetExistEnemyInDist(float dist) const { return enemies_.ExistInDist(dist); }
  bool GetExistFriendInDist(float dist) const { return friends_.ExistInDist(dist); }
  bool GetExistEnemyInQuarter(float dist, int32_t rq) const { return enemies_.ExistInQuarter(dist, rq); }
  bool GetExistFriendInQuarter(float dist, int32_t rq) const { return friends_.ExistInQuarter(dist, rq); }
  double EnemyDataStamp = -1, FriendDataStamp = -1;  // project time of the last computation
  // Among the enemy entries within dist, the nearest one in front of which
  // this group stands (IsInFrontOf), or that stands in front of this group;
  // -1 when none.
  int32_t GetNearestEnemyIndexInFront(float dist);
  int32_t GetNearestEnemyIndexInMyFront(float dist);
  void UpdateFriendNeighbours(float maxDistance) override { CalcFriendGroupData(maxDistance); }
  int32_t GetFriendNeighbourCount() const override { return friends_.Count(); }
  TXGroup* GetFriendNeighbour(int32_t index) const override { return friends_.Group(index); }
  float GetFriendNeighbourDistance(int32_t index) const override { return friends_.Dist(index); }
  void UpdateEnemyNeighbours(float maxDistance) override { CalcEnemyGroupData(maxDistance); }
  int32_t GetEnemyNeighbourCount() const override { return enemies_.Count(); }
  TXGroup* GetEnemyNeighbour(int32_t index) const override { return enemies_.Group(index); }

  // --- Relations to other groups and points (grouprelations.cpp), in the
  // ground plane. Queries naming both centres refresh both first. A group
  // that is not a formation group counts as none.
  // The formation box (the outline with a margin of a slot's depth), the
  // current outline and the outline around the formation target, each as
  // top left, top right, bottom right, bottom left.
  TQuadCorners GetBoxCorners() const;
  TQuadCorners GetCurrentCorners() const;
  TQuadCorners GetTargetCorners() const;
  float GetFastDistanceToGroup(TXGroup* other);
  // 0 when one outline's top left corner lies inside the other, else the
  // least distance between their sides.
  float GetDistanceToGroup(TXGroup* other);
  float GetTargetDistanceToGroup(TXGroup* other) const;
  // The radius of the rings a circular formation needs for its members.
  float GetCircleRadius() const;
  // Compass angles in degrees (0 .. 360, 0 along -z) of FormationDirection,
  // its opposite, the central direction and the way to other; 0 for a
  // direction of no length.
  float GetAngleViaDirection() const;
  float GetInvertAngleViaDirection() const;
  float GetAngleViaCentralDirection() const;
  float GetAngleToGroup(TXGroup* other);
  // 2 in front, 0 behind, 3 on the -90 degree side, 1 on the +90 degree
  // side (fov at most 90); a point on the centre is in front.
  int32_t GetRelativeQuarterOfPoint(float x, float z, float fov) const;
  // 1 when other's centre lies in the cone (half angle fov) looking out of
  // the -90 degree flank, 3 out of the +90 degree flank, else 2 in front
  // and 0 behind; 2 for none. No centre refresh.
  int32_t GetRelativeQuarter(TXGroup* other, float fov) const;
  // Where to stand maxDist from other, on this group's side of it: at
  // once, or as far as the way from other is free; where to evade to from
  // other; how far the way from the centre along dir is free. Directions
  // of no length leave pos at the start centre.
  void GetComeToGroupPointNoTest(TXGroup* other, float maxDist, TVec3f& pos);
  void GetComeToGroupPoint(TXGroup* other, float maxDist, TVec3f& pos);
  void GetEvadePoint(TXGroup* other, float maxDist, TVec3f& pos);
  void ProbeFromCentre(const TVec3f& dir, float speed, float time, TVec3f& pos);
  // Away from the enemy entries within enemyRadius (groups with TagControl
  // 8 push nothing), or straight back without any; where the line is not
  // free, the farthest of three probes (ahead, 45 degrees either side).
  void GetRetreatVector(float enemyRadius, float retreatDistance, TVec3f& pos);
  bool IsInFrontOf(TXGroup* other);
  // The first group of the table nearer to other than this group that has
  // other in front of it (RQFOV); crossing the line between the centres
  // with its box; or seen in the cone towards other while nearer.
  TXGroup* FindFriendGroupBetween(TXGroup* other);
  TXGroup* FindEnemyGroupBetween(TXGroup* other);
  TXGroup* FindFriendGroupBetweenOnLine(TXGroup* other);
  TXGroup* FindEnemyGroupBetweenOnLine(TXGroup* other);
  TXGroup* FindGroupOnSegment(const TVec3f& start, const TVec3f& end) const;
  TXGroup* FindFriendGroupBetweenInFOV(TXGroup* other, float fov);
  TXGroup* FindEnemyGroupBetweenInFOV(TXGroup* other, float fov);
  // Whether this group planned at posA facing dirA and other at posB
  // facing dirB would overlap: circles for circular formations, else
  // rectangles of the grids, both shrunk by IntersectionKoef.
  bool WouldOverlap(const TVec3f& posA, const TVec3f& posB, const TVec3f& dirA, const TVec3f& dirB, TXGroup* other);

  // --- Routes over the world's waypoint graph (grouproutes.cpp)
  // The grid leg from the node nearest from, the node path to the node
  // nearest to, and the grid leg on to to, both legs smoothed, into the
  // list's TrackPoints; the nodes' path positions are drawn again from the
  // player's seeded generator first. False (no points) when no node path
  // joins them.
  bool PlanGroupPath(TXTrackNodeList& nodes, const TVec3f& from, const TVec3f& to);
  // Drops every point that the group's probe (step 0.001) passes straight
  // over from the point before it to the point after it.
  void SmoothPath(std::vector<TVec3f>& points);

  // --- Placement orders (groupplacement.cpp): the formation laid out at
  // FormationPosition facing FormationDirection. At design time members are
  // put in place at once, otherwise each member's slot becomes the last
  // point of its track. Each asks its record gate first and does nothing
  // when refused.
  // Rings (Circular, when every line from the centre to the outer ring is
  // free), the wall cells (StretchWallMode) or the grid's rectangle.
  void Apply();
  // Always by track: rings, else rows squeezed between the obstacles ahead,
  // behind and beside (PosCorrected when the rows had to move or shrink).
  void ApplyExt();
  // Every member turned to dir (at once at design time, else by target
  // rotating), ObjectsDirection := dir. A direction of no ground length
  // turns nobody and changes nothing.
  void SetObjectsDirection(const TVec3f& dir);
  // FormationDirection toward the other group's centre, then ApplyExt;
  // nothing for nullptr or centres that stand on one spot.
  void TurnToGroup(TXGroup* other);
  // The move order to target along the active track-node list of the
  // world (straight when the line is free), the route handed to the order
  // and its record gate. Nothing for a target that is not a finite point.
  void SetPositionTrackNodes(const TVec3f& target);
  // --- The move order (groupmove.cpp): the group to target along a route
  // (the one handed in RoutePoints, a straight line when it is free, else
  // the A* path of the group's interface), the target first limited to the
  // map and moved out of obstacles. At design time the group is placed at
  // once; a start on the target arranges it there. Nothing for a target
  // that is not a finite point.
  void SetPosition(const TVec3f& target);
  // The last move order's route and stations (empty before the first
  // order that found a route).
  const TXMoveOrder& LastMoveOrder() const { return moveOrder_; }
  // The ring formation's order of the members the last order used (not
  // owned).
  std::vector<TXGameObject*> WorkList;
  // The route the move order is handed (SetPositionTrackNodes, a replayed
  // order); nullptr: the order finds its own. Not owned.
  const std::vector<TVec3f>* RoutePoints = nullptr;

  // --- State machine
  void SetStateMachine(const TXStateMachine* machine) override;
  TXStateMachine* GetStateMachine() const override { return machine_.get(); }
  void RunCurrentState() override;
  // Selected, then run inside the scenario's record scope; an unknown name
  // leaves no state selected. A run the record manager withholds leaves
  // the state that was selected before.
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
  // The proposal back to its defaults: no place, no angle, facing +Z and
  // the default column count (GridCols for a static or wedge grid, else
  // the smaller of MinCols and the members, which count twice in a chess
  // grid; at least 1).
  void ResetStretch();
  // Whether the stretch may give the group one more column: not a wedge,
  // below MaxCols and below the members (twice them in a chess grid).
  bool CanWidenStretch() const;
  // (StretchCols + extraCols) x MinX; the stretch rows x MinY.
  float GetStretchWidth(int32_t extraCols = 0) const { return float(StretchCols + extraCols) * minX_; }
  float GetStretchDepth() const { return float(GetStretchRows()) * minY_; }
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
  void MemberReachedAlignPoint(TXGameObject* member, int32_t index) override;
  // Leaving members and cleared tracks uncount.
  void CheckCollectingOnLeave(TXGameObject* member);
  void CollectingPointReached();
  void CancelCollecting();

  // --- Gates and the project
  // The record manager's gate for a rebuild of the formation grid.
  bool AllowGridRebuild();
  // The record manager group actions ask; nullptr: every action runs now.
  IXRecordManager* RecordManager() const;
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
  void RunSelected(int32_t index);
  void CancelDelayedState();
  // The placement orders' parts (groupplacement.cpp).
  // (rand - 0.5) x 2 x OffsetX and x OffsetY from the player's generator;
  // no draw and 0 without RandomOffset.
  TVec3f RandomOffsetXZ();
  float NextRandom();
  // The rings' count for n places beside the centre (0 when the spacing
  // gives no ring or a ring adds no place).
  int32_t RingsFor(int32_t n) const;
  // The outer ring's lines from the centre are free (CircularBuilded).
  bool RingLinesFree();
  void LayRings(bool atOnce);
  void LayWallCells();
  void LayRectangle();
  void LayCorridor();
  // The move order's parts (groupmove.cpp, groupmovepoints.cpp).
  void ResetMemberTracks();
  void FreeStart(TXWorld& world, TXPath& path, TVec3f& start);
  bool FindRoute(const TVec3f& start, const TVec3f& target, std::vector<TVec3f>& route);
  void ThinRoute(TXMoveOrder& order);
  void BuildStations(TXMoveOrder& order);
  void GrowStation(TXMoveOrder& order, int32_t i, TVec3f ca, TVec3f cb);
  void NarrowStations(TXMoveOrder& order);
  void WidenStations(TXMoveOrder& order);
  void ThinStations(TXMoveOrder& order);
  float LaneT(int32_t col) const;
  TVec3f LanePoint(const TVec3f& p, const TVec3f& q, int32_t col) const;
  bool CollectingBlock(const TXMoveOrder& order, int32_t k, int32_t block);
  void LayMemberPoints(TXMoveOrder& order);
  void LayEndOnWalls();
  bool LayEndOnRings();
  void LayEndInRows(const TXMoveOrder& order);
  void TrimTracks(const TXMoveOrder& order);
  void RayCastCorrection();
  TXGameObject* PickObjectOnSegment(const TVec3f& from, const TVec3f& to) const;
  float TerrainHeight(const TVec3f& p) const;
  TXMoveOrder moveOrder_;
  // The grid path's corner points from..to; the straight leg without one.
  std::vector<TVec3f> GridLeg(const TVec3f& from, const TVec3f& to);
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
  TXCheckedList<TXGameObject> nearest_;  // not owned
  std::vector<TVec4f> trackPositions_;
  std::vector<std::unique_ptr<TXStateMachineStack>> actions_;
  TXGroupTable friends_, enemies_;
  // The table's computation over the candidates of the given players.
  void CalcGroupData(TXGroupTable& table, double& stamp, float maxDist, bool enemies);
  TXGroup* BetweenByQuarter(const TXGroupTable& table, TXGroup* other);
  TXGroup* BetweenOnLine(const TXGroupTable& table, const TVec3f& start, const TVec3f& end, const TXGroup* other) const;
  TXGroup* BetweenInFOV(const TXGroupTable& table, TXGroup* other, float fov);
  int32_t NearestInFront(float dist, bool mine);
  float minX_ = 0.5f, minY_ = 0.5f, offsetX_ = 0.1f, offsetY_ = 0.1f;
  bool randomOffset_ = true;
  int32_t collectingIndex_ = 0, alignIndex_ = 0;
  TXGameObject* flagman_ = nullptr;  // not owned
  bool visible_ = true;
};

// ---------------------------------------------------------------------------
// Area gathering

// out := the game objects of every sector of space that the ground
// rectangle (x1, z1)..(x2, z2) overlaps, each once: whole sectors, so an
// object just outside the rectangle but in one of them counts. Sectors and
// their objects are walked from the last to the first, as the partition's
// own queries walk them.
void GetGameObjectsInSectors(const TXSpacePartition& space, float x1, float z1, float x2, float z2,
                             std::vector<TXGameObject*>& out);

// ---------------------------------------------------------------------------
// Registration

// Makes TXFormationGroup the class of every player's new groups.
void RegisterFormationGroups();

}  // namespace engine
