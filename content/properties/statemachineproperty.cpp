// Slot 9: TXStateMachineProperty.
#include <utility>

#include "base/files/tree.h"
#include "content/properties/objectproperties.h"
#include "content/properties/propertyio.h"
#include "content/properties/statemachinelibrary.h"
#include "script/statemachine.h"

namespace engine {

using namespace propertyio;

// The methods here use stateMachine_ without a null check: it is created with the property, and
// ExchangeStateMachine puts a new machine in place of the one it gives away.
TXStateMachineProperty::TXStateMachineProperty(TXProperties* ownerProperties)
    : TXBaseProperty(ownerProperties), stateMachine_(std::make_unique<TXStateMachine>()) {}

TXStateMachineProperty::~TXStateMachineProperty() = default;

void TXStateMachineProperty::SetStateMachine(const TXStateMachine* source) { stateMachine_->AssignFrom(source); }

// Ownership of the old machine passes to the caller; the property goes on with an empty one.
std::unique_ptr<TXStateMachine> TXStateMachineProperty::ExchangeStateMachine() {
  std::unique_ptr<TXStateMachine> machine = std::exchange(stateMachine_, std::make_unique<TXStateMachine>());
  return machine;
}

// Use this instead of writing the field: -2 marks the index as not looked up yet, and without it
// TagStatesChangedStateIndex would go on answering the index of the old name.
void TXStateMachineProperty::SetTagStatesChangedStateName(std::string name) {
  tagStatesChangedStateName_ = std::move(name);
  tagStatesChangedStateIndex_ = -2;
}

// The cached index is a hint that is checked on every call: it counts only while the state there
// still has the name, so a changed machine or name needs no reset. If the cache says 2 and state 2
// now has another name, the search runs and its result, say 5, is stored and returned. Among
// states of equal names a matching cached one is kept, even when an earlier one exists.
int32_t TXStateMachineProperty::CheckedStateIndex(int32_t& cache, const std::string& name) {
  const TXBaseState* state = stateMachine_->GetStateAt(cache);
  if (state && SameText(state->Name, name)) return cache;
  return cache = stateMachine_->IndexOfState(name);
}

int32_t TXStateMachineProperty::BeforeSaveStateIndex() {
  return CheckedStateIndex(beforeSaveStateIndex_, BeforeSaveStateName);
}
int32_t TXStateMachineProperty::AfterLoadStateIndex() {
  return CheckedStateIndex(afterLoadStateIndex_, AfterLoadStateName);
}
int32_t TXStateMachineProperty::InLoadStateIndex() { return CheckedStateIndex(inLoadStateIndex_, InLoadStateName); }

// The search runs on the first call after the setter; later calls answer the stored index without
// looking at the names, unlike CheckedStateIndex.
int32_t TXStateMachineProperty::TagStatesChangedStateIndex() {
  if (tagStatesChangedStateIndex_ == -2)
    tagStatesChangedStateIndex_ = stateMachine_->IndexOfState(tagStatesChangedStateName_);
  return tagStatesChangedStateIndex_;
}

bool TXStateMachineProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "Active", Active);
  if (const TKRTParserStruct* file = node->FindPath("StateMachine.LoadFromFile")) {
    // Class definitions get their race's library before they are loaded;
    // a free-standing property has none and keeps its machine.
    TXStateMachineLibrary* library = OwnerProperties() ? OwnerProperties()->GetStateMachineLibrary() : nullptr;
    if (library) SetStateMachine(library->GetStateMachine(file->HasValue() ? file->Value : std::string()));
  }
  ReadPresent(*node, "DefaultInitStateName", DefaultInitStateName);
  ReadPresent(*node, "DestroyStateName", DestroyStateName);
  ReadPresent(*node, "DefaultRunStateName", DefaultRunStateName);
  ReadPresent(*node, "DesignTimeInitStateName", DesignTimeInitStateName);
  ReadPresent(*node, "DesignTimeRunStateName", DesignTimeRunStateName);
  ReadPresent(*node, "AfterLoadStateName", AfterLoadStateName);
  ReadPresent(*node, "BeforeSaveStateName", BeforeSaveStateName);
  ReadPresent(*node, "InLoadStateName", InLoadStateName);
  // Starts from the present name, so that without the key the same name is set again. The setter
  // runs either way and drops the index, which may have been found in the machine replaced above.
  std::string tagStates = tagStatesChangedStateName_;
  ReadPresent(*node, "TagStatesChangedStateName", tagStates);
  SetTagStatesChangedStateName(std::move(tagStates));
  ReadPresent(*node, "StateMachineProgressOption", StateMachineProgressOption);
  ReadPresent(*node, "StateMachineProgressChildrenOption", StateMachineProgressChildrenOption);
  ReadPresent(*node, "StateMachinePriority", StateMachinePriority);
  ReadPresent(*node, "StateMachineInterval", StateMachineInterval);
  return true;
}

bool TXStateMachineProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "Active", Active);
  // Only the file name is saved, and LoadFromParser fetches the machine from the library by it;
  // WriteToStream, in contrast, writes the machine itself.
  WriteKey(*node, "StateMachine.LoadFromFile", stateMachine_->FileName);
  WriteKey(*node, "DefaultInitStateName", DefaultInitStateName);
  WriteKey(*node, "DestroyStateName", DestroyStateName);
  WriteKey(*node, "DefaultRunStateName", DefaultRunStateName);
  WriteKey(*node, "DesignTimeInitStateName", DesignTimeInitStateName);
  WriteKey(*node, "DesignTimeRunStateName", DesignTimeRunStateName);
  WriteKey(*node, "AfterLoadStateName", AfterLoadStateName);
  WriteKey(*node, "BeforeSaveStateName", BeforeSaveStateName);
  WriteKey(*node, "InLoadStateName", InLoadStateName);
  WriteKey(*node, "TagStatesChangedStateName", tagStatesChangedStateName_);
  WriteKey(*node, "StateMachineProgressOption", StateMachineProgressOption);
  WriteKey(*node, "StateMachineProgressChildrenOption", StateMachineProgressChildrenOption);
  WriteKey(*node, "StateMachinePriority", StateMachinePriority);
  WriteKey(*node, "StateMachineInterval", StateMachineInterval);
  return true;
}

// The part that Assign and UpdateFrom share. The names used around loading and saving are left to
// them, because they treat the cached indices differently.
void TXStateMachineProperty::CopyRunFields(const TXStateMachineProperty& s) {
  Active = s.Active;
  SetStateMachine(s.stateMachine_.get());
  DefaultInitStateName = s.DefaultInitStateName;
  DestroyStateName = s.DestroyStateName;
  DefaultRunStateName = s.DefaultRunStateName;
  DesignTimeInitStateName = s.DesignTimeInitStateName;
  DesignTimeRunStateName = s.DesignTimeRunStateName;
  StateMachineProgressOption = s.StateMachineProgressOption;
  StateMachineProgressChildrenOption = s.StateMachineProgressChildrenOption;
  StateMachinePriority = s.StateMachinePriority;
  StateMachineInterval = s.StateMachineInterval;
}

void TXStateMachineProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  const auto* s = SourceOfClass<TXStateMachineProperty>(source);
  if (!s) return;
  CopyRunFields(*s);
  BeforeSaveStateName = s->BeforeSaveStateName;
  // The indices can go along with the names, because the machine copied above lists the source's
  // states. A tag index of -2 carries over too and is looked up here on first use.
  beforeSaveStateIndex_ = s->beforeSaveStateIndex_;
  AfterLoadStateName = s->AfterLoadStateName;
  afterLoadStateIndex_ = s->afterLoadStateIndex_;
  InLoadStateName = s->InLoadStateName;
  inLoadStateIndex_ = s->inLoadStateIndex_;
  tagStatesChangedStateName_ = s->tagStatesChangedStateName_;
  tagStatesChangedStateIndex_ = s->tagStatesChangedStateIndex_;
}

bool TXStateMachineProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXStateMachineProperty>(source);
  if (!s) return false;
  CopyRunFields(*s);
  AfterLoadStateName = s->AfterLoadStateName;
  BeforeSaveStateName = s->BeforeSaveStateName;
  // Here the index is dropped rather than copied, so the next call searches this machine; the two
  // names above need no such step, as their indices are checked on use.
  SetTagStatesChangedStateName(s->tagStatesChangedStateName_);
  return true;
}

// Fields go out without keys, so their order is the format: ReadFromStream must read the same
// sequence, and a field added here must be added there at the same place. BeforeSaveStateName
// precedes AfterLoadStateName here, the reverse of SaveToParser, where keys make the order free.
void TXStateMachineProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, Active);
  stateMachine_->WriteToStream(*stream);
  WriteField(*stream, DefaultInitStateName);
  WriteField(*stream, DestroyStateName);
  WriteField(*stream, DefaultRunStateName);
  WriteField(*stream, DesignTimeInitStateName);
  WriteField(*stream, DesignTimeRunStateName);
  WriteField(*stream, BeforeSaveStateName);
  WriteField(*stream, AfterLoadStateName);
  WriteField(*stream, InLoadStateName);
  WriteField(*stream, tagStatesChangedStateName_);
  WriteField(*stream, StateMachineProgressOption);
  WriteField(*stream, StateMachineProgressChildrenOption);
  WriteField(*stream, StateMachinePriority);
  WriteField(*stream, StateMachineInterval);
}

void TXStateMachineProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, Active);
  stateMachine_->ReadFromStream(*stream);
  ReadField(*stream, DefaultInitStateName);
  ReadField(*stream, DestroyStateName);
  ReadField(*stream, DefaultRunStateName);
  ReadField(*stream, DesignTimeInitStateName);
  ReadField(*stream, DesignTimeRunStateName);
  ReadField(*stream, BeforeSaveStateName);
  ReadField(*stream, AfterLoadStateName);
  ReadField(*stream, InLoadStateName);
  // Read into a local so that the setter drops an index found in the machine's earlier content,
  // which the stream has just replaced.
  std::string tagStates;
  ReadField(*stream, tagStates);
  SetTagStatesChangedStateName(std::move(tagStates));
  ReadField(*stream, StateMachineProgressOption);
  ReadField(*stream, StateMachineProgressChildrenOption);
  ReadField(*stream, StateMachinePriority);
  ReadField(*stream, StateMachineInterval);
}

}  // namespace engine
