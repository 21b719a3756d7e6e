// The world grid's A* search: corner to corner on a 1024 x 1024 grid with
// 20 % of its cells blocked at random, against Boost.Graph's astar_search
// on the same cells (eight neighbours, straight steps 10 and diagonal 14,
// octile heuristic); and eight pairs on a walled 1024 x 1024 grid (walls
// down it every 64 columns, each with one gap, and 10 % of the other cells
// blocked), the same against astar_search on the same pairs. Target: the
// search within 1x of astar_search's time (counter "points" is the last
// path's track point count, "steps" the path lengths added up). And a
// 16-cell search on an empty 256 x 256 and 2048 x 2048 grid: only the
// blocks a search touched are reset, so the two cost the same.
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

// A grid with 20 % blocked cells and free corners (or the walled grid),
// and a 1 x 1 interface.
enum class Layout { kOpen, kBlocked, kWalled };
struct Field {
  explicit Field(int32_t size, Layout layout) : world(size, size), mask(1, 1) {
    bench::SetUpGridProbe(ci, world, &mask);
    uint32_t key = 2024;
    auto next = [&] { return (key = key * 1664525u + 1013904223u) >> 8; };
    if (layout == Layout::kBlocked)
      for (int32_t r = 0; r < size; ++r)
        for (int32_t c = 0; c < size; ++c) {
          const bool corner = (r < 4 && c < 4) || (r >= size - 4 && c >= size - 4);
          if (!corner && next() % 5 == 0) world.SetCellState(r, c, 100);
        }
    if (layout == Layout::kWalled) {
      for (int32_t r = 0; r < size; ++r)
        for (int32_t c = 0; c < size; ++c)
          if (next() % 10 == 0 && c % 64 != 63) world.SetCellState(r, c, 100);
      // Walls down the grid every 64 columns, each with one gap of four
      // cells at a row of its own.
      for (int32_t w = 63; w < size - 1; w += 64) {
        const int32_t gap = int32_t(next() % uint32_t(size - 8)) + 4;
        for (int32_t i = 0; i < size; ++i)
          if (i < gap || i >= gap + 4) world.SetCellState(i, w, 100);
        for (int32_t i = gap; i < gap + 4; ++i)
          for (int32_t d = -2; d <= 2; ++d) world.SetCellState(i, w + d, 0);  // the way through stays clear
      }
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
  static Field field(kSize, Layout::kBlocked);
  return field;
}

Field& Walled() {
  static Field field(kSize, Layout::kWalled);
  return field;
}

// The walled grid's pairs (column, row of start and target): across the
// walls, along them, and short ones.
struct Pair {
  int32_t sc, sr, tc, tr;
};
const Pair kWalledPairs[] = {{2, 2, 1021, 1021},   {2, 1021, 1021, 2},   {500, 10, 520, 1000}, {10, 500, 1000, 520},
                             {100, 100, 300, 900}, {700, 50, 900, 1000}, {300, 300, 340, 340}, {1000, 10, 10, 1000}};

void BM_PathSearchCornerToCorner(benchmark::State& state) {
  Field& f = Blocked();
  for (auto _ : state) benchmark::DoNotOptimize(f.Search(1, 1, kSize - 2, kSize - 2));
  state.counters["points"] = double(f.ci.Path().NumTrackPoints);
}
BENCHMARK(BM_PathSearchCornerToCorner)->Unit(benchmark::kMillisecond);

// A cell free for the search and for the graph alike, near (col, row).
void FreeNear(Field& f, int32_t& col, int32_t& row) {
  for (int32_t d = 0; d < 64; ++d)
    for (int32_t r = std::max(row - d, 1); r <= std::min(row + d, kSize - 2); ++r)
      for (int32_t c = std::max(col - d, 1); c <= std::min(col + d, kSize - 2); ++c)
        if (f.world.Cell(r, c).State < 90) {
          col = c, row = r;
          return;
        }
}

std::vector<Pair> WalledPairs() {
  std::vector<Pair> pairs;
  for (Pair p : kWalledPairs) {
    FreeNear(Walled(), p.sc, p.sr);
    FreeNear(Walled(), p.tc, p.tr);
    pairs.push_back(p);
  }
  return pairs;
}

void BM_PathSearchWalled(benchmark::State& state) {
  Field& f = Walled();
  const std::vector<Pair> pairs = WalledPairs();
  int64_t found = 0, steps = 0;
  for (auto _ : state) {
    found = steps = 0;
    for (const Pair& p : pairs)
      if (f.Search(p.sc, p.sr, p.tc, p.tr)) {
        ++found;
        const auto& points = f.ci.Path().CellPoints;
        for (size_t i = 1; i < points.size(); ++i)
          steps += std::max(std::abs(points[i].X - points[i - 1].X), std::abs(points[i].Z - points[i - 1].Z));
      }
  }
  state.counters["found"] = double(found);
  state.counters["steps"] = double(steps);
}
BENCHMARK(BM_PathSearchWalled)->Unit(benchmark::kMillisecond);

// The same cells as a Boost graph of free cells with their eight
// neighbours.
using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, int32_t>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

// The free cells of a field as a graph, each with its eight neighbours.
Graph MakeGraph(Field& f) {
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
}

Graph& BoostGraph() {
  static Graph graph = MakeGraph(Blocked());
  return graph;
}

Graph& WalledGraph() {
  static Graph graph = MakeGraph(Walled());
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

void BM_BoostAStarWalled(benchmark::State& state) {
  Graph& g = WalledGraph();
  const std::vector<Pair> pairs = WalledPairs();
  std::vector<Vertex> pred(boost::num_vertices(g));
  std::vector<int32_t> dist(boost::num_vertices(g));
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const Pair& p : pairs) {
      const Vertex start = Vertex(p.sr * kSize + p.sc), goal = Vertex(p.tr * kSize + p.tc);
      try {
        boost::astar_search(g, start, Octile(goal),
                            boost::predecessor_map(pred.data()).distance_map(dist.data()).visitor(GoalVisitor(goal)));
      } catch (const Found&) {
        ++found;
      }
    }
  }
  state.counters["found"] = double(found);
}
BENCHMARK(BM_BoostAStarWalled)->Unit(benchmark::kMillisecond);

// A 16-cell diagonal search in the middle of an empty grid of the given
// size.
void BM_PathShortSearch(benchmark::State& state) {
  const int32_t size = int32_t(state.range(0));
  Field f(size, Layout::kOpen);
  const int32_t m = size / 2;
  f.world.SetCellState(m + 8, m + 4, 100);  // not a straight diagonal
  f.ci.Path().RefillCosts(0, 0, size, size);
  for (auto _ : state) benchmark::DoNotOptimize(f.Search(m, m, m + 16, m + 16));
}
BENCHMARK(BM_PathShortSearch)->Arg(256)->Arg(2048)->Unit(benchmark::kMicrosecond);

}  // namespace
