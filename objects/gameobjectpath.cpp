// The game object's path request: a track from a start to an end point,
// straight when the way is free, else by the grid search of its collision
// interface, run at once or as a job of the world's path worker.
//
// A job never touches the object on the worker: it plans with a copy of
// the collision interface's test settings (holding the world's
// participants guard, which registrations on the main thread pass through
// between two cell tests) and keeps the points privately; the hand-back on
// the main thread finds the object by its script id (it may be gone),
// writes the points, sets the indices and PathStatus and runs the job's
// state. A cancelled job (the object went, or a new request replaced it)
// skips its search and its hand-back.
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "objects/gameobject.h"
#include "objects/gameobjectsite.h"
#include "objects/pathworker.h"
#include "objects/world.h"
#include "platform/events.h"

namespace engine {

// What the waiting job and its object share.
struct TXPathJobTicket {
  std::atomic<bool> Cancelled{false};
};

namespace {

TXWorld* PathWorldOf(const TXCollisionInterface& ci) {
  if (ci.World) return ci.World;
  IXGameObjectSite* site = GameObjectSite();
  return site ? site->World() : nullptr;
}

// Writes a found path into the track: the points (after the old ones are
// cleared with reset), then, for a searched path, every point that a free
// line from the point before it to the point after it skips is dropped.
// With reset the current index and the skip index are set.
void ApplyPath(TXTrackPoint& track, const TXCollisionInterface& ci, const TXPlannedPath& path, int32_t pathValue,
               int32_t currentIndex, bool reset) {
  if (path.Code != 1) return;
  if (reset) track.ClearPoints();
  for (const TVec3f& p : path.Points) track.AddPoint(p);
  if (!path.Straight)
    for (int32_t i = 0; i + 2 < track.GetPointCount(); ++i) {
      TVec3f lastFree;
      while (i + 2 < track.GetPointCount() && ci.CheckLine(track.GetPoint(i), track.GetPoint(i + 2), lastFree) == 0)
        track.DeletePoint(i + 1);
    }
  if (reset) {
    track.SetCurrentPointIndex(currentIndex);
    track.SkipIndex = pathValue;
  }
  track.UpdateTargetPosition();
}

}  // namespace

int32_t TXGameObject::FindPath(const TVec3f& start, const TVec3f& end, int32_t maxWaveDepth, int32_t skipCount,
                               int32_t curInd, bool useClear) {
  TXCollisionInterface& ci = *CollisionInterface();
  const TXPlannedPath path = ci.PlanPath(start, end, maxWaveDepth);
  ApplyPath(*TrackPoint(), ci, path, skipCount, curInd, useClear);
  return path.Code;
}

bool TXGameObject::RequestPath(const TVec3f& start, const TVec3f& end, int32_t maxWaveDepth, int32_t skipCount,
                               int32_t curInd, bool useClear, const std::string& stateName) {
  TXWorld* world = PathWorldOf(*CollisionInterface());
  if (!world) return false;
  CancelPathJob();
  auto ticket = std::make_shared<TXPathJobTicket>();
  pathJob_ = ticket;
  PathStatus = PathStatusQueued;
  std::shared_ptr<TXCollisionInterface> copy = CollisionInterface()->CloneForSearch();
  if (!copy->World) copy->World = world;
  const ScriptObjectHandle self = ScriptHandleOf(this);
  world->PathThread().Post([=] {
    if (ticket->Cancelled) return;
    auto path = std::make_shared<TXPlannedPath>();
    {
      TXParticipantsRead reading(&world->Participants());
      *path = copy->PlanPath(start, end, maxWaveDepth);
    }
    platform::EventLoop().Queue([=] {
      if (ticket->Cancelled) return;
      auto* object = dynamic_cast<TXGameObject*>(FindScriptObject(self));
      if (!object || object->pathJob_ != ticket) return;
      object->pathJob_.reset();
      ApplyPath(*object->TrackPoint(), *object->CollisionInterface(), *path, skipCount, curInd, useClear);
      object->PathStatus = path->Code;
      if (!stateName.empty()) object->ExecuteStateNow(stateName);
    });
  });
  return true;
}

void TXGameObject::CancelPathJob() {
  if (!pathJob_) return;
  pathJob_->Cancelled = true;
  pathJob_.reset();
}

}  // namespace engine
