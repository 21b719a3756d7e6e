// The group family's call: a compiled loop asking a group of eight members
// for its member count through its handle, 1,000,000 times, against the
// same look-up done in C++ (the host resolving the handle through the
// project's players, then the group's count).
// Target: the script loop within 3x of the C++ loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "compilescript.h"
#include "movement/groups/group.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "script/scripthost.h"
#include "scriptapi/scriptapi.h"

using namespace engine;

namespace bench_scriptapi_groups {
namespace {

constexpr int kCalls = 1000000;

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

// Two players; the second one's third group has eight members.
struct Groups {
  std::vector<std::unique_ptr<TXGameObject>> objects;
  TXPlayers players;
  PlayersLink link;
  TXFormationGroup* group = nullptr;

  Groups() {
    RegisterFormationGroups();
    scriptapi::InstallScriptApi();
    FreeDMScriptInstance();
    for (int p = 0; p < 2; ++p) {
      TXPlayer* player = players.AddPlayer();
      for (int g = 0; g < 3; ++g) group = static_cast<TXFormationGroup*>(player->AddGroup());
    }
    for (int i = 0; i < 8; ++i) {
      objects.push_back(std::make_unique<TXGameObject>());
      group->AddGameObject(objects.back().get());
    }
    link.players = &players;
    DMScriptInstance().SetProject(&link);
  }
  ~Groups() {
    FreeDMScriptInstance();
    players.ClearPlayers();
  }
  int32_t Handle() const { return GroupHandleEncode(group); }
};

void BM_ScriptCountsGroupMembers(benchmark::State& state) {
  Groups groups;
  auto program = bench::CompileOrSkip(state, "var i, n: Integer; for i := 1 to " + std::to_string(kCalls) +
                                                 " do n := n + GetGroupCountGameObjectsByHandle(" +
                                                 std::to_string(groups.Handle()) + "); IntRegister7 := n;");
  if (!program) return;
  for (auto _ : state) program->Run();
  state.counters["ns/call"] = benchmark::Counter(double(state.iterations()) * kCalls,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  program.reset();
}
BENCHMARK(BM_ScriptCountsGroupMembers)->Unit(benchmark::kMillisecond);

void BM_DirectCountsGroupMembers(benchmark::State& state) {
  Groups groups;
  const int32_t handle = groups.Handle();
  TXDMScript& host = DMScriptInstance();
  for (auto _ : state) {
    int32_t n = 0;
    for (int i = 0; i < kCalls; ++i) {
      benchmark::DoNotOptimize(handle);
      if (auto* group = dynamic_cast<TXFormationGroup*>(host.ResolveGroupHandle(handle)))
        n += group->CountGameObjects();
    }
    benchmark::DoNotOptimize(n);
  }
  state.counters["ns/call"] = benchmark::Counter(double(state.iterations()) * kCalls,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DirectCountsGroupMembers)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_scriptapi_groups
