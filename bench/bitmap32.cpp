// The 32-bit image passes on a 2048 x 2048 image: gamma, brightness and the
// normal map from a height image, against ImageMagick's equivalent
// operation on the same pixels (-gamma, -evaluate multiply, -shade: the
// shaded surface normals of a height image). ImageMagick's time is that of
// its command with the operation less the same command without it (reading
// and writing the raw pixels), with the operation given 4 times over and
// divided by 4 so that it stands out of the noise, best of 3 runs. The end of the run prints
// engine time / ImageMagick time per pass.
//   build/default/bench/bench_bitmap32
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "render/images/bitmap32.h"

namespace {

using namespace engine;

constexpr int kSize = 2048;
const char* kConvert = "/usr/bin/convert";

const TKRTBitmap32& Source() {
  static TKRTBitmap32* image = [] {
    auto* b = new TKRTBitmap32;
    b->SetWidth(kSize);
    b->SetHeight(kSize);
    std::mt19937 rng(7);
    for (int i = 0; i < b->DataSize(); ++i) b->Data()[i] = uint8_t(rng());
    return b;
  }();
  return *image;
}

std::map<std::string, double> engineSeconds;

template <typename F>
void RunPass(benchmark::State& state, const char* name, F pass) {
  TKRTBitmap32 work;
  for (auto _ : state) {
    state.PauseTiming();
    work.Assign(&Source());
    state.ResumeTiming();
    pass(work);
    benchmark::DoNotOptimize(work.Data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Source().DataSize());
  engineSeconds[name] = 0;  // filled from the reporter below
}

void BM_Gamma(benchmark::State& s) {
  RunPass(s, "gamma", [](TKRTBitmap32& b) { b.Gamma(2.2f); });
}
void BM_Brightness(benchmark::State& s) {
  RunPass(s, "brightness", [](TKRTBitmap32& b) { b.Brightness(1.5f); });
}
void BM_NormalMap(benchmark::State& s) {
  RunPass(s, "normalmap", [](TKRTBitmap32& b) { b.GrayScaleToNormalMap(2, true, true); });
}
BENCHMARK(BM_Gamma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Brightness)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalMap)->Unit(benchmark::kMillisecond);

// Keeps the engine's real time per pass, by benchmark name.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      std::string n = r.benchmark_name();
      double seconds = r.GetAdjustedRealTime() / 1e3;  // milliseconds
      if (n == "BM_Gamma") engineSeconds["gamma"] = seconds;
      if (n == "BM_Brightness") engineSeconds["brightness"] = seconds;
      if (n == "BM_NormalMap") engineSeconds["normalmap"] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

double TimeCommand(const std::string& command) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::ifstream probe(kConvert);
  if (!probe) {
    std::printf("ImageMagick (%s) not found: no comparison\n", kConvert);
    return 0;
  }
  const std::string in = "/tmp/bench_bitmap32_in.rgba", out = "/tmp/bench_bitmap32_out.rgba";
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(Source().Data()), Source().DataSize());
  }
  std::string head = std::string(kConvert) + " -size " + std::to_string(kSize) + "x" + std::to_string(kSize) +
                     " -depth 8 rgba:" + in + " ";
  double base = TimeCommand(head + "rgba:" + out);
  struct Op {
    const char* name;
    const char* args;
  } ops[] = {{"gamma", "-gamma 2.2"}, {"brightness", "-evaluate multiply 1.5"}, {"normalmap", "-shade 45x45"}};
  constexpr int kRepeat = 4;
  std::printf("\n%-12s %12s %14s %8s\n", "pass", "engine ms", "ImageMagick ms", "ratio");
  for (const Op& op : ops) {
    std::string args;
    for (int i = 0; i < kRepeat; ++i) args += std::string(op.args) + " ";
    double t = TimeCommand(head + args + "rgba:" + out);
    double magick = (t - base) / kRepeat;
    double engine = engineSeconds[op.name];
    if (t < 0 || base < 0 || magick <= 0) {
      std::printf("%-12s %12.2f %14s %8s\n", op.name, engine * 1e3, "n/a", "n/a");
      continue;
    }
    std::printf("%-12s %12.2f %14.2f %8.2f\n", op.name, engine * 1e3, magick * 1e3, engine / magick);
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  return 0;
}
