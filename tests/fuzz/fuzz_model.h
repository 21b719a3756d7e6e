// Loads a model through one vector-file class and walks the result, as a
// game does after loading: a damaged file must raise, never crash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/exception.h"
#include "fuzz_support.h"
#include "mesh/basemesh.h"
#include "mesh/meshobjects.h"

namespace engine::fuzz {

inline void WalkMesh(TKRTBaseMesh& mesh) {
  TMeshObjectList& objects = mesh.GetMeshObjects();
  objects.CountTriangles();
  TVec3f min, max;
  objects.ComputeExtents(min, max);
  objects.CollectTriangles(nullptr, nullptr);
}

template <class TFile>
void LoadModel(const uint8_t* data, size_t size) {
  TKRTBaseMesh mesh;
  TFile file(&mesh);
  auto stream = StreamOf(data, size);
  try {
    file.ReadStream(*stream);
  } catch (const Exception&) {
    return;
  }
  WalkMesh(mesh);
}

}  // namespace engine::fuzz
