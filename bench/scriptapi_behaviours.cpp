// The behaviour family under load: a compiled state makes a throw behaviour
// on each of 1,000 game objects and sets five of its properties by name,
// against C++ making the same behaviour by class name and setting the same
// properties by name; and a manager row finding its manager by name among
// 200, the last one asked.
// Targets: the script pass within 1.5x of the C++ pass and under 5 ms; one
// lookup under 1 microsecond.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "behaviours/behaviourclasses.h"
#include "effects/collection/pfxcollection.h"
#include "effects/effectclasses.h"
#include "objects/gameobject.h"
#include "scene/tree/behaviours.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "scriptapi/behaviours/behaviours.h"
#include "scriptapi/machines/machines.h"
#include "scriptapi/scriptapi.h"

using namespace engine;

namespace bench_scriptapi_behaviours {
namespace {

constexpr int kObjects = 1000;
constexpr int kManagers = 200;

// Objects without behaviours, their handles in the script's integer array,
// and a machine whose state arms them all.
struct Range {
  TXStateMachine machine;
  std::vector<std::unique_ptr<TXGameObject>> objects;

  Range() {
    RegisterBehaviourTableClasses();
    scriptapi::InstallScriptApi();
    FreeDMScriptInstance();
    machine.AddScriptState("Arm",
                           "var i, b: Integer;\n"
                           "for i := 0 to ArrayGetCount() - 1 do\n"
                           "begin\n"
                           "  b := BehaviourCreate(ArrayGetValueByIndex(i), 'TXThrowBehaviour', True, False);\n"
                           "  SetBehaviourFloatProperty(b, 'Speed', 9);\n"
                           "  SetBehaviourFloatProperty(b, 'Gravity', 18);\n"
                           "  SetBehaviourFloatProperty(b, 'EnergyLoss', 0.5);\n"
                           "  SetBehaviourBoolProperty(b, 'Rotate', False);\n"
                           "  SetBehaviourAffineVectorProperty(b, 'TargetPosition', i, 0, 4);\n"
                           "end;");
    machine.CompileAllStates();
    machine.SelectStateIndex(0);
    ScriptIntegerArrayFill();
  }
  void ScriptIntegerArrayFill() {
    std::vector<int32_t>& values = scriptapi::ScriptIntegerArray();
    values.clear();
    for (int i = 0; i < kObjects; ++i) {
      objects.push_back(std::make_unique<TXGameObject>());
      values.push_back(objects.back()->ScriptId.Handle());
    }
  }
  void Clear() {
    for (const auto& object : objects) object->GetBehaviours().Clear();
  }
  ~Range() {
    objects.clear();
    machine.ClearStates();
    FreeDMScriptInstance();
  }
};

void BM_ScriptStateArmsObjects(benchmark::State& state) {
  Range range;
  for (auto _ : state) {
    range.machine.RunCurrentStateDirect();
    state.PauseTiming();
    if (range.objects.back()->GetBehaviours().Count() != 1) {
      state.SkipWithError("no throw behaviour made");
      return;
    }
    range.Clear();
    state.ResumeTiming();
  }
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_ScriptStateArmsObjects)->Unit(benchmark::kMillisecond);

void BM_DirectCallsArmObjects(benchmark::State& state) {
  Range range;
  for (auto _ : state) {
    float i = 0;
    for (const auto& object : range.objects) {
      TKRTBehaviour* b = CreateBehaviourByName(*object, "TXThrowBehaviour");
      b->SetFloatProperty("Speed", 9);
      b->SetFloatProperty("Gravity", 18);
      b->SetFloatProperty("EnergyLoss", 0.5f);
      b->SetBoolProperty("Rotate", false);
      b->SetVectorProperty("TargetPosition", i++, 0, 4);
    }
    state.PauseTiming();
    range.Clear();
    state.ResumeTiming();
  }
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_DirectCallsArmObjects)->Unit(benchmark::kMillisecond);

// The row's routine as compiled scripts call it.
template <class F>
F ManagerRoutine(std::string_view name) {
  for (const scriptapi::TApiRow& row : scriptapi::PFXManagerRows())
    if (std::string_view(row.Declaration).find(std::string(name) + "(") != std::string_view::npos)
      return reinterpret_cast<F>(row.Routine);
  return nullptr;
}

void BM_ManagerFoundByNameAmong200(benchmark::State& state) {
  RegisterEffectClasses();
  TXPFXCollection collection;
  for (int i = 0; i < kManagers; ++i) collection.Add()->SetPFXType(TXPFXType::pfxFire);
  using Get = float (*)(TScriptStringRef);
  const Get size = ManagerRoutine<Get>("GetPFXFireFXManagerParticleSize");
  if (!size) {
    state.SkipWithError("the row is missing");
    return;
  }
  const TScriptString last("pfxmanager" + std::to_string(kManagers));
  float sum = 0;
  for (auto _ : state) sum += size(last.Ref());
  benchmark::DoNotOptimize(sum);
  if (sum == 0) state.SkipWithError("the last manager was not found");
}
BENCHMARK(BM_ManagerFoundByNameAmong200)->Unit(benchmark::kNanosecond);

}  // namespace

}  // namespace bench_scriptapi_behaviours
