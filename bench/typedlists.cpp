// Appending a million vectors to a typed list (capacity grows by steps of
// 16; the block underneath grows geometrically) against std::vector, and
// against a block reallocated exactly at every step of 16.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "base/files/typedlists.h"

using namespace engine;

namespace {

constexpr int kItems = 1000000;

void BM_AffineVectorListAppend(benchmark::State& state) {
  for (auto _ : state) {
    TAffineVectorList list;
    for (int i = 0; i < kItems; ++i) list.AppendVector(TVec3f{float(i), 1, 2});
    benchmark::DoNotOptimize(list.List());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(BM_AffineVectorListAppend)->Unit(benchmark::kMillisecond);

void BM_StdVectorPushBack(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<TVec3f> list;
    for (int i = 0; i < kItems; ++i) list.push_back(TVec3f{float(i), 1, 2});
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(BM_StdVectorPushBack)->Unit(benchmark::kMillisecond);

// What the growth step alone would cost: realloc to exactly count + 16.
void BM_ReallocEvery16(benchmark::State& state) {
  for (auto _ : state) {
    TVec3f* items = nullptr;
    int count = 0, capacity = 0;
    for (int i = 0; i < kItems; ++i) {
      if (count == capacity) {
        capacity += 16;
        items = static_cast<TVec3f*>(std::realloc(items, size_t(capacity) * sizeof(TVec3f)));
      }
      items[count++] = TVec3f{float(i), 1, 2};
    }
    benchmark::DoNotOptimize(items);
    std::free(items);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(BM_ReallocEvery16)->Unit(benchmark::kMillisecond);

}  // namespace
