// Running generated script code so that its faults end the run, not the
// process.
//
// A run saves the host's registers and calls the entry point through a
// small assembly gate. Three things end a run early, each returning to the
// gate of the innermost run on this thread with the stack cut back:
//   - a SIGSEGV, SIGBUS, SIGILL or SIGFPE whose instruction lies in
//     generated code (the handler runs on an alternate stack and redirects
//     the interrupted context to the gate); a check that fails in generated
//     code (a zero divisor) executes "ud2" followed by a reason byte, and
//     the handler reports the reason;
//   - AbortInnermostRun, for host routines called from script code (the
//     debugger hooks) whose C++ exception must escape the run: compiled
//     frames have no unwind information, so an exception cannot pass them.
// The run then raises EDSScriptFault (or the stored exception) to its
// caller. Frames skipped this way run no destructors; what generated code
// had allocated in them is not freed.
//
// Faults outside generated code, or with no run on the thread, go to the
// handler that was installed before ours (default: the process ends).
#pragma once

#include <cstdint>
#include <exception>

#include "base/exception.h"
#include "script/nativecall.h"

namespace engine {

ENGINE_EXCEPTION(EDSScriptFault, Exception);

// Calls the entry point (no arguments) of generated code. Returns
// when the code returns; raises EDSScriptFault or the exception handed to
// AbortInnermostRun when the run ended early. Runs nest.
void RunScriptCode(uint64_t entry);

// Installs the fault handlers (once per process) and an alternate signal
// stack for the calling thread (once per thread). RunScriptCode does this
// itself.
void InstallScriptFaultHandlers();

// Number of runs on the calling thread's stack.
int ScriptRunDepth();

// Ends the innermost run on this thread with the exception. Returns only
// when no run is on the stack. Call it with no other C++ objects alive in
// the calling frames up to the script code.
void AbortInnermostRun(std::exception_ptr error);

}  // namespace engine
