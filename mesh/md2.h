// MD2 models: one morph-animated mesh, a texture-mapped triangle list and
// the positions of every animation frame quantised to bytes with a scale
// and translation per frame. Read only; registered as "md2".
//
// The same container with float data is the engine's KRM format (krm.h),
// which shares the in-memory image and the mesh building below.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/maths/vectortypes.h"
#include "mesh/vectorfile.h"

namespace engine {

class TStream;

// One triangle as stored after a load: the file's corners reversed (c, b,
// a), each with its texture coordinate.
struct TMorphTriangle {
  int32_t VertexIndex[3] = {0, 0, 0};
  float U[3] = {0, 0, 0}, V[3] = {0, 0, 0};
};

// Triangles and per-frame positions of a morph-animated model file.
struct TMorphModelData {
  int32_t FrameCount = 0, VertexCount = 0, TriangleCount = 0;
  std::vector<TMorphTriangle> Triangles;
  std::vector<TVec3f> Positions;  // FrameCount x VertexCount, frame by frame
  const TVec3f* Frame(int32_t f) const { return Positions.data() + size_t(f) * size_t(VertexCount); }
};

// The in-memory image of one MD2 stream.
class TFileMD2 {
 public:
  // Replaces the content with the MD2 data from the stream's position.
  // Counts, sizes and indices are checked; bad data raises
  // EInvalidVectorFile.
  void LoadFromStream(TStream& stream);
  TMorphModelData Data;
};

class TMorphableMeshObject;
class TFGIndexTexCoordList;
class TModelBytes;

// Reads count triangles of the MD2 container (int16 indices, or int32 when
// wideIndices), checks every index, and stores them reversed with their
// texture coordinates from uv, setting data's triangle count.
void ReadMorphTriangles(TModelBytes& in, bool wideIndices, int32_t count, int32_t vertexCount,
                        const std::vector<std::pair<float, float>>& uv, TMorphModelData& data);

// Every kept frame of a morph model computes normals from every triangle.
// A real model's frames hold its vertices and it has about twice as many
// triangles as vertices, so frames x triangles stays below half its file's
// bytes; more than kMorphWorkPerByte times the bytes means a damaged
// header, refused with EInvalidVectorFile naming format.
constexpr int64_t kMorphWorkPerByte = 16;
void CheckMorphWork(const char* format, int64_t frames, int64_t triangles, int64_t fileBytes);

// A morphable mesh object in owner's list with one corner-texture face
// group holding data's triangles as stored (v negated) and one morph target
// per kept frame (frames 0, step, 2 step ..., named by frame number plus
// firstName). Morphs to target 0.
TMorphableMeshObject* BuildMorphMesh(TKRTBaseMesh& owner, const TMorphModelData& data, int32_t frameStep);
// Appends a morph target per kept frame of data to m, named from
// firstName on in steps of frameStep, normals from every face group.
void AddMorphTargets(TMorphableMeshObject& m, const TMorphModelData& data, int32_t frameStep, int32_t firstName);

class TKRTMD2VectorFile : public TVectorFile {
 public:
  ENGINE_CLASS(TKRTMD2VectorFile)
  using TVectorFile::TVectorFile;
  uint32_t SupportedAccess() const override { return dfcRead; }
  void ReadStream(TStream& stream) override;
};

}  // namespace engine
