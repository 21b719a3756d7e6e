// Camera projection maths, GL light set-up and fog parameters, checked
// against real OpenGL state and pixels (Mesa through the offscreen driver).
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "../../render/gl_fixture.h"
#include "render/context/opengl.h"
#include "scene/tree/camera.h"
#include "scene/tree/fog.h"
#include "scene/tree/lights.h"

namespace engine {
namespace {

// One row of the projection table: the inputs, then the frustum expected from them. The viewport
// may cover only part of the w by h target. On a row with valid false the numbers are still
// compared, so they must be the zeros an invalid result carries.
struct ProjectionCase {
  const char* what;
  TKRTCameraLens lens;
  TRectangle viewport;
  int w, h;
  bool valid;
  // The radius is half the frustum's diagonal divided by the near distance, except for ortho 2D,
  // where it is half the viewport's diagonal in pixels.
  double left, right, bottom, top, nearPlane, radius;
};

TEST(CameraProjection, Table) {
  // Near distance for a focal length of 50 at 96 DPI: 9600 / (25.4 * 640), about 0.5906. The 640
  // is the larger side of the whole target, so the half-width viewport below keeps the same near
  // plane.
  const double n640 = 50.0 * 2 * 96 / (25.4 * 640);
  TKRTCameraLens lens;
  TKRTCameraLens biased = lens;
  // Near plane and extents double together, so the angle of view and the radius stay as they were.
  biased.NearPlaneBias = 2;
  TKRTCameraLens scaled = lens;
  // Scaling x by 2 halves the horizontal extent, 0.5 to 0.25, and leaves the vertical extent and
  // the near plane alone.
  scaled.SceneScaleX = 2;
  TKRTCameraLens ortho2d = lens;
  // Extents are plain pixels here, 0..640 by 0..480, and the radius is sqrt(320² + 240²) = 400.
  ortho2d.CameraStyle = TKRTCameraStyle::csOrtho2D;
  TKRTCameraLens ortho = lens;
  // Extents come out twice those of the perspective lens, 1 by 0.75, at the same near distance.
  ortho.CameraStyle = TKRTCameraStyle::csOrthogonal;
  // Half diagonal of the default frustum: half width 0.5, half height 0.5 * 480 / 640 = 0.375,
  // which gives 0.625.
  const double r = std::sqrt(0.5 * 0.5 + 0.375 * 0.375);
  const ProjectionCase cases[] = {
      {"defaults", lens, {0, 0, 640, 480}, 640, 480, true, -0.5, 0.5, -0.375, 0.375, n640, r / n640},
      {"bias doubles near and frustum",
       biased,
       {0, 0, 640, 480},
       640,
       480,
       true,
       -1,
       1,
       -0.75,
       0.75,
       2 * n640,
       2 * r / (2 * n640)},
      {"scene scale x",
       scaled,
       {0, 0, 640, 480},
       640,
       480,
       true,
       -0.25,
       0.25,
       -0.375,
       0.375,
       n640,
       std::sqrt(0.25 * 0.25 + 0.375 * 0.375) / n640},
      {"sub viewport right half", lens, {320, 0, 320, 480}, 640, 480, true, 0, 0.5, -0.375, 0.375, n640, r / n640},
      {"orthogonal",
       ortho,
       {0, 0, 640, 480},
       640,
       480,
       true,
       -1,
       1,
       -0.75,
       0.75,
       n640,
       std::sqrt(1 + 0.75 * 0.75) / n640},
      {"ortho 2D", ortho2d, {0, 0, 640, 480}, 640, 480, true, 0, 640, 0, 480, -1, 400},
      {"empty viewport", lens, {0, 0, 0, 480}, 0, 480, false, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = ComputeCameraProjection(c.lens, c.viewport, c.w, c.h, 96, 100);
    ASSERT_EQ(p.Valid, c.valid);
    EXPECT_NEAR(p.Left, c.left, 1e-9);
    EXPECT_NEAR(p.Right, c.right, 1e-9);
    EXPECT_NEAR(p.Bottom, c.bottom, 1e-9);
    EXPECT_NEAR(p.Top, c.top, 1e-9);
    EXPECT_NEAR(p.NearPlane, c.nearPlane, 1e-9);
    EXPECT_NEAR(p.ViewportRadius, c.radius, 1e-9);
    // The far plane lies the depth of view, 100, beyond the near one. Ortho 2D is left out, as its
    // near plane is a fixed -1 and the table holds no far value for it.
    if (c.valid && c.lens.CameraStyle != TKRTCameraStyle::csOrtho2D) {
      EXPECT_NEAR(p.FarPlane, c.nearPlane + 100, 1e-9);
    }
  }
  EXPECT_NEAR(CameraFieldOfView(50, 480), 2 * std::atan(240.0 / 50) * 180 / M_PI, 1e-3);
  EXPECT_NEAR(CameraFieldOfView(50, 480), 156.5, 0.1);
  // A zero focal length answers 0 instead of dividing by it.
  EXPECT_EQ(CameraFieldOfView(0, 480), 0);
  EXPECT_NEAR(CameraFocalLength(CameraFieldOfView(35, 600), 600), 35, 1e-3);
  // GL accepts a cut-off from 0 to 90 degrees, or exactly 180 for a light that shines all round.
  EXPECT_TRUE(IsValidSpotCutOff(45));
  EXPECT_TRUE(IsValidSpotCutOff(180));
  EXPECT_FALSE(IsValidSpotCutOff(120));
  EXPECT_FALSE(IsValidSpotCutOff(-1));
}

// Adds nothing to the base fixture but a suite name. Each test calls MakeContext itself before its
// first GL call.
class SceneGL : public test::GLTest {};

TEST_F(SceneGL, ProjectionMatchesGL) {
  MakeContext();
  TKRTCameraLens lens;
  auto p = ComputeCameraProjection(lens, {0, 0, 64, 64}, 64, 64, 96, 100);
  float m[16];
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  ApplyCameraProjection(lens.CameraStyle, p, 64, 64);
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  // GL matrices are column-major, so m[0] is the x scale. The square target gives a width of 1 and
  // a near plane of about 5.91, hence about 11.81.
  EXPECT_NEAR(m[0], 2 * p.NearPlane / (p.Right - p.Left), 1e-4);
  EXPECT_NEAR(m[11], -1, 1e-6);
  EXPECT_NEAR(m[14], -2 * p.FarPlane * p.NearPlane / (p.FarPlane - p.NearPlane), 1e-4);
  // The infinite perspective puts the far plane at infinity.
  glLoadIdentity();
  ApplyCameraProjection(TKRTCameraStyle::csInfinitePerspective, p, 64, 64);
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  // As the far plane recedes, m[10] tends to -1 and m[14] to -2 * near. The 0.0001 keeps
  // infinitely distant points at a depth of 0.9999, just inside the clip volume.
  EXPECT_NEAR(m[10], 0.0001 - 1, 1e-6);
  EXPECT_NEAR(m[14], (0.0001 - 2) * p.NearPlane, 1e-5);
  EXPECT_EQ(m[15], 0);
  // An empty viewport leaves the matrix alone.
  glLoadIdentity();
  ApplyCameraProjection(lens.CameraStyle, ComputeCameraProjection(lens, {}, 0, 64, 96, 100), 0, 64);
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_EQ(m[0], 1);
  glMatrixMode(GL_MODELVIEW);
}

TEST_F(SceneGL, LightRecordsReachGL) {
  MakeContext();
  glMatrixMode(GL_MODELVIEW);
  // GL transforms light positions and directions by the modelview matrix current when they are
  // set. Only with the identity do the values read back equal those in the records.
  glLoadIdentity();
  float v[4];
  // An omni light gets cut-off 180 whatever its SpotCutOff holds.
  TKRTLightRecord omni;
  omni.LightStyle = TLightStyle::lsOmni;
  omni.SpotCutOff = 45;
  // The w of 7 must not reach GL: a positional light is sent with w = 1.
  omni.Position = {1, 2, 3, 7};
  SetupGLLight(GL_LIGHT1, omni);
  glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, v);
  EXPECT_EQ(v[0], 180);
  glGetLightfv(GL_LIGHT1, GL_POSITION, v);
  EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[2], v[3]}), (std::array<float, 4>{1, 2, 3, 1}));
  // A parallel light shines along its spot direction (w = 0).
  TKRTLightRecord parallel;
  parallel.LightStyle = TLightStyle::lsParallel;
  // Here too the record's own w, 5, is dropped, and 0 makes the light directional.
  parallel.SpotDirection = {0, -1, 0, 5};
  SetupGLLight(GL_LIGHT2, parallel);
  glGetLightfv(GL_LIGHT2, GL_POSITION, v);
  EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[2], v[3]}), (std::array<float, 4>{0, -1, 0, 0}));
  // A spot light with a cut-off sets direction, exponent and cut-off.
  TKRTLightRecord spot;
  // The style stays at the record's default, under which the cut-off is passed on rather than
  // replaced by 180 as for the omni light.
  spot.SpotCutOff = 30;
  spot.SpotExponent = 4;
  spot.SpotDirection = {1, 0, 0, 0};
  spot.LinearAttenuation = 0.5f;
  SetupGLLight(GL_LIGHT3, spot);
  glGetLightfv(GL_LIGHT3, GL_SPOT_CUTOFF, v);
  EXPECT_EQ(v[0], 30);
  glGetLightfv(GL_LIGHT3, GL_SPOT_EXPONENT, v);
  EXPECT_EQ(v[0], 4);
  glGetLightfv(GL_LIGHT3, GL_SPOT_DIRECTION, v);
  EXPECT_EQ(v[0], 1);
  glGetLightfv(GL_LIGHT3, GL_LINEAR_ATTENUATION, v);
  EXPECT_EQ(v[0], 0.5f);
}

TEST_F(SceneGL, FogParameters) {
  TKRTContext* context = MakeContext();
  TKRTFogEnvironment fog(nullptr);
  float v[4];
  // Without a context nothing is applied.
  fog.SetFogEnd(77);
  fog.ApplyFog(true);
  glGetFloatv(GL_FOG_END, v);
  EXPECT_NE(v[0], 77);
  fog.RenderingContext = [&] { return context; };
  TKRTColor colour(nullptr, {0.1f, 0.2f, 0.3f, 0.02f});
  fog.SetFogColor(&colour);
  // A null colour is ignored: the blue of 0.3 read back below is still the one set before.
  fog.SetFogColor(nullptr);
  fog.SetFogMode(TFogMode::fmExp);
  fog.ApplyFog(true);
  glGetFloatv(GL_FOG_DENSITY, v);
  // The density is taken from the fog colour's alpha.
  EXPECT_FLOAT_EQ(v[0], 0.02f);
  glGetFloatv(GL_FOG_END, v);
  // The end set before there was a context was kept, and is sent now.
  EXPECT_EQ(v[0], 77);
  glGetFloatv(GL_FOG_COLOR, v);
  EXPECT_FLOAT_EQ(v[2], 0.3f);
  GLint mode;
  glGetIntegerv(GL_FOG_MODE, &mode);
  EXPECT_EQ(mode, GL_EXP);
  // Setters do not notify; Assign does.
  struct TOwner : TKRTUpdateAbleObject {
    int notified = 0;
    TOwner() : TKRTUpdateAbleObject(nullptr) {}
    void NotifyChange(TObject*) override { ++notified; }
  } owner;
  int& notified = owner.notified;
  TKRTFogEnvironment other(&owner);
  other.SetFogStart(3);
  EXPECT_EQ(notified, 0);
  // Copies end, mode and colour, yet tells the owner just once.
  other.Assign(&fog);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(other.FogEnd(), 77);
  EXPECT_EQ(other.FogMode(), TFogMode::fmExp);
  EXPECT_EQ(other.FogColor().Blue(), 0.3f);
  EXPECT_EQ(other.FogColor().Alpha(), 0.02f);
}

// A lit red quad at the origin seen from (0, 0, 5) with one omni light at
// the eye: the centre pixel is the lit colour; with linear fog ending just
// behind the quad it turns almost to the fog colour.
TEST_F(SceneGL, LitQuadAndFogPixels) {
  TKRTContext* context = MakeContext(64, 64);
  // Sets up all the state it relies on at each call and turns fog and lighting off at the end, so
  // the two draws differ only in the fog.
  auto draw = [&](bool fogOn) {
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TKRTCameraLens lens;
    // At distance 5 the view reaches 0.5 * 5 / 2.36, about 1.06, to each side, so the quad nearly
    // fills the target and the centre pixel is well inside it.
    lens.FocalLength = 20;  // near plane about 2.4 on a 64-pixel target
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    ApplyCameraProjection(lens.CameraStyle, ComputeCameraProjection(lens, {0, 0, 64, 64}, 64, 64, 96, 100), 64, 64);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    const float noAmbient[4] = {0, 0, 0, 1};
    // GL's default scene ambient is not black; clearing it leaves the light's own contribution to
    // be measured.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
    TKRTLightRecord light;
    light.LightStyle = TLightStyle::lsOmni;
    light.Position = {0, 0, 5, 1};
    // Must follow gluLookAt: the modelview matrix then carries the world position (0, 0, 5) to the
    // eye.
    SetupGLLight(GL_LIGHT0, light);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    const float red[4] = {1, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, noAmbient);
    TKRTFogEnvironment fog(nullptr);
    fog.RenderingContext = [&] { return context; };
    TKRTColor blue(nullptr, {0, 0, 1, 1});
    fog.SetFogColor(&blue);
    fog.SetFogStart(0);
    // At the quad's centre, 5 from the eye, linear fog leaves (5.2 - 5) / 5.2, about 4%, of the
    // lit colour: red near 9 and blue near 245.
    fog.SetFogEnd(5.2f);
    if (fogOn) {
      glEnable(GL_FOG);
      fog.ApplyFog(true);
    } else {
      glDisable(GL_FOG);
    }
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    glFinish();
    uint8_t px[4];
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    return std::array<int, 3>{px[0], px[1], px[2]};
  };
  auto lit = draw(false);
  // All four corners get the same 5 / sqrt(27) = 0.962, so interpolation gives about 245 at the
  // centre too, not 255.
  EXPECT_GE(lit[0], 235);  // lit per vertex: N.L = 0.96 at the corners
  EXPECT_LE(lit[2], 5);
  auto fogged = draw(true);
  EXPECT_LE(fogged[0], 30);
  EXPECT_GE(fogged[2], 220);
  GLCheckError();
}

}  // namespace
}  // namespace engine
