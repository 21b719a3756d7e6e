// The state-machine library: every state-machine file that races, object
// classes and scripts use is loaded once and kept here as the master
// machine. Users take a copy of the master (TXStateMachine::AssignFrom):
// the copy shares the master's state objects, so their script code is
// compiled once for all, and has variables of its own. Reloading a file
// here changes the code every copy runs, as long as the number of states
// stays the same.
//
// Ownership: the library owns the master machines and, through them, their
// states. States that a master gives up while copies may still share them
// (a reload that replaces every state, Clear) stay alive in the library
// until it is destroyed; the races that own the library free it after
// every game object and class definition, so no copy outlives them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

class TXStateMachine;

class TXStateMachineLibrary : public TObject {
 public:
  ENGINE_CLASS(TXStateMachineLibrary)
  TXStateMachineLibrary();
  // Frees the masters, then every state given up earlier.
  ~TXStateMachineLibrary() override;
  TXStateMachineLibrary(const TXStateMachineLibrary&) = delete;
  TXStateMachineLibrary& operator=(const TXStateMachineLibrary&) = delete;

  // Frees every master; their states stay alive for the copies.
  void Clear();
  // The master loaded from fileName (ASCII case ignored; the first of
  // equal names). When there is none, a new machine is appended and loaded
  // from the file: for a missing file it has no states but keeps the name,
  // and later calls answer the same machine. Never nullptr.
  TXStateMachine* GetStateMachine(const std::string& fileName);
  // The master of that file or nullptr; loads nothing.
  TXStateMachine* FindStateMachine(std::string_view fileName) const;
  // -1 when no master has that file name.
  int IndexOfFileName(std::string_view fileName) const;
  // nullptr outside 0..Count-1.
  TXStateMachine* GetItem(int index) const;
  // Appends an empty machine; gives its index.
  int AddNew();
  int Count() const { return int(machines_.size()); }

  // Reads the master's file again. With as many states as before, each
  // state object takes over the new name, flags and code (its compiled
  // program is dropped), so every copy runs the new code; the master's
  // variables and current state stay. Otherwise the master is loaded anew
  // with new state objects, and earlier copies keep running the old ones.
  // A file that has gone leaves the master as it is. nullptr outside
  // 0..Count-1.
  TXStateMachine* ReloadMachine(int index);
  // ReloadMachine of the master of that file; nullptr when there is none.
  TXStateMachine* ReloadByFileName(std::string_view fileName);
  void ReloadAll();

  // True when machine is one of the masters.
  bool Holds(const TXStateMachine* machine) const;
  // Hands the states the master owns to the keeper; the master still lists
  // them until it is cleared or loaded again. Whoever clears a master or
  // loads it anew (a script, by its handle) calls this first, so that the
  // copies' states stay alive.
  void Retire(TXStateMachine& master);

 private:
  // Owns the given-up states. Never named to scripts: a script that
  // cleared it would free states that copies still run.
  std::unique_ptr<TXStateMachine> retired_;
  std::vector<std::unique_ptr<TXStateMachine>> machines_;  // owned: the masters, in load order
};

}  // namespace engine
