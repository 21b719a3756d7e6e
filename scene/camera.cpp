/*
 * Turns a camera's lens settings and viewport into a view volume and multiplies it onto the
 * current GL matrix. ComputeCameraProjection yields the window edges and planes, which
 * ApplyCameraProjection hands to the GL call of the style; the infinite style goes through
 * InfinitePerspectiveMatrix instead of using a far plane. Two separate helpers convert between
 * focal length and field of view.
 */
#include "scene/camera.h"

#include <algorithm>
#include <cmath>

#include "render/opengl.h"

namespace engine {

TKRTCameraProjection ComputeCameraProjection(const TKRTCameraLens& lens, const TRectangle& viewport,
                                             int32_t width, int32_t height, int32_t dpi,
                                             double depth) {
  TKRTCameraProjection p;
  if (width < 1 || height < 1) return p;
  p.Valid = true;
  const double w = width, h = height;
  switch (lens.CameraStyle) {
    case TKRTCameraStyle::csOrtho2D:
      p.Left = 0, p.Right = w, p.Bottom = 0, p.Top = h;
      p.NearPlane = -1, p.FarPlane = 1;
      p.ViewportRadius = std::sqrt(w * w + h * h) / 2;
      return p;
    case TKRTCameraStyle::csCustom:
      p.ViewportRadius = std::sqrt(w * w + h * h) / 2;
      return p;
    default:
      break;
  }
  const double maxDim = std::max(w, h);
  const double bias = lens.NearPlaneBias;
  double fx, fy;
  // 100 / FocalLength stands in for the lens here: at 50 the box is twice the perspective window,
  // and a longer lens narrows it.
  if (lens.CameraStyle == TKRTCameraStyle::csOrthogonal) {
    fx = 100.0 * bias / (w * double(lens.FocalLength) * lens.SceneScaleX);
    fy = 100.0 * bias / (h * double(lens.FocalLength) * lens.SceneScaleY);
  } else {
    fx = bias / (w * double(lens.SceneScaleX));
    fy = bias / (h * double(lens.SceneScaleY));
  }
  // For an 800 x 600 target filled by its viewport, perspective style, bias and scales 1, fx * w
  // is 1, so Right is 800 / 1600 = 0.5 and Top 600 / 1600 = 0.375.
  p.Right = (2.0 * viewport.width + 2.0 * viewport.x - w) * fx * w / (2 * maxDim);
  p.Left = -(w - 2.0 * viewport.x) * fx * w / (2 * maxDim);
  p.Top = (2.0 * viewport.height + 2.0 * viewport.y - h) * fy * h / (2 * maxDim);
  p.Bottom = -(h - 2.0 * viewport.y) * fy * h / (2 * maxDim);
  // The perspective edges carry the same bias, so it shifts the near plane without changing the
  // field of view.
  p.NearPlane = double(lens.FocalLength) * 2 * dpi / (25.4 * maxDim) * bias;
  p.FarPlane = p.NearPlane + depth;
  p.ViewportRadius = std::sqrt(p.Top * p.Top + p.Right * p.Right) / p.NearPlane;
  return p;
}

TMat4f InfinitePerspectiveMatrix(const TKRTCameraProjection& p) {
  constexpr double eps = 0.0001;
  TMat4f m = IdentityMat4f;
  m.data()[0] = float(2 * p.NearPlane / (p.Right - p.Left));
  m.data()[5] = float(2 * p.NearPlane / (p.Top - p.Bottom));
  m.data()[8] = float((p.Right + p.Left) / (p.Right - p.Left));
  m.data()[9] = float((p.Top + p.Bottom) / (p.Top - p.Bottom));
  // A point on the near plane gets depth -1 and one infinitely far 1 - eps, just inside the clip
  // volume.
  m.data()[10] = float(eps - 1);
  m.data()[11] = -1;
  m.data()[14] = float((eps - 2) * p.NearPlane);
  m.data()[15] = 0;
  return m;
}

void ApplyCameraProjection(TKRTCameraStyle style, const TKRTCameraProjection& p, int32_t width,
                           int32_t height) {
  if (!p.Valid) return;
  switch (style) {
    case TKRTCameraStyle::csOrtho2D:
      gluOrtho2D(0, width, 0, height);
      break;
    case TKRTCameraStyle::csCustom:
      break;
    case TKRTCameraStyle::csPerspective:
      glFrustum(p.Left, p.Right, p.Bottom, p.Top, p.NearPlane, p.FarPlane);
      break;
    case TKRTCameraStyle::csOrthogonal:
      glOrtho(p.Left, p.Right, p.Bottom, p.Top, p.NearPlane, p.FarPlane);
      break;
    case TKRTCameraStyle::csInfinitePerspective: {
      TMat4f m = InfinitePerspectiveMatrix(p);
      glMultMatrixf(m.data());
      break;
    }
  }
}

float CameraFieldOfView(float focalLength, float viewportDimension) {
  if (focalLength == 0) return 0;
  return float(2 * std::atan2(double(viewportDimension) / 2, double(focalLength)) * 180 / M_PI);
}

// The inverse of CameraFieldOfView: 90 degrees across 100 gives 50.
float CameraFocalLength(float fieldOfView, float viewportDimension) {
  return float(viewportDimension / (2 * std::tan(double(fieldOfView) / 2 * M_PI / 180)));
}

}  // namespace engine
