// How a world object collides, from scripts: its collision inertia (made
// and freed by a switch, its parameters read and set while it exists), its
// entry in the space partition (bounding mode, data and space, the custom
// box and sphere, the flags, the uncollide delta and priority), the
// bounding-volume settings of its collision-mesh property, and the options
// of its own collision interface on the world grid.
//
// Sections: inertia | bounding volume | collision-mesh settings |
// collision interface | rows
#include <cmath>
#include <cstring>

#include "base/files/gametypes.h"
#include "base/maths/detmath.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/track/collisioninertia.h"
#include "objects/gameobject.h"
#include "objects/world/collisioninterface.h"
#include "objects/world/world.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/objects/objects.h"
#include "terrain/space/spacepartition.h"

namespace engine::scriptapi {

namespace objects_collisionsettings {
namespace {

// ---------------------------------------------------------------------------
// Inertia: the parameters live in the movement layer's inertia, which the
// object has only while its switch is on. Without one a getter answers the
// parameter's default and a setter does nothing.

bool InertiaOn(TXGameObject& o) { return o.InertiaEnabled(); }
// A script has to switch the inertia on before it sets any parameter: SetParameter finds nothing
// to write to while the switch is off, and the value it was given is not kept for later.
void SetInertiaOn(TXGameObject& o, int32_t value) { o.SetInertiaEnabled(ArgBool(value)); }

// One body serves every inertia parameter: the member pointer fixes both the field read and the
// result type, so a new parameter needs only a new row. Default is a whole number converted to the
// field's type, so 45 becomes 45.0 for a float field and 0 becomes false for a Boolean one.
template <auto Member, int32_t Default = 0>
typename MemberValue<decltype(Member)>::type GetParameter(TXGameObject& o) {
  using Value = typename MemberValue<decltype(Member)>::type;
  // The inertia is looked up on each call and its pointer never kept, because the switch can take
  // it away between two script calls.
  const TXMovingCollisionInertia* inertia = MovingInertiaOf(&o);
  // A script cannot tell a default from a stored value by the number alone: a Mass of 0 may mean
  // that there is no inertia. InertiaOn tells the two apart.
  return inertia ? inertia->*Member : Value(Default);
}
// ArgOf gives the type in which the script hands the value over and FromArg turns it back into the
// field's own type, so that a Boolean field such as Movable can share this body with the floats
// and integers.
template <auto Member>
void SetParameter(TXGameObject& o, ArgOf<typename MemberValue<decltype(Member)>::type> value) {
  using Value = typename MemberValue<decltype(Member)>::type;
  // The field is written directly and nothing else is told of it; unlike the bounding setters
  // below, no follow-up step runs here.
  if (TXMovingCollisionInertia* inertia = MovingInertiaOf(&o)) inertia->*Member = FromArg<Value>(value);
}

// ---------------------------------------------------------------------------
// Bounding volume: the object's space-partition entry (world objects only).
// Setters of the shape re-sector the entry, so that its sectors cover what
// it collides with now.

TXSpaceChild* Entry(TXGameObject& o) { return o.IsWorldObject() ? TXSpaceChild::Of(&o) : nullptr; }

// Runs a change on the object's entry and then brings its sectors up to date. The change is called
// before Resector returns, so the callers' lambdas may capture their arguments by reference.
// Without an entry the change is not called at all.
template <class F>
void Resector(TXGameObject& o, F&& change) {
  // Entry is asked once and the same pointer serves both steps, so the entry that was changed is
  // the one whose sectors are renewed.
  if (TXSpaceChild* entry = Entry(o)) {
    // The change must come first: sectors worked out before it would still cover the old shape,
    // and the object would be looked for in the wrong places.
    change(*entry);
    entry->UpdateSectors();
  }
}

// Only the values the enumerations have (0 and 1) are taken.
bool InTwo(int32_t value) { return value == 0 || value == 1; }

// The answer 0 is also a real mode, so a script cannot tell from it whether the object has an
// entry.
int32_t BoundingMode(TXGameObject& o) {
  const TXSpaceChild* e = Entry(o);
  return e ? int32_t(e->CollisionBoundingMode()) : 0;
}
// The range test stands before the cast, so that no number outside the enumeration reaches the
// entry: a value of 2 or -1 changes nothing and causes no re-sectoring either. An enumeration that
// gains a third value needs InTwo widened, or the new value is silently dropped.
void SetBoundingMode(TXGameObject& o, int32_t value) {
  if (InTwo(value)) Resector(o, [&](TXSpaceChild& e) { e.SetCollisionBoundingMode(TXCollisionBoundingMode(value)); });
}
int32_t BoundingData(TXGameObject& o) {
  const TXSpaceChild* e = Entry(o);
  return e ? int32_t(e->CollisionBoundingData()) : 0;
}
// Takes the same path as SetBoundingMode: range test, cast, change, re-sector. Setting the value
// it already has still renews the sectors, since nothing here compares old and new.
void SetBoundingData(TXGameObject& o, int32_t value) {
  if (InTwo(value)) Resector(o, [&](TXSpaceChild& e) { e.SetCollisionBoundingData(TXCollisionBoundingData(value)); });
}
int32_t BoundingSpace(TXGameObject& o) {
  const TXSpaceChild* e = Entry(o);
  return e ? int32_t(e->CollisionBoundingSpace()) : 0;
}
// The space in which the bounds are given changes what they cover just as the shape does, hence
// Resector here too.
void SetBoundingSpace(TXGameObject& o, int32_t value) {
  if (InTwo(value)) Resector(o, [&](TXSpaceChild& e) { e.SetCollisionBoundingSpace(TXCollisionBoundingSpace(value)); });
}
// All six 0.0 without an entry.
void CustomBox(TXGameObject& o, float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ) {
  // The entry may be missing for a valid object, one that is not a world object. That case gives
  // zeros here, while a handle that names no object is dealt with by the row, which asks for
  // Zeroed variables.
  const TXSpaceChild* e = Entry(o);
  const TAxisBox box = e ? e->CustomBoundingBox() : TAxisBox{{0, 0, 0}, {0, 0, 0}};
  // The two arrays are matched by position, so their orders must stay the same: minimum x, y, z,
  // then maximum x, y, z. A box from (-1, 0, -1) to (1, 2, 1) comes out as -1, 0, -1, 1, 2, 1.
  float* out[6] = {minX, minY, minZ, maxX, maxY, maxZ};
  const float in[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
  // A null output is passed over, so a caller may ask for some of the six numbers only.
  for (int i = 0; i < 6; ++i)
    if (out[i]) *out[i] = in[i];
}
// The corners are handed on as given; this function does not sort them, so the caller passes the
// smaller coordinate of each axis first. Setting the box does not choose a bounding mode: that is
// a separate call.
void SetCustomBox(TXGameObject& o, float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
  Resector(o, [&](TXSpaceChild& e) { e.SetCustomBoundingBox({minX, minY, minZ}, {maxX, maxY, maxZ}); });
}
float CustomSphere(TXGameObject& o) {
  const TXSpaceChild* e = Entry(o);
  return e ? e->CollisionCustomBoundingSphere() : 0.0f;
}
// Re-sectors even though only a radius changes, since a larger sphere can reach into sectors the
// entry was not listed in.
void SetCustomSphere(TXGameObject& o, float radius) {
  Resector(o, [&](TXSpaceChild& e) { e.SetCustomBoundingSphere(radius); });
}
// The flags and the delta are set without re-sectoring (the sector-box flag
// re-sectors by itself).
bool CustAABBforSP(TXGameObject& o) {
  const TXSpaceChild* e = Entry(o);
  return e && e->CustAABBforSP();
}
// Goes to the entry directly, not through Resector, because this setter sees to the sectors
// itself; wrapping it would do that work twice.
void SetCustAABBforSP(TXGameObject& o, int32_t value) {
  if (TXSpaceChild* e = Entry(o)) e->SetCustAABBforSP(ArgBool(value));
}
bool CameraCollider(TXGameObject& o) {
  const TXSpaceChild* e = Entry(o);
  return e && e->CameraCollider();
}
void SetCameraCollider(TXGameObject& o, int32_t value) {
  if (TXSpaceChild* e = Entry(o)) e->SetCameraCollider(ArgBool(value));
}
bool NoSPCull(TXGameObject& o) {
  const TXSpaceChild* e = Entry(o);
  return e && e->NoSPCull();
}
void SetNoSPCull(TXGameObject& o, int32_t value) {
  if (TXSpaceChild* e = Entry(o)) e->SetNoSPCull(ArgBool(value));
}
float UncollideDelta(TXGameObject& o) {
  const TXSpaceChild* e = Entry(o);
  return e ? e->CollisionUncollideDelta : 0.0f;
}
// The delta is a plain field of the entry and no part of its shape, so the sectors stay valid when
// it changes.
void SetUncollideDelta(TXGameObject& o, float delta) {
  if (TXSpaceChild* e = Entry(o)) e->CollisionUncollideDelta = delta;
}
// The priority is asked of the object itself, not of its entry, so the world-object test in Entry
// plays no part in it or in its setter.
int32_t Priority(TXGameObject& o) { return o.GetCollisionPriority(); }
void SetPriority(TXGameObject& o, int32_t value) { o.SetCollisionPriority(value); }

// ---------------------------------------------------------------------------
// Collision-mesh settings: the object's own copy of its class's property,
// while that is enabled.

TXCollisionMeshProperty* Mesh(TXGameObject& o) {
  // Either the properties or the collision-mesh property in them may be missing, and a disabled
  // property is treated as missing, so callers need to test for one null only.
  TXCollisionMeshProperty* mesh = o.Properties() ? o.Properties()->CollisionMeshProperty() : nullptr;
  return mesh && mesh->Enabled ? mesh : nullptr;
}

// This switch and the radius go through the object's own methods, whereas the ray-cast and
// track-node setters write to the property that Mesh finds and so do nothing while it is disabled.
bool BVTest(TXGameObject& o) { return o.IsBVTestEnabled(); }
void SetBVTest(TXGameObject& o, int32_t value) { o.SetBVTestEnabled(ArgBool(value)); }
float BVRadius(TXGameObject& o) { return o.GetBVTestSphereRadius(); }
void SetBVRadius(TXGameObject& o, float radius) { o.SetBVTestSphereRadius(radius); }
bool BVRayCast(TXGameObject& o) { return o.IsBVRayCastIntersectEnabled(); }
// Only this one flag is written. The track-node flag keeps its stored value while the ray test is
// off: with both on, switching the ray test off makes BVTrackNode answer false, and switching it
// on again makes it answer true without another call.
void SetBVRayCast(TXGameObject& o, int32_t value) {
  if (TXCollisionMeshProperty* mesh = Mesh(o)) mesh->BVRayCastIntersect = ArgBool(value);
}
// The track-node switch counts only with the bounding-volume ray test.
bool BVTrackNode(TXGameObject& o) {
  const TXCollisionMeshProperty* mesh = Mesh(o);
  return mesh && mesh->BVRayCastIntersect && mesh->BVUseTrackNode;
}
// Order matters to scripts: the ray test has to be on first, since a track-node value sent while
// it is off is dropped and not remembered.
void SetBVTrackNode(TXGameObject& o, int32_t value) {
  TXCollisionMeshProperty* mesh = Mesh(o);
  if (mesh && mesh->BVRayCastIntersect) mesh->BVUseTrackNode = ArgBool(value);
}

// ---------------------------------------------------------------------------
// Collision interface. Only an interface of the object's own is changed:
// the shared default stands for every object without one.

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

// The heading in whole degrees: the angle between the transformed virtual
// direction and +X, 360 minus it when their cross product points down.
int32_t HeadingDegrees(TXGameObject& o) {
  // Traced for a few directions: +X gives 0; +Z gives a cross product with y above zero and so 90;
  // -Z gives the same angle with y below zero and so 270.
  const TVec3f d = o.GetTransformedVirtualDirection();
  const TVec3f x{1, 0, 0};
  // Rounding can push the cosine just past 1 or -1, where the arc cosine has no value, so it is
  // clamped first. The cast then drops the fraction: 30.9 degrees becomes 30.
  const int32_t degrees = int32_t(DetArcCos(FloatClamp(Vec3fAngleCosine(d, x), -1, 1)) * kDegreesPerRadian);
  // The subtraction uses the already shortened number, so 30.9 degrees on the negative side gives
  // 330. An angle under one degree on that side gives 360, so the result runs from 0 to 360 with
  // both ends possible.
  return Vec3fCross(d, x).y < 0 ? 360 - degrees : degrees;
}

// The interface is placed again at the object's cell with its options as
// they are now: a footprint that no longer writes leaves the cells it was
// entered in; one that writes turns to the object's heading and is entered
// again where the place is free. A blocked place leaves it where it was
// and tells the interface's failure handler.
void Reapply(TXGameObject& o) {
  // The second test protects the shared default: registering or turning it here would act on
  // behalf of every object that uses it. It also has to pass before the pointer is dereferenced
  // below.
  if (!o.IsWorldObject() || !o.HasOwnCollisionInterface()) return;
  TXCollisionInterface& ci = *o.CollisionInterface();
  // Read from the options as they stand now, which is why the setters store their new value before
  // they call Reapply.
  const bool writes = ci.Options.Contains(TXCollisionOption::coWrite);
  // Done before the world and place tests, so that a footprint which has stopped writing gives up
  // its cells even if one of those tests then ends the function. A footprint that writes is not
  // taken out here.
  if (!writes && ci.IsStanding) ci.Unregister();
  if (!ci.World || !ci.IsUsed()) return;
  const TXCellIndex cell = ci.World->PositionToCell(o.Position().GetAsAffine());
  // Tested before the heading is written, so a refusal leaves the old rotation as well as the old
  // cells. The handler is optional, and nothing of the interface is touched after it has run.
  if (!ci.IsPlaceFree(cell.Col, cell.Row)) {
    if (ci.OnFailed) ci.OnFailed(&o);
    return;
  }
  // Only a writing footprint is turned; one that just tests keeps the rotation it had, yet is
  // still registered at the cell below.
  if (writes) ci.Rotate = HeadingDegrees(o);
  ci.RegisterAt(cell.Col, cell.Row);
}

// Answers nullptr for an object on the shared default, which turns the three setters below into
// no-ops for it. It does not ask for a world object: such a setter still stores its option on
// another object, and Reapply then returns at once.
TXCollisionInterface* OwnInterface(TXGameObject& o) {
  return o.HasOwnCollisionInterface() ? o.CollisionInterface() : nullptr;
}

// Replaces the whole option set, not just the two named flags, so a script always passes both.
// With test on and write off, a standing footprint ends up with coTest alone and Reapply takes it
// out of its cells.
void SetMaskOptions(TXGameObject& o, int32_t test, int32_t write) {
  TXCollisionInterface* ci = OwnInterface(o);
  if (!ci) return;
  // Starts from a fresh set instead of the interface's current one, so whatever was set before
  // does not carry over.
  TXCollisionOptions options;
  options.Set(TXCollisionOption::coTest, ArgBool(test));
  options.Set(TXCollisionOption::coWrite, ArgBool(write));
  // Stored before Reapply, which decides from these options whether to leave the cells or to enter
  // them again.
  ci->Options = options;
  Reapply(o);
}
// The value named by the text, ASCII case ignored; an unknown text keeps
// the current one.
void SetTestType(TXGameObject& o, TScriptStringRef name) {
  TXCollisionInterface* ci = OwnInterface(o);
  if (!ci) return;
  // The current value is passed as the fallback, so a misspelt name changes nothing in the option.
  // Reapply still runs after it, so even then the footprint is placed again and the failure
  // handler may be called.
  ci->TestTypeOption = EnumFromName(name.view(), ci->TestTypeOption);
  Reapply(o);
}
// Works as SetTestType does, for the priority option: own interface only, current value as
// fallback, then a new placement.
void SetTestPriority(TXGameObject& o, TScriptStringRef name) {
  TXCollisionInterface* ci = OwnInterface(o);
  if (!ci) return;
  ci->TestPriorityOption = EnumFromName(name.view(), ci->TestPriorityOption);
  Reapply(o);
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

// Fail is the answer for a handle that leads to no object, apart from the default a body gives for
// an object that lacks an entry or an inertia. It has to agree with the number in the row's
// HandleArg.
template <auto Body, int32_t Fail = 0>
constexpr auto ByHandle = &Twins<GameObjectOwner, Body, Fail>::ByHandle;
// Leaves both the parameter default and the failure answer at 0. A parameter with another default
// must be spelled out in its row, as AvoidPointMaxAngle is: there 45 stands in GetParameter, in
// ByHandle and in HandleArg, and the three must change together.
template <auto Member>
constexpr auto Get = ByHandle<&GetParameter<Member>>;
// Needs no default, since a setter without an inertia simply does nothing.
template <auto Member>
constexpr auto Set = ByHandle<&SetParameter<Member>>;

// Each row ties a body to the declaration scripts see, so the parameters of the two must match in
// number, order and kind. A Boolean parameter reaches a hand-written body as int32_t and is turned
// into bool there by ArgBool.
const auto kRows = Places<go_order::Inertia + 1>({
    Row<ByHandle<&InertiaOn>>("function GetGameObjectCollisionInertiaByHandle(const GOHandle : Integer) : Boolean",
                              kObject),
    Row<ByHandle<&SetInertiaOn>>(
        "procedure SetGameObjectCollisionInertiaByHandle(const GOHandle : Integer; CollisionInertia : Boolean)",
        kObject),
    Row<ByHandle<&GetParameter<&TXMovingCollisionInertia::AvoidPointMaxAngle, 45>, 45>>(
        "function GetGameObjectCIAvoidPointMaxAngleByHandle(const GOHandle : Integer) : Float",
        HandleArg(THandleKind::GameObject, 45, TVarsOnFailure::Left)),
    Row<Set<&TXMovingCollisionInertia::AvoidPointMaxAngle>>(
        "procedure SetGameObjectCIAvoidPointMaxAngleByHandle(const GOHandle : Integer; maxAngle : Float)", kObject),
    Row<Get<&TXMovingCollisionInertia::Mass>>("function GetGameObjectCIMassByHandle(const GOHandle : Integer) : Float",
                                              kObject),
    Row<Set<&TXMovingCollisionInertia::Mass>>(
        "procedure SetGameObjectCIMassByHandle(const GOHandle : Integer; Mass : Float)", kObject),
    Row<Get<&TXMovingCollisionInertia::IntersectRadius>>(
        "function GetGameObjectCIIntersectRadiusByHandle(const GOHandle : Integer) : Float", kObject),
    Row<Set<&TXMovingCollisionInertia::IntersectRadius>>(
        "procedure SetGameObjectCIIntersectRadiusByHandle(const GOHandle : Integer; Radius : Float)", kObject),
    Row<Get<&TXMovingCollisionInertia::Movable>>(
        "function GetGameObjectCIMovableByHandle(const GOHandle : Integer) : Boolean", kObject),
    Row<Set<&TXMovingCollisionInertia::Movable>>(
        "procedure SetGameObjectCIMovableByHandle(const GOHandle : Integer; Movable : Boolean)", kObject),
    Row<Get<&TXMovingCollisionInertia::MaxCollideCounter>>(
        "function GetGameObjectCIMaxCollideCounterByHandle(const GOHandle : Integer) : Integer", kObject),
    Row<Set<&TXMovingCollisionInertia::MaxCollideCounter>>(
        "procedure SetGameObjectCIMaxCollideCounterByHandle(const GOHandle, MaxCollideCounter : Integer)", kObject),
    Row<Get<&TXMovingCollisionInertia::MaxDistKoef>>(
        "function GetGameObjectCIMaxDistKoefByHandle(const goHnd : Integer) : Float", kObject),
    Row<Set<&TXMovingCollisionInertia::MaxDistKoef>>(
        "procedure SetGameObjectCIMaxDistKoefByHandle(const goHnd : Integer; val : Float)", kObject),
    Row<Get<&TXMovingCollisionInertia::DeltaStep>>(
        "function GetGameObjectCIDeltaStepByHandle(const goHnd : Integer) : Float", kObject),
    Row<Set<&TXMovingCollisionInertia::DeltaStep>>(
        "procedure SetGameObjectCIDeltaStepByHandle(const goHnd : Integer; val : Float)", kObject),
    Row<Get<&TXMovingCollisionInertia::RotationSpeed>>(
        "function GetGameObjectCIRotationSpeedByHandle(const goHnd : Integer) : Float", kObject),
    Row<Set<&TXMovingCollisionInertia::RotationSpeed>>(
        "procedure SetGameObjectCIRotationSpeedByHandle(const goHnd : Integer; val : Float)", kObject),
    Row<Get<&TXMovingCollisionInertia::StuckAngle>>(
        "function GetGameObjectCIStuckAngleByHandle(const goHnd : Integer) : Float", kObject),
    Row<Set<&TXMovingCollisionInertia::StuckAngle>>(
        "procedure SetGameObjectCIStuckAngleByHandle(const goHnd : Integer; val : Float)", kObject),
    Row<Get<&TXMovingCollisionInertia::EpsilonAngle>>(
        "function GetGameObjectCIEpsilonAngleByHandle(const goHnd : Integer) : Float", kObject),
    Row<Set<&TXMovingCollisionInertia::EpsilonAngle>>(
        "procedure SetGameObjectCIEpsilonAngleByHandle(const goHnd : Integer; val : Float)", kObject),
    Row<Get<&TXMovingCollisionInertia::EpsilonShift>>(
        "function GetGameObjectCIEpsilonShiftByHandle(const goHnd : Integer) : Float", kObject),
    Row<Set<&TXMovingCollisionInertia::EpsilonShift>>(
        "procedure SetGameObjectCIEpsilonShiftByHandle(const goHnd : Integer; val : Float)", kObject),
    Row<Get<&TXMovingCollisionInertia::EpsilonMove>>(
        "function GetGameObjectCIEpsilonMoveByHandle(const goHnd : Integer) : Float", kObject),
    Row<Set<&TXMovingCollisionInertia::EpsilonMove>>(
        "procedure SetGameObjectCIEpsilonMoveByHandle(const goHnd : Integer; val : Float)", kObject),
    Row<Get<&TXMovingCollisionInertia::DistExtPointEpsilon>>(
        "function GetGameObjectCIDistExtPointEpsilonByHandle(const goHnd : Integer) : Float", kObject),
    Row<Set<&TXMovingCollisionInertia::DistExtPointEpsilon>>(
        "procedure SetGameObjectCIDistExtPointEpsilonByHandle(const goHnd : Integer; val : Float)", kObject),
    Row<Get<&TXMovingCollisionInertia::BuildExtPoints>>(
        "function GetGameObjectCIBuildExtPointsByHandle(const GOHandle : Integer) : Boolean", kObject),
    Row<Set<&TXMovingCollisionInertia::BuildExtPoints>>(
        "procedure SetGameObjectCIBuildExtPointsByHandle(const GOHandle : Integer; Build : Boolean)", kObject),
    Row<ByHandle<&BoundingMode>>("function GetGameObjectBoundingModeByHandle(const goHnd : Integer) : Integer",
                                 kObject),
    Row<ByHandle<&SetBoundingMode>>("procedure SetGameObjectBoundingModeByHandle(const goHnd : Integer; val : Integer)",
                                    kObject),
    Row<ByHandle<&BoundingData>>("function GetGameObjectBoundingDataByHandle(const goHnd : Integer) : Integer",
                                 kObject),
    Row<ByHandle<&SetBoundingData>>("procedure SetGameObjectBoundingDataByHandle(const goHnd : Integer; val : Integer)",
                                    kObject),
    Row<ByHandle<&BoundingSpace>>("function GetGameObjectBoundingSpaceByHandle(const goHnd : Integer) : Integer",
                                  kObject),
    Row<ByHandle<&SetBoundingSpace>>(
        "procedure SetGameObjectBoundingSpaceByHandle(const goHnd : Integer; val : Integer)", kObject),
    Row<&Twins<GameObjectOwner, &CustomBox, 0, TVarsOnFailure::Zeroed>::ByHandle>(
        "procedure GetGameObjectCustomBoundingAABBByHandle(const goHnd : Integer; var minX : Float; var minY : Float; "
        "var minZ : Float; var maxX : Float; var maxY : Float; var maxZ : Float)",
        HandleArg(THandleKind::GameObject, 0, TVarsOnFailure::Zeroed)),
    Row<ByHandle<&SetCustomBox>>("procedure SetGameObjectCustomBoundingAABBByHandle(const goHnd : Integer; const minX, "
                                 "minY, minZ, maxX, maxY, maxZ : Float)",
                                 kObject),
    Row<ByHandle<&CustomSphere>>("function GetGameObjectCustomBoundingSphereByHandle(const goHnd : Integer) : Float",
                                 kObject),
    Row<ByHandle<&SetCustomSphere>>(
        "procedure SetGameObjectCustomBoundingSphereByHandle(const goHnd : Integer; val : Float)", kObject),
    Row<ByHandle<&CustAABBforSP>>("function GetGameObjectUseCustAABBinSPByHandle(const goHnd : Integer) : Boolean",
                                  kObject),
    Row<ByHandle<&SetCustAABBforSP>>(
        "procedure SetGameObjectUseCustAABBinSPByHandle(const goHnd : Integer; val : Boolean)", kObject),
    Row<ByHandle<&CameraCollider>>("function GetGameObjectUseCameraCollisionByHandle(const goHnd : Integer) : Boolean",
                                   kObject),
    Row<ByHandle<&SetCameraCollider>>(
        "procedure SetGameObjectUseCameraCollisionByHandle(const goHnd : Integer; val : Boolean)", kObject),
    Row<ByHandle<&NoSPCull>>("function GetGameObjectUseNoSPCullByHandle(const goHnd : Integer) : Boolean", kObject),
    Row<ByHandle<&SetNoSPCull>>("procedure SetGameObjectUseNoSPCullByHandle(const goHnd : Integer; val : Boolean)",
                                kObject),
    Row<ByHandle<&UncollideDelta>>("function GetGameObjectUncollideDeltaByHandle(const goHnd : Integer) : Float",
                                   kObject),
    Row<ByHandle<&SetUncollideDelta>>(
        "procedure SetGameObjectUncollideDeltaByHandle(const goHnd : Integer; val : Float)", kObject),
});

// A second table with its own place constant, so a row cannot be moved between the two without
// changing where it belongs. The declared names are what scripts call, letter for letter;
// respelling one, even BVTestShpereRadius, would break the scripts that use it.
const auto kExRows = Places<go_order::InertiaEx + 1>({
    Row<ByHandle<&SetPriority>>("procedure SetGameObjectCollisionPriorityByHandle(GOHandle: Integer; aPrior: Integer)",
                                kObject),
    Row<ByHandle<&Priority>>("function GetGameObjectCollisionPriorityByHandle(GOHandle: Integer): Integer", kObject),
    Row<ByHandle<&SetBVTest>>("procedure SetGameObjectBVTestEnabledByHandle(GOHandle: Integer; val: Boolean)", kObject),
    Row<ByHandle<&BVTest>>("function GetGameObjectBVTestEnabledByHandle(GOHandle: Integer): Boolean", kObject),
    Row<ByHandle<&SetBVRadius>>("procedure SetGameObjectBVTestShpereRadiusByHandle(GOHandle: Integer; val: Float)",
                                kObject),
    Row<ByHandle<&BVRadius>>("function GetGameObjectBVTestShpereRadiusByHandle(GOHandle: Integer): Float", kObject),
    Row<ByHandle<&BVRayCast>>(
        "function GetGameObjectBVRayCastIntersectEnabledByHandle(const GOHandle : Integer) : Boolean", kObject),
    Row<ByHandle<&SetBVRayCast>>("procedure SetGameObjectBVRayCastIntersectEnabledByHandle(const GOHandle : Integer; "
                                 "const cEnabled : Boolean)",
                                 kObject),
    Row<ByHandle<&BVTrackNode>>("function GetGameObjectBVUseTrackNodeByHandle(const GOHandle : Integer) : Boolean",
                                kObject),
    Row<ByHandle<&SetBVTrackNode>>(
        "procedure SetGameObjectBVUseTrackNodeByHandle(const GOHandle : Integer; const cBVUseTrackNode : Boolean)",
        kObject),
    Row<ByHandle<&SetMaskOptions>>(
        "procedure SetGameObjectColIntMaskOptionsByHandle(const GOHandle : Integer; const opTest, opWrite : Boolean)",
        kObject),
    Row<ByHandle<&SetTestType>>("procedure SetGameObjectColIntMaskTestTypeOptionByHandle(const GOHandle : Integer; "
                                "const testTypeOption : String)",
                                kObject),
    Row<ByHandle<&SetTestPriority>>("procedure SetGameObjectColIntMaskTestPriorityOptionByHandle(const GOHandle : "
                                    "Integer; const testPriorityOption : String)",
                                    kObject),
});
// The first table holds 48 rows and the second 13. Only the sum is checked, so a row moved from
// one table to the other, or swapped with its neighbour, passes unnoticed.
static_assert(std::size(kRows) + std::size(kExRows) == 61, "the collision settings topic has 61 members");

}  // namespace
}  // namespace objects_collisionsettings

// The tables have internal linkage, so these two functions are how the rest of the program gets at
// them.
TApiTable GameObjectCollisionSettingRows() { return objects_collisionsettings::kRows; }
TApiTable GameObjectCollisionSettingExRows() { return objects_collisionsettings::kExRows; }

}  // namespace engine::scriptapi
