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

#include "content/objectproperties.h"
#include "content/properties.h"
#include "content/races.h"
#include "movement/groups/group.h"
#include "movement/movement.h"
#include "objects/gameobject.h"
#include "project/players/armies.h"
#include "project/players/players.h"
#include "script/dsprogram.h"
#include "script/gameclock.h"
#include "script/scripthost.h"
#include "scriptapi/scriptapi.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

constexpr int kPlayers = 4, kGroupsEach = 75, kMembers = 4, kClumps = 6;

struct ArmiesHost : IXPlayersHost {
  TXRaces* races = nullptr;
  TXSpacePartition* space = nullptr;
  TXDateTimeManager* clock = nullptr;
  double now = 1;
  TXRaces* Races() const override { return races; }
  TXSpacePartition* SpacePartition() const override { return space; }
  TXDateTimeManager* DateTimeManager() const override { return clock; }
  TXWorld* World() const override { return nullptr; }
  TXProjectMode Mode() const override { return TXProjectMode::pmRun; }
  double NewTime() const override { return now; }
};

// The players as the script host sees the project.
struct PlayersLink : IScriptProjectLink {
  TXPlayers* players = nullptr;
  int PlayerCount() const override { return players->GetPlayerCount(); }
  TObject* Player(int index) const override { return players->GetPlayerAt(index); }
  int GroupCount(TObject* player) const override { return static_cast<TXPlayer*>(player)->Groups().GetCount(); }
  TObject* Group(TObject* player, int index) const override {
    return static_cast<TXPlayer*>(player)->Groups().GetGroup(index);
  }
};

struct TArmiesScene {
  bool registered = (RegisterMovementClasses(), true);
  TXRaces races;
  TXSpacePartition space;
  TXDateTimeManager clock;
  ArmiesHost host;
  TXPlayers players;
  PlayersLink link;
  std::vector<std::unique_ptr<TXGameObject>> members;

  // A group of four in a row at centre, its row along angle.
  void Place(TXPlayer* player, const TVec3f& centre, float angle) {
    auto* group = static_cast<TXFormationGroup*>(player->AddGroup());
    const TVec3f side{std::cos(angle), 0, std::sin(angle)};
    for (int m = 0; m < kMembers; ++m) {
      auto object = std::make_unique<TXGameObject>();
      object->SetOwnProperties(std::make_unique<TXProperties>());
      object->Properties()->MainProperty()->Enabled = true;
      const float along = float(m) - 1.5f;
      object->Position().SetPoint(centre.x + side.x * along, 0, centre.z + side.z * along);
      object->Direction().SetVector(0, 1, 0);
      object->Up().SetVector(side.x, 0, side.z);
      object->VirtualAxesChanged = true;
      group->AddGameObject(object.get());
      members.push_back(std::move(object));
    }
    group->FormationDirection = {side.z, 0, -side.x};
    group->GameObjectsGrid().SetColumns(kMembers);
    group->GameObjectsGrid().RebuildIfChanged();
  }

  TArmiesScene() {
    scriptapi::InstallScriptApi();
    FreeDMScriptInstance();
    races.AddRace()->Name = "Men";
    host.races = &races;
    host.space = &space;
    host.clock = &clock;
    players.SetHost(&host);
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> field(-100, 100), spread(-12, 12), angle(0, 6.2831853f);
    for (int p = 0; p < kPlayers; ++p) {
      TXPlayer* player = players.AddPlayer();
      TVec3f clumps[kClumps];
      for (TVec3f& c : clumps) c = {field(random), 0, field(random)};
      for (int g = 0; g < kGroupsEach; ++g) {
        const TVec3f& c = clumps[g % kClumps];
        Place(player, {c.x + spread(random), 0, c.z + spread(random)}, angle(random));
      }
    }
    link.players = &players;
    DMScriptInstance().SetProject(&link);
  }
  ~TArmiesScene() {
    FreeDMScriptInstance();
    players.ClearPlayers();
  }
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
  auto program = DMScriptInstance().CompileProgram(text);
  if (!program) {
    state.SkipWithError("the script does not compile");
    return;
  }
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
