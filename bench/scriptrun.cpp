// Script run-time benchmark: five small programs written in the script
// language against the same programs in C (-O0 and -O2, bench/scriptref.cpp),
// Lua 5.4 and LuaJIT, and the compile time of a 200-line script. Prints the
// Google Benchmark table and then one table of ratios (time / script time).
//
//   Fib          recursive Fibonacci of 38: calls and returns
//   IntLoop      s := s + (i * i) mod 7: Integer arithmetic (10^7 turns)
//   FloatLoop    f := f * 0.5 + 1.0: Float multiply-adds (10^7 turns)
//   Append       s := s + 'a', 2 x 10^5 times: a long text grown a
//                character at a time
//   ShortAppends s := s + 'ab', starting again every 500 turns
//
// Lua 5.4 and LuaJIT export the same C names, so both are opened with
// dlopen (local symbols) and called through the few entry points needed.
// Lua's numbers are doubles and its strings immutable; that is part of
// what the comparison shows.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <string>

#include "script/compiler/compiler.h"
#include "script/nativebind.h"
#include "script/symbols/codeblock.h"

using namespace engine;

extern "C" {
// These names come from bench/scriptref.cpp, where REF pastes REF_SUFFIX onto each name, so the
// two builds must use the suffixes _O0 and _O2 or the link fails.
int32_t RefFib_O0(int32_t), RefIntLoop_O0(int32_t), RefAppendLoop_O0(int32_t), RefShortAppends_O0(int32_t);
float RefFloatLoop_O0(int32_t);
int32_t RefFib_O2(int32_t), RefIntLoop_O2(int32_t), RefAppendLoop_O2(int32_t), RefShortAppends_O2(int32_t);
float RefFloatLoop_O2(int32_t);
}

namespace {

// The same constants go into the script text, the Lua text and the C calls, so a changed count
// changes all the versions of a program together.
constexpr int kFib = 38, kLoop = 10000000, kAppends = 200000, kShortAppends = 200000;

// A store to a volatile must really happen, so the compiler cannot drop a C call whose result
// nobody reads. The scripts hand their final value to the same variables through the native sinks.
volatile int32_t sinkInt;
volatile float sinkFloat;
extern "C" void ENGINE_SCRIPT_CALL NativeSink(int32_t v) { sinkInt = v; }
extern "C" void ENGINE_SCRIPT_CALL NativeSinkFloat(float v) { sinkFloat = v; }

// The position of a program in kPrograms is the "which" that the benchmarks receive, and BM_C
// picks its C function by that number.
struct Program {
  const char* name;
  std::string script, lua;
};

// Must stand above kPrograms: both are built at start-up in the order of their definitions, and
// the program texts copy this string.
const std::string N = std::to_string(kLoop);
// The scripts never set i before their loops, so each run has to find it at zero; a count left
// over from the run before would end the loop at once. In IntLoop the results differ by language:
// at i = 46341 the square is 2147488281, which wraps to -2147479015 in 32 bits but stays positive
// in Lua. Only times are compared, never results.
const Program kPrograms[] = {
    {"Fib",
     "function Fib(n: Integer): Integer; begin if n < 2 then result := n else result := Fib(n - 1) + Fib(n - 2); "
     "end; Sink(Fib(" +
         std::to_string(kFib) + "));",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(" +
         std::to_string(kFib) + ")"},
    {"IntLoop", "var i, s: Integer; while i < " + N + " do begin s := s + (i * i) mod 7; i := i + 1; end; Sink(s);",
     "local s = 0 for i = 0, " + N + " - 1 do s = s + (i * i) % 7 end return s"},
    {"FloatLoop",
     "var f: Float; var i: Integer; while i < " + N + " do begin f := f * 0.5 + 1.0; i := i + 1; end; SinkFloat(f);",
     "local f = 0.0 for i = 0, " + N + " - 1 do f = f * 0.5 + 1.0 end return f"},
    {"Append",
     "var s: String; var i: Integer; while i < " + std::to_string(kAppends) +
         " do begin s := s + 'a'; i := i + 1; end; Sink(i);",
     "local s = '' for i = 1, " + std::to_string(kAppends) + " do s = s .. 'a' end return #s"},
    {"ShortAppends",
     "var s: String; var i: Integer; while i < " + std::to_string(kShortAppends) +
         " do begin s := s + 'ab'; if i mod 500 = 0 then s := ''; i := i + 1; end; Sink(i);",
     "local s = '' for i = 0, " + std::to_string(kShortAppends - 1) +
         " do s = s .. 'ab' if i % 500 == 0 then s = '' end end return #s"},
};
constexpr int kProgramCount = int(sizeof(kPrograms) / sizeof(kPrograms[0]));

// The sinks are bound once, on first use and before any compile, because the scripts call them by
// name. The manager is never deleted, so it outlives every benchmark.
TDSManager& Manager() {
  static TDSManager* m = [] {
    auto* manager = new TDSManager();
    BindNative(*manager, "procedure Sink(v: Integer)", &NativeSink);
    BindNative(*manager, "procedure SinkFloat(v: Float)", &NativeSinkFloat);
    return manager;
  }();
  return *m;
}

// ---- Lua through dlopen
struct LuaApi {
  void* lib = nullptr;
  void* (*newstate)() = nullptr;
  void (*openlibs)(void*) = nullptr;
  int (*loadstring)(void*, const char*) = nullptr;
  void (*pushvalue)(void*, int) = nullptr;
  // Lua 5.1 and LuaJIT export lua_pcall as a function. In 5.4 it is only a macro over lua_pcallk,
  // so one of these two pointers may stay null.
  int (*pcall51)(void*, int, int, int) = nullptr;
  int (*pcallk)(void*, int, int, int, intptr_t, void*) = nullptr;
  void (*settop)(void*, int) = nullptr;
  // Stays null until Open has found its entry points; Lua() takes null to mean that the library
  // cannot be used.
  void* L = nullptr;
  std::map<std::string, bool> loaded;

  bool Open(const char* file) {
    lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    newstate = reinterpret_cast<void* (*)()>(dlsym(lib, "luaL_newstate"));
    openlibs = reinterpret_cast<void (*)(void*)>(dlsym(lib, "luaL_openlibs"));
    loadstring = reinterpret_cast<int (*)(void*, const char*)>(dlsym(lib, "luaL_loadstring"));
    pushvalue = reinterpret_cast<void (*)(void*, int)>(dlsym(lib, "lua_pushvalue"));
    pcall51 = reinterpret_cast<int (*)(void*, int, int, int)>(dlsym(lib, "lua_pcall"));
    pcallk = reinterpret_cast<int (*)(void*, int, int, int, intptr_t, void*)>(dlsym(lib, "lua_pcallk"));
    settop = reinterpret_cast<void (*)(void*, int)>(dlsym(lib, "lua_settop"));
    // Either form of the protected call will do, but the other entry points are all required.
    if (!newstate || !openlibs || !loadstring || !pushvalue || !settop || (!pcall51 && !pcallk)) return false;
    L = newstate();
    openlibs(L);
    return true;
  }
  // Clearing the stack first puts the compiled chunk at index 1, where Again() expects it.
  // Compiling here keeps it out of the timed turns.
  bool Prepare(const std::string& chunk) {
    settop(L, 0);
    return loadstring(L, chunk.c_str()) == 0;
  }
  // Runs the compiled chunk (kept at the bottom of the stack) once more.
  bool Again() {
    // Drops the result or error message of the previous call, so the stack does not grow from turn
    // to turn.
    settop(L, 1);
    // The call consumes the function it runs, so it gets a copy and the chunk stays at index 1 for
    // the next turn.
    pushvalue(L, 1);
    // No arguments and one result. The two extra arguments of lua_pcallk are the context and the
    // continuation, unused here.
    return (pcall51 ? pcall51(L, 0, 1, 0) : pcallk(L, 0, 1, 0, 0, nullptr)) == 0;
  }
};

// Each library is opened at most once, and a failed attempt is remembered too, so later benchmarks
// get null without trying again.
LuaApi* Lua(bool jit) {
  static LuaApi lua54, luajit;
  static bool tried54 = false, triedJit = false;
  LuaApi& api = jit ? luajit : lua54;
  bool& tried = jit ? triedJit : tried54;
  if (!tried) {
    tried = true;
    if (!api.Open(jit ? "libluajit-5.1.so.2" : "liblua5.4.so.0")) api.L = nullptr;
  }
  return api.L ? &api : nullptr;
}

// ---- benchmarks
void BM_Compile200Lines(benchmark::State& state) {
  // Forty rounds of five lines, a function of four and a variable of one, make the 200 lines.
  // Round 3 declares F3 as a * 3 + b and v3 as F3(3, 2).
  std::string text;
  for (int i = 0; i < 40; ++i) {
    std::string n = std::to_string(i);
    text += "function F" + n + "(a, b: Integer): Integer;\nbegin\n  result := a * " + n + " + b;\nend;\n";
    text += "var v" + n + ": Integer = F" + n + "(" + n + ", 2);\n";
  }
  for (auto _ : state) {
    // The program is freed at the end of each turn, so the time covers freeing as well as
    // compiling.
    auto p = Manager().Compile(text, 0x0080);
    if (Manager().ErrorFlag) state.SkipWithError(Manager().Messages.at(0).c_str());
    benchmark::DoNotOptimize(p.get());
  }
}
BENCHMARK(BM_Compile200Lines);

void BM_Script(benchmark::State& state, int which) {
  // Compiled once, ahead of the loop, so only running is timed.
  auto p = Manager().Compile(kPrograms[which].script, 0x0080);
  if (Manager().ErrorFlag) {
    state.SkipWithError(Manager().Messages.at(0).c_str());
    return;
  }
  // One scope spans all the runs, which keeps its construction and destruction out of the timed
  // turns.
  TX64_CodeRunScope run;
  for (auto _ : state) p->Run();
}

void BM_C(benchmark::State& state, int which, bool optimised) {
  for (auto _ : state) {
    // The cases follow the order of kPrograms. A program added there needs a case here, or it is
    // timed as ShortAppends through the default.
    switch (which) {
      case 0:
        sinkInt = optimised ? RefFib_O2(kFib) : RefFib_O0(kFib);
        break;
      case 1:
        sinkInt = optimised ? RefIntLoop_O2(kLoop) : RefIntLoop_O0(kLoop);
        break;
      case 2:
        sinkFloat = optimised ? RefFloatLoop_O2(kLoop) : RefFloatLoop_O0(kLoop);
        break;
      case 3:
        sinkInt = optimised ? RefAppendLoop_O2(kAppends) : RefAppendLoop_O0(kAppends);
        break;
      default:
        sinkInt = optimised ? RefShortAppends_O2(kShortAppends) : RefShortAppends_O0(kShortAppends);
    }
  }
}

void BM_Lua(benchmark::State& state, int which, bool jit) {
  LuaApi* lua = Lua(jit);
  std::string chunk = kPrograms[which].lua;
  // A chunk that does not compile is reported with the same message as a library that cannot be
  // opened.
  if (!lua || !lua->Prepare(chunk)) {
    state.SkipWithError("Lua library not available");
    return;
  }
  for (auto _ : state)
    if (!lua->Again()) state.SkipWithError("Lua chunk failed");
}

// Collects the times to print the ratio table after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  // Keeps the time per iteration under the benchmark's full name; a repeated run of the same name
  // replaces the earlier time. Failed runs leave no entry. The base class must still be called,
  // since it prints the usual table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // These must equal the last part of the names registered below, because the ratio table finds
  // its times by name.
  const char* kinds[] = {"Script", "C-O0", "C-O2", "Lua5.4", "LuaJIT"};
  for (int w = 0; w < kProgramCount; ++w) {
    std::string n = kPrograms[w].name;
    benchmark::RegisterBenchmark(("Run/" + n + "/Script").c_str(), BM_Script, w);
    benchmark::RegisterBenchmark(("Run/" + n + "/C-O0").c_str(), BM_C, w, false);
    benchmark::RegisterBenchmark(("Run/" + n + "/C-O2").c_str(), BM_C, w, true);
    benchmark::RegisterBenchmark(("Run/" + n + "/Lua5.4").c_str(), BM_Lua, w, false);
    benchmark::RegisterBenchmark(("Run/" + n + "/LuaJIT").c_str(), BM_Lua, w, true);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime relative to the compiled script (lower is faster):\n%-12s", "");
  for (const char* k : kinds) std::printf("%10s", k);
  std::printf("\n");
  for (const Program& p : kPrograms) {
    std::printf("%-12s", p.name);
    // The script's time is the divisor for its row: with 200 for the script and 50 for C-O2, the
    // C-O2 column shows 0.25.
    auto base = reporter.times.find("Run/" + std::string(p.name) + "/Script");
    for (const char* k : kinds) {
      auto t = reporter.times.find("Run/" + std::string(p.name) + "/" + k);
      // A benchmark left out by a filter or skipped with an error has no time and shows a dash.
      // The end test on base comes first because its value is read after it.
      if (base == reporter.times.end() || t == reporter.times.end() || base->second <= 0)
        std::printf("%10s", "-");
      else
        std::printf("%10.2f", t->second / base->second);
    }
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
