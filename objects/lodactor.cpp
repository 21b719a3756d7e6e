/*
 * Keeps an actor's variants and points its mesh slots at one level of one variant. The variant and
 * level indices are stored as given, and the level they name is looked up on the next request and
 * then cached. Changing an index or freeing the variants drops that cache, since it points into
 * them. When no level matches, the base actor's own lists are used.
 */
#include "objects/lodactor.h"

#include "objects/meshobjectslibrary.h"

namespace engine {

TXLODActor::TXLODActor(TComponent* owner) : TXBaseActor(owner) {}

TXLODActor::~TXLODActor() { ClearVariants(); }

TXLODActorCollection* TXLODActor::AddVariant() {
  variants_.push_back(std::make_unique<TXLODActorCollection>(this));
  variants_.back()->collectionIndex_ = int32_t(variants_.size()) - 1;
  return variants_.back().get();
}

void TXLODActor::ClearVariants() {
  currentLevel_ = nullptr;
  // Last first, each with its levels and builder.
  while (!variants_.empty()) variants_.pop_back();
}

TXLODActorCollection* TXLODActor::GetVariant(int32_t index) const {
  if (index < 0 || index >= ActorCount()) return nullptr;
  return variants_[size_t(index)].get();
}

TXLODActorItem* TXLODActor::GetLevelOf(int32_t variant, int32_t level) const {
  TXLODActorCollection* v = GetVariant(variant);
  return v ? v->GetLevel(level) : nullptr;
}

void TXLODActor::SetActorIndex(int32_t index) {
  actorIndex_ = index;
  currentLevel_ = nullptr;
}

void TXLODActor::SetLODIndex(int32_t index) {
  lodIndex_ = index;
  currentLevel_ = nullptr;
}

TXLODActorItem* TXLODActor::GetCurrentLODActorItem() {
  if (!currentLevel_) {
    currentLevel_ = GetLevelOf(actorIndex_, lodIndex_);
    // Runs only on a cache miss, so a ScaleFrames set on the actor afterwards stays until an index
    // is set again.
    if (currentLevel_) ScaleFrames = currentLevel_->ScaleFrames;
  }
  return currentLevel_;
}

void TXLODActor::SetMeshPoolMinDist(float value) {
  if (value == meshPoolMinDist_) return;
  meshPoolMinDist_ = value;
  meshPoolMinDist2_ = value * value;
}

TMeshObjectList& TXLODActor::GetMeshObjects() {
  if (TXLODActorItem* level = GetCurrentLODActorItem()) return level->MeshObjects();
  return TXBaseActor::GetMeshObjects();
}

TPersistentObjectList* TXLODActor::GetHandleList() const {
  // Being const, this looks the level up afresh and leaves the cache and ScaleFrames alone.
  if (TXLODActorItem* level = GetLevelOf(actorIndex_, lodIndex_)) return &level->MeshObjectsData()->HandleList();
  return TXBaseActor::GetHandleList();
}

}  // namespace engine
