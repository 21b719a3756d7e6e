// Program start-up: the steps that run before the main window exists.
#pragma once

#include <cstdint>
#include <string>

namespace engine::app {

struct StartupOptions {
  std::string gameFolder;  // where the data lives; the program folder by default
  bool showDetectInfo = false;
  // Above 0: the main window closes once this many frames were drawn (smoke
  // runs in tests and CI).
  int32_t quitAfterFrames = 0;
};

// Parses the command line: one optional argument "ShowDetectInfo" (any case).
// The game folder comes from ULMAR_GAME_FOLDER when set, else the program's
// folder; ULMAR_QUIT_AFTER_FRAMES sets quitAfterFrames.
StartupOptions ParseCommandLine(int argc, char** argv);

// Shows the game folder's sample scene in the main window under the frame
// clock until the window closes; gives the process exit code (0 after a
// clean close). The current folder must be the game folder.
int RunSampleScene(const StartupOptions& options);

// Runs the start-up steps and the engine; gives the process exit code.
int RunEngine(const StartupOptions& options);

}  // namespace engine::app
