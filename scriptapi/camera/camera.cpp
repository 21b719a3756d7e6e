// What the camera family acts on, and its one table of rows in
// registration order.
#include "scriptapi/camera/camera.h"

#include "project/project.h"
#include "scene/tree/camera.h"
#include "scriptapi/camera/routines_internal.h"
#include "scriptapi/frame/roles.h"

namespace engine::scriptapi {

// Binds script declarations for the camera to the native code that runs them. A row whose work is
// one plain value uses Read or Write, instantiated with a function that finds the owning object
// and a pointer to the member; a row that converts names, touches several values or takes a track
// or view name points at a routine in cameraapi. The rows form one ordered constant table, which
// CameraRows hands out and CameraTables wraps in a list. The owning object is found through the
// bound project at run time, so the table itself holds no camera or project pointer.
TXGameManager* ScriptGameManager() {
  // The project is looked up on each call and not cached, so a row run after another project is
  // bound acts on that one's manager. Keep it that way: a stored pointer could outlive its
  // project.
  TXProject* project = BoundProject();
  // Null is a normal answer here, both without a project and when the project has no manager, so a
  // caller has to test the result or pass it to a helper that does, as ControlMode does with
  // ActText. Without the project test, a script run with no project would call through a null
  // pointer.
  return project ? project->GameManagerIfAny() : nullptr;
}

namespace camera_family {
namespace {

using namespace cameraapi;

// Plain property rows of each part.
template <auto Member>
constexpr auto CameraGet = &Read<&BoundCamera, Member>;
// Member may be a field or a setter, and the row's choice matters. Scripts read ElasticCameraDist
// directly but write it through SetElasticCameraDist, so naming the field in the write row would
// bypass the setter. MoveFactor is written by a plain row, whereas RotateFactor and VRotateFactor
// have routines because those also switch their elastic mode on; for movement,
// SetElasticMoveDirection does the switching.
template <auto Member>
constexpr auto CameraSet = &Write<&BoundCamera, Member>;
// Reads settings that belong to the camera list as a whole, not to one named view, which is why
// these rows take no view name. SmoothingTime is read this way but has no matching ListSet row:
// its writes go through the SetSmoothingTime routine, so the two directions are not symmetrical.
template <auto Member>
constexpr auto ListGet = &Read<&BoundCameraList, Member>;
// Used for SmoothingChange and DistToGroups, which one assignment can set. A setting that needs a
// check or a second step on writing belongs in a routine instead, since a row built here does no
// more than pass the script's value to the member.
template <auto Member>
constexpr auto ListSet = &Write<&BoundCameraList, Member>;
template <auto Member>
constexpr auto ManagerGet = &Read<&ScriptGameManager, Member>;
// Values written here feed later calls. CameraMouseDistanceSpeed is the step WheelDelta uses: with
// an elastic distance of 10 and a speed of 2, a positive wheel delta requests 8 and a negative one
// requests 12. The value is stored without a range check in WheelDelta's path, so a negative speed
// would turn the wheel direction round.
template <auto Member>
constexpr auto ManagerSet = &Write<&ScriptGameManager, Member>;
// Serves the Enabled flag, which belongs to the whole track list. Most other track rows name a
// single track by its text name or index and have to find it first, so they go to routines rather
// than to a member pointer.
template <auto Member>
constexpr auto TracksGet = &Read<&BoundCameraTracks, Member>;
// Switches the whole track list on or off without touching the tracks in it; emptying the list is
// the separate job of ClearTracks. With no track list the write is dropped and the script is not
// given a result that would show it, as the row is a procedure.
template <auto Member>
constexpr auto TracksSet = &Write<&BoundCameraTracks, Member>;

// Rows that answer -1 without the track list.
constexpr TApiFailure kMinusOne{THandleKind::None, 0, -1, TVarsOnFailure::Left, ""};

// Order is part of the contract, so moving a row changes what is registered where. The text must
// agree with the routine in parameter order, because swapped Floats still have matching types.
// SetCameraElasticRestrict takes left, top, right, bottom, while SetCameraRestrictInfo takes left,
// right, forward, backward: (1, 2, 3, 4) to the first stores left 1, right 3, forward 2, backward
// 4. HandleArg marks the Integer of the two rows that take a game object handle. kMinusOne
// replaces the Integer default 0 for AddTrack and TrackIndexOf. Rows on TKRTCamera members work on
// the same bound camera, through its base class.
const auto kRows = Places<1>({
    Row<CameraSet<&TXCamera::EnableProgress>>("procedure SetCameraProgressEnable(bVal: Boolean)"),
    Row<CameraGet<&TXCamera::EnableProgress>>("function GetCameraProgressEnable(): Boolean"),
    Row<&SetControlMode>("procedure SetCameraControlMode(const CameraControlMode: String)"),
    Row<&ControlMode>("function GetCameraControlMode(): String"),
    Row<ManagerSet<&TXGameManager::CameraControlMouseWheelRotate>>(
        "procedure SetCameraControlMouseWheelRotate(val : Boolean)"),
    Row<ManagerSet<&TXGameManager::CameraControlMouseWheelDistance>>(
        "procedure SetCameraControlMouseWheelDistance(val : Boolean)"),
    Row<ManagerGet<&TXGameManager::CameraControlMouseWheelRotate>>(
        "function GetCameraControlMouseWheelRotate : Boolean"),
    Row<ManagerGet<&TXGameManager::CameraControlMouseWheelDistance>>(
        "function GetCameraControlMouseWheelDistance : Boolean"),
    Row<TracksSet<&TXCameraTrackList::Enabled>>("procedure SetCameraTrackListEnable(Enable: Boolean)"),
    Row<TracksGet<&TXCameraTrackList::Enabled>>("function GetCameraTrackListEnable(): Boolean"),
    Row<&SetTrackMovementMode>("procedure SetCameraTrackMovementMode(const Name: String; const MovementMode: String)"),
    Row<&TrackMovementMode>("function GetCameraTrackMovementMode(const Name: String): String"),
    Row<&CurrentTrackIndex>("function GetCameraCurrentTrackIndex(): Integer"),
    Row<&TrackCount>("function GetCameraTrackListCount(): Integer"),
    Row<&ClearTracks>("procedure CameraTrackListClear()"),
    Row<&ClearTrack>("procedure CameraTrackClear(const Name: String)"),
    Row<&DeleteTrack>("procedure DeleteCameraTrack(Index: Integer)"),
    Row<&DeleteTrackPoint>("procedure DeleteCameraTrackPointByIndex(const Name: String; Index: Integer)"),
    Row<&TrackNameAt>("function GetCameraTrackNameByIndex(Index: Integer): String"),
    Row<&TrackIndexOf>("function GetCameraTrackIndexByName(const Name: String): Integer", kMinusOne),
    Row<&SetCurrentTrackIndex>("procedure SetCameraCurrentTrackIndex(CurrentTrackIndex: Integer)"),
    Row<&SetRotateXYZ>("procedure SetMainCameraRotateXYZ(X: Float; Y: Float; Z: Float)"),
    Row<CameraSet<&TXCamera::RotateToTargetDir>>(
        "procedure SetMainCameraRotateToTargetDir(RotateToTargetDir: Boolean)"),
    Row<&SetPositionXZ>("procedure SetMainCameraPositionXZ(X: Float; Z: Float)"),
    Row<&MoveToTargetXZ>("procedure SetMainCameraMoveToTargetXZ(X: Float; Z: Float)"),
    Row<&LeftDirection>("procedure GetCameraAbsoluteLeftDirection(var X: Float; var Y: Float; var Z: Float)"),
    Row<&RightDirection>("procedure GetCameraAbsoluteRightDirection(var X: Float; var Y: Float; var Z: Float)"),
    Row<&ForwardDirection>("procedure GetCameraAbsoluteForwardDirection(var X: Float; var Y: Float; var Z: Float)"),
    Row<&BackwardDirection>("procedure GetCameraAbsoluteBackwardDirection(var X: Float; var Y: Float; var Z: Float)"),
    Row<&AbsolutePosition>("procedure GetCameraAbsolutePosition(var X: Float; var Y: Float; var Z: Float)"),
    Row<&RelativePosition>("procedure GetCameraPosition(var X: Float; var Y: Float; var Z: Float)"),
    Row<&TargetPosition>("procedure GetCameraTargetPosition(var X: Float; var Y: Float; var Z: Float)"),
    Row<CameraGet<&TXCamera::ElasticCameraDist>>("function GetCameraElasticDistance(): Float"),
    Row<&SetElasticMoveDirection>("procedure SetCameraElasticMoveDirection(X: Float; Y: Float; Z: Float)"),
    Row<CameraSet<&TXCamera::SetElasticCameraDist>>("procedure SetCameraElasticDistance(Dist: Float)"),
    Row<&SetElasticRotateFactor>("procedure SetCameraElasticRotateFactor(Factor: Float)"),
    Row<&SetElasticVRotateFactor>("procedure SetCameraElasticVRotateFactor(Factor: Float)"),
    Row<CameraSet<&TXCamera::MoveFactor>>("procedure SetCameraElasticMoveFactor(Factor: Float)"),
    Row<&ElasticMoveOff>("procedure SetCameraElasticMoveTurnOff()"),
    Row<&ElasticRotationOff>("procedure SetCameraElasticRotationTurnOff()"),
    Row<&SetElasticTarget>("procedure SetCameraElasticTargetObject(GOHandle: Integer)",
                           HandleArg(THandleKind::GameObject)),
    Row<&ElasticTarget>("function GetCameraElasticTargetObject(): Integer"),
    Row<&ElasticAbsoluteHeight>("function GetCameraElasticAbsoluteHeightByXZ(X: Float; Z: Float): Float"),
    Row<&AbsoluteHeight>("function GetCameraAbsoluteHeightByXZ(X: Float; Z: Float): Float"),
    Row<&AddTrack>("function AddCameraTrack(): Integer", kMinusOne),
    Row<&AddTrackPoint>("procedure AddCameraTrackPoint(const Name: String; TargetX: Float; TargetY: Float; TargetZ: "
                        "Float; EyeX: Float; EyeY: Float; EyeZ: Float)"),
    Row<&InsertTrackPoint>("procedure InsertCameraTrackPoint(const Name: String; Index: Integer; TargetX: Float; "
                           "TargetY: Float; TargetZ: Float; EyeX: Float; EyeY: Float; EyeZ: Float)"),
    Row<&SetTrackAccelerationFactor>(
        "procedure SetCameraTrackAccelerationFactor(const Name: String; AccelerationFactor: Float)"),
    Row<&SetTrackMoveStepInterval>(
        "procedure SetCameraTrackSmoothMoveStepInterval(const Name: String; SmoothMoveStepInterval: Integer)"),
    Row<&SetTrackMoveStep>("procedure SetCameraTrackSmoothMoveStep(const Name: String; SmoothMoveStep: Float)"),
    Row<&SetTrackMoveTime>("procedure SetCameraTrackSmoothMoveTime(const Name: String; Time: Float)"),
    Row<&SetTrackLocalMoveTime>("procedure SetCameraTrackSmoothLocalMoveTime(const Name: String; Time: Float)"),
    Row<&SetTrackLocalMoveStepInterval>("procedure SetCameraTrackSmoothLocalMoveStepInterval(const Name: String; "
                                        "SmoothLocalMoveStepInterval: Integer)"),
    Row<&SetTrackLocalMoveStep>(
        "procedure SetCameraTrackSmoothLocalMoveStep(const Name: String; SmoothLocalMoveStep: Float)"),
    Row<&SetTrackSmooth>("procedure SetCameraTrackSmooth(const Name: String; Smooth: Boolean)"),
    Row<&TrackSmooth>("function GetCameraTrackSmooth(const Name: String): Boolean"),
    Row<&TrackMoveTime>("function GetCameraTrackSmoothMoveTime(const Name: String): Float"),
    Row<&TrackLocalMoveTime>("function GetCameraTrackSmoothLocalMoveTime(const Name: String): Float"),
    Row<CameraSet<&TXCamera::MoveSpeedToMark>>("procedure SetCameraMoveSpeedToMark(MoveSpeedToMark: Float)"),
    Row<CameraGet<&TXCamera::MoveSpeedToMark>>("function GetCameraMoveSpeedToMark(): Float"),
    Row<CameraSet<&TXCamera::TurnSpeedToMark>>("procedure SetCameraTurnSpeedToMark(TurnSpeedToMark: Float)"),
    Row<CameraGet<&TXCamera::TurnSpeedToMark>>("function GetCameraTurnSpeedToMark(): Float"),
    Row<&SetRelativeMarkQuarter>("procedure SetCameraRelativeMarkQuarter(const RelativeMarkQuarter: String)"),
    Row<&RelativeMarkQuarter>("function GetCameraRelativeMarkQuarter(): String"),
    Row<CameraSet<&TXCamera::SetMoveToMarkObject>>("procedure SetCameraMoveToMarkObject(MoveToMarkObject: Boolean)"),
    Row<CameraGet<&TXCamera::MoveToMarkObject>>("function GetCameraMoveToMarkObject(): Boolean"),
    Row<CameraSet<&TXCamera::SetTurnToMarkObject>>("procedure SetCameraTurnToMarkObject(TurnToMarkObject: Boolean)"),
    Row<CameraGet<&TXCamera::TurnToMarkObject>>("function GetCameraTurnToMarkObject(): Boolean"),
    Row<&SetMark>("procedure SetCameraMarkObjectByHandle(GOHandle: integer)", HandleArg(THandleKind::GameObject)),
    Row<&Mark>("function GetCameraMarkObjectHandle(): integer"),
    Row<CameraSet<&TXCamera::AutoRayCast>>("procedure SetCameraAutoRayCast(AutoRayCast: Boolean)"),
    Row<CameraGet<&TXCamera::AutoRayCast>>("function GetCameraAutoRayCast(): Boolean"),
    Row<&AddView>("procedure AddCameraInfo(const CameraName: String)"),
    Row<&ViewCount>("function GetCameraInfoCount: Integer"),
    Row<&ViewNameAt>("function GetCameraInfoNameByIndex(const index : Integer) : String"),
    Row<&SaveViewFromCamera>("procedure CameraInfoSaveFromCurrentView(const CameraName: String)"),
    Row<&NormalizeViewToElastic>("procedure CameraInfoNormalizeToElastic(const CameraName: String)"),
    Row<&NormalizeViewToFreeRotation>("procedure CameraInfoNormalizeToFreeRotation(const CameraName: String)"),
    Row<&LookFromAt>("function CameraInfoLoadWithProperties(tx: Float; ty: Float; tz: Float; cx: Float; cy: Float; "
                     "cz: Float): Boolean"),
    Row<&SaveViewWith>("function CameraInfoSaveWithProperties(const CameraName: String; tx: Float; ty: Float; tz: "
                       "Float; cx: Float; cy: Float; cz: Float): Boolean"),
    Row<&ReadView>(
        "function CameraInfoReadProperties(const CameraName: String; var tx, ty, tz, cx, cy, cz: Float): Boolean"),
    Row<&ApplyView>("procedure CameraInfoLoadToCurrentView(const CameraName: String)"),
    Row<&CopyView>("procedure CameraInfoAssignFromCamera(const CameraName, fromCameraName: String)"),
    Row<&DeleteView>("procedure DeleteCameraInfo(const CameraName: String)"),
    Row<&SetSmoothingTime>("procedure SetCameraInfoSmoothingTime(Time: Float)"),
    Row<ListSet<&TXCameraList::SmoothingChange>>("procedure SetCameraInfoSmoothingChange(Change: Boolean)"),
    Row<ListGet<&TXCameraList::SmoothingTime>>("function GetCameraInfoSmoothingTime(): Float"),
    Row<ListGet<&TXCameraList::SmoothingChange>>("function GetCameraInfoSmoothingChange(): Boolean"),
    Row<&SetElasticRestrict>(
        "procedure SetCameraElasticRestrict(LeftX: Float; TopY: Float; RightX: Float; BottomY: Float)"),
    Row<&ElasticRestrict>(
        "procedure GetCameraElasticRestrict(var LeftX: Float; var TopY: Float; var RightX: Float; var BottomY: Float)"),
    Row<CameraGet<&TXCamera::MoveToPosition>>("function IsCameraMoveToPosition(): Boolean"),
    Row<CameraSet<&TXCamera::SetElasticTargetDistance>>("procedure SetCameraElasticTargetDistance(Dist: Float)"),
    Row<CameraGet<&TXCamera::GetElasticTargetDistance>>("function GetCameraElasticTargetDistance(): Float"),
    Row<CameraSet<&TXCamera::SetElasticTargetAngle>>("procedure SetCameraElasticTargetAngle(Angle: Float)"),
    Row<CameraGet<&TXCamera::GetElasticTargetAngle>>("function GetCameraElasticTargetAngle(): Float"),
    Row<ListGet<&TXCameraList::DistToGroups>>("function GetCameraDistToGroups(): Float"),
    Row<ListSet<&TXCameraList::DistToGroups>>("procedure SetCameraDistToGroups(DistToGroups: Float)"),
    Row<CameraGet<&TXCamera::Bounded>>("function GetCameraBounded(): Boolean"),
    Row<CameraSet<&TXCamera::SetBounded>>("procedure SetCameraBounded(Bounded: Boolean)"),
    Row<CameraGet<&TXCamera::HeightTarget>>("function GetCameraHeightTarget : Float"),
    Row<&SetPropertiesFile>("procedure SetCameraPropertiesFromFile(const sFileName: String)"),
    Row<&PropertiesFile>("function GetCameraPropertieFileName: String"),
    Row<&ViewExists>("function GetCameraExist(const CameraName: String) : boolean"),
    Row<CameraGet<&TXCamera::FreeRotationMode>>("function GetCameraFreeRotationMode() : Boolean"),
    Row<&DistanceToTarget>("function GetCameraDistanceToTargetObject() : Float"),
    Row<CameraGet<&TXCamera::DynamicFocalLength>>("function GetCameraDynamicFocalLength() : Boolean"),
    Row<CameraSet<&TXCamera::DynamicFocalLength>>(
        "procedure SetCameraDynamicFocalLength(aDynamicFocalLength : Boolean)"),
    Row<CameraSet<&TXCamera::SetElasticTargetRaycastMode>>(
        "procedure SetCameraElasticModesTargetRayCast(val : Boolean)"),
    Row<CameraSet<&TXCamera::SetElasticCameraRaycastMode>>(
        "procedure SetCameraElasticModesCameraRayCast(val : Boolean)"),
    Row<&ViewDepthOfView>("function CameraInfoReadDepthOfView(const CameraName: String) : Float"),
    Row<&SetViewDepthOfView>("procedure CameraInfoWriteDepthOfView(const CameraName: String; const d : Float)"),
    Row<CameraGet<&TKRTCamera::DepthOfView>>("function GetCameraDepthOfView() : Float"),
    Row<CameraSet<&TKRTCamera::SetDepthOfView>>("procedure SetCameraDepthOfView(const d : Float)"),
    Row<CameraGet<&TXCamera::DynamicDOF>>("function GetCameraDynamicDOF() : Boolean"),
    Row<CameraSet<&TXCamera::DynamicDOF>>("procedure SetCameraDynamicDOF(const DynamicDOF : Boolean)"),
    Row<CameraGet<&TXCamera::DynFogDepth>>("function GetCameraDynFogDepth() : Boolean"),
    Row<CameraSet<&TXCamera::SetDynFogDepth>>("procedure SetCameraDynFogDepth(const val : Boolean)"),
    Row<CameraGet<&TXCamera::DynFogStart>>("function GetCameraDynFogStart() : Float"),
    Row<CameraSet<&TXCamera::SetDynFogStart>>("procedure SetCameraDynFogStart(const val : Float)"),
    Row<CameraGet<&TXCamera::DynFogEnd>>("function GetCameraDynFogEnd() : Float"),
    Row<CameraSet<&TXCamera::SetDynFogEnd>>("procedure SetCameraDynFogEnd(const val : Float)"),
    Row<CameraGet<&TXCamera::DynFogDensity>>("function GetCameraDynFogDensity() : Float"),
    Row<CameraSet<&TXCamera::SetDynFogDensity>>("procedure SetCameraDynFogDensity(const val : Float)"),
    Row<CameraGet<&TXCamera::DynFogPower>>("function GetCameraDynFogPower() : Float"),
    Row<CameraSet<&TXCamera::DynFogPower>>("procedure SetCameraDynFogPower(const val : Float)"),
    Row<CameraGet<&TXCamera::DynFogOffset>>("function GetCameraDynFogOffset() : Float"),
    Row<CameraSet<&TXCamera::DynFogOffset>>("procedure SetCameraDynFogOffset(const val : Float)"),
    Row<&SetRestrictInfo>("procedure SetCameraRestrictInfo(const LeftX, RightX, ForwardY, BackwardY, HeightTargetMin, "
                          "SphereHeight, SphereHeightMin, SphereLength, SphereLengthMin : Float)"),
    Row<&RestrictInfo>("procedure GetCameraRestrictInfo(var LeftX : Float; var RightX : Float; var ForwardY : Float; "
                       "var BackwardY : Float; var HeightTargetMin : Float; var SphereHeight : Float; var "
                       "SphereHeightMin : Float; var SphereLength : Float; var SphereLengthMin : Float)"),
    Row<&SetFreeRotationInfo>("procedure SetCameraFreeRotationInfo(const MinHeightMinAngle, MinHeightMaxAngle, "
                              "MaxHeightMinAngle, MaxHeightMaxAngle, AngleLerpPower, MinDistToTargetObject, "
                              "MaxDistToTargetObject, MaxHeightLerpFactor : Float)"),
    Row<&FreeRotationInfo>(
        "procedure GetCameraFreeRotationInfo(var MinHeightMinAngle:Float;var MinHeightMaxAngle:Float;var "
        "MaxHeightMinAngle:Float;var MaxHeightMaxAngle:Float;var AngleLerpPower:Float;var MinDistToTarget:Float;var "
        "MaxDistToTarget:Float;var MaxHeightLerpFactor:Float)"),
    Row<&SetFocalLengthInfo>(
        "procedure SetCameraFocalLengthInfo(const MinFocalLength, MaxFocalLength, FocalLengthPower : Float)"),
    Row<&FocalLengthInfo>("procedure GetCameraFocalLengthInfo(var MinFocalLength : Float; var MaxFocalLength : Float; "
                          "var FocalLengthPower : Float)"),
    Row<&SetSceneScale>("procedure SetCameraSceneScale(const sceneScaleX, sceneScaleY : Float)"),
    Row<&SceneScale>("procedure GetCameraSceneScale(var sceneScaleX : Float; var sceneScaleY : Float)"),
    Row<&FrustumQuadrangle>("procedure GetCameraFrustumQuadrangle(var x0 : Float; var y0 : Float; var z0 : Float; var "
                            "x1 : Float; var y1 : Float; var z1 : Float; var x2 : Float; var y2 : Float; var z2 : "
                            "Float; var x3 : Float; var y3 : Float; var z3 : Float)"),
    Row<&FieldOfViewByFocalLength>(
        "function GetCameraFieldOfViewByFocalLength(const focalLength, viewportDimension : Float) : Float"),
    Row<&FocalLengthByFieldOfView>(
        "function GetCameraFocalLengthByFieldOfView(const fieldOfView, viewportDimension : Float) : Float"),
    Row<&CameraHandle>("function GetCameraHandle : Integer"),
    Row<&TargetHandle>("function GetCameraTargetHandle : Integer"),
    Row<ManagerGet<&TXGameManager::CameraMouseDistanceSpeed>>("function GetCameraMouseDistanceSpeed : Float"),
    Row<ManagerSet<&TXGameManager::CameraMouseDistanceSpeed>>(
        "procedure SetCameraMouseDistanceSpeed(const val : Float)"),
    Row<ManagerGet<&TXGameManager::CameraMouseRotateFactor>>("function GetCameraMouseRotateFactor : Float"),
    Row<ManagerSet<&TXGameManager::CameraMouseRotateFactor>>("procedure SetCameraMouseRotateFactor(const val : Float)"),
    Row<&WheelDelta>("procedure SetCameraEventWheelDelta(const wheelDelta : Integer)"),
    Row<&EventDistance>("procedure SetCameraEventDistance(const dist : Float)"),
});
// Stops the build when a row is added or lost without this number being changed too, for example
// by a bad merge. It checks the count and nothing else: two swapped rows, or one row replaced by
// another, still give 146. The size has to come from the type of kRows, since the table is const
// rather than constexpr and its contents cannot be read at compile time.
static_assert(std::size(kRows) == 146, "the camera family has 146 members");

}  // namespace
}  // namespace camera_family

// The way to the table from other files, as kRows sits in an unnamed namespace and cannot be named
// outside this one. Call it after static initialisation: unless the rows are constant-initialised,
// a static initialiser in another file could run before kRows is built.
TApiTable CameraRows() { return camera_family::kRows; }
// Wraps the family's single table in a list, so a caller can loop over tables without knowing how
// many there are. The control, view and track routines share that one table, because splitting it
// by topic would break up the registration order, in which their rows are interleaved. A second
// table would be added here, after CameraRows, and would not be covered by the count check above.
std::vector<TApiTable> CameraTables() { return {CameraRows()}; }

}  // namespace engine::scriptapi
