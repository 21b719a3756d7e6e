// What the world's space partition asks of the game objects it holds, of
// their players and of their collision inertia. The partition lives above
// this folder and finds these roles on its children with a dynamic_cast; a
// child without them is a plain world object (a decal, a prop's container)
// that gets no unique id and no collision notification and passes no game
// object filter.
#pragma once

#include <cstdint>
#include <string>

#include "base/gametypes.h"
#include "base/vectortypes.h"

namespace engine {

class TKRTBaseSceneObject;
class TObject;

// A player as the partition's queries see it: who counts whom as an enemy
// or a friend.
class IXPlayerLink {
 public:
  virtual ~IXPlayerLink() = default;
  virtual bool IsEnemy(const IXPlayerLink* other) const = 0;
  virtual bool IsFriend(const IXPlayerLink* other) const = 0;
};

// The contact handling of a moving object: told of every contact test that
// finds two objects with an inertia touching, and asked at the end of a
// collision step to finish a response it left pending.
class IXCollisionInertia {
 public:
  virtual ~IXCollisionInertia() = default;
  virtual void HandleContact(TKRTBaseSceneObject* other) = 0;
  virtual bool HasPendingResponse() const = 0;
  virtual void FinishPendingResponse() = 0;
};

// A game object standing in the world.
class IXWorldObject {
 public:
  virtual ~IXWorldObject() = default;

  // The object's index in the partition's unique-id registry; 0 = none. A
  // value whose registry entry is not this object is stale and counts as 0.
  int32_t UniqueId = 0;

  // Only world objects get a unique id.
  virtual bool IsWorldObject() const = 0;
  // Collision begin and end with another object of the partition. Both
  // objects of a pair hear of it, the one of higher collision priority
  // first. A handler must not free objects: it queues them on the
  // partition's destroy list.
  virtual void OnCollide(TKRTBaseSceneObject* other) = 0;
  virtual void OnSeparate(TKRTBaseSceneObject* other) = 0;

  // Owner and group; nullptr when none. Groups are compared by identity only.
  virtual IXPlayerLink* GetPlayer() const = 0;
  virtual TObject* GetGroup() const = 0;
  // False without a race; else True with the race's tag.
  virtual bool GetRaceTag(int32_t& tag) const = 0;
  virtual std::string GetBaseName() const = 0;
  virtual bool IsPlayableObject() const = 0;
  // The bounding mode of the class definition's collision mesh, which the
  // mouse-ray pick uses.
  virtual TXCollisionBoundingMode PickBoundingMode() const = 0;
};

// A game object that the project's ray pick tests against its geometry.
class IXRayPickTarget {
 public:
  virtual ~IXRayPickTarget() = default;
  // Whether its class definition's collision mesh allows ray tests.
  virtual bool IsRayCastIntersectEnabled() const = 0;
  // World frame; direction of unit length. True with the hit point when
  // the ray meets the object.
  virtual bool RayCastIntersect(const TVec3f& start, const TVec3f& direction, TVec3f& hit) = 0;
};

}  // namespace engine
