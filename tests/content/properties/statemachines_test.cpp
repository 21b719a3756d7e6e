// The state-machine library and the state-machine property with real
// machine files and real script states: one master per file shared by every
// copy, reloads while copies run (and while the reloaded state itself
// runs), the property's keys, cached event-state indexes and record.
#include <gtest/gtest.h>

#include <cstdio>

#include "../content_fixture.h"
#include "../script_fixture.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/statemachinelibrary.h"
#include "script/statemachine.h"

using namespace engine;
using namespace engine::test;

namespace {

constexpr const char* kUnitFile = "data\\scripts\\unit.txt";
constexpr const char* kUnitPath = "data/scripts/unit.txt";

// Two states: Hit adds one to "Hits", Mark sets "Mark".
std::string UnitMachine(int hitStep = 1) {
  return MachineFile(
      {{"Hit", "SetIntValueByName('Hits', GetIntValueByName('Hits') + " + std::to_string(hitStep) + ");"},
       {"Mark", "SetIntValueByName('Mark', 7);"}});
}

using StateMachineLibrary = ScriptFolderTest;

TEST_F(StateMachineLibrary, OneMasterPerFileCopiesShareItsStatesAndKeepTheirOwnVariables) {
  WriteDataFile(kUnitPath, UnitMachine());
  TXStateMachineLibrary library;
  TXStateMachine* master = library.GetStateMachine(kUnitFile);
  ASSERT_EQ(master->GetStateCount(), 2);
  // A second request in other letter case answers the same master without
  // reading the file again.
  WriteDataFile(kUnitPath, MachineFile({{"Other", ""}}));
  EXPECT_EQ(library.GetStateMachine("DATA\\Scripts\\UNIT.TXT"), master);
  EXPECT_EQ(master->GetStateName(0), "Hit");
  EXPECT_EQ(library.Count(), 1);
  EXPECT_EQ(library.FindStateMachine("data\\scripts\\Unit.txt"), master);
  EXPECT_EQ(library.FindStateMachine("data\\scripts\\other.txt"), nullptr);
  EXPECT_EQ(library.IndexOfFileName("data\\scripts\\other.txt"), -1);
  EXPECT_EQ(library.Count(), 1) << "FindStateMachine loads nothing";

  {
    TXStateMachine first, second;
    first.AssignFrom(master);
    second.AssignFrom(master);
    EXPECT_EQ(first.States, master->States);
    EXPECT_EQ(second.States, master->States);
    EXPECT_EQ(first.FileName, kUnitFile);

    EXPECT_GT(first.ExecuteStateByName("Hit"), 0);
    EXPECT_GT(first.ExecuteStateByName("Hit"), 0);
    EXPECT_EQ(first.GetIntValueByName("Hits"), 2);
    EXPECT_FALSE(second.ValueExists("Hits"));
    EXPECT_FALSE(master->ValueExists("Hits"));
    // The code was compiled once, for every copy.
    auto* hit = static_cast<TXScriptState*>(master->GetStateAt(0));
    TDSProgram* program = hit->Program();
    ASSERT_NE(program, nullptr);
    EXPECT_GT(second.ExecuteStateByName("Hit"), 0);
    EXPECT_EQ(hit->Program(), program);
    EXPECT_EQ(second.GetIntValueByName("Hits"), 1);
  }

  // A missing file gives an empty master that keeps the name; later
  // requests answer it again.
  TXStateMachine* missing = library.GetStateMachine("data\\scripts\\none.txt");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetStateCount(), 0);
  EXPECT_EQ(missing->FileName, "data\\scripts\\none.txt");
  EXPECT_EQ(library.GetStateMachine("data\\scripts\\NONE.txt"), missing);
  EXPECT_EQ(library.Count(), 2);

  // Indexes outside the list answer nothing; AddNew appends an empty one.
  EXPECT_EQ(library.GetItem(-1), nullptr);
  EXPECT_EQ(library.GetItem(2), nullptr);
  EXPECT_EQ(library.GetItem(1), missing);
  EXPECT_EQ(library.AddNew(), 2);
  EXPECT_EQ(library.GetItem(2)->GetStateCount(), 0);
}

TEST_F(StateMachineLibrary, ReloadWithAsManyStatesChangesTheCodeEveryCopyRuns) {
  WriteDataFile(kUnitPath,
                UnitMachine(1) + "section.begin\n   CurrentState = Mark\n   Variables.Level = 3\nsection.end\n");
  TXStateMachineLibrary library;
  TXStateMachine* master = library.GetStateMachine(kUnitFile);
  std::vector<TXBaseState*> states = master->States;
  TXStateMachine copy;
  copy.AssignFrom(master);
  EXPECT_GT(copy.ExecuteStateByName("Hit"), 0);
  EXPECT_EQ(copy.GetIntValueByName("Hits"), 1);

  // The same two states, another step and other settings.
  WriteDataFile(kUnitPath,
                UnitMachine(10) + "section.begin\n   CurrentState = Hit\n   Variables.Level = 9\nsection.end\n");
  EXPECT_EQ(library.ReloadByFileName("Data\\Scripts\\Unit.txt"), master);
  EXPECT_EQ(master->States, states) << "the state objects stay";
  EXPECT_EQ(master->GetCurrentStateName(), "Mark");
  EXPECT_EQ(master->GetIntValueByName("Level"), 3);

  EXPECT_GT(copy.ExecuteStateByName("Hit"), 0);
  EXPECT_EQ(copy.GetIntValueByName("Hits"), 11);

  // ReloadAll reloads each master the same way.
  WriteDataFile(kUnitPath, UnitMachine(100));
  library.ReloadAll();
  EXPECT_GT(copy.ExecuteStateByName("Hit"), 0);
  EXPECT_EQ(copy.GetIntValueByName("Hits"), 111);

  EXPECT_EQ(library.ReloadMachine(-1), nullptr);
  EXPECT_EQ(library.ReloadMachine(library.Count()), nullptr);
  EXPECT_EQ(library.ReloadByFileName("data\\scripts\\never.txt"), nullptr);
  EXPECT_EQ(library.Count(), 1);
}

TEST_F(StateMachineLibrary, StatesAMasterGivesUpStayAliveForItsCopies) {
  WriteDataFile(kUnitPath, UnitMachine(1));
  TXStateMachineLibrary library;
  TXStateMachine* master = library.GetStateMachine(kUnitFile);
  TXStateMachine before;
  before.AssignFrom(master);
  EXPECT_GT(before.ExecuteStateByName("Hit"), 0);

  // A state more: the master gets new state objects, earlier copies keep
  // running the old code.
  WriteDataFile(kUnitPath, UnitMachine(10) + MachineFile({{"Extra", ""}}));
  EXPECT_EQ(library.ReloadByFileName(kUnitFile), master);
  ASSERT_EQ(master->GetStateCount(), 3);
  EXPECT_NE(master->GetStateAt(0), before.GetStateAt(0));
  TXStateMachine after;
  after.AssignFrom(master);
  EXPECT_GT(before.ExecuteStateByName("Hit"), 0);
  EXPECT_GT(after.ExecuteStateByName("Hit"), 0);
  EXPECT_EQ(before.GetIntValueByName("Hits"), 2);
  EXPECT_EQ(after.GetIntValueByName("Hits"), 10);

  // A file that has gone leaves the master as it was.
  std::remove(kUnitPath);
  EXPECT_EQ(library.ReloadMachine(0), master);
  EXPECT_EQ(master->GetStateCount(), 3);
  EXPECT_EQ(master->GetStateAt(0), after.GetStateAt(0));

  // Clear frees the masters; both generations of states still run.
  library.Clear();
  EXPECT_EQ(library.Count(), 0);
  EXPECT_GT(before.ExecuteStateByName("Hit"), 0);
  EXPECT_GT(after.ExecuteStateByName("Mark"), 0);
  EXPECT_EQ(before.GetIntValueByName("Hits"), 3);
  EXPECT_EQ(after.GetIntValueByName("Mark"), 7);
}

TEST_F(StateMachineLibrary, AStateThatReplacesItsOwnMasterFinishesItsRun) {
  // The running state asks for its own master to be replaced (a reload with
  // another number of states, or Clear) and goes on afterwards.
  struct Case {
    const char* name;
    const char* call;
  } cases[] = {{"whole reload", "ReloadLibrary('data\\scripts\\unit.txt');"}, {"clear", "ClearLibrary;"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDataFile(kUnitPath,
                  MachineFile({{"Swap", std::string("SetIntValueByName('Before', 1); ") + c.call +
                                            " SetIntValueByName('After', GetIntValueByName('Before') + 1);"}}));
    TXStateMachineLibrary library;
    g_scriptLibrary = &library;
    TXStateMachine copy;
    copy.AssignFrom(library.GetStateMachine(kUnitFile));
    WriteDataFile(kUnitPath, UnitMachine());
    EXPECT_GT(copy.ExecuteStateByName("Swap"), 0);
    EXPECT_EQ(copy.GetIntValueByName("After"), 2);
    // The copy still lists the state it ran, and runs it again.
    EXPECT_GT(copy.ExecuteStateByName("Swap"), 0);
    EXPECT_EQ(copy.GetIntValueByName("After"), 2);
    g_scriptLibrary = nullptr;
  }
}

// ---------------------------------------------------------------------------
// TXStateMachineProperty

using StateMachineProperty = ScriptFolderTest;

TEST_F(StateMachineProperty, DefaultsAndProgressOptions) {
  TXStateMachineProperty fresh(nullptr);
  EXPECT_FALSE(fresh.Active);
  EXPECT_EQ(fresh.GetStateMachine()->GetStateCount(), 0);
  EXPECT_EQ(fresh.StateMachineProgressOption, TXStateMachineProgressOption::smpoNever);
  EXPECT_EQ(fresh.StateMachineProgressChildrenOption, TXStateMachineProgressChildrenOption::smpcoNever);
  EXPECT_EQ(fresh.StateMachineInterval, 0);

  using P = TXStateMachineProgressOption;
  using C = TXStateMachineProgressChildrenOption;
  struct Case {
    const char* keys;
    P progress;
    C children;
  } cases[] = {
      {"StateMachineProgressOption = smpoAlways\nStateMachineProgressChildrenOption = smpcoLowerPriority",
       P::smpoAlways, C::smpcoLowerPriority},
      {"StateMachineProgressOption = SMPOACTIVE\nStateMachineProgressChildrenOption = smpcoLowerPrio", P::smpoActive,
       C::smpcoNever},
      {"StateMachineProgressOption = smpoAlway\nStateMachineProgressChildrenOption = smpcoAnyPriority", P::smpoNever,
       C::smpcoAnyPriority},
  };
  for (const Case& c : cases) {
    TXStateMachineProperty property(nullptr);
    LoadSection(property, c.keys);
    EXPECT_EQ(property.StateMachineProgressOption, c.progress) << c.keys;
    EXPECT_EQ(property.StateMachineProgressChildrenOption, c.children) << c.keys;
  }
  // An unknown name keeps the value loaded before.
  TXStateMachineProperty property(nullptr);
  LoadSection(property, "StateMachineProgressChildrenOption = smpcoHigherPriority");
  LoadSection(property, "StateMachineProgressChildrenOption = smpcoHigher");
  EXPECT_EQ(property.StateMachineProgressChildrenOption, C::smpcoHigherPriority);
}

constexpr const char* kClassFile = R"(
section.begin
   ClassName = StateMachineProperty
   Enabled = True
   Active = True
   StateMachine.LoadFromFile = %s
   DefaultRunStateName = Hit
section.end
)";

std::string ClassWithMachine(const std::string& fileName) {
  std::string text = kClassFile;
  text.replace(text.find("%s"), 2, fileName);
  return text;
}

TEST_F(StateMachineProperty, ClassesNamingOneFileShareItsStatesAndObjectsRunTheirOwnVariables) {
  WriteDataFile(kUnitPath, UnitMachine());
  WriteDataFile("data/knight.txt", ClassWithMachine("data\\scripts\\unit.txt"));
  WriteDataFile("data/archer.txt", ClassWithMachine("DATA\\SCRIPTS\\UNIT.TXT"));
  TXStateMachineLibrary library;
  {
    TXProperties knight, archer;
    knight.SetStateMachineLibrary(&library);
    archer.SetStateMachineLibrary(&library);
    knight.LoadFromFile("data/knight.txt");
    archer.LoadFromFile("data/archer.txt");
    ASSERT_EQ(library.Count(), 1);
    TXStateMachine* master = library.GetItem(0);
    TXStateMachine* knightMachine = knight.StateMachineProperty()->GetStateMachine();
    TXStateMachine* archerMachine = archer.StateMachineProperty()->GetStateMachine();
    EXPECT_TRUE(knight.StateMachineProperty()->Active);
    EXPECT_EQ(knightMachine->States, master->States);
    EXPECT_EQ(archerMachine->States, master->States);
    EXPECT_NE(knightMachine, archerMachine);

    // Two game objects of the knight class: each definition owns a copy of
    // the enabled property, whose machine runs with its own variables.
    TXProperties first(&knight), second(&knight);
    TXStateMachine* firstMachine = first.StateMachineProperty()->GetStateMachine();
    ASSERT_NE(first.StateMachineProperty(), knight.StateMachineProperty());
    EXPECT_EQ(firstMachine->States, master->States);
    EXPECT_GT(firstMachine->ExecuteStateByName(first.StateMachineProperty()->DefaultRunStateName), 0);
    EXPECT_EQ(firstMachine->GetIntValueByName("Hits"), 1);
    for (TXStateMachine* other :
         {second.StateMachineProperty()->GetStateMachine(), knightMachine, archerMachine, master})
      EXPECT_FALSE(other->ValueExists("Hits"));
  }

  // Without a library (a free-standing property) the key loads nothing.
  TXStateMachineProperty loose(nullptr);
  LoadSection(loose, "StateMachine.LoadFromFile = data\\scripts\\unit.txt");
  EXPECT_EQ(loose.GetStateMachine()->GetStateCount(), 0);
  EXPECT_EQ(library.Count(), 1);
}

TEST_F(StateMachineProperty, EventStateIndexesAreCachedAndCheckedAgainstTheirNames) {
  TXStateMachine ordered, reordered;
  for (const char* name : {"Init", "Loaded", "Saving"}) ordered.AddScriptState(name);
  for (const char* name : {"Loaded", "Saving", "Init"}) reordered.AddScriptState(name);

  TXStateMachineProperty property(nullptr);
  property.SetStateMachine(&ordered);
  property.AfterLoadStateName = "loaded";
  property.BeforeSaveStateName = "Saving";
  property.InLoadStateName = "Nowhere";
  EXPECT_EQ(property.AfterLoadStateIndex(), 1);
  EXPECT_EQ(property.BeforeSaveStateIndex(), 2);
  EXPECT_EQ(property.InLoadStateIndex(), -1);
  // Another machine whose states stand elsewhere: the cache no longer names
  // the state, so the names are looked up again.
  property.SetStateMachine(&reordered);
  EXPECT_EQ(property.AfterLoadStateIndex(), 0);
  EXPECT_EQ(property.BeforeSaveStateIndex(), 1);
  property.AfterLoadStateName = "Init";
  EXPECT_EQ(property.AfterLoadStateIndex(), 2);

  // The tag-states index is looked up once per name.
  property.SetTagStatesChangedStateName("TagsChanged");
  EXPECT_EQ(property.TagStatesChangedStateIndex(), -1);
  property.GetStateMachine()->AddScriptState("TagsChanged");
  EXPECT_EQ(property.TagStatesChangedStateIndex(), -1) << "no new lookup until the name is set";
  property.SetTagStatesChangedStateName("TagsChanged");
  EXPECT_EQ(property.TagStatesChangedStateIndex(), 3);
  // Loading a section resets it, with or without the key.
  property.GetStateMachine()->RemoveState(property.GetStateMachine()->GetStateAt(3));
  LoadSection(property, "Active = True");
  EXPECT_EQ(property.TagStatesChangedStateName(), "TagsChanged");
  EXPECT_EQ(property.TagStatesChangedStateIndex(), -1);

  // Assign takes the names with their caches; UpdateFrom takes the tag
  // name through its setter and leaves InLoadStateName alone.
  TXStateMachineProperty assigned(nullptr), updated(nullptr);
  assigned.Assign(&property);
  EXPECT_EQ(assigned.GetStateMachine()->States, property.GetStateMachine()->States);
  EXPECT_EQ(assigned.InLoadStateName, "Nowhere");
  assigned.GetStateMachine()->AddScriptState("TagsChanged");
  EXPECT_EQ(assigned.TagStatesChangedStateIndex(), -1) << "the cache came with the name";
  updated.InLoadStateName = "Mine";
  EXPECT_TRUE(updated.UpdateFrom(&assigned));
  EXPECT_EQ(updated.InLoadStateName, "Mine");
  EXPECT_EQ(updated.AfterLoadStateName, "Init");
  EXPECT_EQ(updated.TagStatesChangedStateIndex(), 3) << "UpdateFrom set the name anew";
}

TEST_F(StateMachineProperty, RecordAndSectionRoundTrip) {
  WriteDataFile(kUnitPath, UnitMachine());
  TXStateMachineLibrary library;
  TXProperties definition;
  definition.SetStateMachineLibrary(&library);
  TXStateMachineProperty& property = *definition.StateMachineProperty();
  LoadSection(property,
              "Enabled = True\nActive = True\nStateMachine.LoadFromFile = data\\scripts\\unit.txt\n"
              "DefaultInitStateName = Mark\nDestroyStateName = D\nDefaultRunStateName = Hit\n"
              "DesignTimeInitStateName = DI\nDesignTimeRunStateName = DR\nAfterLoadStateName = Hit\n"
              "BeforeSaveStateName = Mark\nInLoadStateName = Mark\nTagStatesChangedStateName = Hit\n"
              "StateMachineProgressOption = smpoVisible\nStateMachineProgressChildrenOption = smpcoAnyPriority\n"
              "StateMachinePriority = -4\nStateMachineInterval = 250");
  property.GetStateMachine()->SelectStateByName("Mark");
  property.GetStateMachine()->SetIntValueByName("Hits", 5);

  // The section names the file the machine was taken from; loading it
  // takes the library's master again.
  std::string text = SectionText(property);
  EXPECT_NE(text.find("data\\scripts\\unit.txt"), std::string::npos);
  TXProperties other;
  other.SetStateMachineLibrary(&library);
  LoadDefinitionBytes(other, text);
  EXPECT_EQ(SectionText(*other.StateMachineProperty()), text);
  EXPECT_EQ(other.StateMachineProperty()->GetStateMachine()->States, library.GetItem(0)->States);
  EXPECT_EQ(library.Count(), 1);

  // The record: base bytes, Active, the machine's own record (the shared
  // states as markers 0), the nine names, the options, priority, interval.
  std::string bytes = RecordBytes(property);
  std::string head = Bytes({1, 0, 1}) + Int32(2) + Int32(0) + Int32(0) + Text("Mark");
  std::string tail = Text("Hit") + Bytes({0, 2}) + Int32(-4) + Int32(250);
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

  // Read into a property whose machine shares the same states: write, read,
  // write gives the same bytes; the tag index is looked up anew.
  TXStateMachineProperty read(nullptr);
  read.SetStateMachine(library.GetItem(0));
  read.SetTagStatesChangedStateName("Mark");
  EXPECT_EQ(read.TagStatesChangedStateIndex(), 1);
  ReadRecord(read, bytes);
  EXPECT_EQ(RecordBytes(read), bytes);
  EXPECT_EQ(read.GetStateMachine()->GetIntValueByName("Hits"), 5);
  EXPECT_EQ(read.GetStateMachine()->GetCurrentStateName(), "Mark");
  EXPECT_EQ(read.TagStatesChangedStateIndex(), 0);
  EXPECT_EQ(read.StateMachinePriority, -4);
}

}  // namespace
