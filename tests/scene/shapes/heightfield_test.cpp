// The sampled height field: its sampling scales, the grid it samples, its
// triangle count, and its pixels in a real OpenGL frame (Mesa, offscreen).
#include "scene/shapes/heightfield.h"

#include <gtest/gtest.h>

#include <vector>

#include "../../support/ortho_fixture.h"
#include "scene/tree/scene.h"

namespace engine {
namespace {

TEST(SamplingScale, SettersAndGrid) {
  TKRTSamplingScale s(nullptr);
  s.SetStep(0);
  EXPECT_EQ(s.Step(), 1.0f);
  s.SetMax(2);
  s.SetMin(3);  // raises Max
  EXPECT_EQ(s.Max(), 3.0f);
  s.SetMax(-1);  // lowers Min
  EXPECT_EQ(s.Min(), -1.0f);
  EXPECT_FALSE(s.IsValid());
  struct Case {
    float min, max, origin, step, base;
    int32_t steps;
  } cases[] = {
      {0.25f, 1, 0, 0.1f, 0.3f, 8},  // origin below min
      {0.25f, 1, 1, 0.1f, 0.3f, 8},  // origin above min
      {0, 1, 0, 0.5f, 0, 2},         // origin on min
      {2, 10, 0, 1, 2, 8},           // min on the grid above the origin
  };
  for (const Case& c : cases) {
    s.SetMin(c.min), s.SetMax(c.max), s.SetOrigin(c.origin), s.SetStep(c.step);
    EXPECT_NEAR(s.StepBase(), c.base, 1e-6);
    EXPECT_EQ(s.MaxStepCount(), c.steps);
  }
}

constexpr int kSize = test::OrthoGLTest::kSize;

class HeightFieldRender : public test::OrthoGLTest {
 protected:
  void SetUp() override {
    OrthoGLTest::SetUp();
    field = scene.ObjectRoot().CreateChild<TKRTHeightField>();
    field->IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  }
  void Range(TKRTSamplingScale& s, float min, float max, float step) { s.SetMax(max), s.SetMin(min), s.SetStep(step); }

  TKRTHeightField* field = nullptr;
};

TEST_F(HeightFieldRender, SamplesItsGridAndCountsTriangles) {
  std::vector<std::pair<float, float>> samples;
  field->SetOnGetHeight([&](float x, float y, float& z, TVector4f&, TTexPoint& t) {
    EXPECT_EQ(t.x, x);  // handed the grid point first
    samples.push_back({x, y});
    z = 0;
  });
  Range(field->XSamplingScale(), 0, 1, 0.5f);
  Range(field->YSamplingScale(), 0, 1, 0.5f);
  Frame();
  // x below Max only, y up to Max.
  const std::vector<std::pair<float, float>> grid = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0.5f, 1}};
  EXPECT_EQ(samples, grid);
  EXPECT_EQ(field->TriangleCount, (2 - 1) * (2 * 3 - 2));

  struct Case {
    const char* what;
    float ymin, ymax, ystep, xmin, xmax;
    int32_t triangles;
  } cases[] = {
      {"5 columns, 4 rows", 0, 3, 1, 0, 5, 4 * 6},
      {"a single row", 0, 0.5f, 1, 0, 5, 0},
      {"an empty x range", 0, 3, 1, 2, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    samples.clear();
    Range(field->XSamplingScale(), c.xmin, c.xmax, 1);
    Range(field->YSamplingScale(), c.ymin, c.ymax, c.ystep);
    Frame();
    EXPECT_EQ(field->TriangleCount, c.triangles);
    if (c.xmin == c.xmax) {
      EXPECT_TRUE(samples.empty());
    }
  }
}

TEST_F(HeightFieldRender, DrawsTheGridInItsColours) {
  // A flat red field over x 2..10 (columns stop below Max: the last at 9)
  // and y 4..8.
  Range(field->XSamplingScale(), 2, 10, 1);
  Range(field->YSamplingScale(), 4, 8, 1);
  field->SetOnGetHeight([](float, float, float& z, TVector4f& color, TTexPoint&) {
    z = 0;
    color = {1, 0, 0, 1};
  });
  struct Case {
    THeightFieldColorMode mode;
    bool red;
  } cases[] = {{THeightFieldColorMode::hfcmNone, false}, {THeightFieldColorMode::hfcmAmbientAndDiffuse, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(HeightFieldColorModeName(c.mode));
    field->SetColorMode(c.mode);
    const std::vector<uint8_t> px = Frame();
    const LitArea lit = Lit(px, [&](const uint8_t* p) { EXPECT_EQ(p[0] > 128, c.red); });
    EXPECT_EQ(lit.x0, 4);
    EXPECT_EQ(lit.x1, 18);
    EXPECT_EQ(lit.y0, 8);
    EXPECT_EQ(lit.y1, 16);
    EXPECT_EQ(lit.count, 14 * 8);
  }
  // Without callbacks: the built-in ripple, grey.
  field->SetOnGetHeight(nullptr);
  const std::vector<uint8_t> px = Frame();
  const uint8_t* p = &px[size_t((10 * kSize + 10) * 4)];
  EXPECT_NEAR(p[0], 204, 2);
  EXPECT_EQ(p[0], p[1]);
}

}  // namespace
}  // namespace engine
