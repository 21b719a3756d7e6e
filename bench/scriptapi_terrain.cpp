// Shaping the terrain from scripts: a RaiseTerrain stroke of radius 8 at
// the map's centre followed by TerrainUpdate (every cell's proxies and the
// borders made again), from a compiled script, against the same two
// TXTerrain calls made from C++, on the sample project with a new 64 x 64
// map. Each pass raises and then lowers the ground, so that it stays the
// same from pass to pass.
// Target: the script's pass within 1.05x of the C++ pass.
#include <benchmark/benchmark.h>

#include <memory>

#include "sampleproject.h"
#include "script/scripthost.h"
#include "terrain/terrain.h"

using namespace engine;

namespace bench_scriptapi_terrain {
namespace {

constexpr int kSide = 64;

void BM_ScriptRaiseStroke(benchmark::State& state) {
  bench::TSampleProject sample{"scriptapi_terrain", kSide};
  std::unique_ptr<TDSProgram> program = DMScriptInstance().CompileText(
      "RaiseTerrain(0, 0, True, 8, 0.5); TerrainUpdate(True, False);"
      "LowerTerrain(0, 0, True, 8, 0.5); TerrainUpdate(True, False);");
  if (!program || !dynamic_cast<TXTerrain*>(sample.project->Terrain())) {
    state.SkipWithError("the script does not compile or the map has no terrain");
    return;
  }
  for (auto _ : state) program->Run();
  state.counters["strokes"] = 2;
}
BENCHMARK(BM_ScriptRaiseStroke)->Unit(benchmark::kMillisecond);

void BM_DirectRaiseStroke(benchmark::State& state) {
  bench::TSampleProject sample{"scriptapi_terrain", kSide};
  auto* terrain = dynamic_cast<TXTerrain*>(sample.project->Terrain());
  if (!terrain) {
    state.SkipWithError("the map has no terrain");
    return;
  }
  for (auto _ : state) {
    terrain->RaiseTerrain(0, 0, true, 8, 0.5f);
    terrain->UpdateTerrain();
    terrain->LowerTerrain(0, 0, true, 8, 0.5f);
    terrain->UpdateTerrain();
    benchmark::ClobberMemory();
  }
  state.counters["strokes"] = 2;
}
BENCHMARK(BM_DirectRaiseStroke)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_scriptapi_terrain
