// The game object's placement and orientation: the rules that run on every
// position change (decal, ground, objects stood on, plateau, tilt to the
// slope, facing the map centre), the virtual axes and the relative queries
// built on them, turning and moving, transformation frames, water and the
// collision geometry kept by the space partition.
//
// Sections:
//   helpers, script registers
//   coordinate changes and the position rules
//   ground placement, sweeps, standing on objects
//   terrain shaping and tilting
//   virtual axes and relative queries
//   moves, transformation frames, water, collision geometry
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/maths/detmath.h"
#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "mesh/octree.h"
#include "mesh/skeleton.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodlevels.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "objects/gameobject_internal.h"
#include "objects/gameobjectsite.h"
#include "objects/world/world.h"
#include "script/scripthost.h"
#include "script/symbols/handles.h"

namespace engine {

namespace {

constexpr double kDegToRadD = 3.14159265358979323846 / 180.0;

TXOffsetProperty* EnabledOffset(const TXGameObject& object) {
  TXOffsetProperty* offset = object.Properties() ? object.Properties()->OffsetProperty() : nullptr;
  return offset && offset->Enabled ? offset : nullptr;
}

TVec3f Horizontal(TVec3f v) {
  v.y = 0;
  return v;
}

// Unit length, or the vector as it is when it has none.
TVec3f Unit(const TVec3f& v) {
  const float length = Vec3fLength(v);
  return length > 0 ? Vec3fScale(v, 1 / length) : v;
}

// Makes the compiler hold v as the three Singles it is before the next
// product. Vec3fCross works in Doubles and rounds each component to a
// Single; GCC 12's vectoriser at -O2 may carry the Double lanes of one
// cross product on into the next and skip that rounding, so the axes of a
// tilted object (and every step it then walked along the slope) depended
// on the optimisation level and on the sanitizer build's instrumentation,
// and a recording made by one build parted from its replay in another.
void KeepPlacementSingles(TVec3f& v) { asm volatile("" : "+m"(v)); }

float DegreesCos(float degrees) { return float(DetCos(double(degrees) * kDegToRadD)); }

// The quarter of a point (seen along v, the unit vector from it to the
// object) for a forward vd of unit length, with the front and back cones
// `angle` degrees wide.
int32_t Quarter(const TVec3f& vd, const TVec3f& v, float angle) {
  if (angle > 90) angle = 90;
  const float c = Vec3fDot(vd, v);
  if (c > DegreesCos(angle / 2)) return 0;
  if (c < DegreesCos(180 - angle / 2)) return 2;
  return Vec3fCross(vd, v).y >= 0 ? 3 : 1;
}

// The position field written without a change notification.
void SetPositionSilently(TXGameObject& object, const TVec3f& p) { object.Position().SetXYZWSilently(p.x, p.y, p.z, 1); }

// Delphi's Round: halves to the even neighbour.
int32_t RoundHalfEven(float v) { return int32_t(std::nearbyint(v)); }

}  // namespace

static_assert(ScriptIntRegisterCount == TScriptRegisters::kCount);
static_assert(ScriptFloatRegisterCount <= TScriptRegisters::kCount);
int32_t* ScriptIntRegisters() { return ScriptRegisters().Int; }
float* ScriptFloatRegisters() { return ScriptRegisters().Float; }

// ---------------------------------------------------------------------------
// Coordinate changes and the position rules

void TXGameObject::AdjustToCoordinateChange(TKRTCoordinates* sender) {
  if (sender == &Position()) {
    if (inertia_) inertia_->ObjectMoved();
    ApplyPositionRules();
  } else if (sender == &Direction() || sender == &Up()) {
    VirtualAxesChanged = true;
  }
  TKRTBaseSceneObject::AdjustToCoordinateChange(sender);
}

void TXGameObject::MarkTransformationChanged() {
  // The scene's turns, pitches and rolls write the axes without a change
  // notice: the transformed virtual axes are computed again.
  VirtualAxesChanged = true;
  if (isWorldObject_) UpdateCollisionPlacement();
  TKRTBaseSceneObject::MarkTransformationChanged();
}

void TXGameObject::ApplyPositionRules() {
  if (!isWorldObject_) return;
  if (decal_) decal_->FollowObject();
  TXOffsetProperty* offset = EnabledOffset(*this);
  if (!offset) return;
  if (offset->AutoOffset && !TrackPoint()->IsFlying()) PlaceOnGround(false);
  if (!offset->AutoExt) return;
  if (offset->AutoPlateauTerrain) PlateauTerrainUnder(false);
  if (offset->AutoNormalizeTerrain) NormalizeToTerrain(0, false);
  if (offset->AutoDirectToCenter) DirectToCenter();
}

IXGameGround* TXGameObject::GetGround() const { return player_ ? player_->GetGround() : nullptr; }

TXWorld* TXGameObject::GetWorld() const {
  IXGameObjectSite* site = GameObjectSiteOf(player_);
  if (TXWorld* world = site ? site->World() : nullptr) return world;
  return player_ ? player_->GetWorld() : nullptr;
}

bool TXGameObject::UsesAutoOffset() const {
  const TXOffsetProperty* offset = EnabledOffset(*this);
  return isWorldObject_ && offset && offset->AutoOffset && !TrackPoint()->IsFlying();
}

float TXGameObject::GetOffsetY() const { return UsesAutoOffset() ? properties_->OffsetProperty()->Offset.y : 0; }

bool TXGameObject::UsesAutoPlateau() const {
  const TXOffsetProperty* offset = EnabledOffset(*this);
  return isWorldObject_ && offset && offset->AutoPlateauTerrain;
}

float TXGameObject::GetPlateauRadius() const {
  return UsesAutoPlateau() ? properties_->OffsetProperty()->AutoPlateauTerrainRadius : 0;
}

// ---------------------------------------------------------------------------
// Ground placement, sweeps, standing on objects

void TXGameObject::PlaceOnGround(bool notify) {
  if (PlacedThisFrame) return;
  IXGameGround* ground = GetGround();
  auto groundHeight = [ground](float x, float z) { return ground ? ground->GetGroundHeight(x, -z) : 0.0f; };
  const TXOffsetProperty* offsetProperty = properties_ ? properties_->OffsetProperty() : nullptr;
  const float offsetY = offsetProperty ? offsetProperty->Offset.y : 0;
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  const TVec3f position = Position().GetAsAffine();
  if (BVRayCastCount > 0 && mesh && mesh->BVTestEnabled) {
    // The move as it was: from where the local matrix still has the object
    // to the new place at the old height.
    const TVec3f from = BuiltLocalMatrix()[3].xyz();
    const TVec3f to{position.x, from.y, position.z};
    const TXSweepHit sweep = SweepBoundingSphere(from, to);
    if (sweep.Hit) TrackPoint()->BoundingVolumeCollision(from, to, sweep.Normal, sweep.Point);
    const TVec3f lift = Vec3fScale(VirtualUp, mesh->BVTestShpereRadius);
    const TVec3f start = Vec3fAdd(sweep.Point, lift);
    TVec3f end = sweep.Point;
    end.y = groundHeight(end.x, end.z) + offsetY;
    end.x += 0.001f;
    end = Vec3fAdd(end, lift);
    const TXSweepHit down = SweepSphereAgainstCollided(start, end, mesh->BVTestShpereRadius);
    end = down.Hit ? down.Centre : start;
    if (sweep.Hit || down.Hit)
      SetPositionSilently(*this, Vec3fSub(end, lift));
    else
      SetPositionSilently(*this, {position.x, groundHeight(position.x, position.z) + offsetY, position.z});
    if (notify) MarkTransformationChanged();
  } else {
    float h = groundHeight(position.x, position.z) + offsetY;
    if (RayCastStandCount > 0) StandOnCollided(h, AbsolutePosition().xyz());
    if (h != position.y) {
      SetPositionSilently(*this, {position.x, h, position.z});
      if (notify) MarkTransformationChanged();
    }
  }
  PlacedThisFrame = true;
}

TXGameObject::TXSweepHit TXGameObject::SweepBoundingSphere(const TVec3f& from, const TVec3f& to) {
  TXSweepHit answer;
  answer.Normal = {0, 1, 0};
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  const float r = mesh ? mesh->BVTestShpereRadius : 0;
  if (r < 1e-6f) {
    answer.Point = to;
    return answer;
  }
  const TVec3f lift = Vec3fScale(VirtualUp, r);
  TVec3f a = Vec3fAdd(from, lift), b = Vec3fAdd(to, lift);
  const TVec3f target = b;
  TVec3f point = b;
  for (int round = 1; round <= 4; ++round) {
    const TXSweepHit contact = SweepSphereAgainstCollided(a, b, r);
    if (!contact.Hit) {
      point = b;
      break;
    }
    answer.Hit = true;
    if (Vec3fSqrDistance(contact.Centre, target) < 1e-12f || round == 4) {
      point = contact.Centre;
      break;
    }
    const TVec3f n = Unit(Vec3fSub(contact.Centre, contact.Point));
    if (std::fabs(n.y) < std::fabs(answer.Normal.y)) answer.Normal = n;
    // The rest of the move slides along the plane through the centre.
    b = Vec3fAdd(b, Vec3fScale(n, Vec3fDot(Vec3fSub(contact.Centre, b), n)));
    a = contact.Centre;
    a = Vec3fAdd(a, Vec3fScale(n, 1e-6f));
    b = Vec3fAdd(b, Vec3fScale(n, 1e-6f));
  }
  answer.Point = Vec3fSub(point, lift);
  answer.Normal = Unit(answer.Normal);
  return answer;
}

namespace {

// The whole-actor placement of the object's current transformation frame,
// when the object stands on it that way.
bool UsesTLFPlacement(TXGameObject& object, TMat4f& toWorld, TMat4f& toObject) {
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(object);
  TXLODActor* actor = object.GetLODActor();
  if (!mesh || !mesh->RayCastUsingTLF || !actor || actor->Reference != TActorAnimationReference::aarTransform)
    return false;
  object.GetTLFAbsoluteMatrix(toWorld);
  toObject = toWorld;
  Mat4fInvertInPlace(toObject);
  return true;
}

// A sphere of radius r swept from a along the unit vector v over distance d
// against the object's own mesh (its proxy's variant, in the object's
// frame); the contact point and normal in world axes.
bool SweepAgainstMesh(TXGameObject& object, const TVec3f& a, const TVec3f& v, float d, float r, TVec3f& point,
                      TVec3f& normal) {
  TXLODProxyActor* proxy = object.ProxyActor();
  TXLODActor* actor = proxy ? proxy->LODActor() : nullptr;
  TXLODActorCollection* variant = actor ? actor->GetVariant(proxy->ActorIndex) : nullptr;
  if (!variant) return false;
  if (!variant->Octree()) variant->BuildOctree(3);
  TOctree* octree = variant->Octree();
  if (!octree) return false;
  TMat4f toWorld, toObject;
  if (!UsesTLFPlacement(object, toWorld, toObject)) {
    toWorld = object.GetAbsoluteMatrix();
    toObject = object.GetInverseAbsoluteMatrix();
  }
  // The mesh's frame may be scaled: distances shrink with its mean scale.
  const float scale =
      (Vec3fLength(toWorld[0].xyz()) + Vec3fLength(toWorld[1].xyz()) + Vec3fLength(toWorld[2].xyz())) / 3;
  if (!(scale > 1e-12f)) return false;
  const TVector4f start = Vec4fTransform({a.x, a.y, a.z, 1}, toObject);
  const TVector4f direction = Vec4fNormalizeXYZ(Vec4fTransform({v.x, v.y, v.z, 0}, toObject));
  TVector4f contact, contactNormal;
  if (!octree->SweepSphere(start, direction, d / scale, r / scale, &contact, &contactNormal)) return false;
  point = Vec4fTransform({contact.x, contact.y, contact.z, 1}, toWorld).xyz();
  normal = Unit(Vec4fTransform({contactNormal.x, contactNormal.y, contactNormal.z, 0}, toWorld).xyz());
  return true;
}

// Keeps the contact whose sphere centre lies nearest to a, for object and
// its child objects.
void SweepObjectTree(TXGameObject& object, const TVec3f& a, const TVec3f& v, float d, float r,
                     TXGameObject::TXSweepHit& kept, float& keptDistance) {
  TVec3f p, n;
  if (SweepAgainstMesh(object, a, v, d, r, p, n)) {
    // The centres on the line a + t v at distance r from p: t^2 - 2 t (v.w)
    // + |w|^2 - r^2 = 0 with w = p - a.
    const TVec3f w = Vec3fSub(p, a);
    const float b = Vec3fDot(v, w);
    const float disc = b * b - (Vec3fDot(w, w) - r * r);
    if (disc >= 0) {
      const float root = std::sqrt(disc);
      const float t1 = b - root, t2 = b + root;
      const float t = std::fabs(t1) <= std::fabs(t2) ? t1 : t2;
      const TVec3f centre = Vec3fAdd(a, Vec3fScale(v, t));
      const float distance = Vec3fSqrDistance(centre, a);
      if (!kept.Hit || distance < keptDistance) {
        kept.Hit = true;
        kept.Centre = centre;
        kept.Point = p;
        kept.Normal = n;
        keptDistance = distance;
      }
    }
  }
  for (int32_t i = 0; i < object.GetChildObjectCount(); ++i)
    SweepObjectTree(*object.GetChildObject(i), a, v, d, r, kept, keptDistance);
}

}  // namespace

TXGameObject::TXSweepHit TXGameObject::SweepSphereAgainstCollided(const TVec3f& a, const TVec3f& b, float r) {
  TXSweepHit kept;
  const float d = Vec3fDistance(a, b);
  if (d < 1e-6f) return kept;
  const TVec3f v = Vec3fScale(Vec3fSub(b, a), 1 / d);
  float keptDistance = 0;
  for (int32_t i = 0; i < GetCollidedObjectCount(); ++i) {
    TXGameObject* other = GetCollidedObject(i);
    const TXCollisionMeshProperty* mesh = other ? EnabledCollisionMesh(*other) : nullptr;
    if (!mesh || !mesh->RayCastIntersect || !mesh->BVRayCastIntersect) continue;
    SweepObjectTree(*other, a, v, d, r, kept, keptDistance);
  }
  kept.Normal = Unit(kept.Normal);
  return kept;
}

bool TXGameObject::RayCastForStanding(const TVector4f& start, const TVector4f& vector, TVector4f* point,
                                      TVector4f* normal, TVec3f* triangle) {
  TMat4f toWorld, toObject;
  if (!UsesTLFPlacement(*this, toWorld, toObject))
    return triangle ? proxy_->OctreeRayCastTriangle(start, vector, point, normal, triangle)
                    : proxy_->OctreeRayCast(start, vector, point, normal);
  TVector4f p, n;
  if (!proxy_->OctreeRayCastMatrix(toObject, toWorld, start, vector, &p, &n)) return false;
  if (point) *point = p;
  if (normal) *normal = n;
  if (triangle) {
    // The TLF-placed mesh answers no triangle: three points of the hit
    // plane, wound like the ground's, stand for it.
    const TVec3f up = Unit(n.xyz());
    const TVec3f side = Unit(std::fabs(up.x) < 0.9f ? Vec3fCross(up, {1, 0, 0}) : Vec3fCross(up, {0, 0, 1}));
    const TVec3f other = Vec3fCross(up, side);
    triangle[0] = p.xyz();
    triangle[1] = Vec3fAdd(p.xyz(), other);
    triangle[2] = Vec3fAdd(p.xyz(), side);
    if (Vec3fDot(Vec3fCross(Vec3fSub(triangle[2], triangle[0]), Vec3fSub(triangle[1], triangle[0])), up) < 0)
      std::swap(triangle[1], triangle[2]);
  }
  return true;
}

namespace {

// The ray test of StandOnCollided for one object and its child objects;
// notifier runs the object's notify state (a child's is run by its parent).
bool StandOnTree(TXGameObject& self, TXGameObject& object, TXGameObject& notifier, const TVector4f& start, float& h,
                 TVec3f* triangle) {
  bool hit = false;
  const TVector4f down{0, -1, 0, 0};
  TVector4f point, normal;
  TVec3f corners[3];
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(object);
  if (mesh && mesh->RayCastIntersect &&
      object.RayCastForStanding(start, down, &point, &normal, triangle ? corners : nullptr) && point.y > h) {
    h = point.y + self.GetOffsetY();
    hit = true;
    if (triangle)
      for (int i = 0; i < 3; ++i) triangle[i] = corners[i];
    if (!mesh->RayCastNotifyState.empty()) {
      int32_t* registers = ScriptIntRegisters();
      registers[0] = int32_t(ScriptHandleOf(&object));
      registers[1] = int32_t(ScriptHandleOf(&self));
      notifier.ExecuteStateNow(mesh->RayCastNotifyState);
    }
  }
  for (int32_t i = 0; i < object.GetChildObjectCount(); ++i)
    hit = StandOnTree(self, *object.GetChildObject(i), object, start, h, triangle) || hit;
  return hit;
}

}  // namespace

bool TXGameObject::StandOnCollided(float& h, const TVec3f& at, TVec3f* triangle) {
  const TVector4f start{at.x, at.y + 0.2f, at.z, 1};
  bool hit = false;
  for (int32_t i = 0; i < GetCollidedObjectCount(); ++i)
    if (TXGameObject* other = GetCollidedObject(i)) hit = StandOnTree(*this, *other, *other, start, h, triangle) || hit;
  return hit;
}

// ---------------------------------------------------------------------------
// Terrain shaping and tilting

void TXGameObject::NormalizeToTerrain(int32_t frame, bool useFrameBox) {
  TVec3f centre = AbsolutePosition().xyz();
  if (useFrameBox) {
    TVec3f min{-0.5f, -0.5f, -0.5f}, max{0.5f, 0.5f, 0.5f};
    TXLODActor* actor = GetLODActor();
    if (TXLODActorCollection* variant = actor ? actor->GetVariant(proxy_->ActorIndex) : nullptr)
      variant->GetFrameBounds(frame, min, max);
    const TVec3f middle = Vec3fScale(Vec3fAdd(min, max), 0.5f);
    centre = Vec3fAdd(centre, Vec3fTransformDirection(middle, GetAbsoluteMatrix()));
  }
  IXGameGround* ground = GetGround();
  TVec3f corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  // The ground height is the start of the search for a collided object to
  // stand on; without one the ground's triangle alone gives the normal.
  bool onObject = false;
  if (RayCastStandCount > 0) {
    float h = (ground ? ground->GetGroundHeight(centre.x, -centre.z) : 0) + GetOffsetY();
    onObject = StandOnCollided(h, centre, corners);
  }
  if (!onObject && ground) ground->GetTriangleAt(centre, corners[0], corners[1], corners[2]);
  const TVec3f cross = Vec3fCross(Vec3fSub(corners[2], corners[0]), Vec3fSub(corners[1], corners[0]));
  // A triangle without area (a degenerate face of a collided mesh) has no
  // normal: the object keeps its axes.
  if (Vec3fSqrLength(cross) <= 0 || !std::isfinite(Vec3fSqrLength(cross))) {
    PlacedThisFrame = true;
    return;
  }
  const TVec3f n = Unit(cross);
  TMat4f parentFrame = IdentityMat4f, inverse = IdentityMat4f;
  if (!isWorldObject_ && Parent()) {
    parentFrame = Parent()->LocalMatrixRef();
    inverse = parentFrame;
    Mat4fInvertInPlace(inverse);
  }
  const TVec3f up = Vec3fTransformDirection(Up().GetAsAffine(), parentFrame);
  const TVec3f z = n;
  TVec3f t = Vec3fCross(up, z);
  // An up vector along the normal (an upright object on flat ground) gives
  // no side axis: the object's direction gives it instead.
  if (Vec3fSqrLength(t) < 1e-12f) t = Vec3fCross(Vec3fTransformDirection(Direction().GetAsAffine(), parentFrame), z);
  KeepPlacementSingles(t);
  const TVec3f y = Unit(Vec3fCross(z, t));
  const TVec3f x = Vec3fCross(y, z);
  const TVec3f scale = Scale().GetAsAffine();
  TMat4f m;
  m[0] = Vec4fFromVec3f(Vec3fScale(Unit(Vec3fTransformDirection(x, inverse)), scale.x), 0);
  m[1] = Vec4fFromVec3f(Vec3fScale(Unit(Vec3fTransformDirection(y, inverse)), scale.y), 0);
  m[2] = Vec4fFromVec3f(Vec3fScale(Unit(Vec3fTransformDirection(z, inverse)), scale.z), 0);
  m[3] = Position().AsVector();
  m[3].w = 1;
  SetLocalMatrix(m);
  VirtualAxesChanged = true;
  PlacedThisFrame = true;
}

void TXGameObject::RayCastNormalizeCurrentFrame() { NormalizeToTerrain(GetCurrentFrame(), true); }

void TXGameObject::PlateauTerrainUnder(bool notify) {
  IXGameGround* ground = GetGround();
  if (!ground) return;
  const TVec3f p = Position().GetAsAffine();
  const int32_t x = RoundHalfEven(p.x), y = -RoundHalfEven(p.z);
  const int32_t r = RoundHalfEven(GetPlateauRadius());
  ground->PlateauTerrain(x, y, true, r, false);
  ground->PlateauTerrain(x, y, true, r, true);
  for (int i = 0; i < 10; ++i) ground->SmoothTerrain(x, y, true, 2 * r);
  if (UsesAutoOffset()) PlaceOnGround(notify);
}

void TXGameObject::DirectToCenter() {
  TVec3f t = Horizontal(Vec3fNegate(Position().GetAsAffine()));
  const TVec3f d = Unit(Horizontal(GetTransformedVirtualDirection()));
  if (Vec3fLength(t) < 1e-6f) t = d;
  const float c = FloatClamp(Vec3fAngleCosine(t, d), -1, 1);
  const float degrees = float(DetArcCos(c) / kDegToRadD);
  VirtualTurn(Vec3fCross(t, d).y > 0 ? degrees : -degrees);
  VirtualAxesChanged = true;
}

void TXGameObject::UpdateCollisionPlacement() {
  // A footprint of its own stands in the world's cells at the object's
  // cell, turned with the object when it turns with it; a place its
  // footprint may not take leaves it where it stood.
  if (!isWorldObject_ || !HasOwnCollisionInterface()) return;
  TXCollisionInterface& ci = *collisionInterface_;
  if (!ci.World || !ci.IsUsed()) return;
  const TXCellIndex cell = ci.World->PositionToCell(Position().GetAsAffine());
  if (!ci.IsPlaceFree(cell.Col, cell.Row)) return;
  if (ci.TransformMaskOptions.Contains(TXCollisionTransformMaskOption::tmoRotate)) {
    const TVec3f vd = GetTransformedVirtualDirection();
    const TVec3f x{1, 0, 0};
    const float c = FloatClamp(Vec3fAngleCosine(vd, x), -1, 1);
    // A direction that is not a number (a damaged record, a script's NaN)
    // turns the footprint by nothing.
    const int32_t degrees = c >= -1 && c <= 1 ? int32_t(DetArcCos(c) / kDegToRadD) : 0;
    ci.Rotate = !(Vec3fCross(vd, x).y < 0) ? degrees : 360 - degrees;
  }
  ci.RegisterAt(cell.Col, cell.Row);
}

void TXGameObject::ReleaseStandingObjects() {
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  TXLODActor* actor = GetLODActor();
  if (!mesh || !mesh->RayCastUsingTLF || !actor || actor->Reference != TActorAnimationReference::aarTransform ||
      GetAnimationMode() == TActorAnimationMode::aamNone)
    return;
  TXGameObject* holder = isWorldObject_ ? this : GetParentObject();
  if (!holder) return;
  for (int32_t i = 0; i < holder->GetCollidedObjectCount(); ++i) {
    TXGameObject* other = holder->GetCollidedObject(i);
    if (other && !other->IsRayCastIntersectEnabled()) other->PlacedThisFrame = false;
  }
}

// ---------------------------------------------------------------------------
// Virtual axes and relative queries

void TXGameObject::SetVirtualDirection(const TVec3f& v) {
  VirtualDirection = v;
  VirtualAxesChanged = true;
}

TVec3f TXGameObject::GetTransformedVirtualUp() {
  GetTransformedVirtualDirection();
  return TransformedVirtualUp;
}

TVec3f TXGameObject::GetAbsoluteVirtualDirection() {
  TVector4f direction, up;
  GetAbsoluteDirection(direction);
  GetAbsoluteUp(up);
  const TVec3f d = Unit(direction.xyz()), u = Unit(up.xyz());
  const TVec3f r = Unit(Vec3fCross(u, d));
  const TVec3f& v = VirtualDirection;
  return Vec3fAdd(Vec3fAdd(Vec3fScale(r, v.x), Vec3fScale(u, v.y)), Vec3fScale(d, v.z));
}

TVec3f TXGameObject::GetFromGroupDirection() {
  const TVec3f forward = GetTransformedVirtualDirection();
  const auto* group = dynamic_cast<const IXMemberGroup*>(Group);
  if (!group) return forward;
  const TVec3f v = Vec3fSub(Position().GetAsAffine(), group->GetReferencePoint());
  return Vec3fSqrLength(v) > 0 ? Unit(v) : forward;
}

TVec3f TXGameObject::GetTrackDirection() {
  const TXTrackPoint& track = *TrackPoint();
  const int32_t count = track.GetPointCount();
  // A current index at or past the end: the track is finished.
  if (count >= 2 && track.CurrentPointIndex < count) {
    const int32_t k = std::max(track.SkipIndex, track.CurrentPointIndex);
    if (k >= 1 && k < count) {
      const TVec3f v = Horizontal(Vec3fSub(track.GetPoint(k), track.GetPoint(k - 1)));
      const float length = Vec3fLength(v);
      if (length >= 0.1f) return Vec3fScale(v, 1 / length);
    }
  }
  return GetTransformedVirtualDirection();
}

int32_t TXGameObject::GetRelativePosition(TXGameObject* other) {
  if (!other) return 0;
  const TVec3f vd = Horizontal(GetTransformedVirtualDirection());
  const TVec3f d = Horizontal(Vec3fSub(other->Position().GetAsAffine(), Position().GetAsAffine()));
  return Vec3fCross(vd, d).y > 0 ? 2 : 1;
}

float TXGameObject::GetRelativeAngle(TXGameObject* other) {
  if (!other) return 0;
  const TVec3f a = Horizontal(GetTransformedVirtualDirection());
  const TVec3f b = Horizontal(other->GetTransformedVirtualDirection());
  if (Vec3fSqrLength(a) <= 0 || Vec3fSqrLength(b) <= 0) return 0;
  return float(DetArcCos(FloatClamp(Vec3fAngleCosine(a, b), -1, 1)) / kDegToRadD);
}

int32_t TXGameObject::GetRelativeQuarter(TXGameObject* other) { return GetRelativeQuarterExt(other, 90); }

int32_t TXGameObject::GetRelativeQuarterExt(TXGameObject* other, float angle) {
  if (!other) return 0;
  return GetRelativeQuarterToPoint(other->Position().GetAsAffine(), angle);
}

int32_t TXGameObject::GetRelativeQuarterToPoint(const TVec3f& point, float angle) {
  const TVec3f v = Horizontal(Vec3fSub(Position().GetAsAffine(), point));
  if (Vec3fSqrLength(v) < 1e-12f) return 2;
  return Quarter(Unit(Horizontal(GetTransformedVirtualDirection())), Unit(v), angle);
}

// ---------------------------------------------------------------------------
// Moves, transformation frames, water, collision geometry

void TXGameObject::VirtualMove(float distance) {
  const TVec3f p = Vec3fAdd(Position().GetAsAffine(), Vec3fScale(GetTransformedVirtualDirection(), distance));
  SetPosition({p.x, p.y, p.z, 1});
}

void TXGameObject::VirtualTurn(float degrees) {
  RollBy(degrees);
  VirtualAxesChanged = true;
}

void TXGameObject::MoveAround(const TVec3f& point, float turn, float pitch) {
  TVec3f offset = Vec3fSub(AbsolutePosition().xyz(), point);
  const float distance = Vec3fLength(offset);
  offset = Unit(offset);
  TVector4f absoluteUp;
  GetAbsoluteUp(absoluteUp);
  const TVec3f up = Unit(absoluteUp.xyz());
  TVec3f axis = Vec3fCross(up, offset);
  axis = Vec3fLength(axis) < 0.001f ? TVec3f{1, 0, 0} : Unit(axis);
  const double elevation = DetArcCos(FloatClamp(Vec3fDot(up, offset), -1, 1)) + double(pitch) * kDegToRadD;
  const float e = FloatClamp(float(elevation), 0.025f, 3.1165926f);
  // Mat4fMakeRotation turns by minus its angle: -e takes the up vector e
  // towards the offset.
  TVector4f moved = Vec4fRotateAround({up.x, up.y, up.z, 0}, axis, -e);
  moved = Vec4fRotateAround(moved, up, float(-double(turn) * kDegToRadD));
  TVector4f target = Vec4fFromVec3f(Vec3fAdd(point, Vec3fScale(moved.xyz(), distance)), 1);
  if (!isWorldObject_ && Parent()) {
    TVector4f local;
    Parent()->AbsoluteToLocal(target, local);
    target = local;
  }
  SetPosition({target.x, target.y, target.z, 1});
}

bool TXGameObject::GetCurrentTLFMatrix(TMat4f& out) {
  out = IdentityMat4f;
  TXLODActor* actor = GetLODActor();
  if (!actor || actor->TransformationFrameList().TransformCount() == 0) return false;
  const int32_t s = std::max(actor->ScaleFrames, 1);
  out = actor->GetTransformationFrameMatrix(proxy_->CurrentFrame() / s);
  if (proxy_->CurrentFrameBlend() >= 0) {
    const float range = float(proxy_->EndFrameBlend() - proxy_->StartFrameBlend());
    const float factor = range != 0 ? FloatClamp((float(proxy_->EndFrameBlend()) -
                                                  (float(proxy_->CurrentFrameBlend()) + proxy_->CurrentFrameDelta)) /
                                                     range,
                                                 0, 1)
                                    : 0;
    out = Mat4fLerp(out, actor->GetTransformationFrameMatrix(proxy_->CurrentFrameBlend() / s), factor);
  }
  return true;
}

void TXGameObject::GetTLFAbsoluteMatrix(TMat4f& out) {
  TMat4f tlf;
  if (!GetCurrentTLFMatrix(tlf)) {
    out = GetAbsoluteMatrix();
    return;
  }
  out = Mat4fMultiply(LocalMatrixRef(), tlf);
  if (Parent() && !Parent()->IsTransformRoot()) out = Mat4fMultiply(out, Parent()->GetAbsoluteMatrix());
}

void TXGameObject::ApplyTLFToMatrix() {
  TMat4f tlf;
  if (!GetCurrentTLFMatrix(tlf)) return;
  const TMat4f local = LocalMatrixRef();
  const TVec3f shift = Vec3fTransformDirection(tlf[3].xyz(), local);
  TMat4f m = tlf;
  m[3] = {0, 0, 0, 1};
  m = Mat4fMultiply(m, local);
  const TVec3f p = Vec3fAdd(local[3].xyz(), shift);
  m[3] = {p.x, p.y, p.z, 1};
  SetLocalMatrix(m);
}

float TXGameObject::GetDepthUnderWater() const {
  const IXGameGround* ground = GetGround();
  const TVec3f p = Position().GetAsAffine();
  float surface = 0;
  if (!ground || !ground->GetWaterSurface(p.x, p.z, surface)) return -1;
  return surface - p.y;
}

bool TXGameObject::IsInWater() const {
  const IXGameGround* ground = GetGround();
  const TVec3f p = Position().GetAsAffine();
  float surface = 0;
  return ground && ground->GetWaterSurface(p.x, p.z, surface) && surface > p.y;
}

float TXGameObject::GetCollisionRadius() {
  if (isWorldObject_)
    if (IXSpaceSlot* slot = GetSpaceSlot()) return slot->SlotCollisionRadius();
  return GetBoundingRadius();
}

void TXGameObject::SetCollisionRadius(float radius) {
  CollidedMySTOCountCache = CollidedFrontFriendsCountCache = -1;
  if (!isWorldObject_) return;
  if (IXSpaceSlot* slot = GetSpaceSlot()) slot->SlotSetCustomBoundingSphere(radius);
}

int32_t TXGameObject::GetCollisionPriority() const {
  IXSpaceSlot* slot = isWorldObject_ ? GetSpaceSlot() : nullptr;
  return slot ? slot->SlotCollisionPriority() : 0;
}

void TXGameObject::SetCollisionPriority(int32_t value) {
  if (IXSpaceSlot* slot = isWorldObject_ ? GetSpaceSlot() : nullptr) slot->SlotSetCollisionPriority(value);
}

}  // namespace engine
