// Animated sprites per frame: the step (frames at 12 a second, the time
// line, a turn) and the current frame's rectangle of 10,000 sprites.
// Reference: a plain loop that only advances integer frame counters by the
// same accumulator rule. Target: under 1 ms a frame; the reference is a floor
// only (about 1 ns a sprite in one packed array: 3x of it leaves less than
// the call into each sprite's own object, its time line and its turn take).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/animated/animatedsprite.h"

using namespace engine;

namespace {

constexpr int kSprites = 10000;
constexpr double kFrame = 0.016;

void BM_AnimatedSpriteStep(benchmark::State& state) {
  std::vector<std::unique_ptr<TKRTAnimatedSprite>> sprites;
  for (int i = 0; i < kSprites; ++i) {
    auto sprite = std::make_unique<TKRTAnimatedSprite>();
    TSpriteAnimation* a = sprite->Animations().Add();
    a->SetFrameWidth(64);
    a->SetFrameHeight(64);
    a->ImageWidth = 256;
    a->ImageHeight = 128;
    a->EndFrame = 7;
    sprite->SetFrameRate(12);
    sprite->SetAnimationMode(TSpriteAnimationMode::samLoop);
    sprite->SetAnimationIndex(0);
    sprite->StartTime = 1, sprite->LifeTime = 1, sprite->EndTime = 1, sprite->TimeLoop = true;
    sprite->Turn = 5;
    sprite->TurnTime = 0.5f;
    sprites.push_back(std::move(sprite));
  }
  double t = 1;
  float sum = 0;
  for (auto _ : state) {
    t += kFrame;
    for (auto& sprite : sprites) {
      sprite->ProgressFrame({kFrame, t});
      sum += sprite->Animations().Animation(0)->FrameRect(256, 128, 100).uLeft;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_AnimatedSpriteStep)->Unit(benchmark::kMicrosecond);

void BM_PlainFrameCounters(benchmark::State& state) {
  struct TCounter {
    double accumulator = 0;
    int frame = 0;
  };
  std::vector<TCounter> counters(kSprites);
  const double interval = 83;
  int sum = 0;
  for (auto _ : state) {
    for (TCounter& c : counters) {
      c.accumulator += kFrame * 1000 / interval;
      while (c.accumulator >= 1) {
        c.frame = c.frame == 7 ? 0 : c.frame + 1;
        c.accumulator -= 1;
      }
      sum += c.frame;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_PlainFrameCounters)->Unit(benchmark::kMicrosecond);

}  // namespace
