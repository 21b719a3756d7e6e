// LWO2 files made by the test-side writer: surfaces as library materials
// (alpha the complement of transparency, inherited settings), polygons
// split by surface tag into triangles, texture maps, corner normals smoothed
// within each polygon's own surface, and damaged forms refused.
#include "mesh/lwo.h"

#include <gtest/gtest.h>

#include <string>

#include "../../support/temp_folder.h"
#include "mesh/basemesh.h"
#include "mesh/modelformats.h"
#include "model_writers.h"
#include "render/materials/materiallibrary.h"

namespace engine {
namespace {

using namespace test;

// Loads generated LWO2 bytes into a mesh tied to a material library, then checks materials, face
// groups and normals, or the error text. SetUp joins mesh and library before any load, so that
// surfaces arrive in the library under their own names. Load returns the empty string on success
// and the exception's message otherwise. Mesh and library are shared by all loads within one test.
class LwoFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterModelFileFormats();
    mesh.SetMaterialLibrary(&library);
  }
  std::string Load(const std::string& bytes) {
    WriteWholeFile(folder / "model.lwo", bytes);
    try {
      mesh.LoadFromFile(folder / "model.lwo");
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }
  TMeshObject& Obj(int i = 0) { return *mesh.GetMeshObjects().GetItems(i); }
  // The name must already be in the library, since the lookup result is dereferenced unchecked.
  TKRTMaterial& Mat(const std::string& name) { return library.Materials().FindByName(name)->Material(); }

  TempFolder folder;
  // Declared before mesh, which is given its address, so it is destroyed after mesh.
  TKRTMaterialLibrary library;
  TKRTBaseMesh mesh;
};

// The first four points form a unit square for the quad tests; the total of 5 reappears in the
// messages for bad point numbers.
const std::vector<std::array<float, 3>> kPentagon = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 2, 0}};

TEST_F(LwoFiles, SurfacesBecomeMaterials) {
  // Paint sets each value the test reads back, Plain leaves out colour and transparency, and Child
  // names Paint as its source and overrides only the transparency.
  const std::string surfaces =
      LwoSurface("Paint", "",
                 LwoSub("COLR", LwoFloat(1) + LwoFloat(0.5f) + LwoFloat(0) + Bytes().BE16(0).s) +
                     LwoSub("DIFF", LwoFloat(0.8f) + Bytes().BE16(0).s) + LwoSub("TRAN", LwoFloat(0.25f)) +
                     LwoSub("GLOS", LwoFloat(0.4f)) + LwoSub("LUMI", LwoFloat(0.5f)) +
                     LwoSub("SIDE", Bytes().BE16(3).s)) +
      LwoSurface("Plain", "", LwoSub("DIFF", LwoFloat(0.5f)) + LwoSub("GLOS", LwoFloat(1))) +
      LwoSurface("Child", "Paint", LwoSub("TRAN", LwoFloat(0)));
  // The tag list names only Paint, yet all three surfaces are expected as materials, so they come
  // from the SURF chunks and not from the tags.
  ASSERT_EQ(Load(LwoFile(LwoTags({"Paint"}) + surfaces + LwoLayer("body") + LwoPoints(kPentagon))), "");
  const TKRTFaceProperties& paint = Mat("Paint").FrontProperties();
  // Colour (1, 0.5, 0) times the diffuse level 0.8 gives 0.8 and 0.4; alpha is 1 - 0.25.
  EXPECT_FLOAT_EQ(paint.Diffuse.Color().x, 0.8f);
  EXPECT_FLOAT_EQ(paint.Diffuse.Color().y, 0.4f);
  EXPECT_FLOAT_EQ(paint.Diffuse.Color().w, 0.75f);
  EXPECT_EQ(Mat("Paint").BlendingMode(), bmTransparency);
  // Both expected exponents fit 2 to the power of 7 times the gloss: 0.4 gives 2^2.8, about 6.96
  // and rounded to 7, and Plain's 1 gives 128.
  EXPECT_EQ(paint.Shininess(), 7);
  EXPECT_FLOAT_EQ(paint.Emission.Color().x, 0.5f);
  // SIDE 3 makes the surface two-sided, so the back gets the same colour.
  EXPECT_FLOAT_EQ(Mat("Paint").BackProperties().Diffuse.Color().y, 0.4f);
  // No colour counts (0, 1, 2); no transparency is opaque.
  const TKRTFaceProperties& plain = Mat("Plain").FrontProperties();
  EXPECT_FLOAT_EQ(plain.Diffuse.Color().x, 0);
  // The default colour (0, 1, 2) times the diffuse level 0.5 gives 0, 0.5 and 1.
  EXPECT_FLOAT_EQ(plain.Diffuse.Color().y, 0.5f);
  EXPECT_FLOAT_EQ(plain.Diffuse.Color().z, 1);
  EXPECT_FLOAT_EQ(plain.Diffuse.Color().w, 1);
  EXPECT_EQ(plain.Shininess(), 128);
  EXPECT_EQ(Mat("Plain").BlendingMode(), bmOpaque);
  // What a surface lacks comes from its source surface.
  EXPECT_FLOAT_EQ(Mat("Child").FrontProperties().Diffuse.Color().y, 0.4f);
  // Child's own transparency of 0 wins over the 0.25 of its source.
  EXPECT_FLOAT_EQ(Mat("Child").FrontProperties().Diffuse.Color().w, 1);
  // A layer without polygons: its points, no face groups.
  EXPECT_EQ(Obj().Name, "body");
  EXPECT_EQ(Obj().Vertices.Count(), 5);
  EXPECT_EQ(Obj().FaceGroups.Count(), 0);
}

TEST_F(LwoFiles, PolygonsSplitByTagIntoTriangles) {
  // Point 1 has two texture entries and point 0 none. The polygons are a quad, a pentagon, a
  // two-point line and a triangle, with a flag bit in every count word that must not be read as
  // part of the count. Tag 1 is "A" and tag 0 is "B".
  const std::string file = LwoFile(
      LwoTags({"B", "A"}) + LwoSurface("A", "", "") + LwoSurface("B", "", "") + LwoLayer("one") + LwoPoints(kPentagon) +
      LwoUVMap({{1, 0.5f, 0.25f}, {1, 1, 0.75f}}) + LwoPolygons({{0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 1}, {1, 2, 3}}, 1) +
      LwoPolygonTags({{3, 1}, {0, 0}, {1, 0}, {2, 1}}));
  ASSERT_EQ(Load(file), "");
  TMeshObject& m = Obj();
  EXPECT_FLOAT_EQ(m.TexCoords[1].x, 1);  // the later entry stays
  EXPECT_FLOAT_EQ(m.TexCoords[1].y, 0.75f);
  EXPECT_FLOAT_EQ(m.TexCoords[0].x, 0);
  ASSERT_EQ(m.FaceGroups.Count(), 2);
  // Tags in order of first appearance: A (polygons 3 and 2), then B
  // (polygons 0 and the pentagon, which gives nothing).
  auto* a = dynamic_cast<TFGVertexNormalTexIndexList*>(m.FaceGroups.GetItems(0));
  auto* b = dynamic_cast<TFGVertexNormalTexIndexList*>(m.FaceGroups.GetItems(1));
  // Lets the checks below hold for either order of the two groups.
  if (a->MaterialName != "A") std::swap(a, b);
  EXPECT_EQ(a->MaterialName, "A");
  auto list = [](const TIntegerList& l) { return std::vector<int32_t>(l.begin(), l.end()); };
  // Triangle 3 comes first, as its tag pair does. The two-point polygon 2 follows, closed into the
  // flat triangle 0, 1, 0.
  EXPECT_EQ(list(a->VertexIndexList), (std::vector<int32_t>{1, 2, 3, 0, 1, 0}));
  // The quad is cut as a fan from its first corner.
  EXPECT_EQ(list(b->VertexIndexList), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(list(b->TexCoordIndexList), list(b->VertexIndexList));
  // Normals are stored per corner, not per point: 6 corners in each of the two groups.
  EXPECT_EQ(m.Normals.Count(), 12);
}

TEST_F(LwoFiles, CornerNormalsSmoothWithinTheirOwnSurface) {
  // Two triangles folded at right angles along the edge 0-1.
  const std::vector<std::array<float, 3>> fold = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Sharp has no smoothing angle. Soft allows 1.6 radians, just above the right angle of about
  // 1.571 between the two triangles.
  for (auto [tag, smooth] : {std::pair{0, false}, {1, true}}) {
    const std::string file =
        LwoFile(LwoTags({"Sharp", "Soft"}) + LwoSurface("Sharp", "", "") +
                LwoSurface("Soft", "", LwoSub("SMAN", LwoFloat(1.6f))) + LwoLayer("fold") + LwoPoints(fold) +
                LwoPolygons({{0, 1, 2}, {1, 0, 3}}) + LwoPolygonTags({{0, tag}, {1, tag}}));
    ASSERT_EQ(Load(file), "");
    // The first corner (point 0) of the first triangle.
    const TVec3f n = Obj().Normals[0];
    if (smooth) {
      // The triangles face +z and +y, so their normalised sum is (0, 1, 1) / sqrt(2).
      EXPECT_NEAR(n.y, 0.7071f, 1e-4);
      EXPECT_NEAR(n.z, 0.7071f, 1e-4);
    } else {
      // Unsmoothed, the corner keeps the +z normal of its own triangle.
      EXPECT_NEAR(n.z, 1, 1e-6);
      EXPECT_NEAR(n.y, 0, 1e-6);
    }
  }
}

TEST_F(LwoFiles, APointOfManyPolygonsIsSmoothedOnce) {
  // A fan of 20,000 triangles around point 0, all facing -z: every corner
  // at point 0 smooths over the same 20,000 polygons.
  const int n = 20000;
  std::vector<std::array<float, 3>> points = {{0, 0, 0}};
  std::vector<std::vector<int>> fan;
  std::vector<std::pair<int, int>> tags;
  // One rim point more than there are triangles, because triangle i also uses point i + 1. The
  // highest number, 20001, still fits the two-byte indices the writer produces.
  for (int i = 1; i <= n + 1; ++i) points.push_back({float(i), 1, 0});
  for (int i = 1; i <= n; ++i) {
    fan.push_back({0, i, i + 1});
    tags.push_back({i - 1, 0});
  }
  ASSERT_EQ(Load(LwoFile(LwoTags({"Soft"}) + LwoSurface("Soft", "", LwoSub("SMAN", LwoFloat(1.6f))) + LwoLayer("fan") +
                         LwoPoints(points) + LwoPolygons(fan) + LwoPolygonTags(tags))),
            "");
  ASSERT_EQ(Obj().Normals.Count(), 3 * n);
  // The first corner is the crowded point 0; the last belongs to the final triangle alone. In a
  // flat fan both must be exactly -z.
  for (int k : {0, 3 * n - 1}) {
    EXPECT_EQ(Obj().Normals[k].z, -1) << k;
    EXPECT_EQ(Obj().Normals[k].x, 0) << k;
  }
}

TEST_F(LwoFiles, DamagedFormsAreRefused) {
  const std::string points = LwoPoints(kPentagon);
  // A sound start with one tag and five points; most cases append one bad chunk to it.
  const std::string good = LwoTags({"A"}) + LwoSurface("A", "", "") + LwoLayer("l") + points;
  // Some cases hinge on details. The lower-case "form" passes as magic, so the type LWOB is what
  // gets refused. The name "abc" has no terminator within its 3 bytes, and the pad byte after the
  // chunk must not serve as one. The last file is cut 11 bytes into POLS, leaving its 8-byte
  // header and 3 of 12 data bytes.
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {LwoFile(good, "JUNK"), "Invalid magic number. Not a valid Lightwave Object"},
      {LwoFile(good, "form", "LWOB"), "Only Version 6.0+ version objects are supported."},
      {"FO", "Invalid magic number"},
      {LwoFile(good + LwoChunk("PNTS", "", 4000)), "chunk PNTS of 4000 bytes reaches past the file"},
      {LwoFile(good + LwoPolygons({{0, 1, 5}})), "polygon 0 uses point 5 of 5"},
      {LwoFile(good + LwoUVMap({{7, 0, 0}})), "texture map \"uv\" names point 7 of 5"},
      {LwoFile(good + LwoPolygons({{0, 1, 2}}) + LwoPolygonTags({{1, 0}})), "polygon tag for polygon 1 of 1"},
      {LwoFile(good + LwoPolygons({{0, 1, 2}}) + LwoPolygonTags({{0, 3}})), "surface tag 3 of 1"},
      {LwoFile(LwoPoints(kPentagon)), "PNTS outside a layer"},
      {LwoFile(LwoLayer("l") + LwoPolygons({{0, 1, 2}})), "has polygons but no points"},
      {LwoFile(LwoChunk("SURF", "abc")), "file ends inside a name"},
      {LwoFile(good + LwoPolygons({{0, 1, 2}})).substr(0, LwoFile(good).size() + 11),
       "chunk POLS of 12 bytes reaches past the file"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(Load(c.bytes).find(c.message), std::string::npos) << c.message << ": " << Load(c.bytes);
    // A refused file must leave no partly built object behind.
    EXPECT_EQ(mesh.GetMeshObjects().Count(), 0) << c.message;
  }
}

}  // namespace
}  // namespace engine
