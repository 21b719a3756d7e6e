// Culling-time cost of sorting objects into level-of-detail render pools:
// one band test and a short backward scan per object, on squared
// distances, for a single-LOD and a four-LOD list, and the per-frame
// emptying of the pools. A plain vector push is the reference.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/renderpools.h"
#include "render/shaderlod.h"

namespace {
using namespace engine;

constexpr int kObjects = 4096;

void FillList(TXShaderLODList& list, int lods) {
  for (int i = 0; i < lods; ++i) {
    TXShaderLOD* lod = list.AddLOD();
    lod->ShaderID = i;
    lod->SetMinDist(float(i * 50));
    lod->SetMaxDist(float((i + 1) * 50));
  }
  list.UpdateRange();
}

void AddObjects(benchmark::State& state) {
  TXShaderLODList list;
  FillList(list, int(state.range(0)));
  TXRenderShaderLODPoolCollection pools;
  TXRenderShaderLODList* lods = pools.FindOrAddLODList(&list, nullptr, 0, nullptr, nullptr);
  std::vector<TObject> objects(kObjects);
  std::vector<float> dists(kObjects);
  const float range = float(state.range(0) * 50 + 20);
  for (int i = 0; i < kObjects; ++i) dists[size_t(i)] = (range * float(i) / kObjects) * (range * float(i) / kObjects);
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) benchmark::DoNotOptimize(lods->AddObject(&objects[size_t(i)], dists[size_t(i)]));
    for (int32_t p = 0; p < pools.ShaderPools.Count(); ++p) pools.ShaderPools.Item(p)->RenderPools.ResetObjects();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(AddObjects)->Arg(1)->Arg(4);

// Reference: appending the same objects to one reserved vector.
void VectorPush(benchmark::State& state) {
  std::vector<TObject> objects(kObjects);
  std::vector<TObject*> list;
  list.reserve(kObjects);
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) list.push_back(&objects[size_t(i)]);
    benchmark::DoNotOptimize(list.data());
    list.clear();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(VectorPush);

}  // namespace
