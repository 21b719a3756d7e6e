// OBJ and MTL files: real text files on disk with their material library and
// texture, the group and material rules, strips, errors with their lines,
// names that would leave the model's folder, and writing back.
#include "mesh/objfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "mesh/basemesh.h"
#include "mesh/modelformats.h"
#include "model_writers.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/textureimage.h"

namespace engine {
namespace {

using test::TempFolder;

// Writes OBJ text into a temporary folder, with material and texture files where needed, and loads
// it through the mesh. Load returns the error text or "" and keeps the line of a parse error in
// errorLine; Obj and Group then reach into the first mesh object. Materials land in the fixture's
// library, which outlives a load, so tests that need fresh ones clear it. Models live one level
// down, in models, which leaves room for files outside their folder. The last test goes the other
// way: it saves, reloads and compares.
class ObjFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterModelFileFormats();
    mesh.SetMaterialLibrary(&library);
  }
  // Loads text as models/<name>; the error text, or "".
  std::string Load(const std::string& text, const std::string& name = "model.obj") {
    test::WriteWholeFile(folder / ("models/" + name), text);
    try {
      mesh.LoadFromFile(folder / ("models/" + name));
    } catch (const Exception& e) {
      // Only this error class carries a line. For others errorLine keeps its old value, so a
      // caller that checks it sets it to 0 first.
      if (auto* obj = dynamic_cast<const EGLOBJFileError*>(&e)) errorLine = obj->Line;
      return e.what();
    }
    return "";
  }
  TMeshObject& Obj() { return *mesh.GetMeshObjects().GetItems(0); }
  // Needs a loaded mesh and a group of the OBJ reader's class, since the cast is not checked.
  TOBJFGVertexNormalTexIndexList& Group(int i) {
    return *dynamic_cast<TOBJFGVertexNormalTexIndexList*>(Obj().FaceGroups.GetItems(i));
  }

  TempFolder folder;
  // Declared before mesh, which is given its address: members are destroyed in reverse order, so
  // the library outlives the mesh.
  TKRTMaterialLibrary library;
  TKRTBaseMesh mesh;
  int32_t errorLine = 0;
};

// Counterclockwise seen from +z. The corners are 1 to 4 in OBJ text and 0 to 3 in the loaded
// lists.
const char* kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST_F(ObjFiles, LinesGiveVerticesOrClearErrors) {
  // Indices in the text count from 1, or back from the end when negative, while messages count
  // from 0. With 4 vertices, 5 is entry 4 and -5 is 4 - 5 = -1, both outside. The number after
  // "at" is the corner's place in the index list. The blank before "v 1" makes the command word
  // empty, hence ''.
  struct Case {
    std::string text;
    std::string error;  // "" for a load
    // 0 for errors that name a place in a list; no line is compared then.
    int line;
    // The last vertex expected. A missing third number counts as 0, and numbers past the third are
    // ignored.
    TVec3f vertex;
  } cases[] = {
      {"v 1 2\n", "", 0, {1, 2, 0}},
      {"# comment\r\n\r\nv 1 2 3 4 5\r\n", "", 0, {1, 2, 3}},
      {"v\t-1.5e1 +2 3\n", "", 0, {-15, 2, 3}},
      {"v 1 2 3\n v 1\n", "Unsupported Command ''", 2, {}},
      {"v 1 2 3\nv 1,5 2 3\n", "'1,5' is not a valid floating-point constant.", 2, {}},
      {"q 1 2 3\n", "q-line without preceding t-line.", 1, {}},
      {"v 1 2 3\nv 1 2 3\nv 1 2 3\nf 1 2 3\nq 1\n", "q-line without preceding t-line.", 5, {}},
      {"bogus 1\n", "Unsupported Command 'BOGUS'", 1, {}},
      {std::string(kSquare) + "f 1 2 5\n", "OBJ: vertex index 4 at 2 outside 4 entries", 0, {}},
      {std::string(kSquare) + "f 1 2 -5\n", "OBJ: vertex index -1 at 2 outside 4 entries", 0, {}},
      {std::string(kSquare) + "vn 0 0 1\nf 1//1 2//2 3//1\n", "OBJ: normal index 1 at 1 outside 1 entries", 0, {}},
      {std::string(kSquare) + "f 1/3 2 3\n", "OBJ: texture index 2 at 0 outside 0 entries", 0, {}},
  };
  for (const Case& c : cases) {
    errorLine = 0;
    const std::string error = Load(c.text);
    EXPECT_EQ(error, c.error) << c.text;
    if (!c.error.empty()) {
      if (c.line) {
        EXPECT_EQ(errorLine, c.line) << c.text;
      }
      EXPECT_EQ(mesh.GetMeshObjects().Count(), 0);
      continue;
    }
    const TVec3f v = Obj().Vertices[Obj().Vertices.Count() - 1];
    EXPECT_EQ(v.x, c.vertex.x) << c.text;
    EXPECT_EQ(v.y, c.vertex.y) << c.text;
    EXPECT_EQ(v.z, c.vertex.z) << c.text;
  }
}

TEST_F(ObjFiles, GroupsPolygonsStripsAndComputedNormals) {
  // The corner -1 means the last vertex, entry 3.
  ASSERT_EQ(Load(std::string(kSquare) + "f 1 2 3 -1\n"), "");
  ASSERT_EQ(Obj().FaceGroups.Count(), 1);
  EXPECT_EQ(Group(0).Name, "");
  ASSERT_EQ(Group(0).PolygonVertices()->Count(), 1);
  // The list holds the number of corners of each polygon. A polygon of n corners gives n - 2
  // triangles, so these 4 give the 2 checked below.
  EXPECT_EQ((*Group(0).PolygonVertices())[0], 4);
  EXPECT_EQ(Group(0).VertexIndexList[3], 3);
  EXPECT_EQ(Group(0).GetTriangleCount(), 2);
  // One computed normal per corner, facing +z for this winding.
  ASSERT_EQ(Obj().Normals.Count(), 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Group(0).NormalIndexList[k], k);
    EXPECT_FLOAT_EQ(Obj().Normals[k].z, 1);
  }
  // -1 marks a corner without a texture coordinate; unlike a vertex index of -1 it is no error.
  EXPECT_EQ(Group(0).TexCoordIndexList[0], -1);

  // Group names are told apart by case.
  ASSERT_EQ(Load(std::string(kSquare) + "g a\nf 1 2 3\ng A\nf 1 3 4\n"), "");
  ASSERT_EQ(Obj().FaceGroups.Count(), 2);
  EXPECT_EQ(Group(0).Name, "a");
  EXPECT_EQ(Group(1).Name, "A");

  // A strip with its "q" continuation, then an "f": a polygon group of its
  // own, never corners of the strip.
  ASSERT_EQ(Load(std::string(kSquare) + "vt 0 0\nt 1/1 2/1 4/1\nq 3/1\nf 1 2 3\n", "model.objf"), "");
  ASSERT_EQ(Obj().FaceGroups.Count(), 2);
  TOBJFGVertexNormalTexIndexList* strip = &Group(0);
  TOBJFGVertexNormalTexIndexList* poly = &Group(1);
  // Either order of the two groups is accepted, so the strip is picked by its mode.
  if (strip->GroupMode() != ogmTriangleStrip) std::swap(strip, poly);
  EXPECT_EQ(strip->GroupMode(), ogmTriangleStrip);
  EXPECT_EQ(strip->PolygonVertices(), nullptr);
  EXPECT_EQ(strip->VertexIndexList.Count(), 4);
  // A strip of n vertices gives n - 2 triangles: three from the t line and one from q make 4, so
  // 2.
  EXPECT_EQ(strip->GetTriangleCount(), 2);
  EXPECT_EQ(poly->GroupMode(), ogmPolygons);
  EXPECT_EQ(poly->GetTriangleCount(), 1);
  TAffineVectorList triangles;
  Obj().FaceGroups.AppendTriangles(&triangles, nullptr, nullptr);
  // Two triangles from the strip and one from the polygon, with three points each.
  EXPECT_EQ(triangles.Count(), 9);
}

TEST_F(ObjFiles, MaterialChangesAndLongFaceLinesStayLinear) {
  // 20,000 material changes between two materials: names do not grow with
  // each change (they once grew to a bad_alloc).
  std::string text = kSquare;
  // The material changes before each face, so each face ends up in a group of its own: 2 x 10000.
  for (int i = 0; i < 10000; ++i) text += "usemtl a\nf 1 2 3\nusemtl b\nf 1 3 4\n";
  ASSERT_EQ(Load(text), "");
  ASSERT_EQ(Obj().FaceGroups.Count(), 20000);
  // Material a was in force at the first face, so its groups keep the plain name, here ""; b is
  // added after a dash. The expected name follows from MaterialName, so group order does not
  // matter.
  for (int i = 0; i < Obj().FaceGroups.Count(); ++i)
    ASSERT_EQ(Group(i).Name, Group(i).MaterialName == "a" ? "" : "-b") << i;

  // One polygon of 200,000 corners on one line.
  text = std::string(kSquare) + "f";
  // A 0 after a slash counts as no reference: the file has neither vt nor vn lines and still
  // loads. Even corners use vertex 1 and odd ones vertex 2, so corner 199999 becomes entry 1.
  for (int i = 0; i < 200000; ++i) text += i % 2 ? " 2" : " 1/0/0";
  ASSERT_EQ(Load(text + "\n"), "");
  ASSERT_EQ(Group(0).PolygonVertices()->Count(), 1);
  EXPECT_EQ((*Group(0).PolygonVertices())[0], 200000);
  EXPECT_EQ(Group(0).VertexIndexList[199999], 1);
}

// A 2 x 1 24-bit TGA, bottom row first.
std::string Tga() {
  test::Bytes b;
  // These fields make the 18-byte header; two pixels of three bytes follow, with no padding after
  // the row.
  b.I8(0).I8(0).I8(2).Pad(9).I16(2).I16(1).I8(24).I8(0);
  b.I8(0).I8(0).I8(255).I8(255).I8(0).I8(0);
  return b.s;
}

TEST_F(ObjFiles, MaterialsComeFromTheLibraryBesideTheModel) {
  // The entry skin has indented lines and a comma after a number; cloth has other letter case, a
  // tab and a backslash in its path. The entry lit names a texture that does not exist, which the
  // first load does not notice because no face uses lit.
  test::WriteWholeFile(folder / "models/lib.mtl",
                       "# materials\n"
                       "newmtl skin\n  Kd 1 0 0\n d 0.5\n Ns 96.078431\n illum 2\n Ks 0.25, 0.5 1\n"
                       "NEWMTL\tcloth\nKd 0.5 0.5 0.5\nmap_Kd tex\\cloth.tga\nillum 7\n"
                       "newmtl  spaced\nKd 0 0 1\n"
                       "newmtl lit\nillum 0\nKa 0.1\nmap_Kd missing.tga\n");
  // Upper case on disk and lower case in the library, so the name must be matched without case
  // even where the file system tells them apart.
  test::WriteWholeFile(folder / "models/tex/CLOTH.TGA", Tga());
  ASSERT_EQ(Load(std::string("mtllib lib.mtl\n") + kSquare +
                 "g body\nf 1 2 3\nusemtl skin\nf 1 2 3\nusemtl cloth\nf 1 3 4\nusemtl spaced\nf 1 2 3\n"),
            "");
  // Groups sorted by material: "" body, then cloth, skin and spaced by name.
  // Each material change names the group after the group's own name, not
  // after the name the last material made.
  std::vector<std::string> names, materials;
  for (int i = 0; i < Obj().FaceGroups.Count(); ++i) names.push_back(Group(i).Name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"body", "body-cloth", "body-skin", "body-spaced"}));

  TKRTLibMaterial* skin = library.Materials().FindByName("skin");
  ASSERT_NE(skin, nullptr);
  TKRTMaterial& s = skin->Material();
  EXPECT_EQ(s.FrontProperties().Diffuse.Color().x, 1);
  EXPECT_EQ(s.FrontProperties().Diffuse.Color().w, 0.5f);
  // The line d 0.5 sets the diffuse alpha and also turns on blending.
  EXPECT_EQ(s.BlendingMode(), bmTransparency);
  EXPECT_EQ(s.FrontProperties().Shininess(), 1);
  EXPECT_EQ(s.FrontProperties().Specular.Color().y, 0.5f);
  EXPECT_EQ(s.FrontProperties().Specular.Color().w, 0);
  // skin has no Ka line, so the ambient colour keeps its default.
  EXPECT_FLOAT_EQ(s.FrontProperties().Ambient.Color().x, 0.2f);

  // A tab after NEWMTL is read; the texture is found in the model's folder
  // whatever the case; an unknown illum resets the diffuse colour.
  TKRTMaterial& c = library.Materials().FindByName("cloth")->Material();
  EXPECT_FLOAT_EQ(c.FrontProperties().Diffuse.Color().x, 0.8f);
  EXPECT_TRUE(c.HasOption(moNoLighting));
  EXPECT_FALSE(c.Texture().Disabled());
  EXPECT_EQ(c.Texture().TextureMode(), tmModulate);
  EXPECT_EQ(c.Texture().Image()->GetWidth(), 2);
  // Two blanks after NEWMTL: the entry is not found; defaults stay.
  EXPECT_FLOAT_EQ(library.Materials().FindByName("spaced")->Material().FrontProperties().Diffuse.Color().z, 0.8f);

  // A missing texture fails the load unless missing textures are ignored.
  EXPECT_NE(Load(std::string("mtllib lib.mtl\n") + kSquare + "usemtl lit\nf 1 2 3\n"), "");
  // The library outlives the failed load; a lit left behind by it could answer to the name in the
  // next one.
  library.Materials().Clear();
  // Makes the mesh carry on when a texture file is missing, so the same text now loads.
  mesh.SubclassFlag2 = true;
  EXPECT_EQ(Load(std::string("mtllib lib.mtl\n") + kSquare + "usemtl lit\nf 1 2 3\n"), "");
  TKRTMaterial& lit = library.Materials().FindByName("lit")->Material();
  EXPECT_TRUE(lit.HasOption(moNoLighting));
  EXPECT_EQ(lit.FrontProperties().Ambient.Color().x, 0.1f);
  // Ka had a single number; the ones left out count as 0.
  EXPECT_EQ(lit.FrontProperties().Ambient.Color().y, 0);
}

TEST_F(ObjFiles, NamesLeavingTheModelFolderAreRefused) {
  // A real file that would set red's diffuse x to 1. The loop expects the default 0.8, which shows
  // that the file was not read.
  test::WriteWholeFile(folder / "outside.mtl", "newmtl red\nKd 1 0 0\n");
  test::WriteWholeFile(folder / "models/inside.mtl", "newmtl red\nKd 1 0 0\nmap_Kd ../tex.tga\n");
  test::WriteWholeFile(folder / "tex.tga", Tga());
  // Ways out of models: a parent step with either slash, an absolute path, one level down and two
  // up, and a drive letter. The load still succeeds; a refused library only leaves the material at
  // its defaults.
  for (const std::string& lib : std::vector<std::string>{"../outside.mtl", "..\\outside.mtl", folder / "outside.mtl",
                                                         "sub/../../outside.mtl", "c:\\outside.mtl"}) {
    library.Materials().Clear();
    ASSERT_EQ(Load("mtllib " + lib + "\n" + kSquare + "usemtl red\nf 1 2 3\n"), "") << lib;
    EXPECT_FLOAT_EQ(library.Materials().FindByName("red")->Material().FrontProperties().Diffuse.Color().x, 0.8f) << lib;
  }
  // Inside the folder the library is read, and its texture outside is not.
  library.Materials().Clear();
  // The texture path climbs out of models, so the texture is left out without an error, although
  // this mesh was not told to ignore missing textures.
  ASSERT_EQ(Load(std::string("mtllib inside.mtl\n") + kSquare + "usemtl red\nf 1 2 3\n"), "");
  TKRTMaterial& red = library.Materials().FindByName("red")->Material();
  EXPECT_EQ(red.FrontProperties().Diffuse.Color().x, 1);
  EXPECT_TRUE(red.Texture().Disabled());
}

std::string Save(TKRTBaseMesh& mesh) {
  TKRTOBJVectorFile file(&mesh);
  TMemoryStream s;
  file.WriteStream(s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

TEST_F(ObjFiles, WrittenModelsReadBackTheSame) {
  // Corners with and without texture and normal are mixed. The file has one normal, so the three
  // corners lacking one get computed normals, appended as entries 2, 3 and 4. That gives 4//2,
  // 5/2/3 and 2//4 in the written text.
  const std::string text = std::string(kSquare) +
                           "v 0.1 0.2 0.3\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n"
                           "g top\nf 1/1/1 2/2/1 3/3/1 4\ng side\nf 1//1 5/2 2\n";
  ASSERT_EQ(Load(text), "");
  const std::string written = Save(mesh);
  EXPECT_EQ(written.substr(0, 34), "# OBJ-File exported by Kestrow\r\n\r\n");
  // Fifteen decimals here are more than the nine digits a 32-bit float needs, so coordinates read
  // back exactly and can be compared with EXPECT_EQ.
  EXPECT_NE(written.find("v 0.100000001490116 0.200000002980232 0.300000011920929\r\n"), std::string::npos);
  EXPECT_NE(written.find("f 1/1/1 2/2/1 3/3/1 4//2 \r\n"), std::string::npos);
  EXPECT_NE(written.find("f 1//1 5/2/3 2//4 \r\n"), std::string::npos);

  TKRTBaseMesh back;
  TempFolder other;
  test::WriteWholeFile(other / "back.obj", written);
  back.LoadFromFile(other / "back.obj");
  const TMeshObject& a = Obj();
  const TMeshObject& b = *back.GetMeshObjects().GetItems(0);
  ASSERT_EQ(a.Vertices.Count(), b.Vertices.Count());
  for (int i = 0; i < a.Vertices.Count(); ++i) EXPECT_EQ(a.Vertices[i].x, b.Vertices[i].x);
  // The written file has a normal for each corner, so the second load has none to compute and the
  // count stays at 4.
  ASSERT_EQ(a.Normals.Count(), b.Normals.Count());
  ASSERT_EQ(a.TexCoords.Count(), b.TexCoords.Count());
  ASSERT_EQ(a.FaceGroups.Count(), b.FaceGroups.Count());
  for (int g = 0; g < a.FaceGroups.Count(); ++g) {
    auto* ga = dynamic_cast<const TOBJFGVertexNormalTexIndexList*>(a.FaceGroups.GetItems(g));
    auto* gb = dynamic_cast<const TOBJFGVertexNormalTexIndexList*>(b.FaceGroups.GetItems(g));
    // Triangles compare the shape whatever mode a group has; the index lists are compared only for
    // polygon groups.
    TAffineVectorList ta, tb, na, nb;
    ga->AppendTriangles(&ta, nullptr, &na);
    gb->AppendTriangles(&tb, nullptr, &nb);
    ASSERT_EQ(ta.Count(), tb.Count()) << g;
    for (int k = 0; k < ta.Count(); ++k) {
      EXPECT_EQ(ta[k].x, tb[k].x);
      EXPECT_EQ(ta[k].y, tb[k].y);
      EXPECT_EQ(na[k].z, nb[k].z);
    }
    if (ga->GroupMode() == ogmPolygons) {
      EXPECT_EQ(ga->Name, gb->Name);
      EXPECT_EQ(ga->VertexIndexList.Count(), gb->VertexIndexList.Count());
      for (int k = 0; k < ga->VertexIndexList.Count(); ++k) {
        EXPECT_EQ(ga->VertexIndexList[k], gb->VertexIndexList[k]);
        EXPECT_EQ(ga->TexCoordIndexList[k], gb->TexCoordIndexList[k]);
        EXPECT_EQ(ga->NormalIndexList[k], gb->NormalIndexList[k]);
      }
    }
  }

  // Corner texture coordinates are written one per corner and referenced by
  // corner, so two corners on one vertex keep their own coordinates.
  TKRTBaseMesh morph;
  // Built by hand with a face group that stores texture coordinates per corner, so the writer
  // meets a group class other than the OBJ reader's.
  auto* m = new TMeshObject(&morph.GetMeshObjects());
  for (int i = 0; i < 3; ++i) m->Vertices.AppendXYZ(float(i), float(i % 2), 0);
  auto* fg = new TFGIndexTexCoordList(&m->FaceGroups);
  fg->Add(0, 0, 0), fg->Add(1, 1, 0), fg->Add(2, 1, 1);
  fg->Add(0, 0.5f, 0.5f), fg->Add(2, 0.25f, 0), fg->Add(1, 0, 1);
  const std::string corners = Save(morph);
  // The first number is the vertex index plus 1, the second the corner's place from 1 to 6. The
  // fifth Add, on vertex 2, becomes 3/5.
  EXPECT_NE(corners.find("f 1/1 2/2 3/3\r\nf 1/4 3/5 2/6\r\n"), std::string::npos) << corners;

  // No mesh objects: the header alone.
  TKRTBaseMesh empty;
  EXPECT_EQ(Save(empty), "# OBJ-File exported by Kestrow\r\n\r\n");
}

}  // namespace
}  // namespace engine
