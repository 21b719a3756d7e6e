// A group's enemy table filled from a compiled script and read by quarter:
// GroupCalcEnemyGroupDataByHandle over 200 enemy groups of four members
// (scattered over a 100 x 100 field, all within range), followed by 1,000
// GetGroupNearestEnemyIndexInQuarterByHandle calls, against the same group
// operations called in C++. Each run is a new frame, so the table is
// computed every time. Targets: within 2x of C++, the calculation alone
// under 0.5 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/groupfield.h"
#include "compilescript.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/races.h"
#include "movement/groups/group.h"
#include "movement/movement.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "script/codegen/dsprogram.h"
#include "script/gameclock.h"
#include "script/scripthost.h"
#include "scriptapi/scriptapi.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

constexpr int kEnemyGroups = 200;
constexpr int kQueries = 1000;
constexpr float kRange = 1000, kQueryDist = 50;

// One group of red at the centre facing +z; 200 groups of blue, red's
// enemy, in rows of four facing random ways.
struct TNeighboursScene : bench::TGroupField {
  bench::TPlayersScriptLink link;
  TXFormationGroup* self = nullptr;

  TNeighboursScene() {
    RegisterMovementClasses();
    scriptapi::InstallScriptApi();
    FreeDMScriptInstance();
    TXPlayer* red = players.AddPlayer();
    TXPlayer* blue = players.AddPlayer();
    red->AddEnemy(blue);
    self = PlaceRow(red, {0, 0, 0}, 0);
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> coordinate(-50, 50), angle(0, 6.2831853f);
    for (int g = 0; g < kEnemyGroups; ++g) PlaceRow(blue, {coordinate(random), 0, coordinate(random)}, angle(random));
    link.players = &players;
    DMScriptInstance().SetProject(&link);
  }
  ~TNeighboursScene() { FreeDMScriptInstance(); }
};

std::string Handle(const TXGroup* group) { return std::to_string(GroupHandleEncode(group)); }

// The calculation, then (with queries) the 1,000 quarter searches.
std::string ScriptText(const TXGroup* self, bool queries) {
  const std::string h = Handle(self);
  std::string text =
      "var i, n: Integer;\nGroupCalcEnemyGroupDataByHandle(" + h + ", " + std::to_string(kRange) + ");\n";
  if (queries)
    text += "for i := 0 to " + std::to_string(kQueries - 1) +
            " do n := n + GetGroupNearestEnemyIndexInQuarterByHandle(" + h + ", " + std::to_string(kQueryDist) +
            ", i mod 4);\n";
  return text;
}

void RunScript(benchmark::State& state, bool queries) {
  TNeighboursScene scene;
  auto program = bench::CompileOrSkip(state, ScriptText(scene.self, queries));
  if (!program) return;
  for (auto _ : state) {
    scene.host.now += 1;
    program->Run();
  }
  if (scene.self->GetCountOfEnemyGroup() != kEnemyGroups) state.SkipWithError("not every enemy group in the table");
  program.reset();
}

void RunDirect(benchmark::State& state, bool queries) {
  TNeighboursScene scene;
  int32_t n = 0;
  for (auto _ : state) {
    scene.host.now += 1;
    scene.self->CalcEnemyGroupData(kRange);
    if (queries)
      for (int32_t i = 0; i < kQueries; ++i) n += scene.self->GetNearestEnemyIndexInQuarter(kQueryDist, i % 4);
    benchmark::DoNotOptimize(n);
  }
  if (scene.self->GetCountOfEnemyGroup() != kEnemyGroups) state.SkipWithError("not every enemy group in the table");
}

void BM_ScriptCalcAndQueries(benchmark::State& state) { RunScript(state, true); }
void BM_DirectCalcAndQueries(benchmark::State& state) { RunDirect(state, true); }
void BM_ScriptCalc(benchmark::State& state) { RunScript(state, false); }
void BM_DirectCalc(benchmark::State& state) { RunDirect(state, false); }
BENCHMARK(BM_ScriptCalcAndQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectCalcAndQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptCalc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectCalc)->Unit(benchmark::kMicrosecond);

}  // namespace
