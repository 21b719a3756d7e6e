/*
 * Keeps the master machines in a list, plus a keeper machine for states that masters give up.
 * Searches by file name go through IndexOfFileName and GetItem, which turns the -1 of a miss into
 * nullptr, so callers test one pointer. Before Clear empties the list or a reload replaces a
 * master's states, Retire moves the owned states to the keeper, since copies elsewhere may still
 * run them.
 */
#include "content/properties/statemachinelibrary.h"

#include "base/files/fileio.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"

namespace engine {

TXStateMachineLibrary::TXStateMachineLibrary() : retired_(std::make_unique<TXStateMachine>()) {
  // The keeper is internal: scripts must never reach it by its id.
  ScriptHandles().Unregister(retired_.get());
}

TXStateMachineLibrary::~TXStateMachineLibrary() {
  machines_.clear();
  retired_.reset();
}

void TXStateMachineLibrary::Retire(TXStateMachine& master) {
  for (TXBaseState* state : master.States)
    if (master.OwnsState(state)) {
      state->OwnerMachine = nullptr;
      retired_->AddState(state);  // claims the state: it has no owner now
    }
}

bool TXStateMachineLibrary::Holds(const TXStateMachine* machine) const {
  for (const auto& m : machines_)
    if (m.get() == machine) return true;
  return false;
}

void TXStateMachineLibrary::Clear() {
  for (auto& machine : machines_) Retire(*machine);
  machines_.clear();
}

int TXStateMachineLibrary::IndexOfFileName(std::string_view fileName) const {
  for (size_t i = 0; i < machines_.size(); ++i)
    if (SameText(machines_[i]->FileName, fileName)) return int(i);
  return -1;
}

TXStateMachine* TXStateMachineLibrary::FindStateMachine(std::string_view fileName) const {
  return GetItem(IndexOfFileName(fileName));
}

TXStateMachine* TXStateMachineLibrary::GetStateMachine(const std::string& fileName) {
  if (TXStateMachine* found = FindStateMachine(fileName)) return found;
  // The list holds pointers, so its growth moves no machine and addresses given out earlier stay
  // valid.
  TXStateMachine* machine = machines_.emplace_back(std::make_unique<TXStateMachine>()).get();
  machine->LoadFromFile(fileName);
  return machine;
}

TXStateMachine* TXStateMachineLibrary::GetItem(int index) const {
  return index >= 0 && index < Count() ? machines_[size_t(index)].get() : nullptr;
}

int TXStateMachineLibrary::AddNew() {
  machines_.push_back(std::make_unique<TXStateMachine>());
  return Count() - 1;
}

TXStateMachine* TXStateMachineLibrary::ReloadMachine(int index) {
  TXStateMachine* master = GetItem(index);
  if (!master) return nullptr;
  TXStateMachine fresh;
  fresh.LoadFromFile(master->FileName);
  if (fresh.GetStateCount() == master->GetStateCount()) {
    // States pair up by position, not by name: with three states on both sides, States[2] takes
    // over whatever comes third in the file. The state objects stay, which is what lets copies see
    // the change.
    for (int i = 0; i < master->GetStateCount(); ++i) master->States[size_t(i)]->Assign(fresh.States[size_t(i)]);
    return master;
  }
  // A file that has gone would leave the master's states in place, listed
  // but no longer owned: keep the master as it is instead.
  if (!FileStreamExists(master->FileName)) return master;
  Retire(*master);
  // LoadFromFile runs on the machine that holds this name, so it gets a copy that cannot change
  // under it.
  std::string fileName = master->FileName;
  master->LoadFromFile(fileName);
  return master;
}

TXStateMachine* TXStateMachineLibrary::ReloadByFileName(std::string_view fileName) {
  return ReloadMachine(IndexOfFileName(fileName));
}

void TXStateMachineLibrary::ReloadAll() {
  for (int i = 0; i < Count(); ++i) ReloadMachine(i);
}

}  // namespace engine
