// Where a game object stands, where it faces and how large it is: its
// position, the scene moves and turns, the angles, the scale, the virtual
// up and direction the game takes as the object's own facing, the vertical
// offset, and points read from its matrices and transformation frames.
//
// Sections: position and virtual axes | moves, turns, angles, scale |
// matrix and frame points | rows
#include <algorithm>

#include "base/maths/vectorgeometry.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/actors/lodactor.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_placement {
namespace {

// Writes the first three components into var parameters that are there.
void Store(float* x, float* y, float* z, const TVector4f& v) {
  // Each pointer is tested on its own, so a missing one does not keep the others from being
  // filled. The w of the vector is dropped, and both points and directions can therefore be handed
  // in.
  if (x) *x = v.x;
  if (y) *y = v.y;
  if (z) *z = v.z;
}
// The counterpart of Store for reading: a missing coordinate counts as 0, and w is set to 1 so
// that a matrix applied to the result moves it as well as turning and scaling it. With x = 2, no y
// and z = 5 the point is (2, 0, 5, 1).
TVector4f Point(const float* x, const float* y, const float* z) {
  return {x ? *x : 0.0f, y ? *y : 0.0f, z ? *z : 0.0f, 1};
}

// ---------------------------------------------------------------------------
// Position and virtual axes

float PositionX(TXGameObject& o) { return o.Position().X(); }
// The bodies in these sections are plain functions with the object as first parameter, the form
// Twins takes as its template argument, so one body can serve both the My row and the ByHandle
// row. They receive a reference and make no null test; a missing object has to be dealt with
// before they are called.
float PositionY(TXGameObject& o) { return o.Position().Y(); }
float PositionZ(TXGameObject& o) { return o.Position().Z(); }

// The fields are written without the coordinates' notification; the local
// matrix is rebuilt, then the object reacts to the move as to any other
// (inertia, ground rules, and a world object's entry finds its sector).
void SetPosition(TXGameObject& o, float x, float y, float z) {
  // The call takes four components, so the present W is read and written back unchanged.
  o.Position().SetXYZWSilently(x, y, z, o.Position().W());
  // Needed because the silent write told nobody: the mark has to come before the matrix is asked
  // for, or the matrix of the old position could be handed back.
  o.MarkTransformationChanged();
  // Called for its effect, the reference it returns is dropped. It stands before the adjustment so
  // that the reaction to the move works with a matrix that already fits the new position.
  o.LocalMatrixRef();
  // The object's own coordinates are passed, which tells it that the position is what changed.
  o.AdjustToCoordinateChange(&o.Position());
}

float BoundingSphere(TXGameObject& o) { return o.GetBoundingRadius(); }
// The three direction getters each ask the object for the whole vector and keep one component, so
// a script that reads X, Y and Z makes the call three times.
float TransformedDirectionX(TXGameObject& o) { return o.GetTransformedVirtualDirection().x; }
float TransformedDirectionY(TXGameObject& o) { return o.GetTransformedVirtualDirection().y; }
float TransformedDirectionZ(TXGameObject& o) { return o.GetTransformedVirtualDirection().z; }
// Reading takes the field as it is stored, while writing below goes through the object's method;
// assigning the field here instead would skip whatever else that method does.
float VirtualUpX(TXGameObject& o) { return o.VirtualUp.x; }
float VirtualUpY(TXGameObject& o) { return o.VirtualUp.y; }
float VirtualUpZ(TXGameObject& o) { return o.VirtualUp.z; }
void SetVirtualUp(TXGameObject& o, float x, float y, float z) { o.SetVirtualUp({x, y, z}); }
// The vector is handed on as given, without bringing it to unit length here. What scripts read
// back comes from GetTransformedVirtualDirection, so it need not equal the numbers set.
void SetVirtualDirection(TXGameObject& o, float x, float y, float z) { o.SetVirtualDirection({x, y, z}); }

float OffsetY(TXGameObject& o) { return o.GetOffsetY(); }
// Stored also while the offset is switched off: it counts once it is on.
void SetOffsetY(TXGameObject& o, float y) {
  // An object without properties, or with properties but no offset among them, is left alone: the
  // call does nothing and creates no property. Only y is written, x and z of the offset keep their
  // values.
  if (TXOffsetProperty* offset = o.Properties() ? o.Properties()->OffsetProperty() : nullptr) offset->Offset.y = y;
}

// ---------------------------------------------------------------------------
// Moves, turns, angles and scale

void VirtualMove(TXGameObject& o, float distance) { o.VirtualMove(distance); }
void VirtualTurn(TXGameObject& o, float angle) { o.VirtualTurn(angle); }
void Lift(TXGameObject& o, float distance) { o.Lift(distance); }
void Move(TXGameObject& o, float distance) { o.Move(distance); }
void Slide(TXGameObject& o, float distance) { o.Slide(distance); }
void Translate(TXGameObject& o, float x, float y, float z) { o.Translate(x, y, z); }
// Scripts give the angles first and the point last.
void MoveAround(TXGameObject& o, float pitch, float turn, float x, float y, float z) {
  // The object wants the point first and the turn before the pitch, the reverse of the script's
  // order. A script call with (10, 30, 1, 2, 3) becomes MoveAround({1, 2, 3}, 30, 10). Both angles
  // are floats, so swapping them by mistake would still compile.
  o.MoveAround({x, y, z}, turn, pitch);
}
void Pitch(TXGameObject& o, float angle) { o.PitchBy(angle); }
void Roll(TXGameObject& o, float angle) { o.RollBy(angle); }
void Turn(TXGameObject& o, float angle) { o.TurnBy(angle); }
void ResetRotations(TXGameObject& o) { o.ResetRotations(); }
// The row declares the three as degX, degY and degZ; they go on in that order and without
// conversion.
void ResetAndPitchTurnRoll(TXGameObject& o, float x, float y, float z) { o.ResetAndPitchTurnRoll(x, y, z); }
// Turns of 0 about every axis leave the object as it is.
void RotateAbsolute(TXGameObject& o, float x, float y, float z) {
  // One angle other than 0 is enough for the call to be made, and then all three are passed: (0,
  // 90, 0) turns the object, (0, 0, 0) never reaches it. Negative zero compares equal to 0 and is
  // skipped too.
  if (x != 0 || y != 0 || z != 0) o.RotateAbsolute(x, y, z);
}
void PointTo(TXGameObject& o, float x, float y, float z, float upX, float upY, float upZ) {
  // The w components tell the two vectors apart: 1 makes the target a point in space, 0 makes the
  // up vector a pure direction that no translation can shift.
  o.PointTo(TVector4f{x, y, z, 1}, TVector4f{upX, upY, upZ, 0});
}
float PitchAngle(TXGameObject& o) { return o.PitchAngle(); }
// The angle setters pass the value on as it comes; nothing is wrapped or clamped to a range at
// this level.
void SetPitchAngle(TXGameObject& o, float angle) { o.SetPitchAngle(angle); }
float RollAngle(TXGameObject& o) { return o.RollAngle(); }
void SetRollAngle(TXGameObject& o, float angle) { o.SetRollAngle(angle); }
float TurnAngle(TXGameObject& o) { return o.TurnAngle(); }
void SetTurnAngle(TXGameObject& o, float angle) { o.SetTurnAngle(angle); }
float ScaleX(TXGameObject& o) { return o.Scale().X(); }
float ScaleY(TXGameObject& o) { return o.Scale().Y(); }
float ScaleZ(TXGameObject& o) { return o.Scale().Z(); }
// Unlike SetPosition this uses the ordinary setter of the coordinates and not the silent one, so
// no mark or rebuild follows here. Zero and negative factors are passed on unchecked.
void SetScale(TXGameObject& o, float x, float y, float z) { o.Scale().SetVector(x, y, z); }

// ---------------------------------------------------------------------------
// Points from matrices and transformation frames

// The frame position of the object's current frame when its actor is
// animated by transformation frames (w = 0: a matrix turns and scales it but
// never moves it); false otherwise.
bool FramePosition(TXGameObject& o, TVector4f& out) {
  TXLODActor* actor = o.GetLODActor();
  // On this way out the result parameter is not touched, so callers may read it only after true.
  if (!actor || actor->Reference != TActorAnimationReference::aarTransform) return false;
  // ScaleFrames is how many of the object's frames go to one transformation frame: with 4, frame
  // 20 of the object reads transformation frame 5. The lower bound of 1 keeps a value of 0 from
  // dividing by zero and a negative one from giving a negative frame.
  out = actor->GetTransformationFramePosition(o.GetCurrentFrame() / std::max(actor->ScaleFrames, 1));
  return true;
}
// With w = 0 the frame position comes out turned and scaled but not moved to the object's place.
// Under an absolute matrix that doubles and moves by (100, 0, 0), a frame position of (1, 0, 3)
// gives (2, 0, 6), not (102, 0, 6). Without transformation frames the answer is the object's
// absolute position, here (100, 0, 0).
void FramePositionWorld(TXGameObject& o, float* x, float* y, float* z) {
  TVector4f p;
  // The condition is evaluated first and fills p, which has no value before that; the branch that
  // reads p is reached only when it was filled.
  Store(x, y, z, FramePosition(o, p) ? Vec4fTransform(p, o.GetAbsoluteMatrix()) : o.AbsolutePosition());
}
// The same in the parent's terms: the local matrix takes the place of the absolute one, and the
// object's own position is the fallback.
void FramePositionLocal(TXGameObject& o, float* x, float* y, float* z) {
  TVector4f p;
  Store(x, y, z, FramePosition(o, p) ? Vec4fTransform(p, o.LocalMatrixRef()) : o.Position().AsVector());
}
// No matrix is applied here, so a script gets the frame position just as the actor holds it,
// whatever the object's turn and scale.
void FramePositionStored(TXGameObject& o, float* x, float* y, float* z) {
  TVector4f p;
  Store(x, y, z, FramePosition(o, p) ? p : o.Position().AsVector());
}
void LocalTransform(TXGameObject& o, float* x, float* y, float* z) {
  // The parameters carry the point in and the result out. The transformed vector is complete
  // before Store writes the first of them, so no new coordinate gets mixed into the calculation.
  // As w is 1 the translation counts: a matrix that only moves by (10, 0, 0) turns (1, 2, 3) into
  // (11, 2, 3).
  Store(x, y, z, Vec4fTransform(Point(x, y, z), o.LocalMatrixRef()));
}
void AbsoluteTransform(TXGameObject& o, float* x, float* y, float* z) {
  // Same exchange through the absolute matrix, which takes the point from the object's own space
  // to the scene's.
  Store(x, y, z, Vec4fTransform(Point(x, y, z), o.GetAbsoluteMatrix()));
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);
// The 1 stands here for the row and again in ScaleTwins for the body; the two have to be changed
// together, or the answer would depend on where the failure is noticed.
const TApiFailure kScale = HandleArg(THandleKind::GameObject, 1, TVarsOnFailure::Left);
// For the rows whose var parameters are pure results, so that a script finds zeroes and not its
// old values after a bad handle. The two transform rows take kObject instead, as their variables
// also bring the point in.
const TApiFailure kZeroed = HandleArg(THandleKind::GameObject, 0, TVarsOnFailure::Zeroed);

// Gives a body its two script forms: My, for the object the script runs for, and ByHandle, for one
// named by its handle.
template <auto Body>
using Pair = Twins<GameObjectOwner, Body>;
// The scale getters answer 1.0 when there is no object.
template <auto Body>
using ScaleTwins = Twins<GameObjectOwner, Body, 1>;
// The 0 has to be spelled out to reach the parameter after it; the bodies used with it return
// nothing. It goes with kZeroed, as ScaleTwins goes with kScale.
template <auto Body>
using ZeroedTwins = Twins<GameObjectOwner, Body, 0, TVarsOnFailure::Zeroed>;

// Each text has to agree with its body's parameters after the object, in order and type: Float for
// float, a var Float for float*. ByHandle texts begin with the handle, My texts leave it out. Not
// every body has both forms: the bounding sphere and the matrix and frame points exist by handle
// only, the transformed direction only as My. The row whose name ends in
// TransformedPositionZByHandle fills x, y and z, not z alone.
const auto kRows = Places<go_order::Placement + 1>({
    // Position, virtual axes, offset
    Row<&Pair<&PositionX>::My>("function GetGameObjectMyPositionX(): Float"),
    Row<&Pair<&PositionX>::ByHandle>("function GetGameObjectPositionXByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&PositionY>::My>("function GetGameObjectMyPositionY(): Float"),
    Row<&Pair<&PositionY>::ByHandle>("function GetGameObjectPositionYByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&PositionZ>::My>("function GetGameObjectMyPositionZ(): Float"),
    Row<&Pair<&PositionZ>::ByHandle>("function GetGameObjectPositionZByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&SetPosition>::My>("procedure SetGameObjectMyPosition(X: Float; Y: Float; Z: Float)"),
    Row<&Pair<&SetPosition>::ByHandle>(
        "procedure SetGameObjectPositionByHandle(GOHandle: Integer; X: Float; Y: Float; Z: Float)", kObject),
    Row<&Pair<&BoundingSphere>::ByHandle>("function GetGameObjectBoundingSphereByHandle(GOHandle: Integer): Float",
                                          kObject),
    Row<&Pair<&TransformedDirectionX>::My>("function GetGameObjectMyTransformedVirtualDirectionX(): Float"),
    Row<&Pair<&TransformedDirectionY>::My>("function GetGameObjectMyTransformedVirtualDirectionY(): Float"),
    Row<&Pair<&TransformedDirectionZ>::My>("function GetGameObjectMyTransformedVirtualDirectionZ(): Float"),
    Row<&Pair<&VirtualUpX>::My>("function GetGameObjectMyVirtualUpX(): Float"),
    Row<&Pair<&VirtualUpX>::ByHandle>("function GetGameObjectVirtualUpXByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&VirtualUpY>::My>("function GetGameObjectMyVirtualUpY(): Float"),
    Row<&Pair<&VirtualUpY>::ByHandle>("function GetGameObjectVirtualUpYByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&VirtualUpZ>::My>("function GetGameObjectMyVirtualUpZ(): Float"),
    Row<&Pair<&VirtualUpZ>::ByHandle>("function GetGameObjectVirtualUpZByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&SetVirtualUp>::My>("procedure SetGameObjectMyVirtualUp(X: Float; Y: Float; Z: Float)"),
    Row<&Pair<&SetVirtualUp>::ByHandle>(
        "procedure SetGameObjectVirtualUpByHandle(GOHandle: Integer; X: Float; Y: Float; Z: Float)", kObject),
    Row<&Pair<&SetVirtualDirection>::My>("procedure SetGameObjectMyVirtualDirection(X: Float; Y: Float; Z: Float)"),
    Row<&Pair<&SetVirtualDirection>::ByHandle>(
        "procedure SetGameObjectVirtualDirectionByHandle(GOHandle: Integer; X: Float; Y: Float; Z: Float)", kObject),
    Row<&Pair<&OffsetY>::My>("function GetGameObjectMyOffsetY : Float"),
    Row<&Pair<&OffsetY>::ByHandle>("function GetGameObjectOffsetYByHandle(const GOHandle : Integer) : Float", kObject),
    Row<&Pair<&SetOffsetY>::My>("procedure SetGameObjectMyOffsetY(Y: Float)"),
    Row<&Pair<&SetOffsetY>::ByHandle>("procedure SetGameObjectOffsetYByHandle(GOHandle : Integer; Y: Float)", kObject),
    // Moves and turns
    Row<&Pair<&VirtualMove>::My>("procedure GameObjectMyVirtualMove(Distance: Float)"),
    Row<&Pair<&VirtualMove>::ByHandle>("procedure GameObjectVirtualMoveByHandle(GOHandle: Integer; Distance: Float)",
                                       kObject),
    Row<&Pair<&VirtualTurn>::My>("procedure GameObjectMyVirtualTurn(Angle: Float)"),
    Row<&Pair<&VirtualTurn>::ByHandle>("procedure GameObjectVirtualTurnByHandle(GOHandle: Integer; Angle: Float)",
                                       kObject),
    Row<&Pair<&Lift>::My>("procedure GameObjectMyLift(Distance: Float)"),
    Row<&Pair<&Lift>::ByHandle>("procedure GameObjectLiftByHandle(GOHandle: Integer; Distance: Float)", kObject),
    Row<&Pair<&Move>::My>("procedure GameObjectMyMove(Distance: Float)"),
    Row<&Pair<&Move>::ByHandle>("procedure GameObjectMoveByHandle(GOHandle: Integer; Distance: Float)", kObject),
    Row<&Pair<&Slide>::My>("procedure GameObjectMySlide(Distance: Float)"),
    Row<&Pair<&Slide>::ByHandle>("procedure GameObjectSlideByHandle(GOHandle: Integer; Distance: Float)", kObject),
    Row<&Pair<&Translate>::My>("procedure GameObjectMyTranslate(TX: Float; TY: Float; TZ: Float)"),
    Row<&Pair<&Translate>::ByHandle>(
        "procedure GameObjectTranslateByHandle(GOHandle: Integer; TX: Float; TY: Float; TZ: Float)", kObject),
    Row<&Pair<&MoveAround>::My>(
        "procedure GameObjectMyMoveAround(pitchDelta: Float; turnDelta: Float; anX: Float; anY: Float; anZ: Float)"),
    Row<&Pair<&MoveAround>::ByHandle>("procedure GameObjectMoveAroundByHandle(GOHandle: Integer; pitchDelta: Float; "
                                      "turnDelta: Float; anX: Float; anY: Float; anZ: Float)",
                                      kObject),
    Row<&Pair<&Pitch>::My>("procedure GameObjectMyPitch(Angle: Float)"),
    Row<&Pair<&Pitch>::ByHandle>("procedure GameObjectPitchByHandle(GOHandle: Integer; Angle: Float)", kObject),
    Row<&Pair<&Roll>::My>("procedure GameObjectMyRoll(Angle: Float)"),
    Row<&Pair<&Roll>::ByHandle>("procedure GameObjectRollByHandle(GOHandle: Integer; Angle: Float)", kObject),
    Row<&Pair<&Turn>::My>("procedure GameObjectMyTurn(Angle: Float)"),
    Row<&Pair<&Turn>::ByHandle>("procedure GameObjectTurnByHandle(GOHandle: Integer; Angle: Float)", kObject),
    Row<&Pair<&ResetRotations>::My>("procedure GameObjectMyResetRotations()"),
    Row<&Pair<&ResetRotations>::ByHandle>("procedure GameObjectResetRotationsByHandle(GOHandle: Integer)", kObject),
    Row<&Pair<&ResetAndPitchTurnRoll>::My>(
        "procedure GameObjectMyResetAndPitchTurnRoll(degX: Float; degY: Float; degZ: Float)"),
    Row<&Pair<&ResetAndPitchTurnRoll>::ByHandle>(
        "procedure GameObjectResetAndPitchTurnRollByHandle(GOHandle: Integer; degX: Float; degY: Float; degZ: Float)",
        kObject),
    Row<&Pair<&RotateAbsolute>::My>("procedure GameObjectMyRotateAbsolute(rx: Float; ry: Float; rz: Float)"),
    Row<&Pair<&RotateAbsolute>::ByHandle>(
        "procedure GameObjectRotateAbsoluteByHandle(GOHandle: Integer; rx: Float; ry: Float; rz: Float)", kObject),
    Row<&Pair<&PointTo>::My>(
        "procedure GameObjectMyPointTo(px: Float; py: Float; pz: Float; upx: Float; upy: Float; upz: Float)"),
    Row<&Pair<&PointTo>::ByHandle>("procedure GameObjectPointToByHandle(GOHandle: Integer; px: Float; py: Float; "
                                   "pz: Float; upx: Float; upy: Float; upz: Float)",
                                   kObject),
    // Angles and scale
    Row<&Pair<&PitchAngle>::My>("function GetGameObjectMyPitchAngle(): Float"),
    Row<&Pair<&PitchAngle>::ByHandle>("function GetGameObjectPitchAngleByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&SetPitchAngle>::My>("procedure SetGameObjectMyPitchAngle(PitchAngle: Float)"),
    Row<&Pair<&SetPitchAngle>::ByHandle>(
        "procedure SetGameObjectPitchAngleByHandle(GOHandle: Integer; PitchAngle: Float)", kObject),
    Row<&Pair<&RollAngle>::My>("function GetGameObjectMyRollAngle(): Float"),
    Row<&Pair<&RollAngle>::ByHandle>("function GetGameObjectRollAngleByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&SetRollAngle>::My>("procedure SetGameObjectMyRollAngle(RollAngle: Float)"),
    Row<&Pair<&SetRollAngle>::ByHandle>("procedure SetGameObjectRollAngleByHandle(GOHandle: Integer; RollAngle: Float)",
                                        kObject),
    Row<&Pair<&TurnAngle>::My>("function GetGameObjectMyTurnAngle(): Float"),
    Row<&Pair<&TurnAngle>::ByHandle>("function GetGameObjectTurnAngleByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&SetTurnAngle>::My>("procedure SetGameObjectMyTurnAngle(TurnAngle: Float)"),
    Row<&Pair<&SetTurnAngle>::ByHandle>("procedure SetGameObjectTurnAngleByHandle(GOHandle: Integer; TurnAngle: Float)",
                                        kObject),
    Row<&ScaleTwins<&ScaleX>::My>("function GetGameObjectMyScaleX(): Float"),
    Row<&ScaleTwins<&ScaleX>::ByHandle>("function GetGameObjectScaleXByHandle(GOHandle: Integer): Float", kScale),
    Row<&ScaleTwins<&ScaleY>::My>("function GetGameObjectMyScaleY(): Float"),
    Row<&ScaleTwins<&ScaleY>::ByHandle>("function GetGameObjectScaleYByHandle(GOHandle: Integer): Float", kScale),
    Row<&ScaleTwins<&ScaleZ>::My>("function GetGameObjectMyScaleZ(): Float"),
    Row<&ScaleTwins<&ScaleZ>::ByHandle>("function GetGameObjectScaleZByHandle(GOHandle: Integer): Float", kScale),
    Row<&Pair<&SetScale>::My>("procedure SetGameObjectMyScale(X: Float; Y: Float; Z: Float)"),
    Row<&Pair<&SetScale>::ByHandle>(
        "procedure SetGameObjectScaleByHandle(GOHandle: Integer; X: Float; Y: Float; Z: Float)", kObject),
    // Points from matrices and transformation frames
    Row<&ZeroedTwins<&FramePositionWorld>::ByHandle>(
        "procedure GetGameObjectTLFTransformedPositionZByHandle(GOHandle: Integer; var x, y, z: Float)", kZeroed),
    Row<&ZeroedTwins<&FramePositionLocal>::ByHandle>(
        "procedure GetGameObjectTLFTransformedPositionLocalByHandle(goHnd: Integer; var x, y, z: Float)", kZeroed),
    Row<&ZeroedTwins<&FramePositionStored>::ByHandle>(
        "procedure GetGameObjectTLFPositionByHandle(goHnd: Integer; var x, y, z: Float)", kZeroed),
    Row<&Pair<&LocalTransform>::ByHandle>(
        "procedure GetGameObjectVectorTransformByHandle(goHnd : Integer; var x, y, z : Float)", kObject),
    Row<&Pair<&AbsoluteTransform>::ByHandle>(
        "procedure GetGameObjectAbsoluteVectorTransformByHandle(goHnd : Integer; var x, y, z : Float)", kObject),
});
// Adding or dropping a row stops the build until this number is changed too. It checks the count
// alone; a wrong order or a text that does not fit its body passes.
static_assert(std::size(kRows) == 79, "the placement topic has 79 members");

}  // namespace
}  // namespace objects_placement

// The one name here with a use outside, as all the rest sits in the unnamed namespace. The rows
// are a constant at namespace level, so the table is not built from a temporary.
TApiTable GameObjectPlacementRows() { return objects_placement::kRows; }

}  // namespace engine::scriptapi
