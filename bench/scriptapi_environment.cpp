// Weather and wind from scripts: a compiled program of six calls (the wind
// read, new weather and wind targets with their intervals, the light
// patterns' blend target read) run 100,000 times on an environment given
// light patterns, against the same six calls made on the air and the
// patterns from C++.
// Target: the script's runs within 3x of the C++ calls, under 2 us a run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "compilescript.h"
#include "environment/environment.h"
#include "environment/lightpatterns.h"
#include "environment/sky/air.h"
#include "script/scripthost.h"
#include "scriptapi/scriptapi.h"

using namespace engine;

namespace bench_scriptapi_environment {
namespace {

constexpr int kRuns = 100000;

// A project with nothing but an environment.
struct EnvironmentLink : IScriptProjectLink {
  TXEnvironment* environment = nullptr;
  int PlayerCount() const override { return 0; }
  TObject* Player(int) const override { return nullptr; }
  int GroupCount(TObject*) const override { return 0; }
  TObject* Group(TObject*, int) const override { return nullptr; }
  TObject* Environment() const override { return environment; }
};

struct World {
  World() {
    patterns.Add().ID = "Dusk";
    patterns.SetEnvironment(&environment);
    link.environment = &environment;
  }
  TXEnvironment environment;
  TXLightPatterns patterns;
  EnvironmentLink link;
};

void Counters(benchmark::State& state) {
  state.counters["ns/run"] =
      benchmark::Counter(double(state.iterations()) * kRuns, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScriptWeatherRuns(benchmark::State& state) {
  scriptapi::InstallScriptApi();
  FreeDMScriptInstance();
  World world;
  DMScriptInstance().SetProject(&world.link);
  auto program = bench::CompileOrSkip(
      state,
      "var x, y, z: Float; var s: String;"
      "GetAirWindVector(x, y, z); SetAirWeatherTarget(80); SetAirWeatherIntervalTarget(600);"
      "SetAirWindVectorTarget(z, y, x); SetAirWindIntervalTarget(300); s := GetBlendToLightPattern;");
  if (!program) return;
  for (auto _ : state)
    for (int i = 0; i < kRuns; ++i) program->Run();
  Counters(state);
  program.reset();
  DMScriptInstance().SetProject(nullptr);
  FreeDMScriptInstance();
}
BENCHMARK(BM_ScriptWeatherRuns)->Unit(benchmark::kMillisecond);

void BM_NativeWeatherCalls(benchmark::State& state) {
  World world;
  TXAir& air = world.environment.Air();
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      const TVector4f wind = air.WindVector;
      air.SetWeatherTarget(80);
      air.SetWeatherIntervalTarget(600);
      air.SetWindVectorTarget({wind.z, wind.y, wind.x, 0});
      air.SetWindIntervalTarget(300);
      std::string target = world.patterns.BlendToPatternID();
      benchmark::DoNotOptimize(target);
      benchmark::ClobberMemory();
    }
  }
  Counters(state);
}
BENCHMARK(BM_NativeWeatherCalls)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_scriptapi_environment
