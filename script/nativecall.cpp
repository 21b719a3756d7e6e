#include "script/nativecall.h"

#include <cstdio>

namespace engine {

void ReportNativeFault(const char* routine, const char* what) noexcept {
  // Written straight to the error stream: this runs below compiled script
  // frames, where nothing may throw again.
  std::fprintf(stderr, "ERROR : native %s failed: %s\n", routine ? routine : "?", what ? what : "?");
}

}  // namespace engine
