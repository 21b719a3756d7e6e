#include "mesh/krs_internal.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mesh/basemesh.h"
#include "mesh/modelbytes_internal.h"
#include "mesh/skinning.h"

namespace engine {

namespace {

constexpr int32_t kTrackRecord = 28;  // position, quaternion
// Bone numbers index the skeleton's table, which holds no more; each bone
// gets a track object even when the file has no frames for it, so a file
// also names no more bones than it has bytes.
constexpr int32_t kMaxBones = 1 << 16;

struct TWeightEntry {
  int32_t Bone;
  float Weight;
};

}  // namespace

void TKRTKRSVectorFile::ReadStream(TStream& stream) {
  TModelBytes in("KRS", stream);
  const int32_t frames = in.I32("the counts");
  in.I32("the counts");  // reserved
  const int32_t bones = in.I32("the counts"), vertices = in.I32("the counts");
  const int32_t triangles = in.I32("the counts"), texCount = in.I32("the counts");
  // Every count is bounded by the bytes its items need.
  in.Count(vertices, 12, "vertices");
  in.Count(triangles, 24, "triangles");
  in.Count(texCount, 8, "texture coordinates");
  in.Count(frames, 0, "frames");
  in.Count(bones, 0, "bones");
  if (bones > kMaxBones) in.Fail(std::to_string(bones) + " bones, more than " + std::to_string(kMaxBones));
  if (uint64_t(bones) > in.Size())
    in.Fail(std::to_string(bones) + " bones in a file of " + std::to_string(in.Size()) + " bytes");
  // Frames are backed by the bones' track records; without bones no bytes
  // back them, and a static model has one frame at most.
  if (bones == 0 && frames > 1) in.Fail(std::to_string(frames) + " frames without bones");
  const int32_t step = FrameStep < 1 ? 1 : FrameStep;

  auto* m = new TSkinnedMeshObject(&Owner()->GetMeshObjects());
  m->Mode = odmFaceGroups;
  auto* fg = new TFGVertexNormalTexIndexList(&m->FaceGroups);

  m->Vertices.SetCapacity(vertices);
  for (int32_t i = 0; i < vertices; ++i) m->Vertices.AppendVector(in.Vec3("positions"));
  auto readIndices = [&](TIntegerList& list, int32_t limit, const char* what) {
    in.Need(12 * int64_t(triangles), what);
    list.SetCapacity(3 * triangles);
    for (int32_t k = 0; k < 3 * triangles; ++k) {
      const int32_t v = in.I32(what);
      if (v < 0 || v >= limit)
        in.Fail(std::string(what) + " " + std::to_string(v) + " outside " + std::to_string(limit) + " entries");
      list.AppendValue(v);
    }
  };
  readIndices(fg->VertexIndexList, vertices, "vertex index");
  in.Need(8 * int64_t(texCount), "texture coordinates");
  m->TexCoords.SetCapacity(texCount);
  for (int32_t i = 0; i < texCount; ++i) {
    const float u = in.F32("texture coordinates"), v = in.F32("texture coordinates");
    m->TexCoords.AppendXYZ(u, -v, 0);
  }
  readIndices(fg->TexCoordIndexList, texCount, "texture coordinate index");
  m->ComputeNormals(fg->VertexIndexList, odmTriangles, nullptr);

  // Weights: per vertex a count, then (bone, weight) entries.
  std::vector<std::vector<TWeightEntry>> weights;
  weights.resize(size_t(vertices));
  int32_t most = 0;
  for (auto& row : weights) {
    const int32_t n = in.Count(in.I32("bone weights"), 8, "bone weights");
    row.resize(size_t(n));
    for (TWeightEntry& e : row) {
      e.Bone = in.I32("bone weights"), e.Weight = in.F32("bone weights");
      if (e.Bone < 0 || e.Bone >= bones)
        in.Fail("bone " + std::to_string(e.Bone) + " outside " + std::to_string(bones) + " bones");
    }
    most = std::max(most, n);
  }
  m->SetBonesPerVertex(most);
  m->SetWeightCount(vertices);
  for (int32_t i = 0; i < vertices; ++i) {
    auto& row = weights[size_t(i)];
    const int32_t n = int32_t(row.size());
    // Heaviest first, by exchanges (equal weights are not swapped).
    for (int32_t j = 0; j < n; ++j)
      for (int32_t k = j + 1; k < n; ++k)
        if (row[size_t(j)].Weight < row[size_t(k)].Weight) std::swap(row[size_t(j)], row[size_t(k)]);
    float sum = 0;
    for (const TWeightEntry& e : row) sum += e.Weight;
    if (n > 0 && sum == 0) {
      // Nothing to scale: the heaviest entry carries the vertex.
      for (TWeightEntry& e : row) e.Weight = 0;
      row[0].Weight = 1;
    } else if (n > 0) {
      const float factor = 1.0f / sum;
      for (TWeightEntry& e : row) e.Weight *= factor;
    }
    for (int32_t s = 0; s < most; ++s)
      if (s < n)
        m->SetVertexWeight(i, s, row[size_t(s)].Bone, row[size_t(s)].Weight);
      else
        m->SetVertexWeight(i, s, -1, 0.0f);
  }

  const int32_t kept = frames / step;
  m->FrameCount = kept;
  Owner()->GetMeshObjects().SetTargetFrameCount(kept);
  if (bones > 0) in.Count(frames, int64_t(bones) * kTrackRecord, "bone track frames");
  for (int32_t b = 0; b < bones; ++b) {
    auto* track = new TSkeletonFrame(&m->BoneTracks);
    track->RotationKind = rkQuaternion;
    track->Positions.SetCount(kept);
    track->Quaternions.SetCount(kept);
    for (int32_t f = 0; f < frames; ++f) {
      const TVec3f p = in.Vec3("a bone track");
      TQuatf q;
      q.x = in.F32("a bone track"), q.y = in.F32("a bone track"), q.z = in.F32("a bone track");
      q.w = in.F32("a bone track");
      if (f % step != 0 || f / step >= kept) continue;
      track->Positions[f / step] = p;
      track->Quaternions[f / step] = {-q.x, -q.y, -q.z, q.w};
    }
  }
}

}  // namespace engine
