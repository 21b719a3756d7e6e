// One frame's placement of 500 group banners (anchor, camera distance, fade,
// scale, view test, view border, projection, four restrict lines, the
// collection's bounds and the farthest-first order), against projecting
// the same 500 anchors through the same matrices in a plain loop. The
// banners follow scene objects spread in front of the camera and around
// it (a tenth of them behind, held at the view border).
// Target: under 0.5 ms a frame; the plain projection is a floor only (the
// frame also fades, scales, tests, borders and sorts every banner).
// Reordered: the camera swaps between two ends of the field each frame, so
// that the order of the banners turns round every frame (the worst case
// of the sort's moves).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gui/hud/grouphud.h"
#include "hudview.h"

namespace {

using namespace engine;

constexpr int kItems = 500;

struct Field {
  std::vector<std::unique_ptr<TKRTBaseSceneObject>> things;
  TXGroupHUDCollection hud;
  Field() {
    hud.SetLogicWidth(1024);
    hud.SetLogicHeight(768);
    hud.MinScale = 0.5f;
    hud.MaxScale = 1.5f;
    hud.AddRestrictLineBottom(0, 300, 600);
    hud.AddRestrictLineTop(700, 1024, 80);
    hud.AddRestrictLineLeft(0, 768, 10);
    hud.AddRestrictLineRight(100, 500, 980);
    uint32_t key = 12345;
    auto next = [&key] {
      key = key * 1664525u + 1013904223u;
      return float(key >> 8) / float(1u << 24);
    };
    for (int i = 0; i < kItems; ++i) {
      things.push_back(std::make_unique<TKRTBaseSceneObject>());
      // z from 5 to -95 in front of an eye at 0, one in ten behind it.
      const float z = i % 10 == 9 ? 2 + next() * 10 : -5 - next() * 90;
      things.back()->Position().SetPoint(next() * 120 - 60, next() * 4, z);
      TXGroupHUDItem* item = hud.AddGameObject(things.back().get());
      item->SetLogicWidth(64);
      item->SetLogicHeight(24);
    }
  }
};

void HudFrame(benchmark::State& state) {
  Field field;
  const TXHUDView view = bench::HudViewFrom(0, false);
  for (auto _ : state) field.hud.UpdateItems(view);
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(HudFrame)->Unit(benchmark::kMicrosecond);

void HudFrameReordered(benchmark::State& state) {
  Field field;
  const TXHUDView views[2] = {bench::HudViewFrom(0, false), bench::HudViewFrom(-100, true)};
  int turn = 0;
  for (auto _ : state) field.hud.UpdateItems(views[turn ^= 1]);
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(HudFrameReordered)->Unit(benchmark::kMicrosecond);

// The reference: the same anchors projected in a plain loop.
void PlainProjection(benchmark::State& state) {
  Field field;
  const TXHUDView view = bench::HudViewFrom(0, false);
  std::vector<TVec3f> anchors;
  for (int i = 0; i < field.hud.GetChildCount(); ++i)
    anchors.push_back(static_cast<TXGroupHUDItem*>(field.hud.GetChild(i))->AnchorPoint());
  std::vector<float> xs(anchors.size()), ys(anchors.size());
  for (auto _ : state) {
    for (size_t i = 0; i < anchors.size(); ++i) view.Project(anchors[i], xs[i], ys[i]);
    benchmark::DoNotOptimize(xs.data());
    benchmark::DoNotOptimize(ys.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(PlainProjection)->Unit(benchmark::kMicrosecond);

}  // namespace
