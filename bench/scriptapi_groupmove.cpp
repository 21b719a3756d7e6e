// A group's move order given by a script: a compiled state calling
// GroupSetPositionByHandle for a group of 100 members in formation on a
// 128 x 128 cell world with walls in the way (the order finds an A* route),
// against the same order given in C++ (the group's SetPosition with the
// same target). The members stand back at the start before each order.
// Target: within 1.05x (the order is the cost, not the binding).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "compilescript.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/groups/group.h"
#include "movement/movement.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/players/players.h"
#include "script/scripthost.h"
#include "scriptapi/scriptapi.h"
#include "stretchscene.h"

using namespace engine;

namespace {

constexpr int32_t kCells = 128;
constexpr int32_t kMembers = 100;
const TVec3f kStart{-12, 0, 22}, kTarget{22, 0, -22};

// The players as the host sees the project.
struct PlayersLink : IScriptProjectLink {
  TXPlayers* players = nullptr;
  int PlayerCount() const override { return players->GetPlayerCount(); }
  TObject* Player(int index) const override { return players->GetPlayerAt(index); }
  int GroupCount(TObject* player) const override { return static_cast<TXPlayer*>(player)->Groups().GetCount(); }
  TObject* Group(TObject* player, int index) const override {
    return static_cast<TXPlayer*>(player)->Groups().GetGroup(index);
  }
};

// Walls across the diagonal with gaps at alternating ends; one player with
// one group of kMembers in ten columns at the start.
struct TMoveScene {
  TXWorld world{kCells, kCells};
  bench::TBenchHost host;
  TXPlayers players;
  PlayersLink link;
  std::vector<std::unique_ptr<TXGameObject>> members;
  std::vector<TVec3f> places;
  TXFormationGroup* group = nullptr;

  TMoveScene() {
    // The group makes its collision interface from the movement classes.
    RegisterMovementClasses();
    RegisterFormationGroups();
    scriptapi::InstallScriptApi();
    FreeDMScriptInstance();
    for (int32_t k = 1; k <= 3; ++k) {
      const int32_t row = k * kCells / 4;
      const bool gapLeft = k % 2 == 0;
      for (int32_t col = 0; col < kCells; ++col)
        if (gapLeft ? col >= 24 : col < kCells - 24)
          for (int32_t r = row; r < row + 2; ++r) world.SetCellState(r, col, 100);
    }
    world.RefreshAStarRect(0, kCells - 1, 0, kCells - 1);
    host.world = &world;
    players.SetHost(&host);
    group = static_cast<TXFormationGroup*>(players.AddPlayer()->AddGroup());
    group->SetRandomOffset(false);
    for (int32_t i = 0; i < kMembers; ++i) {
      auto member = std::make_unique<TXGameObject>();
      member->SetOwnProperties(std::make_unique<TXProperties>());
      member->Properties()->MainProperty()->Enabled = true;
      group->AddGameObject(member.get());
      members.push_back(std::move(member));
    }
    group->GameObjectsGrid().SetColumns(10);
    group->GameObjectsGrid().RebuildIfChanged();
    group->UseArrowAngle = false;
    group->FormationPosition = kStart;
    group->FormationDirection = {1, 0, 0};
    group->DesignTime = true;
    group->Apply();
    group->DesignTime = false;
    for (auto& member : members) places.push_back(member->Position().GetAsAffine());
    link.players = &players;
    DMScriptInstance().SetProject(&link);
  }
  ~TMoveScene() {
    FreeDMScriptInstance();
    group->ClearGameObjects();
    players.ClearPlayers();
  }
  void BackToStart() {
    for (size_t i = 0; i < members.size(); ++i) members[i]->Position().SetPoint(places[i].x, 0, places[i].z);
    group->CentralStamp = 0;
  }
};

void BM_ScriptGroupMoveOrder(benchmark::State& state) {
  TMoveScene scene;
  auto program =
      bench::CompileOrSkip(state, "GroupSetPositionByHandle(" + std::to_string(GroupHandleEncode(scene.group)) + ", " +
                                      std::to_string(kTarget.x) + ", " + std::to_string(kTarget.y) + ", " +
                                      std::to_string(kTarget.z) + ");");
  if (!program) return;
  for (auto _ : state) {
    state.PauseTiming();
    scene.BackToStart();
    state.ResumeTiming();
    program->Run();
  }
  if (!scene.group->FindPath || scene.group->DirectPath) state.SkipWithError("no A* route");
  program.reset();
}
BENCHMARK(BM_ScriptGroupMoveOrder)->Unit(benchmark::kMillisecond);

void BM_DirectGroupMoveOrder(benchmark::State& state) {
  TMoveScene scene;
  for (auto _ : state) {
    state.PauseTiming();
    scene.BackToStart();
    state.ResumeTiming();
    scene.group->SetPosition(kTarget);
    benchmark::DoNotOptimize(scene.group->FindPath);
  }
  if (!scene.group->FindPath || scene.group->DirectPath) state.SkipWithError("no A* route");
}
BENCHMARK(BM_DirectGroupMoveOrder)->Unit(benchmark::kMillisecond);

}  // namespace
