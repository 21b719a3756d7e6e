// Program start-up: the command line, and the program's main block: the
// compatibility value, the one-copy lock, the game folder, the pack
// archives, the main window (app/mainform.h) and its run of the project,
// and the restart.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shellroles.h"
#include "samplegame/samplemap.h"

namespace engine {
class TXProject;
}

namespace engine::app {

// The engine program's exit codes.
enum : int {
  kExitOk = 0,        // the window closed (Escape, the window system, Ctrl-C, kill), or --help
  kExitFailed = 1,    // the engine could not start, or a frame failed
  kExitBadUsage = 2,  // an argument the program does not know
  kExitRunning = 3,   // another copy of the engine runs
};

struct StartupOptions {
  std::string gameFolder;  // where the data lives; the program folder by default
  bool showDetectInfo = false;
  bool showHelp = false;  // --help: print the usage and end
  // Above 0: the main window closes once this many frames were drawn,
  // before another one is (smoke runs in tests and CI).
  int32_t quitAfterFrames = 0;
  // The program a restart starts: the running program's own file.
  std::string programFile;
  // ULMAR_LAN: the sample's LAN session (samplegame/samplelan.h), "" for none.
  std::string lan;
  // ULMAR_LOBBY: the sample's lobby (samplegame/samplelobby.h), "" for none, and
  // ULMAR_LOBBY_ACCOUNT the account file it logs in with ("" for the one
  // beside the program).
  std::string lobby, lobbyAccount;
  // ULMAR_START_MAP: a map, save or replay file inside the game folder
  // that the first paint loads instead of the project's start map.
  std::string startMap;
  // The shell's windows and checks; empty slots give the stand-ins.
  TShellRoles roles;
  // Called with the project after the first paint loaded the start map and
  // built the sample scene, and after the last of quitAfterFrames frames
  // (before the window closes: the view is still there, and a snapshot
  // draws it even when the start held the frames).
  std::function<void(TXProject&)> OnFirstPaint, OnLastFrame;
};

// The project file the main window creates the project with.
// The title of the program until the project's locale table gives its own.
inline constexpr const char* kProductTitle = "Ulmar";

// Parses the command line: one optional argument, "ShowDetectInfo" (any
// case), or "--help" / "-h". The game folder comes from ULMAR_GAME_FOLDER
// when set, else the program's folder; ULMAR_QUIT_AFTER_FRAMES sets
// quitAfterFrames, ULMAR_LAN lan. False, with the reason in error, for an unknown argument
// or more than one.
bool ParseCommandLine(int argc, char** argv, StartupOptions& options, std::string& error);
// What --help prints: the arguments and the environment variables.
std::string UsageText();

// Reads "LogFileEnabled", "LogFileRoot" and "LogFileName" from the first
// section of the ini file (a structured tree) into the log settings. A
// missing file, section or key leaves the setting as it was; a damaged
// file is reported on stderr and leaves them all.
void ReadLogSettings(const std::string& iniFile);

// The lock file that keeps a second copy from running: "UlmarStartUp.lock"
// in the user's runtime folder, else in the save folder.
std::string StartUpLockFile();

// The main window's part of the program: the window is created (which
// starts the project), runs its frames until it closes when it made a
// project, and is destroyed (which frees the project and, when a restart
// was asked for, starts options.programFile again with no arguments). The
// current folder must be the game folder. Gives the exit code.
int RunProject(const StartupOptions& options);

// The program's main block: the compatibility value written once, the
// one-copy lock taken (a second copy says "Can not be run twice" and ends
// here), the game folder entered (it then stands for the program's
// folder), its pack archives mounted, the main window run, the archives
// unmounted, the window destroyed and the lock released before a restart.
// Gives the exit code.
int RunEngine(const StartupOptions& options);

}  // namespace engine::app
