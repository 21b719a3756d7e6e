/*
 * Advances other things from the owner's frame step: one behaviour steps game objects, the other
 * runs one state of a state machine at an interval. The first walks the game objects below its
 * owner or steps a list of checked references, from which freed objects are dropped before the
 * list is used. The second holds either a private copy of a machine or a reference to a shared
 * one. Records and tree nodes store object, machine and state names, which are looked up again
 * through the owner on loading, so a game object owner must be in place by then.
 */
#include "behaviours/timed/progress.h"

#include <algorithm>

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "content/properties/statemachinelibrary.h"
#include "content/races.h"
#include "core/exception.h"
#include "objects/gameobject.h"
#include "script/statemachine.h"

namespace engine {

namespace {

// The step of the game objects below object, last child first; a child
// that is no game object is skipped with everything below it. Children
// are counted again at every step: a state may free some.
void ProgressGameObjectChildren(TKRTBaseSceneObject& object, const TKRTProgressTimes& times) {
  // Counting down keeps the children still to come at their indices when the child just stepped is
  // removed.
  for (int i = object.GetChildCount() - 1; i >= 0; --i) {
    // With 5 children, if the step of child 4 frees 4, 3 and 2, two remain: 3 and 2 are skipped
    // here and the walk goes on at 1.
    if (i >= object.GetChildCount()) continue;
    auto* child = dynamic_cast<TXGameObject*>(object.GetChild(i));
    if (!child) continue;
    // The child may free itself in its own step, so it is reached again only through this
    // reference; its children are walked only if it still exists.
    const TXCheckedRef<TXGameObject> alive(child);
    child->ProgressAsChild(times);
    if (alive.Get()) ProgressGameObjectChildren(*child, times);
  }
}

// The player, its races and the library may each be missing; the answer is then nullptr.
TXStateMachineLibrary* LibraryOf(const TXGameObject* object) {
  IXGamePlayer* player = object ? object->GetGamePlayer() : nullptr;
  TXRaces* races = player ? player->GetRaces() : nullptr;
  return races ? races->GetStateMachineLibrary() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXProgressChildrenBehaviour

void TXProgressChildrenBehaviour::DropFreed() const {
  // Called before indices are given out or used, so they count living objects only. An index kept
  // by a caller can therefore go stale: in A, B, C, once A is freed, C moves from 2 to 1.
  std::erase_if(objects_, [](const TXCheckedRef<TXGameObject>& ref) { return !ref.Get(); });
}

// Answers the new index, or -1 for no object or one without a script handle. Duplicates are
// accepted, and an object listed twice is stepped twice in a frame.
int32_t TXProgressChildrenBehaviour::AddObject(TXGameObject* object) {
  if (!object || !ScriptHandleOf(object)) return -1;
  DropFreed();
  objects_.emplace_back(object);
  return int32_t(objects_.size()) - 1;
}

void TXProgressChildrenBehaviour::DeleteObject(int32_t index) {
  // Freed entries go first, so index means the same here as in GetObject and IndexOfObject.
  DropFreed();
  if (index >= 0 && index < int32_t(objects_.size())) objects_.erase(objects_.begin() + index);
}

int32_t TXProgressChildrenBehaviour::RemoveObject(TXGameObject* object) {
  // IndexOfObject has already dropped the freed entries, so the index fits the list as it stands
  // for the erase. Only the first entry of an object listed twice goes.
  const int32_t index = IndexOfObject(object);
  if (index >= 0) objects_.erase(objects_.begin() + index);
  return index;
}

int32_t TXProgressChildrenBehaviour::ObjectCount() const {
  DropFreed();
  return int32_t(objects_.size());
}

int32_t TXProgressChildrenBehaviour::IndexOfObject(const TXGameObject* object) const {
  DropFreed();
  if (!object) return -1;
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i].Get() == object) return int32_t(i);
  return -1;
}

TXGameObject* TXProgressChildrenBehaviour::GetObject(int32_t index) const {
  DropFreed();
  return index >= 0 && index < int32_t(objects_.size()) ? objects_[size_t(index)].Get() : nullptr;
}

// Replaces the list, which ends up empty when the owner is no game object. Names that are not
// found are left out, so the list can be shorter than names and its indices can differ.
void TXProgressChildrenBehaviour::ResolveNames(const std::vector<std::string>& names) {
  objects_.clear();
  TXGameObject* owner = OwnerGameObject(*this);
  if (!owner) return;
  for (const std::string& name : names)
    if (TXGameObject* found = owner->FindChildByCustomName(name, true)) AddObject(found);
}

void TXProgressChildrenBehaviour::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXProgressChildrenBehaviour*>(source)) {
    FullProgress = other->FullProgress;
    other->DropFreed();
    // The references are copied, not looked up by name below the new owner: the copy steps the
    // same objects as its source.
    objects_ = other->objects_;
  }
  TKRTBehaviour::Assign(source);
}

void TXProgressChildrenBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  // Needed before the count and the names are written: after it every reference below answers an
  // object, and the count matches the names that follow.
  DropFreed();
  writer.WriteIntValue(0);
  writer.WriteBoolValue(FullProgress);
  writer.WriteIntValue(int32_t(objects_.size()));
  for (const auto& ref : objects_) writer.WriteStrValue(ref.Get()->GetCustomName());
}

void TXProgressChildrenBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  FullProgress = reader.ReadBoolValue();
  const int32_t count = reader.ReadIntValue();
  // A stored name takes at least one byte.
  if (count < 0 || count > reader.Stream().Remaining())
    throw EReadError("TXProgressChildrenBehaviour: object count " + std::to_string(count) + " exceeds the record");
  // All names are read before any is looked up, so the reader reaches the end of the record even
  // when there is no owner to resolve them.
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) names.push_back(reader.ReadStrValue());
  ResolveNames(names);
}

bool TXProgressChildrenBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  FullProgress = node->ReadBoolean("FullProgress", FullProgress);
  const TKRTParserStruct* list = node->FindPath("ProgressObjects");
  // Without a stored list or a game object owner the present list stays, while a list that is
  // present but empty clears it.
  if (list && OwnerGameObject(*this)) {
    std::vector<std::string> names;
    for (const TKRTParserStruct* item : list->Children()) names.push_back(item->ReadString("CustomName", ""));
    ResolveNames(names);
  }
  return true;
}

bool TXProgressChildrenBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  node->WriteBoolean("FullProgress", FullProgress);
  DropFreed();
  // An empty list writes no node at all, and loading such a node leaves the reader's own list
  // alone.
  if (!objects_.empty()) {
    TKRTParserStruct* list = node->ForcePath("ProgressObjects");
    for (const auto& ref : objects_) list->ForcePath("*")->WriteString("CustomName", ref.Get()->GetCustomName());
  }
  return true;
}

const TPropertyTable& TXProgressChildrenBehaviour::Properties() {
  using B = TXProgressChildrenBehaviour;
  using P = TPropertyRows<B>;
  const auto none = [](const B&) { return int32_t(-1); };  // what other Integer names read
  static const TPropertyTableOf<B> table(
      TKRTBehaviour::Properties(),
      {
          ENGINE_PROPERTY_FIELD(B, FullProgress),
          P::Int("Add", none, [](B& b, int32_t v) { b.AddObject(CheckScriptHandle<TXGameObject>(v)); }),
          P::Int("Delete", none, [](B& b, int32_t v) { b.DeleteObject(v); }),
          P::Int("Remove", none,
                 [](B& b, int32_t v) {
                   if (TXGameObject* object = CheckScriptHandle<TXGameObject>(v)) b.RemoveObject(object);
                 }),
          // Reading it empties the list too.
          P::Int(
              "Clear",
              [](const B& b) {
                b.objects_.clear();
                return int32_t(0);
              },
              [](B& b, int32_t) { b.ClearObjects(); }),
          P::Int(
              "Count", [](const B& b) { return b.ObjectCount(); }, nullptr),
      });
  return table;
}

// Any other Integer name reads -1.
bool TXProgressChildrenBehaviour::GetComputedProperty(std::string_view name, TPropertyValue& value) const {
  // Only Integer reads are answered here; other kinds go on to the base class.
  if (!std::holds_alternative<int32_t>(value)) return TKRTBehaviour::GetComputedProperty(name, value);
  value = int32_t(-1);
  return true;
}

void TXProgressChildrenBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTBaseSceneObject* owner = GetOrigin();
  if (!owner) return;
  // FullProgress ignores the list and steps the whole tree of game objects below the owner. There
  // is no interval here, so either way runs at every call.
  if (FullProgress) {
    ProgressGameObjectChildren(*owner, times);
    return;
  }
  // The list as it stands; an object freed by an earlier one's step is
  // skipped.
  DropFreed();
  // A copy, because a step may add or remove entries of objects_ and so invalidate iterators into
  // it. Such changes count from the next frame on.
  const std::vector<TXCheckedRef<TXGameObject>> listed = objects_;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it)
    if (TXGameObject* object = it->Get()) object->ProgressAsChild(times);
}

// ---------------------------------------------------------------------------
// TXProgressStateMachineBehaviour

TXProgressStateMachineBehaviour::TXProgressStateMachineBehaviour(TKRTCollection* collection)
    : TKRTBehaviour(collection) {}

// Defined here, where TXStateMachine is a complete type, as owned_ needs to delete it.
TXProgressStateMachineBehaviour::~TXProgressStateMachineBehaviour() = default;

// The private copy comes first; the shared reference reads as none once its machine has been freed
// elsewhere.
TXStateMachine* TXProgressStateMachineBehaviour::Machine() const { return owned_ ? owned_.get() : shared_.Get(); }

void TXProgressStateMachineBehaviour::ReleaseMachine() {
  owned_.reset();
  shared_.Clear();
}

// The machine must not be this behaviour's private copy, because the release frees that copy
// before the reference is set. A null machine leaves none but still selects static use.
void TXProgressStateMachineBehaviour::UseStaticMachine(TXStateMachine* machine) {
  ReleaseMachine();
  shared_.Set(machine);
  static_ = true;
}

void TXProgressStateMachineBehaviour::UseDynamicMachine(TXStateMachine* machine) {
  // The copy is made before the current machine goes: machine may be it.
  std::unique_ptr<TXStateMachine> copy;
  if (machine) {
    copy = std::make_unique<TXStateMachine>();
    copy->AssignFrom(machine);
  }
  ReleaseMachine();
  owned_ = std::move(copy);
  // Set for a null machine too: the behaviour then has no machine but remembers the dynamic
  // choice.
  static_ = false;
}

void TXProgressStateMachineBehaviour::UseMachine(TXStateMachine* machine, bool shared) {
  if (shared)
    UseStaticMachine(machine);
  else
    UseDynamicMachine(machine);
}

// An empty name means the owner's own machine when ownFirst is set, and nothing otherwise. Any
// other name goes to the library, whatever ownFirst says.
TXStateMachine* TXProgressStateMachineBehaviour::LibraryMachine(const std::string& fileName, bool ownFirst) const {
  TXGameObject* owner = OwnerGameObject(*this);
  if (!owner) return nullptr;
  if (ownFirst && fileName.empty())
    if (TXStateMachine* own = owner->GetStateMachine()) return own;
  if (fileName.empty()) return nullptr;
  TXStateMachineLibrary* library = LibraryOf(owner);
  return library ? library->GetStateMachine(fileName) : nullptr;
}

void TXProgressStateMachineBehaviour::SetStatic(bool value) {
  if (value == static_) return;
  TXStateMachine* machine = Machine();
  // A change of use fetches the machine again from the library by its file name, so a private copy
  // is not carried over, and a name the library lacks leaves no machine. Without a machine or a
  // game object owner only the flag changes.
  if (machine && OwnerGameObject(*this))
    UseMachine(LibraryMachine(machine->FileName, false), value);
  else
    static_ = value;
}

void TXProgressStateMachineBehaviour::SetStateName(std::string_view name) {
  // The name has a meaning only within a machine; without one StateIndex keeps its value.
  if (TXStateMachine* machine = Machine()) StateIndex = machine->IndexOfState(name);
}

std::string TXProgressStateMachineBehaviour::GetStateName() const {
  TXStateMachine* machine = Machine();
  return machine ? machine->GetStateName(StateIndex) : std::string();
}

void TXProgressStateMachineBehaviour::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXProgressStateMachineBehaviour*>(source); other && other != this) {
    ReleaseMachine();
    StateIndex = other->StateIndex;
    Interval = other->Interval;
    // The time already gathered is copied too, so the copy goes on from the same point of the
    // interval as its source.
    Timer.Accumulator = other->Timer.Accumulator;
    Enabled = other->Enabled;
    // A static source passes on the same machine, a dynamic one gives this behaviour a private
    // copy of its own.
    UseMachine(other->Machine(), other->static_);
  }
  TKRTBehaviour::Assign(source);
}

void TXProgressStateMachineBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  writer.WriteIntValue(0);
  writer.WriteBoolValue(static_);
  TXStateMachine* machine = Machine();
  writer.WriteStrValue(machine ? machine->FileName : std::string());
  // The state is stored by name, which needs a machine: without one the name is empty, whatever
  // StateIndex holds.
  writer.WriteStrValue(GetStateName());
  writer.WriteIntValue(Interval);
  writer.WriteBoolValue(Enabled);
}

void TXProgressStateMachineBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  // Set directly so that the flag is kept without a game object owner; with one, UseMachine sets
  // it again.
  static_ = reader.ReadBoolValue();
  const std::string fileName = reader.ReadStrValue();
  if (OwnerGameObject(*this)) UseMachine(LibraryMachine(fileName, false), static_);
  // Must follow UseMachine, because the name is looked up in the machine just chosen. The string
  // is read even without a machine, which keeps the fields after it in step.
  SetStateName(reader.ReadStrValue());
  Interval = reader.ReadIntValue();
  Enabled = reader.ReadBoolValue();
}

bool TXProgressStateMachineBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  // Tested before the base class reads anything, so a refused load changes no field.
  if (!node || !OwnerGameObject(*this)) return false;
  TKRTBehaviour::LoadFromParserStruct(node);
  const bool shared = node->ReadBoolean("Static", false);
  UseMachine(LibraryMachine(node->ReadString("StateMachine", ""), false), shared);
  // When no name is stored, the default is the name that the present StateIndex has in the new
  // machine.
  SetStateName(node->ReadString("StateName", GetStateName()));
  Interval = node->ReadInteger("Interval", Interval);
  Enabled = node->ReadBoolean("Enabled", Enabled);
  return true;
}

bool TXProgressStateMachineBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  node->WriteBoolean("Static", static_);
  // Without a machine the entry is left out; loading then reads an empty name and ends up with no
  // machine.
  if (TXStateMachine* machine = Machine()) node->WriteString("StateMachine", machine->FileName);
  node->WriteString("StateName", GetStateName());
  node->WriteInteger("Interval", Interval);
  node->WriteBoolean("Enabled", Enabled);
  return true;
}

const TPropertyTable& TXProgressStateMachineBehaviour::Properties() {
  using B = TXProgressStateMachineBehaviour;
  using P = TPropertyRows<B>;
  // A machine's file name under any of its three names; the two that
  // choose how the library's machine is used set it (on a game object
  // owner only).
  const auto fileName = [](const B& b) {
    TXStateMachine* machine = b.Machine();
    return machine ? machine->FileName : std::string();
  };
  static const TPropertyTableOf<B> table(
      TKRTBehaviour::Properties(),
      {
          ENGINE_PROPERTY_FIELD(B, Enabled),
          P::Bool(
              "Static", [](const B& b) { return b.static_; }, [](B& b, bool v) { b.SetStatic(v); }),
          ENGINE_PROPERTY_FIELD(B, StateIndex),
          ENGINE_PROPERTY_FIELD(B, Interval),
          P::Int(
              "StateMachine", [](const B& b) { return ScriptHandleOf(b.Machine()); }, nullptr),
          P::String("StateMachineAsStatic", fileName,
                    [](B& b, std::string v) {
                      // An empty string takes the owner's own machine when it has one, here by
                      // reference, so the behaviour sets the current state of that very machine.
                      if (OwnerGameObject(b)) b.UseMachine(b.LibraryMachine(v, true), true);
                    }),
          P::String("StateMachineAsDynamic", fileName,
                    [](B& b, std::string v) {
                      // The same choice of machine, but copied: running a state here does not move
                      // the current state of the library's or the owner's machine.
                      if (OwnerGameObject(b)) b.UseMachine(b.LibraryMachine(v, true), false);
                    }),
          P::String("StateMachine", fileName, nullptr),
          P::String(
              "StateName", [](const B& b) { return b.GetStateName(); },
              [](B& b, std::string v) {
                if (OwnerGameObject(b)) b.SetStateName(v);
              }),
      });
  return table;
}

void TXProgressStateMachineBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  TXStateMachine* machine = Machine();
  // Tested anew at each frame, since scripts can write any StateIndex or Interval and the machine
  // may have been freed or replaced by one with fewer states.
  const bool ready = machine && Interval >= 1 && Enabled && StateIndex >= 0 && StateIndex < machine->GetStateCount();
  TKRTBaseSceneObject* owner = GetOrigin();
  Timer.Progress(times, float(Interval), ready, [machine, owner, this] {
    // State and owner are set again before each run, because a shared machine may have been given
    // others by another user since the last one. Both must be in place before the call below,
    // which runs the state at once.
    machine->SetCurrentIndex(StateIndex);
    machine->OwnerObject = owner;
    machine->RunCurrentStateDirect();
  });
}

}  // namespace engine
