// The evade-portal scan's labelling of walkable areas: a 512 x 512 world
// with 30 % of its cells blocked at random is cut into its 256 x 256 blocks
// of two by two cells (a block is walkable when the world's collision
// interface finds all four cells free), and the blocks are labelled by
// 4-connected areas; against Boost.Graph's connected_components over the
// same blocks and the same four neighbours. The blocks' walkability test
// through the collision interface is timed on its own.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>
#include <cstdint>
#include <vector>

#include "content/properties/collisionmask.h"
#include "gridprobe.h"
#include "movement/collision/gridcollision.h"
#include "objects/world/world.h"
#include "scriptapi/control/control.h"

namespace bench_scriptapi_regions {
namespace {

using namespace engine;

constexpr int32_t kCells = 512, kBlocks = kCells / 2;

struct Field {
  Field() : world(kCells, kCells), mask(1, 1) {
    bench::SetUpGridProbe(ci, world, &mask);
    uint32_t key = 167;
    for (int32_t r = 0; r < kCells; ++r)
      for (int32_t c = 0; c < kCells; ++c) {
        key = key * 1664525u + 1013904223u;
        if ((key >> 8) % 10 < 3) world.SetCellState(r, c, 100);
      }
    Walkable(walkable);
  }
  void Walkable(std::vector<uint8_t>& out) const {
    out.assign(size_t(kBlocks) * kBlocks, 0);
    for (int32_t r = 0; r < kBlocks; ++r)
      for (int32_t c = 0; c < kBlocks; ++c)
        out[size_t(r) * kBlocks + size_t(c)] = ci.IsPlaceFree(2 * c, 2 * r) && ci.IsPlaceFree(2 * c + 1, 2 * r) &&
                                               ci.IsPlaceFree(2 * c, 2 * r + 1) && ci.IsPlaceFree(2 * c + 1, 2 * r + 1);
  }
  TXWorld world;
  TXCollisionMask mask;
  TXGridCollisionInterface ci;
  std::vector<uint8_t> walkable;
};

Field& TheField() {
  static Field field;
  return field;
}

void BM_RegionsLabelling(benchmark::State& state) {
  const Field& f = TheField();
  std::vector<int32_t> labels;
  int32_t areas = 0;
  for (auto _ : state) {
    areas = scriptapi::LabelWalkableAreas(kBlocks, kBlocks, f.walkable, labels);
    benchmark::DoNotOptimize(labels.data());
  }
  state.counters["areas"] = areas;
}
BENCHMARK(BM_RegionsLabelling)->Unit(benchmark::kMicrosecond);

// The same blocks as a graph: a vertex per block (blocked ones stay alone
// and are not counted), edges to the walkable right and lower neighbours.
void BM_RegionsBoostComponents(benchmark::State& state) {
  const Field& f = TheField();
  using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
  Graph graph(size_t(kBlocks) * kBlocks);
  int32_t blocked = 0;
  for (int32_t r = 0; r < kBlocks; ++r)
    for (int32_t c = 0; c < kBlocks; ++c) {
      const size_t at = size_t(r) * kBlocks + size_t(c);
      if (!f.walkable[at]) {
        ++blocked;
        continue;
      }
      if (c + 1 < kBlocks && f.walkable[at + 1]) boost::add_edge(at, at + 1, graph);
      if (r + 1 < kBlocks && f.walkable[at + kBlocks]) boost::add_edge(at, at + kBlocks, graph);
    }
  std::vector<int> component(boost::num_vertices(graph));
  int areas = 0;
  for (auto _ : state) {
    areas = boost::connected_components(graph, component.data());
    benchmark::DoNotOptimize(component.data());
  }
  state.counters["areas"] = areas - blocked;
}
BENCHMARK(BM_RegionsBoostComponents)->Unit(benchmark::kMicrosecond);

// The walkability of every block through the collision interface, as the
// scan asks it before labelling.
void BM_RegionsWalkableBlocks(benchmark::State& state) {
  const Field& f = TheField();
  std::vector<uint8_t> walkable;
  for (auto _ : state) {
    f.Walkable(walkable);
    benchmark::DoNotOptimize(walkable.data());
  }
}
BENCHMARK(BM_RegionsWalkableBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_scriptapi_regions
