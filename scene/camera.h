// Camera projection: the lens model (focal length on a 25.4 mm-per-inch
// film at the render DPI, depth of view, near-plane bias, scene scales) and
// the projection it sets up for each camera style, plus field-of-view and
// focal-length conversions.
//
// The maths is kept apart from OpenGL so that it can be checked on its own;
// ApplyCameraProjection multiplies the result onto the current projection
// matrix.
#pragma once

#include <cstdint>

#include "base/gametypes.h"
#include "base/vectortypes.h"

namespace engine {

enum class TKRTCameraStyle : uint8_t {
  csPerspective,
  csOrthogonal,
  csOrtho2D,
  csCustom,
  csInfinitePerspective
};
ENGINE_ENUM_NAMES(TKRTCameraStyle, 5, "csPerspective", "csOrthogonal", "csOrtho2D", "csCustom",
                  "csInfinitePerspective")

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
TKRTCameraProjection ComputeCameraProjection(const TKRTCameraLens& lens, const TRectangle& viewport,
                                             int32_t width, int32_t height, int32_t dpi,
                                             double depth);

// The infinite-perspective matrix of a frustum (row vectors, translation in
// row 3; the far plane at infinity, with a small epsilon against depth
// precision loss).
TMat4f InfinitePerspectiveMatrix(const TKRTCameraProjection& p);

// Multiplies the projection of the given style onto the current GL matrix
// (glFrustum, glOrtho, gluOrtho2D or the infinite matrix). Nothing for an
// invalid projection or csCustom.
void ApplyCameraProjection(TKRTCameraStyle style, const TKRTCameraProjection& p, int32_t width,
                           int32_t height);

// 2 atan2(dimension / 2, focalLength) in degrees; 0 when focalLength is 0.
float CameraFieldOfView(float focalLength, float viewportDimension);
// The focal length giving fieldOfView (degrees) across viewportDimension.
float CameraFocalLength(float fieldOfView, float viewportDimension);

}  // namespace engine
