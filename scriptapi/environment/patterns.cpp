// The light-pattern and water table, rows 63..90 of the family: scripts
// switch and blend the light patterns the environment is given, choose the
// map's water type and edit the map's water fields.
#include "environment/environment.h"
#include "environment/lightpatterns.h"
#include "project/map/map.h"
#include "project/map/waterfields.h"
#include "project/project.h"
#include "scriptapi/environment/routines_internal.h"
#include "scriptapi/frame/roles.h"
#include "terrain/water/water.h"

namespace engine::scriptapi {
namespace environmentapi {

// Carries out script calls on light patterns, water types and water fields. Each routine looks its
// target up anew on every call, through BoundLightPatterns, ScriptWaterManager, ScriptWaterFields
// or FieldAt, so no pointer outlives a change of project. The target goes with a lambda to Act or
// ActText, which skip the lambda when the target is null. kRows ties the routines to the
// declarations scripts see, and PatternAndWaterRows hands that table out.
TXWaterManager* ScriptWaterManager() {
  TXProject* project = BoundProject();
  return project ? &project->Map().WaterManager() : nullptr;
}
// Only the project can be missing here: Map() and WaterFields() answer references, so with a
// project the result is not null.
TXWaterFields* ScriptWaterFields() {
  TXProject* project = BoundProject();
  return project ? &project->Map().WaterFields() : nullptr;
}

namespace environment_patterns {
namespace {

// ---------------------------------------------------------------------------
// Light patterns: IDs are matched ignoring ASCII case; an unknown ID or an
// index out of range does nothing.

void ApplyPattern(TScriptStringRef id) noexcept {
  Act<void>(BoundLightPatterns(), [&](TXLightPatterns& p) { p.SetPatternByID(id.view()); });
}
void ApplyPatternAt(int32_t index) noexcept {
  // The index goes on unchecked; the range test belongs to SetPatternByIndex.
  Act<void>(BoundLightPatterns(), [&](TXLightPatterns& p) { p.SetPatternByIndex(index); });
}
// Refused while a blend runs.
void StartBlend(TScriptStringRef id) noexcept {
  Act<void>(BoundLightPatterns(), [&](TXLightPatterns& p) { p.StartBlendTo(id.view()); });
}
// Text rows do not return their string: it is written through result, which comes before the
// script's own arguments, as in PatternID below.
void BlendTarget(TScriptString* result) noexcept {
  ActText(result, BoundLightPatterns(), [](TXLightPatterns& p) { return p.BlendToPatternID(); });
}
// Nothing unless a blend runs; else its target at once.
void FinishBlend() noexcept {
  Act<void>(BoundLightPatterns(), [](TXLightPatterns& p) { p.FinishBlend(); });
}
int32_t PatternCount() noexcept {
  return Act<int32_t>(BoundLightPatterns(), [](TXLightPatterns& p) { return p.Count(); });
}
void PatternID(TScriptString* result, int32_t index) noexcept {
  ActText(result, BoundLightPatterns(), [&](TXLightPatterns& p) {
    // Items can answer null, so the pointer is tested before ID is read.
    const TXLightPattern* pattern = p.Items(index);
    // An index without a pattern gives the empty string. Both branches yield a std::string by
    // value, so the lambda hands back a copy and no reference into the list.
    return pattern ? pattern->ID : std::string();
  });
}
// Empties the list held by the light patterns. The flare file name and angle rows of the sky table
// act on the environment itself and are not touched here.
void ClearLensFlareData() noexcept {
  Act<void>(BoundLightPatterns(), [](TXLightPatterns& p) { p.LensFlareDataList().Clear(); });
}

// ---------------------------------------------------------------------------
// The water type: an unknown name or index leaves none current.

void SetWaterName(TScriptStringRef name) noexcept {
  Act<void>(ScriptWaterManager(), [&](TXWaterManager& w) { w.SetCurrentWaterName(name.view()); });
}
void WaterName(TScriptString* result) noexcept {
  ActText(result, ScriptWaterManager(), [](TXWaterManager& w) { return w.GetCurrentWaterName(); });
}
void SetWaterIndex(int32_t index) noexcept {
  Act<void>(ScriptWaterManager(), [&](TXWaterManager& w) { w.SetCurrentWaterIndex(index); });
}
// Without a project this answers the default 0, not the -1 that the field lookup by name gives.
int32_t WaterIndex() noexcept {
  return Act<int32_t>(ScriptWaterManager(), [](TXWaterManager& w) { return w.GetCurrentWaterIndex(); });
}
float WaterOffset() noexcept {
  return Act<float>(ScriptWaterManager(), [](TXWaterManager& w) { return w.GetCurrentWaterOffset(); });
}

// ---------------------------------------------------------------------------
// Water fields: an index outside the list names none (var parameters as
// they were).

TXWaterField* FieldAt(int32_t index) {
  // Joins two failures into one null: no bound project, or an index GetFieldAt does not find. The
  // routines built on it therefore need no range check of their own.
  TXWaterFields* fields = ScriptWaterFields();
  return fields ? fields->GetFieldAt(index) : nullptr;
}

void ClearFields() noexcept {
  Act<void>(ScriptWaterFields(), [](TXWaterFields& f) { f.Clear(); });
}
int32_t FieldCount() noexcept {
  return Act<int32_t>(ScriptWaterFields(), [](TXWaterFields& f) { return f.Count(); });
}
int32_t FieldIndexOf(TScriptStringRef name) noexcept {
  // The last argument is the answer without a project. It has to be -1 because 0 is the index of
  // the first field; for an unknown name the answer comes from IndexOfName.
  return Act<int32_t>(
      ScriptWaterFields(), [&](TXWaterFields& f) { return f.IndexOfName(name.view()); }, -1);
}
void FieldNameAt(TScriptString* result, int32_t index) noexcept {
  // The lambda returns by value, so ActText gets a copy of the name.
  ActText(result, FieldAt(index), [](TXWaterField& f) { return f.Name; });
}
// A new field of the map's partition with the rectangle between the two
// corners; its index, -1 when the map has no partition to place it in.
int32_t AddField(TScriptStringRef name, float tx, float tz, float bx, float bz, float offsetY) noexcept {
  return Act<int32_t>(
      ScriptWaterFields(),
      [&](TXWaterFields& fields) {
        // Add puts the field into the list before it has a name or a rectangle; the lines below
        // fill it in through the returned pointer, which still belongs to the list.
        TXWaterField* field = fields.Add();
        // Leaves before anything is written through the null pointer. The literal also fixes the
        // lambda's deduced return type, so both returns must keep the same integer type.
        if (!field) return -1;
        field->Name = name.str();
        field->SetRect(tx, tz, bx, bz);
        field->OffsetY = offsetY;
        // Relies on Add placing the new field last: with two fields present the count becomes 3
        // and the answer is 2.
        return fields.Count() - 1;
      },
      -1);
}
void DeleteField(int32_t index) noexcept {
  Act<void>(ScriptWaterFields(), [&](TXWaterFields& f) { f.Delete(index); });
}
// Gives an existing field a new rectangle and offset as AddField does for a new one; the name
// stays.
void SetFieldCoord(int32_t index, float tx, float tz, float bx, float bz, float offsetY) noexcept {
  Act<void>(FieldAt(index), [&](TXWaterField& f) {
    f.SetRect(tx, tz, bx, bz);
    f.OffsetY = offsetY;
  });
}
// The rectangle as its smaller and larger corners, whatever order it was
// given in.
void FieldCoord(int32_t index, float* minX, float* minZ, float* maxX, float* maxZ, float* offsetY) noexcept {
  // A field keeps its centre and size, so the corners are worked out: with centre X 10 and Width
  // 4, minX is 10 - 2 = 8 and maxX is 8 + 4 = 12. Height is the extent along Z, not upwards. The
  // maxima are built from the minima, so the minima must be written first.
  Act<void>(FieldAt(index), [&](TXWaterField& f) {
    *minX = f.Position().X() - f.Width * 0.5f;
    *minZ = f.Position().Z() - f.Height * 0.5f;
    *maxX = *minX + f.Width;
    *maxZ = *minZ + f.Height;
    *offsetY = f.OffsetY;
  });
}
// The name is stored as given, with no test here for another field of that name.
void SetFieldName(int32_t index, TScriptStringRef name) noexcept {
  Act<void>(FieldAt(index), [&](TXWaterField& f) { f.Name = name.str(); });
}
// One component after the other, each with its own change notification.
void SetFieldPosition(int32_t index, float x, float y, float z) noexcept {
  Act<void>(FieldAt(index), [&](TXWaterField& f) {
    // Position is the centre that FieldCoord works from, so moving it shifts the whole rectangle
    // and keeps its size: Width 4 moved to X 20 reads back as 18 to 22.
    f.Position().SetX(x);
    f.Position().SetY(y);
    f.Position().SetZ(z);
  });
}
void FieldPosition(int32_t index, float* x, float* y, float* z) noexcept {
  // The three pointers are written only inside the lambda, so without a field the script's
  // variables keep their values.
  Act<void>(FieldAt(index),
            [&](TXWaterField& f) { *x = f.Position().X(), *y = f.Position().Y(), *z = f.Position().Z(); });
}
// OffsetY is a value of its own beside the position's Y; setting one leaves the other alone.
void SetFieldOffsetY(int32_t index, float offsetY) noexcept {
  Act<void>(FieldAt(index), [&](TXWaterField& f) { f.OffsetY = offsetY; });
}
// Answers through a var parameter, so a script can preset its variable and see it unchanged when
// the index names no field.
void FieldOffsetY(int32_t index, float* offsetY) noexcept {
  Act<void>(FieldAt(index), [&](TXWaterField& f) { *offsetY = f.OffsetY; });
}

// Rows that answer -1 without their target.
constexpr TApiFailure kMinusOne{THandleKind::None, 0, -1, TVarsOnFailure::Left, ""};

// A row's place in the list is its number, counted from 63, so new rows may not be slipped in
// between. Each routine's parameters must match its declaration: Integer is int32_t, Float is
// float, a var Float is float*, and a String result is the leading TScriptString*. kMinusOne
// repeats for the row the -1 its routine passes to Act.
const auto kRows = Places<63>({
    Row<&ApplyPattern>("procedure SetLightPattern(const ID : String)"),
    Row<&ApplyPatternAt>("procedure SetLightPatternByIndex(Index : Integer)"),
    Row<&Set<&BoundLightPatterns, &TXLightPatterns::BlendToPatternInterval>>(
        "procedure SetBlendToLightPatternInterval(Interval : Integer)"),
    Row<&Get<&BoundLightPatterns, &TXLightPatterns::BlendToPatternInterval>>(
        "function GetBlendToLightPatternInterval : Integer"),
    Row<&StartBlend>("procedure SetBlendToLightPattern(const ID : String)"),
    Row<&BlendTarget>("function GetBlendToLightPattern : String"),
    Row<&FinishBlend>("procedure ResetBlendToLightPattern"),
    Row<&PatternCount>("function GetLightPatternsCount : Integer"),
    Row<&PatternID>("function GetLightPatternID(Index : Integer) : String"),
    Row<&ClearLensFlareData>("procedure LensFlareDataListClear"),
    Row<&SetWaterName>("procedure SetCurrentWaterName(const name : String)"),
    Row<&WaterName>("function GetCurrentWaterName : String"),
    Row<&SetWaterIndex>("procedure SetCurrentWaterIndex(const index : Integer)"),
    Row<&WaterIndex>("function GetCurrentWaterIndex : Integer"),
    Row<&WaterOffset>("function GetCurrentWaterOffset : Float"),
    Row<&ClearFields>("procedure WaterFieldsClear()"),
    Row<&FieldCount>("function WaterFieldGetCount : Integer"),
    Row<&FieldIndexOf>("function WaterFieldGetIndexByName(const name : String) : Integer", kMinusOne),
    Row<&FieldNameAt>("function WaterFieldGetNameByIndex(const index : Integer) : String"),
    Row<&AddField>("function WaterFieldAdd(const name : String; const tx, tz, bx, bz, offsety : Float) : Integer",
                   kMinusOne),
    Row<&DeleteField>("procedure WaterFieldDelete(const index : Integer)"),
    Row<&SetFieldCoord>("procedure WaterFieldSetCoord(const index : Integer; const tx, tz, bx, bz, offsety : Float)"),
    Row<&FieldCoord>("procedure WaterFieldGetCoord(const index : Integer; var minx : Float; var minz : Float; var "
                     "maxx : Float; var maxz : Float; var offsety : Float)"),
    Row<&SetFieldName>("procedure WaterFieldSetName(const index : Integer; const name : String)"),
    Row<&SetFieldPosition>("procedure WaterFieldSetPosition(const index : Integer; const x, y, z : Float)"),
    Row<&FieldPosition>(
        "procedure WaterFieldGetPosition(const index : Integer; var x : Float; var y : Float; var z : Float)"),
    Row<&SetFieldOffsetY>("procedure WaterFieldSetOffsetY(const index : Integer; const offsety : Float)"),
    Row<&FieldOffsetY>("procedure WaterFieldGetOffsetY(const index : Integer; var offsety : Float)"),
});
// 63 + 28 - 1 = 90, the last row of the family. This catches a row added or dropped, but not two
// rows that changed places.
static_assert(std::size(kRows) == 28, "the light-pattern and water table has 28 rows");

}  // namespace
}  // namespace environment_patterns
}  // namespace environmentapi

// kRows has internal linkage, so this is its way out of the file; EnvironmentTables lists it after
// SkyRows to keep the numbering.
TApiTable PatternAndWaterRows() { return environmentapi::environment_patterns::kRows; }

}  // namespace engine::scriptapi
