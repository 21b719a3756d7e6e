// State-machine costs: a gated state run by name against running the same
// compiled program directly (the reference: what the machine adds is the
// lookup, the gate and the current-machine switch), typed variable access,
// and the binary record of a 50-state machine written and read back.
#include <benchmark/benchmark.h>

#include "compilescript.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

using namespace engine;

namespace {

volatile int32_t sink;
extern "C" void ENGINE_SCRIPT_CALL BenchSink(int32_t v) { sink = v; }

void RegisterBenchNatives(TXDMScript& host) { BindNative(host, "procedure Sink(v: Integer)", &BenchSink); }

TXDMScript& Host() {
  static bool installed = [] {
    SetScriptBindingRegistration(TScriptBindingFamily::sbfMiscUtilities, &RegisterBenchNatives);
    return true;
  }();
  (void)installed;
  return DMScriptInstance();
}

constexpr const char* kCode = "Sink(1);";

void BM_ProgramRunDirect(benchmark::State& state) {
  Host();
  auto program = bench::CompileOrSkip(state, kCode);
  if (!program) return;
  for (auto _ : state) program->Run();
}
BENCHMARK(BM_ProgramRunDirect);

void BM_ExecuteStateByName(benchmark::State& state) {
  Host();
  TXStateMachine machine;
  for (int i = 0; i < 20; ++i) machine.AddScriptState("State" + std::to_string(i), kCode);
  int index = 0;
  for (auto _ : state) {
    // Alternate names so the lookup cache does not answer every time.
    machine.ExecuteStateByName(index & 1 ? "State19" : "State3");
    ++index;
  }
}
BENCHMARK(BM_ExecuteStateByName);

void BM_RunCurrentStateDirect(benchmark::State& state) {
  Host();
  TXStateMachine machine;
  machine.AddScriptState("Only", kCode);
  machine.SelectFirstState();
  for (auto _ : state) machine.RunCurrentStateDirect();
}
BENCHMARK(BM_RunCurrentStateDirect);

void BM_IntVariables(benchmark::State& state) {
  TXStateMachine machine;
  for (int i = 0; i < 16; ++i) machine.SetIntValueByName("Var" + std::to_string(i), i);
  for (auto _ : state) {
    machine.SetIntValueByName("Var3", machine.GetIntValueByName("Var3") + 1);
    benchmark::DoNotOptimize(machine.GetIntValueByName("Var15"));
  }
}
BENCHMARK(BM_IntVariables);

void BM_BinaryRecordRoundTrip(benchmark::State& state) {
  TXStateMachine machine;
  for (int i = 0; i < 50; ++i) machine.AddScriptState("State" + std::to_string(i), "Sink(1);\r\nSink(2);\r\nSink(3);");
  for (int i = 0; i < 30; ++i) machine.SetIntValueByName("Var" + std::to_string(i), i);
  machine.SelectStateIndex(7);
  TMemoryStream stream;
  for (auto _ : state) {
    stream.SetPosition(0);
    machine.WriteToStream(stream);
    stream.SetPosition(0);
    machine.ReadFromStream(stream);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * stream.Size() * 2);
}
BENCHMARK(BM_BinaryRecordRoundTrip);

}  // namespace
