// The LOD actor: an animated mesh actor whose mesh objects are those of the
// current level of its current variant (objects/lodlevels.h).
//
// This is the actor as its levels see it: the variants, the current
// variant and level, the mesh-data library the levels share blocks
// through, the mesh-pool range that decides how a level's mesh is drawn,
// and the custom extents that replace computed bounds.
//
// Ownership: the actor owns its variants (and through them levels,
// octrees and imposter builders); the mesh-data library is only pointed to.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "objects/baseactor.h"
#include "objects/lodlevels.h"

namespace engine {

class TXMeshObjectsLibrary;

class TXLODActor : public TXBaseActor {
 public:
  ENGINE_SCENE_OBJECT(TXLODActor)
  explicit TXLODActor(TComponent* owner = nullptr);
  // The variants go first (their levels release the mesh data).
  ~TXLODActor() override;

  // --- Variants
  // A new variant appended, its CollectionIndex set.
  TXLODActorCollection* AddVariant();
  // Every variant freed; no current level.
  void ClearVariants();
  int32_t ActorCount() const { return int32_t(variants_.size()); }
  // nullptr outside 0..ActorCount-1.
  TXLODActorCollection* GetVariant(int32_t index) const;
  bool IsValidVariant(int32_t index) const { return GetVariant(index) != nullptr; }
  bool IsValidLevel(int32_t variant, int32_t level) const { return GetLevelOf(variant, level) != nullptr; }
  TXLODActorItem* GetLevelOf(int32_t variant, int32_t level) const;

  // --- Current variant and level (stored without range checks)
  int32_t ActorIndex() const { return actorIndex_; }
  int32_t LODIndex() const { return lodIndex_; }
  void SetActorIndex(int32_t index);
  void SetLODIndex(int32_t index);
  TXLODActorCollection* CurrentLODActorCollection() const { return GetVariant(actorIndex_); }
  // The level of the indices (cached); the actor takes its ScaleFrames
  // when it becomes current. nullptr for invalid indices.
  TXLODActorItem* GetCurrentLODActorItem();

  // --- What the levels read
  TXMeshObjectsLibrary* MeshObjectsLibrary = nullptr;  // not owned
  bool MeshPooled = false;
  float MeshPoolMinDist() const { return meshPoolMinDist_; }
  float MeshPoolMinDist2() const { return meshPoolMinDist2_; }
  void SetMeshPoolMinDist(float value);
  bool CustomExtents = false;
  TVec3f CustomExtentsMin{-0.5f, -0.5f, -0.5f}, CustomExtentsMax{0.5f, 0.5f, 0.5f};

  // --- Mesh slots: the current level's mesh objects and compiled frames;
  // the actor's own without a current level.
  TMeshObjectList& GetMeshObjects() override;
  TPersistentObjectList* GetHandleList() const override;

 private:
  std::vector<std::unique_ptr<TXLODActorCollection>> variants_;
  int32_t actorIndex_ = 0, lodIndex_ = 0;
  TXLODActorItem* currentLevel_ = nullptr;  // cache; a level of variants_
  float meshPoolMinDist_ = 0, meshPoolMinDist2_ = 0;
};

}  // namespace engine
