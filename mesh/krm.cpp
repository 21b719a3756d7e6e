// KRM reading, adding frames and writing.
#include "mesh/krm.h"

#include <cstring>
#include <string>

#include "mesh/basemesh.h"
#include "mesh/meshobjects.h"
#include "mesh/modelbytes_internal.h"

namespace engine {

namespace {

// Converts between KRM streams and morphable mesh objects. Loading fills a TFileKRM with
// triangles, one block of positions per frame and optional vertex colours; the vector file then
// either builds a new mesh object from it or appends its frames as morph targets to existing ones.
// Writing goes the other way, from the first suitable mesh object. Sections are read and written
// strictly in sequence, and the header is handled as a plain run of int32 values, so the
// enumerators below must keep their file order.
enum {
  hIdent,
  hVersion,
  hSkinWidth,
  hSkinHeight,
  hFrameSize,
  hSkins,
  hVertices,
  hTexCoords,
  hTriangles,
  hGLCommands,
  hFrames,
  hSkinsOffset,
  hTexCoordsOffset,
  hTrianglesOffset,
  hFramesOffset,
  hGLOffset,
  hEnd,
  hHeaderFields
};
// WriteStream counts on this size: 17 fields of 4 bytes put the first section at byte 68.
static_assert(hHeaderFields == 17);

constexpr int32_t kFrameName = 16;
constexpr int32_t kIdent = 0x32504449;  // "IDP2"

}  // namespace

// A failure midway leaves the object partly filled, so the callers here load into a fresh local
// TFileKRM that goes away with the exception.
void TFileKRM::LoadFromStream(TStream& stream) {
  Data = {};
  Colors.RemoveAllItems();
  TModelBytes in("KRM", stream);
  int32_t h[hHeaderFields];
  for (int32_t& v : h) v = in.I32("the header");
  const int32_t vertexCount = in.Count(h[hVertices], 16, "vertices");
  // The sum is done in 64 bits so that a large vertex count cannot wrap past the check. With 100
  // vertices a frame needs at least 1616 bytes; a larger frame size is accepted.
  if (h[hFrameSize] < kFrameName + 16 * int64_t(vertexCount))
    in.Fail("frame size " + std::to_string(h[hFrameSize]) + " too small for " + std::to_string(vertexCount) +
            " vertices");
  in.Skip(int64_t(in.Count(h[hSkins], 64, "skin names")) * 64, "the skin names");

  const int32_t texCount = in.Count(h[hTexCoords], 8, "texture coordinates");
  auto uv = std::vector<std::pair<float, float>>(size_t(texCount));
  for (auto& [u, v] : uv) u = in.F32("texture coordinates"), v = in.F32("texture coordinates");

  ReadMorphTriangles(in, true, h[hTriangles], vertexCount, uv, Data);

  // Bounding the count by the bytes of whole frames comes before the resize below, so a false
  // header cannot ask for a huge allocation.
  const int32_t frameCount = in.Count(h[hFrames], h[hFrameSize], "frames");
  CheckMorphWork("KRM", frameCount, Data.TriangleCount, int64_t(in.Size()));
  Data.Positions.resize(size_t(frameCount) * size_t(vertexCount));
  TVec3f* out = Data.Positions.data();
  for (int32_t f = 0; f < frameCount; ++f) {
    // Each frame is read through its own window of the stated size, so bytes after the last vertex
    // record do not shift the next frame.
    TModelBytes frame = in.Sub(h[hFrameSize], "a frame");
    frame.Skip(kFrameName, "a frame name");
    for (int32_t i = 0; i < vertexCount; ++i) {
      *out++ = frame.Vec3("a frame");
      // A record is 16 bytes: three floats and an int32, which WriteStream fills with the vertex
      // number and loading ignores.
      frame.Skip(4, "a frame");
    }
  }
  Data.FrameCount = frameCount, Data.VertexCount = vertexCount;

  // Colours follow when bytes remain: one RGBA entry per vertex.
  if (!in.AtEnd()) {
    // Checked before reserving memory, and it refuses a block with fewer than one colour per
    // vertex.
    in.Need(16 * int64_t(vertexCount), "the colour block");
    Colors.SetCapacity(vertexCount);
    for (int32_t i = 0; i < vertexCount; ++i) {
      const float r = in.F32("colours"), g = in.F32("colours"), b = in.F32("colours"), a = in.F32("colours");
      Colors.AppendXYZW(r, g, b, a);
    }
  }
}

void TKRTKRMVectorFile::ReadStream(TStream& stream) {
  TFileKRM file;
  file.LoadFromStream(stream);
  TMorphableMeshObject* m = BuildMorphMesh(*Owner(), file.Data, FrameStep);
  m->SetColors(file.Colors);
}

void TKRTKRMVectorFile::ReadSecondaryStream(TStream& stream) {
  // Measured before loading, because loading consumes the stream; it is the size handed to the
  // work check.
  const int64_t bytes = stream.Size() - stream.Position();
  TFileKRM file;
  file.LoadFromStream(stream);
  const int32_t step = FrameStep < 1 ? 1 : FrameStep;
  TMeshObjectList& list = Owner()->GetMeshObjects();
  for (int32_t i = 0; i < list.Count(); ++i) {
    auto* m = dynamic_cast<TMorphableMeshObject*>(list.GetItems(i));
    if (!m) continue;
    // Existing targets decide the vertex count; an object without targets is measured by its own
    // vertices.
    const int32_t have =
        m->MorphTargets.Count() > 0 ? m->MorphTargets.GetItems(0)->Vertices.Count() : m->Vertices.Count();
    if (have != file.Data.VertexCount)
      throw EInvalidVectorFile("KRM: frames of " + std::to_string(file.Data.VertexCount) +
                               " vertices added to a mesh object of " + std::to_string(have));
    // The new frames' normals come from this mesh object's triangles.
    int64_t corners = 0;
    for (int32_t g = 0; g < m->FaceGroups.Count(); ++g)
      if (auto* fg = dynamic_cast<TFGVertexIndexList*>(m->FaceGroups.GetItems(g)))
        corners += fg->VertexIndexList.Count();
    CheckMorphWork("KRM", file.Data.FrameCount, corners / 3, bytes);
    // Frame numbers go on after the targets already there, which stand
    // for that many kept frames.
    AddMorphTargets(*m, file.Data, step, m->MorphTargets.Count() * step);
  }
  // The target count changed: let the list count again.
  list.SetTargetFrameCount(-1);
}

void TKRTKRMVectorFile::WriteStream(TStream& stream) {
  TMorphableMeshObject* m = nullptr;
  TFGIndexTexCoordList* fg = nullptr;
  TMeshObjectList& list = Owner()->GetMeshObjects();
  for (int32_t i = 0; i < list.Count() && !m; ++i) {
    auto* candidate = dynamic_cast<TMorphableMeshObject*>(list.GetItems(i));
    if (candidate && candidate->MorphTargets.Count() > 0) m = candidate;
  }
  if (!m) return;
  for (int32_t g = 0; g < m->FaceGroups.Count() && !fg; ++g)
    fg = dynamic_cast<TFGIndexTexCoordList*>(m->FaceGroups.GetItems(g));
  if (!fg) return;

  // A step below 1 counts as 1, which also keeps the division by step further down valid.
  const int32_t step = FrameStep < 1 ? 1 : FrameStep;
  const TMeshMorphTarget& first = *m->MorphTargets.GetItems(0);
  const int32_t vertexCount = first.Vertices.Count();
  const int32_t texCount = fg->CornerTexCoords.Count();
  const int32_t triangleCount = fg->GetTriangleCount();
  // Each target is written step times, so 5 targets at step 2 give 10 frames.
  const int32_t frameCount = m->MorphTargets.Count() * step;
  int32_t h[hHeaderFields] = {};
  h[hIdent] = kIdent, h[hVersion] = 8, h[hSkinWidth] = 256, h[hSkinHeight] = 256;
  h[hFrameSize] = 16 * vertexCount + 16;
  h[hSkins] = 1, h[hVertices] = vertexCount, h[hTexCoords] = texCount, h[hTriangles] = triangleCount;
  h[hGLCommands] = 0, h[hFrames] = frameCount;
  h[hSkinsOffset] = 68;
  // Each section starts where the one before it ends: one skin name of 64 bytes puts the texture
  // coordinates at 132.
  h[hTexCoordsOffset] = h[hSkinsOffset] + 64 * h[hSkins];
  h[hTrianglesOffset] = h[hTexCoordsOffset] + 8 * texCount;
  h[hFramesOffset] = h[hTrianglesOffset] + 24 * triangleCount;
  h[hGLOffset] = h[hFramesOffset] + frameCount * h[hFrameSize];
  h[hEnd] = h[hGLOffset] + 4 * h[hGLCommands];
  for (int32_t v : h) WriteI32(stream, v);

  const std::string skin(64, ':');
  stream.WriteBuffer(skin.data(), 64);
  for (const TVec3f& t : fg->CornerTexCoords) WriteF32(stream, t.x), WriteF32(stream, -t.y);
  const int32_t corners = fg->VertexIndexList.Count();
  for (int32_t t = 0; t < triangleCount; ++t) {
    // Corners back in file order; one texture coordinate per corner.
    for (int32_t c : {3 * t + 2, 3 * t + 1, 3 * t}) WriteI32(stream, c < corners ? fg->VertexIndexList[c] : 0);
    for (int32_t c : {3 * t + 2, 3 * t + 1, 3 * t}) WriteI32(stream, c);
  }
  // The array has room for the terminating zero, but only the 16 name bytes are written, the same
  // for each frame.
  const char name[kFrameName + 1] = "FRAME 000.......";
  for (int32_t n = 0; n < frameCount; ++n) {
    stream.WriteBuffer(name, kFrameName);
    // At step 2, frames 0 and 1 both take target 0, and frames 2 and 3 take target 1.
    const TMeshMorphTarget& target = *m->MorphTargets.GetItems(n / step);
    for (int32_t i = 0; i < vertexCount; ++i) {
      // Every frame holds vertexCount records, whatever the target holds.
      const TVec3f p = i < target.Vertices.Count() ? target.Vertices[i] : TVec3f{};
      WriteF32(stream, p.x), WriteF32(stream, p.y), WriteF32(stream, p.z);
      WriteI32(stream, i);
    }
  }
  // Colours go out only when there is exactly one per written vertex, as loading takes any bytes
  // after the frames for a full colour block.
  if (m->Colors.Count() > 0 && m->Colors.Count() == m->Vertices.Count() && m->Colors.Count() == vertexCount)
    for (const TVector4f& c : m->Colors)
      WriteF32(stream, c.x), WriteF32(stream, c.y), WriteF32(stream, c.z), WriteF32(stream, c.w);
}

}  // namespace engine
