// A state spread through a fight from a compiled script: one call of
// GameObjectDoProcessFriendsStateLogic1 over 400 units of one player in a
// 20 x 20 block (one unit apart, facing +x, collision spheres of 0.75, so
// that each touches its eight neighbours in the space partition), all in
// one group that counts the units reached. With a field of view of 0 a
// neighbour passes when it lies north of the unit it is reached from (it
// sees that unit on its left and is seen on the right), so that the spread
// from the middle of the south row reaches a widening cone of about 300
// units.
// Against a plain breadth-first walk in C++ over the same collided lists
// with the same tests and the same tag and counter writes. Each run flips
// the tags between 0 and 1, so that no run needs a reset.
// Target: the script's call within 2x of the C++ walk.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "compilescript.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/races.h"
#include "movement/movement.h"
#include "objects/gameobject.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "script/codegen/dsprogram.h"
#include "script/gameclock.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "scriptapi/scriptapi.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

constexpr int kSide = 20;
constexpr int32_t kLeft = 1, kRight = 3;

struct FightHost : IXPlayersHost {
  TXRaces* races = nullptr;
  TXSpacePartition* space = nullptr;
  TXDateTimeManager* clock = nullptr;
  TXRaces* Races() const override { return races; }
  TXSpacePartition* SpacePartition() const override { return space; }
  TXDateTimeManager* DateTimeManager() const override { return clock; }
  TXWorld* World() const override { return nullptr; }
  TXProjectMode Mode() const override { return TXProjectMode::pmRun; }
};

struct TFightScene {
  bool registered = (RegisterMovementClasses(), true);
  TXRaces races;
  TXSpacePartition space;
  TXDateTimeManager clock;
  FightHost host;
  TXPlayers players;
  TXGroup* group = nullptr;
  std::vector<TXGameObject*> units;  // children of the space partition
  TXGameObject* start = nullptr;

  TFightScene() {
    scriptapi::InstallScriptApi();
    FreeDMScriptInstance();
    races.AddRace()->Name = "Men";
    host.races = &races;
    host.space = &space;
    host.clock = &clock;
    players.SetHost(&host);
    space.SetGeometry(32, 32, 2, 2);
    TXPlayer* red = players.AddPlayer();
    group = red->AddGroup();
    TXStateMachine counting;
    counting.SetVarsCount(1);
    counting.SetIntValueByIndex(0, 0);
    group->SetStateMachine(&counting);
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) {
        auto* unit = space.CreateChild<TXGameObject>();
        unit->SetOwnProperties(std::make_unique<TXProperties>());
        TXMainProperty* main = unit->Properties()->MainProperty();
        main->Enabled = true;
        main->PlayableObject = true;
        unit->SetIsWorldObject(true);
        unit->SetPlayer(red);
        unit->Direction().SetVector(0, 1, 0);
        unit->Up().SetVector(0, 0, -1);
        unit->VirtualAxesChanged = true;
        unit->SetPosition({float(c) - 10, 0, float(r) - 10, 1});
        TXSpaceChild& entry = *TXSpaceChild::Of(unit);
        entry.SetCollisionBoundingData(TXCollisionBoundingData::cbdCustom);
        entry.SetCollisionBoundingMode(TXCollisionBoundingMode::cbmSphere);
        entry.SetCustomBoundingSphere(0.75f);
        entry.SetCollisionDetection(true);
        unit->Group = group;  // the counting group's, for the counter only
        units.push_back(unit);
      }
    start = units[kSide / 2];
  }
  ~TFightScene() {
    FreeDMScriptInstance();
    for (TXGameObject* unit : units) {
      unit->Group = nullptr;
      delete unit;
    }
    players.ClearPlayers();
  }
  int32_t Counter() const { return group->GetStateMachine()->GetIntValueByIndex(0); }
  int Tagged(int32_t tag) const {
    int n = 0;
    for (const TXGameObject* unit : units) n += unit->CollidedTag == tag ? 1 : 0;
    return n;
  }
};

void CountUp(const TXGameObject& o) {
  auto* group = dynamic_cast<TXGroup*>(o.Group);
  TXStateMachine* machine = group ? group->GetStateMachine() : nullptr;
  if (machine && machine->IsValidVarIndex(0)) machine->SetIntValueByIndex(0, machine->GetIntValueByIndex(0) + 1);
}

// The same spread as a plain breadth-first walk.
void SpreadDirect(TXGameObject* x0, int32_t equal, int32_t toSet) {
  if (!x0->IsPlayableObject() || x0->CollidedTag != equal || x0->GetCollidedObjectCount() <= 0) return;
  CountUp(*x0);
  x0->CollidedTag = toSet;
  std::deque<TXGameObject*> queue{x0};
  while (!queue.empty()) {
    TXGameObject* x = queue.front();
    queue.pop_front();
    for (int32_t i = x->GetCollidedObjectCount() - 1; i >= 0; --i) {
      TXGameObject* y = x->GetCollidedObject(i);
      if (!y || !y->IsPlayableObject() || y->CollidedTag != equal || y->GetCollidedObjectCount() <= 0 ||
          y->GetGamePlayer() != x->GetGamePlayer() || y->GetRelativeQuarterExt(x, 0) != kLeft ||
          x->GetRelativeQuarterExt(y, 0) != kRight)
        continue;
      queue.push_back(y);
      CountUp(*y);
      y->CollidedTag = toSet;
    }
  }
}

void BM_ScriptSpread(benchmark::State& state) {
  TFightScene scene;
  const std::string h = std::to_string(scene.start->ScriptId.Handle());
  auto spread = [&](int from, int to) {
    return bench::CompileOrSkip(state, "GameObjectDoProcessFriendsStateLogic1(" + h + ", 0, " + std::to_string(from) +
                                           ", 0, 0, " + std::to_string(to) + ", '', 1, 3);");
  };
  auto up = spread(0, 1), down = spread(1, 0);
  if (!up || !down) return;
  bool even = true;
  for (auto _ : state) {
    (even ? up : down)->Run();
    even = !even;
  }
  // Units never reached keep tag 0: count after a spread that tags 1.
  if (even) up->Run();
  state.counters["reached"] = double(scene.Tagged(1));
  up.reset();
  down.reset();
}
BENCHMARK(BM_ScriptSpread)->Unit(benchmark::kMicrosecond);

void BM_DirectSpread(benchmark::State& state) {
  TFightScene scene;
  bool even = true;
  for (auto _ : state) {
    SpreadDirect(scene.start, even ? 0 : 1, even ? 1 : 0);
    even = !even;
  }
  if (even) SpreadDirect(scene.start, 0, 1);
  state.counters["reached"] = double(scene.Tagged(1));
}
BENCHMARK(BM_DirectSpread)->Unit(benchmark::kMicrosecond);

}  // namespace
