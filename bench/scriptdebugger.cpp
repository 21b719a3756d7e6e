// A debug-compiled script of one million statements with the script
// debugger registered and running (no breakpoint, so it never stops)
// against the same debug compile with no debugger: the debugger's part of
// every statement must keep it within 2x. The plain compile of the same
// text, which calls no debugger at all, is timed beside them.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/scripttools/scriptdebugger.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

using namespace engine;

namespace {

// One statement a turn: a million turns.
constexpr const char* kLoop =
    "var i, total: Integer;\n"
    "for i := 1 to 1000000 do\n"
    "  total := total + 1;\n";

void RunLoop(benchmark::State& bench, bool debugCompiled, bool withDebugger) {
  DMScriptInstance().StateRunTimeLimit = 0;
  auto debugger = std::make_shared<app::TFormScriptDebugger>();
  SetScriptDebugger(withDebugger ? debugger : nullptr);
  TXScriptState state;
  state.SetCodeText(kLoop);
  state.SetDebugMode(debugCompiled);
  state.Compile();
  for (auto _ : bench) state.Execute();
  SetScriptDebugger(nullptr);
  bench.counters["statements/s"] = benchmark::Counter(1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DebugCompileDebuggerRunning(benchmark::State& bench) { RunLoop(bench, true, true); }
void BM_DebugCompileNoDebugger(benchmark::State& bench) { RunLoop(bench, true, false); }
void BM_PlainCompile(benchmark::State& bench) { RunLoop(bench, false, false); }

}  // namespace

BENCHMARK(BM_DebugCompileDebuggerRunning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebugCompileNoDebugger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCompile)->Unit(benchmark::kMillisecond);
