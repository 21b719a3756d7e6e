// The space partition's registry of per-map unique object ids and its
// destroy list. Saved games, replays and recorded or LAN actions name world
// game objects by id: entry i of UniqueGOList is the object with id i, 0 is
// never handed out, freed ids leave nil holes that UniqNullIndex lets a new
// object reuse.

#include "base/classes/format.h"
#include "base/classes/typecast.h"
#include "base/files/log.h"
#include "objects/world/worldobject.h"
#include "terrain/space/spacepartition.h"

namespace engine {

TKRTBaseSceneObject* TXSpacePartition::GetObjectByUniqueId(int32_t id) const {
  if (id <= 0 || id >= uniqueGOList_.Count()) return nullptr;
  return static_cast<TKRTBaseSceneObject*>(uniqueGOList_[id]);
}

int32_t TXSpacePartition::FindUniqueIdOf(const TKRTBaseSceneObject* object) const {
  if (!object) return -1;
  for (int32_t i = uniqueGOList_.Count() - 1; i >= 0; --i)
    if (uniqueGOList_[i] == object) return i;
  return -1;
}

int32_t TXSpacePartition::GetOrAssignUniqueId(TKRTBaseSceneObject* object) {
  auto* game = CachedCast<IXWorldObject>(object);
  if (!game || !game->IsWorldObject()) return 0;
  int32_t& id = game->UniqueId;
  // A stale id (its entry holds somebody else) is dropped.
  if (id > 0 && (id >= uniqueGOList_.Count() || uniqueGOList_[id] != object)) id = 0;
  if (id > 0) return id;
  if (0 < UniqNullIndex && UniqNullIndex < uniqueGOList_.Count() && !uniqueGOList_[UniqNullIndex]) {
    id = UniqNullIndex;
    uniqueGOList_.Put(id, object);
    UniqNullIndex = 0;
  } else if (uniqueGOList_.Count() <= MaxUniqueId) {
    id = uniqueGOList_.Count();
    uniqueGOList_.Add(object);
  } else {
    LogError(Format("GetOrAssignUniqueId: no free id up to %d", MaxUniqueId));
  }
  if (TXSpaceChild* wrapper = TXSpaceChild::Of(object)) wrapper->uniqueId_ = id;
  return id;
}

void TXSpacePartition::SetUniqueId(TKRTBaseSceneObject* object, int32_t id) {
  auto* game = CachedCast<IXWorldObject>(object);
  if (!game) return;
  const int32_t current = game->UniqueId;
  if (0 < current && current < uniqueGOList_.Count() && uniqueGOList_[current] == object)
    uniqueGOList_.Put(current, nullptr);
  game->UniqueId = 0;
  if (id <= 0) return;
  // The id comes from a file or the network and sizes the list.
  if (id > MaxUniqueId) {
    LogError(Format("SetUniqueId: id %d is above the highest id %d; the object stays without an id", id, MaxUniqueId));
    return;
  }
  if (id >= uniqueGOList_.Count()) {
    if (id >= uniqueGOList_.Capacity()) uniqueGOList_.SetCapacity(id + 256);
    uniqueGOList_.SetCount(id + 1);
  }
  // A former holder of id keeps the value, which is stale from now on.
  game->UniqueId = id;
  uniqueGOList_.Put(id, object);
  if (TXSpaceChild* wrapper = TXSpaceChild::Of(object)) wrapper->uniqueId_ = id;
}

void TXSpacePartition::ClearUniqueIds() {
  for (int i = 0; i < GetChildCount(); ++i)
    if (auto* game = CachedCast<IXWorldObject>(GetChild(i))) game->UniqueId = 0;
  uniqueGOList_.Clear();
  uniqueGOList_.Add(nullptr);
}

void TXSpacePartition::AddToDestroyList(TKRTBaseSceneObject* object) {
  if (!object || destroyList_.IndexOf(object) >= 0) return;
  destroyList_.Add(object);
  // An object freed meanwhile by somebody else leaves the list.
  FreeNotification(object);
}

void TXSpacePartition::AddItemToDestroyList(TKRTBaseSceneObject* owner, TKRTCollectionItem* item) {
  if (!owner || !item) return;
  for (const auto& entry : destroyItems_)
    if (entry.second == item) return;
  destroyItems_.emplace_back(owner, item);
  FreeNotification(owner);
}

bool TXSpacePartition::IsWatched(const TKRTBaseSceneObject* object) const {
  if (destroyList_.IndexOf(const_cast<TKRTBaseSceneObject*>(object)) >= 0) return true;
  for (const auto& entry : destroyItems_)
    if (entry.first == object) return true;
  return false;
}

}  // namespace engine
