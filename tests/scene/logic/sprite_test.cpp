// The sprite's life time: the colour along the phases and their curves, the
// ends of the time line (once, looping, backward), the alpha clamp, the
// texture scroll and the fade that hides the sprite.
#include <gtest/gtest.h>

#include <vector>

#include "scene/sprite.h"

namespace engine {
namespace {

TEST(SpriteLifeTime, PhaseColoursAndCurves) {
  struct TCase {
    float startPower, age;
    float red;  // black to white over a start phase of 2 s
  } cases[] = {
      {1, 1, 0.5f}, {1, 0.5f, 0.25f}, {2, 1, 0.25f}, {1, 2, 1}, {1, 7, 1},
  };
  for (const TCase& c : cases) {
    TKRTSprite sprite;
    sprite.StartTime = 2;
    sprite.StartPower = c.startPower;
    sprite.StartColor = {0, 0, 0, 1};
    sprite.BirthTime = 10;
    sprite.CurrTime = 10 + c.age;
    EXPECT_FLOAT_EQ(sprite.GetCurrTimeColor().x, c.red) << c.startPower << " " << c.age;
  }
  // The end phase blends toward EndColor and scales with LerpScale.
  TKRTSprite sprite;
  sprite.LifeTime = 1, sprite.EndTime = 2;
  sprite.EndColor = {0, 0, 1, 0};
  sprite.LerpScale = true, sprite.EndScale = 3;
  sprite.BirthTime = 1, sprite.CurrTime = 3;  // half way through the end
  EXPECT_FLOAT_EQ(sprite.GetCurrTimeColor().z, 1);
  EXPECT_FLOAT_EQ(sprite.GetCurrTimeColor().x, 0.5f);
  EXPECT_FLOAT_EQ(sprite.GetCurrTimeScale(), 2);
  sprite.LerpScale = false;
  EXPECT_FLOAT_EQ(sprite.GetCurrTimeScale(), 1);
}

TEST(SpriteLifeTime, EndsOnceOrRunsBackAndForth) {
  // One run: the end fires once, the times are 0, the life look stays.
  TKRTSprite once;
  int ends = 0;
  once.OnEndTimeReached = [&](TObject*) { ++ends; };
  once.StartTime = 1;
  for (double t = 1; t <= 4; t += 0.5) once.ProgressFrame({0.5, t});
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(once.StartTime, 0);
  EXPECT_EQ(once.GetCurrTimeColor().x, 1);

  // Looping backward: one end at the end of each direction.
  TKRTSprite bounce;
  std::vector<double> at;
  double now = 0;
  bounce.OnEndTimeReached = [&](TObject*) { at.push_back(now); };
  bounce.LifeTime = 1;
  bounce.TimeLoop = bounce.TimeLoopBackward = true;
  for (now = 1; now <= 6; now += 0.25) bounce.ProgressFrame({0.25, now});
  ASSERT_GE(at.size(), 3u);
  EXPECT_DOUBLE_EQ(at[0], 2.25);  // forward run over
  EXPECT_FALSE(at[1] - at[0] < 0.9) << "the backward run takes the life time again";
}

TEST(SpriteLifeTime, AlphaClampScrollAndFadeOut) {
  TKRTSprite sprite;
  sprite.SetAlphaChannel(1.5f);
  EXPECT_EQ(sprite.AlphaChannel, 1);
  sprite.SetAlphaChannel(-1);
  EXPECT_EQ(sprite.AlphaChannel, 0);

  sprite.TexScroll = {0.3f, 0, 0};
  std::vector<float> offsets;
  for (int i = 1; i <= 4; ++i) {
    sprite.ProgressFrame({0.1, 0.1 * i});
    offsets.push_back(sprite.TexOffset.x);
  }
  EXPECT_NEAR(offsets[0], 0.3f, 1e-6);
  EXPECT_NEAR(offsets[1], 0.6f, 1e-6);
  EXPECT_NEAR(offsets[2], 0.9f, 1e-6);
  EXPECT_NEAR(offsets[3], 0.2f, 1e-6);

  TKRTSprite fading;
  fading.AlphaTime = 1, fading.AlphaInvisible = true;
  fading.ProgressFrame({0.6, 0.6});
  EXPECT_TRUE(fading.Visible());
  fading.ProgressFrame({0.6, 1.2});
  EXPECT_FALSE(fading.Visible()) << "hidden once the fade passes 1";
}

}  // namespace
}  // namespace engine
