// 2,000 game objects walking a loop of four points on a preset of three
// speed levels (the sample walker's), against the same objects on the plain
// step along the same tracks. One iteration is one frame of 60 a second;
// every 30 frames the running animation of each object ends, as a walk
// cycle of half a second would. The preset step should stay within 2x of
// the plain one.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "content/animations/animation.h"
#include "content/animations/trackpointpresets.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "movement/track/trackpoint.h"
#include "objects/actors/animations.h"
#include "objects/actors/lodactor.h"
#include "objects/gameobject.h"

using namespace engine;

namespace bench_presets {
namespace {

constexpr int kObjects = 2000;
constexpr double kFrame = 1.0 / 60;

struct TWalkers {
  TXLODActor actor;
  TXTrackPointPreset preset;
  std::vector<std::unique_ptr<TXGameObject>> objects;

  explicit TWalkers(bool withPreset) {
    const std::pair<const char*, int> animations[] = {{"walk", 0}, {"run", 20}, {"walk_start", 40}, {"walk_stop", 50}};
    for (const auto& [name, start] : animations) {
      TXAnimation* a = actor.Animations()->Add();
      a->Name = name;
      a->StartFrame = start;
      a->EndFrame = start + 9;
    }
    actor.AddVariant();
    preset.Name = "Walker";
    preset.MaxTurnAngle = 90;
    preset.MinMoveStep = 0.02f;
    preset.MaxMoveStep = 0.08f;
    preset.ZeroStart = true;
    for (float step : {0.02f, 0.04f, 0.08f}) {
      TXTrackPointMoveInfo* level = preset.AddMoveInfo();
      level->MoveStep = step;
      level->AccelStart = step / 10;
      level->AccelStop = step / 5;
      level->AnimCycle.SetName(step < 0.08f ? "walk" : "run");
      level->AnimStart.SetName("walk_start");
      level->AnimStop.SetName("walk_stop");
    }
    preset.SortMoveInfos();
    for (int i = 0; i < kObjects; ++i) {
      auto object = std::make_unique<TXGameObject>();
      object->SetIsWorldObject(true);
      object->SetOwnProperties(std::make_unique<TXProperties>());
      object->Properties()->FrameAnimationProperty()->Enabled = true;
      object->SetLODActor(&actor);
      object->Direction().SetVector(0, 1, 0);
      object->Up().SetVector(0, 0, 1);
      const float x = float(i % 50) * 3, z = float(i / 50) * 3;
      object->Position().SetPoint(x, 0, z);
      auto* track = new TXMovingTrackPoint(object.get());
      object->SetOwnTrackPoint(track);
      for (const auto& [dx, dz] : {std::pair{2.f, 0.f}, {2.f, 2.f}, {0.f, 2.f}, {0.f, 0.f}})
        track->AddPoint({x + dx, 0, z + dz});
      track->MoveStepInterval = 20;
      track->EpsilonDistance = 0.1f;
      track->SetMoveStep(0.04f);
      if (withPreset) track->SetCurrentPreset(&preset);
      track->SetMovementMode(TXMovementMode::mmDoTrackListLoop);
      objects.push_back(std::move(object));
    }
  }
  ~TWalkers() { objects.clear(); }

  void Frame(int frame) {
    for (const auto& object : objects) {
      if (frame % 30 == 0 && object->OnEndFrameReachedHandler) object->OnEndFrameReachedHandler(object.get());
      TXTrackPoint& track = *object->TrackPoint();
      track.Progress(kFrame);
      track.ProgressRotating(kFrame);
      track.ProgressArrow(kFrame);
    }
  }
};

void RunWalkers(benchmark::State& state, bool withPreset) {
  TWalkers walkers(withPreset);
  int frame = 0;
  for (auto _ : state) walkers.Frame(frame++);
}

void BM_PresetStep(benchmark::State& state) { RunWalkers(state, true); }
BENCHMARK(BM_PresetStep)->Unit(benchmark::kMicrosecond);

void BM_PlainStepSameTracks(benchmark::State& state) { RunWalkers(state, false); }
BENCHMARK(BM_PlainStepSameTracks)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_presets
