// The game camera's free-rotation mode: the target 0.1 in front of the
// eye, the camera flying between the ground and a height limit that
// follows the ground smoothly, the pitch held between angles that depend
// on the height.
//
// Sections: switching and normalising | pitch | the step | following |
// the mouse turn

#include <algorithm>
#include <cmath>

#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "objects/world/worldobject.h"
#include "project/camera/camera.h"
#include "project/camera/camera_internal.h"

namespace engine {

namespace {

// The TickStep accumulator shared by the turn and the pitch; the distance glide uses number 7.
constexpr int kRotationAccumulator = 4;

// The horizontal part of v at length 1: (3, 5, 4) gives (0.6, 0, 0.8). A vertical v has no heading
// and gets +Z, so callers can count on a unit vector.
TVec3f FlatNormal(const TVec3f& v) {
  const TVec3f flat{v.x, 0, v.z};
  return Vec3fIsZero(flat) ? TVec3f{0, 0, 1} : Vec3fNormalize(flat);
}

float Share(float value, float lo, float hi) {
  // A band of no height has no share: 0.
  const float band = hi - lo;
  return band != 0 ? Clamp((value - lo) / band, 0, 1) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Switching and normalising

void TXCamera::NormalizePairToFreeRotation(TVec3f& target, TVec3f& eye) const {
  // The eye is an offset from the target, so the sum is its world point. That point stays put
  // while the target moves close: target (0, 0, 0) and eye (0, 3, 4) become (0, 2.94, 3.92) and
  // (0, 0.06, 0.08).
  const TVec3f world = Vec3fAdd(target, eye);
  eye = Vec3fIsZero(eye) ? TVec3f{0, 0.1f, 0} : Vec3fScale(Vec3fNormalize(eye), 0.1f);
  target = Vec3fSub(world, eye);
}

void TXCamera::NormalizeInfoToFreeRotation(TXCameraInfo& info) const {
  TVec3f t{info.TargetX, info.TargetY, info.TargetZ}, e{info.PosX, info.PosY, info.PosZ};
  NormalizePairToFreeRotation(t, e);
  if (HasElasticMode(TXElasticMode::emCameraRestrict)) {
    // The limits hold for the eye's world point, but the target is moved, so the view direction
    // stays. With LeftX 0, t.x -3 and e.x 0.05, t.x becomes -0.05.
    if (t.x + e.x < LeftX)
      t.x = LeftX - e.x;
    else if (t.x + e.x > RightX)
      t.x = RightX - e.x;
    if (t.z + e.z < ForwardY)
      t.z = ForwardY - e.z;
    else if (t.z + e.z > BackwardY)
      t.z = BackwardY - e.z;
  }
  // Comes after the limits, so the ground is sampled where the target ends up.
  if (HasElasticMode(TXElasticMode::emTargetRaycast)) t.y = std::max(t.y, GroundHeightAt(t.x, t.z) + HeightTargetMin);
  info.TargetX = t.x;
  info.TargetY = t.y;
  info.TargetZ = t.z;
  info.PosX = e.x;
  info.PosY = e.y;
  info.PosZ = e.z;
}

// A power below 1 shifts the limits most near the ground. With the property file's defaults,
// factor 0 gives -20 to 80, 0.25 about -46 to 54, and 1 gives -60 to 40.
void TXCamera::AnglesFromHeightFactor() {
  const float p = FloatPower(HeightFactor, AngleLerpPower);
  MinAngle = FloatLerp(MinHeightMinAngle, MaxHeightMinAngle, p);
  MaxAngle = FloatLerp(MinHeightMaxAngle, MaxHeightMaxAngle, p);
}

void TXCamera::SetFreeRotationMode(bool value) {
  freeRotationMode_ = value;
  // The flag is stored in any case; the pose changes only when elastic mode is allowed.
  if (!allowElasticMode_ || !value) return;
  TVec3f target = TargetPosition(), eye = Position().GetAsAffine();
  NormalizePairToFreeRotation(target, eye);
  if (TKRTBaseSceneObject* object = TargetObject()) object->Position().SetAsAffine(target);
  Position().SetAsAffine(eye);
  target_ = target;
  eye_ = eye;
  const float h = GroundHeightAt(target_.x + eye_.x, target_.z + eye_.z);
  // The limit starts without smoothing, and before HeightFactorAt, which reads DTimeMaxHeight.
  MaxHeight = DTimeMaxHeight = h + SphereLength;
  HeightFactor = HeightFactorAt(target_);
  AnglesFromHeightFactor();
  ElasticCameraDist = target_.y - h;
  // Measured from Position(); ClampPitch then turns eye_, so the result is written back
  // afterwards.
  PitchAngle = GetPitchAngle();
  eye_ = Position().GetAsAffine();
  ClampPitch();
  Position().SetAsAffine(eye_);
  ExcludeElasticMode(TXElasticMode::emDistance);
}

float TXCamera::HeightFactorAt(const TVec3f& target) const {
  if (target.y > DTimeMaxHeight) return 1;
  const float h = GroundHeightAt(target.x, target.z);
  return Share(target.y, h + SphereLengthMin, DTimeMaxHeight);
}

// ---------------------------------------------------------------------------
// Pitch

float TXCamera::GetPitchAngle() const {
  // The view runs from eye to target, so an eye above its target has a negative pitch: offset (0,
  // 3, 4) gives about -36.9.
  const TVec3f d = Vec3fNegate(Position().GetAsAffine());
  if (Vec3fIsZero(d)) return 0;
  const TVec3f n = Vec3fNormalize(d);
  const TVec3f g{d.x, 0, d.z};
  if (Vec3fIsZero(g)) return n.y < 0 ? -90.0f : 90.0f;
  // Rounding can push the dot product just past 1, where the arc cosine is undefined; hence the
  // clamp.
  const float angle = RadiansToDegrees(FloatArcCos(Clamp(Vec3fDot(n, Vec3fNormalize(g)), -1, 1)));
  return n.y < 0 ? -angle : angle;
}

void TXCamera::PitchEye(float degrees) {
  const float length = Vec3fLength(eye_);
  // Written this way round, the test also stops a NaN length.
  if (!(length > 0)) return;
  // The view direction from eye to target, raised by the angle in its
  // vertical plane.
  const TVec3f d = Vec3fScale(eye_, -1 / length);
  // In a nearly vertical view the heading is lost in rounding, so it comes from forward_ instead.
  const TVec3f g = FlatNormal(d.x * d.x + d.z * d.z > 1e-12f ? d : Vec3fNegate(forward_));
  const float pitch = std::asin(Clamp(d.y, -1, 1)) + DegreesToRadians(degrees);
  float s, c;
  SinCos(pitch, s, c);
  const TVec3f turned{g.x * c, s, g.z * c};
  eye_ = Vec3fScale(turned, -length);
  // Along the pitch axis (right of the view) for the view basis' users.
  pitchAxis_ = {-g.z, 0, g.x};
}

// PitchAngle must already match eye_, since only the difference is turned: 50 against a maximum of
// 40 turns by -10. Position() is left to the caller.
void TXCamera::ClampPitch() {
  if (PitchAngle > MaxAngle) {
    PitchEye(MaxAngle - PitchAngle);
    PitchAngle = MaxAngle;
  } else if (PitchAngle < MinAngle) {
    PitchEye(MinAngle - PitchAngle);
    PitchAngle = MinAngle;
  }
}

// ---------------------------------------------------------------------------
// The step

void TXCamera::FreeRotationStep(bool active) {
  const float u = FrameUnits();
  float step = 0;
  const bool moved = ElasticMoveStep(active, u);

  const bool raycast = HasElasticMode(TXElasticMode::emTargetRaycast);
  TKRTBaseSceneObject* followed = ElasticTargetObject();
  const float groundTarget = raycast ? GroundHeightAt(target_.x, target_.z) : 0;
  // The height band stands on the followed object, else on the ground under the target, or on 0
  // without raycasting.
  const float base = raycast ? (followed ? followed->AbsolutePosition().y : groundTarget) : 0;

  // The height limit follows the ground; a falling limit pulls the target
  // down with it.
  MaxHeight = base + SphereLength;
  if (std::fabs(MaxHeight - DTimeMaxHeight) <= 0.01f) {
    DTimeMaxHeight = MaxHeight;
  } else {
    // Say the limit falls from 20 towards 10 and this step gives 19. A target at 8 lets it drop to
    // 10 at once, one at 15 takes it to 15, and one at 20 is lowered to 19.
    DTimeMaxHeight = FloatLerp(DTimeMaxHeight, MaxHeight, u * MaxHeightLerpFactor);
    if (target_.y < MaxHeight)
      DTimeMaxHeight = MaxHeight;
    else if (target_.y < DTimeMaxHeight)
      DTimeMaxHeight = target_.y;
    else
      target_.y = DTimeMaxHeight;
  }

  if (active && HasElasticMode(TXElasticMode::emRotation) && TickStep(kRotationAccumulator, StepTimeRotation, u, step))
    eye_ = Vec3fRotateY(eye_, RotateFactor * step * RotationVelocity);
  // The same accumulator again: with both rotations it advances twice.
  if (active && HasElasticMode(TXElasticMode::emVRotation) &&
      TickStep(kRotationAccumulator, StepTimeRotation, u, step)) {
    const float a = VRotateFactor * step * RotationVelocity;
    PitchEye(RadiansToDegrees(a));
    // Adds the angle just turned, so that ClampPitch compares the true pitch.
    PitchAngle += RadiansToDegrees(a);
    ClampPitch();
  }

  if (active && HasElasticMode(TXElasticMode::emDistance) && TickStep(7, StepTimeCameraDistance, u, step)) {
    const float lowest = std::max(groundTarget, base) + SphereLengthMin;
    if (AbsoluteElasticHeight < lowest - 1e-6f) AbsoluteElasticHeight = lowest;
    if (std::fabs(target_.y - AbsoluteElasticHeight) <= 1e-6f) {
      ExcludeElasticMode(TXElasticMode::emDistance);
      target_.y = AbsoluteElasticHeight;
    } else {
      // A step above 1 would overshoot the goal; capped, it lands on it, and the next step ends
      // the mode.
      target_.y = FloatLerp(target_.y, AbsoluteElasticHeight, std::min(step, 1.0f));
    }
  }

  HeightFactor = Share(target_.y, SphereLengthMin + base, DTimeMaxHeight);
  AnglesFromHeightFactor();
  // The limits move with the height, so the pitch can fall outside them without any rotation.
  ClampPitch();

  if (active) FreeFollowStep();

  if (HasElasticMode(TXElasticMode::emCameraRestrict)) {
    target_.x = Clamp(target_.x, LeftX, RightX);
    target_.z = Clamp(target_.z, ForwardY, BackwardY);
  }
  if (raycast) {
    // The upper limit is applied last and wins if the two cross. The object top below can still
    // lift the target above it.
    target_.y = std::min(std::max(target_.y, groundTarget + SphereLengthMin), DTimeMaxHeight);
    float top;
    TVec3f point;
    if (GetObjectTopAt(target_.x + eye_.x, target_.z + eye_.z, top, point) && target_.y + eye_.y < top + 1)
      target_.y = top + 1 - eye_.y;
  }
  if (!HasElasticMode(TXElasticMode::emDistance))
    ElasticCameraDist = Clamp(target_.y - base, SphereLengthMin, SphereLength);
  if (active && bounded_ && !ElasticTargetObject()) GlideBackInside(moved);
}

// ---------------------------------------------------------------------------
// Following

void TXCamera::FreeFollowStep() {
  TKRTBaseSceneObject* object = ElasticTargetObject();
  const auto* world = dynamic_cast<const IXWorldObject*>(object);
  if (!world || !world->IsPlayableObject()) {
    elasticTargetObject_.Clear();
    // A distance that isn't positive means unset; the next follow starts from the current height's
    // distance.
    TargetObjectDistance = -1;
    return;
  }
  const TVec3f h = FlatNormal(eye_);
  if (!(TargetObjectDistance > 0))
    TargetObjectDistance = FloatLerp(MinDistToTargetObject, MaxDistToTargetObject, HeightFactor);
  // Finds the pivot with the old distance; the target is then set at the new one, so a height
  // change moves the camera nearer or farther.
  TVec3f pivot = Vec3fSub(target_, Vec3fScale(h, TargetObjectDistance));
  TargetObjectDistance = FloatLerp(MinDistToTargetObject, MaxDistToTargetObject, HeightFactor);
  const float t = std::min(FrameUnits(), 1.0f);
  const TVec3f position = object->AbsolutePosition().xyz();
  pivot.x = FloatLerp(pivot.x, position.x, t);
  pivot.z = FloatLerp(pivot.z, position.z, t);
  target_ = Vec3fAdd(pivot, Vec3fScale(h, TargetObjectDistance));
}

// ---------------------------------------------------------------------------
// The mouse turn

void TXCamera::RotateFreeCamera(float pitchDelta, float turnDelta) {
  TKRTBaseSceneObject* targetObject = TargetObject();
  const bool following = ElasticTargetObject() != nullptr && targetObject;
  // Taken before the turn, while position and heading still belong together.
  TVec3f pivot{};
  if (following)
    pivot = Vec3fSub(targetObject->Position().GetAsAffine(),
                     Vec3fScale(FlatNormal(Position().GetAsAffine()), TargetObjectDistance));
  MoveAroundTarget(pitchDelta, turnDelta);
  PitchAngle = GetPitchAngle();
  eye_ = Position().GetAsAffine();
  ClampPitch();
  Position().SetAsAffine(eye_);
  if (following) {
    // Puts the target back at the same distance from the pivot along the new heading, so the
    // camera circles it.
    const TVec3f target = Vec3fAdd(pivot, Vec3fScale(FlatNormal(eye_), TargetObjectDistance));
    targetObject->Position().SetAsAffine(target);
    target_ = target;
  }
}

}  // namespace engine
