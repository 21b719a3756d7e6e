// A scene object drawing one interleaved vertex array built by code (ribbon
// effects fill it per frame): 48-byte records in the GL_T2F_C4F_N3F_V3F
// layout, drawn with one glInterleavedArrays / glDrawArrays pair.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/classes/updateable.h"
#include "base/maths/vectortypes.h"
#include "scene/tree/sceneobject.h"

namespace engine {

// One record: texture coordinate, colour, normal, position (48 bytes).
struct TVertexData {
  TTexPoint TexCoord;
  TVector4f Color;
  TVec3f Normal;
  TVec3f Coord;
};
static_assert(sizeof(TVertexData) == 48, "records are handed to GL as they are");

// Growable record storage; every change notifies the owner and fires
// OnNotifyChange.
class TVertexList : public TKRTUpdateAbleObject {
 public:
  ENGINE_CLASS(TVertexList)
  static constexpr int32_t GrowthStep = 256;
  explicit TVertexList(TPersistent* owner) : TKRTUpdateAbleObject(owner) {}

  // Grows the capacity by GrowthStep records when full.
  void AddVertex(const TVec3f& position, const TVec3f& normal, const TVector4f& color, const TTexPoint& texPoint);
  void Clear();
  // Count 0 with the storage kept, for lists refilled every frame.
  void ClearKeepingCapacity();
  // min starts at +infinity and max at -infinity on every axis.
  void ComputeExtents(TVec3f& min, TVec3f& max) const;
  void Assign(const TPersistent* source) override;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return int32_t(data_.size()); }
  TVertexData& operator[](int32_t i) { return data_[size_t(i)]; }
  const TVertexData& operator[](int32_t i) const { return data_[size_t(i)]; }
  const TVertexData* FirstVertex() const { return data_.data(); }
  const float* FirstColor() const { return &data_[0].Color.x; }
  const float* FirstNormal() const { return &data_[0].Normal.x; }
  const float* FirstEntry() const { return &data_[0].Coord.x; }

 private:
  std::vector<TVertexData> data_;  // size() is the capacity
  int32_t count_ = 0;
};

enum class TMeshMode : uint8_t { mmTriangleStrip, mmTriangleFan, mmTriangles, mmQuadStrip, mmQuads, mmPolygon };
enum class TVertexMode : uint8_t { vmV, vmVN, vmVNC, vmVNCT, vmVNT, vmVT };
std::string MeshModeName(TMeshMode mode);
std::optional<TMeshMode> MeshModeFromName(const std::string& name);
std::string VertexModeName(TVertexMode mode);
std::optional<TVertexMode> VertexModeFromName(const std::string& name);

class TKRTMesh : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTMesh)
  // Starts with three records: (1,0,0), (0,1,0), (0,0,1), normal +z, colour
  // (0,0,0,0), texture coordinate (0,0).
  explicit TKRTMesh(TComponent* owner = nullptr);

  TVertexList& VertexList() { return vertexList_; }
  TMeshMode Mode() const { return mode_; }
  void SetMode(TMeshMode value);
  TVertexMode VertexMode() const { return vertexMode_; }
  void SetVertexMode(TVertexMode value);

  // From another mesh: the vertex list, Mode and VertexMode only.
  void Assign(const TPersistent* source) override;
  // Per axis the larger of |min| and |max| of the positions, cached.
  void GetHalfExtentsUnscaled(TVector4f& out) const override;
  void MarkStructureChanged() override;
  void DrawGeometry(TRenderContextInfo& ctx) override;

 private:
  TVertexList vertexList_;  // owned
  TMeshMode mode_ = TMeshMode::mmTriangleStrip;
  TVertexMode vertexMode_ = TVertexMode::vmVNCT;
  mutable TVector4f halfExtents_{-1, 0, 0, 0};  // x < 0: not computed
};

}  // namespace engine
