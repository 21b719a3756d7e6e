#include "net/lan/sendthread.h"

#include <algorithm>

#include "platform/sockets.h"
#include "platform/threadpriority.h"

namespace engine {

TSendDataThread::TSendDataThread() : thread_([this] { Execute(); }) {}

TSendDataThread::~TSendDataThread() { Terminate(); }

bool TSendDataThread::Enqueue(std::shared_ptr<const TXPackage> package, int32_t sender, int32_t target,
                              uint64_t connectionId) {
  if (!package || !package->IsComplete()) return false;
  {
    std::lock_guard lock(mutex_);
    if (terminated_) return false;
    queue_.push_back({sender, target, connectionId, std::move(package)});
  }
  wake_.notify_one();
  return true;
}

int TSendDataThread::Count() const {
  std::lock_guard lock(mutex_);
  return int(queue_.size());
}

bool TSendDataThread::SetDivisor(int32_t divisor) {
  if (divisor <= 0) return false;
  divisor_ = divisor;
  return true;
}

int TSendDataThread::PriorityFor(int count, int32_t divisor) {
  if (divisor <= 0) divisor = 1;
  return std::min(4, count / divisor + 2);
}

void TSendDataThread::Suspend() {
  std::lock_guard lock(mutex_);
  suspended_ = true;
}

void TSendDataThread::Resume() {
  {
    std::lock_guard lock(mutex_);
    suspended_ = false;
  }
  wake_.notify_one();
}

void TSendDataThread::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminated_ = true;
    suspended_ = false;
  }
  wake_.notify_one();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  // Whatever is still queued goes unsent.
  std::lock_guard lock(mutex_);
  queue_.clear();
}

int TSendDataThread::NiceValue() const {
  const int32_t id = threadId_.load(std::memory_order_acquire);
  return id ? platform::ThreadNice(id) : platform::kUnknownNice;
}

void TSendDataThread::ApplyPriority(int ordinal) {
  // 1 lowest .. 4 higher as steps from the nice value the thread started
  // with. Without the privilege to lower a nice value again, a thread that
  // once went down would stay at the lowest priority for good (the rise
  // with the queue's length could never happen): then it keeps the value
  // it started with.
  if (!mayRaise_) return;
  static constexpr int kSteps[] = {0, 10, 5, 0, -5};
  const int nice = std::clamp(baseNice_ + kSteps[std::clamp(ordinal, 1, 4)], -20, 19);
  platform::SetThreadNice(platform::CurrentThreadId(), nice);
}

void TSendDataThread::Execute() {
  const int32_t self = platform::CurrentThreadId();
  baseNice_ = platform::ThreadNice(self);
  mayRaise_ = baseNice_ != platform::kUnknownNice && platform::MayRaiseThreadPriority();
  ApplyPriority(priority_);
  threadId_.store(self, std::memory_order_release);
  for (;;) {
    TSendData order;
    int left = 0;
    {
      std::unique_lock lock(mutex_);
      while (!terminated_ && (suspended_ || queue_.empty())) {
        wake_.wait(lock);
        ++wakeups_;
      }
      if (terminated_) break;
      order = std::move(queue_.front());
      queue_.pop_front();
      left = int(queue_.size());
    }
    const TXPackage& p = *order.Package;
    uint8_t header[kPackageHeaderSize];
    p.HeaderFor(order.SenderId, order.TargetId, header);
    if (platform::SendToConnection(order.ConnectionId, header, kPackageHeaderSize, p.Body(), size_t(p.BodyLength())))
      ++sent_;
    else
      ++dropped_;
    order = {};  // the package goes once its last order is done
    const int priority = PriorityFor(left, divisor_);
    if (priority != priority_) {
      priority_ = priority;
      ApplyPriority(priority);
    }
  }
  std::lock_guard lock(mutex_);
  queue_.clear();
}

}  // namespace engine
