// The way between two track nodes asked by a script, on the sample project
// with a new 64 x 64 map whose active track-node list holds a 100 x 100
// grid of nodes one unit apart, linked both ways to their four neighbours,
// each with a DistFactor from 0.5 to 2 (a fixed key): a compiled state runs
// GetTrackNodePathByHandle between opposite corners and across the middle
// (three ways, each settling most of the grid), against Boost.Graph's
// dijkstra_shortest_paths on the same graph and weights (stopped when the
// target is settled, the way then read back through the predecessors).
// Target: the state within 2x of Boost.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objects/world/tracknodes.h"
#include "objects/world/world.h"
#include "sampleproject.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "scriptapi/scriptapi.h"

using namespace engine;

namespace bench_scriptapi_tracknodes {
namespace {

constexpr int32_t kSide = 100;
// The three ways, as node indexes: corner to corner both diagonals, and
// the middle of the west side to the middle of the east side.
constexpr int32_t kWays[3][2] = {
    {0, kSide* kSide - 1}, {kSide - 1, kSide*(kSide - 1)}, {kSide * (kSide / 2), kSide*(kSide / 2) + kSide - 1}};

struct Graph {
  bench::TSampleProject sample{"scriptapi_tracknodes", 64};
  TXTrackNodeList* list = nullptr;

  Graph() {
    list = sample.project->Map().World().TrackNodes().GetActiveList();
    if (!list) list = sample.project->Map().World().TrackNodes().AddList();
    list->Clear();
    uint32_t key = 2024;
    for (int32_t i = 0; i < kSide * kSide; ++i) {
      TXTrackNode* node =
          list->AddNode("Grid", {float(i % kSide - kSide / 2), 0, float(i / kSide - kSide / 2)}, 0, false);
      key = key * 1664525u + 1013904223u;
      node->DistFactor = 0.5f + 1.5f * float(key >> 8) / float(1u << 24);
    }
    for (int32_t i = 0; i < kSide * kSide; ++i) {
      if (i % kSide + 1 < kSide) list->Connect(list->GetNode(i), list->GetNode(i + 1));
      if (i + kSide < kSide * kSide) list->Connect(list->GetNode(i), list->GetNode(i + kSide));
    }
  }
  int32_t Handle(int32_t index) const { return list->GetNode(index)->ScriptId.Handle(); }
};

void BM_StateTrackNodeWays(benchmark::State& state) {
  Graph graph;
  std::string code = "var length : Float;\nlength := 0.0;\n";
  for (const auto& way : kWays)
    code += "if GetTrackNodePathByHandle(" + std::to_string(graph.Handle(way[0])) + ", " +
            std::to_string(graph.Handle(way[1])) + ") then length := length + GetTrackNodePathLength;\n";
  code += "FloatRegister7 := length;";
  TXStateMachine machine;
  machine.AddScriptState("Ways", code);
  machine.CompileAllStates();
  for (auto _ : state) machine.ExecuteStateByName("Ways");
  float expected = 0;
  for (const auto& way : kWays)
    if (graph.list->FindPath(way[0], way[1], true)) expected += graph.list->PathLength;
  if (!(expected > 0) || std::fabs(ScriptRegisters().Float[7] - expected) > 1e-3f * expected)
    state.SkipWithError("the state's ways differ from the list's own");
  state.counters["nodes"] = kSide * kSide;
  state.counters["length"] = expected;
}
BENCHMARK(BM_StateTrackNodeWays)->Unit(benchmark::kMillisecond);

// Boost's search, stopped by its visitor when the target is settled.
struct TargetSettled {};
struct StopAt : boost::default_dijkstra_visitor {
  size_t target;
  explicit StopAt(size_t t) : target(t) {}
  template <class Vertex, class G>
  void examine_vertex(Vertex v, const G&) const {
    if (v == target) throw TargetSettled{};
  }
};

void BM_BoostDijkstraWays(benchmark::State& state) {
  Graph graph;
  using G = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                  boost::property<boost::edge_weight_t, float>>;
  G g(size_t(kSide * kSide));
  for (int32_t i = 0; i < graph.list->Count(); ++i) {
    const TXTrackNode& u = *graph.list->GetNode(i);
    for (const TXTrackNode* v : u.Neighbours)
      boost::add_edge(size_t(i), size_t(v->Index), TXTrackNodeList::StepCost(u, *v), g);
  }
  std::vector<size_t> parent(boost::num_vertices(g));
  std::vector<float> cost(boost::num_vertices(g));
  std::vector<TVec3f> points;
  float length = 0;
  for (auto _ : state) {
    length = 0;
    for (const auto& way : kWays) {
      const size_t from = size_t(way[0]), to = size_t(way[1]);
      try {
        boost::dijkstra_shortest_paths(
            g, from, boost::predecessor_map(parent.data()).distance_map(cost.data()).visitor(StopAt(to)));
      } catch (const TargetSettled&) {
      }
      points.clear();
      for (size_t k = to; k != from; k = parent[k]) points.push_back(graph.list->GetNode(int32_t(k))->Position);
      points.push_back(graph.list->GetNode(int32_t(from))->Position);
      benchmark::DoNotOptimize(points.data());
      length += cost[to];
    }
  }
  float expected = 0;
  for (const auto& way : kWays)
    if (graph.list->FindPath(way[0], way[1], true)) expected += graph.list->PathLength;
  if (std::fabs(length - expected) > 1e-3f * expected) state.SkipWithError("Boost's ways differ from the list's");
  state.counters["nodes"] = kSide * kSide;
  state.counters["length"] = length;
}
BENCHMARK(BM_BoostDijkstraWays)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_scriptapi_tracknodes
