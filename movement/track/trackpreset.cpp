// Preset movement and following the flagman.
//
// With a preset the object accelerates and brakes over the rest of its
// track by speed levels, each with its own animations; it turns on the spot
// when the target lies too far to the side and strafes over the last short
// way. A phase moves the object only while its main animation plays: the
// next animation (and with it the next phase) is chosen whenever one ends.
// Group members with a preset adapt their speed to arrive in line with the
// flagman; without one, a member may follow the flagman to a point fixed
// beside it, its step and turn growing with its distance from that point.
//
// Accelerations of 0 change the speed at once (no ramp, no braking way), a
// target speed of 0 has no cruise part: no speed, time or position becomes
// a value that is not a number.
//
// Sections: helpers | presets | animation choice | arrival | the preset
// step | following
#include <algorithm>
#include <cmath>

#include "base/maths/vectorgeometry.h"
#include "content/animations/animation.h"
#include "content/animations/trackpointpresets.h"
#include "movement/track/collisioninertia.h"
#include "movement/track/trackmath_internal.h"
#include "movement/track/trackpoint.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"

namespace engine {

using namespace trackmath;

// ---------------------------------------------------------------------------
// Helpers

namespace {

using enum TXMovementMode;

// Degrees to radians as the phase choices compare them.
constexpr float kDegree = 0.0174533f;

// Gives null both for a null object and for an object whose track point is of another kind, so
// callers test the result once.
TXMovingTrackPoint* MovingTrackOf(const TXGameObject* object) {
  return object ? dynamic_cast<TXMovingTrackPoint*>(object->TrackPoint()) : nullptr;
}

// x / a; 0 for an acceleration of 0 or less (the change takes no time and
// no way).
double Over(double x, double a) { return a > 0 ? x / a : 0.0; }

// The frames of the owner's running animation and the actor's intervals.
struct TRunningAnimation {
  // The zeros stay in place when RunningAnimation returns false, so the fields mean something only
  // after it has returned true.
  int32_t start = 0, end = 0, current = 0;
  double interval = 0, orignInterval = 0;  // ms per frame
};
// Fails when the owner, its proxy or the actor behind the proxy is absent. The step functions then
// still move the object but leave the animation speed alone.
bool RunningAnimation(const TXGameObject* owner, TRunningAnimation& out) {
  const TXLODProxyActor* proxy = owner ? owner->ProxyActor() : nullptr;
  const TXLODActor* actor = proxy ? proxy->LODActor() : nullptr;
  if (!actor) return false;
  out.start = proxy->StartFrame();
  out.end = proxy->EndFrame();
  out.current = proxy->CurrentFrame();
  out.interval = actor->Interval;
  out.orignInterval = actor->OrignInterval;
  return true;
}

}  // namespace

// Null means that no level is selected: there is no preset, or the index of -1 has no entry.
// Callers test for it before they read a level.
TXTrackPointMoveInfo* TXMovingTrackPoint::CurrentMoveInfo() const {
  return CurrentPreset ? CurrentPreset->GetMoveInfo(CurrentMoveInfoIndex) : nullptr;
}

// A group comes back only when FlagmanIndex is set. The preset setters and StartPresetMovement
// return early on it, so a member that follows its flagman does not take up presets.
IXTrackGroup* TXMovingTrackPoint::FollowedGroup() const { return FlagmanIndex >= 0 ? Group() : nullptr; }

// Factors come from divisions by times and speeds, so a result that is not finite is replaced by 1
// before it reaches the proxy.
void TXMovingTrackPoint::SetAnimationSpeedFactor(float factor) const {
  TXGameObject* owner = OwnerObject();
  if (owner && owner->ProxyActor()) owner->ProxyActor()->SpeedFactor = std::isfinite(factor) ? factor : 1.0f;
}

// Clears what is running and what was played last, but keeps CurrentPreset, the target speed and
// the wanted speed. Without lastPlayedPreset_ the next choice cannot take an old level index for
// the level it comes from.
void TXMovingTrackPoint::ResetPresetState() {
  PresetSpeed = 0;
  LastMoveInfoIndex = CurrentMoveInfoIndex = -1;
  lastPlayedPreset_ = nullptr;
  PresetPhase = PresetPhaseState = PlannedPhase = 0;
  AligningToFlagman = false;
}

// The flag avoids setting the callback twice. The lambda holds this, so it has to be taken off
// before the track point goes away while its owner lives on.
void TXMovingTrackPoint::SetPresetHandler(bool on) {
  TXGameObject* owner = OwnerObject();
  if (!owner || on == presetHandler_) return;
  presetHandler_ = on;
  if (on)
    owner->AnimationController().SetOnAnimationEnd([this](TObject*, bool& handled) { OnPresetAnimationEnd(handled); });
  else
    owner->AnimationController().SetOnAnimationEnd({});
}

// ---------------------------------------------------------------------------
// Presets

void TXMovingTrackPoint::SetCurrentPreset(TXTrackPointPreset* preset) {
  // The pending preset is dropped before the group test, so it is gone even when the call changes
  // nothing else.
  NewPreset = nullptr;
  if (FollowedGroup()) return;
  // Level 1 stays level 1 in a preset with two levels, while level 3 does not exist there and
  // becomes level 0. Without a valid level the index is -1 and is chosen anew below.
  if (preset != CurrentPreset) {
    // The level carries over by its place in the list.
    if (!CurrentPreset || !preset || CurrentMoveInfoIndex < 0)
      CurrentMoveInfoIndex = -1;
    else if (CurrentMoveInfoIndex >= preset->MoveInfoCount())
      CurrentMoveInfoIndex = preset->HasMoveInfos() ? 0 : -1;
  }
  CurrentPreset = preset;
  if (preset) {
    // The speed is brought into the new preset's range here, but PresetWantedSpeed keeps the value
    // asked for.
    MoveStep = Bounded(MoveStep, preset->MinMoveStep, preset->MaxMoveStep);
    if (!CurrentMoveInfo()) SelectMoveInfo(PresetTargetSpeed);
  }
  // The callback is wanted only while a preset is there and the object moves; otherwise this call
  // takes it off.
  SetPresetHandler(preset && GetMovementMode() != mmNone);
}

void TXMovingTrackPoint::SetNewPreset(TXTrackPointPreset* preset) {
  if (preset == CurrentPreset || FollowedGroup()) return;
  if (!preset) {
    // Passing null cancels a pending change and leaves the current preset in use.
    NewPreset = nullptr;
  } else if (CurrentPreset && GetMovementMode() != mmNone && PresetPhase != 0) {
    // A phase is running, so its animation is allowed to finish. OnPresetAnimationEnd then makes
    // the change, between two animations.
    NewPreset = preset;  // at the next animation end
  } else {
    SetCurrentPreset(preset);
  }
}

// The target speed is taken over in any case, even when the level is kept.
void TXMovingTrackPoint::SelectMoveInfo(float speed) {
  PresetTargetSpeed = speed;
  // While CorrectInterval is false the running animation has been fitted to the movement, and
  // another level would spoil that fit. Callers that need a new level set CorrectInterval to true
  // first.
  if (!CorrectInterval && CurrentMoveInfo()) return;
  if (!CurrentPreset || !CurrentPreset->HasMoveInfos()) {
    CurrentMoveInfoIndex = -1;
    return;
  }
  // The highest level not above the speed (the levels are sorted), else
  // the first.
  int32_t level = 0;
  // The last match wins, which is why the sorting matters. With levels at 1, 2 and 4, a speed of 3
  // gives index 1 and a speed of 0.5 matches none and stays at index 0.
  for (int32_t i = 0; i < CurrentPreset->MoveInfoCount(); ++i)
    if (CurrentPreset->GetMoveInfo(i)->MoveStep <= speed) level = i;
  CurrentMoveInfoIndex = level;
}

// Records the step as the wanted speed too. SetMoveStepClamped leaves that value alone, so a
// passing change for alignment or slowing down can be undone from it.
void TXMovingTrackPoint::SetMoveStep(float step) {
  MoveStep = step;
  PresetWantedSpeed = step;
}

void TXMovingTrackPoint::SetMoveStepClamped(float step) {
  if (CurrentPreset) step = Bounded(step, CurrentPreset->MinMoveStep, CurrentPreset->MaxMoveStep);
  // A step that is not finite is ignored and the previous speed stays.
  if (!std::isfinite(step)) return;
  MoveStep = step;
  // Within the range of the level the new speed counts at once. Outside it PresetTargetSpeed keeps
  // differing from MoveStep, and ChoosePresetAnimation takes that as the sign to change level. For
  // a level from 2 up to 4, a step of 3 applies now and 4.5 waits.
  if (const TXTrackPointMoveInfo* level = CurrentMoveInfo())
    if (level->MoveStep <= step && step < level->GetNextMoveStep()) PresetTargetSpeed = step;
}

void TXMovingTrackPoint::StartPresetMovement() {
  if (GetMovementMode() == mmNone || !CurrentPreset || FollowedGroup()) return;
  ComputeMoveDistances();
  // Must come before the SelectMoveInfo calls below, which otherwise keep the old level.
  CorrectInterval = true;
  const TXTrackPointMoveInfo* first = CurrentPreset->GetMoveInfo(0);
  const float start = CurrentPreset->ZeroStart && first ? first->MoveStep : MoveStep;
  // Phase 5 in state 2 is the stop animation of a movement. Any other phase than 5 counts as
  // standing here.
  if (PresetPhase != 5 || PresetPhaseState == 2) {
    // Braking or standing: the start again (from a stop, with its
    // animation).
    const bool fromStanding = PresetPhase != 5;
    AligningToFlagman = false;
    SelectMoveInfo(start);
    PresetPhase = PlannedPhase = PresetPhaseState = 0;
    // After braking nothing is restarted by hand: the stop animation runs out, and its end finds
    // phase 0 and plans afresh.
    if (fromStanding) RestartPresetAnimation();
  } else {
    // The object is already under way, so the phase stays and just the level and target speed are
    // renewed.
    SelectMoveInfo(MoveStep);
  }
}

void TXMovingTrackPoint::RestartPresetAnimation() {
  if (!CurrentPreset) return;
  // Nobody waits for the answer when the end of an animation is acted out by hand, so handled is
  // discarded.
  bool handled = false;
  OnPresetAnimationEnd(handled);
}

void TXMovingTrackPoint::OnPresetAnimationEnd(bool& handled) {
  TXGameObject* owner = OwnerObject();
  if (!owner) return;
  // The pointer is copied first because SetCurrentPreset clears NewPreset.
  if (TXTrackPointPreset* next = NewPreset) {
    // A name left from before the switch is dropped ahead of the state, so a name found below has
    // been set since then.
    PresetFBAnimation.clear();
    RunState(OnStatePresetSwitchReached);
    SetCurrentPreset(next);
  }
  // A named animation goes in between once. The phase is untouched, so the end of that animation
  // continues with the normal choice.
  if (!PresetFBAnimation.empty()) {
    owner->SwitchToAnimationByNameEx(PresetFBAnimation, false, false);
    handled = true;
    PresetFBAnimation.clear();
    return;
  }
  ChoosePresetAnimation(handled);
}

// ---------------------------------------------------------------------------
// Animation choice

void TXMovingTrackPoint::PlayPresetAnimation(int32_t index) {
  TXGameObject* owner = OwnerObject();
  // An index below 0 or the animation already playing causes no switch, so a cycle that is chosen
  // again simply goes on.
  if (owner && index >= 0 && index != owner->GetPlayingAnimationIndex())
    owner->SwitchToAnimationIndex(index, false, false);
  // Noted even without a switch: the next choice compares this level with the new one to decide
  // between a cycle and a transition.
  LastMoveInfoIndex = CurrentMoveInfoIndex;
  lastPlayedPreset_ = CurrentPreset;
}

void TXMovingTrackPoint::ChoosePresetPhase() {
  ComputeMoveDistances();
  // Arrival is dealt with before planning because it can advance the point index or end the
  // movement. The distances are then taken again for the new target.
  if (MoveDistanceToEnd <= EpsilonDistance) {
    PresetPointReached();
    if (GetMovementMode() == mmNone) return;
    ComputeMoveDistances();
  }
  const TXTrackPointPreset& preset = *CurrentPreset;
  if (preset.StrafeMoveStep > kNoLength && CurrentPointIndex == GetEndPointIndex() &&
      MoveDistanceToEnd < preset.MaxStrafeDist) {
    // Left, forward, right or backward by the quarter the target lies in.
    switch (GetMoveRelativeQuarter()) {
      // Phases 1 to 4 are left, right, forward and backward, so quarters 2 and 3 swap their
      // numbers: quarter 2 is forward, phase 3.
      case 1:
        PlannedPhase = 1;
        break;
      case 2:
        PlannedPhase = 3;
        break;
      case 3:
        PlannedPhase = 2;
        break;
      default:
        PlannedPhase = 4;
        break;
    }
  }
  // A planned strafe takes precedence over a turn on the spot. With a MaxTurnAngle of 60 the limit
  // is about 1.047 radians, so a target at a right angle (1.571) needs the turn first.
  if (PlannedPhase == 0 && preset.MaxTurnAngle > kNoLength) {
    const TVec3f w = Flat(Vec3fSub(Target, OwnerPosition())), f = FlatUnit(Facing());
    // Rounding can push a cosine just past 1, for which acos gives no number; hence the clamp.
    const float c = std::clamp(CosineOrOne(w, f), -1.0f, 1.0f);
    if (std::acos(c) > preset.MaxTurnAngle * kDegree) {
      RotatingStartAngle = c;  // the cosine, for the script's rotation set-up
      PlannedPhase = CrossY(w, f) > 0 ? 6 : 7;
    }
  }
  // Neither strafe nor turn applied, so the object moves normally.
  if (PlannedPhase == 0) PlannedPhase = 5;
}

// PresetPhase is what runs, PlannedPhase what is wanted; PresetPhaseState is 0 at a start, 1 while
// running and 2 while stopping. Equal phases go on, differing ones fall back to standing. From
// rest with the target ahead, the first round plans 5, the second plays AnimStart in state 0, and
// the end of that animation leads to state 1 with AnimCycle.
void TXMovingTrackPoint::ChoosePresetAnimation(bool& handled) {
  TXGameObject* owner = OwnerObject();
  if (!CurrentPreset || !owner) return;
  TXTrackPointPreset& preset = *CurrentPreset;
  // Every way through ends in a few rounds; the bound only guards the loop.
  for (int round = 0; round < 8; ++round) {
    TXTrackPointMoveInfo* level = CurrentMoveInfo();
    if (PresetPhase == 5) {
      if (PlannedPhase == 5) {
        // Keep moving, a level up or down when MoveStep lies outside it.
        if (PresetTargetSpeed != MoveStep) {
          if (!level) {
            SelectMoveInfo(MoveStep);
            level = CurrentMoveInfo();
          } else if (PresetSpeed >= preset.MinMoveStep) {
            // One level is changed per animation end, and the target speed stays at the level
            // being left while the transition plays. With levels 1, 2 and 4 and a MoveStep of 4,
            // an object in the first level goes to the second with target 1, then to the third
            // with target 2, and then takes 4.
            TXTrackPointMoveInfo* left = level;
            if (level->MoveStep > MoveStep) {
              level = level->PreviousMoveInfo();
              PresetTargetSpeed = level != left ? left->MoveStep : MoveStep;
            } else if (level->GetNextMoveStep() <= MoveStep) {
              level = level->NextMoveInfo();
              PresetTargetSpeed = level != left ? left->MoveStep : MoveStep;
            } else {
              PresetTargetSpeed = MoveStep;
            }
            CurrentMoveInfoIndex = level->GetIndex();
          }
        }
        handled = true;
        PresetPhaseState = 1;
        // Without a level there is no animation to choose, but the end still counts as handled.
        if (!level) return;
        TXPresetAnimation* animation = nullptr;
        const TVec3f w = Flat(Vec3fSub(Target, OwnerPosition())), f = FlatUnit(Facing());
        if (MoveDistanceToEnd < kNoLength) {
          // Clearing the plan makes the next animation end leave phase 5, once the stop animation
          // is over.
          animation = &level->AnimStop;
          PresetPhaseState = 2;
          PlannedPhase = 0;
        } else if (level->MaxTurnAngle > kNoLength &&
                   std::acos(std::clamp(CosineOrOne(w, f), -1.0f, 1.0f)) > level->MaxTurnAngle * kDegree) {
          animation = CrossY(w, f) >= 0 ? &level->AnimTRight : &level->AnimTLeft;
        }
        if (!animation) {
          // The last index is meaningful only within the preset it was played in. After a level
          // change the level that was left supplies the transition; PlayPresetAnimation then notes
          // the new level, so the following end gets its cycle.
          TXTrackPointMoveInfo* last =
              lastPlayedPreset_ == CurrentPreset ? preset.GetMoveInfo(LastMoveInfoIndex) : nullptr;
          if (!last || last == level)
            animation = &level->AnimCycle;
          else
            animation = last->MoveStep > level->MoveStep ? &last->AnimDec : &last->AnimInc;
        }
        PlayPresetAnimation(animation->GetIndex(owner));
        return;
      }
      // The plan changed: stop first.
      CorrectInterval = true;
      // State 1 limits this to a running movement: in state 2 the stop has had its turn. If the
      // stop animation is already playing it is not asked for a second time.
      if (PresetPhaseState == 1 && level && level->AnimStop.GetIndex(owner) != owner->GetPlayingAnimationIndex()) {
        handled = true;
        PresetPhaseState = 2;
        // The former plan is dropped, so that after the stop the phase is chosen from where the
        // object then stands.
        PlannedPhase = 0;
        PlayPresetAnimation(level->AnimStop.GetIndex(owner));
        return;
      }
      PresetPhaseState = PresetPhase = 0;
    } else if (PresetPhase == 6 || PresetPhase == 7) {
      // A change between the two turning directions needs no pass through standing.
      if (PlannedPhase == 6 || PlannedPhase == 7) {
        handled = true;
        PresetPhaseState = 1;
        PresetPhase = PlannedPhase;
        PlayPresetAnimation((PresetPhase == 6 ? preset.AnimIdleTurnLeft : preset.AnimIdleTurnRight).GetIndex(owner));
        return;
      }
      PresetPhaseState = PresetPhase = 0;
    } else if (PresetPhase >= 1 && PresetPhase <= 4) {
      // Set before the test, so the end counts as handled even when the strafe is over and the
      // code below finds nothing more to play.
      handled = true;
      if (PlannedPhase >= 1 && PlannedPhase <= 4) {
        if (PresetTargetSpeed != MoveStep) SelectMoveInfo(MoveStep);
        PresetPhase = PlannedPhase;
        PresetPhaseState = 1;
        TXPresetAnimation* animation = PresetPhase == 1   ? &preset.AnimLeft
                                       : PresetPhase == 2 ? &preset.AnimRight
                                       : PresetPhase == 4 ? &preset.AnimBackward
                                                          : &preset.AnimForward;
        // At the target itself the object idles instead of walking forward on the spot.
        if (PresetPhase == 3 && MoveDistanceToEnd <= EpsilonDistance) animation = &preset.AnimIdle;
        PlayPresetAnimation(animation->GetIndex(owner));
        return;
      }
      PresetPhaseState = PresetPhase = 0;
    }

    // Standing: start the planned phase, or plan one.
    CorrectInterval = true;
    if (PlannedPhase == 5) {
      handled = true;
      // In state 0 ProgressPreset uses up the time without moving the object, so it stays where it
      // is until AnimStart has ended.
      PresetPhaseState = 0;
      PresetPhase = 5;
      AligningToFlagman = false;
      const TXTrackPointMoveInfo* first = preset.GetMoveInfo(0);
      SelectMoveInfo(preset.ZeroStart && first ? first->MoveStep : MoveStep);
      if (TXTrackPointMoveInfo* start = CurrentMoveInfo()) PlayPresetAnimation(start->AnimStart.GetIndex(owner));
      return;
    }
    if (PlannedPhase != 0) {
      // Strafes and turns have no start animation: the next round enters their branch above, which
      // sets state 1 and plays the animation at once.
      PresetPhaseState = 0;
      PresetPhase = PlannedPhase;
      continue;
    }
    ChoosePresetPhase();
    // The plan stays 0 when arriving at the point has ended the movement; otherwise the next round
    // starts what was planned.
    if (PlannedPhase == 0) return;
  }
}

// ---------------------------------------------------------------------------
// Arrival

void TXMovingTrackPoint::PresetPointReached() {
  TXGameObject* owner = OwnerObject();
  if (!owner) return;
  // The extra point is a detour, so reaching it switches it off without advancing along the track.
  if (ExtPointEnabled) {
    SetExtPointEnabled(false);
    RunState(OnStateExtPointReached);
    return;
  }
  const int32_t count = GetPointCount(), end = GetEndPointIndex();
  if (MovementMode == mmDoTrackOnce && (CurrentPointIndex == end || CurrentPointIndex >= count)) {
    // The mode is switched off before the state runs, so a movement which that state starts is not
    // cancelled here.
    SetMovementMode(mmNone);
    RunCachedState(onEndPoint_, endPointIndex_);
  } else if (MovementMode == mmDoTrackListBounceForward && CurrentPointIndex == end) {
    // The direction is reversed before the next point is asked for below, so the object turns back
    // from this end.
    SetMovementMode(mmDoTrackListBounceBackward);
  } else if (MovementMode == mmDoTrackListBounceBackward && CurrentPointIndex == 0) {
    SetMovementMode(mmDoTrackListBounceForward);
  }
  // The state above may have changed the track, so the index is checked again before it is used.
  if (CurrentPointIndex < 0 || CurrentPointIndex >= GetPointCount()) return;
  // The tag belongs to the point just reached and has to be read before the index moves on.
  const int32_t tag = GetPointTag(CurrentPointIndex);
  SetCurrentPointIndex(GetNextPointIndex());
  IXTrackGroup* group = Group();
  if (tag < 1 || !group) return;
  if (tag == group->TrackAlignIndex()) group->MemberReachedAlignPoint(owner, tag);
  // A tagged point ends the speed used for alignment: the object returns to its wanted speed,
  // within the preset's range.
  SetMoveStepClamped(PresetWantedSpeed);
  ComputeMoveDistances();
  if (tag == group->TrackCollectingIndex()) {
    RunCachedState(onCollecting_, collectingIndex_);
    group->MemberReachedCollectingPoint(owner, tag);
  }
}

// Adds up the way over the current target and the following track segments. With 2 to the target
// and segments of 3 and 4, the end is 9 away. If the point between the segments carries the align
// tag, the align distance stops there at 5; if it carries the collecting tag, the distance to the
// end does too.
void TXMovingTrackPoint::ComputeMoveDistances() {
  MoveDistanceToEnd = MoveDistanceToAlign = 0;
  const TVec3f p = OwnerPosition();
  const int32_t count = GetPointCount();
  if (CurrentPointIndex >= count || count == 0) {
    // With no track point ahead just the extra point counts, and without it both distances stay 0.
    if (ExtPointEnabled) MoveDistanceToEnd = MoveDistanceToAlign = SqrtGroundDistance(p, ExtPoint);
    return;
  }
  IXTrackGroup* group = Group();
  bool aligning = true;
  for (int32_t i = std::max(CurrentPointIndex, 0); i <= count - 2; ++i) {
    const int32_t tag = GetPointTag(i);
    if (tag > 0 && group) {
      if (tag >= group->TrackAlignIndex()) aligning = false;
      if (tag == group->TrackCollectingIndex()) break;
      // The current point lies beyond the collecting point, or a tag was skipped: the segments
      // summed so far are dropped and the way to the target alone remains.
      if (tag > group->TrackCollectingIndex()) {
        MoveDistanceToEnd = 0;
        break;
      }
    }
    const float d = SqrtGroundDistance(GetPoint(i), GetPoint(i + 1));
    MoveDistanceToEnd += d;
    if (aligning) MoveDistanceToAlign += d;
  }
  float rest = SqrtGroundDistance(p, Target);
  // The way back from the extra point to the track belongs to the rest as well.
  if (ExtPointEnabled && CurrentPointIndex >= 0) rest += SqrtGroundDistance(ExtPoint, GetPoint(CurrentPointIndex));
  MoveDistanceToEnd += rest;
  MoveDistanceToAlign += rest;
}

int32_t TXMovingTrackPoint::GetMoveRelativeQuarter() const {
  TXGameObject* owner = OwnerObject();
  // Without an owner the answer is 2, which ChoosePresetPhase turns into a forward strafe.
  return owner ? owner->GetRelativeQuarterToPoint(Target, 90) : 2;
}

// ---------------------------------------------------------------------------
// The preset step

void TXMovingTrackPoint::ProgressPreset(double dt) {
  TXGameObject* owner = OwnerObject();
  if (!owner) return;
  // Starts each frame from normal speed until the animation has been fitted; the steps below may
  // replace the factor.
  if (CorrectInterval) SetAnimationSpeedFactor(1);
  double t = dt + double(LeftoverTime);
  LeftoverTime = 0;
  IXTrackGroup* group = Group();
  bool moved = false;
  if (MovementMode != mmNone) {
    // A level change waits for the end of the running cycle.
    TRunningAnimation running;
    // The step is cut to what is left of the running animation. At 40 ms per frame with 2 frames
    // to go, at most 0.08 s are moved now, because the next animation may bring another target
    // speed.
    if (PlannedPhase == 5 && PresetPhase == 5 && PresetTargetSpeed != MoveStep && RunningAnimation(owner, running)) {
      const double r = (running.end - running.current) * running.interval / 1000.0;
      if (r < t) {
        LeftoverTime = float(r - t);
        t = r;
      }
    }
    // One frame can pass several points: a step may leave time over, which the next round spends
    // toward the next target. The bound keeps very short segments from holding the frame up.
    for (int round = 0; round < 64 && MovementMode != mmNone && t > 0.00001 &&
                        (CurrentPointIndex < GetPointCount() || ExtPointEnabled);
         ++round) {
      moved = true;
      // The object moves only when the phase is running and still wanted.
      if (PresetPhaseState == 1 && PlannedPhase == PresetPhase) {
        switch (PresetPhase) {
          case 1:
          case 2:
          case 3:
          case 4:
            PresetStrafeStep(t);
            break;
          case 5:
            PresetMoveStep(t);
            break;
          case 6:
          case 7:
            PresetTurnInPlaceStep(t);
            break;
          default:
            t = 0;
            break;
        }
      } else {
        t = 0;  // a start, stop or transition animation plays
      }
      ComputeMoveDistances();
      const float d = SqrtGroundDistance(OwnerPosition(), Target);
      // A member never takes the end or the point the group collects at as
      // reached by itself: the group moves it on.
      const int32_t count = GetPointCount();
      // Without a group this value decides nothing, as both uses below test the group too.
      const bool onTheWay = CurrentPointIndex < count && CurrentPointIndex >= 0 &&
                            GetPointTag(CurrentPointIndex) != (group ? group->TrackCollectingIndex() : 0) &&
                            CurrentPointIndex != GetEndPointIndex();
      float reach = 0.00001f;
      const TXMovingCollisionInertia* inertia = MovingInertiaOf(owner);
      // A pushed object may be kept off the exact point, so coming within its intersect radius
      // counts as arriving.
      if (inertia && inertia->Pushed)
        reach = inertia->IntersectRadius + 0.00001f;
      else if (group && onTheWay)
        reach = EpsilonDistance;
      if (d < reach && (ExtPointEnabled || !group || onTheWay)) PresetPointReached();
    }
  }
  if (moved) {
    LeftoverTime = float(t);
    if (CurrentPreset) {
      TXGameObject* flagman = group ? group->TrackFlagman() : nullptr;
      if (flagman == owner) {
        // The flagman slows down toward its end.
        const TXTrackPointMoveInfo* first = CurrentPreset->GetMoveInfo(0);
        // With a SlowSpeedDist of 5 the speed of the first level applies over the last 5 of the
        // way, and the wanted speed before that.
        if (CurrentPreset->SlowSpeedDist > 0.00001f && MoveDistanceToEnd <= CurrentPreset->SlowSpeedDist && first)
          SetMoveStepClamped(first->MoveStep);
        else
          SetMoveStepClamped(PresetWantedSpeed);
      } else if (flagman) {
        if (AlignmentToFlagman || group->TrackAlignToFlagman()) {
          const TXMovingTrackPoint* lead = MovingTrackOf(flagman);
          // Within one row spacing of the align point the speed is no longer adapted and the last
          // one stays. The lower bound on the leader's distance also keeps the division below away
          // from 0.
          const float rows = group->TrackRowSpacing();
          if (!lead || lead->GetMovementMode() == mmNone) {
            // The flagman stands: catch up from afar.
            AligningToFlagman = MoveDistanceToAlign > CurrentPreset->SlowSpeedDist;
            SetMoveStepClamped(AligningToFlagman ? CurrentPreset->MaxMoveStep : PresetWantedSpeed);
          } else if (MoveDistanceToAlign > rows && lead->MoveDistanceToAlign > std::max(rows, kNoLength) &&
                     lead->PresetTargetSpeed > 0.00001f) {
            // Both reach the align point together.
            AligningToFlagman = true;
            // Equal arrival times mean speeds in the ratio of the distances: 12 away, with the
            // leader 8 away at speed 2, gives 12 * 2 / 8 = 3. The preset's range still limits the
            // result.
            SetMoveStepClamped(MoveDistanceToAlign * lead->PresetTargetSpeed / lead->MoveDistanceToAlign);
          }
        } else if (AligningToFlagman) {
          // Alignment has been switched off, so the wanted speed is restored once and the flag
          // cleared.
          SetMoveStepClamped(PresetWantedSpeed);
          AligningToFlagman = false;
        }
      }
    }
  }
  // The steps assign positions silently; the move is taken over once here, also for an object that
  // was merely pushed.
  if (moved || IsPushed(owner)) TakeMove(owner);
  if (group) group->NoteAlignDistance(owner);
}

void TXMovingTrackPoint::PresetMoveStep(double& t) {
  TXGameObject* owner = OwnerObject();
  const TXTrackPointMoveInfo* level = CurrentMoveInfo();
  if (!owner || !level) {
    t = 0;
    return;
  }
  // Speeds and accelerations count per interval, not per second. If Interval gives 20 and the
  // factor is 1, there are 50 intervals per second, and a step of 0.1 s has n = 5.
  const double perSecond = double(IntervalFactor()) * 1000.0 / Interval(MoveStepInterval);
  double v = PresetSpeed;
  const double vt = PresetTargetSpeed, a1 = level->AccelStart, a2 = level->AccelStop, d = MoveDistanceToEnd;
  double n = perSecond * t;  // intervals in t

  // The plan: speed up (or down) to vt, cruise, brake; without room for the
  // cruise, a triangle with the peak vp.
  double h = Over(vt * vt - v * v, 2 * a1), m = Over(vt * vt, 2 * a2), total;
  // From rest to speed 2 with both accelerations 0.5, h and m are 4 each. Over a distance of 10
  // that leaves 2 for the cruise, and total is 4 + 4 + 1 = 9 intervals. Over 6 there is no cruise:
  // the peak is the root of 3, about 1.73, and m shrinks to 3.
  if (h + m >= d) {
    double vp;
    if (a1 > 0 && a2 > 0)
      vp = std::sqrt(std::max(0.0, (a2 * a1 * 2 * d + v * a2 * v) / (a1 + a2)));
    else if (a2 > 0)
      vp = std::sqrt(std::max(0.0, 2 * a2 * d));  // at speed at once, then braking
    else if (a1 > 0)
      vp = std::sqrt(std::max(0.0, v * v + 2 * a1 * d));  // stops at once at the end
    else
      vp = vt;
    m = Over(vp * vp, 2 * a2);
    total = Over(vp - v, a1) + Over(vp, a2);
  } else {
    total = Over(vt - v, a1) + Over(vt, a2) + (vt > 0 ? (d - h - m) / vt : 0.0);
  }

  // The speed over the step and the way it covers.
  const double vs = v;
  double s;
  // In the triangle case with both accelerations set, this holds exactly when the braking way of
  // the present speed fills the rest. At speed 2 with a2 of 0.5, braking starts 4 before the end.
  if (m >= d) {
    if (a2 > 0) {
      v -= a2 * n;
      if (v < 0) {
        // The speed runs out within the step, so n is cut to the moment of standstill. From speed
        // 1 with a2 of 0.5, 5 intervals become 2 and the way is 2 - 1 = 1. The cleared plan then
        // ends the phase.
        n = vs / a2;
        v = 0;
        PlannedPhase = 0;
      }
      s = vs * n - a2 * n * n / 2;
    } else {
      v = 0;
      s = 0;
      PlannedPhase = 0;
    }
  } else if (v < vt) {
    if (a1 > 0) {
      v += a1 * n;
      // The ramp ends inside the step, so the step ends with it and the next round cruises. From
      // 1.5 to 2 at 0.5 this takes 1 interval and covers 1.75.
      if (v > vt) {
        n = (vt - vs) / a1;
        v = vt;
      }
      s = vs * n + a1 * n * n / 2;
    } else {
      v = vt;
      s = vt * n;
    }
  } else if (v > vt) {
    if (a1 > 0) {
      v -= a1 * n;
      if (v < vt) {
        n = (vs - vt) / a1;
        v = vt;
      }
      s = vs * n - a1 * n * n / 2;
    } else {
      v = vt;
      s = vt * n;
    }
  } else {
    s = vt * n;
  }
  PresetSpeed = float(v);
  // Converts the intervals really used back to seconds, which leaves the rest to the caller. With
  // no intervals per second the whole time counts as used, so the loop can end.
  const double used = perSecond > 0 ? n / perSecond : t;
  t -= used;

  // Turning toward the target, then the move.
  const TVec3f p = OwnerPosition();
  TVec3f w = Vec3fSub(Target, p);
  const float l = GroundLength(w);
  const TVec3f f = FlatUnit(Facing());
  if (l < kNoLength) w = f;
  // Turning gets quicker close to the target: at twice the TurnRadius it has 1.5 times the step's
  // time, far away hardly more than the time itself. Inside the radius the object no longer turns.
  if (l > level->TurnRadius) TurnTowardsTarget((level->TurnRadius / l + 1) * used, FacingSign(w, f));
  const TXMovingCollisionInertia* inertia = MovingInertiaOf(owner);
  TVec3f to;
  // The step would reach or pass the target, so the object is set onto it and keeps its own
  // height.
  if (l <= s) {
    to = {Target.x, p.y, Target.z};
  } else if ((inertia && inertia->Pushed && l < inertia->IntersectRadius + 0.00001f) || ProgressedByParent ||
             l < level->TurnRadius) {
    to = Vec3fAdd(p, Vec3fScale(w, float(s / l)));  // straight at the target
  } else {
    // Moves along the facing and not at the target, so the path curves while the object is still
    // turning.
    to = Vec3fAdd(p, Vec3fScale(Facing(), float(s)));
  }
  owner->Position().AssignAffineSilently(to);

  // The running cycle is stretched to end with the movement, or plays at
  // the speed's share of the level.
  TRunningAnimation running;
  if (!RunningAnimation(owner, running)) return;
  const int32_t frames = running.end - running.start;
  if (running.orignInterval * frames * 2 / 1000.0 <= total) CorrectInterval = true;
  if (!CorrectInterval) return;
  int32_t k = running.end - running.current;
  // In the last half of the cycle another whole cycle is counted in: at frame 20 of 30, 10 frames
  // remain and k becomes 40. The fit is thus not based on a short remnant.
  if (frames / 2 >= k) k = running.end + k - running.start;
  const double q = running.orignInterval * k / 1000.0;
  // With 40 ms per frame, those 40 frames give q = 1.6. For a total of 1.8, neither test applies
  // and the factor is 1.6 / 1.8, about 0.89. Otherwise the factor is the speed's share, such as
  // 1.5 / 2 = 0.75, within the level's limits.
  if (q > total || running.orignInterval * frames * 1.6 / 1000.0 < total) {
    const float share = level->MoveStep > 0 ? float(v / level->MoveStep) : level->IntervalMax;
    SetAnimationSpeedFactor(Bounded(share, level->IntervalMin, level->IntervalMax));
  } else {
    SetAnimationSpeedFactor(total > 0 ? float(q / total) : 1.0f);
    // Keeps the fitted factor over the next steps; fitting it again each frame would change the
    // playing speed all the time.
    CorrectInterval = false;
  }
}

void TXMovingTrackPoint::PresetStrafeStep(double& t) {
  TXGameObject* owner = OwnerObject();
  const float step = CurrentPreset ? CurrentPreset->StrafeMoveStep : 0;
  // Written as a negation so that a step that is not a number is refused as well.
  if (!owner || !(step > kNoLength)) {
    t = 0;
    return;
  }
  PresetSpeed = step;
  const double intervals = MoveDistanceToEnd / step;  // the whole strafe
  const double n = double(IntervalFactor()) * 1000.0 / Interval(MoveStepInterval) * t;
  // The step never goes beyond the remaining way, and the whole time counts as used even if the
  // target is reached early.
  const float s = std::min(float(step * n), MoveDistanceToEnd);
  t = 0;
  const TVec3f p = OwnerPosition();
  const TVec3f w = Flat(Vec3fSub(Target, p));
  const float l = GroundLength(w);
  if (l > s && l > kNoLength) {
    owner->Position().AssignAffineSilently(Vec3fAdd(p, Vec3fScale(w, s / l)));  // no turning
  } else {
    // Arrived: the cleared plan ends the strafe at the next animation end.
    PlannedPhase = 0;
    owner->Position().AssignAffineSilently({Target.x, p.y, Target.z});
  }
  TRunningAnimation running;
  if (CorrectInterval && RunningAnimation(owner, running)) {
    // Whole cycles of the strafe animation over the strafe.
    const double cycle = running.orignInterval * (running.end - running.start) / 1000.0;
    if (cycle > 0 && intervals > 0) {
      // For 10 intervals and a cycle of 2, 10 / 3 truncates to 3, so 4 cycles are played with a
      // factor of 4 * 2 / 10 = 0.8. Adding 1 keeps at least one cycle for a short strafe.
      const double cycles = std::trunc(intervals / (1.5 * cycle)) + 1;
      SetAnimationSpeedFactor(float(cycles * cycle / intervals));
    }
    CorrectInterval = false;
  }
}

void TXMovingTrackPoint::PresetTurnInPlaceStep(double& t) {
  const TVec3f w = Flat(Vec3fSub(Target, OwnerPosition()));
  // The result tells whether the turn is still going on. Once it is not, the plan is cleared and
  // the next animation end leaves the turning phase.
  const bool busy = TurnTowardsDirection(w, t, FacingSign(w, FlatUnit(Facing())));
  NotifyDirectionChanged();
  t = 0;
  SetAnimationSpeedFactor(1);
  if (busy) {
    CorrectInterval = false;
  } else {
    PresetSpeed = 0;
    PlannedPhase = 0;
    CorrectInterval = true;
  }
}

// ---------------------------------------------------------------------------
// Following

void TXMovingTrackPoint::AddFollowPoint(const TVec3f& p) {
  // The list is created with the first point, so track points without follow points carry just an
  // empty pointer.
  if (!followPoints_) followPoints_ = std::make_unique<std::vector<TVec3f>>();
  followPoints_->push_back(p);
}

void TXMovingTrackPoint::ClearFollowPoints() {
  if (followPoints_) followPoints_->clear();
}

TVec3f TXMovingTrackPoint::GetFollowPointAbsolute(int32_t index) const {
  TXGameObject* owner = OwnerObject();
  if (!owner) return Target;
  // An index outside the list gives the owner's own position. Valid points are offsets in the
  // owner's local space and so turn along with it.
  if (index < 0 || index >= FollowPointCount()) return owner->Position().GetAsAffine();
  return owner->LocalToAbsoluteAffine((*followPoints_)[size_t(index)]);
}

void TXMovingTrackPoint::ProgressFollow(double dt) {
  TXGameObject* owner = OwnerObject();
  IXTrackGroup* group = Group();
  if (!owner || !group) return;
  double t = dt;
  // The follow point moves with the flagman, so the target is renewed before the distance to it is
  // measured.
  UpdateTargetPosition();
  float d = SqrtGroundDistance(OwnerPosition(), Target);
  bool stop = false, moved = false;
  // Setting off takes more than twice the distance that counts as arrived below, so an object at
  // rest near the limit does not keep starting and stopping. The state has to switch the movement
  // on for the loop to run.
  if (MovementMode == mmNone && FollowAutoMovement && d > 2 * EpsilonDistance && !OnStateFollowTargetMoveAway.empty()) {
    FollowTargetMovedAway = true;
    RunState(OnStateFollowTargetMoveAway);
  }
  for (int round = 0; round < 64 && MovementMode != mmNone && t > 0.00001 && !stop; ++round) {
    FollowTargetMovedAway = false;
    // Farther from the follow point, faster and quicker to turn; a range
    // of 0 gives the largest step.
    const float k = FollowMoveMaxRange > 0 ? (d / FollowMoveMaxRange) * (d / FollowMoveMaxRange)
                                           : std::numeric_limits<float>::infinity();
    // The squared share of the range is itself the step, within the limits: for a range of 10, a
    // distance of 5 gives 0.25 and a distance of 20 gives 4.
    SetMoveStep(Bounded(k, FollowMinMoveStep, FollowMaxMoveStep));
    TurnStep = Bounded(k, FollowMinTurnStep, FollowMaxTurnStep);
    moved = true;
    TurnAndMove(t);
    d = SqrtGroundDistance(OwnerPosition(), Target);
    if (d > EpsilonDistance) continue;
    if (ExtPointEnabled) {
      SetExtPointEnabled(false);
      RunState(OnStateExtPointReached);
      continue;
    }
    const TXGameObject* flagman = group->TrackFlagman();
    const TXMovingTrackPoint* lead = MovingTrackOf(flagman);
    if (flagman && lead && lead->GetMovementMode() != mmNone) {
      // The movement mode stays on, so the member follows again next frame without a state having
      // to run.
      stop = true;  // at its place while the flagman moves: wait for the next frame
    } else {
      // The flagman stands too, so the member's movement really ends. The mode is off before the
      // state runs, which lets that state start a new one.
      SetMovementMode(mmNone);
      RunState(onEndPoint_);
      stop = true;
    }
  }
  if (moved || IsPushed(owner)) TakeMove(owner);
}

}  // namespace engine
