// Bone animation data. A skeleton frame is a list of rigid transforms
// (position plus Euler angles or a quaternion) turned into 4x4 matrices on
// demand; skinned mesh objects keep one frame per bone as that bone's track
// over the animation. The skeleton, owned by every base mesh, is the
// persistent bone hierarchy: root bones with child bones, frames indexed by
// bone ID, a current frame and a list of colliders.
//
// Ownership: a frame list owns its frames, a bone list (and so every bone)
// its child bones, the skeleton its lists and current frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/files/persistent.h"
#include "base/files/typedlists.h"

namespace engine {

struct TRenderContextInfo;
class TKRTBaseMesh;
class TSkeleton;
class TSkeletonBone;
class TSkeletonFrameList;

enum TSkeletonRotationKind : uint8_t { rkEulerAngles, rkQuaternion };
ENGINE_ENUM_NAMES(TSkeletonRotationKind, 2, "rkEulerAngles", "rkQuaternion")

// ---------------------------------------------------------------------------
// Frames

class TSkeletonFrame : public TPersistentObject {
 public:
  ENGINE_PERSISTENT_CLASS(TSkeletonFrame)
  // Appends itself to owner when given.
  explicit TSkeletonFrame(TSkeletonFrameList* owner = nullptr);
  ~TSkeletonFrame() override;
  TSkeletonFrame(const TSkeletonFrame&) = delete;
  TSkeletonFrame& operator=(const TSkeletonFrame&) = delete;

  TSkeletonFrameList* Owner = nullptr;  // not owned
  std::string Name;
  TAffineVectorList Positions;
  TAffineVectorList Rotations;  // Euler angles in radians
  TQuaternionList Quaternions;
  TSkeletonRotationKind RotationKind = rkEulerAngles;

  int32_t TransformCount() const { return RotationKind == rkQuaternion ? Quaternions.Count() : Rotations.Count(); }
  // One matrix per transform, built on the first call after a change.
  // A transform without a position keeps a zero translation.
  const std::vector<TMat4f>& GetLocalMatrices();
  void DropMatrixCache() { matricesValid_ = false; }
  // Empties the three lists; the rotation kind stays.
  void Clear();
  // Pairs of lines "x y z" (position) and "x y z w" (rotation) of the LOD
  // actors' text form; the quaternion is stored conjugated.
  void LoadFromStrings(const TStringList& lines);

  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;

 private:
  std::vector<TMat4f> matrices_;
  bool matricesValid_ = false;
};

class TSkeletonFrameList : public TPersistentObjectList {
 public:
  ENGINE_PERSISTENT_CLASS(TSkeletonFrameList)
  explicit TSkeletonFrameList(TPersistent* owner = nullptr) : Owner(owner) {}
  ~TSkeletonFrameList() override;
  TPersistent* Owner;  // the skeleton or skinned mesh object; not owned
  TSkeletonFrame* GetItems(int32_t i) const { return GetAs<TSkeletonFrame>(i); }
  // Frees every frame.
  void Clear() override;
  // The element-wise blend of frame i's local matrices a and b by t.
  // Indices outside the frame give the identity.
  void LerpMatrix(TMat4f& out, int32_t i, int32_t a, int32_t b, float t);
  void Assign(const TPersistent* source) override;
  void RestoreFromReader(TVirtualReader& reader) override;

 protected:
  // Only frames; never nil.
  bool AcceptsItem(const TPersistentObject* object) const override;
};

// ---------------------------------------------------------------------------
// Bones

class TSkeletonBoneList : public TPersistentObjectList {
 public:
  ENGINE_PERSISTENT_CLASS(TSkeletonBoneList)
  explicit TSkeletonBoneList(TSkeleton* skeleton = nullptr) : Skeleton(skeleton) {}
  ~TSkeletonBoneList() override;

  TSkeleton* Skeleton;  // not owned
  TMat4f GlobalMatrix = IdentityMat4f;

  TSkeletonBone* GetItems(int32_t i) const { return GetAs<TSkeletonBone>(i); }
  virtual TSkeletonBone* BoneByID(int32_t id);
  virtual TSkeletonBone* BoneByName(const std::string& name);
  virtual void DebugDraw(TRenderContextInfo& ctx);
  virtual void PrepareGlobalMatrices();
  // Frees every child bone.
  void Clear() override;

  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;

 protected:
  void AfterObjectRead(TPersistentObject* object) override;
  // Only bones; never nil.
  bool AcceptsItem(const TPersistentObject* object) const override;
};

class TSkeletonRootBoneList : public TSkeletonBoneList {
 public:
  ENGINE_PERSISTENT_CLASS(TSkeletonRootBoneList)
  explicit TSkeletonRootBoneList(TSkeleton* skeleton = nullptr) : TSkeletonBoneList(skeleton) {}
  void DebugDraw(TRenderContextInfo& ctx) override;
  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;
};

class TSkeletonBone : public TSkeletonBoneList {
 public:
  ENGINE_PERSISTENT_CLASS(TSkeletonBone)
  // Appends itself to parent when given.
  explicit TSkeletonBone(TSkeletonBoneList* parent = nullptr, int32_t boneID = 0, const std::string& name = {});
  ~TSkeletonBone() override;

  TSkeletonBoneList* Parent = nullptr;  // not owned
  int32_t BoneID = 0;
  std::string BoneName;
  int32_t DebugColor = -1;  // red, green, blue, alpha from the low byte up

  TSkeletonBone* BoneByID(int32_t id) override;
  TSkeletonBone* BoneByName(const std::string& name) override;
  void DebugDraw(TRenderContextInfo& ctx) override;
  // GlobalMatrix := own local matrix of the current frame x the parent's.
  void PrepareGlobalMatrices() override;
  void Clean() override;

  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;
};

// ---------------------------------------------------------------------------
// Colliders

class TSkeletonColliderList;

// Base of collision shapes attached to bones; stores only its bone ID.
class TSkeletonCollider : public TPersistentObject {
 public:
  ENGINE_PERSISTENT_CLASS(TSkeletonCollider)
  TSkeletonColliderList* Owner = nullptr;  // not owned
  TSkeletonBone* Bone = nullptr;           // not owned
  int32_t BoneID = -1;
  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;
};

class TSkeletonColliderList : public TPersistentObjectList {
 public:
  ENGINE_PERSISTENT_CLASS(TSkeletonColliderList)
  explicit TSkeletonColliderList(TSkeleton* skeleton = nullptr) : Skeleton(skeleton) {}
  ~TSkeletonColliderList() override;
  TSkeleton* Skeleton;  // not owned
  void Clear() override;
  void RestoreFromReader(TVirtualReader& reader) override;

 protected:
  // Only colliders; never nil.
  bool AcceptsItem(const TPersistentObject* object) const override;
};

// ---------------------------------------------------------------------------
// TSkeleton

class TSkeleton : public TPersistentObject {
 public:
  ENGINE_PERSISTENT_CLASS(TSkeleton)
  explicit TSkeleton(TKRTBaseMesh* owner = nullptr);
  ~TSkeleton() override;
  TSkeleton(const TSkeleton&) = delete;
  TSkeleton& operator=(const TSkeleton&) = delete;

  TKRTBaseMesh* Owner;  // not owned
  TSkeletonRootBoneList RootBones{this};
  TSkeletonFrameList Frames{this};
  TSkeletonColliderList Colliders{this};

  // A copy of frame 0, made on first use; nullptr without frames.
  TSkeletonFrame* GetCurrentFrame();
  void SetCurrentFrame(std::unique_ptr<TSkeletonFrame> frame);
  // The bone with that ID (table built on first use), or nullptr.
  TSkeletonBone* BoneByIDCached(int32_t id);
  void DropBoneTable() { boneTable_.clear(), boneTableBuilt_ = false; }
  // Frees the bones, frames, current frame and colliders.
  void Clear();
  // Raises EInvalidVectorFile when a bone ID is negative or outside a frame.
  void Validate() const;

  void StoreToWriter(TVirtualWriter& writer) const override;
  void RestoreFromReader(TVirtualReader& reader) override;

 private:
  std::unique_ptr<TSkeletonFrame> currentFrame_;
  std::vector<TSkeletonBone*> boneTable_;  // not owned
  bool boneTableBuilt_ = false;
};

}  // namespace engine
