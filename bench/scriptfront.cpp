// The script compiler's front end: tokens per second over a typical script,
// native registrations per second (the host binds thousands at start-up),
// and the String routines that compiled code calls for assignment and
// concatenation.
#include <benchmark/benchmark.h>

#include <string>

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
  for (auto _ : state) {
    TDSUnit unit("Host");
    for (int i = 0; i < 1000; ++i)
      BindNative(unit,
                 "function SubStr" + std::to_string(i) + "(const source: String; aIndex, aCount: Integer): String",
                 &BenchSubStr);
    benchmark::DoNotOptimize(unit.GetFunctionCount());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BindNatives);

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
