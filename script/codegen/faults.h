// Running generated script code so that its faults end the run, not the
// process, and stopping a run that goes on too long.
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
#include "script/symbols/nativecall.h"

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

// Asks every run on the calling thread to stop (the debugger's Stop): each
// ends at its next loop turn or function entry with EDSScriptFault "Script
// stopped: ran too long", its Strings and frames unwound as for any fault.
void StopScriptRuns();

// The program's stop request (a stop signal): every run under a time limit,
// on any thread, is stopped where it stands, through the same check as at
// its limit, and every run that starts from now on stops at its first
// check, so that no script can hold the closing program up. The fault then
// reads "Script stopped: the program is closing". Safe to call from any
// thread (not from a signal handler); it stays in force until
// ResumeScriptRunsAfterStop.
void StopAllScriptRuns();
bool AllScriptRunsStopped();
// Lets runs go on again (test programs that stop more than once).
void ResumeScriptRunsAfterStop();

// While it lives, the runs on the calling thread that go on past `seconds`
// from its making are stopped as by StopScriptRuns; so are runs that start
// after that. A watchdog thread watches the time, so a script that never
// calls the host is stopped too. For 0 or less there is no time limit, but
// the runs can still be reached by StopAllScriptRuns. Limits nest.
class TScriptRunTimeLimit {
 public:
  explicit TScriptRunTimeLimit(double seconds);
  ~TScriptRunTimeLimit();
  TScriptRunTimeLimit(const TScriptRunTimeLimit&) = delete;
  TScriptRunTimeLimit& operator=(const TScriptRunTimeLimit&) = delete;

 private:
  uint64_t id_ = 0;  // the watchdog's entry
};

// While it lives, the time limits of the runs on the calling thread stand
// still: the time a debugger keeps a script stopped does not count against
// it. Limits made meanwhile count as usual. Holds nest.
class TScriptRunTimeHold {
 public:
  TScriptRunTimeHold();
  ~TScriptRunTimeHold();
  TScriptRunTimeHold(const TScriptRunTimeHold&) = delete;
  TScriptRunTimeHold& operator=(const TScriptRunTimeHold&) = delete;
};

}  // namespace engine
