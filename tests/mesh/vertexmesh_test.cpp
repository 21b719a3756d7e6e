// The vertex-list mesh: record storage, extents, change marking, and its
// interleaved records drawn into a real OpenGL frame (Mesa, offscreen).
#include "mesh/vertexmesh.h"

#include <gtest/gtest.h>

#include <vector>

#include "../support/ortho_fixture.h"
#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "scene/tree/scene.h"

namespace engine {
namespace {

TEST(VertexList, GrowsByStepsAndCopies) {
  TVertexList list(nullptr);
  for (int i = 0; i < 256; ++i) list.AddVertex({float(i), 0, 0}, {0, 0, 1}, {1, 1, 1, 1}, {0, 0});
  EXPECT_EQ(list.Capacity(), 256);
  // The 256 records so far fill the capacity exactly, so this one more is what takes it to 512.
  list.AddVertex({0, -2, 0}, {0, 0, 1}, {1, 1, 1, 1}, {0.5f, 0.25f});
  EXPECT_EQ(list.Count(), 257);
  EXPECT_EQ(list.Capacity(), 512);
  TVertexList copy(nullptr);
  copy.Assign(&list);
  EXPECT_EQ(copy.Count(), 257);
  EXPECT_EQ(copy[256].TexCoord.y, 0.25f);
  TVec3f min, max;
  // Both bounds come from the end of the list: x 255 from record 255 and y -2 from record 256. A
  // copy cut short would fail here.
  copy.ComputeExtents(min, max);
  EXPECT_EQ(min.y, -2.0f);
  EXPECT_EQ(max.x, 255.0f);
  copy.Clear();
  EXPECT_EQ(copy.Capacity(), 0);
}

TEST(VertexMesh, DefaultsExtentsAndChangeMarking) {
  TKRTMesh mesh;
  EXPECT_EQ(mesh.VertexList().Count(), 3);
  EXPECT_EQ(mesh.VertexMode(), TVertexMode::vmVNCT);
  EXPECT_EQ(mesh.Mode(), TMeshMode::mmTriangleStrip);
  mesh.VertexList().AddVertex({0.5f, -2, 0}, {0, 0, 1}, {1, 1, 1, 1}, {0, 0});
  TVector4f half;
  mesh.GetHalfExtentsUnscaled(half);
  // A half extent is the largest distance from the origin along an axis, not half the span: y
  // gives max(2, 1) = 2, where half of -2..1 would be 1.5.
  EXPECT_EQ(half.x, 1.0f);
  EXPECT_EQ(half.y, 2.0f);  // y spans -2..1
  // A list change drops the cached extents.
  mesh.VertexList()[0].Coord.x = 3;                                         // a direct edit does not notify...
  // A vertex at the origin cannot widen the box itself, so the 3 below can only come from
  // recomputing over the edited record.
  mesh.VertexList().AddVertex({0, 0, 0}, {0, 0, 1}, {1, 1, 1, 1}, {0, 0});  // ...but this does
  mesh.GetHalfExtentsUnscaled(half);
  EXPECT_EQ(half.x, 3.0f);

  // The flag is cleared first so that only the setters can raise it; setting the mode already in
  // force must leave it down.
  mesh.ClearStructureChanged();
  mesh.SetVertexMode(TVertexMode::vmVNCT);
  mesh.SetMode(TMeshMode::mmTriangleStrip);
  EXPECT_FALSE(mesh.HasChange(TKRTObjectChange::ocStructure));
  mesh.SetVertexMode(TVertexMode::vmVT);
  EXPECT_TRUE(mesh.HasChange(TKRTObjectChange::ocStructure));

  TKRTMesh copy;
  copy.Assign(&mesh);
  // Three default vertices plus the two added above.
  EXPECT_EQ(copy.VertexList().Count(), 5);
  EXPECT_EQ(copy.VertexMode(), TVertexMode::vmVT);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(VertexModeFromName(VertexModeName(TVertexMode(i))), TVertexMode(i));
    EXPECT_EQ(MeshModeFromName(MeshModeName(TMeshMode(i))), TMeshMode(i));
  }
  // An unknown name gives an empty result, not some default mode.
  EXPECT_FALSE(VertexModeFromName("vmXYZ"));
}

using VertexMeshRender = test::OrthoGLTest;
constexpr int kSize = test::OrthoGLTest::kSize;

TEST_F(VertexMeshRender, DrawsItsRecordsInEveryVertexMode) {
  auto* mesh = scene.ObjectRoot().CreateChild<TKRTMesh>();
  // The three default vertices must go: with them in front, the first quad would take those three
  // and one red corner.
  mesh->VertexList().Clear();
  // A red quad over x 4..12, y 2..6: pixels 8..23 by 4..11.
  for (const TVec3f& p : {TVec3f{4, 2, 0}, TVec3f{12, 2, 0}, TVec3f{12, 6, 0}, TVec3f{4, 6, 0}})
    mesh->VertexList().AddVertex(p, {0, 0, 1}, {1, 0, 0, 1}, {p.x / 16, p.y / 16});
  mesh->SetMode(TMeshMode::mmQuads);
  // The red flag does not follow from the mode's name alone: vmVNT is expected in the records'
  // red, vmVT in the current green.
  struct Case {
    TVertexMode mode;
    bool red;  // the records' colours (else the current colour, green)
  } cases[] = {{TVertexMode::vmV, false},   {TVertexMode::vmVN, false}, {TVertexMode::vmVNC, true},
               {TVertexMode::vmVNCT, true}, {TVertexMode::vmVNT, true}, {TVertexMode::vmVT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(VertexModeName(c.mode));
    mesh->SetVertexMode(c.mode);
    const std::vector<uint8_t> px = Frame();
    const LitArea lit = Lit(px, [&](const uint8_t* p) {
      EXPECT_EQ(p[0] > 128, c.red);
      EXPECT_EQ(p[1] > 128, !c.red);
    });
    // The frame has two pixels per unit, so 8 x 4 units light 16 x 8 pixels. The upper bounds are
    // exclusive: x1 is 24 while the last lit column is 23.
    EXPECT_EQ(lit.count, 16 * 8);
    EXPECT_EQ(lit.x0, 8);
    EXPECT_EQ(lit.x1, 24);
    EXPECT_EQ(lit.y0, 4);
    EXPECT_EQ(lit.y1, 12);
    // Colour material is back as it was and no client array is left on.
    EXPECT_FALSE(buffer.StateCache.StateEnabled(TKRTGLState::ColorMaterial));
    // Checked after each mode, since an array left enabled would make later draws read this mesh's
    // records.
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  }
}

}  // namespace
}  // namespace engine
