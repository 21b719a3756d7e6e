// A morph-animated actor made in code: one square of 2 x 4 units whose
// stored frame k stands at x = 2k .. 2k + 2, y = 6 .. 10 (in the drawing
// tests' 16 x 16 unit view, 2 pixels per unit: frame k lights the columns
// from 4k on).
#pragma once

#include <cstdint>
#include <memory>

#include "mesh/meshobjects.h"
#include "objects/actors/baseactor.h"

namespace engine::test {

inline void AddMovingSquare(TKRTBaseMesh& mesh, int32_t frames) {
  auto* m = new TMorphableMeshObject(&mesh.GetMeshObjects());
  m->Mode = odmFaceGroups;
  auto* group = new TFGIndexTexCoordList(&m->FaceGroups);
  for (int32_t k : {0, 1, 2, 0, 2, 3}) group->Add(k, 0, 0);
  for (int32_t f = 0; f < frames; ++f) {
    auto* target = new TMeshMorphTarget(&m->MorphTargets);
    const float x = 2.0f * float(f);
    for (const TVec3f& p : {TVec3f{x, 6, 0}, TVec3f{x + 2, 6, 0}, TVec3f{x + 2, 10, 0}, TVec3f{x, 10, 0}})
      target->Vertices.AppendVector(p);
  }
  m->MorphToTarget(0);
}

// A morph actor playing all its frames in a loop.
inline std::unique_ptr<TXBaseActor> MakeMovingSquareActor(int32_t frames) {
  auto actor = std::make_unique<TXBaseActor>();
  AddMovingSquare(*actor, frames);
  actor->Reference = TActorAnimationReference::aarMorph;
  actor->MeshDataLoaded();
  actor->AnimationMode = TActorAnimationMode::aamLoop;
  return actor;
}

}  // namespace engine::test
