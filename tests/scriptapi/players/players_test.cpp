// Scripts and the players on a stand-in project: the answers without a
// players list, the dice from fixed keys, moving one player into another
// (objects, groups with their delays, armies, the enemy armies of those who
// fight either), deleting a player or clearing its objects from one of its
// own running states, and the formation logics' line test and path search
// on a real world grid.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../api_fixture.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/collision/gridcollision.h"
#include "objects/world/world.h"
#include "project/players/armies.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"

namespace engine {
namespace {

using test::FixtureGroup;
using test::ScriptApiTest;

std::string H(const TXPlayer* p) { return std::to_string(p->ScriptId.Handle()); }

TEST_F(ScriptApiTest, WithoutAPlayersListEveryPlayerRowAnswersItsDefault) {
  Host().SetProject(nullptr);
  ExpectTexts({
      {"GetPlayerControlMode('Player0')", "cmNone"},
      {"GetPlayerControlModeByHandle(0)", "cmNone"},
      {"GetPlayerControlModeByIndex(0)", ""},
      {"IntToStr(GetCountOfPlayers())", "0"},
      {"IntToStr(CreatePlayer('A', 'Men', 'cmPC'))", "0"},
      {"FloatToStr(GetSLogicTestLineDistance(0, 0, 1, 0))", "0"},
      {"BoolToStr(SLogicFrmPointGetPath(0, 0, 1, 1))", "False"},
      {"IntToStr(SLogicGetTrackPointsCount)", "-1"},
      {"IntToStr(GetPlayerFirstCubeByHandle(0))", "0"},
  });
  EXPECT_EQ(Run("var x, y, a, b, c, d: Float; x := 3; y := 4; SLogicGetTrackPointByIndex(0, x, y);"
                "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y));"
                "a := 7; b := 7; c := 7; d := 7; GetCastlePlayerBounds(0, a, b, c, d);"
                "ConsoleWriteln(FloatToStr(a) + ' ' + FloatToStr(b) + ' ' + FloatToStr(c) + ' ' + FloatToStr(d));"),
            "3 4\r\n0 0 0 0\r\n")
      << "the track point left, the bounds written (a map of no extent)";
}

// ---------------------------------------------------------------------------
// Dice

TEST_F(ScriptApiTest, DiceAreCastFromThePlayersOwnKey) {
  TXPlayer* p = players.AddPlayer();
  // Each die is Trunc(single(v x 5.999)) + 1 of the next value of the key.
  struct Case {
    int32_t key;
    int32_t first, second;
  };
  const Case cases[] = {{0, 2, 5},      {1, 2, 4},       {7, 3, 4},      {11, 4, 6},
                        {233279, 2, 6}, {1048576, 4, 3}, {500000, 3, 4}, {123456, 3, 5}};
  for (const Case& c : cases) {
    for (int cast = 0; cast < 2; ++cast) {
      p->RandomKey = c.key;
      EXPECT_EQ(Run("PlayerCastCubes2d6ByHandle(" + H(p) + ");ConsoleWriteln(IntToStr(GetPlayerFirstCubeByHandle(" +
                    H(p) + ")) + IntToStr(GetPlayerSecondCubeByHandle(" + H(p) + ")));"),
                std::to_string(c.first) + std::to_string(c.second) + "\r\n")
          << "key " << c.key << " cast " << cast;
    }
  }
  // The reading does not step the key.
  p->RandomKey = 116640;
  EXPECT_EQ(Run("ConsoleWriteln(FloatToStr(GetPlayerCubeRandomValue(" + H(p) + ")) + ' ' + FloatToStr(" +
                "GetPlayerCubeRandomValue(" + H(p) + ")));"),
            "0.5 0.5\r\n");
  EXPECT_EQ(p->RandomKey, 116640);
  // Over every key the dice stay on their faces.
  for (int32_t key = 0; key < 233280; ++key) {
    p->RandomKey = key;
    p->CastCubes();
    ASSERT_TRUE(p->FirstCube >= 1 && p->FirstCube <= 6 && p->SecondCube >= 1 && p->SecondCube <= 6) << key;
  }
}

// ---------------------------------------------------------------------------
// Moving a player into another

class PlayerObjectsTest : public ScriptApiTest {
 protected:
  TXGameObject* AddObject(TXPlayer* player) {
    auto* object = space.CreateChild<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetIsWorldObject(true);
    object->SetPlayer(player);
    TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    player->AddGameObject(object);
    return object;
  }
};

TEST_F(PlayerObjectsTest, MovingAPlayerHandsOverObjectsGroupsDelaysAndArmiesAndRecountsEnemyArmies) {
  TXPlayer* a = players.AddPlayer();
  TXPlayer* b = players.AddPlayer();
  TXPlayer* watcher = players.AddPlayer();
  AddObject(a);
  TXGameObject* waiting = AddObject(a);
  a->SetGameObjectCountdown(waiting, 0, 5);
  FixtureGroup* group = AddGroup(a, 0, 0);
  a->SetGroupCountdown(group, 0, 5);
  AddGroup(a, 30, 0);
  a->Armies().CalcOwnArmies();
  const int32_t armies = a->Armies().GetArmyCount();
  ASSERT_GT(armies, 0);
  AddObject(b);
  AddGroup(watcher, 100, 100);
  watcher->AddEnemy(a);
  watcher->EnemyArmies().CalcEnemyArmies();
  ASSERT_GT(watcher->EnemyArmies().GetArmyCount(), 0) << "a's groups are the watcher's enemy armies";

  Run("PlayerMoveToPlayerByHandle(" + H(a) + ", " + H(a) + ");");
  EXPECT_EQ(a->GetGameObjectCount(), 2) << "into itself: nothing";

  Run("PlayerMoveToPlayerByHandle(" + H(a) + ", " + H(b) + ");");
  EXPECT_EQ(players.GetPlayerCount(), 3) << "the player stays, empty";
  EXPECT_EQ(a->GetGameObjectCount(), 0);
  EXPECT_EQ(a->Groups().GetCount(), 0);
  EXPECT_EQ(a->Armies().GetArmyCount(), 0);
  EXPECT_EQ(b->GetGameObjectCount(), 3);
  EXPECT_EQ(b->Groups().GetCount(), 2);
  EXPECT_EQ(b->Armies().GetArmyCount(), armies);
  EXPECT_EQ(waiting->GetGamePlayer(), b);
  EXPECT_EQ(b->GetObjectCountdownCount(), 1) << "the object's delay went along";
  EXPECT_EQ(b->GetGroupCountdownCount(), 1) << "the group's delay went along";
  EXPECT_EQ(a->GetObjectCountdownCount() + a->GetGroupCountdownCount(), 0);
  EXPECT_EQ(watcher->EnemyArmies().GetArmyCount(), 0) << "a has no groups left; b is no enemy of the watcher";
}

// ---------------------------------------------------------------------------
// Deleting from inside: the running code stays alive until it returns

TEST_F(PlayerObjectsTest, APlayerDeletedOrClearedFromItsOwnRunningStateGoesAfterTheRun) {
  TXPlayer* doomed = players.AddPlayer();
  TXPlayer* after = players.AddPlayer();
  after->PlayerName = "After";
  AddGroup(after, 0, 0);
  const int32_t afterGroup = GroupHandleEncode(after->Groups().GetGroup(0));
  TXGameObject* object = AddObject(doomed);
  AddObject(doomed);
  doomed->GlobalStateMachine().AddScriptState(
      "Go",
      "DeletePlayerByHandle(GetPlayerCurrentPlHandle());"
      "ConsoleWriteln(IntToStr(GetCountOfPlayers()) + ' ' + GetCurrentPlayerName());");
  ScriptConsoleText().clear();
  doomed->GlobalStateMachine().ExecuteStateByName("Go");
  EXPECT_EQ(ScriptConsoleText(), "1 \r\n") << "out of the list and gone for its run's own forms";
  EXPECT_EQ(players.GetPlayerCount(), 1);
  EXPECT_EQ(scriptapi::ResolveGroupHandle(afterGroup), nullptr) << "the later player's group handles moved down";
  EXPECT_EQ(scriptapi::ResolveGroupHandle(GroupHandleEncode(after->Groups().GetGroup(0))), after->Groups().GetGroup(0));
  EXPECT_EQ(object->Parent(), nullptr) << "its objects left the scene at once";
  EXPECT_GT(Host().HeldCount(), 0u);
  players.ProgressFrame({0.1, 0.1});
  EXPECT_EQ(Host().HeldCount(), 0u) << "freed at the next frame";

  // An object clearing its player's objects from its own state.
  TXGameObject* self = AddObject(after);
  AddObject(after);
  self->GetStateMachine()->AddScriptState("Clear", "ClearPlayerGameObjectsByHandle(" + H(after) +
                                                       ");ConsoleWriteln(IntToStr(GetPlayerGameObjectsCountByHandle(" +
                                                       H(after) + ")));");
  ScriptConsoleText().clear();
  self->ExecuteStateNow("Clear");
  EXPECT_EQ(ScriptConsoleText(), "0\r\n");
  EXPECT_EQ(Host().HeldCount(), 1u) << "only the running object waits";
  players.ProgressFrame({0.2, 0.1});
  EXPECT_EQ(Host().HeldCount(), 0u);
}

// ---------------------------------------------------------------------------
// The formation logics' services on a real world grid

// The players' host with a world of 64 x 64 cells (x and z in -16..16).
struct WorldHost : test::TestPlayersHost {
  TXWorld* world = nullptr;
  TXWorld* World() const override { return world; }
};

class LogicServicesTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    RegisterGridCollisionInterface();
    worldHost.races = &races;
    worldHost.space = &space;
    worldHost.clock = &clock;
    worldHost.world = &world;
    players.SetHost(&worldHost);
    // The script host reaches the players list through its players.
    players.AddPlayer();
  }
  void TearDown() override {
    players.SetHost(&host);
    ScriptApiTest::TearDown();
  }
  // Blocks cells col0..col1 of a row.
  void Block(int32_t row, int32_t col0, int32_t col1) {
    for (int32_t c = col0; c <= col1; ++c) world.SetCellState(row, c, 100);
  }
  static float X(int32_t col) { return (col - 32) * 0.5f; }
  float Value(const std::string& expression) {
    return std::stof(Lines("ConsoleWriteln(FloatToStr(" + expression + "));")[0]);
  }

  TXWorld world{64, 64};
  WorldHost worldHost;
};

TEST_F(LogicServicesTest, TheFreeLengthOfALineRunsBetweenTheBlockedCellsOnIt) {
  // Row 40: walls at columns 10 and 20..25 and 38; the corridor 39..50
  // ends at 51 (six units); row 41 leaves the line free to the edge.
  Block(40, 10, 10);
  Block(40, 20, 25);
  Block(40, 38, 38);
  Block(40, 51, 51);
  const float z = 4.25f;  // the centre of row 40
  ASSERT_EQ(world.PositionToCell({0, 0, z}).Row, 40);
  struct Case {
    const char* what;
    float x, dx, dz;
    float length;
  };
  const Case cases[] = {
      {"through the corridor", X(44) + 0.1f, 1, 0, 6.0f},
      {"either way along it", X(41), -3, 0, 6.0f},
      {"between 10 and 20", X(15), 1, 0, 4.5f},
      {"inside 20..25, out by the nearer end (20) and on to 10", X(21) + 0.25f, 1, 0, 4.5f},
      {"inside 20..25, out by the nearer end (25) and on to 38", X(24) + 0.25f, -1, 0, 6.0f},
      {"a zero direction", X(44), 0, 0, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Value("GetSLogicTestLineDistance(" + std::to_string(c.x) + ", " + std::to_string(z) + ", " +
                      std::to_string(c.dx) + ", " + std::to_string(c.dz) + ")"),
                c.length, 1e-3)
        << c.what;
  EXPECT_NEAR(Value("GetSLogicTestLineDistance(0, 4.75, 1, 0)"), 32.0f, 1e-3) << "row 41: edge to edge";
  EXPECT_EQ(players.AttackLogicInterface().World, &world) << "bound to the world and stays bound";
}

TEST_F(LogicServicesTest, ALogicPathGivesItsTurningPointsOneByOne) {
  world.PathResetPending = true;
  EXPECT_EQ(players.PointLogicInterface().World, nullptr);
  // A wall across column 30 from row 20 to row 44; start west of it, end
  // east, both on row 32.
  for (int32_t r = 20; r <= 44; ++r) world.SetCellState(r, 30, 100);
  std::vector<std::string> lines = Lines(
      "var i: Integer; var x, z: Float;"
      "ConsoleWriteln(BoolToStr(SLogicFrmPointGetPath(-6.1, 0.1, 6.1, 0.1)));"
      "for i := 0 to SLogicGetTrackPointsCount - 1 do begin SLogicGetTrackPointByIndex(i, x, z);"
      "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(z)); end;");
  ASSERT_GE(lines.size(), 4u) << "found, and at least one turn to get round the wall";
  EXPECT_EQ(lines[0], "True");
  EXPECT_EQ(players.PointLogicInterface().World, &world) << "bound to the world";
  EXPECT_FALSE(world.PathResetPending);
  std::vector<TXCellIndex> cells;
  for (size_t i = 1; i < lines.size(); ++i) {
    float x = 0, z = 0;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "%f %f", &x, &z), 2) << lines[i];
    const TXCellIndex cell = world.PositionToCell({x, 0, z});
    EXPECT_FLOAT_EQ(world.CellCenter(cell).x, x) << "points are cell centres";
    cells.push_back(cell);
  }
  EXPECT_EQ(cells.front().Col, 19) << "the start cell's centre";
  EXPECT_EQ(cells.front().Row, 32);
  EXPECT_EQ(cells.back().Col, 44) << "the end cell's centre";
  EXPECT_EQ(cells.back().Row, 32);
  // Between turning points the steps keep one direction: straight or
  // exactly diagonal, and no two runs in a row share a direction.
  auto direction = [](const TXCellIndex& a, const TXCellIndex& b) {
    const int32_t dc = b.Col - a.Col, dr = b.Row - a.Row;
    EXPECT_TRUE(dc == 0 || dr == 0 || std::abs(dc) == std::abs(dr)) << dc << " " << dr;
    return std::pair((dc > 0) - (dc < 0), (dr > 0) - (dr < 0));
  };
  for (size_t i = 2; i < cells.size(); ++i)
    EXPECT_NE(direction(cells[i - 2], cells[i - 1]), direction(cells[i - 1], cells[i])) << "point " << i - 1;
  for (const TXCellIndex& cell : cells) EXPECT_NE(int32_t(world.Cell(cell.Row, cell.Col).State), 100);

  // An index outside leaves both values; a start inside the wall moves to
  // the nearest free cell.
  EXPECT_EQ(Run("var x, z: Float; x := 1; z := 2; SLogicGetTrackPointByIndex(99, x, z);"
                "ConsoleWriteln(FloatToStr(x) + FloatToStr(z));"
                "ConsoleWriteln(BoolToStr(SLogicFrmPointGetPath(-0.9, 0.1, 6.1, 0.1)));"),
            "12\r\nTrue\r\n");
}

}  // namespace
}  // namespace engine
