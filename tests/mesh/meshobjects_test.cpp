// Mesh objects, face groups and morph targets: triangle counts and corner
// orders, normals, storage through the binary filer, the checks on loaded
// indices and deep copies.
#include "mesh/meshobjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/maths/vectorgeometry.h"
#include "mesh/meshutils.h"
#include "mesh/vectorfile.h"

namespace engine {
namespace {

std::vector<int32_t> Ints(const TIntegerList& l) { return {l.begin(), l.end()}; }

// A mesh object whose position i is (i, 0, 0), so corner lists read back
// as the vertex indices.
TMeshObject* NumberedObject(TMeshObjectList& list, int32_t vertices) {
  // The list takes ownership through the constructor, so callers never delete the result.
  auto* m = new TMeshObject(&list);
  for (int32_t i = 0; i < vertices; ++i) m->Vertices.AppendXYZ(float(i), 0, 0);
  // In this mode triangles come from the face groups; the vertices alone make none.
  m->Mode = odmFaceGroups;
  return m;
}

// Reads x alone, so it gives vertex numbers only for positions laid out as (i, 0, 0).
std::vector<int32_t> CornersAsIndices(const TAffineVectorList& corners) {
  std::vector<int32_t> out;
  for (const TVec3f& v : corners) out.push_back(int32_t(v.x));
  return out;
}

// Every second triangle of a strip runs the other way round, so it is emitted from its last corner
// to its first: the second one here is 3 2 1, not 1 2 3. Without that, it would face backwards.
TEST(TriangleStrips, StripsBecomeTrianglesKeepingTheirWinding) {
  TAffineVectorList strip, tris;
  for (int i = 0; i < 5; ++i) strip.AppendXYZ(float(i), 0, 0);
  StripToTriangles(strip, tris);
  EXPECT_EQ(CornersAsIndices(tris), (std::vector<int32_t>{0, 1, 2, 3, 2, 1, 2, 3, 4}));

  TAffineVectorList positions, two;
  for (int i = 0; i < 5; ++i) positions.AppendXYZ(float(i), 0, 0);
  TIntegerList indices;
  indices.AppendSeries(4, -1, 4);  // 4 3 2 1
  TAffineVectorList indexed;
  // The same rule applies to the order of the indices, not to their values: the series 4 3 2 1
  // gives 4 3 2, then 1 2 3.
  IndexedStripToTriangles(positions, indices, indexed);
  EXPECT_EQ(CornersAsIndices(indexed), (std::vector<int32_t>{4, 3, 2, 1, 2, 3}));
  // Two corners are too few for a strip, which gives an empty result and no error.
  strip.SetCount(2);
  StripToTriangles(strip, two);
  EXPECT_EQ(two.Count(), 0);
  // Index 9 lies past the five positions, so the conversion must throw rather than read beyond the
  // list.
  indices.AppendValue(9);
  EXPECT_THROW(IndexedStripToTriangles(positions, indices, indexed), EInvalidVectorFile);
}

// Leftover indices are ignored: 7 indices in triangle mode make 7 / 3 = 2 triangles. A fan or
// strip of n indices makes n - 2, and each quad a b c d splits into a b c and a c d, so 8 indices
// make 4 triangles. An unknown mode counts and yields nothing instead of failing.
TEST(FaceGroups, TriangleCountsAndCornerOrderPerMode) {
  struct Case {
    TFaceGroupMode mode;
    int32_t indices;
    int32_t triangles;
    std::vector<int32_t> corners;
  } cases[] = {
      {fgTriangles, 7, 2, {0, 1, 2, 3, 4, 5}},
      {fgFlatTriangles, 6, 2, {0, 1, 2, 3, 4, 5}},
      {fgTriangleStrip, 4, 2, {0, 1, 2, 3, 2, 1}},
      {fgTriangleFan, 5, 3, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {fgQuads, 8, 4, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
      {fgTriangleStrip, 2, 0, {}},
      {TFaceGroupMode(9), 6, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    TMeshObjectList list;
    TMeshObject* m = NumberedObject(list, 10);
    auto* g = new TFGVertexIndexList(&m->FaceGroups);
    g->Mode = c.mode;
    g->VertexIndexList.AppendSeries(0, 1, c.indices);
    EXPECT_EQ(g->GetTriangleCount(), c.triangles);
    EXPECT_EQ(m->GetTriangleCount(), c.triangles);
    // The count and the collected corners come from separate calls, so both are checked; a mode
    // added to one must be added to the other.
    auto tris = m->CollectTriangles(nullptr, nullptr);
    EXPECT_EQ(CornersAsIndices(*tris), c.corners);
  }
}

TEST(FaceGroups, AppendTrianglesFillsMissingListsWithZeros) {
  TMeshObjectList list;
  TMeshObject* m = NumberedObject(list, 6);
  auto* g = new TFGVertexIndexList(&m->FaceGroups);
  g->VertexIndexList.AppendSeries(0, 1, 6);
  TAffineVectorList vertices, normals;
  // Ten normals are already in the list before the call. Appending keeps them and adds one for
  // each of the six new corners, 10 + 6 = 16; the object has no normals of its own, so the added
  // ones are zero. This keeps normals in step with the vertices.
  for (int i = 0; i < 10; ++i) normals.AppendXYZ(1, 1, 1);
  m->FaceGroups.AppendTriangles(&vertices, nullptr, &normals);
  EXPECT_EQ(vertices.Count(), 6);
  ASSERT_EQ(normals.Count(), 16);
  EXPECT_TRUE(Vec3fIsZero(normals[15]));

  // Separate indices for normals and texture coordinates; corner texture
  // coordinates kept in the group.
  TMeshObject* n = NumberedObject(list, 3);
  n->Normals.AppendXYZ(0, 0, 1);
  n->TexCoords.AppendXYZ(0.5f, 0.25f, 0);
  auto* nt = new TFGVertexNormalTexIndexList(&n->FaceGroups);
  // Three different vertices share normal 0 and texture coordinate 0, which a single index per
  // corner could not express.
  for (int i = 0; i < 3; ++i) nt->Add(i, 0, 0);
  auto* itc = new TFGIndexTexCoordList(&n->FaceGroups);
  // The corners are added in the order 2, 1, 0, so a mix-up between vertex number and place in the
  // group would show.
  itc->Add(2, 0.1f, 0.2f), itc->Add(1, 0.3f, 0.4f), itc->Add(0, 0.5f, 0.6f);
  TAffineVectorList tex, nn;
  auto tris = n->CollectTriangles(&tex, &nn);
  EXPECT_EQ(CornersAsIndices(*tris), (std::vector<int32_t>{0, 1, 2, 2, 1, 0}));
  // The first group's corners fill places 0 to 2 and take their coordinates from the object's
  // list. The second group's fill 3 to 5 and take them from the group, so place 4 is its second
  // entry, with v = 0.4.
  EXPECT_EQ(tex[1].y, 0.25f);
  EXPECT_EQ(tex[4].y, 0.4f);
  EXPECT_EQ(nn[2].z, 1.0f);
  TVec3f a, b, c;
  itc->GetTriangleTexCoords(0, a, b, c);
  EXPECT_EQ(c.x, 0.5f);
}

TEST(MeshObject, TriangleCountsByDrawMode) {
  TMeshObject m;
  for (int i = 0; i < 7; ++i) m.Vertices.AppendXYZ(float(i), 0, 0);
  // A new object takes its vertices three at a time. The count rounds down, 7 / 3 = 2, but
  // collecting gives nothing at all unless the vertices divide evenly into triangles.
  EXPECT_EQ(m.GetTriangleCount(), 2);
  EXPECT_EQ(m.CollectTriangles(nullptr, nullptr)->Count(), 0);  // 7 is no multiple of 3
  m.Mode = odmTriangleStrip;
  m.Vertices.SetCount(5);
  EXPECT_EQ(m.GetTriangleCount(), 3);
  EXPECT_EQ(CornersAsIndices(*m.CollectTriangles(nullptr, nullptr)), (std::vector<int32_t>{0, 1, 2, 3, 2, 1, 2, 3, 4}));
  m.Vertices.SetCount(2);
  EXPECT_EQ(m.GetTriangleCount(), 0);
  // Asking for set 3 creates every set up to it, so four exist afterwards. The returned reference
  // is the stored set itself, not a copy.
  TAffineVectorList* set = &m.GetExtraTexCoordSet(3);
  ASSERT_EQ(m.ExtraTexCoordSets.size(), 4u);
  EXPECT_EQ(set, m.ExtraTexCoordSets[3].get());
}

TEST(MeshObject, ComputeNormalsPerVertexAndIndexed) {
  TMeshObject m;
  m.Vertices.AppendXYZ(0, 0, 0), m.Vertices.AppendXYZ(1, 0, 0), m.Vertices.AppendXYZ(0, 1, 0);
  TIntegerList tri;
  tri.AppendTriple(0, 1, 2);
  // Without an index list to fill, the normals are stored one per vertex, in vertex order. The
  // corners run counter-clockwise seen from +z, so each normal is (0, 0, 1).
  m.ComputeNormals(tri, odmTriangles, nullptr);
  ASSERT_EQ(m.Normals.Count(), 3);
  for (const TVec3f& n : m.Normals) EXPECT_EQ(n.z, 1.0f);

  for (int i = 0; i < 1; ++i) m.Normals.AppendXYZ(1, 0, 0);  // 4 normals now
  TIntegerList normalIndices;
  // With an index list, new normals are appended and their places returned. Four exist already, so
  // the three corners get 4, 5 and 6, and the old normals stay as they were.
  m.ComputeNormals(tri, odmTriangles, &normalIndices);
  EXPECT_EQ(Ints(normalIndices), (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(m.Normals[6].z, 1.0f);
  // Vertex index 7 does not exist among three vertices, so the call is refused.
  tri.AppendValue(7);
  EXPECT_THROW(m.ComputeNormals(tri, odmTriangles, nullptr), EInvalidVectorFile);
}

TEST(MeshObject, TangentSpaceFollowsTheTextureAxes) {
  TMeshObject m;
  // A quad in the xy plane with u along x and v along y.
  for (const TVec3f& p : {TVec3f{0, 0, 0}, TVec3f{1, 0, 0}, TVec3f{0, 1, 0}}) {
    // The same point serves as position and as texture coordinate, which makes u follow x and v
    // follow y.
    m.Vertices.AppendVector(p);
    m.Normals.AppendXYZ(0, 0, 1);
    m.TexCoords.AppendVector(p);
  }
  m.ComputeTangentSpace();
  EXPECT_TRUE(m.TangentSpaceBuilt);
  // Tangents run along u and binormals along v, both pointing toward the
  // lower coordinate.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(m.Tangents()[i].x, -1, 1e-6);
    EXPECT_NEAR(m.Binormals()[i].y, -1, 1e-6);
  }
  // Resetting does not empty the lists; it overwrites the computed vectors with fixed ones,
  // tangents with x = 1 and binormals with z = 1.
  m.ResetTangentSpace();
  EXPECT_EQ(m.Tangents()[2].x, 1.0f);
  EXPECT_EQ(m.Binormals()[2].z, 1.0f);
}

// A two-group object with every list filled, stored and read back.
TEST(MeshObject, StoresEveryListAndReadsOldVersions) {
  TMeshObjectList list;
  TMeshObject* m = NumberedObject(list, 4);
  m->Name = "body";
  m->Normals.AppendXYZ(0, 0, 1);
  m->TexCoords.AppendXYZ(0.5f, 0.5f, 0);
  m->LightmapUVs.AppendPoint({0.25f, 0.75f});
  m->Colors.AppendXYZW(1, 0, 0, 1);
  // DrawOptions is a set of bits indexed by option. The value read back below is 1, so this option
  // is bit 0.
  m->DrawOptions = 1 << dopGroupByMaterial;
  // Asking for set 1 also creates an empty set 0, so the stored form has to keep empty sets for
  // the numbering to survive.
  m->GetExtraTexCoordSet(1).AppendXYZ(1, 2, 3);
  // Differs from the default of 2, so reading back 5 proves that the value was stored. The tangent
  // index is left at its default of 1.
  m->BinormalSetIndex = 5;
  auto* g = new TFGVertexIndexList(&m->FaceGroups);
  g->MaterialName = "stone";
  g->LightmapMaterialIndex = 3;
  g->Mode = fgTriangleFan;
  g->VertexIndexList.AppendSeries(0, 1, 4);
  // A group of another class beside the first, and a morphable object beside the plain one, check
  // that each item comes back as the class it was stored as.
  auto* h = new TFGVertexNormalTexIndexList(&m->FaceGroups);
  h->Add(0, 0, 0), h->Add(1, 0, 0), h->Add(2, 0, 0);
  auto* morph = new TMorphableMeshObject(&list);
  morph->Vertices.AppendXYZ(1, 1, 1);
  auto* target = new TMeshMorphTarget(&morph->MorphTargets);
  target->Name = "frame7";
  target->Vertices.AppendXYZ(2, 2, 2);

  const std::string bytes = list.SaveToText();
  TMeshObjectList back;
  back.LoadFromText(bytes);
  // Storing the loaded list again must give the same bytes, which catches a lost field even where
  // no check below names it.
  EXPECT_EQ(back.SaveToText(), bytes);
  ASSERT_EQ(back.Count(), 2);
  TMeshObject* r = back.GetItems(0);
  // Owners must point into the newly loaded list, since the stored one is a separate set of
  // objects.
  EXPECT_EQ(r->Owner, &back);
  EXPECT_EQ(r->Name, "body");
  EXPECT_EQ(r->DrawOptions, 1);
  EXPECT_EQ(r->BinormalSetIndex, 5);
  EXPECT_EQ(r->TangentSetIndex, 1);
  EXPECT_EQ(r->GetExtraTexCoordSet(1)[0].z, 3.0f);
  ASSERT_EQ(r->FaceGroups.Count(), 2);
  auto* rg = dynamic_cast<TFGVertexIndexList*>(r->FaceGroups.GetItems(0));
  EXPECT_EQ(rg->Owner, &r->FaceGroups);
  EXPECT_EQ(rg->LightmapMaterialIndex, 3);
  EXPECT_EQ(rg->Mode, fgTriangleFan);
  auto* rm = dynamic_cast<TMorphableMeshObject*>(back.GetItems(1));
  ASSERT_NE(rm, nullptr);
  EXPECT_EQ(rm->MorphTargets.GetItems(0)->Name, "frame7");
  EXPECT_EQ(rm->MorphTargets.GetItems(0)->Owner, &rm->MorphTargets);

  // A group without lightmap writes version 0 and reads back with -1.
  TFGVertexIndexList plain;
  plain.MaterialName = "a";
  TFGVertexIndexList plainBack;
  // The 9 is there to be overwritten: reading version 0 has to set -1 itself, not leave whatever
  // the object held before.
  plainBack.LightmapMaterialIndex = 9;
  plainBack.LoadFromText(plain.SaveToText());
  EXPECT_EQ(plainBack.LightmapMaterialIndex, -1);
  EXPECT_EQ(plain.SaveToText()[1], 0);  // the version, as a one-byte integer

  // A version-1 mesh object: no extra sets, the default set indices.
  TMeshObject v1;
  TMemoryStream s;
  {
    // The braces end the writer before the stream is rewound and read.
    TBinaryWriter w(s);
    TBaseMeshObject base;
    // The stream is written by hand in the order the loader reads it: the base object's part,
    // version 1, texture coordinates, lightmap coordinates, colours, face groups, draw mode, then
    // a 1 followed by one raw byte of options. A change to this order breaks reading of stored
    // version-1 data.
    base.StoreToWriter(w);
    w.WriteIntValue(1);
    for (TBaseList* l : std::initializer_list<TBaseList*>{&v1.TexCoords, &v1.LightmapUVs, &v1.Colors})
      l->StoreToWriter(w);
    v1.FaceGroups.StoreToWriter(w);
    w.WriteIntValue(odmTriangles);
    w.WriteIntValue(1);
    const uint8_t options = 1;
    w.WriteRaw(&options, 1);
  }
  s.SetPosition(0);
  v1.BinormalSetIndex = 7;
  TMeshObject fresh;
  fresh.LoadFromStream(s);
  EXPECT_TRUE(fresh.ExtraTexCoordSets.empty());
  // The stream holds no set indices, so this is the default.
  EXPECT_EQ(fresh.BinormalSetIndex, 2);
  EXPECT_EQ(fresh.DrawOptions, 1);
}

TEST(MeshObject, DamagedStreamsAndIndicesAreRefused) {
  // Each case stores a list whose one object indexes outside its lists.
  auto stored = [](auto&& fill) {
    // Storing does not check indices, which lets the test write damaged data; the checks run on
    // loading.
    TMeshObjectList list;
    fill(list);
    return list.SaveToText();
  };
  struct Case {
    const char* what;
    std::function<void(TMeshObjectList&)> fill;
  } cases[] = {
      {"vertex index past the end",
       [](TMeshObjectList& l) { (new TFGVertexIndexList(&NumberedObject(l, 3)->FaceGroups))->Add(3); }},
      {"negative vertex index",
       [](TMeshObjectList& l) { (new TFGVertexIndexList(&NumberedObject(l, 3)->FaceGroups))->Add(-1); }},
      {"normal index",
       [](TMeshObjectList& l) {
         // One normal is stored, so index 0 is the only valid one and index 1 lies just past the
         // end.
         TMeshObject* m = NumberedObject(l, 3);
         m->Normals.AppendXYZ(0, 0, 1);
         (new TFGVertexNormalTexIndexList(&m->FaceGroups))->Add(0, 1, -1);
       }},
      {"short corner texture coordinates",
       [](TMeshObjectList& l) {
         // Two vertex indices but a single texture coordinate: this group needs one coordinate for
         // each index.
         auto* g = new TFGIndexTexCoordList(&NumberedObject(l, 3)->FaceGroups);
         g->Add(0, 0, 0);
         g->VertexIndexList.AppendValue(1);
       }},
      {"morph target of another size",
       [](TMeshObjectList& l) {
         // The object has one vertex and the target five; they must match, since a target stands
         // for the same vertices in another pose.
         auto* m = new TMorphableMeshObject(&l);
         m->Vertices.AppendXYZ(0, 0, 0);
         (new TMeshMorphTarget(&m->MorphTargets))->Vertices.SetCount(5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = stored(c.fill);
    TMeshObjectList back;
    EXPECT_THROW(back.LoadFromText(bytes), EInvalidVectorFile);
  }
  // A version above the one written is a filer error.
  TMeshObject m;
  std::string bytes = m.SaveToText();
  // Byte 0 tags the integer's type and byte 1 holds its value. The base part comes first in the
  // stream, so this alters the base version, and loading fails with a filer error instead of an
  // invalid file error.
  bytes[1] = 9;  // the base version
  EXPECT_THROW(TMeshObject().LoadFromText(bytes), EFilerException);
}

TEST(MeshObjectList, TypedListsRefuseForeignItemsAndNil) {
  // Each stream is a plain list holding one proper item, then a foreign
  // object or nil; the typed list refuses it and keeps nothing it read.
  auto stored = [](std::vector<TObject*> items) {
    // The plain list takes objects of different classes and nil, so it can write streams that the
    // typed lists would never produce.
    TPersistentObjectList plain;
    for (TObject* item : items) plain.Add(item);
    std::string bytes = plain.SaveToText();
    plain.Clean();
    return bytes;
  };
  auto object = [] { return new TMeshObject(); };
  auto group = [] { return new TFGVertexIndexList(); };
  auto target = [] { return new TMeshMorphTarget(); };
  struct Case {
    const char* what;
    std::function<TPersistentObjectList*()> list;
    std::string bytes;
  } cases[] = {
      {"mesh objects, then a plain list", [] { return new TMeshObjectList; },
       stored({object(), new TPersistentObjectList})},
      {"mesh objects, then nil", [] { return new TMeshObjectList; }, stored({object(), nullptr})},
      {"face groups, then a mesh object", [] { return new TFaceGroups; }, stored({group(), object()})},
      {"face groups, then nil", [] { return new TFaceGroups; }, stored({group(), nullptr})},
      {"morph targets, then a face group", [] { return new TMeshMorphTargetList; }, stored({target(), group()})},
      {"morph targets, then nil", [] { return new TMeshMorphTargetList; }, stored({target(), nullptr})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TPersistentObjectList> list(c.list());
    EXPECT_THROW(list->LoadFromText(c.bytes), EFilerException);
    // The first item is valid and has been read by the time the second is refused, so a failed
    // load must drop it again.
    EXPECT_EQ(list->Count(), 0);
  }
}

TEST(MeshObjectList, AssignCopiesDeeply) {
  auto a = std::make_unique<TMeshObjectList>();
  TMeshObject* m = NumberedObject(*a, 3);
  (new TFGVertexIndexList(&m->FaceGroups))->VertexIndexList.AppendSeries(0, 1, 3);
  auto* morph = new TMorphableMeshObject(a.get());
  new TMeshMorphTarget(&morph->MorphTargets);
  TMeshObjectList b;
  b.Assign(a.get());
  ASSERT_EQ(b.Count(), 2);
  // A copy has to consist of new objects; sharing the pointers would have both lists free the same
  // ones.
  EXPECT_NE(b.GetItems(0), a->GetItems(0));
  EXPECT_EQ(b.GetItems(0)->Owner, &b);
  // A group finds its mesh object through its owner, so the copied group must lead to the copied
  // object. If it still led to the source, the pointer would dangle once that list is freed.
  EXPECT_EQ(b.GetItems(0)->FaceGroups.GetItems(0)->MeshObject(), b.GetItems(0));
  EXPECT_EQ(b.TargetFrameCount(), 1);
  a.reset();  // freeing one list leaves the other's objects alive
  EXPECT_EQ(b.GetItems(0)->Vertices.Count(), 3);
  EXPECT_EQ(b.CountTriangles(), 1);
}

TEST(MeshObjectList, ExtentsTargetCountAndMorphing) {
  TMeshObjectList list;
  EXPECT_EQ(list.TargetFrameCount(), 0);
  auto* m = new TMorphableMeshObject(&list);
  EXPECT_EQ(list.TargetFrameCount(), 0);  // cached until Clear
  for (int t = 0; t < 6; ++t) {
    auto* target = new TMeshMorphTarget(&m->MorphTargets);
    target->Vertices.AppendXYZ(float(t), 0, 0);
    target->Normals.AppendXYZ(t % 2 ? 1.0f : 0.0f, t % 2 ? 0.0f : 1.0f, 0);
  }
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear removed the first object along with its targets, so m must be set to a new one before
  // further use.
  m = new TMorphableMeshObject(&list);
  m->MorphToTarget(0);  // no targets: nothing changes
  EXPECT_EQ(m->Vertices.Count(), 0);
  // Target t holds the point (t, -t, 0). Target 5 alone has its normal along x, so a blend between
  // 2 and 5 changes the normal as well as the position.
  for (int t = 0; t < 6; ++t) {
    auto* target = new TMeshMorphTarget(&m->MorphTargets);
    target->Vertices.AppendXYZ(float(t), -float(t), 0);
    target->Normals.AppendXYZ(t == 5 ? 1.0f : 0.0f, t == 5 ? 0.0f : 1.0f, 0);
  }
  // This is the first count since Clear, taken after all six targets exist. Asked any earlier, it
  // would have kept the smaller number.
  EXPECT_EQ(list.TargetFrameCount(), 6);
  list.BlendTargets(2, 5, 0);
  EXPECT_EQ(m->Vertices[0].x, 2.0f);
  list.BlendTargets(2, 5, 1);
  EXPECT_EQ(m->Vertices[0].x, 5.0f);
  // Halfway, x is (2 + 5) / 2 = 3.5 and y is -3.5. The normals (0, 1, 0) and (1, 0, 0) average to
  // (0.5, 0.5, 0), which is brought back to unit length, so x becomes the square root of 0.5.
  list.BlendTargets(2, 5, 0.5f);
  EXPECT_FLOAT_EQ(m->Vertices[0].x, 3.5f);
  EXPECT_NEAR(m->Normals[0].x, std::sqrt(0.5f), 1e-6);
  TVec3f min, max;
  // The extents follow the blended vertices, not the targets: the lowest y is -3.5, although
  // target 5 reaches -5.
  list.ComputeExtents(min, max);
  EXPECT_FLOAT_EQ(min.y, -3.5f);
  // Blending overwrites the vertices from the targets, so an offset applied to the vertices alone
  // would vanish at the next blend. Target 5 goes from x = 5 to 6.
  list.OffsetVertices({1, 0, 0});
  EXPECT_EQ(m->MorphTargets.GetItems(5)->Vertices[0].x, 6.0f);  // targets move too
}

}  // namespace
}  // namespace engine
