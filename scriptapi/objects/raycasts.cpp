// How a game object meets the ground and rays, from scripts: placing it on
// the terrain again, lining it up with the slope now or on every change of
// its animation frame, the ray-cast settings of its collision-mesh
// property, a ray cast against it and its visible children, the automatic
// offset, its selection size, and the water and tile at its place.
//
// Sections: ground | ray-cast settings | offset and selection | water and
// tiles | rows
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/gameobject.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/objects.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/terrain.h"

namespace engine::scriptapi {

namespace objects_raycasts {
namespace {

using Hook = TXGameObject::TFrameChangedHook;

template <class P>
P* Enabled(P* property) {
  return property && property->Enabled ? property : nullptr;
}
TXCollisionMeshProperty* Mesh(TXGameObject& o) {
  return o.Properties() ? Enabled(o.Properties()->CollisionMeshProperty()) : nullptr;
}

// ---------------------------------------------------------------------------
// Ground

void RayCastTerrain(TXGameObject& o) {
  o.PlacedThisFrame = false;
  o.PlaceOnGround(true);
}
void RayCastNormalize(TXGameObject& o, int32_t useAnimation) {
  o.NormalizeToTerrain(o.GetCurrentFrame(), ArgBool(useAnimation));
}
void SetNormalizeHook(TXGameObject& o, int32_t mode) {
  o.SetFrameChangedHook(ArgBool(mode) ? Hook::RayCastNormalize : Hook::None);
}
bool NormalizeHook(TXGameObject& o) { return o.FrameChangedHook() == Hook::RayCastNormalize; }

// ---------------------------------------------------------------------------
// Ray-cast settings

bool RayCastIntersect(TXGameObject& o) { return o.IsRayCastIntersectEnabled(); }
void SetRayCastIntersect(TXGameObject& o, int32_t value) {
  if (TXCollisionMeshProperty* mesh = Mesh(o)) mesh->RayCastIntersect = ArgBool(value);
}
bool UsingTLF(TXGameObject& o) { return o.IsRayCastUsingTLF(); }
// The objects standing on this one are let go on every frame change only
// while the object detects collisions, is hit by rays and places them by
// its transformation frames; otherwise the object's frame-changed hook
// goes, whichever it was.
void SetUsingTLF(TXGameObject& o, int32_t value) {
  TXCollisionMeshProperty* mesh = Mesh(o);
  if (!mesh) return;
  mesh->RayCastUsingTLF = ArgBool(value);
  const bool release = mesh->Detection && mesh->RayCastIntersect && mesh->RayCastUsingTLF;
  o.SetFrameChangedHook(release ? Hook::StandingRelease : Hook::None);
}
std::string NotifyState(TXGameObject& o) { return o.GetRayCastNotifyState(); }
void SetNotifyState(TXGameObject& o, TScriptStringRef state) {
  if (TXCollisionMeshProperty* mesh = Mesh(o)) mesh->RayCastNotifyState = state.str();
}

// The nearest hit on the object or one of its visible children, its normal
// of unit length; zeroes without a hit.
bool RayCastChildren(TXGameObject& o, float sx, float sy, float sz, float dx, float dy, float dz, float* px, float* py,
                     float* pz, float* nx, float* ny, float* nz) {
  TVec3f point{0, 0, 0}, normal{0, 0, 0};
  const bool hit = o.RayCastWithChildren({sx, sy, sz}, {dx, dy, dz}, normal, point);
  float* out[6] = {px, py, pz, nx, ny, nz};
  const float in[6] = {point.x, point.y, point.z, normal.x, normal.y, normal.z};
  for (int i = 0; i < 6; ++i)
    if (out[i]) *out[i] = in[i];
  return hit;
}

// ---------------------------------------------------------------------------
// Offset and selection

TXOffsetProperty* Offset(TXGameObject& o) { return o.Properties() ? o.Properties()->OffsetProperty() : nullptr; }
bool AutoOffset(TXGameObject& o) {
  const TXOffsetProperty* offset = Offset(o);
  return offset && offset->AutoOffset;
}
void SetAutoOffset(TXGameObject& o, int32_t value) {
  if (TXOffsetProperty* offset = Offset(o)) offset->AutoOffset = ArgBool(value);
}
float SelectionSize(TXGameObject& o) {
  const TXSelectionProperty* selection = o.Properties() ? Enabled(o.Properties()->SelectionProperty()) : nullptr;
  return selection ? selection->SelectionSize * o.Scale().X() : 0.0f;
}

// ---------------------------------------------------------------------------
// Water and tiles

bool InWater(TXGameObject& o) { return o.IsInWater(); }
float DepthUnderWater(TXGameObject& o) { return o.GetDepthUnderWater(); }
// The index in the map's terrain set of the tile block that covers most of
// the cell under the object; 0 where there is none (outside the map, under
// water, without a set).
int32_t TileInPosition(TXGameObject& o) {
  TXTerrain* terrain = TerrainUnder(o);
  TXHeightField* field = terrain ? terrain->HeightField() : nullptr;
  TXTerrainSet* set = terrain ? terrain->TerrainSet() : nullptr;
  if (!field || !set) return 0;
  const TVec3f p = o.Position().GetAsAffine();
  const int32_t type = field->GetDominantTileType(p.x, p.z);
  const TXTileBlock* block = type >= 0 ? set->GetTileBlock(type) : nullptr;
  return block && block != set->NULLTileBlock ? type : 0;
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);
const TApiFailure kMinusOne = HandleArg(THandleKind::GameObject, -1, TVarsOnFailure::Left);

template <auto Body, int32_t Fail = 0>
using Pair = Twins<GameObjectOwner, Body, Fail>;

const auto kRows = Places<go_order::RayCasts + 1>({
    Row<&Pair<&RayCastTerrain>::ByHandle>("procedure GameObjectDoRayCastTerrainByHandle(GOHandle: Integer)", kObject),
    Row<&Pair<&RayCastTerrain>::My>("procedure GameObjectMyDoRayCastTerrain"),
    Row<&Pair<&RayCastNormalize>::ByHandle>(
        "procedure GameObjectDoRayCastNormalize(GOHandle: Integer; const useAnimation : Boolean)", kObject),
    Row<&Pair<&RayCastNormalize>::My>("procedure GameObjectMyDoRayCastNormalize(const useAnimation : Boolean)"),
    Row<&Pair<&SetNormalizeHook>::ByHandle>(
        "procedure SetGameObjectRayCastNormalizeFrameChangedByHandle(GOHandle: Integer; mode : Boolean)", kObject),
    Row<&Pair<&SetNormalizeHook>::My>("procedure SetGameObjectMyRayCastNormalizeFrameChanged(mode : Boolean)"),
    Row<&Pair<&NormalizeHook>::ByHandle>(
        "function GetGameObjectRayCastNormalizeFrameChangedByHandle(GOHandle: Integer) : Boolean", kObject),
    Row<&Pair<&NormalizeHook>::My>("function GetGameObjectMyRayCastNormalizeFrameChanged : Boolean"),
    Row<&Pair<&RayCastIntersect>::ByHandle>(
        "function GetGameObjectRayCastIntersectEnabledByHandle(const goHnd : Integer) : Boolean", kObject),
    Row<&Pair<&SetRayCastIntersect>::ByHandle>(
        "procedure SetGameObjectRayCastIntersectEnabledByHandle(const goHnd : Integer; val : Boolean)", kObject),
    Row<&Pair<&UsingTLF>::ByHandle>("function GetGameObjectRayCastUsingTLFByHandle(const goHnd : Integer): Boolean",
                                    kObject),
    Row<&Pair<&SetUsingTLF>::ByHandle>(
        "procedure SetGameObjectRayCastUsingTLFByHandle(const goHnd : Integer; val : Boolean)", kObject),
    Row<&Pair<&NotifyState>::ByHandle>(
        "function GetGameObjectRayCastNotifyStateByHandle(const goHnd : Integer) : String", kObject),
    Row<&Pair<&SetNotifyState>::ByHandle>(
        "procedure SetGameObjectRayCastNotifyStateByHandle(const goHnd : Integer; val : String)", kObject),
    Row<&Pair<&AutoOffset, 1>::ByHandle>("function GetGameObjectAutoOffsetByHandle(GOHandle : Integer): Boolean",
                                         HandleArg(THandleKind::GameObject, 1, TVarsOnFailure::Left)),
    Row<&Pair<&AutoOffset>::My>("function GetGameObjectMyAutoOffset(): Boolean"),
    Row<&Pair<&SetAutoOffset>::ByHandle>(
        "procedure SetGameObjectAutoOffsetByHandle(GOHandle : Integer; AutoOffset: Boolean)", kObject),
    Row<&Pair<&SetAutoOffset>::My>("procedure SetGameObjectMyAutoOffset(AutoOffset: Boolean)"),
    Row<&Pair<&SelectionSize>::ByHandle>("function GetGameObjectSelectionSizeByHandle(GOHandle: Integer): Float",
                                         kObject),
    Row<&Pair<&InWater>::ByHandle>("function GetGameObjectPositionInWaterByHandle(GOHandle: Integer): Boolean",
                                   kObject),
    Row<&Pair<&InWater>::My>("function GetGameObjectMyPositionInWater(): Boolean"),
    Row<&Pair<&DepthUnderWater, -1>::ByHandle>(
        "function GetGameObjectDepthUnderWaterByHandle(GOHandle: Integer): Float", kMinusOne),
    Row<&Pair<&DepthUnderWater, -1>::My>("function GetGameObjectMyDepthUnderWater(): Float"),
    Row<&Pair<&TileInPosition>::ByHandle>("function GetGameObjectTileInPositionByHandle(GOHandle: Integer): Integer",
                                          kObject),
    Row<&Pair<&TileInPosition>::My>("function GetGameObjectMyTileInPosition(): Integer"),
});

const auto kExRows = Places<go_order::RayCastsEx + 1>({
    Row<&Pair<&RayCastChildren>::ByHandle>(
        "function OctreeRayCastIntersectChildren(GOHandle: Integer; rs_x, rs_y, rs_z: Float; dir_x, dir_y, dir_z: "
        "Float; var p_x, p_y, p_z: Float; var n_x, n_y, n_z: Float) : Boolean",
        kObject),
});
static_assert(std::size(kRows) + std::size(kExRows) == 26, "the ray-cast topic has 26 members");

}  // namespace
}  // namespace objects_raycasts

TApiTable GameObjectRayCastRows() { return objects_raycasts::kRows; }
TApiTable GameObjectRayCastExRows() { return objects_raycasts::kExRows; }

}  // namespace engine::scriptapi
