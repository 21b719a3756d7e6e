// Where things are as a game object sees them, from scripts: the quarter
// (front, back, left, right) in which another object or a point stands,
// the side and the angle between two objects, distances, the nearest object
// of a player, the object's size, and the directions it faces in the world:
// its transformed virtual axes, its own direction and its direction from
// its group.
//
// Quarters are the values of TXRelativeQuarter (0 rqBack, 1 rqLeft,
// 2 rqFront, 3 rqRight), given as numbers or as their value names; a field
// of view above 90 degrees counts as 90, and the forms without one use 90.
//
// Sections: two objects | quarters | distances and players | directions |
// rows
#include <limits>

#include "base/generalhelpers.h"
#include "base/maths/vectorgeometry.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/objects/collidedwalk.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_relative {
namespace {

// ---------------------------------------------------------------------------
// Two objects

// The forms of a query on an object and a second one named by handle: the
// owner's (My) and the handle's (ByHandle); both need the second object.
template <auto Body, class Signature = decltype(Body)>
struct Both;

// Takes the bodies that return a value. The specialization is chosen from the type of the body's
// own function pointer, which also yields the result type R and the extra arguments A. QuarterExt,
// for instance, gives R = int32_t and A = float, so its My form takes (second, fov) and its
// ByHandle form (handle, second, fov). A new query needs only a body whose first two parameters
// are TXGameObject&.
template <auto Body, class R, class... A>
struct Both<Body, R (*)(TXGameObject&, TXGameObject&, A...)> {
  // The common path of both forms: the first object arrives already looked up, possibly null, and
  // the second is looked up here.
  static R Run(TXGameObject* o, int32_t second, A... args) noexcept {
    TXGameObject* other = scriptapi::CheckGameObjectHandle(second);
    // A missing second object is turned into a null first one, so that Act has a single failure to
    // handle. Act must not run the body for a null owner: that is what keeps *other valid, and
    // passing o on its own would break it.
    return Act<R>(other ? o : nullptr, [&](TXGameObject& self) { return Body(self, *other, args...); });
  }
  static R My(int32_t second, A... args) noexcept { return Run(MyGameObject(), second, args...); }
  // The first handle is looked up before Run looks up the second, so with two bad handles the
  // first is the one checked first.
  static R ByHandle(int32_t handle, int32_t second, A... args) noexcept {
    return Run(scriptapi::CheckGameObjectHandle(handle), second, args...);
  }
};

// Takes the bodies that return text; it wins over the general form because its result type is
// fixed to std::string. The text leaves through the TScriptString that comes before the other
// arguments, so these wrappers return void.
template <auto Body, class... A>
struct Both<Body, std::string (*)(TXGameObject&, TXGameObject&, A...)> {
  static void Run(TScriptString* result, TXGameObject* o, int32_t second, A... args) noexcept {
    TXGameObject* other = scriptapi::CheckGameObjectHandle(second);
    // As in the value form, the owner becomes null when the second object is missing, before the
    // body could touch *other.
    ActText(result, other ? o : nullptr, [&](TXGameObject& self) { return Body(self, *other, args...); });
  }
  static void My(TScriptString* result, int32_t second, A... args) noexcept {
    Run(result, MyGameObject(), second, args...);
  }
  static void ByHandle(TScriptString* result, int32_t handle, int32_t second, A... args) noexcept {
    Run(result, scriptapi::CheckGameObjectHandle(handle), second, args...);
  }
};

// Keeps the low seven bits before the cast, so 130 (0x82) becomes 2, rqFront. Values from Quarter
// and QuarterExt are masked already, and masking them again changes nothing.
std::string QuarterName(int32_t quarter) { return RelativeQuarterToName(TXRelativeQuarter(quarter & 0x7F)); }

// ---------------------------------------------------------------------------
// Quarters, side and angle

int32_t Quarter(TXGameObject& o, TXGameObject& target) { return o.GetRelativeQuarter(&target) & 0x7F; }
// Goes through the number form, so the text and the number of one query follow the same rule.
std::string QuarterText(TXGameObject& o, TXGameObject& target) { return QuarterName(Quarter(o, target)); }
// The script's field of view is handed on as it comes; nothing here limits it.
int32_t QuarterExt(TXGameObject& o, TXGameObject& target, float fov) {
  return o.GetRelativeQuarterExt(&target, fov) & 0x7F;
}
std::string QuarterExtText(TXGameObject& o, TXGameObject& target, float fov) {
  return QuarterName(QuarterExt(o, target, fov));
}
// The only quarter query that takes bare coordinates in place of a second object, so it is
// registered through Forms and not Both.
int32_t PointQuarter(TXGameObject& o, float x, float y, float z, float fov) {
  return o.GetRelativeQuarterToPoint({x, y, z}, fov) & 0x7F;
}
// Needs no target. The value is returned as FrontQuarter gives it, without the 0x7F mask of the
// other quarter bodies.
int32_t MoveQuarter(TXGameObject& o) { return FrontQuarter(o); }

// The signed distance of the point from the plane through the object along
// its side axis (the first row of its absolute matrix): positive on the
// side the axis points to.
float QuarterDistance(TXGameObject& o, float x, float y, float z) {
  // Row 0 of the matrix is the side axis and row 3 the object's position; both are read from the
  // same matrix.
  const TMat4f& m = o.GetAbsoluteMatrix();
  const TVec3f axis = m[0].xyz();
  const float length = Vec3fLength(axis);
  // An axis of no length, as with a scale of zero, has no plane. Returning 0 avoids the division
  // below, but a script can't tell it from a point that lies on the plane.
  if (length <= 0) return 0;
  // The axis carries the object's scale, and dividing by its length takes the scale out, so the
  // result is in the units of the coordinates.
  const TVec3f n = Vec3fScale(axis, 1 / length);
  // The projection of the point minus that of the object. With axis (2, 0, 0), the object at (10,
  // 0, 0) and the point at (13, 5, 0), n is (1, 0, 0) and the result is 13 - 10 = 3; a point at x
  // = 8 gives -2.
  return Vec3fDot(n, {x, y, z}) - Vec3fDot(n, m[3].xyz());
}

// The answer is relative to o, so swapping the two handles asks a different question.
std::string Side(TXGameObject& o, TXGameObject& other) {
  return RelativePositionToName(TXRelativePosition(o.GetRelativePosition(&other)));
}
float Angle(TXGameObject& o, TXGameObject& other) { return o.GetRelativeAngle(&other); }

// ---------------------------------------------------------------------------
// Distances and players

float SqrDistance(TXGameObject& o, TXGameObject& other) { return o.SqrDistanceTo(&other); }

// The second object is found by player name and custom name, not by handle, so Both doesn't fit
// and the owner is passed to Act directly. When there are no players or no such object the result
// is 0, the same value as for two objects in one place.
float SqrDistanceByNames(TScriptStringRef playerName, TScriptStringRef customName) {
  return Act<float>(MyGameObject(), [&](TXGameObject& o) {
    TXPlayers* players = GetProjectPlayers();
    TXGameObject* other = players ? players->FindGameObjectByNames(playerName.str(), customName.str()) : nullptr;
    return other ? o.SqrDistanceTo(other) : 0.0f;
  });
}

// The player's object nearest to o (the first of equals in the player's
// list); 0 when the player has none.
int32_t NearestOfPlayer(TXGameObject& o, int32_t playerHandle) {
  // A player handle that finds no player ends the search with 0, the same answer as for a player
  // without objects.
  const TXPlayer* player = CheckPlayerHandle(playerHandle);
  if (!player) return 0;
  TXGameObject* nearest = nullptr;
  float best = std::numeric_limits<float>::infinity();
  for (int32_t i = 0; i < player->GetGameObjectCount(); ++i) {
    TXGameObject* other = player->GetGameObjectAt(i);
    // Slots of the player's list may be null and are passed over.
    if (!other) continue;
    const float d = o.SqrDistanceTo(other);
    // The !nearest test takes the first object whatever its distance, even one not below infinity.
    // After that the strict < keeps the earlier of two equals: squared distances 9, 4, 4 choose
    // the second object. Comparing squares gives the same order as comparing distances and needs
    // no root.
    if (!nearest || d < best) nearest = other, best = d;
  }
  // The result is a script handle, which a script can pass on to the ByHandle functions.
  return nearest ? nearest->ScriptId.Handle() : 0;
}

bool PlayerInRadius(TXGameObject& o, int32_t playerHandle, float radius) {
  const TXPlayer* player = CheckPlayerHandle(playerHandle);
  if (!player) return false;
  // Squared once, so that the loop compares squares. Radius 5 gives 25: an object at squared
  // distance 24 is inside, one at exactly 25 is not, and radius 0 finds nothing. The sign is lost,
  // so -5 acts as 5.
  const float r2 = radius * radius;
  for (int32_t i = 0; i < player->GetGameObjectCount(); ++i)
    if (TXGameObject* other = player->GetGameObjectAt(i); other && o.SqrDistanceTo(other) < r2) return true;
  return false;
}

// Writes the outputs of the var parameters; each pointer may be null on its own, and that
// component is then skipped.
void Store(float* x, float* y, float* z, const TVec3f& v) {
  if (x) *x = v.x;
  if (y) *y = v.y;
  if (z) *z = v.z;
}

// Half the extent of the object's box along each axis, times its absolute
// scale.
void Dimensions(TXGameObject& o, float* x, float* y, float* z) {
  // A box 4 long on x with an absolute scale of 3 gives x = 4 / 2 * 3 = 6, so a script that wants
  // the full length must double it. The fourth component of the vector is dropped.
  TVector4f half;
  o.GetHalfExtentsScaled(half);
  Store(x, y, z, half.xyz());
}

// ---------------------------------------------------------------------------
// Directions

float ForwardX(TXGameObject& o) { return o.GetTransformedVirtualDirection().x; }
// Each component has a function of its own that asks the object again. A script that reads x, y
// and z makes three calls, and if the object turns between them the parts belong to different
// directions.
float ForwardY(TXGameObject& o) { return o.GetTransformedVirtualDirection().y; }
float ForwardZ(TXGameObject& o) { return o.GetTransformedVirtualDirection().z; }
float UpX(TXGameObject& o) { return o.GetTransformedVirtualUp().x; }
float UpY(TXGameObject& o) { return o.GetTransformedVirtualUp().y; }
float UpZ(TXGameObject& o) { return o.GetTransformedVirtualUp().z; }
// All three components come from one reading of the direction, so they belong together.
void OwnDirection(TXGameObject& o, float* x, float* y, float* z) { Store(x, y, z, o.Direction().GetAsAffine()); }
float FromGroupX(TXGameObject& o) { return o.GetFromGroupDirection().x; }
float FromGroupY(TXGameObject& o) { return o.GetFromGroupDirection().y; }
float FromGroupZ(TXGameObject& o) { return o.GetFromGroupDirection().z; }

// ---------------------------------------------------------------------------
// Rows

template <auto Body>
using Forms = Twins<GameObjectOwner, Body>;

// Shared by the rows that take an object handle, including the My forms of Both, whose second
// object is still a handle. It stands above the tables because they use it while they are being
// initialised, and objects of one source file are initialised in order of definition.
const TApiFailure kObject = HandleArg(THandleKind::GameObject);

// Each row ties a wrapper to the declaration scripts see, and the parameters must agree in order
// and type: GOHandle, TargetGOHandle and FOV of the QuarterExt row meet handle, second and fov.
// Rows without a handle argument, such as the My forms of MoveQuarter and FromGroupX, pass no
// kObject.
const auto kRows = Places<go_order::Relative + 1>({
    // Quarters
    Row<&Both<&QuarterText>::ByHandle>(
        "function GetGameObjectRelativeQuarterByHandle(GOHandle: Integer; TargetGOHandle: Integer): String", kObject),
    Row<&Both<&QuarterText>::My>("function GetGameObjectMyRelativeQuarterByHandle(TargetGOHandle: Integer): String",
                                 kObject),
    Row<&Both<&Quarter>::ByHandle>(
        "function GetGameObjectRelativeQuarterIntByHandle(GOHandle: Integer; TargetGOHandle: Integer): Integer",
        kObject),
    Row<&Both<&Quarter>::My>("function GetGameObjectMyRelativeQuarterIntByHandle(TargetGOHandle: Integer): Integer",
                             kObject),
    Row<&Both<&QuarterExtText>::ByHandle>("function GetGameObjectRelativeQuarterExtByHandle(GOHandle: Integer; "
                                          "TargetGOHandle: Integer; FOV: Float): String",
                                          kObject),
    Row<&Both<&QuarterExtText>::My>(
        "function GetGameObjectMyRelativeQuarterExtByHandle(TargetGOHandle: Integer; FOV: Float): String", kObject),
    Row<&Both<&QuarterExt>::ByHandle>("function GetGameObjectRelativeQuarterIntExtByHandle(GOHandle: Integer; "
                                      "TargetGOHandle: Integer; FOV: Float): Integer",
                                      kObject),
    Row<&Both<&QuarterExt>::My>(
        "function GetGameObjectMyRelativeQuarterIntExtByHandle(TargetGOHandle: Integer; FOV: Float): Integer", kObject),
    Row<&Forms<&PointQuarter>::ByHandle>(
        "function GetGameObjectRelativeQuarterIntByHandleToPoint(GOHandle: Integer; x, y, z, fov: Float): Integer",
        kObject),
    Row<&Forms<&QuarterDistance>::ByHandle>(
        "function GetGameObjectQuarterDistanceByHandleToPoint(GOHandle: Integer; x, y, z: Float): Float", kObject),
    Row<&Forms<&MoveQuarter>::ByHandle>(
        "function GetGameObjectMoveRelativeQuarterByHandle(const GOHandle : Integer) : Integer", kObject),
    Row<&Forms<&MoveQuarter>::My>("function GetGameObjectMyMoveRelativeQuarter : Integer"),
    // Side and angle
    Row<&Both<&Side>::ByHandle>(
        "function GetGameObjectRelativePositionByHandle(GOHandle: Integer; GOHandleSecond: Integer): String", kObject),
    Row<&Both<&Side>::My>("function GetGameObjectMyRelativePositionByHandle(GOHandle: Integer): String", kObject),
    Row<&Both<&Angle>::ByHandle>(
        "function GetGameObjectRelativeAngleByHandle(GOHandle: Integer; GOHandleSecond: Integer): Float", kObject),
    Row<&Both<&Angle>::My>("function GetGameObjectMyRelativeAngleByHandle(GOHandle: Integer): Float", kObject),
    // Distances
    Row<&Both<&SqrDistance>::ByHandle>(
        "function GetGameObjectSqrDistanceToByHandle(GOHandle: Integer; ToGOHandle: Integer): Float", kObject),
    Row<&Both<&SqrDistance>::My>("function GetGameObjectMySqrDistanceToByHandle(ToGOHandle: Integer): Float", kObject),
    Row<&SqrDistanceByNames>(
        "function GetGameObjectMySqrDistanceTo(const ToPlayerName: String; const ToCustomName: String): Float"),
    // Directions
    Row<&Forms<&ForwardX>::ByHandle>(
        "function GetGameObjectTransformedVirtualDirectionXByHandle(GOHandle: Integer): Float", kObject),
    Row<&Forms<&ForwardY>::ByHandle>(
        "function GetGameObjectTransformedVirtualDirectionYByHandle(GOHandle: Integer): Float", kObject),
    Row<&Forms<&ForwardZ>::ByHandle>(
        "function GetGameObjectTransformedVirtualDirectionZByHandle(GOHandle: Integer): Float", kObject),
    Row<&Forms<&UpX>::ByHandle>("function GetGameObjectTransformedVirtualUpXByHandle(GOHandle: Integer): Float",
                                kObject),
    Row<&Forms<&UpY>::ByHandle>("function GetGameObjectTransformedVirtualUpYByHandle(GOHandle: Integer): Float",
                                kObject),
    Row<&Forms<&UpZ>::ByHandle>("function GetGameObjectTransformedVirtualUpZByHandle(GOHandle: Integer): Float",
                                kObject),
    Row<&Forms<&OwnDirection>::ByHandle>(
        "procedure GetGameObjectDirectionByHandle(GOHandle: Integer; var x: Float; var y: Float; var z: Float)",
        kObject),
    Row<&Forms<&FromGroupX>::ByHandle>("function GetGameObjectFromGroupDirectionXByHandle(GOHandle: Integer): Float",
                                       kObject),
    Row<&Forms<&FromGroupX>::My>("function GetGameObjectMyFromGroupDirectionX(): Float"),
    Row<&Forms<&FromGroupY>::ByHandle>("function GetGameObjectFromGroupDirectionYByHandle(GOHandle: Integer): Float",
                                       kObject),
    Row<&Forms<&FromGroupY>::My>("function GetGameObjectMyFromGroupDirectionY(): Float"),
    Row<&Forms<&FromGroupZ>::ByHandle>("function GetGameObjectFromGroupDirectionZByHandle(GOHandle: Integer): Float",
                                       kObject),
    Row<&Forms<&FromGroupZ>::My>("function GetGameObjectMyFromGroupDirectionZ(): Float"),
});

// The Dimensions row spells out Twins because Forms leaves no room for its failure settings:
// Zeroed is given to the wrapper and to HandleArg alike, and the two must stay equal.
const auto kExRows = Places<go_order::RelativeEx + 1>({
    // The Ex registration's three
    Row<&Forms<&NearestOfPlayer>::ByHandle>(
        "function GetGameObjectNearestToPlayerByHandle(const GOHandle: Integer; toPlayerHnd : Integer): Integer",
        kObject),
    Row<&Forms<&PlayerInRadius>::ByHandle>(
        "function GetGameObjectExistPlayerInRadiusByHandle(const GOHandle, toPlayerHnd : Integer; const rad : Float): "
        "Boolean",
        kObject),
    Row<&Twins<GameObjectOwner, &Dimensions, 0, TVarsOnFailure::Zeroed>::ByHandle>(
        "procedure GetGameObjectAxisAlignedDimensionsByHandle(const GOHandle: Integer; var x, y, z : Float)",
        HandleArg(THandleKind::GameObject, 0, TVarsOnFailure::Zeroed)),
});
// 32 rows in the first table and 3 in the second. Adding or dropping a row stops the build until
// this number is changed too.
static_assert(std::size(kRows) + std::size(kExRows) == 35, "the relative topic has 35 members");

}  // namespace
}  // namespace objects_relative

// The two tables go out through separate functions, so the Ex rows can be registered apart from
// the rest.
TApiTable GameObjectRelativeRows() { return objects_relative::kRows; }
TApiTable GameObjectRelativeExRows() { return objects_relative::kExRows; }

}  // namespace engine::scriptapi
