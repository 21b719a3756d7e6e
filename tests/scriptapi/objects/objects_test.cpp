// The game-object family's names, states, variables and identities on the
// sample game's start map (sample_objects.h).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../project/players/players_fixture.h"
#include "../sample_objects.h"
#include "app/startup.h"
#include "base/files/log.h"
#include "content/objectcollection.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/races.h"
#include "objects/gameobject.h"
#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project/managers/pickedobjects.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/project.h"
#include "samplegame/samplemap.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/cadencer.h"
#include "scene/viewers/engineviewer.h"
#include "script/gameclock.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "script/symbols/symbols.h"
#include "terrain/space/spacepartition.h"

using namespace engine;
using engine::test::SampleObjects;

namespace {

// A behaviour that does nothing: what a reload must keep or drop.
struct IdleProbeBehaviour : TKRTBehaviour {
  // Adds no behaviour of its own, so the reload test can learn only one thing from it: whether it
  // is still in the object's list.
  ENGINE_COLLECTION_ITEM(IdleProbeBehaviour, TKRTBehaviour)
  explicit IdleProbeBehaviour(TKRTCollection* c) : TKRTBehaviour(c) {}
};
// The effects' counterpart of the probe above; the reload test asks only whether HasEffects still
// answers true.
struct IdleProbeEffect : TKRTObjectEffect {
  ENGINE_COLLECTION_ITEM(IdleProbeEffect, TKRTObjectEffect)
  explicit IdleProbeEffect(TKRTCollection* c) : TKRTObjectEffect(c) {}
};

// ---------------------------------------------------------------------------
// Identity

TEST_F(SampleObjects, NamesAndIndicesFindTheMapsObjects) {
  // Player names match in any letter case, and the index counts from 0 within that player's own
  // list.
  EXPECT_EQ(Line("GetGameObjectBaseNameByIndex('sYLVA', 0)"), "Ranger");
  // Her four objects hold the indices 0 to 3, so 4 is the first one past the end. It gives an
  // empty name, as does an unknown player below.
  EXPECT_EQ(Line("GetGameObjectBaseNameByIndex('Sylva', 4)"), "")
      << "past her ranger, oak and the Elves' two start rangers";
  EXPECT_EQ(Line("GetGameObjectBaseNameByIndex('Nobody', 0)"), "");
  EXPECT_EQ(Line("GetGameObjectPlayerNameByHandle(" + H(ranger) + ")"), "Sylva");
  EXPECT_EQ(Line("GetGameObjectBaseNameByHandle(" + H(archer) + ")"), "Archer");
  EXPECT_EQ(Line("GetGameObjectRaceNameByHandle(" + H(ranger) + ")"), "Elves");
  // Index and handle lookups undo each other: the ranger is at 0 in Sylva's list, and 0 with
  // Sylva's handle gives the ranger's handle back.
  EXPECT_EQ(Line("IntToStr(GetGameObjectIndexByHandle(" + H(ranger) + "))"), "0");
  EXPECT_EQ(Line("IntToStr(GetGameObjectHandleByIndex(0, " + H(sylva) + "))"), H(ranger));
  EXPECT_EQ(Line("IntToStr(GetGameObjectPlayerHandleByHandle(" + H(ranger) + "))"), H(sylva));
  EXPECT_EQ(Line("FloatToStr(GetGameObjectDistanceToByHandle(" + H(archer) + ", " + H(archer) + "))"), "0");
  // The distance comes back through FloatToStr and stof, so it is compared within a small
  // tolerance and not bit for bit.
  EXPECT_NEAR(std::stof(Line("FloatToStr(GetGameObjectDistanceToByHandle(" + H(archer) + ", " + H(farm) + "))")),
              archer->DistanceTo(farm), 1e-5);
  // The race's tag, as the races file gives it.
  EXPECT_EQ(Line("IntToStr(GetGameObjectRaceTag(" + H(ranger) + "))"), std::to_string(ranger->GetRace()->Tag));

  // A custom name, then found by it (letter case aside) among the player's.
  Lines("SetGameObjectCustomNameByHandle(" + H(ranger) + ", 'Scout');");
  EXPECT_EQ(Line("GetGameObjectCustomNameByIndex('SYLVA', 0)"), "Scout");
  EXPECT_EQ(Line("IntToStr(GetGameObjectHandleByCustomName('scout', " + H(sylva) + "))"), H(ranger));
  // The search covers only the player whose handle is passed. The ranger is still Sylva's here, so
  // Aldric's list gives 0, the answer for no object.
  EXPECT_EQ(Line("IntToStr(GetGameObjectHandleByCustomName('scout', " + H(aldric) + "))"), "0");

  // An unknown player keeps the object where it is; a known one (any case)
  // moves it between the lists.
  Lines("SetGameObjectPlayerNameByHandle(" + H(ranger) + ", 'Nobody');");
  EXPECT_EQ(ranger->GetPlayerName(), "Sylva");
  // Taken just before the move. One more object for Aldric together with index -1 for Sylva shows
  // that the ranger changed lists and is not held by both.
  const int32_t aldricCount = aldric->GetGameObjectCount();
  Lines("SetGameObjectPlayerNameByHandle(" + H(ranger) + ", 'aldric');");
  EXPECT_EQ(ranger->GetPlayerName(), "Aldric");
  EXPECT_EQ(aldric->GetGameObjectCount(), aldricCount + 1);
  EXPECT_EQ(sylva->IndexOfGameObject(ranger), -1);
}

// The edit manager and the game manager each keep their own picked set. A pick made by script must
// reach both sets and the object's Picked flag, and both sets must let go of the object when it is
// unpicked or changes owner.
TEST_F(SampleObjects, PickingAndMovingBetweenPlayersKeepThePickedSetsStraight) {
  TXPickedObjects& edit = project->EditManager().PickedObjects();
  TXPickedGameObjects& game = project->GameManager().PickedObjects();
  // The farm is one of Aldric's objects, so the game manager is set to his side and the farm made
  // playable before the script picks it.
  project->GameManager().SetPlayer(aldric);
  farm->SetPlayableObject(true);
  // The sets may already hold something, so unpicking is checked against these counts and not
  // against zero.
  const int32_t editBefore = edit.GetCount(), gameBefore = game.GetCount();
  Lines("SetGameObjectPickedByHandle(" + H(farm) + ", True);");
  EXPECT_TRUE(farm->Picked);
  EXPECT_TRUE(edit.Contains(farm));
  EXPECT_TRUE(game.Contains(farm));
  // Compared with the script's own text for True, so the test does not depend on how BoolToStr
  // spells it.
  EXPECT_EQ(Line("BoolToStr(GetGameObjectPickedByHandle(" + H(farm) + "))"), Line("BoolToStr(True)"));
  Lines("SetGameObjectPickedByHandle(" + H(farm) + ", False);");
  EXPECT_FALSE(farm->Picked);
  EXPECT_EQ(edit.GetCount(), editBefore);
  EXPECT_EQ(game.GetCount(), gameBefore);

  // Handed to another player by handle: out of its group and both sets.
  test::FixtureGroupFactory groups;
  // The cast relies on AddGroup making the fixture's kind of group, so the factory above has to be
  // in place before this call.
  auto* group = static_cast<test::FixtureGroup*>(aldric->AddGroup());
  ASSERT_NE(group, nullptr);
  group->Name = "Farmers";
  // Only the object's side of the link is set here. The group's Removed list, read further down,
  // then shows that the change of owner told the group.
  farm->Group = group;
  EXPECT_EQ(Line("GetGameObjectGroupNameByHandle(" + H(farm) + ")"), "Farmers");
  // A group has no handle of its own: it is encoded from the player's index and the group's place
  // in that player's list, so it is worked out while the farm is still Aldric's.
  const int32_t groupHandle = EncodeScriptGroupHandle(aldric->PlayerIndex(), aldric->Groups().IndexOf(group));
  EXPECT_EQ(Line("IntToStr(GetGameObjectGrHandleByHandle(" + H(farm) + "))"), std::to_string(groupHandle));
  Lines("SetGameObjectPickedByHandle(" + H(farm) + ", True);");
  Lines("SetGameObjectPlayerHandleByHandle(" + H(farm) + ", " + H(sylva) + ");");
  EXPECT_EQ(farm->GetPlayerName(), "Sylva");
  EXPECT_FALSE(edit.Contains(farm));
  EXPECT_FALSE(game.Contains(farm));
  // Exactly one entry: the group hears of the removal once, although the farm also leaves two
  // picked sets in the same call.
  ASSERT_EQ(group->Removed.size(), 1u);
  EXPECT_EQ(group->Removed[0], farm);
  farm->Group = nullptr;
  // A player handle that fails leaves it.
  Lines("SetGameObjectPlayerHandleByHandle(" + H(farm) + ", 12345);");
  EXPECT_EQ(farm->GetPlayerName(), "Sylva");
}

// Three kinds of reload follow each other on one archer: refused ones that must change nothing,
// one that takes another class's properties but keeps the base name, and one that changes the base
// name too. Each step starts from what the one before it left.
TEST_F(SampleObjects, ReloadsTakeAnotherClassAndKeepWhatTheyMust) {
  // An unknown class keeps behaviours (the class's tilt and a probe) and
  // effects.
  const int behaviours = archer->GetBehaviours().Count() + 1;
  archer->GetBehaviours().AddNew<IdleProbeBehaviour>();
  archer->GetEffects().AddNew<IdleProbeEffect>();
  // Two ways to fail: an unknown class in the archer's own race, then a known class name in an
  // unknown race. The checks come after both calls, so neither may have dropped anything.
  Lines("ReloadGameObjectProperties(" + H(archer) + ", '', 'NoSuchClass');");
  Lines("ReloadGameObjectProperties(" + H(archer) + ", 'NoSuchRace', 'Knight');");
  EXPECT_EQ(archer->GetBehaviours().Count(), behaviours);
  EXPECT_TRUE(archer->HasEffects());

  // The own race (empty name): the knight's actor, auto children and scale;
  // names and machine stay.
  TXObjectItem* knight = archer->GetRace()->FindObjectItem("Knight");
  ASSERT_NE(knight, nullptr);
  // Read before the reload, because the state's name has to come through it unchanged.
  const std::string state = archer->GetStateName();
  Lines("ReloadGameObjectProperties(" + H(archer) + ", '', 'Knight');");
  EXPECT_EQ(archer->GetBaseName(), "Archer");
  EXPECT_EQ(archer->GetStateName(), state);
  // A reload that succeeds drops the whole list, the class's own tilt as well as the probe, so the
  // count is 0 and not merely one less.
  EXPECT_EQ(archer->GetBehaviours().Count(), 0);
  EXPECT_FALSE(archer->HasEffects());
  EXPECT_TRUE(archer->CustomChildren);

  // A new class in place: position, direction and up stay; the class shows
  // at once.
  const TVec3f position = archer->Position().GetAsAffine();
  archer->Direction().SetVector(0, 0, 1);
  // Read back after the turn, so that the values compared below are those the object held just
  // before the reload.
  const TVector4f direction = archer->Direction().AsVector(), up = archer->Up().AsVector();
  // The race is given in lower case and is still found, which the new base name proves.
  Lines("ReloadGameObjectBaseName(" + H(archer) + ", 'men', 'Knight');");
  EXPECT_EQ(archer->GetBaseName(), "Knight");
  EXPECT_EQ(Line("GetGameObjectBaseNameByHandle(" + H(archer) + ")"), "Knight");
  const TVec3f after = archer->Position().GetAsAffine();
  EXPECT_FLOAT_EQ(after.x, position.x);
  EXPECT_FLOAT_EQ(after.z, position.z);
  EXPECT_FLOAT_EQ(archer->Direction().AsVector().x, direction.x);
  EXPECT_FLOAT_EQ(archer->Direction().AsVector().z, direction.z);
  EXPECT_FLOAT_EQ(archer->Up().AsVector().y, up.y);
  // No frame has run since the call, yet the archer already gives the same LOD actor as the race's
  // Knight item.
  EXPECT_EQ(archer->GetLODActor(), knight->GetLODActor());
}

// A reload from a state the object's own machine runs: the old behaviours
// and effects are held until the next frame, not freed under the run.
TEST_F(SampleObjects, AReloadFromTheObjectsOwnStateHoldsWhatItTakesUntilTheNextFrame) {
  project->SetMode(TXProjectMode::pmRun);
  // Gives the reload at least one behaviour to take away, so that something must be held
  // afterwards.
  archer->GetBehaviours().AddNew<IdleProbeBehaviour>();
  // The second statement keeps the script running after the reload, which is when the object's old
  // parts must still exist.
  AddState(archer, "Reload",
           "ReloadGameObjectBaseName(GetGameObjectMyHandle(), '', 'Knight');\n"
           "SetGameObjectMyBoolValue('Reloaded', True);");
  archer->ExecuteStateNow("Reload");
  EXPECT_EQ(archer->GetBaseName(), "Knight");
  // A lower bound, since the class's own parts may be held along with the probe. One frame later
  // nothing at all may be left.
  EXPECT_GE(DMScriptInstance().HeldCount(), 1u);
  Frame(0.05);
  EXPECT_EQ(DMScriptInstance().HeldCount(), 0u);
}

// ---------------------------------------------------------------------------
// States and delays

TEST_F(SampleObjects, ExecuteOnAMachineThatIsNotActiveOnlySwitches) {
  // The state's only effect is a variable, which tells being switched to Mark apart from having
  // run it.
  AddState(ranger, "Mark", "SetGameObjectMyBoolValue('Marked', True);");
  Lines("SetGameObjectStateMachineActiveByHandle(" + H(ranger) + ", False);");
  Lines("GameObjectExecuteStateByHandle(" + H(ranger) + ", 'Mark');");
  EXPECT_EQ(ranger->GetStateName(), "Mark");
  // A variable that was never written reads as empty text, so this shows that the body did not run
  // although the state's name changed. Once the machine is active, the same call runs the body and
  // True is stored as "1".
  EXPECT_EQ(ranger->GetStateMachine()->GetValueByName("Marked"), "");
  Lines("SetGameObjectStateMachineActiveByHandle(" + H(ranger) + ", True);");
  Lines("GameObjectExecuteStateByHandle(" + H(ranger) + ", 'Mark');");
  EXPECT_EQ(ranger->GetStateMachine()->GetValueByName("Marked"), "1");
}

// Delays over game time: each case asks for delays from a script, then the
// frame clock runs; the states count their runs in the object's variables.
TEST_F(SampleObjects, DelayedStatesRunOnceTheirTimeHasPassed) {
  struct Case {
    const char* what;
    std::string script;   // run once at time 0
    double speed;         // game speed
    double checkAt;       // game-clock seconds after the script
    int32_t a, b;         // runs of A and B by then
    const char* waiting;  // GetGameObjectDelayExecuteStateNameByHandle then
  };
  const std::string h = H(ranger);
  // An object has room for one waiting state. In the second case neither timer of 1.0 has passed
  // at 0.5, so A can only have run because B took its place. In the first, the check at 1.2 lies
  // between the kept timer of 1.0 and the ignored one of 5.0. At speed 2 the clock covers 1.4 in
  // 0.7 s, short of 1.5, and 1.6 in 0.8 s, past it.
  const Case cases[] = {
      {"the same name twice keeps the first timer",
       "GameObjectDelayExecuteStateByHandle(" + h + ", 'A', 1.0);\nGameObjectDelayExecuteStateByHandle(" + h +
           ", 'a', 5.0);",
       1, 1.2, 1, 0, ""},
      {"another name runs the waiting state at once",
       "GameObjectDelayExecuteStateByHandle(" + h + ", 'A', 1.0);\nGameObjectDelayExecuteStateByHandle(" + h +
           ", 'B', 1.0);",
       1, 0.5, 1, 0, "B"},
      {"a delay of 0 runs at once", "GameObjectDelayExecuteStateByHandle(" + h + ", 'A', 0);", 1, 0.0, 1, 0, ""},
      {"a cancelled delay never runs",
       "GameObjectDelayExecuteStateByHandle(" + h + ", 'A', 1.0);\nGameObjectCancelDelayExecuteStateByHandle(" + h +
           ");",
       1, 2.0, 0, 0, ""},
      {"at speed 2 a delay of 1.5 has not run after 0.7 s", "GameObjectDelayExecuteStateByHandle(" + h + ", 'A', 1.5);",
       2, 0.7, 0, 0, "A"},
      {"at speed 2 a delay of 1.5 has run after 0.8 s", "GameObjectDelayExecuteStateByHandle(" + h + ", 'A', 1.5);", 2,
       0.8, 1, 0, ""},
  };
  project->SetMode(TXProjectMode::pmRun);
  TXDateTimeManager* clock = ranger->GetDateTimeManager();
  ASSERT_NE(clock, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddState(ranger, "A",
             "SetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'RunsA', "
             "GetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'RunsA') + 1);");
    AddState(ranger, "B",
             "SetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'RunsB', "
             "GetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'RunsB') + 1);");
    // Both counters start again from zero, because the same ranger and its variables serve all the
    // cases.
    ranger->GetStateMachine()->SetValueByName("RunsA", "0");
    ranger->GetStateMachine()->SetValueByName("RunsB", "0");
    ranger->SetStateMachineActive(true);
    // The case's speed multiplies the clock's normal factor, so 1 means normal speed and not a raw
    // factor of 1.
    clock->SetSpeedFactor(float(c.speed) * clock->GetNormalSpeedFactor());
    // One short frame passes between the change of speed and the script; it is not part of
    // checkAt.
    Frame(0.01);
    Lines(c.script);
    // Steps of 0.05 with the last one cut short, so that the frames add up to checkAt. The 1e-9
    // stops rounding from adding a tiny extra frame. With checkAt 0 no frame runs, so a delay of 0
    // must have run inside the script call itself.
    for (double t = 0; t + 1e-9 < c.checkAt; t += 0.05) Frame(std::min(0.05, c.checkAt - t));
    EXPECT_EQ(ranger->GetStateMachine()->GetIntValueByName("RunsA"), c.a);
    EXPECT_EQ(ranger->GetStateMachine()->GetIntValueByName("RunsB"), c.b);
    EXPECT_EQ(Line("GetGameObjectDelayExecuteStateNameByHandle(" + h + ")"), c.waiting);
    // Some cases end with a state still waiting, B in the second and A in the fifth. Left alone,
    // it could run during the next case and spoil its counts.
    ranger->CancelDelayExecuteState();
  }
}

// ---------------------------------------------------------------------------
// Variables

TEST_F(SampleObjects, VariablesReadAsTypedValuesAndFollowTheMachinesSwitch) {
  const std::string h = H(ranger);
  TXStateMachine* machine = ranger->GetStateMachine();
  ASSERT_NE(machine, nullptr);
  // The indices and counts below need a list that starts empty: three variables set here and two
  // by script make five, in the order they were added.
  machine->Variables->Clear();
  machine->SetValueByName("half", "1.5");
  machine->SetValueByName("word", "x");
  machine->SetValueByName("yes", "TRUE");
  // Values are kept as text and converted when read: text that is no number reads as 0, and "TRUE"
  // counts as true whatever its case.
  EXPECT_EQ(Line("FloatToStr(GetGameObjectFloatValueByHandle(" + h + ", 'half'))"), "1.5");
  EXPECT_EQ(Line("FloatToStr(GetGameObjectFloatValueByHandle(" + h + ", 'word'))"), "0");
  EXPECT_EQ(Line("BoolToStr(GetGameObjectBoolValueByHandle(" + h + ", 'yes'))"), Line("BoolToStr(True)"));
  Lines("SetGameObjectBoolValueByHandle(" + h + ", 'flag', True);\nSetGameObjectBoolValueByHandle(" + h +
        ", 'off', False);");
  EXPECT_EQ(machine->GetValueByName("flag"), "1");
  EXPECT_EQ(machine->GetValueByName("off"), "0");
  EXPECT_EQ(Line("GetGameObjectKeyNameIndByHandle(" + h + ", 1)"), "word");
  // A negative index is answered with False and is not an error.
  EXPECT_EQ(Line("BoolToStr(GetGameObjectValueIndExistedByHandle(" + h + ", -1))"), Line("BoolToStr(False)"));

  // Counts: 3 on 5 keeps the first three; on none appends three unnamed.
  EXPECT_EQ(Line("IntToStr(GetGameObjectVarsCountByHandle(" + h + "))"), "5");
  Lines("SetGameObjectVarsCountByHandle(" + h + ", 3);");
  EXPECT_EQ(machine->GetVarsCount(), 3);
  // Shortening cuts from the end: half, word and yes stay, flag and off go.
  EXPECT_EQ(machine->GetNameByIndex(2), "yes");
  Lines("GameObjectClearVariablesByHandle(" + h + ");");
  EXPECT_EQ(machine->GetVarsCount(), 0);
  Lines("SetGameObjectVarsCountByHandle(" + h + ", 3);");
  ASSERT_EQ(machine->GetVarsCount(), 3);
  EXPECT_EQ(machine->GetNameByIndex(0), "");
  // From map scripts: a huge count changes nothing, a negative one empties.
  Lines("SetGameObjectVarsCountByHandle(" + h + ", 70000);");
  EXPECT_EQ(machine->GetVarsCount(), 3);
  Lines("SetGameObjectVarsCountByHandle(" + h + ", -1);");
  EXPECT_EQ(machine->GetVarsCount(), 0);

  // A disabled machine: by name and Integer by index do nothing, the text
  // by index still writes.
  machine->SetValueByName("n", "7");
  // The list was emptied just before n was added, so n is at index 0 and the writes by index below
  // reach the same variable as the write by name.
  ranger->GetStateMachineProperty()->Enabled = false;
  Lines("SetGameObjectIntValueByHandle(" + h + ", 'n', 9);\nSetGameObjectIntValueIndByHandle(" + h +
        ", 0, 9);\nSetGameObjectValueIndByHandle(" + h + ", 0, 'text');");
  EXPECT_EQ(Line("IntToStr(GetGameObjectIntValueByHandle(" + h + ", 'n'))"), "0");
  EXPECT_EQ(Line("BoolToStr(GetGameObjectStateMachineEnabledByHandle(" + h + "))"), Line("BoolToStr(False)"));
  ranger->GetStateMachineProperty()->Enabled = true;
  EXPECT_EQ(machine->GetValueByName("n"), "text");

  // The class's classification: a missing key and index give "".
  EXPECT_EQ(Line("GetGameObjectStringPropertyClassificationValueByKey(" + h + ", 'NoSuchKey')"), "");
  EXPECT_EQ(Line("GetGameObjectStringPropertyClassificationValueByIndex(" + h + ", -1)"), "");
  const TXStringProperty* strings = ranger->Properties()->StringProperty();
  ASSERT_NE(strings, nullptr);
  // Compared with the class's own data, so the check holds whatever the sample game's content
  // defines.
  EXPECT_EQ(Line("IntToStr(GetGameObjectStringPropertyClassificationsCount(" + h + "))"),
            std::to_string(strings->Classification().Count()));
  // A class may have no classification entries. If it has some, the first pair supplies both the
  // key to ask for and the value to expect.
  if (strings->Classification().Count() > 0) {
    EXPECT_EQ(Line("GetGameObjectStringPropertyClassificationValueByKey(" + h + ", '" +
                   strings->Classification().Names(0) + "')"),
              strings->Classification().ValueFromIndex(0));
  }
}

// ---------------------------------------------------------------------------
// Unique ids and the states tag

TEST_F(SampleObjects, UniqueIdsAndTheStatesTag) {
  TXSpacePartition* space = project->SpacePartition();
  ASSERT_NE(space, nullptr);
  const std::string h = H(ranger);
  const int32_t id = std::stoi(Line("IntToStr(GameObjectMakeUniqId(" + h + "))"));
  // Real ids start above 0, because 0 is the answer for an object without an id and finds no
  // object when looked up.
  EXPECT_GT(id, 0);
  EXPECT_EQ(space->FindUniqueIdOf(ranger), id);
  EXPECT_EQ(Line("IntToStr(GetGameObjectUniqueIdByHandle(" + h + "))"), std::to_string(id));
  EXPECT_EQ(Line("IntToStr(GetGameObjectHandleByUniqueId(" + std::to_string(id) + "))"), h);
  EXPECT_EQ(Line("IntToStr(GetGameObjectHandleByUniqueId(0))"), "0");
  // Moved to another id: the old slot is free.
  Lines("GameObjectChangeUniqIdByHandle(" + h + ", " + std::to_string(id + 40) + ");");
  EXPECT_EQ(Line("IntToStr(GetGameObjectUniqueIdByHandle(" + h + "))"), std::to_string(id + 40));
  // The object must not be reachable under two ids: after the move from id to id + 40, the first
  // slot gives null.
  EXPECT_EQ(space->GetObjectByUniqueId(id), nullptr);
  // Beyond the partition's ids: refused.
  Lines("GameObjectChangeUniqIdByHandle(" + h + ", " + std::to_string(TXSpacePartition::MaxUniqueId + 1) + ");");
  // MaxUniqueId + 1 is the first id out of range. The refused change leaves the ranger with the id
  // it had, not with none.
  EXPECT_EQ(space->FindUniqueIdOf(ranger), id + 40);
  Lines("ClearGameObjectsUniqId;");
  EXPECT_EQ(Line("IntToStr(GetGameObjectUniqueIdByHandle(" + h + "))"), "0");
  // The list is indexed by id and 0 stands for no id, so clearing leaves one entry and not an
  // empty list.
  EXPECT_EQ(space->UniqueGOList().Count(), 1);

  // A child object has no id.
  TXGameObject* child = archer->AddNewChild("Flag", "Men");
  // The child may not have been made, in which case there is nothing to ask about.
  if (child) {
    EXPECT_EQ(Line("IntToStr(GameObjectMakeUniqId(" + H(child) + "))"), "0");
  }

  // The same tag sets no flag; a new one sets 4 and 8 (the record
  // manager's object pass runs TagStatesChanged for them).
  ranger->StatesTagFlags = 0;
  // This call counts as no change only because the ranger's tag is still 0 at this point.
  Lines("SetGameObjectStatesTagByHandle(" + h + ", 0);");
  EXPECT_EQ(ranger->StatesTagFlags, 0);
  Lines("SetGameObjectStatesTagByHandle(" + h + ", 6);");
  EXPECT_EQ(ranger->StatesTag, 6);
  // Masked to the two flags in question, so other bits in the field do not matter here.
  EXPECT_EQ(ranger->StatesTagFlags & (StatesTagRunChanged | StatesTagUnrecorded),
            StatesTagRunChanged | StatesTagUnrecorded);
  EXPECT_EQ(Line("BoolToStr(GetGameObjectStatesTagForceUpdateByHandle(" + h + "))"), Line("BoolToStr(True)"));
  // Cleared once more to show that forcing an update raises the flag by itself: the tag stays 6,
  // and the previous tag, set by hand to 3, is left alone until its own reset call.
  ranger->StatesTagFlags = 0;
  ranger->PrevStatesTag = 3;
  Lines("SetGameObjectStatesTagForceUpdateByHandle(" + h + ");");
  EXPECT_EQ(ranger->StatesTag, 6);
  EXPECT_EQ(Line("BoolToStr(GetGameObjectStatesTagForceUpdateByHandle(" + h + "))"), Line("BoolToStr(True)"));
  EXPECT_EQ(Line("IntToStr(GetGameObjectPrevStatesTagByHandle(" + h + "))"), "3");
  Lines("ResetGameObjectPrevStatesTagByHandle(" + h + ");");
  EXPECT_EQ(ranger->PrevStatesTag, 0);
}

// ---------------------------------------------------------------------------
// End to end: a state of the archer in pmRun on the real frame clock.

TEST_F(SampleObjects, AnArchersStateDelaysItsReportOnTheFrameClock) {
  project->SetMode(TXProjectMode::pmRun);
  // Probe asks for the delay and then leaves for Idle at once, so Report has to come due although
  // the state that asked for it is no longer the current one.
  AddState(archer, "Probe",
           "SetGameObjectValueByHandle(GetGameObjectMyHandle(), 'Seen', GetGameObjectBaseNameByIndex('SYLVA', 0));\n"
           "GameObjectMyDelayExecuteState('Report', 1.5);\n"
           "GameObjectMySwitchToState('Idle');");
  AddState(
      archer, "Report",
      "SetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'Id', GameObjectMakeUniqId(GetGameObjectMyHandle()));\n"
      "GameObjectMySwitchToState('Idle');");
  // Gives the variable a known number, so that 0 below means that Report has not run yet.
  archer->GetStateMachine()->SetValueByName("Id", "0");
  Frame(0.02);
  archer->ExecuteStateNow("Probe");
  // ExecuteStateNow runs the body within the call, so the result is there before another frame
  // passes.
  EXPECT_EQ(archer->GetStateMachine()->GetValueByName("Seen"), "Ranger");
  // The two loops stop on either side of the delay of 1.5: nothing may have happened at 1.4, and
  // the report must be in by 1.6.
  for (int i = 0; i < 28; ++i) Frame(0.05);  // 1.4 s
  EXPECT_EQ(archer->GetStateMachine()->GetIntValueByName("Id"), 0);
  for (int i = 0; i < 4; ++i) Frame(0.05);  // 1.6 s
  const int32_t id = archer->GetStateMachine()->GetIntValueByName("Id");
  EXPECT_GT(id, 0);
  // The id the script stored has to be the one under which the partition knows the archer.
  EXPECT_EQ(id, project->SpacePartition()->FindUniqueIdOf(archer));
}

}  // namespace
