#include "script/symbols/nativecall.h"

#include <string>

#include "base/files/log.h"

namespace engine {

void ReportNativeFault(const char* routine, const char* what) noexcept {
  // This runs below compiled script frames, where nothing may throw again.
  try {
    LogError(std::string("Script native ") + (routine ? routine : "?") + " failed: " + (what ? what : "?"));
  } catch (...) {
  }
}

namespace {
TScriptRunFaultEnder g_faultEnder = nullptr;
}  // namespace

void SetScriptRunFaultEnder(TScriptRunFaultEnder ender) { g_faultEnder = ender; }

void EndScriptRunWithFault(const char* reason) {
  if (g_faultEnder) g_faultEnder(reason);
}

}  // namespace engine
