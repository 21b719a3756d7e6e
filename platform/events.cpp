// SDL's event queue as the main thread's message queue. See events.h.
#include "platform/events.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/process.h"
#include "platform/signals.h"
#include "platform/sockets.h"
#include "platform/window_internal.h"

namespace engine::platform {

namespace {

constexpr uint32_t kFirstRegisteredMessage = 0xC000;

struct TimerEntry {
  TWindowHandle handle;
  uintptr_t id;
  SDL_TimerID sdlTimer;
};

struct PendingCall {
  std::function<void()> call;
  bool waited = false;  // Synchronize: the caller waits for done
  bool done = false;
  std::exception_ptr error;
};

// Process-wide state of the message system. Handlers and targets are used
// on the main thread; names, timers and calls are shared with other threads
// under the mutex.
struct LoopState {
  std::thread::id mainThread;
  std::atomic<uint32_t> postedType{0};  // SDL event type of posted messages; 0 before start
  std::mutex mutex;
  std::condition_variable callDone;
  std::vector<std::string> names;  // registered messages, lower case, from 0xC000
  std::unordered_map<TWindowHandle, std::shared_ptr<TMessageHandler>> targets;
  TWindowHandle nextHandle = 1;
  std::unordered_map<uint32_t, TimerEntry> timers;  // by the key given to SDL
  uint32_t nextTimerKey = 1;
  std::deque<std::shared_ptr<PendingCall>> calls;
};

LoopState& State() {
  static LoopState* state = new LoopState;  // lives to process end: timer threads may still post
  return *state;
}

std::string LowerAscii(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Puts one message on SDL's queue; handle 0 only wakes the main thread.
bool PushPosted(TWindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  uint32_t type = State().postedType.load();
  if (!type) return false;
  SDL_Event event{};
  event.user.type = type;
  event.user.windowID = handle;
  event.user.code = static_cast<Sint32>(msg);
  event.user.data1 = reinterpret_cast<void*>(wParam);
  event.user.data2 = reinterpret_cast<void*>(lParam);
  return SDL_PushEvent(&event) == 1;
}

void WakeMainThread() { PushPosted(0, WM_NULL, 0, 0); }

void PushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

Uint32 TimerFired(Uint32 interval, void* param) {
  auto key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param));
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  auto it = s.timers.find(key);
  if (it == s.timers.end()) return 0;  // killed meanwhile: SDL drops it
  PushPosted(it->second.handle, WM_TIMER, it->second.id, 0);
  return interval;
}

std::shared_ptr<TMessageHandler> HandlerOf(TWindowHandle handle) {
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  auto it = s.targets.find(handle);
  return it == s.targets.end() ? nullptr : it->second;
}

// Runs handle's handler; an exception goes to the loop's exception handler,
// as a window procedure's would.
intptr_t Deliver(TWindowHandle handle, TMessage& message) {
  std::shared_ptr<TMessageHandler> handler = HandlerOf(handle);
  if (!handler || !*handler) return 0;
  try {
    (*handler)(message);
  } catch (const std::exception& error) {
    EventLoop().HandleException(error);
  }
  return message.Result;
}

void Dispatch(const SDL_Event& event) {
  LoopState& s = State();
  if (event.type == s.postedType.load()) {
    if (event.user.windowID == 0) {
      EventLoop().CheckSynchronize();
      return;
    }
    TMessage message;
    message.Msg = static_cast<uint32_t>(event.user.code);
    message.WParam = reinterpret_cast<uintptr_t>(event.user.data1);
    message.LParam = reinterpret_cast<intptr_t>(event.user.data2);
    message.Time = event.user.timestamp;
    Deliver(event.user.windowID, message);
    return;
  }
  if (event.type == SDL_QUIT) {
    if (!detail::CloseMainWindow()) EventLoop().Terminate();
    return;
  }
  try {
    detail::DispatchWindowEvent(event);
  } catch (const std::exception& error) {
    EventLoop().HandleException(error);
  }
}

}  // namespace

namespace detail {

// The stop signal is recorded before this runs, and the loop's start reads
// it after the event system is marked as running: one of the two posts.
void PostQuitRequest() {
  if (State().postedType.load()) PushQuit();
}

}  // namespace detail

uint32_t RegisterWindowMessage(std::string_view name) {
  LoopState& s = State();
  std::string key = LowerAscii(name);
  std::lock_guard lock(s.mutex);
  auto it = std::find(s.names.begin(), s.names.end(), key);
  if (it != s.names.end()) return kFirstRegisteredMessage + static_cast<uint32_t>(it - s.names.begin());
  s.names.push_back(key);
  return kFirstRegisteredMessage + static_cast<uint32_t>(s.names.size() - 1);
}

TWindowHandle AllocateHWnd(TMessageHandler handler) {
  EventLoop();  // the queue must run before messages can be posted
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  TWindowHandle handle = s.nextHandle++;
  s.targets.emplace(handle, std::make_shared<TMessageHandler>(std::move(handler)));
  return handle;
}

void DeallocateHWnd(TWindowHandle handle) {
  LoopState& s = State();
  std::vector<SDL_TimerID> stopped;
  {
    std::lock_guard lock(s.mutex);
    s.targets.erase(handle);
    for (auto it = s.timers.begin(); it != s.timers.end();) {
      if (it->second.handle == handle) {
        stopped.push_back(it->second.sdlTimer);
        it = s.timers.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (SDL_TimerID timer : stopped) SDL_RemoveTimer(timer);
}

bool IsWindow(TWindowHandle handle) { return HandlerOf(handle) != nullptr; }

bool PostMessage(TWindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return handle != 0 && PushPosted(handle, msg, wParam, lParam);
}

intptr_t SendMessage(TWindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  TMessage message;
  message.Msg = msg;
  message.WParam = wParam;
  message.LParam = lParam;
  message.Time = GetTickCount();
  return Deliver(handle, message);
}

bool SetTimer(TWindowHandle handle, uintptr_t id, uint32_t elapseMs) {
  if (!IsWindow(handle)) return false;
  KillTimer(handle, id);
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  uint32_t key = s.nextTimerKey++;
  // The entry exists before SDL can fire the timer; TimerFired takes the
  // same lock.
  TimerEntry& entry = s.timers[key] = TimerEntry{handle, id, 0};
  entry.sdlTimer =
      SDL_AddTimer(std::max<uint32_t>(elapseMs, 1), TimerFired, reinterpret_cast<void*>(static_cast<uintptr_t>(key)));
  if (!entry.sdlTimer) {
    s.timers.erase(key);
    return false;
  }
  return true;
}

bool KillTimer(TWindowHandle handle, uintptr_t id) {
  LoopState& s = State();
  SDL_TimerID timer = 0;
  {
    std::lock_guard lock(s.mutex);
    for (auto it = s.timers.begin(); it != s.timers.end(); ++it) {
      if (it->second.handle == handle && it->second.id == id) {
        timer = it->second.sdlTimer;
        s.timers.erase(it);
        break;
      }
    }
  }
  if (timer) SDL_RemoveTimer(timer);
  return timer != 0;
}

uint32_t GetTickCount() { return SDL_GetTicks(); }

bool IsMainThread() {
  EventLoop();
  return std::this_thread::get_id() == State().mainThread;
}

TEventLoop& EventLoop() {
  static TEventLoop* loop = new TEventLoop;  // process lifetime, like the queue it wraps
  return *loop;
}

TEventLoop::TEventLoop() {
  LoopState& s = State();
  s.mainThread = std::this_thread::get_id();
  // Closing the last window is a close request that the window's close
  // query may refuse, not an immediate quit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "SDL event system: %s\n", SDL_GetError());
    return;
  }
  Uint32 type = SDL_RegisterEvents(1);
  if (type != static_cast<Uint32>(-1)) s.postedType = type;
  // A stop signal that came before the event system ran.
  if (StopSignal() != 0) PushQuit();
}

void TEventLoop::ProcessMessages() {
  CheckSynchronize();
  // Socket events: connects, reads, disconnects and errors due now.
  ServiceSockets(0);
  // Only what waits now: a handler that posts again is served next time.
  SDL_PumpEvents();
  int waiting = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  for (int i = 0; i < waiting; ++i) {
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) break;
    Dispatch(event);
  }
  CheckSynchronize();
  detail::PaintWindows(false);
}

bool TEventLoop::HandleMessage() {
  SDL_Event event;
  // SDL_PollEvent answers 0 once at the end of each of its poll cycles even
  // when messages wait; look again before counting the loop as idle.
  if (SDL_PollEvent(&event) || SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    Dispatch(event);
    return true;
  }
  if (detail::PaintWindows(true)) return true;
  CheckSynchronize();
  if (ServiceSockets(0)) return true;
  // Nothing waits: a watching launcher may now look for the window.
  SendReadyNotice();
  bool done = true;
  if (OnIdle) {
    try {
      OnIdle(done);
    } catch (const std::exception& error) {
      HandleException(error);
    }
  }
  // Sockets do not wake SDL's queue: while any is open, look at them again
  // every few milliseconds.
  if (done && !terminated_) {
    if (SocketsOpen())
      SDL_WaitEventTimeout(nullptr, 5);
    else
      SDL_WaitEvent(nullptr);
  }
  return false;
}

void TEventLoop::Run() {
  while (!terminated_) HandleMessage();
}

void TEventLoop::Terminate() {
  terminated_ = true;
  WakeMainThread();
}

void TEventLoop::HandleException(const std::exception& error) {
  if (OnException) {
    OnException(error);
    return;
  }
  std::fprintf(stderr, "%s\n", error.what());
}

void TEventLoop::Synchronize(std::function<void()> call) {
  if (IsMainThread()) {
    call();
    return;
  }
  LoopState& s = State();
  auto pending = std::make_shared<PendingCall>();
  pending->call = std::move(call);
  pending->waited = true;
  std::unique_lock lock(s.mutex);
  s.calls.push_back(pending);
  lock.unlock();
  WakeMainThread();
  lock.lock();
  s.callDone.wait(lock, [&] { return pending->done; });
  if (pending->error) std::rethrow_exception(pending->error);
}

void TEventLoop::Queue(std::function<void()> call) {
  LoopState& s = State();
  auto pending = std::make_shared<PendingCall>();
  pending->call = std::move(call);
  {
    std::lock_guard lock(s.mutex);
    s.calls.push_back(std::move(pending));
  }
  WakeMainThread();
}

bool TEventLoop::CheckSynchronize() {
  LoopState& s = State();
  bool any = false;
  // Calls queued by the calls themselves run in the same pass.
  for (;;) {
    std::shared_ptr<PendingCall> pending;
    {
      std::lock_guard lock(s.mutex);
      if (s.calls.empty()) return any;
      pending = std::move(s.calls.front());
      s.calls.pop_front();
    }
    any = true;
    try {
      pending->call();
    } catch (const std::exception& error) {
      if (pending->waited)
        pending->error = std::current_exception();
      else
        HandleException(error);
    } catch (...) {
      if (pending->waited) pending->error = std::current_exception();
    }
    if (pending->waited) {
      std::lock_guard lock(s.mutex);
      pending->done = true;
      s.callDone.notify_all();
    }
  }
}

}  // namespace engine::platform
