// The ring of border patches around a 512 x 512 map with 128-wide borders,
// on Mesa's software renderer (a 256 x 256 offscreen context):
//   patch_textures  the eight patch textures rendered again from their
//                   tiles (one or two layers a cell, 327,680 cells) and
//                   mipmapped, as after a map load or a tile edit of every
//                   patch
//   horizon_pass    one horizon pass with every list and texture current:
//                   the projection to the horizon, the culled patches and
//                   strips, the depth buffer cleared
// Run with the renderer's threads fixed, e.g.
//   LP_NUM_THREADS=8 build/default/bench/bench_terrain --benchmark_filter='pass|patch'
#include <benchmark/benchmark.h>

#include <memory>

#include "content/tiles/tiles.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "terrain/borders/horizon.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/grid/terraindatalite.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/terrain.h"

using namespace engine;

namespace {

constexpr int32_t kView = 256;

// A map and its ring under a horizon renderer, two solid-colour tile
// blocks painted in bands over the patches, and a camera above the map's
// edge looking out over the ring.
struct Ring {
  TKRTMemoryViewer viewer;
  TKRTMaterialLibrary materials;
  TXTileBlock null, grass, rock;
  TXTerrainSet set;
  TKRTScene scene;
  TKRTCamera* camera = nullptr;
  TXHorizonRender* horizon = nullptr;
  std::unique_ptr<TXTerrain> terrain;
  TKRTStateCache cache;
  TRenderContextInfo ctx;
  TMat4f view{};

  Ring() {
    viewer.SetWidth(kView);
    viewer.SetHeight(kView);
    viewer.EnsureContext();
    viewer.Buffer().RenderingContext()->MakeCurrent();
    TXTileBlock* blocks[2] = {&grass, &rock};
    for (int i = 0; i < 2; ++i) {
      TKRTLibMaterial* m = materials.Materials().AddItem();
      m->SetName(i == 0 ? "Grass" : "Rock");
      TBitmapPixels pixels;
      pixels.Width = pixels.Height = 4;
      for (int k = 0; k < 16; ++k) pixels.Pixels.insert(pixels.Pixels.end(), {uint8_t(60 * i), 160, 90, 255});
      m->Material().Texture().AssignPixels(pixels);
      m->Material().Texture().SetDisabled(false);
      blocks[i]->TileScheme = TXTileScheme::tsSingle;
      blocks[i]->TileType = TXTileType::ttUsual;
      blocks[i]->LibMatIndex = i;
      blocks[i]->MaterialLibrary = &materials;
    }
    set.NULLTileBlock = &null;
    set.AddBlock(&grass, nullptr);
    set.AddBlock(&rock, nullptr);

    camera = scene.ObjectRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, 40, 300, 1});
    camera->SetDirection({0, -0.3f, -1, 0});
    camera->SetDepthOfView(200);
    scene.CurrentCamera = camera;
    auto* shadowMap = scene.ObjectRoot().CreateChild<TXShadowMap>();
    horizon = shadowMap->CreateChild<TXHorizonRender>();
    horizon->Enabled = true;
    terrain = std::make_unique<TXTerrain>();
    terrain->BindWorld(nullptr, nullptr, &horizon->Borders());
    terrain->SetSize(512, 512);
    terrain->SetTerrainSet(&set);
    TXTerrainBorders& borders = horizon->Borders();
    borders.SetGeometry(128, 16);
    for (int32_t p = 0; p < BorderPatchCount; ++p) {
      TXTerrainDataLite& patch = borders.Patch(p);
      for (int32_t r = 0; r < patch.Rows(); ++r)
        for (int32_t c = 0; c < patch.Cols(); ++c) {
          const uint8_t a = uint8_t((r / 9 + c / 13) % 2), b = uint8_t((r / 5) % 2);
          patch.SetTileCell(r, c, {{a, b, a, a}, uint8_t(r + c)});
        }
    }

    ctx.Scene = &scene;
    ctx.StateCache = &cache;
    ctx.ViewportWidth = ctx.ViewportHeight = kView;
    glViewport(0, 0, kView, kView);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    camera->ApplyPerspective({0, 0, kView, kView}, kView, kView, 96);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera->Apply();
    glGetFloatv(GL_MODELVIEW_MATRIX, view.data());
    ctx.ModelViewMatrix = &view;
    glEnable(GL_DEPTH_TEST);
    borders.PrepareAll(ctx);
    borders.PrepareAll(ctx);
  }
  ~Ring() {
    terrain->BindWorld(nullptr, nullptr, nullptr);
    scene.ObjectRoot().FreeChildren();  // the lists and textures go while the context is current
    viewer.Buffer().RenderingContext()->ReleaseCurrent();
  }
};

void BM_PatchTextures(benchmark::State& state) {
  Ring ring;
  for (auto _ : state) {
    for (int32_t p = 0; p < BorderPatchCount; ++p) ring.horizon->Borders().RenderPatchTexture(ring.ctx, p);
    glFinish();
  }
}
BENCHMARK(BM_PatchTextures)->Name("patch_textures")->Unit(benchmark::kMillisecond);

void BM_HorizonPass(benchmark::State& state) {
  Ring ring;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ring.horizon->RenderContent(ring.ctx, true, true);
    glFinish();
  }
  state.counters["patches"] = ring.horizon->Borders().PatchesDrawn;
}
BENCHMARK(BM_HorizonPass)->Name("horizon_pass")->Unit(benchmark::kMillisecond);

}  // namespace
