// The atmosphere: its settings, the shading of the eye rays through the
// shell, and the glow drawn into a real OpenGL frame around a planet lit by
// a light of the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/atmosphere/atmosphere.h"
#include "render/context/state_cache.h"
#include "scene/tree/lights.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

TEST(AtmosphereSettings, DefaultsRadiiAndModesTable) {
  TKRTAtmosphere fresh;
  EXPECT_EQ(fresh.Slices(), 60);
  EXPECT_FLOAT_EQ(fresh.PlanetRadius(), 3.395f);
  EXPECT_FLOAT_EQ(fresh.AtmosphereRadius(), 3.55f);
  EXPECT_FLOAT_EQ(fresh.Opacity, 2.1f);
  EXPECT_EQ(fresh.BlendingMode, TKRTAtmosphereBlendingMode::abmOneMinusSrcAlpha);
  EXPECT_EQ(test::V4(fresh.LowAtmColor), (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(test::V4(fresh.HighAtmColor), (std::array<float, 4>{0, 0, 1, 1}));
  TVector4f extents;
  fresh.GetHalfExtentsUnscaled(extents);
  EXPECT_FLOAT_EQ(extents.x, 3.55f);

  struct Case {
    const char* what;
    void (*change)(TKRTAtmosphere&);
    float planet, shell;
  } cases[] = {
      {"a planet above the shell pushes it out", [](TKRTAtmosphere& a) { a.SetPlanetRadius(4); }, 4, 4.04f},
      {"a planet below the shell keeps it", [](TKRTAtmosphere& a) { a.SetPlanetRadius(3); }, 3, 3.55f},
      {"a shell below the planet pulls it in", [](TKRTAtmosphere& a) { a.SetAtmosphereRadius(3); }, 3 / 1.01f, 3},
      {"a shell equal to the planet pulls it in", [](TKRTAtmosphere& a) { a.SetAtmosphereRadius(3.395f); },
       3.395f / 1.01f, 3.395f},
      {"OptimalAtmosphere", [](TKRTAtmosphere& a) { a.OptimalAtmosphere(10); }, 9.93f, 10.25f},
      {"OptimalAtmosphere2", [](TKRTAtmosphere& a) { a.OptimalAtmosphere2(30); }, 29.4f, 32},
  };
  for (const Case& c : cases) {
    TKRTAtmosphere a;
    c.change(a);
    EXPECT_NEAR(a.PlanetRadius(), c.planet, 1e-4) << c.what;
    EXPECT_NEAR(a.AtmosphereRadius(), c.shell, 1e-4) << c.what;
  }

  TKRTAtmosphere a;
  a.ToggleBlendingMode();
  EXPECT_EQ(a.BlendingMode, TKRTAtmosphereBlendingMode::abmOneMinusDstColor);
  a.ToggleBlendingMode();
  EXPECT_EQ(a.BlendingMode, TKRTAtmosphereBlendingMode::abmOneMinusSrcAlpha);
}

TEST(AtmosphereSettings, SlicesRefusedKeepTheTables) {
  TKRTAtmosphere a;
  a.SetSlices(8);
  try {
    a.SetSlices(0);
    ADD_FAILURE() << "Slices 0 was taken";
  } catch (const EKRTAtmosphereException& e) {
    EXPECT_EQ(e.Message(), "Slices must be more than0!");
  }
  EXPECT_THROW(a.SetSlices(-3), EKRTAtmosphereException);
  a.SetSlices(kMaxAtmosphereSlices + 1);  // refused with a log line
  EXPECT_EQ(a.Slices(), 8);
  a.SetSlices(kMaxAtmosphereSlices);
  EXPECT_EQ(a.Slices(), kMaxAtmosphereSlices);
}

TEST(AtmosphereSettings, CopySettingsLeavesSunAndCentre) {
  TKRTBaseSceneObject sun, centre;
  TKRTAtmosphere a;
  a.SetSlices(12);
  a.Opacity = 0.7f;
  a.SetPlanetRadius(5);
  a.LowAtmColor = {1, 0, 0, 1};
  a.BlendingMode = TKRTAtmosphereBlendingMode::abmOneMinusDstColor;
  a.SetPosition({1, 2, 3, 1});
  a.SetVisible(false);
  a.SetSun(&sun);
  a.SetOwn(&centre);
  TKRTAtmosphere copy;
  copy.CopySettings(a);
  EXPECT_EQ(copy.Slices(), 12);
  EXPECT_FLOAT_EQ(copy.Opacity, 0.7f);
  EXPECT_FLOAT_EQ(copy.AtmosphereRadius(), 5.05f);
  EXPECT_EQ(copy.LowAtmColor.y, 0);
  EXPECT_EQ(copy.BlendingMode, TKRTAtmosphereBlendingMode::abmOneMinusDstColor);
  EXPECT_EQ(copy.Position().Z(), 3);
  EXPECT_FALSE(copy.Visible());
  EXPECT_EQ(copy.Sun(), nullptr);
  EXPECT_EQ(copy.Own(), nullptr);
  TKRTAtmosphere assigned;
  assigned.Assign(&a);
  EXPECT_EQ(assigned.Sun(), &sun);
  EXPECT_EQ(assigned.Own(), &centre);
}

TEST(AtmosphereSettings, FreedSunAndCentreAreForgotten) {
  TKRTAtmosphere a;
  auto sun = std::make_unique<TKRTBaseSceneObject>();
  auto centre = std::make_unique<TKRTBaseSceneObject>();
  a.SetSun(sun.get());
  a.SetOwn(centre.get());
  sun.reset();
  EXPECT_EQ(a.Sun(), nullptr);
  EXPECT_EQ(a.Own(), centre.get());
  centre.reset();
  EXPECT_EQ(a.Own(), nullptr);
}

TEST(AtmosphereShading, SamplesOfASegment) {
  TKRTAtmosphere a;
  a.SetPlanetRadius(1);
  a.SetAtmosphereRadius(1.155f);  // a shell 0.155 thick
  struct Case {
    float length;
    int samples;
  } cases[] = {{0.2f, 6}, {0, 2}, {0.01f, 2}, {0.03f, 3}, {1, 10}, {50, 10}};
  for (const Case& c : cases) {
    int32_t n = 0;
    a.SegmentColor({0, 1.05f, 0}, {c.length, 1.05f, 0}, {0, 1, 0}, &n);
    EXPECT_EQ(n, c.samples) << c.length;
  }
}

TEST(AtmosphereShading, SunBehindOnlyDarkens) {
  TKRTAtmosphere a;
  a.SetPlanetRadius(1);
  a.SetAtmosphereRadius(1.2f);
  a.Opacity = 1;
  // A chord through the shell on the planet's night side: nothing is lit,
  // so every sample only dims what is gathered, and it stays black; the
  // alpha does not depend on the light.
  const TVec3f a1{-0.3f, -1.1f, 0}, b1{0.3f, -1.1f, 0};
  const TVector4f night = a.SegmentColor(a1, b1, {0, 1, 0});
  EXPECT_EQ(night.x, 0);
  EXPECT_EQ(night.z, 0);
  const TVector4f day = a.SegmentColor(a1, b1, {0, -1, 0});
  EXPECT_GT(day.x, 0.05f);
  EXPECT_FLOAT_EQ(night.w, day.w);
  // Lit near, dark far: the dark far samples add nothing, so the colour is
  // that of the lit half alone, dimmed by nothing behind it.
  const TVec3f nearLit{-0.5f, 1.1f, 0}, farDark{-0.5f, -1.1f, 0};
  int32_t n = 0;
  const TVector4f mixed = a.SegmentColor(nearLit, farDark, {0, 1, 0}, &n);
  EXPECT_GT(mixed.x, 0);
  EXPECT_LT(mixed.x, a.SegmentColor(nearLit, farDark, {-1, 0, 0}).x);
  // The owner's alpha scales the alpha only.
  a.OwnerAlphaFactor = 0.5f;
  const TVector4f faded = a.SegmentColor(a1, b1, {0, -1, 0});
  EXPECT_FLOAT_EQ(faded.w, day.w / 2);
  EXPECT_FLOAT_EQ(faded.x, day.x);
}

TEST(AtmosphereShading, RaysThatMissOrGrazeStayTransparent) {
  TKRTAtmosphere a;
  a.SetPlanetRadius(1);
  a.SetAtmosphereRadius(2);
  // Rays straight down -z from 10 above each vertex, so that the one along
  // the rim touches it exactly.
  struct Case {
    const char* what;
    TVec3f vertex;
    bool hits;
  } cases[] = {
      {"misses the shell", {3, 0, 0}, false},
      {"touches the shell", {2, 0, 0}, false},
      {"crosses the shell", {1.5f, 0, 0}, true},
      {"meets the planet", {0.5f, 0, 0}, true},
  };
  for (const Case& c : cases) {
    TVec3f v = c.vertex;
    const TVec3f eye = Vec3fAdd(c.vertex, {0, 0, 10});
    const TVector4f colour = a.ShadeVertex(eye, v, {0, 0, 1}, true);
    if (c.hits) {
      EXPECT_GT(colour.w, 0) << c.what;
      EXPECT_NEAR(Vec3fLength(v), 2, 1e-4) << c.what << ": moved onto the shell";
      EXPECT_GT(v.z, 0) << c.what << ": on the near side";
    } else {
      EXPECT_EQ(test::V4(colour), (std::array<float, 4>{0, 0, 0, 0})) << c.what;
      EXPECT_EQ(test::V3(v), test::V3(c.vertex)) << c.what;
    }
  }
  // Through the planet, the planet test ends the segment at its surface.
  const TVec3f eye{0, 0, 10};
  TVec3f through{0.2f, 0, 0}, throughToo{0.2f, 0, 0};
  const TVector4f stopped = a.ShadeVertex(eye, through, {0, 0, 1}, true);
  const TVector4f whole = a.ShadeVertex(eye, throughToo, {0, 0, 1}, false);
  EXPECT_LT(stopped.w, whole.w);
}

// The GL calls a state cache lets through, counted.
int gEnables = 0, gDisables = 0;
void CountEnable(GLenum cap) {
  ++gEnables;
  KRTDirectGL.Enable(cap);
}
void CountDisable(GLenum cap) {
  ++gDisables;
  KRTDirectGL.Disable(cap);
}

class AtmosphereDrawTest : public test::FxSceneTest {
 protected:
  void SetUp() override {
    FxSceneTest::SetUp();
    ctx.CameraUp = {0, 1, 0, 0};
    atmosphere = scene.ObjectRoot().CreateChild<TKRTAtmosphere>();
    atmosphere->SetPlanetRadius(4);
    atmosphere->SetAtmosphereRadius(6);
    atmosphere->Opacity = 2;
    counting = KRTDirectGL;
    counting.Enable = &CountEnable;
    counting.Disable = &CountDisable;
  }
  // The largest channel of the pixel at world (x, y).
  static int BrightAt(const std::vector<uint8_t>& pixels, float x, float y) {
    const int px = int((x + 8) * 4), py = int((y + 8) * 4);
    const uint8_t* p = &pixels[size_t((py * kSize + px) * 4)];
    return std::max({int(p[0]), int(p[1]), int(p[2])});
  }
  TKRTAtmosphere* atmosphere = nullptr;
  TKRTStateCacheGL counting{};
};

TEST_F(AtmosphereDrawTest, WithoutSunNothingIsDrawnAndNoStateTouched) {
  buffer.StateCache.GL = &counting;
  gEnables = gDisables = 0;
  const std::vector<uint8_t> frame = Frame();
  EXPECT_EQ(gEnables + gDisables, 0);
  for (float x : {0.0f, 4.5f, 5.5f, -5.0f}) EXPECT_EQ(BrightAt(frame, x, 0), 0) << x;
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  buffer.StateCache.GL = &KRTDirectGL;
}

TEST_F(AtmosphereDrawTest, GlowRingAroundThePlanetAndStateRestored) {
  auto* sun = scene.ObjectRoot().CreateChild<TKRTLightSource>();
  sun->SetPosition({0, 0, 40, 1});  // behind the eye: the face we see is lit
  atmosphere->SetSun(sun);
  buffer.StateCache.EnableState(TKRTGLState::Lighting);
  buffer.StateCache.DisableState(TKRTGLState::Blend);
  const std::vector<uint8_t> frame = Frame();
  // The shell between radius 4 and 6 glows; beyond it stays black.
  for (float x : {5.0f, -5.0f}) EXPECT_GT(BrightAt(frame, x, 0), 40) << x;
  EXPECT_GT(BrightAt(frame, 0, 5), 40);
  for (float x : {7.5f, -7.5f}) EXPECT_EQ(BrightAt(frame, x, 0), 0) << x;
  // The gas in front of the day side glows too.
  EXPECT_GT(BrightAt(frame, 0, 0), 40);

  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  EXPECT_TRUE(buffer.StateCache.StateEnabled(TKRTGLState::Lighting));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(buffer.StateCache.StateEnabled(TKRTGLState::Blend));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  buffer.StateCache.DisableState(TKRTGLState::Lighting);
}

TEST_F(AtmosphereDrawTest, TheNightSideIsDimmerAndAnEyeInsideDrawsNoBand) {
  auto* sun = scene.ObjectRoot().CreateChild<TKRTLightSource>();
  sun->SetPosition({40, 0, 0, 1});  // from the right
  atmosphere->SetSun(sun);
  const std::vector<uint8_t> frame = Frame();
  EXPECT_GT(BrightAt(frame, 5, 0), BrightAt(frame, -5, 0) + 20);

  // An eye inside the shell: the rings whose spheres enclose it are left
  // out instead of drawn with no radius.
  ctx.CameraPosition = {0, 0, 5, 1};
  const std::vector<uint8_t> inside = Frame();
  EXPECT_EQ(BrightAt(inside, 7.5f, 0), 0);
}

}  // namespace
