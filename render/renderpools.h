// Render pools batch the drawing of many world objects: during culling each
// visible object is appended to the pool item of its model and library
// material (and, for level-of-detail drawing, of its shader and distance
// band); afterwards every item is drawn once through its render callback,
// with material and shader bound once for all its objects. Items persist
// from frame to frame; only their object lists are emptied after a draw,
// and those keep their storage, so a steady scene allocates nothing.
//
// Lookups run from the last item to the first: recently added items are
// found first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/files/persistent.h"

namespace engine {

class TKRTLibMaterial;
struct TRenderContextInfo;
class TXRenderPoolItem;
class TXShaderLODList;
class TXRenderShaderLODList;

// Draws the objects of an item.
using TXRenderPoolEvent = std::function<void(TRenderContextInfo& rc, TXRenderPoolItem* item)>;

class TXRenderPoolItem : public TObject {
 public:
  ENGINE_CLASS(TXRenderPoolItem)
  TXRenderPoolItem(TObject* key = nullptr, TKRTLibMaterial* libMaterial = nullptr);

  TPersistentObjectList Objects;  // the objects collected for the next draw; not owned
  TObject* Key;                   // the model owning the item; not owned
  TKRTLibMaterial* LibMaterial;   // not owned
  float MinDist() const { return minDist_; }
  float MinDistSqr() const { return minDistSqr_; }
  float MaxDist() const { return maxDist_; }
  float MaxDistSqr() const { return maxDistSqr_; }
  // Store the value and its square when it differs.
  void SetMinDist(float value);
  void SetMaxDist(float value);
  // The band the shadow map's depth pass takes objects in (its casters may
  // reach farther or nearer than what is drawn); likewise kept with squares.
  float ShadowMinDist() const { return shadowMinDist_; }
  float ShadowMinDistSqr() const { return shadowMinDistSqr_; }
  float ShadowMaxDist() const { return shadowMaxDist_; }
  float ShadowMaxDistSqr() const { return shadowMaxDistSqr_; }
  void SetShadowMinDist(float value);
  void SetShadowMaxDist(float value);
  // The water item's reflection texture size and its square, stored when
  // the size changes.
  int32_t Size() const { return size_; }
  float SizeSqr() const { return sizeSqr_; }
  void SetSize(int32_t value);
  int32_t Param1 = 0, Param2 = 0;
  TXRenderPoolEvent RenderEvent;
  // The priority of the item in the space partition's passes: 0 draws it
  // when reached; other values below 100 are drawn after those, the highest
  // first; 100 and 200 (mesh pools) and 300 (shader pools) are hooks drawn
  // at fixed later points of the pass; any other value is not drawn.
  int32_t RenderOrder = 0;

 private:
  float minDist_ = 0, minDistSqr_ = 0, maxDist_ = 0, maxDistSqr_ = 0;
  float shadowMinDist_ = 0, shadowMinDistSqr_ = 0, shadowMaxDist_ = 0, shadowMaxDistSqr_ = 0;
  int32_t size_ = 0;
  float sizeSqr_ = 0;
};

class TXRenderPoolCollection : public TObject {
 public:
  ENGINE_CLASS(TXRenderPoolCollection)
  int32_t Count() const { return int32_t(items_.size()); }
  TXRenderPoolItem* Item(int32_t index) const { return items_[size_t(index)].get(); }

  // Distances are not compared.
  TXRenderPoolItem* Find(const TObject* key, const TKRTLibMaterial* material) const;
  // Distances must match exactly.
  TXRenderPoolItem* FindRanged(const TObject* key, const TKRTLibMaterial* material, float minDist, float maxDist) const;
  TXRenderPoolItem* FindOrAdd(TObject* key, TKRTLibMaterial* material, TXRenderPoolEvent event);
  TXRenderPoolItem* FindOrAddRanged(TObject* key, TKRTLibMaterial* material, float minDist, float maxDist,
                                    TXRenderPoolEvent event);
  // A new item stores the parameters; an existing one keeps its own.
  TXRenderPoolItem* FindOrAddRangedWithParams(TObject* key, TKRTLibMaterial* material, float minDist, float maxDist,
                                              int32_t param1, int32_t param2, TXRenderPoolEvent event);
  // Every item's object count becomes 0; storage and items stay.
  void ResetObjects();
  void Clean() { items_.clear(); }

 private:
  TXRenderPoolItem* Append(TObject* key, TKRTLibMaterial* material, float minDist, float maxDist,
                           TXRenderPoolEvent event);
  std::vector<std::unique_ptr<TXRenderPoolItem>> items_;
};

class TXShaderPoolItem : public TObject {
 public:
  ENGINE_CLASS(TXShaderPoolItem)
  TXRenderPoolCollection RenderPools;
  int32_t ShaderID = -1;              // a light-shader id
  bool Flag1 = false, Flag2 = false;  // reserved for the users
};

class TXShaderPoolCollection : public TObject {
 public:
  ENGINE_CLASS(TXShaderPoolCollection)
  int32_t Count() const { return int32_t(items_.size()); }
  TXShaderPoolItem* Item(int32_t index) const { return items_[size_t(index)].get(); }
  TXShaderPoolItem* FindByShaderID(int32_t id) const;
  TXShaderPoolItem* FindOrAdd(int32_t id);
  void Clean() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TXShaderPoolItem>> items_;
};

class TXRenderShaderLODPoolCollection : public TObject {
 public:
  ENGINE_CLASS(TXRenderShaderLODPoolCollection)
  TXRenderShaderLODPoolCollection();
  ~TXRenderShaderLODPoolCollection() override;

  TXShaderPoolCollection ShaderPools;    // normal drawing
  TXShaderPoolCollection ShaderPoolsIM;  // drawing while the context ignores materials
  int32_t LODListCount() const { return int32_t(lodLists_.size()); }
  TXRenderShaderLODList* LODList(int32_t index) const { return lodLists_[size_t(index)].get(); }

  TXRenderShaderLODList* FindLODList(const TXShaderLODList* list, const TKRTLibMaterial* material) const;
  // The list bound to list and material, made (with its pools) when missing.
  TXRenderShaderLODList* FindOrAddLODList(TXShaderLODList* list, TKRTLibMaterial* material, int32_t renderOrder,
                                          TXRenderPoolEvent eventIM, TXRenderPoolEvent event);
  void Clean();

 private:
  std::vector<std::unique_ptr<TXRenderShaderLODList>> lodLists_;
};

}  // namespace engine
