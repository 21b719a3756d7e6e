// Linked into every test program: tests that draw run on Mesa's software
// renderer through SDL's offscreen video driver, with no display needed;
// and the user's documents folder (where the save folder lies) is a fresh
// folder of the test program's own, removed when it ends, so that no test
// writes profiles or saved games into the real one.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gldriver.h"

namespace {
struct TestEnvironment {
  std::string documents;
  TestEnvironment() {
#ifdef ENGINE_GL_TEST
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    engine::platform::KeepGLDriverModulesLoaded();
#endif
    if (!std::getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    char pattern[] = "/tmp/engine_documents_XXXXXX";
    if (::mkdtemp(pattern)) {
      documents = pattern;
      setenv("XDG_DOCUMENTS_DIR", pattern, 1);
    }
  }
  ~TestEnvironment() {
    std::error_code error;
    if (!documents.empty()) std::filesystem::remove_all(documents, error);
  }
} environment;
}  // namespace
