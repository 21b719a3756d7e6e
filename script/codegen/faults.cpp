// Script runs, the run gate and the fault handlers (see faults.h).
//
// Sections: run records | the gate (assembly) | signal handlers | runs
#include "script/codegen/faults.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/exec_memory.h"
#include "platform/threadstack.h"
#include "script/codegen/dsprogram.h"
#include "script/x86/x86commands.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace engine {

// ---- run records ------------------------------------------------------------

namespace {

// One run on the stack. The gate and generated code address the first
// four fields by offset.
struct ScriptRunRecord {
  uint64_t SavedRsp = 0;    // the gate's stack pointer while script code runs; 0 before
  uint16_t FpuControl = 0;  // the host's FPU control word, restored after the run
  uint8_t Stop = 0;         // non-zero: the script must stop (written by other threads too)
  uint8_t Unused = 0;
  uintptr_t InnermostFrame = 0;  // the innermost published frame of generated code
  uintptr_t StackLimit = 0;      // generated functions start above this address
  ScriptRunRecord* Previous = nullptr;
  // Filled by the signal handler.
  int Signal = 0;
  int SignalCode = 0;
  uint64_t FaultInstruction = 0;
  uint64_t FaultAddress = 0;
  uint8_t TrapReason = 0;  // the reason byte of a failed check, 0 for other faults
  // Filled by AbortInnermostRun.
  std::exception_ptr Error;
};
static_assert(offsetof(ScriptRunRecord, SavedRsp) == 0 && offsetof(ScriptRunRecord, FpuControl) == 8 &&
                  offsetof(ScriptRunRecord, Stop) == kRunStopFlag &&
                  offsetof(ScriptRunRecord, InnermostFrame) == kRunInnermostFrame &&
                  offsetof(ScriptRunRecord, StackLimit) == 24,
              "the run gate and generated code address these fields by offset");

// Gate results.
enum : int { kRunReturned = 0, kRunFaulted = 1, kRunAborted = 2 };

thread_local ScriptRunRecord* t_innermostRun = nullptr;
thread_local int t_runDepth = 0;

// ---- time limits ------------------------------------------------------------
//
// A time limit registers the calling thread's list of runs with a watchdog
// thread, which sets the stop flag of every run on that list once the
// limit's deadline has passed. While a thread has a limit registered, it
// changes its list of runs under g_limitLock only, which the watchdog
// holds while it walks the list; a thread without one is never walked.

std::mutex g_limitLock;
thread_local int t_armedLimits = 0;       // limits of this thread now registered
thread_local bool t_limitPassed = false;  // one of them has passed: new runs start stopped
thread_local int t_heldLimits = 0;        // TScriptRunTimeHold objects alive on this thread
// The program's stop request: every run stops, also those that start later.
std::atomic<bool> g_allStopped{false};

// The flag first, then the limit that sends every function entry to the
// cold path, which reads the flag (x86 keeps the two stores in order).
void StopRun(ScriptRunRecord& run) {
  __atomic_store_n(&run.Stop, 1, __ATOMIC_RELAXED);
  __atomic_store_n(&run.StackLimit, UINTPTR_MAX, __ATOMIC_RELEASE);
}

void StopRuns(ScriptRunRecord* innermost) {
  for (ScriptRunRecord* run = innermost; run; run = run->Previous) StopRun(*run);
}

class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  static Watchdog& Instance() {
    static Watchdog watchdog;
    return watchdog;
  }

  // Called with g_limitLock held.
  uint64_t Add(Clock::time_point deadline) {
    if (!thread_.joinable()) thread_ = std::thread([this] { Watch(); });
    limits_.push_back({++lastId_, &t_innermostRun, &t_limitPassed, deadline, false});
    // The watchdog wakes by itself at the deadline it waits for; only an
    // earlier one needs it woken (a state run of a frame would otherwise
    // cost a thread switch).
    if (deadline < waitingUntil_) changed_.notify_one();
    return lastId_;
  }
  // Called with g_limitLock held: the calling thread's limits stop counting
  // (hold) or count on from where they stood (release).
  void HoldThread(bool hold) {
    const Clock::time_point now = Clock::now();
    for (Limit& limit : limits_) {
      if (limit.Innermost != &t_innermostRun || limit.Fired) continue;
      if (hold) {
        limit.Remaining = limit.Deadline - now;
        limit.Deadline = Clock::time_point::max();
      } else if (limit.Deadline == Clock::time_point::max()) {
        limit.Deadline = now + limit.Remaining;
        if (limit.Deadline < waitingUntil_) changed_.notify_one();
      }
    }
  }
  // Called with g_limitLock held: every watched run stops now, as at its
  // deadline.
  void StopAll() {
    for (Limit& limit : limits_) {
      limit.Fired = true;
      *limit.Passed = true;
      StopRuns(*limit.Innermost);
    }
  }
  void Remove(uint64_t id) {
    for (auto it = limits_.begin(); it != limits_.end(); ++it)
      if (it->Id == id) {
        limits_.erase(it);
        return;
      }
  }

 private:
  struct Limit {
    uint64_t Id;
    ScriptRunRecord** Innermost;  // the thread's t_innermostRun
    bool* Passed;                 // the thread's t_limitPassed
    Clock::time_point Deadline;   // max() while held
    bool Fired;
    Clock::duration Remaining{};  // what was left when the hold began
  };

  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(g_limitLock);
      quit_ = true;
      changed_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

  void Watch() {
    std::unique_lock<std::mutex> lock(g_limitLock);
    while (!quit_) {
      Clock::time_point next = Clock::time_point::max();
      for (const Limit& limit : limits_)
        if (!limit.Fired && limit.Deadline < next) next = limit.Deadline;
      waitingUntil_ = next;
      if (next == Clock::time_point::max())  // none, or all held
        changed_.wait(lock);
      else
        changed_.wait_until(lock, next);
      waitingUntil_ = Clock::time_point::min();  // awake: it looks at every limit next
      const Clock::time_point now = Clock::now();
      for (Limit& limit : limits_) {
        if (limit.Fired || limit.Deadline > now) continue;
        limit.Fired = true;
        *limit.Passed = true;
        StopRuns(*limit.Innermost);
      }
    }
  }

  std::vector<Limit> limits_;  // guarded by g_limitLock
  std::condition_variable changed_;
  std::thread thread_;
  uint64_t lastId_ = 0;
  bool quit_ = false;
  // What the watchdog waits for; min() while it is awake or not started.
  Clock::time_point waitingUntil_ = Clock::time_point::min();
};

// Holds g_limitLock while the thread has a limit registered.
std::unique_lock<std::mutex> LockRunsIfWatched() {
  return t_armedLimits ? std::unique_lock<std::mutex>(g_limitLock) : std::unique_lock<std::mutex>();
}

}  // namespace

void StopScriptRuns() {
  std::unique_lock<std::mutex> lock = LockRunsIfWatched();
  StopRuns(t_innermostRun);
}

void StopAllScriptRuns() {
  std::lock_guard<std::mutex> lock(g_limitLock);
  g_allStopped.store(true);
  Watchdog::Instance().StopAll();
}

bool AllScriptRunsStopped() { return g_allStopped.load(); }

void ResumeScriptRunsAfterStop() { g_allStopped.store(false); }

TScriptRunTimeLimit::TScriptRunTimeLimit(double seconds) {
  // Without a limit the runs are still watched, for StopAllScriptRuns: the
  // deadline is then a year away.
  constexpr double kYear = 365.0 * 24 * 3600;
  const auto span = std::chrono::duration_cast<Watchdog::Clock::duration>(
      std::chrono::duration<double>(seconds > 0 ? std::min(seconds, kYear) : kYear));
  std::lock_guard<std::mutex> lock(g_limitLock);
  id_ = Watchdog::Instance().Add(Watchdog::Clock::now() + span);
  ++t_armedLimits;
}

TScriptRunTimeHold::TScriptRunTimeHold() {
  if (t_heldLimits++ > 0) return;
  std::lock_guard<std::mutex> lock(g_limitLock);
  Watchdog::Instance().HoldThread(true);
}

TScriptRunTimeHold::~TScriptRunTimeHold() {
  if (--t_heldLimits > 0) return;
  std::lock_guard<std::mutex> lock(g_limitLock);
  Watchdog::Instance().HoldThread(false);
}

TScriptRunTimeLimit::~TScriptRunTimeLimit() {
  std::lock_guard<std::mutex> lock(g_limitLock);
  Watchdog::Instance().Remove(id_);
  if (--t_armedLimits == 0) t_limitPassed = false;
}

// ---- the gate -----------------------------------------------------------------
//
// int engine_ScriptRunGate(uint64_t entry, ScriptRunRecord* run)
//   Saves the callee-saved registers and the FPU control word, hands the
//   script R14 = run and R15 = run->StackLimit, records RSP (16-byte
//   aligned) in run->SavedRsp and calls entry. Returns 0 when the script
//   returns.
// engine_ScriptRunResume: entered with RSP = run->SavedRsp, RCX = run and
//   EAX = the gate result; resets the FPU (the script may have left values
//   on its stack), restores the control word and returns EAX from the gate.
//   The normal return passes here too.
// void engine_ScriptRunAbort(ScriptRunRecord* run, int result)
//   Cuts the stack back to the gate and resumes there.

extern "C" {
int engine_ScriptRunGate(uint64_t entry, ScriptRunRecord* run);
[[noreturn]] void engine_ScriptRunAbort(ScriptRunRecord* run, int result);
extern char engine_ScriptRunResume[];
}

#if defined(__x86_64__)
asm(R"(
  .text
  .globl engine_ScriptRunGate
  .hidden engine_ScriptRunGate
  .type engine_ScriptRunGate, @function
engine_ScriptRunGate:
  pushq %rbp
  movq %rsp, %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  movq %rsi, %r12
  fnstcw 8(%r12)
  movq %r12, %r14
  movq 24(%r12), %r15
  movq %rsp, (%r12)
  call *%rdi
  movq %r12, %rcx
  movq (%rcx), %rsp
  xorl %eax, %eax
  .globl engine_ScriptRunResume
  .hidden engine_ScriptRunResume
engine_ScriptRunResume:
  cld
  fninit
  fldcw 8(%rcx)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .size engine_ScriptRunGate, .-engine_ScriptRunGate

  .globl engine_ScriptRunAbort
  .hidden engine_ScriptRunAbort
  .type engine_ScriptRunAbort, @function
engine_ScriptRunAbort:
  movq %rdi, %rcx
  movl %esi, %eax
  movq (%rcx), %rsp
  jmp engine_ScriptRunResume
  .size engine_ScriptRunAbort, .-engine_ScriptRunAbort
  .section .note.GNU-stack,"",@progbits
  .text
)");
#else
#error "generated script code is x86-64"
#endif

// ---- the frames a run leaves ------------------------------------------------------

namespace {

// The Strings held by the frames a run left behind (the frames published
// when the run ended, innermost first).
void ReleaseFrameStrings(uintptr_t frame) {
  while (frame) {
    const auto* program = *reinterpret_cast<TDSProgram* const*>(frame + kFrameProgram);
    if (program) program->ReleaseFrameStrings(frame);
    frame = *reinterpret_cast<const uintptr_t*>(frame + kFrameLink);
  }
}

}  // namespace

// ---- signal handlers --------------------------------------------------------------

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kFaultSignalCount = int(sizeof(kFaultSignals) / sizeof(kFaultSignals[0]));
struct sigaction g_previousHandlers[kFaultSignalCount];

// Hands a fault that is not ours to the handler installed before ours.
void ChainFault(int sig, siginfo_t* info, void* context) {
  for (int i = 0; i < kFaultSignalCount; ++i) {
    if (kFaultSignals[i] != sig) continue;
    const struct sigaction& previous = g_previousHandlers[i];
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
      previous.sa_sigaction(sig, info, context);
      return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(sig);
      return;
    }
  }
  // Default action: the faulting instruction runs again and ends the
  // process with the signal, as if no handler had been installed.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
}

void FaultHandler(int sig, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  auto rip = uint64_t(uc->uc_mcontext.gregs[REG_RIP]);
  const auto* code = reinterpret_cast<const uint8_t*>(uintptr_t(rip));
  ScriptRunRecord* run = t_innermostRun;
  if (!run || run->SavedRsp == 0 || !platform::ExecutableMemory::IsSealedCode(code)) {
    ChainFault(sig, info, context);
    return;
  }
  run->Signal = sig;
  run->SignalCode = info ? info->si_code : 0;
  run->FaultInstruction = rip;
  run->FaultAddress = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  // A failed check: "ud2" followed by its reason byte, in the same block.
  if (sig == SIGILL && code[0] == 0x0F && code[1] == 0x0B && platform::ExecutableMemory::IsSealedCode(code + 2))
    run->TrapReason = code[2];
  // The abandoned frames are still intact on the script's stack (this
  // handler runs on the alternate one): their Strings are released here.
  // The fault is synchronous and in generated code, never inside the
  // allocator, so freeing is safe.
  ReleaseFrameStrings(run->InnermostFrame);
  run->InnermostFrame = 0;
  // Resume at the gate of the innermost run when the handler returns.
  uc->uc_mcontext.gregs[REG_RSP] = greg_t(run->SavedRsp);
  uc->uc_mcontext.gregs[REG_RCX] = greg_t(reinterpret_cast<uintptr_t>(run));
  uc->uc_mcontext.gregs[REG_RAX] = kRunFaulted;
  uc->uc_mcontext.gregs[REG_RIP] = greg_t(reinterpret_cast<uintptr_t>(engine_ScriptRunResume));
}

// The alternate stack of a thread: a stack overflow in script code leaves
// no room for the handler on the thread's own stack.
struct AlternateStack {
  void* memory = nullptr;
  size_t size = 0;
  AlternateStack() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // one is set already
    size = 256 * 1024;  // room for releasing the Strings of abandoned frames
    memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      memory = nullptr;
      return;
    }
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0) {
      munmap(memory, size);
      memory = nullptr;
    }
  }
  ~AlternateStack() {
    if (!memory) return;
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, size);
  }
};

}  // namespace

namespace {
// How a host routine below the run machinery ends a run (nativecall.h).
void EndRunWithFaultText(const char* reason) {
  // The fault is made in a statement of its own: the abort below never
  // returns, so a temporary of its own statement would never be destroyed
  // (the fault's texts leaked on every String that hit its cap).
  std::exception_ptr fault = std::make_exception_ptr(EDSScriptFault(reason ? reason : "Script fault"));
  AbortInnermostRun(std::move(fault));
}
}  // namespace

void InstallScriptFaultHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetScriptRunFaultEnder(&EndRunWithFaultText);
    for (int i = 0; i < kFaultSignalCount; ++i) {
      struct sigaction action = {};
      action.sa_sigaction = &FaultHandler;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&action.sa_mask);
      sigaction(kFaultSignals[i], &action, &g_previousHandlers[i]);
    }
  });
  thread_local AlternateStack stack;
  (void)stack;
}

// ---- runs --------------------------------------------------------------------------

int ScriptRunDepth() { return t_runDepth; }

namespace {

std::string FaultMessage(const ScriptRunRecord& run) {
  char text[160];
  switch (run.TrapReason) {
    case kTrapDivisionByZero:
      return "Division by zero";
    case kTrapIndexOutOfRange:
      return "Array index out of range";
    case kTrapStackOverflow:
      return "Stack overflow: script functions nested too deeply";
    case kTrapStopped:
      return g_allStopped.load() ? "Script stopped: the program is closing" : "Script stopped: ran too long";
  }
  switch (run.Signal) {
    case SIGFPE:
      std::snprintf(text, sizeof text, "Integer division by zero or overflow at address %016llX in script code",
                    static_cast<unsigned long long>(run.FaultInstruction));
      break;
    case SIGILL:
      std::snprintf(text, sizeof text, "Invalid instruction at address %016llX in script code",
                    static_cast<unsigned long long>(run.FaultInstruction));
      break;
    default:
      std::snprintf(text, sizeof text, "Access violation at address %016llX in script code, accessing address %016llX",
                    static_cast<unsigned long long>(run.FaultInstruction),
                    static_cast<unsigned long long>(run.FaultAddress));
      break;
  }
  return text;
}

// Stack room kept for the host routines that script functions call (and
// for the fault handling itself): a script function does not start below
// it.
constexpr size_t kHostStackReserve = 256 * 1024;

// The lowest address a script function may start below on this thread.
uintptr_t ThreadStackLimit() {
  const uintptr_t low = platform::ThreadStackLow();
  return low ? low + kHostStackReserve : 0;  // unknown: no limit but the guard page
}

}  // namespace

void RunScriptCode(uint64_t entry) {
  if (!entry) return;
  InstallScriptFaultHandlers();
  ScriptRunRecord run;
  run.StackLimit = ThreadStackLimit();
  {
    std::unique_lock<std::mutex> lock = LockRunsIfWatched();
    run.Previous = t_innermostRun;
    // A run inside one that must stop stops too.
    if ((run.Previous && __atomic_load_n(&run.Previous->Stop, __ATOMIC_RELAXED)) || t_limitPassed ||
        g_allStopped.load(std::memory_order_relaxed))
      StopRun(run);
    t_innermostRun = &run;
  }
  ++t_runDepth;
  int result = engine_ScriptRunGate(entry, &run);
  --t_runDepth;
  {
    std::unique_lock<std::mutex> lock = LockRunsIfWatched();
    t_innermostRun = run.Previous;
  }
  if (result == kRunReturned) return;
  if (result == kRunAborted && run.Error) std::rethrow_exception(run.Error);
  throw EDSScriptFault(FaultMessage(run));
}

void AbortInnermostRun(std::exception_ptr error) {
  ScriptRunRecord* run = t_innermostRun;
  if (!run || run->SavedRsp == 0) return;
  run->Error = std::move(error);
  // Called from a host routine below the run's frames: they are intact.
  ReleaseFrameStrings(run->InnermostFrame);
  run->InnermostFrame = 0;
#if defined(__SANITIZE_ADDRESS__)
  // As for longjmp: the frames being cut off must not stay poisoned.
  __asan_handle_no_return();
#endif
  engine_ScriptRunAbort(run, kRunAborted);
}

}  // namespace engine
