// Loading a 500,000-face OBJ model (a 500 x 500 grid of quads given as two
// triangles each, with texture coordinates and normals; written once to
// /tmp) through the base mesh's load from file, against the assimp
// command-line tool ("assimp info", Debian's assimp-utils) on the same file.
// assimp's time is that of its whole command (start, import, statistics).
//   build/default/bench/bench_mesh --benchmark_filter='Info|Engine'
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "mesh/basemesh.h"
#include "mesh/modelformats.h"

namespace {

using namespace engine;

constexpr int kGrid = 500;  // quads per side: 2 x 500 x 500 triangles
const char* kAssimp = "/usr/bin/assimp";

const std::string& ObjFile() {
  static const std::string path = [] {
    const std::string p = "/tmp/bench_objfile_500k.obj";
    std::ofstream f(p, std::ios::binary);
    char line[128];
    for (int y = 0; y <= kGrid; ++y)
      for (int x = 0; x <= kGrid; ++x) {
        std::snprintf(line, sizeof line, "v %d %d %.4f\nvt %.5f %.5f\n", x, y, 0.01 * ((x * 7 + y * 3) % 11),
                      double(x) / kGrid, double(y) / kGrid);
        f << line;
      }
    f << "vn 0 0 1\ng grid\n";
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x) {
        const int a = y * (kGrid + 1) + x + 1, b = a + 1, c = a + kGrid + 2, d = a + kGrid + 1;
        std::snprintf(line, sizeof line, "f %d/%d/1 %d/%d/1 %d/%d/1\nf %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, b, b, c, c, a,
                      a, c, c, d, d);
        f << line;
      }
    return p;
  }();
  return path;
}

void BM_EngineLoadObj(benchmark::State& state) {
  RegisterModelFileFormats();
  const std::string& file = ObjFile();
  for (auto _ : state) {
    TKRTBaseMesh mesh;
    mesh.LoadFromFile(file);
    if (mesh.GetMeshObjects().CountTriangles() != 2 * kGrid * kGrid) state.SkipWithError("wrong triangle count");
  }
}
BENCHMARK(BM_EngineLoadObj)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AssimpInfo(benchmark::State& state) {
  const std::string& file = ObjFile();
  if (!std::ifstream(kAssimp)) {
    state.SkipWithError("assimp (assimp-utils) not installed");
    return;
  }
  const std::string command = std::string(kAssimp) + " info " + file + " > /dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("assimp failed");
}
BENCHMARK(BM_AssimpInfo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
