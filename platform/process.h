// Starting other programs: no shell in between, so nothing in a program
// name or its arguments is expanded, split or run as a command.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace engine::platform {

// A parameter text split into arguments: blanks (spaces, tabs) separate
// them, double quotes group blanks into one argument and are dropped; ""
// gives an empty argument. Nothing else is special.
std::vector<std::string> SplitParameters(std::string_view text);

// Starts program with the arguments (argv[0] is program) and the same
// environment, without waiting for it. A program name without '/' is
// looked up on the search path. The child starts with no signal blocked
// (the engine blocks its stop signals in every thread). False, with the
// reason in error, when it could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* error);

// The program file that name gives inside folder, for programs that data or
// scripts name: name is taken relative to folder (its case found as
// ResolvePath finds it) unless it is absolute; with every link followed it
// must be an executable regular file strictly inside folder. Gives that real
// path, or '' with the reason in error.
std::string ProgramFileInside(const std::string& folder, const std::string& name, std::string* error);

// The running program's own file ('' when the system does not say).
std::string OwnProgramFile();

// Milliseconds left until deadline, rounded up, for poll and waits: 0 once
// it passed, never more than an int holds.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline);

// ---------------------------------------------------------------------------
// Watched children and their notices

// The variable through which a watched child learns its notice channel: the
// number of the write end of a pipe whose read end its starter holds.
inline constexpr const char* kNoticeVariable = "ULMAR_LAUNCHER_FD";

// A program started to be watched: the program path is its only argument (no
// search path, no shell), the environment and current folder are the
// starter's. With a notice channel the child gets kNoticeVariable and the
// pipe's write end as the only descriptor beyond 0 to 2; every other one is
// closed in the child. The object neither waits for nor kills the child when
// it goes; it closes its own descriptors.
class TWatchedProcess {
 public:
  enum class TNotice { Line, Timeout, End };

  TWatchedProcess() = default;
  ~TWatchedProcess();
  TWatchedProcess(const TWatchedProcess&) = delete;
  TWatchedProcess& operator=(const TWatchedProcess&) = delete;

  // False, with the reason in error, when the program could not be started.
  bool Start(const std::string& program, bool noticeChannel, std::string* error);
  int Pid() const { return pid_; }

  // The next notice line (without its line end), waiting up to timeoutMs
  // (-1: as long as it takes). Timeout: no whole line came in time; End: the
  // channel's writers are gone (or there is no channel) and no line is left.
  TNotice ReadNotice(std::string& line, int timeoutMs);
  // Whether the child has ended; it stays to be collected by Wait.
  bool Ended() const;
  // Waits up to timeoutMs for the child's end and collects it: true when it
  // ended (its wait status in status).
  bool Wait(int timeoutMs, int* status = nullptr);
  // Kills the child at once and collects it.
  void Kill();

 private:
  int pid_ = 0;
  int pidFd_ = -1;     // -1 where the kernel gives none: Wait polls
  int noticeFd_ = -1;  // read end of the notice pipe
  bool collected_ = false;
  int status_ = 0;
  std::string pending_;  // notice bytes read past the last whole line
};

// The child's side of the notice channel. OpenNoticeChannel takes the
// descriptor kNoticeVariable names when it is a pipe (anything else is
// ignored), makes it close-on-exec and removes the variable, so that programs
// started from here do not inherit it; a second call does nothing unless
// the variable was set again. SendNotice writes line and a line end when a
// channel is open; write errors are ignored and a reader that is gone raises
// no SIGPIPE.
void OpenNoticeChannel();
void SendNotice(std::string_view line);
// "ready", once per channel: the program has come to wait for input (the
// event loop's first idle step calls it; a program that drew its window has
// come that far as well, so it may call it before "shown").
void SendReadyNotice();
// Closes the channel (tests).
void CloseNoticeChannel();

}  // namespace engine::platform
