// What a click means, for the interface scripts: the world objects under a
// ground point, in a circle or on a ray (the ray-cast list), the ground
// point under a screen point, the game manager's ray test, the managers'
// picked sets, the brush and selection modes, and the stretch brush with
// the groups the player stretched.
//
// The ray-cast list keeps script handles, not references: an entry whose
// object was freed since the list was filled reads 0, and the sort passes
// it over (it stays behind the live entries).
//
// Sections: the ray-cast list | ray casts and picks | picked sets | modes |
// stretch brush and stretch groups | rows
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/files/gametypes.h"
#include "base/files/persistent.h"
#include "movement/stretch/stretchgroups.h"
#include "objects/gameobject.h"
#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project/managers/selection.h"
#include "project/players/groups.h"
#include "project/project.h"
#include "scene/tree/camera.h"
#include "scriptapi/control/control.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/worldviews.h"

namespace engine::scriptapi {

namespace control_picking {
namespace {

TVec3f Minus(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVec3f Plus(const TVec3f& a, const TVec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVec3f Times(const TVec3f& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
float LengthOf(const TVec3f& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// The other frame: the terrain's ray test takes points with z negated.
TVec3f Flipped(const TVec3f& a) { return {a.x, a.y, -a.z}; }

// ---------------------------------------------------------------------------
// The ray-cast list

std::vector<int32_t>& RayCastList() {
  static std::vector<int32_t> list;
  return list;
}
// The list := the handles of the found objects, in the found order.
int32_t FillRayCastList(const TPersistentObjectList& found) {
  std::vector<int32_t>& list = RayCastList();
  list.clear();
  for (int32_t i = 0; i < found.Count(); ++i)
    if (auto* object = dynamic_cast<TKRTBaseSceneObject*>(found.Get(i)))
      if (const int32_t handle = SceneObjectHandle(object)) list.push_back(handle);
  return int32_t(list.size());
}

TKRTCamera* ProjectCamera(TXProject& p) { return p.Camera(); }
TVec3f CameraPoint(TXProject& p) {
  TKRTCamera* camera = ProjectCamera(p);
  return camera ? camera->AbsolutePosition().xyz() : TVec3f{0, 0, 0};
}
// The ground point under the mouse, as scene positions are.
TVec3f MouseGround(const TXProject& p) { return {p.MouseRayX, p.MouseRayY, -p.MouseRayZ}; }

// ---------------------------------------------------------------------------
// Ray casts and picks

// The list emptied, then filled by query on the project's space partition.
template <class Q>
int32_t CastWith(Q&& query) {
  RayCastList().clear();
  TXProject* project = BoundProject();
  TXSpacePartition* space = project ? project->SpacePartition() : nullptr;
  return Act<int32_t>(space, [&](TXSpacePartition& s) {
    TPersistentObjectList found;
    query(s, found);
    return FillRayCastList(found);
  });
}
int32_t CastAtPoint(float x, float z) {
  return CastWith([&](TXSpacePartition& s, TPersistentObjectList& found) { s.GetObjectsAtPoint(&found, x, z); });
}
int32_t CastInCircle(float x, float z, float radius) {
  return CastWith(
      [&](TXSpacePartition& s, TPersistentObjectList& found) { s.GetObjectsInRadius(&found, x, z, radius); });
}
int32_t CastMouseRay() {
  TXProject* project = BoundProject();
  return CastWith([&](TXSpacePartition& s, TPersistentObjectList& found) {
    s.GetObjectsOnMouseRay(&found, CameraPoint(*project), MouseGround(*project));
  });
}
// Nearest the camera first; entries whose objects are gone follow the live
// ones in their order.
void SortRayCastList() {
  Act<void>(BoundProject(), [](TXProject& p) {
    const TVec3f eye = CameraPoint(p);
    std::vector<std::pair<float, int32_t>> live;
    std::vector<int32_t> gone;
    for (int32_t handle : RayCastList()) {
      auto* object = ByHandle<TKRTBaseSceneObject>(handle);
      if (object)
        live.push_back({LengthOf(Minus(object->AbsolutePosition().xyz(), eye)), handle});
      else
        gone.push_back(handle);
    }
    std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int32_t>& list = RayCastList();
    list.clear();
    for (const auto& entry : live) list.push_back(entry.second);
    list.insert(list.end(), gone.begin(), gone.end());
  });
}
int32_t RayCastAt(int32_t index) {
  const std::vector<int32_t>& list = RayCastList();
  if (index < 0 || index >= int32_t(list.size())) return 0;
  return IsLiveObject(list[size_t(index)]) ? list[size_t(index)] : 0;
}
int32_t RayCastCount() { return int32_t(RayCastList().size()); }

// The world point under the screen point: the terrain's ray test from the
// camera towards the project's ground point under it (both in the terrain's
// frame); on a miss, the ray followed over the ground distance to the point
// the test left.
void ScreenToWorld(int32_t screenX, int32_t screenY, float* x, float* y, float* z) {
  Act<void>(BoundProject(), [&](TXProject& p) {
    TVec3f ground;
    p.ScreenToGround(screenX, screenY, ground);
    const TVec3f eye = CameraPoint(p);
    const TVec3f from = Flipped(eye);
    TVec3f d = Minus(ground, from);
    const float length = LengthOf(d);
    TVec3f result = Flipped(ground);
    IXTerrainGround* terrain = TerrainGroundOf(p);
    if (length > 1e-6f && terrain) {
      d = Times(d, 1 / length);
      TVec3f point = ground;
      if (terrain->RayCastIntersect(from, d, point)) {
        result = Flipped(point);
      } else {
        // The direction in scene positions, like the camera it starts from.
        const TVec3f left = Flipped(point), direction = Flipped(d);
        TVec3f u{left.x - eye.x, 0, left.z - eye.z};
        const float h = LengthOf(u);
        const float along = h > 1e-6f ? (direction.x * u.x + direction.z * u.z) / h : 0;
        if (along != 0) result = Plus(eye, Times(direction, h / along));
      }
    }
    if (x) *x = result.x;
    if (y) *y = result.y;
    if (z) *z = result.z;
  });
}

// The game manager's ray test on start..end: its candidates become the
// ray-cast list; the game object met first, or none (with the terrain's
// point when the terrain hides it).
TXGameObject* TraceSegment(TXGameManager& gm, const TVec3f& start, const TVec3f& end, TVec3f& hit) {
  TPersistentObjectList candidates;
  TObject* object = nullptr;
  hit = end;
  gm.RayTraceGameObjects(&candidates, start, hit, object, end);
  FillRayCastList(candidates);
  return dynamic_cast<TXGameObject*>(object);
}
TXGameManager* GameManager() {
  TXProject* project = BoundProject();
  return project ? project->GameManagerIfAny() : nullptr;
}
TXEditManager* EditManager() {
  TXProject* project = BoundProject();
  return project ? project->EditManagerIfAny() : nullptr;
}
int32_t HandleOfObject(const TXGameObject* o) { return o ? o->ScriptId.Handle() : 0; }

int32_t IntersectFromMouseRay() {
  TXProject* project = BoundProject();
  return Act<int32_t>(GameManager(), [&](TXGameManager& gm) {
    const TVec3f eye = CameraPoint(*project);
    TVec3f direction = Minus(MouseGround(*project), eye);
    const float length = LengthOf(direction);
    if (!(length > 1e-6f)) return 0;
    TKRTCamera* camera = ProjectCamera(*project);
    const float depth = camera ? camera->DepthOfView() : 100.0f;
    TVec3f hit;
    return HandleOfObject(TraceSegment(gm, eye, Plus(eye, Times(direction, depth / length)), hit));
  });
}
int32_t IntersectSegment(float sx, float sy, float sz, float ex, float ey, float ez, float* ix, float* iy, float* iz) {
  return Act<int32_t>(GameManager(), [&](TXGameManager& gm) {
    TVec3f hit;
    const int32_t handle = HandleOfObject(TraceSegment(gm, {sx, sy, sz}, {ex, ey, ez}, hit));
    if (ix) *ix = hit.x;
    if (iy) *iy = hit.y;
    if (iz) *iz = hit.z;
    return handle;
  });
}
void PickPosition(float* x, float* y, float* z) {
  Act<void>(BoundProject(), [&](TXProject& p) {
    if (x) *x = p.MouseRayX;
    if (y) *y = p.MouseRayY;
    if (z) *z = -p.MouseRayZ;
  });
}

// ---------------------------------------------------------------------------
// Picked sets

void ClearEditPicked() {
  Act<void>(EditManager(), [](TXEditManager& m) { m.PickedObjects().Clear(); });
}
void ClearGamePicked() {
  Act<void>(GameManager(), [](TXGameManager& m) { m.PickedObjects().Clear(); });
}
void DestroyEditPicked() {
  Act<void>(EditManager(), [](TXEditManager& m) { m.PickedObjects().DestroyAll(); });
}
void DestroyGamePicked() {
  Act<void>(GameManager(), [](TXGameManager& m) { m.PickedObjects().DestroyAll(); });
}
void PickedTargetPosition(float x, float y, float z) {
  Act<void>(GameManager(), [&](TXGameManager& m) {
    SelectionSetTargetPositions(&m.PickedObjects().Objects, {x, y, z});
  });
}

// ---------------------------------------------------------------------------
// Modes

void CancelBrush() {
  Act<void>(GameManager(), [](TXGameManager& m) { m.CancelBrush(true); });
}
bool IsStretchBrushMode() {
  return Act<bool>(GameManager(), [](TXGameManager& m) { return m.IsStretchBrushMode(); });
}
bool IsBrushMode() {
  return Act<bool>(GameManager(), [](TXGameManager& m) { return m.IsBrushMode() || m.HasRequest(grStretch); });
}
void StartBrush() {
  Act<void>(GameManager(), [](TXGameManager& m) {
    m.SetUseTargetBrush(false);
    m.StartBrush();
  });
}
void SetStretchTargetMode(int32_t on) {
  Act<void>(GameManager(), [&](TXGameManager& m) { m.SetUseTargetBrush(ArgBool(on)); });
}
void StartSelection(TScriptStringRef mode) {
  Act<void>(GameManager(),
            [&](TXGameManager& m) { m.StartSelection(EnumFromName(mode.view(), TXSelectionPickingMode::spmClear)); });
}
void CancelSelection() {
  Act<void>(GameManager(), [](TXGameManager& m) { m.CancelSelection(true); });
}
bool IsSelectionMode() {
  return Act<bool>(GameManager(), [](TXGameManager& m) { return m.IsSelectionMode(); });
}
void BeginSelection() {
  Act<void>(GameManager(), [](TXGameManager& m) { m.BeginSelectionUpdate(); });
}
void EndSelection() {
  Act<void>(GameManager(), [](TXGameManager& m) { m.EndSelectionUpdate(); });
}

// ---------------------------------------------------------------------------
// Stretch brush and stretch groups

int32_t StretchObject() {
  return Act<int32_t>(GameManager(), [](TXGameManager& m) { return HandleOfObject(m.StretchGameObject()); });
}
void StretchCoord(float* x, float* y, float* z) {
  Act<void>(GameManager(), [&](TXGameManager& m) {
    const TVec3f& p = m.StretchStartPoint();
    if (x) *x = p.x;
    if (y) *y = p.y;
    if (z) *z = p.z;
  });
}
bool StretchLocked() {
  return Act<bool>(GameManager(), [](TXGameManager& m) { return m.StretchBrushLocked; });
}
void SetStretchLocked(int32_t on) {
  Act<void>(GameManager(), [&](TXGameManager& m) { m.StretchBrushLocked = ArgBool(on); });
}
void SetLockedStart(float x, float y, float z) {
  Act<void>(GameManager(), [&](TXGameManager& m) { m.StretchBrushLockedStart = {x, y, z}; });
}
void SetLockedEnd(float x, float y, float z) {
  Act<void>(GameManager(), [&](TXGameManager& m) { m.StretchBrushLockedEnd = {x, y, z}; });
}
void SetLockedOffset(float value) {
  Act<void>(GameManager(), [&](TXGameManager& m) { m.StretchBrushLockedOffset = value; });
}
void SetLockedOffsetDir(float x, float y, float z) {
  Act<void>(GameManager(), [&](TXGameManager& m) { m.StretchBrushLockedDirection = {x, y, z}; });
}
// The user's stretch groups with their records (the movement code's
// collection; the stand-in holds none).
TXStretchGroupCollection* UserGroups() {
  TXGameManager* gm = GameManager();
  return gm ? UserStretchGroupsOf(*gm) : nullptr;
}
const TXStretchGroupInfo* UserGroupAt(int32_t index) {
  TXStretchGroupCollection* groups = UserGroups();
  return groups && index >= 0 && index < groups->GetCount() ? &groups->Items[size_t(index)] : nullptr;
}
int32_t UserGroupCount() {
  return Act<int32_t>(GameManager(), [](TXGameManager& m) { return m.UserStretchGroups().Count(); });
}
int32_t UserGroupByIndex(int32_t index) {
  return Act<int32_t>(GameManager(),
                      [&](TXGameManager& m) { return GroupHandleEncode(m.UserStretchGroups().Group(index)); });
}
// The object's handle looked up by its address alone: a record may point
// at an object freed since, which then has none.
int32_t UserGroupObject(int32_t index) {
  const TXStretchGroupInfo* info = UserGroupAt(index);
  return info ? ScriptHandleOf(info->IntersectObject) : 0;
}
void UserGroupCoord(int32_t index, float* x, float* y, float* z) {
  const TXStretchGroupInfo* info = UserGroupAt(index);
  if (!info) return;
  if (x) *x = info->IntersectPoint.x;
  if (y) *y = info->IntersectPoint.y;
  if (z) *z = info->IntersectPoint.z;
}
void DeleteUserGroup(int32_t groupHandle) {
  TXGroup* group = ResolveGroupHandle(groupHandle);
  TXStretchGroupCollection* groups = group ? UserGroups() : nullptr;
  if (!groups) return;
  const int32_t index = groups->IndexOfGroup(group);
  if (index >= 0) groups->DeleteGroup(index);
}

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<project_order::Picking + 1>({
    Row<&CastAtPoint>(" function GameObjectRayCast(X: Float; Z: Float): Integer"),
    Row<&CastInCircle>(" function GameObjectRayCastByRadius(x, y, radius: Float): Integer"),
    Row<&CastMouseRay>(" function GameObjectRayCastMouseRay: Integer"),
    Row<&SortRayCastList>("procedure GameObjectSortRayCastList"),
    Row<&RayCastAt>(" function GetGameObjectRayCastByIndex(Index: Integer): Integer"),
    Row<&RayCastCount>(" function GetGameObjectRayCastCount(): Integer"),
    Row<&ScreenToWorld>("procedure ScreenToWorldRayCast(aScreenX, aScreenY: Integer; var aRayX, aRayY, aRayZ: Float)"),
    Row<&IntersectFromMouseRay>("function GetRayCastIntersectGameObjectFromMouseRay() : Integer"),
    Row<&IntersectSegment>("function GetRayCastIntersectGameObject(start_x, start_y, start_z: Float; end_x, end_y, "
                           "end_z: Float; var int_x, int_y, int_z: Float) : Integer"),
    Row<&PickPosition>("procedure GetPickPosition(var X: Float; var Y: Float; var Z: Float)"),

    Row<&ClearEditPicked>("procedure ClearEditManagerPickedObjects()"),
    Row<&ClearGamePicked>("procedure ClearGameManagerPickedObjects()"),
    Row<&DestroyEditPicked>("procedure DestroyEditManagerPickedObjects()"),
    Row<&DestroyGamePicked>("procedure DestroyGameManagerPickedObjects()"),
    Row<&PickedTargetPosition>("procedure SetPickedObjectsTargetPosition(X: Float; Y: Float; Z: Float)"),

    Row<&CancelBrush>("procedure GameManagerCancelBrush"),
    Row<&IsStretchBrushMode>(" function GameManagerIsStretchBrushMode:Boolean"),
    Row<&IsBrushMode>(" function GameManagerIsBrushMode:Boolean"),
    Row<&StartBrush>("procedure GameManagerStartBrush"),
    Row<&SetStretchTargetMode>("procedure SetGameManagerStretchTargetMode(bTargetMode: Boolean)"),
    Row<&StartSelection>("procedure GameManagerStartSelection(const sMode: String)"),
    Row<&CancelSelection>("procedure GameManagerCancelSelection"),
    Row<&IsSelectionMode>(" function GameManagerIsSelectionMode:Boolean"),
    Row<&BeginSelection>("procedure GameManagerBeginSelection"),
    Row<&EndSelection>("procedure GameManagerEndSelection"),

    Row<&StretchObject>("function GetStretchGameObject : Integer"),
    Row<&StretchCoord>("procedure GetStretchCoord(var X: Float; var Y: Float; var Z: Float)"),
    Row<&StretchLocked>("function GetStretchBrushLocked() : boolean"),
    Row<&SetStretchLocked>("procedure SetStretchBrushLocked(Value : boolean)"),
    Row<&SetLockedStart>("procedure SetStretchBrushLockedStart(StartX, StartY, StartZ : Float)"),
    Row<&SetLockedEnd>("procedure SetStretchBrushLockedEnd(EndX, EndY, EndZ : Float)"),
    Row<&SetLockedOffset>("procedure SetStretchBrushLockedOffset(Value : Float)"),
    Row<&SetLockedOffsetDir>("procedure SetStretchBrushLockedOffsetDir(DirX, DirY, DirZ : Float)"),
    Row<&UserGroupCount>("function GetUserStretchGroupsCount : Integer"),
    Row<&UserGroupByIndex>("function GetUserStretchGroupByIndex(Index : integer) : Integer"),
    Row<&UserGroupObject>("function GetUserStretchIntGameObjectHandleByIndex(Index : integer) : Integer"),
    Row<&UserGroupCoord>("procedure GetUserStretchIntCoordByIndex(Index : integer; var x,y,z : Float)"),
    Row<&DeleteUserGroup>("procedure DeleteUserStretchGroupByGroupHandle(grHandle : Integer)",
                          HandleArg(THandleKind::Group)),
});
static_assert(std::size(kRows) == 38, "the picking topic has 38 members");

}  // namespace
}  // namespace control_picking

TApiTable ProjectPickingRows() { return control_picking::kRows; }

}  // namespace engine::scriptapi
