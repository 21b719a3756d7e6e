// The main thread's message loop.
//
// Windows-style message targets on top of SDL's event queue:
//   - message targets ("windows") are numbered handles with a handler; a
//     hidden utility target is made with AllocateHWnd, and every
//     TPlatformWindow (platform/window.h) has one as well;
//   - PostMessage puts a message on SDL's event queue (one SDL user event
//     type, SDL_PushEvent), from any thread; it is handled on the main
//     thread by the next ProcessMessages / HandleMessage;
//   - RegisterWindowMessage gives process-wide message numbers by name;
//   - SetTimer / KillTimer post WM_TIMER through SDL_AddTimer;
//   - Synchronize / Queue hand calls from worker threads to the main thread,
//     which runs them each time it processes its messages;
//   - socket events (platform/sockets.h) are delivered by every
//     ProcessMessages and by HandleMessage's idle step;
//   - SDL input and window events go to the window they belong to; paints
//     of invalidated windows come after the queued messages;
//   - a quit request (the window system's, or a stop signal's: see
//     platform/signals.h) closes the main window, or ends the loop when
//     there is none.
// The main thread is the thread that first calls EventLoop().
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>

namespace engine::platform {

using TWindowHandle = uint32_t;  // 0 is no window

struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  uint32_t Time = 0;  // GetTickCount() when the message was posted
  intptr_t Result = 0;
};
using TMessageHandler = std::function<void(TMessage&)>;

// Message numbers with fixed meanings (the Windows values).
enum : uint32_t {
  WM_NULL = 0x0000,
  WM_SIZE = 0x0005,  // WParam 0, LParam width | height << 16
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_TIMER = 0x0113,  // WParam the timer's identifier
  WM_USER = 0x0400,
};

// The number of the message called name, the same for every caller of the
// same name (ignoring ASCII case); numbered from 0xC000 up. Thread-safe.
uint32_t RegisterWindowMessage(std::string_view name);

// A hidden message target whose messages go to handler (on the main
// thread). DeallocateHWnd stops its timers and drops its later messages.
TWindowHandle AllocateHWnd(TMessageHandler handler);
void DeallocateHWnd(TWindowHandle handle);
bool IsWindow(TWindowHandle handle);

// Queues a message for handle; false when the queue is full, SDL's event
// system is not running or handle is 0. Thread-safe.
bool PostMessage(TWindowHandle handle, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
// Calls handle's handler at once (main thread only); the message's Result,
// 0 for a handle that does not exist.
intptr_t SendMessage(TWindowHandle handle, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);

// Posts WM_TIMER (WParam = id) to handle every elapseMs milliseconds until
// KillTimer; setting an existing (handle, id) pair again restarts it.
bool SetTimer(TWindowHandle handle, uintptr_t id, uint32_t elapseMs);
bool KillTimer(TWindowHandle handle, uintptr_t id);

// Milliseconds since the event system started; the clock of TMessage::Time.
uint32_t GetTickCount();

bool IsMainThread();

class TEventLoop {
 public:
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;

  // Handles every message that is waiting now (posted messages, input and
  // window events, calls of worker threads), then paints invalidated
  // windows. Messages posted meanwhile wait for the next call.
  void ProcessMessages();
  // Handles one message, or one paint when none waits. When there is
  // neither, runs the idle step: the worker threads' calls, then OnIdle;
  // unless OnIdle clears done, waits until something arrives. True when a
  // message or paint was handled.
  bool HandleMessage();
  // HandleMessage until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Clears Terminated (tests and restarts run the loop again).
  void ResetTerminated() { terminated_ = false; }

  // Shows an exception that escaped a handler: OnException when set, else
  // the standard error text on stderr.
  void HandleException(const std::exception& error);

  // Runs call on the main thread at its next message processing and waits
  // for it; an exception of call is thrown again here. On the main thread
  // call runs at once.
  void Synchronize(std::function<void()> call);
  // Runs call on the main thread at its next message processing, without
  // waiting; its exceptions go to HandleException.
  void Queue(std::function<void()> call);
  // Runs the queued calls now (main thread); true when there were any.
  bool CheckSynchronize();

  // The idle step; set done to false to be called again at once.
  std::function<void(bool& done)> OnIdle;
  std::function<void(const std::exception&)> OnException;

 private:
  friend TEventLoop& EventLoop();
  TEventLoop();
  bool terminated_ = false;
};

// The process-wide loop; the first call (on the main thread) starts SDL's
// event and timer systems.
TEventLoop& EventLoop();

}  // namespace engine::platform
