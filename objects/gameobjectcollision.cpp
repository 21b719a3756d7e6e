// The game object's collision responses: the counts ground placement needs
// and the collided and uncollided states run by the six response groups
// (friend, enemy, neutral; collision and separation); the queries on the
// collided list; the collision-mesh flags and the ray tests.
#include <cmath>

#include "base/maths/vectorgeometry.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "objects/gameobject_internal.h"
#include "objects/inertiafactory.h"
#include "script/statemachine.h"

namespace engine {

namespace {

// The same player, or a friend of this object's player.
bool IsFriendOf(const TXGameObject& self, const TXGameObject& other) {
  const IXGamePlayer* mine = self.GetGamePlayer();
  const IXGamePlayer* theirs = other.GetGamePlayer();
  // The pointers are compared first, so two objects that both lack a player count as friends,
  // while an owned and an unowned one do not.
  return mine == theirs || (mine && theirs && mine->IsFriend(theirs));
}

bool IsEnemyOf(const TXGameObject& self, const TXGameObject& other) {
  const IXGamePlayer* mine = self.GetGamePlayer();
  const IXGamePlayer* theirs = other.GetGamePlayer();
  // A missing player on either side rules out enmity. An owned object touching an unowned one is
  // neither friend nor enemy here and ends in the neutral group.
  return mine != theirs && mine && theirs && mine->IsEnemy(theirs);
}

// The count of the one of the two that lacks the flag (the other can be
// stood on or swept against) moves by delta; never below 0.
void CountFlagged(TXGameObject& a, TXGameObject& b, bool aFlag, bool bFlag, int32_t TXGameObject::*count,
                  int32_t delta) {
  // With equal flags neither object is counted: of two objects that can both be stood on, neither
  // stands on the other.
  if (aFlag == bFlag) return;
  TXGameObject& counted = aFlag ? b : a;
  // PlaceOnGround tests these counts with > 0. If an unmatched separation took one to -1, the next
  // collision would only bring it back to 0 and that contact would be missed.
  if (delta < 0 && counted.*count <= 0) return;
  counted.*count += delta;
}

}  // namespace

// ---------------------------------------------------------------------------
// Collision and separation

void TXGameObject::OnCollide(TKRTBaseSceneObject* other) {
  if (auto* object = dynamic_cast<TXGameObject*>(other)) RespondToContact(object, true);
}

void TXGameObject::OnSeparate(TKRTBaseSceneObject* other) {
  if (auto* object = dynamic_cast<TXGameObject*>(other)) RespondToContact(object, false);
}

void TXGameObject::RespondToContact(TXGameObject* other, bool collide) {
  // A contact change can alter both counts on both objects, so all four caches are dropped here,
  // ahead of the early returns further down. The value -1 means "count again", because 0 is a
  // valid count.
  CollidedMySTOCountCache = CollidedFrontFriendsCountCache = -1;
  other->CollidedMySTOCountCache = other->CollidedFrontFriendsCountCache = -1;
  const int32_t delta = collide ? 1 : -1;
  // One call updates whichever side lacks the flag. If this object lacks it and the other has it,
  // this object's count goes from 0 to 1 on collision and back to 0 on separation.
  CountFlagged(*this, *other, IsRayCastIntersectEnabled(), other->IsRayCastIntersectEnabled(),
               &TXGameObject::RayCastStandCount, delta);
  const bool bvMine = IsBVRayCastIntersectEnabled(), bvOther = other->IsBVRayCastIntersectEnabled();
  CountFlagged(*this, *other, bvMine, bvOther, &TXGameObject::BVRayCastCount, delta);
  // The counted one's group counts the contact too when the flagged one
  // routes by track nodes: the group's ray-cast correction then runs.
  if (bvMine != bvOther) {
    TXGameObject& flagged = bvMine ? *this : *other;
    TXGameObject& counted = bvMine ? *other : *this;
    const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(flagged);
    if (auto* group = dynamic_cast<IXMemberGroup*>(counted.Group); group && mesh && mesh->BVUseTrackNode)
      group->CountTrackNodeContact(delta);
  }
  // Avoidance starts only while this object is moving, and only if its inertia implements the
  // interface. It stands before the CollisionResponsesEnabled test, so it also runs for objects
  // whose state responses are switched off.
  if (collide && inertia_ && TrackPoint()->IsMoving() && other->InertiaEnabled())
    if (auto* avoidance = dynamic_cast<IXContactAvoidance*>(inertia_.get())) avoidance->AvoidObject(other);

  if (!CollisionResponsesEnabled) return;
  const std::string name = collide ? GetCollidedStateName() : GetUncollidedStateName();
  if (name.empty()) return;
  // The other object is recorded before a group is chosen, so it is stored even when the group
  // then runs no state.
  SetStateCollisionObject(other);
  // The groups are read as base, base + 1 and base + 2 for friend, enemy and neutral, so their
  // order in the enumeration must not change.
  const int base = collide ? crgFriendCollide : crgFriendSeparate;
  const TXCollisionResponse& asFriend = CollisionResponses[size_t(base)];
  const TXCollisionResponse& asEnemy = CollisionResponses[size_t(base + 1)];
  const TXCollisionResponse* group;
  // Response 4 switches a group off. A friend whose friend group is off is tested as an enemy next
  // and otherwise falls to the neutral group; if the chosen group is off as well, nothing runs.
  if (asFriend.Response != 4 && IsFriendOf(*this, *other))
    group = &asFriend;
  else if (asEnemy.Response != 4 && IsEnemyOf(*this, *other))
    group = &asEnemy;
  else
    group = &CollisionResponses[size_t(base + 2)];
  if (group->Response == 4) return;
  // It is the other object's movement that suppresses the response, not this one's.
  if (group->SkipIfMoving && other->TrackPoint()->IsMoving()) return;
  const int32_t index = collide ? GetCollidedStateIndex() : GetUncollidedStateIndex();
  // Always applies to friend separation alone. It runs the state at once and passes over the
  // quarter test below.
  if (!collide && group == &asFriend && asFriend.Always) {
    ExecuteStateIndexNow(index);
    return;
  }
  // Response 5 accepts contact from any side; 0 to 3 need the other object in that quarter. With
  // Angle 90, an object straight ahead gives a cosine of -1, below cos 135 (about -0.71), which is
  // quarter 2, so only a Response of 2 or 5 runs the state.
  if (group->Response == 5 ||
      (group->Response >= 0 && group->Response <= 3 && GetRelativeQuarterExt(other, group->Angle) == group->Response))
    ExecuteStateByIndex(index);
}

// ---------------------------------------------------------------------------
// The collided list

int32_t TXGameObject::GetCollidedObjectCount() const {
  const IXSpaceSlot* slot = GetSpaceSlot();
  return slot ? slot->SlotCollidedCount() : 0;
}

TXGameObject* TXGameObject::GetCollidedObject(int32_t index) const {
  const IXSpaceSlot* slot = GetSpaceSlot();
  // The result is null without a space slot, and also when the entry is not a game object. Loops
  // up to GetCollidedObjectCount must therefore check each entry.
  return slot ? dynamic_cast<TXGameObject*>(slot->SlotCollidedObject(index)) : nullptr;
}

bool TXGameObject::IsEnemyInCollisionList() const {
  // The list is searched on each call; unlike the two counts below, this answer is not cached.
  for (int32_t i = GetCollidedObjectCount() - 1; i >= 0; --i)
    if (const TXGameObject* other = GetCollidedObject(i); other && IsEnemyOf(*this, *other)) return true;
  return false;
}

// Quarter 2 of the 90-degree query is the front: for an object at the origin facing +z, a friend
// at (0, 0, 5) lies there. The result is kept until a contact, a change of player or
// SetCollisionRadius resets it to -1.
int32_t TXGameObject::GetCollidedFrontFriendsCount() {
  if (CollidedFrontFriendsCountCache >= 0) return CollidedFrontFriendsCountCache;
  int32_t count = 0;
  for (int32_t i = 0; i < GetCollidedObjectCount(); ++i)
    if (TXGameObject* other = GetCollidedObject(i);
        other && IsFriendOf(*this, *other) && GetRelativeQuarter(other) == 2)
      ++count;
  return CollidedFrontFriendsCountCache = count;
}

int32_t TXGameObject::GetCollidedMySTOCount() {
  if (CollidedMySTOCountCache >= 0) return CollidedMySTOCountCache;
  int32_t count = 0;
  for (int32_t i = 0; i < GetCollidedObjectCount(); ++i)
    if (const TXGameObject* other = GetCollidedObject(i); other && other->GetStateTargetObject() == this) ++count;
  // Storing 0 is enough to stop further counting, since the test above accepts any value that is
  // not negative.
  return CollidedMySTOCountCache = count;
}

// ---------------------------------------------------------------------------
// State names and flags

std::string TXGameObject::GetCollidedStateName() const {
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  // A disabled mesh property reads as an empty name, which makes RespondToContact stop before it
  // runs a state.
  return mesh ? mesh->CollidedStateName : std::string();
}

void TXGameObject::SetCollidedStateName(const std::string& name) {
  TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  if (!mesh) return;
  mesh->CollidedStateName = name;
  // The cached index belongs to the old name and must be looked up again. An empty name may leave
  // it, because RespondToContact returns on an empty name before it asks for the index.
  if (!name.empty()) CollidedStateIndex = -1;
}

std::string TXGameObject::GetUncollidedStateName() const {
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  return mesh ? mesh->UncollidedStateName : std::string();
}

void TXGameObject::SetUncollidedStateName(const std::string& name) {
  TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  if (!mesh) return;
  mesh->UncollidedStateName = name;
  if (!name.empty()) UncollidedStateIndex = -1;
}

int32_t TXGameObject::GetCollidedStateIndex() {
  // The lookup happens on first use. While the index is negative each call tries again, so a call
  // made before there is a state machine does no lasting harm.
  if (CollidedStateIndex < 0)
    if (TXStateMachine* machine = GetStateMachine()) CollidedStateIndex = machine->IndexOfState(GetCollidedStateName());
  return CollidedStateIndex;
}

int32_t TXGameObject::GetUncollidedStateIndex() {
  if (UncollidedStateIndex < 0)
    if (TXStateMachine* machine = GetStateMachine())
      UncollidedStateIndex = machine->IndexOfState(GetUncollidedStateName());
  return UncollidedStateIndex;
}

bool TXGameObject::IsRayCastIntersectEnabled() const {
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  return mesh && mesh->RayCastIntersect;
}

bool TXGameObject::IsBVRayCastIntersectEnabled() const {
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  // This flag alone raises the partner's BVRayCastCount, but SweepSphereAgainstCollided skips
  // objects that do not have RayCastIntersect set too.
  return mesh && mesh->BVRayCastIntersect;
}

bool TXGameObject::IsRayCastUsingTLF() const {
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  // The flag takes effect only when the actor's Reference is aarTransform; otherwise the ray tests
  // use the ordinary absolute matrix.
  return mesh && mesh->RayCastUsingTLF;
}

std::string TXGameObject::GetRayCastNotifyState() const {
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  return mesh ? mesh->RayCastNotifyState : std::string();
}

bool TXGameObject::IsBVTestEnabled() const {
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  // PlaceOnGround sweeps the sphere only if this is set and BVRayCastCount is above 0; otherwise
  // it uses the ground height and the downward ray.
  return mesh && mesh->BVTestEnabled;
}

void TXGameObject::SetBVTestEnabled(bool value) {
  if (TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this)) mesh->BVTestEnabled = value;
}

float TXGameObject::GetBVTestSphereRadius() const {
  const TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this);
  // A radius of 0 makes SweepBoundingSphere return the target place with no hit.
  return mesh ? mesh->BVTestShpereRadius : 0;
}

void TXGameObject::SetBVTestSphereRadius(float value) {
  if (TXCollisionMeshProperty* mesh = EnabledCollisionMesh(*this)) mesh->BVTestShpereRadius = value;
}

// ---------------------------------------------------------------------------
// Ray tests

bool TXGameObject::OctreeRayCastTriangle(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                                         TVector4f* normal, TVec3f* triangle) {
  return proxy_->OctreeRayCastTriangle(rayStart, rayVector, point, normal, triangle);
}

bool TXGameObject::OctreeRayCast(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* point,
                                 TVector4f* normal) {
  return proxy_->OctreeRayCast(rayStart, rayVector, point, normal);
}

// Going through RayCastForStanding makes the test follow the transformation frame when the mesh is
// placed by it. On a miss, hit keeps its old value.
bool TXGameObject::RayCastIntersect(const TVec3f& start, const TVec3f& direction, TVec3f& hit) {
  TVector4f point, normal;
  if (!RayCastForStanding({start.x, start.y, start.z, 1}, {direction.x, direction.y, direction.z, 0}, &point, &normal,
                          nullptr))
    return false;
  hit = point.xyz();
  return true;
}

// Tests this object's mesh and those of its direct, visible children; deeper descendants are not
// reached. On a miss, normal and point are left as they were.
bool TXGameObject::RayCastWithChildren(const TVec3f& start, const TVec3f& vector, TVec3f& normal, TVec3f& point) {
  const TVector4f s{start.x, start.y, start.z, 1}, v{vector.x, vector.y, vector.z, 0};
  bool hit = false;
  float nearest = 0;
  auto test = [&](TXLODProxyActor* proxy) {
    TVector4f p, n;
    if (!proxy || !proxy->IntersectRay(s, v, &p, &n)) return;
    // Squared distances order the hits just as well and save the root. On a tie the earlier hit
    // stays, so this object wins over its children.
    const float d = Vec3fSqrDistanceXYZ(p, s);
    if (hit && d >= nearest) return;
    hit = true;
    nearest = d;
    point = p.xyz();
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    normal = length > 0 ? TVec3f{n.x / length, n.y / length, n.z / length} : n.xyz();
  };
  test(proxy_);
  for (int32_t i = 0; i < GetChildObjectCount(); ++i)
    if (TXGameObject* child = GetChildObject(i); child->Visible()) test(child->proxy_);
  return hit;
}

TXCollisionMeshProperty* EnabledCollisionMesh(const TXGameObject& object) {
  // This is the one gate for the Enabled flag: missing properties, a missing mesh property and a
  // disabled one all give null, so callers need a single check. The pointer refers to the object's
  // own property, and the setters write through it.
  TXCollisionMeshProperty* mesh = object.Properties() ? object.Properties()->CollisionMeshProperty() : nullptr;
  return mesh && mesh->Enabled ? mesh : nullptr;
}

}  // namespace engine
