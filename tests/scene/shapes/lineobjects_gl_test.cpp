// The grouping node and the line objects on a real offscreen context: the
// wire cube's twelve edges in pixels, the veto and the compiled subtree of
// a dummy cube, the points and colours every line mode sends to GL (caught
// in feedback mode) and the GL state a line leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../support/ortho_fixture.h"
#include "../feedback.h"
#include "base/files/typedlists.h"
#include "scene/shapes/lines.h"
#include "scene/tree/dummycube.h"

namespace engine::test {
namespace {

// Shared fixture of these tests, which check in two ways. Scene tests hang objects under
// scene.ObjectRoot() and look at the pixels of a whole Frame(). Line tests call DrawGeometry(ctx)
// on a single object inside Feed and compare the window coordinates and colours that GL hands
// back.
class LineObjectsGL : public OrthoGLTest {
 protected:
  void SetUp() override {
    OrthoGLTest::SetUp();
    // With lighting on, GL would compute vertex colours from material and normals instead of
    // taking glColor, and the colour checks below would fail. The switch goes through the state
    // cache so that its record agrees with GL.
    buffer.StateCache.DisableState(TKRTGLState::Lighting);
  }
};

// ---------------------------------------------------------------------------
// Dummy cube

TEST_F(LineObjectsGL, WireCubeDrawsAllTwelveEdges) {
  glLoadIdentity();
  // The translation comes before the rotations, so the cube turns about its own centre, which
  // lands on pixel (16, 16). Turning about two axes keeps each edge direction away from the line
  // of sight, so no edge shrinks to a point.
  glTranslatef(8, 8, 0);
  glRotatef(23, 1, 0, 0);
  glRotatef(37, 0, 1, 0);
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  DrawWireCube(ctx, true, {1, 1, 1, 1}, 9);
  glFinish();
  std::vector<uint8_t> px(kSize * kSize * 4);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());

  // Window pixel of a cube point: the model-view above, two pixels a unit.
  auto pixelOf = [&](float x, float y, float z) {
    // GL stores matrices by column, so m[0], m[4], m[8] and m[12] form the x row. Depth can be
    // left out because the projection is orthographic. The cube's centre gives 2 * 8 = 16.
    return std::pair<float, float>{2 * (m[0] * x + m[4] * y + m[8] * z + m[12]),
                                   2 * (m[1] * x + m[5] * y + m[9] * z + m[13])};
  };
  // Searches a 3 x 3 block, since rasterisation may place a thin line one pixel away from the
  // computed point. Pixels outside the view are skipped, which keeps the read inside the buffer.
  auto litNear = [&](float wx, float wy) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = int(wx) + dx, y = int(wy) + dy;
        if (x < 0 || y < 0 || x >= kSize || y >= kSize) continue;
        if (Pixel(px, x, y)[0] > 60) return true;
      }
    return false;
  };
  const float h = 4.5f;
  int edges = 0;
  // An edge is named by the axis it runs along and the signs of the other two coordinates: 3 * 2 *
  // 2 = 12 edges.
  for (int axis = 0; axis < 3; ++axis)
    for (float u : {-h, h})
      for (float v : {-h, h}) {
        bool lit = true;
        // The samples at -2.25, 0 and 2.25 stay clear of the corners, where neighbouring edges
        // meet and could light the pixel of a missing edge.
        for (float along : {-h / 2, 0.0f, h / 2}) {
          float p[3];
          // The remainder walks the axes in a circle: for axis 1, p[1] runs along the edge, p[2]
          // is u and p[0] is v.
          p[axis] = along, p[(axis + 1) % 3] = u, p[(axis + 2) % 3] = v;
          const auto [wx, wy] = pixelOf(p[0], p[1], p[2]);
          lit = lit && litNear(wx, wy);
        }
        EXPECT_TRUE(lit) << "edge along axis " << axis << " at " << u << ", " << v;
        edges += lit;
      }
  EXPECT_EQ(edges, 12);
  EXPECT_FALSE(litNear(1, 1)) << "nothing outside the cube";
}

// A child that counts its draws and fills a 2 x 2 square at (x, y).
TKRTDirectOpenGL* Square(TKRTBaseSceneObject& parent, float x, float y, int& draws) {
  auto* child = parent.CreateChild<TKRTDirectOpenGL>();
  // At two pixels a unit a square at (2, 2) covers pixels 4 to 7 and one at (10, 10) covers 20 to
  // 23, hence the probes at 6 and 22 in the tests.
  child->SetPosition({x, y, 0, 1});
  // The counter is captured by reference, so the caller's variable must outlive the last frame
  // drawn with this child.
  child->OnRender = [&draws](TObject*, TRenderContextInfo&) {
    ++draws;
    glColor4f(0, 1, 0, 1);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(2, 0);
    glVertex2f(2, 2);
    glVertex2f(0, 2);
    glEnd();
  };
  return child;
}

// Replaying a display list lights the pixels without running OnRender, so the counters tell a
// replay from a real draw.
TEST_F(LineObjectsGL, AmalgamatedChildrenCompileOnceAStructure) {
  auto* group = scene.ObjectRoot().CreateChild<TKRTDummyCube>();
  int first = 0, second = 0;
  Square(*group, 2, 2, first);
  // Each call renders a whole frame, so the number of calls is part of the counts expected below.
  auto lit = [&](int x, int y) { return Pixel(Frame(), x, y)[1] > 128; };

  // Without amalgamation the children draw every frame.
  EXPECT_TRUE(lit(6, 6));
  EXPECT_TRUE(lit(6, 6));
  EXPECT_EQ(first, 2);

  group->SetAmalgamate(true);
  EXPECT_TRUE(lit(6, 6));
  EXPECT_TRUE(lit(6, 6)) << "the compiled list is replayed";
  // Two direct draws plus one while compiling; the second amalgamated frame adds nothing.
  EXPECT_EQ(first, 3);
  EXPECT_TRUE(group->HasAmalgamatedList());

  Square(*group, 10, 10, second);
  EXPECT_FALSE(group->HasAmalgamatedList()) << "a new child releases the list";
  const std::vector<uint8_t> px = Frame();
  EXPECT_GT(Pixel(px, 6, 6)[1], 128);
  EXPECT_GT(Pixel(px, 22, 22)[1], 128);
  // The rebuilt list runs both children once: the first goes from 3 to 4, the new one from 0 to 1.
  EXPECT_EQ(first, 4);
  EXPECT_EQ(second, 1);

  group->SetAmalgamate(false);
  EXPECT_FALSE(group->HasAmalgamatedList());
  Frame();
  EXPECT_EQ(first, 5);
}

TEST_F(LineObjectsGL, VisibilityVetoHidesTheSubtree) {
  auto* group = scene.ObjectRoot().CreateChild<TKRTDummyCube>();
  int draws = 0;
  Square(*group, 2, 2, draws);
  // The handler reads this variable by reference, so one handler can refuse a frame and then allow
  // the next.
  bool show = false;
  int asked = 0;
  group->OnVisibilityDetermination = [&](TObject* sender, TRenderContextInfo&) {
    EXPECT_EQ(sender, group);
    ++asked;
    return show;
  };
  // The amalgamated round starts with a vetoed frame, so a subtree hidden at first must still
  // appear once it is allowed.
  for (bool amalgamate : {false, true}) {
    group->SetAmalgamate(amalgamate);
    show = false;
    EXPECT_EQ(Lit(Frame(), [](const uint8_t*) {}).count, 0) << amalgamate;
    show = true;
    EXPECT_GT(Lit(Frame(), [](const uint8_t*) {}).count, 0) << amalgamate;
  }
  // One question for each of the four frames, and one child draw for each of the two frames shown.
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(draws, 2);
}

TEST_F(LineObjectsGL, WireCubeOnlyWhenVisibleAtRunTime) {
  auto* cube = scene.ObjectRoot().CreateChild<TKRTDummyCube>();
  cube->SetPosition({8, 8, 0, 1});
  // Three units either side of 8 is 5 to 11 units, or pixel columns 10 to 22.
  cube->SetCubeSize(-6);
  EXPECT_EQ(Lit(Frame(), [](const uint8_t*) {}).count, 0);
  cube->SetVisibleAtRunTime(true);
  cube->EdgeColor().SetColor({1, 0, 0, 1});
  const auto area = Lit(Frame(), [](const uint8_t* p) { EXPECT_LT(p[1], 128); });
  EXPECT_GT(area.count, 0);
  EXPECT_NEAR(area.x0, 10, 1);  // the signed size draws the same cube
  EXPECT_NEAR(area.x1, 22, 1);
}

// ---------------------------------------------------------------------------
// Lines

struct TLineCase {
  const char* name;
  TLineSplineMode mode;
  int32_t division;
  TLineNodesAspect aspect;
  std::vector<TVec3f> nodes;
  // Includes the pieces of the node markers, not just those of the curve.
  int lines;                   // line pieces sent to GL
  std::vector<TVec3f> points;  // the strip's points, when given
};

TEST_F(LineObjectsGL, PointsOfEveryMode) {
  const std::vector<TVec3f> three = {{1, 1, 0}, {4, 6, 0}, {7, 2, 0}};
  // A loop adds a closing piece, and segments pair the nodes, 4 / 2 = 2. The cubic divides each
  // span, 2 * 10 = 20, while the Bezier divides the whole curve, giving 4. The NURBS curve without
  // knots leaves only its axes, six pieces at each of three nodes. A single node sends nothing,
  // even with axes on.
  const TLineCase cases[] = {
      {"one node", lsmLines, 10, lnaAxes, {{3, 3, 0}}, 0, {}},
      {"straight", lsmLines, 10, lnaInvisible, three, 2, three},
      {"loop", lsmLoop, 10, lnaInvisible, three, 3, {}},
      {"segments", lsmSegments, 10, lnaInvisible, {{1, 1, 0}, {2, 1, 0}, {5, 5, 0}, {6, 5, 0}}, 2, {}},
      {"cubic, division 1", lsmCubicSpline, 1, lnaInvisible, three, 2, three},
      {"NURBS, division 1", lsmNURBSCurve, 1, lnaInvisible, three, 2, three},
      {"NURBS, division 10, no knots", lsmNURBSCurve, 10, lnaAxes, three, 3 * 6, {}},
      {"cubic, division 10", lsmCubicSpline, 10, lnaInvisible, three, 20, {}},
      {"Bezier, division 4", lsmBezierSpline, 4, lnaInvisible, three, 4, {}},
  };
  for (const TLineCase& c : cases) {
    TKRTLines lines;
    lines.SetSplineMode(c.mode);
    lines.SetDivision(c.division);
    lines.SetNodesAspect(c.aspect);
    for (const TVec3f& p : c.nodes) lines.AddNode({p.x, p.y, p.z, 0});
    const TFed fed = Feed([&] { lines.DrawGeometry(ctx); });
    EXPECT_EQ(int(fed.lines.size()), c.lines) << c.name;
    const std::vector<TFedVertex> strip = fed.StripPoints();
    if (!c.points.empty() && strip.size() == c.points.size())
      for (size_t i = 0; i < strip.size(); ++i) {
        // Feedback reports window pixels, so node (4, 6) is expected at (8, 12).
        EXPECT_NEAR(strip[i].x, 2 * c.points[i].x, 1e-3) << c.name << " point " << i;
        EXPECT_NEAR(strip[i].y, 2 * c.points[i].y, 1e-3) << c.name << " point " << i;
      }
    if (c.mode == lsmNURBSCurve && c.aspect == lnaAxes) {
      for (const auto& l : fed.lines) {  // only the half-unit axes, no piece from node to node
        // Half a unit is one pixel, whereas a piece from the first node to the second would be
        // nearly 12 pixels long.
        EXPECT_LE(std::hypot(l[1].x - l[0].x, l[1].y - l[0].y), 1.01f) << c.name;
      }
    }
    if (c.mode == lsmCubicSpline && c.division == 10 && strip.size() == 21)
      for (int k = 0; k < 3; ++k) {  // the curve passes through the nodes
        // With ten pieces a span, the nodes sit at strip indices 0, 10 and 20.
        EXPECT_NEAR(strip[size_t(k * 10)].x, 2 * three[size_t(k)].x, 1e-3) << k;
        EXPECT_NEAR(strip[size_t(k * 10)].y, 2 * three[size_t(k)].y, 1e-3) << k;
      }
    if (c.mode == lsmBezierSpline && strip.size() == 5) {  // from the first node to the last
      EXPECT_NEAR(strip.front().x, 2, 1e-3);
      EXPECT_NEAR(strip.back().x, 14, 1e-3);
    }
  }
}

TEST_F(LineObjectsGL, NodeColoursAlongACubicSpline) {
  TKRTLines lines;
  lines.SetSplineMode(lsmCubicSpline);
  // Four pieces give five points, so red falls and blue rises by a quarter at each, while x goes
  // from 4 to 20 pixels in steps of 4.
  lines.SetDivision(4);
  lines.SetNodesAspect(lnaInvisible);
  lines.SetOptions(LinesOptionBit(loUseNodeColorForLines));
  lines.AddNode({2, 2, 0, 0});
  lines.AddNode({10, 2, 0, 0});
  lines.Nodes().Items(0)->SetColor({1, 0, 0, 1});
  lines.Nodes().Items(1)->SetColor({0, 0, 1, 1});
  const std::vector<TFedVertex> strip = Feed([&] { lines.DrawGeometry(ctx); }).StripPoints();
  ASSERT_EQ(strip.size(), 5u);
  const float reds[] = {1, 0.75f, 0.5f, 0.25f, 0};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(strip[i].r, reds[i], 1e-3) << i;
    EXPECT_NEAR(strip[i].b, 1 - reds[i], 1e-3) << i;
    EXPECT_NEAR(strip[i].x, 4 + 4 * float(i), 1e-3) << i;
  }
  // Without the option every point has the line colour.
  lines.SetOptions(0);
  // The nodes keep their red and blue, so full green can only come from the line colour.
  lines.LineColor().SetColor({0, 1, 0, 1});
  for (const TFedVertex& v : Feed([&] { lines.DrawGeometry(ctx); }).StripPoints()) EXPECT_EQ(v.g, 1);
}

TEST_F(LineObjectsGL, NurbsCurveWithKnots) {
  TKRTLines lines;
  lines.SetSplineMode(lsmNURBSCurve);
  lines.SetNodesAspect(lnaInvisible);
  lines.AddNode({1, 1, 0, 0});
  lines.AddNode({4, 6, 0, 0});
  lines.AddNode({7, 2, 0, 0});
  lines.CurveOrder = 2;
  // The knot count is nodes plus order, 3 + 2 = 5. Repeating the end knots as often as the order
  // pins the curve to the first and last node, x = 2 and 14 in pixels.
  const float knots[] = {0, 0, 1, 2, 2};
  lines.CurveKnots().SetCount(5);
  for (int i = 0; i < 5; ++i) lines.CurveKnots()[i] = knots[i];
  const std::vector<TFedVertex> strip = Feed([&] { lines.DrawGeometry(ctx); }).StripPoints();
  // The tessellator chooses how many points it sends, so only a lower bound and the two ends are
  // checked.
  ASSERT_GE(strip.size(), 3u);
  EXPECT_NEAR(strip.front().x, 2, 0.05);
  EXPECT_NEAR(strip.back().x, 14, 0.05);
  // A knot vector that would read past the nodes draws nothing.
  lines.CurveKnots().SetCount(12);
  EXPECT_TRUE(Feed([&] { lines.DrawGeometry(ctx); }).lines.empty());
}

// The line state a drawing may touch, read back from GL.
struct TLineGLState {
  bool stipple, smooth, blend, logicOp;
  GLint logicMode, stipplePattern;
  float width;
  float color[4];
  static TLineGLState Read() {
    TLineGLState s{};
    s.stipple = glIsEnabled(GL_LINE_STIPPLE), s.smooth = glIsEnabled(GL_LINE_SMOOTH);
    s.blend = glIsEnabled(GL_BLEND), s.logicOp = glIsEnabled(GL_COLOR_LOGIC_OP);
    glGetIntegerv(GL_LOGIC_OP_MODE, &s.logicMode);
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &s.stipplePattern);
    glGetFloatv(GL_LINE_WIDTH, &s.width);
    glGetFloatv(GL_CURRENT_COLOR, s.color);
    return s;
  }
  // Exact comparison suits the floats too, because both sides are values read back from GL.
  void ExpectEqual(const TLineGLState& o, const std::string& what) const {
    EXPECT_EQ(stipple, o.stipple) << what;
    EXPECT_EQ(smooth, o.smooth) << what;
    EXPECT_EQ(blend, o.blend) << what;
    EXPECT_EQ(logicOp, o.logicOp) << what;
    EXPECT_EQ(logicMode, o.logicMode) << what;
    EXPECT_EQ(stipplePattern, o.stipplePattern) << what;
    EXPECT_EQ(width, o.width) << what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(color[i], o.color[i]) << what << " colour " << i;
  }
};

TEST_F(LineObjectsGL, LineStateIsRestored) {
  // 0xFFFF is a solid line and must leave stippling off; the other patterns must turn it on.
  struct TStyle {
    uint16_t pattern;
    bool antiAliased, xorOp;
    float alpha;
  } styles[] = {{0xF0F0, false, false, 1}, {0xFFFF, true, true, 0.5f}, {0x00FF, true, true, 1}};
  // A restore that merely switched everything off would pass over a clear state, so the same
  // styles also run over a set one, whose width, pattern and logic operation differ from the
  // defaults.
  for (bool before : {false, true}) {
    for (GLenum cap : {GL_LINE_STIPPLE, GL_LINE_SMOOTH, GL_BLEND, GL_COLOR_LOGIC_OP})
      before ? glEnable(cap) : glDisable(cap);
    glLogicOp(before ? GL_AND : GL_COPY);
    glLineStipple(1, before ? 0x1234 : 0xFFFF);
    glLineWidth(before ? 2 : 1);
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    // Read once for all the styles, so anything one style leaves behind also shows up in those
    // after it.
    const TLineGLState saved = TLineGLState::Read();
    for (const TStyle& s : styles) {
      const std::string what = std::to_string(s.pattern) + (before ? " over a set state" : " over a clear state");
      TKRTLines lines;
      lines.SetLinePattern(s.pattern);
      lines.SetAntiAliased(s.antiAliased);
      lines.SetLineWidth(3);
      lines.LineColor().SetColor({1, 1, 0, s.alpha});
      lines.SetOptions(s.xorOp ? LinesOptionBit(loColorLogicXor) : 0);
      lines.AddNode({1, 1, 0, 0});
      lines.AddNode({9, 9, 0, 0});
      // Setup and restore are first called by hand so the state between them can be read;
      // DrawGeometry then has to leave the same saved state.
      lines.SetupLineState(ctx);
      const TLineGLState inside = TLineGLState::Read();
      EXPECT_EQ(inside.stipple, s.pattern != 0xFFFF) << what;
      EXPECT_EQ(inside.smooth, s.antiAliased) << what;
      EXPECT_EQ(inside.width, 3) << what;
      EXPECT_EQ(inside.color[3], s.alpha) << what;
      if (s.pattern != 0xFFFF || s.antiAliased || s.alpha != 1) {
        EXPECT_TRUE(inside.blend) << what;
      }
      lines.RestoreLineState();
      saved.ExpectEqual(TLineGLState::Read(), what + ", set up and restored");
      lines.DrawGeometry(ctx);
      saved.ExpectEqual(TLineGLState::Read(), what + ", drawn");
    }
  }
  // GL keeps an error flag until it is read, so one check at the end covers the calls made in both
  // rounds.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace engine::test
