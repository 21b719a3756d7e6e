// A GUI frame of 1,000 image controls on 4 library materials under one
// layer, drawn into an 800 x 600 offscreen frame (Mesa's software
// renderer): with the layer Instanced (one batch per material) against the
// same controls drawn one by one. A counting operator new reports the
// allocations of a steady batched frame.
// Targets: batched at least 3x faster than singly; a steady batched frame
// allocates nothing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "bench/countednew.h"
#include "bench/offscreenview.h"
#include "render/context/opengl.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "scene/gui/guiimage.h"
#include "scene/tree/scene.h"

namespace {

using namespace engine;

void Frame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  const bool instanced = state.range(0) != 0;
  TKRTScene scene;
  TKRTMaterialLibrary library;
  const TVector4f colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    TKRTLibMaterial* m = library.Materials().AddItem();
    m->SetName("m" + std::to_string(i));
    m->Material().FrontProperties().Diffuse.SetColor(colours[i]);
    m->Material().SetMaterialOptions(1 << moNoLighting);
  }
  auto* layer = scene.ObjectRoot().CreateChild<TKRTImageGuiControl>();
  layer->Instanced = instanced;
  for (int i = 0; i < 1000; ++i) {
    auto* image = layer->CreateChild<TKRTImageGuiControl>();
    image->PositionX = (i % 40) * 20;
    image->PositionY = (i / 40) * 24;
    image->Width = 16;
    image->Height = 20;
    image->SetMaterialLibrary(&library);
    image->SetLibMaterialName("m" + std::to_string(i % 4));
  }
  TKRTMemoryViewer viewer;
  bench::OpenView(viewer, scene);
  viewer.Render();
  viewer.Render();
  const int64_t before = bench::Allocations();
  int64_t frames = 0;
  for (auto _ : state) {
    viewer.Render();
    glFinish();
    ++frames;
  }
  state.counters["allocations per frame"] = double(bench::Allocations() - before) / double(frames ? frames : 1);
}
BENCHMARK(Frame)->Arg(1)->Arg(0)->ArgNames({"instanced"})->Unit(benchmark::kMillisecond);

}  // namespace
