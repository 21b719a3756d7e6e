// AI regions with real game objects moved through a real space partition
// (32 x 32 cells, sectors of 2): notifying regions per group and per
// object with compiled include and declude states, scanning regions on the
// game clock, bounds and the sectors' counts, freed objects and groups,
// and the stream and text forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../content/script_fixture.h"
#include "../players/players_fixture.h"
#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "core/exception.h"
#include "objects/gameobject.h"
#include "objects/world/gamelinks.h"
#include "project/map/airegions.h"
#include "script/scripthost.h"

namespace engine {
namespace {

using test::FixtureGroup;
using test::PlayersOn;
using test::ScriptFolderTest;

// The natives are plain functions with no pointer to the test, so their notes go to this global.
// SetUp clears it, which keeps one test's notes out of the next.
std::vector<std::string> g_notes;
extern "C" void ENGINE_SCRIPT_CALL AIRegionTestNote(TScriptStringRef text) { g_notes.push_back(text.str()); }
// Lets a state delete a region of the manager under test.
TXAIRegions* g_aiRegionTestDeletable = nullptr;
// Does nothing while the pointer is null, so only a test that sets the pointer lets its scripts
// delete regions. The index counts in the list as it stands at the moment of the call.
extern "C" void ENGINE_SCRIPT_CALL AIRegionTestDelete(int32_t index) {
  if (g_aiRegionTestDeletable) g_aiRegionTestDeletable->Delete(index);
}
// Keeps the shared test natives and adds two more. Each declaration text must agree with the
// parameters of the function bound to it: a const String arrives as a string reference, an Integer
// as an int32_t.
void RegisterNatives(TXDMScript& host) {
  test::RegisterContentTestNatives(host);
  BindNative(host, "procedure Note(const Text: String)", &AIRegionTestNote);
  BindNative(host, "procedure DeleteRegion(Index: Integer)", &AIRegionTestDelete);
}

// The players' host that also tells the manager of freed groups, as the
// project's does.
struct RegionsHost : test::TestPlayersHost {
  TXAIRegionManager* manager = nullptr;
  // Passes the news on without a null check, so the manager has to be set before a group can be
  // freed. SetUp does that before it hands the host to the players.
  void GroupFreed(TXGroup* group) override { manager->GroupFreed(group); }
};

// The fixture links a real partition, players and a region manager, so a test only moves objects
// and then reads what the scripts noted. The path is SetPosition, the partition, the manager, the
// region's state, and the Note native, which appends to g_notes.
class AIRegionsTest : public PlayersOn<ScriptFolderTest> {
 protected:
  void SetUp() override {
    PlayersOn<ScriptFolderTest>::SetUp();
    // The shared script host is freed before the natives are registered, so that the host made for
    // this test knows Note and DeleteRegion.
    FreeDMScriptInstance();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterNatives);
    g_notes.clear();
    // 32 cells in sectors of 2 give 16 x 16 sectors around the origin. A coordinate x falls in
    // sector (x + 16) / 2, rounded down, so 0.5 lies in sector 8 and -10 in sector 3.
    space.SetGeometry(32, 32, 2, 2);
    regionsHost.races = &races;
    regionsHost.space = &space;
    regionsHost.clock = &clock;
    regionsHost.manager = &manager;
    // The host is complete by now. Players and groups made below already reach it, as does the
    // news of a group that is freed.
    players.SetHost(&regionsHost);
    manager.SetPlayers(&players);
    manager.SetSpacePartition(&space);
    player = players.AddPlayer();
    player->PlayerName = "Blue";
    group = AddGroup(player, 0, 0);
    group->Name = "Riders";
  }
  void TearDown() override {
    // Regions go first, while the sectors they are counted in and the objects and groups they list
    // still exist. Players follow, and the base fixture comes last.
    manager.AIRegions().Clear();
    players.ClearPlayers();
    PlayersOn<ScriptFolderTest>::TearDown();
  }

  // A playable game object of the player at (x, z), in the group when
  // given, that the rectangle scan sees (collision detection on).
  TXGameObject* AddObject(float x, float z, TXGroup* in = nullptr) {
    // The object becomes a child of the partition, and its position is set only after its player,
    // playable flag and group. The first placement is therefore a full move that a region can
    // report, as the overlap test relies on.
    auto* object = space.CreateChild<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetIsWorldObject(true);
    object->SetPlayer(player);
    object->Properties()->MainProperty()->Enabled = true;
    object->SetPlayableObject(true);
    player->AddGameObject(object);
    object->Group = in;
    object->SetPosition({x, 0, z, 1});
    TXSpaceChild::Of(object)->SetCollisionDetectionNoCollide(true);
    return object;
  }
  static void Move(TXGameObject* object, float x, float z) { object->SetPosition({x, 0, z, 1}); }

  // A notifying region over (-3, -3)-(3, 3) with noting states.
  TXAIRegion* Notifying(TXAIRegionScanMode mode) {
    // The bounds are set last, when the mode, both event names and both states are in place. From
    // -3 to 3 they cover sectors 6 to 9 on each axis, so x = -10 in sector 3 and x = 12 in sector
    // 14 are outside.
    TXAIRegion* region = manager.AIRegions().Add();
    region->Name = "Gate";
    region->ScanMode = mode;
    region->Enabled = true;
    region->OnInclude = "In";
    region->OnDeclude = "Out";
    region->StateMachine().AddScriptState("In", "Note('in');");
    region->StateMachine().AddScriptState("Out", "Note('out');");
    region->SetBounds(-3, -3, 3, 3);
    return region;
  }
  // Adds up the counts of all sectors. One region counts once in each sector it covers, so the sum
  // is the covered area in sectors, and 0 when no region is left in the grid.
  int32_t NotifySum() const {
    int32_t sum = 0;
    for (int32_t r = 0; r < space.HeightSectorArray(); ++r)
      for (int32_t c = 0; c < space.WidthSectorArray(); ++c) sum += space.GetSector(c, r)->NotifyCount();
    return sum;
  }
  static TKRTProgressTimes Times(double dt) { return {dt, 0}; }

  RegionsHost regionsHost;
  TXAIRegionManager manager;
  TXPlayer* player = nullptr;
  FixtureGroup* group = nullptr;
};

TEST_F(AIRegionsTest, AGroupEntersWithItsFirstObjectAndLeavesWithItsLast) {
  TXAIRegion* region = Notifying(TXAIRegionScanMode::airsmGroups);
  // Both objects start outside in sector column 3, so the region has nothing to note until one of
  // them is moved in.
  TXGameObject* a = AddObject(-10, 0, group);
  TXGameObject* b = AddObject(-10, 2, group);
  EXPECT_TRUE(g_notes.empty());

  Move(a, 0.5f, 0.5f);
  EXPECT_EQ(g_notes, std::vector<std::string>{"in"});
  // In group mode the event passes the group's encoded handle, not that of the object that moved.
  // The state machine's values and the script host's registers both carry it, together with the
  // region's name.
  EXPECT_EQ(region->StateMachine().GetValueByName("Handle"), std::to_string(GroupHandleEncode(group)));
  EXPECT_EQ(region->StateMachine().GetValueByName("Name"), "Gate");
  EXPECT_EQ(DMScriptInstance().IntRegister0, GroupHandleEncode(group));
  EXPECT_EQ(DMScriptInstance().StringRegister0, "Gate");
  EXPECT_EQ(manager.CurrentAIRegion(), nullptr) << "only while the event runs";

  Move(b, 1.5f, -0.5f);
  EXPECT_EQ(g_notes.size(), 1u) << "the second object only counts";
  // The region keeps two counts: how many objects of the group are inside, and how many objects in
  // all. Only the step from 0 to 1 of the group's count fires the include event.
  EXPECT_EQ(region->GetGroupRefCount(group), 2);
  EXPECT_EQ(region->GetObjectCount(), 2);
  // Player and group names are compared without regard to case. The index form answers -1 when no
  // listed group matches.
  EXPECT_TRUE(region->HasGroupOfPlayerAndName("BLUE", "riders"));
  EXPECT_EQ(region->IndexOfGroupOfPlayerAndName("Blue", "Others"), -1);

  Move(a, -2.5f, 2.5f);  // another sector inside
  // The group's count falls from 2 to 1, so no event fires. The declude event waits for b, whose
  // leaving brings the count to 0 and removes the group from the list.
  Move(a, -12, 0);
  EXPECT_EQ(g_notes.size(), 1u);
  Move(b, 12, 0);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"in", "out"}));
  EXPECT_EQ(region->GetGroupCount(), 0);
  EXPECT_EQ(region->GetObjectCount(), 0);
}

TEST_F(AIRegionsTest, PerObjectEveryObjectFiresWithItsHandle) {
  TXAIRegion* region = Notifying(TXAIRegionScanMode::airsmGameObjects);
  TXGameObject* a = AddObject(-10, 0, group);
  // This object has no group, which does not matter in object mode: it fires its own events with
  // its own handle.
  TXGameObject* b = AddObject(-10, 2);
  Move(a, 0.5f, 0.5f);
  EXPECT_EQ(region->StateMachine().GetValueByName("Handle"), std::to_string(a->ScriptId.Handle()));
  Move(b, 0.5f, 0.5f);
  EXPECT_EQ(region->StateMachine().GetValueByName("Handle"), std::to_string(b->ScriptId.Handle()));
  EXPECT_TRUE(region->HasObjectOfPlayer("blue"));
  Move(a, 0.5f, -1.5f);  // moving inside fires nothing
  Move(a, 20, 0);
  Move(b, 20, 0);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"in", "in", "out", "out"}));

  // Jumping over the region between two reports fires nothing; so does a
  // region that scans or is disabled.
  Move(a, -20, 0);
  EXPECT_EQ(g_notes.size(), 4u);
  region->Enabled = false;
  // The disabled region misses this entry, so b is inside without being listed. Switching to
  // scanning before the next moves shows that a scanning region ignores them as well.
  Move(b, 0.5f, 0.5f);
  region->Enabled = true;
  region->ScanObjects = true;
  Move(b, 20, 0);
  Move(b, 0.5f, 0.5f);
  EXPECT_EQ(g_notes.size(), 4u);
}

// Many regions, overlapping or not: each hears exactly of the moves whose
// old or new corners lie in its sectors, the highest index first, and an
// event that deletes a region still lets every lower region hear.
TEST_F(AIRegionsTest, OverlappingRegionsHearTheirMovesHighestFirst) {
  struct Box {
    const char* name;
    float x0, z0, x1, z1;
  };
  // The order in this table sets the indexes, from "far" at 0 to "edge" at 5. The expected notes
  // below depend on it, since a move is told from 5 down to 0.
  const Box boxes[] = {{"far", 9, 9, 12, 12}, {"wide", -8, -8, 8, 8}, {"west", -12, -3, -5, 3},
                       {"small", 0, 0, 1, 1}, {"east", 4, -3, 10, 3}, {"edge", -16, -16, -14, 16}};
  for (const Box& b : boxes) {
    TXAIRegion* region = manager.AIRegions().Add();
    region->Name = b.name;
    region->ScanMode = TXAIRegionScanMode::airsmGameObjects;
    region->Enabled = true;
    region->OnInclude = "In";
    region->OnDeclude = "Out";
    region->StateMachine().AddScriptState("In", std::string("Note('in ") + b.name + "');");
    region->StateMachine().AddScriptState("Out", std::string("Note('out ") + b.name + "');");
    region->SetBounds(b.x0, b.z0, b.x1, b.z1);
  }
  // Only "edge" answers. "wide" and "small" cover the origin, but the object was never listed
  // there, so they have nothing to declude.
  TXGameObject* a = AddObject(-15, 14);  // comes from the origin
  EXPECT_EQ(g_notes, std::vector<std::string>{"in edge"});
  struct Step {
    float x, z;
    std::vector<std::string> notes;
  } steps[] = {
      {-15, 0, {}},
      {-10, 0, {"out edge", "in west"}},
      {-6.5f, 0.5f, {"in wide"}},
      {0.5f, 0.5f, {"in small", "out west"}},
      {5, 0, {"in east", "out small"}},
      {11, 11, {"out east", "out wide", "in far"}},
      {-15, 15, {"in edge", "out far"}},
  };
  for (const Step& step : steps) {
    g_notes.clear();
    Move(a, step.x, step.z);
    EXPECT_EQ(g_notes, step.notes) << step.x << ", " << step.z;
  }

  // "east" (index 4) deletes "far" (index 0) when the object comes in: the
  // regions below it move down one place and are all still asked.
  TXAIRegion* east = manager.AIRegions().GetRegionAt(4);
  east->StateMachine().AddScriptState("InAndDelete", "Note('in east'); DeleteRegion(0);");
  east->OnInclude = "InAndDelete";
  g_aiRegionTestDeletable = &manager.AIRegions();
  // Takes the object out of every region first: row 0 of the sectors lies below "wide", and column
  // 8 lies outside "edge". The next move then enters both "east" and "wide".
  Move(a, 0, -16);
  g_notes.clear();
  Move(a, 5, 0);
  g_aiRegionTestDeletable = nullptr;
  // After the deletion "wide" has moved from index 1 to 0. Its note shows that it is neither
  // skipped nor asked twice while the list shrinks under the running walk.
  EXPECT_EQ(g_notes, (std::vector<std::string>{"in east", "in wide"}));
  EXPECT_EQ(manager.AIRegions().Count(), 5);
  // With the lists built again, a move is told as before.
  g_notes.clear();
  Move(a, 0.5f, 0.5f);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"out east", "in small"}));
}

// More regions over one sector than a move lists in place: every one of
// them still hears of it, highest index first.
TEST_F(AIRegionsTest, ManyRegionsOverOneSectorAllHearAMoveInOrder) {
  constexpr int kRegions = 70;
  for (int i = 0; i < kRegions; ++i) {
    TXAIRegion* region = manager.AIRegions().Add();
    region->Name = "R" + std::to_string(i);
    region->ScanMode = TXAIRegionScanMode::airsmGameObjects;
    region->Enabled = true;
    region->OnInclude = "In";
    region->StateMachine().AddScriptState("In", "Note('" + std::to_string(i) + "');");
    // Bounds from 4 to 5 fall in sector 10 on both axes, so all 70 regions share that single
    // sector and one move has to reach each of them.
    region->SetBounds(4, 4, 5, 5);
  }
  TXGameObject* a = AddObject(-10, -10);
  g_notes.clear();
  Move(a, 4.5f, 4.5f);
  std::vector<std::string> expected;
  // Walks down from 69 to 0, so a region that is lost, repeated or told out of order makes the
  // lists differ.
  for (int i = kRegions - 1; i >= 0; --i) expected.push_back(std::to_string(i));
  EXPECT_EQ(g_notes, expected);
}

TEST_F(AIRegionsTest, OnlyPlayableObjectsWithAPlayerAndAClassAreReported) {
  TXAIRegion* region = Notifying(TXAIRegionScanMode::airsmGameObjects);
  TXGameObject* prop = AddObject(-10, 0);
  // Each of the two objects lacks exactly one condition: the first is not playable, the second has
  // no player. Both flags are changed while the objects are still outside, so the later move is
  // the one under test.
  prop->SetPlayableObject(false);
  TXGameObject* stray = AddObject(-10, 0);
  stray->SetPlayer(nullptr);
  for (TXGameObject* o : {prop, stray}) Move(o, 0.5f, 0.5f);
  EXPECT_TRUE(g_notes.empty());
  EXPECT_EQ(region->GetObjectCount(), 0);
}

TEST_F(AIRegionsTest, AGroupWhoseLastObjectInsideLeavesTheGroupDecludes) {
  TXAIRegion* region = Notifying(TXAIRegionScanMode::airsmGroups);
  region->NotifyState = "Regroup";
  group->HasMachine = true;
  // Being the first state added, "Regroup" has index 0, which is the number expected in IndexRuns
  // for each run.
  group->Machine.AddScriptState("Regroup");
  TXGameObject* a = AddObject(-10, 0, group);
  Move(a, 0.5f, 0.5f);
  ASSERT_EQ(region->GetGroupRefCount(group), 1);
  // The object does not move; the manager is only told that it leaves its group. The group's count
  // falls from 1 to 0 and the declude event fires, still with the group's handle.
  manager.GroupObjectRemoved(a);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"in", "out"}));
  EXPECT_EQ(region->StateMachine().GetValueByName("Handle"), std::to_string(GroupHandleEncode(group)));
  EXPECT_EQ(group->IndexRuns, (std::vector<int32_t>{0, 0})) << "the group runs the notify state at both";
  EXPECT_EQ(region->GetGroupCount(), 0);
  EXPECT_EQ(region->GetObjectCount(), 1) << "the object itself stays listed";
}

TEST_F(AIRegionsTest, AScanningRegionScansOncePerIntervalOfGameTime) {
  TXAIRegion* region = manager.AIRegions().Add();
  region->ScanObjects = true;
  region->Enabled = true;
  region->StateMachine().AddScriptState("Look", "Note('scan');");
  region->SetExecuteState("Look");
  region->SetBounds(-3, -3, 3, 3);
  // With a factor of 1 the frame times below equal game time, which the sums rely on.
  ASSERT_EQ(clock.GetCurrentIntervalFactor(), 1.0f);
  TXGameObject* a = AddObject(-10, 0, group);
  Move(a, 0.5f, 0.5f);
  EXPECT_EQ(region->GetObjectCount(), 0) << "a scanning region learns at its scans";

  // Three frames add up to 0.9 and stay below the interval. The fourth brings 1.2 and scans, and
  // DeltaTime then starts again at 0 instead of keeping the 0.2 left over.
  for (int frame = 0; frame < 3; ++frame) manager.ProgressFrame(Times(0.3));
  EXPECT_TRUE(g_notes.empty());
  manager.ProgressFrame(Times(0.3));
  EXPECT_EQ(g_notes, std::vector<std::string>{"scan"});
  EXPECT_EQ(region->GetObjectCount(), 1);
  EXPECT_EQ(region->GetGroupCount(), 1);
  EXPECT_EQ(region->DeltaTime, 0);

  // A long frame scans once; the fraction is dropped.
  manager.ProgressFrame(Times(5));
  EXPECT_EQ(g_notes.size(), 2u);
  EXPECT_EQ(region->DeltaTime, 0);
  // A disabled manager or region, and an interval of 0, never scan.
  manager.Enabled = false;
  manager.ProgressFrame(Times(5));
  manager.Enabled = true;
  region->Interval = 0;
  for (int frame = 0; frame < 5; ++frame) manager.ProgressFrame(Times(5));
  EXPECT_EQ(g_notes.size(), 2u);
  // Only the scan player's objects, when it has one.
  region->Interval = 1000;
  // The name is set before a player "Red" exists, so it has to be looked up later. The object
  // inside belongs to "Blue", so the next scan empties the list.
  region->SetScanPlayerName("Red");
  players.AddPlayer()->PlayerName = "Red";
  manager.ProgressFrame(Times(2));
  EXPECT_EQ(region->GetObjectCount(), 0);
  EXPECT_EQ(region->ScanPlayer(), players.FindPlayerByName("Red"));
}

TEST_F(AIRegionsTest, InvertedBoundsEmptyTheRegionUntilTheyAreValid) {
  TXAIRegion* region = manager.AIRegions().Add();
  AddObject(0.5f, 0.5f, group);
  // Setting the bounds fills the list at once: no frame is progressed and the object does not
  // move.
  region->SetBounds(-3, -3, 3, 3);
  EXPECT_EQ(region->GetObjectCount(), 1);
  EXPECT_EQ(NotifySum(), 16) << "sectors 6..9 on both axes";
  EXPECT_EQ(region->MinXIndex(), 6);
  EXPECT_EQ(region->MaxYIndex(), 9);
  // -4 lies below the minimum of -3, so the region covers nothing: it drops its lists and takes
  // its counts back from the 16 sectors. The bad value is kept, not corrected, until a valid one
  // arrives.
  region->SetMaxX(-4);
  EXPECT_EQ(region->GetObjectCount(), 0);
  EXPECT_EQ(region->GetGroupCount(), 0);
  EXPECT_EQ(NotifySum(), 0);
  region->SetMaxX(3);
  EXPECT_EQ(region->GetObjectCount(), 1);
  EXPECT_EQ(NotifySum(), 16);
}

TEST_F(AIRegionsTest, ARegionTakesBackExactlyTheSectorsItWasCountedIn) {
  // An odd number of sectors along each axis.
  space.SetGeometry(30, 30, 2, 2);
  // New geometry means new sectors, so the manager is told before any region is counted in them.
  manager.SectorsRebuilt();
  // 30 cells make 15 sectors, from -15 to 15. The four places test the first sector, the middle
  // around 0, and the last sector.
  for (float x : {-15.0f, -1.0f, 0.0f, 14.0f}) {
    TXAIRegion* region = manager.AIRegions().Add();
    region->SetBounds(x, x, x + 1, x + 1);
  }
  TXAIRegion* moved = manager.AIRegions().GetRegionAt(1);
  // The region has to leave its old sectors before it counts in the new ones, or the final sum
  // would not be 0.
  moved->SetBounds(-6, -6, 6, 6);
  EXPECT_GT(NotifySum(), 0);
  manager.AIRegions().Delete(0);
  manager.AIRegions().Clear();
  EXPECT_EQ(NotifySum(), 0);
  // Checked on its own because a sum of 0 could also come from one sector counted too high and
  // another too low.
  EXPECT_EQ(space.GetSector(0, 0)->NotifyCount(), 0);
}

TEST_F(AIRegionsTest, FreedObjectsAndGroupsLeaveEveryRegion) {
  TXAIRegion* first = Notifying(TXAIRegionScanMode::airsmGroups);
  TXAIRegion* second = manager.AIRegions().Add();
  second->SetBounds(-5, -5, 5, 5);
  TXGameObject* a = AddObject(-10, 0, group);
  TXGameObject* b = AddObject(-10, 0);
  Move(a, 0.5f, 0.5f);
  Move(b, 0.5f, 0.5f);
  // The second region is not set up to be notified, so it learns of both objects only through this
  // scan.
  second->Rescan();
  ASSERT_EQ(first->GetObjectCount(), 2);
  ASSERT_EQ(second->GetObjectCount(), 2);
  player->FreeGameObject(b);
  EXPECT_EQ(first->GetObjectCount(), 1);
  EXPECT_EQ(second->GetObjectCount(), 1);
  EXPECT_EQ(first->IndexOfObject(a), 0);

  ASSERT_EQ(first->GetGroupCount(), 1);
  // The object lets go of the group before the group is deleted, so it keeps no pointer to freed
  // memory. The deletion then reaches the manager through the host's GroupFreed.
  a->Group = nullptr;
  player->Groups().Delete(player->Groups().IndexOf(group));
  EXPECT_EQ(first->GetGroupCount(), 0);
  EXPECT_EQ(second->GetGroupCount(), 0);
  const size_t notes = g_notes.size();
  player->FreeGameObject(a);
  EXPECT_EQ(first->GetObjectCount(), 0);
  EXPECT_EQ(g_notes.size(), notes) << "no events for what is freed";
}

TEST_F(AIRegionsTest, StreamAndTextFormsRoundTrip) {
  TXAIRegion* gate = Notifying(TXAIRegionScanMode::airsmGameObjects);
  gate->NotifyState = "Alarm";
  gate->SetScanPlayerName("Blue");
  // Gives the running time a value other than 0, so the byte comparison covers it too.
  gate->DeltaTime = 0.5f;
  gate->SetExecuteState("Out");
  TXAIRegion* watch = manager.AIRegions().Add();
  watch->Name = "Watch";
  watch->ScanObjects = true;
  watch->Interval = 250;
  watch->SetBounds(4.5f, -8, 9.25f, -2);
  manager.Enabled = false;

  TMemoryStream first;
  manager.WriteToStream(first);
  TXAIRegionManager other;
  other.SetSpacePartition(&space);
  first.Seek(0, TSeekOrigin::soBeginning);
  other.ReadFromStream(first);
  TMemoryStream second;
  other.WriteToStream(second);
  ASSERT_EQ(first.Size(), second.Size());
  // Writing what was read must give the same bytes. This covers every streamed field at once,
  // including those not compared by name below.
  EXPECT_EQ(std::vector<uint8_t>(first.Memory(), first.Memory() + first.Size()),
            std::vector<uint8_t>(second.Memory(), second.Memory() + second.Size()));
  ASSERT_EQ(other.AIRegions().Count(), 2);
  const TXAIRegion* read = other.AIRegions().GetRegionAt(0);
  EXPECT_EQ(read->ExecuteState(), "Out");
  EXPECT_EQ(read->ScanPlayerName(), "Blue");
  EXPECT_EQ(read->ScanMode, TXAIRegionScanMode::airsmGameObjects);
  EXPECT_EQ(other.AIRegions().FindByName("WATCH")->MinX(), 4.5f);

  // The text form, with an inverted pair swapped and the scan mode by name.
  TKRTParserEx document;
  TKRTParserStruct* root = document.AddSection();
  manager.SaveToNode(root);
  TKRTParserStruct* node = root->FindPath("AIRegionManager.AIRegions")->GetChild(1);
  // "Watch" runs from 4.5 to 9.25 in x. With 20 as its minimum the pair is inverted, and loading
  // swaps it to 9.25 and 20. SetMaxX, in contrast, keeps an inverted pair.
  node->WriteSingle("MinX", 20);
  node->WriteString("ScanMode", "AIRSMGROUPS");
  root->FindPath("AIRegionManager.AIRegions")->GetChild(0)->WriteString("ScanMode", "nothing");
  TXAIRegionManager text;
  text.SetSpacePartition(&space);
  // Set to true first, so that the false expected after loading can only come from the text.
  text.Enabled = true;
  text.LoadFromNode(root);
  EXPECT_FALSE(text.Enabled);
  ASSERT_EQ(text.AIRegions().Count(), 2);
  const TXAIRegion* g = text.AIRegions().GetRegionAt(0);
  EXPECT_EQ(g->Name, "Gate");
  EXPECT_EQ(g->OnInclude, "In");
  EXPECT_EQ(g->NotifyState, "Alarm");
  EXPECT_EQ(g->StateMachine().GetStateCount(), 2);
  EXPECT_EQ(g->ScanMode, TXAIRegionScanMode::airsmGameObjects) << "an unknown name";
  const TXAIRegion* w = text.AIRegions().GetRegionAt(1);
  EXPECT_EQ(w->MinX(), 9.25f);
  EXPECT_EQ(w->MaxX(), 20);
  EXPECT_EQ(w->ScanMode, TXAIRegionScanMode::airsmGroups);
  EXPECT_EQ(w->Interval, 250);
  EXPECT_TRUE(w->ScanObjects);

  // Files: a name from a script stays inside the game's folders.
  ASSERT_TRUE(manager.SaveToFile("regions.txt"));
  TXAIRegionManager loaded;
  // This manager has no partition, and its regions are loaded all the same.
  loaded.LoadFromFile("regions.txt");
  EXPECT_EQ(loaded.AIRegions().Count(), 2);
  EXPECT_FALSE(manager.SaveToFile("/tmp/elsewhere/regions.txt"));
  EXPECT_FALSE(manager.SaveToFile("../../outside.txt"));
  // A missing file leaves the regions loaded before as they are.
  loaded.LoadFromFile("missing.txt");
  EXPECT_EQ(loaded.AIRegions().Count(), 2);
}

}  // namespace
}  // namespace engine
