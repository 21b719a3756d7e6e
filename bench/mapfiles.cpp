// Maps of game objects of the sample races saved to a map file and loaded
// again through the project (ms per file, MB/s), against writing and
// reading the same bytes with plain buffered file I/O (and saved to a
// memory stream, the engine's own part of a save): a 256 x 256 map
// with 2,000 objects and a 1024 x 1024 map with 20,000 (and with none, for
// the ground's part of a load). Runs in the game
// folder of the sample-project fixture (sampleproject.h), whose data/ is
// the samples' (the sample project and races); the files go there.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "project/players/players.h"
#include "sampleproject.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace {

constexpr const char* kMapFile = "bench.map";

struct Game {
  Game(int mapSize, int objectCount) : size(mapSize), objects(objectCount), sample("ulmar_bench_map", mapSize) {
    TXProject& project = *sample.project;
    const char* items[2][2] = {{"Men", "Archer"}, {"Elves", "Ranger"}};
    // Rows of 40 (the small map) or 100 objects, 3 apart, rows 4 apart.
    const int columns = objects <= 2000 ? 40 : 100;
    const float left = -1.5f * float(columns), top = objects <= 2000 ? -50.0f : -400.0f;
    for (int p = 0; p < 2; ++p) {
      TXPlayer* player = project.Players().AddPlayer();
      player->PlayerName = p == 0 ? "Aldric" : "Sylva";
      for (int i = 0; i < objects / 2; ++i) {
        const float x = float(i % columns) * 3 + left + float(p) * 1.5f, z = float(i / columns) * 4 + top;
        player->CreateGameObject(items[p][0], items[p][1], {x, 0, z});
      }
    }
    project.SaveGameMapFile(kMapFile);
    std::ifstream in(kMapFile, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  int size, objects;
  bench::TSampleProject sample;  // the game folder, whose files go with it
  std::vector<char> bytes;       // the saved file
};

// The game of the running case; main frees it before the program ends.
// (Left to the static destructors, it went after the engine's own statics,
// which its project still used: a crash or a double free at exit.)
std::unique_ptr<Game> theGame;

// The game of the case's arguments (map size, objects); one at a time.
Game& TheGame(const benchmark::State& state) {
  const int size = int(state.range(0)), objects = int(state.range(1));
  if (!theGame || theGame->size != size || theGame->objects != objects) {
    theGame.reset();
    theGame = std::make_unique<Game>(size, objects);
  }
  return *theGame;
}

void Report(benchmark::State& state, const Game& game) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game.bytes.size()));
  state.counters["MB"] = double(game.bytes.size()) / 1e6;
  state.counters["objects"] = game.sample.project->Players().GetPlayerAt(0)->GetGameObjectCount() +
                              game.sample.project->Players().GetPlayerAt(1)->GetGameObjectCount();
}

void BM_SaveMapFile(benchmark::State& state) {
  Game& game = TheGame(state);
  for (auto _ : state) benchmark::DoNotOptimize(game.sample.project->SaveGameMapFile(kMapFile));
  Report(state, game);
}

// The engine's own part of a save: the same map written to a memory stream
// whose room was taken before.
void BM_SaveMapToMemory(benchmark::State& state) {
  Game& game = TheGame(state);
  TMemoryStream stream;
  stream.SetSize(int64_t(game.bytes.size()));
  for (auto _ : state) {
    stream.SetPosition(0);
    game.sample.project->SaveGameMapToStream(&stream);
  }
  Report(state, game);
}

void BM_LoadMapFile(benchmark::State& state) {
  Game& game = TheGame(state);
  for (auto _ : state) benchmark::DoNotOptimize(game.sample.project->LoadGameMapFile(kMapFile, "", false));
  Report(state, game);
}

// A load into a project whose map has no objects left (a game started from
// the menu, or after the last map was closed): the previous load's objects
// are freed outside the timing, so the case is the load's own work. The
// case above also frees the 20,000 objects the last load made.
void BM_LoadMapFileIntoEmpty(benchmark::State& state) {
  Game& game = TheGame(state);
  TXProject& project = *game.sample.project;
  for (auto _ : state) {
    state.PauseTiming();
    project.SpacePartition()->FreePlayerObjects();
    state.ResumeTiming();
    benchmark::DoNotOptimize(project.LoadGameMapFile(kMapFile, "", false));
  }
  Report(state, game);
}

// The same bytes through a buffered C stream.
void BM_PlainWrite(benchmark::State& state) {
  Game& game = TheGame(state);
  for (auto _ : state) {
    std::FILE* file = std::fopen("plain.bin", "wb");
    std::fwrite(game.bytes.data(), 1, game.bytes.size(), file);
    std::fclose(file);
  }
  Report(state, game);
}

void BM_PlainRead(benchmark::State& state) {
  Game& game = TheGame(state);
  std::vector<char> buffer(game.bytes.size());
  for (auto _ : state) {
    std::FILE* file = std::fopen(kMapFile, "rb");
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), file));
    std::fclose(file);
  }
  Report(state, game);
}

// Each size's cases together: the game of a size is made once.
BENCHMARK(BM_SaveMapFile)->Args({256, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveMapToMemory)->Args({256, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMapFile)->Args({256, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Args({256, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Args({256, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveMapFile)->Args({1024, 20000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveMapToMemory)->Args({1024, 20000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMapFile)->Args({1024, 20000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMapFileIntoEmpty)->Args({1024, 20000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Args({1024, 20000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Args({1024, 20000})->Unit(benchmark::kMillisecond);
// The 1024 map's ground alone: its load is the map section's (the terrain,
// its border patches and cliff codes, the world's cell states) and little
// more.
BENCHMARK(BM_LoadMapFile)->Args({1024, 0})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  theGame.reset();
  benchmark::Shutdown();
  return 0;
}
