// The camera family's routines, seen only by the family's sources: the
// ones with a body of their own (control.cpp, views.cpp, tracks.cpp), and
// Read/Write, which make the plain property rows from a member of the
// camera, the camera list, the game manager or the track list.
#pragma once

#include <functional>
#include <type_traits>

#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/managers/gamemanager.h"
#include "scriptapi/camera/camera.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"

namespace engine::scriptapi::cameraapi {

// ---------------------------------------------------------------------------
// Targets

template <class R = void, class F>
R OnCamera(F&& body) noexcept {
  // The target is looked up again on each call and handed straight to Act, so a routine holds no
  // camera pointer from one script call to the next. R defaults to void; a routine that answers
  // something names its type, as in OnCamera<float>(...).
  return Act<R>(BoundCamera(), std::forward<F>(body));
}
template <class R = void, class F>
R OnCameraList(F&& body) noexcept {
  return Act<R>(BoundCameraList(), std::forward<F>(body));
}
template <class R = void, class F>
R OnGameManager(F&& body) noexcept {
  return Act<R>(ScriptGameManager(), std::forward<F>(body));
}

// ---------------------------------------------------------------------------
// Plain property rows

// A field or a const getter of what Find answers; the default without it.
template <auto Find, auto Member>
auto Read() noexcept {
  using Target = std::remove_pointer_t<decltype(Find())>;
  using Value = std::remove_cvref_t<std::invoke_result_t<decltype(Member), Target&>>;
  // Target and Value are deduced from Find and Member, so a row names just those two. For a float
  // field std::invoke yields a float&, which remove_cvref turns into float: the script gets a
  // copy, not a reference into the object. The same call serves a const getter, since std::invoke
  // takes both kinds of member pointer.
  return Act<Value>(Find(), [](Target& target) -> Value { return std::invoke(Member, target); });
}

// Stores into a field, or calls a setter, of what Find answers; nothing
// without it.
template <auto Find, auto Member, class V = typename MemberValue<decltype(Member)>::type>
void Write(ArgOf<V> value) noexcept {
  using Target = std::remove_pointer_t<decltype(Find())>;
  // FromArg runs inside the body, next to the store, so the argument is converted to V, the
  // member's own value type unless the row names another.
  Act<void>(Find(), [&](Target& target) {
    // The choice has to be made at compile time: calling through a field pointer, or assigning to
    // a member function, would not compile, so the unused branch must be dropped for each Member.
    // What a setter returns is discarded.
    if constexpr (std::is_member_function_pointer_v<decltype(Member)>)
      (target.*Member)(FromArg<V>(value));
    else
      target.*Member = FromArg<V>(value);
  });
}

// ---------------------------------------------------------------------------
// Control (control.cpp)

void SetControlMode(TScriptStringRef name) noexcept;
// Text answers go out through a leading result pointer instead of a return value; the other text
// readers here follow the same shape.
void ControlMode(TScriptString* result) noexcept;
void SetRotateXYZ(float x, float y, float z) noexcept;
void SetPositionXZ(float x, float z) noexcept;
void MoveToTargetXZ(float x, float z) noexcept;
void LeftDirection(float* x, float* y, float* z) noexcept;
void RightDirection(float* x, float* y, float* z) noexcept;
void ForwardDirection(float* x, float* y, float* z) noexcept;
void BackwardDirection(float* x, float* y, float* z) noexcept;
void AbsolutePosition(float* x, float* y, float* z) noexcept;
void RelativePosition(float* x, float* y, float* z) noexcept;
void TargetPosition(float* x, float* y, float* z) noexcept;
void SetElasticMoveDirection(float x, float y, float z) noexcept;
void SetElasticRotateFactor(float factor) noexcept;
void SetElasticVRotateFactor(float factor) noexcept;
void ElasticMoveOff() noexcept;
void ElasticRotationOff() noexcept;
void SetElasticTarget(int32_t handle) noexcept;
int32_t ElasticTarget() noexcept;
float ElasticAbsoluteHeight(float x, float z) noexcept;
float AbsoluteHeight(float x, float z) noexcept;

void SetRelativeMarkQuarter(TScriptStringRef name) noexcept;
void RelativeMarkQuarter(TScriptString* result) noexcept;
void SetMark(int32_t handle) noexcept;
int32_t Mark() noexcept;

void SetElasticRestrict(float leftX, float topY, float rightX, float bottomY) noexcept;
void ElasticRestrict(float* leftX, float* topY, float* rightX, float* bottomY) noexcept;
void SetPropertiesFile(TScriptStringRef fileName) noexcept;
void PropertiesFile(TScriptString* result) noexcept;
float DistanceToTarget() noexcept;

// Mind the order: left and right come first here, while SetElasticRestrict takes left, top, right,
// bottom. The parameters are all floats, so swapped arguments compile without a warning.
void SetRestrictInfo(float leftX, float rightX, float forwardY, float backwardY, float heightTargetMin,
                     float sphereHeight, float sphereHeightMin, float sphereLength, float sphereLengthMin) noexcept;
// Takes its pointers in the same order as SetRestrictInfo takes its values; keep the two lists in
// step.
void RestrictInfo(float* leftX, float* rightX, float* forwardY, float* backwardY, float* heightTargetMin,
                  float* sphereHeight, float* sphereHeightMin, float* sphereLength, float* sphereLengthMin) noexcept;
void SetFreeRotationInfo(float minHeightMinAngle, float minHeightMaxAngle, float maxHeightMinAngle,
                         float maxHeightMaxAngle, float angleLerpPower, float minDist, float maxDist,
                         float maxHeightLerpFactor) noexcept;
void FreeRotationInfo(float* minHeightMinAngle, float* minHeightMaxAngle, float* maxHeightMinAngle,
                      float* maxHeightMaxAngle, float* angleLerpPower, float* minDist, float* maxDist,
                      float* maxHeightLerpFactor) noexcept;
void SetFocalLengthInfo(float minFocalLength, float maxFocalLength, float power) noexcept;
void FocalLengthInfo(float* minFocalLength, float* maxFocalLength, float* power) noexcept;
void SetSceneScale(float x, float y) noexcept;
void SceneScale(float* x, float* y) noexcept;
void FrustumQuadrangle(float* x0, float* y0, float* z0, float* x1, float* y1, float* z1, float* x2, float* y2,
                       float* z2, float* x3, float* y3, float* z3) noexcept;
float FieldOfViewByFocalLength(float focalLength, float viewportDimension) noexcept;
float FocalLengthByFieldOfView(float fieldOfView, float viewportDimension) noexcept;
int32_t CameraHandle() noexcept;
int32_t TargetHandle() noexcept;
void WheelDelta(int32_t wheelDelta) noexcept;
void EventDistance(float distance) noexcept;

// ---------------------------------------------------------------------------
// Views (views.cpp)

void AddView(TScriptStringRef name) noexcept;
int32_t ViewCount() noexcept;
void ViewNameAt(TScriptString* result, int32_t index) noexcept;
// Fills an existing view and creates none, so AddView has to come first for a new name.
void SaveViewFromCamera(TScriptStringRef name) noexcept;
void NormalizeViewToElastic(TScriptStringRef name) noexcept;
void NormalizeViewToFreeRotation(TScriptStringRef name) noexcept;
// The target comes first and the eye second, both as absolute points; the eye is then stored as an
// offset from the target. Answers false when there is no camera or it is busy.
bool LookFromAt(float tx, float ty, float tz, float cx, float cy, float cz) noexcept;
// Stores the eye relative to the target: target x 10 and eye x 4 give PosX -6. Unlike
// SaveViewFromCamera it does not ask whether the camera is busy, and without a camera it still
// writes the six given values.
bool SaveViewWith(TScriptStringRef name, float tx, float ty, float tz, float cx, float cy, float cz) noexcept;
// Undoes the offset of SaveViewWith: TargetX 10 and PosX -6 give back eye x 4. When the view is
// missing it answers false and leaves the six variables as they were, so test the answer before
// using them.
bool ReadView(TScriptStringRef name, float* tx, float* ty, float* tz, float* cx, float* cy, float* cz) noexcept;
// Just a busy camera holds this back; with no camera at all the list is still asked to apply the
// view.
void ApplyView(TScriptStringRef name) noexcept;
// The destination comes first and the source second. Both must exist, otherwise nothing is copied.
void CopyView(TScriptStringRef name, TScriptStringRef from) noexcept;
void DeleteView(TScriptStringRef name) noexcept;
void SetSmoothingTime(float milliseconds) noexcept;
bool ViewExists(TScriptStringRef name) noexcept;
float ViewDepthOfView(TScriptStringRef name) noexcept;
void SetViewDepthOfView(TScriptStringRef name, float depth) noexcept;

// ---------------------------------------------------------------------------
// Tracks (tracks.cpp)

void SetTrackMovementMode(TScriptStringRef name, TScriptStringRef mode) noexcept;
void TrackMovementMode(TScriptString* result, TScriptStringRef name) noexcept;
int32_t CurrentTrackIndex() noexcept;
int32_t TrackCount() noexcept;
void ClearTracks() noexcept;
// Empties one track of its points but leaves it in the list; ClearTracks is the one that empties
// the list.
void ClearTrack(TScriptStringRef name) noexcept;
void DeleteTrack(int32_t index) noexcept;
// The index is tested before the edit starts, so a bad one does not rebuild the splines or restart
// the segment of a track that is playing.
void DeleteTrackPoint(TScriptStringRef name, int32_t index) noexcept;
void TrackNameAt(TScriptString* result, int32_t index) noexcept;
int32_t TrackIndexOf(TScriptStringRef name);
void SetCurrentTrackIndex(int32_t index) noexcept;
// Tracks made this way share one name, and the rows that take a name reach the first match, so the
// returned index is what tells a new track from the others.
int32_t AddTrack() noexcept;
// A smooth range of 0 to 2 over three points spans them, so a fourth point moves its end to 3; a
// range of 1 to 2 stays as it is.
void AddTrackPoint(TScriptStringRef name, float tx, float ty, float tz, float ex, float ey, float ez) noexcept;
void InsertTrackPoint(TScriptStringRef name, int32_t index, float tx, float ty, float tz, float ex, float ey,
                      float ez) noexcept;
void SetTrackAccelerationFactor(TScriptStringRef name, float factor) noexcept;
void SetTrackMoveStepInterval(TScriptStringRef name, int32_t milliseconds) noexcept;
void SetTrackMoveStep(TScriptStringRef name, float step) noexcept;
void SetTrackMoveTime(TScriptStringRef name, float seconds) noexcept;
void SetTrackLocalMoveTime(TScriptStringRef name, float seconds) noexcept;
void SetTrackLocalMoveStepInterval(TScriptStringRef name, int32_t milliseconds) noexcept;
void SetTrackLocalMoveStep(TScriptStringRef name, float step) noexcept;
void SetTrackSmooth(TScriptStringRef name, int32_t smooth) noexcept;
bool TrackSmooth(TScriptStringRef name) noexcept;
float TrackMoveTime(TScriptStringRef name) noexcept;
float TrackLocalMoveTime(TScriptStringRef name) noexcept;

}  // namespace engine::scriptapi::cameraapi
