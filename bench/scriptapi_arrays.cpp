// The shared integer array under load: a compiled state fills it with
// 10,000 random values and sorts them ascending with ArraySort(False),
// against std::sort of the same values in C++.
// Target: the script's sort within 1.5x of the C++ sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "script/scripthost.h"
#include "script/statemachine.h"
#include "scriptapi/machines/machines.h"
#include "scriptapi/scriptapi.h"

using namespace engine;

namespace {

constexpr int kValues = 10000;

std::vector<int32_t> RandomValues() {
  std::mt19937 random(2026);
  std::vector<int32_t> values(kValues);
  for (int32_t& v : values) v = int32_t(random());
  return values;
}

// The array filled from C++, then sorted by a compiled state.
void BM_ScriptArraySort(benchmark::State& state) {
  scriptapi::InstallScriptApi();
  FreeDMScriptInstance();
  TXStateMachine machine;
  machine.AddScriptState("Sort", "ArraySort(False);");
  machine.CompileAllStates();
  machine.SelectStateIndex(0);
  const std::vector<int32_t> values = RandomValues();
  for (auto _ : state) {
    state.PauseTiming();
    scriptapi::ScriptIntegerArray() = values;
    state.ResumeTiming();
    machine.RunCurrentStateDirect();
  }
  benchmark::DoNotOptimize(scriptapi::ScriptIntegerArray().front());
  machine.Clear();
  FreeDMScriptInstance();
  state.counters["values"] = kValues;
}
BENCHMARK(BM_ScriptArraySort)->Unit(benchmark::kMicrosecond);

void BM_StdSort(benchmark::State& state) {
  const std::vector<int32_t> values = RandomValues();
  std::vector<int32_t> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = values;
    state.ResumeTiming();
    std::sort(work.begin(), work.end());
  }
  benchmark::DoNotOptimize(work.front());
  state.counters["values"] = kValues;
}
BENCHMARK(BM_StdSort)->Unit(benchmark::kMicrosecond);

}  // namespace
