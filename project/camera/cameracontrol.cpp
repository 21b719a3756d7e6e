// The game camera's interactive control: the wishes that input sets (move
// direction, rotation, wanted distance, followed object), the step ticker
// that runs each action in whole steps of its period, the elastic step that
// turns the wishes into motion and keeps eye and target inside their
// limits, the follow step, preset normalisation and the glide back into the
// area around the player's groups.
//
// Sections: wishes and limits | followed object | preset normalisation |
// step ticker | elastic step | follow step | glide back

#include <algorithm>
#include <cmath>

#include "base/files/typedlists.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/geometry.h"
#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "objects/world/worldobject.h"
#include "project/camera/camera.h"
#include "project/camera/camera_internal.h"
#include "project/players/players.h"

namespace engine {

namespace {

// Step time indices into StepAccumulators.
enum StepIndex {
  // Each value picks its own slot in TickStep, so time left over from one action does not count
  // towards another. StepAccumulators needs a slot for each of them.
  siMove,
  siMoveDirection,
  siMoveAccel,
  siMoveDecel,
  siRotation,
  siTargetRaycast,
  siCameraRaycast,
  siCameraDistance
};

float GroundLength(const TVec3f& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

}  // namespace

// ---------------------------------------------------------------------------
// Wishes and limits

void TXCamera::SetElasticMoveMode(bool value) {
  // From rest the speed starts at zero and the wanted direction applies at once. During
  // deceleration the move resumes with the speed and direction it still has. A move that is
  // already accelerating or steady is left alone.
  if (value) {
    if (!HasElasticMode(TXElasticMode::emMovement)) {
      MoveSpeed = 0;
      CurrentMoveDirection = WantedMoveDirection;
    } else if (HasElasticMode(TXElasticMode::emMoveDeceleration)) {
      ExcludeElasticMode(TXElasticMode::emMoveDeceleration);
    } else {
      return;
    }
    // TickStep does not fire for such a short period, so acceleration would never finish; full
    // speed is set directly instead.
    if (StepTimeMoveAccel < 1e-6f) {
      MoveSpeed = MoveVelocity;
      IncludeElasticMode(TXElasticMode::emMovement);
    } else {
      IncludeElasticMode(TXElasticMode::emMoveAcceleration);
      IncludeElasticMode(TXElasticMode::emMovement);
    }
    CurrentTargetOffset = TargetOffset;
    CurrentCameraOffset = CameraOffset;
  } else if (HasElasticMode(TXElasticMode::emMovement) && !HasElasticMode(TXElasticMode::emMoveDeceleration)) {
    // emMovement stays set while the camera slows down; ElasticMoveStep clears it once the speed
    // reaches zero. The height offsets drop to zero right away.
    ExcludeElasticMode(TXElasticMode::emMoveAcceleration);
    IncludeElasticMode(TXElasticMode::emMoveDeceleration);
    CurrentTargetOffset = 0;
    CurrentCameraOffset = 0;
  }
}

// The flag alone is not enough: with elastic mode disallowed this reports false even while
// emMovement is set.
bool TXCamera::GetElasticMoveMode() const { return allowElasticMode_ && HasElasticMode(TXElasticMode::emMovement); }
bool TXCamera::GetElasticRotateMode() const { return allowElasticMode_ && HasElasticMode(TXElasticMode::emRotation); }

void TXCamera::SetElasticMoveDirection(const TVec3f& direction) {
  // A near-zero direction cannot be normalised, so the last wish stays. Only the wish changes
  // here; ElasticMoveStep turns the current direction towards it.
  if (Vec3fSqrLength(direction) < 1e-6f) return;
  WantedMoveDirection = Vec3fNormalize(direction);
}

namespace {

void SetBit(TXCamera& camera, TXElasticMode mode, bool value) {
  if (value)
    camera.IncludeElasticMode(mode);
  else
    camera.ExcludeElasticMode(mode);
}

}  // namespace

void TXCamera::SetElasticRotateMode(bool value) { SetBit(*this, TXElasticMode::emRotation, value); }
void TXCamera::SetElasticVRotateMode(bool value) { SetBit(*this, TXElasticMode::emVRotation, value); }
void TXCamera::SetElasticCameraRastrictMode(bool value) { SetBit(*this, TXElasticMode::emCameraRestrict, value); }

// The order of the nine values is fixed. ForwardY and BackwardY are limits for z, not for height.
void TXCamera::SetRestrictInfo(const float (&values)[9]) {
  LeftX = values[0];
  RightX = values[1];
  ForwardY = values[2];
  BackwardY = values[3];
  HeightTargetMin = values[4];
  SphereHeight = values[5];
  SphereHeightMin = values[6];
  SphereLength = values[7];
  SphereLengthMin = values[8];
  // Only the wished distance is brought into the new limits here; the eye itself moves later, in
  // ElasticStep. If the limits cross, SphereLength wins.
  ElasticCameraDist = std::min(std::max(ElasticCameraDist, SphereLengthMin), SphereLength);
  if (HeightTarget < HeightTargetMin) HeightTarget = HeightTargetMin;
}

void TXCamera::SetHeightTarget(float value) {
  if (value == HeightTarget) return;
  HeightTarget = std::max(value, HeightTargetMin);
}

// ---------------------------------------------------------------------------
// Followed object

void TXCamera::SetElasticTargetObject(TKRTBaseSceneObject* object) {
  if (object == ElasticTargetObject()) return;
  if (object) {
    // In a bounded camera an enemy's object is refused before anything changes, so the object
    // followed so far stays.
    if (bounded_ && Player)
      if (const auto* world = dynamic_cast<const IXWorldObject*>(object))
        if (Player->IsEnemy(world->GetPlayer())) return;
    SetMoveToTarget(false);
    SetMoveToPosition(false);
  }
  elasticTargetObject_.Set(object);
  if (object) {
    // The wanted eye offset starts at the current one, so following does not begin with a swing.
    WantedTargetObjectEye = Position().GetAsAffine();
  } else if (bounded_) {
    // target_ must be set first, because GlideBackInside measures from it.
    target_ = TargetPosition();
    GlideBackInside(false);
  }
}

// Keeps the ground distance of the wanted eye and replaces its direction, with angle 0 along +x.
// The height is worked out again from the new x and z.
void TXCamera::SetElasticTargetAngle(float angle) {
  const float length = GroundLength(WantedTargetObjectEye);
  const TVec3f v = Vec3fScale(Vec3fRotateY({1, 0, 0}, angle), length);
  WantedTargetObjectEye = {v.x, ElasticHeight(v.x, v.z), v.z};
  IncludeElasticMode(TXElasticMode::emTargetObjRotate);
}

void TXCamera::SetElasticTargetDistance(float distance) {
  TVec3f v{WantedTargetObjectEye.x, 0, WantedTargetObjectEye.z};
  const float length = Vec3fLength(v);
  // Scales the ground part to the new length: (3, 4) with distance 10 becomes (6, 8). A zero
  // offset has no direction, so +x is used.
  v = length > 0 ? Vec3fScale(v, distance / length) : TVec3f{distance, 0, 0};
  WantedTargetObjectEye = {v.x, ElasticHeight(v.x, v.z), v.z};
  IncludeElasticMode(TXElasticMode::emTargetObjRotate);
}

float TXCamera::GetElasticTargetAngle() const {
  const TVec3f eye = Position().GetAsAffine();
  const TVec3f flat{eye.x, 0, eye.z};
  if (Vec3fIsZero(flat)) return 0;
  // Rounding can push the cosine slightly past 1, outside the range of an arc cosine. The result
  // lies in 0..pi.
  return FloatArcCos(Clamp(Vec3fAngleCosine(flat, {1, 0, 0}), -1, 1));
}

float TXCamera::GetElasticTargetDistance() const { return GroundLength(Position().GetAsAffine()); }

// ---------------------------------------------------------------------------
// Preset normalisation

void TXCamera::NormalizeInfoToElastic(TXCameraInfo& info) const {
  // The eye is an offset from the target, so its world position is t + e throughout.
  TVec3f t{info.TargetX, info.TargetY, info.TargetZ}, e{info.PosX, info.PosY, info.PosZ};
  if (HasElasticMode(TXElasticMode::emCameraRestrict)) {
    // The eye's world position is limited here, by shifting the target and keeping the offset.
    // With LeftX = 0, t.x = 3 and e.x = -5 the eye would be at -2, so t.x becomes 5.
    if (t.x + e.x < LeftX)
      t.x = LeftX - e.x;
    else if (t.x + e.x > RightX)
      t.x = RightX - e.x;
    if (t.z + e.z < ForwardY)
      t.z = ForwardY - e.z;
    else if (t.z + e.z > BackwardY)
      t.z = BackwardY - e.z;
  }
  if (HasElasticMode(TXElasticMode::emTargetRaycast)) {
    const float h = GroundHeightAt(t.x, t.z);
    t.y = std::max(h + HeightTarget + CurrentTargetOffset, h + HeightTargetMin);
  }
  if (HasElasticMode(TXElasticMode::emCameraRaycast)) {
    // Ground height under the eye, relative to the target like e.y. With ground at 12 and t.y =
    // 10, hc is 2, and a SphereHeightMin of 5 keeps e.y at 7 or more.
    const float hc = GroundHeightAt(t.x + e.x, t.z + e.z) - t.y;
    e.y = Clamp(hc + ElasticHeight(e.x, e.z) + CurrentCameraOffset, hc + SphereHeightMin, hc + SphereHeight);
    float top;
    TVec3f point;
    // Applied after the height band, so clearing an object by one unit wins over the SphereHeight
    // limit.
    if (GetObjectTopAt(t.x + e.x, t.z + e.z, top, point) && t.y + e.y < top + 1) e.y = top + 1 - t.y;
  } else {
    e.y = ElasticHeight(e.x, e.z);
  }
  info.TargetX = t.x;
  info.TargetY = t.y;
  info.TargetZ = t.z;
  info.PosX = e.x;
  info.PosY = e.y;
  info.PosZ = e.z;
}

// ---------------------------------------------------------------------------
// Step ticker

float TXCamera::FrameUnits() const { return IntervalTime > 0 ? frameDt_ * 1000 / float(IntervalTime) : 0; }

// Adds the frame's units to the action's slot and reports whether more than one period has built
// up. step is written only on true. A period near zero turns the action off and also avoids
// dividing by it.
bool TXCamera::TickStep(int index, float period, float units, float& step) {
  if (period <= 1e-6f) return false;
  double& accumulator = StepAccumulators[index];
  accumulator += units;
  if (!(accumulator > period)) return false;
  // One run with all whole periods that passed, not one run per period.
  const double whole = std::trunc(accumulator / period) * period;
  accumulator -= whole;
  step = float(whole);
  return true;
}

// ---------------------------------------------------------------------------
// Elastic step

bool TXCamera::ElasticMoveStep(bool active, float u) {
  // While an object is followed, FollowStep moves the target instead. The result tells whether
  // movement is on, not whether target_ changed in this frame.
  if (!active || ElasticTargetObject() || !HasElasticMode(TXElasticMode::emMovement)) return false;
  float step = 0;
  {
    if (TickStep(siMoveDirection, StepTimeMoveDirection, u, step)) {
      // The factor is capped at 1 so that a long frame does not turn past the wanted direction.
      const TVec3f direction = Vec3fAngleLerp(CurrentMoveDirection, WantedMoveDirection, std::min(step, 1.0f));
      // Blending opposite directions can give zero; the old direction is then kept.
      if (!Vec3fIsZero(direction)) CurrentMoveDirection = Vec3fNormalize(direction);
    }
    if (HasElasticMode(TXElasticMode::emMoveAcceleration)) {
      if (TickStep(siMoveAccel, StepTimeMoveAccel, u, step)) {
        MoveSpeed += step;
        if (MoveSpeed > MoveVelocity) {
          MoveSpeed = MoveVelocity;
          ExcludeElasticMode(TXElasticMode::emMoveAcceleration);
        }
      }
    } else if (HasElasticMode(TXElasticMode::emMoveDeceleration)) {
      if (TickStep(siMoveDecel, StepTimeMoveDecel, u, step)) {
        MoveSpeed -= step;
        if (MoveSpeed <= 0) {
          MoveSpeed = 0;
          ExcludeElasticMode(TXElasticMode::emMoveDeceleration);
          ExcludeElasticMode(TXElasticMode::emMovement);
        }
      }
    }
    if (TickStep(siMove, StepTimeMove, u, step)) {
      // Higher in the height band the camera moves faster.
      const float height = Clamp(target_.y + eye_.y - GroundHeightAt(target_.x + eye_.x, target_.z + eye_.z),
                                 SphereHeightMin, SphereHeight);
      const float band = SphereHeight - SphereHeightMin;
      // Position in the height band as 0..1: with limits 10 and 30, height 20 gives 0.5. A band
      // without extent gives 0 and avoids the division.
      const float n = band > 0 ? (height - SphereHeightMin) / band : 0;
      target_ = Vec3fAdd(target_,
                         Vec3fScale(CurrentMoveDirection, (HeightVelocityFactor * n + MoveSpeed) * step * MoveFactor));
    }
  }

  return true;
}

// Settles the ground position first (follow, move, rotation, distance, limits) and then the
// heights, because the ground is sampled at the resulting x and z. When not active the wishes
// wait, but the limits and ground heights still apply.
void TXCamera::ElasticStep(bool active) {
  if (active) FollowStep();
  const float u = FrameUnits();
  float step = 0;
  bool moved = false;

  moved = ElasticMoveStep(active, u);

  if (active && HasElasticMode(TXElasticMode::emRotation) && TickStep(siRotation, StepTimeRotation, u, step))
    eye_ = Vec3fRotateY(eye_, RotateFactor * step * RotationVelocity);

  if (active && HasElasticMode(TXElasticMode::emDistance) &&
      TickStep(siCameraDistance, StepTimeCameraDistance, u, step)) {
    // Distance is measured along the ground; scaling x and z alike changes it without turning the
    // eye.
    const float length = GroundLength(eye_);
    float wanted = ElasticCameraDist;
    if (std::fabs(length - ElasticCameraDist) > 1e-6f)
      wanted = FloatLerp(length, ElasticCameraDist, std::min(step, 1.0f));
    // A step too small to change the float length would never arrive:
    // the distance counts as reached then.
    if (wanted == length || wanted == ElasticCameraDist) {
      wanted = ElasticCameraDist;
      ExcludeElasticMode(TXElasticMode::emDistance);
    }
    if (length > 0) {
      eye_.x *= wanted / length;
      eye_.z *= wanted / length;
    }
  }

  if (active) {
    const float length = GroundLength(eye_);
    if (length < SphereLengthMin) {
      // An eye straight above the target has no direction to scale, so it is placed along +z.
      if (length < 1e-6f) {
        eye_.x = 0;
        eye_.z = SphereLengthMin;
      } else {
        eye_.x *= SphereLengthMin / length;
        eye_.z *= SphereLengthMin / length;
      }
    }
  }

  if (HasElasticMode(TXElasticMode::emCameraRestrict)) {
    target_.x = Clamp(target_.x, LeftX, RightX);
    target_.z = Clamp(target_.z, ForwardY, BackwardY);
  }

  if (HasElasticMode(TXElasticMode::emTargetRaycast) && !ScenarioMode) {
    const float h = GroundHeightAt(target_.x, target_.z);
    const float wanted = h + HeightTarget + CurrentTargetOffset;
    // While the distance is changing, the height is set at once and without the move offset;
    // otherwise it eases towards the wanted height. The minimum above ground holds in both cases.
    if (HasElasticMode(TXElasticMode::emDistance))
      target_.y = wanted - CurrentTargetOffset;
    else if (TickStep(siTargetRaycast, StepTimeTargetRaycast, u, step))
      target_.y = FloatLerp(target_.y, wanted, std::min(step, 1.0f));
    target_.y = std::max(target_.y, h + HeightTargetMin);
  }

  const float elasticHeight = ElasticHeight(eye_.x, eye_.z);
  if (HasElasticMode(TXElasticMode::emCameraRaycast) && !ScenarioMode) {
    // eye_.y is relative to the target, so this needs the target height settled just above.
    const float hc = GroundHeightAt(target_.x + eye_.x, target_.z + eye_.z) - target_.y;
    const float wanted = hc + elasticHeight + CurrentCameraOffset;
    if (HasElasticMode(TXElasticMode::emDistance))
      eye_.y = wanted - CurrentCameraOffset;
    else if (TickStep(siCameraRaycast, StepTimeCameraRaycast, u, step))
      eye_.y = FloatLerp(eye_.y, wanted, std::min(step, 1.0f));
    // The band is enforced after easing, so rising ground cannot leave the eye too low while it
    // catches up.
    if (eye_.y < hc + SphereHeightMin)
      eye_.y = hc + SphereHeightMin;
    else if (eye_.y > hc + SphereHeight)
      eye_.y = hc + SphereHeight;
    float top;
    TVec3f point;
    // Checked last, so staying one unit above an object can lift the eye out of the band.
    if (GetObjectTopAt(target_.x + eye_.x, target_.z + eye_.z, top, point) && target_.y + eye_.y < top + 1)
      eye_.y = top + 1 - target_.y;
  } else if (active) {
    eye_.y = elasticHeight;
  }

  if (active && bounded_ && !ElasticTargetObject()) GlideBackInside(moved);
}

// ---------------------------------------------------------------------------
// Follow step

void TXCamera::FollowStep() {
  TKRTBaseSceneObject* object = ElasticTargetObject();
  // The cast gives null for a null object too, so one test covers a missing object and one of
  // another type.
  const auto* world = dynamic_cast<const IXWorldObject*>(object);
  // A freed object, or one no longer playable, is dropped.
  if (!world || !world->IsPlayableObject()) {
    elasticTargetObject_.Clear();
    return;
  }
  const float t = std::min(FrameUnits(), 1.0f);
  const TVec3f position = object->AbsolutePosition().xyz();
  const float keptY = target_.y;
  target_ = Vec3fLerp(target_, position, t);
  // In elastic mode the target's height is left to the ground step in ElasticStep; only x and z
  // follow the object.
  if (allowElasticMode_) target_.y = keptY;
  if (HasElasticMode(TXElasticMode::emTargetObjRotate) && !allowElasticMode_) {
    eye_ = Vec3fLerp(eye_, WantedTargetObjectEye, t * RotationVelocity);
    // Easing by a fraction may never arrive exactly, so the swing ends within a small tolerance.
    if (std::fabs(eye_.x - WantedTargetObjectEye.x) <= 1e-5f && std::fabs(eye_.y - WantedTargetObjectEye.y) <= 1e-5f &&
        std::fabs(eye_.z - WantedTargetObjectEye.z) <= 1e-5f)
      ExcludeElasticMode(TXElasticMode::emTargetObjRotate);
  }
}

// ---------------------------------------------------------------------------
// Glide back

TVec3f TXCamera::NearestInsidePoint() const {
  const TAffineVectorList& polygon = *restrictPolygon_;
  const int32_t count = polygon.Count();
  // Returning target_ itself gives GlideBackInside a distance of zero, so it does nothing.
  if (count == 0 || PointInPolygonXZ(polygon, target_)) return target_;
  const TVec3f ground{target_.x, 0, target_.z};
  TVec3f best = target_, shift{};
  float bestDistance = 0;
  for (int32_t i = 0; i < count; ++i) {
    const TVec3f a = polygon.ItemAt(i), b = polygon.ItemAt((i + 1) % count);
    const TVec3f p = ClosestPointOnSegment(ground, {a.x, 0, a.z}, {b.x, 0, b.z});
    const float distance = GroundLength(Vec3fSub(p, ground));
    if (i == 0 || distance < bestDistance) {
      bestDistance = distance;
      best = p;
      // The edge from its end to its start, turned by -pi/2: inward for a
      // polygon running clockwise seen from above.
      shift = Vec3fRotateY(Vec3fSub(a, b), -cPIdiv2);
    }
  }
  // shift has the length of the nearest edge, so the nudge grows with that edge. The height is
  // kept.
  return {best.x + shift.x * ShiftEpsilon, target_.y, best.z + shift.z * ShiftEpsilon};
}

void TXCamera::GlideBackInside(bool moved) {
  const TVec3f inside = NearestInsidePoint();
  const float dx = inside.x - target_.x, dz = inside.z - target_.z;
  const float distance = std::sqrt(dx * dx + dz * dz);
  if (!(distance > 1e-6f)) return;
  // During a move by input the target is held at the border at once; a glide is started only when
  // no such move is running.
  if (moved) {
    target_ = inside;
    return;
  }
  MoveFromX = target_.x;
  MoveFromZ = target_.z;
  // The goal lies StepForward beyond the border point. From (0, 0) with inside at (3, 4) and
  // StepForward = 10, the distance is 5 and the goal is (9, 12). MoveToTargetY holds a z
  // coordinate.
  MoveToTargetX = inside.x + dx / distance * StepForward;
  MoveToTargetY = inside.z + dz / distance * StepForward;
  SetMoveToTarget(true);
}

}  // namespace engine
