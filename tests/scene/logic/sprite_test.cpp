// The sprite's life time: the colour along the phases and their curves, the
// ends of the time line (once, looping, backward), the alpha clamp, the
// texture scroll and the fade that hides the sprite.
#include <gtest/gtest.h>

#include <vector>

#include "scene/shapes/sprite.h"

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

TEST(SpriteLifeTime, SleepThenEndAndPlayBackward) {
  // A start phase of 1 s from t = 1, then a sleep of 1 s: ended only after 3 s.
  struct TCase {
    float sleep;
    double now;
    int ends;
    bool timesLeft;
  } cases[] = {{0, 1.75, 0, true}, {0, 2.25, 1, false}, {1, 2.75, 0, true}, {1, 3.25, 1, false}, {1, 6, 1, false}};
  for (const TCase& c : cases) {
    TKRTSprite sprite;
    int ends = 0;
    sprite.OnEndTimeReached = [&](TObject*) { ++ends; };
    sprite.StartTime = 1;
    sprite.SleepTime = c.sleep;
    for (double t = 1; t <= c.now + 1e-9; t += 0.25) sprite.ProgressFrame({0.25, t});
    EXPECT_EQ(ends, c.ends) << c.sleep << " " << c.now;
    EXPECT_EQ(sprite.StartTime > 0, c.timesLeft) << c.sleep << " " << c.now;
    if (c.timesLeft && c.now > 2) {
      EXPECT_FLOAT_EQ(sprite.CurrTime, 2) << "the clock holds while sleeping";
    }
  }

  // Looping backward: black to white over 1 s, then white to black.
  TKRTSprite bounce;
  bounce.StartTime = 1;
  bounce.StartColor = {0, 0, 0, 1};
  bounce.TimeLoop = bounce.TimeLoopBackward = true;
  std::vector<float> reds;
  for (double t = 1; t <= 3.5; t += 0.25) {
    bounce.ProgressFrame({0.25, t});
    reds.push_back(bounce.GetCurrTimeColor().x);
  }
  // Forward: 0, .25, .5, .75, life look; then down again after the end.
  EXPECT_FLOAT_EQ(reds[1], 0.25f);
  EXPECT_FLOAT_EQ(reds[3], 0.75f);
  ASSERT_EQ(reds.size(), 11u);
  for (size_t i = 7; i < reds.size(); ++i) EXPECT_LT(reds[i], reds[i - 1]) << i;
  EXPECT_FLOAT_EQ(reds[8], 0.5f);
  EXPECT_FLOAT_EQ(reds.back(), 0);
}

}  // namespace
}  // namespace engine
