// The fire family: the particle buffer's stepping and explosions on a fixed
// seed of the cosmetic generator, the manager's file keys, and the drawing
// of fire effects into a real OpenGL frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/maths/seededrandom.h"
#include "effects/core/fxfamily.h"
#include "effects/fire/fire.h"
#include "tests/effects/effects_fixture.h"

using namespace engine;

namespace {

// A fire manager whose particles stand still where they are born.
void StillFire(TKRTFireFXManager& m) {
  // FireDir is added to a particle's speed over time and InitialDir is its speed at birth, so both
  // must be zero; with only one cleared the particles would still drift from their birth place.
  m.FireDir = {0, 0, 0, 0};
  m.InitialDir = {0, 0, 0, 0};
}

TEST(FireStepping, IntervalAndFillTable) {
  // The counts fit a running sum of step / interval that gives one birth when it goes above 1 and
  // then keeps its fraction. With 0.25 it runs 0.5, 1.0, 1.5 (birth, 0.5 kept), 1.0, 1.5 (birth);
  // with 0.125 it runs 1.0, 2.0 (birth, 0 kept), 1.0, 2.0. A sum of exactly 1 gives nothing.
  struct Case {
    const char* what;
    bool useInterval;
    float interval;
    std::vector<int> counts;  // live particles after each 0.125 s step
  } cases[] = {
      {"one per interval, from the third step", true, 0.25f, {0, 0, 1, 1, 2, 2, 3, 3}},
      {"one per interval of a step", true, 0.125f, {0, 1, 1, 2, 2, 3, 3, 4}},
      {"every step fills the buffer", false, 0.25f, {6, 6, 6, 6, 6, 6, 6, 6}},
      {"no interval: nothing born", true, 0.0f, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The generator is shared by the whole program, so it is seeded again for each case; otherwise
    // a case would depend on the draws of the one before.
    SetCosmeticRandomSeed(1234);
    TKRTFireFXManager m;
    m.SetMaxParticles(6);
    m.UseInterval = c.useInterval;
    std::vector<int> counts;
    for (size_t i = 0; i < c.counts.size(); ++i) {
      // Life 3 gives each particle at least 1.5 s, and the eight steps last 1 s together, so no
      // death disturbs the counts.
      m.FireStep(nullptr, 0.125f, c.interval, 3, 1);
      counts.push_back(m.ParticleCount());
    }
    EXPECT_EQ(counts, c.counts) << c.what;
  }
}

TEST(FireStepping, AgeingMotionAndDeath) {
  SetCosmeticRandomSeed(99);
  TKRTFireFXManager m;
  m.SetMaxParticles(4);
  m.UseInterval = false;
  m.FireRadius = 0;
  m.FireDir = {0, 2, 0, 0};
  m.InitialDir = {1, 0, 0, 0};
  // The arguments after the origin are the time step, the interval, the life and the alpha. Life 1
  // is scaled by a random 0.5 to 1 at birth, which gives the range checked below.
  m.FireStep(nullptr, 0.5f, 0.1f, 1, 0.7f);
  ASSERT_EQ(m.ParticleCount(), 4);
  for (const TXFireParticle& p : m.LiveParticles()) {
    EXPECT_GE(p.TotalLife, 0.5f);
    EXPECT_LT(p.TotalLife, 1.0f);
    // Newborn particles are not aged by the step that makes them: the step was 0.5 s long and
    // their whole life is still left.
    EXPECT_EQ(p.RemainingLife, p.TotalLife);
    EXPECT_FLOAT_EQ(p.AlphaFactor, 0.7f);
    EXPECT_EQ(p.Position.w, 1.0f);
  }
  // A copy, because the next steps change the live particles in place. Comparing by index works
  // while none has died, and 0.25 s is shorter than the shortest life of 0.5 s.
  const std::vector<TXFireParticle> born(m.LiveParticles().begin(), m.LiveParticles().end());
  m.Disabled = true;  // no refill: the dead stay gone
  m.FireStep(nullptr, 0.25f, 0.1f, 1, 0.7f);
  ASSERT_EQ(m.ParticleCount(), 4);
  for (size_t i = 0; i < 4; ++i) {
    const TXFireParticle& p = m.LiveParticles()[i];
    EXPECT_FLOAT_EQ(p.RemainingLife, born[i].TotalLife - 0.25f);
    // The speed gains 2 x 0.25 = 0.5, and the new speed then moves y by 0.5 x 0.25 = 0.125. Moving
    // before adding FireDir would leave y unchanged in this step.
    EXPECT_FLOAT_EQ(p.Speed.y, 0.5f);                           // FireDir x dt added first
    EXPECT_FLOAT_EQ(p.Position.x, born[i].Position.x + 0.25f);  // then the speed moves it
    EXPECT_FLOAT_EQ(p.Position.y, born[i].Position.y + 0.125f);
  }
  m.FireStep(nullptr, 0.3f, 0.1f, 1, 0.7f);  // ages 0.55 s: the short-lived die
  int expected = 0;
  // The survivors are counted from the saved lives, since how many last beyond 0.25 + 0.3 s
  // depends on the seed.
  for (const TXFireParticle& p : born) expected += p.TotalLife > 0.55f;
  EXPECT_EQ(m.ParticleCount(), expected);
  m.FireStep(nullptr, 1, 0.1f, 1, 0.7f);
  EXPECT_EQ(m.ParticleCount(), 0);
}

TEST(FireStepping, CrownGivesAHorizontalRingAroundTheOrigin) {
  SetCosmeticRandomSeed(5);
  TKRTBaseSceneObject origin;
  origin.SetPosition({3, 1, -2, 1});
  TKRTFireFXManager m;
  m.SetMaxParticles(32);
  m.UseInterval = false;
  // Without the random scatter of FireRadius, the crown alone places the births: exactly 2 from
  // the owner in x and z, and level with it in y.
  m.FireRadius = 0;
  m.FireCrown = 2;
  m.FireStep(&origin, 0.1f, 0.1f, 3, 1);
  ASSERT_EQ(m.ParticleCount(), 32);
  // Both start values lie outside the ring, which spans x from 1 to 5, so the first particle
  // replaces them.
  float minX = 9, maxX = -9;
  for (const TXFireParticle& p : m.LiveParticles()) {
    EXPECT_FLOAT_EQ(p.Position.y, 1);
    EXPECT_NEAR(std::hypot(p.Position.x - 3, p.Position.z + 2), 2, 1e-5);
    minX = std::min(minX, p.Position.x), maxX = std::max(maxX, p.Position.x);
  }
  EXPECT_GT(maxX - minX, 2);  // spread round the ring, not one point
}

TEST(FireStepping, BufferSizeColoursAndTheCosmeticSeed) {
  TKRTFireFXManager m;
  EXPECT_EQ(m.MaxParticles(), 256);
  m.UseInterval = false;
  m.FireStep(nullptr, 0.1f, 0.1f, 3, 1);
  EXPECT_EQ(m.ParticleCount(), 256);
  // Shrinking the buffer also drops the live particles that no longer fit, here 256 down to 10.
  m.SetMaxParticles(10);
  EXPECT_EQ(m.ParticleCount(), 10);
  m.SetMaxParticles(kMaxFireParticles + 1);  // refused
  EXPECT_EQ(m.MaxParticles(), 10);
  // A negative size is taken as 0, unlike a size above the limit, which leaves the old one in
  // place.
  m.SetMaxParticles(-4);
  EXPECT_EQ(m.MaxParticles(), 0);
  EXPECT_EQ(m.ParticleCount(), 0);
  m.SetMaxParticles(10);
  m.FireStep(nullptr, 0.1f, 0.1f, 3, 1);
  EXPECT_EQ(m.ParticleCount(), 10);
  // Setting a colour empties the buffer, so a caller that changes colours on a burning fire starts
  // it afresh.
  m.SetInnerColor({1, 0, 0, 1});
  EXPECT_EQ(m.ParticleCount(), 0);
  m.FireStep(nullptr, 0.1f, 0.1f, 3, 1);
  m.SetOuterColor({0, 0, 1, 1});
  EXPECT_EQ(m.ParticleCount(), 0);

  // The same cosmetic seed gives the same fire.
  auto births = [](uint32_t seed) {
    // Seed and manager are both new on each call, so the returned values depend on nothing but the
    // seed.
    SetCosmeticRandomSeed(seed);
    TKRTFireFXManager f;
    f.SetMaxParticles(8);
    f.UseInterval = false;
    f.FireStep(nullptr, 0.1f, 0.1f, 3, 1);
    std::vector<float> values;
    for (const TXFireParticle& p : f.LiveParticles())
      values.insert(values.end(), {p.Position.x, p.Position.y, p.Position.z, p.TotalLife});
    return values;
  };
  EXPECT_EQ(births(77), births(77));
  EXPECT_NE(births(77), births(78));
  SetCosmeticRandomSeed(77);
  births(77);
  // Drawing numbers moves the seed itself on, so a changed seed shows that the births used this
  // generator.
  EXPECT_NE(CosmeticRandomSeed(), 77u);  // the fire drew from it
}

TEST(FireStepping, ExplosionsStopWhenTheBufferIsFull) {
  SetCosmeticRandomSeed(31);
  TKRTFireFXManager m;
  m.SetMaxParticles(20);
  m.FireRadius = 0;
  m.ParticleLife = 2;
  m.FireDensity = 0.6f;
  // Five particles with speeds from 1 to 3 and a life factor of 2, which multiplies ParticleLife
  // and the random 0.5 to 1.
  m.IsotropicExplosion(nullptr, 5, 1, 3, 2);
  EXPECT_EQ(m.ParticleCount(), 5);
  for (const TXFireParticle& p : m.LiveParticles()) {
    const float speed = std::sqrt(p.Speed.x * p.Speed.x + p.Speed.y * p.Speed.y + p.Speed.z * p.Speed.z);
    EXPECT_GE(speed, 1 - 1e-5f);
    EXPECT_LE(speed, 3 + 1e-5f);
    EXPECT_GE(p.TotalLife, 2);  // (0.5 .. 1) x 2 x 2
    EXPECT_LT(p.TotalLife, 4);
    EXPECT_FLOAT_EQ(p.AlphaFactor, 0.6f);
  }
  // The two vectors span the plane of the ring, here x and z, so the speed has no y part. Lowest
  // and highest speed are both 2, which fixes its length.
  m.RingExplosion(nullptr, {1, 0, 0, 0}, {0, 0, 1, 0}, 5, 2, 2, 1);
  EXPECT_EQ(m.ParticleCount(), 10);
  // New particles go behind the live ones, so the ring's five are at 5 to 9.
  for (size_t i = 5; i < 10; ++i) {
    const TXFireParticle& p = m.LiveParticles()[i];
    EXPECT_FLOAT_EQ(p.Speed.y, 0);
    EXPECT_NEAR(std::hypot(p.Speed.x, p.Speed.z), 2, 1e-5);
  }
  m.IsotropicExplosion(nullptr, -1, 1, 2, 1);  // no limit: up to the buffer
  EXPECT_EQ(m.ParticleCount(), 20);
  m.RingExplosion(nullptr, {1, 0, 0, 0}, {0, 1, 0, 0}, 3, 1, 2, 1);
  EXPECT_EQ(m.ParticleCount(), 20);
}

TEST(FireFiles, MissingKeysTakeTheReadersDefaults) {
  TKRTFireFXManager m;  // UseInterval True, FireRadius 1 by construction
  test::TFxTreeDoc doc(
      "section.begin\n"
      "   MaxParticles = 64\n"
      "   InnerColor : struct.begin\n      Red = 1\n      Green = 0.25\n   struct.end\n"
      "   FireDir : struct.begin\n      Y = 2\n   struct.end\n"
      "   ParticleLife = 5\n"
      "section.end\n");
  ASSERT_TRUE(m.LoadFromParserStruct(doc.Root()));
  // UseInterval and FireRadius were true and 1 before the load: an absent key overwrites the
  // setting and does not keep it.
  EXPECT_FALSE(m.UseInterval);
  EXPECT_EQ(m.FireRadius, 0);
  EXPECT_FALSE(m.NoZWrite);
  EXPECT_EQ(m.MaxParticles(), 64);
  EXPECT_EQ(m.ParticleLife, 5);
  // A component absent from a struct reads as 0, so this colour ends up with alpha 0.
  EXPECT_EQ(test::V4(m.InnerColor()), test::V4(TVector4f{1, 0.25f, 0, 0}));
  EXPECT_EQ(test::V4(m.OuterColor()), test::V4(TVector4f{0, 0, 0, 0}));
  EXPECT_EQ(test::V4(m.FireDir), test::V4(TVector4f{0, 2, 0, 0}));
  EXPECT_EQ(test::V4(m.InitialDir), test::V4(TVector4f{0, 1, 0, 0}));
  EXPECT_FLOAT_EQ(m.FireEvaporation, 0.86f);
  EXPECT_FALSE(m.LoadFromParserStruct(nullptr));

  // Saved keys read back to the same settings.
  TKRTFireFXManager source;
  source.SetMaxParticles(100);
  source.FireCrown = 1.5f;
  source.FireBurst = -1;
  source.Paused = true;
  source.ParticleInterval = 0.05f;
  source.SetOuterColor({0.5f, 0.25f, 0.125f, 1});
  TKRTParserEx out;
  TKRTParserStruct* node = out.AddSection();
  ASSERT_TRUE(source.SaveToParserStruct(node));
  TKRTFireFXManager read;
  ASSERT_TRUE(read.LoadFromParserStruct(node));
  EXPECT_EQ(read.MaxParticles(), 100);
  EXPECT_EQ(read.FireCrown, 1.5f);
  EXPECT_EQ(read.FireBurst, -1);
  EXPECT_TRUE(read.Paused);
  // These settings were never changed in the source, but they matter: absent keys would read as
  // false or 0, so true and 1 prove that saving writes them too.
  EXPECT_TRUE(read.UseInterval);
  EXPECT_TRUE(read.NoZWrite);
  EXPECT_EQ(read.FireRadius, 1);
  EXPECT_EQ(read.ParticleInterval, 0.05f);
  EXPECT_EQ(test::V4(read.OuterColor()), test::V4(source.OuterColor()));
  EXPECT_EQ(test::V4(read.InnerColor()), test::V4(source.InnerColor()));

  // A file cannot make a buffer of any size.
  test::TFxTreeDoc huge("section.begin\n   MaxParticles = 100000000\nsection.end\n");
  // The load as a whole succeeds; just the oversized count is refused, and the 100 from the load
  // before stays.
  ASSERT_TRUE(read.LoadFromParserStruct(huge.Root()));
  EXPECT_EQ(read.MaxParticles(), 100);
}

TEST(FireFiles, AssignCopiesSettingsAndLinks) {
  TKRTFireFXManager source, copy;
  TKRTFireFXRenderer renderer;
  source.SetRenderer(&renderer);
  source.ManagerName = "Campfire";
  source.SetMaxParticles(12);
  source.FireEvaporation = 0.5f;
  source.SetInnerColor({0, 1, 0, 1});
  copy.UseInterval = false;
  // Fills the copy with particles first, so that the empty buffer after Assign is a real change.
  copy.FireStep(nullptr, 0.1f, 0.1f, 3, 1);
  copy.Assign(&source);
  EXPECT_EQ(copy.ParticleCount(), 0);
  EXPECT_EQ(copy.MaxParticles(), 12);
  EXPECT_EQ(copy.FireEvaporation, 0.5f);
  EXPECT_EQ(test::V4(copy.InnerColor()), test::V4(TVector4f{0, 1, 0, 1}));
  EXPECT_TRUE(copy.UseInterval);
  // The link is shared: both managers point at the same renderer, and no second one is made.
  EXPECT_EQ(copy.Renderer(), &renderer);
  EXPECT_EQ(copy.ManagerName, "Campfire");

  TKRTBaseSceneObject a, b;
  auto* fa = GetOrCreateFXOn<TKRTBFireFX>(a, "f");
  fa->SetManager(&source);
  fa->Unscale = false;
  fa->Unrotate = true;
  auto* fb = GetOrCreateFXOn<TKRTBFireFX>(b, "g");
  fb->Assign(fa);
  EXPECT_EQ(fb->Manager(), &source);
  EXPECT_FALSE(fb->Unscale);
  EXPECT_TRUE(fb->Unrotate);
  // Assign copies the name as well, so the effect created as "g" is now called "f".
  EXPECT_EQ(fb->Name(), "f");
}

class FireDrawing : public test::FxSceneTest {
 protected:
  void SetUp() override {
    test::FxSceneTest::SetUp();
    owner = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
    owner->SetPosition({2, 1, 0, 1});
    renderer = scene.ObjectRoot().CreateChild<TKRTFireFXRenderer>();
    StillFire(manager);
    manager.SetMaxParticles(64);
    // Without the interval the first drawn frame fills all 64 places, so the tests need no warm-up
    // frames.
    manager.UseInterval = false;
    manager.FireRadius = 0.3f;
    manager.ParticleSize = 0.5f;
    manager.SetInnerColor({1, 0.5f, 0, 1});
    manager.SetRenderer(renderer);
    // Sets the frame time, 0.1 s, that the fire's steps use while the scene is drawn.
    manager.ProgressFrame({0.1, 0.1});
    effect = GetOrCreateFXOn<TKRTBFireFX>(*owner, "fire");
    effect->SetManager(&manager);
    // Seeded last, so the births of the first frame start from this seed whatever the set-up has
    // drawn.
    SetCosmeticRandomSeed(2024);
  }
  // CreateChild puts the owner and the renderer under the scene root; the fixture keeps plain
  // pointers and deletes neither.
  TKRTBaseSceneObject* owner = nullptr;
  TKRTFireFXRenderer* renderer = nullptr;
  TKRTFireFXManager manager;
  TKRTBFireFX* effect = nullptr;
};

TEST_F(FireDrawing, LightsThePixelsAroundItsOwnerAdditively) {
  // A grey quad under the fire: the fire adds to it.
  glClearColor(0.25f, 0.25f, 0.25f, 1);
  // A clear value of 0.25 is stored as 0.25 x 255, about 64, which is the background level in the
  // checks below.
  glClear(GL_COLOR_BUFFER_BIT);
  scene.ObjectRoot().RenderObject(ctx);
  glFinish();
  std::vector<uint8_t> pixels(kSize * kSize * 4);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(manager.ParticleCount(), 64);
  EXPECT_GT(RedAt(pixels, 2.1f, 1.1f), 64 + 20);
  EXPECT_NEAR(RedAt(pixels, -5, -5), 64, 1);  // the background, untouched
  EXPECT_NEAR(RedAt(pixels, 5, 1), 64, 1);
  // Blue stays the background's: inner and outer colours carry none.
  const int px = int((2.1f + 8) * 4), py = int((1.1f + 8) * 4);
  // The view shows 4 pixels per unit, starting at -8: x 2.1 falls in column 40 and y 1.1 in row
  // 36. The + 2 picks the blue byte of the RGBA pixel.
  EXPECT_NEAR(pixels[size_t((py * kSize + px) * 4 + 2)], 64, 1);
}

TEST_F(FireDrawing, OneLiveParticleAndLifeZeroDrawNothing) {
  manager.SetMaxParticles(1);
  std::vector<uint8_t> pixels = Frame();
  EXPECT_EQ(manager.ParticleCount(), 1);
  EXPECT_EQ(LitCount(pixels), 0);

  // Back to a full buffer, so that a lack of particles cannot be what leaves the second frame
  // dark.
  manager.SetMaxParticles(64);
  manager.ParticleLife = 0;  // every alpha would be 0 / 0
  pixels = Frame();
  EXPECT_EQ(LitCount(pixels), 0);
}

TEST_F(FireDrawing, OwnerAlphaScalesNewParticlesAndBurstSpeedsTime) {
  manager.FireDensity = 0.8f;
  owner->GetEffects().OwnerAlpha = 0.5f;
  Frame();
  for (const TXFireParticle& p : manager.LiveParticles()) EXPECT_FLOAT_EQ(p.AlphaFactor, 0.4f);
  // The alpha is fixed at birth. Without the reset the old particles would keep their 0.4 and
  // leave no room for new ones.
  manager.ResetParticles();
  owner->GetEffects().OwnerAlpha = 3;  // counts as 1
  Frame();
  for (const TXFireParticle& p : manager.LiveParticles()) EXPECT_FLOAT_EQ(p.AlphaFactor, 0.8f);

  // Ageing per frame: the frame time, doubled by FireBurst -1.
  auto ageAfterTwoFrames = [&](float burst) {
    manager.ResetParticles();
    manager.FireBurst = burst;
    // Life 10 means at least 5 s, so the particle at index 0 is the same one in both frames.
    manager.ParticleLife = 10;
    manager.ProgressFrame({0.1, 0.2});
    Frame();
    const TXFireParticle first = manager.LiveParticles()[0];
    // Disabled stops births but not ageing, so the second frame does nothing to the particles but
    // age and move them.
    manager.Disabled = true;
    Frame();
    manager.Disabled = false;
    return first.TotalLife - manager.LiveParticles()[0].RemainingLife;
  };
  EXPECT_NEAR(ageAfterTwoFrames(0), 0.1f, 1e-5);
  EXPECT_NEAR(ageAfterTwoFrames(-1), 0.2f, 1e-5);
  // The three ages fit 0.1 s x (1 + |FireBurst|): factors 1, 2 and 3 for 0, -1 and 2.
  EXPECT_NEAR(ageAfterTwoFrames(2), 0.3f, 1e-5);
}

TEST_F(FireDrawing, TwoEffectsStepTheirManagerTwiceAFrame) {
  auto* second = scene.ObjectRoot().CreateChild<TKRTBaseSceneObject>();
  second->SetPosition({-3, -2, 0, 1});
  GetOrCreateFXOn<TKRTBFireFX>(*second, "fire")->SetManager(&manager);
  // With no scatter and no motion each particle stays exactly at the owner that gave birth to it,
  // so the positions can be compared without a tolerance.
  manager.FireRadius = 0;
  manager.UseInterval = true;
  manager.ParticleInterval = 0.25f;
  // The first effect brings the sum to 1.5, which gives a birth and keeps 0.5; the second brings
  // it to 2.0 and gives another. Both share the one sum in the manager.
  manager.ProgressFrame({0.375, 0.375});  // 1.5 intervals a step: one birth per step
  Frame();
  ASSERT_EQ(manager.ParticleCount(), 2);
  std::vector<float> xs;
  for (const TXFireParticle& p : manager.LiveParticles()) xs.push_back(p.Position.x);
  // Sorted so that the check does not depend on which effect is drawn first.
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<float>{-3, 2}));  // one at each owner
}

TEST_F(FireDrawing, LeavesTheGLStateAsItFoundIt) {
  glEnable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_GREATER);
  manager.NoZWrite = true;
  auto state = [] {
    GLint src = 0, dst = 0, func = 0;
    GLboolean mask = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    return std::vector<int>{glIsEnabled(GL_BLEND),
                            glIsEnabled(GL_CULL_FACE),
                            glIsEnabled(GL_TEXTURE_2D),
                            glIsEnabled(GL_LIGHTING),
                            src,
                            dst,
                            func,
                            mask};
  };
  const std::vector<int> before = state();
  scene.ObjectRoot().RenderObject(ctx);
  // Shows that the fire really ran in this pass; without it, an unchanged state would prove
  // nothing.
  EXPECT_EQ(manager.ParticleCount(), 64);
  EXPECT_EQ(state(), before);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  // Depth 1 is the bottom of the matrix stack, so every push was matched by a pop.
  EXPECT_EQ(depth, 1);
}

TEST_F(FireDrawing, HiddenOwnerOrPausedManagerStepsNothing) {
  owner->SetVisible(false);
  // The particles are stepped as part of drawing the owner, so a hidden owner also halts the
  // simulation.
  Frame();
  EXPECT_EQ(manager.ParticleCount(), 0);
  owner->SetVisible(true);
  manager.Paused = true;
  Frame();
  EXPECT_EQ(manager.ParticleCount(), 0);
  manager.Paused = false;
  // An interval of 0 stops the births even with UseInterval off, where a frame would otherwise
  // fill the buffer.
  manager.ParticleInterval = 0;
  Frame();
  EXPECT_EQ(manager.ParticleCount(), 0);
}

}  // namespace
