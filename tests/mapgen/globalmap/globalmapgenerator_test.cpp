// The global map generator's settings: the constructor's values, the
// loader's defaults for missing keys, colours from their components, the
// river colours, and the river map's bounds.
#include "mapgen/globalmap/globalmapgenerator.h"

#include <gtest/gtest.h>

#include <string>

#include "../mapgen_fixture.h"
#include "mapgen/tiles/tilesmoothing.h"

namespace engine {
namespace {

// Each test gets a fresh generator and a temporary folder made the current one, so a settings file
// can be loaded by its bare name. The tests write a file there, load it, and compare the
// generator's fields and river map answers with exact values. Between them they tell apart a key
// read from the file, a key reset because the file lacks it, and a key that keeps what it held
// before the load.
class GlobalMapSettings : public ::testing::Test {
 protected:
  // Writes the settings file and loads it.
  void Load(const std::string& body) {
    // The closing word is appended directly, so body must end with a newline.
    test::WriteWholeFile(folder / "global.cfg", "section.begin\n" + body + "section.end\n");
    generator.LoadFromFile("global.cfg");
  }

  test::TempFolder folder;
  // Must stay declared after folder: it needs the path at construction, and being destroyed first
  // it restores the previous current folder before folder goes.
  test::InFolder inFolder{folder.Path()};
  TXGlobalMapGenerator generator;
};

TEST_F(GlobalMapSettings, TheConstructorsValues) {
  EXPECT_EQ(generator.MapWidth, 512);
  EXPECT_EQ(generator.MapHeight, 512);
  EXPECT_EQ(generator.RiverMapRows(), 512);
  EXPECT_EQ(generator.RiverMapCols(), 512);
  EXPECT_EQ(generator.RiverMapValue(511, 511), 0);
  // Rows run 0 to 511, so 512 is the first one outside and answers -1, while an unset cell inside
  // answers 0.
  EXPECT_EQ(generator.RiverMapValue(512, 0), -1);
  EXPECT_TRUE(generator.IsAddForest && generator.UpdateTerrain && generator.IsGenerateTerrain);
  EXPECT_FALSE(generator.IsAddWater || generator.NoIntersect || generator.LoadRivers);
  EXPECT_EQ(generator.RoadFactor, 3.4e38f);
  EXPECT_EQ(generator.RoadTerrainMaxAngle, 90);
  EXPECT_EQ(generator.WaterBlocks, 1);
  EXPECT_EQ(generator.LastBridgeIndex, -1);
  EXPECT_EQ(generator.RiverDecalFirstInd, -1);
  EXPECT_TRUE(generator.RandKey >= 0 && generator.RandKey <= 2147483646);
  EXPECT_EQ(generator.TileSmoothList().Count(), 0);
  EXPECT_TRUE(generator.TownTypes().Items.empty());
}

TEST_F(GlobalMapSettings, MissingKeysTakeTheLoadersDefaults) {
  // Values set before the load show which keys keep and which reset.
  generator.TileCoverFileName = "old.cfg";
  generator.MaxHeight = 7;
  generator.SmoothPasses = 4;
  generator.TownPlayerName = "old town";
  generator.IsAddWater = true;
  generator.RoadTerrainMaxAngle = 45;
  generator.RiverColor = 12345;
  // Gives the load an entry to remove; with an empty list the check below would pass whatever the
  // loader did.
  generator.RiverColors.push_back({});
  Load("   Name = nothing else\n");
  struct Case {
    const char* what;
    bool ok;
  };
  // The conditions are evaluated as the array is built, so it has to come after Load.
  const Case cases[] = {
      {"file names reset to empty", generator.TileCoverFileName.empty()},
      {"heights reset to 0", generator.MaxHeight == 0},
      {"MapWidth 0", generator.MapWidth == 0},
      {"MapHeight 0", generator.MapHeight == 0},
      {"passes keep", generator.SmoothPasses == 4},
      {"player names keep", generator.TownPlayerName == "old town"},
      {"IsAddWater keeps", generator.IsAddWater},
      {"IsAddForest keeps True", generator.IsAddForest},
      {"RoadTerrainMaxAngle keeps", generator.RoadTerrainMaxAngle == 45},
      {"colours reset to 0", generator.RiverColor == 0},
      {"river colours emptied", generator.RiverColors.empty()},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.ok) << c.what;
  // Without a map size every river map query is outside, while the map
  // keeps its 512 x 512 cells.
  for (auto [row, col] : {std::pair{0, 0}, {100, 100}, {511, 511}}) EXPECT_EQ(generator.RiverMapValue(row, col), -1);
  EXPECT_EQ(generator.RiverMapRows(), 512);
  // A fresh generator keeps 90.
  TXGlobalMapGenerator fresh;
  // The same file left 45 in place above and leaves 90 here, so the key has no fixed default.
  fresh.LoadFromFile("global.cfg");
  EXPECT_EQ(fresh.RoadTerrainMaxAngle, 90);
  EXPECT_TRUE(fresh.IsAddForest);
}

TEST_F(GlobalMapSettings, KeysColoursAndRiverColoursLoad) {
  Load(
      "   MapWidth = 4\n   MapHeight = 1000\n   MaxDepth = 2.5\n   SharpFactor = 0.25\n"
      "   TileSmoothListFileName = smooth.cfg\n   BridgePlayerRace = Elves\n   NoIntersect = True\n"
      "   IsAddForest = False\n   WaterCollisionTag = 9\n   RoadTerrainMaxAngle = 30\n"
      "   RiverColor : struct.begin\n      Red = 255\n   struct.end\n"
      "   BgColor : struct.begin\n      Red = 1\n      Green = 2\n      Blue = 3\n   struct.end\n"
      "   RiverColors : struct.begin\n"
      "      [*] : struct.begin\n         MinWidth = 2\n         Color : struct.begin\n"
      "            Blue = 1\n         struct.end\n      struct.end\n"
      "      [*] : struct.begin\n      struct.end\n"
      "   struct.end\n");
  EXPECT_EQ(generator.MapWidth, 4);
  // 2.5 and 0.25 are exact in binary, so plain equality is enough.
  EXPECT_EQ(generator.MaxDepth, 2.5f);
  EXPECT_EQ(generator.SharpFactor, 0.25f);
  EXPECT_EQ(generator.TileSmoothListFileName, "smooth.cfg");
  EXPECT_EQ(generator.BridgePlayerRace, "Elves");
  EXPECT_TRUE(generator.NoIntersect);
  EXPECT_FALSE(generator.IsAddForest);
  EXPECT_EQ(generator.WaterCollisionTag, 9);
  EXPECT_EQ(generator.RoadTerrainMaxAngle, 30);
  // Red is the lowest byte, and the missing Green and Blue count as 0.
  EXPECT_EQ(generator.RiverColor, 255);
  // 1 + 512 + 196608 = 197121.
  EXPECT_EQ(generator.BgColor, 1 + 2 * 256 + 3 * 65536);
  EXPECT_EQ(generator.EndRiverColor, 0);
  ASSERT_EQ(generator.RiverColors.size(), 2u);
  EXPECT_EQ(generator.RiverColors[0].MinWidth, 2);
  EXPECT_EQ(generator.RiverColors[0].MaxWidth, -1);
  EXPECT_EQ(generator.RiverColors[0].Color, 65536);
  // An empty entry still makes an element, with -1 for the missing width.
  EXPECT_EQ(generator.RiverColors[1].MinWidth, -1);
  // MapHeight 1000 is beyond the 512 columns the river map has: outside.
  generator.SetRiverMapValue(3, 511, 6);
  // One column too far: the write is dropped, and the table below expects -1 there, not 6.
  generator.SetRiverMapValue(3, 512, 6);
  struct Case {
    int32_t row, col, value;
  };
  // MapWidth bounds the row: with 4, rows 0 to 3 are inside and (4, 0) is not. Column 999 is below
  // MapHeight but past the map's own columns. (0, 0) is inside and was never written.
  const Case cases[] = {{3, 511, 6}, {3, 512, -1}, {3, 999, -1}, {4, 0, -1}, {-1, 0, -1}, {0, -1, -1}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(generator.RiverMapValue(c.row, c.col), c.value) << c.row << " " << c.col;
}

TEST_F(GlobalMapSettings, MissingFilesAndNamesOutsideTheGameFolderChangeNothing) {
  // The file is valid and holds 3, so a name wrongly accepted below would show as 3 instead of
  // 512.
  test::WriteWholeFile(folder / "global.cfg", "section.begin\n   MapWidth = 3\nsection.end\n");
  const std::string outside[] = {"missing.cfg", folder / "global.cfg", "..\\global.cfg", "a/../../global.cfg"};
  for (const std::string& name : outside) {
    generator.LoadFromFile(name);
    EXPECT_EQ(generator.MapWidth, 512) << name;
  }
  // The same file loads by its bare name, which shows that the names were refused above, not the
  // contents.
  generator.LoadSettings("global.cfg");
  EXPECT_EQ(generator.MapWidth, 3);
}

}  // namespace
}  // namespace engine
