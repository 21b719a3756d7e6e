// Making game objects for a player from scripts: 1,000
// CreatePlayerGameObjectHandle calls from a compiled script (archers of the
// sample's Men on a 40 x 25 grid of places) against TXPlayer::CreateGameObject
// called from C++ for the same classes and places, on the sample project
// with a new map. The objects are freed between passes, outside the timing.
// Target: the script pass within 1.2x of the C++ pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "compilescript.h"
#include "content/races.h"
#include "project/players/players.h"
#include "project/resource.h"
#include "sampleproject.h"
#include "script/scripthost.h"

using namespace engine;

namespace bench_scriptapi_players {
namespace {

constexpr int kObjects = 1000;

struct Camp {
  bench::TSampleProject sample{"scriptapi_players", 64};
  TXPlayer* player = nullptr;

  Camp() { player = sample.AddPlayer("Bench", "Men"); }
  static TVec3f Place(int i) { return {float(i % 40) - 20.0f, 0.0f, float(i / 40) - 12.0f}; }
};

void BM_ScriptCreatesPlayerObjects(benchmark::State& state) {
  Camp camp;
  std::unique_ptr<TDSProgram> program =
      bench::CompileOrSkip(state,
                           "var i, h: Integer;\nvar x, z: Float;\n"
                           "for i := 0 to 999 do begin\n"
                           "  x := i mod 40; z := i div 40;\n"
                           "  h := CreatePlayerGameObjectHandle('Bench', 'Men', 'Archer', x - 20.0, 0.0, "
                           "z - 12.0);\n"
                           "end;");
  if (!program) return;
  for (auto _ : state) {
    program->Run();
    state.PauseTiming();
    if (camp.player->GetGameObjectCount() != kObjects) state.SkipWithError("objects are missing");
    camp.player->FreeAllGameObjects();
    state.ResumeTiming();
  }
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_ScriptCreatesPlayerObjects)->Unit(benchmark::kMillisecond);

void BM_DirectCreatesPlayerObjects(benchmark::State& state) {
  Camp camp;
  const std::string race = "Men", item = "Archer";
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i)
      benchmark::DoNotOptimize(camp.player->CreateGameObject(race, item, Camp::Place(i)));
    state.PauseTiming();
    camp.player->FreeAllGameObjects();
    state.ResumeTiming();
  }
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_DirectCreatesPlayerObjects)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_scriptapi_players
