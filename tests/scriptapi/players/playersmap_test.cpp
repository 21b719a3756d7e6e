// Scripts and the players of the sample game's start map (Aldric, Sylva, the
// castle's owner and Gorwen, Aldric's enemy in the valley): creating and finding players, relations, deleting the
// interface player, the castles' extent and the outer gate on castles built
// by hand, and the sample Elves' machine calling raiders whose rangers stand
// on the ground and outlive a save and a load.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "../sample_objects.h"
#include "base/classes/classes.h"
#include "mapgen/castles/castles.h"
#include "mapgen/castles/wallconstructor.h"
#include "movement/track/trackpoint.h"
#include "objects/world/pathworker.h"
#include "project/camera/camera.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/roles/projectobjects.h"
#include "scriptapi/frame/owners.h"

using namespace engine;

namespace {

using test::SampleObjects;

// Writes each expression on a line of its own after the prelude and
// compares line by line.
struct Expect {
  // The expression is script source that yields a string, and the text is the exact line it must
  // print. Numbers and booleans therefore go through IntToStr or BoolToStr, and a row often joins
  // several answers into one text.
  std::string expression, text;
};
class PlayerScripts : public SampleObjects {
 protected:
  // All rows run as one script after the prelude, so the prelude's variables and changes are
  // visible to each expression, and a row that makes something affects the rows below it. The
  // count is asserted before any line is read: a script that stops early fails there with its full
  // source instead of indexing past the end. That assertion leaves the helper, not the calling
  // test.
  void ExpectLines(const std::string& prelude, const std::vector<Expect>& cases) {
    std::string text = prelude;
    for (const Expect& c : cases) text += "ConsoleWriteln(" + c.expression + ");\n";
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), cases.size()) << text;
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].text) << cases[i].expression;
  }
  // Looks the player up in the project's present list at each call, so it also serves after a
  // deletion or a load, where a pointer kept from before may no longer fit.
  TXPlayer* Named(const std::string& name) { return project->Players().FindPlayerByName(name); }
};

// The sample map holds four players, so Raiders gets index 4 and three creations make seven, with
// valid indices 0 to 6. RAIDERS is a player of its own although names are matched without case,
// and a search by name gives the earlier one, r1. An unknown race falls back to Men, and the
// control mode number 3 is not taken: r2 stays at cmPlayer, 2. Missing players, groups or classes
// answer with an empty text, 0 or cmNone.
TEST_F(PlayerScripts, PlayersAreCreatedFoundAndDescribed) {
  const std::string a = H(aldric), s = H(sylva);
  ExpectLines(
      "var r1, r2, pc: Integer;"
      "r1 := CreatePlayer('Raiders', 'NoSuchRace', 'cmPC');"
      "r2 := CreatePlayer('RAIDERS', 'Elves', 'cmplayer');"
      "pc := CreatePlayer('Late', 'Men', 'cmPC');"
      "SetPlayerControlModeIntByHandle(r2, 3);",
      {
          {"GetPlayerRaceNameByHandle(r1) + ' ' + GetPlayerControlModeByHandle(r1)", "Men cmPC"},
          {"GetPlayerNameByHandle(r1) + ' ' + IntToStr(GetPlayerIndexByHandle(r1))", "Raiders 4"},
          {"BoolToStr(GetPlayerHandleByName('raiders') = r1)", "True"},
          {"GetPlayerRaceNameByHandle(r2) + ' ' + IntToStr(GetPlayerRaceTagByHandle(r2))", "Elves 2"},
          {"GetPlayerControlModeByHandle(r2) + ' ' + IntToStr(GetPlayerControlModeIntByHandle(r2))", "cmPlayer 2"},
          {"IntToStr(GetCountOfPlayers())", "7"},
          {"GetPlayerNameByIndex(-1) + '|' + GetPlayerNameByIndex(7) + '|' + GetPlayerNameByIndex(1)", "||Sylva"},
          {"GetPlayerControlModeByIndex(7) + '|' + GetPlayerControlModeByIndex(0)", "|cmPlayer"},
          {"GetPlayerControlMode('Nobody') + ' ' + GetPlayerControlModeByHandle(0)", "cmNone cmNone"},
          {"GetPlayerNameByControlMode('CMPC') + ' ' + GetPlayerNameByControlMode('nonsense')", "Sylva "},
          {"GetPlayerControlMode('sylva')", "cmPC"},
          {"CreatePlayerGameObject('Aldric', 'Men', 'NoSuchBase', 0, 0, 0) + '|' + IntToStr("
           "CreatePlayerGameObjectHandle('Aldric', 'Men', 'NoSuchBase', 0, 0, 0))",
           "|0"},
          {"IntToStr(CreatePlayerGameObjectHandle('Aldric', 'NoSuchRace', 'Archer', 0, 0, 0))", "0"},
          {"BoolToStr(IsExistsGameObjectProperty('men', 'Archer')) + BoolToStr(IsExistsGameObjectProperty('Men', "
           "'Oak')) + BoolToStr(IsExistsGameObjectProperty('Nobody', 'Archer'))",
           "TrueFalseFalse"},
          {"IntToStr(GetPlayerCountOfGameObjects('Aldric') - GetPlayerGameObjectsCountByHandle(" + a + "))", "0"},
          {"IntToStr(GetPlayerCountOfGroupsByName('SYLVA')) + IntToStr(GetPlayerCountOfGroupsByHandle(" + s + "))",
           "22"},
          {"BoolToStr(GetPlayerGrHandle('sylva', 'grove') = GetPlayerGrHandleByHandle(" + s + ", 'Grove'))", "True"},
          {"IntToStr(GetPlayerGrHandle('Sylva', 'Guard'))", "0"},
          {"GetCurrentPlayerName() + IntToStr(GetPlayerCurrentPlHandle())", "0"},
      });
  // No row above reads pc, so the third creation is checked here on the player itself.
  EXPECT_EQ(Named("Late")->ControlMode, TXControlMode::cmPC);

  // A made object stands in the player's list with the class's custom
  // name; the second form also takes an actor.
  const int32_t before = aldric->GetGameObjectCount();
  // The first two calls print the new object's custom name and the last prints a handle, so the
  // checks below compare different things. Mesh and material names that do not exist must not keep
  // the Farm from being made.
  const std::vector<std::string> made = Lines(
      "ConsoleWriteln(CreatePlayerGameObject('Aldric', 'Men', 'Archer', 1, 0, 1));"
      "ConsoleWriteln(CreatePlayerGameObject2('Aldric', 'Men', 'Farm', 'NoSuchMesh', 'NoSuchMaterial', 2, 0, 2));"
      "ConsoleWriteln(IntToStr(CreatePlayerGameObjectHandleByHandle(" +
      a + ", 'Men', 'Knight', 3, 0, 3)));");
  ASSERT_EQ(made.size(), 3u);
  // New objects go to the end of the list, so the three stand at before, before + 1 and before + 2
  // in the order of the calls.
  ASSERT_EQ(aldric->GetGameObjectCount(), before + 3);
  EXPECT_EQ(aldric->GetGameObjectAt(before)->GetCustomName(), made[0]);
  EXPECT_EQ(aldric->GetGameObjectAt(before + 1)->GetCustomName(), made[1]);
  EXPECT_EQ(std::to_string(aldric->GetGameObjectAt(before + 2)->ScriptId.Handle()), made[2]);
  EXPECT_EQ(aldric->GetGameObjectAt(before + 2)->GetBaseName(), "Knight");
}

// Friends and enemies are separate lists kept by each player. Sylva can hold Aldric as friend and
// enemy at once, while Aldric holds her as enemy alone.
TEST_F(PlayerScripts, RelationsGoOneWayAndSwitchesAndValuesReachThePlayer) {
  const std::string a = H(aldric), s = H(sylva);
  // Adding Sylva twice must leave one entry. Aldric then has two enemies, Sylva at index 0 and
  // Gorwen at 1, and index 2 is past the end: an empty name in one form, handle 0 in the other.
  ExpectLines("AddPlayerEnemyPlayerByHandle(" + a + ", " + s + "); AddPlayerEnemyPlayerByHandle(" + a + ", " + s +
                  "); AddPlayerFriendPlayerByHandle(" + s + ", " + a + "); AddPlayerEnemyPlayerByHandle(" + s + ", " +
                  a + ");",
              {
                  {"BoolToStr(GetIsEnemyPlayersByHandle(" + a + ", " + s + ")) + BoolToStr(GetIsEnemyPlayersByHandle(" +
                       s + ", " + a + "))",
                   "TrueTrue"},
                  {"BoolToStr(GetIsFriendPlayers('Sylva', 'Aldric')) + BoolToStr(GetIsFriendPlayers('Aldric', "
                   "'Sylva'))",
                   "TrueFalse"},
                  {"BoolToStr(GetIsEnemyPlayers('aldric', 'sylva')) + BoolToStr(GetIsEnemyPlayers('aldric', 'nobody'))",
                   "TrueFalse"},
                  {"IntToStr(GetPlayerCountOfEnemyPlayers('Aldric')) + IntToStr(GetPlayerCountOfEnemyPlayersByHandle(" +
                       a + "))",
                   "22"},
                  {"GetEnemyPlayerNameByIndex('Aldric', 0) + '|' + GetEnemyPlayerNameByIndex('Aldric', 1) + '|' + "
                   "GetEnemyPlayerNameByIndex('Aldric', 2)",
                   "Sylva|Gorwen|"},
                  {"BoolToStr(GetEnemyPlayerHandleByIndex(" + a + ", 0) = " + s + ") + IntToStr(" +
                       "GetEnemyPlayerHandleByIndex(" + a + ", 2))",
                   "True0"},
                  {"IntToStr(GetPlayerCountOfFriendPlayersByHandle(" + s + ")) + ' ' + BoolToStr(" +
                       "GetFriendPlayerHandleByIndex(" + s + ", 0) = " + a + ")",
                   "1 True"},
              });
  EXPECT_EQ(aldric->GetEnemyCount(), 2) << "no second entry (Gorwen is the other)";
  EXPECT_FALSE(aldric->IsFriend(sylva)) << "no reverse relation";

  // The second deletion finds no entry and must not take Gorwen's in its place. Clearing Sylva's
  // friends must leave her enemies, which is why both of her counts are read afterwards.
  Lines("DeletePlayerEnemyPlayerByHandle(" + a + ", " + s + "); DeletePlayerEnemyPlayerByHandle(" + a + ", " + s +
        "); ClearFriendPlayersByHandle(" + s + ");");
  EXPECT_EQ(aldric->GetEnemyCount(), 1) << "Gorwen";
  EXPECT_EQ(sylva->GetFriendCount(), 0);
  EXPECT_EQ(sylva->GetEnemyCount(), 1) << "Sylva's own enemy list untouched";
  Lines("ClearEnemyPlayersByHandle(" + s + ");");
  EXPECT_EQ(sylva->GetEnemyCount(), 0);

  // Switches, values and a state of the global machine.
  ExpectLines(
      "SetPlayerEnabled('Sylva', False); SetPlayerStatic('sylva', True);"
      "SetPlayerIntValueByHandle(" +
          s + ", 'Gold', 12); SetPlayerBoolValueByHandle(" + s +
          ", 'Ok', True);"
          "SetPlayerControlMode('Sylva', 'cmnone'); SetPlayersGlobalStateMachineEnabled(" +
          s + ", False);",
      {
          {"BoolToStr(GetPlayerEnabled('Sylva')) + BoolToStr(GetPlayerStatic('Sylva'))", "FalseTrue"},
          {"GetPlayerValueByHandle(" + s + ", 'Gold') + ' ' + GetPlayerValueByHandle(" + s + ", 'Ok')", "12 1"},
          {"GetPlayerControlMode('Sylva') + ' ' + BoolToStr(GetPlayersGlobalStateMachineEnabled(" + s + "))",
           "cmNone False"},
      });
  // The script's getters could agree with its setters and still miss the player, so the fields and
  // the machine's stored value are read directly as well.
  EXPECT_FALSE(sylva->EnabledField);
  EXPECT_TRUE(sylva->StaticPlayer);
  EXPECT_EQ(sylva->GlobalStateMachine().GetIntValueByName("Gold"), 12);
  // A state added by hand has to be compiled before it can run. It runs here although the prelude
  // switched the global machine off, so a call by name does not depend on that switch. The printed
  // name shows that the run has Sylva as its current player, where a plain script has none.
  sylva->GlobalStateMachine().AddScriptState("Note", "ConsoleWriteln(GetCurrentPlayerName());");
  sylva->GlobalStateMachine().CompileAllStates();
  EXPECT_EQ(Lines("PlayerExecuteStateByHandle(" + s + ", 'Note');"), std::vector<std::string>{"Sylva"});
}

TEST_F(PlayerScripts, DeletingThePlayerTheUserCommandsLeavesNoInterfacePlayerAndShiftsLaterGroups) {
  TXGameManager& manager = project->GameManager();
  const std::string a = H(aldric), s = H(sylva);
  // This player stands behind Sylva in the list, so her deletion changes its index and with it the
  // handles of its groups.
  TXPlayer* owner = Named("castle");
  ASSERT_NE(owner, nullptr);
  Lines("SetPlayerHandleInterfaceIO(" + s + ");");
  EXPECT_EQ(manager.DirectPlayer(), sylva);
  EXPECT_EQ(manager.UserStretchGroups().Player(), sylva) << "a fresh stretch collection for Sylva";
  auto* camera = dynamic_cast<TXCamera*>(project->Camera());
  // The check is made when the project's camera is of this class, and left out otherwise.
  if (camera) {
    EXPECT_EQ(camera->Player, sylva) << "the camera follows";
  }
  EXPECT_EQ(Line("GetPlayerNameInterfaceIO() + IntToStr(GetPlayerHandleInterfaceIO() - " + s + ")"), "Sylva0");

  // With no groups at the start, the one added here gets the default name Group1, by which the
  // scripts below find it.
  ASSERT_EQ(owner->Groups().GetCount(), 0);
  ASSERT_NE(owner->AddGroup(), nullptr);
  const std::string ownerGroup = Line("IntToStr(GetPlayerGrHandleByHandle(" + H(owner) + ", 'Group1'))");
  // Sylva is put in both of Aldric's lists, so that her deletion has an entry to take out of each.
  Lines("AddPlayerEnemyPlayerByHandle(" + a + ", " + s + "); AddPlayerFriendPlayerByHandle(" + a + ", " + s + ");");
  const int32_t count = project->Players().GetPlayerCount();
  // The deletion and the questions are one script, so the answers show the state within the same
  // run. Sylva's handle is still written into the text after she is gone, to see that it resolves
  // to nothing. The first line is handle 0 with an empty name, and the second is one enemy and no
  // friends, "10".
  const std::vector<std::string> after =
      Lines("DeletePlayerByHandle(" + s +
            ");"
            "ConsoleWriteln(IntToStr(GetPlayerHandleInterfaceIO()) + GetPlayerNameInterfaceIO());"
            "ConsoleWriteln(IntToStr(GetPlayerCountOfEnemyPlayersByHandle(" +
            a + ")) + IntToStr(" + "GetPlayerCountOfFriendPlayersByHandle(" + a +
            ")));"
            "ConsoleWriteln(IntToStr(GetPlayerGrHandleByHandle(" +
            H(owner) +
            ", 'Group1')));"
            "ConsoleWriteln(GetPlayerNameByHandle(" +
            s + ") + IntToStr(GetPlayerIndexByHandle(" + H(owner) + ")));");
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0], "0");
  EXPECT_EQ(after[1], "10") << "out of Aldric's lists (Gorwen stays his enemy)";
  EXPECT_NE(after[2], ownerGroup) << "the later player's group handle moved down";
  // The new number must lead to the same group as before, so it is resolved back and compared with
  // the group itself.
  EXPECT_EQ(scriptapi::ResolveGroupHandle(std::stoi(after[2])), owner->Groups().GetGroup(0));
  EXPECT_EQ(after[3], "1") << "the handle names nothing; the owner moved to index 1";
  EXPECT_EQ(project->Players().GetPlayerCount(), count - 1);

  // Deleting the others from last to first leaves none.
  EXPECT_EQ(Line("IntToStr(GetCountOfPlayers())"), "3");
  Lines("ClearPlayers();");
  EXPECT_EQ(project->Players().GetPlayerCount(), 0);
}

TEST_F(PlayerScripts, FastClearPlayersEmptiesThePathQueueOnlyWhenAsked) {
  IXPathThread& thread = project->Map().PathThread();
  auto* jobs = dynamic_cast<IXPathJobs*>(&thread);
  ASSERT_NE(jobs, nullptr);
  // The worker is held so that it cannot take jobs off the queue between the calls. Otherwise the
  // counts of 2 and 0 would depend on timing.
  thread.Suspend();
  ASSERT_TRUE(jobs->Enqueue(archer, {0, 0, 0}, {3, 0, 3}, false, "", 0, 0, 0, false));
  ASSERT_TRUE(jobs->Enqueue(ranger, {6, 0, -4}, {3, 0, -3}, false, "", 0, 0, 0, false));
  // The call with False comes first and must leave both jobs, so that the call with True still has
  // something to drop.
  Lines("FastClearPlayers(False);");
  EXPECT_EQ(thread.PendingJobCount(), 2);
  Lines("FastClearPlayers(True);");
  EXPECT_EQ(thread.PendingJobCount(), 0);
  // Pairs with the Suspend above, so the worker is not left stopped when the fixture is taken
  // down.
  thread.Resume();
}

// ---------------------------------------------------------------------------
// Castles

class CastleScripts : public PlayerScripts {
 protected:
  // The base set-up has to come first, as it provides the project from which both pointers are
  // taken. They only refer to the project's objects and own nothing.
  void SetUp() override {
    PlayerScripts::SetUp();
    walls = dynamic_cast<TXWallConstructor*>(&project->WallConstructor());
    ASSERT_NE(walls, nullptr);
    owner = Named("castle");
    ASSERT_NE(owner, nullptr);
  }
  // A castle of that player name with blocks at the points, each naming
  // the object given (or none).
  TXCastleItem* AddCastle(const std::string& playerName, const std::vector<std::pair<TVec3f, TXGameObject*>>& blocks,
                          TXBlockType type = TXBlockType::btTower) {
    TXCastleItem* castle = walls->Castles.AddCastle();
    castle->PlayerName = playerName;
    for (const auto& [at, object] : blocks) {
      TXMainWallBlockItem* block = castle->MainWallBlocks().AddBlock();
      block->Position = at;
      block->BlockType = type;
      // A block refers to its object by custom name, not by pointer. A null object therefore
      // becomes a name that no lookup finds, which gives a block with a position but no radius.
      block->GameObjectCustomName = object ? object->GetCustomName() : "NoObjectOfThisName";
    }
    return castle;
  }
  // Returns the lowest x, highest x, lowest z and highest z, in that order. The variables start at
  // 7 so that a bound the call failed to write would show up as 7.
  std::vector<float> Bounds(TXPlayer* p) {
    const std::vector<std::string> lines =
        Lines("var a, b, c, d: Float; a := 7; b := 7; c := 7; d := 7; GetCastlePlayerBounds(" + H(p) +
              ", a, b, c, d); ConsoleWriteln(FloatToStr(a)); ConsoleWriteln(FloatToStr(b)); "
              "ConsoleWriteln(FloatToStr(c)); ConsoleWriteln(FloatToStr(d));");
    std::vector<float> out;
    for (const std::string& line : lines) out.push_back(std::stof(line));
    return out;
  }
  TXWallConstructor* walls = nullptr;
  TXPlayer* owner = nullptr;
};

TEST_F(CastleScripts, CastleBoundsWidenByEachCastlesFirstObject) {
  // The sample's keep belongs to "castle"; a second castle of the same
  // player, a castle of "CASTLE" far away, and a castle of Aldric whose
  // blocks name no object.
  ASSERT_EQ(walls->Castles.Count(), 1);
  const TXCastleItem* keep = walls->Castles.GetCastle(0);
  ASSERT_EQ(keep->PlayerName, "castle");
  // The castle's first block decides the radius by which its bounds are widened, so this object's
  // radius is the one the expected values need.
  TXGameObject* keepFirst = owner->FindGameObjectByName(keep->GetBlock(0)->GameObjectCustomName);
  ASSERT_NE(keepFirst, nullptr);
  const float r0 = keepFirst->GetBoundingRadius();
  // The limits start at the far ends of the float range, so the first block replaces all four. The
  // loop works out the keep's plain extent independently of the script call.
  float x0 = 3.4e38f, x1 = -3.4e38f, z0 = 3.4e38f, z1 = -3.4e38f;
  for (int32_t i = 0; i < keep->MainWallBlocks().Count(); ++i) {
    const TVec3f at = keep->GetBlock(i)->Position;
    x0 = std::min(x0, at.x), x1 = std::max(x1, at.x), z0 = std::min(z0, at.z), z1 = std::max(z1, at.z);
  }
  // The object lends its name and radius. The bounds come from the block's position, so it does
  // not matter where the object itself stands.
  TXGameObject* second = owner->GetGameObjectAt(owner->GetGameObjectCount() - 1);
  const float r1 = second->GetBoundingRadius();
  ASSERT_GT(r0, 0);
  ASSERT_GT(r1, 0);
  // The second block at x = 0 names no object, yet its position still counts. The radius comes
  // from the first block alone.
  AddCastle("castle", {{{-30, 0, -12}, second}, {{0, 0, -12}, nullptr}});
  AddCastle("CASTLE", {{{40, 0, 40}, keepFirst}});
  AddCastle("Aldric", {{{1, 0, 2}, nullptr}, {{3, 0, -4}, nullptr}});

  // The castles are taken in list order and the running bounds are widened after each, so the
  // keep's sides are widened twice. If the keep ended at x = 10 with r0 = 1 and r1 = 2, the upper
  // x would go to 11 and then to 13. The lower x is set by the second castle's block at -30 and is
  // widened once, by r1.
  const std::vector<float> both = Bounds(owner);
  ASSERT_EQ(both.size(), 4u);
  EXPECT_NEAR(both[0], -30 - r1, 1e-4) << "the second castle's block, widened by its own radius";
  EXPECT_NEAR(both[1], x1 + r0 + r1, 1e-4) << "the first castle's bounds, widened again";
  EXPECT_NEAR(both[2], std::min(z0 - r0, -12.0f) - r1, 1e-4) << "the lower of the two castles' rows, widened by r1";
  EXPECT_NEAR(both[3], z1 + r0 + r1, 1e-4) << "the case-different castle at (40, 40) is not the player's";
  // Blocks at (1, 2) and (3, -4) give x from 1 to 3 and z from -4 to 2, with a radius of zero.
  EXPECT_EQ(Bounds(aldric), (std::vector<float>{1, 3, -4, 2})) << "blocks without objects: unwidened";
  const float w = float(project->Map().Width()), h = float(project->Map().Height());
  EXPECT_EQ(Bounds(sylva), (std::vector<float>{-w / 2, w / 2, -h / 2, h / 2})) << "no castle: the map's extent";
}

TEST_F(CastleScripts, TheOuterGateReachesFarthestWithoutCrossingAWall) {
  const float w = float(project->Map().Width()), h = float(project->Map().Height());
  // A width over 16 makes q, a quarter of it, more than 4, so a wall at distance q stands clear of
  // a gate whose radius is held below 3. The square map lets reaches along x and z be compared
  // directly.
  ASSERT_GT(w, 16);
  ASSERT_EQ(w, h);
  struct Gate {
    TVec3f at, up;
  };
  struct Wall {
    TVec3f a, b;
  };
  const TVec3f north{0, 0, -1}, west{1, 0, 0}, vertical{0, 1, 0};  // the outward ray runs against the up vector
  struct Case {
    const char* what;
    std::vector<Gate> gates;
    std::vector<Wall> walls;
    // Index into this case's gates, in the order they are added to the castle.
    int winner;  // -1: none
  };
  // On a map 64 wide q is 16. The gate at the centre looks along +z and has 32 to the map's edge,
  // while the one at x = -16 looks along -x and has 16. The first therefore wins unless something
  // blocks it. A wall from x = -3 to 3 at z = q crosses its ray, and one at x = -q - 3 crosses the
  // other's.
  const float q = w / 4;
  const Case cases[] = {
      {"the farther reach wins; a wall from the gate itself is not tested",
       {{{0, 0, 0}, north}, {{-q, 0, 0}, west}},
       {{{0, 0, 0}, {0, 0, 6}}},
       0},
      {"a wall across the ray blocks the gate", {{{0, 0, 0}, north}, {{-q, 0, 0}, west}}, {{{-3, 0, q}, {3, 0, q}}}, 1},
      {"a wall short of the ray, lengthened by the radius, still blocks",
       {{{0, 0, 0}, north}, {{-q, 0, 0}, west}},
       {{{0.2f, 0, q}, {3, 0, q}}},
       1},
      {"every gate blocked",
       {{{0, 0, 0}, north}, {{-q, 0, 0}, west}},
       {{{-3, 0, q}, {3, 0, q}}, {{-q - 3, 0, -3}, {-q - 3, 0, 3}}},
       -1},
      {"equal reach keeps the earlier gate", {{{0, 0, 0}, north}, {{5, 0, 0}, north}}, {}, 0},
      {"a vertical up vector has no outward ray", {{{0, 0, 0}, vertical}, {{-q, 0, 0}, west}}, {}, 1},
  };
  for (const Case& c : cases) {
    // Each case brings its own castle and walls, so those of the case before must be gone or they
    // would compete with the new ones.
    walls->Clear();
    std::vector<TXGameObject*> gates;
    std::vector<std::pair<TVec3f, TXGameObject*>> blocks;
    for (const Gate& g : c.gates) {
      TXGameObject* o = aldric->CreateGameObject("Men", "Standard", g.at);
      ASSERT_NE(o, nullptr);
      // The handle makes the name unique, which matters because the castle's blocks find their
      // gates by name.
      o->SetCustomName("Gate" + std::to_string(o->ScriptId.Handle()));
      // The direction must not be parallel to the up vector, or the two would not define an
      // orientation. It is the y axis for a gate whose up vector lies flat, and the x axis for the
      // vertical one.
      const TVec3f along = g.up.y != 0 ? TVec3f{1, 0, 0} : TVec3f{0, 1, 0};
      o->Direction().SetAsVector4({along.x, along.y, along.z, 0});
      o->Up().SetAsVector4({g.up.x, g.up.y, g.up.z, 0});
      o->Position().SetPoint(g.at.x, g.at.y, g.at.z);
      TVector4f up;
      // The ray follows the up vector in world space, so the result of the settings above is
      // checked there before the answer is judged. A failure here points to the set-up, not to the
      // gate search.
      o->GetAbsoluteUp(up);
      ASSERT_NEAR(up.x, g.up.x, 1e-5) << c.what;
      ASSERT_NEAR(up.z, g.up.z, 1e-5) << c.what;
      ASSERT_LT(o->GetBoundingRadius(), 3.0f) << "the walls' ends lie farther off";
      ASSERT_GT(o->GetBoundingRadius(), 0.25f) << "a wall 0.2 short of the ray reaches it";
      gates.push_back(o);
      blocks.push_back({g.at, o});
    }
    // The blocks are entered as gates, because the helper's default type is a tower.
    AddCastle("Aldric", blocks, TXBlockType::btGates);
    for (const Wall& wall : c.walls) walls->AddWall(nullptr, wall.a, wall.b);
    const std::string expected = c.winner < 0 ? "0" : H(gates[size_t(c.winner)]);
    EXPECT_EQ(Line("IntToStr(GetCastlePlayerOuterBarbakanHandle(" + H(aldric) + "))"), expected) << c.what;
    // The gates belong to Aldric and outlast the castle entry, so they are removed before the next
    // case makes its own.
    for (TXGameObject* o : gates) aldric->FreeGameObject(o);
  }
  EXPECT_EQ(Line("IntToStr(GetCastlePlayerOuterBarbakanHandle(" + H(sylva) + "))"), "0") << "no castle";
}

// ---------------------------------------------------------------------------
// The Elves' machine

TEST_F(PlayerScripts, TheElvesCallRaidersWhoseRangersStandOnTheGroundAndSurviveASaveAndALoad) {
  // The Elves' machine of the sample scripts.
  TXStateMachine elves;
  elves.LoadFromFile("data\\scripts\\elves.txt");
  ASSERT_NE(elves.StateByName("Raid"), nullptr);
  // The machine has to be in place on the player before its states are compiled, and compiled
  // before Raid is run.
  sylva->SetGlobalStateMachine(&elves);
  sylva->GlobalStateMachine().CompileAllStates();
  // Counts all of Sylva's objects. The same number after the raid shows that the new rangers went
  // to Raiders and not to her.
  const int32_t rangersBefore = sylva->GetGameObjectCount();
  sylva->GlobalStateMachine().ExecuteStateByName("Raid");
  TXPlayer* raiders = Named("Raiders");
  ASSERT_NE(raiders, nullptr);
  EXPECT_EQ(raiders->ControlMode, TXControlMode::cmPC);
  EXPECT_TRUE(aldric->IsEnemy(raiders));
  ASSERT_EQ(raiders->GetGameObjectCount(), 2);
  EXPECT_EQ(sylva->GetGameObjectCount(), rangersBefore);
  // No key is set in this test, so the faces are checked for their range and not for exact values.
  EXPECT_TRUE(raiders->FirstCube >= 1 && raiders->FirstCube <= 6 && raiders->SecondCube >= 1 &&
              raiders->SecondCube <= 6);

  // One frame is run before the heights are read, so the check covers where the rangers stand once
  // the game is moving.
  Frame(0.05);
  for (int32_t i = 0; i < 2; ++i) {
    TXGameObject* ranger = raiders->GetGameObjectAt(i);
    EXPECT_EQ(ranger->GetBaseName(), "Ranger");
    const TVec3f at = ranger->Position().GetAsAffine();
    ASSERT_NE(ranger->GetGround(), nullptr);
    // The ground is asked at x and minus z, because its second axis runs against the world's z. A
    // ranger at z = 5 is looked up at -5. The object's own offset is added to the height found.
    EXPECT_NEAR(at.y, ranger->GetGround()->GetGroundHeight(at.x, -at.z) + ranger->GetOffsetY(), 1e-3)
        << "ranger " << i << " stands on the ground";
  }

  TMemoryStream map;
  project->SaveGameMapToStream(&map);
  // Writing leaves the stream at its end, so it is rewound before the load reads it.
  map.SetPosition(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&map, "", false));
  // Both players are found again by name after the load. The pointers taken before it are not used
  // from here on.
  TXPlayer* back = Named("Raiders");
  TXPlayer* aldricBack = Named("Aldric");
  ASSERT_TRUE(back && aldricBack);
  EXPECT_EQ(back->ControlMode, TXControlMode::cmPC);
  EXPECT_TRUE(aldricBack->IsEnemy(back));
  ASSERT_EQ(back->GetGameObjectCount(), 2);
  EXPECT_EQ(back->GetGameObjectAt(1)->GetBaseName(), "Ranger");
}

// A game object made before the engine's classes are registered, as a test
// of handles does earlier in the same program, leaves the sample map whole:
// the map's objects on the default track point and the records they read
// aside are of the movement layer's class, which wrote them.
class PlayersAfterAnEarlyObject : public PlayerScripts {
 protected:
  void SetUp() override {
    // With no factory set, an object made now gets the plain track point. This has to happen
    // before the base set-up, which is expected to bring the movement layer's class back.
    SetTrackPointFactory(nullptr);
    {
      // The object lives in a block of its own, so it is destroyed before the project is built.
      // The assertion makes sure that the situation under test has really come about.
      TXGameObject early;
      ASSERT_EQ(dynamic_cast<TXMovingTrackPoint*>(early.TrackPoint()), nullptr);
    }
    PlayerScripts::SetUp();
  }
};

TEST_F(PlayersAfterAnEarlyObject, TheSampleMapLoadsAndReloadsItsPlayersWhole) {
  // Shows that the early object did not fix the default track point to the plain class for the
  // rest of the program.
  EXPECT_NE(dynamic_cast<TXMovingTrackPoint*>(DefaultTrackPoint()), nullptr);
  // Names and object counts are kept by value and in list order, so they can be compared after the
  // load without touching the earlier players.
  std::vector<std::pair<std::string, int32_t>> loaded;
  for (int32_t i = 0; i < project->Players().GetPlayerCount(); ++i) {
    TXPlayer* player = project->Players().GetPlayerAt(i);
    loaded.emplace_back(player->GetName(), player->GetGameObjectCount());
  }
  // Guards against a map that came up empty, for which the comparison after the reload would pass
  // without checking anything.
  ASSERT_GE(loaded.size(), 2u);

  TMemoryStream map;
  project->SaveGameMapToStream(&map);
  map.SetPosition(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&map, "", false));
  // The number of players is asserted first because the loop reads both lists by the same index.
  // Order matters too: a player who came back in another place would fail on the name.
  ASSERT_EQ(project->Players().GetPlayerCount(), int32_t(loaded.size()));
  for (int32_t i = 0; i < int32_t(loaded.size()); ++i) {
    TXPlayer* player = project->Players().GetPlayerAt(i);
    EXPECT_EQ(player->GetName(), loaded[size_t(i)].first);
    EXPECT_EQ(player->GetGameObjectCount(), loaded[size_t(i)].second) << loaded[size_t(i)].first;
  }
}

}  // namespace
