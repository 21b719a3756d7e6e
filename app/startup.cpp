// Sections: command line | log settings | the main window's part | start-up
#include "app/startup.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/compatibility.h"
#include "app/mainform.h"
#include "app/scripttools/profiler.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "mesh/modelformats.h"
#include "platform/gl_context.h"
#include "platform/instancelock.h"
#include "platform/library.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "samplegame/samplelan.h"
#include "samplegame/samplemap.h"
#include "samplegame/samplescene.h"

namespace engine::app {

namespace {

// Prints a failure on stderr and to the log (when logging is on).
int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  LogError(message);
  return kExitFailed;
}

}  // namespace

// ---------------------------------------------------------------------------
// Command line

bool ParseCommandLine(int argc, char** argv, StartupOptions& o, std::string& error) {
  o = StartupOptions{};
  const char* folder = std::getenv("ULMAR_GAME_FOLDER");
  o.gameFolder = folder && *folder ? folder : platform::ProgramFolder();
  if (!o.gameFolder.empty() && o.gameFolder.back() != '/') o.gameFolder += '/';
  if (const char* frames = std::getenv("ULMAR_QUIT_AFTER_FRAMES")) {
    int32_t n = 0;
    auto [end, ec] = std::from_chars(frames, frames + std::strlen(frames), n);
    if (ec == std::errc() && *end == '\0' && n > 0) o.quitAfterFrames = n;
  }
  if (const char* lan = std::getenv("ULMAR_LAN")) o.lan = lan;
  if (const char* lobby = std::getenv("ULMAR_LOBBY")) o.lobby = lobby;
  if (const char* account = std::getenv("ULMAR_LOBBY_ACCOUNT")) o.lobbyAccount = account;
  if (const char* map = std::getenv("ULMAR_START_MAP")) o.startMap = map;
  if (argc > 2) {
    error = "Too many arguments: the program takes at most one";
    return false;
  }
  if (argc < 2) return true;
  const std::string argument = argv[1];
  if (argument == "--help" || argument == "-h") {
    o.showHelp = true;
  } else if (SameText(argument, "ShowDetectInfo")) {
    o.showDetectInfo = true;
  } else {
    error = "Unknown argument \"" + argument + "\"";
    return false;
  }
  return true;
}

std::string UsageText() {
  return "Usage: ulmar_kqt [ShowDetectInfo]\n"
         "       ulmar_kqt --help\n"
         "\n"
         "Starts the Ulmar engine on a game folder: its project (data/projects/\n"
         "project.main.prj) opens a window, asks for the display and quality settings\n"
         "on a first start (the configuration dialog), loads the project's start map\n"
         "(the samples' data/maps/sample.map) and plays it with the game folder's GUI\n"
         "scripts. In the sample game a left click or drag picks groups, a right click\n"
         "or drag orders them, Escape opens the game menu, F11 switches between the\n"
         "window and the whole screen; the samples' README lists every key.\n"
         "\n"
         "Arguments:\n"
         "  ShowDetectInfo  (any case) the configuration dialog's \"Automatic\" shows\n"
         "                  the hardware detection figures it measured\n"
         "  --help, -h      prints this text\n"
         "\n"
         "Environment:\n"
         "  ULMAR_GAME_FOLDER        the game folder (default: the program's own folder);\n"
         "                           it holds ulmar_kqt.ini and data/\n"
         "  ULMAR_QUIT_AFTER_FRAMES  closes the window after this many frames\n"
         "  ULMAR_LAN                host:ADDRESS hosts a LAN session from ADDRESS,\n"
         "                           join:HOST@ADDRESS joins HOST's session from ADDRESS,\n"
         "                           at:ADDRESS only sets the address LAN scripts use\n"
         "  ULMAR_LOBBY              HOST:PORT enters the lobby of tools/lobbyserver\n"
         "                           there and logs its players and sessions\n"
         "  ULMAR_LOBBY_ACCOUNT      the account file the lobby server wrote (default:\n"
         "                           lobbyserver.account beside the program)\n"
         "  ULMAR_START_MAP          a map, save or replay file inside the game folder\n"
         "                           to start with (data\\maps\\sample.rep replays the\n"
         "                           sample map)\n"
         "  SDL_VIDEODRIVER          \"offscreen\" draws without a screen\n"
         "\n"
         "One copy runs at a time: a second one says \"Can not be run twice\" and ends.\n"
         "\n"
         "Exit codes:\n"
         "  0    the window closed (also on Ctrl-C and kill), or --help\n"
         "  1    the engine could not start (no game folder, project file, scene,\n"
         "       screen or OpenGL; a start map missing or damaged) or a frame failed\n"
         "  2    an unknown argument\n"
         "  3    another copy runs\n"
         "  130  a second Ctrl-C (SIGINT) within 5 s of the first\n"
         "  143  a second kill (SIGTERM) within 5 s of the first\n";
}

// ---------------------------------------------------------------------------
// Log settings

void ReadLogSettings(const std::string& iniFile) {
  if (!FileStreamExists(iniFile)) return;
  try {
    TKRTParserEx document;
    if (!document.LoadFromFile(iniFile)) {
      std::fprintf(stderr, "%s is damaged: the log settings stay as they are\n", iniFile.c_str());
      return;
    }
    if (document.SectionCount() == 0) return;
    document.Saving = false;
    const TKRTParserStruct& root = *document.GetSection(0);
    TLogSettings& log = LogSettings();
    log.LogFileEnabled = root.ReadBoolean("LogFileEnabled", log.LogFileEnabled);
    log.LogFileRoot = root.ReadBoolean("LogFileRoot", log.LogFileRoot);
    log.LogFileName = root.ReadString("LogFileName", log.LogFileName);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s is damaged (%s): the log settings stay as they are\n", iniFile.c_str(), e.what());
  }
}

// ---------------------------------------------------------------------------
// The main window's part

namespace {

// Runs the main window: its creation starts the project; the message loop
// runs when it made one; then archives goes (the archives are unmounted
// before the project is freed) and the window's destruction frees the
// project, releases the lock and starts a restart.
int RunMainWindow(const StartupOptions& options, TStartUp& startUp,
                  std::unique_ptr<TKRTApplicationFileIO> archives = nullptr) {
  int exitCode = kExitOk;
  {
    TMainForm form(options, startUp);
    form.FormCreate();
    exitCode = form.Project() ? form.Run() : form.ExitCode();
    archives.reset();
    if (!form.FormDestroy()) exitCode = kExitFailed;
    if (form.ExitCode() != kExitOk) exitCode = form.ExitCode();
  }
  return exitCode;
}

// What the engine needs before its window: a video driver that reaches a
// screen (or off screen on purpose), the project file and the sample scene.
int CheckWhatTheWindowNeeds(const StartupOptions& options) {
  std::string error;
  if (!platform::GLVideoAvailable(&error)) return Fail("No video driver could be started: " + error);
  if (!platform::GLVideoReachesScreen(&error))
    return Fail("The window cannot reach a screen: " + error +
                ".\nRun it where DISPLAY or WAYLAND_DISPLAY names a running display, or set SDL_VIDEODRIVER=offscreen "
                "to draw off screen on purpose (ULMAR_QUIT_AFTER_FRAMES=N then closes it after N frames).");
  const std::string projectFile = platform::SlashPath(samplegame::kProjectFile),
                    sceneFile = platform::SlashPath(samplegame::kSampleSceneFile);
  const std::string whereToLook =
      "\nThe game folder is ULMAR_GAME_FOLDER when it is set, else the program's own folder; it must hold " +
      projectFile + " and " + sceneFile + ". The engine's samples/ folder is one: ./run starts the engine on it.";
  if (!FileStreamExists(samplegame::kProjectFile))
    return Fail("Cannot read the project file " + projectFile + " (game folder " + options.gameFolder + ")" +
                whereToLook);
  if (!FileStreamExists(samplegame::kSampleSceneFile))
    return Fail("Cannot read the scene file " + sceneFile + " (game folder " + options.gameFolder + ")" + whereToLook);
  samplegame::SampleLanRequest lanRequest;
  if (!options.lan.empty() && !samplegame::ParseSampleLan(options.lan, lanRequest, error)) return Fail(error);
  // The start map names a file the program opens: only names inside the
  // game folder.
  if (!options.startMap.empty() && !IsRelativeInsideName(options.startMap))
    return Fail("ULMAR_START_MAP \"" + options.startMap + "\" is no file name inside the game folder");
  return kExitOk;
}

// The program's script profiler, and the sample's "Timing" state showing
// its report: the timing of the frames since the last report (or the
// start); a new cycle starts. The report runs between two frames, so that
// no frame's section is open across the cycle's end.
void InstallProgramTools() {
  InstallScriptProfiler();
  samplegame::SetFrameTimingReport([] {
    TProfilerManager& profiler = ProfilerManager();
    profiler.Stop();
    profiler.ShowReport();
    profiler.Start();
  });
}

}  // namespace

int RunProject(const StartupOptions& options) {
  TStartUp startUp;
  startUp.StartExeName = options.programFile.empty() ? platform::OwnProgramFile() : options.programFile;
  samplegame::RegisterEngineClasses();
  InstallProgramTools();
  if (int code = CheckWhatTheWindowNeeds(options); code != kExitOk) return code;
  return RunMainWindow(options, startUp);
}

// ---------------------------------------------------------------------------
// Start-up

std::string StartUpLockFile() {
  std::string folder = platform::RuntimeFolder();
  if (folder.empty()) {
    folder = GetSaveDirectory();
    EnsureDirectoryPath(folder);
  }
  return folder + "UlmarStartUp.lock";
}

int RunEngine(const StartupOptions& options) {
  // The modules' classes: the model files the libraries name, and the
  // classes the render tree makes by name.
  samplegame::RegisterEngineClasses();
  InstallProgramTools();
  DisableDataExecutionPrevention();
  if (!CheckDisableNXShowUI("")) WriteDisableNXShowUI("");

  // The game folder stands for the program's folder from here on; the
  // save folder, where the lock may lie, follows its ini file. Nothing
  // is entered, mounted or logged before the lock is taken.
  platform::SetProgramFolder(options.gameFolder);
  TStartUp startUp;
  {
    const std::string lockFile = StartUpLockFile();
    platform::TInstanceLock::TResult result;
    std::string error;
    startUp.StartUpLock = platform::TInstanceLock::TryAcquire(lockFile, result, &error);
    if (result == platform::TInstanceLock::TResult::HeldElsewhere) {
      std::fprintf(stderr, "Can not be run twice: another copy of the engine runs (it holds %s)\n", lockFile.c_str());
      platform::MessageService().ShowMessage(
          {"Warning", "Can not be run twice", platform::TMsgDlgType::mtWarning, {platform::TModalResult::mrOk}});
      return kExitRunning;
    }
    if (result == platform::TInstanceLock::TResult::Failed)
      std::fprintf(stderr, "The start-up lock could not be taken (%s): a second copy would not be stopped\n",
                   error.c_str());
  }
  // The save folder's name is read again once the archives are mounted.
  ResetSaveDirectoryCache();

  if (::chdir(options.gameFolder.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    return Fail("Cannot enter the game folder " + options.gameFolder + ": " + reason +
                "\nSet ULMAR_GAME_FOLDER to a game folder, such as the engine's samples/ folder.");
  }
  // The archives directly in the game folder, in name order ignoring case:
  // the last one wins a name that several hold.
  auto archives = std::make_unique<TKRTApplicationFileIO>();
  archives->MountPakFolder(options.gameFolder, false);
  if (int code = CheckWhatTheWindowNeeds(options); code != kExitOk) return code;
  startUp.StartExeName = options.programFile.empty() ? platform::OwnProgramFile() : options.programFile;
  return RunMainWindow(options, startUp, std::move(archives));
}

}  // namespace engine::app
