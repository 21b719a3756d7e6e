// The particle renderer's frame without drawing: gathering the particles of
// four managers into the depth buckets and sorting the buckets (blending
// bmTransparency, accuracy saHigh: every bucket sorted), for 10,000 and
// 50,000 particles. Reference: one std::sort of all particles by the same
// depth. Targets: within 1.5x of the reference at 50,000, under 2 ms at
// 10,000, and no allocation per frame once the buckets have grown.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/maths/seededrandom.h"
#include "effects/particles/particles.h"

using namespace engine;

namespace {

class TBenchManager : public TKRTParticleFXManager {
 public:
  uint32_t TextureCapability() const override { return 0; }
  void BeginBatch(TRenderContextInfo&) override {}
  void PaintParticle(TRenderContextInfo&, TKRTParticle&) override {}
  void EndBatch(TRenderContextInfo&) override {}
  void PrepareFrame(TRenderContextInfo&) override {}
  void FinishFrame(TRenderContextInfo&) override {}
};

TRenderContextInfo BenchContext() {
  TRenderContextInfo ctx;
  ctx.CameraPosition = {0, 10, 60, 1};
  ctx.CameraDirection = {0, 0, -1, 0};
  ctx.NearValue = 1;
  ctx.Clipping.FarClippingDistance = 200;
  return ctx;
}

// Particles spread through the view, in four managers.
void Fill(std::vector<std::unique_ptr<TBenchManager>>& managers, int count) {
  SetCosmeticRandomSeed(3);
  for (int i = 0; i < 4; ++i) managers.push_back(std::make_unique<TBenchManager>());
  for (int i = 0; i < count; ++i) {
    TKRTParticle* p = managers[size_t(i % 4)]->CreateParticle();
    p->Position = {float(CosmeticRandom() * 100 - 50), float(CosmeticRandom() * 20),
                   float(CosmeticRandom() * 120 - 60)};
  }
}

void BM_BucketAndSort(benchmark::State& state) {
  std::vector<std::unique_ptr<TBenchManager>> managers;
  Fill(managers, int(state.range(0)));
  TKRTParticleFXRenderer renderer;
  renderer.BlendingMode = bmTransparency;
  renderer.ZSortAccuracy = TPFXSortAccuracy::saHigh;
  for (auto& m : managers) m->SetRenderer(&renderer);
  const TRenderContextInfo ctx = BenchContext();
  for (auto _ : state) {
    renderer.GatherAndSort(ctx);
    benchmark::DoNotOptimize(renderer.Bucket(0).Count);
    renderer.EmptyBuckets();
  }
  for (auto& m : managers) m->SetRenderer(nullptr);
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BucketAndSort)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_StdSortAll(benchmark::State& state) {
  std::vector<std::unique_ptr<TBenchManager>> managers;
  Fill(managers, int(state.range(0)));
  const TRenderContextInfo ctx = BenchContext();
  struct TEntry {
    TKRTParticle* particle;
    float depth;
  };
  std::vector<TEntry> entries;
  entries.reserve(size_t(state.range(0)));
  const TVec3f eye = ctx.CameraPosition.xyz(), dir = ctx.CameraDirection.xyz();
  for (auto _ : state) {
    entries.clear();
    for (auto& m : managers)
      for (int32_t i = 0; i < m->ParticleCount(); ++i) {
        TKRTParticle* p = m->Particles().Get(i);
        const float depth =
            (p->Position.x - eye.x) * dir.x + (p->Position.y - eye.y) * dir.y + (p->Position.z - eye.z) * dir.z + 1;
        entries.push_back({p, depth});
      }
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.depth < b.depth; });
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StdSortAll)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace
