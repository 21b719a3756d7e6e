// Cliff block kinds, blocks fitted to corners, cliff sets and their file,
// and the cliff set a quarter finds around it in the terrain grid.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/classes/classes.h"
#include "content/materialinterface.h"
#include "content/tiles/seasons.h"
#include "ground_fixture.h"
#include "mesh/basemesh.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"

using namespace engine;
using namespace engine::test;

namespace {

// A null block or one without a mesh gives an empty list, so the tests can check "nothing was
// read" by size alone. Vertices come object by object in stored order, which lets a test compare
// them by index with the points it wrote.
std::vector<TVec3f> MeshVertices(TXCliffBlock* block) {
  std::vector<TVec3f> out;
  if (!block || !block->Mesh()) return out;
  TMeshObjectList& objects = block->Mesh()->GetMeshObjects();
  for (int32_t i = 0; i < objects.Count(); ++i)
    for (const TVec3f& v : objects.GetItems(i)->Vertices) out.push_back(v);
  return out;
}

// The kind index of code AAAB. The codes agree with base three digits, A as 0, B as 1 and C as 2:
// AAAB is 1 and CCCC is 54 + 18 + 6 + 2 = 80.
constexpr int32_t kAAAB = 1;
const char* const kFlatPath = "data\\cliffs\\flat.obj";

// A set whose block AAAB variant 0 is the flat square, loaded.
struct FlatSet {
  // Declared before the set, so the folder is current before the model is read and is removed only
  // after the set is gone.
  GameFolder folder;
  TXCliffBlockSet set;
  TXCliffBlock* base = nullptr;
  FlatSet() {
    folder.Write(kFlatPath, ObjOfPoints(FlatSquare()));
    // The set owns this block. The pointer stays good across Unload and Load, which the tests rely
    // on; only the mesh behind it changes.
    base = set.GetBaseBlock(kAAAB, 0);
    // The path must be in place before Load, which reads the model from it.
    base->Path = kFlatPath;
    set.Load();
  }
};

}  // namespace

TEST(CliffKinds, CodesGiveTheirKinds) {
  struct Case {
    const char* code;
    int32_t kind;
  };
  // Letter case does not matter, and a digit after four level letters is ignored (AAAB1 is 1). The
  // H and L codes do need their digit, 0 or 1: HLAA and HLAA2 name no kind. D is no level letter,
  // and a sixth character is refused.
  const Case cases[] = {{"AAAB", 1},   {"CCCC", 80},   {"HLAA0", 81}, {"ALBH1", 112}, {"HLAA", -1},  {"aaab", 1},
                        {"hlaa1", 82}, {"AAAB1", 1},   {"AAAD", -1},  {"AA0B", -1},   {"HLAA2", -1}, {"HHAA0", -1},
                        {"AAA", -1},   {"AAABB1", -1}, {"", -1},      {"AAAX", -1}};
  for (const Case& c : cases) EXPECT_EQ(KindIndexOf(c.code), c.kind) << c.code;
  // The round trip also proves that no two kinds share a code. An index just past either end gives
  // the empty code, which itself maps to -1.
  for (int32_t k = 0; k < CliffBlockKindCount; ++k) EXPECT_EQ(KindIndexOf(KindCode(k)), k) << KindCode(k);
  EXPECT_EQ(KindCode(-1), "");
  EXPECT_EQ(KindCode(CliffBlockKindCount), "");
}

TEST(CliffKinds, LevelCodesReadQuartersZeroTwoOneThree) {
  TXTerrainCliffCell cell;
  // The lowest level, 1, is taken off first. Reading quarters 0, 2, 1, 3 of 0 2 1 0 then gives 0,
  // 1, 2, 0, hence ABCA.
  cell.Levels = {1, 3, 2, 1};  // normalised 0 2 1 0
  EXPECT_EQ(CellLevelCode(cell), "ABCA");
  // Normalised this is 0 3 0 0, and the level letters end at C, which stands for 2.
  cell.Levels = {-1, 2, -1, -1};  // a spread of 3 names no kind
  EXPECT_EQ(KindIndexOf(CellLevelCode(cell)), -1);

  // The levels come back in the order of the letters, not in the quarter order that CellLevelCode
  // reads. Passing this cell back to CellLevelCode would therefore give ACBA and not ABCA.
  const TXTerrainCliffCell levels = KindLevels(KindIndexOf("ABCA"));
  EXPECT_EQ(levels.Levels, (std::array<int8_t, 4>{0, 1, 2, 0}));
  EXPECT_EQ(levels.WaterType, -1);
  // 81 is the first kind after the level codes (HLAA0); such a kind gives a default cell.
  EXPECT_EQ(KindLevels(81), TXTerrainCliffCell{});
}

TEST(CliffKinds, DefaultVariantsMake125BlocksAndNoneForUnnormalisedCodes) {
  TXCliffBlockSet set;
  int32_t blocks = 0;
  for (int32_t k = 0; k < CliffBlockKindCount; ++k) {
    blocks += set.VariantCount(k);
    // A normalised level code has an "A": the others never show a cliff.
    const std::string code = KindCode(k);
    // Normalising makes the lowest level 0, which is an A, so a code without one cannot come from
    // a cell.
    if (k < CliffLevelKindCount && code.find('A') == std::string::npos) {
      EXPECT_EQ(set.VariantCount(k), 0) << code;
    }
  }
  EXPECT_EQ(blocks, 125);
  // AAAA is a real kind with no variants, and QQQQ is no kind at all; both give null, whatever the
  // corners are.
  EXPECT_EQ(set.GetBlock("AAAA", 0, {0, 1, 1, 2}), nullptr);
  EXPECT_EQ(set.GetBlock("QQQQ", 0, {0, 0, 0, 0}), nullptr);
  EXPECT_EQ(set.GetBaseBlock(kAAAB, 0)->IDString, "AAAB");
}

TEST(CliffBlocks, FitToCornersLowersEachVertexByThePlaneOfItsTriangle) {
  FlatSet s;
  struct Case {
    TVector4f corners;
    float scaleY;
  };
  // (0, 1, 1, 2): both planes are h = y + z. (0, 0, 0, 1): the near
  // triangle stays flat, the far one rises to 1 at (1, 1).
  const Case cases[] = {{{0, 1, 1, 2}, 1}, {{0, 0, 0, 1}, 1}, {{0, 1, 1, 2}, 2}};
  for (const Case& c : cases) {
    // The first and third cases have the same corners and differ only in scale. Unload drops the
    // instance fitted for the earlier case, so GetBlock has to fit a new one with the scale just
    // set.
    s.base->SetScale({1, c.scaleY, 1, 0});
    s.set.Unload();
    s.set.Load();
    TXCliffBlock* fitted = s.set.GetBlock("AAAB", 0, c.corners);
    ASSERT_NE(fitted, nullptr);
    // Corners that are not all zero give a block of its own, so the fitting never alters the base
    // mesh that other corners start from.
    ASSERT_NE(fitted, s.base);
    const std::vector<TVec3f> vertices = MeshVertices(fitted);
    ASSERT_EQ(vertices.size(), 9u);
    for (const TVec3f& v : vertices) {
      // A last corner of 2 marks the cases with h = y + z. Otherwise the diagonal y + z = 1 parts
      // the triangles: (0.5, 1) lies beyond it and gets 0.5, while (0.5, 0.5) lies on it and gets
      // 0.
      const float h = c.corners.w == 2 ? v.y + v.z : (v.y + v.z > 1 ? v.y + v.z - 1 : 0);
      // Model x is the height axis and is stored before scaling, so the drop is divided by the
      // vertical scale: at corner (1, 1) with scale 2, h = 2 is stored as -1 and drawn as -2.
      EXPECT_FLOAT_EQ(v.x, -h / c.scaleY) << "at y " << v.y << " z " << v.z;
    }
  }
  // The base block keeps the flat square.
  for (const TVec3f& v : MeshVertices(s.base)) EXPECT_EQ(v.x, 0);
}

TEST(CliffBlocks, InstancesAreSharedByCornersWithinAThousandth) {
  FlatSet s;
  // All corners zero: the base block, no client counted.
  EXPECT_EQ(s.set.GetBlock("AAAB", 0, {0, 0, 0, 0}), s.base);
  // A corner this close to zero counts as zero, so no instance is made for it.
  EXPECT_EQ(s.set.GetBlock("AAAB", 0, {0.0004f, 0, 0, 0}), s.base);
  EXPECT_EQ(s.base->CountOfClients, 0);

  TXCliffBlock* a = s.set.GetBlock("AAAB", 0, {0, 1, 1, 2});
  // Each GetBlock call that returns an instance adds one client, whether it made the instance or
  // found it.
  EXPECT_EQ(a->CountOfClients, 1);
  EXPECT_EQ(a->IDString, "AAAB");
  // Corners are matched with a tolerance: 0.0005 stands for 0 and 0.9995 for 1, so this is a
  // second client of the same instance.
  EXPECT_EQ(s.set.GetBlock("AAAB", 0, {0.0005f, 1, 0.9995f, 2}), a);
  // Variant 2 of two is variant 0.
  EXPECT_EQ(s.set.GetBlock("AAAB", 2, {0, 1, 1, 2}), a);
  EXPECT_EQ(a->CountOfClients, 3);
  EXPECT_EQ(s.set.InstanceCount(kAAAB, 0), 1);

  // A difference of 0.01 is beyond the tolerance and makes a second instance of the same variant.
  TXCliffBlock* b = s.set.GetBlock("AAAB", 0, {0, 1, 1.01f, 2});
  EXPECT_NE(b, a);
  EXPECT_EQ(s.set.InstanceCount(kAAAB, 0), 2);
  // Variant 1 has no model: its instance is empty but still counts.
  TXCliffBlock* empty = s.set.GetBlock("AAAB", 1, {0, 1, 1, 2});
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(MeshVertices(empty).empty());
  EXPECT_EQ(empty->CountOfClients, 1);
  // An empty mesh reports a height of 1, not 0.
  EXPECT_EQ(empty->Height(), 1);

  // Unload frees the instances and empties the base meshes; a new load
  // reads the models again.
  s.set.Unload();
  EXPECT_FALSE(s.set.Loaded());
  // The pointers a, b and empty are dead from here on; only the base block may still be used.
  EXPECT_EQ(s.set.InstanceCount(kAAAB, 0), 0);
  EXPECT_TRUE(MeshVertices(s.base).empty());
  s.set.Load();
  EXPECT_EQ(MeshVertices(s.base).size(), 9u);
}

TEST(CliffBlocks, ScalesWithAZeroComponentAreIgnored) {
  TXCliffBlock block;
  block.SetScale({2, 3, 4, 0});
  // One zero in x, y or z refuses the whole vector, not just that component. The fourth component
  // is not looked at: the scale accepted above has 0 there too.
  for (const TVector4f& zero : {TVector4f{0, 1, 1, 0}, TVector4f{1, 0, 1, 0}, TVector4f{1, 1, 0, 0}}) {
    block.SetScale(zero);
    EXPECT_EQ(block.BlockScale().x, 2);
    EXPECT_EQ(block.BlockScale().y, 3);
    EXPECT_EQ(block.BlockScale().z, 4);
  }
  block.Load();  // no model: an empty mesh with the scale
  ASSERT_NE(block.Mesh(), nullptr);
  EXPECT_EQ(block.Mesh()->Scale().Y(), 3);
  EXPECT_EQ(block.Height(), 1);
}

TEST(CliffBlocks, MarginsWidenTheModelAtLoad) {
  GameFolder folder;
  const std::vector<TVec3f> points = {{0, 0, 0}, {2, 1, 0}, {0, 1, 4}, {1, 0.5f, 2}};
  folder.Write("data\\block.obj", ObjOfPoints(points));
  TXCliffBlock block;
  block.Path = "data\\block.obj";
  block.MarginX = 10;
  block.MarginY = 20;
  block.MarginZ = 30;
  block.Load();
  const std::vector<TVec3f> loaded = MeshVertices(&block);
  ASSERT_EQ(loaded.size(), points.size());
  // Margins are percentages of the extent, added at both ends, so 10 scales by 1.2. MarginX acts
  // on model y, MarginY on model z and MarginZ on model x. Here y comes to run from -0.1 to 1.1, z
  // from -0.8 to 4.8 and x, shifted the other way, from 0.6 to 3.8.
  const TVec3f e{2, 1, 4};  // the extent of the points
  for (size_t i = 0; i < points.size(); ++i) {
    const TVec3f& p = points[i];
    EXPECT_NEAR(loaded[i].x, p.x * 1.6f + e.x * 0.3f, 1e-5) << i;
    EXPECT_NEAR(loaded[i].y, p.y * 1.2f - e.y * 0.1f, 1e-5) << i;
    EXPECT_NEAR(loaded[i].z, p.z * 1.4f - e.z * 0.2f, 1e-5) << i;
  }
}

TEST(CliffBlocks, OnlyModelsInsideTheDataTreeAreRead) {
  GameFolder folder;
  folder.Write("data\\cliffs\\flat.obj", ObjOfPoints(FlatSquare()));
  // This file really exists, so the cases that reach it by a relative or absolute path come back
  // empty because the path is refused, not because nothing is there.
  folder.Write("outside.obj", ObjOfPoints(FlatSquare()));
  struct Case {
    std::string path;
    bool read;
  };
  const Case cases[] = {
      {"data\\cliffs\\flat.obj", true},
      {"data/cliffs/flat.obj", true},
      {"..\\" + folder.Path().substr(folder.Path().rfind('/', folder.Path().size() - 2) + 1) + "outside.obj", false},
      {"data\\..\\outside.obj", false},
      {folder.Path() + "outside.obj", false},
      {"C:\\outside.obj", false},
      {"data\\cliffs\\missing.obj", false}};
  for (const Case& c : cases) {
    TXCliffBlock block;
    block.IDString = "AAAB";
    block.Path = c.path;
    block.Load();
    // Loaded tells that a load was tried, not that a model was read; a refused or missing path
    // still sets it.
    EXPECT_TRUE(block.Loaded());
    EXPECT_EQ(MeshVertices(&block).size(), c.read ? 9u : 0u) << c.path;
  }
}

// ---------------------------------------------------------------------------
// The cliff set file

namespace {

// Good entries stand beside ones that must be dropped: counts of 0 and 300, a negative margin, a
// scale with a zero, variant 3 of a kind with three variants, the unknown kind ZZZZ and a second
// set named Stone.
const char* const kCliffSets = R"(section.begin
   SetName = Stone
   AAAACount = 3
   AAABCount = 3
   AABBCount = 0
   ABBBCount = 300
   MarginX = -5
   MarginY = 2.5
   BScale = 2
   SummerLibMatName = Rock
   WinterLibMatName = Snow
   AAAB : struct.begin
      0 : struct.begin
         Path = data\cliffs\flat.obj
         Scale : struct.begin
            X = 2
            Y = 0
            Z = 1
         struct.end
         Offset : struct.begin
            X = 0.5
         struct.end
      struct.end
      2 : struct.begin
         Path = data\cliffs\other.obj
         direction : struct.begin
            X = 0
            Y = 0
            Z = 1
         struct.end
      struct.end
      3 : struct.begin
         Path = data\cliffs\beyond.obj
      struct.end
   struct.end
   ZZZZ : struct.begin
      0 : struct.begin
         Path = data\cliffs\nothing.obj
      struct.end
   struct.end
section.end
section.begin
   SetName = Stone
   SummerLibMatName = Second
section.end
section.begin
   SetName = Sand
section.end
)";

}  // namespace

TEST(CliffSetFile, ReadsCountsMarginsAndVariants) {
  GameFolder folder;
  folder.Write("cliffsets.txt", kCliffSets);
  TXCliffBlockSetLibrary library;
  library.LoadFromFile("cliffsets.txt");
  ASSERT_EQ(library.Count(), 2);  // the second "Stone" is refused
  TXCliffBlockSet* stone = library.FindSet("Stone");
  ASSERT_NE(stone, nullptr);
  // The refused set takes no index, so Sand follows directly after the first Stone.
  EXPECT_EQ(library.IndexOfName("Sand"), 1);
  EXPECT_EQ(library.FindSet("stone"), nullptr);  // names are exact
  EXPECT_EQ(stone->SummerLibMatName, "Rock");    // the first set is kept
  EXPECT_EQ(stone->MaterialLibrary(), library.CliffMaterialLibrary());

  // Counts: AAAA has no variants to change; 0 and 300 are out of range.
  EXPECT_EQ(stone->VariantCount(KindIndexOf("AAAA")), 0);
  EXPECT_EQ(stone->VariantCount(KindIndexOf("AAAB")), 3);
  EXPECT_EQ(stone->VariantCount(KindIndexOf("AABB")), DefaultVariantCount(KindIndexOf("AABB")));
  EXPECT_EQ(stone->VariantCount(KindIndexOf("ABBB")), DefaultVariantCount(KindIndexOf("ABBB")));

  // The negative margin is refused and leaves the default of 0.
  EXPECT_EQ(stone->MarginX(), 0);
  EXPECT_EQ(stone->MarginY(), 2.5f);
  EXPECT_EQ(stone->BScale, 2);
  // The file does not name CScale, so this is the default.
  EXPECT_EQ(stone->CScale, 1);

  TXCliffBlock* first = stone->GetBaseBlock(kAAAB, 0);
  EXPECT_EQ(first->Path, "data\\cliffs\\flat.obj");
  EXPECT_EQ(first->BlockScale().x, 1);  // a zero component: the scale stays
  EXPECT_EQ(first->Offset().x, 0.5f);
  // The margin is written once for the set and handed down to its blocks.
  EXPECT_EQ(first->MarginY, 2.5f);
  TXCliffBlock* third = stone->GetBaseBlock(kAAAB, 2);
  EXPECT_EQ(third->Path, "data\\cliffs\\other.obj");
  EXPECT_EQ(third->Direction().Z(), 1);
  EXPECT_EQ(stone->GetBaseBlock(kAAAB, 1)->Path, "");
  // GetBaseBlock does not wrap an index past the count, unlike GetBlock, and the file's entry for
  // variant 3 adds no block.
  EXPECT_EQ(stone->GetBaseBlock(kAAAB, 3), nullptr);
}

TEST(CliffSetFile, AFileThatDoesNotParseOrIsMissingKeepsTheSets) {
  GameFolder folder;
  folder.Write("cliffsets.txt", kCliffSets);
  // The section is never closed, so the text does not parse and set X is not added.
  folder.Write("broken.txt", "section.begin\n   SetName = X\n");
  TXCliffBlockSetLibrary library;
  library.LoadFromFile("cliffsets.txt");
  library.LoadFromFile("broken.txt");
  library.LoadFromFile("missing.txt");
  library.LoadFromStream(nullptr);
  EXPECT_EQ(library.Count(), 2);
}

TEST(CliffSetFile, SeasonMaterialFollowsTheCurrentSeasonSet) {
  GameFolder folder;
  folder.Write("cliffsets.txt", kCliffSets);
  folder.Write("data\\cliffs\\flat.obj", ObjOfPoints(FlatSquare()));
  folder.Write("seasons.txt", "section.begin\n   Name = Cold\n   Default = Winter\nsection.end\n");
  TXCliffBlockSetLibrary library;
  library.LoadFromFile("cliffsets.txt");
  TXCliffBlockSet* stone = library.FindSet("Stone");
  EXPECT_EQ(stone->CurrentLibMatName(), "Rock");  // no season library: summer

  TXTerrainSetLibrary terrainSets;
  TXSeasonSetLibrary seasons;
  seasons.SetTerrainSetLibrary(&terrainSets);
  seasons.LoadFromFile("seasons.txt");
  library.SeasonSetLibrary = &seasons;
  // The season is looked up at each call, so the name changes without loading anything again.
  EXPECT_EQ(stone->CurrentLibMatName(), "Snow");
  // Load gives the blocks the material name of the moment, so the season library has to be set
  // before it.
  stone->Load();
  TXCliffBlock* block = stone->GetBaseBlock(kAAAB, 0);
  EXPECT_EQ(block->LibMatName(), "Snow");
  EXPECT_EQ(block->Mesh()->Material().LibMaterialName(), "Snow");
  EXPECT_EQ(block->Mesh()->MaterialLibrary(), library.CliffMaterialLibrary());

  // Fitted instances go with the built blocks.
  ASSERT_NE(stone->GetBlock("AAAB", 0, {0, 1, 1, 2}), nullptr);
  // This unloads the blocks but keeps the sets, so stone stays valid and can be loaded again.
  library.ClearBuiltBlocks();
  EXPECT_FALSE(stone->Loaded());
  EXPECT_EQ(stone->InstanceCount(kAAAB, 0), 0);
}

// ---------------------------------------------------------------------------
// The cliff set around a quarter

TEST(CliffSetAround, TheFirstCellOfTheSpanWithAShownBlockGivesItsSet) {
  TXTerrainData data;
  data.SetSize(4, 4);
  data.ResetCliffCells(-1);  // no cell has a cliff set
  // Reads the cell, changes only its set and writes it back, so the other fields keep their
  // values.
  auto setOf = [&](int32_t row, int32_t col, int8_t set) {
    TXTerrainCliffCell cell = data.GetCliffCell(row, col);
    cell.CliffSet = set;
    data.SetCliffCell(row, col, cell);
  };
  setOf(1, 1, 5);
  setOf(1, 2, 7);
  TXCliffBlock master;
  // A proxy shows a block only once it has a master object. The grid holds plain pointers to these
  // locals and outlives them, being declared first, so ClearProxies has to run before the test
  // ends.
  TXCliffProxy unbuilt, built;
  built.SetMasterObject(&master);
  data.SetCliffProxy(1, 1, &unbuilt);
  data.SetCliffProxy(1, 2, &built);

  struct Case {
    int32_t r, c, expected;
  };
  // Quarter (2, 4) spans cells (0..1, 1..2): (1, 1) shows nothing, (1, 2)
  // shows its block. Quarter (2, 1) spans cells (0..1, 0..1): no block
  // shown. Outside: unchanged.
  const Case cases[] = {{2, 4, 7}, {3, 5, 7}, {2, 1, -9}, {-1, 4, -9}, {2, 8, -9}};
  for (const Case& c : cases) {
    // -9 is no set used here and differs from -1, the mark for no set, so finding it again proves
    // that the call left the value alone.
    int32_t set = -9;
    data.GetCliffSetAround(c.r, c.c, set);
    EXPECT_EQ(set, c.expected) << c.r << ", " << c.c;
  }
  // A shown block in a cell without a set of its own takes a neighbour's.
  setOf(1, 2, -1);
  // Cell (1, 2) still shows its block but has no set now. The 5 comes from (1, 1), so the
  // neighbour that lends its set need not show a block itself.
  int32_t set = -9;
  data.GetCliffSetAround(2, 4, set);
  EXPECT_EQ(set, 5);
  data.ClearProxies();
}
