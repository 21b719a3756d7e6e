// The condition machine: a tree of conditions evaluated at an interval of
// game time; when it holds, one state of a state machine runs at once with
// the behaviour's owner as the machine's owner object. Conditions compare
// constants with variables of the machine's stack or with the owner's
// state target (STO) handle, and combine left to right with And/Or,
// negation and child lists. The machine is a custom one set by script
// handle, else the owner game object's own.
//
// Sections: enumerations | TXCondBehavNode, TXCondBehavList |
//           TXConditionMachineBehaviour
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/files/gametypes.h"
#include "behaviours/core/behaviourlinks.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"
#include "script/symbols/checkedref.h"

namespace engine {

class TXConditionMachineBehaviour;
class TXGameObject;
class TXStateMachine;

// ---------------------------------------------------------------------------
// Enumerations (one raw byte in records, value names in tree nodes)

enum class TXCondBehavEvaluate : uint8_t { cbeAlways, cbeEvaluateStack, cbeEvaluateSTO };
ENGINE_ENUM_NAMES(TXCondBehavEvaluate, 3, "cbeAlways", "cbeEvaluateStack", "cbeEvaluateSTO")
enum class TXCondBehavType : uint8_t { cbtInteger, cbtFloat, cbtBoolean, cbtString };
ENGINE_ENUM_NAMES(TXCondBehavType, 4, "cbtInteger", "cbtFloat", "cbtBoolean", "cbtString")
enum class TXCondBehavCompare : uint8_t { cbcEqual, cbcLequal, cbcGequal, cbcLess, cbcGreater, cbcNotequal };
ENGINE_ENUM_NAMES(TXCondBehavCompare, 6, "cbcEqual", "cbcLequal", "cbcGequal", "cbcLess", "cbcGreater", "cbcNotequal")
enum class TXCondBehavNegation : uint8_t { cbnPositive, cbnNegative };
ENGINE_ENUM_NAMES(TXCondBehavNegation, 2, "cbnPositive", "cbnNegative")
enum class TXCondBehavLogic : uint8_t { cblAnd, cblOr };
ENGINE_ENUM_NAMES(TXCondBehavLogic, 2, "cblAnd", "cblOr")

// Trees deeper than this are refused when read (records and tree nodes),
// so stored data cannot exhaust the stack.
inline constexpr int kMaxConditionDepth = 64;

// ---------------------------------------------------------------------------
// TXCondBehavNode, TXCondBehavList

class TXCondBehavList;

class TXCondBehavNode {
 public:
  explicit TXCondBehavNode(TXCondBehavList* list);
  ~TXCondBehavNode();

  TXCondBehavEvaluate CondEval = TXCondBehavEvaluate::cbeAlways;
  TXCondBehavType CondTyp = TXCondBehavType::cbtInteger;
  TXCondBehavCompare CondComp = TXCondBehavCompare::cbcEqual;
  TXCondBehavNegation CondNeg = TXCondBehavNegation::cbnPositive;
  TXCondBehavLogic CondLogNext = TXCondBehavLogic::cblAnd;
  TXCondBehavLogic CondLogChildren = TXCondBehavLogic::cblAnd;
  std::string StackKey;
  int32_t StackInd = -1;
  int32_t ValInt = 0;
  float ValFloat = 0;
  bool ValBool = true;
  std::string ValStr;

  TXCondBehavList& Children() const { return *children_; }
  TXCondBehavList* List() const { return list_; }

  // Through the machine in use: the key gives the index (-1 when the
  // stack lacks it or there is no machine), the index gives the key.
  void SetStackKey(const std::string& key);
  void SetStackInd(int32_t index);

  bool Evaluate() const;
  // With the machine in use and the owner game object resolved once for
  // the whole tree.
  bool Evaluate(const TXStateMachine* machine, const TXGameObject* owner) const;
  // Every field and a deep copy of the children, as stored (no binding).
  void AssignFrom(const TXCondBehavNode& source);

 private:
  bool Test(const TXStateMachine* machine, const TXGameObject* owner) const;

  TXCondBehavList* list_;                      // the list that owns the node
  std::unique_ptr<TXCondBehavList> children_;  // owned
};

class TXCondBehavList {
 public:
  explicit TXCondBehavList(TXConditionMachineBehaviour* machine) : machine_(machine) {}

  TXConditionMachineBehaviour* Machine() const { return machine_; }
  int32_t Count() const { return int32_t(nodes_.size()); }
  TXCondBehavNode* AddNode();
  // nullptr outside the list.
  TXCondBehavNode* GetNode(int32_t index) const;
  void DeleteNode(int32_t index);
  void ClearNodes() { nodes_.clear(); }
  // A negative index is 0; one at or past the count appends one node and
  // answers it.
  TXCondBehavNode* EnsureIndex(int32_t index);
  // Left to right, And/Or by each node's CondLogNext, short-circuit;
  // True when empty.
  bool Evaluate() const;
  bool Evaluate(const TXStateMachine* machine, const TXGameObject* owner) const;
  void AssignFrom(const TXCondBehavList& source);

  // Keys by indexed name (Key[i], Key[i,j], ...) through one row table of
  // the node's settings; see the behaviour. A set makes the nodes it
  // addresses; a get of a node or key that is not there answers the kind's
  // zero. String names run the "Clear" and "Delete" commands first. False
  // only for colours and vectors, which no node has.
  bool SetNodeValue(std::string_view name, const TPropertyValue& value);
  bool GetNodeValue(std::string_view name, TPropertyValue& value);

  // Count, then the nodes; reading clears first. A count the bytes left
  // cannot hold, or nesting past kMaxConditionDepth, raises EReadError.
  void Write(TVirtualWriter& writer) const;
  void Read(TVirtualReader& reader, int depth = 0);
  // One "*" child per node; reading takes every child whatever its name.
  // False (the list as far as read) for nesting past kMaxConditionDepth.
  void SaveTo(TKRTParserStruct& node) const;
  bool LoadFrom(const TKRTParserStruct& node, int depth = 0);

 private:
  // The node a key addresses and the key's last part: the node itself
  // when the name has one index (or none), else through the children.
  // With create the nodes are taken with EnsureIndex.
  TXCondBehavNode* Address(std::string_view name, std::string& key, bool create) const;
  bool StringCommand(std::string_view name);

  TXConditionMachineBehaviour* machine_;  // the behaviour the tree belongs to
  std::vector<std::unique_ptr<TXCondBehavNode>> nodes_;
};

// ---------------------------------------------------------------------------
// TXConditionMachineBehaviour

class TXConditionMachineBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXConditionMachineBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXConditionMachineBehaviour)
  explicit TXConditionMachineBehaviour(TKRTCollection* collection);
  ~TXConditionMachineBehaviour() override;

  int32_t StateIndex = -1;
  int32_t Interval = 500;  // ms of game time between evaluations
  bool Enabled = true;
  TXIntervalTimer Timer;  // Accumulator is "DeltaTime", LastProgressTime "ProgressLastTime"
  TXCondBehavList& Conditions() const { return *conditions_; }

  // The custom machine (a checked reference: one freed elsewhere reads as
  // none), else the owner game object's own machine, else none.
  TXStateMachine* Machine() const;
  TXStateMachine* CustomMachine() const;
  void SetCustomMachine(TXStateMachine* machine);
  // The game object that owns the behaviour; nullptr.
  TXGameObject* OwnerObject() const;

  bool Evaluate() const { return conditions_->Evaluate(); }
  void SetStateName(std::string_view name);
  std::string GetStateName() const;

  // The custom machine, state, timing and a deep copy of the conditions;
  // then the name.
  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  ENGINE_PROPERTY_TABLE

  // At its interval, with a machine, Interval >= 1, Enabled and a state of
  // the machine selected: when the conditions hold, the state runs at once
  // (no record gate) with the owner as the machine's owner object.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 protected:
  bool SetComputedProperty(std::string_view name, const TPropertyValue& value) override;
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override;

 private:
  TXCheckedRef<TXStateMachine> customMachine_;
  std::unique_ptr<TXCondBehavList> conditions_;  // owned
  mutable TXOwnerLink owner_;
};

}  // namespace engine
