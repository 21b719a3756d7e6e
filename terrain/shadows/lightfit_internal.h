// Internal to terrain/: the matrices the shadow map builds without asking
// OpenGL (the same ones glOrtho, glFrustum and gluLookAt multiply in), and
// the fitting of the light's box around the camera's view, kept apart from
// GL so that tests and benchmarks run it on its own.
#pragma once

#include "base/ground/groundgeometry.h"
#include "base/maths/vectortypes.h"

namespace engine {

class TXViewFrustum;

// Row-vector layout (the memory image GL loads).
TMat4f OrthoMatrix(double left, double right, double bottom, double top, double zNear, double zFar);
TMat4f FrustumMatrix(double left, double right, double bottom, double top, double zNear, double zFar);
TMat4f LookAtMatrix(const TVec3f& eye, const TVec3f& target, const TVec3f& up);

// What the fitting reads of the shadow map and the camera.
struct TXLightFitInput {
  TMat4f CameraProjection = IdentityMat4f;
  TMat4f CameraModelView = IdentityMat4f;
  float CameraDirectionY = -1;  // y of the camera's view direction
  TVec3f LightPosition{0, 1, 0};
  TVec3f LightTarget{0, 0, 0};
  float LightDepth = 100;
  float SpaceMinHeight = 0, SpaceMaxHeight = 0, SpaceHeightScale = 1, AddHeight = 3;
  float CriticalAltitude = 0.07f;
};

// The light's matrices, and what the fit found on the way.
struct TXLightFit {
  TMat4f Projection = IdentityMat4f;  // warp x ortho box
  TMat4f ModelView = IdentityMat4f;
  TVec3f Up{0, 1, 0};  // the look-at up vector
  float HalfWidth = 0, HalfHeight = 0;
  TQuadCorners Footprint{};  // F in light clip space (x, z), all zero when not found
  bool Warped = false;       // the trapezoid warp is in Projection
};

// Fits the light's orthographic box around the shortened camera frustum and
// the ground footprints between the space's heights; frustum is the shadow
// map's own light frustum (its planes and ZOffset change).
void FitLightFrustum(TXViewFrustum& frustum, const TXLightFitInput& in, TXLightFit& out);

// The projective map of the plane that takes the trapezoid's corners t0,
// t1, t2, t3 (x, z) onto (-1, -1), (1, -1), (1, 1), (-1, 1), as a 4 x 4
// matrix on (x, y, z, 1) with z left as it is and w >= 1 over the
// trapezoid. False (identity) when the corners are degenerate.
bool TrapezoidWarp(const TQuadCorners& t, TMat4f& warp);

}  // namespace engine
