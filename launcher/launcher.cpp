#include "launcher/launcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/process.h"

namespace engine::launcher {

namespace {

using Clock = std::chrono::steady_clock;
using platform::TWatchedProcess;
using TNotice = TWatchedProcess::TNotice;

// The started program's notices as the launcher follows them.
class TNotices {
 public:
  explicit TNotices(TWatchedProcess& child) : child_(child) {}

  bool Shown() const { return shown_; }
  bool Closed() const { return closed_; }
  bool ChannelEnded() const { return ended_; }

  // Waits for the first notice, however long it takes: false when the
  // channel ended before any.
  bool WaitForFirst() {
    std::string line;
    if (child_.ReadNotice(line, -1) != TNotice::Line) {
      ended_ = true;
      return false;
    }
    Take(line);
    return true;
  }

  // Takes the notices already sent, without waiting: once the program has
  // ended, what it said before its end still counts.
  void TakeSent() {
    std::string line;
    TNotice notice;
    while ((notice = child_.ReadNotice(line, 0)) == TNotice::Line) Take(line);
    if (notice == TNotice::End) ended_ = true;
  }

  // Takes notices for up to ms milliseconds, returning early once done()
  // holds. Once the channel has ended the rest of the time passes in short
  // sleeps that end when the program does.
  template <class Done>
  void WaitUpTo(int ms, Done done) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    std::string line;
    while (!done()) {
      const int left = platform::MillisecondsLeft(deadline);
      if (left == 0) return;
      if (ended_) {
        if (child_.Ended()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 20)));
        continue;
      }
      const TNotice notice = child_.ReadNotice(line, left);
      if (notice == TNotice::Timeout) return;
      if (notice == TNotice::End) ended_ = true;
      if (notice == TNotice::Line) Take(line);
    }
  }

 private:
  void Take(const std::string& line) {
    if (line == "shown") shown_ = true;
    if (line == "closed") closed_ = true;
  }

  TWatchedProcess& child_;
  bool shown_ = false, closed_ = false, ended_ = false;
};

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string LauncherFolder(const std::string& ownPath) {
  const size_t slash = ownPath.rfind('/');
  return slash == std::string::npos ? std::string() : ownPath.substr(0, slash);
}

std::string LauncherProgram(const std::string& folder) {
  return FileExists(folder + "/log/editor.txt") ? folder + "/editor" : folder + "/ulmar_kqt";
}

int RunLauncher(const std::string& ownPath, const TLauncherTimings& timings, TLaunchReport* report) {
  TLaunchReport local;
  TLaunchReport& r = report ? *report : local;
  r = {};
  if (ownPath.empty() || ownPath.size() > kMaxOwnPath) {
    std::fprintf(stderr, "ulmar: %s\n",
                 ownPath.empty() ? "the launcher's own path is unknown: nothing started"
                                 : "the launcher's own path is too long: nothing started");
    return 1;
  }
  r.program = LauncherProgram(LauncherFolder(ownPath));
  TWatchedProcess child;
  std::string error;
  if (!child.Start(r.program, true, &error)) {
    std::fprintf(stderr, "ulmar: %s could not be started: %s\n", r.program.c_str(), error.c_str());
    return 1;
  }
  r.started = true;
  r.pid = child.Pid();

  // The program comes to wait for input: its first notice. One that never
  // gives any is left to itself.
  TNotices notices(child);
  if (!notices.WaitForFirst()) return 0;
  r.idle = true;

  // The window search: a look every searchIntervalMs until the program says
  // its window is shown, it ended, or the attempts are used up.
  for (;;) {
    // A program may show its window, close it and end between two looks:
    // its end is noted first and its notices taken after, so none of them
    // is lost to the end.
    const bool ended = child.Ended();
    if (ended) notices.TakeSent();
    if (notices.Shown() && r.attempts < timings.searchAttempts) {
      r.shown = true;
      // The watch: until the window is gone or the channel ends.
      while (!notices.Closed() && !notices.ChannelEnded())
        notices.WaitUpTo(timings.watchIntervalMs, [&] { return notices.Closed() || notices.ChannelEnded(); });
      r.closed = true;
      break;
    }
    if (r.attempts >= timings.searchAttempts || ended) break;
    ++r.attempts;
    notices.WaitUpTo(timings.searchIntervalMs, [&] { return notices.Shown(); });
  }

  // The end wait: a program still running once its window went is ended.
  if (!child.Wait(timings.endWaitMs)) {
    child.Kill();
    r.killed = true;
  }
  return 0;
}

}  // namespace engine::launcher
