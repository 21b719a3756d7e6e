// Animated-sprite effects per frame: 2,000 objects each carrying an
// animated-sprite effect bound to one manager (frames at 12 a second, a
// looping time line, the default placement without the owner's scale), the
// step of every owner's effects and the matrix the renderer builds for
// each effect (owner, then the sprite's own). Reference: 2,000 stand-alone
// animated sprites in the scene tree, stepped, with the absolute matrix
// the scene tree draws each one with. Targets: within 1.5x of the
// reference, the step under 1 ms a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/spritefx/animatedspritefx.h"

using namespace engine;

namespace bench_spriteeffects {
namespace {

constexpr int kObjects = 2000;
constexpr double kFrame = 0.016;

// One sheet animation of eight frames, looping, with a time line.
void SetUpSprite(TKRTAnimatedSprite& sprite, int i) {
  TSpriteAnimation* a = sprite.Animations().Add();
  a->SetFrameWidth(64);
  a->SetFrameHeight(64);
  a->ImageWidth = 256;
  a->ImageHeight = 128;
  a->EndFrame = 7;
  sprite.SetFrameRate(12);
  sprite.SetAnimationMode(TSpriteAnimationMode::samLoop);
  sprite.SetAnimationIndex(0);
  sprite.StartTime = 1, sprite.LifeTime = 1, sprite.EndTime = 1, sprite.TimeLoop = true;
  sprite.Position().SetPoint(0, 1.5f, float(i % 3) * 0.1f);
}

struct TEffectWorld {
  TKRTBaseSceneObject root;
  TKRTAnimatedSpriteFXManager manager;
  std::vector<TKRTBaseSceneObject*> owners;
  std::vector<TKRTBAnimatedSpriteFX*> effects;
  TEffectWorld() {
    for (int i = 0; i < kObjects; ++i) {
      auto* owner = root.CreateChild<TKRTBaseSceneObject>();
      owner->Position().SetPoint(float(i % 50), 0, float(i / 50));
      owner->Scale().SetVector(1.5f, 1.5f, 1.5f);
      auto* fx = GetOrCreateFXOn<TKRTBAnimatedSpriteFX>(*owner, "beacon");
      SetUpSprite(fx->Sprite(), i);
      fx->SetManager(&manager);
      owners.push_back(owner);
      effects.push_back(fx);
    }
  }
};

void BM_AnimatedSpriteEffectsFrame(benchmark::State& state) {
  TEffectWorld world;
  double t = 1;
  float sum = 0;
  TMat4f m;
  for (auto _ : state) {
    t += kFrame;
    for (TKRTBaseSceneObject* owner : world.owners) owner->ProgressBehavioursAndEffects({kFrame, t});
    for (TXPFXEffect* effect : world.manager.Effects()) {
      effect->GetRenderMatrix(m);
      sum += m[3].x;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_AnimatedSpriteEffectsFrame)->Unit(benchmark::kMicrosecond);

void BM_AnimatedSpriteEffectsStep(benchmark::State& state) {
  TEffectWorld world;
  double t = 1;
  for (auto _ : state) {
    t += kFrame;
    for (TKRTBaseSceneObject* owner : world.owners) owner->ProgressBehavioursAndEffects({kFrame, t});
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_AnimatedSpriteEffectsStep)->Unit(benchmark::kMicrosecond);

void BM_StandAloneAnimatedSprites(benchmark::State& state) {
  TKRTBaseSceneObject root;
  std::vector<TKRTAnimatedSprite*> sprites;
  for (int i = 0; i < kObjects; ++i) {
    auto* sprite = root.CreateChild<TKRTAnimatedSprite>();
    SetUpSprite(*sprite, i);
    sprite->Position().SetPoint(float(i % 50), 1.5f, float(i / 50));
    sprites.push_back(sprite);
  }
  double t = 1;
  float sum = 0;
  for (auto _ : state) {
    t += kFrame;
    for (TKRTAnimatedSprite* sprite : sprites) sprite->ProgressFrame({kFrame, t});
    for (TKRTAnimatedSprite* sprite : sprites) sum += sprite->GetAbsoluteMatrix()[3].x;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_StandAloneAnimatedSprites)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_spriteeffects
