// Linked into every test program: tests that draw run on Mesa's software
// renderer through SDL's offscreen video driver, with no display needed;
// and the user's documents folder (where the save folder lies), runtime
// folder (where the engine's one-copy lock lies) and configuration folder
// are fresh folders of the test program's own, removed when it ends, so
// that no test writes profiles, saved games or settings into the real ones
// and engines started by tests running side by side never meet each
// other's lock.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gldriver.h"
#include "tests/support/test_paths.h"

namespace {
struct TestEnvironment {
  std::string documents;
  TestEnvironment() {
#ifdef ENGINE_GL_TEST
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // OpenAL Soft's output that plays nowhere: the engine's sound device
    // opens on any machine.
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // The pictures the tests draw are small, and ctest runs several test
    // programs at once: two rasteriser threads each keep the machine from
    // drowning in spinning threads (a user's own setting still holds).
    setenv("LP_NUM_THREADS", "2", 0);
    engine::platform::KeepGLDriverModulesLoaded();
#endif
    char pattern[] = "/tmp/engine_documents_XXXXXX";
    if (::mkdtemp(pattern)) {
      documents = pattern;
      setenv("XDG_DOCUMENTS_DIR", pattern, 1);
      const std::string runtime = documents + "/.runtime", config = documents + "/.config";
      std::filesystem::create_directory(runtime);
      std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
      std::filesystem::create_directory(config);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    } else if (!std::getenv("XDG_RUNTIME_DIR")) {
      setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    }
  }
  ~TestEnvironment() {
    std::error_code error;
    if (!documents.empty()) std::filesystem::remove_all(documents, error);
  }
} environment;
}  // namespace

std::string enginetest::SourcePath(std::string_view relative) {
  std::string path = ENGINE_SOURCE_ROOT;
  if (!relative.empty()) {
    path += '/';
    path += relative;
  }
  return path;
}
