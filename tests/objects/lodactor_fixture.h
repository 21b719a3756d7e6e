// LOD actors made in code for the tests: levels that hold shapes of the
// test's own instead of a model file's, and the working folder of the
// sample game (whose files name each other by relative names).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "mesh/meshobjects.h"
#include "mesh/modelformats.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/meshobjectslibrary.h"
#include "tests/support/test_paths.h"

namespace engine::test {

// The current folder for the span of a test.
struct InFolder {
  std::filesystem::path previous = std::filesystem::current_path();
  explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
  ~InFolder() { std::filesystem::current_path(previous); }
};

inline const std::string kSamples = std::string(ENGINE_SOURCE_DIR) + "/samples";

inline void LoadText(TMemoryStream& stream, const std::string& text) {
  stream.SetSize(0);
  stream.WriteBuffer(text.data(), int64_t(text.size()));
  stream.SetPosition(0);
}

inline std::string StreamText(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// Gives level a mesh-data block of its own (named name) and empties it:
// the caller fills the list it answers.
inline TMeshObjectList& OwnLevelMesh(TXLODActorItem& level, const std::string& name) {
  RegisterModelFileFormats();
  TMemoryStream stream;
  LoadText(stream, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  level.LoadMeshObjectsFromStream(name + ".obj", stream);
  TMeshObjectList& list = level.MeshObjects();
  list.Clear();
  return list;
}

// A bar of 2 x height units whose stored frame k stands at x = 2k .. 2k + 2,
// y = y0 .. y0 + height (in the 16 x 16 unit drawing view, 2 pixels per
// unit: frame k lights the columns from 4k on).
inline void AddMovingBar(TMeshObjectList& list, int32_t frames, float height, float y0 = 0) {
  auto* m = new TMorphableMeshObject(&list);
  m->Mode = odmFaceGroups;
  auto* group = new TFGVertexIndexList(&m->FaceGroups);
  for (int32_t k : {0, 1, 2, 0, 2, 3}) group->VertexIndexList.AppendValue(k);
  for (int32_t f = 0; f < frames; ++f) {
    auto* target = new TMeshMorphTarget(&m->MorphTargets);
    const float x = 2.0f * float(f);
    for (const TVec3f& p :
         {TVec3f{x, y0, 0}, TVec3f{x + 2, y0, 0}, TVec3f{x + 2, y0 + height, 0}, TVec3f{x, y0 + height, 0}})
      target->Vertices.AppendVector(p);
  }
  m->MorphToTarget(0);
}

// A mesh object of one triangle whose face group repeats its corners
// `corners` times over (the pool tests count corners, not shapes).
inline void AddCorners(TMeshObjectList& list, int32_t corners) {
  auto* m = new TMorphableMeshObject(&list);
  m->Mode = odmFaceGroups;
  for (const TVec3f& p : {TVec3f{0, 0, 0}, TVec3f{1, 0, 0}, TVec3f{0, 1, 0}}) m->Vertices.AppendVector(p);
  auto* group = new TFGVertexIndexList(&m->FaceGroups);
  for (int32_t i = 0; i < corners; ++i) group->VertexIndexList.AppendValue(i % 3);
}

// A LOD actor with its own mesh-data library.
struct LODActorRig {
  LODActorRig() { actor.MeshObjectsLibrary = &library; }
  // A variant whose level i covers [bounds[i], bounds[i + 1]) and shows a
  // moving bar of frames stored frames, i + 1 units tall.
  TXLODActorCollection* BarVariant(const std::vector<float>& bounds, int32_t frames) {
    TXLODActorCollection* variant = actor.AddVariant();
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
      TXLODActorItem* level = variant->AddLevel();
      level->SetDistanceMin(bounds[i]);
      level->SetDistanceMax(bounds[i + 1]);
      AddMovingBar(OwnLevelMesh(*level, "bar" + std::to_string(actor.ActorCount()) + "_" + std::to_string(i)), frames,
                   float(i + 1));
    }
    actor.Reference = TActorAnimationReference::aarMorph;
    return variant;
  }
  TXMeshObjectsLibrary library;  // outlives the actor's levels
  TXLODActor actor;
};

}  // namespace engine::test
