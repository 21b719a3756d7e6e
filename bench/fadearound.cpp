// The fade-around effect's update with 500 game objects inside its search
// square (the partition's query, the filters, the target alphas and the
// retargeting of each object's life colour), against a plain loop over the
// same objects computing their distances and target alphas.
//   build/default/bench/bench_behaviours --benchmark_filter='Fade|Distances'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "behaviours/behaviourclasses.h"
#include "behaviours/objecteffects/fadearound.h"
#include "objects/gameobject.h"
#include "terrain/space/spacepartition.h"

using namespace engine;

namespace bench_fadearound {
namespace {

constexpr int kObjects = 500;

struct TCrowd {
  TXSpacePartition space;
  TXGameObject* focus = nullptr;
  std::vector<TXGameObject*> objects;
  TCrowd() {
    RegisterObjectEffectClasses();
    space.SetGeometry(64, 64, 2, 2);
    focus = new TXGameObject;
    focus->SetIsWorldObject(true);
    space.AppendChild(focus);
    // A 25 x 20 grid 0.3 apart around the focus: every object within the
    // square of half-width 4, many within MaxDist 2.
    for (int i = 0; i < kObjects; ++i) {
      auto* object = new TXGameObject;
      object->SetIsWorldObject(true);
      object->SetPosition({0.3f * float(i % 25 - 12), 0, 0.3f * float(i / 25 - 10), 1});
      space.AppendChild(object);
      objects.push_back(object);
    }
    space.PrepareSpaceChildren();
  }
};

void BM_FadeAround(benchmark::State& state) {
  TCrowd crowd;
  auto* effect = static_cast<TXAlphaFadeAroundEffect*>(
      crowd.focus->GetEffects().AddNew(TXAlphaFadeAroundEffect::StaticItemClass()));
  effect->Update();  // the first update makes the life colours
  for (auto _ : state) effect->Update();
  state.counters["faded"] = float(effect->FadedCount());
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_FadeAround)->Unit(benchmark::kMicrosecond);

void BM_PlainDistances(benchmark::State& state) {
  TCrowd crowd;
  std::vector<float> alphas(crowd.objects.size());
  for (auto _ : state) {
    const TVector4f at = crowd.focus->AbsolutePosition();
    for (size_t i = 0; i < crowd.objects.size(); ++i) {
      const TVector4f p = crowd.objects[i]->AbsolutePosition();
      const float dx = p.x - at.x, dz = p.z - at.z;
      const float d = std::max(std::sqrt(dx * dx + dz * dz) - 0.5f * crowd.objects[i]->GetBoundingRadius(), 0.0f);
      alphas[i] = d > 2 ? 1.0f : 0.3f + 0.7f * d / 2;
    }
    benchmark::DoNotOptimize(alphas.data());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainDistances)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_fadearound
