// A game object's path requests from scripts: searched at once (the result
// comes back: 1 found and laid onto the track, 0 none, -1 end blocked, -2
// start blocked) or as a job of the world's path thread (the object's path
// status reads 100 until the result arrives at a frame start, when the
// named state runs); the path status itself; a straight-line test on the
// world grid; and the group standing between two objects.
//
// Sections: requests | line and groups | rows
#include "movement/groups/group.h"
#include "objects/world/collisioninterface.h"
#include "project/players/groups.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_pathrequests {
namespace {

// ---------------------------------------------------------------------------
// Requests

// How far start and end may be moved to a free cell when the plain forms
// search.
constexpr int32_t kPlainWaveDepth = 60;

// At once: the search's result. On the thread: the path status after
// queuing (100; left as it was when the thread takes no more jobs).
int32_t Request(TXGameObject& o, const TVec3f& start, float endX, float endZ, bool useThread, bool useClear,
                int32_t curInd, int32_t skipCount, int32_t maxWaveDepth, const std::string& state, bool urgent) {
  const TVec3f end{endX, 0, endZ};
  if (!useThread) return o.FindPath(start, end, maxWaveDepth, skipCount, curInd, useClear);
  o.RequestPath(start, end, maxWaveDepth, skipCount, curInd, useClear, state, urgent);
  return o.PathStatus;
}

// A queued plain request always replaces the track: its useClear is the
// immediate search's only.
int32_t CalcPath(TXGameObject& o, float endX, float endZ, int32_t useThread, int32_t useClear) {
  const bool threaded = ArgBool(useThread);
  return Request(o, o.Position().GetAsAffine(), endX, endZ, threaded, threaded || ArgBool(useClear), 0, 0,
                 kPlainWaveDepth, "", false);
}
int32_t CalcPathFrom(TXGameObject& o, float startX, float startZ, float endX, float endZ, int32_t useThread,
                     int32_t useClear) {
  const bool threaded = ArgBool(useThread);
  return Request(o, {startX, 0, startZ}, endX, endZ, threaded, threaded || ArgBool(useClear), 0, 0, kPlainWaveDepth, "",
                 false);
}
int32_t CalcPathWith(TXGameObject& o, float endX, float endZ, int32_t useThread, int32_t useClear, int32_t curInd,
                     int32_t skipCount, int32_t maxWaveDepth, TScriptStringRef state, int32_t calcASAP) {
  return Request(o, o.Position().GetAsAffine(), endX, endZ, ArgBool(useThread), ArgBool(useClear), curInd, skipCount,
                 maxWaveDepth, state.str(), ArgBool(calcASAP));
}

// Any value: scripts mark and reset the status with it.
void SetPathStatus(TXGameObject& o, int32_t tag) { o.PathStatus = tag; }
int32_t PathStatus(TXGameObject& o) { return o.PathStatus; }

// ---------------------------------------------------------------------------
// Line and groups

// The line from (sx, sz) to (ex, ez) on the ground tested for the object's
// own collision interface: 0 free, 1 it leaves the grid, 2 a cell blocks
// it; res the end of a free line, else the last free point. An object
// without an interface of its own (the shared one tests nothing) answers
// 0 with res zeroed.
int32_t CheckLine(TXGameObject& o, float sx, float sz, float ex, float ez, float* resX, float* resZ) {
  if (resX) *resX = 0;
  if (resZ) *resZ = 0;
  if (!o.HasOwnCollisionInterface()) return 0;
  TVec3f lastFree{0, 0, 0};
  const int32_t result = o.CollisionInterface()->CheckLine({sx, 0, sz}, {ex, 0, ez}, lastFree);
  if (resX) *resX = lastFree.x;
  if (resZ) *resZ = lastFree.z;
  return result;
}

// The group the segment from the object to the target crosses, looked up
// from the object's group: an enemy group first, else a friend's.
int32_t GroupBetween(TXGameObject& o, int32_t targetHandle) {
  TXFormationGroup* group = FormationGroupOf(o);
  TXGameObject* target = CheckGameObjectHandle(targetHandle);
  if (!group || !target) return 0;
  TXGroup* between = group->FindGroupOnSegment(o.Position().GetAsAffine(), target->Position().GetAsAffine());
  return between ? GroupHandleEncode(between) : 0;
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);
const TApiFailure kZeroed = HandleArg(THandleKind::GameObject, 0, TVarsOnFailure::Zeroed);

template <auto Body>
using Pair = Twins<GameObjectOwner, Body>;
template <auto Body>
using ZeroingPair = Twins<GameObjectOwner, Body, 0, TVarsOnFailure::Zeroed>;

const auto kRows = Places<go_order::PathsEx + 1>({
    Row<&Pair<&CalcPath>::ByHandle>("function GameObjectCalcPathByHandle(const GOHandle: Integer; const EndX, EndZ: "
                                    "Float; useThread, useClear : Boolean) : Integer",
                                    kObject),
    Row<&Pair<&CalcPathFrom>::ByHandle>("function GameObjectCalcPathExtByHandle(const GOHandle: Integer; const StartX, "
                                        "StartZ, EndX, EndZ: Float; useThread, useClear : Boolean) : Integer",
                                        kObject),
    Row<&Pair<&CalcPathWith>::ByHandle>(
        "function GameObjectCalcPathAdvByHandle(const GOHandle: Integer; const EndX, EndZ: Float; const useThread, "
        "useClear : Boolean; const curInd, skipCount, maxWaveDepth : Integer; const onThreadState : String; const "
        "calcASAP : Boolean) : Integer",
        kObject),
    Row<&Pair<&SetPathStatus>::ByHandle>("procedure SetGameObjectTagPathDataThread(const GOHandle, Tag : Integer)",
                                         kObject),
    Row<&Pair<&PathStatus>::ByHandle>("function GetGameObjectTagPathDataThread(const GOHandle : Integer) : Integer",
                                      kObject),
    Row<&ZeroingPair<&CheckLine>::ByHandle>("function GameObjectCheckLine(GOHandle: Integer; lsx, lsz, lex, lez : "
                                            "Float; var resx : Float; var resz: Float): Integer",
                                            kZeroed),
    Row<&Pair<&GroupBetween>::ByHandle>(
        "function GetGameObjectsBetweenGroupHandle(const GOHandle, TargetGOHandle: Integer): Integer", kObject),
});
static_assert(std::size(kRows) == 7, "the path requests have 7 members");

}  // namespace
}  // namespace objects_pathrequests

TApiTable GameObjectPathRequestRows() { return objects_pathrequests::kRows; }

}  // namespace engine::scriptapi
