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

}  // namespace engine
