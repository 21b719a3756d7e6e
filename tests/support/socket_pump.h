// Pumping the event loop, which services the sockets, until a condition
// holds or a time cap passes: the LAN tests and the tools that talk to a
// server on loopback wait with it.
#pragma once

#include <chrono>
#include <functional>

#include "platform/events.h"
#include "platform/sockets.h"

namespace engine::test {

// Runs the event loop's message processing (which services the sockets)
// until done() holds, at most 2 s and 4000 passes. Gives done().
inline bool Pump(const std::function<bool()>& done, int milliseconds = 2000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (int pass = 0; pass < 4000; ++pass) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) break;
    platform::WaitForSockets(2);
    platform::EventLoop().ProcessMessages();
  }
  return done();
}
// A few passes for what must not happen.
inline void PumpAWhile(int milliseconds = 100) {
  Pump([] { return false; }, milliseconds);
}

}  // namespace engine::test
