// The height field's sector builds over a 256 x 256 terrain grid (rolling
// heights, two ground types, a few cliff steps) on Mesa's software renderer
// (an 8 x 8 offscreen context that only compiles display lists):
//   prebuild       all 256 sectors built from scratch, as after a map load
//                  (sampling, normals, ground layers, a compiled list per
//                  material and the coarse list)
//   brush_rebuild  one radius-3 height brush and the rebuild of the sectors
//                  it marked
//   plain_sampling reference, the floor under the build: a plain loop over
//                  the same grid that samples the same heights (vertex
//                  height plus the cell's level) and central-difference
//                  normals into an array
//   build/default/bench/bench_terrain --benchmark_filter='brush|prebuild|sampling'
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/maths/vectorgeometry.h"
#include "content/tiles/tiles.h"
#include "render/context/context.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/scene.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"

using namespace engine;

namespace bench_heightfield {
namespace {

constexpr int32_t kSize = 256;

// The grid, a terrain set of a one-texture and a two-texture block, and a
// height field over them, in a current GL context.
struct World {
  TKRTMemoryViewer viewer;
  TKRTMaterialLibrary materials;
  TXTileBlock grass, rock, null;
  TXTerrainSet set;
  TXTerrainData data;
  std::unique_ptr<TXHeightField> field;

  World() {
    viewer.SetWidth(8);
    viewer.SetHeight(8);
    viewer.EnsureContext();
    viewer.Buffer().RenderingContext()->MakeCurrent();
    for (const char* name : {"Mask", "Grass", "Rock"}) materials.Materials().AddItem()->SetName(name);
    materials.Materials().GetItems(1)->SetTexture2Name("Mask");
    grass.TileScheme = TXTileScheme::tsDouble;
    grass.AlphaLibMatIndex = 0;
    grass.LibMatIndex = 1;
    rock.TileScheme = TXTileScheme::tsSingle;
    rock.TileType = TXTileType::ttUsual;
    rock.LibMatIndex = 2;
    grass.MaterialLibrary = rock.MaterialLibrary = &materials;
    set.NULLTileBlock = &null;
    set.AddBlock(&grass, nullptr);
    set.AddBlock(&rock, nullptr);
    data.SetSize(kSize, kSize);
    for (int32_t r = 0; r <= kSize; ++r)
      for (int32_t c = 0; c <= kSize; ++c)
        data.SetVertexHeight(r, c, 2 * std::sin(float(r) * 0.07f) * std::cos(float(c) * 0.05f));
    for (int32_t r = 0; r < kSize; ++r)
      for (int32_t c = 0; c < kSize; ++c) {
        const uint8_t t = ((r / 5 + c / 7) % 3 == 0) ? 1 : 0;
        data.SetTileCell(r, c, {{t, uint8_t(t | (c & 1)), t, uint8_t(t | (r & 1))}, uint8_t(r * 31 + c)});
        TXTerrainCliffCell cell = data.GetCliffCell(r, c);
        const int8_t level = (r / 32 + c / 32) % 2 ? 1 : 0;
        cell.Levels = {level, level, level, level};
        data.SetCliffCell(r, c, cell);
      }
    field = std::make_unique<TXHeightField>();
    field->SetTerrainData(&data);
    field->SetTerrainSet(&set);
  }
  ~World() {
    field.reset();  // its display lists go while the context is current
    viewer.Buffer().RenderingContext()->ReleaseCurrent();
  }
  void BuildAll() {
    for (int32_t i = 0; i < kSize / 16; ++i)
      for (int32_t j = 0; j < kSize / 16; ++j) field->RebuildSector(i, j);
  }
};

void BM_Prebuild(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    w.field->Reset();
    w.BuildAll();
  }
  state.SetItemsProcessed(state.iterations() * (kSize / 16) * (kSize / 16));
}
BENCHMARK(BM_Prebuild)->Name("prebuild")->Unit(benchmark::kMillisecond);

void BM_BrushRebuild(benchmark::State& state) {
  World w;
  w.BuildAll();
  int32_t step = 0;
  for (auto _ : state) {
    w.data.RaiseHeights(-40 + (step % 8) * 10, 30, 0.25f, 3, true);
    w.BuildAll();
    ++step;
  }
  state.counters["sectors"] = double(w.field->SectorsBuilt - 256) / double(state.iterations());
}
BENCHMARK(BM_BrushRebuild)->Name("brush_rebuild")->Unit(benchmark::kMillisecond);

void BM_PlainSampling(benchmark::State& state) {
  World w;
  std::vector<float> heights(size_t(kSize + 1) * (kSize + 1));
  std::vector<TVec3f> normals(heights.size());
  for (auto _ : state) {
    for (int32_t r = 0; r <= kSize; ++r)
      for (int32_t c = 0; c <= kSize; ++c) {
        const int32_t cellRow = std::min(r, kSize - 1), cellCol = std::min(kSize - c, kSize - 1);
        heights[size_t(r) * (kSize + 1) + size_t(c)] =
            w.data.GetVertexHeight(r, c) + float(w.data.GetCliffCell(cellRow, cellCol).Levels[0]);
      }
    for (int32_t r = 1; r < kSize; ++r)
      for (int32_t c = 1; c < kSize; ++c) {
        auto h = [&](int32_t rr, int32_t cc) { return heights[size_t(rr) * (kSize + 1) + size_t(cc)]; };
        normals[size_t(r) * (kSize + 1) + size_t(c)] =
            Vec3fNormalize({(h(r - 1, c) - h(r + 1, c)) / 2, (h(r, c - 1) - h(r, c + 1)) / 2, 1});
      }
    benchmark::DoNotOptimize(normals.data());
  }
}
BENCHMARK(BM_PlainSampling)->Name("plain_sampling")->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_heightfield
