// Fire on many managers: FireStep over 8 managers of 2,048 particles each
// (every particle ages and moves each step; the dead are refilled at once).
// Reference: a plain struct-of-arrays loop doing the same ageing, motion
// and refill with the same cosmetic generator. Target: within 2x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "base/maths/rotations.h"
#include "base/maths/seededrandom.h"
#include "effects/fire/fire.h"

using namespace engine;

namespace bench_fireeffects {
namespace {

// Steps eight fires of 2,048 particles in both benchmarks, so each reports 8 * 2,048 = 16,384
// items an iteration and the rates compare directly. Both seed the cosmetic generator with 1 and
// step every fire once before timing, which keeps the initial fill out of the measurement.
constexpr int kManagers = 8;
constexpr int kParticles = 2048;
constexpr float kStep = 0.016f;

void BM_FireStep(benchmark::State& state) {
  SetCosmeticRandomSeed(1);
  std::vector<std::unique_ptr<TKRTFireFXManager>> managers;
  for (int i = 0; i < kManagers; ++i) {
    auto m = std::make_unique<TKRTFireFXManager>();
    m->SetMaxParticles(kParticles);
    m->UseInterval = false;
    m->FireStep(nullptr, kStep, 0.1f, 3, 1);
    managers.push_back(std::move(m));
  }
  for (auto _ : state)
    for (auto& m : managers) m->FireStep(nullptr, kStep, 0.1f, 3, 1);
  state.SetItemsProcessed(int64_t(state.iterations()) * kManagers * kParticles);
}
BENCHMARK(BM_FireStep);

// The same particles as separate arrays.
struct TPlainFire {
  std::vector<float> px, py, pz, sx, sy, sz, life;
  int count = 0;
  float timer = 0;
};

void PlainStep(TPlainFire& f, float dt) {
  const float dirY = 0.5f, radius = 1;
  for (int i = 0; i < f.count;) {
    f.life[i] -= dt;
    if (f.life[i] <= 0) {
      // The last live particle overwrites the dead one and i stays put, because the moved particle
      // has not aged in this pass yet. Advancing i here would skip it for a step.
      --f.count;
      f.px[i] = f.px[f.count], f.py[i] = f.py[f.count], f.pz[i] = f.pz[f.count];
      f.sx[i] = f.sx[f.count], f.sy[i] = f.sy[f.count], f.sz[i] = f.sz[f.count];
      f.life[i] = f.life[f.count];
      continue;
    }
    // Speed changes before position uses it: a new particle's first step gives sy = 1 + 0.5 *
    // 0.016 = 1.008, then raises py by 0.016128.
    f.sy[i] += dirY * dt;
    f.px[i] += f.sx[i] * dt, f.py[i] += f.sy[i] * dt, f.pz[i] += f.sz[i] * dt;
    ++i;
  }
  f.timer += dt / 0.1f;
  const float next = f.timer - std::floor(f.timer);
  while (f.count < kParticles) {
    TVec3f p{(2 * float(CosmeticRandom()) - 1) * radius, (2 * float(CosmeticRandom()) - 1) * radius,
             (2 * float(CosmeticRandom()) - 1) * radius};
    Vec3fRotateYInPlace(p, 2 * std::numbers::pi_v<float> * float(CosmeticRandom()));
    const int i = f.count++;
    f.px[i] = p.x, f.py[i] = p.y, f.pz[i] = p.z;
    f.sx[i] = 0, f.sy[i] = 1, f.sz[i] = 0;
    // A draw between 0 and 1 gives a life of 1.5 to 3, which is about 94 to 188 steps of 0.016.
    f.life[i] = (0.5f * float(CosmeticRandom()) + 0.5f) * 3;
  }
  f.timer = next;
}

void BM_PlainFireStep(benchmark::State& state) {
  SetCosmeticRandomSeed(1);
  std::vector<TPlainFire> fires(kManagers);
  for (TPlainFire& f : fires) {
    // PlainStep writes by index and never grows the arrays, so they need their full size first.
    // The count stays 0, so the first step only refills.
    for (auto* v : {&f.px, &f.py, &f.pz, &f.sx, &f.sy, &f.sz, &f.life}) v->assign(kParticles, 0);
    PlainStep(f, kStep);
  }
  for (auto _ : state)
    for (TPlainFire& f : fires) PlainStep(f, kStep);
  state.SetItemsProcessed(int64_t(state.iterations()) * kManagers * kParticles);
}
BENCHMARK(BM_PlainFireStep);

}  // namespace

}  // namespace bench_fireeffects
