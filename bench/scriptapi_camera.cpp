// The camera from scripts, on the sample project with a new 64 x 64 map:
// - a compiled script setting and reading the smooth travel time of a
//   10,000-point camera track (SetCameraTrackSmoothMoveTime, then
//   GetCameraTrackSmoothMoveTime), against the track's own two calls from
//   C++. Each call makes sure the track's splines and measure are those of
//   its points (a comparison of the points with those they were built from;
//   built once). Targets: the script within 1.2x of C++, under 2 ms a pair.
// - a compiled state making 20 camera reads and writes (ten get/set pairs
//   of distance, fog, mark speeds, depth of view and wheel speed), run once
//   a frame, against the same twenty rows' routines called from C++.
//   Target: the state within 3x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "compilescript.h"
#include "project/camera/cameratracks.h"
#include "sampleproject.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "scriptapi/scriptapi.h"

using namespace engine;

namespace {

constexpr int kPoints = 10000;

// The routine of the camera family's row that declares name.
template <class F>
F CameraRoutine(const std::string& name) {
  for (const scriptapi::TApiRow* row : scriptapi::FamilyRows(scriptapi::ScriptApiFamilies()[0])) {
    const std::string text = row->Declaration;
    if (text.find(" " + name + "(") != std::string::npos || text.find(" " + name + " ") != std::string::npos)
      return reinterpret_cast<F>(row->Routine);
  }
  return nullptr;
}

// A spiral of kPoints points over the map, the eye behind and above.
struct LongTrack {
  bench::TSampleProject sample{"scriptapi_camera", 64};
  TXCameraTrack* track = nullptr;

  LongTrack() {
    TXCameraTrackList* tracks = sample.project->CameraTrackList();
    tracks->ClearTracks();
    track = tracks->AddTrack();
    track->Name = "Long";
    for (int i = 0; i < kPoints; ++i) {
      const float a = float(i) * 0.01f, r = 5 + float(i) * 0.002f;
      TXCameraTrackPoint* p = track->AddPoint();
      p->Target = {r * std::cos(a), 1, r * std::sin(a)};
      p->Eye = {0, 10 + std::sin(a), 8};
    }
    track->SmoothFirst = 0;
    track->SmoothLast = kPoints - 1;
  }
};

void BM_ScriptTrackMoveTime(benchmark::State& state) {
  LongTrack flight;
  std::unique_ptr<TDSProgram> program = bench::CompileOrSkip(
      state, "SetCameraTrackSmoothMoveTime('Long', 30); FloatRegister7 := GetCameraTrackSmoothMoveTime('Long');");
  if (!program) return;
  for (auto _ : state) program->Run();
  if (std::fabs(ScriptRegisters().Float[7] - 30) > 0.01f) state.SkipWithError("the time does not read back");
  state.counters["points"] = kPoints;
}
BENCHMARK(BM_ScriptTrackMoveTime)->Unit(benchmark::kMillisecond);

void BM_DirectTrackMoveTime(benchmark::State& state) {
  LongTrack flight;
  for (auto _ : state) {
    flight.track->SetSmoothMoveTime(30);
    benchmark::DoNotOptimize(flight.track->GetSmoothMoveTime());
  }
  state.counters["points"] = kPoints;
}
BENCHMARK(BM_DirectTrackMoveTime)->Unit(benchmark::kMillisecond);

// Ten get/set pairs, each value written back as read, so every frame does
// the same work.
const char* const kPairs[][2] = {
    {"GetCameraElasticDistance", "SetCameraElasticDistance"},
    {"GetCameraDynFogStart", "SetCameraDynFogStart"},
    {"GetCameraDynFogEnd", "SetCameraDynFogEnd"},
    {"GetCameraDynFogDensity", "SetCameraDynFogDensity"},
    {"GetCameraDynFogPower", "SetCameraDynFogPower"},
    {"GetCameraDynFogOffset", "SetCameraDynFogOffset"},
    {"GetCameraMoveSpeedToMark", "SetCameraMoveSpeedToMark"},
    {"GetCameraTurnSpeedToMark", "SetCameraTurnSpeedToMark"},
    {"GetCameraDepthOfView", "SetCameraDepthOfView"},
    {"GetCameraMouseDistanceSpeed", "SetCameraMouseDistanceSpeed"},
};

void BM_StateCameraFrame(benchmark::State& state) {
  bench::TSampleProject sample{"scriptapi_camera", 64};
  std::string code;
  for (const auto& pair : kPairs) code += std::string(pair[1]) + "(" + pair[0] + "());\n";
  TXStateMachine machine;
  machine.AddScriptState("Frame", code);
  machine.CompileAllStates();
  for (auto _ : state) machine.ExecuteStateByName("Frame");
  state.counters["calls"] = 20;
}
BENCHMARK(BM_StateCameraFrame)->Unit(benchmark::kMicrosecond);

void BM_DirectCameraFrame(benchmark::State& state) {
  bench::TSampleProject sample{"scriptapi_camera", 64};
  using Get = float (*)();
  using Set = void (*)(float);
  std::pair<Get, Set> routines[std::size(kPairs)];
  for (size_t i = 0; i < std::size(kPairs); ++i) {
    routines[i] = {CameraRoutine<Get>(kPairs[i][0]), CameraRoutine<Set>(kPairs[i][1])};
    if (!routines[i].first || !routines[i].second) {
      state.SkipWithError("a row is missing");
      return;
    }
  }
  for (auto _ : state)
    for (const auto& [get, set] : routines) set(get());
  state.counters["calls"] = 20;
}
BENCHMARK(BM_DirectCameraFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
