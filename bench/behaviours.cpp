// Behaviours on many objects: 5,000 scene objects, each with an inertia
// (damping on, a translation speed and a turn speed), progressed for a
// frame through the scene tree. Reference: a plain loop over structs doing
// the same damping law (sub-steps of at most 0.01 s), the same move and the
// same turn of the direction and up vectors. Target: within 3x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "behaviours/physics/inertia.h"
#include "scene/tree/sceneobject.h"

using namespace engine;

namespace {

constexpr int kObjects = 5000;
constexpr double kFrame = 0.016;

void BM_InertiaFrame(benchmark::State& state) {
  TKRTBaseSceneObject root;
  for (int i = 0; i < kObjects; ++i) {
    auto* object = root.CreateChild<TKRTBaseSceneObject>();
    object->SetPosition({float(i % 100), 0, float(i / 100), 1});
    TKRTBInertia* inertia = GetOrCreateInertia(*object);
    inertia->TranslationDamping().SetValues(0.01f, 0.1f, 0.01f);
    inertia->RotationDamping().SetValues(0, 0.05f, 0);
    inertia->TranslationSpeed().SetVector(1 + float(i % 7), 0, 0.5f);
    inertia->TurnSpeed = 20 + float(i % 11);
  }
  double t = 0;
  for (auto _ : state) {
    t += kFrame;
    root.ProgressFrame({kFrame, t});
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_InertiaFrame);

struct TPlainBody {
  TVector4f position, speed;
  TVector4f direction{0, 0, 1, 0}, up{0, 1, 0, 0};
  float turnAngle = 0, turnSpeed = 0;
};

double PlainDamp(double speed, double dt, double constant, double linear, double quadratic) {
  while (dt > 0) {
    const double step = dt > 0.01 ? 0.01 : dt;
    dt -= step;
    speed -= (speed * (speed * quadratic + linear) + constant) * step;
  }
  return speed;
}

void BM_PlainFrame(benchmark::State& state) {
  std::vector<TPlainBody> bodies(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    bodies[size_t(i)].position = {float(i % 100), 0, float(i / 100), 1};
    bodies[size_t(i)].speed = {1 + float(i % 7), 0, 0.5f, 0};
    bodies[size_t(i)].turnSpeed = 20 + float(i % 11);
  }
  for (auto _ : state) {
    for (TPlainBody& b : bodies) {
      const double s =
          std::sqrt(double(b.speed.x) * b.speed.x + double(b.speed.y) * b.speed.y + double(b.speed.z) * b.speed.z);
      if (s > 0) {
        const double s2 = PlainDamp(s, kFrame, 0.01, 0.1, 0.01);
        const float f = s2 > 0 ? float(s2 / s) : 0;
        for (int k = 0; k < 4; ++k) b.speed[k] *= f;
      }
      const double r = PlainDamp(b.turnSpeed, kFrame, 0, 0.05, 0);
      b.turnSpeed = r > 0 ? float(r) : 0;
      for (int k = 0; k < 4; ++k) b.position[k] += b.speed[k] * float(kFrame);
      const float step = b.turnSpeed * float(kFrame);
      const TMat4f m = Mat4fMakeRotation(b.up.xyz(), -step * float(M_PI / 180));
      b.up = Vec4fNormalizeXYZ(Vec4fTransform(b.up, m));
      b.direction = Vec4fNormalizeXYZ(Vec4fTransform(b.direction, m));
      b.turnAngle += step;
    }
    benchmark::DoNotOptimize(bodies.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_PlainFrame);

}  // namespace
