// Leak checking of programs that draw: the GL driver allocates for the life
// of the process and unloads its modules when a display closes, so the leak
// checker would report the driver's memory with frames it can no longer
// name. Under the address sanitizer the driver's modules are kept loaded;
// tools/lsan.supp then leaves their allocations out (./test points the leak
// checker at it).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

#include <initializer_list>
#endif

namespace engine::platform {

inline void KeepGLDriverModulesLoaded() {
#if defined(__SANITIZE_ADDRESS__)
  static const bool done = [] {
    for (const char* name :
         {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "libglapi.so.0", "swrast_dri.so", "kms_swrast_dri.so",
          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
      dlopen(name, RTLD_NOW | RTLD_NODELETE);  // never closed; a missing one is simply absent
    return true;
  }();
  (void)done;
#endif
}

}  // namespace engine::platform
