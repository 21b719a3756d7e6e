// TSendDataThread: game packages leave the main thread through a queue.
// The main thread appends send orders; the thread sends them over their
// connections in queue order, so that a slow connection does not stall a
// frame. Its priority rises with the length of the queue.
//
// An order names its connection by id (platform::SendToConnection): the
// main thread may close a connection while its orders wait, and such
// orders are dropped. The thread never touches the package: it sends a
// header of its own with the order's sender and target, then the body.
// The order shares the package, which stays alive until its last order is
// done; the main thread must not write to a package it has queued.
//
// An idle thread waits on a condition variable.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "net/package/package.h"

namespace engine {

// One send order.
struct TSendData {
  int32_t SenderId = 0, TargetId = 0;
  uint64_t ConnectionId = 0;
  std::shared_ptr<const TXPackage> Package;
};

class TSendDataThread {
 public:
  // Starts the thread (at the lowest priority until its first send) with
  // the divisor 50.
  TSendDataThread();
  // Terminate, then waits for the thread's end.
  ~TSendDataThread();
  TSendDataThread(const TSendDataThread&) = delete;
  TSendDataThread& operator=(const TSendDataThread&) = delete;

  // Appends an order; false (nothing queued, nothing sent) once the thread
  // was told to terminate, for no package or an incomplete one.
  bool Enqueue(std::shared_ptr<const TXPackage> package, int32_t sender, int32_t target, uint64_t connectionId);
  // Queued orders (the one being sent not included).
  int Count() const;
  // The priority divisor D; a value of 0 or less is refused (false) and
  // the last positive one stays.
  int32_t Divisor() const { return divisor_; }
  bool SetDivisor(int32_t divisor);
  // The priority ordinal the thread runs at: 1 lowest (before the first
  // send), 2 lower, 3 normal, 4 higher.
  int Priority() const { return priority_; }
  // The thread's nice value, which follows the ordinal where the system
  // lets it come back from a lower priority (see ApplyPriority);
  // platform::kUnknownNice before the thread runs.
  int NiceValue() const;
  // The ordinal for count orders left in the queue: min(4, count / D + 2).
  static int PriorityFor(int count, int32_t divisor);

  // Holds the thread between two orders until Resume (the queue still
  // takes orders).
  void Suspend();
  void Resume();
  // Stops the thread after the order it is sending: the orders still
  // queued are freed unsent, later ones refused. Waits for the end.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Orders sent (the connection took the bytes) and dropped (it had gone
  // or refused them), and the times the thread woke from waiting.
  int64_t Sent() const { return sent_; }
  int64_t Dropped() const { return dropped_; }
  int64_t Wakeups() const { return wakeups_; }

 private:
  void Execute();
  // Sets the thread's nice value for a priority ordinal, relative to the
  // one it started with. Called on the thread only.
  void ApplyPriority(int ordinal);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TSendData> queue_;
  bool suspended_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<int32_t> divisor_{50};
  std::atomic<int> priority_{1};
  std::atomic<int64_t> sent_{0}, dropped_{0}, wakeups_{0};
  // The thread's id once it runs; its nice value at the start and whether
  // it may go below that (only the thread reads these two).
  std::atomic<int32_t> threadId_{0};
  int baseNice_ = 0;
  bool mayRaise_ = false;
  std::thread thread_;
};

}  // namespace engine
