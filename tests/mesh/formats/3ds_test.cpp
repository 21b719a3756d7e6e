// 3DS files made as chunk trees by the test-side writer: smoothing-group
// normals with vertex splitting, hidden and degenerate objects, materials
// with their texture beside the model, and damaged trees refused.
#include "mesh/3ds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../support/temp_folder.h"
#include "mesh/basemesh.h"
#include "mesh/modelformats.h"
#include "model_writers.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/textureimage.h"

namespace engine {
namespace {

using test::Chunk3ds;

// Writes generated bytes to a temporary file, loads it through the mesh's general file loader and
// checks either the resulting object or the error text. Load turns an Exception into its message,
// so one string comparison covers success, as the empty string, and refusal. The same mesh serves
// every load of a test, so counts checked after a second load also show that the first contents
// were replaced.
class Files3DS : public ::testing::Test {
 protected:
  void SetUp() override { RegisterModelFileFormats(); }
  std::string Load(const std::string& bytes, const std::string& name = "model.3ds") {
    test::WriteWholeFile(folder / name, bytes);
    try {
      mesh.LoadFromFile(folder / name);
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }
  // Dereferences without a check, so a test asserts a successful load or the object count before
  // calling it.
  TMeshObject& Obj(int i = 0) { return *mesh.GetMeshObjects().GetItems(i); }

  test::TempFolder folder;
  TKRTBaseMesh mesh;
};

float Dot(const TVec3f& a, const TVec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TEST_F(Files3DS, SmoothingGroupsDecideWhichVerticesAreShared) {
  // Without smoothing groups every corner after a vertex's first use is a
  // copy: 36 vertices, each face with its own flat normal.
  ASSERT_EQ(Load(test::File3ds({test::Object3ds("cube", test::CubeVertices(), test::CubeFaces())})), "");
  ASSERT_EQ(mesh.GetMeshObjects().Count(), 1);
  EXPECT_EQ(Obj().Name, "cube");
  // 12 faces of 3 corners give the 36.
  EXPECT_EQ(Obj().Vertices.Count(), 36);
  auto* fg = dynamic_cast<TFGVertexIndexList*>(Obj().FaceGroups.GetItems(0));
  ASSERT_EQ(fg->VertexIndexList.Count(), 36);
  for (int k = 0; k < 36; ++k) {
    // One index picks both normal and position, because a split vertex has its own copy of each.
    const TVec3f n = Obj().Normals[fg->VertexIndexList[k]];
    const TVec3f p = Obj().Vertices[fg->VertexIndexList[k]];
    // For a unit normal this sum is 1 only along an axis; (0.6, 0.8, 0) would give 1.4.
    EXPECT_FLOAT_EQ(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1) << k;  // axis-aligned
    // The cube is centred on the origin, so a corner's position points outward and a flipped
    // normal would make the product negative.
    EXPECT_GT(Dot(n, p), 0) << k;                                               // outward
  }
  // All faces in group 1: 8 shared vertices with averaged normals.
  ASSERT_EQ(Load(test::File3ds(
                {test::Object3ds("cube", test::CubeVertices(), test::CubeFaces(), std::vector<uint32_t>(12, 1))})),
            "");
  // The bound 1.6 below allows for uneven sums. Vertex 1 lies on two triangles of the +x side but
  // on one each of -y and -z, so its unit normal is (2, -1, -1) / sqrt(6) and the product 4 /
  // sqrt(6), about 1.63. An even sum, as at vertex 0, gives sqrt(3), about 1.73.
  EXPECT_EQ(Obj().Vertices.Count(), 8);
  // Summed face normals point outward, between the three faces.
  for (int v = 0; v < 8; ++v) EXPECT_GT(Dot(Obj().Normals[v], Obj().Vertices[v]), 1.6f) << v;

  // Two faces sharing an edge: masks 3 and 1 share their lowest bit, 2 and 1
  // do not.
  const std::vector<std::array<float, 3>> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // The faces share corners 0 and 2. Smoothed together they need the 4 given points; kept apart,
  // both shared corners are copied and 4 + 2 = 6 remain.
  for (auto [masks, vertices] : {std::pair{std::vector<uint32_t>{3, 1}, 4}, {std::vector<uint32_t>{2, 1}, 6}}) {
    ASSERT_EQ(Load(test::File3ds({test::Object3ds("q", quad, {{0, 1, 2}, {0, 2, 3}}, masks)})), "");
    EXPECT_EQ(Obj().Vertices.Count(), vertices) << masks[0];
  }
}

TEST_F(Files3DS, HiddenAndDegenerateObjectsAreLeftOut) {
  Chunk3ds hidden = test::Object3ds("hidden", test::CubeVertices(), test::CubeFaces());
  // The empty chunk 0x4010 sits directly under the object, beside its mesh chunk, and is the only
  // difference from the shown cube apart from the name.
  hidden.children.push_back({0x4010, "", {}});
  // Two points and no faces cannot form a triangle.
  const Chunk3ds two = test::Object3ds("two", {{0, 0, 0}, {1, 0, 0}}, {});
  const Chunk3ds shown = test::Object3ds("shown", test::CubeVertices(), test::CubeFaces());
  ASSERT_EQ(Load(test::File3ds({hidden, two, shown})), "");
  ASSERT_EQ(mesh.GetMeshObjects().Count(), 1);
  EXPECT_EQ(Obj().Name, "shown");
}

TEST_F(Files3DS, FilesWithoutA3DSRootAreRefused) {
  // A first chunk that is no root, and files too short for a chunk header.
  for (auto [bytes, message] : {std::pair{test::ChunkBytes({0x1234, "", {}}),
                                          "3DS: the first chunk 0x1234 is no 3DS, project or material library root"},
                                {std::string("MM\x06", 3), "3DS: 3 bytes, too short for the root chunk"},
                                {std::string(), "3DS: 0 bytes, too short for the root chunk"}}) {
    // The whole message is compared, including the byte count; a chunk header takes 6 bytes, so 3
    // and 0 are both too few.
    EXPECT_EQ(Load(bytes), message);
    EXPECT_EQ(mesh.GetMeshObjects().Count(), 0);
  }
}

TEST_F(Files3DS, MaterialGroupsBecomeLibraryMaterials) {
  TKRTMaterialLibrary library;
  mesh.SetMaterialLibrary(&library);
  test::Bytes tga;
  // An 18-byte TGA header for an uncompressed 1 x 1 image of 24 bits, followed by the three bytes
  // of its single pixel.
  tga.I8(0).I8(0).I8(2).Pad(9).I16(1).I16(1).I8(24).I8(0).I8(1).I8(2).I8(3);
  // The material below spells this path maps/WOOD.TGA, so the texture lookup has to cope with a
  // difference in case.
  test::WriteWholeFile(folder / "maps/wood.tga", tga.s);
  // Faces 0 to 2 go to "wood", face 3 to "missing", and faces 4 to 11 to no group. The entry is
  // called "Wood" while the group says "wood", so names must match regardless of case.
  const std::string bytes = test::File3ds(
      {test::Material3ds("Wood", {255, 51, 0}, {1, 1, 0.5f}, 25, 50, "maps/WOOD.TGA"),
       test::Object3ds("box", test::CubeVertices(), test::CubeFaces(), {}, {{"wood", {0, 1, 2}}, {"missing", {3}}})});
  ASSERT_EQ(Load(bytes), "");
  ASSERT_EQ(Obj().FaceGroups.Count(), 2);
  auto* wood = dynamic_cast<TFGVertexIndexList*>(Obj().FaceGroups.GetItems(0));
  EXPECT_EQ(wood->MaterialName, "wood");
  EXPECT_EQ(wood->VertexIndexList.Count(), 9);
  // Faces no group lists are not drawn.
  EXPECT_EQ(Obj().GetTriangleCount(), 4);
  TKRTMaterial& m = library.Materials().FindByName("wood")->Material();
  EXPECT_FLOAT_EQ(m.FrontProperties().Diffuse.Color().x, 1);
  // Diffuse was written as bytes, and 51 / 255 is 0.2.
  EXPECT_FLOAT_EQ(m.FrontProperties().Diffuse.Color().y, 0.2f);
  // The factor 0.75 scales the written specular 0.5 to 0.375 and is also expected as the alpha.
  EXPECT_FLOAT_EQ(m.FrontProperties().Specular.Color().z, 0.5f * 0.75f);
  EXPECT_FLOAT_EQ(m.FrontProperties().Specular.Color().w, 0.75f);
  EXPECT_EQ(m.FrontProperties().Shininess(), 64);
  EXPECT_FALSE(m.Texture().Disabled());
  // The width of 1 shows that the image file itself was read, not just named.
  EXPECT_EQ(m.Texture().Image()->GetWidth(), 1);
  // A group naming a material the file lacks gets a default one.
  EXPECT_NE(library.Materials().FindByName("missing"), nullptr);
}

TEST_F(Files3DS, DamagedChunkTreesAreRefused) {
  const Chunk3ds cube = test::Object3ds("cube", test::CubeVertices(), test::CubeFaces());
  Chunk3ds tooLong = cube;
  // children[0].children[0] is the vertex list 0x4110 inside the mesh chunk 0x4100. Only its
  // written length changes; the lengths around it stay correct.
  tooLong.children[0].children[0].lengthOverride = 5000;
  Chunk3ds tooShort = cube;
  // 3 is less than the 6 bytes of the chunk's own header, so a reader trusting it would step to a
  // position inside that header.
  tooShort.children[0].children[0].lengthOverride = 3;
  Chunk3ds deep{0x3D3D, "", {cube}};
  // Each round wraps the previous tree once more, which takes the nesting well past the limit of
  // 16.
  for (int i = 0; i < 20; ++i) deep = {0x3D3D, "", {deep}};
  Chunk3ds material = test::Material3ds("m", {1, 2, 3}, {0, 0, 0}, 0, 0);
  // A vertex list has no place inside a material.
  material.children.push_back({0x4110, "", {}});
  std::string bytes = test::File3ds({cube});

  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {test::File3ds({tooLong}), "of 5000 bytes reaches past its parent"},
      {test::File3ds({tooShort}), "of 3 bytes reaches past its parent"},
      {test::File3ds({deep}), "nested deeper than 16"},
      {test::File3ds({test::Object3ds("c", test::CubeVertices(), {{0, 1, 8}})}), "face corner 8 outside 8 vertices"},
      {test::File3ds({test::Object3ds("c", test::CubeVertices(), {{0, 1, 2}}, {}, {{"m", {1}}})}), "lists face 1 of 1"},
      {test::File3ds({material}), "An invalid Chunk structure was encountered"},
      {test::File3ds({test::Object3ds(std::string(300, 'n'), test::CubeVertices(), {})}), "longer than 255"},
      {bytes.substr(0, bytes.size() - 7), "reaches past its parent"},
  };
  for (const Case& c : cases) {
    // The second Load runs only when the check fails, to print the message actually received.
    EXPECT_NE(Load(c.bytes).find(c.message), std::string::npos) << c.message << ": " << Load(c.bytes);
    EXPECT_EQ(mesh.GetMeshObjects().Count(), 0) << c.message;
  }
  // A vertex count larger than its chunk.
  std::string huge = test::File3ds({cube});
  // The id 0x4110 as it stands in the file, low byte first.
  const size_t at = huge.find(std::string("\x10\x41", 2));
  ASSERT_NE(at, std::string::npos);
  // The count follows the 6-byte header, low byte first, and becomes 0x7fff. Those 32767 vertices
  // would need 12 bytes each, while the chunk holds only 8 of them.
  huge[at + 6] = char(0xff), huge[at + 7] = char(0x7f);
  EXPECT_NE(Load(huge).find("vertices need more bytes"), std::string::npos) << Load(huge);
}

}  // namespace
}  // namespace engine
