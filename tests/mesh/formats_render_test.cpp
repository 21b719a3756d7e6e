// Every model format loads from a pack archive through the base mesh's load
// from file and draws in real OpenGL pixels: a square over the middle of the
// view, in the colour its material gives (the MTL diffuse colour of an OBJ,
// the surface colour of an LWO), else in the base mesh's own material's
// diffuse grey.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/ortho_fixture.h"
#include "../support/pak_writer.h"
#include "../support/temp_folder.h"
#include "base/files/fileio.h"
#include "formats/model_writers.h"
#include "mesh/basemesh.h"
#include "mesh/krm.h"
#include "mesh/modelformats.h"
#include "render/materials/materiallibrary.h"

namespace engine {
namespace {

using test::Bytes;

// The square from (-4, -4) to (4, 4) at z = 0, counter-clockwise.
const float kCorners[4][2] = {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}};

std::string Md2Square() {
  test::Md2Model m;
  m.vertexCount = 4;
  // One texture coordinate is enough: the second triple of each triangle points all its corners at
  // entry 0.
  m.st = {{0, 0}};
  // The reader reverses the corners: give them clockwise.
  m.tris = {{{2, 1, 0}, {0, 0, 0}}, {{3, 2, 0}, {0, 0, 0}}};
  // A corner byte is scaled, then moved: 255 * 8/255 - 4 = 4 and 0 * 8/255 - 4 = -4, so the bytes
  // 0 and 255 reach exactly the corners of kCorners.
  test::Md2Frame f{{8.0f / 255, 8.0f / 255, 1}, {-4, -4, 0}, {{0, 0, 0}, {255, 0, 0}, {255, 255, 0}, {0, 255, 0}}};
  m.frames = {f};
  return test::Md2Bytes(m);
}

std::string KrmSquare() {
  TKRTBaseMesh mesh;
  // The constructor adds the object to the list, which owns it from then on; nothing here deletes
  // it. The face group and the morph target below work the same way.
  auto* m = new TMorphableMeshObject(&mesh.GetMeshObjects());
  m->Mode = odmFaceGroups;
  auto* fg = new TFGIndexTexCoordList(&m->FaceGroups);
  // Two counter-clockwise triangles, 0 1 2 and 0 2 3, share the diagonal from (-4, -4) to (4, 4).
  for (int k : {0, 1, 2, 0, 2, 3}) fg->Add(k, 0, 0);
  // The corners go into a morph target; the object's own Vertices stay empty, so the shape has to
  // come back from the target.
  auto* target = new TMeshMorphTarget(&m->MorphTargets);
  for (auto c : kCorners) target->Vertices.AppendXYZ(c[0], c[1], 0);
  TKRTKRMVectorFile file(&mesh);
  TMemoryStream s;
  file.WriteStream(s);
  // The length is passed explicitly because binary data may hold zero bytes, which would cut short
  // a string built from the pointer alone.
  return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

std::string KrsSquare() {
  test::KrsModel m;
  for (auto c : kCorners) m.positions.push_back({c[0], c[1], 0});
  m.indices = {0, 1, 2, 0, 2, 3};
  m.uv = {{0, 0}};
  m.uvIndices = {0, 0, 0, 0, 0, 0};
  m.bones = 1;
  // Each of the four vertices hangs on bone 0 with the full weight of 1, so the drawn corners
  // depend on that one bone's track.
  m.weights.assign(4, {{0, 1.0f}});
  m.tracks = {{{0, 0, 0, 0, 0, 0, 1}}};
  return test::KrsBytes(m);
}

std::string Square3ds() {
  std::vector<std::array<float, 3>> corners;
  for (auto c : kCorners) corners.push_back({c[0], c[1], 0});
  // The material's face list names faces 0 and 1, so both halves of the square turn red.
  return test::File3ds({test::Material3ds("Red", {255, 0, 0}, {0, 0, 0}, 0, 0),
                        test::Object3ds("square", corners, {{0, 1, 2}, {0, 2, 3}}, {}, {{"Red", {0, 1}}})});
}

std::string SquareLwo() {
  using namespace test;
  std::vector<std::array<float, 3>> corners;
  for (auto c : kCorners) corners.push_back({c[0], c[1], 0});
  // The polygon tag pair {0, 0} ties polygon 0 to tag 0, the name \"Blue\", which is how the quad
  // finds its surface. A diffuse level of 1 leaves the blue at full strength, hence the expected
  // 255.
  return LwoFile(LwoTags({"Blue"}) +
                 LwoSurface("Blue", "",
                            LwoSub("COLR", LwoFloat(0) + LwoFloat(0) + LwoFloat(1) + Bytes().BE16(0).s) +
                                LwoSub("DIFF", LwoFloat(1))) +
                 LwoLayer("square") + LwoPoints(corners) + LwoPolygons({{0, 1, 2, 3}}) + LwoPolygonTags({{0, 0}}));
}

struct Model {
  const char* file;  // name inside the archive
  // A function rather than ready data, so a model's bytes are built only when the loop reaches its
  // case.
  std::function<std::vector<test::PakEntry>()> entries;
  uint8_t r, g, b;
};

class FormatsRender : public test::OrthoGLTest {};

// Each case writes its model into a new archive, mounts it, loads the model by its file name and
// compares two pixels of one rendered frame.
TEST_F(FormatsRender, EveryFormatLoadsFromAnArchiveAndDraws) {
  RegisterModelFileFormats();
  // The formats that bring no colour expect 204 on each channel, which is a diffuse grey of 0.8:
  // 0.8 * 255 = 204.
  const Model models[] = {
      {"models\\square.md2",
       [] {
         return std::vector<test::PakEntry>{{".\\models\\square.md2", Md2Square()}};
       },
       204, 204, 204},
      {"models\\square.krm",
       [] {
         return std::vector<test::PakEntry>{{".\\models\\square.krm", KrmSquare()}};
       },
       204, 204, 204},
      {"models\\square.krs",
       [] {
         return std::vector<test::PakEntry>{{".\\models\\square.krs", KrsSquare()}};
       },
       204, 204, 204},
      {"models\\Square.OBJ",
       [] {
         // The load asks for Square.OBJ while the archive holds square.obj, so the lookup has to
         // ignore case. The mtllib line gives a bare name, so the material file must be found
         // beside the model inside the archive. Face indices count from 1 in this format.
         return std::vector<test::PakEntry>{
             {".\\models\\square.obj",
              "mtllib paint.mtl\nv -4 -4 0\nv 4 -4 0\nv 4 4 0\nv -4 4 0\nusemtl red\nf 1 2 3 4\n"},
             {".\\models\\paint.mtl", "newmtl red\nKd 1 0 0\n"}};
       },
       255, 0, 0},
      {"models\\square.3ds",
       [] {
         return std::vector<test::PakEntry>{{".\\models\\square.3ds", Square3ds()}};
       },
       255, 0, 0},
      {"models\\square.lwo",
       [] {
         return std::vector<test::PakEntry>{{".\\models\\square.lwo", SquareLwo()}};
       },
       0, 0, 255},
  };
  for (const Model& model : models) {
    test::TempFolder folder;
    test::WritePak(folder / "models.pak", model.entries());
    // The temporary folder holds just the pack, and io is never handed to the mesh, so the load
    // succeeds only while io is alive with the pack mounted.
    TKRTApplicationFileIO io;
    io.MountPakFolder(folder.Path(), false);
    TKRTMaterialLibrary library;
    auto* mesh = scene.ObjectRoot().CreateChild<TKRTBaseMesh>();
    mesh->SetMaterialLibrary(&library);
    // The square now spans 4 to 12 in x and y, which has to cover pixel (16, 16) and leave pixel
    // (2, 2) empty.
    mesh->SetPosition({8, 8, 0, 1});
    ASSERT_TRUE(mesh->LoadFromFile(folder.Path() + model.file)) << model.file;
    const std::vector<uint8_t> px = Frame();
    const uint8_t* centre = Pixel(px, 16, 16);
    EXPECT_NEAR(centre[0], model.r, 2) << model.file;
    EXPECT_NEAR(centre[1], model.g, 2) << model.file;
    EXPECT_NEAR(centre[2], model.b, 2) << model.file;
    // Outside the square nothing is drawn.
    EXPECT_EQ(Pixel(px, 2, 2)[0] + Pixel(px, 2, 2)[1] + Pixel(px, 2, 2)[2], 0) << model.file;
    // The scene outlives the loop body. Without this the old square would still be drawn in the
    // next case, holding a pointer to a material library that is already gone.
    delete mesh;
  }
}

}  // namespace
}  // namespace engine
