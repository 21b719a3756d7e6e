// Rays against a game object and its children from scripts: a compiled
// state of the sample's farm casting 100,000 rays with
// OctreeRayCastIntersectChildren at the farm and a ring of 16 flags it
// carries (parallel rays sweeping across them at ten heights), against
// TXGameObject::RayCastWithChildren called from C++ for the same rays.
// Target: the script's share of the script pass (its time beyond the C++
// pass) under 10 %.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "content/races.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "project/resource.h"
#include "sampleproject.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

using namespace engine;

namespace {

constexpr int kRays = 100000;
constexpr int kFlags = 16;

// Ray i starts at (-8 + (i mod 1000) x 0.016, 0.15 x (i div 1000 mod 10),
// -10) and runs along +z.
const char* const kState =
    "var i, n, h: Integer;\n"
    "var px, py, pz, nx, ny, nz: Float;\n"
    "h := GetGameObjectMyHandle();\n"
    "n := 0;\n"
    "for i := 0 to 99999 do\n"
    "  if OctreeRayCastIntersectChildren(h, -8.0 + (i mod 1000) * 0.016, 0.15 * ((i div 1000) mod 10), -10.0,\n"
    "      0.0, 0.0, 1.0, px, py, pz, nx, ny, nz) then n := n + 1;\n"
    "IntRegister0 := n;";

struct Farmyard {
  bench::TSampleProject sample{"scriptapi_raycasts", 64};
  TXPlayer* player = nullptr;
  TXGameObject* farm = nullptr;

  Farmyard() {
    player = sample.AddPlayer("Bench", "Men");
    farm = player->CreateGameObject("Men", "Farm", {0, 0, 0});
    // Flags of its own beyond those on its meshes, in a ring round it.
    for (int i = farm ? farm->GetChildObjectCount() : kFlags; i < kFlags; ++i)
      if (TXGameObject* flag = farm->AddNewChild("Flag", "Men")) {
        const float a = float(i) * 6.2831853f / kFlags;
        flag->SetPosition({3.0f * std::cos(a), 0.4f, 3.0f * std::sin(a), 1});
      }
  }
  static TVec3f Start(int i) { return {-8.0f + float(i % 1000) * 0.016f, 0.15f * float((i / 1000) % 10), -10.0f}; }
};

void BM_ScriptCastsRaysAtChildren(benchmark::State& state) {
  Farmyard yard;
  TXStateMachine* machine = yard.farm ? yard.farm->GetStateMachine() : nullptr;
  if (!machine || yard.farm->GetChildObjectCount() < kFlags) {
    state.SkipWithError("the farm and its flags are missing");
    return;
  }
  machine->AddScriptState("Rays", kState);
  machine->CompileAllStates();
  ScriptRegisters().Int[0] = -1;
  for (auto _ : state) yard.farm->ExecuteStateNow("Rays");
  if (ScriptRegisters().Int[0] < 0) state.SkipWithError("the state did not run");
  state.counters["rays"] = kRays;
  state.counters["hits"] = ScriptRegisters().Int[0];
}
BENCHMARK(BM_ScriptCastsRaysAtChildren)->Unit(benchmark::kMillisecond);

void BM_DirectCastsRaysAtChildren(benchmark::State& state) {
  Farmyard yard;
  if (!yard.farm || yard.farm->GetChildObjectCount() < kFlags) {
    state.SkipWithError("the farm and its flags are missing");
    return;
  }
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    TVec3f p, n;
    for (int i = 0; i < kRays; ++i) hits += yard.farm->RayCastWithChildren(Farmyard::Start(i), {0, 0, 1}, n, p);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["rays"] = kRays;
  state.counters["hits"] = hits;
}
BENCHMARK(BM_DirectCastsRaysAtChildren)->Unit(benchmark::kMillisecond);

}  // namespace
