// A group's route over the world's waypoint graph: a grid leg from where it
// stands to the nearest node, the node path, and a grid leg from the node
// nearest the target to the target, each grid leg smoothed by the group's
// own line probe.
#include <cmath>

#include "movement/collision/gridcollision.h"
#include "movement/groups/group.h"
#include "movement/path/path.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"
#include "project/players/players.h"

namespace engine {

std::vector<TVec3f> TXFormationGroup::GridLeg(const TVec3f& from, const TVec3f& to) {
  TXWorld* world = LineWorld();
  auto* grid = dynamic_cast<TXGridCollisionInterface*>(collision_.get());
  if (world && grid) {
    TXPath& path = grid->Path();
    path.World = world;
    const TXCellIndex start = world->PositionToCell(from), target = world->PositionToCell(to);
    path.StartCol = start.Col, path.StartRow = start.Row;
    path.TargetCol = target.Col, path.TargetRow = target.Row;
    if (path.Search()) return path.CornerPoints();
  }
  // No grid path (the same cell, no world, or none to be found): the
  // straight leg.
  return {from, to};
}

void TXFormationGroup::SmoothPath(std::vector<TVec3f>& points) {
  for (size_t i = 0; i + 1 < points.size(); ++i)
    while (i + 2 < points.size()) {
      const TVec3f& a = points[i];
      const TVec3f& c = points[i + 2];
      const TVec3f dir{c.x - a.x, c.y - a.y, c.z - a.z};
      const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
      TVec3f reached;
      ProbeAlong(a, dir, length, 0.001f, reached);
      const float dx = reached.x - c.x, dy = reached.y - c.y, dz = reached.z - c.z;
      if (dx * dx + dy * dy + dz * dz >= 0.001f) break;
      points.erase(points.begin() + std::ptrdiff_t(i + 1));
    }
}

bool TXFormationGroup::PlanGroupPath(TXTrackNodeList& nodes, const TVec3f& from, const TVec3f& to) {
  TXTrackNode* a = nodes.FindNearest(-1, from.x, from.z);
  TXTrackNode* b = nodes.FindNearest(-1, to.x, to.z);
  // Group randomness comes from the player's seeded generator, so that
  // peers and replays plan the same route.
  TXPlayer* player = GetPlayer();
  nodes.RandomizePathPositions([player] { return player ? double(player->NextRandomValue()) : 0.0; });
  if (!a || !b) {
    nodes.TrackPoints.clear();
    return false;
  }
  std::vector<TVec3f> leg = GridLeg(from, a->PathPosition);
  SmoothPath(leg);
  if (!leg.empty()) leg.pop_back();
  nodes.TrackPoints = leg;
  const bool found = nodes.FindPathNodes(a, b, false);
  if (!found) {
    nodes.TrackPoints.clear();
    return false;
  }
  leg = GridLeg(b->PathPosition, to);
  SmoothPath(leg);
  if (!leg.empty()) leg.erase(leg.begin());
  nodes.TrackPoints.insert(nodes.TrackPoints.end(), leg.begin(), leg.end());
  return true;
}

}  // namespace engine
