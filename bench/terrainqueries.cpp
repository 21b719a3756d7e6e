// Ground height queries: 10 million GetHeightAt calls at random points of a
// 512 x 512 terrain (two triangles per cell, the cliff level of the
// quarter, the ramp test) against a plain bilinear lookup in the same
// vertex heights (queries per second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "terrain/grid/terraindata.h"
#include "terrain/terrain.h"

namespace bench_terrainqueries {
namespace {

constexpr int32_t kSize = 512;
constexpr int64_t kQueries = 10'000'000;
constexpr size_t kPoints = 1 << 16;

struct Fixture {
  engine::TXTerrain terrain;
  std::vector<float> heights;  // (kSize + 1)^2, row-major by vertex row
  std::vector<float> xs, ys;   // map coordinates (X, -Z)

  Fixture() {
    terrain.SetSize(kSize, kSize);
    engine::TXTerrainData& data = *terrain.TerrainData();
    heights.resize(size_t(kSize + 1) * size_t(kSize + 1));
    for (int32_t r = 0; r <= kSize; ++r)
      for (int32_t c = 0; c <= kSize; ++c) {
        const float h =
            4 * std::sin(float(r) * 0.05f) * std::cos(float(c) * 0.07f) + float((r * 7 + c * 13) % 11) * 0.1f;
        data.SetVertexHeight(r, c, h);
        heights[size_t(r) * (kSize + 1) + size_t(c)] = h;
      }
    engine::TXTerrainCliffCell raised;
    raised.Levels = {1, 1, 1, 1};
    for (int32_t row = 100; row < 140; ++row)
      for (int32_t col = 200; col < 260; ++col) data.SetCliffCell(row, col, raised);
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(-kSize / 2.0f, kSize / 2.0f);
    for (size_t i = 0; i < kPoints; ++i) {
      xs.push_back(coordinate(random));
      ys.push_back(coordinate(random));
    }
    terrain.GetHeightAt(0, 0);  // the height field's ramp cache is made on first use
  }

  // The same vertex heights, bilinear between the four corners.
  float Bilinear(float x, float y) const {
    const float tx = x + kSize / 2.0f, tz = -y + kSize / 2.0f;
    const int32_t r = std::min(int32_t(tx), kSize - 1), cz = std::min(int32_t(tz), kSize - 1);
    const float fx = tx - float(r), fz = tz - float(cz);
    // Vertex columns run opposite to Z.
    const size_t c = size_t(kSize - cz);
    const float* row0 = &heights[size_t(r) * (kSize + 1)];
    const float* row1 = row0 + (kSize + 1);
    const float low = row0[c] + (row1[c] - row0[c]) * fx;
    const float high = row0[c - 1] + (row1[c - 1] - row0[c - 1]) * fx;
    return low + (high - low) * fz;
  }
};

Fixture& Ground() {
  static Fixture f;
  return f;
}

void BM_GetHeightAt(benchmark::State& state) {
  Fixture& f = Ground();
  for (auto _ : state) {
    float sum = 0;
    for (int64_t i = 0; i < kQueries; ++i) {
      const size_t k = size_t(i) & (kPoints - 1);
      sum += f.terrain.GetHeightAt(f.xs[k], f.ys[k]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

void BM_PlainBilinear(benchmark::State& state) {
  Fixture& f = Ground();
  for (auto _ : state) {
    float sum = 0;
    for (int64_t i = 0; i < kQueries; ++i) {
      const size_t k = size_t(i) & (kPoints - 1);
      sum += f.Bilinear(f.xs[k], f.ys[k]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

BENCHMARK(BM_GetHeightAt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBilinear)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_terrainqueries
