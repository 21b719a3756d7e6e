// Game objects placed and turned by scripts: 2,000 world objects in a space
// partition (256 x 256, sectors of 4), each running a compiled state once a
// frame that sets its position (x and z swapped: the objects stand near the
// diagonal, so each frame moves them a few units and re-sectors most) and
// turns it by one degree, against the same routines called from C++ for
// every object. Target: the script pass within 2x of the C++ pass and under
// 2 ms a frame, re-sectoring included in both.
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
#include "scriptapi/scriptapi.h"
#include "scriptapi_rows.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace bench_scriptapi_transforms {
namespace {

constexpr int kObjects = 2000;

struct Walkers {
  TXSpacePartition space;
  TXStateMachine master;
  std::vector<TXGameObject*> objects;  // owned by the partition
  std::vector<TXStateMachine*> machines;

  Walkers() {
    scriptapi::InstallScriptApi();
    FreeDMScriptInstance();
    space.SetGeometry(256, 256, 4, 4);
    master.AddScriptState("Step",
                          "var h: Integer;\n"
                          "h := GetGameObjectMyHandle();\n"
                          "SetGameObjectPositionByHandle(h, GetGameObjectPositionZByHandle(h), 0.0, "
                          "GetGameObjectPositionXByHandle(h));\n"
                          "GameObjectTurnByHandle(h, 1.0);");
    master.CompileAllStates();
    for (int i = 0; i < kObjects; ++i) {
      auto* object = space.CreateChild<TXGameObject>();
      object->SetIsWorldObject(true);
      object->SetOwnProperties(std::make_unique<TXProperties>());
      const float t = float(i % 200) - 100, d = float(i % 7) * 0.5f - 1.5f;
      object->Position().SetPoint(t + d, 0, t - d);
      TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
      sm->Enabled = sm->Active = true;
      TXStateMachine* machine = sm->GetStateMachine();
      machine->AssignFrom(&master);
      machine->OwnerObject = object;
      machine->SelectStateIndex(0);
      machines.push_back(machine);
      objects.push_back(object);
    }
  }
  ~Walkers() {
    machines.clear();
    space.FreeChildren();
    master.ClearStates();
    FreeDMScriptInstance();
  }
};

// The routine of the game-object row with that name.
void BM_ScriptStatesPlaceAndTurn(benchmark::State& state) {
  Walkers walkers;
  for (auto _ : state)
    for (TXStateMachine* machine : walkers.machines) machine->RunCurrentStateDirect();
  benchmark::DoNotOptimize(walkers.objects.back()->Position().X());
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_ScriptStatesPlaceAndTurn)->Unit(benchmark::kMillisecond);

void BM_DirectCallsPlaceAndTurn(benchmark::State& state) {
  Walkers walkers;
  using Get = float (*)(int32_t);
  using Set = void (*)(int32_t, float, float, float);
  using Turn = void (*)(int32_t, float);
  const Get x = bench::GameObjectRoutine<Get>("GetGameObjectPositionXByHandle"),
            z = bench::GameObjectRoutine<Get>("GetGameObjectPositionZByHandle");
  const Set set = bench::GameObjectRoutine<Set>("SetGameObjectPositionByHandle");
  const Turn turn = bench::GameObjectRoutine<Turn>("GameObjectTurnByHandle");
  if (!x || !z || !set || !turn) {
    state.SkipWithError("the rows are missing");
    return;
  }
  std::vector<int32_t> handles;
  for (TXGameObject* object : walkers.objects) handles.push_back(object->ScriptId.Handle());
  for (auto _ : state)
    for (int32_t h : handles) {
      set(h, z(h), 0, x(h));
      turn(h, 1);
    }
  benchmark::DoNotOptimize(walkers.objects.back()->Position().X());
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_DirectCallsPlaceAndTurn)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_scriptapi_transforms
