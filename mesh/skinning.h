// Skinned mesh objects: a rest mesh, per-vertex bone weights and one bone
// track per bone (a skeleton frame holding the bone's transform at every
// animation frame). Deformed per frame on the CPU, or on the GPU by a
// skinning shader that reads the bone matrices from a uniform array.
//
// Which path draws is chosen by the state cache's shader features: bit 1
// (GPU skinning) selects the GPU path, bit 0 the tangent-space variant.
// All paths draw the object's first face group, a vertex/normal/texture
// index list, as triangles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mesh/meshobjects.h"
#include "mesh/skeleton.h"

namespace engine {

class TKRTListHandle;

// One slot of a vertex's weight row.
struct TVertexBoneWeight {
  int32_t BoneID = 0;
  float Weight = 0;
};

// Draw statistics for diagnostics.
struct TSkinningStatistics {
  int32_t SkinnedDraws = 0;
  int32_t BonesUsed = 0;
  int32_t SkinPasses = 0;  // CPU skinning runs over the vertices
};
extern TSkinningStatistics SkinningStatistics;

class TSkinnedMeshObject : public TMeshObject {
 public:
  ENGINE_PERSISTENT_CLASS(TSkinnedMeshObject)
  TSkinnedMeshObject() : TSkinnedMeshObject(nullptr) {}
  explicit TSkinnedMeshObject(TMeshObjectList* owner);
  ~TSkinnedMeshObject() override;

  // One track per bone: entry f is the bone's transform at frame f.
  TSkeletonFrameList BoneTracks{this};
  int32_t FrameCount = 0;
  bool UseVertexArrays = true;
  bool CompileDisplayLists = true;
  std::string BoneMatrixUniformName = "BoneMatrices[0]";

  // --- Weights: WeightCount rows of BonesPerVertex slots.
  int32_t WeightCount() const { return weightCount_; }
  int32_t BonesPerVertex() const { return bonesPerVertex_; }
  void SetWeightCount(int32_t n);
  void SetBonesPerVertex(int32_t n);
  void SetVertexWeight(int32_t vertex, int32_t slot, int32_t bone, float weight);
  const TVertexBoneWeight& VertexWeight(int32_t vertex, int32_t slot) const {
    return weights_[size_t(vertex) * size_t(bonesPerVertex_) + size_t(slot)];
  }
  // Scales every row to a sum of 1; a row summing to 0 gets weight 1 on its
  // first slot and 0 on the others.
  void NormalizeWeights();

  int32_t SkinAttribUnit1() const { return attribUnits_[0]; }
  int32_t SkinAttribUnit2() const { return attribUnits_[1]; }
  int32_t SkinAttribUnit3() const { return attribUnits_[2]; }
  // A change drops the compiled display lists.
  void SetSkinAttribUnit1(int32_t unit) { SetAttribUnit(0, unit); }
  void SetSkinAttribUnit2(int32_t unit) { SetAttribUnit(1, unit); }
  void SetSkinAttribUnit3(int32_t unit) { SetAttribUnit(2, unit); }

  // --- What Draw draws.
  int32_t DrawFrameA = 0, DrawFrameB = 0;
  float DrawLerp = 0;
  bool DrawInterpolate = false;

  void Draw(TRenderContextInfo& ctx) override;
  void DrawFrame(int32_t frame, TRenderContextInfo& ctx);
  // Bone matrices interpolated from entry a to entry b by t.
  void DrawFrames(int32_t a, int32_t b, float t, TRenderContextInfo& ctx);
  // Note the order: bone matrix := lerp(entry a, entry b, t).
  void DrawBlended(int32_t b, int32_t a, float t, TRenderContextInfo& ctx);
  // Bone matrix := lerp(lerp(a2, b2, t), lerp(a1, b1, t), blend).
  void DrawBlended2(int32_t a1, int32_t b1, int32_t a2, int32_t b2, float t, float blend, TRenderContextInfo& ctx);
  // Draws frame once without and once with the no-colour mode, so that
  // both display lists exist.
  void PrecompileFrame(TRenderContextInfo& ctx, int32_t frame, bool matricesOnly);
  // Skins for frame and appends the corners transformed by m at index
  // (positions only when normals and texCoords are nullptr).
  void AppendSkinnedTriangles(int32_t frame, const TMat4f& m, TVec3f* positions, TVec3f* normals, TVec3f* texCoords,
                              int32_t& index);
  void AppendSkinnedTriangles(int32_t a, int32_t b, float t, const TMat4f& m, TVec3f* positions, TVec3f* normals,
                              TVec3f* texCoords, int32_t& index);
  void ComputeFrameExtents(int32_t frame, TVec3f& min, TVec3f& max);

  // --- CPU skinning, exposed for callers that only want positions.
  // Bone matrices of one frame, or of two frames interpolated. False when
  // the frame lies outside a bone track.
  bool ComputeBoneMatrices(int32_t frame);
  bool ComputeBoneMatrices(int32_t a, int32_t b, float t);
  const std::vector<TMat4f>& BoneMatrices() const { return boneMatrices_; }
  // Skins with the current bone matrices into SkinnedPositions (and
  // SkinnedNormals when normals is set).
  void Skin(bool normals);
  const TAffineVectorList& SkinnedPositions() const { return skinnedPositions_; }
  const TAffineVectorList& SkinnedNormals() const { return skinnedNormals_; }
  // The number of corners drawn (three per triangle of the first group).
  int32_t CornerCount() const;

  void ComputeTangentSpace() override;
  void ResetTangentSpace() override;
  void Clear() override;
  // Weights and bone tracks must fit the vertices and each other.
  void Validate() const override;
  // Also copies weights, bone tracks and settings (they are not stored).
  void Assign(const TPersistent* source) override;

 private:
  struct TGPUArrays;
  const TFGVertexNormalTexIndexList* DrawGroup() const;
  int32_t NormalIndexAt(const TFGVertexNormalTexIndexList& g, int32_t k) const;
  int32_t TexIndexAt(const TFGVertexNormalTexIndexList& g, int32_t k) const;
  void SetAttribUnit(int index, int32_t unit);
  void RebuildTable(int32_t oldRows, int32_t oldBones);
  void DropDisplayLists();
  void ForgetCache() { cachedFrame_ = -1, cachedFrame2_ = -1; }
  // cacheable: a single frame, whose result is kept for the next draw.
  void DrawCPU(TRenderContextInfo& ctx, int32_t frame, bool cacheable, bool tangents);
  void DrawGPU(TRenderContextInfo& ctx, int32_t frame, bool matricesOnly, bool tangents, bool matricesReady);
  void BuildGPUArrays(bool padding);
  void FillCorners(bool tangents);
  void SkinTangents();

  std::vector<TVertexBoneWeight> weights_;  // rowCapacity_ x bonesPerVertex_
  int32_t weightCount_ = 0;
  int32_t rowCapacity_ = 0;
  int32_t bonesPerVertex_ = 0;
  TAffineVectorList skinnedPositions_, skinnedNormals_;
  std::unique_ptr<TAffineVectorList> skinnedBinormals_, skinnedTangents_;
  TAffineVectorList cornerPositions_, cornerNormals_, cornerTexCoords_;
  std::unique_ptr<TAffineVectorList> cornerBinormals_, cornerTangents_;
  std::vector<TMat4f> boneMatrices_;
  std::unique_ptr<TKRTListHandle> displayLists_[3];  // coloured, coloured tangent, no colour
  int32_t attribUnits_[3] = {4, 5, 6};
  int32_t uniformLocation_ = -1;
  std::unique_ptr<TGPUArrays> gpu_;
  int32_t cachedFrame_ = -1, cachedFrame2_ = -1;
  bool cachedNoColor_ = false;
};

// The list's first object when it is a skinned mesh (an actor's skin);
// none otherwise.
TSkinnedMeshObject* FirstSkinned(TMeshObjectList& list);

}  // namespace engine
