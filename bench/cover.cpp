// Terrain cover on Mesa's software renderer (llvmpipe, LP_NUM_THREADS=8): a
// field of 224 x 224 = 50,176 grass tufts (3 crossed blades, 6 triangles)
// seen at a slant in a 640 x 480 frame:
//   faded_waving   every tuft drawn each frame through DrawInstanceFadedWaving
//                  between BeginCoverDraw and EndCoverDraw (fade factor and
//                  transform on the processor, immediate mode, the waving
//                  coordinate on unit 1)
//   draw_arrays    reference: the same triangles transformed once into
//                  arrays (positions, normals, texture and unit-1
//                  coordinates) and drawn with one glDrawArrays per frame
//   build/default/bench/bench_content --benchmark_filter='draw|faded'
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/maths/vectorgeometry.h"
#include "bench/covertuft.h"
#include "content/tiles/cover.h"
#include "mesh/meshobjects.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/scene.h"

using namespace engine;
using engine::bench::BuildTuft;

namespace {

// The side is even, so the rows and columns run from -112 to 111 and one tuft stands at the
// origin.
constexpr int kSide = 224;  // tufts per row and column, one unit apart
constexpr int kWidth = 640, kHeight = 480;
const TVector4f kDirection{0, 0, 1, 0}, kUp{0, 1, 0, 0};

// The scene both benchmarks share: a current GL context, the cover manager with its tuft mesh, and
// each tuft's position and squared distance from the eye. The viewer is declared first, so it is
// destroyed last.
struct Field {
  TKRTMemoryViewer viewer;
  TKRTStateCache cache;
  TRenderContextInfo rc;
  TXCoverManager manager;
  TXCoverMesh* tuft = nullptr;
  std::vector<TVector4f> positions;
  std::vector<float> distancesSq;

  Field() {
    // The final 0 keeps a value already set in the environment. These must come before
    // EnsureContext, as the driver and windowing library read them at start-up.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "8", 0);
    viewer.SetWidth(kWidth);
    viewer.SetHeight(kHeight);
    viewer.EnsureContext();
    viewer.Buffer().RenderingContext()->MakeCurrent();
    rc.StateCache = &cache;
    TKRTLibMaterial* grass = manager.MatLib()->Materials().AddItem();
    grass->SetName("Grass");
    grass->Material().FrontProperties().Diffuse.SetColor({0.3f, 0.7f, 0.2f, 1});
    tuft = manager.CoverMeshLibrary().Add();
    BuildTuft(*tuft);
    tuft->FadeScale = true;
    // Distances from the eye run from about 44 (the tuft at 0, 0, 111) to about 270 (the corner at
    // -112, -112), so tufts lie on both sides of each limit.
    tuft->SetFadeDMin(60);
    tuft->SetDMax(160);
    // BM_DrawArrays repeats both numbers as literals in its waving coordinates; change them
    // together.
    tuft->WavingAmp = 0.05f, tuft->WavingFreq = 1.5f;
    tuft->LODIndex = 0;
    const TVec3f eye{0, 40, 130};
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        const TVector4f p{float(i - kSide / 2), 0, float(j - kSide / 2), 1};
        positions.push_back(p);
        // Measured from the same eye that gluLookAt uses below. The tuft at the origin gets 40 *
        // 40 + 130 * 130 = 18,500.
        distancesSq.push_back(Vec3fSqrDistance(p.xyz(), eye));
      }
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The far plane at 400 lies beyond the farthest tuft.
    gluPerspective(60, double(kWidth) / kHeight, 1, 400);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, 0, 0, 0, 0, 1, 0);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
  }
  ~Field() { manager.CoverMeshLibrary().Clear(); }
};

void BM_FadedWaving(benchmark::State& state) {
  Field f;
  f.manager.CoverMeshLibrary().Time = 0.5f;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f.manager.BeginCoverDraw(f.rc);
    for (size_t i = 0; i < f.positions.size(); ++i)
      f.tuft->DrawInstanceFadedWaving(f.positions[i], kDirection, kUp, f.distancesSq[i]);
    f.manager.EndCoverDraw(f.rc);
    // Waits until the frame is rendered; without it the loop could time little more than queuing
    // commands.
    glFinish();
  }
  state.counters["triangles"] = f.manager.CoverMeshLibrary().TriangleCount;
  state.SetItemsProcessed(state.iterations() * int64_t(f.positions.size()));
}
// Wall time, because the renderer's worker threads do not count towards the main thread's
// processor time.
BENCHMARK(BM_FadedWaving)->Name("faded_waving")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawArrays(benchmark::State& state) {
  Field f;
  // The same corners, each tuft scaled by its fade and moved, once.
  const TMeshObject& m = *f.tuft->GetMeshObjects().GetItems(0);
  // The cast is unchecked and relies on BuildTuft making its one face group of this type.
  const auto& indices = static_cast<const TFGVertexIndexList*>(m.FaceGroups.GetItems(0))->VertexIndexList;
  std::vector<TVec3f> vertices, normals;
  std::vector<float> texCoords, waving;
  for (size_t i = 0; i < f.positions.size(); ++i) {
    const TVec3f s = f.tuft->FadedScale(f.distancesSq[i]), p = f.positions[i].xyz();
    // glDrawArrays takes no indices, so shared corners are repeated: a tuft's 12 corners become 18
    // vertices.
    for (int32_t c = 0; c < indices.Count(); ++c) {
      const int32_t k = indices[c];
      const TVec3f& v = m.Vertices[k];
      // Scaling comes before the move, so a tuft shrinks about its own foot. With a scale of 0.5,
      // corner (0.3, 0.5, 0) of the tuft at x = -112, z = -112 lands at (-111.85, 0.25, -112).
      vertices.push_back({v.x * s.x + p.x, v.y * s.y + p.y, v.z * s.z + p.z});
      normals.push_back({0, s.y, 0});
      texCoords.push_back(m.TexCoords[k].x), texCoords.push_back(m.TexCoords[k].y);
      // Four floats a vertex, matching the size given to glTexCoordPointer for unit 1. The last
      // differs by corner and tuft: corner 5 of tuft 2 gets 7.
      for (float w : {0.05f, 1.5f, float(M_PI), float(k) + float(i)}) waving.push_back(w);
    }
  }
  f.manager.MatLib()->Materials().GetItems(0)->BindForRender(f.rc);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // GL keeps only the address and reads the data at each draw, so the vectors must not grow or go
  // away while the arrays are enabled.
  glVertexPointer(3, GL_FLOAT, 0, vertices.data());
  glNormalPointer(GL_FLOAT, 0, normals.data());
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
  // Selects the unit that the next texture coordinate calls apply to; unit 0 is restored
  // afterwards.
  engine::glClientActiveTextureARB(GL_TEXTURE1_ARB);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(4, GL_FLOAT, 0, waving.data());
  engine::glClientActiveTextureARB(GL_TEXTURE0_ARB);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    glFinish();
  }
  // The arrays are switched off before the vectors are freed, or a later draw in this context
  // could read freed memory.
  engine::glClientActiveTextureARB(GL_TEXTURE1_ARB);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  engine::glClientActiveTextureARB(GL_TEXTURE0_ARB);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  f.manager.MatLib()->Materials().GetItems(0)->UnbindAfterRender(f.rc);
  state.counters["triangles"] = double(vertices.size() / 3);
  state.SetItemsProcessed(state.iterations() * int64_t(f.positions.size()));
}
BENCHMARK(BM_DrawArrays)->Name("draw_arrays")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
