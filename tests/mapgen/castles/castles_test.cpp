// Castle types read from their two files, castle records written and read
// back (and refused when cut or nested too deep), and the walkway's cells.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "../mapgen_fixture.h"
#include "base/classes/classes.h"
#include "base/generalhelpers.h"
#include "content/races.h"
#include "core/exception.h"
#include "mapgen/castles/castles.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "project/resource.h"

namespace engine {
namespace {

// The comparison ignores case but takes only whole names: "btGate" without its final s, "tower"
// without its prefix and the empty text each end as btWall, so a misspelt type in a castle file
// gives a wall and raises no error.
TEST(CastleBlockType, NamesReadInAnyCase) {
  const struct {
    const char* text;
    TXBlockType type;
  } cases[] = {{"btWall", TXBlockType::btWall},   {"BTTOWER", TXBlockType::btTower}, {"btgates", TXBlockType::btGates},
               {"bTtOwEr", TXBlockType::btTower}, {"tower", TXBlockType::btWall},    {"", TXBlockType::btWall},
               {"btGate", TXBlockType::btWall}};
  for (const auto& c : cases) EXPECT_EQ(BlockTypeFromName(c.text), c.type) << c.text;
}

// A castle type with a tower, a gate and a wall piece; wall blocks nested
// by "Parent", one whose path names a missing child.
constexpr char kCastleTypesText[] = R"(section.begin
   Name = Fort
   RaceName = Men
   MainWallBlocks : struct.begin
      [0] : struct.begin
         Name = Tower
         BaseName = KeepTower
         BlockType = BTTOWER
         Size = 2
         WallBlocks : struct.begin
            [0] : struct.begin
               Name = Top
               BaseName = KeepMerlon
               OffsetY = 4
            struct.end
            [1] : struct.begin
               Name = Flag
               BaseName = KeepBanner
               Parent = Top
               OffsetY = 1.5
               OffsetZ = 0.25
            struct.end
            [2] : struct.begin
               Name = Lost
               BaseName = KeepBanner
               Parent = Top.Missing
            struct.end
            [3] : struct.begin
               Name = Pole
               BaseName = KeepMerlon
               Parent = Top.Flag
            struct.end
         struct.end
      struct.end
      [1] : struct.begin
         Name = Gate
         BaseName = KeepGate
         BlockType = btgates
         Size = wide
      struct.end
      [2] : struct.begin
         BaseName = Ignored
      struct.end
      [3] : struct.begin
         Name = Piece
         BaseName = KeepWall
         BlockType = tower
         Size = 1.5
         Independent = False
      struct.end
   struct.end
section.end
section.begin
   Name = Hut
section.end
)";

// Castles and blocks are matched by name with those of kCastleTypesText. The entries of Full cover
// a direct child, a deeply nested block, a name that does not exist and the block itself.
// NoSuchBlock and NoSuchCastle have no counterpart there and must leave the loaded types as they
// were.
constexpr char kCastleVariationsText[] = R"(section.begin
   CastleName = Fort
   MainWallBlocks : struct.begin
      [0] : struct.begin
         Name = Tower
         BlockVariations : struct.begin
            [0] : struct.begin
               Name = Full
               A = Top
               B = Pole
               C = Nothing
               D = Tower
            struct.end
            [1] : struct.begin
               Name = Bare
            struct.end
         struct.end
      struct.end
      [1] : struct.begin
         Name = NoSuchBlock
         BlockVariations : struct.begin
            [0] : struct.begin
               Name = Lost
            struct.end
         struct.end
      struct.end
   struct.end
section.end
section.begin
   CastleName = NoSuchCastle
section.end
)";

// The stream is a temporary, so it is flushed and closed when this statement ends, and the loader
// that follows finds the whole text on disk. Binary mode keeps the line ends as they are written
// here.
void WriteCastleFixture(const std::string& name, const char* text) { std::ofstream(name, std::ios::binary) << text; }

// Each test gets freshly loaded castle types. The member order matters: folder and inFolder exist
// before the constructor's body writes the two files under relative names, and on the way out the
// types go first and the folder last.
class CastleTypesFile : public ::testing::Test {
 protected:
  CastleTypesFile() {
    WriteCastleFixture("types.cfg", kCastleTypesText);
    WriteCastleFixture("variations.cfg", kCastleVariationsText);
    // The types have to be loaded before the variations, because a variation holds pointers to
    // wall blocks that the types file creates.
    types.LoadTypesFromFile("types.cfg");
    types.LoadVariationsFromFile("variations.cfg");
  }
  test::TempFolder folder;
  test::InFolder inFolder{folder.Path()};
  TXCastleCollection types;
};

TEST_F(CastleTypesFile, BlocksNestByParentPathsAndTakeOnlyTheKeysPresent) {
  // Fort and Hut only: the variations were loaded as well, and the section for NoSuchCastle must
  // not add a third castle.
  ASSERT_EQ(types.Count(), 2);
  TXCastleItem* fort = types.FindCastle("Fort");
  ASSERT_NE(fort, nullptr);
  EXPECT_EQ(fort->RaceName, "Men");
  // The index follows the order of the sections in the file, so Fort gets 0 and Hut gets 1.
  EXPECT_EQ(fort->CastleIndex, 0);
  EXPECT_EQ(types.GetCastle(1)->CastleIndex, 1);
  ASSERT_EQ(fort->MainWallBlocks().Count(), 3);  // the child without "Name" adds none

  TXMainWallBlockItem* tower = fort->FindBlock("Tower");
  EXPECT_EQ(tower->BlockType, TXBlockType::btTower);
  EXPECT_EQ(tower->Size, 2);
  // Tower has no "Independent" key, so this is the default, while Piece below turns it off with
  // False.
  EXPECT_TRUE(tower->Independent);
  EXPECT_EQ(tower->Castle, fort);
  // Four wall blocks are listed side by side in the file, but only Top stays directly under the
  // tower. "Parent" moves the others: Flag goes under Top, and Pole, with the path Top.Flag, under
  // Flag, which gives Tower, Top, Flag, Pole.
  ASSERT_EQ(tower->Children().Count(), 1);
  TXWallBlockItem* top = tower->FindChild("Top");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->OffsetY, 4);
  ASSERT_EQ(top->Children().Count(), 1);  // "Lost" named a missing child: nothing was made
  TXWallBlockItem* flag = top->FindChild("Flag");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->BaseName, "KeepBanner");
  EXPECT_FLOAT_EQ(flag->OffsetZ, 0.25f);
  ASSERT_NE(flag->FindChild("Pole"), nullptr);
  // The recursive search takes a bare name and goes down the whole tree, so it finds Pole three
  // levels below the tower without its path.
  EXPECT_EQ(tower->Children().FindBlockRecursive("Pole"), flag->FindChild("Pole"));
  EXPECT_EQ(tower->Children().FindBlockRecursive("Lost"), nullptr);

  TXMainWallBlockItem* gate = fort->FindBlock("Gate");
  EXPECT_EQ(gate->BlockType, TXBlockType::btGates);
  EXPECT_EQ(gate->Size, 0);  // not a number
  TXMainWallBlockItem* piece = fort->FindBlock("Piece");
  EXPECT_EQ(piece->BlockType, TXBlockType::btWall);  // "tower" is no block type name
  EXPECT_EQ(piece->Size, 1.5f);
  EXPECT_FALSE(piece->Independent);
  // The collection's own search needs no castle: it finds Piece by the block's name alone.
  EXPECT_EQ(types.FindMainBlock("Piece"), piece);
}

TEST_F(CastleTypesFile, VariationsNameWallBlocksOrTheBlockItselfAndUnknownNamesStayEmpty) {
  TXCastleItem* fort = types.FindCastle("Fort");
  TXMainWallBlockItem* tower = fort->FindBlock("Tower");
  // Full and Bare. The variation listed under NoSuchBlock is not attached to another block.
  ASSERT_EQ(tower->BlockVariations.Count(), 2);
  TXBlockVariationItem* full = tower->BlockVariations.GetVariation(0);
  EXPECT_EQ(full->Name, "Full");
  // A name that is not found still takes its place in the list, so the entries keep the order of
  // the file, and code that walks the list has to expect null among them.
  ASSERT_EQ(full->IncludedWallBlocks.size(), 4u);
  EXPECT_EQ(full->IncludedWallBlocks[0], tower->FindChild("Top"));
  EXPECT_EQ(full->IncludedWallBlocks[1], tower->Children().FindBlockRecursive("Pole"));
  EXPECT_EQ(full->IncludedWallBlocks[2], nullptr);  // builds nothing later
  EXPECT_EQ(full->IncludedWallBlocks[3], tower);
  EXPECT_TRUE(tower->BlockVariations.GetVariation(1)->IncludedWallBlocks.empty());
  // The first variation of the file becomes the current one and its name is copied to
  // VariationName. A block without variations, such as Gate below, has no current variation, so
  // its pointer must be checked before use.
  EXPECT_EQ(tower->CurrentVariation, full);
  EXPECT_EQ(tower->VariationName, "Full");
  EXPECT_EQ(tower->BlockVariations.FindVariation("Bare"), tower->BlockVariations.GetVariation(1));
  // An index one past the end gives null and does not throw.
  EXPECT_EQ(tower->BlockVariations.GetVariation(2), nullptr);
  EXPECT_EQ(fort->FindBlock("Gate")->CurrentVariation, nullptr);
}

TEST_F(CastleTypesFile, AMissingFileOrOneOutsideTheGameFolderLoadsNothing) {
  // A collection of its own, since the fixture's already holds two castles and could not show that
  // nothing was loaded.
  TXCastleCollection other;
  other.LoadTypesFromFile("missing.cfg");
  other.LoadTypesFromFile("../types.cfg");
  // A full path is refused by its form, even though this one leads into the fixture's own folder.
  other.LoadTypesFromFile(folder.Path() + "/types.cfg");
  EXPECT_EQ(other.Count(), 0);
}

// --- Records

TEST(CastleRecords, AWrittenCastleReadsBackWithTheSameTreeAndOffsetsReset) {
  TXCastleCollection castles;
  TXCastleItem* castle = castles.AddCastle();
  // A new castle is given a name made from its place in the collection until the caller sets
  // another.
  EXPECT_EQ(castle->Name, "Castle0");
  castle->Name = "North";
  castle->RaceName = "Men";
  castle->PlayerName = "castle";
  castle->CastleIndex = 3;
  TXMainWallBlockItem* tower = castle->MainWallBlocks().AddBlock();
  tower->Name = "Tower";
  tower->BaseName = "KeepTower";
  tower->BlockType = TXBlockType::btTower;
  tower->Size = 2.5f;
  tower->VariationName = "Crowned";
  tower->GameObjectCustomName = "obj1";
  TXWallBlockItem* top = tower->Children().AddBlock();
  top->Name = "Top";
  top->BaseName = "KeepMerlon";
  // Set to something other than 0 so that the check after reading can tell a reset offset from one
  // that was never set.
  top->OffsetY = 4;
  TXWallBlockItem* flag = top->Children().AddBlock();
  flag->Name = "Flag";
  flag->BaseName = "KeepBanner";
  TXMainWallBlockItem* piece = castle->MainWallBlocks().AddBlock();
  piece->Name = "Wall";
  piece->GameObjectCustomName = "obj2";
  // The link is between two objects, but the record carries it as names: after reading, the
  // tower's NextCustomName is the piece's "obj2" and the piece's PreviousCustomName is the tower's
  // "obj1". Both blocks need their GameObjectCustomName for this.
  TXMainWallBlockItem::Link(tower, piece);

  TMemoryStream stream;
  castles.WriteToStream(&stream);
  stream.SetPosition(0);
  TXCastleCollection read;
  read.ReadFromStream(stream);
  // The reader must use up exactly the bytes the writer made. A field added to only one of the two
  // would show here, or as wrong values further down.
  EXPECT_EQ(stream.Remaining(), 0);
  ASSERT_EQ(read.Count(), 1);
  TXCastleItem* back = read.GetCastle(0);
  EXPECT_EQ(back->Name, "North");
  EXPECT_EQ(back->RaceName, "Men");
  EXPECT_EQ(back->PlayerName, "castle");
  EXPECT_EQ(back->CastleIndex, 3);
  ASSERT_EQ(back->MainWallBlocks().Count(), 2);
  TXMainWallBlockItem* backTower = back->GetBlock(0);
  // The pointer to the castle has to be set anew while reading and must lead to the castle just
  // read, not to the one that was written.
  EXPECT_EQ(backTower->Castle, back);
  EXPECT_EQ(backTower->BlockType, TXBlockType::btTower);
  EXPECT_EQ(backTower->Size, 2.5f);
  EXPECT_EQ(backTower->VariationName, "Crowned");
  EXPECT_EQ(backTower->NextCustomName, "obj2");
  EXPECT_EQ(back->GetBlock(1)->PreviousCustomName, "obj1");
  ASSERT_EQ(backTower->Children().Count(), 1);
  TXWallBlockItem* backTop = backTower->FindChild("Top");
  ASSERT_NE(backTop, nullptr);
  EXPECT_EQ(backTop->BaseName, "KeepMerlon");
  EXPECT_EQ(backTop->OffsetY, 0);
  ASSERT_NE(backTop->FindChild("Flag"), nullptr);
  EXPECT_EQ(backTop->FindChild("Flag")->BaseName, "KeepBanner");
}

// Writes one node of a block tree: its name, its base name and its number of children. The
// children themselves are not written, so a caller that passes a count must write that many nodes
// straight after. For example, "Tower" with 1 and then "A" gives Tower, BaseTower, 1, A, BaseA, 0.
void WriteLeafTree(TStream& s, const std::string& name, int32_t children = 0) {
  StreamWriteString(&s, name);
  StreamWriteString(&s, "Base" + name);
  StreamWriteInt32(&s, children);
}

// One castle of one block: the block's tree holds child A, the second
// children list holds B.
void WriteOneBlockCastle(TStream& s) {
  // The record is written by hand, field by field, because the castle writer is not used to make
  // two differing children lists. Nothing in the stream marks a field, so the order and the width
  // of each value, such as the single byte and the float below, must match what the reader takes.
  StreamWriteInt32(&s, 1);
  for (const char* text : {"C", "Men", "p"}) StreamWriteString(&s, text);
  StreamWriteInt32(&s, 0);
  StreamWriteInt32(&s, 1);
  s.WriteValue<uint8_t>(1);
  s.WriteValue<float>(2);
  for (const char* text : {"look", "obj", "", ""}) StreamWriteString(&s, text);
  WriteLeafTree(s, "Tower", 1);
  WriteLeafTree(s, "A");
  StreamWriteInt32(&s, 1);
  WriteLeafTree(s, "B");
}

TEST(CastleRecords, TheSecondChildrenListReplacesTheFirst) {
  TMemoryStream stream;
  WriteOneBlockCastle(stream);
  stream.SetPosition(0);
  TXCastleCollection castles;
  castles.ReadFromStream(stream);
  TXMainWallBlockItem* block = castles.GetCastle(0)->GetBlock(0);
  // The block has no name field of its own in the record: its name and base name are those of the
  // root of its tree.
  EXPECT_EQ(block->Name, "Tower");
  EXPECT_EQ(block->BaseName, "BaseTower");
  // One child, not two: A from the tree is dropped when the second list is read, and B alone
  // remains.
  ASSERT_EQ(block->Children().Count(), 1);
  EXPECT_EQ(block->Children().GetBlock(0)->Name, "B");
}

TEST(CastleRecords, CutCountsAndDeepTreesAreRefused) {
  TMemoryStream whole;
  WriteOneBlockCastle(whole);
  // A tree nested one level past the limit.
  TMemoryStream deep;
  StreamWriteInt32(&deep, 1);
  for (const char* text : {"C", "Men", "p"}) StreamWriteString(&deep, text);
  StreamWriteInt32(&deep, 0);
  StreamWriteInt32(&deep, 1);
  deep.WriteValue<uint8_t>(0);
  deep.WriteValue<float>(1);
  for (const char* text : {"", "", "", ""}) StreamWriteString(&deep, text);
  // Each node announces one child, which is the next node, so the tree is a single chain:
  // MaxWallBlockDepth + 2 nodes named "n" and then the leaf, which ends it with a count of 0.
  for (int32_t depth = 0; depth <= MaxWallBlockDepth + 1; ++depth) WriteLeafTree(deep, "n", 1);
  WriteLeafTree(deep, "leaf");

  // Each case fills an empty stream with a faulty record. The lambdas hold whole and deep by
  // reference, which works because both outlive the table.
  const struct {
    const char* what;
    std::function<void(TMemoryStream&)> make;
  } cases[] = {
      {"castle count beyond the bytes", [](TMemoryStream& s) { StreamWriteInt32(&s, 1000000); }},
      {"negative castle count", [](TMemoryStream& s) { StreamWriteInt32(&s, -1); }},
      {"cut in the middle", [&whole](TMemoryStream& s) { s.WriteBuffer(whole.Memory(), whole.Size() - 7); }},
      {"cut before the second list", [&whole](TMemoryStream& s) { s.WriteBuffer(whole.Memory(), whole.Size() - 16); }},
      {"nested too deep", [&deep](TMemoryStream& s) { s.WriteBuffer(deep.Memory(), deep.Size()); }},
  };
  for (const auto& c : cases) {
    TMemoryStream stream;
    c.make(stream);
    // Writing leaves the position at the end. Without this step the reader would start behind the
    // bytes, and the case's own fault would never be reached.
    stream.SetPosition(0);
    TXCastleCollection castles;
    EXPECT_THROW(castles.ReadFromStream(stream), EReadError) << c.what;
  }
}

// --- Walkway

TEST(CastleWallCells, AWallOf1Point1HasFourRowsOfSixCellsAcrossItsLine) {
  // The cells lie 0.25 apart both ways. Along the wall, 1.1 / 0.25 = 4.4 leaves 4 whole rows, at x
  // = 2, 2.25, 2.5 and 2.75. Start and End must be set before Build, which lays out the cells from
  // them.
  TXCastleWall wall;
  wall.Start = {2, 3, 1};
  wall.End = {3.1f, 3, 1};
  wall.Build(nullptr);
  ASSERT_EQ(wall.GetRowCount(), 4);
  ASSERT_EQ(wall.GetColumnCount(), 6);
  // Rows and columns count from 0, so 4 and 6 are the first numbers out of range. These and
  // negative ones give null.
  EXPECT_EQ(wall.GetCell(4, 0), nullptr);
  EXPECT_EQ(wall.GetCell(0, 6), nullptr);
  EXPECT_EQ(wall.GetCell(-1, 0), nullptr);
  // The side direction is level and at right angles to the wall: for a wall along +x it is -z.
  // Column 0 lies 0.75 along it and each further column 0.25 less, so column 3 is on the wall's
  // line and column 5 is 0.5 beyond it, at z = 1.5.
  const TVec3f side = wall.GetSide();
  EXPECT_FLOAT_EQ(side.z, -1);
  const TVec3f c00 = wall.GetCell(0, 0)->Position, c05 = wall.GetCell(0, 5)->Position;
  EXPECT_FLOAT_EQ(c00.x, 2);
  EXPECT_FLOAT_EQ(c00.z, 1 + 0.75f * side.z);
  EXPECT_FLOAT_EQ(c05.z, 1 - 0.5f * side.z);
  EXPECT_FLOAT_EQ(wall.GetCell(3, 2)->Position.x, 2.75f);
  EXPECT_EQ(wall.GetCell(3, 2)->Row, 3);
  EXPECT_EQ(wall.GetCell(3, 2)->Column, 2);

  // Only the distance along the wall counts, so height and sideways offset change nothing. For x =
  // 2.3 it is 0.3 / 0.25 = 1.2, row 1. Points before the start or past the end get the nearest
  // row: x = 3.05 gives 4.2 and is held at row 3.
  const struct {
    TVec3f point;
    int32_t row;
  } rows[] = {{{2, 0, 5}, 0},  {{2.3f, 9, -4}, 1}, {{3.05f, 3, 1}, 3},
              {{10, 0, 1}, 3}, {{-5, 0, 1}, 0},    {{2.6f, 0, 0}, 2}};
  for (const auto& r : rows) EXPECT_EQ(wall.PositionToRow(r.point), r.row) << r.point.x;
}

TEST(CastleWallCells, OccupantsAreCountedAndClearingDropsTheTrackPointsReferences) {
  test::SampleProject sample;
  TXPlayer* player = sample.project->Players().AddPlayer();
  player->PlayerName = "walker";
  player->SetPlayerRace(sample.project->Resource().Races().FindRace("Men"));
  TXGameObject* a = player->CreateGameObject("Men", "Knight", {1, 0, 1});
  TXGameObject* b = player->CreateGameObject("Men", "Knight", {2, 0, 1});
  ASSERT_TRUE(a && b);
  auto* track = new TXMovingTrackPoint(a);
  // Clearing a cell has to reach the track point through the object standing in it, so the point
  // must be attached to that object.
  a->SetOwnTrackPoint(track);

  TXCastleWall wall;
  wall.End = {2, 0, 0};
  wall.Build(nullptr);
  TXCastleWallCell* cell = wall.GetCell(1, 1);
  TXCastleWallCell* other = wall.GetCell(2, 1);
  // OccupiedCount changes only when a cell goes from empty to taken or back. It runs 1, 2, stays 2
  // when a replaces b, and falls to 1. It counts cells, not objects: after the exchange a stands
  // in both.
  cell->SetGameObject(a);
  other->SetGameObject(b);
  EXPECT_EQ(wall.OccupiedCount, 2);
  other->SetGameObject(a);  // one object for another: the count stays
  EXPECT_EQ(wall.OccupiedCount, 2);
  other->SetGameObject(nullptr);
  EXPECT_EQ(wall.OccupiedCount, 1);

  track->ActiveWallCell = cell;
  track->WantWallCell = cell;
  // Clearing does more than emptying the cell: it also lowers the wall's count and sets both of
  // the track point's references to null, so the object does not go on heading for a cell it has
  // lost.
  cell->Clear();
  EXPECT_EQ(track->ActiveWallCell, nullptr);
  EXPECT_EQ(track->WantWallCell, nullptr);
  EXPECT_EQ(cell->GameObject(), nullptr);
  EXPECT_EQ(wall.OccupiedCount, 0);

  // References to another cell stay.
  cell->SetGameObject(a);
  track->ActiveWallCell = other;
  cell->Clear();
  EXPECT_EQ(track->ActiveWallCell, other);
  // The wall is declared after the sample project and is therefore destroyed first. Dropping the
  // reference by hand keeps the track point from pointing at a cell that is gone.
  track->ActiveWallCell = nullptr;
}

}  // namespace
}  // namespace engine
