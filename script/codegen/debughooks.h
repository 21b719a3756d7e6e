// The script debugger interface and the hooks that debug-compiled code
// calls.
//
// Debug compiles call ScriptEnterHook at the start of every function,
// ScriptStatementHook before every statement and ScriptLeaveHook at its
// exit. With a debugger set, each hook describes the running frame in a
// TDSWatcher and hands it to the debugger for the duration of the call; the
// debugger may keep the script waiting there (stepping) and reads and
// writes the script's variables through the watcher.
//
// Arguments:
//   ScriptEnterHook(block, frame), ScriptLeaveHook(block, frame),
//   ScriptStatementHook(block, frame, column, line).
// `block` is the program block that was current when the statement was
// compiled; `frame` is the function's frame pointer (RBP).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "script/symbols/nativecall.h"
#include "script/x86/x86commands.h"

namespace engine {

class TDSBaseObject;
class TDSProgram;
class TDSVariable;

// A value read from or written to a script variable: integers (unsigned
// 8-byte ones as uint64_t), floats, Booleans and String texts; monostate
// for "empty".
using TDSWatchValue = std::variant<std::monostate, int64_t, uint64_t, double, bool, std::string>;

// The running frame of one hook call. Valid only during that call.
class TDSWatcher {
 public:
  TDSWatcher(uintptr_t frame, TDSBaseObject* block, int32_t line, int32_t column)
      : Frame(frame), Block(block), Line(line), Column(column) {}

  // The program of Block.
  TDSProgram* Program() const;
  // Looks the name up from Block outward. A constant gives its value, a
  // variable the value stored for it; types without a readable form give
  // success with an empty value. `found` tells whether the name exists.
  bool ReadValue(const std::string& name, bool& found, TDSWatchValue& value) const;
  // Writes the value, converted to the variable's type; constants and
  // unreadable variables refuse.
  bool WriteValue(const std::string& name, const TDSWatchValue& value) const;
  // Where the variable's value lies in the running frame; none for a
  // variable not visible from here or not yet declared.
  void* VariableAddress(const TDSVariable* variable) const;

  uintptr_t Frame = 0;             // frame pointer (RBP) of the running function
  TDSBaseObject* Block = nullptr;  // the block the statement was compiled in; not owned
  int32_t Line = 0;                // of the statement; 0 on enter and leave
  int32_t Column = 0;
};

// Implemented by the script debugging window.
class IDSDebugger {
 public:
  virtual ~IDSDebugger() = default;
  virtual void EnterProgram(TDSWatcher& watcher) = 0;
  virtual void BeforeStatement(TDSWatcher& watcher) = 0;
  virtual void LeaveProgram(TDSWatcher& watcher) = 0;
};

// The process-wide debugger (none to withdraw it).
void SetScriptDebugger(std::shared_ptr<IDSDebugger> debugger);
std::shared_ptr<IDSDebugger> GetScriptDebugger();

// The three hook addresses, as ScriptHostRoutines() starts out.
TX64_HostRoutines DebugHookRoutines();

// An exception raised by the debugger escapes the innermost script run
// (see faults.h); with no run on the stack it is logged.
extern "C" {
void ENGINE_SCRIPT_CALL ScriptEnterHook(TDSBaseObject* block, uintptr_t frame);
void ENGINE_SCRIPT_CALL ScriptStatementHook(TDSBaseObject* block, uintptr_t frame, int32_t column, int32_t line);
void ENGINE_SCRIPT_CALL ScriptLeaveHook(TDSBaseObject* block, uintptr_t frame);
}

}  // namespace engine
