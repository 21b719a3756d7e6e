// The map generator's parameter files: the global parameters (every
// section read, missing keys reset, the files each section names loaded
// after it), the local terrain kinds, and the generator registered as the
// project's "TXMapGenerator" loading the sample's set.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../mapgen_fixture.h"
#include "mapgen/generator/generatorparams.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/tiles/tilesmoothing.h"

namespace engine {
namespace {

// Small text parameter files are written under bare names, loaded back through the generator or a
// collection of terrain kinds, and the resulting fields compared. Tests that need files set up a
// temporary folder first, and the global ones share a fixture that writes the side files its
// sections name. One generator serves a whole fixture test, so a later load works on what the
// earlier one left; the checks rely on that to tell a reset value from an initial or a kept one.
// The remaining tests build their objects in code and touch no file.
void WriteParamsFixture(const std::string& name, const std::string& text) {
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before a loader opens it. Binary mode keeps each \n as a single byte on every
  // platform.
  std::ofstream(name, std::ios::binary) << text;
}

TEST(GlobalParams, StartWithTheInitialValues) {
  const TXGlobalParams p;
  EXPECT_EQ(p.Size, 128);
  EXPECT_EQ(p.StartRange, 5.0f);
  // Compared exactly, so the f suffix matters: 0.7f widened to double is not equal to 0.7.
  EXPECT_EQ(p.Sharpness, 0.7f);
  EXPECT_EQ(p.TileChangeFactor, 0.3f);
  EXPECT_EQ(p.FrequencyFactor, 1.0f);
  EXPECT_EQ(p.CellsResolution, 5);
  EXPECT_EQ(p.FailStandCount, 20);
  EXPECT_EQ(p.DefaultMapSize, 256);
  EXPECT_EQ(p.TileSmoothPasses, 0);
  EXPECT_FALSE(p.IsAddCastles);
  EXPECT_EQ(p.CastlePlateauFactor, 1.0f);
  EXPECT_TRUE(p.CastleTypeName.empty());
}

class GlobalParamsFile : public ::testing::Test {
 protected:
  GlobalParamsFile() {
    // Two smoothing lists and two castles files, one of each per section.
    WriteParamsFixture("smooth1.cfg",
                       "section.begin\n SmoothTiles : struct.begin\n  [*] : struct.begin\n"
                       "   TileName = A\n  struct.end\n struct.end\nsection.end\n");
    // Two empty sections against the single one of smooth1.cfg: the list's count, 2 or 1, tells
    // which file was loaded last.
    WriteParamsFixture("smooth2.cfg", "section.begin\nsection.end\nsection.begin\nsection.end\n");
    WriteParamsFixture("castles1.cfg", "section.begin\n SchemeScale = 1.5\n WallNorth = 4\nsection.end\n");
    // WallNorth is left out on purpose, to show what a second castles file does to a value it
    // doesn't mention.
    WriteParamsFixture("castles2.cfg", "section.begin\n SchemeScale = 2.5\nsection.end\n");
  }
  // Declaration order matters: inFolder takes its path from folder, and both are built before the
  // constructor body writes the files. Destruction runs in reverse, so folder goes last.
  test::TempFolder folder;
  test::InFolder inFolder{folder.Path()};
  TXMapGenerator generator;
};

TEST_F(GlobalParamsFile, EverySectionIsReadAndAMissingKeyResetsItsValue) {
  WriteParamsFixture("global.cfg",
                     "section.begin\n"
                     " Size = 64\n Sharpness = 0,5\n TileChangeFactor = 0.25\n FrequencyFactor = 2\n"
                     " CellsResolution = 8\n FailStandCount = 7\n DefaultMapSize = 512\n TileSmoothPasses = 3\n"
                     " TileSmoothListFileName = smooth1.cfg\n CastlesFileName = castles1.cfg\n"
                     " PatternPlayerName = Nature\n PatternPlayerRace = Men\n CastlePlayerName = castle\n"
                     " CastlePlayerRace = Men\n CastlePatternsPlayerName = decor\n CastlePatternsPlayerRace = Elves\n"
                     " AddCastles = True\n CastlePlateauFactor = 0.5\n CastleType = Keep\n StartRange = 9\n"
                     "section.end\n");
  generator.LoadGlobalParams("global.cfg");
  // A reference to the generator's own parameters, not a copy, so the checks after the later loads
  // see the new values.
  const TXGlobalParams& p = generator.GlobalParams;
  EXPECT_EQ(p.Size, 64);
  EXPECT_EQ(p.Sharpness, 0.5f);  // a decimal comma reads as well
  EXPECT_EQ(p.TileChangeFactor, 0.25f);
  EXPECT_EQ(p.FrequencyFactor, 2);
  EXPECT_EQ(p.CellsResolution, 8);
  EXPECT_EQ(p.FailStandCount, 7);
  EXPECT_EQ(p.DefaultMapSize, 512);
  EXPECT_EQ(p.TileSmoothPasses, 3);
  EXPECT_EQ(p.CastlePatternsPlayerName, "decor");
  EXPECT_EQ(p.CastlePatternsPlayerRace, "Elves");
  EXPECT_TRUE(p.IsAddCastles);
  EXPECT_EQ(p.CastlePlateauFactor, 0.5f);
  EXPECT_EQ(p.CastleTypeName, "Keep");
  EXPECT_EQ(p.StartRange, 5.0f);  // never read
  EXPECT_EQ(generator.PlayerName(), "Nature");
  EXPECT_EQ(generator.RaceName(), "Men");
  EXPECT_EQ(generator.TileSmoothList().Count(), 1);
  EXPECT_EQ(generator.CastleGenerator().SchemeScale, 1.5f);

  // A section of names only: the values go to 0, empty or False;
  // CellsResolution 0 is refused and stays.
  WriteParamsFixture("bare.cfg", "section.begin\n PatternPlayerName = Nature\nsection.end\n");
  generator.LoadGlobalParams("bare.cfg");
  // 0 is neither the 64 of the previous load nor the initial 128, so the missing key was reset
  // rather than skipped or given its default.
  EXPECT_EQ(p.Size, 0);
  EXPECT_EQ(p.FailStandCount, 0);
  EXPECT_EQ(p.DefaultMapSize, 0);
  EXPECT_EQ(p.TileSmoothPasses, 0);
  EXPECT_FALSE(p.IsAddCastles);
  EXPECT_EQ(p.CastlePlateauFactor, 0);
  EXPECT_TRUE(p.CastlesFileName.empty());
  EXPECT_EQ(p.CellsResolution, 8);
  // A missing file changes nothing.
  generator.LoadGlobalParams("missing.cfg");
  EXPECT_EQ(p.CellsResolution, 8);
}

TEST_F(GlobalParamsFile, TheLastSectionWinsAndEachSectionLoadsItsFiles) {
  WriteParamsFixture("global.cfg",
                     "section.begin\n Size = 32\n CellsResolution = 3\n TileSmoothListFileName = smooth1.cfg\n"
                     " CastlesFileName = castles1.cfg\nsection.end\n"
                     "section.begin\n DefaultMapSize = 128\n TileSmoothListFileName = smooth2.cfg\n"
                     " CastlesFileName = castles2.cfg\n CellsResolution = 65\nsection.end\n");
  generator.LoadGlobalParams("global.cfg");
  // The first section's 32 doesn't survive: the second has no Size key, and each section resets
  // what it lacks.
  EXPECT_EQ(generator.GlobalParams.Size, 0);
  EXPECT_EQ(generator.GlobalParams.DefaultMapSize, 128);
  EXPECT_EQ(generator.GlobalParams.CellsResolution, 3);  // 65 refused
  // The second section's files were read after the first's.
  EXPECT_EQ(generator.TileSmoothList().Count(), 2);
  EXPECT_EQ(generator.CastleGenerator().SchemeScale, 2.5f);
  // Unlike the global parameters, castle values missing from a later file are not reset.
  EXPECT_EQ(generator.CastleGenerator().WallNorth, 4);  // kept from castles1.cfg
}

TEST(GlobalParams, CellsResolutionOutsideOneToSixtyFourIsRefused) {
  TXGlobalParams p;
  // The rows share one object and depend on their order: a refused row expects the last accepted
  // value, so 0, -3 and 65 all leave the 64 of the second row. The final 4 shows that a refusal
  // doesn't block later changes.
  const struct {
    int32_t value;
    bool taken;
    int32_t after;
  } cases[] = {{1, true, 1}, {64, true, 64}, {0, false, 64}, {-3, false, 64}, {65, false, 64}, {4, true, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(p.SetCellsResolution(c.value), c.taken) << c.value;
    EXPECT_EQ(p.CellsResolution, c.after) << c.value;
  }
}

TEST(LocalParams, ItemsStartWithTheInitialValuesAndResizeTheScratchArrays) {
  TXMapGenerator generator;
  TXTerrainLocalParamsCollection& kinds = generator.TerrainParamsCollection;
  TXTerrainLocalParamsItem* first = kinds.Add();
  kinds.Add();
  // The default name takes the item's zero-based index at the time it is added.
  EXPECT_EQ(first->Name, "Local0");
  EXPECT_EQ(kinds.Get(1)->Name, "Local1");
  EXPECT_EQ(first->HillPointsDensity, 0.0008f);
  EXPECT_EQ(first->MaxHillsHeight, 20);
  EXPECT_EQ(first->GlobalMixFactor, 0.3f);
  EXPECT_EQ(first->LocalMixFactor, 0.7f);
  EXPECT_EQ(first->OffsetRadius, 16);
  EXPECT_EQ(first->SmoothLevel, 0.008f);
  EXPECT_EQ(first->SmoothPasses, 4);
  EXPECT_EQ(first->SmoothFactor, 1);
  // One entry per kind: adding to the generator's own collection resizes its arrays, and deleting
  // shrinks them again.
  EXPECT_EQ(generator.KindMinimums.size(), 2u);
  EXPECT_EQ(generator.KindMaximums.size(), 2u);
  kinds.Delete(0);
  EXPECT_EQ(generator.KindMinimums.size(), 1u);
  // After the deletion this pointer serves purely as a value to search for; it must not be
  // dereferenced.
  EXPECT_EQ(kinds.IndexOf(first), -1);
  EXPECT_EQ(kinds.IndexOf(nullptr), -1);
  EXPECT_EQ(kinds.Get(5), nullptr);

  // Assign copies every item.
  TXTerrainLocalParamsCollection copy;
  // Index 0 is now the kind that was added second, since the deletion moved it down.
  kinds.Get(0)->Name = "Hills";
  kinds.Get(0)->CriticalPointsDist = 3;
  copy.Assign(kinds);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Get(0)->Name, "Hills");
  EXPECT_EQ(copy.Get(0)->CriticalPointsDist, 3);
  // Different addresses: the copy has its own items, so editing one collection leaves the other
  // alone.
  EXPECT_NE(copy.Get(0), kinds.Get(0));
}

TEST(LocalParams, TheFileReplacesTheKindsWithItsDefaultsPerKey) {
  test::TempFolder folder;
  test::InFolder inFolder{folder.Path()};
  WriteParamsFixture("local.cfg",
                     "section.begin\n LocalTerrainParams : struct.begin\n"
                     "  [*] : struct.begin\n   Name = Hills\n   MaxHillsHeight = 12\n   SmoothPasses = 6\n"
                     "   SmoothFactor = 0.5\n   CriticalPointsDist = 2\n  struct.end\n"
                     "  [*] : struct.begin\n   Name = hills\n  struct.end\n"
                     "  [*] : struct.begin\n  struct.end\n"
                     " struct.end\nsection.end\n");
  TXTerrainLocalParamsCollection kinds;
  // A kind present beforehand shows that loading replaces the list: the count below is 3, not 4.
  kinds.Add()->Name = "Old";
  kinds.LoadFromFile("local.cfg");
  ASSERT_EQ(kinds.Count(), 3);
  EXPECT_EQ(kinds.Get(0)->MaxHillsHeight, 12);
  EXPECT_EQ(kinds.Get(0)->SmoothFactor, 0.5f);
  EXPECT_EQ(kinds.Get(0)->CriticalPointsDist, 2);
  // Without the keys: SmoothFactor keeps 1.0, CriticalPointsDist keeps 0,
  // SmoothPasses and the others read 0; the name stays "Local" + index.
  const TXTerrainLocalParamsItem& bare = *kinds.Get(2);
  // Numbering restarts with the replaced list; had "Old" still counted, this would be "Local3".
  EXPECT_EQ(bare.Name, "Local2");
  EXPECT_EQ(bare.SmoothFactor, 1.0f);
  EXPECT_EQ(bare.CriticalPointsDist, 0);
  // An item added in code starts with 4 passes, but one read from a file without the key gets 0,
  // so the two kinds of defaults must not be confused.
  EXPECT_EQ(bare.SmoothPasses, 0);
  EXPECT_EQ(bare.MaxHillsHeight, 0);
  EXPECT_EQ(bare.HillPointsDensity, 0);
  // Names are found ignoring case; the first of two wins.
  EXPECT_EQ(kinds.FindByName("HILLS"), kinds.Get(0));
  EXPECT_EQ(kinds.FindByName("Crags"), nullptr);

  // A first section without "LocalTerrainParams" leaves none; a missing
  // file leaves them.
  WriteParamsFixture("empty.cfg", "section.begin\n Other = 1\nsection.end\n");
  // The missing file has to be tried while three kinds are loaded; after empty.cfg there would be
  // nothing left to show that they were kept.
  kinds.LoadFromFile("missing.cfg");
  EXPECT_EQ(kinds.Count(), 3);
  kinds.LoadFromFile("empty.cfg");
  EXPECT_EQ(kinds.Count(), 0);
}

}  // namespace
}  // namespace engine
