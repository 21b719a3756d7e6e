// A 256 x 256 map with 2,000 game objects of the sample races saved to a
// map file and loaded again through the project (ms per file, MB/s),
// against writing and reading the same bytes with plain buffered file I/O.
// Runs in a game folder of its own whose data/ is the samples' (the
// sample project and races); the files go there.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/samplemap.h"
#include "app/startup.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "scene/engineviewer.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kObjects = 2000;
constexpr const char* kMapFile = "bench.map";

struct Game {
  Game() {
    folder = fs::temp_directory_path() / ("ulmar_bench_map_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::create_directory_symlink(fs::path(ENGINE_SOURCE_DIR) / "samples" / "data", folder / "data");
    fs::current_path(folder);
    app::RegisterEngineClasses();
    project = TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, app::kProjectFile);
    project->Map().NewMap(256, 256, 0);
    const char* items[2][2] = {{"Men", "Archer"}, {"Elves", "Ranger"}};
    for (int p = 0; p < 2; ++p) {
      TXPlayer* player = project->Players().AddPlayer();
      player->PlayerName = p == 0 ? "Aldric" : "Sylva";
      for (int i = 0; i < kObjects / 2; ++i) {
        const float x = float(i % 40) * 3 - 60 + float(p) * 1.5f, z = float(i / 40) * 4 - 50;
        player->CreateGameObject(items[p][0], items[p][1], {x, 0, z});
      }
    }
    project->SaveGameMapFile(kMapFile);
    std::ifstream in(kMapFile, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ~Game() {
    project.reset();
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
  std::unique_ptr<TXProject> project;
  std::vector<char> bytes;  // the saved file
};

Game& TheGame() {
  static Game game;
  return game;
}

void Report(benchmark::State& state, const Game& game) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game.bytes.size()));
  state.counters["MB"] = double(game.bytes.size()) / 1e6;
  state.counters["objects"] = game.project->Players().GetPlayerAt(0)->GetGameObjectCount() +
                              game.project->Players().GetPlayerAt(1)->GetGameObjectCount();
}

void BM_SaveMapFile(benchmark::State& state) {
  Game& game = TheGame();
  for (auto _ : state) benchmark::DoNotOptimize(game.project->SaveGameMapFile(kMapFile));
  Report(state, game);
}
BENCHMARK(BM_SaveMapFile)->Unit(benchmark::kMillisecond);

void BM_LoadMapFile(benchmark::State& state) {
  Game& game = TheGame();
  for (auto _ : state) benchmark::DoNotOptimize(game.project->LoadGameMapFile(kMapFile, "", false));
  Report(state, game);
}
BENCHMARK(BM_LoadMapFile)->Unit(benchmark::kMillisecond);

// The same bytes through a buffered C stream.
void BM_PlainWrite(benchmark::State& state) {
  Game& game = TheGame();
  for (auto _ : state) {
    std::FILE* file = std::fopen("plain.bin", "wb");
    std::fwrite(game.bytes.data(), 1, game.bytes.size(), file);
    std::fclose(file);
  }
  Report(state, game);
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  Game& game = TheGame();
  std::vector<char> buffer(game.bytes.size());
  for (auto _ : state) {
    std::FILE* file = std::fopen(kMapFile, "rb");
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), file));
    std::fclose(file);
  }
  Report(state, game);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace
