// The players section of map files: the settings, player records with the
// sample races' game objects, groups and armies, the relation tables, the
// scenario list, what a replay keeps, short and damaged sections, the
// before-save and after-load states run with real compiled script, and
// the editor's player export file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../content/script_fixture.h"
#include "../project_fixture.h"
#include "base/generalhelpers.h"
#include "content/objectcollection.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/gameobject.h"
#include "players_fixture.h"
#include "project/players/armies.h"
#include "project/players/scenarios.h"
#include "script/scripthost.h"
#include "tests/support/test_paths.h"

namespace engine {
namespace {

using namespace engine::test;

// --- Streams as byte strings

std::string Written(const std::function<void(TStream&)>& write) {
  // Runs the writer against a memory stream and copies out what it wrote. The length is passed
  // explicitly because sections are binary: a little-endian int32 such as 2 is full of zero bytes,
  // which would end a plain C string.
  TMemoryStream stream;
  write(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// Writing leaves the position at the end, so it is moved back to 0 for the reader. The caller owns
// the stream.
std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(bytes.data(), int32_t(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

// The offset of the length-prefixed marker's n-th occurrence (0 = first;
// -1 = last).
size_t MarkerAt(const std::string& bytes, const std::string& marker, int n = 0) {
  // The needle is made by StreamWriteString itself, so it carries the length prefix as well as the
  // text. "PlayerEnd" therefore cannot match the same letters inside some longer string. For n =
  // -1 the loop does not run and rfind alone decides; for n = 2 the first hit is followed by two
  // more searches, each starting one byte further on.
  const std::string needle = Written([&](TStream& s) { StreamWriteString(&s, marker); });
  size_t at = n < 0 ? bytes.rfind(needle) : bytes.find(needle);
  for (int i = 0; i < n && at != std::string::npos; ++i) at = bytes.find(needle, at + 1);
  EXPECT_NE(at, std::string::npos) << marker << " #" << n;
  return at;
}

// Steps over the four bytes of length and the text, so "PlayersBegin" with its 12 letters puts the
// result 16 bytes past the marker's start.
size_t AfterMarker(const std::string& bytes, const std::string& marker, int n = 0) {
  return MarkerAt(bytes, marker, n) + 4 + marker.size();
}

// Stores the low byte first, in place, so the string keeps its length and all other offsets stay
// good. The cast to unsigned makes the shifts well defined for negative values: -1 becomes four
// 0xff bytes.
void PutInt32(std::string& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(uint32_t(value) >> (8 * i) & 0xff);
}

// Inverse of PutInt32. Each char goes through uint8_t first, since a plain char of 0x80 or more
// may be negative and would set all the higher bits when widened.
int32_t GetInt32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
  return int32_t(value);
}

// --- Players on the sample races, with Knights

class PlayersSection : public PlayersTest {
 protected:
  // The old working directory is saved before the change, as TearDown goes back to it, and the
  // change comes before the races are loaded because their path is relative to the samples folder.
  // A failed ASSERT here makes gtest skip the test body, so the tests can rely on the Men race and
  // its Knight being there.
  void SetUp() override {
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir((std::string(ENGINE_SOURCE_DIR) + "/samples").c_str()), 0);
    PlayersTest::SetUp();
    races.LoadFromFile("data\\races\\races.txt");
    ASSERT_NE(races.FindRace("Men"), nullptr);
    // Tilting to the ground makes the axes of an object whose up vector is
    // the ground's normal not a number, which no record may hold: the
    // Knights here stand untilted.
    TXObjectItem* knight = races.FindRace("Men")->FindObjectItem("Knight");
    ASSERT_NE(knight, nullptr);
    knight->GetProperties()->OffsetProperty()->AutoNormalizeTerrain = false;
  }
  // The scenarios are dropped while the base fixture's players still stand. The working directory
  // belongs to the whole process, so it is put back for the tests that run after this one.
  void TearDown() override {
    players.ScenarioList().Clear();
    PlayersTest::TearDown();
    EXPECT_EQ(chdir(cwd_), 0);
  }

  // The returned pointer is good only until the next Read, which replaces the players in the list.
  TXPlayer* AddPlayer(const std::string& name, TXControlMode mode) {
    TXPlayer* player = players.AddPlayer();
    player->PlayerName = name;
    player->ControlMode = mode;
    return player;
  }
  // A failed creation is recorded but does not stop the test, hence the check before the name is
  // set; the caller then gets null.
  TXGameObject* AddKnight(TXPlayer* player, const std::string& name, TVec3f at) {
    TXGameObject* knight = player->CreateGameObject("Men", "Knight", at);
    EXPECT_NE(knight, nullptr);
    if (knight) knight->SetCustomName(name);
    return knight;
  }
  std::string Section() {
    return Written([&](TStream& s) { players.WriteToStream(s); });
  }
  // The temporary stream lives until the end of the full expression, which is long enough for the
  // read. If the read throws, it is freed on the way out.
  void Read(const std::string& bytes) { players.ReadFromStream(*StreamOf(bytes)); }
  TXPlayer* Named(const std::string& name) { return players.FindPlayerByName(name); }

  char cwd_[PATH_MAX] = {};
};

// Builds a section with something in each of its parts, writes it, changes the live settings,
// reads it back and writes it again. The single checks show which field went wrong; the comparison
// of bytes at the end also covers what no single check names.
TEST_F(PlayersSection, ThreePlayersWithObjectsRelationsArmiesAndScenariosReadBackAndWriteTheSameBytes) {
  players.SetAutoClearInterval(45000);
  players.SetUpdateSection(false);

  TXPlayer* red = AddPlayer("Red", TXControlMode::cmPlayer);
  TXPlayer* blue = AddPlayer("Blue", TXControlMode::cmPC);
  TXPlayer* grey = AddPlayer("Grey", TXControlMode::cmNone);
  red->Priority = 3;
  red->SetGlobalStateMachineInterval(250);
  red->GlobalStateMachineDeltaTime = 0.25f;
  red->GlobalStateMachine().AddScriptState("Think", "Note('think');");
  red->GlobalStateMachine().SelectStateByName("Think");
  red->GlobalAfterLoadStateName = "Wake";
  blue->RandomKey = 4242;
  blue->CastCubes();
  // Taken after the cast, so that these are the values that get written, whatever the cast does to
  // the key.
  const int32_t blueKey = blue->RandomKey, blueFirst = blue->FirstCube, blueSecond = blue->SecondCube;
  AddKnight(red, "Arthur", {3, 0, -4});
  AddKnight(red, "Bedivere", {5, 0, -4});
  AddKnight(blue, "Mordred", {-7, 0, 2});
  FixtureGroup* guard = AddGroup(red, 0, 0);
  FixtureGroup* raiders = AddGroup(blue, 20, 0);
  // Only 2 units from the raiders, so CalcOwnArmies joins both groups into the one army asserted
  // below.
  AddGroup(blue, 22, 0);
  red->Armies().CalcOwnArmies();
  blue->Armies().CalcOwnArmies();
  ASSERT_EQ(blue->Armies().GetArmyCount(), 1);
  // Relations are kept per side: red counts blue as a friend, yet blue stays neutral to red, which
  // is checked again after the read.
  red->AddFriend(blue);
  red->AddEnemy(grey);
  grey->AddEnemy(red);
  grey->AddEnemy(blue);

  TXScenarioList& list = players.ScenarioList();
  list.StateMachine().AddScriptState("Cue", "Note('cue');");
  TXScenario* intro = list.AddScenario();
  intro->ScenarioName = "Intro";
  intro->AddAction<TXActionCamera>()->CameraName = "Gate";
  auto* track = intro->AddAction<TXActionCameraTrack>();
  track->CameraTrackName = "Fly";
  track->DeltaTime = 1.5;
  track->CanPlayImmediately = false;
  // The order is filled in before CaptureGroup, which takes it over into the action. The target is
  // stored by names, not by pointer. Group names are numbered per player, so guard and raiders are
  // both "G1" and only the player names "Red" and "Blue" tell them apart.
  guard->Order.MinX = 2.5f;
  guard->Order.GridFormat = TXGridFormat::gfChess;
  guard->Order.StretchBrushHDir = {0, 0, 1};
  guard->Order.StateTargetObject = raiders;
  auto* order = intro->AddAction<TXActionGroup>();
  order->CaptureGroup(guard);
  order->ScenarioStateName = "Cue";
  TXScenario* outro = list.AddScenario();
  outro->ScenarioName = "Outro";
  outro->AddAction<TXAction>()->DeltaTime = 4;
  // Given in lower case on purpose of the lookup: the name comes back as "Outro" with index 1, so
  // the search ignores case.
  list.SetCurrentScenarioName("outro");

  // Set after all objects exist, so the stored value is known. It is put to 0 before the read, so
  // the 17 expected afterwards can only come from the stream, and a reader that let the recreated
  // Knights raise the counter after restoring it would miss 17.
  space.UniqIdCounter = 17;
  const std::string first = Section();
  // The reading list starts from other settings and players.
  players.SetAutoClearInterval(1);
  space.UniqIdCounter = 0;
  Read(first);

  ASSERT_EQ(players.GetPlayerCount(), 3);
  EXPECT_EQ(players.GetAutoClearInterval(), 45000);
  EXPECT_FALSE(players.GetUpdateSection());
  EXPECT_EQ(space.UniqIdCounter, 17) << "as stored, the objects made again not counted twice";
  // The pointers from before the read belong to players that were replaced: the count is 3, not 6.
  // They must be fetched again before use.
  red = players.GetPlayerAt(0), blue = players.GetPlayerAt(1), grey = players.GetPlayerAt(2);
  EXPECT_EQ(red->PlayerName, "Red");
  EXPECT_EQ(blue->ControlMode, TXControlMode::cmPC);
  EXPECT_EQ(grey->ControlMode, TXControlMode::cmNone);
  EXPECT_EQ(red->Priority, 3);
  EXPECT_EQ(red->GlobalStateMachineInterval(), 250);
  EXPECT_FLOAT_EQ(red->GlobalStateMachineDeltaTime, 0.25f);
  EXPECT_EQ(red->GlobalStateMachine().GetCurrentStateName(), "Think");
  EXPECT_EQ(red->GlobalStateMachine().OwnerObject, red);
  EXPECT_EQ(red->GlobalAfterLoadStateName, "Wake");
  EXPECT_EQ(blue->RandomKey, blueKey);
  EXPECT_EQ(blue->FirstCube, blueFirst);
  EXPECT_EQ(blue->SecondCube, blueSecond);
  EXPECT_EQ(red->PlayerRace(), races.FindRace("Men"));

  ASSERT_EQ(red->GetGameObjectCount(), 2);
  EXPECT_EQ(red->GetGameObjectAt(0)->GetCustomName(), "Arthur");
  EXPECT_EQ(red->GetGameObjectAt(1)->GetCustomName(), "Bedivere");
  EXPECT_FLOAT_EQ(red->GetGameObjectAt(1)->Position().X(), 5);
  EXPECT_EQ(red->GetGameObjectAt(1)->GetGamePlayer(), red);
  ASSERT_EQ(blue->GetGameObjectCount(), 1);
  EXPECT_FLOAT_EQ(blue->GetGameObjectAt(0)->Position().Z(), 2);
  EXPECT_EQ(blue->Groups().GetCount(), 2);
  EXPECT_EQ(blue->Groups().GetGroup(1)->Name, "G2");
  EXPECT_EQ(blue->Armies().GetArmyCount(), 1);

  EXPECT_TRUE(red->IsFriend(blue));
  EXPECT_TRUE(red->IsEnemy(grey));
  EXPECT_TRUE(grey->IsEnemy(red) && grey->IsEnemy(blue));
  EXPECT_TRUE(blue->IsNeutral(red));

  ASSERT_EQ(list.GetScenarioCount(), 2);
  EXPECT_EQ(list.CurrentScenarioName(), "Outro");
  EXPECT_EQ(list.CurrentScenarioIndex(), 1);
  intro = list.GetScenarioAt(0);
  ASSERT_EQ(intro->GetActionCount(), 3);
  EXPECT_STREQ(intro->GetActionAt(1)->ClassName(), "TXActionCameraTrack");
  EXPECT_FALSE(intro->GetActionAt(1)->CanPlayImmediately);
  // The cast succeeds only if the reader made the action from its stored class name; a plain
  // TXAction would give null here.
  auto* read = dynamic_cast<TXActionGroup*>(intro->GetActionAt(2));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GroupName, "G1");
  EXPECT_EQ(read->PlayerName, "Red");
  EXPECT_EQ(read->StateTargetObjectPlayerName, "Blue");
  EXPECT_EQ(read->StateTargetObjectGroupName, "G1");
  EXPECT_FLOAT_EQ(read->Order.MinX, 2.5f);
  EXPECT_EQ(read->Order.GridFormat, TXGridFormat::gfChess);
  EXPECT_EQ(read->ScenarioStateName, "Cue");

  EXPECT_EQ(Section(), first) << "write, read, write gives the same bytes";
}

TEST_F(PlayersSection, AStaticPlayerIsLeftOutWhileTheRelationTablesCoverTheWholeList) {
  TXPlayer* a = AddPlayer("A", TXControlMode::cmPlayer);
  TXPlayer* statue = AddPlayer("Statue", TXControlMode::cmPC);
  TXPlayer* b = AddPlayer("B", TXControlMode::cmPC);
  statue->StaticPlayer = true;
  a->AddFriend(b);       // table entry 0 names index 2
  statue->AddFriend(a);  // entry 1 names index 0
  b->AddEnemy(a);        // entry 2 names index 0

  const std::string bytes = Section();
  // The settings between the "PlayersBegin" marker and the player count take 19 bytes, so the
  // count can be read at a fixed distance.
  EXPECT_EQ(GetInt32(bytes, AfterMarker(bytes, "PlayersBegin") + 19), 2) << "two player records";
  // With -1 the last player's end marker is found, and the friend table starts right behind it
  // with its number of entries. That number is 3 although only two records were written, because
  // the static player still has an entry.
  EXPECT_EQ(GetInt32(bytes, AfterMarker(bytes, "PlayerEnd", -1)), 3) << "three friend entries";
  Read(bytes);

  // The entries refer to positions in the list as read: entry 1 is now B's,
  // index 2 and entry 2 name no player.
  ASSERT_EQ(players.GetPlayerCount(), 2);
  a = Named("A"), b = Named("B");
  EXPECT_EQ(players.IndexOfPlayer(b), 1);
  EXPECT_EQ(a->GetFriendCount(), 0);
  EXPECT_EQ(a->GetEnemyCount(), 0);
  EXPECT_TRUE(b->IsFriend(a));
  EXPECT_EQ(b->GetEnemyCount(), 0);
}

TEST_F(PlayersSection, AReplaySectionKeepsOnlyTheNeutralPlayersWithoutRelations) {
  TXPlayer* wolves = AddPlayer("Wolves", TXControlMode::cmNone);
  TXPlayer* user = AddPlayer("User", TXControlMode::cmPlayer);
  TXPlayer* bears = AddPlayer("Bears", TXControlMode::cmNone);
  bears->StaticPlayer = true;  // static ones go too
  wolves->AddEnemy(user);
  wolves->AddFriend(bears);
  bears->AddEnemy(wolves);
  AddKnight(bears, "Bruin", {1, 0, 1});

  // Here the control mode alone picks the records. User at index 1 is left out, so index 1 of the
  // read list is Bears: an enemy index of 1 stored for Wolves would point at the wrong player. The
  // tables are written with empty entries instead.
  const std::string bytes = Written([&](TStream& s) { players.WriteToStreamByControlMode(s, TXControlMode::cmNone); });
  const size_t tables = AfterMarker(bytes, "PlayerEnd", -1);
  // Each table is an entry count followed by one count per entry. With two empty entries that
  // makes three int32 values, so the second table begins at value 3 and the entries are values 1,
  // 2, 4 and 5.
  for (int32_t i : {0, 3}) EXPECT_EQ(GetInt32(bytes, tables + size_t(i) * 4), 2) << "P = N in both tables";
  for (int32_t i : {1, 2, 4, 5}) EXPECT_EQ(GetInt32(bytes, tables + size_t(i) * 4), 0) << "empty entries";
  Read(bytes);

  ASSERT_EQ(players.GetPlayerCount(), 2);
  EXPECT_EQ(players.GetPlayerAt(0)->PlayerName, "Wolves");
  EXPECT_EQ(players.GetPlayerAt(1)->PlayerName, "Bears");
  EXPECT_EQ(players.GetPlayerAt(1)->GetGameObjectCount(), 1);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(players.GetPlayerAt(i)->ControlMode, TXControlMode::cmNone);
    EXPECT_EQ(players.GetPlayerAt(i)->GetFriendCount(), 0);
    EXPECT_EQ(players.GetPlayerAt(i)->GetEnemyCount(), 0);
  }
}

TEST_F(PlayersSection, AStreamEndingAfterThePlayerRecordsLoadsThePlayersOnly) {
  TXPlayer* a = AddPlayer("A", TXControlMode::cmPlayer);
  TXPlayer* b = AddPlayer("B", TXControlMode::cmPC);
  a->AddFriend(b);
  b->AddEnemy(a);
  AddKnight(b, "Gawain", {0, 0, 0});
  players.ScenarioList().AddScenario()->ScenarioName = "Kept?";
  players.ScenarioList().SetCurrentScenarioIndex(0);
  const std::string whole = Section();

  // Cuts right behind the last player's end marker, so the relation tables, the scenario list and
  // the section's own end are all gone.
  const std::string cut = whole.substr(0, AfterMarker(whole, "PlayerEnd", -1));
  Read(cut);
  ASSERT_EQ(players.GetPlayerCount(), 2);
  EXPECT_EQ(Named("B")->GetGameObjectCount(), 1);
  EXPECT_EQ(Named("A")->GetFriendCount(), 0);
  EXPECT_EQ(Named("B")->GetEnemyCount(), 0);
  // The list still held "Kept?" as its current scenario when the read began, so 0 and -1 show that
  // reading empties it even when the stream brings no scenarios.
  EXPECT_EQ(players.ScenarioList().GetScenarioCount(), 0);
  EXPECT_EQ(players.ScenarioList().CurrentScenarioIndex(), -1);

  // A stream without the section at all leaves no players.
  Read("no players here");
  EXPECT_EQ(players.GetPlayerCount(), 0);
}

TEST_F(PlayersSection, AnEmptyRaceNameKeepsTheReadersRaceAndObjectsOfUnknownClassesAreSkipped) {
  // Written by players without races: the race name is empty. The host
  // outlives the players, whose end tells it of each player freed.
  TestPlayersHost bare;
  TXPlayers raceless;
  raceless.SetHost(&bare);
  TXPlayer* nomad = raceless.AddPlayer();
  nomad->PlayerName = "Nomad";
  ASSERT_EQ(nomad->PlayerRace(), nullptr);
  // This is one player's record on its own, without the section around it, so it can be read into
  // any single player.
  const std::string nomadRecord = Written([&](TStream& s) { nomad->WriteToStream(s); });

  TXRace* elves = races.AddRace();
  elves->Name = "Elves";
  TXPlayer* reader = AddPlayer("Reader", TXControlMode::cmPC);
  reader->SetPlayerRace(elves);
  reader->ReadFromStream(*StreamOf(nomadRecord));
  EXPECT_EQ(reader->PlayerName, "Nomad");
  EXPECT_EQ(reader->PlayerRace(), elves) << "the reader's race stays";

  // Three Knights; the middle one's class name becomes one the races lack.
  TXPlayer* host = AddPlayer("Host", TXControlMode::cmPC);
  for (const char* name : {"Kay", "Lancelot", "Tristan"}) AddKnight(host, name, {0, 0, 0});
  host->RandomKey = 777;
  host->GroupsAfterLoadStateName = "Regroup";
  std::string record = Written([&](TStream& s) { host->WriteToStream(s); });
  // Index 1 is the second Knight. Its marker is followed by the race name and then the class name,
  // each with a four-byte length; for "Men" the next line moves 4 + 3 = 7 bytes on, to the length
  // of the class name.
  size_t at = AfterMarker(record, "GameObjectBegin", 1);
  at += 4 + size_t(GetInt32(record, at));  // past the race name
  ASSERT_EQ(record.substr(at + 4, 6), "Knight");
  // Turns "Knight" into "Nnight". The length stays 6, so the rest of the record keeps its place
  // and only the class lookup fails.
  record[at + 4] = 'N';

  TXPlayer* copy = AddPlayer("Copy", TXControlMode::cmPC);
  copy->ReadFromStream(*StreamOf(record));
  ASSERT_EQ(copy->GetGameObjectCount(), 2);
  EXPECT_EQ(copy->GetGameObjectAt(0)->GetCustomName(), "Kay");
  EXPECT_EQ(copy->GetGameObjectAt(1)->GetCustomName(), "Tristan");
  EXPECT_EQ(copy->RandomKey, 777) << "the fields after the objects are read in step";
  EXPECT_EQ(copy->GroupsAfterLoadStateName, "Regroup");
}

TEST_F(PlayersSection, AnActionOfAnUnknownKindEndsTheScenarioListAndTheSectionEndsAtItsMarker) {
  TXPlayer* a = AddPlayer("A", TXControlMode::cmPC);
  TXPlayer* b = AddPlayer("B", TXControlMode::cmPC);
  a->AddEnemy(b);
  TXScenario* first = players.ScenarioList().AddScenario();
  first->ScenarioName = "First";
  first->AddAction<TXAction>();
  first->AddAction<TXActionCamera>()->CameraName = "Gate";
  players.ScenarioList().AddScenario()->ScenarioName = "Second";
  // The number behind the section lets the test see where the reader stops.
  std::string bytes = Section() + Written([](TStream& s) { StreamWriteInt32(&s, 1234); });
  const size_t kind = MarkerAt(bytes, "TXActionCamera");
  // Offset 4 passes the length and 8 the letters of "TXAction", which leaves the C of "Camera".
  // Replacing one letter keeps the length prefix true.
  bytes[kind + 4 + 8] = 'X';  // "TXActionXamera"

  auto stream = StreamOf(bytes);
  players.ReadFromStream(*stream);
  EXPECT_EQ(StreamReadInt32(stream.get()), 1234) << "the reader stands after the section";
  ASSERT_EQ(players.GetPlayerCount(), 2);
  EXPECT_TRUE(Named("A")->IsEnemy(Named("B")));
  // "Second" was stored behind the unknown action, so it is lost together with that action, while
  // "First" keeps the plain action read before it.
  ASSERT_EQ(players.ScenarioList().GetScenarioCount(), 1);
  EXPECT_EQ(players.ScenarioList().GetScenarioAt(0)->GetActionCount(), 1) << "what came before stays";
}

TEST_F(PlayersSection, CountsTheBytesLeftCannotHoldAreRefused) {
  TXPlayer* a = AddPlayer("A", TXControlMode::cmPC);
  AddPlayer("B", TXControlMode::cmPC)->AddFriend(a);
  AddKnight(a, "Percival", {0, 0, 0});
  TXScenario* scenario = players.ScenarioList().AddScenario();
  scenario->ScenarioName = "S";
  scenario->AddAction<TXActionGroup>()->SMVariables.Add("Speed=3");
  const std::string good = Section();

  // One count in the section: its name for the failure message, and a function that finds its
  // offset in the written bytes.
  struct Case {
    const char* what;
    std::function<size_t(const std::string&)> offset;
  };
  // The fixed offsets follow from the data above. Behind the last "PlayerEnd" the friend table has
  // its entry count at 0, A's count at 4, B's count at 8 and B's one index at 12. The enemy table
  // takes 16 to 27, so the scenario count is at 28. The scenario starts at 32, and its name "S"
  // takes 4 + 1 = 5 bytes before the action count. The other offsets step back four bytes from the
  // string that follows the count.
  const Case cases[] = {
      {"N", [](const std::string& b) { return AfterMarker(b, "PlayersBegin") + 19; }},
      {"M", [](const std::string& b) { return MarkerAt(b, "GameObjectBegin") - 4; }},
      {"P", [](const std::string& b) { return AfterMarker(b, "PlayerEnd", -1); }},
      {"friend count", [](const std::string& b) { return AfterMarker(b, "PlayerEnd", -1) + 8; }},
      {"scenario count", [](const std::string& b) { return AfterMarker(b, "PlayerEnd", -1) + 28; }},
      {"action count", [](const std::string& b) { return AfterMarker(b, "PlayerEnd", -1) + 32 + 5; }},
      {"SMVariables count", [](const std::string& b) { return MarkerAt(b, "Speed=3") - 4; }},
  };
  for (const Case& c : cases)
    for (int32_t bad : {-1, 0x7fffffff}) {
      // Tries a negative count and the largest positive one. Both must end in a read error, not in
      // an attempt to make that many items.
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(bad));
      // Each try damages a new copy, so only one count is wrong at a time.
      std::string bytes = good;
      PutInt32(bytes, c.offset(bytes), bad);
      EXPECT_THROW(Read(bytes), EReadError);
    }
  // After fourteen refused reads the same list must still take the undamaged section.
  Read(good);
  EXPECT_EQ(players.GetPlayerCount(), 2);
}

// --- The LAN session read through the project's own host

class PlayersOfTheProject : public GameFolderTest {};

TEST_F(PlayersOfTheProject, ReadingDuringALanSessionMakesEveryPlayerNeutral) {
  auto project = Make();
  TXPlayers& players = project->Players();
  for (TXControlMode mode : {TXControlMode::cmPlayer, TXControlMode::cmPC, TXControlMode::cmNone})
    players.AddPlayer()->ControlMode = mode;
  // Written once, outside the loop, so both passes read the same bytes and any difference in the
  // control modes comes from the LAN state. The pass with 0 shows that the stored modes are
  // otherwise kept.
  const std::string bytes = Written([&](TStream& s) { players.WriteToStream(s); });

  for (uint8_t lan : {0, 1}) {
    LoggedRecordManager::lanState = lan;
    players.ReadFromStream(*StreamOf(bytes));
    // Put back straight after the read, before the ASSERT that may leave the test, because the LAN
    // state is global and would reach other tests.
    LoggedRecordManager::lanState = 0;
    ASSERT_EQ(players.GetPlayerCount(), 3);
    EXPECT_EQ(players.GetPlayerAt(0)->ControlMode, lan ? TXControlMode::cmNone : TXControlMode::cmPlayer);
    EXPECT_EQ(players.GetPlayerAt(1)->ControlMode, lan ? TXControlMode::cmNone : TXControlMode::cmPC);
    EXPECT_EQ(players.GetPlayerAt(2)->ControlMode, TXControlMode::cmNone);
  }
}

// --- Before-save and after-load states, real script

std::vector<std::string> g_ran;
// Called from the compiled states. The order of the entries in g_ran is the order in which the
// states ran.
extern "C" void ENGINE_SCRIPT_CALL PlayersFileTestRan(TScriptStringRef text) { g_ran.push_back(text.str()); }
// Adds Ran to the natives of the content tests. The Pascal declaration has to agree with the C++
// function's parameter, as the script calls it by that declaration.
void RegisterNatives(TXDMScript& host) {
  RegisterContentTestNatives(host);
  BindNative(host, "procedure Ran(const Text: String)", &PlayersFileTestRan);
}

// Refuses every gated run: the passes run their states directly.
struct RefuseAll : IStateExecutionGate {
  // If a pass asked this gate, its state would not run and its line would be absent from g_ran.
  bool AllowStateExecution(TXStateMachine*, int) override { return false; }
};

class PlayerStates : public PlayersOn<ScriptFolderTest> {
 protected:
  // The shared script host is freed before the registration is set, so that a host made earlier
  // without Ran does not serve these tests. g_ran is global and may still hold lines of the test
  // before.
  void SetUp() override {
    PlayersOn<ScriptFolderTest>::SetUp();
    FreeDMScriptInstance();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterNatives);
    g_ran.clear();
  }
  // The gate set by a test is a local of its body and no longer exists here, so the host's pointer
  // to it is cleared before the base teardown does anything else.
  void TearDown() override {
    DMScriptInstance().SetStateExecutionGate(nullptr);
    PlayersOn<ScriptFolderTest>::TearDown();
  }
  // A machine with "Idle" (current) and the two event states, each noting
  // who ran it.
  static void AddStates(TXStateMachine& machine, const std::string& who) {
    // Idle leaves a line of its own, so a pass that ran the current state by mistake would add an
    // "idle" that the expected lists do not have.
    machine.AddScriptState("Idle", "Ran('idle');");
    for (const char* state : {"OnBeforeSave", "OnAfterLoad"})
      machine.AddScriptState(state, "Ran('" + who + " " + state + "');");
    machine.SelectStateByName("Idle");
  }
  // Builds an object by hand, without a race. It gets its own properties before the state machine
  // is taken from them, so each object has a separate machine with its own text. The space holds
  // the object as its child, and the player is told of it last, when it is complete.
  TXGameObject* AddObject(TXPlayer* player, const std::string& who) {
    auto* object = space.CreateChild<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetIsWorldObject(true);
    object->SetPlayer(player);
    TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
    sm->Enabled = true;
    sm->BeforeSaveStateName = "OnBeforeSave";
    sm->AfterLoadStateName = "OnAfterLoad";
    AddStates(*sm->GetStateMachine(), who);
    player->AddGameObject(object);
    return object;
  }
};

TEST_F(PlayerStates, TheEventStatesRunDirectlyLastToFirstAndEveryMachineKeepsItsStateAndOwner) {
  std::vector<TXStateMachine*> machines;
  // An owner that no code under test would set by itself. If a pass changes a machine's owner for
  // the run, the check afterwards shows whether it put the former one back.
  TObject sentinel;
  for (const char* name : {"P0", "P1"}) {
    TXPlayer* player = players.AddPlayer();
    player->PlayerName = name;
    for (int i = 0; i < 2; ++i) {
      TXGameObject* object = AddObject(player, std::string(name) + " object " + std::to_string(i));
      machines.push_back(object->GetStateMachine());
      FixtureGroup* group = AddGroup(player, 0, 0);
      group->HasMachine = true;
      AddStates(group->Machine, std::string(name) + " group " + std::to_string(i));
      machines.push_back(&group->Machine);
    }
    AddStates(player->GlobalStateMachine(), std::string(name) + " global");
    machines.push_back(&player->GlobalStateMachine());
  }
  // A player without the group and global state names runs only its
  // objects' states.
  TXPlayer* quiet = players.AddPlayer();
  quiet->GroupsBeforeSaveStateName.clear();
  quiet->GlobalBeforeSaveStateName.clear();
  AddStates(quiet->GlobalStateMachine(), "quiet global");
  FixtureGroup* quietGroup = AddGroup(quiet, 0, 0);
  quietGroup->HasMachine = true;
  AddStates(quietGroup->Machine, "quiet group");
  // Done after all the setup, so that no later step of it can overwrite the owner. The quiet
  // player's machines are not in the list.
  for (TXStateMachine* machine : machines) machine->OwnerObject = &sentinel;

  RefuseAll refuse;
  DMScriptInstance().SetStateExecutionGate(&refuse);
  players.RunBeforeSaveStates();
  // The passes go by kind, not by player: all objects, then all groups, then the global machines.
  // Within a kind the last player comes first, and within a player the last item. The quiet player
  // is last in the list but adds nothing here, having no objects and no before-save names.
  const std::vector<std::string> expected = {
      "P1 object 1 OnBeforeSave", "P1 object 0 OnBeforeSave", "P0 object 1 OnBeforeSave", "P0 object 0 OnBeforeSave",
      "P1 group 1 OnBeforeSave",  "P1 group 0 OnBeforeSave",  "P0 group 1 OnBeforeSave",  "P0 group 0 OnBeforeSave",
      "P1 global OnBeforeSave",   "P0 global OnBeforeSave"};
  EXPECT_EQ(g_ran, expected);
  for (TXStateMachine* machine : machines) {
    EXPECT_EQ(machine->GetCurrentStateName(), "Idle");
    EXPECT_EQ(machine->OwnerObject, &sentinel);
  }

  g_ran.clear();
  players.RunAfterLoadStates();
  // Four objects, five groups and three global machines make 12, since only the quiet player's
  // before-save names were cleared.
  ASSERT_EQ(g_ran.size(), 12u) << "the quiet player's group and global load states run too";
  EXPECT_EQ(g_ran.front(), "P1 object 1 OnAfterLoad");
  // The objects take places 0 to 3, so the quiet player, as the last one, opens the groups at 4.
  // Five groups later its global machine opens the last kind at 9.
  EXPECT_EQ(g_ran[4], "quiet group OnAfterLoad");
  EXPECT_EQ(g_ran[9], "quiet global OnAfterLoad");
  EXPECT_EQ(g_ran.back(), "P0 global OnAfterLoad");
}

// --- The editor's player export

class PlayerFiles : public PlayersOn<ScriptFolderTest> {};

TEST_F(PlayerFiles, AnExportedPlayerLoadsBackWithTheSameRecord) {
  TXPlayer* player = players.AddPlayer();
  player->PlayerName = "Exported";
  player->ControlMode = TXControlMode::cmPC;
  player->Priority = 9;
  player->GlobalStateMachine().AddScriptState("Plan", "SetIntValueByName('x', 1);");
  player->GlobalStateMachine().SetIntValueByName("Gold", 300);
  player->GroupsStateMachineEnabled = true;
  AddGroup(player, 1, 2);
  AddGroup(player, 8, 2);
  player->Armies().CalcOwnArmies();
  // Taken before the export and compared with the loaded player's own record at the end, so fields
  // without a check of their own are covered too.
  const std::string record = Written([&](TStream& s) { player->WriteToStream(s); });

  ASSERT_TRUE(player->SaveToFile("exports\\players\\exported.plr"));
  // The file is read into a second player, which takes the stored name, so two players in the list
  // are now called "Exported" and must be told apart by pointer.
  TXPlayer* loaded = players.AddPlayer();
  loaded->LoadFromFile("exports\\players\\exported.plr");
  EXPECT_EQ(loaded->PlayerName, "Exported");
  EXPECT_EQ(loaded->Groups().GetCount(), 2);
  EXPECT_EQ(Written([&](TStream& s) { loaded->WriteToStream(s); }), record);

  // Names outside the game and save folders are refused; nothing is made.
  for (const char* name : {"../outside.plr", "/tmp/elsewhere.plr"}) EXPECT_FALSE(player->SaveToFile(name)) << name;
  EXPECT_FALSE(FileStreamExists("../outside.plr"));
  TXPlayer* untouched = players.AddPlayer();
  untouched->LoadFromFile("exports\\players\\missing.plr");
  // A missing file leaves the player as AddPlayer made it: it is the third in the list, index 2,
  // and still has the name given from that index.
  EXPECT_EQ(untouched->PlayerName, "Player2");
}

// The groups share the states of their player's groups machine, including
// those the machine owns (a map's own states): a record read into the
// player and a change of race both replace that machine's states, and no
// group may keep the freed ones.
TEST_F(PlayerFiles, GroupsLetGoOfTheGroupsMachinesStatesBeforeARecordOrARaceReplacesThem) {
  // The race's states are Rest and March, the player's Idle and March, so March is the only name a
  // group can carry over from one to the other.
  TXRace* elves = races.AddRace();
  elves->Name = "Elves";
  elves->GetGroupsStateMachine()->AddScriptState("Rest");
  elves->GetGroupsStateMachine()->AddScriptState("March");
  TXPlayer* player = players.AddPlayer();
  for (const char* state : {"Idle", "March"}) player->GroupsStateMachine().AddScriptState(state);
  AddGroup(player, 0, 0);
  ASSERT_TRUE(player->SaveToFile("exports\\players\\owned.plr"));

  // Loads the file back into the player it came from, so its groups machine already owns states
  // that the record replaces. The count of 2 afterwards, not 4, shows that they were not added to
  // the old ones.
  player->LoadFromFile("exports\\players\\owned.plr");
  ASSERT_EQ(player->Groups().GetCount(), 1);
  // Fetched after the load, because the record also replaced the group made above.
  auto* group = static_cast<FixtureGroup*>(player->Groups().GetGroup(0));
  ASSERT_EQ(player->GroupsStateMachine().GetStateCount(), 2);
  EXPECT_EQ(group->Machine.States, player->GroupsStateMachine().States);

  // The group keeps its variables, and its current state where the race's
  // machine has one of that name.
  group->Machine.SelectStateByName("March");
  group->Machine.SetIntValueByName("Rank", 3);
  player->SetPlayerRace(elves);
  EXPECT_EQ(group->Machine.States, elves->GetGroupsStateMachine()->States);
  EXPECT_EQ(group->Machine.GetCurrentStateName(), "March");
  EXPECT_EQ(group->Machine.GetIntValueByName("Rank"), 3);
  // Taking over the race's states must not change the owner: the machine still belongs to the
  // group and not to the race.
  EXPECT_EQ(group->Machine.OwnerObject, group);
}

}  // namespace
}  // namespace engine
