// The working track point: carries its game object along its points, turns
// it toward the current target, raises the point events the object's
// states listen to, turns the standing object toward a target (target
// rotating) and flies it along a ballistic arc (arrow flight).
//
// Steps are given per interval in milliseconds and scaled by the game
// clock's interval factor; distances that decide movement are measured in
// the ground plane. Besides the plain step along the points, a preset
// moves the object by speed levels with their own animations, and a group
// member may follow its flagman instead (trackpreset.cpp).
//
// Sections: IXTrackGroup, IXWallCell | TXMovingTrackPoint
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "objects/world/gamelinks.h"

namespace engine {

class TXGameObject;
class TXTrackPointMoveInfo;
class TXTrackPointPreset;

// ---------------------------------------------------------------------------
// IXTrackGroup, IXWallCell

// What a member's track point tells its group (the owner's Group).
class IXTrackGroup {
 public:
  virtual ~IXTrackGroup() = default;
  // Before the member's new mode is stored.
  virtual void MovementModeChanged(TXGameObject* member, TXMovementMode mode) = 0;
  virtual void MemberReachedCollectingPoint(TXGameObject* member, int32_t tag) = 0;
  // The record manager keeps the member's track position (the group
  // forwards it).
  virtual void RecordTrackPosition(TXGameObject* member) { (void)member; }
  // What the preset and follow steps read and tell of the group.
  virtual TXGameObject* TrackFlagman() const { return nullptr; }
  virtual bool TrackAlignToFlagman() const { return false; }
  virtual int32_t TrackAlignIndex() const { return 0; }
  virtual int32_t TrackCollectingIndex() const { return 0; }
  virtual float TrackRowSpacing() const { return 0; }  // the formation's MinY
  virtual void MemberReachedAlignPoint(TXGameObject* member, int32_t tag) { (void)member, (void)tag; }
  // The member's align distance: the group keeps the members farthest
  // and nearest to the align point.
  virtual void NoteAlignDistance(TXGameObject* member) { (void)member; }
};

// A castle-wall cell a member stands on or walks to.
class IXWallCell {
 public:
  virtual ~IXWallCell() = default;
  virtual TVec3f GetPosition() const = 0;
  virtual TXGameObject* GetOccupant() const = 0;
  virtual void SetOccupant(TXGameObject* object) = 0;
  // The cell's extent along the wall and across it, as vectors of the
  // cell's length and width.
  virtual void GetCellAxes(TVec3f& along, TVec3f& across) const {
    along = {0.25f, 0, 0};
    across = {0, 0, 0.25f};
  }
};

// ---------------------------------------------------------------------------
// TXMovingTrackPoint

class TXMovingTrackPoint : public TXTrackPoint {
 public:
  ENGINE_CLASS(TXMovingTrackPoint)
  // Option bits.
  static constexpr uint8_t UseAnimationCyclesBit = 1, ReservedBit = 2, NoArrowRaycastBit = 4;
  static constexpr float Gravity = 9.8f;

  explicit TXMovingTrackPoint(TObject* owner = nullptr);
  // Leaves the active wall cell; a moving member tells its group it stopped.
  ~TXMovingTrackPoint() override;

  TXTrackPoint* CreateLike(TObject* owner) const override { return new TXMovingTrackPoint(owner); }
  void Assign(const TXTrackPoint* source) override;

  // --- Fields (the base keeps the steps, points, CurrentPointIndex,
  // Target and PathValue as SkipIndex)
  TVec3f ExtPoint{0, 0, 0};
  bool ExtPointEnabled = false;
  TXMovementMode MovementMode = TXMovementMode::mmNone;
  float LeftoverTime = 0;  // seconds carried to the next frame; may be negative
  uint8_t Options = ReservedBit;
  std::string AnimationNameMove, AnimationNameStand;
  std::string OnStatePointChanged, OnStateStartPointReached, OnStateDistanceToPoint, OnStateExtPointReached;
  float DistanceToPoint = 0;
  uint8_t ReservedFlag = 0;
  // Target rotating.
  TXTargetRotatingMode TargetRotatingMode = TXTargetRotatingMode::trmNone;
  // The object trmToTargetObject turns toward: held by its script handle,
  // so a freed one reads nullptr. Not stored.
  TXGameObject* GetRotatingTargetObject() const;
  void SetRotatingTargetObject(TXGameObject* object);
  TVec3f RotatingTargetDirection{0, 0, 0}, RotatingTargetCoordinates{0, 0, 0};
  std::string OnStateDirectionReached;
  float RotatingStartAngle = 0;
  int32_t RotatingCycles = 0;
  // Arrow flight.
  bool Fly = false;
  TVec3f ArrowStart{0, 0, 0}, ArrowTarget{0, 0, 0}, ArrowDirection{1, 0, 0};
  float ArrowAngle = 0, ArrowSpeed = 0, ArrowSpeedFactor = 0, ArrowReserved = 0, ArrowTime = 0,
        ArrowTargetEpsilonDistance = 0;
  bool AutoChangeDirection = true;
  std::string OnStateArrowTargetReached;
  // Preset movement and flagman following (stepped by the preset code).
  TXTrackPointPreset* CurrentPreset = nullptr;  // the library's; not owned
  TXTrackPointPreset* NewPreset = nullptr;
  int32_t LastMoveInfoIndex = -1, CurrentMoveInfoIndex = -1;
  float PresetSpeed = 0, MoveDistanceToEnd = 0, MoveDistanceToAlign = 0;
  uint8_t PresetPhase = 0, PresetPhaseState = 0, PlannedPhase = 0;
  bool ProgressedByParent = false;
  bool CorrectInterval = true;
  float PresetTargetSpeed = 0, PresetWantedSpeed = 0;
  bool AlignmentToFlagman = false, AligningToFlagman = false;
  std::string OnStatePresetSwitchReached, PresetFBAnimation;
  int32_t FlagmanIndex = -1;  // the follow point of the group's flagman; -1 none
  // Following the flagman (not stored).
  bool FollowAutoMovement = false;
  float FollowMinMoveStep = 0, FollowMaxMoveStep = 1, FollowMinTurnStep = 0, FollowMaxTurnStep = 10;
  float FollowMoveMaxRange = 1;  // the distance at which the follow step is 1
  std::string FollowAnimMove, FollowAnimStand, OnStateFollowTargetMoveAway;
  bool FollowTargetMovedAway = false;
  // Wall cells (not owned).
  IXWallCell* ActiveWallCell = nullptr;
  IXWallCell* WantWallCell = nullptr;
  // The wall cell the stretch line proposes; the group's stretch apply
  // makes it WantWallCell. Not stored.
  IXWallCell* ProposedWallCell = nullptr;

  int32_t& PathValue() { return SkipIndex; }

  // --- Events with cached state indexes
  const std::string& OnStateEndPointReached() const { return onEndPoint_; }
  const std::string& OnStateCollectingPointReached() const { return onCollecting_; }
  void SetOnStateEndPointReached(const std::string& name);
  void SetOnStateCollectingPointReached(const std::string& name);

  // --- Points
  int32_t GetStartPointIndex() const { return 0; }
  int32_t GetEndPointIndex() const { return GetPointCount() - 1; }
  // The first point with a positive tag equal to tag; -1 when none.
  int32_t FindPointByTag(int32_t tag) const;

  // --- Index and target
  // Clamped to the points (an empty list: -1 above, 0 below); raises
  // OnStatePointChanged, and OnStateStartPointReached at 0; then
  // UpdateTargetPosition. Nothing when unchanged.
  void SetCurrentPointIndex(int32_t index) override;
  // Index clamped, then the next index in the mode; the events only when
  // that differs from the index before.
  void AdvanceFromPointIndex(int32_t index);
  int32_t GetNextPointIndex() const;
  void UpdateTargetPosition() override;
  void SetTargetAndPoint(const TVec3f& p);
  void SetExtPoint(const TVec3f& p);
  void SetExtPointEnabled(bool value);

  // --- Mode
  void SetMovementMode(TXMovementMode mode) override;
  // What the animation cycles' preset steps ask: a preset now, or at the
  // next animation end.
  void ApplyPreset(TXTrackPointPreset* preset) override { SetCurrentPreset(preset); }
  void SetPreset(TXTrackPointPreset* preset) override { SetNewPreset(preset); }
  // mmNone once the index passed the points (without an extra point or a
  // flagman to follow).
  TXMovementMode GetMovementMode() const;

  // --- Queries
  bool IsEndPointReached() const;
  bool IsGreenPointReached() const;
  bool IsStartPointReached() const;
  TVec3f GetSegmentDirection(int32_t index) const;
  TVec3f GetCurrentSegmentDirection() const;
  // (MoveStep / MoveStepInterval) / (TurnStep in radians / TurnStepInterval).
  float TurningRadius() const;
  bool IsMoving() const override { return GetMovementMode() != TXMovementMode::mmNone; }
  bool IsFlying() const override { return Fly; }

  // --- Presets (trackpreset.cpp)
  // The level CurrentMoveInfoIndex names; nullptr when none.
  TXTrackPointMoveInfo* CurrentMoveInfo() const;
  // Carries the level over by index to another preset, clamps MoveStep to
  // the preset's bounds, picks a level when none is set and installs the
  // animation-end handler while moving (clears it otherwise).
  void SetCurrentPreset(TXTrackPointPreset* preset);
  // While a preset runs a phase, the switch waits for the next animation
  // end; else it happens at once.
  void SetNewPreset(TXTrackPointPreset* preset);
  // The target speed and, when asked for, the highest level not above it.
  void SelectMoveInfo(float speed);
  // MoveStep and the speed to return to after slowing or aligning.
  void SetMoveStep(float step);
  void SetMoveStepClamped(float step);
  void StartPresetMovement();
  void RestartPresetAnimation();
  // The animation-end handler: a deferred preset switch, a queued frame
  // animation, else the next preset animation.
  void OnPresetAnimationEnd(bool& handled);
  // MoveDistanceToEnd and MoveDistanceToAlign along the rest of the track.
  void ComputeMoveDistances();
  // The owner's quarter of Target with a 90-degree field (0 behind,
  // 1 and 3 the sides, 2 ahead).
  int32_t GetMoveRelativeQuarter() const;
  // The preset step (a preset with levels, not following).
  void ProgressPreset(double dt);

  // --- Following the flagman (trackpreset.cpp); points in the owner's frame
  void AddFollowPoint(const TVec3f& p);
  void ClearFollowPoints();
  int32_t FollowPointCount() const { return followPoints_ ? int32_t(followPoints_->size()) : 0; }
  // In world space; the owner's position when index is out of range.
  TVec3f GetFollowPointAbsolute(int32_t index) const;
  void ProgressFollow(double dt);

  // --- Per frame (dt in seconds)
  void Progress(double dt) override;
  void ProgressRotating(double dt) override;
  void ProgressArrow(double dt) override;
  // The plain step along the points.
  void ProgressTrack(double dt);

  // --- Target rotating
  void SetTargetRotatingMode(TXTargetRotatingMode mode);
  bool IsObservationRotatingEnd() const;
  float GetRotatingCosine(TXTargetRotatingMode mode) const;
  bool IsRotatingNegative(TXTargetRotatingMode mode) const;

  // --- Others
  void ShiftTargetFromWall(const TVec3f& oldPos, const TVec3f& newPos, const TVec3f& correctedPos,
                           const TVec3f& wallNormal);
  void SetWantWallCell(IXWallCell* cell);
  void PlayAnimationName(const std::string& name);
  void SetSteps(float moveStep, float turnStep) override;

  // The record (56 fields). Reading raises EReadError for a short stream
  // or a count the bytes left cannot hold, before anything changes; an
  // unknown preset name reads as none.
  void WriteToStream(TStream& stream) const override;
  void ReadFromStream(TStream& stream) override;

  // The primitives of the steps.
  // Turns the owner by degrees about its vertical axis.
  void TurnBy(float degrees);
  // Moves toward Target by the step of time t, or onto it with the time
  // left in t; the position is set without notification.
  void MoveForward(double& t);
  // Turns toward Target (or along direction) by at most the turn of time t;
  // true while not facing yet. Time is not consumed.
  bool TurnTowardsTarget(double t, float sign);
  bool TurnTowardsDirection(TVec3f direction, double t, float sign);

 private:
  // True while the track steps its object (Progress): the changes of its
  // track state it makes there are the step's own, which every copy of a
  // game makes alike, and are not recorded.
  bool stepping_ = false;
  TXGameObject* OwnerObject() const;
  IXTrackGroup* Group() const;
  float IntervalFactor() const;
  TVec3f OwnerPosition() const;
  TVec3f Facing() const;  // the transformed virtual direction
  void RunState(const std::string& name) const;
  void RunCachedState(const std::string& name, int32_t& cache) const;
  TVec3f RotatingDirection(TXTargetRotatingMode mode) const;
  void NotifyPositionChanged() const;
  // Another object's inertia pushed the owner since its mover last moved it.
  static bool IsPushed(const TXGameObject* owner);
  // After a step that moved the owner (or found it pushed): the push is
  // taken and the owner told of its new position.
  void TakeMove(TXGameObject* owner) const;
  void NotifyDirectionChanged() const;

  // The preset steps and choices (trackpreset.cpp).
  void PresetMoveStep(double& t);
  void PresetStrafeStep(double& t);
  void PresetTurnInPlaceStep(double& t);
  void ChoosePresetPhase();
  void ChoosePresetAnimation(bool& handled);
  void PresetPointReached();
  void PlayPresetAnimation(int32_t index);
  void ResetPresetState();
  void SetAnimationSpeedFactor(float factor) const;
  // Installs (or takes off) OnPresetAnimationEnd as the owner's
  // animation-end handler.
  void SetPresetHandler(bool on);
  // The turn toward Target and the move of the plain step, for time t (the
  // time left after reaching Target stays in t).
  void TurnAndMove(double& t);
  IXTrackGroup* FollowedGroup() const;  // the group while following, else nullptr

  std::string onEndPoint_, onCollecting_;
  int32_t rotatingTarget_ = 0;                                 // script handle of the rotating target object; 0 none
  std::unique_ptr<std::vector<TVec3f>> followPoints_;          // made by the first AddFollowPoint
  const TXTrackPointPreset* lastPlayedPreset_ = nullptr;       // the preset of LastMoveInfoIndex
  bool presetHandler_ = false;                                 // OnPresetAnimationEnd is installed
  mutable int32_t endPointIndex_ = -1, collectingIndex_ = -1;  // state index caches
};

// Installs TXMovingTrackPoint as the class of the shared default track
// point and so of every object's own one.
void RegisterMovingTrackPoint();

}  // namespace engine
