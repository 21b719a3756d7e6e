// The script compiler's front end: tokens per second over a typical script,
// native registrations per second (the host binds thousands at start-up;
// the time per registration must not grow with their number), compile time
// of one long function (it must grow linearly: about 2x per doubling), the
// memory that many small functions keep, and the String routines that
// compiled code calls for assignment and concatenation.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>

#include "script/compiler.h"
#include "script/nativebind.h"
#include "script/scriptstring.h"
#include "script/tokenizer.h"
#include "script/unitscope.h"

using namespace engine;

namespace {

const char* const kScript = R"(
// A state of a game object.
var i, total: Integer; name: String; speed: Float;
begin
  total := 0;
  for i := 1 to 10 do
  begin
    if (i mod 2 = 0) and not Dead then total := total + i * $10
    else total := total - 1;   { odd steps }
  end;
  name := 'Unit' + #32 + 'It''s';
  speed := 0.25 * total;
end;
)";

void BM_Tokenize(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 64; ++i) text += kScript;
  int64_t tokens = 0;
  for (auto _ : state) {
    TDSPasTokenizer t(text);
    while (t.Next() != tokEnd) ++tokens;
  }
  state.SetItemsProcessed(tokens);
}
BENCHMARK(BM_Tokenize);

extern "C" void ENGINE_SCRIPT_CALL BenchSubStr(TScriptString* result, TScriptStringRef, int32_t, int32_t) {
  if (result) result->Clear();
}

void BM_BindNatives(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    TDSUnit unit("Host");
    for (int i = 0; i < n; ++i)
      BindNative(unit,
                 "function SubStr" + std::to_string(i) + "(const source: String; aIndex, aCount: Integer): String",
                 &BenchSubStr);
    benchmark::DoNotOptimize(unit.GetFunctionCount());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BindNatives)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// One function of n statements, each making temporaries and every tenth
// declaring a variable.
void BM_CompileLongFunction(benchmark::State& state) {
  const int n = int(state.range(0));
  std::string text = "function F(x: Integer): Integer; begin var a: Integer = x;\n";
  for (int i = 0; i < n; ++i) {
    if (i % 10 == 0) text += "var v" + std::to_string(i) + ": Integer = a;\n";
    text += "a := a * 3 + x - " + std::to_string(i) + ";\n";
  }
  text += "result := a; end;\nvar r: Integer = F(1);\n";
  TDSManager manager;
  for (auto _ : state) {
    std::unique_ptr<TDSProgram> program = manager.Compile(text, 0x0080);
    if (manager.ErrorFlag) state.SkipWithError(manager.Messages.front().c_str());
    benchmark::DoNotOptimize(program.get());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CompileLongFunction)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The heap a compiled script of 4,000 one-line functions keeps (counter
// "kept_MB"), and the compile time.
void BM_ManySmallFunctions(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += "function F" + std::to_string(i) + "(x: Integer): Integer; begin result := x + " + std::to_string(i) +
            "; end;\n";
  text += "var r: Integer = F3999(1);\n";
  TDSManager manager;
  double kept = 0;
  for (auto _ : state) {
    size_t before = mallinfo2().uordblks;
    std::unique_ptr<TDSProgram> program = manager.Compile(text, 0x0080);
    if (manager.ErrorFlag) state.SkipWithError(manager.Messages.front().c_str());
    kept = double(mallinfo2().uordblks - before) / (1024 * 1024);
    benchmark::DoNotOptimize(program.get());
  }
  state.counters["kept_MB"] = kept;
}
BENCHMARK(BM_ManySmallFunctions)->Unit(benchmark::kMillisecond);

void BM_StringAssignAppend(benchmark::State& state) {
  TScriptString source("some text of a script");
  for (auto _ : state) {
    TScriptString var;
    ScriptStringAssign(&var, source.Ref());
    ScriptStringAppend(&var, source.Ref());
    benchmark::DoNotOptimize(var.Data());
    ScriptStringRelease(&var);
  }
}
BENCHMARK(BM_StringAssignAppend);

}  // namespace
