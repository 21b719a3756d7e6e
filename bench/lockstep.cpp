// The record manager's frame step while recording: 2,000 game objects in a
// space partition, 200 of them with a changed states tag each frame, and
// 50 runs of a recorded state (50 synch blocks) of two players' machines;
// against a plain loop that runs the same states and tag steps without
// recording. The target: within 2x of the plain loop, under 1 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "content/races.h"
#include "net/record/recordmanager.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "script/gameclock.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

constexpr int kObjects = 2000, kChanged = 200, kRuns = 50;

struct CountedState : TXBaseState {
  int64_t runs = 0;
  void Execute() override { ++runs; }
};

struct BenchHost : IXPlayersHost {
  TXRaces* races = nullptr;
  TXSpacePartition* space = nullptr;
  TXDateTimeManager* clock = nullptr;
  TXRaces* Races() const override { return races; }
  TXSpacePartition* SpacePartition() const override { return space; }
  TXDateTimeManager* DateTimeManager() const override { return clock; }
  TXWorld* World() const override { return nullptr; }
  TXProjectMode Mode() const override { return TXProjectMode::pmRun; }
};

struct Scene {
  TXRaces races;
  TXSpacePartition space;
  TXDateTimeManager clock;
  BenchHost host;
  TXPlayers players;
  std::vector<std::unique_ptr<TXGameObject>> objects;
  std::vector<TXStateMachine*> machines;
  std::vector<CountedState*> states;

  Scene() {
    races.AddRace()->Name = "Men";
    host.races = &races;
    host.space = &space;
    host.clock = &clock;
    players.SetHost(&host);
    for (int p = 0; p < 2; ++p) {
      TXPlayer* player = players.AddPlayer();
      TXStateMachine& machine = player->GlobalStateMachine();
      machine.OwnerObject = player;
      auto* state = new CountedState;
      state->Name = "Recorded";
      state->Flags = sfLanServerRecord;
      machine.AddState(state);
      machines.push_back(&machine);
      states.push_back(state);
    }
    for (int i = 1; i <= kObjects; ++i) {
      objects.push_back(std::make_unique<TXGameObject>());
      space.SetUniqueId(objects.back().get(), i);
    }
  }
  ~Scene() { players.ClearPlayers(); }

  TXRecordWorld View() {
    TXRecordWorld w;
    w.players = &players;
    w.space = &space;
    w.mapWidth = w.mapHeight = 256;
    return w;
  }
  // This frame's changes: every tenth object gets a new tag.
  void ChangeTags(int32_t frame) {
    for (int i = 0; i < kChanged; ++i) objects[size_t(i) * (kObjects / kChanged)]->SetStatesTag(frame * 7 + i);
  }
  void RunStates() {
    for (int i = 0; i < kRuns; ++i) machines[size_t(i % 2)]->ExecuteStateIndex(0);
  }
};

void BM_RecordedFrameStep(benchmark::State& state) {
  Scene scene;
  TXRecordManager records;
  records.SetWorld([&] { return scene.View(); });
  records.SetRecordMode(2);
  records.RecordEnabled = true;
  DMScriptInstance().SetStateExecutionGate(&records);
  int32_t frame = 0;
  for (auto _ : state) {
    scene.ChangeTags(++frame);
    scene.RunStates();
    records.AdvanceClock({1.0 / 60, frame / 60.0});
    records.ProcessFrame({1.0 / 60, frame / 60.0});
    if (frame % 1000 == 0) {
      state.PauseTiming();
      records.RestartRecording();
      records.SetRecordMode(2);
      state.ResumeTiming();
    }
  }
  DMScriptInstance().SetStateExecutionGate(nullptr);
  state.counters["bytes/frame"] =
      records.RecordPackages().empty() ? 0 : double(records.RecordPackages().back()->BodyLength());
}
BENCHMARK(BM_RecordedFrameStep)->Unit(benchmark::kMicrosecond);

void BM_PlainFrameStep(benchmark::State& state) {
  Scene scene;
  TXRunNowGate runNow;
  DMScriptInstance().SetStateExecutionGate(&runNow);
  int32_t frame = 0;
  for (auto _ : state) {
    scene.ChangeTags(++frame);
    scene.RunStates();
    // The tag steps: every object with a pending step takes it.
    const TPersistentObjectList& list = scene.space.UniqueGOList();
    for (int32_t i = list.Count() - 1; i > 0; --i) {
      auto* object = static_cast<TXGameObject*>(list[i]);
      if (!object || !(object->StatesTagFlags & StatesTagRunChanged)) continue;
      object->ExecuteTagStatesChangedState();
      object->PrevStatesTag = object->StatesTag;
      object->StatesTagFlags = 0;
    }
  }
  DMScriptInstance().SetStateExecutionGate(nullptr);
}
BENCHMARK(BM_PlainFrameStep)->Unit(benchmark::kMicrosecond);

}  // namespace
