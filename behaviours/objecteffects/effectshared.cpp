#include "behaviours/objecteffects/effectshared.h"

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "behaviours/core/behaviourlinks.h"
#include "objects/gameobject.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/sceneobject.h"
#include "terrain/space/spacepartition.h"

namespace engine {

// ---------------------------------------------------------------------------
// Deferred keys

bool IsDeferredKey(std::string_view name) { return SameText(name, "RenderDeferred") || SameText(name, "Deferred"); }

void ReadDeferredKeys(TKRTObjectEffect& effect, const TKRTParserStruct& node) {
  const char* key = node.HasPath("RenderDeferred") ? "RenderDeferred" : "Deferred";
  effect.SetDeferred(node.ReadBoolean(key, effect.Deferred()));
}

// ---------------------------------------------------------------------------
// End reactions

void RunEndReactions(TKRTObjectEffect& effect, bool invisible, bool freeEffect, bool freeOwner) {
  TKRTBaseSceneObject* owner = effect.GetOrigin();
  if (invisible && owner) owner->SetVisible(false);
  TXSpacePartition* space = CurrentSpacePartition();
  if (!space || !owner) return;
  if (freeEffect) space->AddItemToDestroyList(owner, &effect);
  if (freeOwner) space->AddToDestroyList(owner);
}

// ---------------------------------------------------------------------------
// TXReachedObjectRecord

TXReachedObjectRecord TXReachedObjectRecord::Of(TXGameObject* object) {
  TXReachedObjectRecord record;
  if (!object) return record;
  record.IsWorldObject = object->IsWorldObject();
  record.UniqueId = object->UniqueId;
  record.PlayerName = object->GetPlayerName();
  record.CustomName = object->GetCustomName();
  if (!record.IsWorldObject) {
    TXGameObject* root = object->GetRootObject();
    if (!root) root = object;
    record.RootUniqueId = root->UniqueId;
    record.RootPlayerName = root->GetPlayerName();
    record.RootCustomName = root->GetCustomName();
  }
  return record;
}

TXGameObject* TXReachedObjectRecord::Resolve(const TXGameObject* owner) const {
  if (!owner) return nullptr;
  if (IsWorldObject) return FindRecordedGameObject(owner, UniqueId, PlayerName, CustomName);
  TXGameObject* root = FindRecordedGameObject(owner, RootUniqueId, RootPlayerName, RootCustomName);
  return root && !CustomName.empty() ? root->FindChildByCustomName(CustomName, true) : nullptr;
}

void TXReachedObjectRecord::Write(TVirtualWriter& writer) const {
  writer.WriteBoolValue(IsWorldObject);
  writer.WriteIntValue(UniqueId);
  writer.WriteStrValue(PlayerName);
  writer.WriteStrValue(CustomName);
  writer.WriteIntValue(RootUniqueId);
  writer.WriteStrValue(RootPlayerName);
  writer.WriteStrValue(RootCustomName);
}

void TXReachedObjectRecord::Read(TVirtualReader& reader) {
  IsWorldObject = reader.ReadBoolValue();
  UniqueId = reader.ReadIntValue();
  PlayerName = reader.ReadStrValue();
  CustomName = reader.ReadStrValue();
  RootUniqueId = reader.ReadIntValue();
  RootPlayerName = reader.ReadStrValue();
  RootCustomName = reader.ReadStrValue();
}

void TXReachedObjectRecord::WriteTo(TKRTParserStruct& node) const {
  node.WriteBoolean("ReachObjIsParent", IsWorldObject);
  node.WriteInteger("ReachObjUniqId", UniqueId);
  node.WriteString("ReachObjPlayerName", PlayerName);
  node.WriteString("ReachObjCustomName", CustomName);
  node.WriteInteger("RootUniqId", RootUniqueId);
  node.WriteString("RootPlayerName", RootPlayerName);
  node.WriteString("RootCustomName", RootCustomName);
}

void TXReachedObjectRecord::ReadFrom(const TKRTParserStruct& node) {
  IsWorldObject = node.ReadBoolean("ReachObjIsParent", false);
  UniqueId = node.ReadInteger("ReachObjUniqId", 0);
  PlayerName = node.ReadString("ReachObjPlayerName", "");
  CustomName = node.ReadString("ReachObjCustomName", "");
  RootUniqueId = node.ReadInteger("RootUniqId", 0);
  RootPlayerName = node.ReadString("RootPlayerName", "");
  RootCustomName = node.ReadString("RootCustomName", "");
}

}  // namespace engine
