// Script runs, the run gate and the fault handlers (see faults.h).
//
// Sections: run records | the gate (assembly) | signal handlers | runs
#include "script/faults.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdio>
#include <mutex>

#include "platform/exec_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace engine {

// ---- run records ------------------------------------------------------------

namespace {

// One run on the stack. The gate reads and writes the first two fields.
struct ScriptRunRecord {
  uint32_t SavedEsp = 0;    // the gate's stack pointer while script code runs; 0 before
  uint16_t FpuControl = 0;  // the host's FPU control word, restored after a fault
  uint16_t Unused = 0;
  ScriptRunRecord* Previous = nullptr;
  // Filled by the signal handler.
  int Signal = 0;
  int SignalCode = 0;
  uint32_t FaultInstruction = 0;
  uint32_t FaultAddress = 0;
  // Filled by AbortInnermostRun.
  std::exception_ptr Error;
};
static_assert(offsetof(ScriptRunRecord, SavedEsp) == 0 && offsetof(ScriptRunRecord, FpuControl) == 4,
              "the run gate addresses these fields by offset");

// Gate results.
enum : int { kRunReturned = 0, kRunFaulted = 1, kRunAborted = 2 };

thread_local ScriptRunRecord* t_innermostRun = nullptr;
thread_local int t_runDepth = 0;

}  // namespace

// ---- the gate -----------------------------------------------------------------
//
// int engine_ScriptRunGate(uint32_t entry, ScriptRunRecord* run)   (cdecl)
//   Saves the callee-saved registers and the FPU control word, records ESP
//   in run->SavedEsp and calls entry. Returns 0 when the script returns.
// engine_ScriptRunResume: entered with ESP = run->SavedEsp, ECX = run and
//   EAX = the gate result; resets the FPU (the script may have left values
//   on its stack) and returns EAX from the gate.
// void engine_ScriptRunAbort(ScriptRunRecord* run, int result)   (cdecl)
//   Cuts the stack back to the gate and resumes there.

extern "C" {
int engine_ScriptRunGate(uint32_t entry, ScriptRunRecord* run);
[[noreturn]] void engine_ScriptRunAbort(ScriptRunRecord* run, int result);
extern char engine_ScriptRunResume[];
}

#if defined(__i386__)
asm(R"(
  .text
  .globl engine_ScriptRunGate
  .hidden engine_ScriptRunGate
  .type engine_ScriptRunGate, @function
engine_ScriptRunGate:
  pushl %ebp
  movl %esp, %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 12(%ebp), %ecx
  fnstcw 4(%ecx)
  movl %esp, (%ecx)
  call *8(%ebp)
  movl 12(%ebp), %ecx
  movl (%ecx), %esp
  xorl %eax, %eax
  jmp 1f
  .globl engine_ScriptRunResume
  .hidden engine_ScriptRunResume
engine_ScriptRunResume:
  cld
  fninit
  fldcw 4(%ecx)
1:
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
  .size engine_ScriptRunGate, .-engine_ScriptRunGate

  .globl engine_ScriptRunAbort
  .hidden engine_ScriptRunAbort
  .type engine_ScriptRunAbort, @function
engine_ScriptRunAbort:
  movl 4(%esp), %ecx
  movl 8(%esp), %eax
  movl (%ecx), %esp
  jmp engine_ScriptRunResume
  .size engine_ScriptRunAbort, .-engine_ScriptRunAbort
)");
#else
#error "generated script code is 32-bit x86"
#endif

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
  auto eip = uint32_t(uc->uc_mcontext.gregs[REG_EIP]);
  ScriptRunRecord* run = t_innermostRun;
  if (!run || run->SavedEsp == 0 ||
      !platform::ExecutableMemory::IsSealedCode(reinterpret_cast<const void*>(uintptr_t(eip)))) {
    ChainFault(sig, info, context);
    return;
  }
  run->Signal = sig;
  run->SignalCode = info ? info->si_code : 0;
  run->FaultInstruction = eip;
  run->FaultAddress = info ? uint32_t(reinterpret_cast<uintptr_t>(info->si_addr)) : 0;
  // Resume at the gate of the innermost run when the handler returns.
  uc->uc_mcontext.gregs[REG_ESP] = greg_t(run->SavedEsp);
  uc->uc_mcontext.gregs[REG_ECX] = greg_t(reinterpret_cast<uintptr_t>(run));
  uc->uc_mcontext.gregs[REG_EAX] = kRunFaulted;
  uc->uc_mcontext.gregs[REG_EIP] = greg_t(reinterpret_cast<uintptr_t>(engine_ScriptRunResume));
}

// The alternate stack of a thread: a stack overflow in script code leaves
// no room for the handler on the thread's own stack.
struct AlternateStack {
  void* memory = nullptr;
  size_t size = 0;
  AlternateStack() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // one is set already
    size = 64 * 1024;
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

void InstallScriptFaultHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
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
  switch (run.Signal) {
    case SIGFPE:
      std::snprintf(text, sizeof text, "Integer division by zero or overflow at address %08X in script code",
                    unsigned(run.FaultInstruction));
      break;
    case SIGILL:
      std::snprintf(text, sizeof text, "Invalid instruction at address %08X in script code",
                    unsigned(run.FaultInstruction));
      break;
    default:
      std::snprintf(text, sizeof text, "Access violation at address %08X in script code, accessing address %08X",
                    unsigned(run.FaultInstruction), unsigned(run.FaultAddress));
      break;
  }
  return text;
}

}  // namespace

void RunScriptCode(uint32_t entry) {
  if (!entry) return;
  InstallScriptFaultHandlers();
  ScriptRunRecord run;
  run.Previous = t_innermostRun;
  t_innermostRun = &run;
  ++t_runDepth;
  int result = engine_ScriptRunGate(entry, &run);
  --t_runDepth;
  t_innermostRun = run.Previous;
  if (result == kRunReturned) return;
  if (result == kRunAborted && run.Error) std::rethrow_exception(run.Error);
  throw EDSScriptFault(FaultMessage(run));
}

void AbortInnermostRun(std::exception_ptr error) {
  ScriptRunRecord* run = t_innermostRun;
  if (!run || run->SavedEsp == 0) return;
  run->Error = std::move(error);
#if defined(__SANITIZE_ADDRESS__)
  // As for longjmp: the frames being cut off must not stay poisoned.
  __asan_handle_no_return();
#endif
  engine_ScriptRunAbort(run, kRunAborted);
}

extern "C" void ENGINE_SCRIPT_CALL ScriptDivisionByZero() {
  // Made in its own statement: temporaries of a call that does not return
  // would never be destroyed.
  std::exception_ptr error = std::make_exception_ptr(EDSScriptFault("Division by zero"));
  AbortInnermostRun(std::move(error));
}

}  // namespace engine
