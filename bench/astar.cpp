// The world grid's A* search: corner to corner on a 1024 x 1024 grid with
// 20 % of its cells blocked at random, against Boost.Graph's astar_search
// on the same cells (eight neighbours, straight steps 10 and diagonal 14,
// octile heuristic). And a 16-cell search on an empty 256 x 256 and
// 2048 x 2048 grid: only the blocks a search touched are reset, so the two
// cost the same.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gridprobe.h"
#include "movement/collision/gridcollision.h"
#include "movement/path/path.h"
#include "objects/world/world.h"

namespace {

using namespace engine;

constexpr int32_t kSize = 1024;

// A grid with 20 % blocked cells and free corners, and a 1 x 1 interface.
struct Field {
  explicit Field(int32_t size, bool blocked) : world(size, size), mask(1, 1) {
    bench::SetUpGridProbe(ci, world, &mask);
    uint32_t key = 2024;
    if (blocked)
      for (int32_t r = 0; r < size; ++r)
        for (int32_t c = 0; c < size; ++c) {
          key = key * 1664525u + 1013904223u;
          const bool corner = (r < 4 && c < 4) || (r >= size - 4 && c >= size - 4);
          if (!corner && (key >> 8) % 5 == 0) world.SetCellState(r, c, 100);
        }
    ci.Path().RefillCosts(0, 0, size, size);
    world.PathResetPending = false;
  }
  bool Search(int32_t sc, int32_t sr, int32_t tc, int32_t tr) {
    TXPath& path = ci.Path();
    path.StartCol = sc, path.StartRow = sr, path.TargetCol = tc, path.TargetRow = tr;
    return path.Search();
  }
  TXWorld world;
  TXCollisionMask mask;
  TXGridCollisionInterface ci;
};

Field& Blocked() {
  static Field field(kSize, true);
  return field;
}

void BM_PathSearchCornerToCorner(benchmark::State& state) {
  Field& f = Blocked();
  for (auto _ : state) benchmark::DoNotOptimize(f.Search(1, 1, kSize - 2, kSize - 2));
  state.counters["points"] = double(f.ci.Path().NumTrackPoints);
}
BENCHMARK(BM_PathSearchCornerToCorner)->Unit(benchmark::kMillisecond);

// The same cells as a Boost graph of free cells with their eight
// neighbours.
using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, int32_t>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

Graph& BoostGraph() {
  static Graph graph = [] {
    Field& f = Blocked();
    Graph g(size_t(kSize) * size_t(kSize));
    auto free = [&](int32_t r, int32_t c) {
      return r >= 0 && c >= 0 && r < kSize && c < kSize && f.world.Cell(r, c).State < 90;
    };
    for (int32_t r = 0; r < kSize; ++r)
      for (int32_t c = 0; c < kSize; ++c) {
        if (!free(r, c)) continue;
        const Vertex v = Vertex(r * kSize + c);
        static constexpr int32_t steps[4][3] = {{0, 1, 10}, {1, -1, 14}, {1, 0, 10}, {1, 1, 14}};
        for (const auto& s : steps)
          if (free(r + s[0], c + s[1])) boost::add_edge(v, Vertex((r + s[0]) * kSize + c + s[1]), s[2], g);
      }
    return g;
  }();
  return graph;
}

struct Found {};
struct GoalVisitor : boost::default_astar_visitor {
  Vertex goal;
  explicit GoalVisitor(Vertex g) : goal(g) {}
  void examine_vertex(Vertex u, const Graph&) const {
    if (u == goal) throw Found();
  }
};

struct Octile : boost::astar_heuristic<Graph, int32_t> {
  Vertex goal;
  explicit Octile(Vertex g) : goal(g) {}
  int32_t operator()(Vertex u) const {
    const int32_t dx = std::abs(int32_t(u % kSize) - int32_t(goal % kSize));
    const int32_t dz = std::abs(int32_t(u / kSize) - int32_t(goal / kSize));
    return 10 * std::max(dx, dz) + 4 * std::min(dx, dz);
  }
};

void BM_BoostAStarCornerToCorner(benchmark::State& state) {
  Graph& g = BoostGraph();
  const Vertex start = Vertex(1 * kSize + 1), goal = Vertex((kSize - 2) * kSize + kSize - 2);
  std::vector<Vertex> pred(boost::num_vertices(g));
  std::vector<int32_t> dist(boost::num_vertices(g));
  for (auto _ : state) {
    bool found = false;
    try {
      boost::astar_search(g, start, Octile(goal),
                          boost::predecessor_map(pred.data()).distance_map(dist.data()).visitor(GoalVisitor(goal)));
    } catch (const Found&) {
      found = true;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_BoostAStarCornerToCorner)->Unit(benchmark::kMillisecond);

// A 16-cell diagonal search in the middle of an empty grid of the given
// size.
void BM_PathShortSearch(benchmark::State& state) {
  const int32_t size = int32_t(state.range(0));
  Field f(size, false);
  const int32_t m = size / 2;
  f.world.SetCellState(m + 8, m + 4, 100);  // not a straight diagonal
  f.ci.Path().RefillCosts(0, 0, size, size);
  for (auto _ : state) benchmark::DoNotOptimize(f.Search(m, m, m + 16, m + 16));
}
BENCHMARK(BM_PathShortSearch)->Arg(256)->Arg(2048)->Unit(benchmark::kMicrosecond);

}  // namespace
