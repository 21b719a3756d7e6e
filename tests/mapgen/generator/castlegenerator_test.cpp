// The castle generator: its configuration files and their links, the
// weighted picks, and the recognition of scheme pictures (BMP files the
// tests draw) into towers, links, donjons, pattern cells and road points.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../mapgen_fixture.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/maths/seededrandom.h"
#include "mapgen/castles/castles.h"
#include "mapgen/castles/wallconstructor.h"
#include "mapgen/generator/castlegenerator.h"
#include "mapgen/patterns/patterns.h"
#include "render/materials/graphicformats.h"
#include "terrain/decals/decalsets.h"

namespace engine {
namespace {

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// can be read as soon as this returns. Binary mode keeps the line ends as written in the literals.
// Names are relative, so the fixture must have entered its temporary folder first.
void WriteGeneratorFixture(const std::string& name, const char* text) { std::ofstream(name, std::ios::binary) << text; }

// A key whose next draw is next / 2^32 (the step inverted: 64525 is odd,
// so it has an inverse modulo 2^32).
int64_t KeyBefore(uint32_t next) {
  // Newton's iteration for an inverse modulo 2^32. An odd number times itself is 1 modulo 8, so
  // 64525 is already its own inverse to 3 bits, and each round doubles the correct bits: 6, 12,
  // 24, 48. Four rounds cover 32 bits; the fifth changes nothing. The arithmetic must stay
  // unsigned, as it relies on wrapping.
  uint32_t inverse = 64525;
  for (int i = 0; i < 5; ++i) inverse *= 2 - 64525u * inverse;
  // Undoes next = key * 64525 + 1013904223: first the addition, then the multiplication. The cast
  // to uint32_t before widening keeps the key in 0..2^32-1 and not negative.
  return int64_t(uint32_t((next - 1013904223u) * inverse));
}

// The castle types the colour maps name: the Fort's tower (two looks),
// gate and wall piece.
void AddFortType(TXCastleCollection& types) {
  // Both fixtures call this before anything looks a block up by name. Later checks compare
  // pointers into this collection, so it has to outlive the generator that refers to it.
  TXCastleItem* fort = types.AddCastle();
  fort->Name = "Fort";
  fort->RaceName = "Men";
  const struct {
    const char* name;
    TXBlockType type;
  } blocks[] = {{"Tower", TXBlockType::btTower}, {"Gate", TXBlockType::btGates}, {"Piece", TXBlockType::btWall}};
  for (const auto& b : blocks) {
    TXMainWallBlockItem* block = fort->MainWallBlocks().AddBlock();
    block->Name = b.name;
    // BaseName differs from Name ("KeepTower" against "Tower"), so a lookup that used the wrong
    // one of the two would not find the block.
    block->BaseName = std::string("Keep") + b.name;
    block->BlockType = b.type;
    block->Size = 2;
    block->Castle = fort;
    // The order matters: "Plain" is variation 1, and the picture fixture takes its looks by that
    // index. Being second, it also differs from what a fallback to the first look would give.
    for (const char* look : {"Crowned", "Plain"}) block->BlockVariations.Add()->Name = look;
  }
}

// ---------------------------------------------------------------------------
// Files and links

constexpr char kCastlesFile[] = R"(section.begin
   VariationsFileName = colors.cfg
   DonjonsFileName = donjons.cfg
   PatternsFileName = patterns.cfg
   SchemesFileName = schemes.cfg
   CastleTypesFileName = types.cfg
   WallSouth = 10
   WallNorth = 20
   WallWest = 30
   WallEast = 40
   SchemeScale = 0.5
   GatesMaskRadius = 3
   FillColor.Red = 1
   FillColor.Green = 2
   PatternColor : struct.begin
      Red = 0
      Green = 255
      Blue = 255
   struct.end
   RoadPointsColor.Blue = 200
   RoadConnectionsColor.Red = 90
   RoadConnectionsColor.Green = 60
   RoadConnectionsColor.Blue = 30
   RoadDecalSetName = road
section.end
)";

// One block set holding three blocks, one for each outcome of linking: Fort/Tower names a real
// block, Fort/Moat has a real castle but no such block, and Palace/Tower has a block name that
// exists but under no such castle. Within the first, "Plain" is a look of the tower and "Gilded"
// is not.
constexpr char kColorMaps[] = R"(section.begin
   CastleColorMaps : struct.begin
      [*] : struct.begin
         Name = Stone
         CastleBlockSetList : struct.begin
            [*] : struct.begin
               Red = 255
               CastleBlocks : struct.begin
                  [*] : struct.begin
                     CastleName = Fort
                     BlockName = Tower
                     Frequency = 2
                     DeltaHeight = 1.5
                     SmoothPasses = 3
                     Variations : struct.begin
                        [*] : struct.begin
                           Green = 7
                           VariationName = Plain
                           Frequency = 1
                        struct.end
                        [*] : struct.begin
                           VariationName = Gilded
                        struct.end
                     struct.end
                  struct.end
                  [*] : struct.begin
                     CastleName = Fort
                     BlockName = Moat
                     Variations : struct.begin
                        [*] : struct.begin
                           VariationName = Plain
                        struct.end
                     struct.end
                  struct.end
                  [*] : struct.begin
                     CastleName = Palace
                     BlockName = Tower
                  struct.end
               struct.end
            struct.end
         struct.end
      struct.end
   struct.end
section.end
)";

// Two pattern entries under one donjon colour: "Grove" is in the pattern collection and "Nowhere"
// is not, so one list shows both a link found and a link left nil. Red and Blue are left out to
// show what an absent channel reads as.
constexpr char kDonjons[] = R"(section.begin
   DonjonColorMaps : struct.begin
      [*] : struct.begin
         Name = Keeps
         DonjonColorList : struct.begin
            [*] : struct.begin
               Name = Hall
               Green = 128
               DonjonPatterns : struct.begin
                  [*] : struct.begin
                     Pattern = Grove
                     Frequency = 1
                  struct.end
                  [*] : struct.begin
                     Pattern = Nowhere
                  struct.end
               struct.end
            struct.end
         struct.end
      struct.end
   struct.end
section.end
)";

// StoneRing is the second pattern the fixture adds, so a correct link here cannot be confused with
// one that merely takes the first pattern.
constexpr char kPatternLists[] = R"(section.begin
   CastlePatternLists : struct.begin
      [*] : struct.begin
         Name = Yard
         PatternList : struct.begin
            [*] : struct.begin
               Pattern = StoneRing
               Frequency = 4
            struct.end
         struct.end
      struct.end
   struct.end
section.end
)";

// The picture square.bmp is not written by the fixture. Loading the configuration and choosing a
// scheme do without it; a picture is opened by the separate load calls.
constexpr char kSchemes[] = R"(section.begin
   CastleSchemeLists : struct.begin
      [*] : struct.begin
         Name = Square
         Schemes : struct.begin
            [*] : struct.begin
               FileName = square.bmp
               Pattern = StoneRing
               Green = 40
               PlateauHeight = 2
            struct.end
         struct.end
      struct.end
   struct.end
section.end
)";

// Keep names all four lists exactly. Ruin writes "stone" for the map called "Stone" and names no
// other list, which makes it both the case of a mismatch in letter case and the castle type
// without schemes.
constexpr char kTypes[] = R"(section.begin
   CastleTypes : struct.begin
      [*] : struct.begin
         Name = Keep
         CastleColorMap = Stone
         DonjonColorMap = Keeps
         PatternList = Yard
         CastleSchemeList = Square
      struct.end
      [*] : struct.begin
         Name = Ruin
         CastleColorMap = stone
      struct.end
   struct.end
section.end
)";

class CastleGeneratorFiles : public ::testing::Test {
 protected:
  // The body runs after all members exist, so the folder is already entered when the files are
  // written. The three collections are filled and handed over here because LoadFromFile looks
  // names up in them while it links; a test calls it afterwards.
  CastleGeneratorFiles() {
    AddFortType(types);
    // The order fixes the indexes the tests rely on: Grove is pattern 0, StoneRing is pattern 1.
    for (const char* name : {"Grove", "StoneRing"}) patterns.AddPattern()->Name = name;
    roads.AddSet()->Name = "Road";
    generator.CastleTypeBlocks = &types;
    generator.Patterns = &patterns;
    generator.DecalSets = &roads;
    const std::pair<const char*, const char*> files[] = {{"castles.cfg", kCastlesFile}, {"colors.cfg", kColorMaps},
                                                         {"donjons.cfg", kDonjons},     {"patterns.cfg", kPatternLists},
                                                         {"schemes.cfg", kSchemes},     {"types.cfg", kTypes}};
    for (const auto& [name, text] : files) WriteGeneratorFixture(name, text);
  }
  // Declaration order is part of the setup. The folder must exist before inFolder takes its path,
  // and the generator comes last so that it is destroyed before the collections it holds pointers
  // to.
  test::TempFolder folder;
  test::InFolder inFolder{folder.Path()};
  TXCastleCollection types;
  TXPatternCollection patterns;
  TXDecalSetList roads;
  TXCastleGenerator generator;
};

TEST_F(CastleGeneratorFiles, TheCastlesFileSetsItsKeysAndColoursAndNamesTheFiveFiles) {
  // A value set before loading, for a key the file lacks. Finding 9 afterwards shows that an
  // absent key leaves the field as it was and does not reset it.
  generator.WallMaskRadius = 9;
  generator.LoadFromFile("castles.cfg");
  EXPECT_EQ(generator.VariationsFileName, "colors.cfg");
  EXPECT_EQ(generator.CastleTypesFileName, "types.cfg");
  EXPECT_EQ(generator.WallSouth, 10);
  EXPECT_EQ(generator.WallNorth, 20);
  EXPECT_EQ(generator.WallWest, 30);
  EXPECT_EQ(generator.WallEast, 40);
  EXPECT_EQ(generator.WallPercent, 100);   // absent: kept
  EXPECT_EQ(generator.WallMaskRadius, 9);  // absent: kept
  EXPECT_EQ(generator.GatesMaskRadius, 3);
  EXPECT_EQ(generator.SchemeScale, 0.5f);
  // Colours are packed as red + 256 * green + 65536 * blue, so red 1 and green 2 give 513. The
  // file writes this colour with dotted keys and PatternColor as a nested struct; both forms end
  // in the same packing.
  EXPECT_EQ(generator.FillColor, 1 + 256 * 2);  // the missing blue is 0
  EXPECT_EQ(generator.PatternColor, 255 * 256 + 255 * 65536);
  EXPECT_EQ(generator.RoadPointsColor, 200 * 65536);
  EXPECT_EQ(generator.RoadConnectionsColor, 90 + 60 * 256 + 30 * 65536);
  EXPECT_EQ(generator.RoadDecalSetName, "road");
  EXPECT_EQ(generator.RoadDecalSet, roads.GetSet(0));  // decal sets match ignoring case

  // These counts show that each of the five named files was read. They are assertions because the
  // checks below take element 0 of the lists.
  ASSERT_EQ(generator.CastleColorMaps.Count(), 1);
  ASSERT_EQ(generator.DonjonColorMaps.Count(), 1);
  ASSERT_EQ(generator.PatternLists.Count(), 1);
  ASSERT_EQ(generator.CastleSchemeLists.Count(), 1);
  ASSERT_EQ(generator.CastleTypes.Count(), 2);

  // Each castle type finds its four lists by exact name.
  const TXCastleTypeItem* keep = generator.CastleTypes.Find("Keep");
  // The links are compared as pointers: a castle type refers to the very list the generator owns,
  // not to an equal copy, so the lists must stay in place while the type is in use.
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(keep->CastleColorMap, generator.CastleColorMaps.Get(0));
  EXPECT_EQ(keep->DonjonColorMap, generator.DonjonColorMaps.Get(0));
  EXPECT_EQ(keep->PatternList, generator.PatternLists.Get(0));
  EXPECT_EQ(keep->CastleSchemes, generator.CastleSchemeLists.GetItem(0));
  const TXCastleTypeItem* ruin = generator.CastleTypes.Find("Ruin");
  EXPECT_EQ(ruin->CastleColorMap, nullptr);  // "stone" is not "Stone"
  // Ruin has no CastleSchemeList key at all, so its scheme list stays nil. SelectCastleType
  // depends on this to decide whether to draw.
  EXPECT_EQ(ruin->CastleSchemes, nullptr);

  // Pattern frequencies find their patterns; a name of none stays nil.
  const TXDonjonColor& hall = *generator.DonjonColorMaps.Get(0)->DonjonColorList.at(0);
  EXPECT_EQ(hall.Green, 128);
  EXPECT_EQ(hall.Red, 0);
  ASSERT_EQ(hall.DonjonPatterns.Count(), 2);
  EXPECT_EQ(hall.DonjonPatterns.GetItem(0)->PatternObject, patterns.GetPattern(0));
  // The entry for "Nowhere" is kept in the list with a nil pattern instead of being dropped, so
  // code that picks from the list has to expect a nil PatternObject.
  EXPECT_EQ(hall.DonjonPatterns.GetItem(1)->PatternObject, nullptr);
  EXPECT_EQ(generator.PatternLists.Get(0)->PatternFreqs.GetItem(0)->PatternObject, patterns.GetPattern(1));
  EXPECT_EQ(generator.CastleSchemeLists.GetItem(0)->CastleSchemeList().GetItem(0)->Pattern, patterns.GetPattern(1));
}

TEST_F(CastleGeneratorFiles, ColourMapBlocksFindTheirMainBlocksAndLooksOrStayNil) {
  generator.LoadFromFile("castles.cfg");
  // The at() calls in this test throw on a missing element, which fails the test cleanly where
  // plain indexing would read out of bounds.
  const TXCastleBlockSet& set = *generator.CastleColorMaps.Get(0)->CastleBlockSetList.Sets.at(0);
  EXPECT_EQ(set.Red, 255);
  EXPECT_EQ(set.Green, 0);
  ASSERT_EQ(set.Blocks.size(), 3u);
  const TXCastleBlock& tower = *set.Blocks[0];
  // The expected block is fetched once and reused, since the look has to belong to this same
  // block: "Plain" also exists on the Gate and the Piece, as separate objects.
  TXMainWallBlockItem* fortTower = types.FindMainBlock("Tower");
  EXPECT_EQ(tower.MainBlock, fortTower);
  EXPECT_EQ(tower.Frequency, 2);
  EXPECT_EQ(tower.DeltaHeight, 1.5f);
  EXPECT_EQ(tower.SmoothPasses, 3);
  EXPECT_EQ(tower.MaxHeight, 3.4e38f);  // absent: the initial value
  ASSERT_EQ(tower.Variations.size(), 2u);
  EXPECT_EQ(tower.Variations[0]->Green, 7);
  EXPECT_EQ(tower.Variations[0]->VariationItem, fortTower->BlockVariations.FindVariation("Plain"));
  EXPECT_EQ(tower.Variations[1]->VariationItem, nullptr);  // "Gilded" is no look of the tower
  // A BlockName or a CastleName that names nothing: no main block, no looks.
  EXPECT_EQ(set.Blocks[1]->MainBlock, nullptr);
  // "Plain" is a look of every Fort block, yet it stays nil here: looks are searched within the
  // main block, and Moat has none.
  EXPECT_EQ(set.Blocks[1]->Variations.at(0)->VariationItem, nullptr);
  // The Fort does have a "Tower", so this nil shows that the castle's name takes part in the
  // lookup and not just the block's.
  EXPECT_EQ(set.Blocks[2]->MainBlock, nullptr);
  // Two blocks of this set are called "Tower", the Fort's and the Palace's; the search returns the
  // first in file order. The next line shows that letter case counts here, unlike for decal sets.
  EXPECT_EQ(generator.CastleColorMaps.Get(0)->CastleBlockSetList.FindCastleBlock("Tower"), &tower);
  EXPECT_EQ(generator.CastleColorMaps.Get(0)->CastleBlockSetList.FindCastleBlock("tower"), nullptr);
}

TEST_F(CastleGeneratorFiles, NamesOutsideTheGameFolderAndMissingFilesReadNothing) {
  // The fixture has already written colors.cfg and donjons.cfg in the folder, so the names differ
  // from loadable ones just by the path in front of them. The third name is a plain one with no
  // file behind it.
  WriteGeneratorFixture("outside.cfg",
                        "section.begin\n   VariationsFileName = ../colors.cfg\n   DonjonsFileName = /tmp/donjons.cfg\n"
                        "   PatternsFileName = missing.cfg\n   SchemeScale = 3\nsection.end\n");
  generator.LoadFromFile("outside.cfg");
  // SchemeScale 3 proves that outside.cfg itself was read, so the empty lists below come from the
  // three names in it and not from a failed load.
  EXPECT_EQ(generator.SchemeScale, 3);
  EXPECT_EQ(generator.CastleColorMaps.Count(), 0);
  EXPECT_EQ(generator.DonjonColorMaps.Count(), 0);
  EXPECT_EQ(generator.PatternLists.Count(), 0);
  // The castles file sets SchemeScale to 0.5. The value staying at 3 shows that this call changed
  // nothing.
  generator.LoadFromFile("../castles.cfg");
  EXPECT_EQ(generator.SchemeScale, 3);
  EXPECT_FALSE(generator.LoadPicture("/etc/passwd"));
  EXPECT_FALSE(generator.LoadPicture("none.bmp"));
  EXPECT_TRUE(generator.BitMap.Empty());
}

// ---------------------------------------------------------------------------
// Picks

TEST(CastleGeneratorPicks, WeightedIndexAsATable) {
  // The pick scales the draw by the sum of the weights and takes the first entry whose running sum
  // reaches that target. Weights that sum to zero fall back to an even pick by position, held to
  // the last index: a draw of 1.0 over three entries gives 3, which is kept at 2. An empty list
  // gives -1.
  const struct {
    std::vector<float> weights;
    float draw;
    int32_t index;
  } cases[] = {
      {{1, 0, 3}, 0.3f, 2},                         // target 1.2, running sums 1, 1, 4
      {{1, 0, 3}, 0.25f, 0},                        // target 1.0: reached at once
      {{1, 0, 3}, 1.0f, 2},                         // the whole total: the last weighted entry
      {{0, 5, 0}, 1.0f, 1},                         // ... not the zero entry after it
      {{0, 0, 0}, 0.5f, 1},                         // no weights: Trunc(draw x count)
      {{0, 0, 0}, 0.0f, 0},  {{0, 0, 0}, 1.0f, 2},  // a draw of 1.0 stays on the last entry
      {{}, 0.5f, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(WeightedIndex(c.weights, c.draw), c.index) << c.draw;
}

TEST(CastleGeneratorPicks, EveryPickDrawsOnceFromTheHandedKey) {
  TXCastleGenerator generator;
  // 0.3 * 2^32 is 1288490188.8, hence 1288490189. The weights below are those of the table's first
  // row, so the target is again 1.2 and the third block is expected.
  int64_t key = KeyBefore(1288490189);  // the next draw is 0.3
  // The generator keeps the address of the key and advances it in place, so the caller sees the
  // draws and the key must outlive the picks.
  generator.Key = &key;
  TXCastleBlockSet set;
  for (float f : {1.0f, 0.0f, 3.0f}) set.Blocks.emplace_back(std::make_unique<TXCastleBlock>())->Frequency = f;
  EXPECT_EQ(generator.ChooseBlock(&set), set.Blocks[2].get());
  // The key now equals the value of that one draw. A second draw inside ChooseBlock would have
  // moved it on.
  EXPECT_EQ(key, 1288490189);

  // An empty list, or none, draws all the same and gives nil.
  const TXCastleBlockSet empty;
  // The cast gives both elements of the list one type; a bare nullptr beside &empty would not let
  // the list's type be deduced.
  for (const TXCastleBlockSet* s : {&empty, static_cast<const TXCastleBlockSet*>(nullptr)}) {
    const int64_t before = key;
    EXPECT_EQ(generator.ChooseBlock(s), nullptr);
    // Drawing even when there is nothing to pick keeps the random sequence in step: whether a list
    // is empty does not shift the draws that come after it.
    EXPECT_EQ(key, NextRandomKey(before));
  }
  const int64_t before = key;
  EXPECT_EQ(generator.ChooseVariation(nullptr), nullptr);
  EXPECT_EQ(key, NextRandomKey(before));
}

TEST_F(CastleGeneratorFiles, SelectingACastleTypeDrawsOnlyWhenItHasSchemes) {
  generator.LoadFromFile("castles.cfg");
  // Any starting key would do; what counts is that it is still 77 after selecting Ruin, because a
  // type without schemes takes no draw. This differs from ChooseBlock and ChooseVariation, which
  // draw in any case.
  int64_t key = 77;
  generator.Key = &key;
  generator.CurrentCastleTypeName = "Ruin";
  generator.SelectCastleType();
  EXPECT_EQ(generator.CurrentCastleType, generator.CastleTypes.Find("Ruin"));
  EXPECT_EQ(generator.CurrentCastleScheme, nullptr);
  EXPECT_EQ(key, 77);

  // One scheme, and a draw of exactly 1.0 still picks it.
  key = KeyBefore(4294967295u);
  // 4294967295 / 2^32 is just below 1, but a float has 24 bits of precision and rounds it to
  // exactly 1.0. Scaled by a count of one this would give index 1, past the end, so the index has
  // to be held at 0.
  generator.CurrentCastleTypeName = "Keep";
  generator.SelectCastleType();
  EXPECT_EQ(generator.CurrentCastleScheme, generator.CastleSchemeLists.GetItem(0)->CastleSchemeList().GetItem(0));
  EXPECT_EQ(key, 4294967295);

  // Reset drops the chosen type, the scheme and the name, so all three have to be set again before
  // the generator is used for another castle. The refused connections table below does so for each
  // row.
  generator.Reset();
  EXPECT_EQ(generator.CurrentCastleType, nullptr);
  EXPECT_EQ(generator.CurrentCastleScheme, nullptr);
  EXPECT_TRUE(generator.CurrentCastleTypeName.empty());
}

TEST(CastleGeneratorPicks, SideDirectionTestsSouthNorthEastWestInOrder) {
  TXCastleGenerator generator;
  // South and north share the value 5 on purpose: the answer for 5 then shows which of them is
  // tested first. The value 99 matches no side and gets the same vector as east.
  generator.WallSouth = generator.WallNorth = 5;
  generator.WallEast = 6;
  generator.WallWest = 7;
  const struct {
    int32_t value;
    TVec3f side;
  } cases[] = {{5, {0, 0, 1}}, {6, {1, 0, 0}}, {7, {-1, 0, 0}}, {99, {1, 0, 0}}};
  for (const auto& c : cases) {
    const TVec3f side = generator.SideDirection(c.value);
    EXPECT_EQ(side.x, c.side.x) << c.value;
    EXPECT_EQ(side.z, c.side.z) << c.value;
  }
  // With south moved away, 5 matches north alone and the direction flips to -1. This shows that
  // the earlier +1 came from the order of the tests.
  generator.WallSouth = 1;
  EXPECT_EQ(generator.SideDirection(5).z, -1);  // now north
}

// ---------------------------------------------------------------------------
// Recognition

constexpr int32_t kTowerColor = 255;                // red 255
// The block colours differ in their red channel (255, 254, 253 and 200), and red is what leads
// from a pixel to its block set.
constexpr int32_t kGateColor = 254;                 // red 254
constexpr int32_t kPieceColor = 253;                // a wall block's colour drawn as a blob
// Two channels carry meaning: red 200 leads to the block set, and blue 10 equals the WallSouth the
// fixture sets, which gives the wall its direction.
constexpr int32_t kWallColor = 200 + 10 * 65536;    // red 200, blue 10 (south)
constexpr int32_t kDonjonColor = 128 * 256;         // green 128
constexpr int32_t kPatternColor = 255 * 256 + 255;  // yellow
constexpr int32_t kRoadPointColor = 200 * 65536;    // blue 200
// The fixture hands this colour to the generator as RoadConnectionsColor. Its red, 90, belongs to
// no block set.
constexpr int32_t kRoadColor = 90 + 60 * 256;       // brown
constexpr int32_t kBackground = 0;                  // red 0: no block set's
// Packed, this is red 1, which no block set uses, so a blob that has been filled is not taken for
// a block again.
constexpr int32_t kFill = 1;

// A generator with the Fort's colour map (tower, gate, a wall piece drawn
// as a blob, the wall colour), a donjon colour and the sample colours, and
// the picture the test draws written to a BMP file and read back.
class CastleSchemePicture : public ::testing::Test {
 public:
  // Builds by hand the links that LoadFromFile would make, so these tests depend on no
  // configuration file. The scheme and the key are members handed over by address.
  CastleSchemePicture() {
    AddFortType(types);
    generator.CastleTypeBlocks = &types;
    generator.Key = &key;
    generator.FillColor = kFill;
    generator.PatternColor = kPatternColor;
    generator.RoadPointsColor = kRoadPointColor;
    generator.RoadConnectionsColor = kRoadColor;
    generator.WallSouth = 10;
    // The share of wall pixels on a line between two towers has to be above this percentage for
    // them to be linked. Tests that need another limit overwrite it.
    generator.WallPercent = 50;
    generator.SchemeScale = 2;
    TXCastleTypeItem* type = generator.CastleTypes.Add();
    type->Name = "Keep";
    // colorMap has to be set before the AddSet calls below, which add their block sets through it.
    type->CastleColorMap = colorMap = generator.CastleColorMaps.Add();
    type->DonjonColorMap = generator.DonjonColorMaps.Add();
    AddSet(kTowerColor, "Tower");
    AddSet(kGateColor, "Gate");
    AddSet(kPieceColor, "Piece");
    // Two colours lead to the same wall block: red 253 is drawn as a blob and red 200 as a line,
    // so the tests can tell the two uses apart by the red that is reported.
    AddSet(kWallColor, "Piece");
    TXDonjonColor& hall = *type->DonjonColorMap->DonjonColorList.emplace_back(std::make_unique<TXDonjonColor>());
    hall.Green = 128;
    hall.DonjonPatterns.Add()->Pattern = "Grove";
    generator.CurrentCastleType = type;
    generator.CurrentCastleScheme = &scheme;
  }

  // Adds a set with one block and one look, so whatever the key draws, the pick has a single
  // possible outcome and the tests need not fix the draws. The main block is dereferenced at once,
  // so the name must be one that AddFortType added.
  void AddSet(int32_t color, const char* block) {
    TXCastleBlockSet& set = *colorMap->CastleBlockSetList.Sets.emplace_back(std::make_unique<TXCastleBlockSet>());
    set.Red = SchemeRed(color), set.Green = SchemeGreen(color), set.Blue = SchemeBlue(color);
    TXCastleBlock& b = *set.Blocks.emplace_back(std::make_unique<TXCastleBlock>());
    b.CastleName = "Fort";
    b.BlockName = block;
    b.MainBlock = types.FindMainBlock(block);
    auto& look = *b.Variations.emplace_back(std::make_unique<TXVariationItem>());
    look.VariationItem = b.MainBlock->BlockVariations.GetVariation(1);
  }

  void Start(int32_t width, int32_t height) { picture.Resize(width, height, kBackground); }
  // Covers x to x + w - 1 and y to y + h - 1, so Rect(10, 20, 5, 3) ends at pixel (14, 22). Later
  // rectangles paint over earlier ones, and nothing here clips to the picture.
  void Rect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t color) {
    for (int32_t i = x; i < x + w; ++i)
      for (int32_t j = y; j < y + h; ++j) picture.Set(i, j, color);
  }
  // The picture as a 24-bit BMP file, read back by the generator.
  void Load() {
    // Writing a real file and reading it back puts the generator's own picture loading under test
    // too, including its row order and channel order.
    TBitmapPixels pixels;
    pixels.Width = picture.Width;
    pixels.Height = picture.Height;
    pixels.BitsPerPixel = 24;
    pixels.Pixels.resize(size_t(pixels.RowBytes()) * size_t(pixels.Height));
    for (int32_t y = 0; y < picture.Height; ++y)
      for (int32_t x = 0; x < picture.Width; ++x) {
        // Rows are stepped by RowBytes and not by three times the width, because BMP rows are
        // padded to a multiple of four bytes: 101 pixels take 303 bytes and occupy 304.
        uint8_t* p = pixels.Pixels.data() + size_t(y) * size_t(pixels.RowBytes()) + size_t(x) * 3;
        const int32_t c = picture.Get(x, y);
        // A 24-bit BMP stores blue first, then green, then red, the reverse of the order in the
        // packed colour.
        p[0] = uint8_t(SchemeBlue(c)), p[1] = uint8_t(SchemeGreen(c)), p[2] = uint8_t(SchemeRed(c));
      }
    {
      // The stream lives in its own block so that it is destroyed, and the file closed, before the
      // generator opens it.
      std::unique_ptr<TStream> file = CreateFileStream("scheme.bmp", fmCreate);
      SaveBitmapFile(pixels, *file);
    }
    // LoadSchemePicture takes the name from the current scheme, which is this member, so
    // CurrentCastleScheme must point to it when Load runs.
    scheme.FileName = "scheme.bmp";
    ASSERT_TRUE(generator.LoadSchemePicture());
  }
  void Recognize() {
    Load();
    generator.RecognizeScheme();
  }

  test::TempFolder folder;
  test::InFolder inFolder{folder.Path()};
  TXCastleCollection types;
  TXCastleColorMapItem* colorMap = nullptr;
  TXCastleScheme scheme;
  TXSchemePicture picture;
  int64_t key = 4242;
  TXCastleGenerator generator;
};

TEST_F(CastleSchemePicture, ABlobBecomesATowerAtItsCentreAndIsFilled) {
  Start(101, 101);
  Rect(10, 20, 5, 3, kTowerColor);
  Rect(60, 70, 4, 4, kGateColor);
  Rect(30, 30, 6, 6, kPieceColor);  // a wall block's colour: no tower
  Recognize();
  ASSERT_EQ(generator.SchemeTowers.Count(), 2);
  const TXSchemeTower& tower = *generator.SchemeTowers.GetItem(0);
  // Positions are measured from (size + 1) / 2, which is 51 for 101 pixels: 12.5 - 51 = -38.5.
  EXPECT_EQ(tower.BMPPosX, -38.5f);  // I = 15: (10 + 15) / 2 - 51
  EXPECT_EQ(tower.BMPPosY, -29.5f);  // J = 23: (20 + 23) / 2 - 51
  EXPECT_EQ(tower.BMPIndexX, 12);
  // The centre is 21.5 and the index is 21, so it is cut off and not rounded; rounding halves to
  // even would give 22. The end pixels of road walks do round that way.
  EXPECT_EQ(tower.BMPIndexY, 21);
  EXPECT_EQ(tower.Red, 255);
  EXPECT_EQ(tower.CastleBlock, types.FindMainBlock("Tower"));
  EXPECT_EQ(tower.VariationItem, types.FindMainBlock("Tower")->BlockVariations.GetVariation(1));
  EXPECT_EQ(generator.SchemeTowers.GetItem(1)->CastleBlock, types.FindMainBlock("Gate"));
  // The name comes from the castle that owns the recognised blocks, "Fort", and not from the
  // selected castle type, which is called "Keep".
  EXPECT_EQ(generator.CastleTypeName, "Fort");
  // The blobs found are filled; the wall-coloured blob is left.
  EXPECT_EQ(generator.BitMap.Get(14, 22), kFill);
  // Pixel (63, 73) is the corner of the gate's blob farthest from its first pixel, so the fill
  // must have covered it all. Pixel (15, 22) below lies one column past the tower's blob and must
  // stay background.
  EXPECT_EQ(generator.BitMap.Get(63, 73), kFill);
  EXPECT_EQ(generator.BitMap.Get(30, 30), kPieceColor);
  EXPECT_EQ(generator.BitMap.Get(15, 22), kBackground);
  EXPECT_EQ(generator.CastleWidth, 101);
}

TEST_F(CastleSchemePicture, DonjonsPatternCellsAndRoadPoints) {
  // For 40 by 30 pixels the middle is (20.5, 15.5), the numbers subtracted in the checks below.
  Start(40, 30);
  Rect(5, 5, 3, 3, kDonjonColor);
  Rect(20, 2, 2, 1, kPatternColor);
  Rect(30, 10, 2, 2, kRoadPointColor);  // centre (31, 11)
  // The road covers rows 12 to 19 of column 31, exactly the gap between the two points, whose rows
  // are 10 to 11 and 20 to 21.
  Rect(31, 12, 1, 8, kRoadColor);
  Rect(30, 20, 2, 2, kRoadPointColor);  // centre (31, 21)
  Recognize();
  ASSERT_EQ(generator.SchemeDonjons.Count(), 1);
  const TXSchemeDonjon& donjon = *generator.SchemeDonjons.GetItem(0);
  // The donjon points at the list inside the colour map, not at a copy, so the map must outlive
  // the recognised donjons.
  EXPECT_EQ(donjon.PatternFreqs, &generator.DonjonColorMaps.Get(0)->DonjonColorList[0]->DonjonPatterns);
  EXPECT_EQ(donjon.BMPIndexX, 6);
  EXPECT_EQ(donjon.BMPPosY, 6.5f - 15.5f);
  EXPECT_EQ(generator.GetPatternCell(20, 2), 1);
  EXPECT_EQ(generator.GetPatternCell(21, 2), 1);
  EXPECT_EQ(generator.GetPatternCell(22, 2), 0);
  // Cells outside the picture read as 0, so callers may ask past the edges. Column 40 is the first
  // one beyond a width of 40.
  EXPECT_EQ(generator.GetPatternCell(-1, 2), 0);
  EXPECT_EQ(generator.GetPatternCell(40, 2), 0);
  ASSERT_EQ(generator.RoadPoints.Count(), 2);
  // Picture-centred, times SchemeScale 2.
  const TXDecalTrackNode& a = *generator.RoadPoints.GetNode(0);
  // Worked out, x is 10.5 * 2 = 21 and z is -4.5 * 2 = -9. The picture's y becomes the world's z,
  // and the height stays 0.
  EXPECT_EQ(a.Position.x, (31 - 20.5f) * 2);
  EXPECT_EQ(a.Position.z, (11 - 15.5f) * 2);
  EXPECT_EQ(a.Position.y, 0);
  EXPECT_EQ(a.PathPosition.x, a.Position.x);
  // Linked along the column they share.
  ASSERT_EQ(a.Neighbours.size(), 1u);
  // A link is kept twice, as a pointer and as the neighbour's name, and both have to agree.
  EXPECT_EQ(a.Neighbours[0], generator.RoadPoints.GetNode(1));
  EXPECT_EQ(a.NeighbourNames[0], generator.RoadPoints.GetNode(1)->Name);
}

TEST_F(CastleSchemePicture, TwoRoadPointsOnOneColumnAreTestedAlongItOnly) {
  Start(40, 40);
  // With the limit at 0 a single road pixel on the walk would be enough to link the points, so the
  // missing link proves that none was met.
  generator.WallPercent = 0;
  // Centres (10.5, 5.5) and (10.5, 30.5): end pixels (10, 6) and (10, 30),
  // halves rounded to even.
  Rect(10, 5, 1, 1, kRoadPointColor);
  Rect(10, 30, 1, 1, kRoadPointColor);
  Rect(11, 6, 1, 24, kRoadColor);  // beside the column, not on it
  Recognize();
  ASSERT_EQ(generator.RoadPoints.Count(), 2);
  EXPECT_TRUE(generator.RoadPoints.GetNode(0)->Neighbours.empty());
  // The walk stays on column 10 from row 6 to row 30. Rows 6 to 29 lie between the points, which
  // makes the 24 pixels counted, and none of them has the road colour, although the road beside
  // them is just as long.
  EXPECT_EQ(generator.WallPixelCount, 0);
  EXPECT_EQ(generator.AllPixelCount, 24);
}

TEST_F(CastleSchemePicture, AWallLineLinksTwoTowersAndDescribesTheWall) {
  Start(60, 40);
  Rect(5, 10, 4, 4, kTowerColor);   // centre (7, 12)
  Rect(40, 20, 4, 4, kTowerColor);  // centre (42, 22)
  Rect(40, 2, 4, 4, kGateColor);    // centre (42, 4), not joined
  // A thick line between the two centres: the walk finds it whatever its
  // rounding.
  for (int32_t x = 7; x <= 42; ++x) {
    // Integer division gives the slope of 10 rows over 35 columns: at x = 24 it is 12 + 170 / 35 =
    // 16. The three rows drawn around y absorb a walk that rounds differently by one.
    const int32_t y = 12 + (x - 7) * 10 / 35;
    Rect(x, y - 1, 1, 3, kWallColor);
  }
  // The line ran over both squares. Drawing them again restores their full shape, without which
  // the blobs, and so their centres, would come out different.
  Rect(5, 10, 4, 4, kTowerColor);
  Rect(40, 20, 4, 4, kTowerColor);
  Recognize();
  ASSERT_EQ(generator.SchemeTowers.Count(), 3);
  const TXSchemeTower& a = *generator.SchemeTowers.GetItem(0);
  // The picture is scanned column by column, each from the top: the gate and the second tower both
  // start at x = 40, and the gate at y = 2 comes first. Scanning by rows would have put the gate
  // at index 0.
  const TXSchemeTower& gate = *generator.SchemeTowers.GetItem(1);
  const TXSchemeTower& b = *generator.SchemeTowers.GetItem(2);
  ASSERT_EQ(a.ConnectedTowers.Count(), 1);
  EXPECT_EQ(a.ConnectedTowers.Get(0), &b);
  // Links are recorded at both ends, which is what lets a later walk over the towers go in either
  // direction.
  EXPECT_EQ(b.ConnectedTowers.Get(0), &a);
  EXPECT_EQ(gate.ConnectedTowers.Count(), 0);
  // Red 200 shows that the description comes from the line's own block set and not from the other
  // set, red 253, that leads to the same block.
  EXPECT_EQ(generator.WallScheme.Red, 200);
  EXPECT_EQ(generator.WallScheme.Blue, 10);
  EXPECT_EQ(generator.WallScheme.CastleBlock, types.FindMainBlock("Piece"));
  EXPECT_EQ(generator.WallScheme.VariationItem, types.FindMainBlock("Piece")->BlockVariations.GetVariation(1));
  EXPECT_EQ(generator.WallScheme.Direction.z, 1);  // blue 10 is WallSouth
  // Equal counts mean that every pixel counted had the wall colour, a share of 100 percent against
  // the limit of 50.
  EXPECT_EQ(generator.WallPixelCount, generator.AllPixelCount);
}

TEST_F(CastleSchemePicture, ConnectionsRefusedAsATable) {
  // The drawing is a plain function pointer, which a lambda without captures converts to, so each
  // one gets the fixture as an argument. This is why the fixture's members are public: protected
  // ones could not be reached through a reference to the base class.
  struct Case {
    const char* what;
    float wallPercent;
    int32_t fill;
    void (*draw)(CastleSchemePicture&);
  };
  const Case cases[] = {
      {"WallPercent 100 never connects", 100, kFill,
       [](CastleSchemePicture& t) {
         t.Rect(5, 10, 4, 4, kTowerColor);  // centre (7, 12)
         // The line fills columns 9 to 29, the whole gap, so 100 percent of it is wall. The link
         // is still refused, because the share must exceed the limit and 100 does not exceed 100.
         t.Rect(9, 12, 21, 1, kWallColor);
         t.Rect(30, 10, 4, 4, kTowerColor);  // centre (32, 12)
       }},
      // The fill colour's red is the wall set's, so the walk finds a wall
      // colour but no pixel outside the two blobs.
      {"touching blobs leave no pixel between them", 0, 200 + 5 * 256,
       [](CastleSchemePicture& t) {
         t.Rect(5, 10, 4, 4, kTowerColor);
         // The squares cover columns 5 to 8 and 9 to 12 and leave no gap. The limit of 0 is no
         // help here: with no pixel counted there is no share to exceed it.
         t.Rect(9, 10, 4, 4, kGateColor);
       }},
      {"the line leaves B's blob and meets another pixel before its end", 0, kFill,
       [](CastleSchemePicture& t) {
         t.Rect(5, 12, 4, 4, kTowerColor);  // centre (7, 14)
         // The wall reaches column 29 and B's upright bar stands at column 30. The walk has to go
         // on to its end at column 34, and columns 31 to 34 of row 14 are background.
         t.Rect(9, 14, 21, 1, kWallColor);
         // B: a corner of two bars whose centre (34, 14) lies outside it.
         t.Rect(30, 10, 9, 1, kGateColor);
         t.Rect(30, 10, 1, 9, kGateColor);
       }},
      {"no block set has the line's red", 0, kFill,
       [](CastleSchemePicture& t) {
         t.Rect(5, 10, 4, 4, kTowerColor);
         // Colour 77 is red 77, which belongs to no block set. The line is otherwise as complete
         // as in the first row of the table, so the colour alone causes the refusal.
         t.Rect(9, 12, 21, 1, 77);
         t.Rect(30, 10, 4, 4, kTowerColor);
       }},
  };
  for (const Case& c : cases) {
    // Clears what the last row recognised along with the current type and scheme, so the counts
    // below belong to this row alone and the two pointers have to be set again.
    generator.Reset();
    generator.CurrentCastleType = generator.CastleTypes.Get(0);
    generator.CurrentCastleScheme = &scheme;
    generator.WallPercent = c.wallPercent;
    generator.FillColor = c.fill;
    Start(50, 30);
    c.draw(*this);
    Recognize();
    // Without this, a row whose blobs were not recognised would pass for the wrong reason, having
    // no towers that could be linked.
    ASSERT_EQ(generator.SchemeTowers.Count(), 2) << c.what;
    EXPECT_EQ(generator.SchemeTowers.GetItem(0)->ConnectedTowers.Count(), 0) << c.what;
  }
}

TEST(CastleSchemeTowers, MarkingFollowsOnePathAndLeavesBranchesUnmarked) {
  TXCastleGenerator generator;
  for (int i = 0; i < 5; ++i) generator.SchemeTowers.Add();
  // Adds the link at both ends, as recognition does. The order of the calls sets the order within
  // each list, and the path taken depends on it.
  auto link = [&](int a, int b) {
    generator.SchemeTowers.GetItem(a)->ConnectedTowers.Add(generator.SchemeTowers.GetItem(b));
    generator.SchemeTowers.GetItem(b)->ConnectedTowers.Add(generator.SchemeTowers.GetItem(a));
  };
  link(0, 1);
  link(1, 2);
  // Tower 0 now lists 1 before 3. The walk goes 0, 1, 2 and ends there, since the one neighbour of
  // tower 2 is already marked; it does not come back for tower 3.
  link(0, 3);  // a branch left behind at tower 0
  // A mark left from before on a tower with no links. It is expected to be gone afterwards, so
  // marking clears old marks before it starts.
  generator.SchemeTowers.GetItem(4)->Marked = true;
  generator.MarkReachedTowers();
  const bool marked[] = {true, true, true, false, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(generator.SchemeTowers.GetItem(i)->Marked, marked[i]) << i;
}

TEST(CastleSchemeFill, AWindingRegionFillsWholeFourConnectedAndNothingElse) {
  // A comb of 256 teeth joined along the bottom row: one region whose
  // spans a fill by pixels would follow through a million calls.
  TXSchemePicture picture;
  // A width of 1021 puts teeth at x = 0, 4, ..., 1020, which is 256 of them, with three columns of
  // colour 5 between neighbours.
  picture.Resize(1021, 1021, 5);
  for (int32_t x = 0; x < 1021; x += 4)
    for (int32_t y = 0; y < 1020; ++y) picture.Set(x, y, 7);
  for (int32_t x = 0; x < 1021; ++x) picture.Set(x, 1020, 7);
  // It has the region's colour but touches only colour 5, so a fill that replaced the colour
  // everywhere instead of following neighbours would be caught here.
  picture.Set(2, 5, 7);  // an island between two teeth
  picture.FloodFill(0, 0, 7, 1);
  int64_t filled = 0;
  for (int32_t y = 0; y < 1021; ++y)
    for (int32_t x = 0; x < 1021; ++x) filled += picture.Get(x, y) == 1;
  // The teeth have 1020 pixels each above the joining row, and that row has 1021: 261120 + 1021 =
  // 262141. The corners where they meet are thus counted once.
  EXPECT_EQ(filled, 256 * 1020 + 1021);
  EXPECT_EQ(picture.Get(2, 5), 7);
  EXPECT_EQ(picture.Get(1, 5), 5);

  // Diagonal neighbours are not joined; a fill with the region's own
  // colour, or from a pixel of another colour, changes nothing.
  TXSchemePicture small;
  small.Resize(3, 3, 0);
  small.Set(0, 0, 7);
  small.Set(1, 1, 7);
  small.FloodFill(0, 0, 7, 2);
  EXPECT_EQ(small.Get(0, 0), 2);
  EXPECT_EQ(small.Get(1, 1), 7);
  // Replacing 7 by 7 must be turned away at the start: filled pixels would go on matching the
  // colour looked for, and a fill that tells visited pixels by their colour might not end.
  small.FloodFill(1, 1, 7, 7);
  // Pixel (2, 2) holds 0 while the call names 7 as the region's colour, so the start itself does
  // not match and nothing is filled.
  small.FloodFill(2, 2, 7, 3);
  EXPECT_EQ(small.Get(1, 1), 7);
  EXPECT_EQ(small.Get(2, 2), 0);
}

// The sample scheme: the sample's castles file through the sample project.
TEST(CastleSchemeSample, TheSampleKeepHasFourLinkedTowersAGateDonjonPatternsAndRoads) {
  test::SampleProject sample;
  TXCastleGenerator generator;
  // No collection is set by hand in this test, so the links checked below rest on what the project
  // provides. It must be set before the load, which is when names are looked up.
  generator.SetProject(sample.project.get());
  // A fixed key makes the choice of scheme, blocks and looks the same on each run.
  int64_t key = 20261214;
  generator.Key = &key;
  generator.LoadFromFile("data/castles/castles.cfg");
  ASSERT_NE(generator.RoadDecalSet, nullptr);
  generator.CurrentCastleTypeName = "Keep";
  generator.SelectCastleType();
  ASSERT_NE(generator.CurrentCastleScheme, nullptr);
  ASSERT_TRUE(generator.LoadSchemePicture());
  generator.RecognizeScheme();
  ASSERT_EQ(generator.SchemeTowers.Count(), 5);
  int32_t towers = 0, gates = 0, links = 0;
  for (int32_t i = 0; i < generator.SchemeTowers.Count(); ++i) {
    const TXSchemeTower& t = *generator.SchemeTowers.GetItem(i);
    // These two are assertions because CastleBlock is dereferenced just below, and a block or look
    // that failed to link would be nil.
    ASSERT_NE(t.CastleBlock, nullptr);
    ASSERT_NE(t.VariationItem, nullptr);
    // The comparison adds 1 or 0, so these lines count the towers and gates.
    towers += t.CastleBlock->BlockType == TXBlockType::btTower;
    gates += t.CastleBlock->BlockType == TXBlockType::btGates;
    links += t.ConnectedTowers.Count();
    EXPECT_GE(t.ConnectedTowers.Count(), 1) << i;
  }
  EXPECT_EQ(towers, 4);
  EXPECT_EQ(gates, 1);
  // Each link is counted at both of its ends, so five walls give ten entries.
  EXPECT_EQ(links, 2 * 5);  // a ring of five
  // In a ring a single path passes through all the towers, so none is left unmarked, in contrast
  // to the branch in the marking test above.
  generator.MarkReachedTowers();
  for (int32_t i = 0; i < generator.SchemeTowers.Count(); ++i) EXPECT_TRUE(generator.SchemeTowers.GetItem(i)->Marked);
  ASSERT_EQ(generator.SchemeDonjons.Count(), 1);
  // Checked before the next line follows the pointer. That line then shows that the donjon's first
  // pattern was linked to a real pattern of the project.
  ASSERT_NE(generator.SchemeDonjons.GetItem(0)->PatternFreqs, nullptr);
  EXPECT_NE(generator.SchemeDonjons.GetItem(0)->PatternFreqs->GetItem(0)->PatternObject, nullptr);
  ASSERT_EQ(generator.RoadPoints.Count(), 3);
  int32_t roadLinks = 0;
  for (int32_t i = 0; i < 3; ++i) roadLinks += int32_t(generator.RoadPoints.GetNode(i)->Neighbours.size());
  // Two links, each stored at both ends, give four entries; among three points that makes a chain
  // and not a closed loop.
  EXPECT_EQ(roadLinks, 2 * 2);
  int32_t patternCells = 0;
  for (int32_t y = 0; y < generator.CastleHeight; ++y)
    for (int32_t x = 0; x < generator.CastleWidth; ++x) patternCells += generator.GetPatternCell(x, y);
  // Cells are 1 or 0, so the sum is the number of pattern pixels. The check asks just for some,
  // which leaves the sample picture free to change.
  EXPECT_GT(patternCells, 0);
}

}  // namespace
}  // namespace engine
