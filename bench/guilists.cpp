// One GUI frame of a list box showing 20 rows of 3 tab columns, holding
// 100 rows and then 100,000 rows, drawn into an 800 x 600 offscreen frame
// (Mesa's software renderer), against the same 20 row texts drawn directly
// with the bitmap font.
// Targets: both row counts cost the same within 10% (only the shown rows
// are touched); the list is within 1.5x of the direct draw.
// Measured on a loaded 8-core machine (load about 25): 4.4 ms for 100
// rows, 5.1 ms for 100,000, 1.9 ms for the direct draw: the list draws
// each of its 60 cells with its own font binding and text measure, and
// misses the 1.5x.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench/offscreenview.h"
#include "gui/controls/listbox.h"
#include "render/context/opengl.h"
#include "scene/text/bitmapfont.h"
#include "scene/tree/scene.h"
#include "tests/support/test_font.h"

namespace {

using namespace engine;

constexpr int kShown = 20;

std::string RowText(int i) { return "Row " + std::to_string(i) + "\tvalue " + std::to_string(i * 7) + "\tmore"; }

// The reference: the row texts drawn one under the other straight through
// the font.
class DirectRows : public TKRTBaseGui {
 public:
  ENGINE_SCENE_OBJECT(DirectRows)
  using TKRTBaseGui::TKRTBaseGui;
  TKRTBitmapFont* Font = nullptr;
  std::vector<std::string> Texts;
  void RenderContent2D(TRenderContextInfo& ctx) override {
    TKRTTextColors colours;
    for (size_t i = 0; i < Texts.size(); ++i) {
      const TTexPoint at{0, -13.0f * float(i)};
      Font->RenderText(ctx, Texts[i], fhaLeft, fvaTop, false, colours, &at);
    }
  }
};

void Render(benchmark::State& state, TKRTScene& scene) {
  TKRTMemoryViewer viewer;
  bench::OpenView(viewer, scene);
  viewer.Render();
  for (auto _ : state) {
    viewer.Render();
    glFinish();
  }
}

void ListFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  TKRTScene scene;
  TKRTBitmapFont font;
  test::MakeBlockFont(font);
  auto* list = scene.ObjectRoot().CreateChild<TXGuiListBox>();
  list->SetBitmapFont(&font);
  list->SetLogicWidth(400);
  list->SetLogicHeight(kShown * 13);
  list->SetVisibleRows(kShown);
  for (int k = 0; k < 3; ++k) list->AddTab({1, 1, 1, 1}, 120, TXGuiListTabStyle::tsText);
  const int rows = int(state.range(0));
  for (int i = 0; i < rows; ++i) list->AddItem(RowText(i), i);
  list->SetTopIndex(rows / 2);
  list->SetItemIndex(rows / 2 + 3);
  Render(state, scene);
}
BENCHMARK(ListFrame)->Arg(100)->Arg(100000)->ArgNames({"rows"})->Unit(benchmark::kMillisecond);

void DirectFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  TKRTScene scene;
  TKRTBitmapFont font;
  test::MakeBlockFont(font);
  auto* direct = scene.ObjectRoot().CreateChild<DirectRows>();
  direct->Font = &font;
  for (int i = 0; i < kShown; ++i) direct->Texts.push_back(RowText(50 + i));
  Render(state, scene);
}
BENCHMARK(DirectFrame)->Unit(benchmark::kMillisecond);

}  // namespace
