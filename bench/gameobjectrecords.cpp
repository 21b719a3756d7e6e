// Game-object records and path requests.
//
// Records: 2,000 world objects with a state machine of two states, a track
// of eight points and a few tags written into one memory stream and read
// back into 2,000 objects of the same definition, in MB/s, against a plain
// copy of the same bytes.
//
// Paths: FindPath across a 512 x 512-cell world grid whose wall down the
// middle leaves one gap at the far end (a detour of about 700 cells), run
// at once on the main thread and as a job of the path thread handed back
// through the main thread's queue; and the straight way with no search
// (with the movement layer's collision interface and path thread).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "benchplayer.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "gridprobe.h"
#include "movement/collision/gridcollision.h"
#include "movement/path/paththread.h"
#include "objects/gameobject.h"
#include "objects/world/pathworker.h"
#include "objects/world/world.h"
#include "platform/events.h"
#include "script/statemachine.h"

using namespace engine;

namespace {

constexpr int kObjects = 2000;

struct Objects {
  Objects() {
    TXStateMachineProperty* sm = definition.StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->GetStateMachine()->AddScriptState("Idle", "");
    sm->GetStateMachine()->AddScriptState("Walk", "");
    sm->GetStateMachine()->SetVarsCount(4);
    definition.MainProperty()->Enabled = true;
    definition.MainProperty()->BaseName = "Knight";
    definition.MoveProperty()->Enabled = true;
    for (int i = 0; i < kObjects; ++i) {
      auto object = std::make_unique<TXGameObject>();
      object->SetPlayer(&player);
      object->SetIsWorldObject(true);
      object->SetProperties(&definition);
      object->SetOwnTrackPoint(new TXTrackPoint(object.get()));
      for (int k = 0; k < 8; ++k) object->TrackPoint()->AddPoint({float(i), 0, float(k)});
      object->StatesTag = i;
      object->SetCustomName("Knight" + std::to_string(i));
      objects.push_back(std::move(object));
    }
  }
  bench::TBenchPlayer player;
  TXProperties definition;
  std::vector<std::unique_ptr<TXGameObject>> objects;
};

void BM_WriteRecords(benchmark::State& state) {
  Objects set;
  TMemoryStream stream;
  for (auto _ : state) {
    stream.SetPosition(0);
    for (auto& object : set.objects) object->WriteToStream(&stream);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * stream.Position());
}
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);

void BM_ReadRecords(benchmark::State& state) {
  Objects set;
  TMemoryStream stream;
  for (auto& object : set.objects) object->WriteToStream(&stream);
  const int64_t size = stream.Position();
  for (auto _ : state) {
    stream.SetPosition(0);
    for (auto& object : set.objects) object->ReadFromStream(&stream);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

// The reference: the same number of bytes copied in one piece.
void BM_CopyRecordBytes(benchmark::State& state) {
  Objects set;
  TMemoryStream stream;
  for (auto& object : set.objects) object->WriteToStream(&stream);
  const int64_t size = stream.Position();
  std::vector<char> copy(static_cast<size_t>(size));
  for (auto _ : state) {
    std::memcpy(copy.data(), stream.Memory(), size_t(size));
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_CopyRecordBytes)->Unit(benchmark::kMillisecond);

// A 512 x 512 grid with a wall along column 256 open only in the last rows.
struct Grid {
  Grid() {
    for (int32_t row = 0; row < 500; ++row) world.SetCellState(row, 256, 100);
    auto* ci = new TXGridCollisionInterface;
    bench::SetUpGridProbe(*ci, world, nullptr);
    object.SetOwnCollisionInterface(ci);
    object.SetOwnTrackPoint(DefaultTrackPoint()->CreateLike(&object));
    thread.SleepLength = -1;
    thread.SetWorld(&world);
  }
  TXWorld world{512, 512};
  TPathDataThread thread;
  TXGameObject object;
  const TVec3f start{-60, 0, -100}, end{60, 0, -100};
};

void BM_FindPathDetour(benchmark::State& state) {
  Grid grid;
  for (auto _ : state)
    if (grid.object.FindPath(grid.start, grid.end, 60, 0, 0, true) != 1) state.SkipWithError("no path");
  state.counters["points"] = double(grid.object.TrackPoint()->GetPointCount());
}
BENCHMARK(BM_FindPathDetour)->Unit(benchmark::kMillisecond);

void BM_FindPathDetourThroughWorker(benchmark::State& state) {
  Grid grid;
  for (auto _ : state) {
    grid.object.RequestPath(grid.start, grid.end, 60, 0, 0, true, "");
    while (grid.object.PathStatus == PathStatusQueued) platform::EventLoop().CheckSynchronize();
    if (grid.object.PathStatus != 1) state.SkipWithError("no path");
  }
}
BENCHMARK(BM_FindPathDetourThroughWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindPathStraight(benchmark::State& state) {
  Grid grid;
  for (auto _ : state) grid.object.FindPath({-60, 0, -100}, {-20, 0, 100}, 60, 0, 0, true);
}
BENCHMARK(BM_FindPathStraight)->Unit(benchmark::kMicrosecond);

}  // namespace
