// Steering the main camera from scripts: the control mode and the wheel,
// where the camera looks and travels, its directions and positions, the
// elastic spring and the object it follows, the mark, the restriction and
// free-rotation records, the lens, the view's ground quadrangle, and the
// handles of the camera and its target. Plain properties are rows of the
// table (camera.cpp); what needs a body is here.
#include <cmath>

#include "base/generalhelpers.h"
#include "base/maths/vectorgeometry.h"
#include "objects/gameobject.h"
#include "project/project.h"
#include "project/resource.h"
#include "scene/tree/camera.h"
#include "scriptapi/camera/routines_internal.h"
#include "scriptapi/frame/roles.h"
#include "terrain/space/spacepartition.h"

namespace engine::scriptapi::cameraapi {

namespace camera_control {
namespace {

void Put(const TVec3f& v, float* x, float* y, float* z) {
  if (x) *x = v.x;
  if (y) *y = v.y;
  if (z) *z = v.z;
}

// The ground height at world (x, z): the terrain is asked in its own frame,
// (x, -z).
float GroundAt(TXProject& project, float x, float z) {
  float height = 0;
  project.TerrainHeightAt(height, x, z);
  return height;
}

}  // namespace
}  // namespace camera_control

// --- Control mode and wheel

void SetControlMode(TScriptStringRef name) noexcept {
  OnGameManager([&](TXGameManager& m) { m.SetCameraControlMode(CameraControlModeFromName(name.view())); });
}
void ControlMode(TScriptString* result) noexcept {
  ActText(result, ScriptGameManager(), [](TXGameManager& m) { return CameraControlModeToName(m.CameraControlMode()); });
}

// One wheel step asks the game manager for a distance one mouse-distance
// speed nearer (a positive delta) or farther away; the manager carries it
// out in its next frame step, inside the camera's limits.
void WheelDelta(int32_t wheelDelta) noexcept {
  TXCamera* camera = BoundCamera();
  OnGameManager([&](TXGameManager& m) {
    if (!camera) return;
    const float distance = camera->ElasticCameraDist;
    m.RequestDistance(wheelDelta > 0 ? distance - m.CameraMouseDistanceSpeed : distance + m.CameraMouseDistanceSpeed);
  });
}
void EventDistance(float distance) noexcept {
  OnGameManager([&](TXGameManager& m) { m.RequestDistance(distance); });
}

// --- Where the camera looks and travels

void SetRotateXYZ(float x, float y, float z) noexcept {
  OnCamera([&](TXCamera& c) { c.TargetDirection = {x, y, z}; });
}
void SetPositionXZ(float x, float z) noexcept {
  OnCamera([&](TXCamera& c) {
    c.SetRayCastTargetX(x);
    c.SetRayCastTargetY(z);
  });
}
void MoveToTargetXZ(float x, float z) noexcept {
  OnCamera([&](TXCamera& c) {
    c.MoveToTargetX = x;
    c.MoveToTargetY = z;
    c.SetMoveToTarget(true);
  });
}

// --- Directions and positions. Left is the horizontal axis the view
// pitches about, forward the horizontal view direction.

void LeftDirection(float* x, float* y, float* z) noexcept {
  OnCamera([&](TXCamera& c) { camera_control::Put(c.PitchAxis(), x, y, z); });
}
void RightDirection(float* x, float* y, float* z) noexcept {
  OnCamera([&](TXCamera& c) { camera_control::Put(Vec3fNegate(c.PitchAxis()), x, y, z); });
}
void ForwardDirection(float* x, float* y, float* z) noexcept {
  OnCamera([&](TXCamera& c) { camera_control::Put(c.ForwardDirection(), x, y, z); });
}
void BackwardDirection(float* x, float* y, float* z) noexcept {
  OnCamera([&](TXCamera& c) { camera_control::Put(Vec3fNegate(c.ForwardDirection()), x, y, z); });
}
void AbsolutePosition(float* x, float* y, float* z) noexcept {
  OnCamera([&](TXCamera& c) { camera_control::Put(c.AbsolutePosition().xyz(), x, y, z); });
}
void RelativePosition(float* x, float* y, float* z) noexcept {
  OnCamera([&](TXCamera& c) { camera_control::Put(c.Position().GetAsAffine(), x, y, z); });
}
// Without a target object the variables stay as they were.
void TargetPosition(float* x, float* y, float* z) noexcept {
  OnCamera([&](TXCamera& c) {
    if (TKRTBaseSceneObject* target = c.TargetObject()) camera_control::Put(target->Position().GetAsAffine(), x, y, z);
  });
}
float DistanceToTarget() noexcept {
  return OnCamera<float>([](TXCamera& c) { return Vec3fLength(c.Position().GetAsAffine()); });
}

// --- The elastic spring and the followed object

void SetElasticMoveDirection(float x, float y, float z) noexcept {
  OnCamera([&](TXCamera& c) {
    c.SetElasticMoveDirection({x, y, z});
    c.SetElasticMoveMode(true);
  });
}
void SetElasticRotateFactor(float factor) noexcept {
  OnCamera([&](TXCamera& c) {
    c.RotateFactor = factor;
    c.SetElasticRotateMode(true);
  });
}
void SetElasticVRotateFactor(float factor) noexcept {
  OnCamera([&](TXCamera& c) {
    c.VRotateFactor = factor;
    c.SetElasticVRotateMode(true);
  });
}
void ElasticMoveOff() noexcept {
  OnCamera([](TXCamera& c) { c.SetElasticMoveMode(false); });
}
void ElasticRotationOff() noexcept {
  OnCamera([](TXCamera& c) {
    c.SetElasticRotateMode(false);
    c.SetElasticVRotateMode(false);
  });
}
// A handle that names no game object releases the followed object.
void SetElasticTarget(int32_t handle) noexcept {
  OnCamera([&](TXCamera& c) { c.SetElasticTargetObject(CheckGameObjectHandle(handle)); });
}
int32_t ElasticTarget() noexcept {
  return OnCamera<int32_t>([](TXCamera& c) { return SceneObjectHandle(c.ElasticTargetObject()); });
}

float AbsoluteHeight(float x, float z) noexcept {
  return Act<float>(BoundProject(), [&](TXProject& p) { return camera_control::GroundAt(p, x, z); });
}
// The ground plus the elastic eye height over a point at offset (x, z)
// from the target.
float ElasticAbsoluteHeight(float x, float z) noexcept {
  TXProject* project = BoundProject();
  return OnCamera<float>(
      [&](TXCamera& c) { return (project ? camera_control::GroundAt(*project, x, z) : 0) + c.ElasticHeight(x, z); });
}

// --- The mark

void SetRelativeMarkQuarter(TScriptStringRef name) noexcept {
  OnCamera([&](TXCamera& c) { c.RelativeMarkQuarter = EnumFromName(name.view(), TXRelativeQuarter::rqBack); });
}
void RelativeMarkQuarter(TScriptString* result) noexcept {
  ActText(result, BoundCamera(), [](TXCamera& c) { return std::string(EnumToName(c.RelativeMarkQuarter)); });
}
// A handle that names no game object clears the mark.
void SetMark(int32_t handle) noexcept {
  OnCamera([&](TXCamera& c) { c.SetMarkObject(CheckGameObjectHandle(handle)); });
}
int32_t Mark() noexcept {
  return OnCamera<int32_t>([](TXCamera& c) { return int32_t(ScriptHandleOf(c.GetMarkObject())); });
}

// --- Restriction, free rotation, lens

void SetElasticRestrict(float leftX, float topY, float rightX, float bottomY) noexcept {
  OnCamera([&](TXCamera& c) {
    const float values[9] = {
        leftX,          rightX,           topY, bottomY, c.HeightTargetMin, c.SphereHeight, c.SphereHeightMin,
        c.SphereLength, c.SphereLengthMin};
    c.SetRestrictInfo(values);
  });
}
void ElasticRestrict(float* leftX, float* topY, float* rightX, float* bottomY) noexcept {
  OnCamera([&](TXCamera& c) {
    *leftX = c.LeftX;
    *topY = c.ForwardY;
    *rightX = c.RightX;
    *bottomY = c.BackwardY;
  });
}
void SetRestrictInfo(float leftX, float rightX, float forwardY, float backwardY, float heightTargetMin,
                     float sphereHeight, float sphereHeightMin, float sphereLength, float sphereLengthMin) noexcept {
  OnCamera([&](TXCamera& c) {
    const float values[9] = {leftX,        rightX,          forwardY,     backwardY,      heightTargetMin,
                             sphereHeight, sphereHeightMin, sphereLength, sphereLengthMin};
    c.SetRestrictInfo(values);
  });
}
void RestrictInfo(float* leftX, float* rightX, float* forwardY, float* backwardY, float* heightTargetMin,
                  float* sphereHeight, float* sphereHeightMin, float* sphereLength, float* sphereLengthMin) noexcept {
  OnCamera([&](TXCamera& c) {
    *leftX = c.LeftX, *rightX = c.RightX, *forwardY = c.ForwardY, *backwardY = c.BackwardY;
    *heightTargetMin = c.HeightTargetMin, *sphereHeight = c.SphereHeight, *sphereHeightMin = c.SphereHeightMin;
    *sphereLength = c.SphereLength, *sphereLengthMin = c.SphereLengthMin;
  });
}
// Stored as given.
void SetFreeRotationInfo(float minHeightMinAngle, float minHeightMaxAngle, float maxHeightMinAngle,
                         float maxHeightMaxAngle, float angleLerpPower, float minDist, float maxDist,
                         float maxHeightLerpFactor) noexcept {
  OnCamera([&](TXCamera& c) {
    c.MinHeightMinAngle = minHeightMinAngle, c.MinHeightMaxAngle = minHeightMaxAngle;
    c.MaxHeightMinAngle = maxHeightMinAngle, c.MaxHeightMaxAngle = maxHeightMaxAngle;
    c.AngleLerpPower = angleLerpPower, c.MinDistToTargetObject = minDist, c.MaxDistToTargetObject = maxDist;
    c.MaxHeightLerpFactor = maxHeightLerpFactor;
  });
}
void FreeRotationInfo(float* minHeightMinAngle, float* minHeightMaxAngle, float* maxHeightMinAngle,
                      float* maxHeightMaxAngle, float* angleLerpPower, float* minDist, float* maxDist,
                      float* maxHeightLerpFactor) noexcept {
  OnCamera([&](TXCamera& c) {
    *minHeightMinAngle = c.MinHeightMinAngle, *minHeightMaxAngle = c.MinHeightMaxAngle;
    *maxHeightMinAngle = c.MaxHeightMinAngle, *maxHeightMaxAngle = c.MaxHeightMaxAngle;
    *angleLerpPower = c.AngleLerpPower, *minDist = c.MinDistToTargetObject, *maxDist = c.MaxDistToTargetObject;
    *maxHeightLerpFactor = c.MaxHeightLerpFactor;
  });
}
void SetFocalLengthInfo(float minFocalLength, float maxFocalLength, float power) noexcept {
  OnCamera([&](TXCamera& c) {
    c.MinFocalLength = minFocalLength, c.MaxFocalLength = maxFocalLength, c.FocalLengthPower = power;
  });
}
void FocalLengthInfo(float* minFocalLength, float* maxFocalLength, float* power) noexcept {
  OnCamera([&](TXCamera& c) {
    *minFocalLength = c.MinFocalLength, *maxFocalLength = c.MaxFocalLength, *power = c.FocalLengthPower;
  });
}
void SetSceneScale(float x, float y) noexcept {
  OnCamera([&](TXCamera& c) {
    c.SetSceneScaleX(x);
    c.SetSceneScaleY(y);
  });
}
void SceneScale(float* x, float* y) noexcept {
  OnCamera([&](TXCamera& c) { *x = c.SceneScaleX(), *y = c.SceneScaleY(); });
}

// Lens conversions need no camera.
float FieldOfViewByFocalLength(float focalLength, float viewportDimension) noexcept {
  return CameraFieldOfView(focalLength, viewportDimension);
}
float FocalLengthByFieldOfView(float fieldOfView, float viewportDimension) noexcept {
  return CameraFocalLength(fieldOfView, viewportDimension);
}

// --- The properties file: a name that leaves the game folder is taken as
// no name (the resource's file-name rule); the camera loads the file.

void SetPropertiesFile(TScriptStringRef fileName) noexcept {
  Act<void>(BoundProject(),
            [&](TXProject& p) { p.Resource().SetFileNameProperty("CameraElasticFileName", fileName.str()); });
}
void PropertiesFile(TScriptString* result) noexcept {
  ActText(result, BoundProject(), [](TXProject& p) { return p.Resource().CameraElasticFileName; });
}

// --- The frame's view on the ground: the four corners the space partition
// took for the frame last drawn.

void FrustumQuadrangle(float* x0, float* y0, float* z0, float* x1, float* y1, float* z1, float* x2, float* y2,
                       float* z2, float* x3, float* y3, float* z3) noexcept {
  TXSpacePartition* space = BoundProject() ? BoundProject()->SpacePartition() : nullptr;
  Act<void>(space, [&](TXSpacePartition& s) {
    const TQuadCorners& q = s.ViewQuad();
    camera_control::Put(q[0], x0, y0, z0);
    camera_control::Put(q[1], x1, y1, z1);
    camera_control::Put(q[2], x2, y2, z2);
    camera_control::Put(q[3], x3, y3, z3);
  });
}

// --- Handles: the camera and its target are scene objects that get a
// handle when first asked for.

int32_t CameraHandle() noexcept {
  return Act<int32_t>(BoundProject(), [](TXProject& p) { return SceneObjectHandle(p.Camera()); });
}
int32_t TargetHandle() noexcept {
  return Act<int32_t>(BoundProject(), [](TXProject& p) {
    TKRTCamera* camera = p.Camera();
    return camera ? SceneObjectHandle(camera->TargetObject()) : 0;
  });
}

}  // namespace engine::scriptapi::cameraapi
