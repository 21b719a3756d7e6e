// 2,000 game objects of one LOD actor (a 300-triangle grid) drawn one by
// one per frame, as the shader-LOD pools draw them, in an 800 x 600 frame
// on Mesa's software renderer (llvmpipe, LP_NUM_THREADS=8):
//   life_colour  each object carries a life colour effect halfway between
//                two stages (diffuse, alpha channel and blending on): its
//                hooks set and restore the state around every object
//   plain        reference: the same objects without effects
// The frames are timed in wall-clock time: llvmpipe draws in threads of
// its own.
//   build/default/bench/bench_behaviours --benchmark_filter=Life
#include <benchmark/benchmark.h>

#include "behaviours/behaviourclasses.h"
#include "behaviours/objecteffects/lifecolor.h"
#include "bench/gridcrowd.h"
#include "objects/gameobject.h"

using namespace engine;
using namespace engine::bench;

namespace bench_lifecolor {
namespace {

// A life colour effect halfway from a red stage at half alpha to a green
// one at full alpha, blended.
void AddLifeColour(TXGameObject& object) {
  RegisterObjectEffectClasses();
  auto* effect = dynamic_cast<TXLifeColorEffect*>(CreateEffectByName(object, "TXLifeColorEffect"));
  TXLifeColor* first = effect->AddStage();
  first->Look.Diffuse = {1, 0, 0, 0.5f};
  first->Look.Alpha = 0.5f;
  effect->AddStage()->Look.Diffuse = {0, 1, 0, 1};
  effect->Options.Set(TXOverrideOption::UseAlphaChannel, true);
  effect->Options.Set(TXOverrideOption::UseBlendMode, true);
  effect->CurrIndex = 0;
  effect->DeltaTime = 0.5f;
}

void BM_LifeColour(benchmark::State& state, bool effects) {
  TGridCrowd crowd([&](TXGameObject& object) {
    if (effects) AddLifeColour(object);
  });
  crowd.TimeFrames(state, [&](TRenderContextInfo& ctx) { crowd.DrawOneByOne(ctx); });
}
BENCHMARK_CAPTURE(BM_LifeColour, life_colour, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LifeColour, plain, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_lifecolor
