// 2,000 game objects stepping their plain track (a loop of four points,
// 1 unit and 10 degrees per 100 ms) for 60 frames a second, against a plain
// loop moving 2,000 points toward their targets at the same speed. One
// iteration is one frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"

using namespace engine;

namespace bench_trackpoints {
namespace {

constexpr int kObjects = 2000;
constexpr double kFrame = 1.0 / 60;

void BM_TrackPointPlainStep(benchmark::State& state) {
  std::vector<std::unique_ptr<TXGameObject>> objects;
  for (int i = 0; i < kObjects; ++i) {
    auto object = std::make_unique<TXGameObject>();
    object->SetIsWorldObject(true);
    object->Direction().SetVector(0, 1, 0);
    object->Up().SetVector(0, 0, 1);
    const float x = float(i % 50) * 3, z = float(i / 50) * 3;
    object->Position().SetPoint(x, 0, z);
    auto* track = new TXMovingTrackPoint(object.get());
    object->SetOwnTrackPoint(track);
    for (const auto& [dx, dz] : {std::pair{2.f, 0.f}, {2.f, 2.f}, {0.f, 2.f}, {0.f, 0.f}})
      track->AddPoint({x + dx, 0, z + dz});
    track->EpsilonDistance = 0.1f;
    track->SetMovementMode(TXMovementMode::mmDoTrackListLoop);
    objects.push_back(std::move(object));
  }
  for (auto _ : state)
    for (const auto& object : objects) {
      TXTrackPoint& track = *object->TrackPoint();
      track.Progress(kFrame);
      track.ProgressRotating(kFrame);
      track.ProgressArrow(kFrame);
    }
}
BENCHMARK(BM_TrackPointPlainStep)->Unit(benchmark::kMicrosecond);

void BM_PlainPointsTowardTargets(benchmark::State& state) {
  struct P {
    float x, z, tx, tz;
  };
  std::vector<P> points;
  for (int i = 0; i < kObjects; ++i) points.push_back({float(i % 50) * 3, float(i / 50) * 3, 0, 0});
  for (P& p : points) p.tx = p.x + 2, p.tz = p.z;
  const float step = float(kFrame * 1000 / 100);
  for (auto _ : state) {
    for (P& p : points) {
      const float dx = p.tx - p.x, dz = p.tz - p.z, d = std::sqrt(dx * dx + dz * dz);
      if (d <= step) {
        p.x = p.tx, p.z = p.tz;
        p.tx = p.z, p.tz = p.x;  // a new target
      } else {
        p.x += dx / d * step, p.z += dz / d * step;
      }
    }
    benchmark::DoNotOptimize(points.data());
  }
}
BENCHMARK(BM_PlainPointsTowardTargets)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_trackpoints
