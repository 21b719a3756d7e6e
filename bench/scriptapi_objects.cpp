// The game-object family under load: 2,000 objects each run a compiled
// state that reads two Integer variables of its own and writes their sum
// into a third through the ByHandle rows, against the same three routines
// called from C++ for every object.
// Target: the script pass within 3x of the C++ pass and under 2 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/gameobject.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "scriptapi/objects/objects.h"
#include "scriptapi/scriptapi.h"
#include "scriptapi_rows.h"

using namespace engine;

namespace bench_scriptapi_objects {
namespace {

constexpr int kObjects = 2000;

// The objects with their machines sharing one compiled state.
struct Army {
  TXStateMachine master;
  std::vector<std::unique_ptr<TXGameObject>> objects;
  std::vector<TXStateMachine*> machines;

  Army() {
    scriptapi::InstallScriptApi();
    FreeDMScriptInstance();
    master.AddScriptState("Sum",
                          "var h: Integer;\n"
                          "h := GetGameObjectMyHandle();\n"
                          "SetGameObjectIntValueByHandle(h, 'c', GetGameObjectIntValueByHandle(h, 'a') + "
                          "GetGameObjectIntValueByHandle(h, 'b'));");
    master.CompileAllStates();
    for (int i = 0; i < kObjects; ++i) {
      auto object = std::make_unique<TXGameObject>();
      object->SetOwnProperties(std::make_unique<TXProperties>());
      TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
      sm->Enabled = sm->Active = true;
      TXStateMachine* machine = sm->GetStateMachine();
      machine->AssignFrom(&master);
      machine->OwnerObject = object.get();
      machine->SetIntValueByName("a", i);
      machine->SetIntValueByName("b", 2 * i);
      machine->SetIntValueByName("c", 0);
      machine->SelectStateIndex(0);
      machines.push_back(machine);
      objects.push_back(std::move(object));
    }
  }
  ~Army() {
    machines.clear();
    objects.clear();
    master.ClearStates();
    FreeDMScriptInstance();
  }
};

void BM_ScriptStatesReadAndWriteVariables(benchmark::State& state) {
  Army army;
  for (auto _ : state)
    for (TXStateMachine* machine : army.machines) machine->RunCurrentStateDirect();
  benchmark::DoNotOptimize(army.machines.back()->GetIntValueByName("c"));
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_ScriptStatesReadAndWriteVariables)->Unit(benchmark::kMillisecond);

void BM_DirectCallsReadAndWriteVariables(benchmark::State& state) {
  Army army;
  using Get = int32_t (*)(int32_t, TScriptStringRef);
  using Set = void (*)(int32_t, TScriptStringRef, int32_t);
  const Get get = bench::GameObjectRoutine<Get>("GetGameObjectIntValueByHandle");
  const Set set = bench::GameObjectRoutine<Set>("SetGameObjectIntValueByHandle");
  if (!get || !set) {
    state.SkipWithError("the rows are missing");
    return;
  }
  const TScriptString a("a"), b("b"), c("c");
  std::vector<int32_t> handles;
  for (const auto& object : army.objects) handles.push_back(object->ScriptId.Handle());
  for (auto _ : state)
    for (int32_t h : handles) set(h, c.Ref(), get(h, a.Ref()) + get(h, b.Ref()));
  benchmark::DoNotOptimize(army.machines.back()->GetIntValueByName("c"));
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_DirectCallsReadAndWriteVariables)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_scriptapi_objects
