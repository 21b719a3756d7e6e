// The content libraries as palettes and menus read them: the races, the
// object classes each race offers with their size, meshes, materials and
// design-time visibility, and the texts of the locale tables.
//
// A race or object that is not found answers 0, False, '' (or the -1 and
// 1.0 its row names); nothing raises into the script.
#include <algorithm>

#include "content/objectcollection.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/races.h"
#include "content/tables/texttables.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodlevels.h"
#include "project/project.h"
#include "project/resource.h"
#include "scriptapi/control/control.h"
#include "scriptapi/frame/owners.h"

namespace engine::scriptapi {

namespace control_races {
namespace {

// Looks the race library up through the bound project on each call and keeps no pointer between
// script calls. Without a bound project it returns null, which the callers pass on to Act or
// ActText or test themselves.
TXRaces* ScriptRaces() {
  TXProject* project = BoundProject();
  return project ? &project->Resource().Races() : nullptr;
}
// Finds a race's object collection by the race's name. Null stands for each failure alike: no
// project, no race of that name, or a race without a collection, so callers need a single test.
TXObjectCollection* RaceObjects(std::string_view raceName) {
  TXRaces* races = ScriptRaces();
  TXRace* race = races ? races->FindRace(raceName) : nullptr;
  return race ? race->GetObjectCollection() : nullptr;
}
// The common first step of the per-object queries below: race name to collection, then index to
// item. The index counts within that one race's collection, the same one IndexOfObject searches,
// so an index is meaningful only together with its race name.
TXObjectItem* RaceObject(std::string_view raceName, int32_t index) {
  TXObjectCollection* objects = RaceObjects(raceName);
  return objects ? objects->GetItem(index) : nullptr;
}
// A property of the object's class when the class has it switched on.
template <class P>
P* Enabled(P* property) {
  // A missing property and one that is switched off both become null, so callers need not tell the
  // two apart.
  return property && property->Enabled ? property : nullptr;
}
TXActorProperty* ActorPropertyOf(TXObjectItem& o) { return Enabled(o.GetProperties()->ActorProperty()); }
// The enabled test covers the material property as a whole. The entry for the single mesh is
// returned as GetMeshMaterial gives it, and callers must still test it for null.
TXMeshMaterialProperty* MeshMaterialsOf(TXObjectItem& o, int32_t mesh) {
  TXMaterialProperty* materials = Enabled(o.GetProperties()->MaterialProperty());
  return materials ? materials->GetMeshMaterial(mesh) : nullptr;
}

// ---------------------------------------------------------------------------
// Races and object classes

int32_t CountOfRaces() {
  return Act<int32_t>(ScriptRaces(), [](TXRaces& r) { return int32_t(r.RaceCount()); });
}
void RaceName(TScriptString* result, int32_t index) {
  TXRaces* races = ScriptRaces();
  ActText(result, races ? races->GetRace(index) : nullptr, [](TXRace& r) { return r.Name; });
}
int32_t CountOfObjects(TScriptStringRef race) {
  return Act<int32_t>(RaceObjects(race.view()), [](TXObjectCollection& c) { return int32_t(c.Count()); });
}
void BaseNameOfObject(TScriptString* result, TScriptStringRef race, int32_t index) {
  ActText(result, RaceObject(race.view(), index), [](TXObjectItem& o) { return o.GetBaseName(); });
}
int32_t IndexOfObject(TScriptStringRef race, TScriptStringRef baseName) {
  // The trailing -1 is the answer when the race has no collection to search. It cannot be 0,
  // because 0 is the index of a real object. The row of this function names the same -1, so change
  // both together.
  return Act<int32_t>(
      RaceObjects(race.view()), [&](TXObjectCollection& c) { return int32_t(c.IndexOfBaseName(baseName.view())); }, -1);
}
// The largest half extent of the object's LOD actor (loaded when it is
// not), scaled by the class's scale property when it has one.
float RadiusBox(TScriptStringRef race, int32_t index) {
  // An object that is not found answers 1, as its row says, while a found object without a LOD
  // actor keeps its zero extents and answers 0.
  return Act<float>(
      RaceObject(race.view(), index),
      [](TXObjectItem& o) {
        TVector4f half{};
        if (TXLODActor* actor = o.GetLODActor()) actor->GetHalfExtentsUnscaled(half);
        // Each axis is multiplied by its own default scale and by the common factor. Half extents
        // 1, 2, 0.5 with scale 3, 1, 1 and factor 2 become 6, 4, 1.
        if (TXScaleProperty* scale = Enabled(o.GetProperties()->ScaleProperty())) {
          const float factor = scale->DefaultScaleFactor;
          half.x *= scale->DefaultScale.x * factor;
          half.y *= scale->DefaultScale.y * factor;
          half.z *= scale->DefaultScale.z * factor;
        }
        // The maximum is taken after scaling because the scale can change which axis is largest:
        // in the example above y leads with 2 before it, x with 6 after it.
        return std::max({half.x, half.y, half.z});
      },
      1);
}
// This is the upper bound for the mesh index in MeshUseable, which then reads a flag for each
// mesh. A count of 3 therefore does not say that all three meshes are useable.
int32_t CountMeshes(TScriptStringRef race, int32_t index) {
  return Act<int32_t>(RaceObject(race.view(), index), [](TXObjectItem& o) {
    TXActorProperty* actor = ActorPropertyOf(o);
    return actor ? actor->CountUseableMeshes() : 0;
  });
}
void MeshName(TScriptString* result, TScriptStringRef race, int32_t index, int32_t mesh) {
  ActText(result, RaceObject(race.view(), index), [&](TXObjectItem& o) -> std::string {
    // The name comes from the LOD actor's variants and not from the actor property, so it does not
    // depend on that property being switched on.
    TXLODActor* actor = o.GetLODActor();
    TXLODActorCollection* variant = actor ? actor->GetVariant(mesh) : nullptr;
    return variant ? variant->ActorName : std::string();
  });
}
bool MeshUseable(TScriptStringRef race, int32_t index, int32_t mesh) {
  return Act<bool>(RaceObject(race.view(), index), [&](TXObjectItem& o) {
    TXActorProperty* actor = ActorPropertyOf(o);
    // The range is tested before the flag is read, and the order matters. With a count of 3, mesh
    // 2 answers its own flag, while mesh 3 or -1 answers False without reaching GetUseableMesh.
    return actor && mesh >= 0 && mesh < actor->CountUseableMeshes() && actor->GetUseableMesh(mesh);
  });
}
int32_t CountUseableMaterials(TScriptStringRef race, int32_t index, int32_t mesh) {
  return Act<int32_t>(RaceObject(race.view(), index), [&](TXObjectItem& o) {
    TXMeshMaterialProperty* materials = MeshMaterialsOf(o, mesh);
    // No materials for the mesh, or a material property that is switched off, counts as 0, so a
    // script's loop over the names simply does not run.
    return materials ? int32_t(materials->UseableMaterials->Count()) : 0;
  });
}
void UseableMaterialName(TScriptString* result, TScriptStringRef race, int32_t index, int32_t mesh, int32_t material) {
  ActText(result, RaceObject(race.view(), index), [&](TXObjectItem& o) -> std::string {
    TXMeshMaterialProperty* materials = MeshMaterialsOf(o, mesh);
    // The null test must come first, since the bound is read through the same pointer. With two
    // materials, indices 0 and 1 give names and 2 or -1 gives an empty text. The lambda spells out
    // its return type because the empty braces alone give the compiler nothing to deduce.
    if (!materials || material < 0 || material >= int32_t(materials->UseableMaterials->Count())) return {};
    return materials->UseableMaterials->Strings(material);
  });
}
bool VisibleAtDesignTime(TScriptStringRef race, int32_t index) {
  return Act<bool>(RaceObject(race.view(), index), [](TXObjectItem& o) {
    // An object without an enabled design property answers False, the same as one whose property
    // hides it.
    TXDesignProperty* design = Enabled(o.GetProperties()->DesignProperty());
    return design && design->VisibleAtDesignTime;
  });
}

// ---------------------------------------------------------------------------
// Locale tables: names stay inside the game's data tree (the resource's
// setter refuses any other and needs the file to exist)

TXResource* ScriptResource() {
  TXProject* project = BoundProject();
  return project ? &project->Resource() : nullptr;
}
void LocaleTableFileName(TScriptString* result) {
  ActText(result, ScriptResource(), [](TXResource& r) { return r.LocaleTableFileName; });
}
void SetLocaleTableFileName(TScriptStringRef name) {
  // The new name goes through the resource's setter, not straight into the field the getter reads,
  // because the checks are made there. The quoted property name selects which file name changes,
  // and SetLocaleListFileName differs only in that text.
  Act<void>(ScriptResource(), [&](TXResource& r) { r.SetFileNameProperty("LocaleTableFileName", name.str()); });
}
void LocaleListFileName(TScriptString* result) {
  ActText(result, ScriptResource(), [](TXResource& r) { return r.LocaleTableListFileName; });
}
void SetLocaleListFileName(TScriptStringRef name) {
  Act<void>(ScriptResource(), [&](TXResource& r) { r.SetFileNameProperty("LocaleTableListFileName", name.str()); });
}
// Reads the single locale table. The UseTags switch is not passed here; it reaches only the two
// lookups in the table list below.
void LocaleItem(TScriptString* result, TScriptStringRef key) {
  ActText(result, ScriptResource(), [&](TXResource& r) { return r.LocaleTable().GetText(key.view()); });
}
void LocaleListItemByIndex(TScriptString* result, int32_t index, TScriptStringRef key) {
  ActText(result, ScriptResource(), [&](TXResource& r) {
    const TXLocaleTableList& list = r.LocaleTableList();
    // The list's own UseTags is read at each call, so a change made by SetLocaleUseTags applies
    // from the next lookup on.
    return list.GetTableTextByIndex(index, key.view(), list.UseTags);
  });
}
// Same lookup as by index, but the table is chosen by its ID, so the caller does not depend on the
// order of the tables in the list.
void LocaleListItemByID(TScriptString* result, TScriptStringRef id, TScriptStringRef key) {
  ActText(result, ScriptResource(), [&](TXResource& r) {
    const TXLocaleTableList& list = r.LocaleTableList();
    return list.GetTableText(id.view(), key.view(), list.UseTags);
  });
}
bool LocaleUseTags() {
  return Act<bool>(ScriptResource(), [](TXResource& r) { return r.LocaleTableList().UseTags; });
}
void SetLocaleUseTags(int32_t on) {
  // Writes the flag in the resource's own list, so it is shared by all scripts that read texts
  // from that list, not kept per caller.
  Act<void>(ScriptResource(), [&](TXResource& r) { r.LocaleTableList().UseTags = ArgBool(on); });
}

// ---------------------------------------------------------------------------
// Rows

const auto kRows = Places<project_order::Races + 1>({
    Row<&CountOfRaces>(" function GetCountOfRaces(): Integer"),
    Row<&RaceName>(" function GetRaceNameByIndex(Index: Integer): String"),
    Row<&CountOfObjects>(" function GetCountOfObjectsByRaceName(const RaceName: String): Integer"),
    Row<&BaseNameOfObject>(" function GetBaseNameOfObjectByIndex(const RaceName: String; Index: Integer): String"),
    Row<&IndexOfObject>(" function GetIndexOfObjectByBaseName(const RaceName: String; const BaseName: String): Integer",
                        {THandleKind::None, 0, -1, {}, ""}),
    Row<&RadiusBox>(" function GetRadiusBoxOfObjectByIndex(const RaceName: String; Index: Integer): Float",
                    {THandleKind::None, 0, 1, {}, ""}),
    Row<&CountMeshes>(" function GetCountMeshesOfObjectByIndex(const RaceName: String; Index: Integer): Integer"),
    Row<&MeshName>(
        " function GetMeshNameOfObjectByIndex(const RaceName: String; Index: Integer; IndexMesh: Integer): String"),
    Row<&MeshUseable>(
        " function GetMeshUseableOfObjectByIndex(const RaceName: String; Index: Integer; IndexMesh: Integer): Boolean"),
    Row<&CountUseableMaterials>(" function GetCountUseableMaterialsOfObjectByIndex(const RaceName: String; Index: "
                                "Integer; IndexMesh: Integer): Integer"),
    Row<&UseableMaterialName>(" function GetUseableMaterialNameOfObjectByIndex(const RaceName: String; Index: Integer; "
                              "IndexMesh: Integer; IndexMaterial: Integer): String"),
    Row<&VisibleAtDesignTime>(
        " function GetVisibleAtDesignTimeOfObjectByIndex(const RaceName: String; Index: Integer): Boolean"),
    Row<&LocaleTableFileName>(" function GetLocaleTableFileName : String"),
    Row<&SetLocaleTableFileName>("procedure SetLocaleTableFileName(const val : String)"),
    Row<&LocaleListFileName>(" function GetLocaleTableListFileName : String"),
    Row<&SetLocaleListFileName>("procedure SetLocaleTableListFileName(const val : String)"),
    Row<&LocaleItem>(" function GetLocaleTableItem(const sKey: String): String"),
    Row<&LocaleListItemByIndex>(
        " function GetLocaleTableListItemByIndex(const ind : Integer; const sKey: String): String"),
    Row<&LocaleListItemByID>(" function GetLocaleTableListItemByID(const sID, sKey: String): String"),
    Row<&LocaleUseTags>(" function GetLocaleTableListUseTags : Boolean"),
    Row<&SetLocaleUseTags>("procedure SetLocaleTableListUseTags(const val : Boolean)"),
});
// Stops the build when a row is added or dropped without changing this number, so the table cannot
// change size unnoticed.
static_assert(std::size(kRows) == 21, "the races and locale topic has 21 members");

}  // namespace
}  // namespace control_races

// The table has internal linkage, so this function is how code outside the file gets at the rows.
TApiTable ProjectRaceRows() { return control_races::kRows; }

}  // namespace engine::scriptapi
