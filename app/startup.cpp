#include "app/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/classes.h"
#include "platform/paths.h"

namespace engine::app {

StartupOptions ParseCommandLine(int argc, char** argv) {
  StartupOptions o;
  const char* folder = std::getenv("ULMAR_GAME_FOLDER");
  o.gameFolder = folder && *folder ? folder : platform::ProgramFolder();
  if (!o.gameFolder.empty() && o.gameFolder.back() != '/') o.gameFolder += '/';
  for (int i = 1; i < argc; ++i)
    if (SameText(argv[i], "ShowDetectInfo")) o.showDetectInfo = true;
  return o;
}

int RunEngine(const StartupOptions& options) {
  if (::chdir(options.gameFolder.c_str()) != 0) {
    std::fprintf(stderr, "Cannot enter the game folder %s\n", options.gameFolder.c_str());
    return 1;
  }
  std::printf("Game folder: %s\n", options.gameFolder.c_str());
  std::printf("The project root does not exist yet: start-up ends after the steps above.\n");
  return 0;
}

}  // namespace engine::app
