// Connectivity and silhouettes: edges shared between faces, outlines seen
// from front and back, caps, a closed tetrahedron's loop, and the base
// mesh's silhouette over its mesh objects.
#include "mesh/silhouette.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "mesh/basemesh.h"

namespace engine {
namespace {

std::vector<int32_t> SilhouetteInts(const TIntegerList& l) { return {l.begin(), l.end()}; }

std::unique_ptr<TConnectivity> Triangles(std::initializer_list<TVec3f> points, std::initializer_list<int32_t> corners) {
  auto c = std::make_unique<TConnectivity>(true);
  for (const TVec3f& p : points) c->Vertices().AppendVector(p);
  const std::vector<int32_t> i(corners);
  for (size_t k = 0; k + 2 < i.size(); k += 3) c->AddFace(i[k], i[k + 1], i[k + 2]);
  return c;
}

TKRTSilhouetteParameters From(float x, float y, float z, bool cap = false) {
  TKRTSilhouetteParameters p;
  p.SeenFrom = {x, y, z};
  p.CappingRequired = cap;
  return p;
}

TEST(Connectivity, OneTriangleFromEitherSide) {
  const auto owned = Triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  TConnectivity& c = *owned;
  EXPECT_EQ(c.EdgeCount(), 3);
  EXPECT_EQ(SilhouetteInts(c.EdgeFaces), (std::vector<int32_t>{0, -1, 0, -1, 0, -1}));
  std::unique_ptr<TKRTSilhouette> s;
  c.CreateSilhouette(From(0, 0, 5), s, false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Indices.Count(), 0);  // front: open edges of a visible face add nothing
  c.CreateSilhouette(From(0, 0, -5, true), s, false);
  EXPECT_EQ(s->Indices.Count(), 6);
  // The cap is the triangle reversed.
  ASSERT_EQ(s->CapIndices.Count(), 3);
  EXPECT_EQ(s->Vertices[s->CapIndices[0]].y, 1.0f);  // corner 2 first
  EXPECT_EQ(s->Vertices[s->CapIndices[2]].x, 0.0f);
  EXPECT_EQ(s->Vertices[s->CapIndices[2]].y, 0.0f);
  // Adding to an existing silhouette keeps what it held.
  c.CreateSilhouette(From(0, 0, -5), s, true);
  EXPECT_EQ(s->Indices.Count(), 12);
}

TEST(Connectivity, SharedEdgeBetweenAVisibleAndAHiddenFace) {
  // Two triangles folded along the edge (0,0,0)-(0,1,0): one faces +z, the
  // other faces +x.
  const auto owned = Triangles({{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}, {0, 1, 2, 1, 0, 3});
  TConnectivity& c = *owned;
  EXPECT_EQ(c.EdgeCount(), 5);
  EXPECT_EQ(c.FaceCount(), 2);
  std::unique_ptr<TKRTSilhouette> s;
  c.CreateSilhouette(From(-1, 0.5f, 5), s, false);
  EXPECT_EQ(c.FaceVisible[0], 1);
  EXPECT_EQ(c.FaceVisible[1], 0);
  // The shared edge once, and the hidden face's two open edges.
  EXPECT_EQ(s->Indices.Count(), 6);
}

TEST(Connectivity, ClosedTetrahedronGivesAClosedLoop) {
  const auto owned = Triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
  TConnectivity& c = *owned;  // all wound outward
  EXPECT_EQ(c.EdgeCount(), 6);
  for (int e = 0; e < 6; ++e) EXPECT_NE(c.EdgeFaces[2 * e + 1], -1);
  std::unique_ptr<TKRTSilhouette> s;
  c.CreateSilhouette(From(3, 2, 0.5f), s, false);
  // Every silhouette vertex starts one edge and ends one: a closed loop.
  std::map<int32_t, int> starts, ends;
  ASSERT_GE(s->Indices.Count(), 6);
  for (int32_t k = 0; k < s->Indices.Count(); k += 2) ++starts[s->Indices[k]], ++ends[s->Indices[k + 1]];
  EXPECT_EQ(starts.size(), ends.size());
  for (auto [v, n] : starts) {
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ends[v], 1);
  }
}

TEST(Connectivity, BaseMeshSilhouetteOverItsGroups) {
  TKRTBaseMesh mesh;
  auto* m = new TMeshObject(&mesh.GetMeshObjects());
  m->Mode = odmFaceGroups;
  for (const TVec3f& p : {TVec3f{0, 0, 0}, TVec3f{1, 0, 0}, TVec3f{1, 1, 0}, TVec3f{0, 1, 0}})
    m->Vertices.AppendVector(p);
  auto* strip = new TFGVertexIndexList(&m->FaceGroups);
  strip->Mode = fgTriangleStrip;
  for (int32_t i : {0, 1, 3, 2}) strip->Add(i);
  auto* quads = new TFGVertexIndexList(&m->FaceGroups);
  quads->Mode = fgQuads;
  for (int32_t i : {0, 1, 2, 3}) quads->Add(i);
  TKRTBaseMeshConnectivity conn(&mesh);
  EXPECT_EQ(conn.FaceCount(), 2);  // the quads contribute nothing
  EXPECT_EQ(conn.EdgeCount(), 5);
  auto s = mesh.BuildSilhouette(From(0.5f, 0.5f, -3));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Indices.Count(), 8);   // the square's outline, seen from behind
  EXPECT_EQ(m->Vertices.Count(), 4);  // the shared positions stay
  // The mesh's own connectivity flushes what it is given.
  std::unique_ptr<TKRTSilhouette> given = std::make_unique<TKRTSilhouette>();
  given->Indices.AppendPair(7, 7);
  conn.CreateSilhouette(From(0.5f, 0.5f, -3), given, true);
  EXPECT_EQ(given->Indices.Count(), 8);
  conn.ClearConnectivities(true);
  EXPECT_EQ(conn.FaceCount(), 0);
  EXPECT_EQ(m->Vertices.Count(), 4);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The edge table a plain search of the edge list builds: the reference
// the indexed build must match entry for entry.
void LinearEdges(const std::vector<int32_t>& corners, std::vector<int32_t>& vertices, std::vector<int32_t>& faces) {
  for (size_t f = 0; f < corners.size() / 3; ++f)
    for (int e = 0; e < 3; ++e) {
      const int32_t j = corners[3 * f + size_t(e)], k = corners[3 * f + size_t((e + 1) % 3)];
      size_t found = vertices.size();
      for (size_t i = 0; i < vertices.size(); i += 2)
        if ((vertices[i] == j && vertices[i + 1] == k) || (vertices[i] == k && vertices[i + 1] == j)) {
          found = i;
          break;
        }
      if (found < vertices.size()) {
        faces[found + 1] = int32_t(f);
      } else {
        vertices.push_back(j), vertices.push_back(k);
        faces.push_back(int32_t(f)), faces.push_back(-1);
      }
    }
}

TEST(Connectivity, IndexedEdgesMatchALinearSearch) {
  // A 6 x 6 grid of quads, plus triangles reusing edges three times over.
  TConnectivity c(false);
  for (int y = 0; y <= 6; ++y)
    for (int x = 0; x <= 6; ++x) c.Vertices().AppendXYZ(float(x), float(y), float((x * y) % 3));
  std::vector<int32_t> corners;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const int32_t a = y * 7 + x, b = a + 1, d = a + 7, e = d + 1;
      for (int32_t v : {a, b, e, a, e, d}) corners.push_back(v);
    }
  for (int32_t v : {0, 1, 8, 8, 1, 0, 3, 10, 4}) corners.push_back(v);
  for (size_t k = 0; k < corners.size(); k += 3) c.AddFace(corners[k], corners[k + 1], corners[k + 2]);
  std::vector<int32_t> vertices, faces;
  LinearEdges(corners, vertices, faces);
  EXPECT_EQ(SilhouetteInts(c.EdgeVertices), vertices);
  EXPECT_EQ(SilhouetteInts(c.EdgeFaces), faces);
  EXPECT_THROW(c.AddFace(0, 1, 49), EInvalidVectorFile);
}

}  // namespace
}  // namespace engine
