// What a game object aims at and how it gets there, from scripts: the
// position its state goes for, the object its track turns toward, turns
// set up with turning animations, arrow flights from a start point, and
// paths searched at once on the world grid and laid onto its track.
//
// As everywhere in the track rows, setters give the object its own track
// first; getters read the one it holds.
//
// Sections: the track | targets | turning | arrow flights | paths | rows
#include <algorithm>
#include <cmath>

#include "base/files/gametypes.h"
#include "base/files/texthelpers.h"
#include "base/ground/ballistics.h"
#include "base/maths/detmath.h"
#include "movement/collision/gridcollision.h"
#include "movement/path/path.h"
#include "movement/track/trackpoint.h"
#include "objects/world/world.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_targets {
namespace {

// ---------------------------------------------------------------------------
// The track

template <class F>
void WriteTrack(TXGameObject& o, F&& body) {
  if (TXMovingTrackPoint* track = OwnTrack(o)) body(*track);
}

// ---------------------------------------------------------------------------
// Targets

float StateTargetX(TXGameObject& o) { return o.StateTargetPosition.x; }
float StateTargetY(TXGameObject& o) { return o.StateTargetPosition.y; }
float StateTargetZ(TXGameObject& o) { return o.StateTargetPosition.z; }
void SetStateTarget(TXGameObject& o, float x, float y, float z) { o.StateTargetPosition = {x, y, z}; }

// A handle that names no game object clears the target.
void SetTargetObject(TXGameObject& o, int32_t target) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.SetRotatingTargetObject(CheckGameObjectHandle(target)); });
}
TXGameObject* TargetObject(TXGameObject& o) {
  TXMovingTrackPoint* track = HeldTrack(o);
  return track ? track->GetRotatingTargetObject() : nullptr;
}
std::string TargetPlayerName(TXGameObject& o) {
  TXGameObject* target = TargetObject(o);
  return target ? target->GetPlayerName() : std::string();
}
std::string TargetCustomName(TXGameObject& o) {
  TXGameObject* target = TargetObject(o);
  return target ? target->GetCustomName() : std::string();
}

// ---------------------------------------------------------------------------
// Turning

// Value names without regard to letter case; an unknown one is trmNone.
void SetRotatingMode(TXGameObject& o, TScriptStringRef name) {
  TXTargetRotatingMode mode = TXTargetRotatingMode::trmNone;
  for (size_t i = 0; i < std::size(TXTargetRotatingModeNames); ++i)
    if (SameText(TXTargetRotatingModeNames[i], name.view())) mode = TXTargetRotatingMode(i);
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.SetTargetRotatingMode(mode); });
}
void SetRotatingVector(TXGameObject& o, float x, float y, float z) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.RotatingTargetDirection = {x, y, z}; });
}
void SetRotatingCoords(TXGameObject& o, float x, float y, float z) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.RotatingTargetCoordinates = {x, y, z}; });
}

// A turn toward aim (a direction for trmToTargetDirectionVector, a point
// for trmToTargetCoordinates). Turns below minAngle degrees are not made
// and leave the track as it was. Otherwise the turning animation of the
// side the aim lies on plays in steps of about animAngle degrees (45 when
// not above 0), each lasting interval ms (1000 below 1): the turn step is
// set so that the whole turn takes that many steps, and setting the mode
// last starts the turn.
bool SetupTurn(TXGameObject& o, TXTargetRotatingMode mode, const TVec3f& aim, TScriptStringRef left,
               TScriptStringRef right, TScriptStringRef idle, float animAngle, int32_t interval, float minAngle,
               int32_t useCycles) {
  TXMovingTrackPoint* t = OwnTrack(o);
  if (!t) return false;
  TVec3f& slot = mode == TXTargetRotatingMode::trmToTargetDirectionVector ? t->RotatingTargetDirection
                                                                          : t->RotatingTargetCoordinates;
  const TVec3f before = slot;
  slot = aim;
  const double cosine = std::clamp(double(t->GetRotatingCosine(mode)), -1.0, 1.0);
  const float angle = float(DetArcCos(cosine)) * 57.29578f;
  if (angle < minAngle) {
    slot = before;
    return false;
  }
  t->AnimationNameMove = t->IsRotatingNegative(mode) ? left.str() : right.str();
  t->AnimationNameStand = idle.str();
  t->Options = ArgBool(useCycles) ? uint8_t(t->Options | TXMovingTrackPoint::UseAnimationCyclesBit)
                                  : uint8_t(t->Options & ~TXMovingTrackPoint::UseAnimationCyclesBit);
  if (interval < 1) interval = 1000;
  if (!(animAngle > 0)) animAngle = 45;
  // At least one step; a tiny step angle cannot ask for more steps than a
  // turn has milliseconds in a day.
  const double wanted = std::ceil((double(animAngle) / 2 + double(angle)) / double(animAngle)) - 1;
  const int32_t steps = int32_t(std::clamp(wanted, 1.0, 86400000.0));
  t->TurnStep = float(t->TurnStepInterval) * angle / (float(interval) * float(steps));
  t->RotatingCycles = steps;
  t->SetTargetRotatingMode(mode);
  return true;
}
bool TurnToDirection(TXGameObject& o, float x, float y, float z, TScriptStringRef left, TScriptStringRef right,
                     TScriptStringRef idle, float animAngle, int32_t interval, float minAngle, int32_t useCycles) {
  return SetupTurn(o, TXTargetRotatingMode::trmToTargetDirectionVector, {x, y, z}, left, right, idle, animAngle,
                   interval, minAngle, useCycles);
}
bool TurnToTarget(TXGameObject& o, float x, float y, float z, TScriptStringRef left, TScriptStringRef right,
                  TScriptStringRef idle, float animAngle, int32_t interval, float minAngle, int32_t useCycles) {
  return SetupTurn(o, TXTargetRotatingMode::trmToTargetCoordinates, {x, y, z}, left, right, idle, animAngle, interval,
                   minAngle, useCycles);
}

// ---------------------------------------------------------------------------
// Arrow flights

void SetFly(TXGameObject& o, int32_t fly) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.Fly = ArgBool(fly); });
}

// The flight starts where the object is put now, as any move puts it
// (the coordinates tell the object, which applies its rules).
TXMovingTrackPoint* Launch(TXGameObject& o, const TVec3f& start) {
  TXMovingTrackPoint* t = OwnTrack(o);
  if (!t) return nullptr;
  t->ArrowStart = start;
  o.Position().SetPoint(start.x, start.y, start.z);
  return t;
}
// Along the ground toward the target. A target straight above or below the
// start gives no such direction: the object's own facing made level is
// taken then, and +x when it faces straight up or down.
TVec3f LevelDirection(TXGameObject& o, const TVec3f& start, const TVec3f& target) {
  TVec3f d{target.x - start.x, 0, target.z - start.z};
  float length = std::sqrt(d.x * d.x + d.z * d.z);
  if (!(length > 0)) {
    const TVec3f facing = o.GetTransformedVirtualDirection();
    d = {facing.x, 0, facing.z};
    length = std::sqrt(d.x * d.x + d.z * d.z);
    if (!(length > 1e-6f)) return {1, 0, 0};
  }
  return {d.x / length, 0, d.z / length};
}
TXMovingTrackPoint* LaunchAt(TXGameObject& o, const TVec3f& start, const TVec3f& target) {
  TXMovingTrackPoint* t = Launch(o, start);
  if (!t) return nullptr;
  t->ArrowTarget = target;
  t->ArrowDirection = LevelDirection(o, start, target);
  return t;
}

void Arrow(TXGameObject& o, float sx, float sy, float sz, float dx, float dy, float dz, float angle, float speed,
           float time) {
  if (TXMovingTrackPoint* t = Launch(o, {sx, sy, sz})) {
    t->ArrowDirection = {dx, dy, dz};
    t->ArrowAngle = angle;
    t->ArrowSpeed = speed;
    t->ArrowTime = time;
  }
}
void ArrowAtSpeed(TXGameObject& o, float sx, float sy, float sz, float tx, float ty, float tz, float speed,
                  float time) {
  const TVec3f start{sx, sy, sz}, target{tx, ty, tz};
  if (TXMovingTrackPoint* t = LaunchAt(o, start, target)) {
    t->ArrowAngle = ArrowLaunchAngle(start, target, speed);
    t->ArrowSpeed = speed;
    t->ArrowTime = time;
  }
}
// The flight shows at visible / speed of its real pace.
void ArrowAtAngleSeen(TXGameObject& o, float sx, float sy, float sz, float tx, float ty, float tz, float angle,
                      float time, float visible) {
  const TVec3f start{sx, sy, sz}, target{tx, ty, tz};
  if (TXMovingTrackPoint* t = LaunchAt(o, start, target)) {
    t->ArrowAngle = angle;
    t->ArrowSpeed = ArrowLaunchSpeed(start, target, angle);
    t->ArrowSpeedFactor = visible / t->ArrowSpeed;
    t->ArrowTime = time;
  }
}
void ArrowAtAngle(TXGameObject& o, float sx, float sy, float sz, float tx, float ty, float tz, float angle,
                  float time) {
  ArrowAtAngleSeen(o, sx, sy, sz, tx, ty, tz, angle, time, 7);
}
void SetArrowEpsilon(TXGameObject& o, float distance) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.ArrowTargetEpsilonDistance = distance; });
}
float ArrowEpsilon(TXGameObject& o) {
  TXMovingTrackPoint* t = HeldTrack(o);
  return t ? t->ArrowTargetEpsilonDistance : 0.0f;
}

// ---------------------------------------------------------------------------
// Paths

// A grid search from the cell of start to the cell of end (their y not
// used) in the world of the object's player, appended to the object's
// points (the start cell's centre, the turns, the end cell's centre, less
// the points a free line skips); nothing is appended when none is found,
// nor for an object without a player. The search runs on a copy of the
// object's collision interface settings, so neither the object's interface
// nor the shared default one changes.
void AppendPath(TXGameObject& o, const TVec3f& start, const TVec3f& end) {
  IXGamePlayer* player = o.GetGamePlayer();
  TXWorld* world = player ? player->GetWorld() : nullptr;
  if (!world) return;
  std::unique_ptr<TXCollisionInterface> copy = o.CollisionInterface()->CloneForSearch();
  TXGridCollisionInterface* searcher = AsGridInterface(copy.get());
  if (!searcher) return;
  searcher->SetWorld(world);
  TXPath& path = searcher->Path();
  const TXCellIndex from = world->PositionToCell({start.x, 0, start.z});
  const TXCellIndex to = world->PositionToCell({end.x, 0, end.z});
  path.StartCol = from.Col, path.StartRow = from.Row;
  path.TargetCol = to.Col, path.TargetRow = to.Row;
  if (!path.Search()) return;
  TXMovingTrackPoint* track = OwnTrack(o);
  if (!track) return;
  path.FillTrackPoint(*track);
  track->UpdateTargetPosition();
}
void CreatePath(TXGameObject& o, float sx, float sy, float sz, float ex, float ey, float ez) {
  AppendPath(o, {sx, sy, sz}, {ex, ey, ez});
}
// From the last point of the track, or from where the object stands.
void AddPath(TXGameObject& o, float ex, float ey, float ez) {
  TXTrackPoint* track = o.TrackPoint();
  const TVec3f start =
      track->GetPointCount() > 0 ? track->GetPoint(track->GetPointCount() - 1) : o.Position().GetAsAffine();
  AppendPath(o, start, {ex, ey, ez});
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

template <auto Body>
using Pair = Twins<GameObjectOwner, Body>;

const auto kRows = Places<go_order::Targets + 1>({
    // Targets
    Row<&Pair<&StateTargetX>::My>("function GetGameObjectMyStateTargetPositionX(): Float"),
    Row<&Pair<&StateTargetX>::ByHandle>("function GetGameObjectStateTargetPositionXByHandle(GOHandle: Integer): Float",
                                        kObject),
    Row<&Pair<&StateTargetY>::My>("function GetGameObjectMyStateTargetPositionY(): Float"),
    Row<&Pair<&StateTargetY>::ByHandle>("function GetGameObjectStateTargetPositionYByHandle(GOHandle: Integer): Float",
                                        kObject),
    Row<&Pair<&StateTargetZ>::My>("function GetGameObjectMyStateTargetPositionZ(): Float"),
    Row<&Pair<&StateTargetZ>::ByHandle>("function GetGameObjectStateTargetPositionZByHandle(GOHandle: Integer): Float",
                                        kObject),
    Row<&Pair<&SetStateTarget>::My>("procedure SetGameObjectMyStateTargetPosition(X: Float; Y: Float; Z: Float)"),
    Row<&Pair<&SetStateTarget>::ByHandle>(
        "procedure SetGameObjectStateTargetPositionByHandle(GOHandle: Integer; X: Float; Y: Float; Z: Float)", kObject),
    Row<&Pair<&SetTargetObject>::My>("procedure SetGameObjectMyTargetObjectByHandle(GOHandle: Integer)"),
    Row<&Pair<&SetTargetObject>::ByHandle>(
        "procedure SetGameObjectTargetObjectByHandle(GOHandle: Integer; TargetGOHandle: Integer)", kObject),
    Row<&Pair<&TargetPlayerName>::My>("function GetGameObjectMyTargetObjectPlayerName(): String"),
    Row<&Pair<&TargetCustomName>::My>("function GetGameObjectMyTargetObjectCustomName(): String"),
    // Turning
    Row<&Pair<&SetRotatingMode>::My>("procedure SetGameObjectMyTargetRotatingMode(const RotatingMode: String)"),
    Row<&Pair<&SetRotatingMode>::ByHandle>(
        "procedure SetGameObjectTargetRotatingModeByHandle(goHandle: Integer; const RotatingMode: String)", kObject),
    Row<&Pair<&SetRotatingVector>::My>("procedure SetGameObjectMyRotatingTargetVector(X: Float; Y: Float; Z: Float)"),
    Row<&Pair<&SetRotatingCoords>::My>("procedure SetGameObjectMyRotatingTargetCoords(X: Float; Y: Float; Z: Float)"),
    Row<&Pair<&TurnToDirection>::My>(
        "function GameObjectMySetupRotatingToDirection(DirX, DirY, DirZ: Float; const sTurnLeft: String; const "
        "sTurnRight: String; const sIdle: String; fAnimAngle: Float; AnimTimeInterval: Integer; fMinTurnAngle: Float; "
        "bUseCycles: Boolean): Boolean"),
    Row<&Pair<&TurnToTarget>::My>(
        "function GameObjectMySetupRotatingToTarget(PosX, PosY, PosZ: Float; const sTurnLeft: String; const "
        "sTurnRight: String; const sIdle: String; fAnimAngle: Float; AnimTimeInterval: Integer; fMinTurnAngle: Float; "
        "bUseCycles: Boolean): Boolean"),
    // Flying and arrow flights
    Row<&Pair<&SetFly>::My>("procedure SetGameObjectMyFly(Fly: Boolean)"),
    Row<&Pair<&SetFly>::ByHandle>("procedure SetGameObjectFlyByHandle(GOHandle: Integer; Fly: Boolean)", kObject),
    Row<&Pair<&Arrow>::My>("procedure SetGameObjectMyArrow(StartPositionX: Float; StartPositionY: Float; "
                           "StartPositionZ: Float; DirX: Float; DirY: Float; DirZ: Float; Angle: Float; Speed: Float; "
                           "Time: Float)"),
    Row<&Pair<&Arrow>::ByHandle>("procedure SetGameObjectArrowByHandle(GOHandle: Integer; StartPositionX: Float; "
                                 "StartPositionY: Float; StartPositionZ: Float; DirX: Float; DirY: Float; DirZ: Float; "
                                 "Angle: Float; Speed: Float; Time: Float)",
                                 kObject),
    Row<&Pair<&ArrowAtSpeed>::My>("procedure SetGameObjectMyArrowTargetCoords(StartPositionX: Float; StartPositionY: "
                                  "Float; StartPositionZ: Float; TargetCoordX: Float; TargetCoordY: Float; "
                                  "TargetCoordZ: Float; Speed: Float; Time: Float)"),
    Row<&Pair<&ArrowAtSpeed>::ByHandle>(
        "procedure SetGameObjectArrowTargetCoordsByHandle(GOHandle: Integer; StartPositionX: Float; StartPositionY: "
        "Float; StartPositionZ: Float; TargetCoordX: Float; TargetCoordY: Float; TargetCoordZ: Float; Speed: Float; "
        "Time: Float)",
        kObject),
    Row<&Pair<&ArrowAtAngle>::My>("procedure SetGameObjectMyArrowTargetCoordsAngle(StartPositionX: Float; "
                                  "StartPositionY: Float; StartPositionZ: Float; TargetCoordX: Float; TargetCoordY: "
                                  "Float; TargetCoordZ: Float; Angle: Float; Time: Float)"),
    Row<&Pair<&ArrowAtAngle>::ByHandle>(
        "procedure SetGameObjectArrowTargetCoordsAngleByHandle(GOHandle: Integer; StartPositionX: Float; "
        "StartPositionY: Float; StartPositionZ: Float; TargetCoordX: Float; TargetCoordY: Float; TargetCoordZ: "
        "Float; Angle: Float; Time: Float)",
        kObject),
    Row<&Pair<&ArrowAtAngleSeen>::ByHandle>(
        "procedure SetGameObjectArrowTargetCoordsAngleExByHandle(GOHandle: Integer; StartPositionX: Float; "
        "StartPositionY: Float; StartPositionZ: Float; TargetCoordX: Float; TargetCoordY: Float; TargetCoordZ: "
        "Float; Angle: Float; Time: Float; VisibleSpeed : Float)",
        kObject),
    Row<&Pair<&SetArrowEpsilon>::My>("procedure SetGameObjectMyArrowTargetEpsilonDistance(Distance: Float)"),
    Row<&Pair<&SetArrowEpsilon>::ByHandle>(
        "procedure SetGameObjectArrowTargetEpsilonDistanceByHandle(GOHandle: Integer; Distance: Float)", kObject),
    Row<&Pair<&ArrowEpsilon>::My>("function GetGameObjectMyArrowTargetEpsilonDistance(): Float"),
    // Paths
    Row<&Pair<&CreatePath>::My>("procedure GameObjectMyCreatePath(StartX: Float; StartY: Float; StartZ: Float; EndX: "
                                "Float; EndY: Float; EndZ: Float)"),
    Row<&Pair<&AddPath>::My>("procedure GameObjectMyAddPath(EndX: Float; EndY: Float; EndZ: Float)"),
});
static_assert(std::size(kRows) == 32, "the targets topic has 32 members");

}  // namespace
}  // namespace objects_targets

TApiTable GameObjectTargetRows() { return objects_targets::kRows; }

}  // namespace engine::scriptapi
