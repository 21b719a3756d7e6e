// The model-file registry and the base mesh: loading and saving real files
// through a registered format, the checks on loaded data, centring,
// scaling, extents, rays, and face-group materials in real OpenGL pixels.
#include "mesh/basemesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/ortho_fixture.h"
#include "../support/temp_folder.h"
#include "base/maths/vectorgeometry.h"
#include "mesh/skeleton.h"
#include "render/context/opengl.h"
#include "render/context/shader.h"
#include "render/materials/materiallibrary.h"

namespace engine {
namespace {

// A format of the tests' own: the mesh-object list and the skeleton
// through the binary filer.
class TTestListFile : public TVectorFile {
 public:
  ENGINE_CLASS(TTestListFile)
  using TVectorFile::TVectorFile;
  // The cube test both saves and loads through this format.
  uint32_t SupportedAccess() const override { return dfcRead | dfcWrite; }
  void ReadStream(TStream& stream) override {
    TMeshObjectList read;
    read.LoadFromStream(stream);
    // Appended, as a reader adds to the owner's list.
    TMeshObjectList& list = Owner()->GetMeshObjects();
    // Each object leaves the temporary list before it joins the owner's, so two lists never hold
    // it at once and the temporary one has nothing left to destroy. Taking item 0 each time keeps
    // the stored order.
    while (read.Count() > 0) {
      auto* m = read.GetItems(0);
      read.Delete(0);
      m->Owner = &list;
      list.Add(m);
    }
  }
  void WriteStream(TStream& stream) override { Owner()->GetMeshObjects().SaveToStream(stream); }
};

// A reader that fills the owner in code, with a vertex index one past the
// end when the stream starts with 'x'.
class TTestCodeFile : public TVectorFile {
 public:
  ENGINE_CLASS(TTestCodeFile)
  using TVectorFile::TVectorFile;
  void ReadStream(TStream& stream) override {
    char c = 0;
    // On an empty stream c stays 0, which builds the valid model.
    stream.Read(&c, 1);
    auto* m = new TMeshObject(&Owner()->GetMeshObjects());
    // With a single vertex, index 0 is the only valid one.
    m->Vertices.AppendXYZ(0, 0, 0);
    m->Mode = odmFaceGroups;
    (new TFGVertexIndexList(&m->FaceGroups))->Add(c == 'x' ? 1 : 0);
    if (c == 'b') {
      // Frames of two transforms and a bone with ID 3.
      auto* frame = new TSkeletonFrame(&Owner()->Skeleton().Frames);
      // Two rotations cover bone IDs 0 and 1, so ID 3 points outside the frame. Frame and bone
      // attach themselves to the list passed to their constructor, which is why the pointers are
      // not kept.
      frame->Rotations.SetCount(2);
      new TSkeletonBone(&Owner()->Skeleton().RootBones, 3, "loose");
    }
  }
};

// Reads exactly like its base. It exists to be a different class for the shadowing check.
class TOtherObjFile : public TTestCodeFile {
 public:
  using TTestCodeFile::TTestCodeFile;
};

// The comma expression runs the three registrations during static initialisation, before a test
// starts, and yields true for the test below to assert.
const bool registered =
    (RegisterVectorFileFormat("mol", "Test mesh lists", VectorFileClassOf<TTestListFile>()),
     RegisterVectorFileFormat("code", "Test code models", VectorFileClassOf<TTestCodeFile>()),
     RegisterVectorFileFormat("obj", "WaveFront model file", VectorFileClassOf<TTestCodeFile>()), true);

TEST(VectorFileFormats, FindsClassesByExtension) {
  ASSERT_TRUE(registered);
  TVectorFileFormatsList& formats = GetVectorFileFormats();
  // The extension is matched without regard to case, and a folder path before the name does not
  // matter.
  EXPECT_EQ(formats.FindFromFileName("MODEL.MOL"), VectorFileClassOf<TTestListFile>());
  EXPECT_EQ(formats.FindFromFileName("data\\models\\model.mol"), VectorFileClassOf<TTestListFile>());
  EXPECT_EQ(formats.FindExt("OBJ"), VectorFileClassOf<TTestCodeFile>());
  // The registry is shared by the whole process and this entry is not taken out again, so the
  // check of the first "obj" class has to come before it.
  RegisterVectorFileFormat("obj", "Another", VectorFileClassOf<TOtherObjFile>());
  EXPECT_EQ(formats.FindExt("obj"), VectorFileClassOf<TOtherObjFile>());  // the later one shadows
  EXPECT_EQ(formats.FindExt("nope"), nullptr);
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"model.mol.bak",
       "Unknown file extension (bak), maybe you forgot to add the support unit to your uses? "
       "(KRTFilebak?)"},
      {"tree.Dat",
       "Unknown file extension (Dat), maybe you forgot to add the support unit to your uses? "
       "(KRTFileDAT?)"},
      {"noext", "Unknown file extension (), maybe you forgot to add the support unit to your uses? (KRTFile?)"},
  };
  for (const Case& c : cases) {
    try {
      // Has to throw; a normal return falls through to the failure line. Only the last extension
      // counts, so "model.mol.bak" is unknown although "mol" is registered.
      formats.FindFromFileName(c.name);
      ADD_FAILURE() << c.name;
    } catch (const EInvalidVectorFile& e) {
      if (std::string(c.name) == "model.mol.bak")
        EXPECT_NE(std::string(e.what()).find("(bak)"), std::string::npos);
      else
        EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// A cube of side 8 around the origin: faces +z, +x, +y in material "red"
// (two groups), -z, -x, -y in "blue"; every face wound counter-clockwise
// seen from outside.
struct CubeFace {
  TVec3f normal;
  const char* material;
};
// BuildCube assigns groups by position in this table: faces 0 and 1, then 2 to 4, then 5.
// Reordering the rows would break the match between face and material.
const CubeFace kFaces[6] = {{{0, 0, 1}, "red"},   {{1, 0, 0}, "red"},   {{0, 0, -1}, "blue"},
                            {{-1, 0, 0}, "blue"}, {{0, -1, 0}, "blue"}, {{0, 1, 0}, "red"}};

// Adds one mesh object with 24 vertices and 36 indices to the mesh, which owns it from then on.
void BuildCube(TKRTBaseMesh& mesh) {
  auto* m = new TMeshObject(&mesh.GetMeshObjects());
  m->Name = "cube";
  m->Mode = odmFaceGroups;
  TFGVertexIndexList* groups[3] = {new TFGVertexIndexList(&m->FaceGroups), new TFGVertexIndexList(&m->FaceGroups),
                                   new TFGVertexIndexList(&m->FaceGroups)};
  groups[0]->MaterialName = "red", groups[1]->MaterialName = "blue", groups[2]->MaterialName = "red";
  for (int f = 0; f < 6; ++f) {
    const TVec3f n = kFaces[f].normal;
    // Two axes in the face's plane with u x v = n.
    const TVec3f u = std::fabs(n.x) > 0 ? TVec3f{0, 1, 0} : TVec3f{1, 0, 0};
    // For n = (0, 0, 1), u is (1, 0, 0) and v = n x u = (0, 1, 0), so u x v gives n back and the
    // corners below run counter-clockwise seen from outside.
    const TVec3f v = Vec3fCross(n, u);
    // Faces share no vertices, since each needs its own normal at the corners. Face 1 starts at 4
    // and gets the triangles 4 5 6 and 4 6 7.
    const int32_t base = m->Vertices.Count();
    for (auto [a, b] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
      m->Vertices.AppendVector(Vec3fAdd(Vec3fScale(n, 4), Vec3fAdd(Vec3fScale(u, 4.0f * a), Vec3fScale(v, 4.0f * b))));
      m->Normals.AppendVector(n);
    }
    // Red is split into two groups with blue between them, so group order and material order
    // differ.
    TFGVertexIndexList* g = f < 2 ? groups[0] : f < 5 ? groups[1] : groups[2];
    for (int32_t i : {0, 1, 2, 0, 2, 3}) g->Add(base + i);
  }
}

TEST(BaseMesh, CubeStoresReloadsAndStoresAgainByteForByte) {
  test::TempFolder dir;
  TKRTBaseMesh mesh;
  BuildCube(mesh);
  ASSERT_TRUE(mesh.SaveToFile(dir / "cube.mol"));
  TKRTBaseMesh back;
  ASSERT_TRUE(back.LoadFromFile(dir / "cube.mol"));
  ASSERT_TRUE(back.SaveToFile(dir / "again.mol"));
  EXPECT_EQ(test::ReadWholeFile(dir / "cube.mol"), test::ReadWholeFile(dir / "again.mol"));
  // Six faces of two triangles each.
  EXPECT_EQ(back.GetMeshObjects().CountTriangles(), 12);
  EXPECT_EQ(back.GetMeshObjects().GetItems(0)->FaceGroups.GetItems(2)->MaterialName, "red");

  // Adding the same file twice gives twice the mesh objects.
  back.AddDataFromFile(dir / "cube.mol");
  // Adding keeps the objects already there, whereas LoadFromFile starts from an empty mesh.
  EXPECT_EQ(back.GetMeshObjects().Count(), 2);
  // A missing file gives False and keeps what is there.
  EXPECT_FALSE(back.LoadFromFile(dir / "missing.mol"));
  EXPECT_EQ(back.GetMeshObjects().Count(), 2);
  // An unknown extension raises, with the mesh already emptied.
  TMemoryStream empty;
  EXPECT_THROW(back.LoadFromStream("cube.xyz", empty), EInvalidVectorFile);
  EXPECT_EQ(back.GetMeshObjects().Count(), 0);
}

TEST(BaseMesh, RefusesModelsIndexingOutsideTheirLists) {
  TKRTBaseMesh mesh;
  TMemoryStream good, bad, badBone;
  good.Write("g", 1), bad.Write("x", 1), badBone.Write("b", 1);
  // Writing leaves the position at the end. Without the rewind the reader would get no byte and
  // build the valid model from all three streams.
  good.SetPosition(0), bad.SetPosition(0), badBone.SetPosition(0);
  mesh.AddDataFromStream("a.code", good);
  ASSERT_EQ(mesh.GetMeshObjects().Count(), 1);
  // Added data that fails goes; what was there stays.
  try {
    // The stream starts with 'x', so the face group uses index 1 while the object has one vertex.
    mesh.AddDataFromStream("b.code", bad);
    ADD_FAILURE();
  } catch (const EInvalidVectorFile& e) {
    EXPECT_NE(std::string(e.what()).find("b.code"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("vertex index 1"), std::string::npos);
  }
  EXPECT_EQ(mesh.GetMeshObjects().Count(), 1);
  // Unlike adding, loading empties the mesh first, so after the failure neither the earlier object
  // nor the rejected skeleton is left.
  EXPECT_THROW(mesh.LoadFromStream("c.code", badBone), EInvalidVectorFile);
  EXPECT_EQ(mesh.GetMeshObjects().Count(), 0);
  EXPECT_EQ(mesh.Skeleton().RootBones.Count(), 0);
}

TEST(BaseMesh, ExtentsCentringAndScaling) {
  test::TempFolder dir;
  {
    TKRTBaseMesh source;
    auto* m = new TMeshObject(&source.GetMeshObjects());
    // The box runs over x -1..3, y 2..6 and z 1..3, so its centre is (1, 4, 2). The mean of the
    // vertices is (0.667, 4, 2).
    for (const TVec3f& p : {TVec3f{-1, 2, 1}, TVec3f{3, 6, 2}, TVec3f{0, 4, 3}}) m->Vertices.AppendVector(p);
    source.SaveToFile(dir / "tri.mol");
  }
  // Centring subtracts the centre from the vertices: with Y alone, 2 - 4 = -2. The barycentre flag
  // moves all three axes even when combined with Y alone: x is -1 - 0.667 = -1.667 and z is 1 - 2
  // = -1.
  struct Case {
    TMeshAutoCenterings centring;
    TVec3f scale;
    TVec3f first;  // vertex 0 after loading
  } cases[] = {
      {0, {1, 1, 1}, {-1, 2, 1}},
      {1 << unsigned(TMeshAutoCentering::macCenterY), {1, 1, 1}, {-1, -2, 1}},
      {1 << unsigned(TMeshAutoCentering::macCenterX) | 1 << unsigned(TMeshAutoCentering::macCenterZ),
       {1, 1, 1},
       {-2, 2, -1}},
      {1 << unsigned(TMeshAutoCentering::macUseBarycenter) | 1 << unsigned(TMeshAutoCentering::macCenterY),
       {1, 1, 1},
       {-1.6666666f, -2, -1}},
      {0, {2, 1, 1}, {-2, 2, 1}},
  };
  for (const Case& c : cases) {
    TKRTBaseMesh mesh;
    mesh.AutoCentering = c.centring;
    // The w of 5 must have no effect on the result.
    mesh.Scaling().SetXYZW(c.scale.x, c.scale.y, c.scale.z, 5);
    // Centring and scaling rewrite the vertices while loading, so both have to be set before this
    // call.
    ASSERT_TRUE(mesh.LoadFromFile(dir / "tri.mol"));
    const TVec3f v = mesh.GetMeshObjects().GetItems(0)->Vertices[0];
    EXPECT_NEAR(v.x, c.first.x, 1e-5);
    EXPECT_NEAR(v.y, c.first.y, 1e-5);
    EXPECT_NEAR(v.z, c.first.z, 1e-5);
  }
  TKRTBaseMesh mesh;
  mesh.LoadFromFile(dir / "tri.mol");
  TVector4f half;
  mesh.GetHalfExtentsUnscaled(half);
  // The half extent is the largest distance from the origin, max(1, 3) = 3, not half the width of
  // 4.
  EXPECT_EQ(half.x, 3.0f);  // x spans -1..3
  mesh.GetMeshObjects().GetItems(0)->Vertices[0].x = -5;
  mesh.GetHalfExtentsUnscaled(half);
  EXPECT_EQ(half.x, 3.0f);  // cached
  // Writing to a vertex directly does not tell the mesh. This call drops the cached extents, and
  // the new x of -5 then gives 5.
  mesh.MarkStructureChanged();
  mesh.GetHalfExtentsUnscaled(half);
  EXPECT_EQ(half.x, 5.0f);
}

TEST(BaseMesh, RayHitsTheNearerTriangle) {
  TKRTBaseMesh mesh;
  auto* m = new TMeshObject(&mesh.GetMeshObjects());
  // Two parallel triangles, at z 0 and z 2. The ray comes down from z 5, so it must report the
  // second one in the list.
  for (float z : {0.0f, 2.0f})
    for (const TVec3f& p : {TVec3f{-1, -1, z}, TVec3f{1, -1, z}, TVec3f{0, 1, z}}) m->Vertices.AppendVector(p);
  mesh.SetPosition({10, 0, 0, 1});
  TVector4f point{7, 7, 7, 7}, normal{7, 7, 7, 7};
  ASSERT_TRUE(mesh.IntersectRay({10, 0, 5, 1}, {0, 0, -1, 0}, &point, &normal));
  // The hit is in world coordinates: the triangle's own x is 0 and the mesh stands at 10.
  EXPECT_NEAR(point.x, 10, 1e-5);
  EXPECT_NEAR(point.z, 2, 1e-5);
  EXPECT_GT(normal.z, 0);
  mesh.SetNormalsOrientation(TMeshNormalsOrientation::mnoInvert);
  ASSERT_TRUE(mesh.IntersectRay({10, 0, 5, 1}, {0, 0, -1, 0}, &point, &normal));
  EXPECT_LT(normal.z, 0);
  point = {7, 7, 7, 7};
  // This ray would hit the triangles if the mesh position were ignored. On a miss the output point
  // keeps its old value.
  EXPECT_FALSE(mesh.IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}, &point, &normal));
  EXPECT_EQ(point.x, 7.0f);
}

TEST(BaseMesh, AssignCopiesMeshObjectsAndForgetsAFreedLibrary) {
  auto library = std::make_unique<TKRTMaterialLibrary>();
  auto source = std::make_unique<TKRTBaseMesh>();
  BuildCube(*source);
  source->SetMaterialLibrary(library.get());
  TKRTBaseMesh copy;
  copy.Assign(source.get());
  EXPECT_EQ(copy.MaterialLibrary(), library.get());
  ASSERT_EQ(copy.GetMeshObjects().Count(), 1);
  EXPECT_NE(copy.GetMeshObjects().GetItems(0), source->GetMeshObjects().GetItems(0));
  // The copy must hold mesh objects of its own: its triangles are counted after the source is
  // gone.
  source.reset();
  EXPECT_EQ(copy.GetMeshObjects().CountTriangles(), 12);
  // The mesh does not own the library, so the pointer has to turn null when the library is freed
  // first.
  library.reset();
  EXPECT_EQ(copy.MaterialLibrary(), nullptr);
}

TEST(FaceGroups, SortByMaterialPutsBlendedGroupsLast) {
  TKRTMaterialLibrary library;
  for (const char* name : {"a", "b", "c", "x"}) library.Materials().AddItem()->SetName(name);
  // The sort learns from the library material which groups are blended, so the mesh needs its
  // library before sorting.
  library.Materials().FindByName("x")->Material().SetBlendingMode(bmTransparency);
  TKRTBaseMesh mesh;
  mesh.SetMaterialLibrary(&library);
  auto* m = new TMeshObject(&mesh.GetMeshObjects());
  for (auto [name, lightmap] :
       {std::pair{"b", 0}, std::pair{"x", 0}, std::pair{"a", 2}, std::pair{"c", 0}, std::pair{"a", 1}}) {
    auto* g = new TFGVertexIndexList(&m->FaceGroups);
    g->MaterialName = name;
    g->LightmapMaterialIndex = lightmap;
  }
  m->FaceGroups.SortByMaterial();
  std::vector<std::string> order;
  for (int32_t i = 0; i < m->FaceGroups.Count(); ++i)
    order.push_back(m->FaceGroups.GetItems(i)->MaterialName +
                    std::to_string(m->FaceGroups.GetItems(i)->LightmapMaterialIndex));
  // Within one material the lightmap index decides, which puts a1 before a2 although a2 was added
  // first.
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "a2", "b0", "c0", "x0"}));
}

// --- Pixels

// A shader that logs which material applied it and, once, asks for a
// second pass after wiping the frame, so that only what the second pass
// draws remains.
class TPassShader : public TKRTShader {
 public:
  // The log is held by reference and must outlive the shader.
  TPassShader(std::vector<std::string>& log, std::string name, bool wipeOnce)
      : log_(log), name_(std::move(name)), wipe_(wipeOnce) {}
  void DoApply(TRenderContextInfo&, TObject*) override { log_.push_back(name_); }
  // Returning true asks for another pass over the same geometry. The flag is cleared first, so the
  // next call returns false and the passes end.
  bool DoUnApply(TRenderContextInfo&) override {
    if (!wipe_) return false;
    wipe_ = false;
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
  }
  void Arm() { wipe_ = true; }
  void SaveSelection() override {}
  void RestoreSelection() override {}
  // -1 is OpenGL's own answer for a name that has no location.
  int32_t GetAttribLocation(const std::string&) override { return -1; }
  int32_t GetUniformLocation(const std::string&) override { return -1; }

 private:
  std::vector<std::string>& log_;
  std::string name_;
  bool wipe_;
};

class BaseMeshRender : public test::OrthoGLTest {
 protected:
  void SetUp() override {
    OrthoGLTest::SetUp();
    for (auto [name, color] : {std::pair{"red", TVector4f{1, 0, 0, 1}}, std::pair{"blue", TVector4f{0, 0, 1, 1}}}) {
      TKRTLibMaterial* m = library.Materials().AddItem();
      m->SetName(name);
      m->Material().FrontProperties().Diffuse.SetColor(color);
    }
    // The scene's root owns the mesh; the fixture keeps a plain pointer and does not delete it.
    mesh = scene.ObjectRoot().CreateChild<TKRTBaseMesh>();
    mesh->SetMaterialLibrary(&library);
  }
  // "red", "blue" or "" from a pixel.
  static std::string ColorAt(const std::vector<uint8_t>& px, int x, int y) {
    // The wide limits allow for small rounding in the drawn colours. Mixed or paler colours fall
    // through to "other".
    const uint8_t* p = Pixel(px, x, y);
    if (p[0] > 200 && p[1] < 50 && p[2] < 50) return "red";
    if (p[2] > 200 && p[0] < 50 && p[1] < 50) return "blue";
    if (p[0] < 50 && p[1] < 50 && p[2] < 50) return "";
    return "other";
  }

  TKRTMaterialLibrary library;
  TKRTBaseMesh* mesh = nullptr;
};

TEST_F(BaseMeshRender, EachCubeFaceShowsItsMaterial) {
  BuildCube(*mesh);
  // A unit is two pixels here. The cube covers units 4 to 12, so pixel 16 is its centre and pixel
  // 2 lies outside it.
  mesh->SetPosition({8, 8, 0, 1});
  ctx.FaceCulling = true;  // only the face toward the viewer is drawn
  // Each turn brings a different face to the front, which the count of three red ones below relies
  // on.
  const TVec3f turns[] = {{0, 0, 0}, {0, 90, 0}, {0, 180, 0}, {0, 270, 0}, {90, 0, 0}, {-90, 0, 0}};
  std::vector<std::string> seen;
  for (const TVec3f& t : turns) {
    mesh->ResetAndPitchTurnRoll(t.x, t.y, t.z);
    // The face whose normal now points at the viewer (+z).
    std::string expected;
    // The expected material comes from the turned normals, so the test does not depend on the sign
    // or order of the mesh's rotations. After quarter turns just one normal has z near 1.
    for (const CubeFace& f : kFaces)
      if (Vec3fTransformDirection(f.normal, mesh->GetAbsoluteMatrix()).z > 0.9f) expected = f.material;
    ASSERT_FALSE(expected.empty());
    const std::vector<uint8_t> px = Frame();
    EXPECT_EQ(ColorAt(px, 16, 16), expected) << t.x << " " << t.y;
    EXPECT_EQ(ColorAt(px, 2, 2), "");
    seen.push_back(expected);
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "red"), 3);
  // Without mesh materials the faces take the current colour.
  mesh->SetUseMeshMaterials(false);
  EXPECT_EQ(ColorAt(Frame(), 16, 16), "other");
}

TEST_F(BaseMeshRender, GroupingByMaterialDrawsEveryGroupInEveryPass) {
  // Groups A (red), B (blue), C (red): quads at x 1..4, 6..9, 11..14.
  auto* m = new TMeshObject(&mesh->GetMeshObjects());
  m->Mode = odmFaceGroups;
  const char* materials[3] = {"red", "blue", "red"};
  for (int g = 0; g < 3; ++g) {
    const float x0 = 1.0f + 5.0f * g;
    const int32_t base = m->Vertices.Count();
    for (const TVec3f& p : {TVec3f{x0, 4, 0}, TVec3f{x0 + 3, 4, 0}, TVec3f{x0 + 3, 8, 0}, TVec3f{x0, 8, 0}})
      m->Vertices.AppendVector(p);
    auto* group = new TFGVertexIndexList(&m->FaceGroups);
    group->Mode = fgQuads;
    group->MaterialName = materials[g];
    // Appends the four indices base to base + 3, one quad.
    group->VertexIndexList.AppendSeries(base, 1, 4);
  }
  // The shaders have to run in every frame, and DrawOptions changes between frames without a call
  // to MarkStructureChanged, so the mesh is drawn directly.
  mesh->IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  std::vector<std::string> log;
  TPassShader redShader(log, "red", true), blueShader(log, "blue", false);
  library.Materials().FindByName("red")->SetShader(&redShader);
  library.Materials().FindByName("blue")->SetShader(&blueShader);

  // The wipe after the first red pass erases what was drawn so far, so A and C appear in the
  // grouped case only if the second pass draws the whole batch again. That repeat does not apply
  // the shader again, which is why "red" is logged once for it.
  struct Case {
    bool grouped;
    std::vector<std::string> applied;
    std::vector<std::string> pixels;  // A, B, C after the frame
  } cases[] = {
      // Grouped: A and C under red (wiped, then drawn again), then B.
      {true, {"red", "blue"}, {"red", "blue", "red"}},
      // In list order: A under red (wiped and drawn again), B, C.
      {false, {"red", "blue", "red"}, {"red", "blue", "red"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grouped);
    m->DrawOptions = c.grouped ? 1 << dopGroupByMaterial : 0;
    log.clear();
    // The red shader used up its wipe in the previous frame.
    redShader.Arm();
    const std::vector<uint8_t> px = Frame();
    EXPECT_EQ(log, c.applied);
    std::vector<std::string> pixels;
    // The quad centres lie at units 2.5, 7.5 and 12.5, which are pixels 5, 15 and 25. Row 12 is
    // unit 6, halfway up the quads.
    for (int g = 0; g < 3; ++g) pixels.push_back(ColorAt(px, int((2.5f + 5 * g) * 2), 12));
    EXPECT_EQ(pixels, c.pixels);
  }
  // The shaders are locals and the library outlives them, so they are detached before they go out
  // of scope.
  library.Materials().FindByName("red")->SetShader(nullptr);
  library.Materials().FindByName("blue")->SetShader(nullptr);
}

TEST_F(BaseMeshRender, PlainTrianglesAndDirectMorphFrames) {
  // A triangle list with per-vertex colours, drawn without a library.
  mesh->SetMaterialLibrary(nullptr);
  auto* plain = new TMeshObject(&mesh->GetMeshObjects());
  for (const TVec3f& p : {TVec3f{1, 1, 0}, TVec3f{7, 1, 0}, TVec3f{1, 7, 0}}) {
    plain->Vertices.AppendVector(p);
    plain->Colors.AppendXYZW(1, 0, 0, 1);
  }
  // No mode was set, so the default draws separate triangles. Pixel 4 is unit 2, inside the corner
  // at (1, 1).
  EXPECT_EQ(ColorAt(Frame(), 4, 4), "red");
  plain->Mode = odmTriangleStrip;
  plain->Vertices.AppendXYZ(7, 7, 0);
  plain->Colors.AppendXYZW(0, 0, 1, 1);
  // Mode and vertices were changed directly, so the mesh must be told before the next frame shows
  // them.
  mesh->MarkStructureChanged();
  const std::vector<uint8_t> strip = Frame();
  EXPECT_EQ(ColorAt(strip, 4, 4), "red");
  // The fourth vertex adds the triangle beyond the diagonal x + y = 8. Pixel 10 is about unit 5 on
  // both axes, past that line, where red and blue mix.
  EXPECT_EQ(ColorAt(strip, 10, 10), "other");  // blended toward the blue corner

  // A morphable object drawn straight from morph target 1 through its
  // first group: a square at x 9..13.
  TMeshObjectList morphs;
  auto* m = new TMorphableMeshObject(&morphs);
  m->Mode = odmFaceGroups;
  auto* g = new TFGIndexTexCoordList(&m->FaceGroups);
  for (int32_t i : {0, 1, 2, 0, 2, 3}) g->Add(i, 0, 0);
  // Target 0 is a square at x 1..5 and target 1 the same square at x 9..13, so the place of the
  // pixels tells which one was drawn.
  for (float x0 : {1.0f, 9.0f}) {
    auto* t = new TMeshMorphTarget(&m->MorphTargets);
    for (const TVec3f& p : {TVec3f{x0, 9, 0}, TVec3f{x0 + 4, 9, 0}, TVec3f{x0 + 4, 13, 0}, TVec3f{x0, 13, 0}})
      t->Vertices.AppendVector(p);
  }
  // These draws bypass Frame, so the strip from the last frame is cleared by hand, and the colour
  // is set here because the group names no material.
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(0, 0, 1, 1);
  morphs.DrawMorphFrameDirect(ctx, 1);
  morphs.DrawMorphFrameDirect(ctx, 5);  // no such frame: nothing
  std::vector<uint8_t> px(kSize * kSize * 4);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // Pixel 22 is unit 11, inside target 1. Pixel 6 is unit 3, where target 0 would have shown.
  EXPECT_EQ(ColorAt(px, 22, 22), "blue");
  EXPECT_EQ(ColorAt(px, 6, 22), "");
  // The direct draw must switch the vertex array off again, or later draws could read from a
  // pointer set for this object.
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

}  // namespace
}  // namespace engine
