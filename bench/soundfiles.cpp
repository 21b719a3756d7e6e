// The sampling and data offset of 1,000 WAV images read from memory by the
// engine's chunk walk, against libsndfile's virtual-I/O open of the same
// images (the walk should not be slower).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/classes/classes.h"
#include "platform/audio.h"
#include "sound/files/soundfiles.h"

namespace {

constexpr int kImages = 1000;

void Put(std::vector<uint8_t>& out, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// WAV images of 1 to 3 channels and several rates, some with a LIST chunk
// before the data, each with 256 frames of 16-bit samples.
std::vector<std::vector<uint8_t>> MakeImages() {
  std::vector<std::vector<uint8_t>> images;
  for (int i = 0; i < kImages; ++i) {
    const uint32_t channels = 1 + uint32_t(i % 2), rate = i % 3 == 0 ? 22050 : 44100, frames = 256;
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    Put(b, 0, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(b, 16, 4);
    Put(b, 1, 2);
    Put(b, channels, 2);
    Put(b, rate, 4);
    Put(b, rate * channels * 2, 4);
    Put(b, channels * 2, 2);
    Put(b, 16, 2);
    if (i % 4 == 0) {
      b.insert(b.end(), {'L', 'I', 'S', 'T'});
      Put(b, 12, 4);
      b.insert(b.end(), 12, 'x');
    }
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put(b, frames * channels * 2, 4);
    for (uint32_t f = 0; f < frames * channels; ++f) Put(b, uint32_t(int16_t(1000 * std::sin(f * 0.1))), 2);
    uint32_t size = uint32_t(b.size() - 8);
    std::memcpy(b.data() + 4, &size, 4);
    images.push_back(std::move(b));
  }
  return images;
}

const std::vector<std::vector<uint8_t>>& Images() {
  static const auto images = MakeImages();
  return images;
}

void BM_EngineWavWalk(benchmark::State& state) {
  const auto& images = Images();
  engine::TKRTWAVFile wav;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& image : images) {
      engine::TMemoryStream stream;
      stream.WriteBuffer(image.data(), int64_t(image.size()));
      stream.SetPosition(0);
      wav.ReadStream(stream);
      sum += wav.Sampling().Frequency + wav.Sampling().NbChannels + wav.DataOffset();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_EngineWavWalk)->Unit(benchmark::kMicrosecond);

void BM_LibsndfileOpen(benchmark::State& state) {
  const auto& images = Images();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& image : images) {
      engine::platform::TAudioInfo info;
      engine::platform::ProbeAudioImage(image.data(), image.size(), info);
      sum += info.Frequency + info.Channels + info.Frames;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_LibsndfileOpen)->Unit(benchmark::kMicrosecond);

}  // namespace
