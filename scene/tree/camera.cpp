/*
 * Turns a camera's lens and viewport into projection bounds, loads projection and view into
 * OpenGL's current matrices, and steers the camera by lens, target and orbit. The free functions
 * do the arithmetic without touching a camera; the methods feed them lens_ and keep the near plane
 * and viewport radius for culling. RenderObjectList shows the order needed: projection first, then
 * Apply for the view, then the context built from what both stored. Matrix calls multiply onto the
 * selected stack, so the caller picks the mode and loads the identity beforehand.
 */
#include "scene/tree/camera.h"

#include <algorithm>
#include <cmath>

#include "base/files/persistent.h"
#include "base/maths/geometry.h"
#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "scene/tree/scene.h"

namespace engine {

// Bounds are scaled by the longer side, so the shorter one sees less. A full 800 x 600 viewport
// with perspective style, focal length 50, bias 1, scales 1 and 96 dpi gives Right 0.5, Top 0.375,
// NearPlane 9600 / 20320 = 0.472 and ViewportRadius 0.625 / 0.472 = 1.32.
TKRTCameraProjection ComputeCameraProjection(const TKRTCameraLens& lens, const TRectangle& viewport, int32_t width,
                                             int32_t height, int32_t dpi, double depth) {
  TKRTCameraProjection p;
  // Valid is set only past this check, which also keeps zero out of the divisions by w, h and
  // maxDim.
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
  // Parallel projection has no narrowing with distance, so the focal length must zoom through the
  // bounds: at 50 they are twice the perspective ones, at 100 equal to them. In the perspective
  // styles it moves the near plane instead.
  if (lens.CameraStyle == TKRTCameraStyle::csOrthogonal) {
    fx = 100.0 * bias / (w * double(lens.FocalLength) * lens.SceneScaleX);
    fy = 100.0 * bias / (h * double(lens.FocalLength) * lens.SceneScaleY);
  } else {
    fx = bias / (w * double(lens.SceneScaleX));
    fy = bias / (h * double(lens.SceneScaleY));
  }
  // A viewport covering part of the width gives an off-centre slice of the same picture: x 400 and
  // width 400 out of 800 yield Left 0 and Right 0.5 where the full width has -0.5 to 0.5.
  p.Right = (2.0 * viewport.width + 2.0 * viewport.x - w) * fx * w / (2 * maxDim);
  p.Left = -(w - 2.0 * viewport.x) * fx * w / (2 * maxDim);
  p.Top = (2.0 * viewport.height + 2.0 * viewport.y - h) * fy * h / (2 * maxDim);
  p.Bottom = -(h - 2.0 * viewport.y) * fy * h / (2 * maxDim);
  p.NearPlane = double(lens.FocalLength) * 2 * dpi / (25.4 * maxDim) * bias;
  p.FarPlane = p.NearPlane + depth;
  p.ViewportRadius = std::sqrt(p.Top * p.Top + p.Right * p.Right) / p.NearPlane;
  return p;
}

// Column-major, with FarPlane unused. A point on the near plane gets depth -1; as distance grows,
// depth tends to 1 - eps = 0.9999, so even infinitely far points stay just inside the far limit
// instead of being clipped by rounding.
TMat4f InfinitePerspectiveMatrix(const TKRTCameraProjection& p) {
  constexpr double eps = 0.0001;
  TMat4f m = IdentityMat4f;
  m.data()[0] = float(2 * p.NearPlane / (p.Right - p.Left));
  m.data()[5] = float(2 * p.NearPlane / (p.Top - p.Bottom));
  m.data()[8] = float((p.Right + p.Left) / (p.Right - p.Left));
  m.data()[9] = float((p.Top + p.Bottom) / (p.Top - p.Bottom));
  m.data()[10] = float(eps - 1);
  m.data()[11] = -1;
  m.data()[14] = float((eps - 2) * p.NearPlane);
  m.data()[15] = 0;
  return m;
}

void ApplyCameraProjection(TKRTCameraStyle style, const TKRTCameraProjection& p, int32_t width, int32_t height) {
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

// Inverse of CameraFocalLength, in degrees: focal length 50 across a dimension of 100 gives 2 *
// atan(50 / 50) = 90, and 90 across 100 gives 50 back.
float CameraFieldOfView(float focalLength, float viewportDimension) {
  if (focalLength == 0) return 0;
  return float(2 * std::atan2(double(viewportDimension) / 2, double(focalLength)) * 180 / M_PI);
}

float CameraFocalLength(float fieldOfView, float viewportDimension) {
  // A field of view of 0 (or a whole number of turns) has no finite focal
  // length: 0 rather than an infinity or a huge value that rounding leaves.
  if (std::fmod(double(fieldOfView), 360) == 0) return 0;
  return float(viewportDimension / (2 * std::tan(double(fieldOfView) / 2 * M_PI / 180)));
}

// ---------------------------------------------------------------------------
// TKRTCamera

TKRTCamera::TKRTCamera(TComponent* owner) : TKRTBaseSceneObject(owner) { SetDirection({0, 0, -1, 0}); }

TKRTCamera::~TKRTCamera() {
  // Ends the free notification held on the target, which may outlive the camera.
  SetTargetObject(nullptr);
  // Buffers looking through this camera let go of it (and of its scene).
  const std::vector<TKRTSceneBuffer*> buffers = buffers_;
  // Walks a copy, so the loop holds even if buffers_ changes meanwhile. LeaveScene runs while the
  // buffer's camera_ still points here.
  for (TKRTSceneBuffer* buffer : buffers) {
    buffer->LeaveScene();
    buffer->camera_ = nullptr;
  }
  buffers_.clear();
  if (Scene() && Scene()->CurrentCamera == this) Scene()->CurrentCamera = nullptr;
}

// A camera draws nothing of its own. The count check avoids a child range of 0 to -1.
void TKRTCamera::RenderContent(TRenderContextInfo& ctx, bool, bool renderChildren) {
  if (renderChildren && GetChildCount() > 0) RenderChildRange(0, GetChildCount() - 1, ctx);
}

void TKRTCamera::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component == targetObject_) {
    targetObject_ = nullptr;
    MarkTransformationChanged();
  }
  TKRTBaseSceneObject::Notification(component, operation);
}

// Zero and negative values become 1, because the focal length is a divisor in the orthogonal style
// and a factor of the near plane.
void TKRTCamera::SetFocalLength(float value) {
  if (value <= 0) value = 1;
  if (value == lens_.FocalLength) return;
  lens_.FocalLength = value;
  MarkTransformationChanged();
}

// The depth is measured from the near plane, not from the eye: near 0.47 and depth 100 put the far
// plane at 100.47.
void TKRTCamera::SetDepthOfView(float value) {
  if (value == depthOfView_) return;
  depthOfView_ = value;
  MarkTransformationChanged();
}

// Bias scales near plane and bounds together, so a perspective picture keeps its field of view
// while nearer things become visible. In the orthogonal style it changes the visible area.
void TKRTCamera::SetNearPlaneBias(float value) {
  if (value <= 0) value = 1;
  if (value == lens_.NearPlaneBias) return;
  lens_.NearPlaneBias = value;
  NotifyChange(this);
}

void TKRTCamera::SetCameraStyle(TKRTCameraStyle value) {
  if (value == lens_.CameraStyle) return;
  lens_.CameraStyle = value;
  NotifyChange(this);
}

// The depth lives in depthOfView_, outside lens_, and is filled in only for this copy.
TKRTCameraLens TKRTCamera::Lens() const {
  TKRTCameraLens lens = lens_;
  lens.DepthOfView = depthOfView_;
  return lens;
}

// The free notification lets Notification clear the pointer when the target is destroyed; it has
// to move along with the pointer.
void TKRTCamera::SetTargetObject(TKRTBaseSceneObject* object) {
  if (object == targetObject_) return;
  if (targetObject_) RemoveFreeNotification(targetObject_);
  targetObject_ = object;
  if (targetObject_) FreeNotification(targetObject_);
  MarkTransformationChanged();
}

void TKRTCamera::GetViewDirection(TVector4f& out) {
  if (targetObject_) {
    out = Vec4fNormalizeXYZ(Vec4fSubAsDirection(targetObject_->AbsolutePosition(), AbsolutePosition()));
    out.w = 0;
  } else {
    GetAbsoluteDirection(out);
  }
}

void TKRTCamera::Apply() {
  // The handler replaces the whole step, so lastDirection_ keeps its earlier value.
  if (OnCustomApply) {
    OnCustomApply(this);
    return;
  }
  const TVector4f eye = AbsolutePosition();
  if (targetObject_) {
    const TVector4f target = targetObject_->AbsolutePosition();
    lastDirection_ = Vec4fNormalizeXYZ(Vec4fSubAsDirection(target, eye));
    lastDirection_.w = 0;
    const TVector4f& up = Up().AsVector();
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
  } else {
    // Only the parent's rotation and scale act on Direction and Up (w = 0).
    const TMat4f m = Parent() && !Parent()->IsTransformRoot() ? Parent()->GetAbsoluteMatrix() : IdentityMat4f;
    TVector4f d = Direction().AsVector(), u = Up().AsVector();
    d.w = u.w = 0;
    d = Vec4fTransform(d, m);
    u = Vec4fTransform(u, m);
    // May carry the parent's scale; RenderObjectList normalizes it before use, and gluLookAt needs
    // only the direction from eye to centre.
    lastDirection_ = d;
    gluLookAt(eye.x, eye.y, eye.z, eye.x + d.x, eye.y + d.y, eye.z + d.z, u.x, u.y, u.z);
  }
  ClearStructureChanged();
}

// With store true, the near plane and radius stay behind for culling in RenderObjectList. One-off
// projections pass false, so they leave those values as the last ApplyPerspective set them.
void TKRTCamera::ApplyProjection(const TKRTCameraLens& lens, const TRectangle& viewport, int32_t width, int32_t height,
                                 int32_t dpi, double depth, bool store) {
  if (width < 1 || height < 1) return;
  const TKRTCameraProjection p = ComputeCameraProjection(lens, viewport, width, height, dpi, depth);
  if (lens.CameraStyle == TKRTCameraStyle::csCustom) {
    // Must precede the handler, which is given the stored radius.
    if (store) viewportRadius_ = float(p.ViewportRadius);
    if (OnCustomPerspective) OnCustomPerspective(viewport, width, height, dpi, viewportRadius_);
    return;
  }
  ApplyCameraProjection(lens.CameraStyle, p, width, height);
  if (store) {
    nearPlane_ = float(p.NearPlane);
    viewportRadius_ = float(p.ViewportRadius);
  }
}

void TKRTCamera::ApplyPerspective(const TRectangle& viewport, int32_t width, int32_t height, int32_t dpi) {
  ApplyProjection(lens_, viewport, width, height, dpi, depthOfView_, true);
}

void TKRTCamera::ApplyPerspectiveWithDepth(const TRectangle& viewport, int32_t width, int32_t height, int32_t dpi,
                                           float depth) {
  ApplyProjection(lens_, viewport, width, height, dpi, depth, false);
}

// The scales and focal length go in as given, without the setters' correction. The scales are
// divisors and must not be 0.
void TKRTCamera::ApplyPerspectiveWithScales(const TRectangle& viewport, int32_t width, int32_t height, int32_t dpi,
                                            float scaleX, float scaleY, float focalLength) {
  TKRTCameraLens lens = lens_;
  lens.SceneScaleX = scaleX;
  lens.SceneScaleY = scaleY;
  lens.FocalLength = focalLength;
  ApplyProjection(lens, viewport, width, height, dpi, depthOfView_, false);
}

namespace {
TMat4f ReadGLMatrix(GLenum which) {
  TMat4f m;
  glGetFloatv(which, m.data());
  return m;
}
}  // namespace

// modelView is in and out: with applyView it returns as the view combined with the matrix passed
// in; otherwise it is taken as complete and Apply does not run.
void TKRTCamera::RenderObjectList(const TRectangle& viewport, int32_t dpi, bool applyView, TMat4f& modelView,
                                  const TPersistentObjectList& objects) {
  TKRTScene* scene = Scene();
  TKRTSceneBuffer* buffer = scene ? scene->CurrentBuffer : nullptr;
  if (!buffer) return;  // the objects draw through the buffer's state cache
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  ApplyPerspective(viewport, viewport.width, viewport.height, dpi);
  // Read back from OpenGL because a custom perspective handler may have built the matrix there.
  const TMat4f projection = ReadGLMatrix(GL_PROJECTION_MATRIX);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  TKRTCamera* savedCamera = scene->CurrentCamera;
  scene->CurrentCamera = this;
  // Keeps the incoming matrix, since modelView may gain the view below while camera position and
  // direction need the transform without it.
  const TMat4f m0 = modelView;
  if (applyView) {
    Apply();
    glMultMatrixf(modelView.data());
    modelView = ReadGLMatrix(GL_MODELVIEW_MATRIX);
  } else {
    glLoadMatrixf(modelView.data());
  }
  buffer->PushModelViewMatrix(modelView);
  buffer->PushProjectionMatrix(projection);

  TRenderContextInfo rci;
  rci.Scene = scene;
  rci.ObjectsSorting = scene->ObjectsSorting();
  rci.VisibilityCulling = scene->VisibilityCulling();
  rci.FaceCulling = buffer->FaceCulling();
  rci.SceneAmbientColor = buffer->AmbientColor().Color();
  rci.CameraPosition = Vec4fTransform(AbsolutePosition(), m0);
  // Set by the Apply above or, without applyView, by an earlier one. w = 0 keeps the translation
  // of m0 out.
  TVector4f dir = lastDirection_;
  dir.w = 0;
  rci.CameraDirection = Vec4fNormalizeXYZ(Vec4fTransform(dir, m0));
  rci.CameraDirection.w = 0;
  rci.Clipping.Origin = rci.CameraPosition;
  rci.Clipping.Direction = rci.CameraDirection;
  rci.Clipping.ViewportRadius = viewportRadius_;
  rci.Clipping.FarClippingDistance = nearPlane_ + depthOfView_;
  rci.Clipping.Frustum = FrustumFromMatrix(Mat4fMultiply(modelView, projection));
  rci.ViewportWidth = viewport.width;
  rci.ViewportHeight = viewport.height;
  rci.RenderDPI = buffer->RenderDPI;
  // Points at the caller's matrix, so the context must not outlive this call.
  rci.ModelViewMatrix = &modelView;
  rci.StateCache = &buffer->StateCache;
  rci.IgnoreMaterials = buffer->HasOption(TContextOption::roNoColorBuffer);
  for (int32_t i = 0; i < objects.Count(); ++i) {
    // Entries that are null or no scene object come out as null and are skipped.
    auto* object = dynamic_cast<TKRTBaseSceneObject*>(objects[i]);
    if (!object || !object->Visible()) continue;
    glPushMatrix();
    // The absolute matrix already includes the parents, so each object lands in its scene place
    // whatever the list order.
    glMultMatrixf(object->GetAbsoluteMatrix().data());
    object->RenderContent(rci, true, object->GetChildCount() > 0);
    glPopMatrix();
  }

  buffer->PopModelViewMatrix();
  buffer->PopProjectionMatrix();
  scene->CurrentCamera = savedCamera;
  const TRectangle& vp = buffer->Viewport();
  glViewport(vp.x, vp.y, vp.width, vp.height);
  // Pops the modelview stack, still selected here; the projection stack needs the mode switch
  // first. The mode is left at modelview.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

float TKRTCamera::GetFieldOfView(float viewportDimension) const {
  return CameraFieldOfView(lens_.FocalLength, viewportDimension);
}

// A field of view of 0 yields focal length 0, which SetFocalLength turns into 1.
void TKRTCamera::SetFieldOfView(float fieldOfView, float viewportDimension) {
  SetFocalLength(CameraFocalLength(fieldOfView, viewportDimension));
}

// Orbits at constant distance. The offset is Position(), so the centre is the parent's origin,
// which matches the target when it sits there. From 10 units away, level with the centre, a pitch
// of 30 makes the angle from Up 90 + 30 = 120 degrees, so the height becomes 10 * cos 120 = -5.
void TKRTCamera::MoveAroundTarget(float pitchDelta, float turnDelta) {
  if (!targetObject_) return;
  const TVec3f v = Position().GetAsAffine();
  const float d = Vec3fLength(v);
  TVec3f n = Vec3fNormalize(v);
  const TVec3f up = Up().GetAsAffine();
  TVec3f right = Vec3fCross(up, n);
  // Directly above or below the centre the cross product vanishes, so the X axis stands in.
  right = Vec3fLength(right) < 0.001f ? TVec3f{1, 0, 0} : Vec3fNormalize(right);
  // Rounding can push the dot product just past 1, where acos gives NaN.
  double a = std::acos(std::clamp(double(Vec3fDot(up, n)), -1.0, 1.0)) + double(pitchDelta) * M_PI / 180;
  // Stops 0.025 radians short of either pole, so the camera cannot flip over the top.
  a = std::clamp(a, 0.025, 3.1165926);
  n = Vec3fRotateAround(up, right, float(-a));
  n = Vec3fRotateAround(n, up, float(-double(turnDelta) * M_PI / 180));
  Position().SetAsAffine(Vec3fScale(n, d));
}

// Scales the offset from the target in absolute coordinates, as the two may have different
// parents: ratio 0.5 takes a camera 10 units away to 5, and 1 leaves it in place.
void TKRTCamera::AdjustDistanceToTarget(float distanceRatio) {
  if (!targetObject_) return;
  const TVector4f c = AbsolutePosition(), t = targetObject_->AbsolutePosition();
  TVector4f p{t.x + (c.x - t.x) * distanceRatio, t.y + (c.y - t.y) * distanceRatio, t.z + (c.z - t.z) * distanceRatio,
              1};
  // SetPosition expects coordinates relative to the parent.
  if (Parent()) {
    TVector4f local;
    Parent()->AbsoluteToLocal(p, local);
    p = local;
  }
  SetPosition(p);
}

}  // namespace engine
