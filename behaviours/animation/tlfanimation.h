// Objects carried by another object's transformation frames.
//
// A game object (the TLF object) whose actor carries transformation frames
// (one whole-model transform per animation frame) drives a list of other
// scene objects: whenever its current frame changes, every listed object
// gets (its base matrix) x (the frame's matrix) as its local matrix, where
// the base matrix is the object's local matrix when it was attached. While
// the TLF object blends from one animation into the next, the frame
// matrix is blended the same way.
//
// TXTLFAnimationBehaviour stores the matrix alone (the object's Position,
// Direction, Up and Scale stay as they were); TXTLFAnimationChildrenBehaviour
// sets it with those values and tells the object's children.
//
// The listed objects and the TLF object are checked references, not owned:
// one freed elsewhere leaves the list (or reads as no TLF object). Only
// objects with a script id (game objects) can be listed.
//
// Sections: TXTLFAnimationBehaviour | TXTLFAnimationChildrenBehaviour
#pragma once

#include <cstdint>
#include <vector>

#include "base/maths/vectortypes.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"
#include "script/symbols/checkedref.h"

namespace engine {

class TKRTBaseSceneObject;
class TXGameObject;

// ---------------------------------------------------------------------------
// TXTLFAnimationBehaviour

class TXTLFAnimationBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXTLFAnimationBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXTLFAnimationBehaviour)
  explicit TXTLFAnimationBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}

  // --- The list (index = order of attachment). Each change, and each
  // change of the TLF object, applies the matrices again at the next frame.
  // Appends the object with its current local matrix as base; nothing for
  // nullptr or an object without a script id.
  void AddObject(TKRTBaseSceneObject* object);
  // Nothing for an object that is not listed or an index outside the list.
  void RemoveObject(TKRTBaseSceneObject* object) { DeleteObject(IndexOfObject(object)); }
  void DeleteObject(int32_t index);
  // Empties the list; the objects stay.
  void Clear();
  // The same as Remove and Delete, and the object is freed.
  void RemoveAndDestroyObject(TKRTBaseSceneObject* object) { DeleteAndDestroyObject(IndexOfObject(object)); }
  void DeleteAndDestroyObject(int32_t index);
  // Frees every listed object and empties the list. The owner may be
  // among them: nothing of the behaviour is touched after the first free.
  void CleanObjects();
  int32_t GetCount() const;
  // nullptr outside the list.
  TKRTBaseSceneObject* GetObject(int32_t index) const;
  int32_t IndexOfObject(const TKRTBaseSceneObject* object) const;
  // The base matrix of the object at index (the identity outside).
  TMat4f GetBaseMatrix(int32_t index) const;

  TXGameObject* TLFObject() const;
  void SetTLFObject(TXGameObject* object);
  // The frame last applied; -1 applies at the next frame.
  int32_t LastFrame() const { return lastFrame_; }

  // From a behaviour of the same class: the same objects with their base
  // matrices and the same TLF object; then the name.
  void Assign(const TPersistent* source) override;
  // Objects are stored as (is a child, unique id, custom name, player
  // name) and found again from the owner; objects not found are skipped
  // and the TLF object falls back to the owner. A count the bytes left
  // cannot hold raises EReadError before anything changes.
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  // Commands with a game object's script handle ("AddObject",
  // "SetTLFObject", "RemoveObject", "RemoveAndDestroyObject") or an index
  // ("DeleteObject", "DeleteAndDestroyObject"); "CleanObjects"; any other
  // Integer name empties the list. Read: "GetCount".
  ENGINE_PROPERTY_TABLE

  // Only in frames whose TLF current frame differs from the last applied
  // one: the frame's matrix to every listed object, last to first.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 protected:
  // How the objects take their new local matrices: True sets the
  // object's values from the matrix, False stores the matrix alone.
  virtual bool SetsObjectValues() const { return false; }
  bool SetComputedProperty(std::string_view name, const TPropertyValue& value) override;

 private:
  struct TEntry {
    TXCheckedRef<TKRTBaseSceneObject> Object;  // not owned
    TMat4f Base;
    // The object as its handle last named it; good while the registry
    // withdrew no id since checkedAt_.
    TKRTBaseSceneObject* Live = nullptr;
  };
  // Drops the entries whose object is gone and refreshes Live, unless no
  // id was withdrawn since the last time.
  void DropFreed() const;
  // The object a stored record names, found from the owner.
  TXGameObject* Resolve(bool isChild, int32_t uniqueId, const std::string& customName,
                        const std::string& playerName) const;

  mutable std::vector<TEntry> entries_;   // pruned of freed objects
  mutable uint64_t checkedAt_ = 0;        // the registry's withdrawal count when Live was checked
  TXCheckedRef<TXGameObject> tlfObject_;  // not owned
  int32_t lastFrame_ = -1;
};

// ---------------------------------------------------------------------------
// TXTLFAnimationChildrenBehaviour

class TXTLFAnimationChildrenBehaviour : public TXTLFAnimationBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXTLFAnimationChildrenBehaviour, TXTLFAnimationBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXTLFAnimationChildrenBehaviour)
  explicit TXTLFAnimationChildrenBehaviour(TKRTCollection* collection) : TXTLFAnimationBehaviour(collection) {}

 protected:
  bool SetsObjectValues() const override { return true; }
};

}  // namespace engine
