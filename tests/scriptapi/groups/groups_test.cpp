// The group family on real groups of the movement layer: creating, finding
// and removing groups (handles name places), members moving between
// groups, variables and actions, delayed states on the player's countdown,
// the current group of a running state, and the formation grid as scripts
// shape and read it.
#include <memory>
#include <string>
#include <vector>

#include "../api_fixture.h"
#include "base/generalhelpers.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/groups/group.h"
#include "objects/gameobject.h"
#include "script/statemachine.h"

namespace engine {
namespace {

using test::ScriptApiTest;

// Drives group script functions against two players. Red has a groups machine and blue has none,
// so a test can also show that work on red leaves blue alone. Tests build scripts as text with
// handles spliced in, then compare the console output or look at the C++ objects directly.
class ScriptGroups : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    // Must come before any group is made: NewGroup casts what AddGroup returns to TXFormationGroup
    // without a check.
    RegisterFormationGroups();
    // Each state writes its own name, so the console tells which one ran and in what order.
    // Running A gives "A ran" and a line end.
    for (const char* state : {"A", "B", "Ready"})
      groupsMachine.AddScriptState(state, std::string("ConsoleWriteln('") + state + " ran');");
    red = players.AddPlayer();
    red->PlayerName = "Red";
    red->SetGroupsStateMachine(&groupsMachine);
    blue = players.AddPlayer();
    blue->PlayerName = "Blue";
  }
  void TearDown() override {
    // The players go first, while the test's objects and groupsMachine, which are fixture members,
    // still exist. Their groups hold pointers to those objects.
    players.ClearPlayers();
    ScriptApiTest::TearDown();
  }
  // Without a player the group goes to red. The player owns the group, so the pointer is good only
  // until the group is removed.
  TXFormationGroup* NewGroup(const std::string& name, TXPlayer* player = nullptr) {
    auto* group = static_cast<TXFormationGroup*>((player ? player : red)->AddGroup());
    group->Name = name;
    return group;
  }
  // A game object of that base name at (x, 0, z), owned by the test.
  TXGameObject* Object(const std::string& baseName, float x = 0, float z = 0) {
    auto object = std::make_unique<TXGameObject>();
    // The properties must be in place before the next line asks them for the main property.
    object->SetOwnProperties(std::make_unique<TXProperties>());
    TXMainProperty* main = object->Properties()->MainProperty();
    main->Enabled = true;
    main->BaseName = baseName;
    object->Position().SetPoint(x, 0, z);
    // The vector owns the objects through unique_ptr, so its growth moves only the pointers and
    // every address handed out earlier stays valid.
    objects.push_back(std::move(object));
    return objects.back().get();
  }
  // Makes n objects named Man at x = 0, 1, 2 and so on, adds them to the group and returns them in
  // that order. The fixture owns them, so they outlast their membership.
  std::vector<TXGameObject*> Members(TXFormationGroup* group, int n) {
    std::vector<TXGameObject*> made;
    for (int i = 0; i < n; ++i) {
      made.push_back(Object("Man", float(i), 0));
      group->AddGameObject(made.back());
    }
    return made;
  }
  // Runs one text expression and returns the first line it prints; numbers and booleans need
  // converting by the caller. The marker for no output keeps a script that printed nothing apart
  // from one that printed an empty line.
  std::string Line(const std::string& expression) {
    const std::vector<std::string> lines = Lines("ConsoleWriteln(" + expression + ");");
    return lines.empty() ? "<nothing>" : lines[0];
  }
  // Gives the handle as decimal text to splice into a script. A group's handle stands for its
  // place in the player's list, so take it again after an earlier group is removed; objects and
  // players carry their own ScriptId.
  static std::string H(const TXGroup* g) { return std::to_string(GroupHandleEncode(g)); }
  static std::string H(const TXGameObject* o) { return std::to_string(o->ScriptId.Handle()); }
  static std::string H(const TXPlayer* p) { return std::to_string(p->ScriptId.Handle()); }
  // One countdown step of the player by that many game seconds.
  void Seconds(TXPlayer* player, double seconds) { player->DoProgress(TKRTProgressTimes{seconds, 0}); }

  std::vector<std::unique_ptr<TXGameObject>> objects;  // freed after the players
  // Red is given its address, so it has to outlive the players cleared in TearDown.
  TXStateMachine groupsMachine;
  TXPlayer* red = nullptr;
  TXPlayer* blue = nullptr;
};

// ---------------------------------------------------------------------------
// Creating, finding, removing

TEST_F(ScriptGroups, HandlesNamePlacesThatShiftWhenAnEarlierGroupGoes) {
  // Player names match without regard to case, and an unknown player yields handle 0 and a count
  // of 0. The group indexes -1 and 2 lie just outside a list of two and read as empty names.
  // Removing the first group moves Rearguard from place 1 to place 0, and the later
  // CreateGroupByPlHandle then fills place 1.
  const std::vector<std::string> lines = Lines(
      "var first, second, third: Integer;\n"
      "ConsoleWriteln(IntToStr(CreateGroup('Nobody', 'Lost')));\n"
      "first := CreateGroup('red', 'Vanguard');\n"
      "second := CreateGroup('RED', 'Rearguard');\n"
      "ConsoleWriteln(IntToStr(GetGroupIndexByHandle(first)) + IntToStr(GetGroupIndexByHandle(second)));\n"
      "ConsoleWriteln(IntToStr(GetGroupIDByHandle(first)) + IntToStr(GetGroupIDByHandle(second)));\n"
      "ConsoleWriteln(IntToStr(CountGroup('Red')) + IntToStr(CountGroupByHandle(" +
      H(red) +
      ")) + IntToStr(CountGroup('Nobody')));\n"
      "ConsoleWriteln('[' + GetGroupNameByIndex('Red', -1) + '][' + GetGroupNameByIndex('Red', 2) + '][' +\n"
      "  GetGroupNameByIndex('Red', 1) + ']');\n"
      "if GetGRHandleByIndex('Red', 1) = second then ConsoleWriteln('by index');\n"
      "if GetGRHandleByPlayerHandleByIndex(" +
      H(red) +
      ", 0) = first then ConsoleWriteln('by player handle');\n"
      "RemoveGroupByHandle(first);\n"
      "ConsoleWriteln('[' + GetGroupNameByHandle(first) + '][' + GetGroupNameByHandle(second) + ']');\n"
      "third := CreateGroupByPlHandle(" +
      H(red) +
      ", 'Reserve');\n"
      "ConsoleWriteln(IntToStr(GetGroupIndexByHandle(third)) + ' ' + IntToStr(GetGroupIDByHandle(third)));\n"
      "ConsoleWriteln(GetGroupCurrentGroupName() + IntToStr(GetGroupCurrentGRHandle()));\n");
  // Several values share a line: "220" is red's count by name, red's count by handle and the count
  // for Nobody. In "1 2" the new group has place 1 but identity 2, because 0 and 1 were already
  // given out.
  const std::vector<std::string> expected = {
      "0",
      "01",
      "01",
      "220",
      "[][][Rearguard]",
      "by index",
      "by player handle",
      "[Rearguard][]",  // the first handle names the former second; the second names nothing
      "1 2",            // an identity is never given twice
      "0",              // no group runs a state
  };
  EXPECT_EQ(lines, expected);
  // Asserted, not just expected, because GetGroup(0) below needs a group to be there.
  ASSERT_EQ(red->Groups().GetCount(), 2);
  EXPECT_EQ(blue->Groups().GetCount(), 0);
  // Three are A, B and Ready from SetUp.
  EXPECT_EQ(red->Groups().GetGroup(0)->GetStateMachine()->GetStateCount(), 3) << "the player's groups machine";
}

// An object belongs to one group at a time, so adding it to a second takes it out of the first.
// The ranger stays outside both groups and serves as the point that distances are measured from.
TEST_F(ScriptGroups, MembersMoveBetweenGroupsAndAreFoundByBaseNameAndDistance) {
  TXFormationGroup* guard = NewGroup("Guard");
  TXFormationGroup* scouts = NewGroup("Scouts");
  TXGameObject* archer = Object("Archer", 10, 0);
  TXGameObject* knight = Object("Knight", 2, 0);
  TXGameObject* ranger = Object("Ranger", 0, 0);
  const std::string g = H(guard), s = H(scouts);
  // The archer's move to the scouts leaves one member in each group, hence "11". Later it returns
  // to the guard, so the nearest search there weighs the knight at distance 2 against the archer
  // at 10, while the scouts are empty and answer 0.
  const std::vector<std::string> lines =
      Lines("GroupAddGameObjectByHandle(" + g + ", " + H(archer) + ");\n" +     //
            "GroupAddGameObjectByHandle(" + g + ", " + H(knight) + ");\n" +     //
            "GroupAddGameObjectByHandle(" + s + ", " + H(archer) + ");\n" +     // leaves the guard
            "GroupRemoveGameObjectByHandle(" + g + ", " + H(archer) + ");\n" +  // not a member: nothing
            "GroupAddGameObjectByHandle(" + g + ", 12345);\n" +                 // no object: nothing
            "ConsoleWriteln(IntToStr(GetGroupCountGameObjectsByHandle(" + g + ")) + IntToStr(" +
            "GetGroupCountGameObjectsByHandle(" + s + ")));\n" + "if GetGroupGOHandleByGOIndexByHandle(" + g +
            ", 0) = " + H(knight) + " then ConsoleWriteln('knight');\n" +
            "ConsoleWriteln(IntToStr(GetGroupGOHandleByGOIndexByHandle(" + g + ", 1)) + IntToStr(" +
            "GetGroupGOHandleByGOIndexByHandle(" + g + ", -1)));\n" + "if GetGroupGameObjectExistsByHandle(" + s +
            ", 'ARCHER') and not GetGroupGameObjectExistsByHandle(" + s +
            ", 'Knight') then ConsoleWriteln('by base name');\n" + "GroupAddGameObjectByHandle(" + g + ", " +
            H(archer) + ");\n" + "if GetGroupNearestGameObjectByHandle(" + H(ranger) + ", " + g + ") = " + H(knight) +
            " then ConsoleWriteln('nearest');\n" + "ConsoleWriteln(IntToStr(GetGroupNearestGameObjectByHandle(" +
            H(ranger) + ", " + s + ")));\n" + "GroupClearGameObjectsByHandle(" + g + ");\n" +
            "ConsoleWriteln(IntToStr(GetGroupCountGameObjectsByHandle(" + g + ")));\n");
  const std::vector<std::string> expected = {"11", "knight", "00", "by base name", "nearest", "0", "0"};
  EXPECT_EQ(lines, expected);
  // Clearing the list also resets each member's own link to the group, so both sides agree.
  EXPECT_EQ(archer->Group, nullptr);
  EXPECT_EQ(knight->Group, nullptr) << "members stay in the world";
}

// ---------------------------------------------------------------------------
// Values and actions

TEST_F(ScriptGroups, VariablesByNameAndByIndex) {
  TXFormationGroup* group = NewGroup("Guard");
  const std::string h = H(group);
  // Variables keep the order they were first set in: Order 0, Men 1, Pace 2, Ready 3. Reading an
  // unknown name gives an empty text or 0 and adds nothing, as the count of 0 shows. Names match
  // without case. A write at index 9 of four is dropped.
  const std::vector<std::string> lines = Lines(
      "ConsoleWriteln('[' + GetGroupValueByHandle(" + h + ", 'Missing') + ']' + IntToStr(GetGroupIntValueByHandle(" +
      h + ", 'Missing')) + IntToStr(GetGroupVarsCountByHandle(" + h + ")));\n" + "SetGroupValueByHandle(" + h +
      ", 'Order', 'hold');\n" +                                  //
      "SetGroupIntValueByHandle(" + h + ", 'Men', 12);\n" +      //
      "SetGroupFloatValueByHandle(" + h + ", 'Pace', 1.5);\n" +  //
      "SetGroupBoolValueByHandle(" + h + ", 'Ready', True);\n" + "ConsoleWriteln(IntToStr(GetGroupVarsCountByHandle(" +
      h + ")) + ' ' + GetGroupKeyNameIndByHandle(" + h + ", 1) + ' ' + GetGroupValueIndByHandle(" + h +
      ", 0) + ' ' + IntToStr(GetGroupIntValueIndByHandle(" + h +
      ", 1)) + ' ' + FloatToStr(GetGroupFloatValueIndByHandle(" + h + ", 2)));\n" + "if GetGroupBoolValueByHandle(" +
      h + ", 'READY') and GetGroupBoolValueIndByHandle(" + h + ", 3) then ConsoleWriteln('ready');\n" +
      "SetGroupIntValueIndByHandle(" + h + ", 1, 7);\n" + "SetGroupKeyNameIndByHandle(" + h + ", 1, 'Horses');\n" +
      "SetGroupValueIndByHandle(" + h + ", 9, 'beyond');\n" + "ConsoleWriteln(IntToStr(GetGroupIntValueByHandle(" + h +
      ", 'horses')) + ' [' + GetGroupValueIndByHandle(" + h + ", 9) + ']');\n" + "SetGroupVarsCountByHandle(" + h +
      ", 6);\n" + "ConsoleWriteln(IntToStr(GetGroupVarsCountByHandle(" + h + ")) + ' [' + GetGroupKeyNameIndByHandle(" +
      h + ", 5) + GetGroupValueIndByHandle(" + h + ", 5) + ']');\n" + "SetGroupVarsCountByHandle(" + h + ", 2);\n" +
      "ConsoleWriteln(IntToStr(GetGroupVarsCountByHandle(" + h + ")) + ' ' + GetGroupKeyNameIndByHandle(" + h +
      ", 1));\n" + "SetGroupVarsCountByHandle(" + h + ", 65537);\n" +
      "ConsoleWriteln(IntToStr(GetGroupVarsCountByHandle(" + h + ")));\n" + "SetGroupVarsCountByHandle(" + h +
      ", -4);\n" + "ConsoleWriteln(IntToStr(GetGroupVarsCountByHandle(" + h + ")));\n");
  // Raising the count to 6 appends entries with empty names and values, and lowering it to 2 cuts
  // from the end, so Horses at index 1 survives. The refused 65537 leaves the count at 2, and -4
  // is taken as 0.
  const std::vector<std::string> expected = {"[]00", "4 Men hold 12 1.5", "ready", "7 []",
                                             "6 []", "2 Horses",          "2",  // above the cap: refused
                                             "0"};
  EXPECT_EQ(lines, expected);
  // The script gets no error value for the refusal; the log entry with the rejected number is the
  // trace it leaves.
  EXPECT_NE(LogText().find("Script variable count refused: 65537"), std::string::npos) << LogText();
}

TEST_F(ScriptGroups, ActionValuesAreTextsReadAsNumbersAndBooleans) {
  TXFormationGroup* group = NewGroup("Guard");
  const std::string h = H(group);
  EXPECT_EQ(Line("'[' + GetGroupActionValueByName(" + h + ", 0, 'x') + ']'"), "[]") << "no actions";
  group->AddAction();
  // Action 0 stays empty and action 1 carries Kind, which later shows whether a removal shifted
  // the list.
  group->AddAction()->SetValueByName("Kind", "move");
  // Index 5 is beyond the two actions, so that write is dropped; the count of 2 read further down
  // confirms that no action was added for it.
  Run("SetGroupActionBoolValueByName(" + h + ", 0, 'x', True);\n" + "SetGroupActionIntValueByName(" + h +
      ", 0, 'n', -12);\n" + "SetGroupActionFloatValueByName(" + h + ", 0, 'f', 2.25);\n" +
      "SetGroupActionValueByName(" + h + ", 5, 'lost', 'y');\n");
  // A boolean True is stored as the text -1, which is why the same value also reads as the integer
  // -1.
  EXPECT_EQ(group->GetAction(0)->GetValueByName("x"), "-1");

  struct Case {
    const char* text;  // stored as the value of 'v'
    const char* asBool;
    const char* asInt;
  };
  // A whole number is True unless it is 0. Other text is True for "true" and False in the
  // remaining rows, and as an integer it reads 0. "12abc" is not cut down to 12: the whole text
  // has to be a number.
  const Case cases[] = {
      {"-1", "True", "-1"},    {"0", "False", "0"},   {"7", "True", "7"},      {"true", "True", "0"},
      {"FALSE", "False", "0"}, {"yes", "False", "0"}, {"12abc", "False", "0"}, {"", "False", "0"},
  };
  std::vector<TextCase> table;
  for (const Case& c : cases) {
    const std::string set = "SetGroupActionValueByName(" + h + ", 1, 'v', '" + c.text + "')";
    // Every round overwrites the same value 'v' of action 1, leaving its Kind for the checks after
    // the loop.
    Run(set + ";");
    table = {{"BoolToStr(GetGroupActionBoolValueByName(" + h + ", 1, 'v'))", c.asBool},
             {"IntToStr(GetGroupActionIntValueByName(" + h + ", 1, 'v'))", c.asInt}};
    SCOPED_TRACE(c.text);
    ExpectTexts(table);
  }
  ExpectTexts({
      {"BoolToStr(GetGroupActionBoolValueByName(" + h + ", 0, 'x'))", "True"},
      {"IntToStr(GetGroupActionIntValueByName(" + h + ", 0, 'x'))", "-1"},
      {"IntToStr(GetGroupActionIntValueByName(" + h + ", 0, 'n'))", "-12"},
      {"FloatToStr(GetGroupActionFloatValueByName(" + h + ", 0, 'f'))", "2.25"},
      {"'[' + GetGroupActionValueByName(" + h + ", 2, 'x') + ']'", "[]"},
      {"GetGroupActionValueByName(" + h + ", 1, 'KIND')", "move"},
      {"IntToStr(GetGroupActionsCount(" + h + "))", "2"},
  });
  Run("GroupActionRemoveByIndex(" + h + ", 2); GroupActionRemoveByIndex(" + h + ", -1);");
  EXPECT_EQ(group->GetActionsCount(), 2) << "outside the list: ignored";
  Run("GroupActionRemoveByIndex(" + h + ", 0);");
  // Action 1 has moved down to index 0. Indexes kept from before a removal therefore name a
  // different action.
  EXPECT_EQ(group->GetAction(0)->GetValueByName("Kind"), "move");
  Run("GroupActionsClear(" + h + ");");
  EXPECT_EQ(group->GetActionsCount(), 0);
}

// ---------------------------------------------------------------------------
// The machine, delayed states and the current group

TEST_F(ScriptGroups, ADelayedStateWaitsOnGameTimeAndAnotherOneRunsItAtOnce) {
  TXFormationGroup* group = NewGroup("Guard");
  const std::string h = H(group);
  EXPECT_EQ(Run("GroupDelayExecuteStateByHandle(" + h + ", 'A', 2.0);"), "");
  // Of the 2.0 seconds, 1.5 are left. The repeated request below, in another letter case, must
  // neither reset that to 2.0 nor enter the group in the countdown a second time.
  Seconds(red, 0.5);
  EXPECT_EQ(Run("GroupDelayExecuteStateByHandle(" + h + ", 'a', 2.0);"), "") << "the same state keeps waiting";
  EXPECT_FLOAT_EQ(group->DirectDelayExecuteTime, 1.5f) << "not restarted";
  EXPECT_EQ(red->GetGroupCountdownCount(), 1);
  EXPECT_EQ(Line("GetGroupDelayExecuteStateNameByHandle(" + h + ")"), "A");

  // A group has room for one waiting state. Asking for B while A waits runs A at once, with 1.5
  // seconds still to go, and B then starts its own 2.0 seconds.
  EXPECT_EQ(Run("GroupDelayExecuteStateByHandle(" + h + ", 'B', 2.0);"), "A ran\r\n") << "the waiting one runs now";
  EXPECT_EQ(Line("GetGroupDelayExecuteStateNameByHandle(" + h + ")"), "B");
  // The waiting state is run before the new name matters: B runs although Nowhere does not exist,
  // and afterwards nothing is left in the countdown.
  EXPECT_EQ(Run("GroupDelayExecuteStateByHandle(" + h + ", 'Nowhere', 1.0);"), "B ran\r\n");
  EXPECT_EQ(red->GetGroupCountdownCount(), 0);

  EXPECT_EQ(Run("GroupDelayExecuteStateByHandle(" + h + ", 'Ready', 0);"), "Ready ran\r\n") << "time 0: now";
  Run("GroupDelayExecuteStateByHandle(" + h + ", 'Ready', 2.0);");
  // The countdown runs the state from DoProgress, not through Run, so the test empties the console
  // and reads it directly.
  ScriptConsoleText().clear();
  Seconds(red, 1.25);
  EXPECT_EQ(ScriptConsoleText(), "");
  // 1.25 seconds leave 0.75 to wait, so this step of 1.0 passes the end and the state runs within
  // it.
  Seconds(red, 1.0);
  EXPECT_EQ(ScriptConsoleText(), "Ready ran\r\n") << "after 2 game seconds";
  // Both fields go back to -1, the mark for no waiting state. Zero would not do for the state, as
  // it is a valid index.
  EXPECT_EQ(group->DirectDelayExecuteTime, -1);
  EXPECT_EQ(group->DirectDelayExecuteState, -1);
  EXPECT_EQ(Line("'[' + GetGroupDelayExecuteStateNameByHandle(" + h + ") + ']'"), "[]");

  Run("GroupDelayExecuteStateByHandle(" + h + ", 'A', 1.0); GroupCancelDelayExecuteStateByHandle(" + h + ");");
  Seconds(red, 2.0);
  EXPECT_EQ(ScriptConsoleText(), "") << "cancelled: never runs";
}

TEST_F(ScriptGroups, TheMachineSwitchesRunsAndKnowsItsOwnGroup) {
  groupsMachine.AddScriptState(
      "Who",
      "ConsoleWriteln(GetGroupCurrentPlayerName() + '/' + GetGroupCurrentGroupName());\n"
      "if GetGroupCurrentGRHandle() = GetGRHandleByIndex('Red', 1) then ConsoleWriteln('me');");
  // The machine is handed over again after Who is added and before the groups are made, so the
  // groups get their machine with Who in it.
  red->SetGroupsStateMachine(&groupsMachine);
  NewGroup("First");
  // Second sits at index 1 behind First, so the state would give a wrong name or fail to print
  // "me" if it answered for the first group in the list.
  TXFormationGroup* group = NewGroup("Second");
  const std::string h = H(group);
  // The output holds only the two state names. If switching ran the state's code, "B ran" would
  // appear between them.
  EXPECT_EQ(
      Run("GroupSwitchToByHandle(" + h + ", 'b'); ConsoleWriteln(GetGroupCurrentStateByHandle(" + h +
          ")); GroupSwitchToByHandle(" + h + ", 'Nowhere'); ConsoleWriteln(GetGroupCurrentStateByHandle(" + h + "));"),
      "B\r\nB\r\n")
      << "switching runs nothing; an unknown name keeps the state";
  EXPECT_EQ(Run("GroupExecuteStateByHandle(" + h + ", 'Who');"), "Red/Second\r\nme\r\n");

  // A game object's state is no group's.
  TXGameObject* archer = Object("Archer");
  TXStateMachine objectMachine;
  // This machine belongs to a game object, so the current-group functions have no group to answer
  // for: both names come back empty and the handle is 0, which prints as "[]0".
  objectMachine.OwnerObject = archer;
  objectMachine.AddScriptState("Who",
                               "ConsoleWriteln('[' + GetGroupCurrentGroupName() + ']' + "
                               "GetGroupCurrentPlayerName() + IntToStr(GetGroupCurrentGRHandle()));");
  ScriptConsoleText().clear();
  objectMachine.ExecuteStateByName("Who");
  EXPECT_EQ(ScriptConsoleText(), "[]0\r\n");
}

// A group removed by a state of its own machine leaves its player's list at
// once and lives until the run is over; its Current forms answer nothing
// from the removal on.
TEST_F(ScriptGroups, AGroupRemovedByItsOwnStateIsFreedAfterTheRun) {
  // The state goes on after removing its own group. The count is already 1, for Other alone, and
  // the current group name is empty, so the line reads "1 " with nothing after the space. The last
  // statement keeps the run busy past the removal.
  groupsMachine.AddScriptState("Disband",
                               "RemoveGroupByHandle(GetGroupCurrentGRHandle());\n"
                               "ConsoleWriteln(IntToStr(CountGroup('Red')) + ' ' + GetGroupCurrentGroupName());\n"
                               "SetIntValueByName('After', 1);");
  red->SetGroupsStateMachine(&groupsMachine);
  TXFormationGroup* group = NewGroup("Guard");
  TXFormationGroup* other = NewGroup("Other");
  std::vector<TXGameObject*> men = Members(group, 2);
  // With members, an action and a waiting state the group has something of each kind to let go of
  // when it is removed.
  group->AddAction();
  group->DelayExecuteState("A", 5);
  // The held count is compared with this starting value, so the test does not rely on the host
  // holding nothing beforehand.
  const size_t heldBefore = Host().HeldCount();
  EXPECT_EQ(Run("GroupExecuteStateByHandle(" + H(group) + ", 'Disband');"), "1 \r\n");
  EXPECT_EQ(Host().HeldCount(), heldBefore + 1) << "held by the host until the players' next frame";
  ASSERT_EQ(red->Groups().GetCount(), 1);
  EXPECT_EQ(red->Groups().GetGroup(0), other);
  EXPECT_EQ(red->GetGroupCountdownCount(), 0) << "its delayed state is dropped";
  EXPECT_EQ(men[0]->Group, nullptr);
  EXPECT_EQ(men[1]->Group, nullptr);
  // Does by hand what the players' next frame would do, and brings the held count back to
  // heldBefore for the last check.
  Host().ReleaseHeld();

  // Outside any run, at once.
  Run("RemoveGroupByHandle(" + H(other) + ");");
  // Other moved from place 1 to place 0 when Guard went, and its handle was worked out only after
  // that.
  EXPECT_EQ(red->Groups().GetCount(), 0);
  EXPECT_EQ(Host().HeldCount(), heldBefore);
}

// ---------------------------------------------------------------------------
// The formation grid

TEST_F(ScriptGroups, ColumnsAndFormatsAsScriptsGiveThem) {
  TXFormationGroup* group = NewGroup("Guard");
  Members(group, 5);
  const std::string h = H(group);
  struct Case {
    std::string set;
    std::string read;
    std::string expected;
  };
  // The cases run in order on one group. Column counts below 1 become 1. Format names match
  // without case but need their gf prefix: "wedge" is unknown and replaces the gfWedge set just
  // before with gfNone.
  const Case cases[] = {
      {"GroupGameObjectsGridSetColumnsByHandle(" + h + ", 3)",
       "IntToStr(GroupGameObjectsGridGetColumnsByHandle(" + h + "))", "3"},
      {"GroupGameObjectsGridSetColumnsByHandle(" + h + ", 0)",
       "IntToStr(GroupGameObjectsGridGetColumnsByHandle(" + h + "))", "1"},
      {"GroupGameObjectsGridSetColumnsByHandle(" + h + ", -3)",
       "IntToStr(GroupGameObjectsGridGetColumnsByHandle(" + h + "))", "1"},
      {"GroupGameObjectsGridSetGridFormatByHandle(" + h + ", 'GFWEDGE')",
       "GroupGameObjectsGridGetGridFormatByHandle(" + h + ")", "gfWedge"},
      {"GroupGameObjectsGridSetGridFormatByHandle(" + h + ", 'wedge')",
       "GroupGameObjectsGridGetGridFormatByHandle(" + h + ")", "gfNone"},
      {"GroupGameObjectsGridSetGridFormatByHandle(" + h + ", 'gfline')",
       "GroupGameObjectsGridGetGridFormatByHandle(" + h + ")", "gfLine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Run(c.set + ";");
    EXPECT_EQ(Line(c.read), c.expected);
  }
  // The variables start at 9, so reading 5 and 2 proves they were written. The minimum may exceed
  // the maximum, and handle 0 writes nothing, so the second line repeats the first.
  EXPECT_EQ(Run("var a, b: Integer; SetMinMaxGridCols(" + h + ", 5, 2); a := 9; b := 9; GetMinMaxGridCols(" + h +
                ", a, b); ConsoleWriteln(IntToStr(a) + ' ' + IntToStr(b)); GetMinMaxGridCols(0, a, b); "
                "ConsoleWriteln(IntToStr(a) + ' ' + IntToStr(b));"),
            "5 2\r\n5 2\r\n")
      << "stored unchecked; a bad handle leaves both";
  // With a bad handle, columns and rows each read 1, not 0; the two digits stand side by side.
  EXPECT_EQ(
      Line("IntToStr(GroupGameObjectsGridGetColumnsByHandle(0)) + IntToStr(GroupGameObjectsGridGetRowsByHandle(0))"),
      "11");

  // Columns and format only mark the grid; the rebuild lays it out.
  Run("GroupGameObjectsGridSetColumnsByHandle(" + h + ", 2);");
  EXPECT_EQ(Line("BoolToStr(GetGroupGridChangedByHandle(" + h + "))"), "True");
  Run("GroupGameObjectsGridRebuildByHandle(" + h + ");");
  // Five members in two columns take three rows, which makes six cells. The spare sixth cell is
  // not counted here: the null cell count is 0 because every member has a cell.
  ExpectTexts({
      {"BoolToStr(GetGroupGridChangedByHandle(" + h + "))", "False"},
      {"IntToStr(GroupGameObjectsGridGetRowsByHandle(" + h + "))", "3"},
      {"IntToStr(GroupGameObjectsGridGetCountNullCellsHandle(" + h + "))", "0"},
  });
  // The count rises to 1 for a member that has no cell until the grid is laid out again.
  group->AddGameObject(Object("Late"));
  EXPECT_EQ(Line("IntToStr(GroupGameObjectsGridGetCountNullCellsHandle(" + h + "))"), "1") << "not yet placed";
}

TEST_F(ScriptGroups, CellsNearestCellsAndAMembersCell) {
  TXFormationGroup* group = NewGroup("Column");
  std::vector<TXGameObject*> men = Members(group, 5);
  TXGameObjectsGrid& grid = group->GameObjectsGrid();
  grid.SetGridFormat(TXGridFormat::gfLine);
  grid.SetColumns(1);
  // Format and columns only mark the grid as changed, so the layout must be rebuilt before any
  // cell is read. One column of five members gives rows 0 to 4.
  grid.RebuildIfChanged();
  ASSERT_EQ(grid.GridRows(), 5);
  // GetObject takes the row first, while the script functions and PackSlot below take the column
  // first.
  TXGameObject* top = grid.GetObject(0, 0);
  TXGameObject* bottom = grid.GetObject(4, 0);
  // Rows 1 to 3 emptied: the members leave.
  for (int row = 1; row <= 3; ++row) group->RemoveGameObject(grid.GetObject(row, 0));
  const std::string h = H(group);
  // The arguments are column, row and two flags: the first lets the search go along the row, the
  // second along the column. With both off only the exact cell counts.
  auto cell = [&](const std::string& args) {
    return "IntToStr(GetGroupGameObjectHandleByGridColRowNearest(" + h + ", " + args + "))";
  };
  // From row 3, bottom is one row away and top three, so bottom wins. Row 9 is pulled back to row
  // 4 and column -4 to column 0 when a search is allowed; with both flags off, row 9 just gives 0.
  ExpectTexts({
      {"IntToStr(GetGroupGameObjectHandleByGridColRow(" + h + ", 0, 0))", H(top)},
      {"IntToStr(GetGroupGameObjectHandleByGridColRow(" + h + ", 0, 5))", "0"},  // the row count
      {"IntToStr(GetGroupGameObjectHandleByGridColRow(" + h + ", 1, 0))", "0"},
      {cell("0, 2, False, False"), "0"},
      {cell("0, 2, False, True"), H(top)},  // two above and two below: the upper one
      {cell("0, 3, False, True"), H(bottom)},
      {cell("0, 2, True, False"), "0"},  // nothing along the row
      {cell("0, 9, False, False"), "0"},
      {cell("0, 9, False, True"), H(bottom)},  // clamped to the last row
      {cell("-4, 0, True, False"), H(top)},
  });

  // A member's cell: its kept one, else searched and kept again.
  auto position = [&](TXGameObject* o) {
    // Both variables start at 9, so the -1 -1 of a failed lookup is seen to be written and not
    // left over.
    return Run(
        "var c, r: Integer; c := 9; r := 9; ConsoleWriteln(BoolToStr("
        "GroupGameObjectsGridGetGameObjectHandlePosition(" +
        H(o) + ", c, r)) + ' ' + IntToStr(c) + ' ' + IntToStr(r));");
  };
  EXPECT_EQ(position(bottom), "True 0 4\r\n");
  grid.SetTag(bottom, PackSlot(0, 1));  // stale: that cell is empty
  EXPECT_EQ(position(bottom), "True 0 4\r\n");
  // The search that followed the stale tag stored the right cell again, column 0 and row 4.
  EXPECT_EQ(grid.Tag(bottom), PackSlot(0, 4));
  EXPECT_EQ(position(Object("Alone")), "False -1 -1\r\n") << "in no group";
  TXGameObject* late = Object("Late");
  // Added without a rebuild, so the object is a member of the group but stands nowhere in the
  // grid.
  group->AddGameObject(late);
  EXPECT_EQ(position(late), "False -1 -1\r\n") << "no cell yet";

  ExpectTexts({
      {"BoolToStr(GetGroupGameObjectsGridIsGameObjectInRowByHandle(" + h + ", " + H(bottom) + ", 4))", "True"},
      {"BoolToStr(GetGroupGameObjectsGridIsGameObjectInRowByHandle(" + h + ", " + H(bottom) + ", 3))", "False"},
      {"BoolToStr(GetGroupGameObjectsGridIsGameObjectInColByHandle(" + h + ", " + H(top) + ", 0))", "True"},
      {"BoolToStr(GetGroupGameObjectsGridIsGameObjectInColByHandle(" + h + ", 12345, 0))", "False"},
  });

  // The measure looks at the front: an occupied row 0 reads no need, though
  // the defragmentation closes the holes behind it.
  const std::string needed = "BoolToStr(GroupGameObjectsGridGetIsDefragmentationNeededByHandle(" + h + "))";
  const std::string defragment = "GroupGameObjectsGridDefragmantationByHandle(" + h + ");";
  EXPECT_EQ(Line(needed), "False");
  // Runs although the measure says False: the call does not depend on it. Bottom moves from row 4
  // to row 1, right behind top.
  Run(defragment);
  EXPECT_EQ(grid.GetObject(1, 0), bottom) << "the hole closed toward the front";
  EXPECT_EQ(grid.GetObject(4, 0), nullptr);
  group->RemoveGameObject(top);  // row 0 empty before an occupied row 1
  EXPECT_EQ(Line(needed), "True");
  Run(defragment);
  EXPECT_EQ(grid.GetObject(0, 0), bottom);
  EXPECT_EQ(Line(needed), "False");
}

TEST_F(ScriptGroups, DefragmentationModesSwitchOneAtATime) {
  TXFormationGroup* group = NewGroup("Guard");
  const std::string h = H(group);
  // Starts both variables at True, so a False has to come from the call. The first value read is
  // the horizontal mode, the second the vertical one.
  auto modes = [&](const std::string& procedure, const std::string& handle) {
    return Run("var a, b: Boolean; a := True; b := True; " + procedure + "(" + handle +
               ", a, b); ConsoleWriteln(BoolToStr(a) + ' ' + BoolToStr(b));");
  };
  struct Case {
    std::string calls;
    std::string holes, balances;
  };
  // The rows build on each other: each call changes one of four modes and must leave the other
  // three as the rows before it set them.
  const Case cases[] = {
      {"SetGroupHDefragHoleMode(" + h + ", True)", "True False\r\n", "False False\r\n"},
      {"SetGroupVDefragHoleMode(" + h + ", True)", "True True\r\n", "False False\r\n"},
      {"SetGroupHDefragHoleMode(" + h + ", False)", "False True\r\n", "False False\r\n"},
      {"SetGroupVDefragBalanceMode(" + h + ", True)", "False True\r\n", "False True\r\n"},
      {"SetGroupHDefragBalanceMode(" + h + ", True)", "False True\r\n", "True True\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    Run(c.calls + ";");
    EXPECT_EQ(modes("GetGroupDefragHoleModes", h), c.holes);
    EXPECT_EQ(modes("GetGroupDefragBalanceModes", h), c.balances);
  }
  // The horizontal hole mode is absent because the third case switched it off again.
  EXPECT_EQ(group->GameObjectsGrid().DefragModes, gdmHoleVertical | gdmBalanceVertical | gdmBalanceHorizontal);
  // Unlike GetMinMaxGridCols, which leaves its variables alone on a bad handle, this call
  // overwrites them.
  EXPECT_EQ(modes("GetGroupDefragHoleModes", "0"), "False False\r\n") << "a bad handle: both False";
}

TEST_F(ScriptGroups, FormationSettingsMarkTheFormationOnlyWhenTheyChange) {
  TXFormationGroup* group = NewGroup("Guard");
  const std::string h = H(group);
  // These are the values of a group that no script has touched. The default 0.5 is exact in single
  // precision and can be compared as text, while 0.1 and 0.8 are not and are rounded after scaling
  // by 1000.
  ExpectTexts({
      {"FloatToStr(GroupGetMinXByHandle(" + h + "))", "0.5"},
      {"FloatToStr(GroupGetMinYByHandle(" + h + "))", "0.5"},
      // Single-precision defaults: read in thousandths.
      {"IntToStr(Round(1000 * GroupGetOffsetYByHandle(" + h + ")))", "100"},
      {"BoolToStr(GroupGetRandomOffsetByHandle(" + h + "))", "True"},
      {"IntToStr(Round(1000 * GetGroupIntersectionKoefByHandle(" + h + ")))", "800"},
      {"BoolToStr(GroupGetPermitWidthReflectionByHandle(" + h + "))", "True"},
  });
  // Cleared by hand, so a mark seen later can only come from the setters called below. The first
  // two pass the defaults read above, 0.5 and True.
  group->FormationChanged = false;
  Run("GroupSetMinXByHandle(" + h + ", 0.5); GroupSetRandomOffsetByHandle(" + h + ", True);");
  EXPECT_FALSE(group->FormationChanged) << "the same values";
  // 0.25 differs from the default of 0.1, so this setter both stores the value and marks the
  // formation.
  Run("GroupSetOffsetyByHandle(" + h + ", 0.25);");
  EXPECT_TRUE(group->FormationChanged);
  EXPECT_FLOAT_EQ(group->OffsetY(), 0.25f);
}

}  // namespace
}  // namespace engine
