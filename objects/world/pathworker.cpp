/*
 * Runs posted jobs one after another on a single background thread; the queue, the pause count and
 * the running and stopping flags are shared under one mutex. Posting, resuming and stopping signal
 * the worker's wait, and the worker signals back when a job ends or sleeps, which is what a pause
 * waits for. A job runs with the mutex released, so the main thread can post or count meanwhile.
 * Stopping is final: the thread is not started again.
 */
#include "objects/world/pathworker.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "base/files/log.h"

namespace engine {

TXPathWorker::TXPathWorker() {
  thread_ = std::thread([this] { Run(); });
  threadId_ = thread_.get_id();
  // The kernel's id of the thread is known once it runs.
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return nativeThreadId_ != 0; });
}

TXPathWorker::~TXPathWorker() { Stop(); }

void TXPathWorker::Post(TJob job) {
  if (!job) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

int32_t TXPathWorker::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return int32_t(queue_.size());
}

void TXPathWorker::Clear() {
  std::deque<TJob> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(queue_);
  }
  // The jobs' captures are released outside the lock.
}

void TXPathWorker::Pause() {
  if (IsWorkerThread()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // Counted before the wait, so the worker cannot take another job between the end of the running
  // one and this thread waking.
  ++pauses_;
  idle_.wait(lock, [this] { return !running_; });
}

void TXPathWorker::Resume() {
  if (IsWorkerThread()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pauses_ > 0) --pauses_;
  }
  wake_.notify_one();
}

bool TXPathWorker::Paused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pauses_ > 0;
}

void TXPathWorker::Stop() {
  if (!thread_.joinable()) return;
  std::deque<TJob> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_one();
  // stopping_ ends the worker's waits whatever the pause count is, so a pause still held does not
  // block this join.
  thread_.join();
  threadId_ = {};
}

int32_t TXPathWorker::NativeThreadId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nativeThreadId_;
}

void TXPathWorker::SleepFor(int32_t ms) {
  if (!IsWorkerThread() || ms <= 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  running_ = false;
  idle_.notify_all();
  // A post or a resume wakes this wait too, but its condition lets only Stop cut it short.
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
  wake_.wait(lock, [this] { return stopping_ || pauses_ == 0; });
  running_ = true;
}

bool TXPathWorker::Stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

void TXPathWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  nativeThreadId_ = int32_t(::syscall(SYS_gettid));
  idle_.notify_all();
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (pauses_ == 0 && !queue_.empty()); });
    if (stopping_) break;
    TJob job = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      LogError(std::string("Path job failed: ") + e.what());
    } catch (...) {
      LogError("Path job failed");
    }
    job = nullptr;  // its captures go before the next job or a pause sees it done
    lock.lock();
    running_ = false;
    idle_.notify_all();
  }
  nativeThreadId_ = 0;
}

}  // namespace engine
