// Destruction after a delay in game time. TXDelayDestroyBehaviour destroys
// its own owner; TXDelayDestroyListBehaviour counts down a list of other
// objects (game objects and decals), each with its own delay. Objects go
// through the running project's space partition's destroy list, which frees
// them at the end of its next progress step.
//
// Sections: TXDelayDestroyBehaviour | TXDelayDestroyListBehaviour
#pragma once

#include <cstdint>
#include <vector>

#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"
#include "script/symbols/checkedref.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXDelayDestroyBehaviour

class TXDelayDestroyBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXDelayDestroyBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXDelayDestroyBehaviour)
  explicit TXDelayDestroyBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}

  float DelayTime = 0;  // game seconds left

  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;
  ENGINE_PROPERTY_TABLE

  // Counts the delay down in game time; once it has run out the owner is
  // queued for destruction (when a project runs) and the behaviour frees
  // itself.
  void ProgressFrame(const TKRTProgressTimes& times) override;
};

// ---------------------------------------------------------------------------
// TXDelayDestroyListBehaviour

// One listed object. Object is a checked reference: an object freed
// elsewhere reads as gone, and its entry is dropped.
struct TXDelayDestroyObject {
  float Delay = 0;               // game seconds left
  TXCheckedRef<TObject> Object;  // not owned
};

class TXDelayDestroyListBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXDelayDestroyListBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXDelayDestroyListBehaviour)
  explicit TXDelayDestroyListBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}
  // With CleanOnDestroy the listed objects are freed too.
  ~TXDelayDestroyListBehaviour() override;

  bool CleanOnDestroy = false;

  // --- Entries (index = position in the list). Each operation first drops
  // the entries whose object is gone.
  int32_t Count() const;
  // nullptr outside the list.
  TXDelayDestroyObject* GetEntry(int32_t index) const;
  // nullptr when the object is nil, listed already or has no script id;
  // else a new entry with Delay 0. Any object with a script id is taken;
  // only game objects and decals are stored in records and destroyed.
  TXDelayDestroyObject* AddEntry(TObject* object);
  void RemoveEntry(TObject* object) { DeleteEntry(IndexOfObject(object)); }
  void DeleteEntry(int32_t index);
  // The object is freed, then the entry.
  void RemoveDestroyEntry(TObject* object) { DeleteDestroyEntry(IndexOfObject(object)); }
  void DeleteDestroyEntry(int32_t index);
  void Clear();
  void Clean();
  int32_t IndexOfObject(const TObject* object) const;

  // CleanOnDestroy, then the same objects with the same delays.
  void Assign(const TPersistent* source) override;
  // Version 0, CleanOnDestroy, the count, then per entry the object's
  // record (0 and the game object's ids and names, 1 and a decal's name,
  // -1 for another class) and its Delay. Reading resolves the records in
  // the running project and keeps the entries whose object is found; a
  // count the bytes left cannot hold raises EReadError.
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  // Integer values naming objects are script handles of game objects or
  // decals (another handle does nothing); getters answer handles.
  ENGINE_PROPERTY_TABLE

  // Counts every delay down in game time, last entry first; an entry that
  // runs out queues its object for destruction and leaves the list.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 protected:
  bool SetComputedProperty(std::string_view name, const TPropertyValue& value) override;
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override;

 private:
  void DropFreed() const;

  mutable std::vector<TXDelayDestroyObject> entries_;  // owned; pruned of freed objects
};

// A game object or decal named by a script handle; nullptr for another.
TObject* DestroyableObjectOfHandle(int32_t handle);

}  // namespace engine
