// The launcher against a scripted stand-in for the engine (its choice of
// program, each way a started program can behave, what the child inherits)
// and against the engine program itself (its notices, and the two programs
// run together from one game folder).
#include "launcher/launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/child_process.h"
#include "../support/temp_folder.h"
#include "platform/process.h"
#include "tests/support/test_paths.h"

using engine::launcher::LauncherFolder;
using engine::launcher::LauncherProgram;
using engine::launcher::RunLauncher;
using engine::launcher::TLauncherTimings;
using engine::launcher::TLaunchReport;
using engine::platform::TWatchedProcess;
using engine::test::ReadWholeFile;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The launcher's waits scaled down a hundredfold.
constexpr TLauncherTimings kFast{20, 60, 40, 30};

// Sets an environment variable for one scope (the started program inherits it).
struct ScopedVariable {
  std::string name;
  ScopedVariable(std::string n, const std::string& value) : name(std::move(n)) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedVariable() { ::unsetenv(name.c_str()); }
};

// A game folder holding the stand-in child as the engine.
struct ChildFolder {
  TempFolder folder;
  ChildFolder() { fs::create_symlink(LAUNCHER_CHILD, folder / "ulmar_kqt"); }
  std::string Launcher() const { return folder / "ulmar"; }
};

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A game folder of the samples: data linked, ini file and archive copied.
void FillGameFolder(const TempFolder& game) {
  const std::string samples = ENGINE_SOURCE_DIR + "/samples/";
  fs::create_directory_symlink(samples + "data", game / "data");
  fs::copy_file(samples + "ulmar_kqt.ini", game / "ulmar_kqt.ini");
  fs::copy_file(samples + "sample.pak", game / "sample.pak");
}

}  // namespace

TEST(Launcher, ChoosesTheEditorWhenTheMarkerExists) {
  TempFolder game;
  const std::string folder = LauncherFolder(game / "ulmar");
  EXPECT_EQ(folder + "/", game.Path());
  EXPECT_EQ(LauncherProgram(folder), folder + "/ulmar_kqt");
  WriteWholeFile(game / "log/editor.txt", "");  // an empty marker counts
  EXPECT_EQ(LauncherProgram(folder), folder + "/editor");
  WriteWholeFile(game / "log/editor.txt", "anything");
  EXPECT_EQ(LauncherProgram(folder), folder + "/editor");
  // A path without any '/': the folder is empty and the names are rooted.
  EXPECT_EQ(LauncherFolder("ulmar"), "");
  ASSERT_FALSE(fs::exists("/log/editor.txt"));
  EXPECT_EQ(LauncherProgram(""), "/ulmar_kqt");
}

TEST(Launcher, NothingStartsFromAMissingProgramOrAPathThatDoesNotFit) {
  TempFolder empty;
  TLaunchReport report;
  EXPECT_EQ(RunLauncher(empty / "ulmar", kFast, &report), 1);
  EXPECT_FALSE(report.started);
  EXPECT_EQ(report.program, empty / "ulmar_kqt");

  ChildFolder game;
  const std::string longPath = game.folder.Path() + std::string(engine::launcher::kMaxOwnPath, 'x');
  EXPECT_EQ(RunLauncher(longPath, kFast, &report), 1);
  EXPECT_FALSE(report.started);
  EXPECT_EQ(RunLauncher("", kFast, &report), 1);
}

TEST(Launcher, FollowsEachWayAStartedProgramCanGo) {
  struct Case {
    const char* name;
    const char* script;
    TLauncherTimings timings;
    bool idle, shown, killed;
    int attempts;  // -1: not checked
    double minSeconds, maxSeconds;
    bool leftRunning = false;  // still running when the launcher returns
  };
  const Case cases[] = {
      // Ready, shown, closed and ended: the end wait returns as it ends (a
      // real end wait: a program's exit may take longer than kFast's).
      {"whole run", "ready;sleep 30;shown;sleep 30;closed;exit", {20, 60, 40, 3000}, true, true, false, -1, 0, 2},
      // Its window closed, it takes 5 s to end: killed after the real 3 s end wait.
      {"slow end", "ready;shown;closed;sleep 5000", {20, 60, 40, 3000}, true, true, true, -1, 2.9, 4.9},
      // Shown, closed and ended before the launcher's first look: what it
      // said before its end counts (a real end wait again: a loaded machine
      // may take longer than kFast's to reap it).
      {"gone before the first look", "ready;shown;closed", {20, 60, 40, 3000}, true, true, false, -1, 0, 2},
      // No notice and the channel closed: left to itself, no wait (it is
      // still running when the launcher returns).
      {"silent", "closefd;sleep 5000", kFast, false, false, false, 0, 0, 2.5, true},
      // Never shown: every attempt, then the end wait, then killed.
      {"never shown", "ready;hang", kFast, true, false, true, 60, 60 * 0.02, 10},
      // Ends before its window is shown: the end wait returns at once.
      {"ends early", "ready;sleep 30;exit", {20, 60, 40, 3000}, true, false, false, -1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildFolder game;
    ScopedVariable script("LAUNCHER_CHILD", c.script);
    TLaunchReport report;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(RunLauncher(game.Launcher(), c.timings, &report), 0);
    const double seconds = SecondsSince(start);
    EXPECT_TRUE(report.started);
    EXPECT_EQ(report.idle, c.idle);
    EXPECT_EQ(report.shown, c.shown);
    EXPECT_EQ(report.closed, c.shown);
    EXPECT_EQ(report.killed, c.killed);
    if (c.attempts >= 0) {
      EXPECT_EQ(report.attempts, c.attempts);
    }
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    // The launcher collected every program it waited for; one it left is
    // still running, ours to end.
    ASSERT_GT(report.pid, 0);
    int status = 0;
    EXPECT_EQ(::waitpid(report.pid, &status, WNOHANG), c.leftRunning ? 0 : -1);
    if (c.leftRunning) {
      ::kill(report.pid, SIGKILL);
      ::waitpid(report.pid, &status, 0);
    }
  }
}

TEST(Launcher, TheChildGetsItsPathAloneAndOnlyTheNoticePipe) {
  ChildFolder game;
  // A descriptor of the test's own that is not close-on-exec stays behind.
  const int stray = ::open((game.folder / "stray").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(stray, 0);
  ScopedVariable script("LAUNCHER_CHILD", "report;ready;shown;closed");
  ScopedVariable reportFile("LAUNCHER_CHILD_REPORT", game.folder / "report.txt");
  TLaunchReport report;
  EXPECT_EQ(RunLauncher(game.Launcher(), kFast, &report), 0);
  ::close(stray);
  EXPECT_TRUE(report.shown);
  EXPECT_EQ(ReadWholeFile(game.folder / "report.txt"),
            "arguments " + game.folder / "ulmar_kqt" + "\ndescriptors 0 1 2 3\nvariable 3\n");
}

TEST(NoticeChannel, TakesOnlyAWritablePipeAndSurvivesAReaderThatWent) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    ScopedVariable variable(engine::platform::kNoticeVariable, std::to_string(fds[1]));
    engine::platform::OpenNoticeChannel();
    EXPECT_EQ(std::getenv(engine::platform::kNoticeVariable), nullptr);  // not handed on
  }
  EXPECT_EQ(::fcntl(fds[1], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  engine::platform::SendReadyNotice();
  engine::platform::SendReadyNotice();  // once per channel
  engine::platform::SendNotice("shown");
  char buffer[64] = {};
  EXPECT_EQ(std::string(buffer, size_t(::read(fds[0], buffer, sizeof buffer))), "ready\nshown\n");
  // The reader goes: the next notice is lost and raises no SIGPIPE.
  ::close(fds[0]);
  engine::platform::SendNotice("closed");
  engine::platform::CloseNoticeChannel();

  // Not a pipe, the read end, standard output or no number: ignored.
  TempFolder folder;
  const int file = ::open((folder / "f").c_str(), O_CREAT | O_RDWR, 0600);
  int other[2];
  ASSERT_EQ(::pipe(other), 0);
  for (const std::string& value :
       {std::to_string(file), std::to_string(other[0]), std::string("1"), std::string("x")}) {
    SCOPED_TRACE(value);
    ScopedVariable variable(engine::platform::kNoticeVariable, value);
    engine::platform::OpenNoticeChannel();
    engine::platform::SendNotice("shown");
    EXPECT_EQ(::lseek(file, 0, SEEK_END), 0);
  }
  ::close(file);
  ::close(other[0]);
  ::close(other[1]);
}

TEST(EngineNotices, ReadyShownClosedInOrderAndAFileIsNoChannel) {
  TempFolder game;
  FillGameFolder(game);
  {
    ScopedVariable video("SDL_VIDEODRIVER", "offscreen"), software("LIBGL_ALWAYS_SOFTWARE", "1"),
        folder("ULMAR_GAME_FOLDER", game.Path()), frames("ULMAR_QUIT_AFTER_FRAMES", "30"),
        sound("ALSOFT_DRIVERS", "null");
    TWatchedProcess engine;
    std::string error;
    ASSERT_TRUE(engine.Start(ENGINE_PROGRAM, true, &error)) << error;
    std::vector<std::string> lines;
    std::string line;
    while (engine.ReadNotice(line, 120000) == TWatchedProcess::TNotice::Line) lines.push_back(line);
    int status = -1;
    ASSERT_TRUE(engine.Wait(60000, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(lines, (std::vector<std::string>{"ready", "shown", "closed"}));
  }
  // A descriptor that is a plain file is left alone.
  const std::string noticeFile = game / "notices";
  const int file = ::open(noticeFile.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(file, 0);
  engine::test::ChildProcess engine({ENGINE_PROGRAM},
                                    {"SDL_VIDEODRIVER=offscreen", "LIBGL_ALWAYS_SOFTWARE=1", "ALSOFT_DRIVERS=null",
                                     "ULMAR_GAME_FOLDER=" + game.Path(), "ULMAR_QUIT_AFTER_FRAMES=10",
                                     std::string(engine::platform::kNoticeVariable) + "=" + std::to_string(file)});
  const auto result = engine.Wait(120000);
  ::close(file);
  EXPECT_TRUE(result.exited && result.exitCode == 0) << engine.Err();
  EXPECT_EQ(ReadWholeFile(noticeFile), "");
}

TEST(LauncherAndEngine, RunTogetherFromOneGameFolder) {
  TempFolder game;
  FillGameFolder(game);
  // Copies, not links: each program finds its folder from its own file.
  fs::copy_file(LAUNCHER_PROGRAM, game / "ulmar");
  fs::copy_file(ENGINE_PROGRAM, game / "ulmar_kqt");
  engine::test::ChildProcess launcher({game / "ulmar"},
                                      {"SDL_VIDEODRIVER=offscreen", "LIBGL_ALWAYS_SOFTWARE=1", "ALSOFT_DRIVERS=null",
                                       "ULMAR_GAME_FOLDER", "ULMAR_QUIT_AFTER_FRAMES=60"});
  const auto result = launcher.Wait(180000);
  EXPECT_TRUE(result.exited && result.exitCode == 0) << launcher.Err();
  // The engine ran its frames and ended by itself: the frame count is its
  // last word before it closes.
  EXPECT_NE(launcher.Out().find("Frames drawn: "), std::string::npos) << launcher.Out();
  EXPECT_EQ(launcher.Err().find("ulmar:"), std::string::npos) << launcher.Err();
}
