// The engine program itself, started as a child process the way a user
// starts it: its command line, what it says when it cannot start, the log
// file its game folder asks for and that a short run leaves free of errors,
// and its exit code 0 when it is stopped
// with SIGTERM (kill) or SIGINT (Ctrl-C) at any moment of its run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../support/child_process.h"
#include "../support/temp_folder.h"
#include "app_fixture.h"
#include "platform/audio.h"
#include "platform/instancelock.h"
#include "tests/support/test_paths.h"

using engine::test::ChildProcess;
using engine::test::GameFolder;
using engine::test::kSamples;
using engine::test::TempFolder;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = ENGINE_PROGRAM;
// A run that ends by itself ends long before; the sanitizers' builds draw
// about a frame a second on a busy machine.
// A stop signal closes the program within 2 s of the frame under way; a
// sanitizer's own work at exit (the leak check walks the whole heap) comes
// on top of the program's and takes seconds of its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kTimeLimitMs = 240000;
constexpr std::chrono::seconds kCloseLimit{20};
#else
constexpr int kTimeLimitMs = 60000;
constexpr std::chrono::seconds kCloseLimit{2};
#endif

// The environment of a headless run on the game folder.
std::vector<std::string> Headless(const std::string& gameFolder) {
  return {"SDL_VIDEODRIVER=offscreen", "LIBGL_ALWAYS_SOFTWARE=1", "ULMAR_GAME_FOLDER=" + gameFolder,
          "ULMAR_QUIT_AFTER_FRAMES"};
}

// The same, starting with the map, save or replay file given.
std::vector<std::string> WithStartMap(const std::string& gameFolder, const std::string& startMap) {
  std::vector<std::string> env = Headless(gameFolder);
  env.push_back("ULMAR_START_MAP=" + startMap);
  return env;
}

// A display number that no X server listens on.
std::string UnusedDisplay() {
  for (int n = 4000;; ++n) {
    struct stat st;
    if (::stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) != 0) return ":" + std::to_string(n);
  }
}

}  // namespace

// A game folder whose project file is the sample's cut to length bytes.
struct CutProjectFolder : engine::test::OwnFileGameFolder {
  explicit CutProjectFolder(size_t length) : OwnFileGameFolder("data/projects/project.main.prj") {
    Write(engine::test::ReadWholeFile(kSamples + "data/projects/project.main.prj").substr(0, length));
  }
};

TEST(EngineProgram, CommandLineAndStartFailuresSayWhatToDo) {
  GameFolder game;
  TempFolder empty, projectOnly;
  engine::test::WriteWholeFile(projectOnly / "data/projects/project.main.prj", "section.begin\nsection.end\n");
  // Emptied, cut inside its leading comment, cut inside its section.
  const CutProjectFolder emptied(0), commentOnly(300), cutShort(450);
  const std::string damaged = "The project file data/projects/project.main.prj is damaged: ";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exitCode;
    std::vector<std::string> out, err;  // texts the two streams must hold
  };
  const std::string noServer = UnusedDisplay();
  const Case cases[] = {
      {"help",
       {"--help"},
       Headless(game.Path()),
       0,
       {"Usage: ulmar_kqt [ShowDetectInfo]", "ULMAR_GAME_FOLDER", "Exit codes", "loads the project's start map",
        "130  a second Ctrl-C", "143  a second kill"},
       {}},
      {"unknown argument", {"--fast"}, Headless(game.Path()), 2, {}, {"Unknown argument \"--fast\"", "--help"}},
      {"two arguments", {"ShowDetectInfo", "ShowDetectInfo"}, Headless(game.Path()), 2, {}, {"Too many arguments"}},
      {"game folder without the project",
       {},
       Headless(empty.Path()),
       1,
       {},
       {"Cannot read the project file data/projects/project.main.prj (game folder " + empty.Path() + ")",
        "ULMAR_GAME_FOLDER"}},
      {"game folder without the scene",
       {},
       Headless(projectOnly.Path()),
       1,
       {},
       {"Cannot read the scene file data/scenes/sample.scene (game folder " + projectOnly.Path() + ")",
        "ULMAR_GAME_FOLDER"}},
      {"missing game folder",
       {},
       Headless(empty / "none"),
       1,
       {},
       {"Cannot enter the game folder " + empty.Path() + "none/", "ULMAR_GAME_FOLDER"}},
      {"empty project file", {}, Headless(emptied.Path()), 1, {}, {damaged + "it is empty"}},
      {"project file without its section", {}, Headless(commentOnly.Path()), 1, {}, {damaged + "it holds no section"}},
      {"project file cut short",
       {},
       Headless(cutShort.Path()),
       1,
       {},
       {damaged + "line 11 does not fit its structure"}},
      // The start map names a file the program opens: only names inside
      // the game folder.
      {"start map above the game folder",
       {},
       WithStartMap(game.Path(), "..\\sample.rep"),
       1,
       {},
       {"ULMAR_START_MAP \"..\\sample.rep\" is no file name inside the game folder"}},
      {"start map by absolute path",
       {},
       WithStartMap(game.Path(), "/etc/passwd"),
       1,
       {},
       {"ULMAR_START_MAP \"/etc/passwd\" is no file name inside the game folder"}},
      {"DISPLAY without a server",
       {},
       {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "DISPLAY=" + noServer, "ULMAR_GAME_FOLDER=" + game.Path()},
       1,
       {},
       {"cannot reach a screen", "no X server answers at DISPLAY=" + noServer, "SDL_VIDEODRIVER=offscreen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess child(argv, c.env);
    ASSERT_TRUE(child.Started());
    const ChildProcess::Result r = child.Wait(kTimeLimitMs);
    EXPECT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? ", still running at the time limit" : "");
    EXPECT_EQ(r.exitCode, c.exitCode) << child.Err();
    for (const std::string& text : c.out) EXPECT_NE(child.Out().find(text), std::string::npos) << child.Out();
    for (const std::string& text : c.err) EXPECT_NE(child.Err().find(text), std::string::npos) << child.Err();
    // A start that fails says only why: nothing claims that a scene runs.
    if (c.exitCode != 0) {
      EXPECT_EQ(child.Out(), "");
    }
  }
}

// The ini file switches the log on, in the "log" folder of the game folder
// under the name it gives: the run's start, its scene and its frames are
// there when it closed by itself.
TEST(EngineProgram, TheLogFileAppearsWhereTheIniFileSays) {
  GameFolder game;
  std::vector<std::string> env = Headless(game.Path());
  env.back() = "ULMAR_QUIT_AFTER_FRAMES=3";
  ChildProcess child({kProgram}, env);
  ASSERT_TRUE(child.Started());
  const ChildProcess::Result r = child.Wait(kTimeLimitMs);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << child.Err();
  EXPECT_NE(child.Out().find("Showing the sample scene data/scenes/sample.scene"), std::string::npos) << child.Out();
  EXPECT_NE(child.Out().find(" frames per second on average"), std::string::npos) << child.Out();

  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(game.folder / "log")) logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].filename().string().rfind("sample_", 0), 0u) << logs[0];
  EXPECT_EQ(logs[0].extension(), ".log");
  const std::string log = engine::test::ReadWholeFile(logs[0]);
  EXPECT_NE(log.find("INFO|  0 |Ulmar engine started in the game folder " + game.Path()), std::string::npos) << log;
  EXPECT_NE(log.find("|Frames drawn: "), std::string::npos) << log;
  // The profile the sample's resource configuration names is made in the
  // save folder the ini file names, under the documents folder the test
  // programs have of their own.
  EXPECT_TRUE(fs::exists(std::string(std::getenv("XDG_DOCUMENTS_DIR")) + "/Ulmar Sample/profiles/player0/profile.cfg"));
}

// A short run of the sample logs no error: not on a new user's first start
// (no settings, no profile: the configuration dialog comes first), not on
// the next one, and not on a machine without a sound device (it runs
// silent, with one line that says so). The probes for files a new user
// rightly lacks and the map's scripts (compiled at the load, after the
// natives they call are bound) stay out of the error styles.
TEST(EngineProgram, ASampleRunLogsNoError) {
  GameFolder game;
  TempFolder documents;
  struct Run {
    const char* name;
    std::vector<std::string> env;  // beside the headless run's
  };
  const Run runs[] = {{"first start", {}}, {"second start", {}}, {"no sound device", {"ALSOFT_DRIVERS=nosuch"}}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    std::vector<std::string> env = Headless(game.Path());
    env.back() = "ULMAR_QUIT_AFTER_FRAMES=20";
    env.push_back("XDG_DOCUMENTS_DIR=" + documents.Path());
    env.insert(env.end(), run.env.begin(), run.env.end());
    if (fs::exists(game.folder / "log")) fs::remove_all(game.folder / "log");
    ChildProcess child({kProgram}, env);
    ASSERT_TRUE(child.Started());
    const ChildProcess::Result r = child.Wait(kTimeLimitMs);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << child.Err();
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(game.folder / "log")) logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = engine::test::ReadWholeFile(logs[0]);
    // The run got as far as its frames, so the whole start is in the log.
    EXPECT_NE(log.find("|Frames drawn: 20"), std::string::npos) << log;
    EXPECT_EQ(log.find("Compile script error"), std::string::npos) << log;
    size_t begin = 0;
    while (begin < log.size()) {
      size_t end = log.find('\n', begin);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(begin, end - begin);
      const std::string style = line.substr(0, line.find('|'));
      EXPECT_TRUE(style != "ERROR" && style != "ERR") << line;
      begin = end + 1;
    }
    if (run.env.empty()) {
      EXPECT_TRUE(fs::exists(documents.Path() + "/Ulmar Sample/hardware.info"));
    } else {
      // Said once, however many emitters the map starts.
      const std::string silent = "|The sound output cannot open its device: the engine runs without sound";
      const size_t first = log.find(silent);
      EXPECT_NE(first, std::string::npos) << log;
      if (first != std::string::npos) {
        EXPECT_EQ(log.find(silent, first + 1), std::string::npos) << log;
      }
    }
  }
}

// ULMAR_START_MAP starts with the sample replay instead of the project's
// start map.
TEST(EngineProgram, TheStartMapCanBeTheSampleReplay) {
  GameFolder game;
  std::vector<std::string> env = WithStartMap(game.Path(), "data\\maps\\sample.rep");
  env[3] = "ULMAR_QUIT_AFTER_FRAMES=3";
  ChildProcess child({kProgram}, env);
  ASSERT_TRUE(child.Started());
  const ChildProcess::Result r = child.Wait(kTimeLimitMs);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << child.Err();
  EXPECT_NE(child.Out().find("Start map data/maps/sample.rep: 32 x 32 cells"), std::string::npos) << child.Out();
}

// SIGTERM and SIGINT only ask the program to close: it closes its window
// and contexts in order and exits with 0 within 2 s of the end of the frame
// under way, whether the signal comes while the window is being made or
// while frames are drawn, every time; it says so on stderr at once.
TEST(EngineProgram, StopSignalsCloseTheProgramWithExitCodeZero) {
  GameFolder game;
  struct Case {
    int signal;
    int afterMs;  // after the program said which scene it shows
  };
  const Case cases[] = {{SIGTERM, 0}, {SIGINT, 0}, {SIGTERM, 400}, {SIGINT, 400}, {SIGTERM, 1200}, {SIGINT, 1200}};
  for (const Case& c : cases) {
    const std::string name = c.signal == SIGTERM ? "SIGTERM" : "SIGINT";
    SCOPED_TRACE(name + " after " + std::to_string(c.afterMs) + " ms");
    ChildProcess child({kProgram}, Headless(game.Path()));
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForOutput("Showing the sample scene", kTimeLimitMs)) << child.Out() << child.Err();
    ::usleep(useconds_t(c.afterMs) * 1000);
    child.Signal(c.signal);
    // The program says "Closing on" once the frame under way has ended.
    ASSERT_TRUE(child.WaitForOutput("Closing on " + name, kTimeLimitMs)) << child.Out() << child.Err();
    const auto frameEnded = std::chrono::steady_clock::now();
    const ChildProcess::Result r = child.Wait(kTimeLimitMs);
    EXPECT_TRUE(r.exited) << "ended by signal " << r.signal << (r.timedOut ? ", still running at the time limit" : "");
    EXPECT_EQ(r.exitCode, 0) << child.Err();
    // Within 2 s of the frame's end the program has closed.
    EXPECT_LT(r.endedAt - frameEnded, kCloseLimit)
        << std::chrono::duration_cast<std::chrono::milliseconds>(r.endedAt - frameEnded).count() << " ms";
    EXPECT_NE(child.Out().find("Closing on " + name + "\nFrames drawn: "), std::string::npos) << child.Out();
    EXPECT_NE(child.Err().find("Stop signal " + name + ": closing after the current frame"), std::string::npos)
        << child.Err();
  }
}

// While one copy holds the start-up lock, the program started again says
// "Can not be run twice" and ends with exit code 3, before it enters its
// game folder or writes its log; once the lock is free it starts.
TEST(EngineProgram, ASecondCopyEndsBeforeItStarts) {
  GameFolder game;
  const std::string lockFile = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/UlmarStartUp.lock";
  engine::platform::TInstanceLock::TResult result;
  auto holder = engine::platform::TInstanceLock::TryAcquire(lockFile, result);
  ASSERT_TRUE(holder);
  std::vector<std::string> env = Headless(game.Path());
  env.back() = "ULMAR_QUIT_AFTER_FRAMES=2";
  {
    ChildProcess second({kProgram}, env);
    ASSERT_TRUE(second.Started());
    const ChildProcess::Result r = second.Wait(kTimeLimitMs);
    EXPECT_TRUE(r.exited && r.exitCode == 3) << r.exitCode << " " << second.Err();
    EXPECT_NE(second.Err().find("Can not be run twice"), std::string::npos) << second.Err();
    EXPECT_EQ(second.Out(), "");
    EXPECT_FALSE(fs::exists(game.folder / "log"));
  }
  holder.reset();
  ChildProcess alone({kProgram}, env);
  ASSERT_TRUE(alone.Started());
  const ChildProcess::Result r = alone.Wait(kTimeLimitMs);
  EXPECT_TRUE(r.exited && r.exitCode == 0) << alone.Err();
  EXPECT_TRUE(fs::exists(game.folder / "log"));
}

// With OpenAL Soft's wave writer as the sound device, 40 frames of the
// sample scene write a stereo file (32-bit float samples) in which the
// standards' flapping is heard. The writer mixes in real time, so the
// frames after the first paint give it seconds of flapping even on a busy
// machine.
TEST(EngineProgram, TheSampleSceneMakesSound) {
  GameFolder game;
  const fs::path wave = game.folder / "sound.wav", conf = game.folder / "alsoft.conf";
  engine::test::WriteWholeFile(conf, "[wave]\nfile = " + wave.string() + "\n");
  std::vector<std::string> env = Headless(game.Path());
  env.back() = "ULMAR_QUIT_AFTER_FRAMES=40";
  env.push_back("ALSOFT_DRIVERS=wave");
  env.push_back("ALSOFT_CONF=" + conf.string());
  ChildProcess child({kProgram}, env);
  ASSERT_TRUE(child.Started());
  const ChildProcess::Result r = child.Wait(kTimeLimitMs);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << child.Err();
  const std::string image = engine::test::ReadWholeFile(wave);
  engine::platform::TAudioPCM pcm;
  ASSERT_TRUE(engine::platform::DecodeAudioImage(image.data(), image.size(),
                                                 engine::platform::TAudioImageKind::aikSndFile, pcm))
      << image.size() << " bytes";
  EXPECT_EQ(pcm.Channels, 2);
  double sum = 0;
  for (int16_t v : pcm.Samples) sum += double(v) * v;
  EXPECT_GT(std::sqrt(sum / double(std::max<size_t>(pcm.Samples.size(), 1))), 30.0) << pcm.Frames() << " frames";
}

// A second stop signal while the first one's close waits for a frame ends
// the program at once with the shell's code for that signal (SIGINT and
// SIGTERM sent together: SIGINT is taken first, being the lower number).
TEST(EngineProgram, ASecondStopSignalEndsTheProgramAtOnce) {
  GameFolder game;
  ChildProcess child({kProgram}, Headless(game.Path()));
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitForOutput("Showing the sample scene", kTimeLimitMs)) << child.Out() << child.Err();
  child.Signal(SIGINT);
  child.Signal(SIGTERM);
  const ChildProcess::Result r = child.Wait(kTimeLimitMs);
  EXPECT_TRUE(r.exited) << "ended by signal " << r.signal << (r.timedOut ? ", still running at the time limit" : "");
  EXPECT_EQ(r.exitCode, 128 + SIGTERM) << child.Err();
  EXPECT_NE(child.Err().find("Stop signal SIGINT: closing after the current frame"), std::string::npos) << child.Err();
  EXPECT_NE(child.Err().find("Ended at once by a second stop signal (SIGTERM)"), std::string::npos) << child.Err();
}

// On a machine without "hardware.info" the configuration dialog comes
// first; a run without a user takes the profile shown and applies, so the
// game follows, and the next start finds the files the dialog wrote.
TEST(EngineProgram, AFreshUserFolderGetsTheConfigurationDialogsFiles) {
  GameFolder game;
  TempFolder documents;
  std::vector<std::string> env = Headless(game.Path());
  env.back() = "ULMAR_QUIT_AFTER_FRAMES=3";
  env.push_back("XDG_DOCUMENTS_DIR=" + documents.Path());
  ChildProcess child({kProgram}, env);
  ASSERT_TRUE(child.Started());
  const ChildProcess::Result r = child.Wait(kTimeLimitMs);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << child.Err();
  EXPECT_NE(child.Out().find("Showing the sample scene data/scenes/sample.scene"), std::string::npos) << child.Out();
  const std::string save = documents.Path() + "/Ulmar Sample/";
  EXPECT_TRUE(fs::exists(save + "hardware.info"));
  EXPECT_TRUE(fs::exists(save + "profiles/player0/profile.cfg"));
  const std::string resource = engine::test::ReadWholeFile(save + "sample.res");
  EXPECT_NE(resource.find("ProfileName = player0"), std::string::npos) << resource;
  EXPECT_NE(resource.find("DisplayMode = dmWindow"), std::string::npos) << resource;
}

// A game folder whose start script is the test's own.
struct OwnStartScriptFolder : engine::test::OwnFileGameFolder {
  OwnStartScriptFolder() : OwnFileGameFolder("data/scripts/start.pas") {}
  void SetStartScript(const std::string& text) { Write(text); }
};

// Options a script saves into a profile come back when the next run
// selects that profile.
TEST(EngineProgram, OptionsAScriptSavesComeBackInTheNextRun) {
  OwnStartScriptFolder game;
  TempFolder documents;
  const std::string runs[] = {
      "UserCreateProfile('tester'); UserSelectProfile('tester');"
      "SetProjectOptionAsFloat('svgMusic', 0.5); SetProjectOptionAsBoolean('ShadowMapEnabled', False);"
      "ProjectSaveOptions;",
      "UserSelectProfile('tester');"
      "Log('Options read back: ' + GetProjectOptionAsString('svgMusic') + ' ' +"
      "    GetProjectOptionAsString('ShadowMapEnabled') + ' ' + UserGetProfileName);",
  };
  for (const std::string& script : runs) {
    game.SetStartScript(script);
    std::vector<std::string> env = Headless(game.Path());
    env.back() = "ULMAR_QUIT_AFTER_FRAMES=2";
    env.push_back("XDG_DOCUMENTS_DIR=" + documents.Path());
    if (fs::exists(game.folder / "log")) fs::remove_all(game.folder / "log");
    ChildProcess child({kProgram}, env);
    ASSERT_TRUE(child.Started());
    const ChildProcess::Result r = child.Wait(kTimeLimitMs);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << child.Err();
  }
  EXPECT_TRUE(fs::exists(documents.Path() + "/Ulmar Sample/profiles/tester/profile.cfg"));
  std::string log;
  for (const auto& entry : fs::directory_iterator(game.folder / "log"))
    log += engine::test::ReadWholeFile(entry.path());
  EXPECT_NE(log.find("Options read back: 0.5 0 tester"), std::string::npos) << log;
}

// The text of every log file a run left in the game folder.
std::string LogsOf(const fs::path& gameFolder) {
  std::string text;
  if (!fs::exists(gameFolder / "log")) return text;
  for (const auto& entry : fs::directory_iterator(gameFolder / "log"))
    text += engine::test::ReadWholeFile(entry.path());
  return text;
}

// A game folder whose global code never ends: the load stops it at the
// script time limit, says so in the log with the file it came from, and
// the game goes on and draws its frames without that code.
TEST(EngineProgram, AGlobalProgramThatNeverEndsIsStoppedAndTheGameGoesOn) {
  OwnStartScriptFolder game;
  TempFolder documents;
  game.SetStartScript("procedure Helper; begin end; Log('Spinning from now on'); while true do ;");
  std::vector<std::string> env = Headless(game.Path());
  env.back() = "ULMAR_QUIT_AFTER_FRAMES=3";
  env.push_back("XDG_DOCUMENTS_DIR=" + documents.Path());
  ChildProcess child({kProgram}, env);
  ASSERT_TRUE(child.Started());
  const ChildProcess::Result r = child.Wait(kTimeLimitMs);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << child.Err();
  EXPECT_NE(child.Out().find("Showing the sample scene"), std::string::npos) << child.Out();
  const std::string log = LogsOf(game.Path());
  EXPECT_NE(log.find("|Spinning from now on"), std::string::npos) << log;
  const size_t stopped = log.find("|Script stopped: ran too long (global program, file data\\scripts\\globals.txt)");
  ASSERT_NE(stopped, std::string::npos) << log;
  EXPECT_EQ(log.compare(log.rfind('\n', stopped) + 1, 6, "ERROR|"), 0) << log;
  EXPECT_NE(log.find("|Frames drawn: 3"), std::string::npos) << log;
}

// A stop signal that comes while a script never ends stops the script
// through the same check as its time limit, and the program closes with
// exit code 0 as after any frame, long before that limit would have ended
// the script (10 s). The test waits for the script's own line in the log
// before it sends the signal.
TEST(EngineProgram, AStopSignalEndsAScriptThatNeverEnds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr std::chrono::seconds kStopLimit{60};
#else
  constexpr std::chrono::seconds kStopLimit{8};
#endif
  OwnStartScriptFolder game;
  TempFolder documents;
  game.SetStartScript("Log('Spinning from now on'); while true do ;");
  std::vector<std::string> env = Headless(game.Path());
  env.push_back("XDG_DOCUMENTS_DIR=" + documents.Path());
  ChildProcess child({kProgram}, env);
  ASSERT_TRUE(child.Started());
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeLimitMs);
  while (LogsOf(game.Path()).find("|Spinning from now on") == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    ::usleep(20000);
  ASSERT_NE(LogsOf(game.Path()).find("|Spinning from now on"), std::string::npos) << child.Err();
  child.Signal(SIGTERM);
  const auto signalled = std::chrono::steady_clock::now();
  const ChildProcess::Result r = child.Wait(kTimeLimitMs);
  EXPECT_TRUE(r.exited) << "ended by signal " << r.signal << (r.timedOut ? ", still running at the time limit" : "");
  EXPECT_EQ(r.exitCode, 0) << child.Err();
  EXPECT_LT(r.endedAt - signalled, kStopLimit)
      << std::chrono::duration_cast<std::chrono::milliseconds>(r.endedAt - signalled).count() << " ms";
  EXPECT_NE(child.Out().find("Closing on SIGTERM"), std::string::npos) << child.Out();
  const std::string log = LogsOf(game.Path());
  EXPECT_NE(log.find("|Script stopped: the program is closing (global program, file data\\scripts\\globals.txt)"),
            std::string::npos)
      << log;
}

// What keeps the game from starting as its data means it to is told to the
// player (a message box; off screen the same text on stderr) and logged as
// an error; the program ends with exit code 1 when nothing is left to play
// with: a start map that ULMAR_START_MAP asked for, a GUI script that
// cannot be read or whose create state does not compile. The project's own
// start map missing or damaged, or a GUI state that is not the create
// state, leave the game going (the sample's main menu offers other ways
// in, and its status line shows the start map's problem). Each run goes
// on to its last frame or ends at its first paint.
TEST(EngineProgram, AStartMapOrGuiScriptThatCannotBeUsedIsToldToThePlayer) {
  const std::string map = engine::test::ReadWholeFile(kSamples + "data/maps/sample.map");
  const std::string gui = engine::test::ReadWholeFile(kSamples + "data/scripts/gui.txt");
  ASSERT_GT(map.size(), 1000u);
  // A syntax error in the first code line of a state: a missing comma in a
  // declaration.
  auto breakState = [&gui](const std::string& state) {
    const size_t name = gui.find("Name = " + state + "\n");
    const size_t code = gui.find("[*] = ;", gui.find("Code : struct.begin", name));
    std::string text = gui;
    if (name != std::string::npos && code != std::string::npos) text.insert(code + 7, "var a b : Integer;");
    return text;
  };
  struct Case {
    const char* name;
    const char* file;                  // the game folder's own file
    std::optional<std::string> bytes;  // none: the file is missing
    std::vector<std::string> env;      // beside the headless run's
    int exitCode;
    std::string told;  // on stderr and in the log
  };
  const std::string startMap = "The start map data/maps/sample.map cannot be loaded: ";
  const Case cases[] = {
      {"start map missing", "data/maps/sample.map", std::nullopt, {}, 0, startMap + "it is missing"},
      {"start map cut short", "data/maps/sample.map", map.substr(0, map.size() / 2), {}, 0, startMap + "it ends"},
      {"start map no map file", "data/maps/sample.map", "not a map", {}, 0, startMap + "it is not a map file"},
      {"asked-for start map missing",
       "data/maps/sample.map",
       map,
       {"ULMAR_START_MAP=data\\maps\\none.map"},
       1,
       "The start map data/maps/none.map cannot be loaded: it is missing"},
      {"create state does not compile",
       "data/scripts/gui.txt",
       breakState("CreateGUI"),
       {},
       1,
       "The GUI script data/scripts/gui.txt, state CreateGUI, does not compile: Syntax error"},
      {"another state does not compile",
       "data/scripts/gui.txt",
       breakState("Shot"),
       {},
       0,
       "The GUI script data/scripts/gui.txt, state Shot, does not compile: Syntax error"},
      {"GUI script cut short",
       "data/scripts/gui.txt",
       gui.substr(0, gui.find("Name = Shot")),
       {},
       1,
       "The GUI script data/scripts/gui.txt cannot be read: line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::test::OwnFileGameFolder game(c.file);
    if (c.bytes) game.Write(*c.bytes);
    TempFolder documents;
    std::vector<std::string> env = Headless(game.Path());
    env.back() = "ULMAR_QUIT_AFTER_FRAMES=3";
    env.push_back("XDG_DOCUMENTS_DIR=" + documents.Path());
    env.insert(env.end(), c.env.begin(), c.env.end());
    ChildProcess child({kProgram}, env);
    ASSERT_TRUE(child.Started());
    const ChildProcess::Result r = child.Wait(kTimeLimitMs);
    EXPECT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? ", still running at the time limit" : "");
    EXPECT_EQ(r.exitCode, c.exitCode) << child.Err();
    EXPECT_NE(child.Err().find(c.told), std::string::npos) << child.Err();
    const std::string log = LogsOf(game.Path());
    EXPECT_NE(log.find("ERROR|"), std::string::npos) << log;
    EXPECT_NE(log.find("|" + c.told), std::string::npos) << log;
    // What the player is told is logged once: a missing file is not told
    // again by the file layer's check of it (the GUI's map preview may ask
    // for it once more).
    size_t missing = 0;
    for (size_t at = log.find("FileStreamExists : "); at != std::string::npos;
         at = log.find("FileStreamExists : ", at + 1))
      ++missing;
    EXPECT_LE(missing, 1u) << log;
    // A game that goes on draws its frames, and the sample's main menu
    // shows what went wrong with the start map on its status line.
    if (c.exitCode == 0) {
      EXPECT_NE(log.find("|Frames drawn: 3"), std::string::npos) << log;
      if (c.told.rfind("The start map", 0) == 0) {
        EXPECT_NE(child.Out().find("GUI main menu: " + c.told), std::string::npos) << child.Out();
      }
    }
  }
}
