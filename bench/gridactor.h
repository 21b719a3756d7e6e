// The drawing benches' set-up: Mesa's software renderer on the offscreen
// driver, the LOD level they draw, a flat grid of 300 triangles, and the
// frame loop they time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/classes/classes.h"
#include "bench/offscreenview.h"
#include "mesh/meshobjects.h"
#include "mesh/modelformats.h"
#include "objects/actors/lodlevels.h"
#include "render/context/opengl.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"

namespace engine::bench {

inline constexpr int kGridColumns = 16, kGridRows = 11;  // 15 x 10 quads: 300 triangles

inline void UseSoftwareGL() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("LP_NUM_THREADS", "8", 0);
}

// Gives level a mesh-data block of its own, emptied for the caller.
inline TMeshObjectList& OwnLevelMesh(TXLODActorItem& level, const std::string& name) {
  RegisterModelFileFormats();
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  TMemoryStream stream;
  stream.WriteBuffer(obj.data(), int64_t(obj.size()));
  stream.SetPosition(0);
  level.LoadMeshObjectsFromStream(name + ".obj", stream);
  level.MeshObjects().Clear();
  return level.MeshObjects();
}

// A flat grid of 300 triangles, 1.5 x 1 units, with normals and texture
// coordinates: every corner of the face group listed.
inline void AddGridMesh(TMeshObjectList& list) {
  auto* m = new TMorphableMeshObject(&list);
  m->Mode = odmFaceGroups;
  for (int c = 0; c < kGridColumns; ++c)
    for (int r = 0; r < kGridRows; ++r) {
      m->Vertices.AppendXYZ(0.1f * float(c), 0.1f * float(r), 0);
      m->Normals.AppendXYZ(0, 0, 1);
      m->TexCoords.AppendXYZ(float(c) / (kGridColumns - 1), float(r) / (kGridRows - 1), 0);
    }
  auto* group = new TFGVertexIndexList(&m->FaceGroups);
  for (int c = 0; c + 1 < kGridColumns; ++c)
    for (int r = 0; r + 1 < kGridRows; ++r) {
      const int32_t a = c * kGridRows + r, b = a + kGridRows;
      for (int32_t i : {a, b, b + 1, a, b + 1, a + 1}) group->VertexIndexList.AppendValue(i);
    }
}

// Times whole frames of scene, 800 x 600, seen from 60 units in front of
// target (one frame drawn before the timing), items drawn in each.
inline void TimeFrames(benchmark::State& state, TKRTScene& scene, TKRTBaseSceneObject* target, int64_t items) {
  TKRTMemoryViewer viewer;
  OpenView(viewer, scene, target, {0, 0, 60, 1}, 200);
  viewer.Render();
  glFinish();
  for (auto _ : state) {
    viewer.Render();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * items);
}

// The grid in a mesh-data block of the level's own.
inline void AddGrid(TXLODActorItem& level) { AddGridMesh(OwnLevelMesh(level, "grid")); }

}  // namespace engine::bench
