// The boundary between compiled script code and the host's native routines.
//
// Compiled code calls natives with the stdcall convention and does not keep
// the stack 16-byte aligned, and its frames carry no unwind information.
// Every native therefore
//   - is declared `extern "C" ENGINE_SCRIPT_CALL` (stdcall, and the stack is
//     realigned on entry so SSE code in libraries does not fault), and
//   - runs its body inside NativeGuard, which catches every C++ exception,
//     reports it and returns 0, False, 0.0 or the empty string instead.
#pragma once

#include <exception>
#include <type_traits>

namespace engine {

#define ENGINE_SCRIPT_CALL __attribute__((stdcall, force_align_arg_pointer))

// Reports an exception caught at the native boundary as an error line.
void ReportNativeFault(const char* routine, const char* what) noexcept;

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
