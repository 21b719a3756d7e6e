// The sphere: its geometry counted in GL feedback mode on a real offscreen
// context (triangles, where they lie and the colour lighting gives their
// normals), its setters, ray hits and outline.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/shapes/sphere.h"
#include "mesh/silhouette.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// One triangle of the feedback buffer: window x, y, z and the lit colour's
// red of each corner.
struct TFedTriangle {
  float x[3], y[3], z[3], red[3];
};

class SphereFeedbackTest : public test::GLTest {
 protected:
  void SetUp() override {
    MakeContext(64, 64);
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    ctx.StateCache = &cache;
  }

  // Lighting that shows a normal as the vertex's red: full red where the
  // normal points along toLight, none where it is at right angles or away.
  static void LightFrom(float x, float y, float z) {
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, direction[4] = {x, y, z, 0};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  }

  // The triangles the sphere's geometry sends through GL.
  std::vector<TFedTriangle> Feed(TKRTSphere& sphere) {
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    sphere.DrawGeometry(ctx);
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflow";
    std::vector<TFedTriangle> triangles;
    for (GLint i = 0; i < used;) {
      const auto token = GLint(buffer[size_t(i++)]);
      if (token == GL_POLYGON_TOKEN) {
        const auto count = GLint(buffer[size_t(i++)]);
        EXPECT_EQ(count, 3);
        TFedTriangle t{};
        for (GLint v = 0; v < count; ++v, i += 7) {
          if (v >= 3) continue;
          t.x[v] = buffer[size_t(i)];
          t.y[v] = buffer[size_t(i + 1)];
          t.z[v] = buffer[size_t(i + 2)];
          t.red[v] = buffer[size_t(i + 3)];
        }
        triangles.push_back(t);
      } else if (token == GL_PASS_THROUGH_TOKEN) {
        ++i;
      } else {
        ADD_FAILURE() << "unexpected feedback token " << token;
        break;
      }
    }
    return triangles;
  }

  // Triangles lying flat at window height y.
  static std::vector<TFedTriangle> FlatAt(const std::vector<TFedTriangle>& all, float y) {
    std::vector<TFedTriangle> flat;
    for (const TFedTriangle& t : all)
      if (std::fabs(t.y[0] - y) < 1e-3f && std::fabs(t.y[1] - y) < 1e-3f && std::fabs(t.y[2] - y) < 1e-3f)
        flat.push_back(t);
    return flat;
  }

  TKRTStateCache cache;
  TRenderContextInfo ctx;
};

// 16 strips of 34 vertices are 16 x 32 triangles; a cap adds one fan of
// Slices triangles.
TEST_F(SphereFeedbackTest, BandsAndCapsAsTriangles) {
  struct Case {
    const char* what;
    int top, bottom;
    TCapType topCap, bottomCap;
    size_t triangles;
  } cases[] = {
      {"the default sphere: strips only", 90, -90, TCapType::ctNone, TCapType::ctNone, 16 * 32},
      {"Top 90 draws no top cap", 90, -90, TCapType::ctCenter, TCapType::ctNone, 16 * 32},
      {"Bottom -90 draws no bottom cap", 90, -90, TCapType::ctNone, TCapType::ctFlat, 16 * 32},
      {"a cut top closed by a cone", 60, -90, TCapType::ctCenter, TCapType::ctNone, 16 * 32 + 16},
      {"both ends cut and closed", 45, -45, TCapType::ctFlat, TCapType::ctCenter, 16 * 32 + 2 * 16},
      {"a cut end left open", 45, -45, TCapType::ctNone, TCapType::ctNone, 16 * 32},
  };
  for (const Case& c : cases) {
    TKRTSphere sphere;
    sphere.SetTop(c.top);
    sphere.SetBottom(c.bottom);
    sphere.SetTopCap(c.topCap);
    sphere.SetBottomCap(c.bottomCap);
    EXPECT_EQ(Feed(sphere).size(), c.triangles) << c.what;
  }
}

TEST_F(SphereFeedbackTest, FlatBottomCapOfAHemisphere) {
  TKRTSphere sphere;
  sphere.SetRadius(1);
  sphere.SetBottom(0);
  sphere.SetBottomCap(TCapType::ctFlat);
  // Seen from the side, the disc at height 0 lies on the middle row.
  const float middle = 32;

  // Outward: the disc's normals all point down (lit from below), and
  // nothing else faces straight down.
  LightFrom(0, -1, 0);
  std::vector<TFedTriangle> all = Feed(sphere);
  std::vector<TFedTriangle> disc = FlatAt(all, middle);
  ASSERT_EQ(disc.size(), 16u);
  int fullyLit = 0;
  for (const TFedTriangle& t : all)
    for (float red : t.red) fullyLit += red > 0.99f;
  EXPECT_EQ(fullyLit, 16 * 3);
  for (const TFedTriangle& t : disc)
    for (float red : t.red) EXPECT_GT(red, 0.99f);

  // Inside: the disc's normals point up, and the front faces are inverted
  // while the sphere draws and put back after.
  sphere.SetNormalDirection(TNormalDirection::ndInside);
  LightFrom(0, 1, 0);
  glFrontFace(GL_CCW);
  all = Feed(sphere);
  disc = FlatAt(all, middle);
  ASSERT_EQ(disc.size(), 16u);
  for (const TFedTriangle& t : disc)
    for (float red : t.red) EXPECT_GT(red, 0.99f);
  GLint front = 0;
  glGetIntegerv(GL_FRONT_FACE, &front);
  EXPECT_EQ(front, GL_CCW);
  EXPECT_TRUE(cache.FrontFaceCCW);
  glDisable(GL_LIGHTING);
}

TEST_F(SphereFeedbackTest, InsideFacesAreTheFarOnesUnderCulling) {
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  auto meanDepth = [&](TKRTSphere& sphere) {
    double sum = 0;
    size_t n = 0;
    for (const TFedTriangle& t : Feed(sphere))
      for (float z : t.z) sum += z, ++n;
    return n ? sum / double(n) : 0.0;
  };
  TKRTSphere sphere;
  sphere.SetRadius(1);
  const double outside = meanDepth(sphere);
  sphere.SetNormalDirection(TNormalDirection::ndInside);
  const double inside = meanDepth(sphere);
  // The eye looks down -z: the near half is kept outward, the far half
  // inward.
  EXPECT_LT(outside, 0.5);
  EXPECT_GT(inside, 0.5);
  glDisable(GL_CULL_FACE);
}

TEST_F(SphereFeedbackTest, HalfALongitudeRangeAndSlicesAtLeastOne) {
  TKRTSphere sphere;
  sphere.SetRadius(1);
  sphere.SetStart(0);
  sphere.SetStop(180);
  const std::vector<TFedTriangle> half = Feed(sphere);
  EXPECT_EQ(half.size(), 16u * 32u);
  // Longitudes 0 .. 180 have x = cos v sin a >= 0: the right half.
  for (const TFedTriangle& t : half)
    for (float x : t.x) EXPECT_GE(x, 32 - 1e-3f);

  sphere.SetSlices(0);
  EXPECT_EQ(sphere.Slices(), 1);
  sphere.SetStacks(-4);
  EXPECT_EQ(sphere.Stacks(), 1);
}

TEST(SphereQueries, RayHitAndOutline) {
  TKRTSphere sphere;
  sphere.SetRadius(1);
  TVector4f point{}, normal{};
  ASSERT_TRUE(sphere.IntersectRay({0, 0, -5, 1}, {0, 0, 1, 0}, &point, &normal));
  EXPECT_NEAR(point.x, 0, 1e-5);
  EXPECT_NEAR(point.y, 0, 1e-5);
  EXPECT_NEAR(point.z, -1, 1e-5);
  EXPECT_NEAR(normal.z, 1, 1e-5);
  EXPECT_FALSE(sphere.IntersectRay({0, 3, -5, 1}, {0, 0, 1, 0}, nullptr, nullptr));
  // Moved and scaled, the hit follows the object.
  sphere.SetPosition({2, 0, 0, 1});
  sphere.SetScale({2, 2, 2, 0});
  ASSERT_TRUE(sphere.IntersectRay({2, 0, -5, 1}, {0, 0, 1, 0}, &point, nullptr));
  EXPECT_NEAR(point.z, -2, 1e-4);

  struct Case {
    bool capping;
    int vertices, edges, caps;
  } cases[] = {{false, 24, 24, 0}, {true, 25, 24, 24}};
  for (const Case& c : cases) {
    TKRTSphere outlined;
    outlined.SetSlices(16);
    outlined.SetStacks(24);
    TKRTSilhouetteParameters params;
    params.SeenFrom = {1, 0, 0};  // along the fallback axis
    params.CappingRequired = c.capping;
    const std::unique_ptr<TKRTSilhouette> s = outlined.BuildSilhouette(params);
    EXPECT_EQ(s->Vertices.Count(), c.vertices);
    EXPECT_EQ(s->Indices.Count(), 2 * c.edges);
    EXPECT_EQ(s->CapIndices.Count(), 3 * c.caps);
    // The outline lies on the circle of the radius, across the view.
    const TVector4f& first = s->Vertices[0];
    EXPECT_NEAR(std::hypot(first.y, first.z), 0.5, 1e-5);
    EXPECT_NEAR(first.x, 0, 1e-5);
  }
}

TEST(SphereSettings, SettersMarkChangesAndAssignCopiesTheShape) {
  TKRTSphere a;
  EXPECT_EQ(a.Radius(), 0.5f);
  EXPECT_EQ(a.Slices(), 16);
  EXPECT_EQ(a.Stacks(), 16);
  EXPECT_EQ(a.Top(), 90);
  EXPECT_EQ(a.Bottom(), -90);
  EXPECT_EQ(a.Start(), 0);
  EXPECT_EQ(a.Stop(), 360);
  EXPECT_EQ(a.Normals(), TNormalSmoothing::nsSmooth);
  EXPECT_EQ(a.NormalDirection(), TNormalDirection::ndOutside);
  a.ClearStructureChanged();
  a.SetRadius(0.5f);
  EXPECT_FALSE(a.HasChange(TKRTObjectChange::ocStructure));
  a.SetRadius(2);
  EXPECT_TRUE(a.HasChange(TKRTObjectChange::ocStructure));
  a.SetTop(120);
  EXPECT_EQ(a.Top(), 90);
  a.SetStop(400);
  EXPECT_EQ(a.Stop(), 360);

  a.SetSlices(7);
  a.SetBottom(-30);
  a.SetTopCap(TCapType::ctFlat);
  a.SetNormalDirection(TNormalDirection::ndInside);
  TKRTSphere b;
  b.Assign(&a);
  EXPECT_EQ(b.Radius(), 2);
  EXPECT_EQ(b.Slices(), 7);
  EXPECT_EQ(b.Bottom(), -30);
  EXPECT_EQ(b.TopCap(), TCapType::ctNone);  // caps are not copied
  EXPECT_EQ(b.NormalDirection(), TNormalDirection::ndInside);
  TVector4f extents;
  b.GetHalfExtentsUnscaled(extents);
  EXPECT_EQ(test::V4(extents), (std::array<float, 4>{2, 2, 2, 0}));
}

}  // namespace
