// Paths asked by scripts: a compiled state runs eight searches at once
// (GameObjectCalcPathExtByHandle without the path thread, the track
// cleared each time) across a 256 x 256 world grid with 30 % of its cells
// blocked, against TXGameObject::FindPath called directly with the same
// settings. Target: the script's share (the difference) under 5 % of the
// search time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/properties/collisionmask.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "gridprobe.h"
#include "movement/collision/gridcollision.h"
#include "movement/path/path.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "scriptapi/scriptapi.h"

using namespace engine;

namespace {

constexpr int32_t kSize = 256;
// Start and end of each search (x, z), across the grid's 128 x 128 units.
constexpr float kLegs[8][4] = {{-60, -60, 60, 60}, {60, -60, -60, 60}, {-60, 0, 60, 0},    {0, -60, 0, 60},
                               {-40, -55, 45, 30}, {50, 50, -35, -45}, {-55, 35, 20, -50}, {10, 55, -10, -55}};

struct Field {
  TXWorld world{kSize, kSize};
  TXCollisionMask mask{1, 1};
  TXStateMachine master;
  std::unique_ptr<TXGameObject> walker;
  TXStateMachine* machine = nullptr;

  Field() {
    RegisterMovingTrackPoint();
    scriptapi::InstallScriptApi();
    FreeDMScriptInstance();
    // 30 % of the cells blocked at random (a fixed key), the legs' ends and
    // the cells round them free.
    uint32_t key = 149;
    for (int32_t r = 0; r < kSize; ++r)
      for (int32_t c = 0; c < kSize; ++c) {
        key = key * 1664525u + 1013904223u;
        if ((key >> 8) % 10 < 3) world.SetCellState(r, c, 100);
      }
    for (const auto& leg : kLegs)
      for (int e = 0; e < 2; ++e) {
        const TXCellIndex at = world.PositionToCell({leg[2 * e], 0, leg[2 * e + 1]});
        for (int32_t dr = -1; dr <= 1; ++dr)
          for (int32_t dc = -1; dc <= 1; ++dc) world.SetCellState(at.Row + dr, at.Col + dc, 0);
      }
    world.PathResetPending = true;

    walker = std::make_unique<TXGameObject>();
    walker->SetOwnProperties(std::make_unique<TXProperties>());
    walker->MakeOwnTrackPoint();
    auto* ci = new TXGridCollisionInterface;
    bench::SetUpGridProbe(*ci, world, &mask);
    walker->SetOwnCollisionInterface(ci);

    std::string code = "var h, found: Integer;\nh := GetGameObjectMyHandle();\nfound := 0;\n";
    for (const auto& leg : kLegs)
      code += "found := found + GameObjectCalcPathExtByHandle(h, " + std::to_string(leg[0]) + ", " +
              std::to_string(leg[1]) + ", " + std::to_string(leg[2]) + ", " + std::to_string(leg[3]) +
              ", False, True);\n";
    code += "SetIntValueByName('Found', found);";
    master.AddScriptState("Search", code);
    master.CompileAllStates();
    TXStateMachineProperty* sm = walker->Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    machine = sm->GetStateMachine();
    machine->AssignFrom(&master);
    machine->OwnerObject = walker.get();
    machine->SelectStateIndex(0);
  }
  ~Field() {
    machine = nullptr;
    walker.reset();
    master.ClearStates();
    FreeDMScriptInstance();
  }
};

void BM_ScriptStateSearchesPaths(benchmark::State& state) {
  Field field;
  for (auto _ : state) field.machine->RunCurrentStateDirect();
  const int32_t found = field.machine->GetIntValueByName("Found");
  if (found != 8) state.SkipWithError("not every leg found its path");
  state.counters["points"] = double(field.walker->TrackPoint()->GetPointCount());
  state.SetItemsProcessed(int64_t(state.iterations()) * 8);
}
BENCHMARK(BM_ScriptStateSearchesPaths)->Unit(benchmark::kMillisecond);

void BM_DirectFindPath(benchmark::State& state) {
  Field field;
  int32_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& leg : kLegs)
      found += field.walker->FindPath({leg[0], 0, leg[1]}, {leg[2], 0, leg[3]}, 60, 0, 0, true);
  }
  if (found != 8) state.SkipWithError("not every leg found its path");
  state.counters["points"] = double(field.walker->TrackPoint()->GetPointCount());
  state.SetItemsProcessed(int64_t(state.iterations()) * 8);
}
BENCHMARK(BM_DirectFindPath)->Unit(benchmark::kMillisecond);

}  // namespace
