// Stop signals taken by a watching thread. See signals.h.
#include "platform/signals.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/window_internal.h"

namespace engine::platform {

namespace {

std::atomic<int> gStopSignal{0};  // the first stop signal, 0 while none came

// A second stop signal within this time of a first ends the program at once.
constexpr auto kForceWindow = std::chrono::seconds(5);

void Say(const std::string& text) {
  const std::string line = text + "\n";
  // Nothing to do when stderr is gone.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

struct TStopSignalWatch::Impl {
  sigset_t watched;    // the stop signals not ignored at start
  int wakeSignal = 0;  // one of them, sent to the watching thread to end it
  std::atomic<bool> closing{false};
  std::function<void()> onStop;  // run at each first stop signal
  std::thread thread;            // waits for the watched signals; none while nothing is watched
};

TStopSignalWatch::TStopSignalWatch(std::function<void()> onStop) : impl_(std::make_unique<Impl>()) {
  impl_->onStop = std::move(onStop);
  // SDL would install handlers of its own for the same signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Impl* impl = impl_.get();
  sigemptyset(&impl->watched);
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
    sigaddset(&impl->watched, signal);
    if (!impl->wakeSignal) impl->wakeSignal = signal;
  }
  if (!impl->wakeSignal) return;
  ::pthread_sigmask(SIG_BLOCK, &impl->watched, nullptr);
  impl->thread = std::thread([impl] {
    using Clock = std::chrono::steady_clock;
    bool asked = false;    // a close was asked for ...
    Clock::time_point at;  // ... at this time
    for (;;) {
      int signal = 0;
      if (::sigwait(&impl->watched, &signal) != 0) continue;
      if (impl->closing.load()) return;
      const Clock::time_point now = Clock::now();
      if (asked && now - at <= kForceWindow) {
        Say("Ended at once by a second stop signal (" + SignalName(signal) + ")");
        ::_exit(128 + signal);
      }
      asked = true;
      at = now;
      int none = 0;
      gStopSignal.compare_exchange_strong(none, signal);
      Say("Stop signal " + SignalName(signal) +
          ": closing after the current frame (another stop signal within 5 seconds ends the program at once)");
      if (impl->onStop) impl->onStop();
      detail::PostQuitRequest();
    }
  });
}

TStopSignalWatch::~TStopSignalWatch() {
  if (!impl_->thread.joinable()) return;
  impl_->closing = true;
  ::pthread_kill(impl_->thread.native_handle(), impl_->wakeSignal);
  impl_->thread.join();
}

int StopSignal() { return gStopSignal.load(); }

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace engine::platform
