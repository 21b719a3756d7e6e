// The boundary between compiled script code and the host's native routines.
//
// Compiled code calls natives as plain C functions of the System V AMD64
// convention: integer, pointer and String arguments in rdi, rsi, rdx, rcx,
// r8, r9 and then on the stack, Float arguments in xmm0-xmm7, a Float result
// in xmm0, the hidden result pointer (String, record and array results)
// first. The stack is 16-byte aligned at every call. Compiled frames carry no
// unwind information, so every native
//   - is declared `extern "C" ENGINE_SCRIPT_CALL` (a marker only: the
//     convention is the platform's own), and
//   - runs its body inside NativeGuard, which catches every C++ exception,
//     reports it and returns 0, False, 0.0 or the empty string instead.
#pragma once

#include <cstdint>
#include <exception>
#include <type_traits>

namespace engine {

// Marks a routine that compiled script code calls.
#define ENGINE_SCRIPT_CALL

// Bytes of an address in compiled code: a pointer, a String slot, a "var"
// parameter, a display entry, a hidden result pointer, a stack slot.
inline constexpr int32_t kScriptPointerSize = 8;

// Reports an exception caught at the native boundary as an error line.
void ReportNativeFault(const char* routine, const char* what) noexcept;

// Ends the innermost script run on this thread with a fault of this text,
// as a failed check in its code would (the run machinery installs the way,
// codegen/faults.h). For host routines that compiled code calls and that
// cannot go on (a String past the memory Strings may take); returns only
// when no run is on the stack. Call it with no other C++ objects alive in
// the calling frames up to the script code.
void EndScriptRunWithFault(const char* reason);
using TScriptRunFaultEnder = void (*)(const char* reason);
void SetScriptRunFaultEnder(TScriptRunFaultEnder ender);

// Runs body; an exception becomes a report and the zero value of R.
template <typename R, typename F>
R NativeGuard(const char* routine, F&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    ReportNativeFault(routine, e.what());
  } catch (...) {
    ReportNativeFault(routine, "unknown exception");
  }
  if constexpr (!std::is_void_v<R>) return R{};
}

// For natives with a String (or other hidden) result: on an exception the
// result slot is reset, so the script receives the empty string.
template <typename Result, typename F>
void NativeGuardResult(const char* routine, Result* result, F&& body) noexcept {
  try {
    body();
    return;
  } catch (const std::exception& e) {
    ReportNativeFault(routine, e.what());
  } catch (...) {
    ReportNativeFault(routine, "unknown exception");
  }
  if (result) *result = Result{};
}

}  // namespace engine
