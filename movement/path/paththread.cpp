// The path thread's queue, its worker tasks and its hand-back.
#include "movement/path/paththread.h"

#include <sys/resource.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "objects/gameobject.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/world.h"
#include "platform/events.h"
#include "script/symbols/handles.h"

namespace engine {

// What the thread object and the worker's tasks share; it outlives the
// thread object while a task still holds it.
struct TPathDataThread::TCore {
  // Held only for short steps and never across a pause of the worker, because the running task
  // takes it again before it ends.
  mutable std::mutex mutex;
  std::deque<std::shared_ptr<TPathData>> queue;  // guarded
  bool suspended = false;                        // guarded
  bool terminated = false;                       // guarded
  // The settings as the worker reads them (copied from the thread object
  // on the main thread); guarded.
  int32_t sleepLength = 300, sleepStep = 5, deltaPriority = 1;
  bool dynamicPriority = true;
  uint8_t staticPriority = 3, minPriority = 2, maxPriority = 3;
  int32_t priority = 3;  // the level set last; guarded
  // Null while no world is set, in which case ApplyPriority does nothing and a task leaves without
  // taking a job.
  TXPathWorker* worker = nullptr;

  // Call with the mutex held. The dynamic level is the queue length divided by deltaPriority, held
  // within the limits: with the defaults (step 1, limits 2 and 3) an empty queue gives 2 and five
  // jobs give 3.
  int32_t WantedPriority() const {
    if (!dynamicPriority) return staticPriority;
    const int32_t jobs = int32_t(queue.size()) / std::max(deltaPriority, 1);
    // The upper limit is raised to minPriority when it is set lower, since std::clamp requires
    // ordered bounds.
    return std::clamp(jobs, int32_t(minPriority), int32_t(std::max(minPriority, maxPriority)));
  }
  // The worker thread's nice value for a level; a level the process may
  // not take leaves the thread where it is.
  void ApplyPriority(int32_t level) {
    // A lower nice value gets more processor time; level 3 is the neutral 0.
    static constexpr int kNice[7] = {19, 10, 5, 0, -5, -10, -20};
    level = std::clamp(level, 0, 6);
    if (level == priority || !worker) return;
    const int32_t tid = worker->NativeThreadId();
    if (tid == 0) return;
    // The level is recorded only on success, so a refused change is tried again at the next call.
    if (::setpriority(PRIO_PROCESS, id_t(tid), kNice[level]) == 0) priority = level;
  }
};

namespace {

// Runs from the event loop after the search. The object is looked up again by handle because it
// may have gone meanwhile, and Owner is only compared, never dereferenced, so a result for a
// replaced interface is dropped.
void FinishJob(const std::shared_ptr<TPathData>& job, const TXPlannedPath& path) {
  auto* object = dynamic_cast<TXGameObject*>(FindScriptObject(job->Object));
  if (!object || object->CollisionInterface() != job->Owner) return;
  object->ApplyPlannedPath(path, job->SkipCount, job->CurInd, job->UseClear);
  object->PathStatus = path.Code;
  // Comes last, so the state already sees the new path and its status.
  if (!job->OnThreadState.empty()) object->ExecuteStateNow(job->OnThreadState);
}

}  // namespace

TPathDataThread::TPathDataThread() : core_(std::make_shared<TCore>()) {}

TPathDataThread::~TPathDataThread() {
  Stop();
  SetWorld(nullptr);
}

void TPathDataThread::SetWorld(TXWorld* world) {
  if (world_ == world) return;
  if (world_) {
    // Another thread object may have registered with the world since; its entry is left alone.
    if (world_->PathJobs == this) world_->PathJobs = nullptr;
    // A task of this thread running on the old world's worker ends first.
    TXPathWorkerPause pause(&world_->PathThread());
    // Locked after the pause: taken before it, the lock would block the very task the pause waits
    // for.
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->queue.clear();
    core_->worker = nullptr;
  }
  world_ = world;
  if (world_) {
    world_->PathJobs = this;
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->worker = &world_->PathThread();
    // Matches no level from 0 to 6, so UpdatePriority below sets the new worker's priority instead
    // of taking it as already set.
    core_->priority = -1;
  }
  UpdatePriority();
}

int32_t TPathDataThread::Count() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return int32_t(core_->queue.size());
}

std::vector<int32_t> TPathDataThread::QueuedObjects() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  std::vector<int32_t> out;
  for (const auto& job : core_->queue) out.push_back(job->Object);
  return out;
}

bool TPathDataThread::Terminated() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->terminated;
}

bool TPathDataThread::Suspended() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->suspended;
}

int32_t TPathDataThread::Priority() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->priority;
}

void TPathDataThread::UpdatePriority() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->sleepLength = SleepLength;
  core_->sleepStep = SleepStep;
  core_->deltaPriority = DeltaPriority;
  core_->dynamicPriority = DynamicPriority;
  core_->staticPriority = StaticPriority;
  core_->minPriority = MinPriority;
  core_->maxPriority = MaxPriority;
  core_->ApplyPriority(core_->WantedPriority());
}

void TPathDataThread::SafeClean() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  // Tasks already posted for these jobs stay with the worker; they find the queue empty and
  // return.
  core_->queue.clear();
}

void TPathDataThread::Suspend() {
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Set before the pause, so a task that starts after it sees the flag and takes no job.
    core_->suspended = true;
  }
  // The job being computed ends before this returns.
  if (world_) {
    TXPathWorkerPause pause(&world_->PathThread());
  }
}

void TPathDataThread::Resume() {
  int32_t waiting;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!core_->suspended) return;
    core_->suspended = false;
    waiting = int32_t(core_->queue.size());
  }
  // Tasks that ran during the suspension returned without a job, so one is posted for each job
  // waiting. Any surplus finds the queue empty.
  for (int32_t i = 0; i < waiting; ++i) Pump();
}

void TPathDataThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->terminated) return;
    // Nothing here sets this back: Enqueue refuses new jobs from now on, and results still waiting
    // in the event loop are dropped.
    core_->terminated = true;
    core_->suspended = false;
    core_->queue.clear();
  }
  if (world_) {
    TXPathWorkerPause pause(&world_->PathThread());
  }
}

bool TPathDataThread::Enqueue(TXGameObject* object, const TVec3f& start, const TVec3f& end, bool urgent,
                              const std::string& stateName, int32_t maxWaveDepth, int32_t skipCount, int32_t curInd,
                              bool useClear) {
  if (!object || !world_) return false;
  TXCollisionInterface* ci = object->CollisionInterface();
  if (!ci || !ci->GameObject) return false;
  // The worker plans on this copy, not on the interface the object goes on using.
  std::shared_ptr<TXCollisionInterface> copy = ci->CloneForSearch();
  if (!copy->World) copy->World = world_;
  bool added = false;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->terminated) return false;
    std::deque<std::shared_ptr<TPathData>>& queue = core_->queue;
    int32_t index = -1;
    // A job of the object still waiting is updated in place.
    if (object->PathStatus == PathStatusQueued)
      for (int32_t i = int32_t(queue.size()) - 1; i >= 0; --i)
        if (queue[size_t(i)]->Owner == ci) {
          index = i;
          break;
        }
    // Changing a waiting job in place is sound under the lock, since the worker takes jobs out
    // under the same one.
    std::shared_ptr<TPathData> job = index >= 0 ? queue[size_t(index)] : std::make_shared<TPathData>();
    job->Owner = ci;
    job->CollisionInterface = std::move(copy);
    job->Object = ScriptHandleOf(object);
    job->StartPoint = start;
    job->EndPoint = end;
    job->OnThreadState = stateName;
    job->UseClear = useClear;
    job->CurInd = curInd;
    job->SkipCount = skipCount;
    job->MaxWaveDepth = maxWaveDepth;
    if (index < 0) {
      queue.push_back(job);
      // The swap below needs the new job's place: with A, B, C waiting, an urgent D gives D, B, C,
      // A, so the former first job goes last.
      index = int32_t(queue.size()) - 1;
      added = true;
    }
    // Urgent: it and the first job swap places.
    if (urgent && index > 0) std::swap(queue[0], queue[size_t(index)]);
  }
  object->PathStatus = PathStatusQueued;
  // A job updated in place already has its task; only a new one needs another.
  if (added) Pump();
  UpdatePriority();
  return true;
}

void TPathDataThread::Cancel(TXGameObject* object) {
  if (!object || object->PathStatus != PathStatusQueued) return;
  const TXCollisionInterface* ci = object->CollisionInterface();
  std::lock_guard<std::mutex> lock(core_->mutex);
  std::deque<std::shared_ptr<TPathData>>& queue = core_->queue;
  // Walks backwards so that an erase does not shift the entries still to be checked. A job the
  // worker has already taken is not affected.
  for (int32_t i = int32_t(queue.size()) - 1; i >= 0; --i)
    if (queue[size_t(i)]->Owner == ci) queue.erase(queue.begin() + i);
}

// Posts one task, which takes at most one job, whichever is first when it runs. The task holds the
// core and not this object, so it may outlive the thread object.
void TPathDataThread::Pump() {
  if (!world_) return;
  std::shared_ptr<TCore> core = core_;
  world_->PathThread().Post([core] {
    std::shared_ptr<TPathData> job;
    TXPathWorker* worker;
    {
      std::lock_guard<std::mutex> lock(core->mutex);
      if (core->terminated || core->suspended || core->queue.empty() || !core->worker) return;
      job = core->queue.front();
      core->queue.pop_front();
      worker = core->worker;
    }
    TXPlannedPath path;
    {
      TXWorld* world = job->CollisionInterface->World;
      TXParticipantsRead reading(world ? &world->Participants() : nullptr);
      path = job->CollisionInterface->PlanPath(job->StartPoint, job->EndPoint, job->MaxWaveDepth);
    }
    // The result travels by value to the event loop. Termination is checked again there, as Stop
    // may come between the search and the hand-back.
    platform::EventLoop().Queue([core, job, path] {
      {
        std::lock_guard<std::mutex> lock(core->mutex);
        if (core->terminated) return;
      }
      FinishJob(job, path);
    });
    int32_t sleep = 0;
    {
      std::lock_guard<std::mutex> lock(core->mutex);
      const int32_t left = int32_t(core->queue.size());
      // With a step of 5 the worker rests when 10, 5 or 0 jobs are left, but not at 7. The test
      // for a positive step also prevents a division by zero.
      if (core->sleepLength >= 0 && core->sleepStep > 0 && left % core->sleepStep == 0) sleep = core->sleepLength;
      core->ApplyPriority(core->WantedPriority());
    }
    // Sleeps with the mutex released, so jobs can be queued meanwhile.
    worker->SleepFor(sleep);
  });
}

void RegisterPathDataThread() { RegisterProjectObject<TPathDataThread>(); }

}  // namespace engine
