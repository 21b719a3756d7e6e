// Painting a Perlin sprite image: 512 x 512 with four sprites (one noise
// evaluation and two powers per pixel inside the discs). Reference: a loop
// that paints only the radial alpha of the same four discs. Targets: within
// 4x of the reference, under 40 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "effects/particles/perlin.h"
#include "render/images/bitmap32.h"

using namespace engine;

namespace {

void BM_PaintPerlinImage(benchmark::State& state) {
  TKRTPerlinPFXManager manager;
  manager.SetTexMapSize(9);
  manager.SetSmoothness(1.5f);
  manager.SetGamma(1.2f);
  TKRTBitmap32 bitmap;
  for (auto _ : state) {
    uint32_t format = 0;
    manager.PaintSpriteImage(bitmap, format);
    benchmark::DoNotOptimize(bitmap.Data());
  }
}
BENCHMARK(BM_PaintPerlinImage)->Unit(benchmark::kMillisecond);

void BM_PaintRadialAlpha(benchmark::State& state) {
  const int32_t size = 512, half = size / 2, disc = half / 2;
  TKRTBitmap32 bitmap;
  bitmap.SetWidth(size);
  bitmap.SetHeight(size);
  for (auto _ : state) {
    for (int32_t q = 0; q < 4; ++q) {
      const int32_t x0 = (q & 1) * half, y0 = (q >> 1) * half;
      const float inv = 1.0f / float(disc);
      for (int32_t r = 0; r < half; ++r) {
        uint8_t* p = bitmap.RowStart(y0 + r) + size_t(x0) * 4;
        for (int32_t c = 0; c < half; ++c, p += 4) {
          const float dx = (float(c) + 0.5f - float(disc)) * inv, dy = (float(r) + 0.5f - float(disc)) * inv;
          const float d2 = dx * dx + dy * dy;
          p[0] = p[1] = p[2] = 255;
          p[3] = d2 < 1 ? uint8_t((1 - std::sqrt(d2)) * 255) : 0;
        }
      }
    }
    benchmark::DoNotOptimize(bitmap.Data());
  }
}
BENCHMARK(BM_PaintRadialAlpha)->Unit(benchmark::kMillisecond);

}  // namespace
