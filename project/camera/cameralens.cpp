// The game camera's lens and the dynamic fog distance: the focal length and
// the depth-of-field distances follow the eye's place in its height band,
// and along a scripted move the share of the ground distance travelled;
// the fog query measures how far the map reaches in the view direction.
//
// Sections: height fraction | lens step and moves | dynamic fog

#include <algorithm>
#include <cmath>

#include "base/ground/groundgeometry.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "environment/rendertree.h"
#include "project/camera/camera.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/viewfrustum.h"

namespace engine {

// ---------------------------------------------------------------------------
// Height fraction

bool TXCamera::HeightFraction(const TVec3f& target, const TVec3f& eye, bool inLensStep, float& k) const {
  float lo, hi, value;
  if (!freeRotationMode_) {
    const float ground = GroundHeightAt(target.x + eye.x, target.z + eye.z);
    lo = ground + SphereHeightMin;
    hi = ground + SphereHeight;
    value = target.y + eye.y;
  } else {
    const float ground = GroundHeightAt(target.x, target.z);
    lo = ground + SphereLengthMin;
    hi = inLensStep ? DTimeMaxHeight : ground + SphereLength;
    value = target.y;
  }
  // An empty band has no fraction: the callers take the maxima.
  if (!(hi > lo)) return false;
  k = (std::clamp(value, lo, hi) - lo) / (hi - lo);
  return true;
}

namespace {

// The lens values at one end of a move, or of the height now.
struct LensValues {
  float Focal, Length, Near, Far;
};

LensValues LensAt(const TXCamera& camera, bool valid, float k) {
  if (!valid) return {camera.MaxFocalLength, camera.MaxLengthDOF, camera.MaxNearDOF, camera.MaxFarDOF};
  const float p = FloatPower(k, camera.PowerDOF);
  return {FloatLerp(camera.MinFocalLength, camera.MaxFocalLength, FloatPower(k, camera.FocalLengthPower)),
          FloatLerp(camera.MinLengthDOF, camera.MaxLengthDOF, p), FloatLerp(camera.MinNearDOF, camera.MaxNearDOF, p),
          FloatLerp(camera.MinFarDOF, camera.MaxFarDOF, p)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Lens step and moves

void TXCamera::LensStep() {
  if (!moveToPosition_ && !moveToTarget_) {
    if (ScenarioMode) return;
    float k = 0;
    const bool valid = HeightFraction(target_, eye_, true, k);
    const LensValues lens = LensAt(*this, valid, k);
    if (DynamicFocalLength) SetFocalLength(lens.Focal);
    if (DynamicDOF) {
      LengthDOF = lens.Length;
      NearDOF = lens.Near;
      FarDOF = lens.Far;
    }
    // No move is prepared.
    StartFocalLength = EndFocalLength = -1;
    StartLengthDOF = EndLengthDOF = -1;
    StartNearDOF = EndNearDOF = -1;
    StartFarDOF = EndFarDOF = -1;
  }
  if (moveToPosition_) LensAlongMove(MoveStartTarget, MoveEndTarget);
  if (moveToTarget_) LensAlongMove({MoveFromX, 0, MoveFromZ}, {MoveToTargetX, 0, MoveToTargetY});
}

void TXCamera::LensAlongMove(const TVec3f& from, const TVec3f& to) {
  const TVec3f travelled{target_.x - from.x, 0, target_.z - from.z};
  const TVec3f whole{to.x - from.x, 0, to.z - from.z};
  const float wholeLength = Vec3fLength(whole);
  const bool followsFocal = DynamicFocalLength || moveToPosition_ || moveToTarget_;
  if (wholeLength <= 1e-6f) {
    // Nothing to travel on the ground: the end values at once.
    if (followsFocal) SetFocalLength(EndFocalLength);
    if (DynamicDOF) {
      LengthDOF = EndLengthDOF;
      NearDOF = EndNearDOF;
      FarDOF = EndFarDOF;
    }
    return;
  }
  const float t = std::clamp(Vec3fLength(travelled) / wholeLength, 0.0f, 1.0f);
  if (followsFocal) SetFocalLength(FloatLerp(StartFocalLength, EndFocalLength, FloatPower(t, FocalLengthPower)));
  if (DynamicDOF) {
    const float p = FloatPower(t, PowerDOF);
    LengthDOF = FloatLerp(StartLengthDOF, EndLengthDOF, p);
    NearDOF = FloatLerp(StartNearDOF, EndNearDOF, p);
    FarDOF = FloatLerp(StartFarDOF, EndFarDOF, p);
  }
}

void TXCamera::ComputeMoveLens(const TVec3f& startTarget, const TVec3f& endTarget, const TVec3f& startEye,
                               const TVec3f& endEye) {
  float k = 0;
  bool valid = HeightFraction(startTarget, startEye, false, k);
  const LensValues start = LensAt(*this, valid, k);
  valid = HeightFraction(endTarget, endEye, false, k);
  const LensValues end = LensAt(*this, valid, k);
  StartFocalLength = start.Focal;
  StartLengthDOF = start.Length;
  StartNearDOF = start.Near;
  StartFarDOF = start.Far;
  EndFocalLength = end.Focal;
  EndLengthDOF = end.Length;
  EndNearDOF = end.Near;
  EndFarDOF = end.Far;
}

// ---------------------------------------------------------------------------
// Dynamic fog

namespace {

// The map rectangle's edges in order: K0-K1, K1-K2, K2-K3, K3-K0 on the
// ground (x, z).
struct MapRectangle {
  TVec3f Corner[4];
  MapRectangle(float width, float height)
      : Corner{{-width / 2, 0, -height / 2},
               {width / 2, 0, -height / 2},
               {width / 2, 0, height / 2},
               {-width / 2, 0, height / 2}} {}

  // The ground distance from start to the first edge the segment crosses.
  bool FirstCrossing(const TVec3f& start, const TVec3f& end, float& distance) const {
    for (int i = 0; i < 4; ++i) {
      const TVec3f& a = Corner[i];
      const TVec3f& b = Corner[(i + 1) % 4];
      float x = 0, z = 0;
      if (SegmentIntersect2D(x, z, start.x, start.z, end.x, end.z, a.x, a.z, b.x, b.z)) {
        distance = std::sqrt((x - start.x) * (x - start.x) + (z - start.z) * (z - start.z));
        return true;
      }
    }
    return false;
  }
};

// The end of a ray from start along the ground part of direction.
bool GroundRayEnd(const TVec3f& start, const TVec3f& direction, float length, TVec3f& end) {
  const TVec3f flat{direction.x, 0, direction.z};
  if (!(Vec3fSqrLength(flat) > 0)) return false;
  end = Vec3fAddScaled(start, Vec3fNormalize(flat), length);
  return true;
}

}  // namespace

void TXCamera::GetDynamicFogDistance(bool useFrustum, float& maxDistance, float& distance, float& weight) {
  const TVec3f eye = WorldPosition();
  const TVec3f offset = Position().GetAsAffine();
  const TVec3f toward{-offset.x, 0, -offset.z};
  float width = float(MapW()), height = float(MapH());
  bool inside = true;
  if (std::fabs(eye.x) > width / 2) {
    width = 2 * std::fabs(eye.x);
    inside = false;
  }
  if (std::fabs(eye.z) > height / 2) {
    height = 2 * std::fabs(eye.z);
    inside = false;
  }
  maxDistance = std::min(width / 2, height / 2) + DynFogOffset;
  if (inside) DynFogDistance = maxDistance;

  // Outside the map, or looking straight down, the last distance stays.
  if (inside && Vec3fLength(toward) > 1e-6f) {
    const MapRectangle map(width, height);
    const float reach = width + height;
    TVec3f centreEnd;
    GroundRayEnd(eye, toward, reach, centreEnd);
    if (!useFrustum) {
      float d = 0;
      if (map.FirstCrossing(eye, centreEnd, d)) DynFogDistance = d;
    } else {
      // The rays along the frustum's left and right sides and the centre
      // ray: the mean of the distances they find and the nearest of them.
      TVec3f start[3], end[3];
      bool rays[3] = {false, false, true};
      start[2] = eye;
      end[2] = centreEnd;
      IXCameraHost* host = Host();
      if (TXShadowMap* shadow = host ? host->ShadowMap() : nullptr) {
        const auto& c = shadow->Frustum().Corners();
        const auto mid = [](const TVec3f& a, const TVec3f& b) { return Vec3fScale(Vec3fAdd(a, b), 0.5f); };
        const TVec3f m1 = mid(c[0], c[4]), m2 = mid(c[1], c[5]), m3 = mid(c[3], c[7]), m4 = mid(c[2], c[6]);
        start[0] = m1;
        start[1] = m3;
        rays[0] = GroundRayEnd(m1, Vec3fSub(m2, m1), reach, end[0]);
        rays[1] = GroundRayEnd(m3, Vec3fSub(m4, m3), reach, end[1]);
      }
      float sum = 0;
      int hits = 0;
      for (int i = 0; i < 3; ++i) {
        float d = 0;
        if (rays[i] && map.FirstCrossing(start[i], end[i], d)) {
          DynFogDistance = std::min(d, DynFogDistance);
          ++hits;
          sum += d;
        }
      }
      DynFogDistance = (sum + DynFogDistance) / float(hits + 1);
    }
  }

  distance = std::min(std::max(DynFogDistance + DynFogOffset, 0.0f), maxDistance);
  // A map of no size has no share to weigh.
  weight = maxDistance > 0 ? FloatPower((maxDistance - distance) / maxDistance, DynFogPower) : 0;
}

}  // namespace engine
