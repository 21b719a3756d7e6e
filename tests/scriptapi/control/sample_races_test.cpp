// The sample game folder's races, loaded as the resource configuration
// loads them, run their scripts with the whole script API registered, as
// the program runs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../../content/fake_lodactors.h"
#include "../api_fixture.h"
#include "content/objectcollection.h"
#include "content/properties/cmds.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/properties/statemachinelibrary.h"
#include "content/races.h"
#include "script/statemachine.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

class SampleRaces : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    // Names in the races file are relative to the game folder.
    ASSERT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);
  }
};

TEST_F(SampleRaces, LoadAsTheResourceConfigurationLoadsThemAndRunTheirScripts) {
  FakeLODActorLibrary actors;
  TXRaces races(&actors);
  races.LoadFromFile("data\\races\\races.txt");
  ASSERT_EQ(races.RaceCount(), 2);
  TXStateMachineLibrary* library = races.GetStateMachineLibrary();
  // The units share one machine file; each race, the standard, the elves'
  // oak and both races' groups have their own.
  ASSERT_EQ(library->Count(), 6);
  TXStateMachine* master = library->GetItem(library->IndexOfFileName("data\\scripts\\unit.txt"));
  ASSERT_NE(master, nullptr);
  ASSERT_EQ(master->GetStateCount(), 17)
      << "Init, Idle, the sentry's PathDone and Arrived, the four commands' states, Alert, the ranger's Meet and "
         "WalkOn, and the fight's Engage, Fight, Struck, Die, Fallen and Gone";

  for (int r = 0; r < races.RaceCount(); ++r) {
    TXRace* race = races.GetRace(r);
    SCOPED_TRACE(race->Name);
    EXPECT_TRUE(race->Enabled);
    TXStateMachine* global = library->GetItem(library->IndexOfFileName(race->GetGlobalStateMachine()->FileName));
    ASSERT_NE(global, nullptr) << race->GetGlobalStateMachine()->FileName;
    EXPECT_NE(global, master);
    EXPECT_EQ(race->GetGlobalStateMachine()->States, global->States);
    ASSERT_GE(race->CountObjectCollection(), 2);
    for (int i = 0; i < race->CountObjectCollection(); ++i) {
      TXObjectItem* item = race->GetObjectItem(i);
      SCOPED_TRACE(item->PropertiesFileName);
      EXPECT_FALSE(item->GetBaseName().empty());
      EXPECT_EQ(item->GetRaceName(), race->Name);
      EXPECT_EQ(race->FindObjectItem(item->GetBaseName()), item);
      TXProperties* definition = item->GetProperties();
      for (TXPropertySlot slot : {TXPropertySlot::psMain, TXPropertySlot::psString, TXPropertySlot::psCollisionMask,
                                  TXPropertySlot::psCollisionMesh, TXPropertySlot::psActor, TXPropertySlot::psMaterial})
        EXPECT_TRUE(definition->GetProperty(slot)->Enabled) << PropertySlotClassName(slot);
      EXPECT_GT(definition->CollisionMaskProperty()->Mask.Height(), 0);
      EXPECT_FALSE(item->GetLODActorName().empty());
      if (const TXStateMachine* machine = definition->StateMachineProperty()->GetStateMachine();
          definition->StateMachineProperty()->Enabled) {
        const TXStateMachine* own = library->GetItem(library->IndexOfFileName(machine->FileName));
        ASSERT_NE(own, nullptr) << machine->FileName;
        EXPECT_EQ(machine->States, own->States);
      }
    }
  }

  // A knight made from its class runs the sample script: Init, then Idle
  // every step; idling costs no health (only blows and arrows do).
  TXObjectItem* knight = races.FindRace("men")->FindObjectItem("knight");
  ASSERT_NE(knight, nullptr);
  TXProperties object(knight->GetProperties());
  TXStateMachineProperty* behaviour = object.StateMachineProperty();
  TXStateMachine* machine = behaviour->GetStateMachine();
  ASSERT_GT(machine->ExecuteStateByName(behaviour->DefaultInitStateName), 0);
  EXPECT_EQ(machine->GetCurrentStateName(), behaviour->DefaultRunStateName);
  for (int step = 0; step < 8; ++step) machine->RunCurrentStateDirect();
  EXPECT_EQ(machine->GetIntValueByName("Steps"), 8);
  EXPECT_EQ(machine->GetIntValueByName("Health"), 100);
  EXPECT_FALSE(knight->GetProperties()->StateMachineProperty()->GetStateMachine()->ValueExists("Steps"));
  EXPECT_EQ(LogText().find("Compile script error"), std::string::npos) << LogText();
}

// The unit carries placement, a selection marker and four commands whose
// states its script has (Move takes a stretch line, Face an arrow line); the
// archer marches on Move and Stop of the same script; the farm a flag child
// of a class of its race and a decal.
TEST_F(SampleRaces, UnitAndBuildingCarryPlacementCommandsMarkersChildrenAndDecals) {
  FakeLODActorLibrary actors;
  TXRaces races(&actors);
  races.LoadFromFile("data\\races\\races.txt");
  TXRace* men = races.FindRace("Men");
  ASSERT_NE(men, nullptr);

  TXProperties* knight = men->FindObjectItem("Knight")->GetProperties();
  EXPECT_TRUE(knight->MoveProperty()->Enabled);
  EXPECT_GT(knight->MoveProperty()->MoveStep, 0.0f);
  EXPECT_GT(knight->RotateProperty()->TurnStep, 0.0f);
  EXPECT_TRUE(knight->OffsetProperty()->AutoExt);
  EXPECT_TRUE(knight->SelectionProperty()->Enabled);
  EXPECT_GT(knight->SelectionProperty()->SelectionSize, 0.0f);
  const TXCmds& cmds = knight->CmdsProperty()->Cmds;
  ASSERT_EQ(cmds.Count(), 4);
  ASSERT_NE(cmds.DefaultCmd(), nullptr);
  EXPECT_TRUE(cmds.FindCmd("Move")->NeedTargetStretchLine);
  EXPECT_TRUE(cmds.FindCmd("Face")->NeedTargetArrowLine);
  const TXCmds& archerCmds = men->FindObjectItem("Archer")->GetProperties()->CmdsProperty()->Cmds;
  ASSERT_EQ(archerCmds.Count(), 2);
  EXPECT_TRUE(archerCmds.FindCmd("Move")->NeedTargetStretchLine);
  EXPECT_EQ(archerCmds.FindCmd("Move")->ID, cmds.FindCmd("Move")->ID) << "one Move for a mixed selection";

  // A knight made from its class runs each command's state.
  TXProperties object(knight);
  TXStateMachine* machine = object.StateMachineProperty()->GetStateMachine();
  ASSERT_GT(machine->ExecuteStateByName("Init"), 0);
  for (int i = 0; i < cmds.Count(); ++i) {
    const TXCmd* cmd = cmds.GetCmd(i);
    SCOPED_TRACE(cmd->Name);
    EXPECT_TRUE(cmd->Enable && cmd->Visible);
    ASSERT_GE(machine->IndexOfState(cmd->StateName), 0);
    ASSERT_GT(machine->ExecuteStateByName(cmd->StateName), 0);
    EXPECT_EQ(machine->GetIntValueByName("Order"), cmd->ID == 3 ? 0 : cmd->ID);
    EXPECT_EQ(machine->GetCurrentStateName(), "Idle");
  }
  // Attack wants a playable target: a knight, not a farm.
  const TXCmd* attack = cmds.FindCmd("attack");
  TXProperties* farm = men->FindObjectItem("Farm")->GetProperties();
  EXPECT_TRUE(attack->AcceptsTarget(knight));
  EXPECT_FALSE(attack->AcceptsTarget(farm));

  const TXAutoChildrenProperty& children = *farm->AutoChildrenProperty();
  ASSERT_TRUE(children.Enabled);
  ASSERT_EQ(children.MeshChildrenCount(), farm->ActorProperty()->CountUseableMeshes());
  for (int i = 0; i < children.MeshChildrenCount(); ++i) {
    const TXChildProperty* flag = children.GetMeshChildren(i)->GetChildProperty(0);
    ASSERT_NE(flag, nullptr);
    TXRace* race = races.FindRace(flag->RaceName);
    ASSERT_NE(race, nullptr);
    EXPECT_NE(race->FindObjectItem(flag->BaseName), nullptr) << flag->BaseName;
  }
  EXPECT_TRUE(farm->DecalProperty()->Enabled);
  EXPECT_FALSE(farm->DecalProperty()->DefaultDecalName.empty());
  EXPECT_EQ(LogText().find("Compile script error"), std::string::npos) << LogText();
}

}  // namespace
