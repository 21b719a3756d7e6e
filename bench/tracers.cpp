// Tracers: 500 trails of 20 points whose heads move two minimum steps a
// frame, so every trail adds a point, drops its oldest and ages the rest
// each step (the manager's own step, without drawing). Reference: the
// same head handling, limit and ageing over a std::deque of plain points
// per trail. Target: within 2x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "base/maths/seededrandom.h"
#include "base/maths/vectorgeometry.h"
#include "effects/tracer/tracer.h"

using namespace engine;

namespace bench_tracers {
namespace {

constexpr int kTrails = 500;
constexpr int kPoints = 20;
constexpr float kStep = 1.0f;

void BM_TracerSteps(benchmark::State& state) {
  SetCosmeticRandomSeed(1);
  TXTracerFXManager manager;
  manager.SetMaxPoints(kPoints);
  manager.MinStep = kStep;
  manager.AddPreset(-1)->LifeTime = 1e6f;
  std::vector<std::unique_ptr<TKRTBaseSceneObject>> owners;
  std::vector<TXTracerParticle*> trails;
  for (int i = 0; i < kTrails; ++i) {
    owners.push_back(std::make_unique<TKRTBaseSceneObject>());
    auto* fx = GetOrCreateFXOn<TXTracerFX>(*owners.back(), "Trace");
    manager.AttachEffect(fx);
    trails.push_back(fx->Particle());
  }
  // The heads move through the trails' offsets: the owners' matrices stay
  // out of the measure.
  double now = 0;
  auto frame = [&] {
    for (TXTracerParticle* t : trails) t->Offset.x += 2 * kStep;
    now += 0.02;
    manager.ProgressFrame({0.02, now});
  };
  for (int f = 0; f < kPoints * 2; ++f) frame();
  for (auto _ : state) frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kTrails * kPoints);
}
BENCHMARK(BM_TracerSteps);

struct TPlainPoint {
  TVec3f position;
  float age = 0;
  int32_t preset = 0;
  TVec3f direction{1, 0, 0};
  float length = 0;
};

struct TPlainTrail {
  std::deque<TPlainPoint> points;
  TVec3f head{0, 0, 0};
  TVec3f centre{0, 0, 0};
};

void Link(TPlainPoint& from, const TVec3f& to) {
  const TVec3f d = Vec3fSub(to, from.position);
  from.length = Vec3fLength(d);
  from.direction = from.length > 0 ? Vec3fScale(d, 1 / from.length) : TVec3f{1, 0, 0};
}

void Push(TPlainTrail& t, const TVec3f& p) {
  if (!t.points.empty()) Link(t.points.back(), p);
  TPlainPoint point;
  point.position = p;
  t.points.push_back(point);
}

void PlainStep(TPlainTrail& t, float dt, float life) {
  const size_t n = t.points.size();
  if (n >= 2) {
    TPlainPoint& a = t.points[n - 2];
    TPlainPoint& b = t.points[n - 1];
    Link(a, t.head);
    b.position = t.head;
    b.age = 0;
    if (a.length > kStep) Push(t, t.head);
  } else {
    Push(t, t.head);
  }
  while (t.points.size() > size_t(kPoints)) t.points.pop_front();
  for (auto p = t.points.rbegin(); p != t.points.rend(); ++p) {
    p->age += dt / life;
    if (p->age > 1) p->age = 0;
  }
  TVec3f sum{0, 0, 0};
  for (const TPlainPoint& p : t.points) sum = Vec3fAdd(sum, p.position);
  t.centre = Vec3fScale(sum, 1 / float(t.points.size()));
}

void BM_PlainDequeSteps(benchmark::State& state) {
  std::vector<TPlainTrail> trails(kTrails);
  auto frame = [&] {
    for (TPlainTrail& t : trails) {
      t.head.x += 2 * kStep;
      PlainStep(t, 0.02f, 1e6f);
    }
  };
  for (int f = 0; f < kPoints * 2; ++f) frame();
  for (auto _ : state) frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kTrails * kPoints);
}
BENCHMARK(BM_PlainDequeSteps);

}  // namespace

}  // namespace bench_tracers
