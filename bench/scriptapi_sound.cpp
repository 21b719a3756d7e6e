// Sound values from scripts: a compiled loop of 1,000,000 SetSndSoundVolume
// and GetSndSoundVolume pairs on one emitter, against the emitter source's
// own setter and getter called from C++ 1,000,000 times, and against the
// two rows' routines called from C++ (the handle's resolution without the
// script's round trip).
// Target: the script's pairs within 5x of the source's setter and getter.
#include <benchmark/benchmark.h>

#include <string>

#include "compilescript.h"
#include "scene/tree/sceneobject.h"
#include "script/scripthost.h"
#include "scriptapi/scriptapi.h"
#include "sound/core/soundemitter.h"
#include "sound/soundclasses.h"

using namespace engine;

namespace bench_scriptapi_sound {
namespace {

constexpr int kPairs = 1000000;

// The routine of the sound family's row that declares name.
template <class F>
F SoundRoutine(const std::string& name) {
  for (const scriptapi::TApiFamily& family : scriptapi::ScriptApiFamilies())
    if (std::string(family.Procedure) == "RegisterSoundFunctions")
      for (const scriptapi::TApiRow* row : scriptapi::FamilyRows(family))
        if (std::string(row->Declaration).find(" " + name + "(") != std::string::npos)
          return reinterpret_cast<F>(row->Routine);
  return nullptr;
}

void Counters(benchmark::State& state) {
  state.counters["ns/pair"] = benchmark::Counter(double(state.iterations()) * kPairs,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScriptVolumePairs(benchmark::State& state) {
  RegisterSoundClasses();
  scriptapi::InstallScriptApi();
  FreeDMScriptInstance();
  TKRTBaseSceneObject object;
  TKRTBSoundEmitter* emitter = AddSoundEmitter(object);
  const std::string s = std::to_string(emitter->ScriptId.Handle());
  auto program = bench::CompileOrSkip(state,
                                      "var i: Integer; var v, sum: Float; v := 0.25; sum := 0;"
                                      "for i := 1 to " +
                                          std::to_string(kPairs) + " do begin SetSndSoundVolume(v, " + s +
                                          "); sum := sum + GetSndSoundVolume(" + s +
                                          "); v := 1.0 - v; end; FloatRegister7 := sum;");
  if (!program) return;
  for (auto _ : state) program->Run();
  Counters(state);
  program.reset();
  FreeDMScriptInstance();
}
BENCHMARK(BM_ScriptVolumePairs)->Unit(benchmark::kMillisecond);

void BM_SourceVolumePairs(benchmark::State& state) {
  TKRTBaseSceneObject object;
  TKRTSoundSource& source = AddSoundEmitter(object)->Source();
  for (auto _ : state) {
    float v = 0.25f, sum = 0;
    for (int i = 0; i < kPairs; ++i) {
      source.SetVolume(v);
      benchmark::ClobberMemory();
      sum += source.Volume();
      v = 1.0f - v;
    }
    benchmark::DoNotOptimize(sum);
  }
  Counters(state);
}
BENCHMARK(BM_SourceVolumePairs)->Unit(benchmark::kMillisecond);

void BM_RoutineVolumePairs(benchmark::State& state) {
  using Setter = void (*)(float, int32_t);
  using Getter = float (*)(int32_t);
  const auto set = SoundRoutine<Setter>("SetSndSoundVolume");
  const auto get = SoundRoutine<Getter>("GetSndSoundVolume");
  TKRTBaseSceneObject object;
  const int32_t handle = AddSoundEmitter(object)->ScriptId.Handle();
  for (auto _ : state) {
    float v = 0.25f, sum = 0;
    for (int i = 0; i < kPairs; ++i) {
      set(v, handle);
      sum += get(handle);
      v = 1.0f - v;
    }
    benchmark::DoNotOptimize(sum);
  }
  Counters(state);
}
BENCHMARK(BM_RoutineVolumePairs)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_scriptapi_sound
