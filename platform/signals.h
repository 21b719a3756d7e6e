// Stop requests from outside the program: SIGINT (Ctrl-C in a terminal) and
// SIGTERM (kill, a session that ends).
//
// While a TStopSignalWatch lives, neither signal interrupts any thread of
// the program: both are blocked in every thread and taken by one watching
// thread, which records the first one and posts a quit request to the main
// thread's event loop (platform/events.h). The loop hands it to the main
// window as a close request, so the program leaves by its normal way out:
// windows and contexts are closed in order and the exit code is 0. A quit
// request that arrives before the event loop starts waits for it.
//
// A frame can be slow (a software renderer, a map being loaded): the close
// waits for it to end. So the first stop signal also says on stderr that
// the program is closing, and a second one within 5 seconds of it ends the
// program at once, with the shell's code for a process ended by that
// signal (128 + its number: 130 for SIGINT, 143 for SIGTERM). A signal
// that comes later than that asks to close again, as a first one.
//
// Work the main thread is busy with when the signal comes (a script that
// never ends) would hold the close up for good: the watch's onStop runs on
// the watching thread as soon as a first stop signal is recorded, before
// the quit request is posted, for the program to stop such work.
//
// A signal that was ignored when the program started stays ignored (the
// background jobs of a non-interactive shell ignore SIGINT, so that Ctrl-C
// in the shell's terminal leaves them running).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine::platform {

class TStopSignalWatch {
 public:
  // Make it on the main thread before any other thread exists: threads
  // inherit the blocked signals only when they are made afterwards. A
  // process started while it lives inherits them too and must unblock them.
  // onStop (none: nothing) runs on the watching thread at each first stop
  // signal; it must not wait for the main thread.
  explicit TStopSignalWatch(std::function<void()> onStop = {});
  // Ends the watching thread. The signals stay blocked, so one that arrives
  // while the program closes cannot cut the closing short.
  ~TStopSignalWatch();
  TStopSignalWatch(const TStopSignalWatch&) = delete;
  TStopSignalWatch& operator=(const TStopSignalWatch&) = delete;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The first stop signal received while a watch lived, 0 while none came.
int StopSignal();
// "SIGINT", "SIGTERM", else "signal N".
std::string SignalName(int signal);

}  // namespace engine::platform
