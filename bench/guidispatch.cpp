// GUI input dispatch and layout over a tree of 2,000 controls: 10 layers
// of 200 controls each, small boxes on a grid across an 800 x 600
// viewport.
//   MouseMove: one pointer move where no control lies, so that every
//              control of the tree is asked (children from the last to the
//              first, a hit test each) against
//   RectScan:  a plain scan of the same 2,000 screen rectangles from the
//              last to the first.
//   UpdateLayout: blend, scale, anchors and screen rectangles of the tree.
// Targets: a move under 50 microseconds and within 3x of the scan; a layout
// under 0.5 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "scene/gui/guicontrols.h"
#include "scene/tree/scene.h"

namespace {

using namespace engine;

constexpr int kLayers = 10;
constexpr int kPerLayer = 200;

struct Tree {
  TKRTScene scene;
  TKRTBaseGuiControl* root;
  std::vector<TRect> rects;

  Tree() {
    TKRTGuiState& state = GuiStateOf(scene);
    state.ViewportWidth = 800;
    state.ViewportHeight = 600;
    root = scene.ObjectRoot().CreateChild<TKRTBaseGuiControl>();
    root->SetLogicWidth(800);
    root->SetLogicHeight(600);
    for (int l = 0; l < kLayers; ++l) {
      auto* layer = root->CreateChild<TKRTBaseGuiControl>();
      layer->SetLogicWidth(800);
      layer->SetLogicHeight(600);
      for (int i = 0; i < kPerLayer; ++i) {
        auto* c = layer->CreateChild<TKRTBaseGuiControl>();
        // 20 columns of 10 rows, 30 pixels apart, each layer shifted by 2.
        c->HAlign = TKRTHAlign::halParentLeft;
        c->VAlign = TKRTVAlign::valParentTop;
        c->PositionX = (i % 20) * 30 + 2 * l;
        c->PositionY = (i / 20) * 30 + 2 * l;
        c->SetLogicWidth(20);
        c->SetLogicHeight(20);
        c->Events = ControlEventBit(TKRTControlEvent::ceMouse);
      }
    }
    root->UpdateLayout();
    for (int l = 0; l < kLayers; ++l)
      for (int i = 0; i < kPerLayer; ++i)
        rects.push_back(static_cast<TKRTBaseGui*>(root->GetChild(l)->GetChild(i))->ScreenRect);
  }
};

Tree& SharedTree() {
  static Tree tree;
  return tree;
}

// Right of every control: nothing is hit.
constexpr int kX = 790, kY = 590;

void MouseMove(benchmark::State& state) {
  Tree& t = SharedTree();
  for (auto _ : state) benchmark::DoNotOptimize(t.root->MouseMove(t.root, 0, kX, kY));
}
BENCHMARK(MouseMove)->Unit(benchmark::kMicrosecond);

void RectScan(benchmark::State& state) {
  Tree& t = SharedTree();
  for (auto _ : state) {
    int found = -1;
    for (int i = int(t.rects.size()) - 1; i >= 0; --i) {
      const TRect& r = t.rects[size_t(i)];
      benchmark::DoNotOptimize(r);
      if (r.Left <= kX && kX < r.Right && r.Top <= kY && kY < r.Bottom) {
        found = i;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(RectScan)->Unit(benchmark::kMicrosecond);

void UpdateLayout(benchmark::State& state) {
  Tree& t = SharedTree();
  for (auto _ : state) t.root->UpdateLayout();
}
BENCHMARK(UpdateLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
