// Two behaviours that give a game object per-frame work it would not get
// otherwise. TXProgressChildrenBehaviour runs the own step of the game
// objects below its owner (all of them, or a listed few);
// TXProgressStateMachineBehaviour runs one state of a state machine every
// Interval ms of game time with the owner as the machine's owner object.
//
// Sections: TXProgressChildrenBehaviour | TXProgressStateMachineBehaviour
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "behaviours/core/behaviourlinks.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"
#include "script/symbols/checkedref.h"

namespace engine {

class TXGameObject;
class TXStateMachine;

// ---------------------------------------------------------------------------
// TXProgressChildrenBehaviour

class TXProgressChildrenBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXProgressChildrenBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXProgressChildrenBehaviour)
  explicit TXProgressChildrenBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}

  // True: every game object below the owner; False: the listed ones.
  bool FullProgress = true;

  // --- The list. Entries are checked references: an object freed
  // elsewhere leaves the list before any operation looks at it.
  // -1 (nothing listed) for nullptr or an object without a script id.
  int32_t AddObject(TXGameObject* object);
  void DeleteObject(int32_t index);
  // Its former index, -1 when not listed.
  int32_t RemoveObject(TXGameObject* object);
  void ClearObjects() { objects_.clear(); }
  int32_t ObjectCount() const;
  int32_t IndexOfObject(const TXGameObject* object) const;
  // nullptr outside 0 .. count - 1.
  TXGameObject* GetObject(int32_t index) const;

  // FullProgress and the same objects, then the name.
  void Assign(const TPersistent* source) override;
  // The listed objects are stored by custom name and found again among
  // the owner's descendants; names found nowhere are skipped. A count the
  // bytes left cannot hold raises EReadError.
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  ENGINE_PROPERTY_TABLE
  // Commands: "Add" and "Remove" take a game object's script handle,
  // "Delete" an index, "Clear" ignores the value.
  // "Count"; "Clear" empties the list and answers 0; any other name -1.

  // Last to first: with FullProgress each game-object child gets its own
  // step and then its children the same way (a child that is no game
  // object is skipped with everything below it); else each listed object.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 protected:
  // Any other Integer name reads -1.
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override;

 private:
  void DropFreed() const;
  void ResolveNames(const std::vector<std::string>& names);

  mutable std::vector<TXCheckedRef<TXGameObject>> objects_;  // not owned
};

// ---------------------------------------------------------------------------
// TXProgressStateMachineBehaviour

class TXProgressStateMachineBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXProgressStateMachineBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXProgressStateMachineBehaviour)
  explicit TXProgressStateMachineBehaviour(TKRTCollection* collection);
  ~TXProgressStateMachineBehaviour() override;

  int32_t StateIndex = -1;
  int32_t Interval = 1000;  // ms of game time between runs
  bool Enabled = true;
  TXIntervalTimer Timer;

  // The machine whose state runs: a private copy (Static False) or a
  // shared one (the library's or the owner's; a checked reference).
  TXStateMachine* Machine() const;
  bool Static() const { return static_; }
  // True when the machine is the behaviour's own copy.
  bool OwnsMachine() const { return owned_ != nullptr; }
  // Release the current machine (an own copy is freed), then share the
  // given one (Static True) or own a copy of it (Static False).
  void UseStaticMachine(TXStateMachine* machine);
  void UseDynamicMachine(TXStateMachine* machine);
  // When the value changes, with a machine and a game-object owner, the
  // library machine of the current file name is taken again, shared or
  // copied.
  void SetStatic(bool value);
  void SetStateName(std::string_view name);
  std::string GetStateName() const;

  // Static, state, interval, timer and Enabled; the source's machine
  // shared or copied; then the name.
  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  // False (nothing read) unless the owner is a game object. "Static"
  // defaults to False here.
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  ENGINE_PROPERTY_TABLE
  // "StateMachine" answers the machine's script handle.

  // At its interval, with a machine, Interval >= 1, Enabled and a state of
  // the machine selected: that state runs at once (no record gate) with
  // the owner as the machine's owner object.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 private:
  void ReleaseMachine();
  // The library machine of that file name through the owner's races; an
  // empty name with an owner that has a machine of its own gives that.
  TXStateMachine* LibraryMachine(const std::string& fileName, bool ownFirst) const;
  void UseMachine(TXStateMachine* machine, bool shared);

  bool static_ = true;
  TXCheckedRef<TXStateMachine> shared_;    // not owned
  std::unique_ptr<TXStateMachine> owned_;  // the private copy
};

}  // namespace engine
