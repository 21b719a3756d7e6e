// Stop signals taken by a watching thread. See signals.h.
#include "platform/signals.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "platform/window_internal.h"

namespace engine::platform {

namespace {

std::atomic<int> gStopSignal{0};  // the first stop signal, 0 while none came

}  // namespace

struct TStopSignalWatch::Impl {
  sigset_t watched;    // the stop signals not ignored at start
  int wakeSignal = 0;  // one of them, sent to the watching thread to end it
  std::atomic<bool> closing{false};
  std::thread thread;  // waits for the watched signals; none while nothing is watched
};

TStopSignalWatch::TStopSignalWatch() : impl_(std::make_unique<Impl>()) {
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
    for (;;) {
      int signal = 0;
      if (::sigwait(&impl->watched, &signal) != 0) continue;
      if (impl->closing.load()) return;
      int none = 0;
      gStopSignal.compare_exchange_strong(none, signal);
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
