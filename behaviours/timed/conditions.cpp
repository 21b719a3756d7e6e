/*
 * Tests a tree of conditions at intervals and, when it holds, moves a state machine to a chosen
 * state and runs that state. ProgressFrame drives this: it finds the machine, hands the timing to
 * a timer, evaluates the tree and then sets and runs the state. A list owns its nodes and a node
 * owns a list of children, so evaluating, copying, saving and loading recurse through both
 * classes. Lists also point back to the behaviour, through which nodes match variable names to
 * indexes. Scripts reach single nodes through indexed property names.
 */
#include "behaviours/timed/conditions.h"

#include <cmath>

#include "base/classes/indexednames.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "core/exception.h"
#include "objects/gameobject.h"
#include "script/statemachine.h"

namespace engine {

namespace {

// The least bytes one stored node takes: six raw bytes and seven tagged
// values of at least one byte each (the children's count included).
constexpr int64_t kMinNodeBytes = 13;

// The node's constant c stands on the left and the current value v on the right. So cbcLess with a
// constant of 5 holds when the variable is 7, since 5 < 7, and fails when it is 3.
template <class T>
bool Compare(TXCondBehavCompare op, const T& c, const T& v) {
  switch (op) {
    case TXCondBehavCompare::cbcEqual:
      return c == v;
    case TXCondBehavCompare::cbcLequal:
      return c <= v;
    case TXCondBehavCompare::cbcGequal:
      return c >= v;
    case TXCondBehavCompare::cbcLess:
      return c < v;
    case TXCondBehavCompare::cbcGreater:
      return c > v;
    case TXCondBehavCompare::cbcNotequal:
      return c != v;
  }
  return false;
}

// One raw byte without a tag; kMinNodeBytes counts six of these for a node, so a wider format
// would need that constant changed too.
template <class E>
void WriteEnum(TVirtualWriter& writer, E value) {
  const uint8_t b = uint8_t(value);
  writer.WriteRaw(&b, 1);
}

// A byte past the table keeps the stored value out: it reads as the
// first value.
template <class E>
E ReadEnum(TVirtualReader& reader) {
  uint8_t b = 0;
  reader.ReadRaw(&b, 1);
  return b < EnumNameTable<E>.size() ? E(b) : E(0);
}

// The current value serves as the default twice: its name stands in for a missing key, and the
// value itself is handed to the name lookup as the fallback.
template <class E>
E ReadEnumNode(const TKRTParserStruct& node, std::string_view key, E current) {
  return EnumFromName<E>(node.ReadString(key, std::string(EnumToName(current))), current);
}

// Tells a bare "Clear" from "Clear[i]", which StringCommand treats differently.
bool HasIndex(std::string_view name) { return name.find('[') != std::string_view::npos; }

}  // namespace

// ---------------------------------------------------------------------------
// TXCondBehavNode

TXCondBehavNode::TXCondBehavNode(TXCondBehavList* list)
    : list_(list), children_(std::make_unique<TXCondBehavList>(list ? list->Machine() : nullptr)) {}

TXCondBehavNode::~TXCondBehavNode() = default;

// Keeps the key even when no machine can be reached; the index is then -1. The pair is matched
// only at this moment, so later changes to the machine's variables do not update it.
void TXCondBehavNode::SetStackKey(const std::string& key) {
  StackKey = key;
  TXStateMachine* machine = list_ && list_->Machine() ? list_->Machine()->Machine() : nullptr;
  StackInd = machine ? machine->Variables->IndexOfName(key) : -1;
}

// The reverse of SetStackKey: the index is kept as given, and the key becomes the variable's name,
// or empty when there is no machine or the index is not valid in it.
void TXCondBehavNode::SetStackInd(int32_t index) {
  StackInd = index;
  TXStateMachine* machine = list_ && list_->Machine() ? list_->Machine()->Machine() : nullptr;
  StackKey = machine && machine->IsValidVarIndex(index) ? machine->GetNameByIndex(index) : std::string();
}

// The node's own comparison only; Evaluate adds the children and the negation. A missing machine
// or owner makes the comparison false, which a negated node then turns into true.
bool TXCondBehavNode::Test(const TXStateMachine* machine, const TXGameObject* owner) const {
  switch (CondEval) {
    case TXCondBehavEvaluate::cbeAlways:
      return true;
    case TXCondBehavEvaluate::cbeEvaluateStack: {
      if (!machine) return false;
      switch (CondTyp) {
        case TXCondBehavType::cbtInteger:
          return Compare(CondComp, ValInt, machine->GetIntValueByIndex(StackInd));
        case TXCondBehavType::cbtFloat:
          return Compare(CondComp, ValFloat, machine->GetFloatValueByIndex(StackInd));
        case TXCondBehavType::cbtBoolean:
          return Compare(CondComp, ValBool, machine->GetBoolValueByIndex(StackInd));
        case TXCondBehavType::cbtString:
          return Compare(CondComp, ValStr, machine->GetValueByIndex(StackInd));
      }
      return false;
    }
    case TXCondBehavEvaluate::cbeEvaluateSTO: {
      if (!owner) return false;
      // Compares handles as integers, so ValInt must hold the script handle of the expected target
      // object.
      return Compare(CondComp, ValInt, int32_t(ScriptHandleOf(owner->GetStateTargetObject())));
    }
  }
  return false;
}

// Takes the machine and the owner from the behaviour at the root of the tree. Without a behaviour
// both are null, so the comparisons that need them are false.
bool TXCondBehavNode::Evaluate() const {
  const TXConditionMachineBehaviour* behaviour = list_ ? list_->Machine() : nullptr;
  return behaviour ? Evaluate(behaviour->Machine(), behaviour->OwnerObject()) : Evaluate(nullptr, nullptr);
}

// The order is the node's own test, then its children, then the negation. A cbeAlways node returns
// at once, so neither its children nor its negation count.
bool TXCondBehavNode::Evaluate(const TXStateMachine* machine, const TXGameObject* owner) const {
  if (CondEval == TXCondBehavEvaluate::cbeAlways) return true;
  bool result = Test(machine, owner);
  // An empty list evaluates to true, which would make every childless cblOr node true; hence the
  // children join in only when there are some.
  if (children_->Count() > 0) {
    if (CondLogChildren == TXCondBehavLogic::cblAnd)
      result = result && children_->Evaluate(machine, owner);
    else
      result = result || children_->Evaluate(machine, owner);
  }
  // Negates the combined result, not just the node's own test: with a true test, false children
  // and cblAnd, the combination is false and a negative node gives true.
  return CondNeg == TXCondBehavNegation::cbnNegative ? !result : result;
}

// Copies the key and the index as they stand, without the setters, so the pair is not matched
// again against this node's machine. The parent list stays this node's own, and the children are
// copied in depth.
void TXCondBehavNode::AssignFrom(const TXCondBehavNode& source) {
  CondEval = source.CondEval, CondTyp = source.CondTyp, CondComp = source.CondComp;
  CondNeg = source.CondNeg, CondLogNext = source.CondLogNext, CondLogChildren = source.CondLogChildren;
  StackKey = source.StackKey, StackInd = source.StackInd;
  ValInt = source.ValInt, ValFloat = source.ValFloat, ValBool = source.ValBool, ValStr = source.ValStr;
  children_->AssignFrom(*source.children_);
}

// ---------------------------------------------------------------------------
// TXCondBehavList

TXCondBehavNode* TXCondBehavList::AddNode() {
  // The list owns the node. Nodes are held by pointer, so the returned address stays valid while
  // the list grows, until that node is deleted or the list cleared.
  nodes_.push_back(std::make_unique<TXCondBehavNode>(this));
  return nodes_.back().get();
}

TXCondBehavNode* TXCondBehavList::GetNode(int32_t index) const {
  return index >= 0 && index < Count() ? nodes_[size_t(index)].get() : nullptr;
}

void TXCondBehavList::DeleteNode(int32_t index) {
  if (index >= 0 && index < Count()) nodes_.erase(nodes_.begin() + index);
}

// Adds at most one node and does not fill gaps: index 5 in a list of two gives a new node at index
// 2. A negative index is taken as 0.
TXCondBehavNode* TXCondBehavList::EnsureIndex(int32_t index) {
  if (index < 0) index = 0;
  if (index >= Count()) return AddNode();
  return nodes_[size_t(index)].get();
}

bool TXCondBehavList::Evaluate() const {
  return machine_ ? Evaluate(machine_->Machine(), machine_->OwnerObject()) : Evaluate(nullptr, nullptr);
}

// Works strictly from left to right, with no precedence of And over Or. For A Or B And C with A
// true and B and C false, this gives (true || false) && false = false. An empty list is true.
bool TXCondBehavList::Evaluate(const TXStateMachine* machine, const TXGameObject* owner) const {
  bool result = true;
  // True with And as the start lets the first node's result stand unchanged.
  TXCondBehavLogic op = TXCondBehavLogic::cblAnd;
  for (const auto& node : nodes_) {
    if (op == TXCondBehavLogic::cblAnd)
      result = result && node->Evaluate(machine, owner);
    else
      result = result || node->Evaluate(machine, owner);
    // Each node says how the next one joins, so the last node's CondLogNext has no effect. This
    // line runs even when the node itself was skipped because the result was already settled.
    op = node->CondLogNext;
  }
  return result;
}

// The old nodes go before the source is read, so the source must be a different list. New nodes
// get this list as their parent and so use this behaviour's machine.
void TXCondBehavList::AssignFrom(const TXCondBehavList& source) {
  nodes_.clear();
  for (const auto& node : source.nodes_) AddNode()->AssignFrom(*node);
}

// The first index picks a node of this list, and any further ones descend through the children:
// "ValInt[1][2]" means ValInt of child 2 of node 1. With create set, a missing node is added at
// each level through EnsureIndex; otherwise a missing node ends the search with null.
TXCondBehavNode* TXCondBehavList::Address(std::string_view name, std::string& key, bool create) const {
  std::string rest;
  const int32_t index = ParseIndexedName(name, key, rest);
  TXCondBehavNode* node = create ? const_cast<TXCondBehavList*>(this)->EnsureIndex(index) : GetNode(index);
  // A rest equal to the key means that no index is left, so this node is the one meant.
  if (!node || rest == key) return node;
  // Further indices: the rest addresses the node's children.
  return node->Children().Address(rest, key, create);
}

// "Clear" alone empties this list; Clear[i] empties node i's children,
// Delete[i] (or "Delete") removes node i; more indices travel down.
bool TXCondBehavList::StringCommand(std::string_view name) {
  std::string key, rest;
  const int32_t index = ParseIndexedName(name, key, rest);
  const bool clear = SameText(key, "Clear"), erase = SameText(key, "Delete");
  // False tells the caller that the name is no command and may still be a node's setting.
  if (!clear && !erase) return false;
  if (clear && !HasIndex(name)) {
    ClearNodes();
    return true;
  }
  TXCondBehavNode* node = GetNode(index);
  // A command for a node that does not exist still counts as handled, so it is not looked up as a
  // setting afterwards.
  if (!node) return true;
  if (rest != key) return node->Children().StringCommand(rest);
  if (clear)
    node->Children().ClearNodes();
  else
    DeleteNode(index);
  return true;
}

namespace {

using TCondNodeRow = TPropertyRow<TXCondBehavNode>;

// A node's settings by the key of an indexed name, one row a kind.
const std::vector<TCondNodeRow>& CondNodeRows() {
  using Node = TXCondBehavNode;
  using Rows = TPropertyRows<Node>;
  // Built once, on first use. StackKey and StackInd go through their setters because writing one
  // must update the other; the plain fields are written directly.
  static const std::vector<TCondNodeRow> rows = {
      ENGINE_PROPERTY_ENUM(Node, CondEval),
      ENGINE_PROPERTY_ENUM(Node, CondTyp),
      ENGINE_PROPERTY_ENUM(Node, CondComp),
      ENGINE_PROPERTY_ENUM(Node, CondNeg),
      ENGINE_PROPERTY_ENUM(Node, CondLogNext),
      ENGINE_PROPERTY_ENUM(Node, CondLogChildren),
      Rows::String(
          "StackKey", [](const Node& n) { return n.StackKey; }, [](Node& n, std::string v) { n.SetStackKey(v); }),
      ENGINE_PROPERTY_FIELD(Node, ValStr),
      Rows::Int(
          "StackInd", [](const Node& n) { return n.StackInd; }, [](Node& n, int32_t v) { n.SetStackInd(v); }),
      ENGINE_PROPERTY_FIELD(Node, ValInt),
      ENGINE_PROPERTY_FIELD(Node, ValFloat),
      ENGINE_PROPERTY_FIELD(Node, ValBool),
  };
  return rows;
}

// The kind must match as well as the name, so a setting asked for as another type is not found.
// SetNodeValue depends on this, since its std::get would throw on a value of another type.
const TCondNodeRow* FindCondNodeRow(std::string_view key, size_t kind) {
  for (const TCondNodeRow& row : CondNodeRows())
    if (row.Access.index() == kind && SameText(row.Name, key)) return &row;
  return nullptr;
}

// Colours and vectors are no node's.
bool IsCondNodeKind(const TPropertyValue& value) { return value.index() <= size_t(TPropertyKind::pkString); }

}  // namespace

// False means only that the kind of value is not one for nodes. Unknown names return true and
// change nothing.
bool TXCondBehavList::SetNodeValue(std::string_view name, const TPropertyValue& value) {
  if (!IsCondNodeKind(value)) return false;
  // Commands are tried for string values only; the text itself is ignored, as the name alone says
  // what to clear or delete.
  if (std::holds_alternative<std::string>(value) && StringCommand(name)) return true;
  std::string key;
  ParseIndexedName(name, key);
  // Looked up before Address is called with create set, so that an unknown name does not add an
  // empty node.
  const TCondNodeRow* row = FindCondNodeRow(key, value.index());
  if (!row) return true;
  TXCondBehavNode* node = Address(name, key, true);
  std::visit(
      [&](const auto& access) {
        using V = typename std::remove_cvref_t<decltype(access)>::Value;
        // A row without a setter is read-only, and the write is dropped.
        if (access.Set) access.Set(*node, std::get<V>(value));
      },
      row->Access);
  return true;
}

// The type that value holds on entry chooses the kind of setting to read. Reading does not create
// nodes.
bool TXCondBehavList::GetNodeValue(std::string_view name, TPropertyValue& value) {
  if (!IsCondNodeKind(value)) return false;
  // Resets the value but keeps its type, so a missing node or an unknown name reads as 0, false or
  // an empty string.
  std::visit([](auto& v) { v = {}; }, value);
  // Reading a string named like a command runs the command, so even a read can change the tree.
  if (std::holds_alternative<std::string>(value) && StringCommand(name)) return true;
  std::string key;
  const TXCondBehavNode* node = Address(name, key, false);
  const TCondNodeRow* row = node ? FindCondNodeRow(key, value.index()) : nullptr;
  if (!row) return true;
  std::visit(
      [&](const auto& access) {
        if (access.Get) value = access.Get(*node);
      },
      row->Access);
  return true;
}

// Writes depth first: the count, then each node followed by its own children's list, so a leaf
// ends with a count of 0. Read takes the fields in the same order; the two must change together.
void TXCondBehavList::Write(TVirtualWriter& writer) const {
  writer.WriteIntValue(Count());
  for (const auto& node : nodes_) {
    WriteEnum(writer, node->CondEval);
    WriteEnum(writer, node->CondTyp);
    WriteEnum(writer, node->CondComp);
    WriteEnum(writer, node->CondNeg);
    WriteEnum(writer, node->CondLogNext);
    WriteEnum(writer, node->CondLogChildren);
    writer.WriteStrValue(node->StackKey);
    writer.WriteIntValue(node->StackInd);
    writer.WriteIntValue(node->ValInt);
    writer.WriteFloatValue(node->ValFloat);
    writer.WriteBoolValue(node->ValBool);
    writer.WriteStrValue(node->ValStr);
    node->Children().Write(writer);
  }
}

void TXCondBehavList::Read(TVirtualReader& reader, int depth) {
  // Bounds the recursion, which the stored data would otherwise control.
  if (depth >= kMaxConditionDepth)
    throw EReadError("TXConditionMachineBehaviour: conditions nested deeper than " +
                     std::to_string(kMaxConditionDepth));
  ClearNodes();
  const int32_t count = reader.ReadIntValue();
  // Checked before any node is made, so a damaged count cannot cause a huge allocation. With 130
  // bytes left, at most 130 / 13 = 10 nodes are accepted.
  if (count < 0 || count > reader.Stream().Remaining() / kMinNodeBytes)
    throw EReadError("TXConditionMachineBehaviour: condition count " + std::to_string(count) + " exceeds the record");
  for (int32_t i = 0; i < count; ++i) {
    TXCondBehavNode* node = AddNode();
    node->CondEval = ReadEnum<TXCondBehavEvaluate>(reader);
    node->CondTyp = ReadEnum<TXCondBehavType>(reader);
    node->CondComp = ReadEnum<TXCondBehavCompare>(reader);
    node->CondNeg = ReadEnum<TXCondBehavNegation>(reader);
    node->CondLogNext = ReadEnum<TXCondBehavLogic>(reader);
    node->CondLogChildren = ReadEnum<TXCondBehavLogic>(reader);
    node->SetStackKey(reader.ReadStrValue());
    // Comes after the key, so the stored index has the last word on the pair.
    node->SetStackInd(reader.ReadIntValue());
    node->ValInt = reader.ReadIntValue();
    node->ValFloat = float(reader.ReadFloatValue());
    node->ValBool = reader.ReadBoolValue();
    node->ValStr = reader.ReadStrValue();
    node->Children().Read(reader, depth + 1);
  }
}

// Writes one item for each node in list order, with enums as names rather than numbers, and leaves
// out the "Children" branch of a node that has none.
void TXCondBehavList::SaveTo(TKRTParserStruct& node) const {
  for (const auto& n : nodes_) {
    TKRTParserStruct* item = node.ForcePath("*");
    item->WriteString("CondEval", EnumToName(n->CondEval));
    item->WriteString("CondTyp", EnumToName(n->CondTyp));
    item->WriteString("CondComp", EnumToName(n->CondComp));
    item->WriteString("CondNeg", EnumToName(n->CondNeg));
    item->WriteString("CondLogNext", EnumToName(n->CondLogNext));
    item->WriteString("CondLogChildren", EnumToName(n->CondLogChildren));
    item->WriteString("StackKey", n->StackKey);
    item->WriteInteger("StackInd", n->StackInd);
    item->WriteInteger("ValInt", n->ValInt);
    item->WriteSingle("ValFloat", n->ValFloat);
    item->WriteBoolean("ValBool", n->ValBool);
    item->WriteString("ValStr", n->ValStr);
    if (n->Children().Count() > 0) n->Children().SaveTo(*item->ForcePath("Children"));
  }
}

// Unlike Read, reports nesting that is too deep by returning false rather than throwing. Nodes
// made up to then stay in the list, and the caller clears them.
bool TXCondBehavList::LoadFrom(const TKRTParserStruct& node, int depth) {
  ClearNodes();
  if (depth >= kMaxConditionDepth) return false;
  for (const TKRTParserStruct* item : node.Children()) {
    // The new node's defaults stand in for any keys the item lacks.
    TXCondBehavNode* n = AddNode();
    n->CondEval = ReadEnumNode(*item, "CondEval", n->CondEval);
    n->CondTyp = ReadEnumNode(*item, "CondTyp", n->CondTyp);
    n->CondComp = ReadEnumNode(*item, "CondComp", n->CondComp);
    n->CondNeg = ReadEnumNode(*item, "CondNeg", n->CondNeg);
    n->CondLogNext = ReadEnumNode(*item, "CondLogNext", n->CondLogNext);
    n->CondLogChildren = ReadEnumNode(*item, "CondLogChildren", n->CondLogChildren);
    n->SetStackKey(item->ReadString("StackKey", n->StackKey));
    // The default here is the index that SetStackKey has just found, so an item with a key but no
    // "StackInd" still points to the named variable. The order of these two lines matters.
    n->SetStackInd(item->ReadInteger("StackInd", n->StackInd));
    n->ValInt = item->ReadInteger("ValInt", n->ValInt);
    n->ValFloat = item->ReadSingle("ValFloat", n->ValFloat);
    n->ValBool = item->ReadBoolean("ValBool", n->ValBool);
    n->ValStr = item->ReadString("ValStr", n->ValStr);
    if (const TKRTParserStruct* children = item->FindPath("Children")) {
      if (!n->Children().LoadFrom(*children, depth + 1)) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// TXConditionMachineBehaviour

TXConditionMachineBehaviour::TXConditionMachineBehaviour(TKRTCollection* collection)
    : TKRTBehaviour(collection), conditions_(std::make_unique<TXCondBehavList>(this)) {}

TXConditionMachineBehaviour::~TXConditionMachineBehaviour() = default;

TXGameObject* TXConditionMachineBehaviour::OwnerObject() const { return owner_.Get(*this); }

TXStateMachine* TXConditionMachineBehaviour::CustomMachine() const { return customMachine_.Get(); }

void TXConditionMachineBehaviour::SetCustomMachine(TXStateMachine* machine) { customMachine_.Set(machine); }

// A custom machine takes precedence over the owner's. The choice is made anew at each call, so
// callers must be ready for null or for a different machine than last time.
TXStateMachine* TXConditionMachineBehaviour::Machine() const {
  if (TXStateMachine* custom = customMachine_.Get()) return custom;
  TXGameObject* owner = OwnerObject();
  return owner ? owner->GetStateMachine() : nullptr;
}

void TXConditionMachineBehaviour::SetStateName(std::string_view name) {
  // Without a machine the name cannot be looked up and is dropped; StateIndex keeps its value.
  if (TXStateMachine* machine = Machine()) StateIndex = machine->IndexOfState(name);
}

std::string TXConditionMachineBehaviour::GetStateName() const {
  TXStateMachine* machine = Machine();
  return machine ? machine->GetStateName(StateIndex) : std::string();
}

// A source of another class skips the block and goes to the base class alone. The conditions are
// copied in depth, so the two behaviours share no nodes.
void TXConditionMachineBehaviour::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXConditionMachineBehaviour*>(source)) {
    customMachine_ = other->customMachine_;
    StateIndex = other->StateIndex;
    Interval = other->Interval;
    Timer = other->Timer;
    Enabled = other->Enabled;
    conditions_->AssignFrom(*other->conditions_);
  }
  TKRTBehaviour::Assign(source);
}

void TXConditionMachineBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  writer.WriteIntValue(0);
  writer.WriteIntValue(StateIndex);
  // Stored beside the index so that a load can find the state again after the states have been
  // reordered; empty when there is no machine.
  writer.WriteStrValue(GetStateName());
  writer.WriteIntValue(Interval);
  writer.WriteFloatValue(Timer.Accumulator);
  writer.WriteBoolValue(Enabled);
  writer.WriteFloatValue(float(Timer.LastProgressTime));
  conditions_->Write(writer);
}

void TXConditionMachineBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  StateIndex = reader.ReadIntValue();
  const std::string stateName = reader.ReadStrValue();
  // The name outranks the index when a machine is at hand: a stored index of 2 becomes 4 if the
  // named state now sits at 4. Without a machine the stored index stays.
  if (TXStateMachine* machine = Machine()) StateIndex = machine->IndexOfState(stateName);
  Interval = reader.ReadIntValue();
  Timer.Accumulator = float(reader.ReadFloatValue());
  Enabled = reader.ReadBoolValue();
  Timer.LastProgressTime = float(reader.ReadFloatValue());
  conditions_->Read(reader);
}

bool TXConditionMachineBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  StateIndex = node->ReadInteger("StateIndex", StateIndex);
  // The default is worked out after StateIndex has been read, so a node without "StateName" falls
  // back to the name of the state at that index.
  const std::string stateName = node->ReadString("StateName", GetStateName());
  if (TXStateMachine* machine = Machine()) StateIndex = machine->IndexOfState(stateName);
  Interval = node->ReadInteger("Interval", Interval);
  Timer.Accumulator = node->ReadSingle("DeltaTime", Timer.Accumulator);
  Enabled = node->ReadBoolean("Enabled", Enabled);
  Timer.LastProgressTime = node->ReadSingle("ProgressLastTime", float(Timer.LastProgressTime));
  const TKRTParserStruct* conditions = node->FindPath("Conditions");
  // A missing branch empties the list, whereas a missing simple setting keeps its present value.
  if (!conditions) {
    conditions_->ClearNodes();
    return true;
  }
  // Nesting past the bound fails the load and leaves no partial tree.
  if (!conditions_->LoadFrom(*conditions)) {
    conditions_->ClearNodes();
    return false;
  }
  return true;
}

bool TXConditionMachineBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  node->WriteInteger("StateIndex", StateIndex);
  node->WriteString("StateName", GetStateName());
  node->WriteInteger("Interval", Interval);
  node->WriteSingle("DeltaTime", Timer.Accumulator);
  node->WriteBoolean("Enabled", Enabled);
  node->WriteSingle("ProgressLastTime", float(Timer.LastProgressTime));
  conditions_->SaveTo(*node->ForcePath("Conditions"));
  return true;
}

const TPropertyTable& TXConditionMachineBehaviour::Properties() {
  using B = TXConditionMachineBehaviour;
  using P = TPropertyRows<B>;
  // A handle of anything but a state machine clears the custom machine.
  const auto machine = [](const B& b) { return ScriptHandleOf(b.Machine()); };
  // Serves both "CustomMachine" and "StateMachine". Reading either gives the machine in effect,
  // which may be the owner's, while writing either sets the custom one.
  const auto setMachine = [](B& b, int32_t v) { b.customMachine_.Set(CheckScriptHandle<TXStateMachine>(v)); };
  static const TPropertyTableOf<B> table(
      TKRTBehaviour::Properties(),
      {
          ENGINE_PROPERTY_FIELD(B, Enabled),
          P::Bool(
              "Evaluate", [](const B& b) { return b.Evaluate(); }, nullptr),
          P::Int("CustomMachine", machine, setMachine),
          P::Int("StateMachine", machine, setMachine),
          ENGINE_PROPERTY_FIELD(B, StateIndex),
          ENGINE_PROPERTY_FIELD(B, Interval),
          P::Float(
              "DeltaTime", [](const B& b) { return b.Timer.Accumulator; },
              [](B& b, float v) { b.Timer.Accumulator = v; }),
          P::Float(
              "ProgressLastTime", [](const B& b) { return float(b.Timer.LastProgressTime); },
              [](B& b, float v) { b.Timer.LastProgressTime = v; }),
          P::String(
              "StateName", [](const B& b) { return b.GetStateName(); }, [](B& b, std::string v) { b.SetStateName(v); }),
      });
  return table;
}

// Every other name of the four kinds the list knows is the condition list's.
bool TXConditionMachineBehaviour::SetComputedProperty(std::string_view name, const TPropertyValue& value) {
  // The base class sees only the kinds of value that nodes do not have, because SetNodeValue
  // accepts every name of the others.
  return conditions_->SetNodeValue(name, value) || TKRTBehaviour::SetComputedProperty(name, value);
}

bool TXConditionMachineBehaviour::GetComputedProperty(std::string_view name, TPropertyValue& value) const {
  return conditions_->GetNodeValue(name, value) || TKRTBehaviour::GetComputedProperty(name, value);
}

void TXConditionMachineBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  TXStateMachine* machine = Machine();
  // The callback below uses the machine and StateIndex without further checks, so both are tested
  // here. An Interval below 1 also keeps the behaviour idle.
  const bool ready = machine && Interval >= 1 && Enabled && StateIndex >= 0 && StateIndex < machine->GetStateCount();
  Timer.Progress(times, float(Interval), ready, [&] {
    if (!Evaluate()) return;
    machine->SetCurrentIndex(StateIndex);
    // The state and the owner object are set before the run, so that the state runs with this
    // behaviour's owner in place.
    machine->OwnerObject = GetOrigin();
    machine->RunCurrentStateDirect();
  });
}

}  // namespace engine
