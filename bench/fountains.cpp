// Fountains: 8 fountain effects of 1,000 live particles each, every frame
// emitting, removing the dead and moving the rest (the effect's own step,
// without drawing). Reference: the same emission, removal and motion over
// a std::vector of plain records per fountain. Target: within 3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/maths/seededrandom.h"
#include "effects/fountain/fountain.h"

using namespace engine;

namespace bench_fountains {
namespace {

// Runs the same fountain settings through the effect's own Step and through a plain loop over its
// particle records. Both sides are seeded alike and warmed up for kParticles frames before timing.
// The item count is the nominal 8 * 1,000 per iteration, not a tally of live particles.
constexpr int kFountains = 8;
constexpr int kParticles = 1000;

// Settings that keep about kParticles alive: one new particle a frame, each
// living kParticles frames.
void Configure(TKRTBFountainFX& fx) {
  fx.SetMaxParticles(kParticles);
  fx.AddPerTime = 1;
  fx.DelPerTime = 1;
  // Equal limits give every particle the same life step: life starts at 1 in the plain loop and
  // loses 0.001 a frame, so it lasts about 1,000 frames.
  fx.LifeFactorMin = fx.LifeFactorMax = 1.0f / kParticles;
  fx.Gravity = 0.01f;
  fx.ParticleMassMin = fx.ParticleMassMax = 0;
}

void BM_FountainSteps(benchmark::State& state) {
  SetCosmeticRandomSeed(1);
  std::vector<std::unique_ptr<TKRTBaseSceneObject>> owners;
  std::vector<TKRTBFountainFX*> fountains;
  for (int i = 0; i < kFountains; ++i) {
    owners.push_back(std::make_unique<TKRTBaseSceneObject>());
    auto* fx = GetOrCreateFXOn<TKRTBFountainFX>(*owners.back(), "Jet");
    Configure(*fx);
    // At one new particle a frame, kParticles untimed steps bring the fountain up to its steady
    // population.
    for (int f = 0; f < kParticles; ++f) fx->Step();
    fountains.push_back(fx);
  }
  for (auto _ : state)
    for (TKRTBFountainFX* fx : fountains) fx->Step();
  state.SetItemsProcessed(int64_t(state.iterations()) * kFountains * kParticles);
}
BENCHMARK(BM_FountainSteps);

// The same simulation over a vector of the same records.
struct TPlainFountain {
  std::vector<TXFountainParticle> particles;
  int32_t emitted = 0;
};

void PlainStep(TPlainFountain& f, const TKRTBFountainFX& s) {
  // The cap is tested before the dead are removed, so a full fountain emits nothing this frame
  // even if a place is freed below; the next frame can fill it.
  if (int32_t(f.particles.size()) < kParticles) {
    TXFountainParticle p;
    p.Number = f.emitted++;
    p.Position = {float(CosmeticRandom()) - 0.5f, 0, float(CosmeticRandom()) - 0.5f};
    const float angle = float(CosmeticRandomInt(s.AngleStartMax - s.AngleStartMin)) * float(M_PI) / 180;
    p.Speed = float(CosmeticRandomInt(s.VelocityMax - s.VelocityMin) + s.VelocityMin) * 0.1f;
    const float spread = s.FountainSizeMin + float(CosmeticRandom()) * (s.FountainSizeMax - s.FountainSizeMin);
    // Velocity is horizontal only; the vertical motion comes from Speed and Time in the loop
    // below.
    p.Velocity = {std::cos(angle) * p.Speed * spread, 0, std::sin(angle) * p.Speed * spread};
    p.Life = 1;
    p.Bounces = 1;
    p.Size = float(CosmeticRandomInt(s.ParticlesSizeMax - s.ParticlesSizeMin) + s.ParticlesSizeMin) * 0.1f;
    p.TimeStep = s.TimesFactorMin + CosmeticRandom() * (s.TimesFactorMax - s.TimesFactorMin);
    p.LifeStep = s.LifeFactorMin + float(CosmeticRandom()) * (s.LifeFactorMax - s.LifeFactorMin);
    p.Color = p.StartColor = s.ColorStart;
    p.EndColor = s.ColorEnd;
    p.Mass = s.ParticleMassMin + float(CosmeticRandom()) * (s.ParticleMassMax - s.ParticleMassMin);
    p.BounceLoss = s.BoundingFactorMin + float(CosmeticRandom()) * (s.BoundingFactorMax - s.BoundingFactorMin);
    f.particles.push_back(p);
  }
  // Particles stay in emission order and share one life step, so the dead are at the front and the
  // survivors shift down to close the gap.
  f.particles.erase(
      std::remove_if(f.particles.begin(), f.particles.end(), [](const TXFountainParticle& p) { return p.Life <= 0; }),
      f.particles.end());
  for (TXFountainParticle& p : f.particles) {
    p.Life -= p.LifeStep;
    // A particle below the floor stops moving but still ages and changes colour until its life
    // runs out.
    if (p.Position.y >= s.Floor) {
      const auto t = float(p.Time);
      p.Position.x += p.Velocity.x;
      // The rise turns into a fall as t grows: with Speed 1, Gravity 0.01 and Mass 0, t = 10 adds
      // 10 + 1 - 1 = 10, while t = 200 adds 200 + 1 - 400 = -199.
      p.Position.y = p.Position.y + t + p.Speed - t * t * (s.Gravity + p.Mass);
      p.Position.z += p.Velocity.z;
    }
    // Life can end slightly below 0, so the clamp keeps the blend from passing EndColor. With Life
    // 0.75 and PowerColor 2, k is 0.25 squared, or 0.0625.
    const float k = std::pow(std::clamp(1 - p.Life, 0.0f, 1.0f), s.PowerColor);
    p.Color = {
        p.StartColor.x + (p.EndColor.x - p.StartColor.x) * k, p.StartColor.y + (p.EndColor.y - p.StartColor.y) * k,
        p.StartColor.z + (p.EndColor.z - p.StartColor.z) * k, p.StartColor.w + (p.EndColor.w - p.StartColor.w) * k};
    p.Time += p.TimeStep;
  }
}

void BM_PlainFountainSteps(benchmark::State& state) {
  SetCosmeticRandomSeed(1);
  TKRTBaseSceneObject owner;
  // This effect only supplies settings to PlainStep and is never stepped itself.
  auto* settings = GetOrCreateFXOn<TKRTBFountainFX>(owner, "Settings");
  Configure(*settings);
  std::vector<TPlainFountain> fountains(kFountains);
  for (TPlainFountain& f : fountains)
    for (int i = 0; i < kParticles; ++i) PlainStep(f, *settings);
  for (auto _ : state)
    for (TPlainFountain& f : fountains) PlainStep(f, *settings);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFountains * kParticles);
}
BENCHMARK(BM_PlainFountainSteps);

}  // namespace

}  // namespace bench_fountains
