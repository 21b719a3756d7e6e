// Terrain sets: the set file with its slots, defaults and null entries, the
// season sets that pick sets by name, and the tile materials renumbered
// for a set.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "ground_fixture.h"
#include "render/materials/materiallibrary.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terrainsets.h"

using namespace engine;
using namespace engine::test;

namespace {

// Feeds small text files through the tile block, cliff set and terrain set libraries and checks
// what comes out, then checks how BuildSetMaterials reorders a material list. In the first group a
// Libraries fixture writes the texts to a game folder and loads them, so the expected indexes
// follow from the order of sections in these strings. The second group builds its blocks and
// materials in memory and compares old material indexes with new ones. Null entries are compared
// by address with the ones their libraries hand out.
const char* const kTileBlocks = R"(section.begin
   TileBlockName = Grass
section.end
section.begin
   TileBlockName = Sand
section.end
)";

const char* const kStoneCliffSet = R"(section.begin
   SetName = Stone
section.end
)";

// Four sections of which two survive: Meadow becomes set 0 and Dunes set 1. The children of Meadow
// cover the combinations of a known, unknown or absent block with a known, unknown or absent cliff
// set, and its DefaultIndex lies past its four slots on purpose. Moving a section or child shifts
// the indexes the tests below expect.
const char* const kTerrainSets = R"(section.begin
   SetName = Meadow
   DefaultIndex = 5
   blocks : struct.begin
      first : struct.begin
         TileBlock = Grass
         CliffBlockSet = Stone
      struct.end
      second : struct.begin
         CliffBlockSet = Stone
      struct.end
      third : struct.begin
         TileBlock = Sand
         CliffBlockSet = Missing
      struct.end
      fourth : struct.begin
         TileBlock = Nowhere
      struct.end
   struct.end
section.end
section.begin
   DefaultIndex = 0
section.end
section.begin
   SetName = Meadow
   DefaultIndex = 0
section.end
section.begin
   SetName = Dunes
   DefaultIndex = 1
   blocks : struct.begin
      first : struct.begin
         TileBlock = Sand
      struct.end
      second : struct.begin
         TileBlock = Grass
      struct.end
   struct.end
section.end
)";

// The three libraries read from files of a game folder.
struct Libraries {
  // Members are destroyed in reverse order, so the terrain sets, which are given the addresses of
  // the other two libraries, go first. Keep them declared last.
  GameFolder folder;
  TXTileBlockLibrary tiles;
  TXCliffBlockSetLibrary cliffs;
  TXTerrainSetLibrary sets;
  Libraries() {
    folder.Write("tileblocks.txt", kTileBlocks);
    folder.Write("cliffsets.txt", kStoneCliffSet);
    folder.Write("terrainsets.txt", kTerrainSets);
    tiles.LoadFromFile("tileblocks.txt");
    cliffs.LoadFromFile("cliffsets.txt");
    // Terrain sets refer to blocks and cliff sets by name, so both libraries are filled and
    // attached before the set file is read.
    sets.SetTileBlockLibrary(&tiles);
    sets.SetCliffBlockSetLibrary(&cliffs);
    sets.LoadFromFile("terrainsets.txt");
  }
};

}  // namespace

TEST(TerrainSetFile, SlotsTakeBlocksAndCliffSetsByNameOrTheNullEntries) {
  Libraries l;
  ASSERT_EQ(l.sets.Count(), 2);  // the nameless and the second "Meadow" are skipped
  TXTerrainSet* meadow = l.sets.GetSet(0);
  EXPECT_EQ(meadow->SetName, "Meadow");
  ASSERT_EQ(meadow->GetTileBlockCount(), 4);
  TXTileBlock* null = l.tiles.NULLTileBlock();
  TXCliffBlockSet* stone = l.cliffs.FindSet("Stone");
  TXCliffBlockSet* nullCliffs = l.cliffs.NULLCliffBlockSet();
  struct Slot {
    TXTileBlock* block;
    TXCliffBlockSet* cliffs;
  };
  // A child without "TileBlock" keeps the null block, and the next child
  // still fills the next slot; unknown names give the null entries.
  const Slot slots[] = {{l.tiles.FindTileBlock("Grass"), stone},
                        {null, stone},
                        {l.tiles.FindTileBlock("Sand"), nullCliffs},
                        {null, nullCliffs}};
  // The GetCliffBlockSet calls matter beyond their result: they are the slot accesses that the
  // Loaded check further down relies on.
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(meadow->GetTileBlock(i), slots[i].block) << i;
    EXPECT_EQ(meadow->GetCliffBlockSet(i), slots[i].cliffs) << i;
  }
  // An index on either side of the range 0 to 3 gives the null entry, not a null pointer, so a
  // caller can use the result without a check.
  EXPECT_EQ(meadow->GetTileBlock(-1), null);
  EXPECT_EQ(meadow->GetTileBlock(4), null);
  EXPECT_EQ(meadow->GetCliffBlockSet(4), nullCliffs);
  // The first access of a slot loads its cliff set.
  EXPECT_TRUE(stone->Loaded());

  // DefaultIndex 5 of four slots is refused.
  EXPECT_EQ(meadow->DefaultIndex(), -1);
  // With the default at -1 the default block falls back to the null block.
  EXPECT_EQ(meadow->DefaultTileBlock(), null);
  EXPECT_EQ(l.sets.GetSet(1)->DefaultIndex(), 1);
  EXPECT_EQ(l.sets.GetSet(1)->DefaultTileBlock(), l.tiles.FindTileBlock("Grass"));

  EXPECT_EQ(meadow->IndexOfBlockName("Sand"), 2);
  // Names are matched with their case.
  EXPECT_EQ(meadow->IndexOfBlockName("sand"), -1);
  // Adding a null pointer is refused and makes no slot, unlike a child without a block in the
  // file, which still takes one.
  EXPECT_EQ(meadow->AddBlock(nullptr, stone), -1);
  EXPECT_EQ(meadow->GetTileBlockCount(), 4);
  meadow->SetTileBlock(1, nullptr);  // ignored
  // Slot 1 held the library's null block from loading, and it must still be that object and not a
  // null pointer.
  EXPECT_EQ(meadow->GetTileBlock(1), null);
  EXPECT_TRUE(meadow->SetDefaultIndex(2));
  // Index 4 is one past the last slot; the refusal leaves the earlier 2 in place.
  EXPECT_FALSE(meadow->SetDefaultIndex(4));
  EXPECT_EQ(meadow->DefaultIndex(), 2);
}

TEST(TerrainSetFile, LookupsAndDefaults) {
  Libraries l;
  EXPECT_EQ(l.sets.DefaultIndex(), 0);
  EXPECT_EQ(l.sets.DefaultSet(), l.sets.GetSet(0));
  TXTerrainSet* null = l.sets.NULLTerrainSet();
  ASSERT_NE(null, nullptr);
  // The null set carries the null entries of the attached libraries, so code that gets it after a
  // failed lookup can still ask it for blocks.
  EXPECT_EQ(null->NULLTileBlock, l.tiles.NULLTileBlock());
  EXPECT_EQ(null->NULLCliffBlockSet, l.cliffs.NULLCliffBlockSet());
  EXPECT_EQ(l.sets.GetSet(2), null);
  EXPECT_EQ(l.sets.FindSet("Dunes"), l.sets.GetSet(1));
  EXPECT_EQ(l.sets.FindSet("dunes"), null);
  // Season sets see a miss as no set, and fall back themselves.
  EXPECT_EQ(l.sets.FindTerrainSetByName("Dunes"), l.sets.GetSet(1));
  EXPECT_EQ(l.sets.FindTerrainSetByName("Tundra"), nullptr);
  EXPECT_EQ(l.sets.IndexOf(l.sets.GetSet(1)), 1);

  auto again = std::make_unique<TXTerrainSet>();
  again->SetName = "Dunes";
  // Dunes is already in the library. Add takes the pointer by reference and leaves it filled on a
  // refusal, so the same object can be renamed and offered again.
  EXPECT_EQ(l.sets.Add(again), -1);
  EXPECT_NE(again, nullptr);  // refused: still the caller's
  again->SetName = "Tundra";
  // The new set goes to the end, after Meadow at 0 and Dunes at 1.
  EXPECT_EQ(l.sets.Add(again), 2);

  l.folder.Write("empty.txt", "// no sets\n");
  l.sets.LoadFromFile("empty.txt");
  // Loading replaces the content: the two sets from the file and the added Tundra are gone. The
  // null set outlives the reload, as the last check compares against the pointer taken before it.
  EXPECT_EQ(l.sets.Count(), 0);
  EXPECT_EQ(l.sets.DefaultIndex(), -1);
  EXPECT_EQ(l.sets.DefaultSet(), null);
}

TEST(TerrainSetFile, SeasonSetsPickSetsByNameAndFreeBuiltCliffsOnASeasonChange) {
  Libraries l;
  l.folder.Write("seasons.txt", R"(section.begin
   Name = Temperate
   seasons : struct.begin
      Summer = Dunes
      Winter = Tundra
   struct.end
section.end
)");
  TXSeasonSetLibrary seasons;
  // Attached before loading, so that the season entries can be matched with terrain sets by name.
  seasons.SetTerrainSetLibrary(&l.sets);
  seasons.LoadFromFile("seasons.txt");
  TXSeasonSet* temperate = seasons.GetSet(0);
  EXPECT_EQ(temperate->GetTerrainSet(TXSeasonType::stSummer), l.sets.GetSet(1));
  // No terrain set is called Tundra, so winter gets the library's default, Meadow at index 0.
  EXPECT_EQ(temperate->GetTerrainSet(TXSeasonType::stWinter), l.sets.DefaultSet());

  TXCliffBlockSet* stone = l.cliffs.FindSet("Stone");
  // Called for its side effect: reading the slot loads Stone, which gives the season change below
  // something to free.
  l.sets.GetSet(0)->GetCliffBlockSet(0);
  ASSERT_TRUE(stone->Loaded());
  temperate->SetDefaultIndex(TXSeasonType::stWinter);
  EXPECT_FALSE(stone->Loaded());
}

TEST(TerrainSetFile, TheMaterialLibraryGoesToEveryCliffSet) {
  Libraries l;
  TKRTMaterialLibrary materials;
  l.sets.GetSet(0)->SetMaterialLibrary(&materials);
  EXPECT_EQ(l.cliffs.FindSet("Stone")->MaterialLibrary(), &materials);
  // The library passes from the terrain set through its cliff set down to the single blocks of
  // that set.
  EXPECT_EQ(l.cliffs.FindSet("Stone")->GetBaseBlock(1, 0)->MaterialLibrary(), &materials);
}

// ---------------------------------------------------------------------------
// BuildSetMaterials

namespace {

// A tile material library of named materials (Tag = old index) and blocks
// that use them.
struct TileMaterials {
  TKRTMaterialLibrary library;
  // Held by pointer so that the addresses returned by Block stay valid when the vector grows.
  std::vector<std::unique_ptr<TXTileBlock>> blocks;
  explicit TileMaterials(const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
      TKRTLibMaterial* m = library.Materials().AddItem();
      m->SetName(names[i]);
      // The tag travels with the material, so it still tells the old index after a reorder.
      m->Tag = int32_t(i);
    }
  }
  // An alpha of -1 stands for a block without a mask material.
  TXTileBlock* Block(const std::string& name, TXTileScheme scheme, int32_t lib, int32_t alpha = -1) {
    blocks.push_back(std::make_unique<TXTileBlock>());
    TXTileBlock* b = blocks.back().get();
    b->TileBlockName = name;
    b->TileScheme = scheme;
    b->LibMatIndex = lib;
    b->AlphaLibMatIndex = alpha;
    return b;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int i = 0; i < library.Materials().Count(); ++i) out.push_back(library.Materials().GetItems(i)->Name());
    return out;
  }
};

}  // namespace

TEST(BuildSetMaterials, MaterialsFollowTheSetsFirstUseAndSharedMasksOccurOnce) {
  TileMaterials t({"Unused", "Rock", "Mask", "Grass", "Mud", "Sand", "Extra"});
  // The second texture is referred to by name, not by index, so it must still read "Mask" once
  // Grass has moved from 3 to 2.
  t.library.Materials().GetItems(3)->SetTexture2Name("Mask");
  TXTileBlock* rock = t.Block("Rock", TXTileScheme::tsSingle, 1);
  TXTileBlock* grass = t.Block("Grass", TXTileScheme::tsDouble, 3, 2);
  TXTileBlock* mud = t.Block("Mud", TXTileScheme::tsDouble, 4, 2);
  TXTileBlock* sand = t.Block("Sand", TXTileScheme::tsSingle, 5);
  TXTileBlock* triple = t.Block("Triple", TXTileScheme::tsTriple, 0);
  TXTerrainSet set;
  set.AddBlock(rock, nullptr);
  set.AddBlock(grass, nullptr);
  set.AddBlock(mud, nullptr);
  // The other blocks of the library: Sand and Extra after the set's.
  TXTileBlockLibrary all;
  // The order fixes the indexes used below: Sand is 1, Extra 2 and Triple 3.
  for (const char* name : {"Rock", "Sand", "Extra", "Triple"}) {
    auto b = std::make_unique<TXTileBlock>();
    b->TileBlockName = name;
    b->TileScheme = TXTileScheme::tsSingle;
    all.AddBlock(b);
  }
  all.GetTileBlock(1)->AssignSettings(*sand);
  all.GetTileBlock(2)->LibMatIndex = 6;
  all.GetTileBlock(3)->AssignSettings(*triple);
  // Slots are walked in order. Rock goes from 1 to 0; Grass puts its mask 2 at 1 and itself from 3
  // to 2; Mud finds the mask already placed and goes from 4 to 3. The library's remaining blocks
  // follow, Sand from 5 to 4 and Extra from 6 to 5.
  BuildSetMaterials(&t.library, &set, &all);

  EXPECT_EQ(rock->LibMatIndex, 0);
  EXPECT_EQ(grass->AlphaLibMatIndex, 1);
  EXPECT_EQ(grass->LibMatIndex, 2);
  EXPECT_EQ(mud->AlphaLibMatIndex, 1);
  EXPECT_EQ(mud->LibMatIndex, 3);
  EXPECT_EQ(all.GetTileBlock(1)->LibMatIndex, 4);
  EXPECT_EQ(all.GetTileBlock(2)->LibMatIndex, 5);
  EXPECT_EQ(all.GetTileBlock(3)->LibMatIndex, 0);  // not drawn: not renumbered
  // Six materials used; the seventh stays as it was.
  EXPECT_EQ(t.Names(), (std::vector<std::string>{"Rock", "Mask", "Grass", "Mud", "Sand", "Extra", "Extra"}));
  std::vector<int32_t> tags;
  for (int i = 0; i < 6; ++i) tags.push_back(t.library.Materials().GetItems(i)->Tag);
  // Position i holds old material i + 1, since Unused, old index 0, is used by no block that takes
  // part.
  EXPECT_EQ(tags, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(t.library.Materials().GetItems(2)->Texture2Name(), "Mask");
}

TEST(BuildSetMaterials, AFirstTwoTextureSlotTakesItsMaskFirst) {
  TileMaterials t({"Rock", "Grass", "Mask"});
  TXTileBlock* grass = t.Block("Grass", TXTileScheme::tsDouble, 1, 2);
  TXTileBlock* rock = t.Block("Rock", TXTileScheme::tsSingle, 0);
  TXTerrainSet set;
  set.AddBlock(grass, nullptr);
  set.AddBlock(rock, nullptr);
  BuildSetMaterials(&t.library, &set, nullptr);
  // The mask is placed before the block's own material: old 2 becomes 0, old 1 stays 1, and Rock
  // moves from 0 to 2.
  EXPECT_EQ(grass->AlphaLibMatIndex, 0);
  EXPECT_EQ(grass->LibMatIndex, 1);
  EXPECT_EQ(rock->LibMatIndex, 2);
  EXPECT_EQ(t.Names(), (std::vector<std::string>{"Mask", "Grass", "Rock"}));
  // A missing library or set must simply return; getting past these two calls is the whole check.
  BuildSetMaterials(nullptr, &set, nullptr);
  BuildSetMaterials(&t.library, nullptr, nullptr);
}

TEST(BuildSetMaterials, EachBlockIsRenumberedOnceAndSharedMaterialsAreListedOnce) {
  // Two one-texture blocks share a material, one block fills two slots and
  // one names a material the library does not have.
  TileMaterials t({"First", "Shared"});
  TXTileBlock* a = t.Block("A", TXTileScheme::tsSingle, 1);
  TXTileBlock* b = t.Block("B", TXTileScheme::tsSingle, 1);
  TXTileBlock* beyond = t.Block("C", TXTileScheme::tsSingle, 99);
  TXTileBlock* d = t.Block("D", TXTileScheme::tsDouble, 0, 1);
  TXTerrainSet set;
  // Block a comes twice. After its first visit its index is 0, which in the old numbering means
  // First, so a second renumbering would wrongly send it to 1.
  for (TXTileBlock* block : {a, b, a, beyond, d}) set.AddBlock(block, nullptr);
  BuildSetMaterials(&t.library, &set, nullptr);
  EXPECT_EQ(a->LibMatIndex, 0);
  EXPECT_EQ(b->LibMatIndex, 0);
  // Index 99 has no material behind it, so it is left alone and takes up no position in the new
  // order.
  EXPECT_EQ(beyond->LibMatIndex, 99);
  // The mask of this block is the material already placed for the first slot, so it reuses 0, and
  // First takes the next free position, 1.
  EXPECT_EQ(d->AlphaLibMatIndex, 0);
  EXPECT_EQ(d->LibMatIndex, 1);
  EXPECT_EQ(t.Names(), (std::vector<std::string>{"Shared", "First"}));
}
