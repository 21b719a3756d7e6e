// The frame step of 5,000 world game objects on the default track point,
// each running a one-line state every 400 ms of game time, at 60 frames a
// second, against a plain loop doing the same accumulator arithmetic (and
// counting the runs instead of making them). One iteration is one frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/gameobject.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

using namespace engine;

namespace bench_gameobjects {
namespace {

constexpr int kObjects = 5000;
constexpr double kFrame = 1.0 / 60;

volatile int32_t sink;
extern "C" void ENGINE_SCRIPT_CALL BenchSink(int32_t v) { sink = v; }
void RegisterBenchNatives(TXDMScript& host) { BindNative(host, "procedure Sink(v: Integer)", &BenchSink); }

void BM_GameObjectFrameStep(benchmark::State& state) {
  SetScriptBindingRegistration(TScriptBindingFamily::sbfMiscUtilities, &RegisterBenchNatives);
  TXStateMachine master;
  master.AddScriptState("Run", "Sink(1);");
  master.SelectFirstState();
  std::vector<std::unique_ptr<TXGameObject>> objects;
  for (int i = 0; i < kObjects; ++i) {
    auto object = std::make_unique<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetIsWorldObject(true);
    TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
    sm->StateMachineInterval = 400;
    sm->SetStateMachine(&master);  // the compiled state is shared
    // Spread the runs over the frames.
    object->StateMachineAccumulator = float(i % 24) / 24;
    objects.push_back(std::move(object));
  }
  double now = 0;
  for (auto _ : state) {
    now += kFrame;
    const TKRTProgressTimes times{kFrame, now};
    for (const auto& object : objects) object->ProgressFrame(times);
  }
  objects.clear();
  FreeDMScriptInstance();
  SetScriptBindingRegistration(TScriptBindingFamily::sbfMiscUtilities, nullptr);
}
BENCHMARK(BM_GameObjectFrameStep)->Unit(benchmark::kMicrosecond);

void BM_PlainAccumulatorLoop(benchmark::State& state) {
  std::vector<float> accumulators(kObjects);
  for (int i = 0; i < kObjects; ++i) accumulators[size_t(i)] = float(i % 24) / 24;
  int64_t runs = 0;
  for (auto _ : state) {
    for (float& a : accumulators) {
      a += float(1.0 * (kFrame * 1000.0) / 400);
      if (a > 1.0f) {
        a -= std::trunc(a);
        ++runs;
      }
    }
    benchmark::DoNotOptimize(accumulators.data());
  }
  benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_PlainAccumulatorLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_gameobjects
