// What a game object wears besides its effects: which materials of its
// class suit a season, the castle wall and wall cells a wall block or a
// unit on the wall belongs to, and the decal under it.
//
// Sections: season materials | castle walls | decals | rows
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "mapgen/castles/castles.h"
#include "mapgen/castles/wallconstructor.h"
#include "movement/track/trackpoint.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/objects.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"

namespace engine::scriptapi {

namespace objects_dressing {
namespace {

// ---------------------------------------------------------------------------
// Season materials

// The class's enabled material entry for the object's actor variant, while
// the object shows a material; nullptr otherwise.
const TXMeshMaterialProperty* MaterialEntry(const TXGameObject& o) {
  const TXProperties* properties = o.Properties();
  const TXMaterialProperty* materials = properties ? properties->MaterialProperty() : nullptr;
  if (!materials || !materials->Enabled || o.GetMaterialIndex() < 0) return nullptr;
  const TXMeshMaterialProperty* entry = materials->GetMeshMaterial(o.GetActorIndex());
  return entry && entry->Enabled ? entry : nullptr;
}

// Summer, autumn, winter, spring; nullptr for another season.
const TStringList* SeasonList(const TXMeshMaterialProperty& entry, int32_t season) {
  switch (season) {
    case 0:
      return &entry.UseableSummerMaterials.Get();
    case 1:
      return &entry.UseableAutumnMaterials.Get();
    case 2:
      return &entry.UseableWinterMaterials.Get();
    case 3:
      return &entry.UseableSpringMaterials.Get();
    default:
      return nullptr;
  }
}

int32_t SeasonMaterialCount(TXGameObject& o, int32_t season) {
  const TXMeshMaterialProperty* entry = MaterialEntry(o);
  const TStringList* list = entry ? SeasonList(*entry, season) : nullptr;
  return list ? list->Count() : 0;
}
bool SeasonMaterialCompatible(TXGameObject& o, int32_t season) {
  const TXMeshMaterialProperty* entry = MaterialEntry(o);
  const TStringList* list = entry ? SeasonList(*entry, season) : nullptr;
  return list && list->IndexOf(o.GetMaterialName()) >= 0;
}
// Every season's first material is the one shown.
bool SeasonMaterialSame(TXGameObject& o) {
  const TXMeshMaterialProperty* entry = MaterialEntry(o);
  if (!entry) return false;
  const std::string current = o.GetMaterialName();
  for (int32_t season = 0; season < 4; ++season) {
    const TStringList* list = SeasonList(*entry, season);
    if (list->Count() == 0 || !SameText(list->Strings(0), current)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Castle walls

// The wall constructor of the bound players' map; none without one.
TXWallConstructor* Walls() {
  TXPlayers* players = GetProjectPlayers();
  return players ? WallConstructorOf(*players) : nullptr;
}

// The walkway of the main block the object shows (by its custom name).
TXCastleWall* WallOf(const TXGameObject& o) {
  TXWallConstructor* walls = Walls();
  TXMainWallBlockItem* block =
      walls && !o.GetCustomName().empty() ? walls->FindWallBlockByGameObject(o.GetCustomName()) : nullptr;
  return block ? walls->GetCastleWall(block) : nullptr;
}

int32_t CollidedCount(TXGameObject& o) {
  const TXCastleWall* wall = WallOf(o);
  return wall ? wall->OccupiedCount : 0;
}
int32_t MaxCollidedCount(TXGameObject& o) {
  const TXCastleWall* wall = WallOf(o);
  return wall ? wall->GetRowCount() * wall->GetColumnCount() : 0;
}
int32_t WallHandle(TXGameObject& o) {
  const TXCastleWall* wall = WallOf(o);
  return wall ? wall->ScriptId.Handle() : 0;
}

TXCastleWallCell* WantedCell(const TXGameObject& o) {
  const TXMovingTrackPoint* track = HeldTrack(o);
  return track ? AsCastleWallCell(track->WantWallCell) : nullptr;
}
int32_t WantedCellHandle(TXGameObject& o) {
  const TXCastleWallCell* cell = WantedCell(o);
  return cell ? cell->ScriptId.Handle() : 0;
}
int32_t WantedWallHandle(TXGameObject& o) {
  const TXCastleWallCell* cell = WantedCell(o);
  return cell && cell->Wall() ? cell->Wall()->ScriptId.Handle() : 0;
}
int32_t ActiveCellHandle(TXGameObject& o) {
  const TXMovingTrackPoint* track = HeldTrack(o);
  const TXCastleWallCell* cell = track ? AsCastleWallCell(track->ActiveWallCell) : nullptr;
  return cell ? cell->ScriptId.Handle() : 0;
}
// The occupied cell stays.
void DeleteWantedCell(TXGameObject& o) {
  if (TXMovingTrackPoint* track = HeldTrack(o)) track->SetWantWallCell(nullptr);
}

// ---------------------------------------------------------------------------
// Decals

int32_t DecalHandle(TXGameObject& o) {
  const TXDecal* decal = DecalOf(o);
  return decal ? decal->ScriptId.Handle() : 0;
}
// The object's decal is freed (through its manager) unless it is the one
// named; then the named decal, taken from any object it was under, is the
// object's.
void SetDecal(TXGameObject& o, int32_t decalHandle) {
  TXDecal* decal = CheckDecalHandle(decalHandle);
  if (decal && o.Decal() == decal) return;
  o.ReleaseDecal();
  if (decal) decal->AttachTo(o);
}
void DestroyDecal(TXGameObject& o) { o.ReleaseDecal(); }
// The decal stays in the world, nobody's.
void DetachDecal(TXGameObject& o) {
  if (TXDecal* decal = DecalOf(o))
    decal->Detach();
  else
    o.LinkDecal(nullptr);
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

const auto kRows = Places<go_order::DecalsEx + 1>({
    Row<&Twins<GameObjectOwner, &SeasonMaterialCount>::ByHandle>(
        "function GameObjectGetUseableSeasonMaterialCount(const GOHandle, Season : Integer) : Integer", kObject),
    Row<&Twins<GameObjectOwner, &SeasonMaterialCompatible>::ByHandle>(
        "function GameObjectIsSeasonMaterialCompatible(const GOHandle, Season : Integer) : Boolean", kObject),
    Row<&Twins<GameObjectOwner, &SeasonMaterialSame>::ByHandle>(
        "function GameObjectIsSeasonMaterialSame(const GOHandle : Integer) : Boolean", kObject),
    Row<&Twins<GameObjectOwner, &CollidedCount>::ByHandle>("function GetWallCollidedCount(GOHandle: Integer): Integer",
                                                           kObject),
    Row<&Twins<GameObjectOwner, &MaxCollidedCount>::ByHandle>(
        "function GetWallMaxCollidedCount(GOHandle: Integer): Integer", kObject),
    Row<&Twins<GameObjectOwner, &WallHandle>::ByHandle>(
        "function GetGameObjectWallHandleByHandle(const wallHandle : Integer) : Integer", kObject),
    Row<&Twins<GameObjectOwner, &WantedCellHandle>::ByHandle>(
        "function GetGameObjectWantWallCellHandleByHandle(const GOHandle : Integer) : Integer", kObject),
    Row<&Twins<GameObjectOwner, &WantedWallHandle>::ByHandle>(
        "function GetGameObjectWantWallHandleByHandle(const GOHandle : Integer) : Integer", kObject),
    Row<&Twins<GameObjectOwner, &ActiveCellHandle>::ByHandle>(
        "function GetGameObjectActiveWallCellHandleByHandle(const GOHandle : Integer) : Integer", kObject),
    Row<&Twins<GameObjectOwner, &DeleteWantedCell>::ByHandle>(
        "procedure GameObjectDeleteWantWallCellByHandle(const GOHandle : Integer)", kObject),
    Row<&Twins<GameObjectOwner, &DecalHandle>::ByHandle>(
        "function GetGameObjectDecalHandleByHandle(const goHnd : Integer) : Integer", kObject),
    Row<&Twins<GameObjectOwner, &SetDecal>::ByHandle>(
        "procedure SetGameObjectDecalHandleByHandle(const goHnd, decHnd : Integer)", kObject),
    Row<&Twins<GameObjectOwner, &DestroyDecal>::ByHandle>(
        "procedure GameObjectDestroyDecalByHandle(const goHnd : Integer)", kObject),
    Row<&Twins<GameObjectOwner, &DetachDecal>::ByHandle>(
        "procedure GameObjectDeattachDecalByHandle(const goHnd : Integer)", kObject),
});
static_assert(std::size(kRows) == 14, "the seasons, walls and decals topic has 14 members");

}  // namespace
}  // namespace objects_dressing

TApiTable GameObjectDressingRows() { return objects_dressing::kRows; }

}  // namespace engine::scriptapi
