/*
 * Finds or creates the pool items that group objects for drawing, and wires shader levels of
 * detail to them. FindOrAddLODList is the main path: it binds a TXRenderShaderLODList to a LOD
 * list, then gives each LOD a shader pool by shader id and, inside it, a render pool item by
 * material. The entries hold plain pointers into those pools, so the collection owns both sides
 * and empties them together. Callbacks and render orders are set here but nothing is drawn here.
 */
#include "render/renderpools.h"

#include <utility>

#include "render/shaderlod.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXRenderPoolItem

TXRenderPoolItem::TXRenderPoolItem(TObject* key, TKRTLibMaterial* libMaterial) : Key(key), LibMaterial(libMaterial) {
  // The list only borrows its objects, so emptying it must leave them alive.
  Objects.ReleaseOnClear = false;
}

// The early return is sound because value and square both start at 0 and change only together
// here. A distance of 20 stores 400, which can then be compared with squared camera distances
// without a square root.
void TXRenderPoolItem::SetMinDist(float value) {
  if (value == minDist_) return;
  minDist_ = value;
  minDistSqr_ = value * value;
}

void TXRenderPoolItem::SetMaxDist(float value) {
  if (value == maxDist_) return;
  maxDist_ = value;
  maxDistSqr_ = value * value;
}

void TXRenderPoolItem::SetShadowMinDist(float value) {
  if (value == shadowMinDist_) return;
  shadowMinDist_ = value;
  shadowMinDistSqr_ = value * value;
}

void TXRenderPoolItem::SetShadowMaxDist(float value) {
  if (value == shadowMaxDist_) return;
  shadowMaxDist_ = value;
  shadowMaxDistSqr_ = value * value;
}

void TXRenderPoolItem::SetSize(int32_t value) {
  if (value == size_) return;
  size_ = value;
  // Each factor is converted before multiplying, since an int32_t product would overflow from
  // 46341 upwards.
  sizeSqr_ = float(value) * float(value);
}

// ---------------------------------------------------------------------------
// TXRenderPoolCollection

TXRenderPoolItem* TXRenderPoolCollection::Find(const TObject* key, const TKRTLibMaterial* material) const {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if ((*it)->Key == key && (*it)->LibMaterial == material) return it->get();
  return nullptr;
}

// The float comparison is exact, so a caller must pass the very same limits each time to reach its
// item again. Bands 0 to 50 and 0 to 50.5 get two items for one key and material.
TXRenderPoolItem* TXRenderPoolCollection::FindRanged(const TObject* key, const TKRTLibMaterial* material, float minDist,
                                                     float maxDist) const {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    const TXRenderPoolItem& item = **it;
    if (item.Key == key && item.LibMaterial == material && item.MinDist() == minDist && item.MaxDist() == maxDist)
      return it->get();
  }
  return nullptr;
}

// Does not look for an equal item; the FindOrAdd methods do that first. Items are held by
// unique_ptr, so the returned pointer survives growth of the vector and is valid until Clean.
TXRenderPoolItem* TXRenderPoolCollection::Append(TObject* key, TKRTLibMaterial* material, float minDist, float maxDist,
                                                 TXRenderPoolEvent event) {
  auto item = std::make_unique<TXRenderPoolItem>(key, material);
  item->SetMinDist(minDist);
  item->SetMaxDist(maxDist);
  item->RenderEvent = std::move(event);
  items_.push_back(std::move(item));
  return items_.back().get();
}

// The event is used only for a new item, whose band is 0 to 0; an item found keeps the callback it
// was made with.
TXRenderPoolItem* TXRenderPoolCollection::FindOrAdd(TObject* key, TKRTLibMaterial* material, TXRenderPoolEvent event) {
  if (TXRenderPoolItem* item = Find(key, material)) return item;
  return Append(key, material, 0, 0, std::move(event));
}

TXRenderPoolItem* TXRenderPoolCollection::FindOrAddRanged(TObject* key, TKRTLibMaterial* material, float minDist,
                                                          float maxDist, TXRenderPoolEvent event) {
  if (TXRenderPoolItem* item = FindRanged(key, material, minDist, maxDist)) return item;
  return Append(key, material, minDist, maxDist, std::move(event));
}

TXRenderPoolItem* TXRenderPoolCollection::FindOrAddRangedWithParams(TObject* key, TKRTLibMaterial* material,
                                                                    float minDist, float maxDist, int32_t param1,
                                                                    int32_t param2, TXRenderPoolEvent event) {
  if (TXRenderPoolItem* item = FindRanged(key, material, minDist, maxDist)) return item;
  TXRenderPoolItem* item = Append(key, material, minDist, maxDist, std::move(event));
  item->Param1 = param1;
  item->Param2 = param2;
  return item;
}

void TXRenderPoolCollection::ResetObjects() {
  for (auto& item : items_) item->Objects.SetCount(0);
}

// ---------------------------------------------------------------------------
// TXShaderPoolCollection

TXShaderPoolItem* TXShaderPoolCollection::FindByShaderID(int32_t id) const {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if ((*it)->ShaderID == id) return it->get();
  return nullptr;
}

TXShaderPoolItem* TXShaderPoolCollection::FindOrAdd(int32_t id) {
  if (TXShaderPoolItem* item = FindByShaderID(id)) return item;
  items_.push_back(std::make_unique<TXShaderPoolItem>());
  items_.back()->ShaderID = id;
  return items_.back().get();
}

// ---------------------------------------------------------------------------
// TXRenderShaderLODPoolCollection

TXRenderShaderLODPoolCollection::TXRenderShaderLODPoolCollection() = default;
// Defined here because the header only forward declares TXRenderShaderLODList, and destroying the
// unique_ptr vector needs the complete type.
TXRenderShaderLODPoolCollection::~TXRenderShaderLODPoolCollection() = default;

TXRenderShaderLODList* TXRenderShaderLODPoolCollection::FindLODList(const TXShaderLODList* list,
                                                                    const TKRTLibMaterial* material) const {
  for (auto it = lodLists_.rbegin(); it != lodLists_.rend(); ++it)
    if ((*it)->ShaderLODList() == list && (*it)->Material() == material) return it->get();
  return nullptr;
}

TXRenderShaderLODList* TXRenderShaderLODPoolCollection::FindOrAddLODList(TXShaderLODList* list,
                                                                         TKRTLibMaterial* material, int32_t renderOrder,
                                                                         TXRenderPoolEvent eventIM,
                                                                         TXRenderPoolEvent event) {
  // An existing list is returned as it is: the render order and both callbacks passed now have no
  // effect on it.
  if (TXRenderShaderLODList* found = FindLODList(list, material)) return found;
  auto lodList = std::make_unique<TXRenderShaderLODList>();
  // Bind has to come before the loop, as it makes the entries and supplies the list that LODCount
  // and GetLOD read.
  lodList->Bind(list);
  for (int32_t i = 0; i < lodList->LODCount(); ++i) {
    const TXShaderLOD* lod = lodList->GetLOD(i);
    TXRenderShaderLOD* entry = lodList->Entry(i);
    entry->ShaderPool = ShaderPools.FindOrAdd(lod->ShaderID);
    // Two LODs with the same ShaderID and material end up in one item. The event is copied, not
    // moved, because later turns of the loop need it again.
    entry->RenderPool = entry->ShaderPool->RenderPools.FindOrAdd(nullptr, material, event);
    entry->RenderPool->RenderOrder = renderOrder;
    // Both IM pointers of this entry stay null, so an object at this LOD is not collected in IM
    // mode.
    if (lod->NoRenderInIMMode) continue;
    entry->ShaderPoolIM = ShaderPoolsIM.FindOrAdd(lod->ShaderIDIM);
    if (lod->MatDisableInIMMode) {
      // One material-less item per IM shader, shared by every model.
      entry->RenderPoolIM = entry->ShaderPoolIM->RenderPools.FindOrAdd(nullptr, nullptr, eventIM);
    } else {
      entry->RenderPoolIM = entry->ShaderPoolIM->RenderPools.FindOrAdd(nullptr, material, eventIM);
      // Set only on the item that has a material; the shared one above belongs to no single model
      // and keeps its own order.
      entry->RenderPoolIM->RenderOrder = renderOrder;
    }
  }
  lodLists_.push_back(std::move(lodList));
  return lodLists_.back().get();
}

// The LOD entries point into the pools emptied first, so the lists must go in the same call.
// Pointers handed out earlier by FindOrAddLODList or the pools are invalid afterwards.
void TXRenderShaderLODPoolCollection::Clean() {
  ShaderPools.Clean();
  ShaderPoolsIM.Clean();
  lodLists_.clear();
}

}  // namespace engine
