// A castle built by the wall constructor in the sample project: 16 towers
// on a circle of radius 40, each placed after the other and the last joined
// to the first, with wall pieces of Size 1 between them (about 250 pieces
// in 16 runs, each with its walkway and its look), against making the same
// number of game objects of the same classes with CreateGameObject alone.
// One iteration is one castle (its objects freed again outside the clock).
// Targets: within 1.5x of the reference, under 20 ms a castle.
//   build/default/bench/bench_mapgen --benchmark_filter='^(BM_Castle|BM_CastleReference)(/|$)'
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/startup.h"
#include "content/races.h"
#include "mapgen/castles/wallconstructor.h"
#include "platform/paths.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "samplegame/samplemap.h"
#include "sampleproject.h"
#include "scene/viewers/engineviewer.h"

using namespace engine;

namespace bench_wallconstructor {
namespace {

constexpr int kTowers = 16;
constexpr float kRadius = 40;

struct Fixture {
  bench::TSampleProject sample{"bench_wallconstructor", 128};
  std::unique_ptr<TXProject>& project = sample.project;
  TXWallConstructor* constructor = nullptr;
  TXPlayer* player = nullptr;

  Fixture() {
    constructor = dynamic_cast<TXWallConstructor*>(&project->WallConstructor());
    player = project->Players().AddPlayer();
    player->PlayerName = "castle";
    player->SetPlayerRace(project->Resource().Races().FindRace("Men"));
    TXCastleItem* keep = constructor->CastleTypes.FindCastle("Keep");
    keep->FindBlock("Wall")->Size = 1;
    constructor->DefaultTowerType = keep->FindBlock("Tower");
    constructor->DefaultWallType = keep->FindBlock("Wall");
  }
  void Build() {
    constructor->AddCastle("Keep")->PlayerName = "castle";
    TXMainWallBlockItem* first = nullptr;
    for (int i = 0; i < kTowers; ++i) {
      const double a = 2 * M_PI * i / kTowers;
      TXMainWallBlockItem* tower = constructor->PlaceBlock(float(kRadius * std::cos(a)), float(kRadius * std::sin(a)));
      if (!first) first = tower;
    }
    constructor->FillWall(first, constructor->CurrentCastle->LastBlock(), constructor->DefaultWallType);
  }

  void Reset() {
    constructor->Clear();
    player->FreeAllGameObjects();
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_Castle(benchmark::State& state) {
  Fixture& f = Shared();
  int64_t blocks = 0;
  for (auto _ : state) {
    f.Build();
    state.PauseTiming();
    blocks = f.constructor->Castles.GetCastle(0)->MainWallBlocks().Count();
    f.Reset();
    state.ResumeTiming();
  }
  state.counters["blocks"] = double(blocks);
}
BENCHMARK(BM_Castle)->Unit(benchmark::kMillisecond);

void BM_CastleReference(benchmark::State& state) {
  Fixture& f = Shared();
  f.Build();
  const int32_t towers = kTowers, pieces = f.constructor->Castles.GetCastle(0)->MainWallBlocks().Count() - kTowers;
  f.Reset();
  for (auto _ : state) {
    for (int32_t i = 0; i < towers; ++i) f.player->CreateGameObject("Men", "KeepTower", {float(i), 0, 0});
    for (int32_t i = 0; i < pieces; ++i) f.player->CreateGameObject("Men", "KeepWall", {float(i % 64), 0, 3});
    state.PauseTiming();
    f.Reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CastleReference)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_wallconstructor
