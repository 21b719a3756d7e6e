// 2,000 game objects of one LOD actor (a 300-triangle grid) per frame in an
// 800 x 600 frame on Mesa's software renderer (llvmpipe, LP_NUM_THREADS=8):
//   mesh_pool  the objects queued into their shared mesh pool item (taken
//              from a space partition's collection) and drawn by its
//              callback: one material bind, the instances transformed on
//              the CPU into one vertex array, few draw calls
//   direct     reference: the same objects drawn one by one as the
//              shader-LOD pools draw them (matrix push, the proxy's push,
//              draw and pull, matrix pop)
// The frames are timed in wall-clock time: llvmpipe draws in threads of
// its own.
//   build/default/bench/bench_terrain --benchmark_filter='^BM_GameObjects(/|$)'
#include <benchmark/benchmark.h>

#include "bench/gridcrowd.h"
#include "objects/gameobject.h"
#include "render/renderpools.h"

using namespace engine;
using namespace engine::bench;

namespace {

void BM_GameObjects(benchmark::State& state, bool pooled) {
  TGridCrowd crowd([](TXGameObject& object) { object.AcquireRenderPools(); });
  TXRenderPoolItem* item = crowd.objects[0]->GetMeshPool();
  crowd.TimeFrames(state, [&](TRenderContextInfo& ctx) {
    if (!pooled) return crowd.DrawOneByOne(ctx);
    for (TXGameObject* object : crowd.objects) item->Objects.Add(object);
    item->RenderEvent(ctx, item);
    item->Objects.SetCount(0);
  });
}
BENCHMARK_CAPTURE(BM_GameObjects, mesh_pool, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GameObjects, direct, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
