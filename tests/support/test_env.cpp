// Linked into every test program: tests that draw run on Mesa's software
// renderer through SDL's offscreen video driver, with no display needed.
#include <cstdlib>

#include "platform/gldriver.h"

namespace {
struct TestEnvironment {
  TestEnvironment() {
#ifdef ENGINE_GL_TEST
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    engine::platform::KeepGLDriverModulesLoaded();
#endif
    if (!std::getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", "/tmp", 0);
  }
} environment;
}  // namespace
