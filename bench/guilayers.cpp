// Loading a layer file of 500 controls (buttons with captions, text
// controls and 20 nested layers each holding some of them) into a layer
// with LoadFromFile, against reading the same file as a structured-text
// document alone (TKRTParserEx), which every load does first.
// Targets: the layer load under 20 ms, within 3x of the parse alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/files/tree.h"
#include "gui/guiclasses.h"
#include "gui/layers/layer.h"
#include "scene/tree/scene.h"

namespace {

using namespace engine;

// Nested layers of 24 controls each (every third a text control, the
// rest buttons), then loose controls to make 500 in all.
std::string ControlItem(int i) {
  const bool text = i % 3 == 0;
  return "* : struct.begin\n name = c" + std::to_string(i) +
         "\n class = " + (text ? "TKRTBaseGuiTextControl" : "TXButton") +
         "\n setup : struct.begin\n  HAlign = halParentLeft\n  VAlign = valParentTop\n  PositionX = " +
         std::to_string(i % 20 * 24) + "\n  PositionY = " + std::to_string(i / 20 * 20) +
         "\n  LogicWidth = 22\n  LogicHeight = 18\n  Width = 22\n  Height = 18\n  Caption = Control " +
         std::to_string(i) + "\n  FontName = Sans12\n struct.end\nstruct.end\n";
}

std::string LayerDocument() {
  std::string items;
  int made = 0;
  for (int layer = 0; layer < 20; ++layer) {
    ++made;
    items += "* : struct.begin\n name = layer" + std::to_string(layer) +
             "\n class = TXGuiLayer\n setup : struct.begin\n  Width = 480\n  Height = 200\n  setup : struct.begin\n";
    for (int i = 0; i < 23; ++i) items += ControlItem(made++);
    items += "  struct.end\n struct.end\nstruct.end\n";
  }
  while (made < 500) items += ControlItem(made++);
  return "section.begin\n Width = 800\n Height = 600\nsetup : struct.begin\n" + items + "struct.end\nsection.end\n";
}

const std::string& LayerFile() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() / "bench_guilayers.lay").string();
    std::ofstream(file, std::ios::binary) << LayerDocument();
    return file;
  }();
  return path;
}

void LayerLoad(benchmark::State& state) {
  RegisterGuiClasses();
  TKRTScene scene;
  auto* layer = scene.ObjectRoot().CreateChild<TXGuiLayer>();
  for (auto _ : state) {
    if (!layer->LoadFromFile(LayerFile())) state.SkipWithError("the layer file did not load");
    benchmark::DoNotOptimize(layer->GetChildCount());
  }
  state.counters["controls"] = 500;
}
BENCHMARK(LayerLoad)->Unit(benchmark::kMillisecond);

void ParseAlone(benchmark::State& state) {
  for (auto _ : state) {
    TKRTParserEx document;
    if (!document.LoadFromFile(LayerFile())) state.SkipWithError("the layer file did not parse");
    benchmark::DoNotOptimize(document.SectionCount());
  }
}
BENCHMARK(ParseAlone)->Unit(benchmark::kMillisecond);

}  // namespace
