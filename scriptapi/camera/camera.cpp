// What the camera family acts on, and its one table of rows in
// registration order.
#include "scriptapi/camera/camera.h"

#include "project/project.h"
#include "scene/tree/camera.h"
#include "scriptapi/camera/routines_internal.h"

namespace engine::scriptapi {

TXCamera* ScriptCamera() {
  TXProject* project = BoundProject();
  return project ? dynamic_cast<TXCamera*>(project->Camera()) : nullptr;
}

TXCameraList* ScriptCameraList() {
  TXProject* project = BoundProject();
  return project ? dynamic_cast<TXCameraList*>(project->CameraList()) : nullptr;
}

TXGameManager* ScriptGameManager() {
  TXProject* project = BoundProject();
  return project ? project->GameManagerIfAny() : nullptr;
}

TXCameraTrackList* ScriptCameraTracks() {
  return DMScriptInstanceExists() ? dynamic_cast<TXCameraTrackList*>(DMScriptInstance().GetCameraTrackList()) : nullptr;
}

namespace {

using namespace cameraapi;
using K = THandleKind;

// Plain property rows of each part.
template <auto Member>
constexpr auto CameraGet = &Read<&ScriptCamera, Member>;
template <auto Member>
constexpr auto CameraSet = &Write<&ScriptCamera, Member>;
template <auto Member>
constexpr auto ListGet = &Read<&ScriptCameraList, Member>;
template <auto Member>
constexpr auto ListSet = &Write<&ScriptCameraList, Member>;
template <auto Member>
constexpr auto ManagerGet = &Read<&ScriptGameManager, Member>;
template <auto Member>
constexpr auto ManagerSet = &Write<&ScriptGameManager, Member>;
template <auto Member>
constexpr auto TracksGet = &Read<&ScriptCameraTracks, Member>;
template <auto Member>
constexpr auto TracksSet = &Write<&ScriptCameraTracks, Member>;

// Rows that answer -1 without the track list.
constexpr TApiFailure kMinusOne{K::None, 0, -1, TVarsOnFailure::Left, ""};

using C = TXCamera;
using L = TXCameraList;
using M = TXGameManager;

const TApiRow kRows[] = {
    Row<CameraSet<&C::EnableProgress>>(1, "procedure SetCameraProgressEnable(bVal: Boolean)"),
    Row<CameraGet<&C::EnableProgress>>(2, "function GetCameraProgressEnable(): Boolean"),
    Row<&SetControlMode>(3, "procedure SetCameraControlMode(const CameraControlMode: String)"),
    Row<&ControlMode>(4, "function GetCameraControlMode(): String"),
    Row<ManagerSet<&M::CameraControlMouseWheelRotate>>(5, "procedure SetCameraControlMouseWheelRotate(val : Boolean)"),
    Row<ManagerSet<&M::CameraControlMouseWheelDistance>>(6,
                                                         "procedure SetCameraControlMouseWheelDistance(val : Boolean)"),
    Row<ManagerGet<&M::CameraControlMouseWheelRotate>>(7, "function GetCameraControlMouseWheelRotate : Boolean"),
    Row<ManagerGet<&M::CameraControlMouseWheelDistance>>(8, "function GetCameraControlMouseWheelDistance : Boolean"),
    Row<TracksSet<&TXCameraTrackList::Enabled>>(9, "procedure SetCameraTrackListEnable(Enable: Boolean)"),
    Row<TracksGet<&TXCameraTrackList::Enabled>>(10, "function GetCameraTrackListEnable(): Boolean"),
    Row<&SetTrackMovementMode>(11,
                               "procedure SetCameraTrackMovementMode(const Name: String; const MovementMode: String)"),
    Row<&TrackMovementMode>(12, "function GetCameraTrackMovementMode(const Name: String): String"),
    Row<&CurrentTrackIndex>(13, "function GetCameraCurrentTrackIndex(): Integer"),
    Row<&TrackCount>(14, "function GetCameraTrackListCount(): Integer"),
    Row<&ClearTracks>(15, "procedure CameraTrackListClear()"),
    Row<&ClearTrack>(16, "procedure CameraTrackClear(const Name: String)"),
    Row<&DeleteTrack>(17, "procedure DeleteCameraTrack(Index: Integer)"),
    Row<&DeleteTrackPoint>(18, "procedure DeleteCameraTrackPointByIndex(const Name: String; Index: Integer)"),
    Row<&TrackNameAt>(19, "function GetCameraTrackNameByIndex(Index: Integer): String"),
    Row<&TrackIndexOf>(20, "function GetCameraTrackIndexByName(const Name: String): Integer", kMinusOne),
    Row<&SetCurrentTrackIndex>(21, "procedure SetCameraCurrentTrackIndex(CurrentTrackIndex: Integer)"),
    Row<&SetRotateXYZ>(22, "procedure SetMainCameraRotateXYZ(X: Float; Y: Float; Z: Float)"),
    Row<CameraSet<&C::RotateToTargetDir>>(23, "procedure SetMainCameraRotateToTargetDir(RotateToTargetDir: Boolean)"),
    Row<&SetPositionXZ>(24, "procedure SetMainCameraPositionXZ(X: Float; Z: Float)"),
    Row<&MoveToTargetXZ>(25, "procedure SetMainCameraMoveToTargetXZ(X: Float; Z: Float)"),
    Row<&LeftDirection>(26, "procedure GetCameraAbsoluteLeftDirection(var X: Float; var Y: Float; var Z: Float)"),
    Row<&RightDirection>(27, "procedure GetCameraAbsoluteRightDirection(var X: Float; var Y: Float; var Z: Float)"),
    Row<&ForwardDirection>(28, "procedure GetCameraAbsoluteForwardDirection(var X: Float; var Y: Float; var Z: Float)"),
    Row<&BackwardDirection>(29,
                            "procedure GetCameraAbsoluteBackwardDirection(var X: Float; var Y: Float; var Z: Float)"),
    Row<&AbsolutePosition>(30, "procedure GetCameraAbsolutePosition(var X: Float; var Y: Float; var Z: Float)"),
    Row<&RelativePosition>(31, "procedure GetCameraPosition(var X: Float; var Y: Float; var Z: Float)"),
    Row<&TargetPosition>(32, "procedure GetCameraTargetPosition(var X: Float; var Y: Float; var Z: Float)"),
    Row<CameraGet<&C::ElasticCameraDist>>(33, "function GetCameraElasticDistance(): Float"),
    Row<&SetElasticMoveDirection>(34, "procedure SetCameraElasticMoveDirection(X: Float; Y: Float; Z: Float)"),
    Row<CameraSet<&C::SetElasticCameraDist>>(35, "procedure SetCameraElasticDistance(Dist: Float)"),
    Row<&SetElasticRotateFactor>(36, "procedure SetCameraElasticRotateFactor(Factor: Float)"),
    Row<&SetElasticVRotateFactor>(37, "procedure SetCameraElasticVRotateFactor(Factor: Float)"),
    Row<CameraSet<&C::MoveFactor>>(38, "procedure SetCameraElasticMoveFactor(Factor: Float)"),
    Row<&ElasticMoveOff>(39, "procedure SetCameraElasticMoveTurnOff()"),
    Row<&ElasticRotationOff>(40, "procedure SetCameraElasticRotationTurnOff()"),
    Row<&SetElasticTarget>(41, "procedure SetCameraElasticTargetObject(GOHandle: Integer)", HandleArg(K::GameObject)),
    Row<&ElasticTarget>(42, "function GetCameraElasticTargetObject(): Integer"),
    Row<&ElasticAbsoluteHeight>(43, "function GetCameraElasticAbsoluteHeightByXZ(X: Float; Z: Float): Float"),
    Row<&AbsoluteHeight>(44, "function GetCameraAbsoluteHeightByXZ(X: Float; Z: Float): Float"),
    Row<&AddTrack>(45, "function AddCameraTrack(): Integer", kMinusOne),
    Row<&AddTrackPoint>(46,
                        "procedure AddCameraTrackPoint(const Name: String; TargetX: Float; TargetY: Float; TargetZ: "
                        "Float; EyeX: Float; EyeY: Float; EyeZ: Float)"),
    Row<&InsertTrackPoint>(47,
                           "procedure InsertCameraTrackPoint(const Name: String; Index: Integer; TargetX: Float; "
                           "TargetY: Float; TargetZ: Float; EyeX: Float; EyeY: Float; EyeZ: Float)"),
    Row<&SetTrackAccelerationFactor>(
        48, "procedure SetCameraTrackAccelerationFactor(const Name: String; AccelerationFactor: Float)"),
    Row<&SetTrackMoveStepInterval>(
        49, "procedure SetCameraTrackSmoothMoveStepInterval(const Name: String; SmoothMoveStepInterval: Integer)"),
    Row<&SetTrackMoveStep>(50, "procedure SetCameraTrackSmoothMoveStep(const Name: String; SmoothMoveStep: Float)"),
    Row<&SetTrackMoveTime>(51, "procedure SetCameraTrackSmoothMoveTime(const Name: String; Time: Float)"),
    Row<&SetTrackLocalMoveTime>(52, "procedure SetCameraTrackSmoothLocalMoveTime(const Name: String; Time: Float)"),
    Row<&SetTrackLocalMoveStepInterval>(53,
                                        "procedure SetCameraTrackSmoothLocalMoveStepInterval(const Name: String; "
                                        "SmoothLocalMoveStepInterval: Integer)"),
    Row<&SetTrackLocalMoveStep>(
        54, "procedure SetCameraTrackSmoothLocalMoveStep(const Name: String; SmoothLocalMoveStep: Float)"),
    Row<&SetTrackSmooth>(55, "procedure SetCameraTrackSmooth(const Name: String; Smooth: Boolean)"),
    Row<&TrackSmooth>(56, "function GetCameraTrackSmooth(const Name: String): Boolean"),
    Row<&TrackMoveTime>(57, "function GetCameraTrackSmoothMoveTime(const Name: String): Float"),
    Row<&TrackLocalMoveTime>(58, "function GetCameraTrackSmoothLocalMoveTime(const Name: String): Float"),
    Row<CameraSet<&C::MoveSpeedToMark>>(59, "procedure SetCameraMoveSpeedToMark(MoveSpeedToMark: Float)"),
    Row<CameraGet<&C::MoveSpeedToMark>>(60, "function GetCameraMoveSpeedToMark(): Float"),
    Row<CameraSet<&C::TurnSpeedToMark>>(61, "procedure SetCameraTurnSpeedToMark(TurnSpeedToMark: Float)"),
    Row<CameraGet<&C::TurnSpeedToMark>>(62, "function GetCameraTurnSpeedToMark(): Float"),
    Row<&SetRelativeMarkQuarter>(63, "procedure SetCameraRelativeMarkQuarter(const RelativeMarkQuarter: String)"),
    Row<&RelativeMarkQuarter>(64, "function GetCameraRelativeMarkQuarter(): String"),
    Row<CameraSet<&C::SetMoveToMarkObject>>(65, "procedure SetCameraMoveToMarkObject(MoveToMarkObject: Boolean)"),
    Row<CameraGet<&C::MoveToMarkObject>>(66, "function GetCameraMoveToMarkObject(): Boolean"),
    Row<CameraSet<&C::SetTurnToMarkObject>>(67, "procedure SetCameraTurnToMarkObject(TurnToMarkObject: Boolean)"),
    Row<CameraGet<&C::TurnToMarkObject>>(68, "function GetCameraTurnToMarkObject(): Boolean"),
    Row<&SetMark>(69, "procedure SetCameraMarkObjectByHandle(GOHandle: integer)", HandleArg(K::GameObject)),
    Row<&Mark>(70, "function GetCameraMarkObjectHandle(): integer"),
    Row<CameraSet<&C::AutoRayCast>>(71, "procedure SetCameraAutoRayCast(AutoRayCast: Boolean)"),
    Row<CameraGet<&C::AutoRayCast>>(72, "function GetCameraAutoRayCast(): Boolean"),
    Row<&AddView>(73, "procedure AddCameraInfo(const CameraName: String)"),
    Row<&ViewCount>(74, "function GetCameraInfoCount: Integer"),
    Row<&ViewNameAt>(75, "function GetCameraInfoNameByIndex(const index : Integer) : String"),
    Row<&SaveViewFromCamera>(76, "procedure CameraInfoSaveFromCurrentView(const CameraName: String)"),
    Row<&NormalizeViewToElastic>(77, "procedure CameraInfoNormalizeToElastic(const CameraName: String)"),
    Row<&NormalizeViewToFreeRotation>(78, "procedure CameraInfoNormalizeToFreeRotation(const CameraName: String)"),
    Row<&LookFromAt>(79,
                     "function CameraInfoLoadWithProperties(tx: Float; ty: Float; tz: Float; cx: Float; cy: Float; "
                     "cz: Float): Boolean"),
    Row<&SaveViewWith>(80,
                       "function CameraInfoSaveWithProperties(const CameraName: String; tx: Float; ty: Float; tz: "
                       "Float; cx: Float; cy: Float; cz: Float): Boolean"),
    Row<&ReadView>(
        81, "function CameraInfoReadProperties(const CameraName: String; var tx, ty, tz, cx, cy, cz: Float): Boolean"),
    Row<&ApplyView>(82, "procedure CameraInfoLoadToCurrentView(const CameraName: String)"),
    Row<&CopyView>(83, "procedure CameraInfoAssignFromCamera(const CameraName, fromCameraName: String)"),
    Row<&DeleteView>(84, "procedure DeleteCameraInfo(const CameraName: String)"),
    Row<&SetSmoothingTime>(85, "procedure SetCameraInfoSmoothingTime(Time: Float)"),
    Row<ListSet<&L::SmoothingChange>>(86, "procedure SetCameraInfoSmoothingChange(Change: Boolean)"),
    Row<ListGet<&L::SmoothingTime>>(87, "function GetCameraInfoSmoothingTime(): Float"),
    Row<ListGet<&L::SmoothingChange>>(88, "function GetCameraInfoSmoothingChange(): Boolean"),
    Row<&SetElasticRestrict>(
        89, "procedure SetCameraElasticRestrict(LeftX: Float; TopY: Float; RightX: Float; BottomY: Float)"),
    Row<&ElasticRestrict>(
        90,
        "procedure GetCameraElasticRestrict(var LeftX: Float; var TopY: Float; var RightX: Float; var BottomY: Float)"),
    Row<CameraGet<&C::MoveToPosition>>(91, "function IsCameraMoveToPosition(): Boolean"),
    Row<CameraSet<&C::SetElasticTargetDistance>>(92, "procedure SetCameraElasticTargetDistance(Dist: Float)"),
    Row<CameraGet<&C::GetElasticTargetDistance>>(93, "function GetCameraElasticTargetDistance(): Float"),
    Row<CameraSet<&C::SetElasticTargetAngle>>(94, "procedure SetCameraElasticTargetAngle(Angle: Float)"),
    Row<CameraGet<&C::GetElasticTargetAngle>>(95, "function GetCameraElasticTargetAngle(): Float"),
    Row<ListGet<&L::DistToGroups>>(96, "function GetCameraDistToGroups(): Float"),
    Row<ListSet<&L::DistToGroups>>(97, "procedure SetCameraDistToGroups(DistToGroups: Float)"),
    Row<CameraGet<&C::Bounded>>(98, "function GetCameraBounded(): Boolean"),
    Row<CameraSet<&C::SetBounded>>(99, "procedure SetCameraBounded(Bounded: Boolean)"),
    Row<CameraGet<&C::HeightTarget>>(100, "function GetCameraHeightTarget : Float"),
    Row<&SetPropertiesFile>(101, "procedure SetCameraPropertiesFromFile(const sFileName: String)"),
    Row<&PropertiesFile>(102, "function GetCameraPropertieFileName: String"),
    Row<&ViewExists>(103, "function GetCameraExist(const CameraName: String) : boolean"),
    Row<CameraGet<&C::FreeRotationMode>>(104, "function GetCameraFreeRotationMode() : Boolean"),
    Row<&DistanceToTarget>(105, "function GetCameraDistanceToTargetObject() : Float"),
    Row<CameraGet<&C::DynamicFocalLength>>(106, "function GetCameraDynamicFocalLength() : Boolean"),
    Row<CameraSet<&C::DynamicFocalLength>>(107, "procedure SetCameraDynamicFocalLength(aDynamicFocalLength : Boolean)"),
    Row<CameraSet<&C::SetElasticTargetRaycastMode>>(108, "procedure SetCameraElasticModesTargetRayCast(val : Boolean)"),
    Row<CameraSet<&C::SetElasticCameraRaycastMode>>(109, "procedure SetCameraElasticModesCameraRayCast(val : Boolean)"),
    Row<&ViewDepthOfView>(110, "function CameraInfoReadDepthOfView(const CameraName: String) : Float"),
    Row<&SetViewDepthOfView>(111, "procedure CameraInfoWriteDepthOfView(const CameraName: String; const d : Float)"),
    Row<CameraGet<&TKRTCamera::DepthOfView>>(112, "function GetCameraDepthOfView() : Float"),
    Row<CameraSet<&TKRTCamera::SetDepthOfView>>(113, "procedure SetCameraDepthOfView(const d : Float)"),
    Row<CameraGet<&C::DynamicDOF>>(114, "function GetCameraDynamicDOF() : Boolean"),
    Row<CameraSet<&C::DynamicDOF>>(115, "procedure SetCameraDynamicDOF(const DynamicDOF : Boolean)"),
    Row<CameraGet<&C::DynFogDepth>>(116, "function GetCameraDynFogDepth() : Boolean"),
    Row<CameraSet<&C::SetDynFogDepth>>(117, "procedure SetCameraDynFogDepth(const val : Boolean)"),
    Row<CameraGet<&C::DynFogStart>>(118, "function GetCameraDynFogStart() : Float"),
    Row<CameraSet<&C::SetDynFogStart>>(119, "procedure SetCameraDynFogStart(const val : Float)"),
    Row<CameraGet<&C::DynFogEnd>>(120, "function GetCameraDynFogEnd() : Float"),
    Row<CameraSet<&C::SetDynFogEnd>>(121, "procedure SetCameraDynFogEnd(const val : Float)"),
    Row<CameraGet<&C::DynFogDensity>>(122, "function GetCameraDynFogDensity() : Float"),
    Row<CameraSet<&C::SetDynFogDensity>>(123, "procedure SetCameraDynFogDensity(const val : Float)"),
    Row<CameraGet<&C::DynFogPower>>(124, "function GetCameraDynFogPower() : Float"),
    Row<CameraSet<&C::DynFogPower>>(125, "procedure SetCameraDynFogPower(const val : Float)"),
    Row<CameraGet<&C::DynFogOffset>>(126, "function GetCameraDynFogOffset() : Float"),
    Row<CameraSet<&C::DynFogOffset>>(127, "procedure SetCameraDynFogOffset(const val : Float)"),
    Row<&SetRestrictInfo>(128,
                          "procedure SetCameraRestrictInfo(const LeftX, RightX, ForwardY, BackwardY, HeightTargetMin, "
                          "SphereHeight, SphereHeightMin, SphereLength, SphereLengthMin : Float)"),
    Row<&RestrictInfo>(129,
                       "procedure GetCameraRestrictInfo(var LeftX : Float; var RightX : Float; var ForwardY : Float; "
                       "var BackwardY : Float; var HeightTargetMin : Float; var SphereHeight : Float; var "
                       "SphereHeightMin : Float; var SphereLength : Float; var SphereLengthMin : Float)"),
    Row<&SetFreeRotationInfo>(130,
                              "procedure SetCameraFreeRotationInfo(const MinHeightMinAngle, MinHeightMaxAngle, "
                              "MaxHeightMinAngle, MaxHeightMaxAngle, AngleLerpPower, MinDistToTargetObject, "
                              "MaxDistToTargetObject, MaxHeightLerpFactor : Float)"),
    Row<&FreeRotationInfo>(
        131,
        "procedure GetCameraFreeRotationInfo(var MinHeightMinAngle:Float;var MinHeightMaxAngle:Float;var "
        "MaxHeightMinAngle:Float;var MaxHeightMaxAngle:Float;var AngleLerpPower:Float;var MinDistToTarget:Float;var "
        "MaxDistToTarget:Float;var MaxHeightLerpFactor:Float)"),
    Row<&SetFocalLengthInfo>(
        132, "procedure SetCameraFocalLengthInfo(const MinFocalLength, MaxFocalLength, FocalLengthPower : Float)"),
    Row<&FocalLengthInfo>(133,
                          "procedure GetCameraFocalLengthInfo(var MinFocalLength : Float; var MaxFocalLength : Float; "
                          "var FocalLengthPower : Float)"),
    Row<&SetSceneScale>(134, "procedure SetCameraSceneScale(const sceneScaleX, sceneScaleY : Float)"),
    Row<&SceneScale>(135, "procedure GetCameraSceneScale(var sceneScaleX : Float; var sceneScaleY : Float)"),
    Row<&FrustumQuadrangle>(136,
                            "procedure GetCameraFrustumQuadrangle(var x0 : Float; var y0 : Float; var z0 : Float; var "
                            "x1 : Float; var y1 : Float; var z1 : Float; var x2 : Float; var y2 : Float; var z2 : "
                            "Float; var x3 : Float; var y3 : Float; var z3 : Float)"),
    Row<&FieldOfViewByFocalLength>(
        137, "function GetCameraFieldOfViewByFocalLength(const focalLength, viewportDimension : Float) : Float"),
    Row<&FocalLengthByFieldOfView>(
        138, "function GetCameraFocalLengthByFieldOfView(const fieldOfView, viewportDimension : Float) : Float"),
    Row<&CameraHandle>(139, "function GetCameraHandle : Integer"),
    Row<&TargetHandle>(140, "function GetCameraTargetHandle : Integer"),
    Row<ManagerGet<&M::CameraMouseDistanceSpeed>>(141, "function GetCameraMouseDistanceSpeed : Float"),
    Row<ManagerSet<&M::CameraMouseDistanceSpeed>>(142, "procedure SetCameraMouseDistanceSpeed(const val : Float)"),
    Row<ManagerGet<&M::CameraMouseRotateFactor>>(143, "function GetCameraMouseRotateFactor : Float"),
    Row<ManagerSet<&M::CameraMouseRotateFactor>>(144, "procedure SetCameraMouseRotateFactor(const val : Float)"),
    Row<&WheelDelta>(145, "procedure SetCameraEventWheelDelta(const wheelDelta : Integer)"),
    Row<&EventDistance>(146, "procedure SetCameraEventDistance(const dist : Float)"),
};
static_assert(std::size(kRows) == 146, "the camera family has 146 members");

}  // namespace

TApiTable CameraRows() { return kRows; }
std::vector<TApiTable> CameraTables() { return {CameraRows()}; }

}  // namespace engine::scriptapi
