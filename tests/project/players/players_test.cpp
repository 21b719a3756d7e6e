// The players: names and lookups, relations, the seeded dice, the frame
// step by project mode and control mode with real compiled states, the
// countdowns of game objects and groups, moving objects between players,
// and game objects made from the sample races' class files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "../../content/script_fixture.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/gameobject.h"
#include "players_fixture.h"
#include "project/players/armies.h"
#include "project/players/updatepartition.h"
#include "tests/support/test_paths.h"

namespace engine {
namespace {

using namespace engine::test;

// A new player's name is "Player" plus the number of players present before it was added, and it
// gets the first race of the host. Lookup by name ignores case and gives null when nothing
// matches.
TEST_F(PlayersTest, NamesCountThePlayersBeforeAndLookupsIgnoreCase) {
  TXPlayer* first = players.AddPlayer();
  TXPlayer* second = players.AddPlayer();
  EXPECT_EQ(first->PlayerName, "Player0");
  EXPECT_EQ(second->PlayerName, "Player1");
  EXPECT_EQ(first->PlayerRace(), races.GetRace(0));
  EXPECT_EQ(players.FindPlayerByName("pLAYER1"), second);
  EXPECT_EQ(players.FindPlayerByName("Player2"), nullptr);

  // Deleting index 0 moves the second player down to index 0 but leaves its name "Player1". One
  // player is then present, so the next one added is named "Player1" too: default names are not
  // unique after a deletion.
  players.DeletePlayer(0);
  EXPECT_EQ(second->PlayerIndex(), 0);
  EXPECT_EQ(players.AddPlayer()->PlayerName, "Player1") << "the count before adding names it";
  // An index past the end is ignored rather than failing, so the count stays at 2. GetPlayerAt
  // likewise answers null on both sides of the range.
  players.DeletePlayer(7);
  EXPECT_EQ(players.GetPlayerCount(), 2);
  EXPECT_EQ(players.GetPlayerAt(2), nullptr);
  EXPECT_EQ(players.GetPlayerAt(-1), nullptr);
}

TEST_F(PlayersTest, RelationsAreOneWayAndGoWithTheDeletedPlayer) {
  TXPlayer* a = players.AddPlayer();
  TXPlayer* b = players.AddPlayer();
  TXPlayer* c = players.AddPlayer();
  a->AddFriend(b);
  a->AddFriend(b);
  a->AddEnemy(b);
  c->AddEnemy(b);
  b->AddFriend(b);
  EXPECT_EQ(a->GetFriendCount(), 1) << "no duplicates";
  EXPECT_TRUE(a->IsFriend(b));
  EXPECT_TRUE(a->IsEnemy(b)) << "friend and enemy at once";
  EXPECT_FALSE(b->IsFriend(a)) << "one-way";
  EXPECT_TRUE(b->IsNeutral(a));
  EXPECT_FALSE(a->IsNeutral(b));
  EXPECT_EQ(a->GetFriendAt(1), nullptr);
  // Through the partition's view of players.
  EXPECT_TRUE(a->IsEnemy(static_cast<const IXPlayerLink*>(b)));

  // Removing b also takes it out of the friend and enemy lists of a and c, which would otherwise
  // keep pointers to a player no longer listed. The players behind it move down, so c goes from
  // index 2 to 1.
  players.RemovePlayer(b);
  EXPECT_EQ(a->GetFriendCount(), 0);
  EXPECT_EQ(a->GetEnemyCount(), 0);
  EXPECT_EQ(c->GetEnemyCount(), 0);
  EXPECT_EQ(c->PlayerIndex(), 1);
}

TEST_F(PlayersTest, TheUserPlayerPrefersTheNamedOneWhenItIsTheUsers) {
  TXPlayer* pc = players.AddPlayer();
  TXPlayer* user = players.AddPlayer();
  TXPlayer* other = players.AddPlayer();
  // The user player keeps the control mode that AddPlayer gave it; only the other two are changed,
  // so exactly one player can be found as the user's at first.
  pc->ControlMode = TXControlMode::cmPC;
  other->ControlMode = TXControlMode::cmNone;
  EXPECT_EQ(players.FindUserPlayer("player1"), user);
  EXPECT_EQ(players.FindUserPlayer("Player0"), user) << "a computer player is passed over";
  user->ControlMode = TXControlMode::cmPC;
  EXPECT_EQ(players.FindUserPlayer("Player2"), other) << "no user at all: the named one";
  EXPECT_EQ(players.FindUserPlayer("nobody"), nullptr);

  TStringList names;
  // This entry shows that the call empties the list before filling it: with "stale" kept, the
  // count below would be 3.
  names.Add("stale");
  players.GetPlayerNamesByControlMode(&names, TXControlMode::cmPC);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "Player0");
  EXPECT_EQ(names[1], "Player1");
}

TEST_F(PlayersTest, TheSeededGeneratorAndItsDice) {
  TXPlayer* player = players.AddPlayer();
  // From key 0 the expected keys follow key = (key * 9301 + 49297) mod 233280: first 49297, then
  // 165494, then 127551. The value is the key divided by 233280, so it stays below 1, and
  // GetRandomValue reads it again without stepping the key.
  player->RandomKey = 0;
  for (int32_t expected : {49297, 165494, 127551}) {
    const float value = player->NextRandomValue();
    EXPECT_EQ(player->RandomKey, expected);
    EXPECT_FLOAT_EQ(value, float(expected) / 233280.0f);
    EXPECT_FLOAT_EQ(player->GetRandomValue(), value);
  }
  std::set<int32_t> faces;
  // The loop covers each key from 0 to 233279, the whole range left by the modulus, so a rounding
  // slip that gave a 0 or a 7 at either end would show. The set then proves that the first cube
  // reaches all six faces; the second is checked for range only.
  for (int32_t key = 0; key < 233280; ++key) {
    player->RandomKey = key;
    player->CastCubes();
    ASSERT_GE(player->FirstCube, 1) << key;
    ASSERT_LE(player->FirstCube, 6) << key;
    ASSERT_GE(player->SecondCube, 1) << key;
    ASSERT_LE(player->SecondCube, 6) << key;
    faces.insert(player->FirstCube);
  }
  EXPECT_EQ(faces.size(), 6u);
  // A new player's dice are cast once from its drawn key.
  EXPECT_GE(players.AddPlayer()->FirstCube, 1);
  // A number that matches no mode, such as 7, is written as pmNone.
  EXPECT_EQ(ProjectModeToText(1), "pmEdit");
  EXPECT_EQ(ProjectModeToText(2), "pmRun");
  EXPECT_EQ(ProjectModeToText(7), "pmNone");
}

// --- The frame step with compiled states

class PlayerSteps : public ScriptFolderTest {
 protected:
  void SetUp() override {
    ScriptFolderTest::SetUp();
    // A host made by an earlier test lacks this test's natives.
    FreeDMScriptInstance();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterNoteTestNatives);
    // The notes are global and outlive a test, so they are emptied here for the counts to start at
    // zero.
    g_scriptNotes.clear();
    races.AddRace()->Name = "Men";
    host.races = &races;
    host.space = &space;
    host.clock = &clock;
    players.SetHost(&host);
    player = players.AddPlayer();
    player->GlobalStateMachine().AddScriptState("Tick", "Note('global');");
    player->GlobalStateMachine().SelectStateIndex(0);
    player->GlobalStateMachineEnabled = true;
    group = static_cast<FixtureGroup*>(player->AddGroup());
    // The fixture group hides its machine until this flag is set: GetStateMachine returns null
    // without it. Its RunCurrentState only counts and records runs, so no script is needed for the
    // group.
    group->HasMachine = true;
    player->GroupsStateMachineEnabled = true;
  }
  void TearDown() override {
    // Done before the base class tears down, because the members are destroyed only after TearDown
    // has returned and the players would otherwise still hold their objects and states at that
    // point.
    players.ClearPlayers();
    ScriptFolderTest::TearDown();
  }
  // A world object of the player whose machine notes its state's name,
  // in a section of interval ms.
  TXGameObject* AddObject(int32_t interval) {
    auto* object = space.CreateChild<TXGameObject>();
    // The object is made directly, not from a race's class, so it needs properties of its own
    // before its state machine property can be read below.
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetIsWorldObject(true);
    object->SetPlayer(player);
    TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
    sm->StateMachineInterval = interval;
    // "Run" gets index 0 and "Late" index 1; the countdown tests pass 1 to have "Late" run.
    for (const char* name : {"Run", "Late"})
      sm->GetStateMachine()->AddScriptState(name, std::string("Note('") + name + "');");
    object->SwitchToState("Run");
    // Added last, when the interval, the player and the state are in place, since an object's
    // progress section goes with its interval: 100 ms belongs to FindSection(100).
    player->AddGameObject(object);
    return object;
  }

  // Members are destroyed in reverse order, so the players go first, while the host, clock, space
  // partition and races they use still exist. The previous group factory is put back last.
  FixtureGroupFactory factory;
  TXRaces races;
  TXSpacePartition space;
  TXDateTimeManager clock;
  TestPlayersHost host;
  TXPlayers players;
  TXPlayer* player = nullptr;
  FixtureGroup* group = nullptr;
};

TEST_F(PlayerSteps, ALongFrameRunsTheGlobalStateOncePerIntervalPassed) {
  clock.SetNormalSpeedFactor(200);
  clock.SetSpeedFactor(400);
  ASSERT_EQ(player->GlobalStateMachineInterval(), 500);
  // The first number is the length of the step in seconds, the second the running time.
  players.ProgressFrame({0.6, 0.6});
  EXPECT_EQ(ScriptNoteCount("global"), 2);
  EXPECT_NEAR(player->GlobalStateMachineDeltaTime, 0.4f, 1e-5f);

  player->SetGlobalStateMachineInterval(0);
  player->SetGlobalStateMachineInterval(-5);
  EXPECT_EQ(player->GlobalStateMachineInterval(), 500) << "the setter ignores 0 and below";
}

TEST_F(PlayerSteps, WhatEachModeAndControlModeAdvances) {
  TXGameObject* object = AddObject(100);
  // In run mode with a controlling player everything advances. Edit mode stops only the state
  // machines, pmNone stops all three, and a player with cmNone keeps only its countdowns.
  const struct {
    TXProjectMode mode;
    TXControlMode control;
    bool machines, countdown, partition;
  } cases[] = {
      {TXProjectMode::pmRun, TXControlMode::cmPlayer, true, true, true},
      {TXProjectMode::pmEdit, TXControlMode::cmPlayer, false, true, true},
      {TXProjectMode::pmNone, TXControlMode::cmPlayer, false, false, false},
      {TXProjectMode::pmRun, TXControlMode::cmNone, false, true, false},
      {TXProjectMode::pmEdit, TXControlMode::cmNone, false, true, false},
  };
  double now = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.mode) << " " << int(c.control));
    g_scriptNotes.clear();
    group->CurrentStateRuns = 0;
    // The same player, group and object serve all rows, so what an earlier row left behind is
    // reset; saved-up time could otherwise trigger the global state in a later row.
    player->GlobalStateMachineDeltaTime = 0;
    player->ControlMode = c.control;
    host.mode = c.mode;
    // An expired countdown in the row before has switched the object to "Late".
    object->SwitchToState("Run");
    player->SetGameObjectCountdown(object, 1, 0.5f);
    // The time grows with each row, so LastProgressTime can equal it only if the object was
    // progressed in this very row.
    now += 1.0;
    players.ProgressFrame({1.0, now});
    EXPECT_EQ(ScriptNoteCount("global") > 0, c.machines);
    EXPECT_EQ(group->CurrentStateRuns > 0, c.machines) << "the groups step";
    EXPECT_EQ(object->DelayTime < 0, c.countdown) << "the countdown expired";
    EXPECT_EQ(object->LastProgressTime == now, c.partition) << "the partition progressed the object";
    // The pmNone row leaves its countdown pending at 0.5 s. Without the cancel, the next row's
    // SetGameObjectCountdown would be ignored.
    player->CancelGameObjectCountdown(object);
  }
}

TEST_F(PlayerSteps, NothingRunsWithoutRaceOrWhilePlayersAreDisabled) {
  // The player's switch, the players' switch and the clock are taken away one at a time, each
  // given back before the next. Notes only accumulate, so the single check at the end covers all
  // three steps.
  player->EnabledField = false;
  players.ProgressFrame({1.0, 1.0});
  player->EnabledField = true;
  players.EnabledField = false;
  players.ProgressFrame({1.0, 2.0});
  players.EnabledField = true;
  host.clock = nullptr;
  players.ProgressFrame({1.0, 3.0});
  EXPECT_FALSE(player->GetEnabled());
  host.clock = &clock;
  EXPECT_TRUE(player->GetEnabled());
  EXPECT_TRUE(g_scriptNotes.empty());
}

TEST_F(PlayerSteps, CountdownsExpireAtTheirTimeAndRunTheirState) {
  TXGameObject* a = AddObject(0);
  TXGameObject* b = AddObject(0);
  TXGameObject* none = AddObject(0);
  player->SetGameObjectCountdown(a, 1, 0);
  player->SetGameObjectCountdown(b, 1, 1.5f);
  // Ignored, so b keeps 1.5 s and state 1. DelayStateIndex holds the state's index plus one (1 is
  // stored as 2), which leaves 0 to mean no state.
  player->SetGameObjectCountdown(b, 0, 0.1f);
  player->SetGameObjectCountdown(none, -1, 0.5f);
  EXPECT_EQ(b->DelayStateIndex, 2) << "a second countdown while one is pending is ignored";
  FixtureGroup* other = static_cast<FixtureGroup*>(player->AddGroup());
  // Groups store the state index as given and use -1 for none, unlike objects. The fixture group
  // records the index it is told to run in IndexRuns.
  player->SetGroupCountdown(group, 3, 0.5f);
  player->SetGroupCountdown(other, -1, 0.5f);

  players.ProgressFrame({1.0, 1.0});
  EXPECT_EQ(ScriptNoteCount("Late"), 1) << "the 0 s countdown ran at the next step";
  EXPECT_EQ(a->DelayTime, -1);
  EXPECT_EQ(a->DelayStateIndex, 0);
  EXPECT_EQ(none->DelayTime, -1) << "expired without a state";
  EXPECT_NEAR(b->DelayTime, 0.5f, 1e-6f);
  EXPECT_EQ(group->IndexRuns, std::vector<int32_t>{3});
  EXPECT_TRUE(other->IndexRuns.empty());
  EXPECT_EQ(other->DirectDelayExecuteState, -1);
  EXPECT_EQ(other->DirectDelayExecuteTime, -1);
  // Only b is still counting: 1.5 s less the step of 1 s leaves 0.5 s, which the next step uses
  // up.
  EXPECT_EQ(player->GetObjectCountdownCount(), 1);
  EXPECT_EQ(player->GetGroupCountdownCount(), 0);

  players.ProgressFrame({1.0, 2.0});
  EXPECT_EQ(ScriptNoteCount("Late"), 2);
  EXPECT_EQ(player->GetObjectCountdownCount(), 0);

  player->SetGroupCountdown(group, 1, 4);
  player->CancelGroupCountdown(group);
  EXPECT_EQ(group->DirectDelayExecuteTime, -1);
  EXPECT_EQ(group->DirectDelayExecuteState, -1);
  EXPECT_EQ(player->GetGroupCountdownCount(), 0);
}

TEST_F(PlayerSteps, ADetachEndsTheCountdownAndAMoveCarriesIt) {
  TXPlayer* other = players.AddPlayer();
  TXGameObject* detached = AddObject(0);
  TXGameObject* moved = AddObject(0);
  player->SetGameObjectCountdown(detached, 1, 2);
  player->SetGameObjectCountdown(moved, 1, 2);

  // Detaching undoes all the ties at once: the countdown, the place in the player's list and the
  // progress section, and it tells the host.
  player->DetachGameObject(detached);
  EXPECT_EQ(detached->DelayTime, -1);
  EXPECT_EQ(player->IndexOfGameObject(detached), -1);
  EXPECT_EQ(detached->ProgressSection, nullptr);
  EXPECT_EQ(host.detached, std::vector<TXGameObject*>{detached}) << "out of the managers' picked sets";
  player->SetGameObjectCountdown(detached, 1, 1);
  EXPECT_EQ(detached->DelayTime, 1) << "a later countdown is taken";

  player->MoveGameObjectToPlayer(moved, other);
  EXPECT_EQ(moved->GetGamePlayer(), other);
  EXPECT_EQ(other->IndexOfGameObject(moved), 0);
  EXPECT_EQ(player->IndexOfGameObject(moved), -1);
  EXPECT_EQ(moved->DelayTime, 2);
  EXPECT_EQ(other->GetObjectCountdownCount(), 1);
  // One step of 2.5 s passes both the 1 s countdown, still kept by the first player, and the 2 s
  // one that moved to the other.
  players.ProgressFrame({2.5, 2.5});
  EXPECT_EQ(ScriptNoteCount("Late"), 2) << "both countdowns ran, each with its player";
  // Not the player's any more: it would outlive it.
  player->FreeGameObject(detached);
}

TEST_F(PlayerSteps, MovingEverythingToAnotherPlayer) {
  TXPlayer* other = players.AddPlayer();
  TXGameObject* object = AddObject(100);
  player->SetGameObjectCountdown(object, 1, 3);
  player->SetGroupCountdown(group, 0, 3);
  player->Armies().AddArmy()->Groups.push_back(group);
  player->AddFriend(other);

  player->MoveToPlayer(other);
  EXPECT_EQ(player->GetGameObjectCount(), 0);
  EXPECT_EQ(other->GetGameObjectAt(0), object);
  EXPECT_EQ(object->GetGamePlayer(), other);
  EXPECT_EQ(other->GetObjectCountdownCount(), 1);
  EXPECT_EQ(other->GetGroupCountdownCount(), 1);
  EXPECT_EQ(other->Groups().GetGroup(0), group);
  EXPECT_EQ(group->GetPlayer(), other);
  EXPECT_EQ(other->Armies().GetArmyCount(), 1);
  EXPECT_EQ(group->ArmyIndex, 0);
  EXPECT_EQ(player->GetFriendCount(), 1) << "relations stay";
  // The section must be the new player's own for 100 ms; a pointer kept from before the move would
  // lead into the old player's partition.
  EXPECT_EQ(object->ProgressSection, other->Partition().FindSection(100));
}

// --- Game objects of the sample races

class SampleRaces : public PlayersTest {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    // The races file is given by a relative path, so the working directory must be the samples
    // folder before loading. The old one is saved first and restored in TearDown, because it is
    // shared by the whole test process.
    ASSERT_EQ(chdir((std::string(ENGINE_SOURCE_DIR) + "/samples").c_str()), 0);
    PlayersTest::SetUp();
    races.LoadFromFile("data\\races\\races.txt");
    ASSERT_NE(races.FindRace("Men"), nullptr);
  }
  void TearDown() override {
    PlayersTest::TearDown();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  char cwd_[PATH_MAX] = {};
};

TEST_F(SampleRaces, AGameObjectOfARaceClassIsFiledInItsPartitionSection) {
  TXPlayer* player = players.AddPlayer();
  const int children = space.GetChildCount();
  // The race is found although "men" differs in case from its name "Men".
  TXGameObject* knight = player->CreateGameObject("men", "Knight", {3, 0, -4});
  ASSERT_NE(knight, nullptr);
  EXPECT_EQ(space.GetChildCount(), children + 1);
  EXPECT_EQ(knight->Parent(), &space);
  EXPECT_TRUE(knight->IsWorldObject());
  EXPECT_EQ(knight->GetGamePlayer(), player);
  EXPECT_EQ(knight->GetBaseName(), "Knight");
  EXPECT_FLOAT_EQ(knight->Position().X(), 3);
  EXPECT_FLOAT_EQ(knight->Position().Z(), -4);
  EXPECT_EQ(player->GetGameObjectAt(0), knight);
  const auto* section = dynamic_cast<TXProgressSection*>(knight->ProgressSection);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->Interval(), ProgressSectionKey(knight));
  EXPECT_EQ(section->GetObjectAt(0), knight);

  for (const auto& [race, item] : {std::pair{"Trolls", "Knight"}, std::pair{"Men", "Dragon"}, std::pair{"", ""}})
    EXPECT_EQ(player->CreateGameObject(race, item, {0, 0, 0}), nullptr) << race << " " << item;
  // Without a space partition there is no parent for a new object, so creation gives null. The
  // partition is set again before the counts, which show that the failed calls left nothing
  // behind.
  host.space = nullptr;
  EXPECT_EQ(player->CreateGameObject("Men", "Knight", {0, 0, 0}), nullptr);
  host.space = &space;
  EXPECT_EQ(space.GetChildCount(), children + 1) << "nothing made";
  EXPECT_EQ(player->GetGameObjectCount(), 1);

  // Freeing the player frees its objects.
  players.DeletePlayer(0);
  EXPECT_EQ(space.GetChildCount(), children);
}

}  // namespace
}  // namespace engine
