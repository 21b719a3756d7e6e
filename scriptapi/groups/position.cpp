// Where a group stands and faces from scripts: its ordered place and
// facing, the centre and mean facing of its members, the corners and sizes
// of its footprint, the centres of its first and last rows and columns,
// compass angles, and the orders that send it somewhere (the move order,
// the order over the map's track nodes, turning to another group) and the
// points a walk towards another group's facing would reach.
//
// The group's Position and Direction are the formation's place and facing
// (`FormationPosition`, `FormationDirection`); the central position and
// direction are the members' centre and mean facing, refreshed only by the
// calculations scripts ask for.
//
// Sections: vectors | footprint | orders and turning | angles | rows
#include <cmath>

#include "movement/groups/group.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/groups/groups.h"

namespace engine::scriptapi {

namespace {

using K = THandleKind;
using G = FormationGroupOwner;
using P = TXFormationGroup;

// ---------------------------------------------------------------------------
// Vectors

template <TVec3f P::*Field, float TVec3f::*Axis>
float Component(P& g) {
  return (g.*Field).*Axis;
}
template <float TVec3f::*Axis>
float CentralComponent(P& g) {
  return g.CentralPosition.*Axis;
}
void SetStateTarget(P& g, float x, float y, float z) { g.StateTargetPosition = {x, y, z}; }
// Stored as given, not normalised.
void SetDirection(P& g, float x, float y, float z) { g.FormationDirection = {x, y, z}; }
void SetObjectsDirection(P& g, float x, float y, float z) { g.SetObjectsDirection({x, y, z}); }
void CalcCentralPosition(P& g) { g.CalcCentralPosition(); }
void FastCalcCentralPosition(P& g) { g.FastCalcCentralPosition(); }
void ResetCentralStamp(P& g) { g.ResetCentralStamp(); }
void CalcCentralDirection(P& g) { g.CalcCentralDirection(); }
void CalcCentralPositionAndDirection(P& g) { g.CalcCentralPositionAndDirection(); }
int32_t MovingMembers(P& g) { return g.MovementGameObjects; }
bool PositionChanged(P& g) { return g.PositionChanged; }
// The members' mean facing; (1, 0, 0) for a group that is not found.
void CentralDirection(int32_t handle, float* x, float* y, float* z) noexcept {
  P* g = FormationGroupByHandle(handle);
  const TVec3f d = g ? g->Direction : TVec3f{1, 0, 0};
  if (x) *x = d.x;
  if (y) *y = d.y;
  if (z) *z = d.z;
}

// ---------------------------------------------------------------------------
// Footprint

template <TVec3f (P::*Corner)() const, float TVec3f::*Axis>
float CornerComponent(P& g) {
  return (g.*Corner)().*Axis;
}
float Radius(P& g) { return g.GetRadius(); }
float AbsoluteHeight(P& g) { return g.GetAbsoluteHeight(); }
float AbsoluteWidth(P& g) { return g.GetAbsoluteWidth(); }

// ---------------------------------------------------------------------------
// Orders and turning

// Each order asks the record manager's gate inside the movement layer.
void MoveTo(P& g, float x, float y, float z) { g.SetPosition({x, y, z}); }
void MoveToByTrackNodes(P& g, float x, float y, float z) { g.SetPositionTrackNodes({x, y, z}); }
void TurnToGroup(P& g, int32_t target) {
  if (P* other = FormationGroupByHandle(target)) g.TurnToGroup(other);
}
// (-cos a, 0, -sin a) for a in degrees; not the inverse of the compass
// angle below.
void SetDirectionViaAngle(P& g, float degrees) {
  const double a = double(degrees) * 3.14159265358979323846 / 180.0;
  g.FormationDirection = {float(-std::cos(a)), 0, float(-std::sin(a))};
}

// Where a walk of speed x time from this group's centre along the other
// group's mean facing (negated for the inverted form) gets before the
// first blocked cell; 0, 0 when either group is not found.
template <bool Invert>
void TurnPosition(int32_t handle, int32_t target, float speed, float time, float* x, float* z) noexcept {
  P* g = FormationGroupByHandle(handle);
  P* other = FormationGroupByHandle(target);
  TVec3f pos{0, 0, 0};
  if (g && other) {
    other->FastCalcCentralPosition();
    TVec3f d = other->Direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0) d = {d.x / length, d.y / length, d.z / length};
    if (Invert) d = {-d.x, -d.y, -d.z};
    g->ProbeFromCentre(d, speed, time, pos);
  }
  if (x) *x = pos.x;
  if (z) *z = pos.z;
}

// ---------------------------------------------------------------------------
// Angles: compass degrees 0 .. 360 from -z; 0 for a direction of no length.

float AngleViaDirection(P& g) { return g.GetAngleViaDirection(); }
float InvertAngleViaDirection(P& g) { return g.GetInvertAngleViaDirection(); }
float AngleViaCentralDirection(P& g) { return g.GetAngleViaCentralDirection(); }

// ---------------------------------------------------------------------------
// Row and column centres

TVec3f FirstRow(P& g) { return g.GetFirstRowCenter(); }
TVec3f LastRow(P& g) { return g.GetLastRowCenter(); }
TVec3f FirstCol(P& g) { return g.GetFirstColCenter(); }
TVec3f LastCol(P& g) { return g.GetLastColCenter(); }
template <TVec3f (*Centre)(P&), float TVec3f::*Axis>
float CentreComponent(P& g) {
  return Centre(g).*Axis;
}
template <TVec3f (*Centre)(P&)>
void CentreXZ(P& g, float* x, float* z) {
  const TVec3f c = Centre(g);
  if (x) *x = c.x;
  if (z) *z = c.z;
}

// ---------------------------------------------------------------------------
// Rows

template <auto Body, int32_t Fail = 0, TVarsOnFailure Vars = TVarsOnFailure::Left>
using T = Twins<G, Body, Fail, Vars>;
template <auto Body>
using Z = Twins<G, Body, 0, TVarsOnFailure::Zeroed>;

constexpr auto X = &TVec3f::x;
constexpr auto Y = &TVec3f::y;
constexpr auto W = &TVec3f::z;
constexpr auto Target = &P::StateTargetPosition;
constexpr auto Place = &P::FormationPosition;
constexpr auto Facing = &P::FormationDirection;
constexpr auto TL = &P::GetTopLeftCorner;
constexpr auto TR = &P::GetTopRightCorner;
constexpr auto BL = &P::GetBottomLeftCorner;
constexpr auto BR = &P::GetBottomRightCorner;

const TApiFailure kGroup = HandleArg(K::Group);
const TApiFailure kGroupHalfTurn = HandleArg(K::Group, 180, TVarsOnFailure::Left);
const TApiFailure kGroupZeroed = HandleArg(K::Group, 0, TVarsOnFailure::Zeroed);
const TApiFailure kGroupStated = HandleArg(K::Group, 0, TVarsOnFailure::Stated);

const auto kRows = Places<group_order::Position + 1>({
    Row<&T<&Component<Target, X>>::ByHandle>("function GetGroupStateTargetPositionXByHandle(GRHandle: Integer): Float",
                                             kGroup),
    Row<&T<&Component<Target, Y>>::ByHandle>("function GetGroupStateTargetPositionYByHandle(GRHandle: Integer): Float",
                                             kGroup),
    Row<&T<&Component<Target, W>>::ByHandle>("function GetGroupStateTargetPositionZByHandle(GRHandle: Integer): Float",
                                             kGroup),
    Row<&T<&MoveTo>::ByHandle>("procedure GroupSetPositionByHandle(GRHandle: Integer; x: Float; y: Float; z: Float)",
                               kGroup),
    Row<&T<&MoveToByTrackNodes>::ByHandle>(
        "procedure GroupSetPositionTrackNodesByHandle(GRHandle: Integer; x: Float; y: Float; z: Float)", kGroup),
    Row<&T<&SetDirection>::ByHandle>(
        "procedure GroupSetDirectionByHandle(GRHandle: Integer; x: Float; y: Float; z: Float)", kGroup),
    Row<&T<&SetObjectsDirection>::ByHandle>(
        "procedure GroupSetObjectsDirectionByHandle(GRHandle: Integer; x: Float; y: Float; z: Float)", kGroup),
    Row<&T<&CentralComponent<X>>::ByHandle>("function GroupGetCentralPositionXByHandle(GRHandle: Integer): Float",
                                            kGroup),
    Row<&T<&CentralComponent<Y>>::ByHandle>("function GroupGetCentralPositionYByHandle(GRHandle: Integer): Float",
                                            kGroup),
    Row<&T<&CentralComponent<W>>::ByHandle>("function GroupGetCentralPositionZByHandle(GRHandle: Integer): Float",
                                            kGroup),
    Row<&T<&Component<Facing, X>>::ByHandle>("function GroupGetDirectionXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&Component<Facing, Y>>::ByHandle>("function GroupGetDirectionYByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&Component<Facing, W>>::ByHandle>("function GroupGetDirectionZByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&CornerComponent<TL, X>>::ByHandle>("function GroupGetTopLeftCoordXByHandle(GRHandle: Integer): Float",
                                               kGroup),
    Row<&T<&CornerComponent<TL, Y>>::ByHandle>("function GroupGetTopLeftCoordYByHandle(GRHandle: Integer): Float",
                                               kGroup),
    Row<&T<&CornerComponent<TL, W>>::ByHandle>("function GroupGetTopLeftCoordZByHandle(GRHandle: Integer): Float",
                                               kGroup),
    Row<&T<&CornerComponent<TR, X>>::ByHandle>("function GroupGetTopRightCoordXByHandle(GRHandle: Integer): Float",
                                               kGroup),
    Row<&T<&CornerComponent<TR, Y>>::ByHandle>("function GroupGetTopRightCoordYByHandle(GRHandle: Integer): Float",
                                               kGroup),
    Row<&T<&CornerComponent<TR, W>>::ByHandle>("function GroupGetTopRightCoordZByHandle(GRHandle: Integer): Float",
                                               kGroup),
    Row<&T<&CornerComponent<BL, X>>::ByHandle>("function GroupGetBottomLeftCoordXByHandle(GRHandle: Integer): Float",
                                               kGroup),
    Row<&T<&CornerComponent<BL, Y>>::ByHandle>("function GroupGetBottomLeftCoordYByHandle(GRHandle: Integer): Float",
                                               kGroup),
    Row<&T<&CornerComponent<BL, W>>::ByHandle>("function GroupGetBottomLeftCoordZByHandle(GRHandle: Integer): Float",
                                               kGroup),
    Row<&T<&CornerComponent<BR, X>>::ByHandle>("function GroupGetBottomRightCoordXByHandle(GRHandle: Integer): Float",
                                               kGroup),
    Row<&T<&CornerComponent<BR, Y>>::ByHandle>("function GroupGetBottomRightCoordYByHandle(GRHandle: Integer): Float",
                                               kGroup),
    Row<&T<&CornerComponent<BR, W>>::ByHandle>("function GroupGetBottomRightCoordZByHandle(GRHandle: Integer): Float",
                                               kGroup),
    Row<&T<&Radius>::ByHandle>("function GroupGetRadiusByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&Component<Place, X>>::ByHandle>("function GroupGetPositionXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&Component<Place, Y>>::ByHandle>("function GroupGetPositionYByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&Component<Place, W>>::ByHandle>("function GroupGetPositionZByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&CalcCentralPosition>::ByHandle>("procedure GroupCalcCentralPositionByHandle(GRHandle: Integer)", kGroup),
    Row<&T<&AbsoluteHeight>::ByHandle>("function GroupGetAbsoluteHeightByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&AbsoluteWidth>::ByHandle>("function GroupGetAbsoluteWidthByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&TurnToGroup>::ByHandle>("procedure GroupTurnToGroupByHandle(GRHandle: Integer; GRHandleTarget: Integer)",
                                    kGroup),
    Row<&T<&CentreComponent<&FirstRow, X>>::ByHandle>(
        "function GroupGetCenterFirstRowXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&CentreComponent<&FirstRow, W>>::ByHandle>(
        "function GroupGetCenterFirstRowZByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&CentreComponent<&LastRow, X>>::ByHandle>(
        "function GroupGetCenterLastRowXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&CentreComponent<&LastRow, W>>::ByHandle>(
        "function GroupGetCenterLastRowZByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&FastCalcCentralPosition>::ByHandle>("procedure GroupFastCalcCentralPositionByHandle(GRHandle: Integer)",
                                                kGroup),
    Row<&T<&SetStateTarget>::ByHandle>(
        "procedure SetGroupStateTargetPositionByHandle(GRHandle: Integer; X: Float; Y: Float; Z: Float)", kGroup),
    Row<&T<&SetDirectionViaAngle>::ByHandle>(
        "procedure GroupSetDirectionViaAngleByHandle(GRHandle: Integer; Angle: Float)", kGroup),
    Row<&T<&AngleViaDirection>::ByHandle>("function GetAngleViaDirectionByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&InvertAngleViaDirection, 180>::ByHandle>(
        "function GetInvertAngleViaDirectionByHandle(GRHandle: Integer): Float", kGroupHalfTurn),
    Row<&T<&AngleViaCentralDirection>::ByHandle>(
        "function GroupGetAngleViaCentralDirectionByHandle(GRHandle: Integer): Float", kGroup),
    // Reads the group's Direction, not the central direction, as the
    // non-inverted form's name would suggest.
    Row<&T<&InvertAngleViaDirection, 180>::ByHandle>(
        "function GroupGetInvertAngleViaCentralDirectionByHandle(GRHandle: Integer): Float", kGroupHalfTurn),
    Row<&TurnPosition<true>>("procedure GroupInvertTurnPositionToGroupByHandle(GRHandle: Integer; ToGRHandle: Integer; "
                             "Speed: Float; Time: Float; var PosX: Float; var PosZ: Float)",
                             kGroupZeroed),
    Row<&TurnPosition<false>>("procedure GroupTurnPositionToGroupByHandle(GRHandle: Integer; ToGRHandle: Integer; "
                              "Speed: Float; Time: Float; var PosX: Float; var PosZ: Float)",
                              kGroupZeroed),
    Row<&Z<&CentreXZ<&FirstRow>>::ByHandle>(
        "procedure GroupGetCenterFirstRowByHandle(GRHandle: Integer; var X: Float; var Z: Float)", kGroupZeroed),
    Row<&Z<&CentreXZ<&LastRow>>::ByHandle>(
        "procedure GroupGetCenterLastRowByHandle(GRHandle: Integer; var X: Float; var Z: Float)", kGroupZeroed),
    Row<&Z<&CentreXZ<&FirstCol>>::ByHandle>(
        "procedure GroupGetCenterFirstColByHandle(GRHandle: Integer; var X: Float; var Z: Float)", kGroupZeroed),
    Row<&Z<&CentreXZ<&LastCol>>::ByHandle>(
        "procedure GroupGetCenterLastColByHandle(GRHandle: Integer; var X: Float; var Z: Float)", kGroupZeroed),
    Row<&T<&MovingMembers>::ByHandle>("function GetGroupMovementGameObjectsCountByHandle(GrHandle: Integer): Integer",
                                      kGroup),
    Row<&T<&PositionChanged>::ByHandle>("function GetGroupPositionChangedByHandle(GrHandle: Integer): Boolean", kGroup),
    Row<&CentralDirection>(
        "procedure GetGroupCenterDirectionByHandle(GrHandle: Integer; var X: Float; var Y: Float; var Z: Float)",
        kGroupStated),
    Row<&T<&ResetCentralStamp>::ByHandle>("procedure GroupResetLastTimeFastCalcCentralPosition(GRHandle: Integer)",
                                          kGroup),
    Row<&T<&CalcCentralDirection>::ByHandle>("procedure GroupCalcCentralDirectionByHandle(GRHandle: Integer)", kGroup),
    Row<&T<&CalcCentralPositionAndDirection>::ByHandle>(
        "procedure GroupCalcCentralPositionAndDirection(GRHandle: Integer)", kGroup),
});
static_assert(std::size(kRows) == 56, "the position topic has 56 members");

}  // namespace

TApiTable GroupPositionRows() { return kRows; }

}  // namespace engine::scriptapi
