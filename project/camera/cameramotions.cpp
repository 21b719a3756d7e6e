// The game camera's scripted motions: the smooth move of eye and target to
// a stored position, the one-second move of the target to a ground point
// (optionally turning toward a wanted direction), and the mark modes that
// move to, track and orbit a marked game object. All of them work on the
// frame step's working eye and target.
//
// Sections: mode setters | smooth move | target move | mark step

#include <algorithm>
#include <cmath>

#include "base/maths/detmath.h"
#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "objects/cameramark.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"

namespace engine {

namespace {

constexpr float kArrival = 0.0033f;  // a smooth move has arrived within this

bool Within(const TVec3f& a, const TVec3f& b, float tolerance) {
  return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

float GroundDistance(const TVec3f& a, const TVec3f& b) { return std::sqrt(Vec3fSqrDistanceXZ(a, b)); }

// Moves point toward goal by step, stopping on the goal rather than
// passing it.
void MoveToward(TVec3f& point, const TVec3f& goal, float step) {
  const TVec3f way = Vec3fSub(goal, point);
  const TVec3f next = Vec3fAddScaled(point, Vec3fNormalize(way), step);
  point = Vec3fDot(Vec3fSub(goal, next), way) > 0 ? next : goal;
}

// The angle of the point (c, s) in [0, 2 pi), with the axes answered
// without a division.
float AngleOfCosSin(float c, float s) {
  if (std::fabs(c) < 1e-6f) return s > 1e-6f ? cPIdiv2 : 3 * cPIdiv2;
  if (std::fabs(s) < 1e-6f) return c > 1e-6f ? 0 : cPI;
  const float a = float(DetArcTan(std::fabs(double(s) / c)));
  if (c > 0) return s > 0 ? a : c2PI - a;
  return s > 0 ? cPI - a : cPI + a;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mode setters

void TXCamera::SetMoveToMarkObject(bool value) {
  if (value) {
    SetMoveToPosition(false);
    SetMoveToTarget(false);
  }
  moveToMarkObject_ = value;
}

void TXCamera::SetTurnToMarkObject(bool value) {
  if (value) {
    SetMoveToPosition(false);
    SetMoveToTarget(false);
  }
  turnToMarkObject_ = value;
}

void TXCamera::SetTracking(bool value) {
  if (value) {
    SetMoveToPosition(false);
    SetMoveToTarget(false);
  }
  tracking_ = value;
}

// ---------------------------------------------------------------------------
// Smooth move to a position

void TXCamera::SetMoveToPosition(bool value) {
  if (!value) {
    if (freeRotationMode_) {
      const float ground = GroundHeightAt(target_.x, target_.z);
      MaxHeight = ground + SphereLength;
      DTimeMaxHeight = target_.y > MaxHeight ? target_.y : MaxHeight;
      ExcludeElasticMode(TXElasticMode::emDistance);
      ElasticCameraDist = target_.y - ground;
    }
    moveToPosition_ = false;
    return;
  }

  moveToTarget_ = false;
  SetMoveToMarkObject(false);
  SetTurnToMarkObject(false);
  SetTracking(false);
  // Compared with the start of the previous move, as it still stands.
  const bool same = Vec3fDistance(MoveStartTarget, MoveEndTarget) < 1e-6f;
  MoveElapsed = 0;
  MoveStartEye = Position().GetAsAffine();
  MoveStartTarget = TargetPosition();

  ComputeMoveLens(MoveStartTarget, MoveEndTarget, MoveStartEye, MoveEndEye);
  if (!same) {
    StartFocalLength = FocalLength();
    StartLengthDOF = LengthDOF;
    StartNearDOF = NearDOF;
    StartFarDOF = FarDOF;
  }
  if (freeRotationMode_) {
    NormalizePairToFreeRotation(MoveStartTarget, MoveStartEye);
    NormalizePairToFreeRotation(MoveEndTarget, MoveEndEye);
  }
  // A bounded camera ends the move where it leaves the allowed area, its
  // eye at a height that suits the new place.
  if (bounded_) {
    const TVec3f clipped = ClipMoveToPolygon(MoveStartTarget, MoveEndTarget);
    if (GroundDistance(clipped, MoveEndTarget) > 1e-6f) {
      MoveEndTarget = {clipped.x, GroundHeightAt(clipped.x, clipped.z) + HeightTarget, clipped.z};
      if (!allowElasticMode_) {
        if (freeRotationMode_)
          MoveEndEye = Vec3fScale(Vec3fNormalize(MoveEndEye), 0.1f);
        else
          MoveEndEye.y = GroundHeightAt(MoveEndTarget.x + MoveEndEye.x, MoveEndTarget.z + MoveEndEye.z) + 2.0f;
      } else if (!freeRotationMode_) {
        MoveEndEye.y = ElasticHeight(MoveEndEye.x, MoveEndEye.z);
      }
    }
  }
  moveToPosition_ = true;
}

void TXCamera::SmoothMoveStep(float dt) {
  // Without a list there is no smoothing time: the move ends at once.
  const float total = cameraList_ ? cameraList_->SmoothingTime / 1000 : 0;
  MoveElapsed += dt;
  bool timedOut = false;
  if (MoveElapsed > total) {
    MoveElapsed = total;
    SetMoveToPosition(false);
    timedOut = true;
  }
  float k = 1;
  if (total > 0) {
    float s, c;
    SinCos(cPI * MoveElapsed / total, s, c);
    k = 0.5f - c / 2;  // eases in and out
  }
  eye_ = Vec3fLerp(MoveStartEye, MoveEndEye, k);
  if (bounded_) MoveEndTarget = ClipMoveToPolygon(MoveStartTarget, MoveEndTarget);
  target_ = Vec3fLerp(MoveStartTarget, MoveEndTarget, k);
  if (moveToPosition_ && Within(eye_, MoveEndEye, kArrival) && Within(target_, MoveEndTarget, kArrival) &&
      std::fabs(FocalLength() - EndFocalLength) < kArrival) {
    MoveElapsed = total;
    SetMoveToPosition(false);
  }
  // A move that ends by time ends its lens too: the frame's lens step
  // does not run once the move is over, and the last one left the lens
  // short of the end by however long that frame was.
  if (timedOut && EndFocalLength > 0) {
    SetFocalLength(EndFocalLength);
    if (DynamicDOF) {
      LengthDOF = EndLengthDOF;
      NearDOF = EndNearDOF;
      FarDOF = EndFarDOF;
    }
  }
  if (freeRotationMode_) HeightFactor = HeightFactorAt(target_);
}

// ---------------------------------------------------------------------------
// Target move

void TXCamera::SetMoveToTarget(bool value) {
  if (value) {
    moveToPosition_ = false;
    SetMoveToMarkObject(false);
    SetTurnToMarkObject(false);
    SetTracking(false);
    ComputeMoveLens({MoveFromX, target_.y, MoveFromZ}, {MoveToTargetX, target_.y, MoveToTargetY}, eye_, eye_);
  } else if (freeRotationMode_) {
    const float ground = GroundHeightAt(target_.x, target_.z);
    MaxHeight = ground + SphereLength;
    const float band = SphereLength - SphereLengthMin;
    if (MaxHeight > target_.y) {
      DTimeMaxHeight = MaxHeight;
      SetElasticCameraDist(target_.y - ground);
      HeightFactor = band != 0 ? (ElasticCameraDist - SphereLengthMin) / band : 1;
    } else {
      DTimeMaxHeight = target_.y;
      SetElasticCameraDist(SphereLength);
      HeightFactor = 1;
    }
  }
  moveToTarget_ = value;
  MoveToTargetTime = 0;
  const TVec3f target = TargetPosition();
  MoveFromX = target.x;
  MoveFromZ = target.z;
  ExcludeElasticMode(TXElasticMode::emMoveAcceleration);
  ExcludeElasticMode(TXElasticMode::emMoveDeceleration);
  ExcludeElasticMode(TXElasticMode::emMovement);
}

float TXCamera::SignedAngle(const TVec3f& u, const TVec3f& v) {
  if (Vec3fIsZero(u) || Vec3fIsZero(v)) return 0;
  const TVec3f cross = Vec3fCross(u, v);
  const float sine = (cross.y < 0 ? -1.0f : 1.0f) * Vec3fLength(cross);
  return WrapAngleRad(AngleOfCosSin(Vec3fAngleCosine(u, v), sine));
}

void TXCamera::TargetMoveStep(float dt) {
  if (bounded_) {
    const TVec3f to = ClipMoveToPolygon({MoveFromX, 0, MoveFromZ}, {MoveToTargetX, 0, MoveToTargetY});
    MoveToTargetX = to.x;
    MoveToTargetY = to.z;
  }
  float a0 = 0;
  TVec3f reference{};
  if (RotateToTargetDir) {
    a0 = SignedAngle(TargetDirection, {1, 0, 0});
    const TVec3f world = WorldPosition();
    reference = {world.x - target_.x, 0, world.z - target_.z};
  }
  // Only a move of constant time progresses; it lasts one second.
  if (MoveToTargetStyle != TXMovingStyle::movConstantTime) return;
  MoveToTargetTime += dt;
  if (MoveToTargetTime > 1.0f) {
    const TVec3f base = TargetPosition();  // the target object, not moved yet
    target_.x = MoveToTargetX;
    target_.z = MoveToTargetY;
    SetMoveToTarget(false);
    if (RotateToTargetDir) TurnAboutTarget(reference, a0, 1, base);
  } else {
    const float t = MoveToTargetTime;
    target_.x = FloatLerp(MoveFromX, MoveToTargetX, t);
    target_.z = FloatLerp(MoveFromZ, MoveToTargetY, t);
    if (RotateToTargetDir) TurnAboutTarget(reference, a0, t, target_);
  }
  if (!ScenarioMode && !freeRotationMode_) target_.y = GroundHeightAt(target_.x, target_.z) + HeightTarget;
}

void TXCamera::TurnAboutTarget(const TVec3f& reference, float a0, float fraction, const TVec3f& base) {
  const TVec3f world = WorldPosition();
  const TVec3f offset{world.x - target_.x, 0, world.z - target_.z};
  if (Vec3fIsZero(offset) || Vec3fIsZero(reference)) return;
  float a1 = SignedAngle(Vec3fNormalize(offset), reference);
  if (std::fabs(a1 - a0) > cPI) a1 = a1 > 0 ? a1 - c2PI : a1 + c2PI;
  float s, c;
  SinCos(WrapAngleRad(-(a0 - a1) * fraction), s, c);
  SetWorldPositionInStep({base.x + offset.x * c + offset.z * s, world.y, base.z + offset.z * c - offset.x * s});
}

// ---------------------------------------------------------------------------
// Mark step

void TXCamera::MarkStep(float dt) {
  TObject* object = GetMarkObject();
  // Only a game object has a place and a direction to be viewed from.
  auto* mark = dynamic_cast<IXCameraMark*>(object);
  auto* placed = dynamic_cast<TKRTBaseSceneObject*>(object);
  if (!mark || !placed) return;
  const TVec3f markPosition = placed->Position().GetAsAffine();
  TVec3f direction = mark->GetTransformedVirtualDirection();
  switch (RelativeMarkQuarter) {
    case TXRelativeQuarter::rqBack:
      break;
    case TXRelativeQuarter::rqLeft:
      direction = Vec3fRotateY(direction, cPIdiv2);
      break;
    case TXRelativeQuarter::rqFront:
      direction = Vec3fNegate(direction);
      break;
    case TXRelativeQuarter::rqRight:
      direction = Vec3fRotateY(direction, -cPIdiv2);
      break;
  }
  if (!Vec3fIsZero(direction)) direction = Vec3fNormalize(direction);

  const bool onlyTurn = turnToMarkObject_ && !moveToMarkObject_ && !tracking_;
  const TVec3f keptWorld = onlyTurn ? WorldPosition() : TVec3f{};
  const float step = MoveSpeedToMark * dt;

  // The target walks to the mark and the tracking eye to its place beside
  // the mark, both stopping on arrival.
  if (!Within(markPosition, target_, 1e-5f)) MoveToward(target_, markPosition, step);
  if (tracking_) {
    const TVec3f wanted = Vec3fAdd(Vec3fScale(direction, TrackingDistance), TrackingOffset);
    if (!Within(wanted, eye_, 1e-5f)) MoveToward(eye_, wanted, step);
  }

  // Orbit to the wanted side of the mark, stopping on it.
  if (moveToMarkObject_ && turnToMarkObject_ && !tracking_) {
    const TVec3f eyeFlat{eye_.x, 0, eye_.z}, sideFlat{direction.x, 0, direction.z};
    const float length = Vec3fLength(eyeFlat), sideLength = Vec3fLength(sideFlat);
    if (length > 0 && sideLength > 0) {
      const TVec3f side = Vec3fScale(sideFlat, length / sideLength);
      const float before = Vec3fCross(eyeFlat, side).y;
      const float turn = std::clamp(TurnSpeedToMark * dt, 0.0f, cPI);
      const TVec3f turned = Vec3fRotateY(eyeFlat, before > 0 ? turn : -turn);
      const TVec3f next = before * Vec3fCross(turned, side).y > 0 ? turned : side;
      eye_.x = next.x;
      eye_.z = next.z;
    }
  }

  // Turning only: the camera stays where it was and looks at the moved
  // target.
  if (onlyTurn) SetWorldPositionInStep(keptWorld);

  // At least 1 above the ground under the camera.
  if (AutoRayCast) {
    TVec3f world = Vec3fAdd(target_, eye_);
    const float ground = GroundHeightAt(world.x, world.z);
    if (ground + 1 > world.y) {
      world.y = ground + 1;
      SetWorldPositionInStep(world);
    }
  }
}

}  // namespace engine
