// One frame's step of the weather's moving parts: a sediment cube of three
// particle types x 1000 particles (fall, wind, the camera's motion, rebirth
// of those that leave the box) and the full 1,000-cloud layer (drift, rim
// test, height and facing), each against a plain loop that moves the same
// positions the same way.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/maths/vectortypes.h"
#include "environment/sky/air.h"
#include "environment/sky/clouds.h"
#include "environment/sky/particlecubes.h"
#include "script/gameclock.h"

namespace {
using namespace engine;

constexpr int kTypes = 3, kParticles = 1000;
constexpr double kFrame = 1.0 / 60;

struct SedimentFixture {
  SedimentFixture() {
    clock.Reset();
    air.SetDateTimeManager(&clock);
    air.Reset();
    air.WindVector = {0.5f, 0, -0.25f, 1};
    manager.DateTimeManager = &clock;
    manager.Air = &air;
    cube = manager.AddCube();
    for (int i = 0; i < kTypes; ++i) {
      TXParticleItem& type = *cube->ParticleCollection().Add();
      type.WeatherStart = 0;
      type.MonthStart = 1, type.MonthEnd = 12;
      type.WindInteraction = true;
      type.SetCount(kParticles);
      type.CreatingCubeStart = {-25, 15, -25};
      type.CreatingCubeEnd = {25, 25, 25};
      type.Speed = 5.0f + 5 * float(i);
    }
    cube->PreviousCameraPosition = {0, 0, 0};
    cube->LastCameraPosition = {0.1f, 0, 0};
    cube->ProgressFrame({0, 0});
  }
  TXDateTimeManager clock;
  TXAir air;
  TXParticleCubeManager manager;
  TXParticleCube* cube = nullptr;
};

void SedimentCubeStep(benchmark::State& state) {
  SedimentFixture f;
  double time = 0;
  for (auto _ : state) {
    time += kFrame;
    f.manager.Progress({kFrame, time});
  }
  benchmark::DoNotOptimize(f.cube->ParticleCollection().Items(0)->Positions.data());
  state.SetItemsProcessed(state.iterations() * kTypes * kParticles);
}
BENCHMARK(SedimentCubeStep)->Unit(benchmark::kMicrosecond);

// Reference: the same 3000 positions moved by fall, wind and camera shift,
// with the box test and a fixed rebirth point.
void SedimentPlainLoop(benchmark::State& state) {
  std::vector<std::vector<TVec3f>> types(kTypes);
  SedimentFixture f;
  for (int i = 0; i < kTypes; ++i) types[size_t(i)] = f.cube->ParticleCollection().Items(i)->Positions;
  const TVec3f shift{-0.1f * 0.06666667f, 0, 0};
  for (auto _ : state) {
    for (int i = 0; i < kTypes; ++i) {
      const float fall = (5.0f + 5 * float(i)) * float(kFrame);
      const TVec3f d{0.5f * float(kFrame), -fall, -0.25f * float(kFrame)};
      for (TVec3f& p : types[size_t(i)]) {
        p = {p.x + d.x + shift.x, p.y + d.y + shift.y, p.z + d.z + shift.z};
        if (std::fabs(p.x) > 25 || std::fabs(p.y) > 25 || std::fabs(p.z) > 25) p = {0, 20, 0};
      }
    }
    benchmark::DoNotOptimize(types[0].data());
  }
  state.SetItemsProcessed(state.iterations() * kTypes * kParticles);
}
BENCHMARK(SedimentPlainLoop)->Unit(benchmark::kMicrosecond);

struct CloudFixture {
  CloudFixture() {
    clock.Reset();
    air.SetDateTimeManager(&clock);
    air.Reset();
    layer.Air = &air;
    layer.DateTimeManager = &clock;
    layer.Reset();
    layer.SpawnCount.fill(0);
    for (int32_t i = 0; i < TXCloudsBlock::CloudCount; ++i) {
      TXCloud& cloud = *layer.Cloud(i);
      cloud.SetVisible(true);
      cloud.Active = true;
      cloud.HDispersion = float(i % 50);
      cloud.SetPosition({float(i % 40) * 10 - 200, 0, float(i / 40) * 10 - 125, 1});
    }
  }
  TXDateTimeManager clock;
  TXAir air;
  TXCloudsBlock layer;
};

// The wind turns back every frame so that no cloud leaves the layer.
void CloudLayerStep(benchmark::State& state) {
  CloudFixture f;
  double time = 0;
  for (auto _ : state) {
    time += kFrame;
    f.air.WindVector.x = -f.air.WindVector.x;
    f.layer.ProgressFrame({kFrame, time});
  }
  benchmark::DoNotOptimize(f.layer.Cloud(0)->Position().X());
  state.SetItemsProcessed(state.iterations() * TXCloudsBlock::CloudCount);
}
BENCHMARK(CloudLayerStep)->Unit(benchmark::kMicrosecond);

// Reference: the same 1000 positions drifted, rim-tested, raised and given
// a normalised facing in a plain loop.
void CloudPlainLoop(benchmark::State& state) {
  CloudFixture f;
  struct Cloud {
    TVec3f p, d;
    float h, b;
  };
  std::vector<Cloud> clouds;
  for (int32_t i = 0; i < TXCloudsBlock::CloudCount; ++i)
    clouds.push_back({f.layer.Cloud(i)->Position().GetAsAffine(), {0, 1, 0}, f.layer.Cloud(i)->HDispersion, 5});
  float wind = 1;
  const long double rim = std::sqrt(2.0L) * 700;
  for (auto _ : state) {
    wind = -wind;
    const float step = wind * float(kFrame) * 100;
    for (Cloud& c : clouds) {
      c.p.x += step;
      if ((long double)c.p.x * c.p.x + (long double)c.p.z * c.p.z > rim * rim * 1.1L) continue;
      c.p.y = c.h;
      const float l = std::sqrt(c.p.x * c.p.x + (c.h + c.b) * (c.h + c.b) + c.p.z * c.p.z);
      c.d = {c.p.x / l, (c.h + c.b) / l, c.p.z / l};
    }
    benchmark::DoNotOptimize(clouds.data());
  }
  state.SetItemsProcessed(state.iterations() * TXCloudsBlock::CloudCount);
}
BENCHMARK(CloudPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
