// Program start-up: the steps that run before the main window exists.
#pragma once

#include <string>

namespace engine::app {

struct StartupOptions {
  std::string gameFolder;    // where the data lives; the program folder by default
  bool showDetectInfo = false;
};

// Parses the command line: one optional argument "ShowDetectInfo" (any case).
// The game folder comes from ULMAR_GAME_FOLDER when set, else the program's
// folder.
StartupOptions ParseCommandLine(int argc, char** argv);

// Runs the start-up steps and the engine; gives the process exit code.
int RunEngine(const StartupOptions& options);

}  // namespace engine::app
