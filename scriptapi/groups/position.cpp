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

namespace groups_position {
namespace {

// ---------------------------------------------------------------------------
// Vectors

template <TVec3f TXFormationGroup::*Field, float TVec3f::*Axis>
float Component(TXFormationGroup& g) {
  // Field and Axis are pointers to members fixed at compile time, so one body reads any stored
  // vector along any axis, and each instantiation is a plain function that a row can name.
  // Component<Place, X>, for example, returns g.FormationPosition.x as it stands, with no
  // calculation.
  return (g.*Field).*Axis;
}
// Reads the centre as last calculated and refreshes nothing. A script that needs a current value
// has to call one of the central position calculations first, then read the axes.
template <float TVec3f::*Axis>
float CentralComponent(TXFormationGroup& g) {
  return g.CentralPosition.*Axis;
}
// Only stores the point; no order is given here. The three coordinates are replaced together, and
// the Component<Target, ...> rows read them back.
void SetStateTarget(TXFormationGroup& g, float x, float y, float z) { g.StateTargetPosition = {x, y, z}; }
// Stored as given, not normalised.
void SetDirection(TXFormationGroup& g, float x, float y, float z) { g.FormationDirection = {x, y, z}; }
// Differs from SetDirection above: that one writes the formation's own facing field, while this
// hands the vector to the group's method for its objects and leaves FormationDirection unwritten
// at this level.
void SetObjectsDirection(TXFormationGroup& g, float x, float y, float z) { g.SetObjectsDirection({x, y, z}); }
// This and the calculations below are thin free functions because the row bodies share one shape:
// a group reference first, then the script's remaining arguments.
void CalcCentralPosition(TXFormationGroup& g) { g.CalcCentralPosition(); }
// TurnPosition below makes the same call on its target group, so that script function also
// refreshes a centre, not just this one.
void FastCalcCentralPosition(TXFormationGroup& g) { g.FastCalcCentralPosition(); }
void ResetCentralStamp(TXFormationGroup& g) { g.ResetCentralStamp(); }
void CalcCentralDirection(TXFormationGroup& g) { g.CalcCentralDirection(); }
void CalcCentralPositionAndDirection(TXFormationGroup& g) { g.CalcCentralPositionAndDirection(); }
// Returns the number the group keeps; the members are not walked here.
int32_t MovingMembers(TXFormationGroup& g) { return g.MovementGameObjects; }
// Reading the flag does not clear it, so repeated calls see the same answer until the group itself
// changes it.
bool PositionChanged(TXFormationGroup& g) { return g.PositionChanged; }
// The members' mean facing; (1, 0, 0) for a group that is not found.
void CentralDirection(int32_t handle, float* x, float* y, float* z) noexcept {
  // Looks the handle up itself instead of going through Forms, because the answer for a missing
  // group is neither untouched nor zeroed parameters but a stated vector. Its row carries
  // kGroupStated for the same reason.
  TXFormationGroup* g = FormationGroupByHandle(handle);
  // Copied once, so the three components come from the same facing. It is the value last
  // calculated; nothing is refreshed here.
  const TVec3f d = g ? g->Direction : TVec3f{1, 0, 0};
  // Each pointer is tested on its own, so a null one drops that component and the others are still
  // written.
  if (x) *x = d.x;
  if (y) *y = d.y;
  if (z) *z = d.z;
}

// ---------------------------------------------------------------------------
// Footprint

template <TVec3f (TXFormationGroup::*Corner)() const, float TVec3f::*Axis>
float CornerComponent(TXFormationGroup& g) {
  // The corner is asked from the group at every read. A script that wants x, y and z of one corner
  // makes three calls, and the parts belong together only if the group has not changed in between.
  return (g.*Corner)().*Axis;
}
// The radius and the two sizes below are likewise asked from the group at each call; no result is
// kept in this layer.
float Radius(TXFormationGroup& g) { return g.GetRadius(); }
float AbsoluteHeight(TXFormationGroup& g) { return g.GetAbsoluteHeight(); }
float AbsoluteWidth(TXFormationGroup& g) { return g.GetAbsoluteWidth(); }

// ---------------------------------------------------------------------------
// Orders and turning

// Each order asks the record manager's gate inside the movement layer.
void MoveTo(TXFormationGroup& g, float x, float y, float z) { g.SetPosition({x, y, z}); }
void MoveToByTrackNodes(TXFormationGroup& g, float x, float y, float z) { g.SetPositionTrackNodes({x, y, z}); }
// The owner form resolves the first handle only, so the second arrives as a plain number and is
// looked up in the body.
void TurnToGroup(TXFormationGroup& g, int32_t target) {
  // An unknown target leaves the group as it was: no order is given, and this body reports nothing
  // back.
  if (TXFormationGroup* other = FormationGroupByHandle(target)) g.TurnToGroup(other);
}
// (-cos a, 0, -sin a) for a in degrees; not the inverse of the compass
// angle below.
void SetDirectionViaAngle(TXFormationGroup& g, float degrees) {
  // Worked in double and narrowed to float at the end. The angle is not range checked and need not
  // be: 450 gives the same facing as 90, up to rounding.
  const double a = double(degrees) * 3.14159265358979323846 / 180.0;
  // 0 degrees gives (-1, 0, 0), 90 gives (0, 0, -1) and 180 gives (1, 0, 0), up to rounding. The
  // result is level and of unit length. The compass angle is 0 at -z, so setting 90 here reads
  // back as about 0, not 90.
  g.FormationDirection = {float(-std::cos(a)), 0, float(-std::sin(a))};
}

// Where a walk of speed x time from this group's centre along the other
// group's mean facing (negated for the inverted form) gets before the
// first blocked cell; 0, 0 when either group is not found.
template <bool Invert>
void TurnPosition(int32_t handle, int32_t target, float speed, float time, float* x, float* z) noexcept {
  // Both groups are resolved before anything is done, so a call with one bad handle changes
  // neither of them.
  TXFormationGroup* g = FormationGroupByHandle(handle);
  TXFormationGroup* other = FormationGroupByHandle(target);
  // Doubles as the failure answer: if either lookup fails, these zeros are what the script
  // receives.
  TVec3f pos{0, 0, 0};
  if (g && other) {
    // Comes before Direction is copied, so whatever the calculation updates on the other group is
    // already in place for the walk. It also means that this call is not read-only for the target
    // group.
    other->FastCalcCentralPosition();
    // A copy, so the scaling and negation below do not alter the other group's facing.
    TVec3f d = other->Direction;
    // Stored facings need not have unit length, and an unscaled one would stretch the walk. (3, 0,
    // 4) has length 5 and becomes (0.6, 0, 0.8), so speed 2 for time 3 means a walk of 6 and not
    // 30.
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The test avoids dividing by zero. A facing of no length stays (0, 0, 0) and is passed to the
    // probe like that.
    if (length > 0) d = {d.x / length, d.y / length, d.z / length};
    // Invert is a template argument, so the two script procedures share this body. Negating after
    // the scaling keeps the length at 1: (0.6, 0, 0.8) becomes (-0.6, 0, -0.8).
    if (Invert) d = {-d.x, -d.y, -d.z};
    // The probe starts from the first group and takes only the facing from the other one; the
    // point reached comes back in pos.
    g->ProbeFromCentre(d, speed, time, pos);
  }
  // Outside the test above on purpose: the parameters are written on failure too, which is what
  // kGroupZeroed states for these rows. The height is not handed out.
  if (x) *x = pos.x;
  if (z) *z = pos.z;
}

// ---------------------------------------------------------------------------
// Angles: compass degrees 0 .. 360 from -z; 0 for a direction of no length.

float AngleViaDirection(TXFormationGroup& g) { return g.GetAngleViaDirection(); }
// Its rows answer 180 for a group that is not found, which is the plain form's 0 turned by half a
// circle.
float InvertAngleViaDirection(TXFormationGroup& g) { return g.GetInvertAngleViaDirection(); }
// Works from the members' mean facing, so it depends on when that was last calculated, unlike the
// formation's facing that SetDirection writes at once.
float AngleViaCentralDirection(TXFormationGroup& g) { return g.GetAngleViaCentralDirection(); }

// ---------------------------------------------------------------------------
// Row and column centres

TVec3f FirstRow(TXFormationGroup& g) { return g.GetFirstRowCenter(); }
// These four give the group's row and column methods one plain function type, so that
// CentreComponent and CentreXZ below can take any of them as a template argument.
TVec3f LastRow(TXFormationGroup& g) { return g.GetLastRowCenter(); }
TVec3f FirstCol(TXFormationGroup& g) { return g.GetFirstColCenter(); }
TVec3f LastCol(TXFormationGroup& g) { return g.GetLastColCenter(); }
// Used for the first and last row along x and z. The column centres have no single-axis rows and
// are reached through CentreXZ.
template <TVec3f (*Centre)(TXFormationGroup&), float TVec3f::*Axis>
float CentreComponent(TXFormationGroup& g) {
  // The whole centre is worked out for one axis, so reading x and z this way costs two calls;
  // CentreXZ gets both from one.
  return Centre(g).*Axis;
}
// Runs only with a group already found, since it takes a reference. The zeros for a bad handle
// therefore have to come from the wrapper, which is why its rows use ZeroingForms.
template <TVec3f (*Centre)(TXFormationGroup&)>
void CentreXZ(TXFormationGroup& g, float* x, float* z) {
  // One call serves both outputs, so x and z always belong to the same centre.
  const TVec3f c = Centre(g);
  if (x) *x = c.x;
  if (z) *z = c.z;
}

// ---------------------------------------------------------------------------
// Rows

template <auto Body, int32_t Fail = 0, TVarsOnFailure Vars = TVarsOnFailure::Left>
using Forms = Twins<FormationGroupOwner, Body, Fail, Vars>;
// Forms with the var parameters zeroed when the handle fails, where Forms itself leaves them alone
// by default. Pair it with kGroupZeroed in the row, so that the wrapper and the row state the same
// behaviour.
template <auto Body>
using ZeroingForms = Twins<FormationGroupOwner, Body, 0, TVarsOnFailure::Zeroed>;

constexpr auto X = &TVec3f::x;
constexpr auto Y = &TVec3f::y;
// W is the z axis, not a fourth component.
constexpr auto W = &TVec3f::z;
// These three select the vector that Component reads: the state target, the ordered place, or the
// formation's facing. The members' mean facing is not among them; it has its own function above.
constexpr auto Target = &TXFormationGroup::StateTargetPosition;
constexpr auto Place = &TXFormationGroup::FormationPosition;
constexpr auto Facing = &TXFormationGroup::FormationDirection;
// The corner names stand for methods, not fields, so they fit CornerComponent and not Component.
constexpr auto TL = &TXFormationGroup::GetTopLeftCorner;
constexpr auto TR = &TXFormationGroup::GetTopRightCorner;
constexpr auto BL = &TXFormationGroup::GetBottomLeftCorner;
constexpr auto BR = &TXFormationGroup::GetBottomRightCorner;

// What each row declares about a bad handle. It has to agree with what the row's function really
// does, since the two are written separately.
const TApiFailure kGroup = HandleArg(THandleKind::Group);
// The 180 here repeats the Fail argument in Forms<&InvertAngleViaDirection, 180>; change one and
// the other must follow.
const TApiFailure kGroupHalfTurn = HandleArg(THandleKind::Group, 180, TVarsOnFailure::Left);
const TApiFailure kGroupZeroed = HandleArg(THandleKind::Group, 0, TVarsOnFailure::Zeroed);
// For a function that writes its own failure values, here the (1, 0, 0) of CentralDirection.
const TApiFailure kGroupStated = HandleArg(THandleKind::Group, 0, TVarsOnFailure::Stated);

// Each row ties one function to its script declaration, whose parameters must match in order and
// type. With Forms, GRHandle becomes the group reference and the rest pass through:
// GroupTurnToGroupByHandle(GRHandle, GRHandleTarget) runs TurnToGroup(g, target). TurnPosition and
// CentralDirection are named without Forms because they take raw handles and handle failure
// themselves.
const auto kRows = Places<group_order::Position + 1>({
    Row<&Forms<&Component<Target, X>>::ByHandle>(
        "function GetGroupStateTargetPositionXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&Component<Target, Y>>::ByHandle>(
        "function GetGroupStateTargetPositionYByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&Component<Target, W>>::ByHandle>(
        "function GetGroupStateTargetPositionZByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&MoveTo>::ByHandle>(
        "procedure GroupSetPositionByHandle(GRHandle: Integer; x: Float; y: Float; z: Float)", kGroup),
    Row<&Forms<&MoveToByTrackNodes>::ByHandle>(
        "procedure GroupSetPositionTrackNodesByHandle(GRHandle: Integer; x: Float; y: Float; z: Float)", kGroup),
    Row<&Forms<&SetDirection>::ByHandle>(
        "procedure GroupSetDirectionByHandle(GRHandle: Integer; x: Float; y: Float; z: Float)", kGroup),
    Row<&Forms<&SetObjectsDirection>::ByHandle>(
        "procedure GroupSetObjectsDirectionByHandle(GRHandle: Integer; x: Float; y: Float; z: Float)", kGroup),
    Row<&Forms<&CentralComponent<X>>::ByHandle>("function GroupGetCentralPositionXByHandle(GRHandle: Integer): Float",
                                                kGroup),
    Row<&Forms<&CentralComponent<Y>>::ByHandle>("function GroupGetCentralPositionYByHandle(GRHandle: Integer): Float",
                                                kGroup),
    Row<&Forms<&CentralComponent<W>>::ByHandle>("function GroupGetCentralPositionZByHandle(GRHandle: Integer): Float",
                                                kGroup),
    Row<&Forms<&Component<Facing, X>>::ByHandle>("function GroupGetDirectionXByHandle(GRHandle: Integer): Float",
                                                 kGroup),
    Row<&Forms<&Component<Facing, Y>>::ByHandle>("function GroupGetDirectionYByHandle(GRHandle: Integer): Float",
                                                 kGroup),
    Row<&Forms<&Component<Facing, W>>::ByHandle>("function GroupGetDirectionZByHandle(GRHandle: Integer): Float",
                                                 kGroup),
    Row<&Forms<&CornerComponent<TL, X>>::ByHandle>("function GroupGetTopLeftCoordXByHandle(GRHandle: Integer): Float",
                                                   kGroup),
    Row<&Forms<&CornerComponent<TL, Y>>::ByHandle>("function GroupGetTopLeftCoordYByHandle(GRHandle: Integer): Float",
                                                   kGroup),
    Row<&Forms<&CornerComponent<TL, W>>::ByHandle>("function GroupGetTopLeftCoordZByHandle(GRHandle: Integer): Float",
                                                   kGroup),
    Row<&Forms<&CornerComponent<TR, X>>::ByHandle>("function GroupGetTopRightCoordXByHandle(GRHandle: Integer): Float",
                                                   kGroup),
    Row<&Forms<&CornerComponent<TR, Y>>::ByHandle>("function GroupGetTopRightCoordYByHandle(GRHandle: Integer): Float",
                                                   kGroup),
    Row<&Forms<&CornerComponent<TR, W>>::ByHandle>("function GroupGetTopRightCoordZByHandle(GRHandle: Integer): Float",
                                                   kGroup),
    Row<&Forms<&CornerComponent<BL, X>>::ByHandle>(
        "function GroupGetBottomLeftCoordXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&CornerComponent<BL, Y>>::ByHandle>(
        "function GroupGetBottomLeftCoordYByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&CornerComponent<BL, W>>::ByHandle>(
        "function GroupGetBottomLeftCoordZByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&CornerComponent<BR, X>>::ByHandle>(
        "function GroupGetBottomRightCoordXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&CornerComponent<BR, Y>>::ByHandle>(
        "function GroupGetBottomRightCoordYByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&CornerComponent<BR, W>>::ByHandle>(
        "function GroupGetBottomRightCoordZByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&Radius>::ByHandle>("function GroupGetRadiusByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&Component<Place, X>>::ByHandle>("function GroupGetPositionXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&Component<Place, Y>>::ByHandle>("function GroupGetPositionYByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&Component<Place, W>>::ByHandle>("function GroupGetPositionZByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&CalcCentralPosition>::ByHandle>("procedure GroupCalcCentralPositionByHandle(GRHandle: Integer)",
                                                kGroup),
    Row<&Forms<&AbsoluteHeight>::ByHandle>("function GroupGetAbsoluteHeightByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&AbsoluteWidth>::ByHandle>("function GroupGetAbsoluteWidthByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&TurnToGroup>::ByHandle>(
        "procedure GroupTurnToGroupByHandle(GRHandle: Integer; GRHandleTarget: Integer)", kGroup),
    Row<&Forms<&CentreComponent<&FirstRow, X>>::ByHandle>(
        "function GroupGetCenterFirstRowXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&CentreComponent<&FirstRow, W>>::ByHandle>(
        "function GroupGetCenterFirstRowZByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&CentreComponent<&LastRow, X>>::ByHandle>(
        "function GroupGetCenterLastRowXByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&CentreComponent<&LastRow, W>>::ByHandle>(
        "function GroupGetCenterLastRowZByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&FastCalcCentralPosition>::ByHandle>("procedure GroupFastCalcCentralPositionByHandle(GRHandle: Integer)",
                                                    kGroup),
    Row<&Forms<&SetStateTarget>::ByHandle>(
        "procedure SetGroupStateTargetPositionByHandle(GRHandle: Integer; X: Float; Y: Float; Z: Float)", kGroup),
    Row<&Forms<&SetDirectionViaAngle>::ByHandle>(
        "procedure GroupSetDirectionViaAngleByHandle(GRHandle: Integer; Angle: Float)", kGroup),
    Row<&Forms<&AngleViaDirection>::ByHandle>("function GetAngleViaDirectionByHandle(GRHandle: Integer): Float",
                                              kGroup),
    Row<&Forms<&InvertAngleViaDirection, 180>::ByHandle>(
        "function GetInvertAngleViaDirectionByHandle(GRHandle: Integer): Float", kGroupHalfTurn),
    Row<&Forms<&AngleViaCentralDirection>::ByHandle>(
        "function GroupGetAngleViaCentralDirectionByHandle(GRHandle: Integer): Float", kGroup),
    // Reads the group's Direction, not the central direction, as the
    // non-inverted form's name would suggest.
    Row<&Forms<&InvertAngleViaDirection, 180>::ByHandle>(
        "function GroupGetInvertAngleViaCentralDirectionByHandle(GRHandle: Integer): Float", kGroupHalfTurn),
    Row<&TurnPosition<true>>("procedure GroupInvertTurnPositionToGroupByHandle(GRHandle: Integer; ToGRHandle: Integer; "
                             "Speed: Float; Time: Float; var PosX: Float; var PosZ: Float)",
                             kGroupZeroed),
    Row<&TurnPosition<false>>("procedure GroupTurnPositionToGroupByHandle(GRHandle: Integer; ToGRHandle: Integer; "
                              "Speed: Float; Time: Float; var PosX: Float; var PosZ: Float)",
                              kGroupZeroed),
    Row<&ZeroingForms<&CentreXZ<&FirstRow>>::ByHandle>(
        "procedure GroupGetCenterFirstRowByHandle(GRHandle: Integer; var X: Float; var Z: Float)", kGroupZeroed),
    Row<&ZeroingForms<&CentreXZ<&LastRow>>::ByHandle>(
        "procedure GroupGetCenterLastRowByHandle(GRHandle: Integer; var X: Float; var Z: Float)", kGroupZeroed),
    Row<&ZeroingForms<&CentreXZ<&FirstCol>>::ByHandle>(
        "procedure GroupGetCenterFirstColByHandle(GRHandle: Integer; var X: Float; var Z: Float)", kGroupZeroed),
    Row<&ZeroingForms<&CentreXZ<&LastCol>>::ByHandle>(
        "procedure GroupGetCenterLastColByHandle(GRHandle: Integer; var X: Float; var Z: Float)", kGroupZeroed),
    Row<&Forms<&MovingMembers>::ByHandle>(
        "function GetGroupMovementGameObjectsCountByHandle(GrHandle: Integer): Integer", kGroup),
    Row<&Forms<&PositionChanged>::ByHandle>("function GetGroupPositionChangedByHandle(GrHandle: Integer): Boolean",
                                            kGroup),
    Row<&CentralDirection>(
        "procedure GetGroupCenterDirectionByHandle(GrHandle: Integer; var X: Float; var Y: Float; var Z: Float)",
        kGroupStated),
    Row<&Forms<&ResetCentralStamp>::ByHandle>("procedure GroupResetLastTimeFastCalcCentralPosition(GRHandle: Integer)",
                                              kGroup),
    Row<&Forms<&CalcCentralDirection>::ByHandle>("procedure GroupCalcCentralDirectionByHandle(GRHandle: Integer)",
                                                 kGroup),
    Row<&Forms<&CalcCentralPositionAndDirection>::ByHandle>(
        "procedure GroupCalcCentralPositionAndDirection(GRHandle: Integer)", kGroup),
});
// Adding or removing a row stops the build until this count is changed too, so a row cannot be
// lost unnoticed.
static_assert(std::size(kRows) == 56, "the position topic has 56 members");

}  // namespace
}  // namespace groups_position

// The table has internal linkage, so this function is how it leaves the file. kRows is const and
// not constexpr, so a call from another file's static initialiser is not guaranteed to find it
// built.
TApiTable GroupPositionRows() { return groups_position::kRows; }

}  // namespace engine::scriptapi
