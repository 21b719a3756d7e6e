// What the world's space partition asks of the game objects it holds, of
// their players and of their collision inertia. The partition lives above
// this folder and finds these roles on its children with a dynamic_cast; a
// child without them is a plain world object (a decal, a prop's container)
// that gets no unique id and no collision notification and passes no game
// object filter.
#pragma once

#include <cstdint>
#include <string>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"

namespace engine {

class TKRTBaseSceneObject;
class TObject;
class TXLightShader;
class TXRenderPoolCollection;
class TXRenderPoolItem;
class TXRenderShaderLODList;
class TXRenderShaderLODPoolCollection;
struct TRenderContextInfo;
struct TMat4f;
struct TVec3f;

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
  // Whether the object's box may change with its children's placement, so
  // that it may change without the object hearing of it (a child moves
  // without telling its parent). A scene object's box takes in all its
  // children.
  virtual bool BoxFollowsChildren() const { return true; }
  // The object's own draw, given its squared distance from the camera (the
  // partition's game-object pools call it inside the object's parent
  // frame). False when it has none: it is then drawn as any scene object.
  virtual bool DrawWithDistance(TRenderContextInfo& ctx, float distSqr) {
    (void)ctx, (void)distSqr;
    return false;
  }
};

// The shared actor of a LOD-actor pool item (the item's Key): it draws all
// the item's objects in one instanced run.
class IXPoolActor {
 public:
  virtual ~IXPoolActor() = default;
  virtual void BeginInstances(TRenderContextInfo& ctx, int32_t count) = 0;
  virtual void DrawInstance(TRenderContextInfo& ctx, TKRTBaseSceneObject* object, float distSqr) = 0;
  virtual void EndInstances(TRenderContextInfo& ctx) = 0;
};

// The imposter of an imposter pool item (the item's Key): camera-facing
// billboards of far objects, drawn from a texture it rebuilds when the
// view or the light moved too far for its cache.
class IXPoolImposter {
 public:
  virtual ~IXPoolImposter() = default;
  // Whether the cached texture still serves this context, within a light
  // movement and a colour change.
  virtual bool IsUpToDate(TRenderContextInfo& ctx, float lightMove, float colorChange) = 0;
  virtual void RebuildTexture(TRenderContextInfo& ctx) = 0;
  // Billboards take the object's matrix instead of facing the camera.
  virtual bool Rotated() const = 0;
  virtual void BeginBillboards(TRenderContextInfo& ctx) = 0;
  virtual void Billboard(TRenderContextInfo& ctx, const TVec3f& position, const TVec3f& cameraOffset, float scale) = 0;
  virtual void BillboardMatrix(TRenderContextInfo& ctx, const TMat4f& matrix) = 0;
  virtual void EndBillboards(TRenderContextInfo& ctx) = 0;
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

// ---------------------------------------------------------------------------
// What a game object asks of the partition that holds it

// A world object's place in the partition: its wrapper.
class IXSpaceSlot {
 public:
  virtual ~IXSpaceSlot() = default;
  virtual TKRTBaseSceneObject* SlotObject() const = 0;
  // The squared camera distance the last render pass found.
  virtual float SlotCameraDistanceSqr() const = 0;
  // The object's render pools; not owned (the partition's collections own
  // the items).
  virtual TXRenderPoolItem*& SlotMeshPool() = 0;
  virtual TXRenderPoolItem*& SlotImposterPool() = 0;
  virtual TXRenderShaderLODList*& SlotShaderLODPool() = 0;
  // The objects whose bounds overlap the object's now, in contact order.
  virtual int32_t SlotCollidedCount() const = 0;
  // nullptr outside 0 .. count - 1.
  virtual TKRTBaseSceneObject* SlotCollidedObject(int32_t index) const = 0;
  // The custom sphere when set, else the bounding radius.
  virtual float SlotCollisionRadius() const = 0;
  virtual void SlotSetCustomBoundingSphere(float radius) = 0;
  virtual int32_t SlotCollisionPriority() const = 0;
  virtual void SlotSetCollisionPriority(int32_t value) = 0;
  virtual void SlotSetCollisionInertia(IXCollisionInertia* inertia) = 0;
  virtual bool SlotCollisionDetection() const = 0;
  virtual void SlotSetCollisionDetection(bool value) = 0;
};

// The partition as its game objects see it: their slots, the pool
// collections they take render pools from (the items carry the objects'
// own draw callbacks and hold wrappers or child objects), and the light
// shader of the render tree above it. Found with a dynamic_cast on a world
// object's parent.
class IXObjectSpace {
 public:
  virtual ~IXObjectSpace() = default;
  // nullptr for an object the partition does not hold.
  virtual IXSpaceSlot* SlotOf(const TKRTBaseSceneObject* object) const = 0;
  // Pools of world objects and of their child objects.
  virtual TXRenderPoolCollection& MeshPools(bool children) = 0;
  virtual TXRenderPoolCollection& ImposterPools() = 0;
  virtual TXRenderShaderLODPoolCollection& ShaderLODPools(bool children) = 0;
  // The light shader when it runs GLSL programs; nullptr otherwise.
  virtual TXLightShader* GameLightShader() const = 0;
};

}  // namespace engine
