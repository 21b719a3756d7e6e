// Frustum planes from the matrices OpenGL itself built: a point lies inside
// the extracted planes exactly when GLU projects it into the viewport and
// the depth range.
#include <gtest/gtest.h>

#include <random>

#include "base/maths/geometry.h"
#include "gl_fixture.h"
#include "render/context/opengl.h"

namespace engine {
namespace {

class FrustumGL : public test::GLTest {};

TEST_F(FrustumGL, PointInFrustumAgreesWithGluProjection) {
  MakeContext(64, 48);
  glViewport(0, 0, 64, 48);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1.2, 0.8, -0.7, 0.9, 1.5, 40);  // off-centre on purpose
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(3, 2, 10, 0.5, -0.3, 0, 0.1, 1, 0.05);

  TMat4f projection, modelView;
  glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Model-view first, then projection: clip = v * (modelView * projection).
  const TFrustumPlanes planes = FrustumFromMatrix(Mat4fMultiply(modelView, projection));
  const TMat4d mv = Mat4fToMat4d(modelView), pr = Mat4fToMat4d(projection);

  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> x(-15, 15), y(-12, 12), z(-35, 14);
  int inside = 0, outside = 0;
  for (int n = 0; n < 400; ++n) {
    const TVec3f p{x(rng), y(rng), z(rng)};
    GLdouble wx, wy, wz;
    ASSERT_EQ(gluProject(p.x, p.y, p.z, mv.data(), pr.data(), viewport, &wx, &wy, &wz), GLint(GL_TRUE));
    // Points within a hair of a boundary could fall either way in single
    // precision; they prove nothing and are skipped.
    const double margin = 1e-3;
    const double fx = (wx - viewport[0]) / viewport[2], fy = (wy - viewport[1]) / viewport[3];
    const double edges[] = {fx, 1 - fx, fy, 1 - fy, wz, 1 - wz};
    bool nearEdge = false, gluInside = true;
    for (double e : edges) {
      nearEdge |= std::fabs(e) < margin;
      gluInside &= e > 0;
    }
    if (nearEdge) continue;
    EXPECT_EQ(PointInFrustumAlt(p, planes), gluInside) << p.x << " " << p.y << " " << p.z;
    EXPECT_EQ(SphereInFrustumPlanes(p, planes.pLeft, planes.pTop, planes.pRight, planes.pBottom, planes.pNear,
                                    planes.pFar, 0),
              gluInside);
    (gluInside ? inside : outside)++;
  }
  // Both answers must actually have been tested.
  EXPECT_GT(inside, 50);
  EXPECT_GT(outside, 50);
}

}  // namespace
}  // namespace engine
