// Program start-up: the command line, the game folder, the log settings,
// and the main window's run of the project (which shows the sample scene
// until maps load).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class TXProject;
}

namespace engine::app {

// The engine program's exit codes.
enum : int {
  kExitOk = 0,        // the window closed (Escape, the window system, Ctrl-C, kill), or --help
  kExitFailed = 1,    // the engine could not start, or a frame failed
  kExitBadUsage = 2,  // an argument the program does not know
};

struct StartupOptions {
  std::string gameFolder;  // where the data lives; the program folder by default
  bool showDetectInfo = false;
  bool showHelp = false;  // --help: print the usage and end
  // Above 0: the main window closes once this many frames were drawn (smoke
  // runs in tests and CI).
  int32_t quitAfterFrames = 0;
  // The arguments after the program's name, as given (a restart passes
  // them on).
  std::vector<std::string> arguments;
  // Called with the project after the first paint loaded the start map and
  // built the sample scene, and at the frame that closes the window after
  // quitAfterFrames frames (before it closes: the view is still there).
  std::function<void(TXProject&)> OnFirstPaint, OnLastFrame;
};

// The project file the main window creates the project with.
inline constexpr const char* kProjectFile = "data\\projects\\project.main.prj";

// Parses the command line: one optional argument, "ShowDetectInfo" (any
// case), or "--help" / "-h". The game folder comes from ULMAR_GAME_FOLDER
// when set, else the program's folder; ULMAR_QUIT_AFTER_FRAMES sets
// quitAfterFrames. False, with the reason in error, for an unknown argument
// or more than one.
bool ParseCommandLine(int argc, char** argv, StartupOptions& options, std::string& error);
// What --help prints: the arguments and the environment variables.
std::string UsageText();

// Reads "LogFileEnabled", "LogFileRoot" and "LogFileName" from the first
// section of the ini file (a structured tree) into the log settings. A
// missing file, section or key leaves the setting as it was; a damaged
// file is reported on stderr and leaves them all.
void ReadLogSettings(const std::string& iniFile);

// The main window: creates the project with the project file; at the first
// paint switches the project to pmRun, loads its "StartMapFile" (or runs a
// requested generation) and builds the game folder's sample scene in the
// project's render; then runs its frames until the window closes;
// then, when a restart was asked for, starts the program again. Gives the
// process exit code. The current folder must be the game folder.
int RunProject(const StartupOptions& options);

// Enters the game folder (which then stands for the program's folder: the
// ini file, the log folder and data paths are found there), reads the log
// settings of "ulmar_kqt.ini" and runs the engine; gives the exit code.
int RunEngine(const StartupOptions& options);

// The whole program: stop signals are watched from the start (the caller
// must not have made threads yet), then the command line decides.
int EngineMain(int argc, char** argv);

}  // namespace engine::app
