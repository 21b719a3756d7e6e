// The world's path worker: one background thread that runs path jobs one
// at a time, in the order they were posted.
//
// The jobs read the world's cells, blocks and A* nodes and write the nodes
// while the main thread goes on changing cell states (objects/world/world.h says
// which fields are atomic for that). Whatever reshapes or rewrites the
// grid as a whole (resizing, clearing, refreshing node costs) first pauses
// the worker: Pause returns once no job runs, and no job starts until the
// matching Resume. The movement layer's job queue (priorities, sleeping,
// results handed back to the game objects) is built on top of this.
//
// Every operation but the jobs themselves belongs to the main thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/maths/vectortypes.h"

namespace engine {

class TXGameObject;

// The path jobs of game objects as the movement layer queues them on a
// world's worker (the world points to it while it serves that world).
// Main thread only.
class IXPathJobs {
 public:
  virtual ~IXPathJobs() = default;
  // Queues a path request of object (see TXGameObject::RequestPath); false
  // when nothing was queued.
  virtual bool Enqueue(TXGameObject* object, const TVec3f& start, const TVec3f& end, bool urgent,
                       const std::string& stateName, int32_t maxWaveDepth, int32_t skipCount, int32_t curInd,
                       bool useClear) = 0;
  // Drops the object's queued jobs; a job of it being computed hands
  // nothing back.
  virtual void Cancel(TXGameObject* object) = 0;
};

class TXPathWorker {
 public:
  using TJob = std::function<void()>;

  // Starts the thread, idle until a job is posted.
  TXPathWorker();
  // Stop.
  ~TXPathWorker();
  TXPathWorker(const TXPathWorker&) = delete;
  TXPathWorker& operator=(const TXPathWorker&) = delete;

  // Queues job behind the others; ignored once stopped. A job that throws
  // is logged and the worker goes on with the next.
  void Post(TJob job);
  // Jobs waiting (not counting the one running).
  int32_t Count() const;
  // Drops every waiting job; a running job ends normally.
  void Clear();

  // Returns once no job runs; no job starts until as many Resume calls as
  // Pause calls were made. Called from a job (the worker thread itself) it
  // does nothing, as does the Resume that matches it: the job is the only
  // one running.
  void Pause();
  void Resume();
  bool Paused() const;
  // The calling thread is the worker.
  bool IsWorkerThread() const { return std::this_thread::get_id() == threadId_; }
  // The worker's kernel thread id (for its scheduling priority); 0 after
  // the thread ended.
  int32_t NativeThreadId() const;
  // Called from a job: waits ms milliseconds (less when Stop asks) without
  // counting as running, so a Pause meanwhile returns at once; the job
  // goes on only once no pause holds. Elsewhere it does nothing.
  void SleepFor(int32_t ms);

  // Drops the waiting jobs, lets a running job end and waits for the
  // thread. Nothing when already stopped.
  void Stop();
  bool Stopped() const;

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;  // the worker waits here for jobs, resumes and Stop
  std::condition_variable idle_;  // Pause waits here for the running job to end
  std::deque<TJob> queue_;        // guarded by mutex_
  int32_t pauses_ = 0;            // guarded by mutex_
  bool running_ = false;          // a job runs; guarded by mutex_
  bool stopping_ = false;         // guarded by mutex_
  std::thread thread_;
  std::thread::id threadId_;    // set before the thread runs, cleared after it is joined
  int32_t nativeThreadId_ = 0;  // guarded by mutex_
};

// Pauses the worker for the scope (nothing for nullptr).
class TXPathWorkerPause {
 public:
  explicit TXPathWorkerPause(TXPathWorker* worker) : worker_(worker) {
    if (worker_) worker_->Pause();
  }
  ~TXPathWorkerPause() {
    if (worker_) worker_->Resume();
  }
  TXPathWorkerPause(const TXPathWorkerPause&) = delete;
  TXPathWorkerPause& operator=(const TXPathWorkerPause&) = delete;

 private:
  TXPathWorker* worker_;
};

}  // namespace engine
