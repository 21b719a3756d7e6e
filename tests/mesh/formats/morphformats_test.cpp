// MD2, KRM and KRS files: fixtures made by the test-side writers and by the
// engine's own KRM writer, read through the base mesh's load from file;
// damaged files of every kind are refused with a clear error and leave no
// mesh objects behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "base/classes/classes.h"
#include "mesh/basemesh.h"
#include "mesh/krm.h"
#include "mesh/modelformats.h"
#include "mesh/skinning.h"
#include "model_writers.h"

namespace engine {
namespace {

using test::Bytes;
using test::TempFolder;

// Feeds byte strings of three model formats to the mesh loaders and checks what ends up in the
// mesh or in the error text. A model is built in memory, by a writer helper or by BuildMorphQuad
// and SaveKrm, sometimes damaged, and handed to Load, which answers with "" or the exception's
// text. The tests then look into the shared mesh through Morph or a cast to the expected class.
// That mesh keeps its state between loads within a test, while gtest gives each test a fresh
// fixture. SetUp registers the formats before a loader is looked up by file name.
class MorphFormats : public ::testing::Test {
 protected:
  void SetUp() override { RegisterModelFileFormats(); }
  // Loads bytes saved under name; the exception text, or "" when it loads.
  std::string Load(const std::string& name, const std::string& bytes, int32_t frameStep = 1) {
    test::WriteWholeFile(folder / name, bytes);
    try {
      // Step 1 takes the mesh's own file loading. Another step needs FrameStep set on the file
      // object between its creation and ReadStream, so that branch finds the class by file name
      // and feeds it the bytes from memory.
      if (frameStep == 1) {
        mesh.LoadFromFile(folder / name);
      } else {
        TMemoryStream s;
        s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        // Writing leaves the position at the end; without the rewind ReadStream would find no
        // bytes.
        s.SetPosition(0);
        auto file = GetVectorFileFormats().FindFromFileName(name)(&mesh);
        file->FrameStep = frameStep;
        file->ReadStream(s);
      }
    } catch (const EInvalidVectorFile& e) {
      // Only the loaders' own error type is turned into text. Another exception leaves Load and
      // fails the test, so a damaged file that ends in std::bad_alloc does not pass as refused.
      return e.what();
    }
    return "";
  }
  // Needs a loaded mesh whose object i is of the morphable class, since the result of the cast is
  // used unchecked. The tests therefore assert first that Load returned "".
  TMorphableMeshObject& Morph(int i = 0) {
    return *dynamic_cast<TMorphableMeshObject*>(mesh.GetMeshObjects().GetItems(i));
  }

  TempFolder folder;
  TKRTBaseMesh mesh;
};

test::Md2Model OneTriangleMd2(int frames) {
  test::Md2Model m;
  m.st = {{0, 0}, {128, 0}, {0, 64}};
  m.tris = {{{0, 1, 2}, {0, 1, 2}}};
  // A coordinate decodes as byte x scale + translation. Vertex 0 of frame 0 is 255 x 0.5 - 10 =
  // 117.5, then 0 x 1 + 0 = 0, then 128 x 2 + 1 = 257. The z translation 1 + f makes a decoded z
  // tell which frame it came from.
  for (int f = 0; f < frames; ++f)
    m.frames.push_back({{0.5f, 1, 2}, {-10, 0, 1 + float(f)}, {{255, 0, 128}, {0, 1, 0}, {2, 0, 0}}});
  return m;
}

TEST_F(MorphFormats, Md2ReversesCornersScalesTextureAndDecodesEveryFrame) {
  ASSERT_EQ(Load("m.md2", test::Md2Bytes(OneTriangleMd2(3)), 2), "");
  TMorphableMeshObject& m = Morph();
  auto* fg = dynamic_cast<TFGIndexTexCoordList*>(m.FaceGroups.GetItems(0));
  ASSERT_NE(fg, nullptr);
  EXPECT_EQ(fg->MaterialName, "");
  ASSERT_EQ(fg->VertexIndexList.Count(), 3);
  // Corner 0 is file vertex 2 with texture point (0, 64): 64 / 128 gives 0.5, and y changes its
  // sign. Corner 1 is (128, 0), and 128 / 256 gives 0.5. The skin is 256 wide and 128 high.
  const float expected[3][2] = {{0, -0.5f}, {0.5f, 0}, {0, 0}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(fg->VertexIndexList[c], 2 - c);
    EXPECT_FLOAT_EQ(fg->CornerTexCoords[c].x, expected[c][0]);
    EXPECT_FLOAT_EQ(fg->CornerTexCoords[c].y, expected[c][1]);
  }
  // Every frame, whatever the frame step; named by number.
  ASSERT_EQ(m.MorphTargets.Count(), 3);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(m.MorphTargets.GetItems(f)->Name, std::to_string(f));
  const TVec3f p = m.MorphTargets.GetItems(0)->Vertices[0];
  EXPECT_FLOAT_EQ(p.x, 117.5f);
  EXPECT_FLOAT_EQ(p.y, 0);
  EXPECT_FLOAT_EQ(p.z, 257);
  // Frame 2 has translation 3, so 128 x 2 + 3 = 259.
  EXPECT_FLOAT_EQ(m.MorphTargets.GetItems(2)->Vertices[0].z, 259);
  // Morphed to target 0, with normals from the triangle.
  EXPECT_EQ(m.Vertices.Count(), 3);
  EXPECT_EQ(m.Normals.Count(), 3);

  // No frames: the face group without vertices.
  mesh.GetMeshObjects().Clear();
  // Step 2 goes round LoadFromFile, and Load does not empty the mesh itself. Without the Clear,
  // Morph() could return the three-frame object from above.
  ASSERT_EQ(Load("m.md2", test::Md2Bytes(OneTriangleMd2(0)), 2), "");
  EXPECT_EQ(Morph().MorphTargets.Count(), 0);
  EXPECT_EQ(Morph().Vertices.Count(), 0);
  EXPECT_EQ(Morph().FaceGroups.Count(), 1);
}

TEST_F(MorphFormats, DamagedMd2FilesAreRefused) {
  // A case changes one thing in a sound two-frame model before it is turned into bytes; message is
  // the part of the error that must appear. A count override leaves the lists at their real
  // length, so the header claims what the data does not hold. With 3 vertices an MD2 frame takes
  // 24 + 16 + 3 x 4 = 52 bytes, so 44 is too small.
  struct Case {
    const char* name;
    void (*damage)(test::Md2Model&);
    const char* message;
  } cases[] = {
      {"negative vertices", [](test::Md2Model& m) { m.vertexCountOverride = -3; }, "negative count of vertices"},
      {"huge triangles", [](test::Md2Model& m) { m.triCountOverride = 0x7fffffff; }, "triangles need more bytes"},
      {"huge frames", [](test::Md2Model& m) { m.frameCountOverride = 100000; }, "frames need more bytes"},
      {"negative texcoords", [](test::Md2Model& m) { m.texCountOverride = -1; }, "negative count"},
      {"vertex index", [](test::Md2Model& m) { m.tris[0].v[1] = 3; }, "vertex index 3 outside 3"},
      {"negative vertex index", [](test::Md2Model& m) { m.tris[0].v[1] = -2; }, "vertex index -2"},
      {"texture index", [](test::Md2Model& m) { m.tris[0].t[2] = 9; }, "texture coordinate index 9"},
      {"small frames", [](test::Md2Model& m) { m.frameSizeOverride = 44; }, "frame size 44 too small"},
      {"zero skin", [](test::Md2Model& m) { m.skinWidth = 0; }, "skin size 0 x 128"},
  };
  for (const Case& c : cases) {
    test::Md2Model m = OneTriangleMd2(2);
    c.damage(m);
    // An accepted file gives "", in which no message can be found, so loading without an error
    // fails here too.
    EXPECT_NE(Load("d.md2", test::Md2Bytes(m)).find(c.message), std::string::npos) << c.name;
    EXPECT_EQ(mesh.GetMeshObjects().Count(), 0) << c.name;
  }
  // Cut anywhere: the header, a triangle, a frame.
  const std::string whole = test::Md2Bytes(OneTriangleMd2(2));
  // The second cut keeps the 68-byte header, three texture points of 4 bytes and 5 of the
  // triangle's 12 bytes. The third loses just the last byte of the last frame.
  for (auto [cut, message] : {std::pair{size_t(10), "MD2: file ends inside the header"},
                              {size_t(68 + 12 + 5), "MD2: 1 triangles need more bytes than the file holds"},
                              {whole.size() - 1, "MD2: 2 frames need more bytes than the file holds"}}) {
    EXPECT_EQ(Load("cut.md2", whole.substr(0, cut)), message) << cut;
    EXPECT_EQ(mesh.GetMeshObjects().Count(), 0);
  }
}

// A quad of 4 vertices in two triangles (or one triangle of 3) with 3
// morph targets and colours.
void BuildMorphQuad(TKRTBaseMesh& mesh, bool quad = true) {
  // The mesh object, face group and targets are each handed their list on creation and are later
  // found through it; nothing here deletes them.
  auto* m = new TMorphableMeshObject(&mesh.GetMeshObjects());
  m->Mode = odmFaceGroups;
  auto* fg = new TFGIndexTexCoordList(&m->FaceGroups);
  const int corners[6] = {0, 1, 2, 0, 2, 3};
  // Texture coordinates differ from corner to corner, even where corners 0 and 3 share vertex 0,
  // so a lost or swapped corner shows. Corner 5 gets (1.25, -0.125), so values outside 0 to 1 must
  // survive too.
  for (int k = 0; k < (quad ? 6 : 3); ++k) fg->Add(corners[k], 0.25f * float(k), 0.5f - 0.125f * float(k));
  for (int t = 0; t < 3; ++t) {
    auto* target = new TMeshMorphTarget(&m->MorphTargets);
    target->Name = "t" + std::to_string(t);
    // Target t lies flat at z = t, so the z of one vertex tells which target it came from.
    const float z = float(t);
    // Without quad the corner (1, 1) is left out, since 1 + 1 is not below 2. Three vertices
    // remain, which fits the indices 0, 1 and 2 used above.
    for (auto [x, y] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}})
      if (quad || x + y < 2) target->Vertices.AppendXYZ(x, y, z);
  }
  // Up to here only the targets were given positions; the object's own vertex list comes from
  // target 0.
  m->MorphToTarget(0);
  for (int i = 0; i < (quad ? 4 : 3); ++i) m->Colors.AppendXYZW(0.1f * float(i), 0.5f, 1, 1);
}

// With a step of n the writer stores a target n times over, so the file has targets x n frames.
// The bytes are copied out while the stream still exists.
std::string SaveKrm(TKRTBaseMesh& mesh, int32_t frameStep) {
  TKRTKRMVectorFile file(&mesh);
  file.FrameStep = frameStep;
  TMemoryStream s;
  file.WriteStream(s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

TEST_F(MorphFormats, KrmWritesReadsAndWritesTheSameBytes) {
  TKRTBaseMesh source;
  BuildMorphQuad(source);
  const std::string written = SaveKrm(source, 2);
  // Header: frame count = 3 targets x step 2; frame size 16 x 4 + 16.
  EXPECT_EQ(written.substr(0, 4), "IDP2");
  // Header 68, one skin name 64, six corner texture points of 8, two triangles of 24, six frames
  // of 80 and four colours of 16 come to 772 bytes.
  EXPECT_EQ(written.size(), size_t(68 + 64 + 6 * 8 + 2 * 24 + 6 * 80 + 4 * 16));

  // Frames 0 and 1 hold target 0, 2 and 3 target 1, 4 and 5 target 2. Reading with the same step
  // keeps 0, 2 and 4, so the three targets return under their frame numbers instead of their old
  // names.
  ASSERT_EQ(Load("q.krm", written, 2), "");
  TMorphableMeshObject& m = Morph();
  ASSERT_EQ(m.MorphTargets.Count(), 3);
  EXPECT_EQ(m.MorphTargets.GetItems(1)->Name, "2");
  EXPECT_EQ(m.MorphTargets.GetItems(2)->Name, "4");
  EXPECT_FLOAT_EQ(m.MorphTargets.GetItems(2)->Vertices[3].z, 2);
  ASSERT_EQ(m.Colors.Count(), 4);
  EXPECT_FLOAT_EQ(m.Colors[3].x, 0.3f);
  auto* fg = dynamic_cast<TFGIndexTexCoordList*>(m.FaceGroups.GetItems(0));
  auto* orig = dynamic_cast<TFGIndexTexCoordList*>(
      dynamic_cast<TMeshObject*>(source.GetMeshObjects().GetItems(0))->FaceGroups.GetItems(0));
  ASSERT_EQ(fg->VertexIndexList.Count(), 6);
  for (int k = 0; k < 6; ++k) {
    // A write and a read together keep the corner order, unlike an MD2 load, which reverses it.
    EXPECT_EQ(fg->VertexIndexList[k], orig->VertexIndexList[k]);
    EXPECT_FLOAT_EQ(fg->CornerTexCoords[k].x, orig->CornerTexCoords[k].x);
    EXPECT_FLOAT_EQ(fg->CornerTexCoords[k].y, orig->CornerTexCoords[k].y);
  }
  // The targets are now called 0, 2 and 4 instead of t0, t1 and t2, so equal bytes also mean that
  // target names do not reach the file.
  EXPECT_EQ(SaveKrm(mesh, 2), written);

  // Step 1 keeps all six frames; frames 0 and 1 both hold target 0.
  mesh.GetMeshObjects().Clear();
  ASSERT_EQ(Load("q.krm", written), "");
  ASSERT_EQ(Morph().MorphTargets.Count(), 6);
  EXPECT_FLOAT_EQ(Morph().MorphTargets.GetItems(1)->Vertices[0].z, 0);
  EXPECT_FLOAT_EQ(Morph().MorphTargets.GetItems(5)->Vertices[0].z, 2);

  // Without colours the block is left out and read back empty.
  Morph().Colors.RemoveAllItems();
  // Six targets at step 1 make as many frames as three at step 2, so only the 4 x 16 colour bytes
  // go: 772 - 64 = 708.
  const std::string plain = SaveKrm(mesh, 1);
  EXPECT_EQ(plain.size(), written.size() - 64);
  ASSERT_EQ(Load("p.krm", plain), "");
  EXPECT_EQ(Morph().Colors.Count(), 0);

  // Nothing to write without a morphable object.
  TKRTBaseMesh empty;
  EXPECT_EQ(SaveKrm(empty, 1), "");
}

TEST_F(MorphFormats, KrmSecondaryFramesNumberOnAndMustFit) {
  TKRTBaseMesh source;
  BuildMorphQuad(source);
  const std::string written = SaveKrm(source, 1);
  ASSERT_EQ(Load("q.krm", written, 2), "");  // targets 0, 2
  ASSERT_EQ(Morph().MorphTargets.Count(), 2);
  TKRTKRMVectorFile file(&mesh);
  // The step belongs to the file object and not to the mesh, so this second reader needs it set
  // again. It picks frames 0 and 2 of the three.
  file.FrameStep = 2;
  TMemoryStream s;
  s.WriteBuffer(written.data(), int64_t(written.size()));
  s.SetPosition(0);
  // Adds targets to the object already in the mesh. The new names go on from 2 in steps of 2,
  // giving 4 and 6, although the frames are 0 and 2 of their own file.
  file.ReadSecondaryStream(s);
  std::vector<std::string> names;
  for (int i = 0; i < Morph().MorphTargets.Count(); ++i) names.push_back(Morph().MorphTargets.GetItems(i)->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"0", "2", "4", "6"}));
  EXPECT_EQ(mesh.GetMeshObjects().TargetFrameCount(), 4);

  // Frames of another vertex count do not fit.
  TKRTBaseMesh three;
  BuildMorphQuad(three, false);
  const std::string other = SaveKrm(three, 1);
  TMemoryStream s3;
  s3.WriteBuffer(other.data(), int64_t(other.size()));
  s3.SetPosition(0);
  try {
    file.ReadSecondaryStream(s3);
    ADD_FAILURE() << "frames of 3 vertices added to 4";
  } catch (const EInvalidVectorFile& e) {
    EXPECT_STREQ(e.what(), "KRM: frames of 3 vertices added to a mesh object of 4");
  }
  // The refused frames must leave no target behind.
  EXPECT_EQ(Morph().MorphTargets.Count(), 4);
}

TEST_F(MorphFormats, DamagedKrmFilesAreRefused) {
  TKRTBaseMesh source;
  BuildMorphQuad(source);
  const std::string good = SaveKrm(source, 1);
  // Returns a copy of good with four bytes at offset replaced by v, low byte first. The cast to
  // unsigned makes the shifts yield the two's complement bytes of a negative v: -4 becomes FC FF
  // FF FF.
  auto withInt = [&](size_t offset, int32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[offset + size_t(i)] = char(uint8_t(uint32_t(v) >> (8 * i)));
    return s;
  };
  // 68 + 64 + 48 = 180. A triangle is six int32, vertex indices first, so + 4 is the second vertex
  // index and + 12 the first texture index.
  const size_t triangles = 68 + 64 + 6 * 8;
  // Header offsets: 16 is the frame size, 20 the skin names, 24 the vertices, 40 the frames.
  // 0x40000000 frames of 80 bytes is a product that wraps to 0 in 32 bits, so the check has to
  // count wider. Index 4 is the first one outside four vertices. The last two cases cut off half
  // of the last colour and stop 50 bytes into the first frame of 80.
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {withInt(24, -4), "negative count of vertices"},
      {withInt(40, 0x40000000), "frames need more bytes"},
      {withInt(20, 0x7fffffff), "skin names need more bytes"},
      {withInt(16, 20), "frame size 20 too small"},
      {withInt(triangles + 4, 4), "vertex index 4 outside 4"},
      {withInt(triangles + 12, -1), "texture coordinate index -1"},
      {good.substr(0, good.size() - 8), "file ends inside the colour block"},
      {good.substr(0, 68 + 64 + 6 * 8 + 2 * 24 + 50), "3 frames need more bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(Load("d.krm", c.bytes).find(c.message), std::string::npos) << c.message;
    EXPECT_EQ(mesh.GetMeshObjects().Count(), 0);
  }
}

TEST_F(MorphFormats, FramesTimesTrianglesAreBoundedByTheFile) {
  // 3000 frames of one vertex and 3000 triangles: 168 KB, whose normals
  // would be computed 9 million times.
  const int n = 3000;
  // Taken alone, the counts fit the file: 68 + 4 + 3000 x 12 + 3000 x 44 = 168,072 bytes. Only the
  // product of frames and triangles is out of proportion, which a size check on one block cannot
  // notice.
  test::Md2Model md2;
  md2.vertexCount = 1;
  md2.st = {{0, 0}};
  md2.tris.assign(n, {{0, 0, 0}, {0, 0, 0}});
  md2.frames.assign(n, {{1, 1, 1}, {0, 0, 0}, {{1, 2, 3}}});
  // A KRM file of one vertex.
  auto krm = [](int triangles, int frames) {
    test::Bytes b;
    // These eleven 4-byte fields and the six zeros after them make the 68-byte header. Frame size
    // 32 is 16 name bytes plus one vertex of 16. A file made here loads further down, so a KRM
    // file is read without its last six header fields filled in.
    b.Str("IDP2").I32(8).I32(256).I32(256).I32(32).I32(0).I32(1).I32(1).I32(triangles).I32(0).I32(frames);
    for (int i = 0; i < 6; ++i) b.I32(0);
    b.F32(0).F32(0);
    // Zero bytes give six indices of 0, which are valid with one vertex and one texture point.
    for (int t = 0; t < triangles; ++t) b.Pad(24, '\0');
    for (int f = 0; f < frames; ++f) b.Pad(16, 'n').F32(1).F32(2).F32(3).I32(0);
    return b.s;
  };
  for (auto [name, bytes] : {std::pair{"w.md2", test::Md2Bytes(md2)}, {"w.krm", krm(n, n)}}) {
    const std::string message = Load(name, bytes);
    // The compared text stops before the file size, which differs by 4 bytes between the two
    // formats.
    EXPECT_NE(message.find("3000 frames of 3000 triangles, more than a file of"), std::string::npos) << message;
    EXPECT_EQ(mesh.GetMeshObjects().Count(), 0);
  }
  // Frames of a file of one triangle added to a loaded mesh of 3000.
  ASSERT_EQ(Load("one.krm", krm(n, 1)), "");
  // By its own count this file asks for 3000 frames times one triangle. Its frames go to the
  // loaded object with 3000 triangles, so the limit has to use the mesh's count, as the message
  // below shows.
  const std::string frames = krm(1, n);
  TKRTKRMVectorFile file(&mesh);
  TMemoryStream s;
  s.WriteBuffer(frames.data(), int64_t(frames.size()));
  s.SetPosition(0);
  try {
    file.ReadSecondaryStream(s);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidVectorFile& e) {
    EXPECT_NE(std::string(e.what()).find("KRM: 3000 frames of 3000 triangles"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Morph().MorphTargets.Count(), 1);
}

test::KrsModel TwoTriangleKrs() {
  test::KrsModel m;
  m.frames = 10;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  m.indices = {0, 1, 2, 0, 2, 3};
  m.uv = {{0, 0.25f}, {1, 0.5f}};
  m.uvIndices = {0, 1, 1, 0, 1, 0};
  m.bones = 8;
  // Covers what the loader has to sort out: equal weights in two orders, a sum of 2, weights of
  // zero and a vertex with no weights.
  m.weights = {
      {{7, 0.2f}, {3, 0.6f}, {5, 0.2f}}, {{7, 0.2f}, {5, 0.2f}, {3, 0.6f}}, {{1, 1}, {2, 1}, {4, 0}, {6, 0}}, {}};
  for (int b = 0; b < m.bones; ++b) {
    m.tracks.emplace_back();
    // The position is (frame, bone, 0), so a loaded key tells where it came from. The rotation is
    // the same throughout.
    for (int f = 0; f < m.frames; ++f) m.tracks.back().push_back({float(f), float(b), 0, 0.5f, 0, 0, 0.75f});
  }
  return m;
}

TEST_F(MorphFormats, KrsSortsAndScalesWeightsAndKeepsEveryStepthFrame) {
  ASSERT_EQ(Load("s.krs", test::KrsBytes(TwoTriangleKrs()), 3), "");
  auto* m = dynamic_cast<TSkinnedMeshObject*>(mesh.GetMeshObjects().GetItems(0));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Mode, odmFaceGroups);
  ASSERT_EQ(m->TexCoords.Count(), 2);
  EXPECT_FLOAT_EQ(m->TexCoords[0].y, -0.25f);
  EXPECT_EQ(m->Normals.Count(), 4);
  auto* fg = dynamic_cast<TFGVertexNormalTexIndexList*>(m->FaceGroups.GetItems(0));
  ASSERT_EQ(fg->TexCoordIndexList.Count(), 6);
  EXPECT_EQ(fg->VertexIndexList[5], 3);
  EXPECT_EQ(fg->NormalIndexList.Count(), 0);

  ASSERT_EQ(m->BonesPerVertex(), 4);
  struct Slot {
    int bone;
    float weight;
  };
  // Heaviest bone first. Equal weights need not keep file order: in row 1 bones 3 and 7 change
  // places, so 7, 5, 3 becomes 3, 5, 7, where a stable sort would give 3, 7, 5. Row 2 sums to 2,
  // so both ones are halved, and bones of weight 0 keep their slots. Unused slots hold bone -1.
  const Slot rows[4][4] = {{{3, 0.6f}, {7, 0.2f}, {5, 0.2f}, {-1, 0}},
                           {{3, 0.6f}, {5, 0.2f}, {7, 0.2f}, {-1, 0}},
                           {{1, 0.5f}, {2, 0.5f}, {4, 0}, {6, 0}},
                           {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
  for (int v = 0; v < 4; ++v)
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(m->VertexWeight(v, s).BoneID, rows[v][s].bone) << v << " " << s;
      EXPECT_NEAR(m->VertexWeight(v, s).Weight, rows[v][s].weight, 1e-6) << v << " " << s;
    }
  // Frames 0, 3 and 6 of 10; rotations conjugated.
  EXPECT_EQ(m->FrameCount, 3);
  EXPECT_EQ(mesh.GetMeshObjects().TargetFrameCount(), 3);
  ASSERT_EQ(m->BoneTracks.Count(), 8);
  TSkeletonFrame* track = m->BoneTracks.GetItems(5);
  EXPECT_EQ(track->RotationKind, rkQuaternion);
  ASSERT_EQ(track->Positions.Count(), 3);
  // Key 2 of bone 5 comes from frame 6, hence x = 6 and y = 5.
  EXPECT_FLOAT_EQ(track->Positions[2].x, 6);
  EXPECT_FLOAT_EQ(track->Positions[2].y, 5);
  EXPECT_FLOAT_EQ(track->Quaternions[1].x, -0.5f);
  EXPECT_FLOAT_EQ(track->Quaternions[1].w, 0.75f);

  // The base mesh's checked load takes the same file: a vertex without
  // weights is valid and stays where it is.
  ASSERT_EQ(Load("s.krs", test::KrsBytes(TwoTriangleKrs())), "");
  m = dynamic_cast<TSkinnedMeshObject*>(mesh.GetMeshObjects().GetItems(0));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->VertexWeight(3, 0).BoneID, -1);
}

TEST_F(MorphFormats, DamagedKrsFilesAreRefused) {
  // Bone ids run from 0 to 7 here. -1 marks an empty slot in a loaded object but is refused as an
  // id in a file. Removing the last track leaves seven for eight bones.
  struct Case {
    const char* message;
    void (*damage)(test::KrsModel&);
  } cases[] = {
      {"bone 8 outside 8 bones", [](test::KrsModel& m) { m.weights[0][0].first = 8; }},
      {"bone -1 outside", [](test::KrsModel& m) { m.weights[1][2].first = -1; }},
      {"vertex index 4 outside 4", [](test::KrsModel& m) { m.indices[4] = 4; }},
      {"texture coordinate index 2 outside 2", [](test::KrsModel& m) { m.uvIndices[0] = 2; }},
      {"10 bone track frames need more bytes", [](test::KrsModel& m) { m.tracks.back().pop_back(); }},
      {"file ends inside bone weights",
       [](test::KrsModel& m) {
         // Four vertices remain, but only three weight lists. The tracks go as well, because the
         // reader would otherwise take their bytes for the missing list instead of reaching the
         // end of the file.
         m.weights.pop_back();
         m.tracks.clear();
       }},
  };
  for (const Case& c : cases) {
    test::KrsModel m = TwoTriangleKrs();
    c.damage(m);
    EXPECT_NE(Load("d.krs", test::KrsBytes(m)).find(c.message), std::string::npos) << c.message;
    EXPECT_EQ(mesh.GetMeshObjects().Count(), 0) << c.message;
  }
  // Counts in the header (offset, value): negative and huge.
  struct Header {
    // A list, because the last case has to change two fields at once: with 0 bones, 2147483647
    // frames take no bytes at all, so a size check alone would let the count through.
    std::vector<std::pair<int, int32_t>> fields;
    const char* message;
  } headers[] = {
      {{{12, -1}}, "negative count of vertices"},
      {{{16, 0x10000000}}, "triangles need more bytes"},
      {{{20, -2}}, "negative count of texture coordinates"},
      {{{8, 0x7FFFFFFF}}, "2147483647 bones, more than 65536"},
      {{{0, 0x7FFFFFFF}, {8, 0}}, "2147483647 frames without bones"},
  };
  for (const Header& h : headers) {
    std::string bytes = test::KrsBytes(TwoTriangleKrs());
    for (auto [offset, value] : h.fields)
      for (int i = 0; i < 4; ++i) bytes[size_t(offset + i)] = char(uint8_t(uint32_t(value) >> (8 * i)));
    EXPECT_NE(Load("h.krs", bytes).find(h.message), std::string::npos) << h.message;
    EXPECT_EQ(mesh.GetMeshObjects().Count(), 0);
  }
}

}  // namespace
}  // namespace engine
