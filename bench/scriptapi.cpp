// Script API costs: a compiled loop calling an Integer function that
// resolves a game-object handle, 1,000,000 times, against a C++ loop
// calling the same routine directly (the difference is the call's round
// trip); and making the script host with every registered row plus
// synthetic rows up to the full API's size (about 3,850 functions).
// Targets: the round trip within 5x of the direct call; the host with the
// full API made in under 50 ms; a row's guarded entry within 1.2x of its
// bare routine.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/maths/seededrandom.h"
#include "compilescript.h"
#include "objects/gameobject.h"
#include "platform/regexpr.h"
#include "script/scripthost.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/misc/misc.h"
#include "scriptapi/scriptapi.h"

using namespace engine;

namespace {

int32_t Tag(TXGameObject& object) { return int32_t(object.Name.size()); }
using TagForms = scriptapi::Twins<scriptapi::GameObjectOwner, &Tag, -1>;

constexpr int kCalls = 1000000;
constexpr int kFullApi = 3850;

// Synthetic rows: the same routine under distinct names, as many as the
// registered families leave to the full API's size.
std::vector<std::string>& SyntheticTexts() {
  static std::vector<std::string> texts;
  return texts;
}
std::vector<scriptapi::TApiRow>& SyntheticRows() {
  static std::vector<scriptapi::TApiRow> rows;
  return rows;
}
void RegisterSynthetic(TXDMScript& host) {
  for (const scriptapi::TApiRow& row : SyntheticRows()) scriptapi::RegisterRow(host, row);
}
void RegisterBenchRow(TXDMScript& host) {
  BindNative(host, "function BenchTagByHandle(GOHandle: Integer): Integer", &TagForms::ByHandle);
}

void PrepareSynthetic() {
  if (!SyntheticRows().empty()) return;
  int real = 6;  // the console functions
  for (const scriptapi::TApiFamily& family : scriptapi::ScriptApiFamilies())
    real += int(scriptapi::FamilyRows(family).size());
  for (int i = real; i < kFullApi; ++i)
    SyntheticTexts().push_back("function BenchSynthetic" + std::to_string(i) + "(GOHandle: Integer): Integer");
  for (const std::string& text : SyntheticTexts())
    SyntheticRows().push_back(scriptapi::Row<&TagForms::ByHandle>(text.c_str()));
}

void BM_ScriptCallsHandleFunction(benchmark::State& state) {
  scriptapi::InstallScriptApi();
  SetScriptBindingRegistration(TScriptBindingFamily::sbfGameObjects, &RegisterBenchRow);
  FreeDMScriptInstance();
  TXGameObject object;
  object.Name = "bench";
  auto program = bench::CompileOrSkip(state, "var i, n: Integer; for i := 1 to " + std::to_string(kCalls) +
                                                 " do n := n + BenchTagByHandle(" +
                                                 std::to_string(object.ScriptId.Handle()) + "); IntRegister7 := n;");
  if (!program) return;
  for (auto _ : state) program->Run();
  state.counters["ns/call"] = benchmark::Counter(double(state.iterations()) * kCalls,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  program.reset();
  FreeDMScriptInstance();
  SetScriptBindingRegistration(TScriptBindingFamily::sbfGameObjects, nullptr);
}
BENCHMARK(BM_ScriptCallsHandleFunction)->Unit(benchmark::kMillisecond);

void BM_DirectCallsHandleFunction(benchmark::State& state) {
  TXGameObject object;
  object.Name = "bench";
  const int32_t handle = object.ScriptId.Handle();
  for (auto _ : state) {
    int32_t n = 0;
    for (int i = 0; i < kCalls; ++i) {
      benchmark::DoNotOptimize(handle);
      n += TagForms::ByHandle(handle);
    }
    benchmark::DoNotOptimize(n);
  }
  state.counters["ns/call"] = benchmark::Counter(double(state.iterations()) * kCalls,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DirectCallsHandleFunction)->Unit(benchmark::kMillisecond);

// A plain getter row (its routine not noexcept, so the frame's guard wraps
// it) called through its registered entry, against the bare routine called
// the same way: through a pointer, as compiled scripts call. Target: the
// guarded call within 1.2x of the bare one.
int32_t PlainTag(int32_t handle) {
  TXGameObject* object = scriptapi::CheckGameObjectHandle(handle);
  return object ? int32_t(object->Name.size()) : 0;
}
using TGetter = int32_t (*)(int32_t);

void CallGetter(benchmark::State& state, TGetter getter) {
  TGetter volatile opaque = getter;  // no inlining through the pointer
  TXGameObject object;
  object.Name = "bench";
  const int32_t handle = object.ScriptId.Handle();
  for (auto _ : state) {
    int32_t n = 0;
    const TGetter call = opaque;
    for (int i = 0; i < kCalls; ++i) {
      benchmark::DoNotOptimize(handle);
      n += call(handle);
    }
    benchmark::DoNotOptimize(n);
  }
  state.counters["ns/call"] = benchmark::Counter(double(state.iterations()) * kCalls,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_BareGetterRoutine(benchmark::State& state) { CallGetter(state, &PlainTag); }
BENCHMARK(BM_BareGetterRoutine)->Unit(benchmark::kMillisecond);
void BM_GuardedGetterRow(benchmark::State& state) {
  static const scriptapi::TApiRow row = scriptapi::Row<&PlainTag>(
      "function BenchPlainTag(GOHandle: Integer): Integer", scriptapi::HandleArg(scriptapi::THandleKind::GameObject));
  CallGetter(state, reinterpret_cast<TGetter>(row.Routine));
}
BENCHMARK(BM_GuardedGetterRow)->Unit(benchmark::kMillisecond);

// The host made and freed with the registered rows and synthetic rows up
// to the full API.
void BM_HostWithFullApi(benchmark::State& state) {
  PrepareSynthetic();
  scriptapi::InstallScriptApi();
  SetScriptBindingRegistration(TScriptBindingFamily::sbfAchievementsBridge, &RegisterSynthetic);
  FreeDMScriptInstance();
  for (auto _ : state) {
    DMScriptInstance();
    FreeDMScriptInstance();
  }
  state.counters["functions"] = double(kFullApi);
  SetScriptBindingRegistration(TScriptBindingFamily::sbfAchievementsBridge, nullptr);
}
BENCHMARK(BM_HostWithFullApi)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// RandomExt 10^6 times from a script against the same step in C++.

void BM_ScriptRandomExt(benchmark::State& state) {
  scriptapi::InstallScriptApi();
  FreeDMScriptInstance();
  auto program = bench::CompileOrSkip(state, "var i: Integer; var f: Float; for i := 1 to " + std::to_string(kCalls) +
                                                 " do f := f + RandomExt; FloatRegister7 := f;");
  if (!program) return;
  for (auto _ : state) program->Run();
  state.counters["ns/call"] = benchmark::Counter(double(state.iterations()) * kCalls,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  program.reset();
  FreeDMScriptInstance();
}
BENCHMARK(BM_ScriptRandomExt)->Unit(benchmark::kMillisecond);

void BM_DirectRandomExt(benchmark::State& state) {
  int64_t key = scriptapi::kRandomExtStartKey;
  for (auto _ : state) {
    float f = 0;
    for (int i = 0; i < kCalls; ++i) f += NextRandom(key);
    benchmark::DoNotOptimize(f);
  }
  state.counters["ns/call"] = benchmark::Counter(double(state.iterations()) * kCalls,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DirectRandomExt)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Every match of an expression in a 1 MB text, through the script API
// against the platform's PCRE2 layer called directly. Target: under 10%
// more.

const std::string& MegabyteText() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; t.size() < (1u << 20); ++i) t += "lorem ipsum dolor sit amet needle" + std::to_string(i % 97) + " ";
    return t;
  }();
  return text;
}

void BM_ScriptRegExprMegabyte(benchmark::State& state) {
  scriptapi::InstallScriptApi();
  FreeDMScriptInstance();
  ScriptRegisters().String[6] = TScriptString(MegabyteText());
  auto program =
      bench::CompileOrSkip(state,
                           "var h, n: Integer; h := RegExprCreate('needle(\\d+)');"
                           "if RegExprExec(h, StringRegister6) then repeat n := n + 1; until not RegExprExecNext(h);"
                           "RegExprFree(h); IntRegister6 := n;");
  if (!program) return;
  for (auto _ : state) program->Run();
  state.counters["matches"] = double(ScriptRegisters().Int[6]);
  program.reset();
  FreeDMScriptInstance();
  ScriptRegisters().String[6] = TScriptString();
}
BENCHMARK(BM_ScriptRegExprMegabyte)->Unit(benchmark::kMillisecond);

void BM_DirectRegExprMegabyte(benchmark::State& state) {
  const std::string& text = MegabyteText();
  int n = 0;
  for (auto _ : state) {
    platform::TRegExpr expression("needle(\\d+)");
    n = 0;
    for (bool found = expression.Exec(text, 1); found;
         found = expression.ExecFrom(expression.MatchPos(0) + expression.MatchLen(0)))
      ++n;
  }
  state.counters["matches"] = double(n);
}
BENCHMARK(BM_DirectRegExprMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace
