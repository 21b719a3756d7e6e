// Marker search at the end of a 50 MB stream: the engine's StreamSeekMarker
// against memmem over the same bytes (the floor), and against the
// byte-by-byte search that reads 4 bytes per stream position (the form the
// stream format describes, the baseline to beat). All three find the same
// position.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "base/generalhelpers.h"

using namespace engine;

namespace {

constexpr size_t kSize = 50u << 20;
const std::string kMarker = "PlayersSection";

// 50 MB of noise with the marker as a length-prefixed string near the end.
TMemoryStream& Data() {
  static TMemoryStream* stream = [] {
    auto* m = new TMemoryStream;
    std::string bytes(kSize, '\0');
    std::mt19937 rng(3);
    for (auto& c : bytes) c = char(rng());
    int32_t n = int32_t(kMarker.size());
    size_t at = kSize - 1001;
    std::memcpy(&bytes[at], &n, 4);
    std::memcpy(&bytes[at + 4], kMarker.data(), kMarker.size());
    m->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    return m;
  }();
  return *stream;
}

void BM_StreamSeekMarker(benchmark::State& state) {
  TMemoryStream& m = Data();
  for (auto _ : state) {
    m.SetPosition(0);
    bool found = StreamSeekMarker(&m, kMarker);
    benchmark::DoNotOptimize(found);
    if (!found) state.SkipWithError("marker not found");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// One 4-byte stream read per byte position, as the format describes it.
void BM_ByteByByteStreamSearch(benchmark::State& state) {
  TMemoryStream& m = Data();
  const int32_t n = int32_t(kMarker.size());
  for (auto _ : state) {
    m.SetPosition(0);
    bool found = false;
    std::string text(size_t(n), '\0');
    while (m.Position() < m.Size()) {
      int64_t start = m.Position();
      int32_t candidate = 0;
      m.Read(&candidate, 4);
      if (candidate == n && m.Read(text.data(), n) == n && SameText(text, kMarker)) {
        found = true;
        break;
      }
      m.SetPosition(start + 1);
    }
    benchmark::DoNotOptimize(found);
    if (!found) state.SkipWithError("marker not found");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// The floor: memmem for the exact bytes (length and text, case as written).
void BM_Memmem(benchmark::State& state) {
  TMemoryStream& m = Data();
  std::string needle(4, '\0');
  int32_t n = int32_t(kMarker.size());
  std::memcpy(needle.data(), &n, 4);
  needle += kMarker;
  for (auto _ : state) {
    const void* hit = memmem(m.Memory(), size_t(m.Size()), needle.data(), needle.size());
    benchmark::DoNotOptimize(hit);
    if (!hit) state.SkipWithError("marker not found");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

}  // namespace

BENCHMARK(BM_StreamSeekMarker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteByByteStreamSearch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Memmem)->Unit(benchmark::kMillisecond);
