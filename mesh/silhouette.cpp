/*
 * Turns indexed triangles into an edge table and, for a given viewpoint, into outline edges and
 * optional cap triangles. AddFace stores a face's corners, an optional normal and its edges;
 * CreateSilhouette first marks faces as visible or hidden, then compares the two faces of an edge.
 * One layer fills such a table from a mesh object's face groups, and the layer above it joins the
 * results of several tables in one silhouette. FaceVisible and VertexMemory are working state
 * rewritten by CreateSilhouette, so one table cannot serve two calls at once.
 */
#include "mesh/silhouette.h"

#include <string>

#include "base/maths/vectorgeometry.h"
#include "mesh/basemesh.h"
#include "mesh/meshobjects.h"
#include "mesh/vectorfile.h"

namespace engine {

namespace {

// Both directions of an edge share a key: (7, 3) and (3, 7) put 7 in the upper and 3 in the lower
// 32 bits. Indices must not be negative, which AddFace checks beforehand.
uint64_t EdgeKey(int32_t j, int32_t k) {
  const uint32_t lo = uint32_t(std::min(j, k)), hi = uint32_t(std::max(j, k));
  return (uint64_t(hi) << 32) | lo;
}

TVec3f FaceNormalOf(const TVec3f& a, const TVec3f& b, const TVec3f& c) {
  return Vec3fNormalize(Vec3fCross(Vec3fSub(b, a), Vec3fSub(c, a)));
}

}  // namespace

// ---------------------------------------------------------------------------
// TConnectivity

TConnectivity::TConnectivity(bool precomputeFaceNormals)
    : TBaseConnectivity(precomputeFaceNormals), own_(std::make_unique<TAffineVectorList>()) {
  // Set in the body because vertices_ is declared before own_, so an initializer would read own_
  // before it exists.
  vertices_ = own_.get();
}

TConnectivity::~TConnectivity() = default;

void TConnectivity::Clear() {
  EdgeVertices.SetCount(0);
  EdgeFaces.SetCount(0);
  FaceVisible.SetCount(0);
  FaceVertexIndices.SetCount(0);
  FaceNormals.SetCount(0);
  VertexMemory.SetCount(0);
  edgeIndex_.clear();
  if (vertices_ == own_.get()) vertices_->SetCount(0);
}

int32_t TConnectivity::AddFace(int32_t a, int32_t b, int32_t c) {
  const int32_t n = vertices_->Count();
  // The corners are checked before a list grows, so a raised error leaves the table unchanged.
  for (int32_t v : {a, b, c})
    if (v < 0 || v >= n)
      throw EInvalidVectorFile("Connectivity: vertex " + std::to_string(v) + " outside " + std::to_string(n));
  FaceVertexIndices.AppendTriple(a, b, c);
  if (PrecomputeFaceNormals) {
    const TAffineVectorList& p = *vertices_;
    FaceNormals.AppendVector(FaceNormalOf(p[a], p[b], p[c]));
  }
  const int32_t face = FaceVisible.AppendValue(0);
  AddEdge(a, b, face);
  AddEdge(b, c, face);
  AddEdge(c, a, face);
  return face;
}

void TConnectivity::AddEdge(int32_t j, int32_t k, int32_t face) {
  // The first edge with these two vertices in either order, as a search of
  // the edge list from the start would find.
  auto [it, inserted] = edgeIndex_.try_emplace(EdgeKey(j, k), EdgeCount());
  // After face 0 = (0, 1, 2), face 1 = (2, 1, 3) finds its first edge as edge 1 and puts itself in
  // EdgeFaces[3]; its other two edges are new.
  if (!inserted) {
    EdgeFaces[2 * it->second + 1] = face;
    return;
  }
  EdgeVertices.AppendPair(j, k);
  EdgeFaces.AppendPair(face, -1);
}

// VertexMemory maps a mesh vertex to its silhouette point, so a shared corner is added once per
// call. New slots get -1 because 0 is a valid point index.
int32_t TConnectivity::AddToSilhouette(int32_t n, TKRTSilhouette& silhouette) {
  if (VertexMemory.Count() < n + 1) {
    const int32_t from = VertexMemory.Count();
    VertexMemory.SetCount(n + 1);
    for (int32_t i = from; i <= n; ++i) VertexMemory[i] = -1;
  }
  if (VertexMemory[n] == -1) VertexMemory[n] = silhouette.Vertices.AppendPoint((*vertices_)[n]);
  return VertexMemory[n];
}

void TConnectivity::CreateSilhouette(const TKRTSilhouetteParameters& params,
                                     std::unique_ptr<TKRTSilhouette>& silhouette, bool addToSilhouette) {
  if (!silhouette)
    silhouette = std::make_unique<TKRTSilhouette>();
  else if (!addToSilhouette)
    silhouette->Flush();
  TKRTSilhouette& s = *silhouette;
  // Entries of an earlier call may refer to points of another or a flushed silhouette.
  VertexMemory.SetCount(0);
  const TAffineVectorList& p = *vertices_;
  for (int32_t f = 0; f < FaceCount(); ++f) {
    const int32_t a = FaceVertexIndices[3 * f], b = FaceVertexIndices[3 * f + 1], c = FaceVertexIndices[3 * f + 2];
    // The count test covers PrecomputeFaceNormals being switched on after faces were added without
    // normals.
    const TVec3f normal =
        PrecomputeFaceNormals && f < FaceNormals.Count() ? FaceNormals[f] : FaceNormalOf(p[a], p[b], p[c]);
    // With normal (0, 0, 1) and p[a] at the origin, a viewpoint at z = 5 gives 5, visible, and z =
    // -5 gives -5, hidden. A viewpoint in the face's plane gives 0 and counts as visible.
    const bool visible = Vec3fDot(Vec3fSub(params.SeenFrom, p[a]), normal) >= 0;
    FaceVisible[f] = visible ? 1 : 0;
    if (!visible && params.CappingRequired) {
      // The corners go in reversed, so the cap triangle faces the viewpoint although its source
      // face looks away.
      const int32_t cc = AddToSilhouette(c, s), bb = AddToSilhouette(b, s), aa = AddToSilhouette(a, s);
      s.CapIndices.AppendTriple(cc, bb, aa);
    }
  }
  for (int32_t e = 0; e < EdgeCount(); ++e) {
    const int32_t f = EdgeFaces[2 * e], g = EdgeFaces[2 * e + 1];
    // The pairs stored below are the border of the hidden faces: edges between a hidden and a
    // visible face, and open edges whose one face is hidden.
    if (g != -1 && FaceVisible[f] == FaceVisible[g]) continue;
    const int32_t j = EdgeVertices[2 * e], k = EdgeVertices[2 * e + 1];
    if (!FaceVisible[f]) {
      const int32_t jj = AddToSilhouette(j, s), kk = AddToSilhouette(k, s);
      s.Indices.AppendPair(jj, kk);
    } else if (g != -1) {
      // Here g is the hidden face, so edge (1, 2) is stored as (2, 1): the direction it has in g
      // when both faces are wound alike.
      const int32_t kk = AddToSilhouette(k, s), jj = AddToSilhouette(j, s);
      s.Indices.AppendPair(kk, jj);
    }
  }
}

// ---------------------------------------------------------------------------
// TFaceGroupConnectivity

TFaceGroupConnectivity::TFaceGroupConnectivity(TMeshObject* meshObject, bool precomputeFaceNormals)
    : TConnectivity(precomputeFaceNormals) {
  SetMeshObject(meshObject);
}

// m must not be null and must outlive this object or the next SetMeshObject, since vertices_
// points into it. Later changes to its face groups need a Rebuild.
void TFaceGroupConnectivity::SetMeshObject(TMeshObject* m) {
  Clear();
  meshObject_ = m;
  own_.reset();
  vertices_ = &m->Vertices;
  Rebuild();
}

void TFaceGroupConnectivity::Clear() {
  // The base clears only an own list, so a mesh object's positions stay.
  TConnectivity::Clear();
}

void TFaceGroupConnectivity::Rebuild() {
  Clear();
  if (!meshObject_) return;
  const TFaceGroups& groups = meshObject_->FaceGroups;
  for (int32_t g = 0; g < groups.Count(); ++g) {
    const auto* group = dynamic_cast<const TFGVertexIndexList*>(groups.GetItems(g));
    if (!group) continue;
    const TIntegerList& i = group->VertexIndexList;
    const int32_t n = i.Count();
    switch (group->Mode) {
      case fgTriangleStrip:
        // Odd triangles are reversed to keep one winding along the strip: indices 0, 1, 2, 3 give
        // (0, 1, 2) and (3, 2, 1).
        for (int32_t k = 0; k + 2 < n; ++k)
          if (k % 2 == 0)
            AddFace(i[k], i[k + 1], i[k + 2]);
          else
            AddFace(i[k + 2], i[k + 1], i[k]);
        break;
      case fgTriangleFan:
        for (int32_t k = 2; k < n; ++k) AddFace(i[0], i[k - 1], i[k]);
        break;
      case fgTriangles:
      case fgFlatTriangles:
        // Leftover indices are dropped: 7 indices give 2 triangles.
        for (int32_t t = 0; t < n / 3; ++t) AddFace(i[3 * t], i[3 * t + 1], i[3 * t + 2]);
        break;
      default:
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// TKRTBaseMeshConnectivity

TKRTBaseMeshConnectivity::TKRTBaseMeshConnectivity(TKRTBaseMesh* baseMesh) : TBaseConnectivity(true) {
  SetBaseMesh(baseMesh);
}

TKRTBaseMeshConnectivity::~TKRTBaseMeshConnectivity() = default;

// A null m just leaves the list empty. Otherwise connectivity i belongs to mesh object i as the
// list stands now; mesh objects added later need another call.
void TKRTBaseMeshConnectivity::SetBaseMesh(TKRTBaseMesh* m) {
  connectivities_.clear();
  baseMesh_ = m;
  if (!m) return;
  TMeshObjectList& list = m->GetMeshObjects();
  for (int32_t i = 0; i < list.Count(); ++i)
    connectivities_.push_back(std::make_unique<TFaceGroupConnectivity>(list.GetItems(i), true));
}

void TKRTBaseMeshConnectivity::ClearConnectivities(bool keep) {
  if (keep)
    for (auto& c : connectivities_) c->Clear();
  else
    connectivities_.clear();
}

int32_t TKRTBaseMeshConnectivity::EdgeCount() const {
  int32_t sum = 0;
  // Each mesh object has its own table, so an edge where two objects touch counts once in each.
  for (const auto& c : connectivities_) sum += c->EdgeCount();
  return sum;
}

int32_t TKRTBaseMeshConnectivity::FaceCount() const {
  int32_t sum = 0;
  for (const auto& c : connectivities_) sum += c->FaceCount();
  return sum;
}

void TKRTBaseMeshConnectivity::CreateSilhouette(const TKRTSilhouetteParameters& params,
                                                std::unique_ptr<TKRTSilhouette>& silhouette, bool) {
  if (silhouette)
    silhouette->Flush();
  else
    silhouette = std::make_unique<TKRTSilhouette>();
  // Passing true lets each object append; with false it would flush the points and edges of the
  // objects before it.
  for (auto& c : connectivities_) c->CreateSilhouette(params, silhouette, true);
}

}  // namespace engine
