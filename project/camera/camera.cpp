// The game camera: creation and reset, the list's values, the target and
// eye setters, the ground queries, the per-frame step and the hooks of the
// interactive control.
//
// Sections: creation and reset | the list's values, target and eye |
// ground | frame step | the mark | elastic settings and control hooks

#include <algorithm>
#include <cmath>

#include "base/files/persistent.h"
#include "base/files/typedlists.h"
#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "objects/cameramark.h"
#include "objects/gameobject.h"
#include "objects/world/worldobject.h"
#include "project/camera/cameralist.h"
#include "project/players/players.h"
#include "script/gameclock.h"
#include "terrain/grid/terraindata.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/worldviews.h"
#include "terrain/water/water.h"

namespace engine {

// Keeps a camera whose Position is an offset from a target point, so world eye = target + offset,
// with scene y as height. ProgressFrame copies eye and target from the scene objects into eye_ and
// target_, lets at most one motion change those copies, clamps scripted moves to the ground and
// writes both back. Setters called between frames write the scene coordinates directly and mostly
// mirror them into the copies. Map size, ground, objects and players are reached through the
// owning list, and queries fall back to defaults while there is none.
std::string CameraNameCut(const std::string& name) {
  return name.size() > CameraNameLength ? name.substr(0, CameraNameLength) : name;
}

namespace {

// v turned by angle radians about the unit axis k, counter-clockwise seen
// from the axis' tip.
TVec3f TurnAbout(const TVec3f& v, const TVec3f& k, float angle) {
  // Rodrigues' rotation formula; k must have length 1, or the result is also scaled. Turning (1,
  // 0, 0) by 90 degrees about (0, 1, 0) gives s = 1, c = 0 and the result (0, 0, -1).
  float s, c;
  SinCos(angle, s, c);
  const TVec3f cross = Vec3fCross(k, v);
  const float along = Vec3fDot(k, v) * (1 - c);
  return {v.x * c + cross.x * s + k.x * along, v.y * c + cross.y * s + k.y * along,
          v.z * c + cross.z * s + k.z * along};
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and reset

TXCamera::TXCamera(TComponent* owner) : TKRTCamera(owner), restrictPolygon_(std::make_unique<TAffineVectorList>()) {
  RestrictRectangleFromMap();
  ResetView();
}

// Defined here because the header only forward-declares TAffineVectorList, and the unique_ptr
// needs the complete type to delete it.
TXCamera::~TXCamera() = default;

void TXCamera::ResetView() {
  SetDirection({0, 0, -1, 0});
  SetUp({0, 1, 0, 0});
  SetCameraStyle(TKRTCameraStyle::csPerspective);
  SetSceneScaleX(2);
  SetSceneScaleY(2);
  SetPosition({0, 12, 6, 1});
  eye_ = {0, 12, 6};
  SetFocalLength(50);
  SetDepthOfView(50);
  if (TKRTBaseSceneObject* target = TargetObject()) target->Position().SetPoint(0, 0, 0);
  target_ = {0, 0, 0};
  // Must follow the position and target assignments: ResetMotion copies both into the start and
  // end of the smooth move and derives the elastic distance from the eye.
  ResetMotion();
  markObject_.Clear();
  RelativeMarkQuarter = TXRelativeQuarter::rqBack;
  EnableProgress = true;
}

void TXCamera::ResetMotion() {
  elasticTargetObject_.Clear();
  MoveElapsed = 0;
  MoveStartEye = Position().GetAsAffine();
  MoveStartTarget = TargetPosition();
  moveToPosition_ = false;
  MoveToTargetStyle = TXMovingStyle::movConstantTime;
  MoveToTargetTime = 0;
  MoveSpeedToMark = 1;
  TurnSpeedToMark = 0.1f;
  moveToMarkObject_ = turnToMarkObject_ = tracking_ = false;
  RelativeMarkQuarter = TXRelativeQuarter::rqBack;
  TrackingDistance = 1;
  MarkCustomName.clear();
  MarkPlayerName.clear();
  AutoRayCast = false;
  markObject_.Clear();
  TargetDirection = {1, 0, 0};
  TrackingOffset = {0, 1, 0};
  // The ends equal the starts set above, so a smooth move started without new ends goes nowhere.
  MoveEndEye = Position().GetAsAffine();
  MoveEndTarget = TargetPosition();
  RestrictRectangleFromMap();
  ResetElastic();
}

void TXCamera::RestrictRectangleFromMap() {
  // The rectangle is centred on the origin: a 128 x 64 map gives -64..64 and -32..32. Converting
  // to float before halving keeps the half of an odd size, so size 1 gives 0.5.
  LeftX = -float(MapW()) / 2;
  RightX = float(MapW()) / 2;
  ForwardY = -float(MapH()) / 2;
  BackwardY = float(MapH()) / 2;
}

// ---------------------------------------------------------------------------
// The list's values, target and eye

int32_t TXCamera::MapW() const { return cameraList_ ? cameraList_->MapW() : 1; }
int32_t TXCamera::MapH() const { return cameraList_ ? cameraList_->MapH() : 1; }
TXProject* TXCamera::Project() const { return cameraList_ ? cameraList_->Project() : nullptr; }
IXCameraHost* TXCamera::Host() const { return cameraList_ ? cameraList_->Host() : nullptr; }

// Reads the scene object, not target_, so inside a frame step it still returns the target from
// before that step's write-back.
TVec3f TXCamera::TargetPosition() const {
  const TKRTBaseSceneObject* target = TargetObject();
  return target ? target->Position().GetAsAffine() : TVec3f{0, 0, 0};
}

TVec3f TXCamera::WorldPosition() { return AbsolutePosition().xyz(); }

float TXCamera::TargetX() const { return TargetPosition().x; }
float TXCamera::TargetY() const { return TargetPosition().z; }
float TXCamera::TargetZ() const { return TargetPosition().y; }

// The index is in scene order: 0 = x, 1 = height, 2 = z. Without a target object only the working
// copy changes, and TargetPosition goes on returning the origin.
void TXCamera::SetTargetComponent(int index, float value) {
  if (TKRTBaseSceneObject* target = TargetObject()) target->Position().SetComponent(index, value);
  target_[index] = value;
}

void TXCamera::SetTargetX(float value) {
  if (AnyMarkMode() || moveToTarget_) return;
  SetTargetComponent(0, value);
}

void TXCamera::SetTargetY(float value) {
  if (AnyMarkMode() || moveToTarget_) return;
  SetTargetComponent(2, value);
}

void TXCamera::SetTargetZ(float value) { SetTargetComponent(1, value); }

void TXCamera::SetRayCastTargetX(float value) {
  // Stored before the snap, which reads the target back to find the ground point.
  SetTargetComponent(0, value);
  if (!AnyMarkMode() && !moveToTarget_) SnapTargetToGround();
}

void TXCamera::SetRayCastTargetY(float value) {
  SetTargetComponent(2, value);
  if (!AnyMarkMode() && !moveToTarget_) SnapTargetToGround();
}

void TXCamera::SnapTargetToGround() {
  const TVec3f target = TargetPosition(), eye = Position().GetAsAffine();
  // The ground is sampled under the eye, not under the target: target (10, 0, 5) with eye offset
  // (0, 12, 6) samples (10, 11).
  const float h = GroundHeightAt(target.x + eye.x, target.z + eye.z);
  SetTargetComponent(1, h);
  // Read after the target's height changed, since moving the target carries the camera along. With
  // h = 3 and an eye offset 0.5 high the camera stands at 3.5 and is lifted to 4; with an offset
  // of 12 it stays at 15.
  TVector4f world = AbsolutePosition();
  if (h + 1 > world.y) {
    world.y = h + 1;
    SetAbsolutePosition(world);
  }
  // Lifting the camera in world space changed its local offset, so the working eye is read again.
  eye_ = Position().GetAsAffine();
}

void TXCamera::SetPositionY(float value) {
  if (AnyMarkMode() || moveToTarget_ || allowElasticMode_) return;
  Position().SetY(value);
  eye_.y = value;
}

float TXCamera::CurrentTrnHeight() {
  const TVec3f world = WorldPosition();
  return world.y - GroundHeightAt(world.x, world.z);
}

void TXCamera::TurnAroundTarget(float angle) {
  if (moveToTarget_ || moveToPosition_ || AnyMarkMode()) return;
  const TVec3f offset = Position().GetAsAffine();
  const float length = Vec3fLength(offset);
  // An eye on its target has no direction to turn.
  if (!(length > 0)) return;
  TVec3f up = Up().GetAsAffine();
  if (Vec3fIsZero(up)) up = {0, 1, 0};
  up = Vec3fNormalize(up);
  TVec3f n = Vec3fScale(offset, 1 / length);

  // The angle to Up is kept 0.025 radians away from either pole: the eye
  // tilts about the right vector (Up x n) until it is.
  TVec3f right = Vec3fCross(up, n);
  // With the eye on the line of Up the cross product vanishes and gives no axis, so x is used
  // instead.
  right = Vec3fSqrLength(right) < 1e-6f ? TVec3f{1, 0, 0} : Vec3fNormalize(right);
  // Rounding can push the dot product of two unit vectors just past 1, where the arc cosine is
  // undefined.
  const float angleToUp = FloatArcCos(std::clamp(Vec3fDot(n, up), -1.0f, 1.0f));
  const float kept = std::clamp(angleToUp, 0.025f, 3.1165926f);
  // A positive turn about right leads away from Up: an angle of 0.01 is kept at 0.025, so n tilts
  // by 0.015.
  if (kept != angleToUp) n = Vec3fNormalize(TurnAbout(n, right, kept - angleToUp));

  n = Vec3fRotateAround(n, up, -DegreesToRadians(angle));
  // n has unit length, so scaling by the old length keeps the eye's distance to the target.
  eye_ = Vec3fScale(n, length);
  Position().SetAsAffine(eye_);
  if (ElasticTargetObject()) WantedTargetObjectEye = eye_;
  // Comes after the new Position is set, because the tilt can change the horizontal distance that
  // ResetElastic measures.
  ResetElastic();
}

// ---------------------------------------------------------------------------
// Ground

float TXCamera::GroundHeightAt(float x, float z) const {
  IXCameraHost* host = Host();
  IXTerrainGround* ground = host ? host->Ground() : nullptr;
  if (!ground) return 0;
  float height = ground->GetHeightAt(x, -z);
  // The water surface of a water cell counts as ground where it is higher.
  const TXTerrainData* data = ground->TerrainData();
  // The bounds keep the floored values well inside int32_t; NaN and infinite coordinates fail the
  // comparison and skip the water lookup.
  if (data && std::fabs(x) < 1e6f && std::fabs(z) < 1e6f) {
    // Cells count from the map's corner while coordinates count from its centre: with width 128, x
    // = -3.5 floors to -4 and gives row 60.
    const int32_t row = FloatFloor(x) + ground->Width() / 2, col = FloatFloor(z) + ground->Height() / 2;
    if (const TXWaterProxy* water = data->GetWaterProxy(row, col)) {
      const float surface = water->GetWaterOffset() + water->Position().Y();
      if (surface > height) height = surface;
    }
  }
  return height;
}

namespace {

// The top of object and of its game-object children under (x, z): a ray
// straight down from above the object's box.
void FindObjectTop(TKRTBaseSceneObject* object, float x, float z, float& height, TVec3f& point, bool& found) {
  // An object that cannot be ray-picked adds no height itself, but its children are still
  // searched.
  if (auto* target = dynamic_cast<IXRayPickTarget*>(object)) {
    TVector4f half, scale;
    object->GetHalfExtentsUnscaled(half);
    object->GetAbsoluteScale(scale);
    // The largest scaled half extent of the three axes is used, not just y, so an object laid on
    // its side is still covered. Half extents (1, 2, 3) with scale (2, 1, 1) give 3; the absolute
    // values handle mirrored scales.
    const float top = std::max({half.x * std::fabs(scale.x), half.y * std::fabs(scale.y), half.z * std::fabs(scale.z)});
    const TVec3f start{x, object->AbsolutePosition().y + top, z};
    TVec3f hit;
    // height carries the best hit so far through the recursion and across the caller's objects, so
    // only a strictly higher hit replaces it.
    if (target->RayCastIntersect(start, {0, -1, 0}, hit) && hit.y > height) {
      height = hit.y;
      point = hit;
      found = true;
    }
  }
  for (int i = 0; i < object->GetChildCount(); ++i) {
    TKRTBaseSceneObject* child = object->GetChild(i);
    // A child that is not a world object is skipped together with everything below it.
    if (dynamic_cast<IXWorldObject*>(child)) FindObjectTop(child, x, z, height, point, found);
  }
}

}  // namespace

bool TXCamera::GetObjectTopAt(float x, float z, float& height, TVec3f& point) const {
  // Starts below any real height so that the first hit wins.
  height = -3.4e38f;
  IXCameraHost* host = Host();
  TXSpacePartition* space = host ? host->SpacePartition() : nullptr;
  if (!space) return false;
  TPersistentObjectList& wrappers = objectsAtPoint_;
  // Set before Clear: the list only borrows the partition's wrappers, and emptying it of the
  // previous call's entries must not release them.
  wrappers.ReleaseOnClear = false;
  wrappers.Clear();
  space->KeepObjectsAtPoint(&wrappers, x, z, 0.5f);
  bool found = false;
  for (int32_t i = 0; i < wrappers.Count(); ++i) {
    const auto* wrapper = dynamic_cast<const TXSpaceChild*>(wrappers.Get(i));
    if (wrapper && wrapper->CameraCollider()) FindObjectTop(wrapper->Child(), x, z, height, point, found);
  }
  return found;
}

// ---------------------------------------------------------------------------
// Frame step

void TXCamera::ProgressFrame(const TKRTProgressTimes& times) {
  // The inherited step runs even when EnableProgress is off; only the camera's own motion stops.
  TKRTCamera::ProgressFrame(times);
  if (!EnableProgress) return;
  const float dt = float(times.DeltaTime);
  frameDt_ = dt;
  // Reloaded every frame so that changes made to the scene objects since the last step are the
  // starting point.
  eye_ = Position().GetAsAffine();
  target_ = TargetPosition();

  // The polygon around the player's groups is rebuilt every Interval of
  // game time.
  if (bounded_ && Interval > 0) {
    float factor = 1;
    if (IXCameraHost* host = Host())
      if (const TXDateTimeManager* clock = host->DateTimeManager()) factor = clock->GetCurrentIntervalFactor();
    // dt is in seconds and Interval in milliseconds: at 0.05 s, factor 1 and Interval 2500 each
    // frame adds 0.02, so a rebuild comes about every 50 frames.
    DeltaTime += dt * 1000 * factor / Interval;
    if (DeltaTime > 1) {
      RebuildRestrictPolygon();
      // The remainder carries over to keep the rhythm, but a long frame still rebuilds once: 3.4
      // becomes 0.4.
      DeltaTime = FloatFrac(DeltaTime);
    }
  }

  // One motion at most, the scripted ones first.
  if (moveToTarget_) {
    // Scripted motions move the eye without the elastic state, so the flag makes the next plain
    // elastic frame resynchronise first.
    ElasticResync = true;
    TargetMoveStep(dt);
    if (freeRotationMode_)
      FreeRotationStep(false);
    else
      ElasticStep(false);
  } else if (moveToPosition_) {
    ElasticResync = true;
    SmoothMoveStep(dt);
  } else if (AnyMarkMode()) {
    ElasticResync = true;
    MarkStep(dt);
  } else if (allowElasticMode_ && freeRotationMode_) {
    ElasticResync = false;
    FreeRotationStep(true);
  } else if (allowElasticMode_) {
    // ResetElastic also clears the flag, so this happens once after a scripted motion.
    if (ElasticResync) ResetElastic();
    ElasticStep(true);
  } else if (ElasticTargetObject()) {
    FollowStep();
    ElasticStep(false);
  } else {
    // No motion: what others did to the eye or the target this frame stays.
    return;
  }

  // Only the two scripted moves are clamped here, on the working copies and before the write-back.
  if (!ScenarioMode) {
    if (moveToPosition_) {
      if (freeRotationMode_)
        ClampToGround(false, HasElasticMode(TXElasticMode::emTargetRaycast));
      else
        ClampToGround(HasElasticMode(TXElasticMode::emCameraRaycast), false);
    } else if (moveToTarget_) {
      ClampToGround(true, true);
    }
  }
  if (DynamicFocalLength || DynamicDOF || moveToPosition_ || moveToTarget_) LensStep();

  // This overwrites whatever a step wrote straight to Position, so a step must put its result in
  // eye_ and target_ as well.
  Position().SetAsAffine(eye_);
  if (TKRTBaseSceneObject* target = TargetObject()) target->Position().SetAsAffine(target_);
}

void TXCamera::ClampToGround(bool cameraFlag, bool targetFlag) {
  // The ground is sampled where the objects stood before this step, while the limits apply to the
  // new working values.
  const TVec3f target = TargetPosition(), eye = Position().GetAsAffine();
  const float groundTarget = GroundHeightAt(target.x, target.z);
  const float groundCamera = GroundHeightAt(target.x + eye.x, target.z + eye.z);
  // The target is clamped first, because the eye's world height below is eye_.y + target_.y. With
  // ground 4, SphereHeightMin 0.5, target 1 and eye 3, the sum 4 is below 4.5 and the eye rises to
  // 3.5.
  if (targetFlag) {
    const float lowest = groundTarget + (freeRotationMode_ ? SphereLengthMin : HeightTarget);
    if (lowest + 1e-6f > target_.y) target_.y = lowest;
  }
  if (cameraFlag && eye_.y + target_.y < groundCamera + SphereHeightMin)
    eye_.y = groundCamera + SphereHeightMin - target_.y;
}

void TXCamera::SetWorldPositionInStep(const TVec3f& world) {
  SetAbsolutePosition({world.x, world.y, world.z, 1});
  // Relative to the working target, not the object's position, because the write-back places the
  // target at target_ and the sum must give world again.
  eye_ = Vec3fSub(world, target_);
}

void TXCamera::AdjustToCoordinateChange(TKRTCoordinates* sender) {
  TKRTCamera::AdjustToCoordinateChange(sender);
  // Compared by address, so a change of Position alone leaves the view basis as it was.
  if (sender == &Direction() || sender == &Up()) RecomputeViewBasis();
}

void TXCamera::RecomputeViewBasis() {
  TVec3f dir;
  if (TKRTBaseSceneObject* target = TargetObject())
    dir = Vec3fSub(target->AbsolutePosition().xyz(), WorldPosition());
  else
    dir = Direction().GetAsAffine();
  dir = Vec3fSqrLength(dir) > 0 ? Vec3fNormalize(dir) : TVec3f{0, 0, 1};
  const TVec3f up = Up().GetAsAffine();
  TVec3f right = Vec3fCross(dir, up);
  // A view along Up gives no right vector; z and then x stand in for the view direction until one
  // does.
  if (Vec3fLength(right) < 1e-5f) right = Vec3fCross({0, 0, 1}, up);
  if (Vec3fLength(right) < 1e-5f) right = Vec3fCross({1, 0, 0}, up);
  TVec3f camUp = Vec3fCross(right, dir);
  if (Vec3fSqrLength(camUp) > 0) camUp = Vec3fNormalize(camUp);
  // This points opposite to right: looking along (0, 0, -1) with Up (0, 1, 0), right is (1, 0, 0)
  // and the pitch axis becomes (-1, 0, 0). If its horizontal part is zero, the previous axis
  // stays.
  const TVec3f side = Vec3fCross(camUp, dir);
  const TVec3f sideFlat{side.x, 0, side.z};
  if (Vec3fSqrLength(sideFlat) > 0) pitchAxis_ = Vec3fNormalize(sideFlat);
  // Looking almost straight up or down leaves no usable horizontal view direction, so the
  // horizontal part of the camera's up vector serves as forward.
  const TVec3f flat = dir.x * dir.x + dir.z * dir.z < 1e-6f ? TVec3f{camUp.x, 0, camUp.z} : TVec3f{dir.x, 0, dir.z};
  if (Vec3fSqrLength(flat) > 0) forward_ = Vec3fNormalize(flat);
}

// ---------------------------------------------------------------------------
// The mark

void TXCamera::SetMarkObject(TObject* object) {
  markObject_.Set(object);
  MarkPlayerName.clear();
  MarkCustomName.clear();
  // The cast yields null for nullptr and for objects that are no camera mark; both names then stay
  // empty and the mark cannot be found again by name.
  if (auto* mark = dynamic_cast<IXCameraMark*>(object)) {
    MarkPlayerName = mark->GetPlayerName();
    MarkCustomName = mark->GetCustomName();
  }
}

TObject* TXCamera::GetMarkObject() {
  TObject* object = markObject_.Get();
  // FindMarkObject empties the names and only a successful lookup refills them, so a failed search
  // is not repeated on later calls.
  if (!object && !MarkPlayerName.empty() && !MarkCustomName.empty()) {
    FindMarkObject(MarkPlayerName, MarkCustomName);
    object = markObject_.Get();
  }
  return object;
}

void TXCamera::FindMarkObject(const std::string& playerName, const std::string& customName) {
  // Copies: the names may be the camera's own, emptied here.
  const std::string player = playerName, custom = customName;
  MarkPlayerName.clear();
  MarkCustomName.clear();
  IXCameraHost* host = Host();
  TXPlayers* players = host ? host->Players() : nullptr;
  if (!players) return;
  if (const TXPlayer* owner = players->FindPlayerByName(player))
    if (TKRTBaseSceneObject* object = owner->FindGameObjectByName(custom)) SetMarkObject(object);
}

// ---------------------------------------------------------------------------
// Elastic settings and control hooks

void TXCamera::SetAllowElasticMode(bool value) {
  if (value == allowElasticMode_) return;
  WantedTargetObjectEye = Position().GetAsAffine();
  allowElasticMode_ = value;
  if (value) {
    ResetElastic();
    ExcludeElasticMode(TXElasticMode::emTargetObjRotate);
    // Applies the current value again now that allowElasticMode_ is set, since the setter shapes
    // the view only while the elastic mode is on.
    SetFreeRotationMode(freeRotationMode_);
  }
}

void TXCamera::SetBounded(bool value) {
  bounded_ = value;
  NearestGroupIndex = -1;
}

void TXCamera::SetElasticTargetRaycastMode(bool value) {
  if (value)
    IncludeElasticMode(TXElasticMode::emTargetRaycast);
  else
    ExcludeElasticMode(TXElasticMode::emTargetRaycast);
}

void TXCamera::SetElasticCameraRaycastMode(bool value) {
  if (value)
    IncludeElasticMode(TXElasticMode::emCameraRaycast);
  else
    ExcludeElasticMode(TXElasticMode::emCameraRaycast);
}

void TXCamera::ResetElastic() {
  ElasticResync = false;
  CurrentTargetOffset = 0;
  CurrentCameraOffset = 0;
  const TVec3f eye = Position().GetAsAffine();
  // Horizontal distance only: the reset eye (0, 12, 6) gives 6.
  ElasticCameraDist = std::sqrt(eye.x * eye.x + eye.z * eye.z);
}

void TXCamera::SetElasticCameraDist(float d) {
  // With the default limits 1 and 10, 0.2 becomes 1 and 15 becomes 10; should the limits cross,
  // SphereLength wins.
  d = std::min(std::max(d, SphereLengthMin), SphereLength);
  if (freeRotationMode_) {
    const TKRTBaseSceneObject* followed = ElasticTargetObject();
    const float base = followed ? followed->Position().Y() : GroundHeightAt(target_.x, target_.z);
    const float band = SphereLength - SphereLengthMin;
    const float t = band != 0 ? (d - SphereLengthMin) / band : 0;
    // The distance is mapped onto a height: with base 2, limits 1 and 10, DTimeMaxHeight 10 and d
    // = 5.5, t is 0.5 and the height halfway between 3 and 10 is 6.5.
    AbsoluteElasticHeight = FloatLerp(base + SphereLengthMin, DTimeMaxHeight, t);
  }
  ElasticCameraDist = d;
  IncludeElasticMode(TXElasticMode::emDistance);
}

float TXCamera::ElasticHeight(float x, float z) const {
  // A zero-length band has no distance share: the height at the target.
  if (!(SphereLength > 0)) return 0;
  const float length = std::sqrt(x * x + z * z);
  float s, c;
  // The sine runs from -1 at the target to 0 at SphereLength, so the height starts flat and
  // steepens: with both limits 10, a length of 5 gives about 2.93. Nothing caps it, and a length
  // of 20 gives 20.
  SinCos(length * cPIdiv2 / SphereLength - cPIdiv2, s, c);
  return (s + 1) * SphereHeight;
}

}  // namespace engine
