// The game object's path request: a track from a start to an end point,
// straight when the way is free, else by the grid search of its collision
// interface, run at once or as a job of the world's path thread (which
// plans on a copy of the interface's settings on the worker and hands the
// path back on the main thread).
#include "objects/gameobject.h"
#include "objects/world/pathworker.h"
#include "objects/world/world.h"

namespace engine {

void TXGameObject::ApplyPlannedPath(const TXPlannedPath& path, int32_t pathValue, int32_t currentIndex, bool reset) {
  if (path.Code != 1) return;
  TXTrackPoint& track = *TrackPoint();
  const TXCollisionInterface& ci = *CollisionInterface();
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

int32_t TXGameObject::FindPath(const TVec3f& start, const TVec3f& end, int32_t maxWaveDepth, int32_t skipCount,
                               int32_t curInd, bool useClear) {
  const TXPlannedPath path = CollisionInterface()->PlanPath(start, end, maxWaveDepth);
  ApplyPlannedPath(path, skipCount, curInd, useClear);
  return path.Code;
}

bool TXGameObject::RequestPath(const TVec3f& start, const TVec3f& end, int32_t maxWaveDepth, int32_t skipCount,
                               int32_t curInd, bool useClear, const std::string& stateName, bool urgent) {
  TXWorld* world = CollisionInterface()->World ? CollisionInterface()->World : GetWorld();
  if (!world || !world->PathJobs) return false;
  return world->PathJobs->Enqueue(this, start, end, urgent, stateName, maxWaveDepth, skipCount, curInd, useClear);
}

void TXGameObject::CancelPathJob() {
  TXWorld* world = CollisionInterface()->World ? CollisionInterface()->World : GetWorld();
  if (world && world->PathJobs) world->PathJobs->Cancel(this);
}

}  // namespace engine
