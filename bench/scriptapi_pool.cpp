// Reusing game objects from scripts: 1,000 arrows of the sample's Men
// taken from the pool (CreatePoolGameObjectHandle, at places on a 40 x 25
// grid) and parked again (FreeToPoolGameObjectHandle) by a compiled script
// each frame, against making and freeing 1,000 arrows of the class in C++
// (TXPlayer::CreateGameObject, TXPlayer::FreeAllGameObjects), on the sample
// project with a new map. Target: the pool at least 10x faster.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "content/races.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/resource.h"
#include "sampleproject.h"
#include "script/scripthost.h"

using namespace engine;

namespace bench_scriptapi_pool {
namespace {

constexpr int kObjects = 1000;

struct Camp {
  bench::TSampleProject sample{"scriptapi_pool", 64};
  TXPlayer* player = nullptr;

  Camp() { player = sample.AddPlayer("Bench", "Men"); }
  static TVec3f Place(int i) { return {float(i % 40) - 20.0f, 0.0f, float(i / 40) - 12.0f}; }
  int Parked() const {
    TXPlayer* pool = sample.project->Players().FindPlayerByName("@pool");
    TXGroup* group = pool ? pool->Groups().FindByName("Arrow") : nullptr;
    return group ? group->GetCountGameObjects() : 0;
  }
};

const char* const kFrame =
    "var i: Integer;\nvar x, z: Float;\n"
    "ArrayClear();\n"
    "for i := 0 to 999 do begin\n"
    "  x := i mod 40; z := i div 40;\n"
    "  ArrayPushValue(CreatePoolGameObjectHandle('Men', 'Arrow', x - 20.0, 0.0, z - 12.0));\n"
    "end;\n"
    "for i := 0 to 999 do FreeToPoolGameObjectHandle(ArrayGetValueByIndex(i));";

void BM_ScriptTakesAndParksPooledArrows(benchmark::State& state) {
  Camp camp;
  std::unique_ptr<TDSProgram> program = DMScriptInstance().CompileText(kFrame);
  if (!program || !DMScriptInstance().Messages.empty()) {
    state.SkipWithError("the script does not compile");
    return;
  }
  program->Run();  // the first frame makes the arrows the pool then holds
  if (camp.Parked() != kObjects) {
    state.SkipWithError("the arrows are not parked");
    return;
  }
  for (auto _ : state) program->Run();
  if (camp.Parked() != kObjects) state.SkipWithError("arrows went missing");
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_ScriptTakesAndParksPooledArrows)->Unit(benchmark::kMillisecond);

void BM_DirectMakesAndFreesArrows(benchmark::State& state) {
  Camp camp;
  const std::string race = "Men", item = "Arrow";
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i)
      benchmark::DoNotOptimize(camp.player->CreateGameObject(race, item, Camp::Place(i)));
    camp.player->FreeAllGameObjects();
  }
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_DirectMakesAndFreesArrows)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_scriptapi_pool
