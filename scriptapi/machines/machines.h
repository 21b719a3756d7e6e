// The state-machine family ("RegisterStateMachineFunctions"): what a
// state's script does with the machine it runs in, the two scratch arrays
// every script shares, and state machines reached by handle. One table per
// topic; the rows carry their place in the family's order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/scripthost.h"
#include "scriptapi/frame/arrays.h"
#include "scriptapi/frame/rows.h"

namespace engine {
class TXStateMachine;
class TXStateMachineLibrary;
}  // namespace engine

namespace engine::scriptapi {

// Bases of the topics' blocks of the family's 106 places (size in the
// comment).
namespace machine_order {
inline constexpr int16_t Running = 0;    // the running machine and the arrays (54)
inline constexpr int16_t ByHandle = 54;  // machines by handle, library, globals, evaluation (52)
}  // namespace machine_order

// The machine whose state runs now; none outside every run (a script file
// run at start-up).
TXStateMachine* RunningMachine();

TApiTable RunningMachineRows();
TApiTable MachinesByHandleRows();
std::vector<TApiTable> StateMachineTables();

// The bound project's state-machine library; none without a project.
TXStateMachineLibrary* ScriptMachineLibrary();
// Frees the compiled programs of the library's machines (they compile
// again on their next run); a state that is running keeps its program.
void FreeLibraryPrograms();
// Reads the machine's file again: with as many states as the machine has,
// each state takes over name, description, flags, used file and code (its
// program freed); otherwise the machine loads the file anew, keeping its
// owner, variables and current state. A file that has gone changes nothing.
void ReloadMachineFromFile(TXStateMachine& machine, const std::string& fileName);
// Empties the shared arrays: every new host starts with none.
void ResetScriptArrays(TXDMScript& host);

// The most items a script may give either shared array; a larger count is
// refused with one log line.
inline constexpr int32_t kScriptArrayMaxCount = 1 << 20;

}  // namespace engine::scriptapi
