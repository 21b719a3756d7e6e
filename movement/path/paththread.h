// The path thread: the queue of game objects' path jobs, run one at a time
// on its world's worker (objects/world/pathworker.h). The map makes one
// ("TPathDataThread") and gives it its world, which then routes the game
// objects' path requests here.
//
// A job is queued on the main thread with a copy of the object's
// collision interface settings; the worker takes it, plans the path on
// that copy (holding the world's participants guard) and hands the result
// to the main thread's message processing, where the object (found again
// by its script handle: it may be gone) gets its track, its
// TagPathDataThread (PathStatus) and its state. The worker never writes a
// game object. The queue is guarded by a lock, so cancelling needs no
// suspension of the worker.
//
// Policy: after a job, the worker sleeps SleepLength ms whenever the jobs
// still queued are a multiple of SleepStep (0 included); the worker's
// scheduling priority follows the queue (DynamicPriority) or stays at
// StaticPriority. Priorities are the seven levels idle .. time-critical,
// turned into the worker thread's nice value.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "objects/world/pathworker.h"
#include "project/roles/projectobjects.h"

namespace engine {

class TXCollisionInterface;
class TXWorld;

// One queued job.
struct TPathData {
  const TXCollisionInterface* Owner = nullptr;  // the object's interface: identifies its jobs; compared only
  std::shared_ptr<TXCollisionInterface> CollisionInterface;  // the copy the worker plans with
  int32_t Object = 0;                                        // the game object's script handle
  TVec3f StartPoint{0, 0, 0}, EndPoint{0, 0, 0};
  std::string OnThreadState;
  bool UseClear = false;
  int32_t CurInd = 0, SkipCount = 0, MaxWaveDepth = 0;
};

class TPathDataThread : public IXPathThread, public IXPathJobs {
 public:
  ENGINE_CLASS(TPathDataThread)
  TPathDataThread();
  // Stop, and the world lets it go.
  ~TPathDataThread() override;

  // --- Settings (scripts set them directly)
  int32_t DeltaPriority = 1;
  bool DynamicPriority = true;
  uint8_t StaticPriority = 3, MinPriority = 2, MaxPriority = 3;
  int32_t SleepLength = 300;  // ms; negative: never sleep
  int32_t SleepStep = 5;      // jobs between sleeps; 0 or less: no sleep between jobs

  // --- IXPathThread
  void SetWorld(TXWorld* world) override;
  int32_t PendingJobCount() const override { return Count(); }
  void SafeClean() override;
  // Jobs wait (a job being computed ends first) until Resume.
  void Suspend() override;
  void Resume() override;
  bool Suspended() const;

  // --- IXPathJobs
  bool Enqueue(TXGameObject* object, const TVec3f& start, const TVec3f& end, bool urgent, const std::string& stateName,
               int32_t maxWaveDepth, int32_t skipCount, int32_t curInd, bool useClear) override;
  void Cancel(TXGameObject* object) override;

  int32_t Count() const;
  // The queued jobs' objects, front first (tests and tools).
  std::vector<int32_t> QueuedObjects() const;
  // No more jobs are taken or accepted; the queued ones go; a suspension
  // ends; a job being computed ends and hands nothing back.
  void Stop();
  bool Terminated() const;
  // The level the worker runs at now (0 idle .. 6 time-critical).
  int32_t Priority() const;
  void UpdatePriority();

 private:
  struct TCore;
  void Pump();
  std::shared_ptr<TCore> core_;  // shared with the worker's tasks
  TXWorld* world_ = nullptr;     // not owned
};

// Registers TPathDataThread as the project's "TPathDataThread".
void RegisterPathDataThread();

}  // namespace engine
