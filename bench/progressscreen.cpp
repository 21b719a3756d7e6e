// One million stage reports to a loading screen of 4 stages (65, 25, 5, 5)
// with 5 element behaviours, each report leaving the total where it is (the
// common case while a map loads: most reports do not move the bar by a
// whole percent), against a plain weighted sum of the same stages.
// Targets: under 50 ms for the million reports; within 2x of the sum (the
// screen only adds the index check and the comparison with the last
// total).
// Measured on a loaded 8-core machine (load about 17): 26.5 ms for the
// screen, 18.0 ms for the plain sum (1.5x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "gui/guiclasses.h"
#include "gui/progress/progressbar.h"
#include "scene/tree/scene.h"

namespace {

using namespace engine;

constexpr int kReports = 1000000;
constexpr int32_t kWeights[4] = {65, 25, 5, 5};
constexpr int32_t kValues[4] = {100, 40, 10, 0};

std::string Definition() {
  std::string controls, behaviours;
  const char* classes[] = {"TXProgressBarTypeStretchWidth", "TXProgressBarTypeStretchHeight",
                           "TXProgressBarTypeOffsetWidth", "TXProgressBarTypeRotate", "TXProgressBarTypeOffsetHeight"};
  for (int i = 0; i < 5; ++i) {
    const std::string name = "c" + std::to_string(i);
    controls += "* : struct.begin\n name = " + name + "\n class = TKRTImageGuiControl\n setup : struct.begin\n" +
                " struct.end\nstruct.end\n";
    behaviours +=
        "* : struct.begin\n name = " + name + "\n class = " + classes[i] + "\n min = 0\n max = 300\n" + "struct.end\n";
  }
  return "section.begin\nsetup : struct.begin\n" + controls + "struct.end\nprogress : struct.begin\n" + behaviours +
         "struct.end\nsection.end\n";
}

void BM_ScreenReports(benchmark::State& state) {
  RegisterGuiClasses();
  TKRTScene scene;
  auto* screen = scene.ObjectRoot().CreateChild<TXProgressBar>();
  TKRTParserEx document;
  const std::string text = Definition();
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), int64_t(text.size()));
  stream.SetPosition(0);
  document.LoadFromStream(&stream);
  screen->LoadFromParser(document.GetSection(0), true);
  for (int32_t w : kWeights) screen->AddStage(w);
  for (int i = 0; i < 4; ++i) screen->SetStageProgress(i, kValues[i]);
  for (auto _ : state) {
    int applied = 0;
    for (int i = 0; i < kReports; ++i) applied += screen->SetStageProgress(i & 3, kValues[i & 3]);
    benchmark::DoNotOptimize(applied);
    if (applied != 0) state.SkipWithError("the total moved");
  }
}
BENCHMARK(BM_ScreenReports)->Unit(benchmark::kMillisecond);

// The reference: each report stores the value and sums the rounded shares.
void BM_PlainWeightedSum(benchmark::State& state) {
  std::vector<int32_t> weights(std::begin(kWeights), std::end(kWeights));
  std::vector<int32_t> values(std::begin(kValues), std::end(kValues));
  for (auto _ : state) {
    int64_t checksum = 0;
    for (int i = 0; i < kReports; ++i) {
      values[size_t(i & 3)] = kValues[i & 3];
      benchmark::DoNotOptimize(values.data());
      int64_t total = 0, percent = 0;
      for (int32_t w : weights) total += w;
      for (size_t k = 0; k < weights.size(); ++k)
        percent += int64_t(std::nearbyint(double(values[k]) * double(weights[k]) / double(total)));
      checksum += percent;
    }
    benchmark::DoNotOptimize(checksum);
  }
}
BENCHMARK(BM_PlainWeightedSum)->Unit(benchmark::kMillisecond);

}  // namespace
