// Every fuzz target's corpus (tests/fuzz/corpus/<target>, or the folder
// that FUZZ_CORPUS names, e.g. build/fuzz/corpus) replayed through the
// target's entry point, as the fuzz replay tests do: inputs a second per
// target in wall time (the cost of each reader on garbage; several readers
// go through files on disk) and, as counter and label, the slowest input:
// each input's best time over the iterations, so a busy machine's pauses
// do not make one input look slow. Game data's readers share their
// programs' entry points; each is named as its own target.
//   build/default/bench/bench_fuzzreplay [--benchmark_filter=tga]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "readers.h"
#include "replay_inputs.h"

// The targets, and the readers of game data with the program that serves
// each (tests/fuzz/readers.h).
#define FUZZ_TARGET(name) extern "C" int FuzzEntry_##name(const uint8_t* data, size_t size);
#define FUZZ_READER(program, reader) FUZZ_TARGET(program)
#include "fuzzreplay_targets.h"
#undef FUZZ_READER
#undef FUZZ_TARGET

namespace {

using namespace engine::fuzz;

void ReplayCorpus(benchmark::State& state, TestOneInputFn testOneInput, const std::string& name) {
  const char* root = std::getenv("FUZZ_CORPUS");
  const std::vector<ReplayInput> inputs = ReadInputs({std::string(root ? root : ENGINE_FUZZ_CORPUS) + "/" + name});
  if (inputs.empty()) {
    state.SkipWithError("no inputs");
    return;
  }
  std::vector<double> best(inputs.size(), std::numeric_limits<double>::infinity());
  for (auto _ : state) {
    const ReplayTimes times = ReplayAll(testOneInput, inputs);
    for (size_t i = 0; i < inputs.size(); ++i) best[i] = std::min(best[i], times.each[i]);
  }
  const size_t slowest = size_t(std::max_element(best.begin(), best.end()) - best.begin());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(inputs.size()));
  state.counters["inputs"] = double(inputs.size());
  state.counters["slowest_ms"] = best[slowest] * 1e3;
  state.SetLabel("slowest " + inputs[slowest].path.filename().string());
}

// The reader's corpus through its program, the reader chosen first.
void ReplayReader(benchmark::State& state, TestOneInputFn testOneInput, const std::string& name) {
  SelectReader(name);
  ReplayCorpus(state, testOneInput, name);
}

}  // namespace

int main(int argc, char** argv) {
#define FUZZ_TARGET(name) \
  benchmark::RegisterBenchmark("Replay/" #name, ReplayCorpus, FuzzEntry_##name, std::string(#name))->UseRealTime();
#define FUZZ_READER(program, reader)                                                                       \
  benchmark::RegisterBenchmark("Replay/" #reader, ReplayReader, FuzzEntry_##program, std::string(#reader)) \
      ->UseRealTime();
#include "fuzzreplay_targets.h"
#undef FUZZ_READER
#undef FUZZ_TARGET
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
