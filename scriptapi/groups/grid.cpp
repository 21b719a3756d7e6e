// A group's formation from scripts: its spacing and shape settings, its
// grid (columns, format, cells and the members in them, holes closed along
// columns or rows, the passes a rebuild runs instead) and laying the
// members out on it.
//
// The grid is rebuilt lazily: columns and format only mark it changed; the
// rebuild row, an application of the formation or the group's own logic
// build it.
//
// Sections: settings | the grid | cells and members | defragmentation |
// rows
#include "base/generalhelpers.h"
#include "movement/groups/group.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/groups/groups.h"

namespace engine::scriptapi {

namespace groups_grid {
namespace {

// The group's own grid by reference, never a copy, so the bodies below that assign to its fields
// (NeedDefragmentation, Static, MinCols, DefragModes) change the live grid. Returning it by value
// would still compile for many of them but lose the write.
TXGameObjectsGrid& Grid(TXFormationGroup& g) { return g.GameObjectsGrid(); }

// ---------------------------------------------------------------------------
// Settings

float MinX(TXFormationGroup& g) { return g.MinX(); }
float MinY(TXFormationGroup& g) { return g.MinY(); }
float OffsetX(TXFormationGroup& g) { return g.OffsetX(); }
float OffsetY(TXFormationGroup& g) { return g.OffsetY(); }
// These four setters go through the group's methods, while settings such as Angle and Circular
// further down are assigned straight to fields. Keep the calls: whatever the group does when a
// spacing value changes would be bypassed by a direct store. No range is checked here, so zero and
// negative values are passed on.
void SetMinX(TXFormationGroup& g, float value) { g.SetMinX(value); }
void SetMinY(TXFormationGroup& g, float value) { g.SetMinY(value); }
void SetOffsetX(TXFormationGroup& g, float value) { g.SetOffsetX(value); }
void SetOffsetY(TXFormationGroup& g, float value) { g.SetOffsetY(value); }
bool RandomOffset(TXFormationGroup& g) { return g.RandomOffset(); }
// A script Boolean arrives as a 32-bit integer, so each Boolean setter takes int32_t and converts
// with ArgBool before storing. SetDefragMode below is the exception, with its own test on the low
// byte.
void SetRandomOffset(TXFormationGroup& g, int32_t value) { g.SetRandomOffset(ArgBool(value)); }
float Angle(TXFormationGroup& g) { return g.Angle; }
// A plain store: the value is neither wrapped nor limited here, so a script reads back through
// Angle the same number it set, as long as nothing else has written the field.
void SetAngle(TXFormationGroup& g, float value) { g.Angle = value; }
bool NearestPoint(TXFormationGroup& g) { return g.NearestPoint; }
void SetNearestPoint(TXFormationGroup& g, int32_t value) { g.NearestPoint = ArgBool(value); }
bool WidthReflection(TXFormationGroup& g) { return g.PermitWidthReflection; }
bool HeightReflection(TXFormationGroup& g) { return g.PermitHeightReflection; }
void SetWidthReflection(TXFormationGroup& g, int32_t value) { g.PermitWidthReflection = ArgBool(value); }
void SetHeightReflection(TXFormationGroup& g, int32_t value) { g.PermitHeightReflection = ArgBool(value); }
bool Circular(TXFormationGroup& g) { return g.Circular; }
void SetCircular(TXFormationGroup& g, int32_t value) { g.Circular = ArgBool(value); }
// This state and the two reflection results below can be read by scripts but have no setter among
// the rows. The switches a script can set are separate fields: Circular, PermitWidthReflection and
// PermitHeightReflection.
bool CircularBuilded(TXFormationGroup& g) { return g.CircularBuilded; }
bool BaseReflected(TXFormationGroup& g) { return g.BaseReflect; }
bool FinalReflected(TXFormationGroup& g) { return g.FinalReflect; }
bool AdditingMode(TXFormationGroup& g) { return g.AdditingMode; }
void SetAdditingMode(TXFormationGroup& g, int32_t value) { g.AdditingMode = ArgBool(value); }
float IntersectionKoef(TXFormationGroup& g) { return g.IntersectionKoef; }
void SetIntersectionKoef(TXFormationGroup& g, float value) { g.IntersectionKoef = value; }

// ---------------------------------------------------------------------------
// The grid

void SetColumns(TXFormationGroup& g, int32_t columns) { Grid(g).SetColumns(columns); }
// Asks the grid for its column count and does not build it first. Here 0 is not used as the
// failure value: the row gives 1 when the group isn't found, and so does Rows.
int32_t Columns(TXFormationGroup& g) { return Grid(g).GridCols(); }
int32_t Rows(TXFormationGroup& g) { return Grid(g).GridRows(); }
// Value names in any case; any other text gives gfNone.
void SetFormat(TXFormationGroup& g, TScriptStringRef name) { Grid(g).SetGridFormat(GridFormatFromName(name.view())); }
// The reverse of SetFormat, going from the grid's format value back to its name. After SetFormat
// with an unknown text this gives the name of gfNone, not the text the script passed.
std::string Format(TXFormationGroup& g) { return GridFormatToName(Grid(g).GridFormat()); }
// Does its work when the grid is marked as changed, so a script can set columns and format one
// after the other and pay for a single build here. Calling it again with nothing changed is cheap.
void Rebuild(TXFormationGroup& g) { Grid(g).RebuildIfChanged(); }
// The two placement orders: the members laid out on their places (plain,
// and with the rows squeezed between the obstacles); each asks the record
// gate first.
void Apply(TXFormationGroup& g) { g.Apply(); }
void ApplyExt(TXFormationGroup& g) { g.ApplyExt(); }
bool GridChanged(TXFormationGroup& g) { return Grid(g).GridChanged(); }
// Reads a stored flag, which scripts may also set. It is not the same question as DefragNeeded
// below, which has the grid work out its answer, so the two can differ.
bool NeedDefragmentation(TXFormationGroup& g) { return Grid(g).NeedDefragmentation; }
void SetNeedDefragmentation(TXFormationGroup& g, int32_t value) { Grid(g).NeedDefragmentation = ArgBool(value); }
bool StaticGrid(TXFormationGroup& g) { return Grid(g).Static; }
void SetStaticGrid(TXFormationGroup& g, int32_t value) { Grid(g).Static = ArgBool(value); }
// Stored as given, also a minimum above the maximum.
void SetMinMaxCols(TXFormationGroup& g, int32_t minCols, int32_t maxCols) {
  // Both limits are plain stores. Nothing here marks the grid changed or builds it, unlike a
  // change of columns or format.
  Grid(g).MinCols = minCols;
  Grid(g).MaxCols = maxCols;
}
// Reports the limits exactly as stored, so a minimum above the maximum comes back unaltered.
// Nothing is swapped or clamped on the way out.
void MinMaxCols(TXFormationGroup& g, int32_t* minCols, int32_t* maxCols) {
  // Each output is tested on its own, so a null pointer for one still lets the other be filled.
  if (minCols) *minCols = Grid(g).MinCols;
  if (maxCols) *maxCols = Grid(g).MaxCols;
}
// Members not placed by the last build.
int32_t CountNullCells(TXFormationGroup& g) { return g.CountGameObjects() - Grid(g).BuildedGameObjectsCount; }

// ---------------------------------------------------------------------------
// Cells and members

int32_t HandleOf(const TXGameObject* o) { return o ? o->ScriptId.Handle() : 0; }
// The grid searched is the one of the group passed in, not of the object's own group as in
// ObjectCell. A member of another group is therefore looked up in this grid too.
bool InRow(TXFormationGroup& g, int32_t object, int32_t row) {
  TXGameObject* o = CheckGameObjectHandle(object);
  // The null test must come first, as the grid would otherwise be asked about no object. A handle
  // that finds no object gives False, which a script can't tell apart from an object standing in
  // another row.
  return o && Grid(g).IsObjectInRow(o, row);
}
bool InCol(TXFormationGroup& g, int32_t object, int32_t col) {
  TXGameObject* o = CheckGameObjectHandle(object);
  return o && Grid(g).IsObjectInCol(o, col);
}
// Scripts name the column first, the grid takes the row first, so the arguments change places:
// column 2, row 5 becomes GetObject(5, 2). Both are int32_t, so the compiler won't notice if they
// are swapped back. When the grid returns no object, HandleOf turns that into 0.
int32_t AtCell(TXFormationGroup& g, int32_t col, int32_t row) { return HandleOf(Grid(g).GetObject(row, col)); }
int32_t NearestCell(TXFormationGroup& g, int32_t col, int32_t row, int32_t colNearest, int32_t rowNearest) {
  // The two flags change places along with the coordinates: the row's flag goes before the
  // column's. A call with column 2, row 5, colNearest False and rowNearest True reaches the grid
  // as (5, 2, true, false). Keep the pairs in step when editing.
  return HandleOf(Grid(g).GetNearestObject(row, col, ArgBool(rowNearest), ArgBool(colNearest)));
}
// The object's cell in its own group's grid: its kept cell while that cell
// still holds it, else searched (and kept again). -1, -1 and False for an
// object in no group or with no cell.
bool ObjectCell(int32_t object, int32_t* col, int32_t* row) {
  // The one body here that starts from an object and not a group, so its row is bound directly and
  // not through Forms. It has to resolve the handle and find the group itself.
  TXGameObject* o = CheckGameObjectHandle(object);
  TXFormationGroup* group = o ? FormationGroupOf(*o) : nullptr;
  // With no object or no group the grid is not touched and the cell is SlotNone, so one path below
  // handles both that case and an object the grid has no cell for. The test on group also covers a
  // null object, because the line above gives a null group for it.
  const int32_t cell = group ? Grid(*group).GetObjectPosition(o) : SlotNone;
  // The outputs are written on failure as well, with the halves of SlotNone, so the script's
  // variables never keep an older position. The result is computed from the cell and not from
  // these pointers, so either may be null.
  if (col) *col = SlotCol(cell);
  if (row) *row = SlotRow(cell);
  // Column 0 and row 0 are valid, hence the comparison with >= 0. A cell of (0, 0) gives True,
  // while (-1, -1) gives False.
  return SlotCol(cell) >= 0 && SlotRow(cell) >= 0;
}

// ---------------------------------------------------------------------------
// Defragmentation

bool DefragNeeded(TXFormationGroup& g) { return Grid(g).IsDefragmentationNeeded(); }
bool DefragNeededH(TXFormationGroup& g) { return Grid(g).IsDefragmentationNeededH(); }
// Runs the pass at once, without asking DefragNeeded or looking at the NeedDefragmentation flag. A
// script that wants the check makes it first.
void Defragment(TXFormationGroup& g) { Grid(g).Defragmentation(); }
void DefragmentH(TXFormationGroup& g) { Grid(g).DefragmentationH(); }

// Only a Boolean of exactly True adds the mode; any other value removes it.
template <TXGridDefragMode Mode>
void SetDefragMode(TXFormationGroup& g, int32_t value) {
  // A reference to the grid's byte, which holds all four modes. The update below changes the bits
  // of Mode and leaves the other modes as they were.
  uint8_t& modes = Grid(g).DefragModes;
  // Only the low byte counts: 1 and 0x101 both add the mode, while 0, 2 and -1 (low byte 0xFF)
  // remove it. The casts bring the result back to a byte, since the bit operators work in int. For
  // a mode of value 4, modes 5 becomes 1 when it is removed, and 1 becomes 5 when it is added.
  modes = (value & 0xFF) == 1 ? uint8_t(modes | Mode) : uint8_t(modes & ~Mode);
}
// One body serves both pairs: the template arguments choose which two bits are reported, hole
// modes or balance modes. The aliases HoleModes and BalanceModes below fix the choice.
template <TXGridDefragMode H, TXGridDefragMode V>
void DefragModes(TXFormationGroup& g, bool* h, bool* v) {
  // The byte is read once into a copy, so both outputs describe the same state.
  const uint8_t modes = Grid(g).DefragModes;
  if (h) *h = (modes & H) != 0;
  if (v) *v = (modes & V) != 0;
}
// These four measurements are handed on from the grid as they are. Their rows return 0 when the
// group isn't found, so a script can't tell that from a measured 0.
int32_t MaxHoleHorizontal(TXFormationGroup& g) { return Grid(g).MaxHoleHorizontal(); }
int32_t MaxHoleVertical(TXFormationGroup& g) { return Grid(g).MaxHoleVertical(); }
int32_t MaxUnbalanceHorizontal(TXFormationGroup& g) { return Grid(g).MaxUnbalanceHorizontal(); }
int32_t MaxUnbalanceVertical(TXFormationGroup& g) { return Grid(g).MaxUnbalanceVertical(); }

// ---------------------------------------------------------------------------
// Rows

template <auto Body, int32_t Fail = 0, TVarsOnFailure Vars = TVarsOnFailure::Left>
using Forms = Twins<FormationGroupOwner, Body, Fail, Vars>;

// How a row describes a bad group handle. The description has to agree with the Fail and Vars
// arguments of the Forms instance in the same row, because the two are written separately and
// nothing here checks one against the other.
const TApiFailure kGroup = HandleArg(THandleKind::Group);
// Pairs with Forms<..., 1> in the rows for columns and rows. Changing the 1 in one place means
// changing it in the other.
const TApiFailure kGroupOrOne = HandleArg(THandleKind::Group, 1, TVarsOnFailure::Left);
// Pairs with HoleModes and BalanceModes, whose var parameters are zeroed when the group isn't
// found, so a script reads False for both modes and not whatever its variables held.
const TApiFailure kGroupZeroed = HandleArg(THandleKind::Group, 0, TVarsOnFailure::Zeroed);

using HoleModes = Forms<&DefragModes<gdmHoleHorizontal, gdmHoleVertical>, 0, TVarsOnFailure::Zeroed>;
using BalanceModes = Forms<&DefragModes<gdmBalanceHorizontal, gdmBalanceVertical>, 0, TVarsOnFailure::Zeroed>;

// The order of the rows is part of the interface: places are numbered from Grid + 1, so the first
// row is place 81, the fifth (GroupSetMinXByHandle) 85 and the last 142. Inserting or moving a row
// renumbers those after it. Each row binds a body to its script declaration, whose parameters
// after the handle must match the body's in order and type. The spellings in the declarations are
// the names scripts call, so correcting one would break its callers.
const auto kRows = Places<group_order::Grid + 1>({
    Row<&Forms<&MinX>::ByHandle>("function GroupGetMinXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&MinY>::ByHandle>("function GroupGetMinYByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&OffsetX>::ByHandle>("function GroupGetOffsetXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&OffsetY>::ByHandle>("function GroupGetOffsetYByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&SetMinX>::ByHandle>("procedure GroupSetMinXByHandle(GRHandle: Integer; MinX: Float)", kGroup),
    Row<&Forms<&SetMinY>::ByHandle>("procedure GroupSetMinYByHandle(GRHandle: Integer; MinY: Float)", kGroup),
    Row<&Forms<&SetRandomOffset>::ByHandle>(
        "procedure GroupSetRandomOffsetByHandle(GRHandle: Integer; RandomOffset: Boolean)", kGroup),
    Row<&Forms<&RandomOffset>::ByHandle>("function GroupGetRandomOffsetByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&SetColumns>::ByHandle>(
        "procedure GroupGameObjectsGridSetColumnsByHandle(GRHandle: Integer; Columns: Integer)", kGroup),
    Row<&Forms<&Columns, 1>::ByHandle>("function GroupGameObjectsGridGetColumnsByHandle(GRHandle: Integer): Integer",
                                       kGroupOrOne),
    Row<&Forms<&Rows, 1>::ByHandle>("function GroupGameObjectsGridGetRowsByHandle(GRHandle: Integer): Integer",
                                    kGroupOrOne),
    Row<&Forms<&SetFormat>::ByHandle>(
        "procedure GroupGameObjectsGridSetGridFormatByHandle(GRHandle: Integer; const GridFormat: String)", kGroup),
    Row<&Forms<&Format>::ByHandle>("function GroupGameObjectsGridGetGridFormatByHandle(GRHandle: Integer): String",
                                   kGroup),
    Row<&Forms<&Apply>::ByHandle>("procedure GroupApplyByHandle(GRHandle: Integer)", kGroup),
    Row<&Forms<&Rebuild>::ByHandle>("procedure GroupGameObjectsGridRebuildByHandle(GRHandle: Integer)", kGroup),
    Row<&Forms<&SetOffsetX>::ByHandle>("procedure GroupSetOffsetXByHandle(GRHandle: Integer; OffsetX: Float)", kGroup),
    Row<&Forms<&SetOffsetY>::ByHandle>("procedure GroupSetOffsetyByHandle(GRHandle: Integer; OffsetY: Float)", kGroup),
    Row<&Forms<&SetAngle>::ByHandle>("procedure GroupSetAngleByHandle(GRHandle: Integer; Angle: Float)", kGroup),
    Row<&Forms<&Angle>::ByHandle>("function GroupGetAngleByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&SetNearestPoint>::ByHandle>(
        "procedure GroupSetNearestPointByHandle(GRHandle: Integer; NearestPoint: Boolean)", kGroup),
    Row<&Forms<&NearestPoint>::ByHandle>("function GroupGetNearestPointByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&WidthReflection>::ByHandle>(
        "function GroupGetPermitWidthReflectionByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&HeightReflection>::ByHandle>(
        "function GroupGetPermitHeightReflectionByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&SetWidthReflection>::ByHandle>(
        "procedure GroupSetPermitWidthReflectionByHandle(GRHandle: Integer; PermitWidthReflection: Boolean)", kGroup),
    Row<&Forms<&SetHeightReflection>::ByHandle>(
        "procedure GroupSetPermitHeightReflectionByHandle(GRHandle: Integer; PermitHeightReflection: Boolean)", kGroup),
    Row<&Forms<&SetNeedDefragmentation>::ByHandle>(
        "procedure GroupGameObjectsGridSetNeedDefragmantationByHandle(GRHandle: "
        "Integer; NeedDefragmentation: Boolean)",
        kGroup),
    Row<&Forms<&NeedDefragmentation>::ByHandle>(
        "function GroupGameObjectsGridGetNeedDefragmantationByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&InRow>::ByHandle>(
        "function GetGroupGameObjectsGridIsGameObjectInRowByHandle(GRHandle: Integer; GOHandle: "
        "Integer; Index: Integer): Boolean",
        kGroup),
    Row<&Forms<&InCol>::ByHandle>(
        "function GetGroupGameObjectsGridIsGameObjectInColByHandle(GRHandle: Integer; GOHandle: "
        "Integer; Index: Integer): Boolean",
        kGroup),
    Row<&Forms<&AtCell>::ByHandle>(
        "function GetGroupGameObjectHandleByGridColRow(GrHandle: Integer; Col: Integer; Row: Integer): Integer",
        kGroup),
    Row<&Forms<&NearestCell>::ByHandle>("function GetGroupGameObjectHandleByGridColRowNearest(GrHandle: Integer; Col: "
                                        "Integer; Row: Integer; ColNearest: Boolean; RowNearest: Boolean): Integer",
                                        kGroup),
    Row<&Forms<&ApplyExt>::ByHandle>("procedure GroupApplyExtByHandle(GRHandle: Integer)", kGroup),
    Row<&Forms<&DefragNeeded>::ByHandle>(
        "function GroupGameObjectsGridGetIsDefragmentationNeededByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&CountNullCells>::ByHandle>(
        "function GroupGameObjectsGridGetCountNullCellsHandle(GRHandle: Integer): Integer", kGroup),
    Row<&ObjectCell>("function GroupGameObjectsGridGetGameObjectHandlePosition(GOHandle: Integer; var Col: Integer; "
                     "var Row: Integer): Boolean",
                     HandleArg(THandleKind::GameObject, 0, TVarsOnFailure::MinusOne)),
    Row<&Forms<&Defragment>::ByHandle>("procedure GroupGameObjectsGridDefragmantationByHandle(GRHandle: Integer)",
                                       kGroup),
    Row<&Forms<&DefragNeededH>::ByHandle>(
        "function GroupGameObjectsGridGetIsDefragmentationNeededHByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&DefragmentH>::ByHandle>("procedure GroupGameObjectsGridDefragmantationHByHandle(GRHandle: Integer)",
                                        kGroup),
    Row<&Forms<&SetCircular>::ByHandle>("procedure SetGroupCircularByHandle(GRHandle: integer; Circular: Boolean)",
                                        kGroup),
    Row<&Forms<&Circular>::ByHandle>("function GetGroupCircularByHandle(GRHandle: integer): Boolean", kGroup),
    Row<&Forms<&CircularBuilded>::ByHandle>("function GetGroupCircularBuildedByHandle(GRHandle: integer): Boolean",
                                            kGroup),
    Row<&Forms<&BaseReflected>::ByHandle>("function GetGroupBaseReflectedByHandle(GRHandle: integer): Boolean", kGroup),
    Row<&Forms<&FinalReflected>::ByHandle>("function GetGroupFinalReflectedByHandle(GRHandle: integer): Boolean",
                                           kGroup),
    Row<&Forms<&SetMinMaxCols>::ByHandle>(
        "procedure SetMinMaxGridCols(GRHandle: Integer; MinCol: Integer; MaxCol: Integer)", kGroup),
    Row<&Forms<&MinMaxCols>::ByHandle>(
        "procedure GetMinMaxGridCols(GRHandle: Integer; var MinCol: Integer; var MaxCol: Integer)", kGroup),
    Row<&Forms<&GridChanged>::ByHandle>("function GetGroupGridChangedByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&SetDefragMode<gdmHoleHorizontal>>::ByHandle>(
        "procedure SetGroupHDefragHoleMode(GrHandle: Integer; Mode: Boolean)", kGroup),
    Row<&Forms<&SetDefragMode<gdmHoleVertical>>::ByHandle>(
        "procedure SetGroupVDefragHoleMode(GrHandle: Integer; Mode: Boolean)", kGroup),
    Row<&Forms<&SetDefragMode<gdmBalanceHorizontal>>::ByHandle>(
        "procedure SetGroupHDefragBalanceMode(GrHandle: Integer; Mode: Boolean)", kGroup),
    Row<&Forms<&SetDefragMode<gdmBalanceVertical>>::ByHandle>(
        "procedure SetGroupVDefragBalanceMode(GrHandle: Integer; Mode: Boolean)", kGroup),
    Row<&HoleModes::ByHandle>("procedure GetGroupDefragHoleModes(GrHandle: Integer; var H: Boolean; var V: Boolean)",
                              kGroupZeroed),
    Row<&BalanceModes::ByHandle>(
        "procedure GetGroupDefragBalanceModes(GrHandle: Integer; var H: Boolean; var V: Boolean)", kGroupZeroed),
    Row<&Forms<&MaxHoleHorizontal>::ByHandle>("function GetGroupMaxHoleHorizontal(GrHandle: Integer): Integer", kGroup),
    Row<&Forms<&MaxHoleVertical>::ByHandle>("function GetGroupMaxHoleVertical(GrHandle: Integer): Integer", kGroup),
    Row<&Forms<&MaxUnbalanceHorizontal>::ByHandle>(
        "function GetGroupMaxUnbalanceHorizontal(GrHandle: Integer): Integer", kGroup),
    Row<&Forms<&MaxUnbalanceVertical>::ByHandle>("function GetGroupMaxUnbalanceVertical(GrHandle: Integer): Integer",
                                                 kGroup),
    Row<&Forms<&AdditingMode>::ByHandle>("function GetGroupAdditingModeByHandle(GrHandle: Integer): Boolean", kGroup),
    Row<&Forms<&SetAdditingMode>::ByHandle>(
        "procedure SetGroupAdditingModeByHandle(GrHandle: Integer; AdditingMode: Boolean)", kGroup),
    Row<&Forms<&IntersectionKoef>::ByHandle>("function GetGroupIntersectionKoefByHandle(GRHandle : Integer) : Float",
                                             kGroup),
    Row<&Forms<&SetIntersectionKoef>::ByHandle>(
        "procedure SetGroupIntersectionKoefByHandle(GRHandle : Integer; aKoef : Float)", kGroup),
    Row<&Forms<&SetStaticGrid>::ByHandle>(
        "procedure GroupSetStaticGridByHandle(GRHandle: Integer; StaticGrid: Boolean)", kGroup),
    Row<&Forms<&StaticGrid>::ByHandle>("function GroupGetStaticGridByHandle(GRHandle: Integer) : Boolean", kGroup),
});
// 62 is also the gap between the bases in group_order: Grid is 80 and Position is 142. A row added
// here needs this number and the later bases moved together, or the last place would run into the
// position topic's block.
static_assert(std::size(kRows) == 62, "the grid topic has 62 members");

}  // namespace
}  // namespace groups_grid

// The way into the table for the rest of the family, as kRows itself is local to this source.
// kRows is const but not constexpr and may be filled during static initialisation, so don't call
// this from another source's static initialiser.
TApiTable GroupGridRows() { return groups_grid::kRows; }

}  // namespace engine::scriptapi
