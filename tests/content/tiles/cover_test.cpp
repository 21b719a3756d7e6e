// Terrain cover without drawing: the cover file with its meshes, levels,
// tiles, kinds and materials from real files; level choice; fading; the
// safe lookups of the cover pass; the log line for a cover without
// material.
#include <gtest/gtest.h>

#include <cmath>

#include "../content_files.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "content/tiles/cover.h"
#include "mesh/modelformats.h"
#include "render/materials/materiallibrary.h"

using namespace engine;
using namespace engine::test;

namespace {

// An OBJ of n triangles side by side along x, all normals up.
std::string TrianglesObj(int n) {
  std::string text;
  // Each triangle gets three vertices of its own, even where neighbours touch, so n triangles
  // always give 3n vertex lines.
  for (int t = 0; t < n; ++t)
    text += "v " + std::to_string(t) + " 0 0\nv " + std::to_string(t + 1) + " 0 0\nv " + std::to_string(t) + " 1 0\n";
  text += "vt 0 0\nvt 1 0\nvt 0 1\nvn 0 1 0\n";
  for (int t = 0; t < n; ++t) {
    // OBJ indices start at 1. Triangle 1 has v = 4 and the face "4/1/1 5/2/1 6/3/1": its own
    // positions, the three shared texture coordinates and the single normal.
    const int v = 3 * t + 1;
    text += "f " + std::to_string(v) + "/1/1 " + std::to_string(v + 1) + "/2/1 " + std::to_string(v + 2) + "/3/1\n";
  }
  return text;
}

// One mesh of two levels (4 and 2 triangles) moved up by 1, three tiles
// (the second without "objects"), a material file of two materials.
const char* kCover = R"(section.begin
  MatLibFile = $/materials.txt
  DepthMax = 40
  TwoSideLightLerp = True
  AdvanceMode = True
  meshes : struct.begin
    grass : struct.begin
      Scale : struct.begin
        X = 2
        Y = 3
        Z = 4
      struct.end
      DMax = 50
      FadeScale = True
      FadeDMin = 20
      FadePower = 3
      FadeMaxScaleZ = 2.5
      WavingFreq = 1.5
      WavingAmp = 0.25
      Translate : struct.begin
        Y = 1
      struct.end
      Files : struct.begin
        near : struct.begin
          DMin = 0
          DMax = 10
          file = $/near.obj
        struct.end
        far : struct.begin
          DMin = 10
          DMax = 50
          file = $/far.obj
        struct.end
      struct.end
    struct.end
  struct.end
  tiles : struct.begin
    grass : struct.begin
      objects : struct.begin
        summer : struct.begin
          MaxFreq = 0.5
          AverageFreq = 0.75
          MinFreq = 1
          LerpPower = 2
          Depth = 30
          AverageDist = 12
          Rand = 0.5
          NumCells = 2
          Season = 0
          meshIndices : struct.begin
            * = 0
            * = tuft
            * = 7
          struct.end
          meshFreqs : struct.begin
            * = 2
            * = 0.5
            * = 1.5
          struct.end
          materialIndices : struct.begin
            * = 1
            * = 2
          struct.end
        struct.end
      struct.end
    struct.end
    rock : struct.begin
    struct.end
    mud : struct.begin
      objects : struct.begin
        bare : struct.begin
          meshFreqs : struct.begin
            * = 0
            * = 0
          struct.end
        struct.end
        winter : struct.begin
          Season = 2
        struct.end
      struct.end
    struct.end
  struct.end
section.end
)";

// Each material sits in a section of its own, so the reader must go on after the first
// section.end. Their order gives the indices: Blades 0, Leaves 1.
const char* kMaterials = R"(section.begin
  Material : struct.begin
    Name = Blades
  struct.end
section.end
section.begin
  Material : struct.begin
    Name = Leaves
  struct.end
section.end
)";

// The cover file names its files relative to the game folder, the test's
// folder.
class CoverFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mesh files are found by their format, so .obj must be registered before any manager
    // loads the cover. This runs for each test of the fixture, so registering again must do no
    // harm.
    RegisterModelFileFormats();
    WriteWholeFile(folder / "near.obj", TrianglesObj(4));
    WriteWholeFile(folder / "far.obj", TrianglesObj(2));
    WriteDocument(folder, "materials.txt", kMaterials);
    coverFile = WriteDocument(folder, "cover.txt", Relative(kCover));
  }
  TempFolder folder;
  // Declared after folder because it is built from it. Members are destroyed in reverse order, so
  // this one goes while the folder still exists.
  CurrentFolder inside{folder};
  std::string coverFile;
};

}  // namespace

TEST_F(CoverFile, LoadsMeshesLevelsTilesKindsAndMaterials) {
  TXCoverManager manager;
  manager.LoadFromFile(coverFile);

  EXPECT_EQ(manager.MatLibFile, "materials.txt");
  EXPECT_EQ(manager.DepthMax(), 40);
  // The square is kept beside the distance, 40 x 40, so it can be compared with squared distances
  // without a root.
  EXPECT_EQ(manager.DepthMax2(), 1600);
  EXPECT_TRUE(manager.TwoSideLightLerp);
  EXPECT_TRUE(manager.AdvanceMode);
  EXPECT_EQ(manager.BackLightLerpFactor, 0);  // not read from the file
  ASSERT_EQ(manager.MatLib()->Materials().Count(), 2);
  EXPECT_EQ(manager.GetMaterial(1)->Name(), "Leaves");

  // The mesh: two levels from two files, one mesh object each.
  TXCoverMeshLibrary& meshes = manager.CoverMeshLibrary();
  ASSERT_EQ(meshes.Count(), 1);
  TXCoverMesh& mesh = *meshes.GetItem(0);
  // Each mesh points back to the library that holds it.
  EXPECT_EQ(mesh.Library, &meshes);
  EXPECT_FALSE(mesh.Visible());
  EXPECT_EQ(mesh.Scale().GetAsAffine().x, 2);
  EXPECT_EQ(mesh.Scale().GetAsAffine().z, 4);
  // The file gives DMax = 50 and FadeDMin = 20; their squares, 2500 and 400, are what can be
  // compared with a squared distance.
  EXPECT_EQ(mesh.DMax2(), 2500);
  EXPECT_TRUE(mesh.FadeScale);
  EXPECT_EQ(mesh.FadeDMin2(), 400);
  EXPECT_EQ(mesh.FadePower, 3);
  EXPECT_EQ(mesh.FadeMaxScaleX, 1.3f);  // defaults where the file is silent
  EXPECT_EQ(mesh.FadeMaxScaleZ, 2.5f);
  EXPECT_EQ(mesh.WavingFreq, 1.5f);
  EXPECT_EQ(mesh.WavingAmp, 0.25f);
  ASSERT_EQ(mesh.Levels().Count(), 2);
  const TXLODData* far = mesh.Levels().GetItem(1);
  EXPECT_EQ(far->Index, 1);
  EXPECT_EQ(far->DMin2(), 100);
  EXPECT_EQ(far->DMax2(), 2500);
  EXPECT_EQ(far->File, "far.obj");
  // An index past the last level answers null instead of failing.
  EXPECT_EQ(mesh.Levels().GetItem(2), nullptr);
  ASSERT_EQ(mesh.GetMeshObjects().Count(), 2);
  // LODIndex takes any value, also ones that name no level. The count then comes from the mesh
  // object at that index: 4 for near.obj, 2 for far.obj, and 0 for 2 and -1.
  for (int32_t level : {0, 1, 2, -1}) {
    mesh.LODIndex = level;
    EXPECT_EQ(mesh.CurrentLODTriangleCount(), level == 0 ? 4 : level == 1 ? 2 : 0) << level;
  }
  // Translate moved every vertex up by 1.
  EXPECT_EQ(mesh.GetMeshObjects().GetItems(1)->Vertices[2].y, 2);

  // Tiles keep their places; a tile without "objects" has no kinds.
  TXCoverLibrary& tiles = manager.CoverLibrary();
  ASSERT_EQ(tiles.Count(), 3);
  // "rock" is kept although it is empty; dropping it would move "mud" from index 2 to 1 and break
  // the lookup by tile index.
  EXPECT_EQ(tiles.GetItem(1)->Count(), 0);
  ASSERT_EQ(tiles.GetItem(2)->Count(), 2);
  const TXCoverObj& summer = *tiles.GetItem(0)->GetItem(0);
  EXPECT_EQ(summer.MaxFreq, 0.5f);
  EXPECT_EQ(summer.AverageFreq, 0.75f);
  EXPECT_EQ(summer.MinFreq, 1);
  EXPECT_EQ(summer.LerpPower, 2);
  EXPECT_EQ(summer.Depth, 30);
  EXPECT_EQ(summer.AverageDist, 12);
  EXPECT_EQ(summer.Rand, 0.5f);
  EXPECT_EQ(summer.NumCells, 2);
  EXPECT_EQ(summer.Season, 0);
  ASSERT_EQ(summer.MeshIndices.Count(), 3);
  // The unreadable entry stays in the list as -1 instead of being left out, so the entries after
  // it keep their places beside meshFreqs.
  EXPECT_EQ(summer.MeshIndices[1], -1);  // not a number
  // The sum of meshFreqs: 2 + 0.5 + 1.5.
  EXPECT_EQ(summer.TotalFreq(), 4);
  EXPECT_EQ(summer.MaterialIndices.Count(), 2);
  // Defaults of a kind with nothing but frequencies, all 0: total 1.
  const TXCoverObj& bare = *tiles.GetItem(2)->GetItem(0);
  EXPECT_EQ(bare.TotalFreq(), 1);
  EXPECT_EQ(bare.LerpPower, 1);
  EXPECT_EQ(bare.Rand, 1);
  EXPECT_EQ(bare.NumCells, 1);
  EXPECT_EQ(bare.MeshIndices.Count(), 0);
  EXPECT_EQ(tiles.GetItem(2)->GetItem(1)->Season, 2);
}

TEST_F(CoverFile, LookupsAnswerNothingForIndicesThatNameNothing) {
  TXCoverManager manager;
  manager.LoadFromFile(coverFile);
  const TXCoverObj& summer = *manager.CoverLibrary().GetItem(0)->GetItem(0);
  // meshIndices 0, -1 (not a number), 7 (beyond the one mesh).
  EXPECT_EQ(manager.KindMesh(summer, 0), manager.CoverMeshLibrary().GetItem(0));
  // Two checks are at work. Entries 1 and 2 exist but hold -1 and 7, which name no mesh; entries 3
  // and -1 lie outside the list of three.
  for (int32_t entry : {1, 2, 3, -1}) EXPECT_EQ(manager.KindMesh(summer, entry), nullptr) << entry;
  // materialIndices 1, 2 (beyond the two materials).
  EXPECT_EQ(manager.KindMaterial(summer, 0), manager.GetMaterial(1));
  // Entry 1 holds 2, one past the last material; entries 2 and -1 are outside the list itself.
  for (int32_t entry : {1, 2, -1}) EXPECT_EQ(manager.KindMaterial(summer, entry), nullptr) << entry;
  // Tiles by tile material index: -1 is a tile block without material.
  for (int32_t index : {-1, 3, 1000}) EXPECT_EQ(manager.CoverLibrary().GetItem(index), nullptr) << index;
  EXPECT_EQ(manager.CoverLibrary().GetItem(0)->GetItem(1), nullptr);
  EXPECT_EQ(manager.CoverLibrary().GetItem(0)->GetItem(-1), nullptr);
  for (int32_t index : {-1, 1, 2}) EXPECT_EQ(manager.CoverMeshLibrary().GetItem(index), nullptr) << index;
  for (int32_t index : {-1, 2}) EXPECT_EQ(manager.GetMaterial(index), nullptr) << index;
}

TEST_F(CoverFile, AMissingOrBrokenFileLeavesTheLibrariesAsTheyWere) {
  TXCoverManager manager;
  manager.LoadFromFile(coverFile);
  // The address is kept, not a copy: finding the same object after a failed load shows that the
  // library was not cleared and filled again.
  TXCoverMesh* mesh = manager.CoverMeshLibrary().GetItem(0);
  // Neither the struct nor the section is closed, so parsing fails after a "meshes" block has
  // already begun.
  WriteWholeFile(folder / "broken.txt", "section.begin\n  meshes : struct.begin\n");
  WriteWholeFile(folder / "empty.txt", "");
  for (const std::string& name : {folder / "missing.txt", folder / "broken.txt", folder / "empty.txt"}) {
    manager.LoadFromFile(name);
    EXPECT_EQ(manager.CoverMeshLibrary().GetItem(0), mesh) << name;
    EXPECT_EQ(manager.CoverLibrary().Count(), 3) << name;
    EXPECT_EQ(manager.MatLib()->Materials().Count(), 2) << name;
    EXPECT_EQ(manager.DepthMax(), 40) << name;
  }
}

TEST_F(CoverFile, ALevelWhoseFileIsMissingShiftsTheLaterLevels) {
  // SetUp has already written the file, so it is removed here, before the manager reads the cover.
  std::filesystem::remove(folder / "near.obj");
  TXCoverManager manager;
  manager.LoadFromFile(coverFile);
  TXCoverMesh& mesh = *manager.CoverMeshLibrary().GetItem(0);
  // Both levels remain, but only the file that could be read adds a mesh object. From here on,
  // level index and mesh object index no longer match.
  EXPECT_EQ(mesh.Levels().Count(), 2);
  ASSERT_EQ(mesh.GetMeshObjects().Count(), 1);
  mesh.LODIndex = 0;
  EXPECT_EQ(mesh.CurrentLODTriangleCount(), 2);  // the far file's
  mesh.LODIndex = 1;
  EXPECT_EQ(mesh.CurrentLODTriangleCount(), 0);
}

// The material library and the mesh files are read only from inside the
// game folder: names at the root or climbing out load nothing.
TEST_F(CoverFile, FilesNamedOutsideTheGameFolderAreNotRead) {
  // Leaves the current folder and enters it again by name. Path() ends with a separator, so
  // parent_path() only strips that and filename() yields the folder's own name.
  const std::string climb = "../" + std::filesystem::path(folder.Path()).parent_path().filename().string() + "/";
  for (const std::string& prefix : {folder.Path(), climb}) {
    SCOPED_TRACE(prefix);
    std::string text = kCover;
    // Both kinds of name lead to files that exist, so an empty result must come from the form of
    // the name. The search may resume at the replaced spot because the prefixes contain no "$/".
    for (size_t at = text.find("$/"); at != std::string::npos; at = text.find("$/", at)) text.replace(at, 2, prefix);
    TXCoverManager manager;
    manager.LoadFromFile(WriteDocument(folder, "outside.txt", text));
    EXPECT_EQ(manager.MatLibFile, "");
    EXPECT_EQ(manager.MatLib()->Materials().Count(), 0);
    // The cover itself was read and its mesh is there; only the files it names were turned down.
    ASSERT_GT(manager.CoverMeshLibrary().Count(), 0);
    EXPECT_EQ(manager.CoverMeshLibrary().GetItem(0)->GetMeshObjects().Count(), 0);
  }
}

TEST(CoverMesh, SelectLODTakesTheLastLevelWhoseDMinIsReached) {
  TXCoverMesh mesh;
  EXPECT_EQ(mesh.SelectLOD(150), -1);  // no levels
  // The level starts 0, 10 and 30 are compared as squares: 0, 100 and 900.
  for (float dMin : {0.0f, 10.0f, 30.0f}) mesh.Levels().Add()->SetLODDMin(dMin);
  // The argument is a squared distance. 99.9 is still level 0 and 100 is already level 1, so a
  // level begins exactly at its DMin. -1 reaches no level, not even the one starting at 0, and
  // gets the last.
  const struct {
    float distanceSq;
    int32_t level;
  } cases[] = {{0, 0}, {99.9f, 0}, {100, 1}, {150, 1}, {899, 1}, {900, 2}, {1e9f, 2}, {-1, 2}};
  for (const auto& c : cases) EXPECT_EQ(mesh.SelectLOD(c.distanceSq), c.level) << c.distanceSq;
  // Below every level's DMin the last level is taken.
  mesh.Levels().GetItem(0)->SetLODDMin(5);
  // The levels now start at 25, 100 and 900 squared, so 4 reaches none of them.
  EXPECT_EQ(mesh.SelectLOD(4), 2);
}

TEST(CoverMesh, FadingScalesByTheSquaredDistance) {
  TXCoverMesh mesh;
  mesh.Scale().SetAsAffine({2, 1, 3});
  // With 10 and 20 the fade runs between the squared distances 100 and 400.
  mesh.SetFadeDMin(10);
  mesh.SetDMax(20);
  // Takes factors relative to the base scale set above and multiplies them by 2, 1 and 3, so the
  // cases below show the effect of fading alone.
  auto expect = [&](float distanceSq, TVec3f factors, const char* what) {
    const TVec3f s = mesh.FadedScale(distanceSq);
    EXPECT_NEAR(s.x, 2 * factors.x, 1e-5) << what;
    EXPECT_NEAR(s.y, 1 * factors.y, 1e-5) << what;
    EXPECT_NEAR(s.z, 3 * factors.z, 1e-5) << what;
  };
  expect(250, {1, 1, 1}, "FadeScale off");
  mesh.FadeScale = true;
  // Up to FadeDMin the full near factors apply: 1.3 for x and y and 2 for z, the defaults of a
  // mesh nobody has configured.
  expect(100, {1.3f, 1.3f, 2}, "at FadeDMin");
  expect(1, {1.3f, 1.3f, 2}, "nearer");
  // t = (250 - 100) / (400 - 100) = 0.5. With power 2 the factor is 1 - 0.25 = 0.75, so 1.3
  // becomes 0.975 and 2 becomes 1.5.
  expect(250, {0.975f, 0.975f, 1.5f}, "halfway, power 2");
  expect(400, {0, 0, 0}, "at DMax");
  expect(1e6f, {0, 0, 0}, "beyond DMax");
  mesh.FadePower = 0;  // t = 1 everywhere
  // Without the power, t would be 1/6 here and the mesh still visible; any t to the power 0 is 1,
  // so the scale drops to zero inside the range.
  expect(150, {0, 0, 0}, "power 0");
  // Without a fading range the near scale holds (no 0 / 0).
  mesh.FadePower = 2;
  mesh.SetFadeDMin(20);
  // With an empty range the scale holds even far beyond DMax, where fading would otherwise give
  // zero.
  for (float d : {0.0f, 400.0f, 1e6f}) expect(d, {1.3f, 1.3f, 2}, "FadeDMin = DMax");
  mesh.SetFadeDMin(30);
  // 500 lies between DMax squared, 400, and FadeDMin squared, 900, where the range runs backwards.
  expect(500, {1.3f, 1.3f, 2}, "FadeDMin beyond DMax");
}

TEST(CoverManager, ACoverWithoutMaterialIsLoggedOncePerLoad) {
  TempFolder folder;
  // Static so that the provider, which captures nothing and stays installed, still has its folder
  // after the test.
  static TempFolder logFolder;
  LogSettings().LogFileEnabled = true;
  LogSettings().LogFileRoot = false;
  SetLogSaveFolderProvider([] { return logFolder.Path(); });
  const std::string none = WriteDocument(folder, "none.txt", "section.begin\n  DepthMax = 5\nsection.end\n");
  // This cover names a material file that exists but holds no material, whereas the one above
  // names none. Both must lead to the same log line.
  const std::string empty =
      WriteDocument(folder, "empty.txt", "section.begin\n  MatLibFile = $/nothing.txt\nsection.end\n");
  WriteWholeFile(folder / "nothing.txt", "// no materials\n");
  TXCoverManager manager;
  manager.LoadFromFile(none);
  manager.LoadFromFile(empty);
  // The same file again: the message is written for every load, not once per file or per manager.
  manager.LoadFromFile(empty);
  const std::string logPath = LogFilePath();
  CloseLogFile();
  LogSettings().LogFileEnabled = false;
  ASSERT_FALSE(logPath.empty());
  const std::string log = ReadWholeFile(logPath);
  int lines = 0;
  for (size_t at = log.find("terrain cover is not drawn"); at != std::string::npos;
       at = log.find("terrain cover is not drawn", at + 1)) {
    // On the first line rfind finds nothing and returns npos; adding 1 wraps it to 0, the start of
    // the log.
    const size_t start = log.rfind('\n', at) + 1;
    EXPECT_EQ(log.compare(start, 6, "ERROR|"), 0) << log;
    ++lines;
  }
  // One line for the cover without a material file and two for the one loaded twice.
  EXPECT_EQ(lines, 3) << log;
}
