// Mesh costs: CPU skinning of 10,000 vertices with four influences each
// (one frame's bone matrices and positions plus normals), and building the
// connectivity of 10,000 and 50,000 triangles through the edge index,
// against the plain search of the edge list that the index replaces (run
// for 10,000 triangles only: it is quadratic).
//   build/default/bench/bench_mesh --benchmark_filter='Connectivity|Skinning'
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "mesh/silhouette.h"
#include "mesh/skinning.h"

namespace engine {
namespace {

void BM_CPUSkinning(benchmark::State& state) {
  constexpr int kBones = 32, kVertices = 10000;
  TSkinnedMeshObject m;
  for (int b = 0; b < kBones; ++b) {
    auto* track = new TSkeletonFrame(&m.BoneTracks);
    track->Positions.AppendXYZ(float(b), 0, 0);
    track->Rotations.AppendXYZ(0.1f * float(b), 0.2f, 0.05f * float(b));
  }
  m.SetBonesPerVertex(4);
  m.SetWeightCount(kVertices);
  for (int v = 0; v < kVertices; ++v) {
    m.Vertices.AppendXYZ(std::sin(float(v)), std::cos(float(v)), float(v % 100) * 0.01f);
    m.Normals.AppendXYZ(0, 0, 1);
    for (int s = 0; s < 4; ++s) m.SetVertexWeight(v, s, (v + 7 * s) % kBones, s == 0 ? 0.4f : 0.2f);
  }
  for (auto _ : state) {
    m.ComputeBoneMatrices(0);
    m.Skin(true);
    benchmark::DoNotOptimize(m.SkinnedPositions()[kVertices - 1]);
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
  state.SetLabel("microseconds per frame = time per iteration");
}
BENCHMARK(BM_CPUSkinning)->Unit(benchmark::kMicrosecond);

// A grid of quads split in two: close to `triangles` triangles.
void Grid(int triangles, TAffineVectorList& positions, std::vector<int32_t>& corners) {
  const int n = int(std::sqrt(triangles / 2.0));
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) positions.AppendXYZ(float(x), float(y), 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int32_t a = y * (n + 1) + x, b = a + 1, d = a + n + 1, e = d + 1;
      for (int32_t v : {a, b, e, a, e, d}) corners.push_back(v);
    }
}

void BM_ConnectivityIndexed(benchmark::State& state) {
  TAffineVectorList positions;
  std::vector<int32_t> corners;
  Grid(int(state.range(0)), positions, corners);
  for (auto _ : state) {
    TConnectivity c(true);
    c.Vertices().Assign(&positions);
    for (size_t k = 0; k < corners.size(); k += 3) c.AddFace(corners[k], corners[k + 1], corners[k + 2]);
    benchmark::DoNotOptimize(c.EdgeCount());
  }
  state.counters["triangles"] = double(corners.size() / 3);
}
BENCHMARK(BM_ConnectivityIndexed)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The reference: every edge searched for in the whole edge list.
void BM_ConnectivityLinearSearch(benchmark::State& state) {
  TAffineVectorList positions;
  std::vector<int32_t> corners;
  Grid(int(state.range(0)), positions, corners);
  for (auto _ : state) {
    std::vector<int32_t> edges, faces;
    for (size_t f = 0; f < corners.size() / 3; ++f)
      for (int e = 0; e < 3; ++e) {
        const int32_t j = corners[3 * f + size_t(e)], k = corners[3 * f + size_t((e + 1) % 3)];
        size_t i = 0;
        while (i < edges.size() && !((edges[i] == j && edges[i + 1] == k) || (edges[i] == k && edges[i + 1] == j)))
          i += 2;
        if (i < edges.size()) {
          faces[i + 1] = int32_t(f);
        } else {
          edges.push_back(j), edges.push_back(k);
          faces.push_back(int32_t(f)), faces.push_back(-1);
        }
      }
    benchmark::DoNotOptimize(edges.size());
  }
  state.counters["triangles"] = double(corners.size() / 3);
}
BENCHMARK(BM_ConnectivityLinearSearch)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine
