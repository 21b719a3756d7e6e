/*
 * Starts other programs and carries short text lines from a child back to its starter.
 * StartProgram launches and forgets, while TWatchedProcess keeps the process id, a process
 * descriptor and optionally the read end of a pipe. In the child, the pipe's number arrives in an
 * environment variable: OpenNoticeChannel takes it over, after which SendNotice writes lines that
 * the parent's ReadNotice splits up again. Once Wait or Kill has collected the child, its status
 * is kept and the process id is not used again.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/paths.h"

extern char** environ;

namespace engine::platform {

// Splits on blanks and tabs outside double quotes. The quotes themselves are dropped and there is
// no escape for them: a "b c" "" gives three arguments, a, b c and an empty one. An unclosed quote
// takes the rest of the text, blanks included.
std::vector<std::string> SplitParameters(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      // Marks an argument as begun even if nothing follows, which is how "" yields an empty
      // argument.
      inArgument = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inArgument) arguments.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next argument
      // builds on it.
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

namespace {
// Spawn attributes under which a child starts with no signal blocked: the
// engine blocks its stop signals in every thread, and a child would inherit
// that mask.
class TChildAttributes {
 public:
  TChildAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // The mask set above takes effect only with this flag; without it the child would keep the
    // inherited one.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK);
  }
  ~TChildAttributes() { posix_spawnattr_destroy(&attributes_); }
  TChildAttributes(const TChildAttributes&) = delete;
  TChildAttributes& operator=(const TChildAttributes&) = delete;
  const posix_spawnattr_t* Get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};
}  // namespace

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* error) {
  // A zero byte inside the name would cut it short at c_str(), and a different program would be
  // started.
  if (program.empty() || program.find('\0') != std::string::npos) {
    if (error) *error = "no program named";
    return false;
  }
  std::vector<std::string> strings;
  strings.reserve(arguments.size() + 1);
  strings.push_back(program);
  for (const std::string& a : arguments) strings.push_back(a);
  // The pointers refer into strings, so they are gathered only after the last push_back and
  // strings must not change until the spawn is done.
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  TChildAttributes attributes;
  pid_t pid = 0;
  // posix_spawnp searches PATH when the name has no slash. It returns the error number itself,
  // which is why strerror gets result and not errno.
  const int result = posix_spawnp(&pid, program.c_str(), nullptr, attributes.Get(), argv.data(), environ);
  if (result != 0) {
    if (error) *error = std::strerror(result);
    return false;
  }
  return true;
}

namespace {
// The real path of path, links followed; '' when it does not exist.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}
}  // namespace

// Gives the real path of an executable regular file below folder, or an empty string with the
// reason in error. Both paths have links and ".." resolved before they are compared, so a link
// inside folder that points elsewhere is refused.
std::string ProgramFileInside(const std::string& folder, const std::string& name, std::string* error) {
  const auto refuse = [&](const std::string& reason) {
    if (error) *error = reason;
    return std::string();
  };
  if (name.empty() || name.find('\0') != std::string::npos) return refuse("no program named");
  std::string path = SlashPath(name);
  // Relative names are taken from folder and matched ignoring case; absolute ones must be spelled
  // exactly.
  if (path[0] != '/') path = ResolvePath(SlashPath(folder + "/" + path));
  const std::string real = RealPath(path), base = RealPath(folder);
  if (base.empty()) return refuse("the folder " + folder + " does not exist");
  if (real.empty()) return refuse(name + " does not exist");
  // The closing slash makes the comparison stop at a component: with the folder /opt/tools,
  // /opt/tools2/run does not match. The root already ends in one.
  const std::string prefix = base == "/" ? base : base + "/";
  if (real.size() <= prefix.size() || real.compare(0, prefix.size(), prefix) != 0)
    return refuse(name + " is not inside " + folder);
  struct stat st;
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse(name + " is not a file");
  if (::access(real.c_str(), X_OK) != 0) return refuse(name + " is not a program");
  return real;
}

std::string OwnProgramFile() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink cuts a long path silently, so a completely filled buffer is treated as a failure.
  if (n <= 0 || size_t(n) >= sizeof buffer) return {};
  return std::string(buffer, size_t(n));
}

// ---------------------------------------------------------------------------
// Watched children

namespace {

using Clock = std::chrono::steady_clock;

// The descriptor the notice pipe's write end has in the child.
constexpr int kChildNoticeFd = 3;
// Notice text without a line end past this many bytes is dropped: a child
// cannot make its starter hold more.
constexpr size_t kMaxNoticeBytes = 1024;

}  // namespace

int MillisecondsLeft(Clock::time_point deadline) {
  // Rounds up, so 0.4 ms left gives 1. Rounding down would give 0 and make callers poll in a busy
  // loop until the deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : int(left);
}

namespace {

// Sets fd to -1, so closing the same variable twice does nothing the second time.
void CloseDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// Closes the descriptors only; the child is neither signalled nor collected here.
TWatchedProcess::~TWatchedProcess() {
  CloseDescriptor(pidFd_);
  CloseDescriptor(noticeFd_);
}

// Starts program without arguments, at most once per object after a success. A failed start leaves
// pid_ at 0, so the call may be repeated.
bool TWatchedProcess::Start(const std::string& program, bool noticeChannel, std::string* error) {
  const auto fail = [&](const std::string& reason) {
    if (error) *error = reason;
    return false;
  };
  if (pid_ != 0) return fail("a program was started already");
  if (program.empty() || program.find('\0') != std::string::npos) return fail("no program named");
  int pipeFds[2] = {-1, -1};
  if (noticeChannel) {
    // Close-on-exec on both ends keeps them out of other programs started meanwhile; the child
    // gets its copy through the dup2 action below.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return fail(std::strerror(errno));
    // Duplicating a descriptor onto itself would keep its close-on-exec
    // flag: a write end that is the child's number already moves first.
    if (pipeFds[1] == kChildNoticeFd) {
      const int moved = ::fcntl(pipeFds[1], F_DUPFD_CLOEXEC, kChildNoticeFd + 1);
      ::close(pipeFds[1]);
      pipeFds[1] = moved;
      if (moved < 0) {
        ::close(pipeFds[0]);
        return fail(std::strerror(errno));
      }
    }
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The copy made by dup2 has no close-on-exec flag, so descriptor 3 stays open in the new
  // program.
  if (noticeChannel) posix_spawn_file_actions_adddup2(&files, pipeFds[1], kChildNoticeFd);
  // File actions run in the order added, so the copy is in place before everything above it is
  // closed. The child begins with descriptors 0 to 2, plus 3 when it has a channel.
  posix_spawn_file_actions_addclosefrom_np(&files, noticeChannel ? kChildNoticeFd + 1 : kChildNoticeFd);
  TChildAttributes attributes;

  const std::string prefix = std::string(kNoticeVariable) + "=";
  std::vector<std::string> environment;
  // An inherited notice variable is left out: it would name a descriptor that belongs to this
  // process's own channel, not to the child's.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) environment.emplace_back(*e);
  if (noticeChannel) environment.push_back(prefix + std::to_string(kChildNoticeFd));
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};

  pid_t pid = 0;
  const int result = ::posix_spawn(&pid, program.c_str(), &files, attributes.Get(), argv, envp.data());
  posix_spawn_file_actions_destroy(&files);
  // The parent must give up its write end, or the read end would never report the end of the
  // channel after the child is gone.
  CloseDescriptor(pipeFds[1]);
  if (result != 0) {
    CloseDescriptor(pipeFds[0]);
    return fail(std::strerror(result));
  }
  pid_ = pid;
  noticeFd_ = pipeFds[0];
  // Gives -1 when the kernel offers no process descriptor; Wait then falls back to looking
  // repeatedly.
  pidFd_ = int(::syscall(SYS_pidfd_open, pid, 0));
  return true;
}

// Gives the next line, Timeout, or End once the channel is closed and the buffer is used up. A
// negative timeoutMs waits without limit; 0 only takes what is there. Text already buffered is
// served before the pipe is polled, and an incomplete line stays in pending_ for the next call.
TWatchedProcess::TNotice TWatchedProcess::ReadNotice(std::string& line, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    const size_t end = pending_.find('\n');
    // After the channel has closed, a last piece without a line end still counts as a line; end is
    // then npos, and substr and erase both take the whole buffer.
    if (end != std::string::npos || (noticeFd_ < 0 && !pending_.empty())) {
      line = pending_.substr(0, end);
      pending_.erase(0, end == std::string::npos ? end : end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return TNotice::Line;
    }
    if (noticeFd_ < 0) return TNotice::End;
    pollfd p{noticeFd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs < 0 ? -1 : MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return TNotice::Timeout;
    char buffer[256];
    const ssize_t got = ready < 0 ? -1 : ::read(noticeFd_, buffer, sizeof buffer);
    if (got > 0) {
      pending_.append(buffer, size_t(got));
      // Only the bytes held so far are dropped. Whatever follows, up to the next line end, is
      // still delivered as a line.
      if (pending_.size() > kMaxNoticeBytes && pending_.find('\n') == std::string::npos) pending_.clear();
    } else if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      // End of file or a read error. The loop goes round once more to hand out what is left in
      // pending_ before it answers End.
      CloseDescriptor(noticeFd_);
    }
  }
}

bool TWatchedProcess::Ended() const {
  if (pid_ <= 0 || collected_) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child collectable, so Wait can still fetch its status. With WNOHANG a
  // running child gives success and si_pid 0, which is why info starts zeroed.
  if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid_;
}

// True when the child has ended, with the raw waitpid status in status; false on timeout. A
// process that was never started gives true and leaves status alone. Unlike in ReadNotice, a
// negative timeoutMs means no waiting at all.
bool TWatchedProcess::Wait(int timeoutMs, int* status) {
  if (pid_ <= 0) return true;
  if (!collected_) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (pidFd_ >= 0) {
      // A process descriptor becomes readable when its process ends. The time left is worked out
      // anew after each interrupted poll, so signals do not lengthen the wait.
      pollfd p{pidFd_, POLLIN, 0};
      int ready;
      while ((ready = ::poll(&p, 1, MillisecondsLeft(deadline))) < 0 && errno == EINTR) {
      }
      if (ready == 0) return false;
    } else {
      // Without a process descriptor: look every few milliseconds.
      while (!Ended()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    // From here the kernel may give the process id to another process, so later calls must rely on
    // the stored status.
    collected_ = true;
  }
  if (status) *status = status_;
  return true;
}

void TWatchedProcess::Kill() {
  // A collected child's id may already belong to another process, so no signal is sent to it.
  if (pid_ <= 0 || collected_) return;
  ::kill(pid_, SIGKILL);
  // Blocks until the killed child is gone, so no zombie remains and a later Wait returns at once.
  while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  collected_ = true;
}

// ---------------------------------------------------------------------------
// The notice channel of a watched child

namespace {
std::atomic<int> gNoticeFd{-1};
std::atomic<bool> gReadySent{false};
}  // namespace

// Takes over the channel named by the environment variable, if it names one. The descriptor must
// be above 2, be a pipe and be open for writing; otherwise the call returns and any channel
// already open stays in use.
void OpenNoticeChannel() {
  const char* value = std::getenv(kNoticeVariable);
  if (!value) return;
  // Copied first, because the pointer from getenv need not stay valid after unsetenv. Removing the
  // variable keeps programs started later from seeing it.
  const std::string text = value;
  ::unsetenv(kNoticeVariable);
  int fd = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
  // Standard input, output and error are never the channel.
  if (ec != std::errc() || end != text.data() + text.size() || fd <= STDERR_FILENO) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) return;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Also clears gReadySent, so the new channel can send its own ready notice.
  CloseNoticeChannel();
  gNoticeFd = fd;
}

void SendReadyNotice() {
  // The exchange lets just one caller through per channel, even when several threads report ready
  // together.
  if (gNoticeFd >= 0 && !gReadySent.exchange(true)) SendNotice("ready");
}

void SendNotice(std::string_view line) {
  const int fd = gNoticeFd;
  if (fd < 0) return;
  std::string text(line);
  // The line and its end go out in one write, so short lines from different threads do not mix in
  // the pipe.
  text += '\n';
  // A reader that is gone answers EPIPE and raises SIGPIPE: blocked here,
  // and taken back when this write raised it.
  sigset_t pipeSignal, previous, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  sigpending(&pending);
  // A SIGPIPE that was pending before the write belongs to someone else and must not be swallowed
  // below.
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  ssize_t written;
  while ((written = ::write(fd, text.data(), text.size())) < 0 && errno == EINTR) {
  }
  if (written < 0 && errno == EPIPE && !pendingBefore) {
    // A zero timeout takes the pending signal without waiting. It must be gone before the old mask
    // returns, or it would be delivered then and by default end the process.
    const timespec now{};
    while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void CloseNoticeChannel() {
  // Swapping in -1 first means that of two concurrent callers only one closes the descriptor.
  const int fd = gNoticeFd.exchange(-1);
  if (fd >= 0) ::close(fd);
  gReadySent = false;
}

}  // namespace engine::platform
