// Terrain patterns: grid files of every shape a file can take (whole, with
// and without cell records, cut short, sizes out of bounds or beyond the
// bytes), the description file with the loader's defaults, finding a
// pattern's objects by its own section or by name, and loading and
// dropping the on-demand parts.
#include "mapgen/patterns/patterns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../mapgen_fixture.h"

namespace engine {
namespace {

// A grid file: W x H vertices; mask, heights, tiles and collision from the
// cell or vertex number; records appended when asked; cut to at most
// keepBytes.
std::string GridFile(int32_t w, int32_t h, bool records, size_t keepBytes = std::string::npos) {
  std::string out;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
  };
  put32(uint32_t(w));
  put32(uint32_t(h));
  const int32_t cells = (w - 1) * (h - 1);
  for (int32_t i = 0; i < cells; ++i) out += char(i % 3);
  for (int32_t i = 0; i < w * h; ++i) {
    const float v = 0.5f * float(i);
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put32(bits);
  }
  for (int32_t i = 0; i < cells; ++i) out += std::string{char(i), char(i + 1), char(i + 2), char(i + 3), char(9)};
  for (int32_t i = 0; i < cells; ++i)
    for (int k = 0; k < 4; ++k) put32(uint32_t(10 * i + k));
  if (records)
    for (int32_t i = 0; i < cells; ++i)
      for (int k = 0; k < 13; ++k) out += char(k == 10 ? -1 : i + k);
  return out.substr(0, keepBytes);
}

class Patterns : public ::testing::Test {
 protected:
  Patterns() {
    collection.PatternRootDir = "grids\\";
    collection.PatternRootExt = ".grid";
  }
  // A pattern named name whose grid file holds bytes.
  TXPattern& WithGrid(const std::string& name, const std::string& bytes) {
    test::WriteWholeFile(folder / ("grids/" + name + ".grid"), bytes);
    TXPattern& p = *collection.AddPattern();
    p.Name = name;
    p.Width = 77, p.Height = 66;  // the description's values
    return p;
  }

  test::TempFolder folder;
  test::InFolder inFolder{folder.Path()};
  TXPatternCollection collection;
};

TEST_F(Patterns, GridFilesReadAsFarAsTheyAreWhole) {
  const size_t header = 8;
  struct Case {
    const char* what;
    std::string bytes;
    int32_t width, height;  // the pattern's after the load
    size_t heights, tiles;  // grid arrays
    bool records;
  };
  const Case cases[] = {
      {"2 x 2: one cell", GridFile(2, 2, false), 1, 1, 4, 1, false},
      {"with cell records", GridFile(4, 3, true), 3, 2, 12, 6, true},
      {"cut inside the collision block: read as far as it goes", GridFile(4, 3, false, header + 6 + 48 + 30 + 36), 3, 2,
       12, 6, false},
      {"a width of 1", GridFile(1, 3, false), 77, 66, 0, 0, false},
      {"a height of 4097", GridFile(2, 2, false).replace(4, 4, std::string("\x01\x10\0\0", 4)), 77, 66, 0, 0, false},
      {"a negative size", GridFile(2, 2, false).replace(0, 4, "\xff\xff\xff\xff"), 77, 66, 0, 0, false},
      {"4096 x 4096 in a few bytes", GridFile(2, 2, false).replace(0, 8, std::string("\0\x10\0\0\0\x10\0\0", 8)), 77,
       66, 0, 0, false},
      {"cut inside the heights", GridFile(4, 3, false, header + 6 + 20), 77, 66, 0, 0, false},
      {"no header", std::string("\x02\0\0", 3), 77, 66, 0, 0, false},
  };
  for (const Case& c : cases) {
    collection.Clear();
    TXPattern& p = WithGrid("P", c.bytes);
    p.LoadGrid();
    EXPECT_TRUE(p.BinLoaded()) << c.what;
    EXPECT_EQ(p.Width, c.width) << c.what;
    EXPECT_EQ(p.Height, c.height) << c.what;
    EXPECT_EQ(p.VertexHeights.size(), c.heights) << c.what;
    EXPECT_EQ(p.TileCells.size(), c.tiles) << c.what;
    EXPECT_EQ(p.StandMask.size(), c.tiles) << c.what;
    EXPECT_EQ(p.CollisionValues.size(), c.tiles) << c.what;
    EXPECT_EQ(p.CellRecords.size(), c.tiles) << c.what;
    EXPECT_EQ(p.HasCellRecords, c.records) << c.what;
  }
}

TEST_F(Patterns, GridValuesLandWhereTheFileSaysAndTheMaskAnswersOneOutside) {
  TXPattern& p = WithGrid("P", GridFile(4, 3, true));
  p.LoadGrid();
  ASSERT_EQ(p.Width, 3);
  EXPECT_EQ(p.GetMaskValue(0, 1), 1);
  EXPECT_EQ(p.GetMaskValue(1, 2), 2);  // cell 5
  for (auto [row, col] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 3}}) EXPECT_EQ(p.GetMaskValue(row, col), 1);
  EXPECT_EQ(p.VertexHeights[11], 5.5f);
  EXPECT_EQ(p.TileCells[4].Types, (std::array<uint8_t, 4>{4, 5, 6, 7}));
  EXPECT_EQ(p.TileCells[4].Variant, 9);
  EXPECT_EQ(p.CollisionValues[5], (std::array<int32_t, 4>{50, 51, 52, 53}));
  EXPECT_EQ(p.CellRecords[1].Levels[0], 1);
  EXPECT_EQ(p.CellRecords[1].WaterType, -1);  // byte 10
  // Without the block the records stay zero bytes.
  TXPattern& q = WithGrid("Q", GridFile(3, 3, false));
  q.LoadGrid();
  ASSERT_EQ(q.CellRecords.size(), 4u);
  EXPECT_EQ(q.CellRecords[3].WaterType, 0);
  // A cut file keeps what it had: the collision groups read stay, the rest
  // is zero.
  TXPattern& cut = WithGrid("Cut", GridFile(4, 3, false, 8 + 6 + 48 + 30 + 36));
  cut.LoadGrid();
  EXPECT_EQ(cut.CollisionValues[0], (std::array<int32_t, 4>{0, 1, 2, 3}));
  EXPECT_EQ(cut.CollisionValues[1], (std::array<int32_t, 4>{10, 11, 12, 13}));
  EXPECT_EQ(cut.CollisionValues[2], (std::array<int32_t, 4>{0, 0, 0, 0}));
  // Loaded once: a changed file is read again only after an unload.
  test::WriteWholeFile(folder / "grids/P.grid", GridFile(2, 2, false));
  p.LoadGrid();
  EXPECT_EQ(p.Width, 3);
  p.UnloadGrid();
  EXPECT_FALSE(p.BinLoaded());
  EXPECT_TRUE(p.VertexHeights.empty());
  p.LoadGrid();
  EXPECT_EQ(p.Width, 1);
  // A missing file: loaded, empty, the description's size kept; names
  // that would leave the folder never reach the file system.
  for (const char* name : {"Missing", "..\\P", "sub/P", "a:P", "x..y"}) {
    TXPattern& m = *collection.AddPattern();
    m.Name = name;
    m.Width = 5;
    m.LoadGrid();
    EXPECT_TRUE(m.BinLoaded()) << name;
    EXPECT_EQ(m.Width, 5) << name;
    EXPECT_TRUE(m.VertexHeights.empty()) << name;
  }
  EXPECT_FALSE(PatternNameIsSafe("..\\P"));
  EXPECT_TRUE(PatternNameIsSafe("Stone Ring"));
}

const char* kDescription =
    "section.begin\n"
    "   Name = Ring\n"
    "   Width = 4\n"
    "   NativeSeason = winter\n"
    "   HeightFieldReplace = True\n"
    "   OffsetX = 2.5\n"
    "   Objects : struct.begin\n"
    "      [*] : struct.begin\n"
    "         RaceName = Men\n"
    "         BaseName = Standard\n"
    "         Position : struct.begin\n            X = 1\n            Z = -2\n         struct.end\n"
    "      struct.end\n"
    "   struct.end\n"
    "   Decals : struct.begin\n"
    "      [*] : struct.begin\n         Name = Rune\n         Width = 2\n"
    "         ScaleFactor : struct.begin\n            X = 3\n         struct.end\n"
    "      struct.end\n"
    "   struct.end\n"
    "section.end\n"
    "section.begin\n"
    "   Name = Bare\n"
    "   NativeSeason = Monsoon\n"
    "section.end\n"
    "section.begin\n"
    "   Name = RING\n"
    "   Objects : struct.begin\n"
    "      [*] : struct.begin\n         BaseName = Second\n      struct.end\n"
    "      [*] : struct.begin\n         BaseName = Second\n      struct.end\n"
    "   struct.end\n"
    "section.end\n";

TEST_F(Patterns, TheDescriptionGivesTheLoadersDefaultsAndEachPatternItsOwnSection) {
  test::WriteWholeFile(folder / "patterns.cfg", kDescription);
  collection.LoadFromFile("patterns.cfg");
  ASSERT_EQ(collection.Count(), 3);
  const TXPattern& bare = *collection.GetPattern(1);
  struct Case {
    const char* what;
    bool ok;
  };
  const Case defaults[] = {
      {"HeightFieldSmoothRadius 0", bare.HeightFieldSmoothRadius == 0},
      {"HeightFieldSmoothFactor 0", bare.HeightFieldSmoothFactor == 0},
      {"HeightFieldSmoothOffset 2", bare.HeightFieldSmoothOffset == 2},
      {"RotationAngle 1", bare.RotationAngle == 1},
      {"HeightFieldMin 1", bare.HeightFieldMin == 1},
      {"HeightFieldMax 1", bare.HeightFieldMax == 1},
      {"scales 1", bare.HeightFieldScale == 1 && bare.TerrainScale == 1 && bare.ObjectsScale == 1},
      {"stands on", bare.TilesStand && bare.GameObjectsStand && bare.DecalsStand && bare.CollisionStand},
      {"an unknown season is summer", bare.NativeSeason == TXSeasonType::stSummer},
      {"nothing loaded", !bare.BinLoaded() && !bare.ObjLoaded() && !bare.DecalLoaded()},
  };
  for (const Case& c : defaults) EXPECT_TRUE(c.ok) << c.what;
  // A new pattern has the constructor's values instead.
  TXPattern fresh;
  EXPECT_EQ(fresh.HeightFieldSmoothRadius, 3);
  EXPECT_EQ(fresh.RotationAngle, 0);

  TXPattern& ring = *collection.GetPattern(0);
  EXPECT_EQ(ring.NativeSeason, TXSeasonType::stWinter);
  EXPECT_TRUE(ring.HeightFieldReplace);
  EXPECT_EQ(ring.OffsetX, 2.5f);
  // The first of two equal names; the role answers its size and angle.
  EXPECT_EQ(collection.FindPattern("ring"), &ring);
  int32_t width = 0, depth = 0;
  float angle = -1;
  EXPECT_TRUE(collection.FindPattern("RING", width, depth, angle));
  EXPECT_EQ(width, 4);
  EXPECT_EQ(angle, 1);
  EXPECT_FALSE(collection.FindPattern("none", width, depth, angle));
  // Each pattern's objects from the section at its own index.
  TXPattern& second = *collection.GetPattern(2);
  ring.LoadObjects();
  second.LoadObjects();
  ASSERT_EQ(ring.Count(), 1);
  EXPECT_EQ(ring.GetObject(0)->RaceName, "Men");
  EXPECT_EQ(ring.GetObject(0)->Position.x, 1);
  EXPECT_EQ(ring.GetObject(0)->Position.z, -2);
  EXPECT_EQ(ring.GetObject(0)->Direction.x, 1);
  EXPECT_EQ(ring.GetObject(0)->Scaling.w, 1);
  EXPECT_EQ(second.Count(), 2);
  ring.LoadDecals();
  ASSERT_EQ(ring.DecalCount(), 1);
  EXPECT_EQ(ring.GetDecal(0)->Name, "Rune");
  EXPECT_EQ(ring.GetDecal(0)->ScaleFactor.x, 3);
  EXPECT_EQ(ring.GetDecal(0)->ScaleFactor.y, 0);
  // A file re-ordered since: the own index names another pattern, so the
  // name search finds the first "ring" section.
  second.UnloadObjects();
  const std::string text = kDescription;
  const size_t third = text.rfind("section.begin");
  test::WriteWholeFile(folder / "patterns.cfg", text.substr(third) + text.substr(0, third));
  second.LoadObjects();
  EXPECT_EQ(second.Count(), 2);  // index 2 is now "Bare": by name, the "RING" section comes first
  // A pattern without a section, or outside the collection: loaded, empty.
  TXPattern& none = *collection.GetPattern(1);
  none.LoadObjects();
  EXPECT_TRUE(none.ObjLoaded());
  EXPECT_EQ(none.Count(), 0);
  TXPattern stray;
  EXPECT_FALSE(collection.LoadPatternObjects(stray));
}

TEST_F(Patterns, LoadPatternsAndUnloadPatternsTakeTheirFlags) {
  test::WriteWholeFile(folder / "patterns.cfg", kDescription);
  test::WriteWholeFile(folder / "grids/Ring.grid", GridFile(3, 3, false));
  collection.LoadFromFile("patterns.cfg");
  // Objects without grids.
  collection.LoadPatterns(false, true);
  for (int32_t i = 0; i < collection.Count(); ++i) {
    EXPECT_FALSE(collection.GetPattern(i)->BinLoaded()) << i;
    EXPECT_TRUE(collection.GetPattern(i)->ObjLoaded() && collection.GetPattern(i)->DecalLoaded()) << i;
  }
  EXPECT_EQ(collection.GetPattern(0)->Count(), 1);
  EXPECT_EQ(collection.GetPattern(2)->Count(), 2);
  // Then the grids too; loaded parts are not read again.
  collection.LoadPatterns(true, true);
  EXPECT_EQ(collection.GetPattern(0)->Width, 2);
  EXPECT_EQ(collection.GetPattern(0)->Count(), 1);
  EXPECT_TRUE(collection.GetPattern(1)->BinLoaded());
  // Dropping the grids keeps the objects, and the other way round.
  collection.UnloadPatterns(true, false);
  EXPECT_FALSE(collection.GetPattern(0)->BinLoaded());
  EXPECT_EQ(collection.GetPattern(0)->Count(), 1);
  collection.UnloadPatterns(false, true);
  EXPECT_FALSE(collection.GetPattern(0)->ObjLoaded());
  EXPECT_EQ(collection.GetPattern(0)->Count(), 0);
  EXPECT_EQ(collection.GetPattern(0)->DecalCount(), 0);
  // Without the description file the flags still rise, with nothing read.
  std::filesystem::remove(folder / "patterns.cfg");
  collection.LoadPatterns(false, true);
  EXPECT_TRUE(collection.GetPattern(0)->ObjLoaded());
  EXPECT_EQ(collection.GetPattern(0)->Count(), 0);
  // A second file appends; names outside the game folder are refused.
  test::WriteWholeFile(folder / "more.cfg", "section.begin\n   Name = More\nsection.end\n");
  collection.LoadFromFile("more.cfg");
  collection.LoadFromFile(folder / "more.cfg");
  collection.LoadFromFile("..\\more.cfg");
  EXPECT_EQ(collection.Count(), 4);
  EXPECT_EQ(collection.FileName, "more.cfg");
  collection.DeletePattern(7);
  collection.DeletePattern(0);
  EXPECT_EQ(collection.Count(), 3);
  EXPECT_EQ(collection.GetPattern(3), nullptr);
}

}  // namespace
}  // namespace engine
