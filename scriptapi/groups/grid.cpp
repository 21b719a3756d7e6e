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
#include "scriptapi/groups/groups.h"

namespace engine::scriptapi {

namespace {

using K = THandleKind;
using G = FormationGroupOwner;
using P = TXFormationGroup;

TXGameObjectsGrid& Grid(P& g) { return g.GameObjectsGrid(); }

// ---------------------------------------------------------------------------
// Settings

float MinX(P& g) { return g.MinX(); }
float MinY(P& g) { return g.MinY(); }
float OffsetX(P& g) { return g.OffsetX(); }
float OffsetY(P& g) { return g.OffsetY(); }
void SetMinX(P& g, float value) { g.SetMinX(value); }
void SetMinY(P& g, float value) { g.SetMinY(value); }
void SetOffsetX(P& g, float value) { g.SetOffsetX(value); }
void SetOffsetY(P& g, float value) { g.SetOffsetY(value); }
bool RandomOffset(P& g) { return g.RandomOffset(); }
void SetRandomOffset(P& g, int32_t value) { g.SetRandomOffset(ArgBool(value)); }
float Angle(P& g) { return g.Angle; }
void SetAngle(P& g, float value) { g.Angle = value; }
bool NearestPoint(P& g) { return g.NearestPoint; }
void SetNearestPoint(P& g, int32_t value) { g.NearestPoint = ArgBool(value); }
bool WidthReflection(P& g) { return g.PermitWidthReflection; }
bool HeightReflection(P& g) { return g.PermitHeightReflection; }
void SetWidthReflection(P& g, int32_t value) { g.PermitWidthReflection = ArgBool(value); }
void SetHeightReflection(P& g, int32_t value) { g.PermitHeightReflection = ArgBool(value); }
bool Circular(P& g) { return g.Circular; }
void SetCircular(P& g, int32_t value) { g.Circular = ArgBool(value); }
bool CircularBuilded(P& g) { return g.CircularBuilded; }
bool BaseReflected(P& g) { return g.BaseReflect; }
bool FinalReflected(P& g) { return g.FinalReflect; }
bool AdditingMode(P& g) { return g.AdditingMode; }
void SetAdditingMode(P& g, int32_t value) { g.AdditingMode = ArgBool(value); }
float IntersectionKoef(P& g) { return g.IntersectionKoef; }
void SetIntersectionKoef(P& g, float value) { g.IntersectionKoef = value; }

// ---------------------------------------------------------------------------
// The grid

void SetColumns(P& g, int32_t columns) { Grid(g).SetColumns(columns); }
int32_t Columns(P& g) { return Grid(g).GridCols(); }
int32_t Rows(P& g) { return Grid(g).GridRows(); }
// Value names in any case; any other text gives gfNone.
void SetFormat(P& g, TScriptStringRef name) { Grid(g).SetGridFormat(GridFormatFromName(name.view())); }
std::string Format(P& g) { return GridFormatToName(Grid(g).GridFormat()); }
void Rebuild(P& g) { Grid(g).RebuildIfChanged(); }
// The two placement orders: the members laid out on their places (plain,
// and with the rows squeezed between the obstacles); each asks the record
// gate first.
void Apply(P& g) { g.Apply(); }
void ApplyExt(P& g) { g.ApplyExt(); }
bool GridChanged(P& g) { return Grid(g).GridChanged(); }
bool NeedDefragmentation(P& g) { return Grid(g).NeedDefragmentation; }
void SetNeedDefragmentation(P& g, int32_t value) { Grid(g).NeedDefragmentation = ArgBool(value); }
bool StaticGrid(P& g) { return Grid(g).Static; }
void SetStaticGrid(P& g, int32_t value) { Grid(g).Static = ArgBool(value); }
// Stored as given, also a minimum above the maximum.
void SetMinMaxCols(P& g, int32_t minCols, int32_t maxCols) {
  Grid(g).MinCols = minCols;
  Grid(g).MaxCols = maxCols;
}
void MinMaxCols(P& g, int32_t* minCols, int32_t* maxCols) {
  if (minCols) *minCols = Grid(g).MinCols;
  if (maxCols) *maxCols = Grid(g).MaxCols;
}
// Members not placed by the last build.
int32_t CountNullCells(P& g) { return g.CountGameObjects() - Grid(g).BuildedGameObjectsCount; }

// ---------------------------------------------------------------------------
// Cells and members

int32_t HandleOf(const TXGameObject* o) { return o ? o->ScriptId.Handle() : 0; }
bool InRow(P& g, int32_t object, int32_t row) {
  TXGameObject* o = CheckGameObjectHandle(object);
  return o && Grid(g).IsObjectInRow(o, row);
}
bool InCol(P& g, int32_t object, int32_t col) {
  TXGameObject* o = CheckGameObjectHandle(object);
  return o && Grid(g).IsObjectInCol(o, col);
}
int32_t AtCell(P& g, int32_t col, int32_t row) { return HandleOf(Grid(g).GetObject(row, col)); }
int32_t NearestCell(P& g, int32_t col, int32_t row, int32_t colNearest, int32_t rowNearest) {
  return HandleOf(Grid(g).GetNearestObject(row, col, ArgBool(rowNearest), ArgBool(colNearest)));
}
// The object's cell in its own group's grid: its kept cell while that cell
// still holds it, else searched (and kept again). -1, -1 and False for an
// object in no group or with no cell.
bool ObjectCell(int32_t object, int32_t* col, int32_t* row) {
  TXGameObject* o = CheckGameObjectHandle(object);
  auto* group = o ? dynamic_cast<P*>(o->Group) : nullptr;
  const int32_t cell = group ? Grid(*group).GetObjectPosition(o) : SlotNone;
  if (col) *col = SlotCol(cell);
  if (row) *row = SlotRow(cell);
  return SlotCol(cell) >= 0 && SlotRow(cell) >= 0;
}

// ---------------------------------------------------------------------------
// Defragmentation

bool DefragNeeded(P& g) { return Grid(g).IsDefragmentationNeeded(); }
bool DefragNeededH(P& g) { return Grid(g).IsDefragmentationNeededH(); }
void Defragment(P& g) { Grid(g).Defragmentation(); }
void DefragmentH(P& g) { Grid(g).DefragmentationH(); }

// Only a Boolean of exactly True adds the mode; any other value removes it.
template <TXGridDefragMode Mode>
void SetDefragMode(P& g, int32_t value) {
  uint8_t& modes = Grid(g).DefragModes;
  modes = (value & 0xFF) == 1 ? uint8_t(modes | Mode) : uint8_t(modes & ~Mode);
}
template <TXGridDefragMode H, TXGridDefragMode V>
void DefragModes(P& g, bool* h, bool* v) {
  const uint8_t modes = Grid(g).DefragModes;
  if (h) *h = (modes & H) != 0;
  if (v) *v = (modes & V) != 0;
}
int32_t MaxHoleHorizontal(P& g) { return Grid(g).MaxHoleHorizontal(); }
int32_t MaxHoleVertical(P& g) { return Grid(g).MaxHoleVertical(); }
int32_t MaxUnbalanceHorizontal(P& g) { return Grid(g).MaxUnbalanceHorizontal(); }
int32_t MaxUnbalanceVertical(P& g) { return Grid(g).MaxUnbalanceVertical(); }

// ---------------------------------------------------------------------------
// Rows

template <auto Body, int32_t Fail = 0, TVarsOnFailure Vars = TVarsOnFailure::Left>
using T = Twins<G, Body, Fail, Vars>;

const TApiFailure kGroup = HandleArg(K::Group);
const TApiFailure kGroupOrOne = HandleArg(K::Group, 1, TVarsOnFailure::Left);
const TApiFailure kGroupZeroed = HandleArg(K::Group, 0, TVarsOnFailure::Zeroed);

using HoleModes = T<&DefragModes<gdmHoleHorizontal, gdmHoleVertical>, 0, TVarsOnFailure::Zeroed>;
using BalanceModes = T<&DefragModes<gdmBalanceHorizontal, gdmBalanceVertical>, 0, TVarsOnFailure::Zeroed>;

const auto kRows = Places<group_order::Grid + 1>({
    Row<&T<&MinX>::ByHandle>("function GroupGetMinXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&MinY>::ByHandle>("function GroupGetMinYByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&OffsetX>::ByHandle>("function GroupGetOffsetXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&OffsetY>::ByHandle>("function GroupGetOffsetYByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&SetMinX>::ByHandle>("procedure GroupSetMinXByHandle(GRHandle: Integer; MinX: Float)", kGroup),
    Row<&T<&SetMinY>::ByHandle>("procedure GroupSetMinYByHandle(GRHandle: Integer; MinY: Float)", kGroup),
    Row<&T<&SetRandomOffset>::ByHandle>(
        "procedure GroupSetRandomOffsetByHandle(GRHandle: Integer; RandomOffset: Boolean)", kGroup),
    Row<&T<&RandomOffset>::ByHandle>("function GroupGetRandomOffsetByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&SetColumns>::ByHandle>(
        "procedure GroupGameObjectsGridSetColumnsByHandle(GRHandle: Integer; Columns: Integer)", kGroup),
    Row<&T<&Columns, 1>::ByHandle>("function GroupGameObjectsGridGetColumnsByHandle(GRHandle: Integer): Integer",
                                   kGroupOrOne),
    Row<&T<&Rows, 1>::ByHandle>("function GroupGameObjectsGridGetRowsByHandle(GRHandle: Integer): Integer",
                                kGroupOrOne),
    Row<&T<&SetFormat>::ByHandle>(
        "procedure GroupGameObjectsGridSetGridFormatByHandle(GRHandle: Integer; const GridFormat: String)", kGroup),
    Row<&T<&Format>::ByHandle>("function GroupGameObjectsGridGetGridFormatByHandle(GRHandle: Integer): String", kGroup),
    Row<&T<&Apply>::ByHandle>("procedure GroupApplyByHandle(GRHandle: Integer)", kGroup),
    Row<&T<&Rebuild>::ByHandle>("procedure GroupGameObjectsGridRebuildByHandle(GRHandle: Integer)", kGroup),
    Row<&T<&SetOffsetX>::ByHandle>("procedure GroupSetOffsetXByHandle(GRHandle: Integer; OffsetX: Float)", kGroup),
    Row<&T<&SetOffsetY>::ByHandle>("procedure GroupSetOffsetyByHandle(GRHandle: Integer; OffsetY: Float)", kGroup),
    Row<&T<&SetAngle>::ByHandle>("procedure GroupSetAngleByHandle(GRHandle: Integer; Angle: Float)", kGroup),
    Row<&T<&Angle>::ByHandle>("function GroupGetAngleByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&SetNearestPoint>::ByHandle>(
        "procedure GroupSetNearestPointByHandle(GRHandle: Integer; NearestPoint: Boolean)", kGroup),
    Row<&T<&NearestPoint>::ByHandle>("function GroupGetNearestPointByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&WidthReflection>::ByHandle>("function GroupGetPermitWidthReflectionByHandle(GRHandle: Integer): Boolean",
                                        kGroup),
    Row<&T<&HeightReflection>::ByHandle>("function GroupGetPermitHeightReflectionByHandle(GRHandle: Integer): Boolean",
                                         kGroup),
    Row<&T<&SetWidthReflection>::ByHandle>(
        "procedure GroupSetPermitWidthReflectionByHandle(GRHandle: Integer; PermitWidthReflection: Boolean)", kGroup),
    Row<&T<&SetHeightReflection>::ByHandle>(
        "procedure GroupSetPermitHeightReflectionByHandle(GRHandle: Integer; PermitHeightReflection: Boolean)", kGroup),
    Row<&T<&SetNeedDefragmentation>::ByHandle>("procedure GroupGameObjectsGridSetNeedDefragmantationByHandle(GRHandle: "
                                               "Integer; NeedDefragmentation: Boolean)",
                                               kGroup),
    Row<&T<&NeedDefragmentation>::ByHandle>(
        "function GroupGameObjectsGridGetNeedDefragmantationByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&InRow>::ByHandle>("function GetGroupGameObjectsGridIsGameObjectInRowByHandle(GRHandle: Integer; GOHandle: "
                              "Integer; Index: Integer): Boolean",
                              kGroup),
    Row<&T<&InCol>::ByHandle>("function GetGroupGameObjectsGridIsGameObjectInColByHandle(GRHandle: Integer; GOHandle: "
                              "Integer; Index: Integer): Boolean",
                              kGroup),
    Row<&T<&AtCell>::ByHandle>(
        "function GetGroupGameObjectHandleByGridColRow(GrHandle: Integer; Col: Integer; Row: Integer): Integer",
        kGroup),
    Row<&T<&NearestCell>::ByHandle>("function GetGroupGameObjectHandleByGridColRowNearest(GrHandle: Integer; Col: "
                                    "Integer; Row: Integer; ColNearest: Boolean; RowNearest: Boolean): Integer",
                                    kGroup),
    Row<&T<&ApplyExt>::ByHandle>("procedure GroupApplyExtByHandle(GRHandle: Integer)", kGroup),
    Row<&T<&DefragNeeded>::ByHandle>(
        "function GroupGameObjectsGridGetIsDefragmentationNeededByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&CountNullCells>::ByHandle>(
        "function GroupGameObjectsGridGetCountNullCellsHandle(GRHandle: Integer): Integer", kGroup),
    Row<&ObjectCell>("function GroupGameObjectsGridGetGameObjectHandlePosition(GOHandle: Integer; var Col: Integer; "
                     "var Row: Integer): Boolean",
                     HandleArg(K::GameObject, 0, TVarsOnFailure::MinusOne)),
    Row<&T<&Defragment>::ByHandle>("procedure GroupGameObjectsGridDefragmantationByHandle(GRHandle: Integer)", kGroup),
    Row<&T<&DefragNeededH>::ByHandle>(
        "function GroupGameObjectsGridGetIsDefragmentationNeededHByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&DefragmentH>::ByHandle>("procedure GroupGameObjectsGridDefragmantationHByHandle(GRHandle: Integer)",
                                    kGroup),
    Row<&T<&SetCircular>::ByHandle>("procedure SetGroupCircularByHandle(GRHandle: integer; Circular: Boolean)", kGroup),
    Row<&T<&Circular>::ByHandle>("function GetGroupCircularByHandle(GRHandle: integer): Boolean", kGroup),
    Row<&T<&CircularBuilded>::ByHandle>("function GetGroupCircularBuildedByHandle(GRHandle: integer): Boolean", kGroup),
    Row<&T<&BaseReflected>::ByHandle>("function GetGroupBaseReflectedByHandle(GRHandle: integer): Boolean", kGroup),
    Row<&T<&FinalReflected>::ByHandle>("function GetGroupFinalReflectedByHandle(GRHandle: integer): Boolean", kGroup),
    Row<&T<&SetMinMaxCols>::ByHandle>(
        "procedure SetMinMaxGridCols(GRHandle: Integer; MinCol: Integer; MaxCol: Integer)", kGroup),
    Row<&T<&MinMaxCols>::ByHandle>(
        "procedure GetMinMaxGridCols(GRHandle: Integer; var MinCol: Integer; var MaxCol: Integer)", kGroup),
    Row<&T<&GridChanged>::ByHandle>("function GetGroupGridChangedByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&SetDefragMode<gdmHoleHorizontal>>::ByHandle>(
        "procedure SetGroupHDefragHoleMode(GrHandle: Integer; Mode: Boolean)", kGroup),
    Row<&T<&SetDefragMode<gdmHoleVertical>>::ByHandle>(
        "procedure SetGroupVDefragHoleMode(GrHandle: Integer; Mode: Boolean)", kGroup),
    Row<&T<&SetDefragMode<gdmBalanceHorizontal>>::ByHandle>(
        "procedure SetGroupHDefragBalanceMode(GrHandle: Integer; Mode: Boolean)", kGroup),
    Row<&T<&SetDefragMode<gdmBalanceVertical>>::ByHandle>(
        "procedure SetGroupVDefragBalanceMode(GrHandle: Integer; Mode: Boolean)", kGroup),
    Row<&HoleModes::ByHandle>("procedure GetGroupDefragHoleModes(GrHandle: Integer; var H: Boolean; var V: Boolean)",
                              kGroupZeroed),
    Row<&BalanceModes::ByHandle>(
        "procedure GetGroupDefragBalanceModes(GrHandle: Integer; var H: Boolean; var V: Boolean)", kGroupZeroed),
    Row<&T<&MaxHoleHorizontal>::ByHandle>("function GetGroupMaxHoleHorizontal(GrHandle: Integer): Integer", kGroup),
    Row<&T<&MaxHoleVertical>::ByHandle>("function GetGroupMaxHoleVertical(GrHandle: Integer): Integer", kGroup),
    Row<&T<&MaxUnbalanceHorizontal>::ByHandle>("function GetGroupMaxUnbalanceHorizontal(GrHandle: Integer): Integer",
                                               kGroup),
    Row<&T<&MaxUnbalanceVertical>::ByHandle>("function GetGroupMaxUnbalanceVertical(GrHandle: Integer): Integer",
                                             kGroup),
    Row<&T<&AdditingMode>::ByHandle>("function GetGroupAdditingModeByHandle(GrHandle: Integer): Boolean", kGroup),
    Row<&T<&SetAdditingMode>::ByHandle>(
        "procedure SetGroupAdditingModeByHandle(GrHandle: Integer; AdditingMode: Boolean)", kGroup),
    Row<&T<&IntersectionKoef>::ByHandle>("function GetGroupIntersectionKoefByHandle(GRHandle : Integer) : Float",
                                         kGroup),
    Row<&T<&SetIntersectionKoef>::ByHandle>(
        "procedure SetGroupIntersectionKoefByHandle(GRHandle : Integer; aKoef : Float)", kGroup),
    Row<&T<&SetStaticGrid>::ByHandle>("procedure GroupSetStaticGridByHandle(GRHandle: Integer; StaticGrid: Boolean)",
                                      kGroup),
    Row<&T<&StaticGrid>::ByHandle>("function GroupGetStaticGridByHandle(GRHandle: Integer) : Boolean", kGroup),
});
static_assert(std::size(kRows) == 62, "the grid topic has 62 members");

}  // namespace

TApiTable GroupGridRows() { return kRows; }

}  // namespace engine::scriptapi
