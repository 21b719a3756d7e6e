/*
 * Stores and loads the LOD bands and sorts objects into render pools by squared camera distance. A
 * lookup first tests the overall band, then scans the LOD minimums from the last to the first, and
 * finally takes the pool from the entry with the same index. Bind must run after the list is
 * filled, because it fixes the number of entries and the lookup variants. The overall bands are
 * cached, so a change to a LOD's distances needs UpdateRange before lookups see it.
 */
#include "render/shaderlod.h"

#include <algorithm>

#include "base/files/tree.h"
#include "render/renderpools.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXShaderLOD

void TXShaderLOD::LoadFromNode(const TKRTParserStruct* node) {
  if (!node) return;
  ShaderID = node->ReadInteger("ShaderID", -1);
  ShaderIDNoBones = node->ReadInteger("ShaderIDNoBones", -1);
  ShaderIDIM = node->ReadInteger("ShaderIDIM", -2);
  MatDisableInIMMode = node->ReadBoolean("MatDisableInIMMode", false);
  NoRenderInIMMode = node->ReadBoolean("NoRenderInIMMode", false);
  // The setters also refresh the squares, which are what lookups compare. A missing MaxDist reads
  // as 0.
  SetMinDist(node->ReadSingle("MinDist", 0));
  SetMaxDist(node->ReadSingle("MaxDist", 0));
  SetMinDistIM(node->ReadSingle("MinDistIM", 0));
  SetMaxDistIM(node->ReadSingle("MaxDistIM", 0));
}

// Only plain distances are written, because loading works out the squares again.
void TXShaderLOD::SaveToNode(TKRTParserStruct* node) const {
  node->WriteInteger("ShaderID", ShaderID);
  node->WriteInteger("ShaderIDNoBones", ShaderIDNoBones);
  node->WriteInteger("ShaderIDIM", ShaderIDIM);
  node->WriteBoolean("MatDisableInIMMode", MatDisableInIMMode);
  node->WriteBoolean("NoRenderInIMMode", NoRenderInIMMode);
  node->WriteSingle("MinDist", MinDist.Value);
  node->WriteSingle("MaxDist", MaxDist.Value);
  node->WriteSingle("MinDistIM", MinDistIM.Value);
  node->WriteSingle("MaxDistIM", MaxDistIM.Value);
}

// ---------------------------------------------------------------------------
// TXShaderLODList

TXShaderLOD* TXShaderLODList::AddLOD() {
  lods_.push_back(std::make_unique<TXShaderLOD>());
  return lods_.back().get();
}

void TXShaderLODList::UpdateRange() {
  if (lods_.empty()) {
    MinDist = MaxDist = MinDistIM = MaxDistIM = TXDistance{};
    return;
  }
  const TXShaderLOD& first = *lods_[0];
  // Starting from the first LOD instead of 0 keeps a minimum above 0. LODs of 10 to 50 and 50 to
  // 200 give 10 to 200, so an object at distance 5 is outside.
  MinDist = first.MinDist, MaxDist = first.MaxDist, MinDistIM = first.MinDistIM, MaxDistIM = first.MaxDistIM;
  for (const auto& lod : lods_) {
    if (lod->MinDist.Value < MinDist.Value) MinDist = lod->MinDist;
    if (lod->MinDistIM.Value < MinDistIM.Value) MinDistIM = lod->MinDistIM;
    if (lod->MaxDist.Value > MaxDist.Value) MaxDist = lod->MaxDist;
    if (lod->MaxDistIM.Value > MaxDistIM.Value) MaxDistIM = lod->MaxDistIM;
  }
}

int32_t TXShaderLODList::IndexOfShaderID(int32_t id) const {
  for (int32_t i = LODCount() - 1; i >= 0; --i)
    if (lods_[size_t(i)]->ShaderID == id) return i;
  return -1;
}

// Relies on the LODs standing in order of rising minimum distance. With minimums 0, 50 and 200, a
// distance of 60 is passed as 3600: it is below 40000, reaches 2500, and gives index 1.
int32_t TXShaderLODList::ScanIndex(float distSqr, bool im) const {
  // A band reaches up to the next LOD's minimum; a LOD's own maximum is
  // not consulted.
  for (int32_t i = LODCount() - 1; i >= 0; --i)
    if (distSqr >= (im ? lods_[size_t(i)]->MinDistIM.Sqr : lods_[size_t(i)]->MinDist.Sqr)) return i;
  return -1;
}

// The overall maximum is exclusive: with MaxDist 200, a squared distance of exactly 40000 gives
// -1.
int32_t TXShaderLODList::FindIndex(float distSqr, bool im) const {
  return InBand(distSqr, im) ? ScanIndex(distSqr, im) : -1;
}

void TXShaderLODList::Assign(const TXShaderLODList& source) {
  // Without this test, Clear would destroy the LODs about to be copied.
  if (&source == this) return;
  Clear();
  for (const auto& lod : source.lods_) AddLOD()->Assign(*lod);
  // The bands are copied rather than worked out again, so values the source had set by hand
  // survive.
  MinDist = source.MinDist, MaxDist = source.MaxDist, MinDistIM = source.MinDistIM, MaxDistIM = source.MaxDistIM;
  Enabled = source.Enabled;
  ChildPooled = source.ChildPooled;
  ChildPoolMax = source.ChildPoolMax;
}

void TXShaderLODList::LoadFromNode(const TKRTParserStruct* node) {
  // Happens before the null test, so a null node leaves no LODs and zero bands, while Enabled and
  // the child pooling settings keep their values.
  Clear();
  if (node) {
    Enabled = node->ReadBoolean("Enabled", false);
    ChildPooled = EnumFromName(node->ReadString("ChildPooled", "poNone"), TXPoolOption::poNone);
    SetChildPoolMax(node->ReadSingle("ChildPoolMax", 0));
    if (const TKRTParserStruct* list = node->FindPath("List"))
      for (const TKRTParserStruct* child : list->Children()) AddLOD()->LoadFromNode(child);
  }
  // Has to follow the reading of the children, since the bands are derived from them.
  UpdateRange();
}

void TXShaderLODList::SaveToNode(TKRTParserStruct* node) const {
  if (!node) return;
  node->WriteBoolean("Enabled", Enabled);
  node->WriteString("ChildPooled", EnumToName(ChildPooled));
  node->WriteSingle("ChildPoolMax", ChildPoolMax.Value);
  TKRTParserStruct* list = node->ForcePath("List");
  for (const auto& lod : lods_) lod->SaveToNode(list->ForcePath("*"));
}

// ---------------------------------------------------------------------------
// TXRenderShaderLODList

TXRenderShaderLODList::TXRenderShaderLODList()
    : addObject_(&TXRenderShaderLODList::Add<false, false, false>),
      addObjectIM_(&TXRenderShaderLODList::Add<false, true, false>),
      getObjects_(&TXRenderShaderLODList::Get<false, false, false>),
      getObjectsIM_(&TXRenderShaderLODList::Get<false, true, false>) {}

// The new entries have null pools until the pool collection fills them. If LODs are later added to
// or removed from the list, Bind must run again: lookups take an index from the list and use it on
// entries_.
bool TXRenderShaderLODList::Bind(TXShaderLODList* list) {
  list_ = list;
  entries_.clear();
  bool noRenderIM = false;
  if (list) {
    for (int32_t i = 0; i < list->LODCount(); ++i) {
      entries_.push_back(std::make_unique<TXRenderShaderLOD>());
      noRenderIM |= list->GetLOD(i)->NoRenderInIMMode;
    }
  }
  // With a single LOD the overall band test already decides everything, so the scan is left out.
  // An empty list also takes this branch, and Lookup rejects it.
  bool multi = LODCount() >= 2;
  if (multi) {
    addObject_ = &TXRenderShaderLODList::Add<true, false, false>;
    getObjects_ = &TXRenderShaderLODList::Get<true, false, false>;
    addObjectIM_ =
        noRenderIM ? &TXRenderShaderLODList::Add<true, true, true> : &TXRenderShaderLODList::Add<true, true, false>;
    getObjectsIM_ =
        noRenderIM ? &TXRenderShaderLODList::Get<true, true, true> : &TXRenderShaderLODList::Get<true, true, false>;
  } else {
    addObject_ = &TXRenderShaderLODList::Add<false, false, false>;
    getObjects_ = &TXRenderShaderLODList::Get<false, false, false>;
    addObjectIM_ =
        noRenderIM ? &TXRenderShaderLODList::Add<false, true, true> : &TXRenderShaderLODList::Add<false, true, false>;
    getObjectsIM_ =
        noRenderIM ? &TXRenderShaderLODList::Get<false, true, true> : &TXRenderShaderLODList::Get<false, true, false>;
  }
  return noRenderIM;
}

// The LOD index for a squared distance (-1 outside the band) and the pool
// the object goes to (nullptr when it is not drawn there).
template <bool Multi, bool IM, bool NoRenderTest>
int32_t TXRenderShaderLODList::Lookup(float distSqr, TXRenderPoolItem*& pool) const {
  // Set first so that every early return leaves the caller a null pool.
  pool = nullptr;
  if (!list_ || entries_.empty() || !list_->InBand(distSqr, IM)) return -1;
  int32_t index = 0;
  // The overall bands are public and can be wider than the LODs' own; the scan then returns -1 and
  // LOD 0 is used.
  if constexpr (Multi) index = std::max(list_->ScanIndex(distSqr, IM), 0);
  if constexpr (NoRenderTest)
    if (list_->GetLOD(index)->NoRenderInIMMode) return index;
  const TXRenderShaderLOD& entry = *entries_[size_t(index)];
  pool = IM ? entry.RenderPoolIM : entry.RenderPool;
  return index;
}

// An index of 0 or more means the distance lay in the band, not that the object was stored: a LOD
// not rendered in IM mode returns its index with no pool.
template <bool Multi, bool IM, bool NoRenderTest>
int32_t TXRenderShaderLODList::Add(TObject* object, float distSqr) {
  TXRenderPoolItem* pool;
  int32_t index = Lookup<Multi, IM, NoRenderTest>(distSqr, pool);
  if (pool) pool->Objects.Add(object);
  return index;
}

// The returned list belongs to the pool item, so it is shared with everything else collected
// there.
template <bool Multi, bool IM, bool NoRenderTest>
TPersistentObjectList* TXRenderShaderLODList::Get(float distSqr) {
  TXRenderPoolItem* pool;
  Lookup<Multi, IM, NoRenderTest>(distSqr, pool);
  return pool ? &pool->Objects : nullptr;
}

// Entry 0 can stand for the whole list because FindOrAddLODList gives each LOD's normal pool the
// same material.
TKRTLibMaterial* TXRenderShaderLODList::Material() const {
  if (entries_.empty() || !entries_[0]->RenderPool) return nullptr;
  return entries_[0]->RenderPool->LibMaterial;
}

float TXRenderShaderLODList::LastMinDistSqr() const {
  return LODCount() > 0 ? list_->GetLOD(LODCount() - 1)->MinDist.Sqr : 0;
}

// Ignores distance and bands altogether. The index is returned even when the last entry has no
// pool and nothing was added.
int32_t TXRenderShaderLODList::AddToLastLOD(TObject* object) {
  if (entries_.empty()) return -1;
  int32_t index = int32_t(entries_.size()) - 1;
  if (TXRenderPoolItem* pool = entries_[size_t(index)]->RenderPool) pool->Objects.Add(object);
  return index;
}

}  // namespace engine
