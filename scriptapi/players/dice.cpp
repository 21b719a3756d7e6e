// A player's two dice from its own random sequence; the extent of its
// castles and the gate the computer player defends outward from; and the
// two services the formation logics offer scripts: the free length of a
// line on the world's grid (the classic attack's interface) and a path
// search (the point logic's) whose turning points scripts read back.
//
// Sections: dice | castles | the logics' interfaces | free line length |
// logic path | rows
#include <algorithm>
#include <cmath>

#include "base/ground/groundgeometry.h"
#include "mapgen/castles/castles.h"
#include "mapgen/castles/wallconstructor.h"
#include "movement/collision/gridcollision.h"
#include "movement/path/path.h"
#include "objects/world/world.h"
#include "project/map/map.h"
#include "project/project.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/players/players.h"

namespace engine::scriptapi {

namespace players_dice {
namespace {

// ---------------------------------------------------------------------------
// Dice

void CastDice(TXPlayer& p) { p.CastCubes(); }
int32_t FirstCube(TXPlayer& p) { return p.FirstCube; }
int32_t SecondCube(TXPlayer& p) { return p.SecondCube; }
// The key as it stands: reading does not advance the sequence.
float CubeRandomValue(TXPlayer& p) { return p.GetRandomValue(); }

// ---------------------------------------------------------------------------
// Castles

// The map's width and height in world units; 0 x 0 without a map.
void MapSize(float& width, float& height) {
  const TXProject* project = BoundProject();
  width = project ? float(project->Map().Width()) : 0.0f;
  height = project ? float(project->Map().Height()) : 0.0f;
}

const TXWallConstructor* Walls() { return BoundWallConstructor(); }

// The built castles whose PlayerName is the player's, letter case counting.
template <class F>
void ForEachCastle(const TXPlayer& p, F&& body) {
  const TXWallConstructor* walls = Walls();
  for (int32_t i = 0; walls && i < walls->Castles.Count(); ++i)
    if (const TXCastleItem* castle = walls->Castles.GetCastle(i); castle && castle->PlayerName == p.PlayerName)
      body(*castle);
}

// The extent in x and z of the player's castles, each castle widening the
// running bounds by the radius of its first block's object; the map's
// extent without a player or a castle. All four are always written.
void CastleBounds(int32_t handle, float* minX, float* maxX, float* minY, float* maxY) {
  float x0 = 3.4e38f, x1 = -3.4e38f, z0 = x0, z1 = x1;
  bool matched = false;
  if (const TXPlayer* p = CheckPlayerHandle(handle)) {
    ForEachCastle(*p, [&](const TXCastleItem& castle) {
      matched = true;
      const TXMainWallBlockItem* first = castle.GetBlock(0);
      const TXGameObject* o = first ? p->FindGameObjectByName(first->GameObjectCustomName) : nullptr;
      const float r = o ? o->GetBoundingRadius() : 0.0f;
      for (int32_t b = 0; b < castle.MainWallBlocks().Count(); ++b) {
        const TVec3f at = castle.GetBlock(b)->Position;
        x0 = std::min(x0, at.x), x1 = std::max(x1, at.x);
        z0 = std::min(z0, at.z), z1 = std::max(z1, at.z);
      }
      x0 -= r, x1 += r, z0 -= r, z1 += r;
    });
  }
  if (!matched) {
    float w, h;
    MapSize(w, h);
    x0 = 0.0f - w / 2, x1 = w / 2, z0 = 0.0f - h / 2, z1 = h / 2;
  }
  if (minX) *minX = x0;
  if (maxX) *maxX = x1;
  if (minY) *minY = z0;
  if (maxY) *maxY = z1;
}

double Distance2D(double ax, double az, double bx, double bz) { return std::hypot(bx - ax, bz - az); }

// Whether the ray from (px, pz) to (ex, ez) crosses a castle wall (every
// castle's) whose ends both lie at least r from the ray's start; each wall
// tested is lengthened by r beyond both ends.
bool RayBlocked(const TXWallConstructor& walls, float px, float pz, float ex, float ez, float r) {
  for (int32_t i = 0; i < walls.WallCount(); ++i) {
    const TXCastleWall* wall = walls.GetWall(i);
    if (!wall) continue;
    const TVec3f a = wall->Start, b = wall->End;
    if (Distance2D(px, pz, a.x, a.z) < r || Distance2D(px, pz, b.x, b.z) < r) continue;
    const double length = Distance2D(a.x, a.z, b.x, b.z);
    const double ux = length > 0 ? (b.x - a.x) / length : 0, uz = length > 0 ? (b.z - a.z) / length : 0;
    float cx, cz;
    if (SegmentIntersect2D(cx, cz, px, pz, ex, ez, float(a.x - ux * r), float(a.z - uz * r), float(b.x + ux * r),
                           float(b.z + uz * r)))
      return true;
  }
  return false;
}

// How far the ray reaches to the first map edge it crosses, the edges
// tried in a fixed order; 0 when it crosses none.
double ReachToEdge(float px, float pz, float ex, float ez, float w, float h) {
  const float corners[4][2] = {{-w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}, {w / 2, -h / 2}};
  for (int i = 0; i < 4; ++i) {
    const float* c = corners[i];
    const float* d = corners[(i + 1) % 4];
    float x, z;
    if (SegmentIntersect2D(x, z, px, pz, ex, ez, c[0], c[1], d[0], d[1])) return Distance2D(px, pz, x, z);
  }
  return 0;
}

// The player's gate whose outward ray (against its up vector, in the
// ground plane) reaches farthest to the map edge without crossing a castle
// wall; the earlier gate keeps a tie. A gate whose up vector is vertical
// has no outward ray and is skipped.
int32_t OuterGate(TXPlayer& p) {
  const TXWallConstructor* walls = Walls();
  if (!walls) return 0;
  float w, h;
  MapSize(w, h);
  double best = -1;
  TXGameObject* result = nullptr;
  ForEachCastle(p, [&](const TXCastleItem& castle) {
    for (int32_t b = 0; b < castle.MainWallBlocks().Count(); ++b) {
      const TXMainWallBlockItem* block = castle.GetBlock(b);
      if (block->BlockType != TXBlockType::btGates) continue;
      TXGameObject* gate = p.FindGameObjectByName(block->GameObjectCustomName);
      if (!gate) continue;
      const float r = gate->GetBoundingRadius();
      const TVec3f at = gate->Position().GetAsAffine();
      TVector4f up;
      gate->GetAbsoluteUp(up);
      const double length = std::hypot(double(up.x), double(up.z));
      if (!(length > 1e-6)) continue;
      const float reach = w + h;
      const float ex = float(at.x - up.x / length * reach), ez = float(at.z - up.z / length * reach);
      if (RayBlocked(*walls, at.x, at.z, ex, ez, r)) continue;
      const double d = ReachToEdge(at.x, at.z, ex, ez, w, h);
      if (d > best) best = d, result = gate;
    }
  });
  return result ? result->ScriptId.Handle() : 0;
}

// ---------------------------------------------------------------------------
// The logics' interfaces

// The grid interface bound to the players' world: one that has no world
// yet (or another map's) takes the world's own cell test (a footprint of
// one cell) and the world, and its path refills the whole node grid, which
// clears the world's refresh flag. None without a world or a grid
// interface.
TXGridCollisionInterface* OnWorld(TXPlayers& players, TXCollisionInterface& ci) {
  TXWorld* world = players.World();
  TXGridCollisionInterface* grid = AsGridInterface(&ci);
  if (!world || !grid) return nullptr;
  if (grid->World != world) {
    const TXCollisionInterface& own = world->CollisionInterface();
    grid->SetWorld(world);
    grid->Mask = nullptr;
    grid->Priority = own.Priority;
    grid->LayerOptions = own.LayerOptions;
    grid->Options = own.Options;
    grid->TestTypeOption = own.TestTypeOption;
    grid->TestPriorityOption = own.TestPriorityOption;
    grid->TestUnitOption = own.TestUnitOption;
    grid->Path().RefillCosts(0, 0, world->AStarWidth(), world->AStarHeight());
    world->PathResetPending = false;
  }
  return grid;
}

// ---------------------------------------------------------------------------
// Free line length

double Ground(const TVec3f& a, const TVec3f& b) { return Distance2D(a.x, a.z, b.x, b.z); }

// How far from s along the unit direction d the walk stays inside the
// world, at most length.
float InsideLength(const TXWorld& world, const TVec3f& s, const TVec3f& d, float length) {
  const double hx = world.Width() / 4.0 - 1e-4, hz = world.Height() / 4.0 - 1e-4;
  double t = length;
  if (d.x > 0) t = std::min(t, (hx - s.x) / d.x);
  if (d.x < 0) t = std::min(t, (-hx - s.x) / d.x);
  if (d.z > 0) t = std::min(t, (hz - s.z) / d.z);
  if (d.z < 0) t = std::min(t, (-hz - s.z) / d.z);
  return float(std::max(t, 0.0));
}

// The last free point of the walk from s along d (up to length, and not
// beyond the world's edge): where it enters the first blocked cell, else
// where it ends.
TVec3f LastFree(const TXGridCollisionInterface& ci, const TVec3f& s, const TVec3f& d, float length) {
  const float inside = InsideLength(*ci.World, s, d, length);
  const TVec3f end{s.x + d.x * inside, 0, s.z + d.z * inside};
  TVec3f lastFree = s;
  ci.CheckLine(s, end, lastFree);
  return lastFree;
}

// The free stretch of the line through start along dir: between the last
// free points both ways when start's cell is free; from inside a blocked
// area, the stretch beyond the nearer end of that area. A zero direction
// has no line: 0.
float TestLineDistance(float sx, float sz, float dx, float dz) {
  TXPlayers* players = GetProjectPlayers();
  TXGridCollisionInterface* ci = players ? OnWorld(*players, players->AttackLogicInterface()) : nullptr;
  const double norm = std::hypot(double(dx), double(dz));
  if (!ci || !(norm > 0)) return 0.0f;
  float w, h;
  MapSize(w, h);
  if (!BoundProject()) w = ci->World->Width() / 2.0f, h = ci->World->Height() / 2.0f;
  const float length = 2 * std::max(w, h);
  const TVec3f s{sx, 0, sz};
  const TVec3f d{float(dx / norm), 0, float(dz / norm)}, back{-d.x, 0, -d.z};
  const TXCellIndex cell = ci->World->PositionToCell(s);
  if (ci->IsPlaceFree(cell.Col, cell.Row))
    return float(Ground(LastFree(*ci, s, d, length), LastFree(*ci, s, back, length)));
  TVec3f forward, backward, before;
  ci->ProbeThrough(s, d, forward, before, length);
  ci->ProbeThrough(s, back, backward, before, length);
  const bool ahead = Ground(s, forward) <= Ground(s, backward);
  const TVec3f out = ahead ? forward : backward, way = ahead ? d : back;
  const TVec3f from{out.x + way.x * 1e-6f, 0, out.z + way.z * 1e-6f};
  return float(Ground(from, LastFree(*ci, from, way, length)));
}

// ---------------------------------------------------------------------------
// Logic path

// The track points of the world's last logic path; none without players
// or a world.
TAffineVectorList* TrackPoints() {
  TXPlayers* players = GetProjectPlayers();
  TXWorld* world = players ? players->World() : nullptr;
  return world ? &world->LogicTrackPoints : nullptr;
}

// Each end moved to the nearest free cell within 10 rings (kept where it
// is when there is none), then searched; the turning points (start
// centre, every change of step direction, end centre) replace the track
// points whether or not a path was found; after a failed search they are
// the two centres alone.
bool PointGetPath(float sx, float sz, float ex, float ez) {
  TXPlayers* players = GetProjectPlayers();
  TXGridCollisionInterface* ci = players ? OnWorld(*players, players->PointLogicInterface()) : nullptr;
  if (!ci) return false;
  TXWorld& world = *ci->World;
  TXPath& path = ci->Path();
  auto snapped = [&](float x, float z, int32_t& col, int32_t& row) {
    const TXCellIndex cell = world.PositionToCell({x, 0, z});
    path.SnapToFree(cell.Row, cell.Col, col, row, 10);
    if (col < 0) col = cell.Col, row = cell.Row;
  };
  snapped(sx, sz, path.StartCol, path.StartRow);
  snapped(ex, ez, path.TargetCol, path.TargetRow);
  const bool found = path.Search();
  if (!found) path.CellPoints.clear();
  path.GetWorldPoints(&world.LogicTrackPoints);
  return found;
}

int32_t TrackPointsCount() {
  const TAffineVectorList* points = TrackPoints();
  return points ? points->Count() : -1;
}
void TrackPointByIndex(int32_t index, float* x, float* z) {
  const TAffineVectorList* points = TrackPoints();
  if (!points || index < 0 || index >= points->Count()) return;
  const TVec3f p = points->ItemAt(index);
  if (x) *x = p.x;
  if (z) *z = p.z;
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kPlayer = HandleArg(THandleKind::Player);

template <auto Body>
using Pair = Twins<PlayerOwner, Body>;

const auto kRows = Places<player_order::Dice + 1>({
    Row<&Pair<&CastDice>::ByHandle>("procedure PlayerCastCubes2d6ByHandle(PlayerHandle: Integer)", kPlayer),
    Row<&Pair<&FirstCube>::ByHandle>("function GetPlayerFirstCubeByHandle(PlayerHandle: Integer): Integer", kPlayer),
    Row<&Pair<&SecondCube>::ByHandle>("function GetPlayerSecondCubeByHandle(PlayerHandle: Integer): Integer", kPlayer),
    Row<&Pair<&CubeRandomValue>::ByHandle>("function GetPlayerCubeRandomValue(PlayerHandle: Integer): Float", kPlayer),
    Row<&TestLineDistance>("function GetSLogicTestLineDistance(vStartX, vStartZ, vDirX, vDirZ : Float) : Float"),
    Row<&CastleBounds>("procedure GetCastlePlayerBounds(plHandle : Integer; var minX, maxX, minY, maxY : Float)",
                       HandleArg(THandleKind::Player, 0, TVarsOnFailure::Stated)),
    Row<&Pair<&OuterGate>::ByHandle>("function GetCastlePlayerOuterBarbakanHandle(plHandle : Integer) : Integer",
                                     kPlayer),
    Row<&PointGetPath>("function SLogicFrmPointGetPath(const StartX, StartY, EndX, EndY : Float) : Boolean"),
    Row<&TrackPointsCount>("function SLogicGetTrackPointsCount : Integer"),
    Row<&TrackPointByIndex>("procedure SLogicGetTrackPointByIndex(const ind : Integer; var posX, posY : Float)"),
});
static_assert(std::size(kRows) == 10, "the dice, castles and logic paths topic has 10 members");

}  // namespace
}  // namespace players_dice

TApiTable PlayerDiceRows() { return players_dice::kRows; }

}  // namespace engine::scriptapi
