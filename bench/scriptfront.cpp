// The script compiler's front end: tokens per second over a typical script,
// native registrations per second (the host binds thousands at start-up;
// the time per registration must not grow with their number), compile time
// of one long function (it must grow linearly: about 2x per doubling),
// compiling and freeing 1,000 and 10,000 one-line functions and a function
// of 1,600 and 16,000 statements (linear: each within 2.5x of ten times
// apart), compiling and freeing together one function of 1,000 to 16,000
// statements and 100 to 12,800 one-line functions (linear, teardown
// included: items per second within 1.3x per doubling), the peak memory of
// compiling 10,000 functions, the memory that
// many small functions keep, and the String routines that compiled code
// calls for assignment and concatenation.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <memory>
#include <string>

#include "script/compiler/compiler.h"
#include "script/compiler/tokenizer.h"
#include "script/compiler/unitscope.h"
#include "script/nativebind.h"
#include "script/symbols/scriptstring.h"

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

// Linear compiling and freeing: n one-line functions, and one function of
// n statements (each pair of sizes within 2.5x of ten times apart). The
// free benchmarks time only the freeing of the compiled program.
std::string OneLineFunctions(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "function F" + std::to_string(i) + "(a: Integer): Integer; begin result := a + " + std::to_string(i) +
            "; end;\n";
  return text + "var r: Integer = F" + std::to_string(n - 1) + "(1);\n";
}

std::string Statements(int n) {
  std::string text = "var x: Integer;\n";
  for (int i = 0; i < n; ++i) text += "x := x + " + std::to_string(i % 100) + ";\n";
  return text;
}

// Compiles the text at every turn and frees the program, the freeing timed
// or not.
void CompileTurns(benchmark::State& state, const std::string& text, bool timeFree) {
  TDSManager manager;
  manager.Compile("var warm: Integer;", 0x0080);  // the instruction table is built once
  for (auto _ : state) {
    std::unique_ptr<TDSProgram> program = manager.Compile(text, 0x0080);
    if (manager.ErrorFlag) state.SkipWithError(manager.Messages.front().c_str());
    if (!timeFree) state.PauseTiming();
    program.reset();
    if (!timeFree) state.ResumeTiming();
  }
}

void CompileOnly(benchmark::State& state, const std::string& text) { CompileTurns(state, text, false); }

void FreeOnly(benchmark::State& state, const std::string& text) {
  TDSManager manager;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TDSProgram> program = manager.Compile(text, 0x0080);
    if (manager.ErrorFlag) state.SkipWithError(manager.Messages.front().c_str());
    state.ResumeTiming();
    program.reset();
  }
}

void BM_CompileFunctions(benchmark::State& state) { CompileOnly(state, OneLineFunctions(int(state.range(0)))); }
BENCHMARK(BM_CompileFunctions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
void BM_CompileStatements(benchmark::State& state) { CompileOnly(state, Statements(int(state.range(0)))); }
BENCHMARK(BM_CompileStatements)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);
void BM_FreeFunctions(benchmark::State& state) { FreeOnly(state, OneLineFunctions(int(state.range(0)))); }
BENCHMARK(BM_FreeFunctions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
void BM_FreeStatements(benchmark::State& state) { FreeOnly(state, Statements(int(state.range(0)))); }
BENCHMARK(BM_FreeStatements)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);

// Compile and free together, the way a script that is reloaded costs: one
// function of n statements (temporaries, a variable every tenth, a branch
// every fifth, each branch a block of its own) and n one-line functions.
// Both must stay linear, teardown included: within 1.3x per doubling (the
// items per second stay within that down each series).
std::string MixedStatements(int n) {
  std::string text = "function F(x: Integer): Integer; begin var a: Integer = x;\n";
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    if (i % 10 == 0) text += "var v" + k + ": Integer = a;\n";
    if (i % 5 == 4)
      text += "if a > " + k + " then begin var t: Integer = a - x; a := t; end else a := a + 1;\n";
    else
      text += "a := a * 3 + x - " + k + ";\n";
  }
  return text + "result := a; end;\nvar r: Integer = F(1);\n";
}

void CompileAndFree(benchmark::State& state, const std::string& text) {
  CompileTurns(state, text, true);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CompileFreeStatements(benchmark::State& state) { CompileAndFree(state, MixedStatements(int(state.range(0)))); }
BENCHMARK(BM_CompileFreeStatements)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);
void BM_CompileFreeFunctions(benchmark::State& state) { CompileAndFree(state, OneLineFunctions(int(state.range(0)))); }
BENCHMARK(BM_CompileFreeFunctions)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Arg(1600)
    ->Arg(3200)
    ->Arg(6400)
    ->Arg(12800)
    ->Unit(benchmark::kMillisecond);

// Peak memory of compiling 10,000 one-line functions (counter "peak_MB"):
// a child process hands its free heap back (what earlier benchmarks freed
// would otherwise be reused unseen), resets its resident high-water mark,
// compiles them, and reports how far the mark rose above what it held.
size_t StatusKilobytes(const char* key) {
  size_t value = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, key, n) == 0) value = size_t(std::strtoull(line + n, nullptr, 10));
    std::fclose(f);
  }
  return value;
}

bool ResetPeakResident() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

void BM_PeakMemoryFunctions(benchmark::State& state) {
  const std::string text = OneLineFunctions(int(state.range(0)));
  double peak = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      double grown = -1;
      malloc_trim(0);
      if (ResetPeakResident()) {
        const size_t before = StatusKilobytes("VmRSS:");
        TDSManager manager;
        std::unique_ptr<TDSProgram> program = manager.Compile(text, 0x0080);
        if (!manager.ErrorFlag) grown = double(StatusKilobytes("VmHWM:") - before) / 1024;
      }
      if (write(fds[1], &grown, sizeof grown) != ssize_t(sizeof grown)) _exit(1);
      _exit(0);
    }
    close(fds[1]);
    double grown = -1;
    if (read(fds[0], &grown, sizeof grown) != ssize_t(sizeof grown)) grown = -1;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (grown < 0) state.SkipWithError("the child could not compile or measure its peak");
    peak = grown;
  }
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_PeakMemoryFunctions)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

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
