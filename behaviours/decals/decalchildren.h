// Decal children: decals (textured quads draped on the terrain) that follow
// a game object. Each entry holds a decal and its offset from the owner's
// position; every frame the decals are set to the owner's position plus
// their offsets. Decals are attached by script handle, by the name of a
// live decal of the map, or made new from a decal template; with
// DoCleanOnDestroy the behaviour frees them when it goes.
//
// Entries hold checked references: a decal freed elsewhere (the map's
// decals cleared, a script freeing it) reads as gone, and its entry is
// dropped at the next operation.
#pragma once

#include <cstdint>
#include <vector>

#include "base/maths/vectortypes.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"
#include "script/symbols/checkedref.h"

namespace engine {

class TXDecal;
class TXDecalManager;

struct TXDecalChild {
  TXCheckedRef<TXDecal> Decal;  // not owned
  TVec3f Offset{0, 0, 0};       // from the owner's Position
  // Made from a template by this behaviour: the decal is tagged with the
  // owner (the map does not store it) until the entry lets it go.
  bool MadeHere = false;
};

class TXDecalChildrenBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXDecalChildrenBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXDecalChildrenBehaviour)
  explicit TXDecalChildrenBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}
  // Clean with DoCleanOnDestroy, else Clear.
  ~TXDecalChildrenBehaviour() override;

  bool DoCleanOnDestroy = true;

  // --- Entries (index = position in the list). Each operation first drops
  // the entries whose decal is gone.
  int32_t Count() const;
  // nullptr outside the list.
  TXDecalChild* GetEntry(int32_t index) const;
  // nullptr when the decal is nil or listed already; else the new entry.
  TXDecalChild* AddDecal(TXDecal* decal);
  TXDecalChild* AddDecalAt(TXDecal* decal, const TVec3f& offset);
  // A decal of the template in the owner's space partition through the
  // owner's decal manager, added at offset; nullptr without them. The decal
  // is tagged with the owner, so the map's decal section leaves it out;
  // an entry that lets it go (Clear, removal) makes it a map decal again.
  TXDecalChild* AddNewDecal(const std::string& templateName, const TVec3f& offset);
  // The entry goes; the decal stays.
  void RemoveDecal(TXDecal* decal) { DeleteEntry(IndexOfDecal(decal)); }
  void DeleteEntry(int32_t index);
  void Clear();
  // The decal is freed, then the entry.
  void RemoveAndDestroy(TXDecal* decal) { DeleteAndDestroy(IndexOfDecal(decal)); }
  void DeleteAndDestroy(int32_t index);
  // Every decal freed, then every entry.
  void Clean();
  int32_t IndexOfDecal(const TXDecal* decal) const;
  // The first entry whose decal has that name (case ignored); -1 when none.
  int32_t IndexOfDecalName(const std::string& name) const;

  // The owner's decal manager: its player's project's; nullptr unless the
  // owner is a game object with a player in a project.
  TXDecalManager* OwnerDecalManager() const;

  // From another decal-children behaviour: Clear, DoCleanOnDestroy, then
  // the same decals at the same offsets (now listed by both).
  void Assign(const TPersistent* source) override;
  // Version 0, DoCleanOnDestroy, the count, then per entry the decal's name
  // and the offset's x, y, z. Reading cleans first, then attaches the live
  // decals of the owner's manager by name; a count the bytes left cannot
  // hold raises EReadError.
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  // Integer values of "Add", "Remove" and "RemoveAndDestroy" are script
  // handles of decals (another handle does nothing); getters answer
  // handles.
  ENGINE_PROPERTY_TABLE

  // Each decal to the owner's position plus its offset.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 protected:
  bool SetComputedProperty(std::string_view name, const TPropertyValue& value) override;
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override;

 private:
  void DropFreed() const;
  // An entry that lets go of a decal it made gives the decal to the map.
  void Release(TXDecalChild& entry) const;
  void Place(TXDecalChild& entry) const;

  mutable std::vector<TXDecalChild> children_;  // owned entries; pruned of freed decals
};

}  // namespace engine
