// The game object's path request: a track from a start to an end point,
// straight when the way is free, else by a grid search, run at once or as
// a job of the world's path worker.
//
// A job never touches the object on the worker: it searches with a copy of
// the collision interface's test settings and builds its points privately;
// the hand-back on the main thread finds the object by its script id (it
// may be gone), appends the points, sets the indices and PathStatus and
// runs the job's state. A cancelled job (the object went, or a new request
// replaced it) skips its search and its hand-back.
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "objects/gameobject.h"
#include "objects/gameobjectsite.h"
#include "objects/pathsearch.h"
#include "objects/pathworker.h"
#include "objects/world.h"
#include "platform/events.h"

namespace engine {

// What the waiting job and its object share.
struct TXPathJobTicket {
  std::atomic<bool> Cancelled{false};
};

namespace {

// The outcome of a path computation, applied on the main thread.
struct PathResult {
  int32_t Code = 0;
  std::vector<TVec3f> Points;
};

PathResult ComputePath(const TXCellTester& tester, const TVec3f& start, const TVec3f& end, int32_t maxWaveDepth) {
  PathResult result;
  const TXPathSearch search(tester);
  const TXWorld* world = tester.World;
  if (!world || !search.TestStraightLine(start, end)) {
    result.Code = 1;
    result.Points = {start, end};
    return result;
  }
  TXCellIndex from = world->PositionToCell(start), to = world->PositionToCell(end);
  if (maxWaveDepth > 0) search.FindNearestFreeCell(to.Row, to.Col, maxWaveDepth, to);
  if (!tester.IsCellFree(to.Col, to.Row)) {
    result.Code = -1;
    return result;
  }
  if (maxWaveDepth > 0) search.FindNearestFreeCell(from.Row, from.Col, maxWaveDepth, from);
  if (!tester.IsCellFree(from.Col, from.Row)) {
    result.Code = -2;
    return result;
  }
  result.Code = search.Search(from, to, result.Points) ? 1 : 0;
  return result;
}

void ApplyPath(TXTrackPoint& track, PathResult& result, int32_t skipCount, int32_t curInd, bool useClear) {
  if (result.Code != 1) return;
  if (useClear) track.ClearPoints();
  for (const TVec3f& p : result.Points) track.AddPoint(p);
  if (useClear) {
    track.SetCurrentPointIndex(curInd);
    track.SkipIndex = skipCount;
  }
  track.UpdateTargetPosition();
}

}  // namespace

namespace {
TXWorld* PathWorldOf(const TXCollisionInterface& ci) {
  if (ci.World) return ci.World;
  IXGameObjectSite* site = GameObjectSite();
  return site ? site->World() : nullptr;
}
}  // namespace

int32_t TXGameObject::FindPath(const TVec3f& start, const TVec3f& end, int32_t maxWaveDepth, int32_t skipCount,
                               int32_t curInd, bool useClear) {
  TXWorld* world = PathWorldOf(*CollisionInterface());
  PathResult result = ComputePath(TXCellTester::Of(*CollisionInterface(), world), start, end, maxWaveDepth);
  ApplyPath(*TrackPoint(), result, skipCount, curInd, useClear);
  return result.Code;
}

bool TXGameObject::RequestPath(const TVec3f& start, const TVec3f& end, int32_t maxWaveDepth, int32_t skipCount,
                               int32_t curInd, bool useClear, const std::string& stateName) {
  TXWorld* world = PathWorldOf(*CollisionInterface());
  if (!world) return false;
  CancelPathJob();
  auto ticket = std::make_shared<TXPathJobTicket>();
  pathJob_ = ticket;
  PathStatus = PathStatusQueued;
  const TXCellTester tester = TXCellTester::Of(*CollisionInterface(), world);
  const ScriptObjectHandle self = ScriptHandleOf(this);
  world->PathThread().Post([=] {
    if (ticket->Cancelled) return;
    auto result = std::make_shared<PathResult>(ComputePath(tester, start, end, maxWaveDepth));
    platform::EventLoop().Queue([=] {
      if (ticket->Cancelled) return;
      auto* object = dynamic_cast<TXGameObject*>(FindScriptObject(self));
      if (!object || object->pathJob_ != ticket) return;
      object->pathJob_.reset();
      ApplyPath(*object->TrackPoint(), *result, skipCount, curInd, useClear);
      object->PathStatus = result->Code;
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
