// A program started as a child process of a test: its environment changed
// as the test asks, its standard output and error read through pipes, the
// stop signals SIGINT and SIGTERM at their default actions and unblocked
// (whatever the test runner inherited), and its end awaited with a time
// limit. A child still running when the object goes is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace engine::test {

class ChildProcess {
 public:
  struct Result {
    bool exited = false;  // ended by exit; exitCode holds its code
    int exitCode = -1;
    int signal = 0;  // the signal that ended it, 0 when none did
    bool timedOut = false;
    std::chrono::steady_clock::time_point endedAt;  // when Wait saw the end (within 10 ms)
  };

  // argv[0] is a path, or a name looked up in PATH. env entries
  // "NAME=value" set a variable, "NAME" alone removes it.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const std::string& change : env) replaced = replaced || change.substr(0, change.find('=')) == name;
      if (!replaced) environment.push_back(entry);
    }
    for (const std::string& change : env)
      if (change.find('=') != std::string::npos) environment.push_back(change);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
      ::close(out[0]), ::close(out[1]);
      return;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, err[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t stops, none;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &stops);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const bool found = ::posix_spawnp(&pid_, args[0], &files, &attributes, args.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    fds_[0] = out[0];
    fds_[1] = err[0];
    if (!found) pid_ = 0;
  }

  ~ChildProcess() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      int status;
      ::waitpid(pid_, &status, 0);
    }
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& Out() const { return text_[0]; }
  const std::string& Err() const { return text_[1]; }

  // Reads standard output until it holds text; false when the child closed
  // it first or timeoutMs passed.
  bool WaitForOutput(const std::string& text, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Out().find(text) == std::string::npos) {
      if (fds_[0] < 0 || Clock::now() >= end) return false;
      Read(10);
    }
    return true;
  }

  void Signal(int signal) {
    if (pid_ > 0 && !ended_) ::kill(pid_, signal);
  }

  // Waits for the child's end, at most timeoutMs (then kills it), reading
  // both pipes meanwhile and to their end.
  Result Wait(int timeoutMs) {
    Result r;
    if (pid_ <= 0) return r;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (!ended_) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        r.endedAt = Clock::now();
        break;
      }
      if (Clock::now() >= end) {
        r.timedOut = true;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        r.endedAt = Clock::now();
        break;
      }
      Read(10);
    }
    while (fds_[0] >= 0 || fds_[1] >= 0) Read(1000);
    r.exited = WIFEXITED(status);
    r.exitCode = r.exited ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return r;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Reads what the pipes hold, waiting at most timeoutMs for something;
  // a pipe at its end (or silent that long once the child ended) closes.
  void Read(int timeoutMs) {
    pollfd polls[2];
    int count = 0;
    for (int fd : fds_)
      if (fd >= 0) polls[count++] = {fd, POLLIN, 0};
    if (count == 0) return;
    const int ready = ::poll(polls, nfds_t(count), timeoutMs);
    for (int i = 0; i < 2; ++i) {
      if (fds_[i] < 0) continue;
      bool readable = false;
      for (int p = 0; p < count; ++p) readable = readable || (polls[p].fd == fds_[i] && polls[p].revents);
      if (!readable && !(ended_ && ready == 0)) continue;
      char buffer[4096];
      const ssize_t got = readable ? ::read(fds_[i], buffer, sizeof buffer) : 0;
      if (got > 0) {
        text_[i].append(buffer, size_t(got));
      } else {
        ::close(fds_[i]);
        fds_[i] = -1;
      }
    }
  }

  pid_t pid_ = 0;
  bool ended_ = false;
  int fds_[2] = {-1, -1};  // read ends of standard output and error
  std::string text_[2];
};

}  // namespace engine::test
