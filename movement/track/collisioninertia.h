// Collision inertia: moving game objects give way to each other instead of
// passing through. Overlapping objects are pushed apart in the ground plane
// (the lighter further); a moving object that meets another in its way
// plans a detour point (its track point's extra point) to the other's
// side; an object stuck against others for several frames walks round
// them in widening turns. The space partition calls Collide for every
// overlapping pair of objects that both have one and EndFrame after an
// object's contacts; the game object calls AvoidObject when a contact
// begins and UpdateMoveDirection when it moves. Ground-plane distances,
// angles in degrees.
#pragma once

#include <cstdint>

#include "base/maths/vectortypes.h"
#include "objects/inertiafactory.h"
#include "objects/world/gamelinks.h"

namespace engine {

class TXGameObject;
class TXMovingTrackPoint;

class TXMovingCollisionInertia : public TXCollisionInertia, public IXContactAvoidance, public IXInertiaSettings {
 public:
  ENGINE_CLASS(TXMovingCollisionInertia)
  explicit TXMovingCollisionInertia(TXGameObject* owner = nullptr) : Owner(owner) {}

  TXCollisionInertia* CreateLike() const override { return new TXMovingCollisionInertia(Owner); }
  // The parameters but AvoidPointMaxAngle; no state.
  void Assign(const TXCollisionInertia* source) override;

  TXGameObject* Owner;  // not owned
  // --- Parameters
  bool Movable = true;                 // an immovable object only pushes
  float Mass = 1;                      // shares a push between two objects
  float IntersectRadius = 0.08f;       // the object's radius for overlaps and detours
  float MaxDistKoef = 1.5f;            // a detour ends beyond this factor x the two radii
  float DeltaStep = 0.01f;             // the largest push per contact (with a limit)
  float RotationSpeed = 5;             // further turn of a repeated stuck detour
  float StuckAngle = 0.5f;             // stuck while the facing turns less than this a frame
  float EpsilonAngle = 4;              // cone in which another object is straight ahead
  float EpsilonShift = 0.01f;          // side step a frame of two objects facing each other
  float EpsilonMove = 0.02f;           // stuck while moving less than this in two frames
  float DistExtPointEpsilon = 0.003f;  // a stuck detour this near the last one turns further
  float AvoidPointMaxAngle = 45;       // a detour lies within this angle of the way moved
  int32_t MaxCollideCounter = 4;       // frames stuck before a stuck detour
  bool BuildExtPoints = true;          // detours round movable objects too

  // --- State (not stored)
  TVec3f MoveDirection{0, 0, 0};  // ground direction of the last move; (1, 0, 0) for none
  TVec3f PrevPosition{0, 0, 0}, PrevPrevPosition{0, 0, 0}, PrevFacing{0, 0, 0};
  TVec3f LastAvoidPoint{0, 0, 0};
  int32_t StuckCounter = 0;
  float AvoidRotation = 0;
  bool Blocked = false;  // pushed out by an immovable object this frame
  bool FrameStarted = false;
  TXGameObject *Blocker = nullptr, *PreviousBlocker = nullptr, *AvoidTarget = nullptr, *LastPusher = nullptr;
  int32_t CollisionCount = 0;
  bool PusherHitAgain = false, ImmovableHit = false;
  TXGameObject *BlockerA = nullptr, *BlockerB = nullptr;
  bool AvoidActive = false;  // the owner's extra point is this class's detour
  // Another object's push moved the owner since its mover last moved it.
  bool Pushed = false;

  // --- The roles the game object and the space partition call
  void HandleContact(TKRTBaseSceneObject* other) override;
  bool HasPendingResponse() const override { return FrameStarted; }
  void FinishPendingResponse() override { EndFrame(); }
  void ObjectMoved() override { UpdateMoveDirection(); }
  void AvoidObject(TXGameObject* other) override;
  void TakeSettings(const TXCollisionMeshProperty& property) override;
  // The owner's mover moved it: the push is taken.
  void ClearPush();

  void UpdateMoveDirection();
  void Collide(TXGameObject* other);
  void EndFrame();
  // Other moves out to the two radii apart (with limit at most DeltaStep);
  // this object stays.
  void PushOther(TXGameObject* other, bool limit);
  // Both move apart by the overlap (with limit DeltaStep and a tenth of
  // the excess), other by this object's share of the masses.
  void PushApart(TXGameObject* other, bool limit);

 private:
  void BeginFrame();
  TXMovingTrackPoint* Track() const;
  TVec3f Position() const;
  TVec3f lastPosition_{0, 0, 0};
  bool seen_ = false;
};

// The inertia of other; nullptr when it has none of this class.
TXMovingCollisionInertia* MovingInertiaOf(const TXGameObject* object);

// Makes TXMovingCollisionInertia the class game objects make when their
// inertia is switched on.
void RegisterCollisionInertia();

}  // namespace engine
