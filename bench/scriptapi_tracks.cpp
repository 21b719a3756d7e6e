// Tracks laid by scripts: 2,000 objects each run a compiled state that
// clears its track, adds eight points, sets the movement mode and the move
// step through the ByHandle rows, against the same routines called from
// C++ for every object. Target: the script pass within 3x of the C++ pass
// and under 4 ms for the 2,000.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "scriptapi/scriptapi.h"
#include "scriptapi_rows.h"

using namespace engine;

namespace bench_scriptapi_tracks {
namespace {

// Both benchmarks build the same Patrols and differ only in who makes the calls. The state is
// compiled once in a master machine and assigned to the machine of every object. The script pass
// then runs each machine's selected state, and the direct pass calls the routines behind the same
// rows with handles gathered beforehand. Clearing comes first in both, so a track ends each pass
// with the same points however often the loop runs.
constexpr int kObjects = 2000;

struct Patrols {
  TXStateMachine master;
  // Owns the objects; machines holds plain pointers obtained through their properties, valid only
  // while the objects live.
  std::vector<std::unique_ptr<TXGameObject>> objects;
  std::vector<TXStateMachine*> machines;

  Patrols() {
    RegisterMovingTrackPoint();
    scriptapi::InstallScriptApi();
    FreeDMScriptInstance();
    std::string lay = "var h: Integer;\nh := GetGameObjectMyHandle();\nGameObjectTrackPointClearByHandle(h);\n";
    // Point i lies at (i, 0, i mod 3), so point 5 is at (5, 0, 2). The direct pass must lay the
    // same points for the times to compare.
    for (int i = 0; i < 8; ++i)
      lay += "GameObjectTrackPointAddByHandle(h, " + std::to_string(i) + ".0, 0.0, " + std::to_string(i % 3) + ".0);\n";
    lay +=
        "SetGameObjectTrackPointMovementModeByHandle(h, 'mmDoTrackListLoop');\n"
        "SetGameObjectTrackPointMoveStepByHandle(h, 0.5);";
    master.AddScriptState("Lay", lay);
    // Compiled before the loop, so the machines are assigned from a master that is already
    // compiled.
    master.CompileAllStates();
    for (int i = 0; i < kObjects; ++i) {
      auto object = std::make_unique<TXGameObject>();
      object->SetOwnProperties(std::make_unique<TXProperties>());
      object->MakeOwnTrackPoint();
      TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
      sm->Enabled = sm->Active = true;
      TXStateMachine* machine = sm->GetStateMachine();
      machine->AssignFrom(&master);
      // Set after AssignFrom, so that the assignment cannot replace it; the state asks for its own
      // object's handle.
      machine->OwnerObject = object.get();
      // Index 0 is "Lay", the only state the master was given.
      machine->SelectStateIndex(0);
      machines.push_back(machine);
      // Moving the unique_ptr leaves the object where it is, so OwnerObject and the stored machine
      // pointer stay valid as the vector grows.
      objects.push_back(std::move(object));
    }
  }
  ~Patrols() {
    // Members are destroyed only after this body, which would be after the host is gone, so the
    // objects and the master's states are released here first.
    machines.clear();
    objects.clear();
    master.ClearStates();
    FreeDMScriptInstance();
  }
};

void BM_ScriptStatesLayTracks(benchmark::State& state) {
  Patrols patrols;
  for (auto _ : state)
    for (TXStateMachine* machine : patrols.machines) machine->RunCurrentStateDirect();
  benchmark::DoNotOptimize(patrols.objects.back()->TrackPoint()->GetPointCount());
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_ScriptStatesLayTracks)->Unit(benchmark::kMillisecond);

void BM_DirectCallsLayTracks(benchmark::State& state) {
  Patrols patrols;
  using Clear = void (*)(int32_t);
  using Add = void (*)(int32_t, float, float, float);
  using Mode = void (*)(int32_t, TScriptStringRef);
  using Step = void (*)(int32_t, float);
  // GameObjectRoutine casts without checking the signature, so the aliases above must match the
  // rows' parameters exactly. It returns null for a name it doesn't find.
  const Clear clear = bench::GameObjectRoutine<Clear>("GameObjectTrackPointClearByHandle");
  const Add add = bench::GameObjectRoutine<Add>("GameObjectTrackPointAddByHandle");
  const Mode mode = bench::GameObjectRoutine<Mode>("SetGameObjectTrackPointMovementModeByHandle");
  const Step step = bench::GameObjectRoutine<Step>("SetGameObjectTrackPointMoveStepByHandle");
  if (!clear || !add || !mode || !step) {
    state.SkipWithError("the rows are missing");
    return;
  }
  // Made once and kept alive through the loop, since each mode call gets only a reference to it.
  const TScriptString loop("mmDoTrackListLoop");
  std::vector<int32_t> handles;
  for (const auto& object : patrols.objects) handles.push_back(object->ScriptId.Handle());
  for (auto _ : state)
    for (int32_t h : handles) {
      clear(h);
      for (int i = 0; i < 8; ++i) add(h, float(i), 0, float(i % 3));
      mode(h, loop.Ref());
      step(h, 0.5f);
    }
  benchmark::DoNotOptimize(patrols.objects.back()->TrackPoint()->GetPointCount());
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_DirectCallsLayTracks)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_scriptapi_tracks
