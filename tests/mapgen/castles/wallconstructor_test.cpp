// The wall constructor in the sample project, with the sample keep's types
// (Tower of Size 2, Gate of 2.5, Wall pieces of 1.5): towers, gates and the
// wall pieces between them, looks, walkways, breaking walls, the two
// geometric questions and the map section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../mapgen_fixture.h"
#include "base/generalhelpers.h"
#include "content/races.h"
#include "core/exception.h"
#include "mapgen/castles/wallconstructor.h"
#include "movement/groups/group.h"
#include "movement/stretch/stretchgroups.h"
#include "movement/stretch/stretchlines.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "objects/gameobjectsite.h"
#include "project/managers/editmanager.h"
#include "project/managers/pickedobjects.h"
#include "project/players/players.h"
#include "project/resource.h"

namespace engine {
namespace {

// Reads the object's absolute up axis as a 4-vector and drops the fourth component. The tests take
// this axis as the way a block faces, so a wall piece in a run along X gives (0, 0, -1) or (0, 0,
// 1).
TVec3f UpVector(TXGameObject* object) {
  TVector4f up;
  object->GetAbsoluteUp(up);
  return up.xyz();
}

// What child objects are made from: the project's races and players.
class CastleObjectSite : public IXGameObjectSite {
 public:
  // Registers itself as the one global site, so it has to exist before a test places a block whose
  // look makes child objects.
  explicit CastleObjectSite(TXProject& project) : project_(project) { SetGameObjectSite(this); }
  // Clears the global pointer instead of restoring an earlier site, so two of these cannot be
  // nested.
  ~CastleObjectSite() override { SetGameObjectSite(nullptr); }
  TXRaces* Races() const override { return &project_.Resource().Races(); }
  IXGamePlayer* FindPlayerByName(const std::string& name) const override {
    return project_.Players().FindPlayerByName(name);
  }
  int32_t PlayerIndex(const IXGamePlayer* player) const override {
    // A player of another class casts to null, and that null is what IndexOfPlayer gets.
    return project_.Players().IndexOfPlayer(dynamic_cast<const TXPlayer*>(player));
  }

 private:
  TXProject& project_;
};

// The game objects among the object's children (the actor has its own).
std::vector<TXGameObject*> ChildObjects(TXGameObject* object) {
  std::vector<TXGameObject*> out;
  // The order of the result follows the child index; children of other classes fail the cast and
  // are left out.
  for (int i = 0; i < object->GetChildCount(); ++i)
    if (auto* child = dynamic_cast<TXGameObject*>(object->GetChild(i))) out.push_back(child);
  return out;
}

// The SampleProject base is built before the members, so `project` is ready when `site` and the
// constructor body use it, and it is torn down after them. GoogleTest makes a new fixture for each
// test, so tests may edit the castle types in place.
class WallConstructorTest : public ::testing::Test, public test::SampleProject {
 protected:
  WallConstructorTest() {
    // The cast gives null for another class of constructor. The first test asserts on that, while
    // the others use the pointer directly.
    constructor = dynamic_cast<TXWallConstructor*>(&project->WallConstructor());
    player = project->Players().AddPlayer();
    // A castle refers to its owner by this name, so it has to match the PlayerName set in
    // StartKeep; a castle whose player is not found is dropped when the section is written.
    player->PlayerName = "castle";
    // The race has to be the keep type's RaceName, "Men", because writing also drops castles whose
    // player has another race.
    player->SetPlayerRace(project->Resource().Races().FindRace("Men"));
  }
  CastleObjectSite site{*project};

  // A new castle of the sample keep for the player "castle".
  TXCastleItem* StartKeep() {
    // The placed castle and the type of the same name are two objects: this one collects the
    // placed blocks, while the one from CastleTypes holds the block types and their looks.
    TXCastleItem* castle = constructor->AddCastle("Keep");
    castle->PlayerName = "castle";
    TXCastleItem* type = constructor->CastleTypes.FindCastle("Keep");
    // PlaceBlock gets its castle, tower, wall and gate types from these defaults, so they are set
    // before the first block is placed.
    constructor->DefaultCastleType = type;
    constructor->DefaultTowerType = type->FindBlock("Tower");
    constructor->DefaultWallType = type->FindBlock("Wall");
    constructor->DefaultGatesType = type->FindBlock("Gate");
    return castle;
  }

  // Walks the castles and their blocks in collection order, which is the order of placing. The
  // tests rely on that when they take pieces[0] as the first piece laid. The result is a snapshot
  // of pointers, so it has to be fetched again after ReadSection has replaced the blocks.
  std::vector<TXMainWallBlockItem*> BlocksOf(TXBlockType type) const {
    std::vector<TXMainWallBlockItem*> out;
    for (int32_t i = 0; i < constructor->Castles.Count(); ++i) {
      TXCastleItem* castle = constructor->Castles.GetCastle(i);
      for (int32_t b = 0; b < castle->MainWallBlocks().Count(); ++b)
        if (castle->GetBlock(b)->BlockType == type) out.push_back(castle->GetBlock(b));
    }
    return out;
  }

  // Four towers at (+-8, +-8) with three gaps filled by placement and the
  // fourth by FillWall: a closed square.
  void BuildSquare() {
    StartKeep();
    // The corners go round the square, so each tower after the first is walled from its neighbour:
    // three runs from four towers. In a crossing order a run would cut through the inside.
    const float corners[][2] = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
    for (const auto& c : corners) ASSERT_NE(constructor->PlaceBlock(c[0], c[1]), nullptr);
    std::vector<TXMainWallBlockItem*> towers = BlocksOf(TXBlockType::btTower);
    ASSERT_EQ(towers.size(), 4u);
    // Joins the first and last tower, the one side that placing leaves open, which brings the
    // walkways from three to four. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    constructor->FillWall(towers[0], towers[3], constructor->DefaultWallType);
    ASSERT_EQ(constructor->WallCount(), 4);
  }

  // WriteSection also removes castles and blocks that can no longer be saved, so this call may
  // change the constructor. The bytes are copied out because the stream's memory ends with the
  // function.
  std::vector<uint8_t> SectionBytes() {
    TMemoryStream stream;
    constructor->WriteSection(&stream);
    const auto* bytes = static_cast<const uint8_t*>(stream.Memory());
    return {bytes, bytes + stream.Size()};
  }

  TXWallConstructor* constructor = nullptr;
  TXPlayer* player = nullptr;
};

TEST_F(WallConstructorTest, TheResourceLoadsTheSampleKeep) {
  ASSERT_NE(constructor, nullptr);
  TXCastleItem* keep = constructor->CastleTypes.FindCastle("Keep");
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(keep->RaceName, "Men");
  EXPECT_EQ(keep->FindBlock("Tower")->Size, 2);
  EXPECT_EQ(keep->FindBlock("Gate")->BlockType, TXBlockType::btGates);
  EXPECT_EQ(keep->FindBlock("Wall")->CurrentVariation->Name, "Crowned");
}

TEST_F(WallConstructorTest, TwoTowersTenApartGetSixWallPiecesInOneRunWithOneWalkway) {
  TXCastleItem* castle = StartKeep();
  TXMainWallBlockItem* first = constructor->PlaceBlock(0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(constructor->AddedTower);
  // A single tower has nothing before it to be walled from, so there is no walkway yet.
  EXPECT_EQ(constructor->WallCount(), 0);
  TXMainWallBlockItem* second = constructor->PlaceBlock(10, 0);
  ASSERT_NE(second, nullptr);
  // Two towers and six pieces. Between towers 2 wide at 0 and 10 the open stretch is 10 - 2 = 8;
  // five pieces of 1.5 cover only 7.5, six cover it.
  EXPECT_EQ(castle->MainWallBlocks().Count(), 8);
  std::vector<TXMainWallBlockItem*> pieces = BlocksOf(TXBlockType::btWall);
  ASSERT_EQ(pieces.size(), 6u);
  // One run: the first piece has no wall before it, each links to the next.
  EXPECT_EQ(pieces[0]->PreviousBlock(), nullptr);
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i]->NextBlock(), pieces[i + 1]);
    EXPECT_EQ(pieces[i + 1]->PreviousBlock(), pieces[i]);
  }
  EXPECT_EQ(pieces[5]->NextBlock(), nullptr);
  // Laid from the new tower toward the previous one, all between them, each
  // facing across the wall.
  for (TXMainWallBlockItem* piece : pieces) {
    TXGameObject* object = constructor->GetBlockGameObject(piece);
    ASSERT_NE(object, nullptr);
    EXPECT_GT(piece->Position.x, 0.9f);
    EXPECT_LT(piece->Position.x, 9.1f);
    // The run lies along X, so its pieces face along Z.
    EXPECT_NEAR(UpVector(object).z, -1, 1e-6);
    EXPECT_EQ(piece->Castle, castle);
    EXPECT_EQ(piece->VariationName, "Crowned");
  }
  EXPECT_GT(pieces[0]->Position.x, pieces[5]->Position.x);
  ASSERT_EQ(constructor->WallCount(), 1);
  // A piece from the middle of the run leads to the same walkway as its ends would.
  EXPECT_EQ(constructor->GetCastleWall(pieces[2]), constructor->GetWall(0));
  // The current and previous towers are kept as object names, not as pointers to blocks.
  EXPECT_EQ(constructor->CurrentTowerCustomName, second->GameObjectCustomName);
  EXPECT_EQ(constructor->PreviousTowerCustomName, first->GameObjectCustomName);
}

// The drag's wall mode reaches the walls through the project: the players'
// lines collection finds the walkway along a drag beside the run and hands
// its cells to a group's members.
TEST_F(WallConstructorTest, ADragAlongTheRunPutsAGroupOnItsWalkway) {
  StartKeep();
  ASSERT_NE(constructor->PlaceBlock(0, 0), nullptr);
  ASSERT_NE(constructor->PlaceBlock(10, 0), nullptr);
  ASSERT_EQ(constructor->WallCount(), 1);
  TXCastleWall* wall = constructor->GetWall(0);
  const std::vector<TXStretchWallPiece> pieces = constructor->WallPieces();
  ASSERT_EQ(pieces.size(), 6u);
  // There is one entry for each wall piece, and all six point to the single walkway of the run.
  for (const TXStretchWallPiece& piece : pieces) {
    EXPECT_EQ(piece.Wall, wall);
    // Direction here runs along the wall, unlike the facing of a block, which points across it.
    // Its sign is left open by taking the absolute value.
    EXPECT_NEAR(std::fabs(piece.Direction.x), 1, 1e-5f);
  }
  const std::vector<TXMainWallBlockItem*> blocks = BlocksOf(TXBlockType::btWall);
  EXPECT_EQ(constructor->WallOfObject(blocks[2]->GameObjectCustomName), wall);
  EXPECT_EQ(constructor->WallOfObject("nobody"), nullptr);

  auto* group = dynamic_cast<TXFormationGroup*>(player->AddGroup());
  ASSERT_NE(group, nullptr);
  for (int i = 0; i < 3; ++i) {
    // Each member needs its own track point before the drag, since that is where Process leaves
    // the proposed cell, and it joins both the player and the group that the collection is built
    // from.
    auto* member = project->SpacePartition()->CreateChild<TXGameObject>();
    member->MakeOwnTrackPoint();
    member->SetPlayer(player);
    player->AddGameObject(member);
    group->AddGameObject(member);
  }
  TXStretchGroupCollection collection(player);
  collection.AddGroup(group);
  auto& lines = dynamic_cast<TXStretchLogicLinesCollection&>(project->Players().StretchLogicLines());
  // Wall mode is a switch on the project's shared lines object, so it is set just for this one
  // Process call and put back afterwards.
  lines.WallMode = true;
  // The drag runs from x = 3 to x = 6 at z = 0.5, beside the run on z = 0, so the walkway has to
  // be found from a line that does not lie on the middle of the wall.
  lines.LineFrom = {3, 0, 0.5f};
  lines.LineTo = {6, 0, 0.5f};
  lines.Process(collection);
  lines.WallMode = false;
  ASSERT_TRUE(collection.Completed);
  EXPECT_TRUE(group->StretchWallMode);
  // The run was laid from x = 10 toward 0, so rows may count against the drag. The checks below
  // therefore use the smaller and the larger of the two rows as bounds.
  const int32_t from = wall->PositionToRow({3, 0, 0.5f}), to = wall->PositionToRow({6, 0, 0.5f});
  for (TXGameObject* member : group->GameObjects()) {
    auto* track = dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint());
    ASSERT_NE(track, nullptr);
    auto* cell = dynamic_cast<TXCastleWallCell*>(track->ProposedWallCell);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Wall(), wall);
    EXPECT_GE(cell->Row, std::min(from, to));
    EXPECT_LE(cell->Row, std::max(from, to));
    // Three members fit into the first column within the dragged rows, so none should be sent to a
    // second one.
    EXPECT_EQ(cell->Column, 0) << "the first layer first";
  }
}

TEST_F(WallConstructorTest, AClickOnATowerOnlyPicksItAndCountsAtMostTwo) {
  TXCastleItem* castle = StartKeep();
  TXMainWallBlockItem* first = constructor->PlaceBlock(-6, 0);
  constructor->PlaceBlock(6, 0);
  const int32_t blocks = castle->MainWallBlocks().Count();
  TXPickedObjects& picked = project->EditManager().PickedObjects();
  // Three clicks go one past the limit, which shows that the count stops at 2 instead of following
  // the clicks.
  for (int32_t click = 1; click <= 3; ++click) {
    // The picked objects decide whether a click lands on a tower; the point passed to TakePoint
    // does not do it alone.
    picked.Add(constructor->GetBlockGameObject(first));
    EXPECT_TRUE(constructor->TakePoint({-6, 0, 0}));
    // On a picked tower PlaceBlock returns null and adds no block, yet the tower still becomes the
    // current one, as the check after the loop shows.
    EXPECT_EQ(constructor->PlaceBlock(-6, 0), nullptr);
    EXPECT_LE(constructor->ChangedPositionCount, 2);
    EXPECT_EQ(castle->MainWallBlocks().Count(), blocks);
  }
  EXPECT_EQ(constructor->ChangedPositionCount, 2);
  EXPECT_EQ(constructor->CurrentTowerCustomName, first->GameObjectCustomName);
  // A click elsewhere places the next tower, walled from the picked one.
  picked.Clear();
  // With nothing picked TakePoint declines the point, and the caller goes on to StartWall, which
  // places the tower and sets the count back to 0.
  EXPECT_FALSE(constructor->TakePoint({-6, 0, 8}));
  constructor->StartWall({-6, 0, 8});
  EXPECT_EQ(constructor->ChangedPositionCount, 0);
  EXPECT_EQ(BlocksOf(TXBlockType::btTower).size(), 3u);
  // The first run joins the towers at x = -6 and 6; the second goes from the picked tower at (-6,
  // 0) to the new one at (-6, 8).
  EXPECT_EQ(constructor->WallCount(), 2);
}

TEST_F(WallConstructorTest, GatesPlaceInGateModeAndTurnByTheRelativeAngle) {
  StartKeep();
  constructor->PlaceBlock(0, 0);
  // The mode makes PlaceBlock take DefaultGatesType instead of the tower type, which TowerBlock
  // shows afterwards.
  constructor->ConstructorMode = TXConstructorMode::cmGates;
  constructor->SetRelativeObjectAngle = true;
  // The angle is in degrees and is added to the facing that the line from the previous block
  // gives. That line runs along Z here, so the gate would face along X without it.
  constructor->RelativeObjectAngle = 90;
  TXMainWallBlockItem* gate = constructor->PlaceBlock(0, 10);
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->BlockType, TXBlockType::btGates);
  EXPECT_EQ(constructor->TowerBlock, constructor->DefaultGatesType);
  // Facing (1, 0, 0) turned a quarter turn about Y.
  const TVec3f up = UpVector(constructor->GetBlockGameObject(gate));
  EXPECT_NEAR(up.x, 0, 1e-6);
  // The quarter turn brings the facing onto Z; which of the two ways it points is left open.
  EXPECT_NEAR(std::fabs(up.z), 1, 1e-6);
}

TEST_F(WallConstructorTest, BlocksOfNoSizeLayNoWallPieces) {
  TXCastleItem* type = constructor->CastleTypes.FindCastle("Keep");
  const struct {
    const char* what;
    float wall, tower;
  } cases[] = {{"wall pieces of size 0", 0, 2}, {"towers of size 0", 1.5f, 0}};
  for (const auto& c : cases) {
    // Both sizes are set in every round, so the zero of the first case does not carry over into
    // the second.
    type->FindBlock("Wall")->Size = c.wall;
    type->FindBlock("Tower")->Size = c.tower;
    TXCastleItem* castle = StartKeep();
    constructor->PlaceBlock(0, 0);
    constructor->PlaceBlock(6, 0);
    // Placing lays no pieces in either case, so just the two towers are there.
    EXPECT_EQ(castle->MainWallBlocks().Count(), 2) << c.what;
    // Called directly, FillWall with towers of size 0 has the full 6 units to fill: 6 / 1.5 = 4
    // pieces, and with the two towers 6 blocks. With pieces of size 0 the count stays at 2.
    constructor->FillWall(castle->GetBlock(0), castle->GetBlock(1), constructor->DefaultWallType);
    // FillWall divides by no tower size: only pieces of no length stop it.
    EXPECT_EQ(castle->MainWallBlocks().Count(), c.wall > 0 ? 6 : 2) << c.what;
  }
}

TEST_F(WallConstructorTest, LooksMakeChildObjectsAtOffsetsTurnedWithTheBlock) {
  StartKeep();
  constructor->PlaceBlock(0, 0);
  constructor->PlaceBlock(10, 0);
  std::vector<TXMainWallBlockItem*> pieces = BlocksOf(TXBlockType::btWall);
  TXGameObject* object = constructor->GetBlockGameObject(pieces[1]);
  // "Crowned": three merlons at height 3, -0.35 / 0 / 0.35 along the wall;
  // the piece faces (0, 0, -1), so the offsets turn onto X.
  ASSERT_EQ(ChildObjects(object).size(), 3u);
  const TVec3f at = object->AbsolutePosition().xyz();
  std::set<int32_t> alongX;
  for (TXGameObject* merlon : ChildObjects(object)) {
    EXPECT_EQ(merlon->GetBaseName(), "KeepMerlon");
    const TVec3f child = merlon->AbsolutePosition().xyz();
    EXPECT_NEAR(child.y - at.y, 3, 1e-5);
    EXPECT_NEAR(child.z, at.z, 1e-5);
    // Rounding to whole hundredths turns the offsets into integers, -0.35 into -35, so the set can
    // be compared exactly. Two merlons at one place would leave the set short of an entry.
    alongX.insert(int32_t(std::lround((child.x - at.x) * 100)));
  }
  EXPECT_EQ(alongX, (std::set<int32_t>{-35, 0, 35}));

  TXMainWallBlockItem* type = constructor->CastleTypes.FindCastle("Keep")->FindBlock("Wall");
  // Setting a look replaces the child objects of the old one. "Plain" has none, so the piece ends
  // up bare, and both the saved name and the pointer to the look have to follow.
  constructor->SetBlockVariation(pieces[1], type->BlockVariations.FindVariation("Plain"));
  EXPECT_TRUE(ChildObjects(object).empty());
  EXPECT_EQ(pieces[1]->VariationName, "Plain");
  EXPECT_EQ(pieces[1]->CurrentVariation, type->BlockVariations.FindVariation("Plain"));
}

TEST_F(WallConstructorTest, AChildThatIsAMainBlockGetsThatBlocksFirstLook) {
  // A look of the tower that shows a gate on top of it.
  TXMainWallBlockItem* tower = constructor->CastleTypes.FindCastle("Keep")->FindBlock("Tower");
  TXMainWallBlockItem* gate = constructor->CastleTypes.FindCastle("Keep")->FindBlock("Gate");
  TXBlockVariationItem* look = tower->BlockVariations.Add();
  look->Name = "Gatehouse";
  // The null entry stands for no block and is skipped, so the look gives one child and not two.
  look->IncludedWallBlocks = {gate, nullptr};
  StartKeep();
  TXMainWallBlockItem* block = constructor->PlaceBlock(0, 0);
  constructor->SetBlockVariation(block, look);
  TXGameObject* object = constructor->GetBlockGameObject(block);
  ASSERT_EQ(ChildObjects(object).size(), 1u);
  TXGameObject* child = ChildObjects(object)[0];
  EXPECT_EQ(child->GetBaseName(), "KeepGate");
  // The gate's "Crowned": three merlons, without offsets.
  ASSERT_EQ(ChildObjects(child).size(), 3u);
  // Without offsets the merlons sit at the height of the gate itself, where those on a wall piece
  // stand 3 above it.
  for (TXGameObject* merlon : ChildObjects(child))
    EXPECT_NEAR(merlon->AbsolutePosition().y, child->AbsolutePosition().y, 1e-5);
}

TEST_F(WallConstructorTest, RunLooksAndFlipsReachExactlyTheRunsPieces) {
  StartKeep();
  constructor->PlaceBlock(0, 0);
  constructor->PlaceBlock(10, 0);
  std::vector<TXMainWallBlockItem*> firstRun = BlocksOf(TXBlockType::btWall);
  // The third tower adds a second run of six pieces at a right angle to the first, which must stay
  // untouched below.
  constructor->PlaceBlock(10, 10);
  std::vector<TXMainWallBlockItem*> all = BlocksOf(TXBlockType::btWall);
  ASSERT_EQ(firstRun.size(), 6u);
  ASSERT_EQ(all.size(), 12u);
  TXMainWallBlockItem* type = constructor->CastleTypes.FindCastle("Keep")->FindBlock("Wall");
  // The look and the flip both start from a piece inside the run, so they have to walk the links
  // in both directions to reach its ends.
  constructor->SetRunVariation(firstRun[3], type->BlockVariations.FindVariation("Plain"));
  constructor->FlipRun(firstRun[2]);
  for (size_t i = 0; i < all.size(); ++i) {
    // Blocks are listed in the order of placing, so the first six are the first run.
    const bool inRun = i < firstRun.size();
    EXPECT_EQ(all[i]->VariationName, inRun ? "Plain" : "Crowned") << i;
    const TVec3f up = UpVector(constructor->GetBlockGameObject(all[i]));
    if (inRun) {
      EXPECT_NEAR(up.z, 1, 1e-6) << i;  // flipped from (0, 0, -1)
      // The direction stored in the block has to turn together with its object.
      EXPECT_NEAR(all[i]->Direction.z, 1, 1e-6) << i;
    } else {
      // The second run lies along Z, so its pieces face along X.
      EXPECT_NEAR(std::fabs(up.x), 1, 1e-6) << i;
    }
  }
  // Towers are not runs.
  constructor->FlipRun(BlocksOf(TXBlockType::btTower)[0]);
  constructor->SetRunVariation(BlocksOf(TXBlockType::btTower)[0], type->BlockVariations.GetVariation(0));
  EXPECT_EQ(BlocksOf(TXBlockType::btTower)[0]->VariationName, "Crowned");
}

TEST_F(WallConstructorTest, BreakingAWallSplitsItsWalkwayAndMovesItsOccupants) {
  StartKeep();
  constructor->PlaceBlock(0, 0);
  constructor->PlaceBlock(10, 0);
  std::vector<TXMainWallBlockItem*> pieces = BlocksOf(TXBlockType::btWall);
  TXCastleWall* old = constructor->GetWall(0);
  const int32_t rows = old->GetRowCount();
  // The walkway must be long enough that its first and last rows fall on different sides of the
  // break.
  ASSERT_GT(rows, 8);
  // Walkers on the first and the last row.
  TXGameObject* near = player->CreateGameObject("Men", "Knight", {1, 0, 3});
  TXGameObject* far = player->CreateGameObject("Men", "Knight", {2, 0, 3});
  ASSERT_TRUE(near && far);
  // The track points are made by hand so that the test can set the cell each walker stands on.
  auto* nearTrack = new TXMovingTrackPoint(near);
  auto* farTrack = new TXMovingTrackPoint(far);
  near->SetOwnTrackPoint(nearTrack);
  far->SetOwnTrackPoint(farTrack);
  // Occupation is recorded twice: the cell holds the object and the track point holds the cell.
  // Breaking the wall has to move both, which the loop below checks.
  old->GetCell(0, 1)->SetGameObject(near);
  nearTrack->ActiveWallCell = old->GetCell(0, 1);
  old->GetCell(rows - 1, 4)->SetGameObject(far);
  farTrack->ActiveWallCell = old->GetCell(rows - 1, 4);

  // The name is copied before the break, because the block goes out of the castle with it and
  // pieces[2] must not be used after that.
  const std::string broken = pieces[2]->GameObjectCustomName;
  TXGameObject* brokenObject = constructor->GetBlockGameObject(pieces[2]);
  constructor->BreakWall(broken);
  EXPECT_EQ(constructor->FindWallBlockByGameObject(broken), nullptr);
  EXPECT_EQ(player->FindGameObjectByName(broken), brokenObject);  // the object stays
  // Both neighbours lose their link to the gap, which leaves runs of two and three pieces with one
  // walkway each.
  EXPECT_EQ(pieces[1]->NextBlock(), nullptr);
  EXPECT_EQ(pieces[3]->PreviousBlock(), nullptr);
  ASSERT_EQ(constructor->WallCount(), 2);
  TXCastleWall* a = constructor->GetWall(0);
  TXCastleWall* b = constructor->GetWall(1);
  EXPECT_EQ(a->OccupiedCount + b->OccupiedCount, 2);
  // Each walker stands on a cell of a new wall that holds it.
  for (auto [object, track] : {std::pair{near, nearTrack}, std::pair{far, farTrack}}) {
    auto* cell = dynamic_cast<TXCastleWallCell*>(track->ActiveWallCell);
    ASSERT_NE(cell, nullptr);
    // The test does not fix which half a walker moves to or the order of the two walls.
    EXPECT_TRUE(cell->Wall() == a || cell->Wall() == b);
    EXPECT_EQ(cell->GameObject(), object);
  }
  // The two halves are shorter than the old walkway and do not reach past
  // the gap.
  EXPECT_LT(a->GetRowCount() + b->GetRowCount(), rows);
  // Breaking a name that is no block does nothing.
  constructor->BreakWall("nothing");
  EXPECT_EQ(constructor->WallCount(), 2);
}

TEST_F(WallConstructorTest, APointInsideAClosedSquareIsInsideAndTheNearestCrossingIsFound) {
  TVec3f point;
  // Without a castle both questions answer no.
  EXPECT_FALSE(constructor->IsPointInsideCastle({0, 0, 0}));
  EXPECT_FALSE(constructor->IsSegmentWallsIntersect({-16, 0, 0}, {16, 0, 0}, point));
  BuildSquare();
  EXPECT_TRUE(constructor->IsPointInsideCastle({0, 0, 0}));
  EXPECT_TRUE(constructor->IsPointInsideCastle({3, 0, -2}));
  EXPECT_FALSE(constructor->IsPointInsideCastle({12, 0, 0}));
  EXPECT_FALSE(constructor->IsPointInsideCastle({-14, 0, 13}));

  // The segment crosses the walls at x = -8 and at x = 8, and the crossing nearer to its start is
  // returned. The reversed segment below therefore gives 8.
  ASSERT_TRUE(constructor->IsSegmentWallsIntersect({-16, 0, 0}, {16, 0, 0}, point));
  EXPECT_NEAR(point.x, -8, 0.01);
  EXPECT_NEAR(point.z, 0, 0.01);
  ASSERT_TRUE(constructor->IsSegmentWallsIntersect({16, 0, 1}, {-16, 0, 1}, point));
  EXPECT_NEAR(point.x, 8, 0.01);
  EXPECT_NEAR(point.z, 1, 0.01);
  EXPECT_FALSE(constructor->IsSegmentWallsIntersect({-2, 0, 0}, {2, 0, 0}, point));
  // A miss sets the point to zero: it still held x = 8 from the hit before.
  EXPECT_EQ(point.x, 0);
}

// --- Map section

TEST_F(WallConstructorTest, TheSectionFollowsItsLayoutAndSavesLoadsAndSavesTheSameBytes) {
  BuildSquare();
  const std::vector<uint8_t> first = SectionBytes();

  TMemoryStream stream;
  stream.WriteBuffer(first.data(), int64_t(first.size()));
  // Writing leaves the position at the end, so the stream is rewound before reading.
  stream.SetPosition(0);
  TXCastleCollection castles;
  castles.ReadFromStream(stream);
  ASSERT_EQ(castles.Count(), 1);
  const char* names[] = {"Keep", "", "", "Wall", "Tower"};
  for (const char* name : names) EXPECT_EQ(StreamReadString(&stream), name);
  EXPECT_EQ(stream.ReadValue<uint8_t>(), 0);  // cmTower
  EXPECT_EQ(StreamReadInt32(&stream), 0);
  for (const char* name : {"Keep", "Tower", "Wall", "Gate"}) EXPECT_EQ(StreamReadString(&stream), name);
  stream.Seek(12, TSeekOrigin::soCurrent);    // EditPoint
  EXPECT_EQ(stream.ReadValue<uint8_t>(), 1);  // AddWalls
  // Passes over five fields of 1, 4, 1, 4 and 1 bytes, eleven in all, without checking them.
  stream.Seek(1 + 4 + 1 + 4 + 1, TSeekOrigin::soCurrent);
  // This marker opens the walkway part; a section may also end before it.
  EXPECT_EQ(StreamReadString(&stream), "EXT.0");
  EXPECT_EQ(StreamReadInt32(&stream), 1);
  // The count has to be right before the loop, since every later read depends on it.
  ASSERT_EQ(StreamReadInt32(&stream), 4);
  for (int32_t wall = 0; wall < 4; ++wall) {
    EXPECT_EQ(constructor->FindWallBlockByGameObject(StreamReadString(&stream)),
              constructor->GetWall(wall)->FirstBlock);
    const TVec3f start = StreamReadVec3(&stream);
    EXPECT_EQ(start.x, constructor->GetWall(wall)->Start.x);
    // Each walkway record is the name of its first block, the start point as three floats and 12
    // more bytes.
    stream.Seek(12, TSeekOrigin::soCurrent);
  }
  // Nothing may be left over, so a field added to the section makes this test fail until the
  // layout here follows.
  EXPECT_EQ(stream.Remaining(), 0);

  // Read back: the same castle, walls, links and looks; written again, the
  // same bytes.
  stream.SetPosition(0);
  // Reading replaces what the constructor held, so there is one castle afterwards and not two, and
  // the pieces have to be fetched anew.
  constructor->ReadSection(&stream);
  ASSERT_EQ(constructor->Castles.Count(), 1);
  EXPECT_EQ(constructor->WallCount(), 4);
  EXPECT_EQ(constructor->CurrentCastle, constructor->Castles.GetCastle(0));
  std::vector<TXMainWallBlockItem*> pieces = BlocksOf(TXBlockType::btWall);
  ASSERT_FALSE(pieces.empty());
  for (TXMainWallBlockItem* piece : pieces) {
    ASSERT_NE(piece->CurrentVariation, nullptr);
    EXPECT_EQ(piece->CurrentVariation->Name, "Crowned");
    // A piece at the end of a run has just one neighbour, so one link is enough.
    EXPECT_TRUE(piece->PreviousBlock() || piece->NextBlock());
  }
  EXPECT_EQ(SectionBytes(), first);
}

TEST_F(WallConstructorTest, WritingDropsCastlesOfGoneOrOtherRacePlayersAndBlocksWithoutObjects) {
  TXCastleItem* keep = StartKeep();
  constructor->PlaceBlock(0, 0);
  constructor->PlaceBlock(10, 0);
  TXCastleItem* lost = constructor->AddCastle("Keep");
  lost->PlayerName = "nobody";
  TXPlayer* elf = project->Players().AddPlayer();
  elf->PlayerName = "elf";
  elf->SetPlayerRace(project->Resource().Races().FindRace("Elves"));
  constructor->AddCastle("Keep")->PlayerName = "elf";
  ASSERT_EQ(constructor->Castles.Count(), 3);
  std::vector<TXMainWallBlockItem*> pieces = BlocksOf(TXBlockType::btWall);
  const std::string goneName = pieces[4]->GameObjectCustomName;
  // Frees only the object; its block stays in the castle until the section is written.
  player->FreeGameObject(constructor->GetBlockGameObject(pieces[4]));

  // Called for its clean-up, so the bytes are not used. The castle of "nobody" has no player, and
  // that of "elf" has a player of another race than the keep's.
  SectionBytes();
  ASSERT_EQ(constructor->Castles.Count(), 1);
  EXPECT_EQ(constructor->Castles.GetCastle(0), keep);
  EXPECT_EQ(constructor->CurrentCastle, keep);
  // The eight blocks of two towers and six pieces, less the one whose object is gone.
  EXPECT_EQ(keep->MainWallBlocks().Count(), 7);
  EXPECT_EQ(constructor->FindWallBlockByGameObject(goneName), nullptr);
}

TEST_F(WallConstructorTest, ASectionWithoutWalkwaysMakesThemOnDemandAndUnknownLooksTakeTheFirst) {
  StartKeep();
  constructor->PlaceBlock(0, 0);
  constructor->PlaceBlock(10, 0);
  // No type has a look of this name. It is saved as it stands and is replaced by the type's first
  // look only on reading.
  BlocksOf(TXBlockType::btWall)[1]->VariationName = "Lost";
  std::vector<uint8_t> bytes = SectionBytes();
  // Everything up to the "EXT.0" marker.
  const std::string marker = "EXT.0";
  auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, bytes.end());
  TMemoryStream stream;
  // Strings are stored behind a 4-byte length, so the cut lies 4 bytes before the marker's text.
  // Otherwise a stray length would be left at the end.
  stream.WriteBuffer(bytes.data(), int64_t(at - bytes.begin()) - 4);
  stream.SetPosition(0);
  constructor->ReadSection(&stream);
  // Reading makes no walkways by itself; the first GetCastleWall below makes the one for that run.
  EXPECT_EQ(constructor->WallCount(), 0);
  std::vector<TXMainWallBlockItem*> pieces = BlocksOf(TXBlockType::btWall);
  ASSERT_EQ(pieces.size(), 6u);
  EXPECT_EQ(pieces[1]->VariationName, "Crowned");
  TXCastleWall* wall = constructor->GetCastleWall(pieces[3]);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(constructor->WallCount(), 1);
  EXPECT_TRUE(wall->FirstBlock == pieces[0] || wall->FirstBlock == pieces[5]);
  // Asking from another piece of the run finds the walkway just made and does not add a second.
  EXPECT_EQ(constructor->GetCastleWall(pieces[0]), wall);
}

// Blocks are linked only where both name each other, and a run of pieces
// linked into a ring is cut: a block naming a neighbour one way once left a
// pointer to a block freed before it (the blocks go last first), and a ring
// kept the walks along a run going.
TEST_F(WallConstructorTest, OneWayNamesAndRingsOfPiecesLoadUnlinked) {
  StartKeep();
  ASSERT_NE(constructor->PlaceBlock(0, 0), nullptr);
  ASSERT_NE(constructor->PlaceBlock(10, 0), nullptr);
  std::vector<TXMainWallBlockItem*> pieces = BlocksOf(TXBlockType::btWall);
  ASSERT_EQ(pieces.size(), 6u);
  std::vector<std::string> names;
  for (TXMainWallBlockItem* piece : pieces) names.push_back(piece->GameObjectCustomName);
  const std::vector<uint8_t> good = SectionBytes();
  // Builds a string as the section stores it: the length in four bytes, lowest first, then the
  // characters. "Wall" becomes 4, 0, 0, 0 and the four letters.
  auto text = [](const std::string& name) {
    const uint32_t n = uint32_t(name.size());
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + name;
  };
  // A block's own, previous and next names, as its record holds them.
  auto replaceNames = [&](const std::vector<std::string>& from, const std::vector<std::string>& to) {
    std::string bytes(good.begin(), good.end()), was, now;
    // The three names are joined before the search, because a single name also occurs in the
    // records of its neighbours; the own, previous and next names in a row pick out one record.
    for (size_t i = 0; i < from.size(); ++i) was += text(from[i]), now += text(to[i]);
    const size_t at = bytes.find(was);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) bytes.replace(at, was.size(), now);
    return bytes;
  };
  auto load = [&](const std::string& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    constructor->ReadSection(&stream);
    std::vector<TXMainWallBlockItem*> read = BlocksOf(TXBlockType::btWall);
    // The lambda returns a value, so it cannot use ASSERT; the callers repeat the count as an
    // ASSERT before they index the pieces.
    EXPECT_EQ(read.size(), 6u);
    return read;
  };

  // The third piece no longer names the second as its previous one.
  std::vector<TXMainWallBlockItem*> read =
      load(replaceNames({names[2], names[1], names[3]}, {names[2], std::string(names[1].size(), 'X'), names[3]}));
  ASSERT_EQ(read.size(), 6u);
  // The second piece still names the third as its next, but that is not returned, so both sides of
  // this link stay empty while the links around it hold.
  EXPECT_EQ(read[1]->NextBlock(), nullptr);
  EXPECT_EQ(read[2]->PreviousBlock(), nullptr);
  EXPECT_EQ(read[0]->NextBlock(), read[1]);
  EXPECT_EQ(read[2]->NextBlock(), read[3]);
  EXPECT_EQ(read[3]->PreviousBlock(), read[2]);

  // The fourth piece names itself on both sides.
  read = load(replaceNames({names[3], names[2], names[4]}, {names[3], names[3], names[3]}));
  ASSERT_EQ(read.size(), 6u);
  // A piece naming itself on both sides does pass the test of mutual names, so it takes the
  // cutting of rings to unlink it.
  EXPECT_EQ(read[3]->NextBlock(), nullptr);
  EXPECT_EQ(read[3]->PreviousBlock(), nullptr);
  // The neighbours still name the fourth piece, which no longer names them back.
  EXPECT_EQ(read[2]->NextBlock(), nullptr);
  EXPECT_EQ(read[4]->PreviousBlock(), nullptr);
  EXPECT_NE(constructor->GetCastleWall(read[3]), nullptr);  // the walks along the run end

  // Loaded over both (the blocks read before go last first), the whole run
  // links again.
  read = load(std::string(good.begin(), good.end()));
  ASSERT_EQ(read.size(), 6u);
  for (size_t i = 0; i + 1 < read.size(); ++i) EXPECT_EQ(read[i]->NextBlock(), read[i + 1]);
}

TEST_F(WallConstructorTest, ACutSectionFailsWithAReadErrorAndTypesComeFromTheResourcesNames) {
  BuildSquare();
  const std::vector<uint8_t> bytes = SectionBytes();
  // Three bytes are less than one 4-byte integer, the half lies well inside the section, and 30
  // bytes before the end falls among the walkway records, which take at least 28 bytes each.
  for (size_t cut : {size_t(3), bytes.size() / 2, bytes.size() - 30}) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(cut));
    stream.SetPosition(0);
    EXPECT_THROW(constructor->ReadSection(&stream), EReadError) << cut;
  }
  // The castle files are read again from below the resource folder.
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  // A complete section still loads after the failed reads, into the same constructor.
  constructor->ReadSection(&stream);
  // Every read loads the types again, so a count of 1 shows that they replace the old ones and do
  // not pile up.
  EXPECT_EQ(constructor->CastleTypes.Count(), 1);
  EXPECT_NE(constructor->CastleTypes.FindCastle("Keep"), nullptr);
  EXPECT_EQ(SectionBytes(), bytes);
}

TEST_F(WallConstructorTest, TheCastleIsSavedWithTheMapAndComesBackWithIt) {
  BuildSquare();
  const std::vector<uint8_t> section = SectionBytes();
  TMemoryStream map;
  project->SaveGameMapToStream(&map);
  // Empties the constructor, so that whatever is found afterwards must have come from the map.
  constructor->Clear();
  map.SetPosition(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&map, "", false));
  // The constructor is asked for again after loading, so the checks hold even if the project has
  // made a new one. For the same reason the section is written through `loaded` and not with
  // SectionBytes, which uses the fixture's pointer.
  auto* loaded = dynamic_cast<TXWallConstructor*>(&project->WallConstructor());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Castles.Count(), 1);
  EXPECT_EQ(loaded->WallCount(), 4);
  TMemoryStream again;
  loaded->WriteSection(&again);
  const auto* p = static_cast<const uint8_t*>(again.Memory());
  EXPECT_EQ(std::vector<uint8_t>(p, p + again.Size()), section);
}

}  // namespace
}  // namespace engine
