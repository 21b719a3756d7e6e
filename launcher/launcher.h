// The launcher: a small program in the game folder that starts the engine
// (or the map editor, when the game folder asks for it), waits until the
// started program has shown its main window and until that window is gone,
// and makes sure the program's process ends.
#pragma once

#include <string>

namespace engine::launcher {

// The longest own path the launcher works from; a longer one is an error
// rather than cut, since a cut path names another folder.
inline constexpr size_t kMaxOwnPath = 1023;

// How long the launcher waits at each step.
struct TLauncherTimings {
  int searchIntervalMs = 2000;  // between two looks for the shown window
  int searchAttempts = 60;      // looks before the launcher gives up on it
  int watchIntervalMs = 4000;   // between two looks at the shown window
  int endWaitMs = 3000;         // for the program's end once its window went
};

// What one run did (for tests and the log).
struct TLaunchReport {
  std::string program;  // the program the launcher started, or tried to
  bool started = false;
  int pid = 0;          // the started program's process
  bool idle = false;    // the program came to wait for input
  bool shown = false;   // its main window was shown
  bool closed = false;  // its main window was gone (or its channel ended) while watched
  int attempts = 0;     // window searches that waited
  bool killed = false;  // still running after the end wait
};

// The folder of the launcher's own path: the text before its last '/'
// ("" when there is none).
std::string LauncherFolder(const std::string& ownPath);
// The program the launcher starts from folder: "<folder>/editor" when the
// marker "<folder>/log/editor.txt" exists (whatever it holds), otherwise the
// engine "<folder>/ulmar_kqt".
std::string LauncherProgram(const std::string& folder);

// Runs the launcher as its own path ownPath gives: 0 once the program it
// started is dealt with (also when it gave no notice), 1 with one line on
// standard error when nothing could be started.
int RunLauncher(const std::string& ownPath, const TLauncherTimings& timings = {}, TLaunchReport* report = nullptr);

}  // namespace engine::launcher
