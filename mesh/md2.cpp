// MD2 reading, and the morph-mesh building that KRM shares.
#include "mesh/md2.h"

#include <string>

#include "mesh/basemesh.h"
#include "mesh/meshobjects.h"
#include "mesh/modelbytes_internal.h"

namespace engine {

namespace {

// Header fields, in file order (17 int32).
enum {
  // The positions in this enum index the array LoadFromStream fills from the stream, so inserting
  // or moving a name shifts the later fields. md2HeaderFields is the array length.
  md2Ident,
  md2Version,
  md2SkinWidth,
  md2SkinHeight,
  md2FrameSize,
  md2Skins,
  md2Vertices,
  md2TexCoords,
  md2Triangles,
  md2GLCommands,
  md2Frames,
  md2HeaderFields = 17
};

// The six floats of scale and translation take 24 bytes and the name 16, which makes 40.
constexpr int32_t kFrameHeader = 40;  // scale, translate, 16-byte name

}  // namespace

// Takes the sections strictly one after another: header, skin names, texture coordinates,
// triangles, frames. The header supplies their counts, and a failed check throws before the frame
// and vertex counts are set in Data.
void TFileMD2::LoadFromStream(TStream& stream) {
  Data = {};
  TModelBytes in("MD2", stream);
  int32_t h[md2HeaderFields];
  for (int32_t& v : h) v = in.I32("the header");
  // Both sizes become divisors for the texture coordinates below, so zero has to be refused here.
  if (h[md2SkinWidth] <= 0 || h[md2SkinHeight] <= 0)
    in.Fail("skin size " + std::to_string(h[md2SkinWidth]) + " x " + std::to_string(h[md2SkinHeight]));
  const int32_t vertexCount = in.Count(h[md2Vertices], 4, "vertices");
  // Computed in 64 bits so that a large vertex count cannot overflow. With 100 vertices a frame
  // needs at least 440 bytes.
  if (h[md2FrameSize] < kFrameHeader + 4 * int64_t(vertexCount))
    in.Fail("frame size " + std::to_string(h[md2FrameSize]) + " too small for " + std::to_string(vertexCount) +
            " vertices");
  in.Skip(int64_t(in.Count(h[md2Skins], 64, "skin names")) * 64, "the skin names");

  const int32_t texCount = in.Count(h[md2TexCoords], 4, "texture coordinates");
  auto uv = std::vector<std::pair<float, float>>(size_t(texCount));
  for (auto& [u, v] : uv) {
    const int16_t s = in.I16("texture coordinates"), t = in.I16("texture coordinates");
    // Pixel positions become fractions of the skin: s = 64 on a skin 256 wide gives u = 0.25.
    u = float(double(s) / double(h[md2SkinWidth]));
    v = float(double(t) / double(h[md2SkinHeight]));
  }
  ReadMorphTriangles(in, false, h[md2Triangles], vertexCount, uv, Data);

  const int32_t frameCount = in.Count(h[md2Frames], h[md2FrameSize], "frames");
  // Runs before the positions are allocated, so a header with implausible counts is refused early.
  CheckMorphWork("MD2", frameCount, Data.TriangleCount, int64_t(in.Size()));
  Data.Positions.resize(size_t(frameCount) * size_t(vertexCount));
  TVec3f* out = Data.Positions.data();
  for (int32_t f = 0; f < frameCount; ++f) {
    // Each frame gets a reader of its own with the declared frame size, which may be larger than
    // the vertices need.
    TModelBytes frame = in.Sub(h[md2FrameSize], "a frame");
    const TVec3f scale = frame.Vec3("a frame"), translate = frame.Vec3("a frame");
    frame.Skip(16, "a frame name");
    for (int32_t i = 0; i < vertexCount; ++i) {
      const float x = frame.U8("a frame"), y = frame.U8("a frame"), z = frame.U8("a frame");
      // The fourth byte of a vertex is passed over; normals are computed later from the triangles.
      frame.Skip(1, "a frame");
      *out++ = {x * scale.x + translate.x, y * scale.y + translate.y, z * scale.z + translate.z};
    }
  }
  Data.FrameCount = frameCount, Data.VertexCount = vertexCount;
}

void CheckMorphWork(const char* format, int64_t frames, int64_t triangles, int64_t fileBytes) {
  // Dividing the limit avoids multiplying frames by triangles. For 1000 bytes and 10 frames the
  // limit is 16000 / 10 = 1600 triangles, and 1601 are refused.
  if (frames > 0 && triangles > fileBytes * kMorphWorkPerByte / frames)
    throw EInvalidVectorFile(std::string(format) + ": " + std::to_string(frames) + " frames of " +
                             std::to_string(triangles) + " triangles, more than a file of " +
                             std::to_string(fileBytes) + " bytes can hold");
}

void ReadMorphTriangles(TModelBytes& in, bool wideIndices, int32_t count, int32_t vertexCount,
                        const std::vector<std::pair<float, float>>& uv, TMorphModelData& data) {
  const int32_t texCount = int32_t(uv.size());
  data.TriangleCount = in.Count(count, wideIndices ? 24 : 12, "triangles");
  data.Triangles.resize(size_t(data.TriangleCount));
  for (TMorphTriangle& tri : data.Triangles) {
    int32_t v[3], t[3];
    // The file holds three vertex indices and then three texture coordinate indices, six numbers
    // of 2 or 4 bytes, hence 12 or 24 above.
    for (int32_t* list : {v, t})
      for (int c = 0; c < 3; ++c) list[c] = wideIndices ? in.I32("triangles") : in.I16("triangles");
    for (int c = 0; c < 3; ++c) {
      if (v[c] < 0 || v[c] >= vertexCount)
        in.Fail("vertex index " + std::to_string(v[c]) + " outside " + std::to_string(vertexCount) + " vertices");
      if (t[c] < 0 || t[c] >= texCount)
        in.Fail("texture coordinate index " + std::to_string(t[c]) + " outside " + std::to_string(texCount));
    }
    // Stored reversed: corners c, b, a.
    for (int c = 0; c < 3; ++c) {
      // File corners 5, 6, 7 are stored as 7, 6, 5, which turns the winding round; the texture
      // coordinates use the same 2 - c to stay with their corners.
      tri.VertexIndex[c] = v[2 - c];
      tri.U[c] = uv[size_t(t[2 - c])].first;
      tri.V[c] = uv[size_t(t[2 - c])].second;
    }
  }
}

void AddMorphTargets(TMorphableMeshObject& m, const TMorphModelData& data, int32_t frameStep, int32_t firstName) {
  // A step of zero or less would keep the frame loop from advancing.
  if (frameStep < 1) frameStep = 1;
  // Normals come from the triangles of every index-list face group.
  TIntegerList indices;
  // The face groups must be filled before this call, since their indices are the source of the
  // normals.
  for (int32_t g = 0; g < m.FaceGroups.Count(); ++g)
    if (auto* fg = dynamic_cast<TFGVertexIndexList*>(m.FaceGroups.GetItems(g)))
      for (int32_t v : fg->VertexIndexList) indices.AppendValue(v);
  for (int32_t f = 0; f < data.FrameCount; f += frameStep) {
    // The constructor adds the target to MorphTargets, so the list holds it even if ComputeNormals
    // throws.
    auto* target = new TMeshMorphTarget(&m.MorphTargets);
    // Five frames with step 2 and firstName 10 give targets named 10, 12 and 14.
    target->Name = std::to_string(firstName + f);
    target->Vertices.SetCapacity(data.VertexCount);
    const TVec3f* p = data.Frame(f);
    for (int32_t i = 0; i < data.VertexCount; ++i) target->Vertices.AppendVector(p[i]);
    target->ComputeNormals(indices, odmTriangles, nullptr);
  }
}

TMorphableMeshObject* BuildMorphMesh(TKRTBaseMesh& owner, const TMorphModelData& data, int32_t frameStep) {
  // Constructing the object with the owner's list adds it there.
  auto* m = new TMorphableMeshObject(&owner.GetMeshObjects());
  m->Mode = odmFaceGroups;
  auto* fg = new TFGIndexTexCoordList(&m->FaceGroups);
  fg->VertexIndexList.SetCapacity(3 * data.TriangleCount);
  fg->CornerTexCoords.SetCapacity(3 * data.TriangleCount);
  for (const TMorphTriangle& t : data.Triangles)
    for (int c = 0; c < 3; ++c) fg->Add(t.VertexIndex[c], t.U[c], -t.V[c]);
  // Comes after the corners are added, because AddMorphTargets reads them from the face group.
  AddMorphTargets(*m, data, frameStep, 0);
  // The object's own vertex and normal lists are empty until this copies the first frame into
  // them.
  if (m->MorphTargets.Count() > 0) m->MorphToTarget(0);
  return m;
}

void TKRTMD2VectorFile::ReadStream(TStream& stream) {
  TFileMD2 file;
  // The whole file is parsed and checked before a mesh object is created, so bad data leaves the
  // owner without a partial mesh.
  file.LoadFromStream(stream);
  // Every frame is kept: the frame step is for the engine's own formats.
  BuildMorphMesh(*Owner(), file.Data, 1);
}

}  // namespace engine
