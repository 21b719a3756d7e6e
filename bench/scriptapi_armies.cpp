// A player's armies rebuilt from a compiled script: four players with 75
// groups of four members each (300 groups, in clumps over a 200 x 200
// field, so that each player's groups form a handful of armies), every
// player's own armies rebuilt by PlayerCalcGroupsInArmiesByHandle, against
// TXArmies::CalcOwnArmies called in C++ for the same players. Each run is a
// new frame, so the groups' neighbour tables are worked out every time.
// Targets: within 1.1x of C++, under 2 ms.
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
#include "project/players/armies.h"
#include "project/players/players.h"
#include "script/codegen/dsprogram.h"
#include "script/gameclock.h"
#include "script/scripthost.h"
#include "scriptapi/scriptapi.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

constexpr int kPlayers = 4, kGroupsEach = 75, kClumps = 6;

struct TArmiesScene : bench::TGroupField {
  bench::TPlayersScriptLink link;

  TArmiesScene() {
    RegisterMovementClasses();
    scriptapi::InstallScriptApi();
    FreeDMScriptInstance();
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> field(-100, 100), spread(-12, 12), angle(0, 6.2831853f);
    for (int p = 0; p < kPlayers; ++p) {
      TXPlayer* player = players.AddPlayer();
      TVec3f clumps[kClumps];
      for (TVec3f& c : clumps) c = {field(random), 0, field(random)};
      for (int g = 0; g < kGroupsEach; ++g) {
        const TVec3f& c = clumps[g % kClumps];
        PlaceRow(player, {c.x + spread(random), 0, c.z + spread(random)}, angle(random));
      }
    }
    link.players = &players;
    DMScriptInstance().SetProject(&link);
  }
  ~TArmiesScene() { FreeDMScriptInstance(); }
  int32_t Armies() const {
    int32_t n = 0;
    for (int p = 0; p < kPlayers; ++p) n += players.GetPlayerAt(p)->Armies().GetArmyCount();
    return n;
  }
};

void BM_ScriptCalcOwnArmies(benchmark::State& state) {
  TArmiesScene scene;
  std::string text;
  for (int p = 0; p < kPlayers; ++p)
    text += "PlayerCalcGroupsInArmiesByHandle(" + std::to_string(scene.players.GetPlayerAt(p)->ScriptId.Handle()) +
            ", False);\n";
  auto program = bench::CompileOrSkip(state, text);
  if (!program) return;
  for (auto _ : state) {
    scene.host.now += 1;
    program->Run();
  }
  state.counters["armies"] = scene.Armies();
  program.reset();
}

void BM_DirectCalcOwnArmies(benchmark::State& state) {
  TArmiesScene scene;
  for (auto _ : state) {
    scene.host.now += 1;
    for (int p = 0; p < kPlayers; ++p) scene.players.GetPlayerAt(p)->Armies().CalcOwnArmies();
  }
  state.counters["armies"] = scene.Armies();
}

BENCHMARK(BM_ScriptCalcOwnArmies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectCalcOwnArmies)->Unit(benchmark::kMicrosecond);

}  // namespace
