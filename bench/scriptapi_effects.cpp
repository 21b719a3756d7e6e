// Effects on game objects by manager name and key under load: a compiled
// state switches the particle source of each of 10,000 game objects on
// with GameObjectPFXEnabledByHandle (the sources exist), against C++ doing
// the same through the collection's GetOrCreateEffect and the field.
// Target: the script pass within 1.5x of the C++ pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/collection/pfxcollection.h"
#include "effects/effectclasses.h"
#include "effects/particles/source.h"
#include "objects/gameobject.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "scriptapi/frame/arrays.h"
#include "scriptapi/scriptapi.h"

using namespace engine;

namespace bench_scriptapi_effects {
namespace {

constexpr int kObjects = 10000;

// Objects each carrying the source "chimney" of the manager "Smoke", their
// handles in the script's integer array, and a machine whose state
// switches them all.
struct Chimneys {
  TXPFXCollection collection;  // the current collection while it lives
  TXStateMachine machine;
  std::vector<std::unique_ptr<TXGameObject>> objects;

  Chimneys() {
    RegisterEffectClasses();
    scriptapi::InstallScriptApi();
    FreeDMScriptInstance();
    TXPFXItem* smoke = collection.Add();
    smoke->SetName("Smoke");
    smoke->SetPFXType(TXPFXType::pfxPerlin);
    collection.SetEnabled(true);
    machine.AddScriptState("Light",
                           "var i: Integer;\n"
                           "for i := 0 to ArrayGetCount() - 1 do\n"
                           "  GameObjectPFXEnabledByHandle(ArrayGetValueByIndex(i), 'Smoke', 'chimney', True);");
    machine.CompileAllStates();
    machine.SelectStateIndex(0);
    std::vector<int32_t>& values = scriptapi::ScriptIntegerArray();
    values.clear();
    for (int i = 0; i < kObjects; ++i) {
      objects.push_back(std::make_unique<TXGameObject>());
      collection.GetOrCreateEffect(objects.back().get(), "Smoke", "chimney");
      values.push_back(objects.back()->ScriptId.Handle());
    }
  }
  // Every source off again; false when one is missing.
  bool SwitchOff() {
    for (const auto& object : objects) {
      auto* source = FindFXOn<TKRTSourcePFXEffect>(*object, "chimney");
      if (!source || !source->Enabled) return false;
      source->Enabled = false;
    }
    return true;
  }
  // Between timed passes: every source must have been switched on.
  bool SwitchOffUntimed(benchmark::State& state) {
    state.PauseTiming();
    if (!SwitchOff()) {
      state.SkipWithError("a source was not switched on");
      return false;
    }
    state.ResumeTiming();
    return true;
  }
  ~Chimneys() {
    objects.clear();
    machine.ClearStates();
    FreeDMScriptInstance();
  }
};

void BM_ScriptStateSwitchesSources(benchmark::State& state) {
  Chimneys chimneys;
  for (auto _ : state) {
    chimneys.machine.RunCurrentStateDirect();
    if (!chimneys.SwitchOffUntimed(state)) return;
  }
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_ScriptStateSwitchesSources)->Unit(benchmark::kMillisecond);

void BM_DirectCallsSwitchSources(benchmark::State& state) {
  Chimneys chimneys;
  for (auto _ : state) {
    for (const auto& object : chimneys.objects)
      if (auto* source = dynamic_cast<TKRTSourcePFXEffect*>(
              chimneys.collection.GetOrCreateEffect(object.get(), "Smoke", "chimney")))
        source->Enabled = true;
    if (!chimneys.SwitchOffUntimed(state)) return;
  }
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_DirectCallsSwitchSources)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_scriptapi_effects
