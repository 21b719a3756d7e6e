// The terrain cover's placement pass over a 40 x 40 view box of a flat
// 64 x 64 grass map (4 instances a cell near the camera, 6,400 in all),
// against the cache the pass does without:
//   place_plain        placement alone under the plain scheme
//   place_advanced     placement alone under the advanced scheme (the box
//                      and a ring of cells around it)
//   draw_plain         placement and drawing each frame, as the pass runs,
//                      on Mesa's software renderer (llvmpipe) in 640 x 480
//   draw_stored        the same instances placed once and drawn each frame
//                      from the stored array
// items_per_second counts the instances placed (or drawn); a thousandth of
// it is the instances per ms.
//   build/default/bench/bench_terrain --benchmark_filter='draw|place'
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/covertuft.h"
#include "content/tiles/cover.h"
#include "content/tiles/tiles.h"
#include "mesh/meshobjects.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/scene.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"

using namespace engine;
using engine::bench::BuildTuft;

namespace {

constexpr int kWidth = 640, kHeight = 480;
const TVec3f kBoxMin{-20, 0, -20}, kBoxMax{19.99f, 0, 19.99f};
const TVector4f kCamera{0, 12, 0, 1};

struct Meadow {
  TKRTMaterialLibrary tiles;
  TXTileBlock null, grass;
  TXTerrainSet set;
  TXTerrainData data;
  TXHeightField field;  // after the data: unhooks itself first
  TXCoverManager cover;
  TXCoverMesh* tuft = nullptr;

  Meadow() {
    tiles.Materials().AddItem()->SetName("Grass");
    grass.TileScheme = TXTileScheme::tsSingle;
    grass.LibMatIndex = 0;
    grass.MaterialLibrary = &tiles;
    set.NULLTileBlock = &null;
    set.AddBlock(&grass, nullptr);
    data.SetSize(64, 64);
    field.SetTerrainData(&data);
    field.SetTerrainSet(&set);
    field.CoverManager = &cover;
    cover.SetDepthMax(100);
    TKRTLibMaterial* blades = cover.MatLib()->Materials().AddItem();
    blades->SetName("Blades");
    blades->Material().FrontProperties().Diffuse.SetColor({0.3f, 0.7f, 0.2f, 1});
    tuft = cover.CoverMeshLibrary().Add();
    BuildTuft(*tuft);
    tuft->SetDMax(100);
    TXCoverObj* item = cover.CoverLibrary().Add()->Add();
    item->MeshIndices.AppendValue(0);
    item->MaterialIndices.AppendValue(0);
    item->MaxFreq = item->AverageFreq = item->MinFreq = 0.5f;
    item->Depth = 90;
    item->AverageDist = 45;
    item->NumCells = 2;
  }
  ~Meadow() { field.SetTerrainData(nullptr); }
};

// A GL frame looking down at the box from the camera.
struct Frame {
  TKRTMemoryViewer viewer;
  TKRTStateCache cache;
  TRenderContextInfo rc;
  Frame() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "8", 0);
    viewer.SetWidth(kWidth);
    viewer.SetHeight(kHeight);
    viewer.EnsureContext();
    viewer.Buffer().RenderingContext()->MakeCurrent();
    rc.StateCache = &cache;
    rc.CameraPosition = kCamera;
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(90, double(kWidth) / kHeight, 1, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(kCamera.x, kCamera.y, kCamera.z, 0, 0, 0, 0, 0, -1);
    glRotatef(-90, 1, 0, 0);  // the height field's frame: z up
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
  }
};

void Draw(const TXHeightField::TCoverInstance& i) {
  i.Mesh->LODIndex = 0;
  i.Mesh->DrawInstanceFaded(i.Position, i.Direction, i.Up, i.FadeDistanceSq);
}

void Place(benchmark::State& state, bool advanced) {
  Meadow m;
  m.cover.AdvanceMode = advanced;
  int64_t placed = 0;
  for (auto _ : state) {
    int64_t n = 0;
    m.field.PlaceCover(kCamera, nullptr, kBoxMin, kBoxMax,
                       [&](const TXCoverObj&, const TXHeightField::TCoverInstance&) { ++n; });
    benchmark::DoNotOptimize(n);
    placed += n;
  }
  state.SetItemsProcessed(placed);
}

void BM_PlacePlain(benchmark::State& state) { Place(state, false); }
BENCHMARK(BM_PlacePlain)->Name("place_plain")->Unit(benchmark::kMillisecond);
void BM_PlaceAdvanced(benchmark::State& state) { Place(state, true); }
BENCHMARK(BM_PlaceAdvanced)->Name("place_advanced")->Unit(benchmark::kMillisecond);

void BM_DrawPlain(benchmark::State& state) {
  Frame f;
  Meadow m;
  int64_t drawn = 0;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m.cover.BeginCoverDraw(f.rc);
    m.field.PlaceCover(kCamera, nullptr, kBoxMin, kBoxMax,
                       [](const TXCoverObj&, const TXHeightField::TCoverInstance& i) { Draw(i); });
    m.cover.EndCoverDraw(f.rc);
    glFinish();
    drawn += m.cover.CoverMeshLibrary().InstanceCount;
  }
  state.SetItemsProcessed(drawn);
}
BENCHMARK(BM_DrawPlain)->Name("draw_plain")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawStored(benchmark::State& state) {
  Frame f;
  Meadow m;
  std::vector<TXHeightField::TCoverInstance> stored;
  m.field.PlaceCover(kCamera, nullptr, kBoxMin, kBoxMax,
                     [&](const TXCoverObj&, const TXHeightField::TCoverInstance& i) { stored.push_back(i); });
  int64_t drawn = 0;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m.cover.BeginCoverDraw(f.rc);
    for (const auto& i : stored) Draw(i);
    m.cover.EndCoverDraw(f.rc);
    glFinish();
    drawn += m.cover.CoverMeshLibrary().InstanceCount;
  }
  state.SetItemsProcessed(drawn);
}
BENCHMARK(BM_DrawStored)->Name("draw_stored")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
