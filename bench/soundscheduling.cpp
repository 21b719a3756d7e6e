// One scheduling pass over 500 started emitters and 32 channels of the
// OpenAL output on OpenAL Soft's loopback device (channel positions and
// volumes included), against a plain loop that computes the same 500
// volumes and positions. Target: under 0.5 ms a pass; the loop is a floor
// only (the pass also ranks the emitters for the channels and hands 32 of
// them to OpenAL Soft, a locked call each, which the loop leaves out).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "scene/tree/sceneobject.h"
#include "sound/core/soundemitter.h"
#include "sound/core/soundlibrary.h"
#include "sound/output/openaloutput.h"
#include "sound/soundclasses.h"

namespace {

constexpr int kEmitters = 500;

struct TScene {
  std::unique_ptr<engine::TKRTSMOpenAL> output;
  engine::TKRTBaseSceneObject listener;
  engine::TXSoundLibraryCollection libraries;
  std::vector<std::unique_ptr<engine::TKRTBaseSceneObject>> objects;

  TScene() {
    engine::RegisterSoundClasses();
    std::filesystem::current_path(std::string(ENGINE_SOURCE_DIR) + "/samples");
    engine::TKRTSMOpenAL::DefaultDeviceName() = engine::TKRTSMOpenAL::LoopbackDeviceName;
    output = std::make_unique<engine::TKRTSMOpenAL>();
    output->SetOutputFrequency(22050);
    output->SetListener(&listener);
    output->SetActive(true);
    output->SetSoundGroup(1, true, 1);
    libraries.LoadFromFile("data\\sounds\\libraries.txt");
    auto* effects = &libraries.FindByName("Effects")->SoundLibrary();
    // Emitters on a 25 x 20 grid around the listener, a third of them out
    // of range, the rest competing for the 32 channels by priority.
    for (int i = 0; i < kEmitters; ++i) {
      objects.push_back(std::make_unique<engine::TKRTBaseSceneObject>());
      objects.back()->SetPosition({float(i % 25) * 4 - 48, 0, float(i / 25) * 4 - 40, 1});
      engine::TKRTBSoundEmitter* e = engine::AddSoundEmitter(*objects.back());
      e->Source().SetSoundLibrary(effects);
      e->Source().SetSoundName(i % 2 ? "Tone" : "Flap");
      e->Source().SetVolumeRadius(40);
      e->Source().SetMaxVolumeRadius(5);
      e->Source().SetNbLoops(2);
      e->Source().SetPriority(i % 4);
      e->Source().SoundGroup = i % 3 == 0 ? 1 : 0;
      e->SetPlaying(true);
    }
  }
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

void BM_SchedulingPass(benchmark::State& state) {
  TScene& scene = Scene();
  double time = 0;
  for (auto _ : state) {
    time += 0.1;
    scene.output->ProgressSound({1.0, time});
  }
  state.counters["playing"] = double(scene.output->PlayingEmitters().size());
}
BENCHMARK(BM_SchedulingPass)->Unit(benchmark::kMicrosecond);

// The same 500 volumes (the distance law) and scaled positions, in a plain
// loop over arrays.
void BM_PlainVolumes(benchmark::State& state) {
  TScene& scene = Scene();
  std::vector<float> xs, ys, zs;
  for (auto& o : scene.objects) {
    engine::TVec4f p = o->AbsolutePosition();
    xs.push_back(p.x);
    ys.push_back(p.y);
    zs.push_back(p.z);
  }
  std::vector<float> out(kEmitters * 4);
  for (auto _ : state) {
    for (int i = 0; i < kEmitters; ++i) {
      float s = xs[size_t(i)] * xs[size_t(i)] + ys[size_t(i)] * ys[size_t(i)] + zs[size_t(i)] * zs[size_t(i)];
      float volume = 0;
      if (s <= 1600) {
        float d = std::sqrt(s), e = 35, beyond = d - 5;
        volume = d <= 5 ? 255 : std::nearbyint(255 * (e * e - beyond * beyond) / (e * e));
      }
      out[size_t(i) * 4] = xs[size_t(i)];
      out[size_t(i) * 4 + 1] = ys[size_t(i)];
      out[size_t(i) * 4 + 2] = zs[size_t(i)];
      out[size_t(i) * 4 + 3] = volume;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainVolumes)->Unit(benchmark::kMicrosecond);

}  // namespace
