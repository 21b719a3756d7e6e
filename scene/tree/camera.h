// Cameras: the lens model (focal length on a 25.4 mm-per-inch
// film at the render DPI, depth of view, near-plane bias, scene scales) and
// the projection it sets up for each camera style, plus field-of-view and
// focal-length conversions.
//
// The maths is kept apart from OpenGL so that it can be checked on its own;
// ApplyCameraProjection multiplies the result onto the current projection
// matrix.
#pragma once

#include <cstdint>

#include <functional>
#include <vector>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "scene/tree/sceneobject.h"

namespace engine {

enum class TKRTCameraStyle : uint8_t { csPerspective, csOrthogonal, csOrtho2D, csCustom, csInfinitePerspective };
ENGINE_ENUM_NAMES(TKRTCameraStyle, 5, "csPerspective", "csOrthogonal", "csOrtho2D", "csCustom", "csInfinitePerspective")

// A viewport in window pixels, y from the bottom.
struct TRectangle {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// What the projection depends on besides the viewport.
struct TKRTCameraLens {
  TKRTCameraStyle CameraStyle = TKRTCameraStyle::csPerspective;
  float FocalLength = 50;
  float DepthOfView = 100;
  float NearPlaneBias = 1;
  float SceneScaleX = 1;
  float SceneScaleY = 1;
};

// The result of a projection set-up. Valid is false when the viewport is
// empty (width or height below 1): the projection is then left untouched.
// For csCustom only ViewportRadius is filled (half the viewport diagonal;
// the custom handler may change it).
struct TKRTCameraProjection {
  bool Valid = false;
  double Left = 0, Right = 0, Bottom = 0, Top = 0;
  double NearPlane = 0, FarPlane = 0;
  double ViewportRadius = 0;
};

// The frustum for viewport inside a width x height target at dpi; depth is
// the distance from the near to the far plane (normally DepthOfView).
// Computed in double precision.
TKRTCameraProjection ComputeCameraProjection(const TKRTCameraLens& lens, const TRectangle& viewport, int32_t width,
                                             int32_t height, int32_t dpi, double depth);

// The infinite-perspective matrix of a frustum (row vectors, translation in
// row 3; the far plane at infinity, with a small epsilon against depth
// precision loss).
TMat4f InfinitePerspectiveMatrix(const TKRTCameraProjection& p);

// Multiplies the projection of the given style onto the current GL matrix
// (glFrustum, glOrtho, gluOrtho2D or the infinite matrix). Nothing for an
// invalid projection or csCustom.
void ApplyCameraProjection(TKRTCameraStyle style, const TKRTCameraProjection& p, int32_t width, int32_t height);

// 2 atan2(dimension / 2, focalLength) in degrees; 0 when focalLength is 0.
float CameraFieldOfView(float focalLength, float viewportDimension);
// The focal length giving fieldOfView (degrees) across viewportDimension.
float CameraFocalLength(float fieldOfView, float viewportDimension);

class TPersistentObjectList;
class TKRTSceneBuffer;

// Supplies the projection of a csCustom camera; may change viewPortRadius.
using TOnCustomPerspective =
    std::function<void(const TRectangle& viewport, int32_t width, int32_t height, int32_t dpi, float& viewPortRadius)>;

// The scene object a scene buffer looks from. It lives under the scene's
// CameraRoot, sets the projection from its lens and the viewport, and the
// view towards TargetObject or along its own Direction (-Z by default).
// A camera never draws itself, only its children.
class TKRTCamera : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTCamera)
  explicit TKRTCamera(TComponent* owner = nullptr);
  ~TKRTCamera() override;

  bool IsCamera() const override { return true; }
  float CameraDepthOfView() const override { return depthOfView_; }
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  bool IntersectRay(const TVector4f&, const TVector4f&, TVector4f*, TVector4f*) override { return false; }
  // A freed target is cleared.
  void Notification(TComponent* component, TOperation operation) override;

  // --- Lens
  float FocalLength() const { return lens_.FocalLength; }
  // <= 0 becomes 1; a change marks the transformation changed.
  void SetFocalLength(float value);
  float DepthOfView() const { return depthOfView_; }
  void SetDepthOfView(float value);
  void SetDirectDepthOfView(float value) { depthOfView_ = value; }
  float NearPlaneBias() const { return lens_.NearPlaneBias; }
  // <= 0 becomes 1; NotifyChange on a change.
  void SetNearPlaneBias(float value);
  void SetDirectNearPlaneBias(float value) { lens_.NearPlaneBias = value; }
  // 0 becomes 1; stored without notification.
  float SceneScaleX() const { return lens_.SceneScaleX; }
  float SceneScaleY() const { return lens_.SceneScaleY; }
  void SetSceneScaleX(float value) { lens_.SceneScaleX = value == 0 ? 1 : value; }
  void SetSceneScaleY(float value) { lens_.SceneScaleY = value == 0 ? 1 : value; }
  TKRTCameraStyle CameraStyle() const { return lens_.CameraStyle; }
  void SetCameraStyle(TKRTCameraStyle value);  // NotifyChange on a change
  // Everything the projection depends on, with DepthOfView as the depth.
  TKRTCameraLens Lens() const;
  // Set by ApplyPerspective.
  float NearPlane() const { return nearPlane_; }
  float ViewportRadius() const { return viewportRadius_; }

  // --- View
  TKRTBaseSceneObject* TargetObject() const { return targetObject_; }
  void SetTargetObject(TKRTBaseSceneObject* object);
  // The view direction of the last Apply.
  const TVector4f& LastDirection() const { return lastDirection_; }
  // Towards the target (normalised), else the absolute direction.
  void GetViewDirection(TVector4f& out);

  // The view transform onto the model-view matrix (identity loaded by the
  // caller): OnCustomApply alone when set, else gluLookAt towards the
  // target or along Direction.
  void Apply();
  // Multiplies the projection for viewport inside width x height at dpi
  // onto the current projection matrix; stores NearPlane and
  // ViewportRadius. Nothing when width or height is below 1.
  void ApplyPerspective(const TRectangle& viewport, int32_t width, int32_t height, int32_t dpi);
  // With depth for the far plane; stores nothing.
  void ApplyPerspectiveWithDepth(const TRectangle& viewport, int32_t width, int32_t height, int32_t dpi, float depth);
  // With the given scales and focal length; stores nothing.
  void ApplyPerspectiveWithScales(const TRectangle& viewport, int32_t width, int32_t height, int32_t dpi, float scaleX,
                                  float scaleY, float focalLength);
  // Draws the visible objects of the list, each with its absolute matrix,
  // as seen from this camera into viewport (reflections). With applyView
  // the camera's view is put before modelView, which receives the result.
  void RenderObjectList(const TRectangle& viewport, int32_t dpi, bool applyView, TMat4f& modelView,
                        const TPersistentObjectList& objects);

  // 2 atan2(dimension / 2, FocalLength) in degrees; 0 when FocalLength is 0.
  float GetFieldOfView(float viewportDimension) const;
  void SetFieldOfView(float fieldOfView, float viewportDimension);
  // Orbit and zoom around the target (Position is the offset from it).
  void MoveAroundTarget(float pitchDelta, float turnDelta);
  void AdjustDistanceToTarget(float distanceRatio);

  TNotifyEvent OnCustomApply;
  TOnCustomPerspective OnCustomPerspective;

 private:
  friend class TKRTSceneBuffer;
  void ApplyProjection(const TKRTCameraLens& lens, const TRectangle& viewport, int32_t width, int32_t height,
                       int32_t dpi, double depth, bool store);

  TKRTCameraLens lens_;
  float depthOfView_ = 100;
  float nearPlane_ = 0;
  float viewportRadius_ = 0;
  TKRTBaseSceneObject* targetObject_ = nullptr;  // not owned; free-notified
  TVector4f lastDirection_{0, 0, -1, 0};
  // The buffers looking through this camera; told when it goes.
  std::vector<TKRTSceneBuffer*> buffers_;
};

}  // namespace engine
