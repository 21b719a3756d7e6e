// Races and their object collections on real files: the races file, the
// collections and class definitions it names, the one state-machine file
// that races and classes share, the name index of a collection, the LOD
// actor entries reached through a stand-in library, and the sample game
// folder's races loaded the way the resource configuration loads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "content/cmds.h"
#include "content/objectcollection.h"
#include "content/objectproperties.h"
#include "content/properties.h"
#include "content/races.h"
#include "content/slotproperties.h"
#include "content/statemachinelibrary.h"
#include "script/statemachine.h"
#include "script_fixture.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

// ---------------------------------------------------------------------------
// A stand-in LOD actor library: entries by name that count their loads.
// Actors are opaque here; only their identity is compared.

class FakeLibItem : public ILODActorLibItem {
 public:
  explicit FakeLibItem(std::string file) : file_(std::move(file)) {}
  TXLODActor* GetLODActor() const override { return reinterpret_cast<TXLODActor*>(const_cast<FakeLibItem*>(this)); }
  std::string GetLODActorFileName() const override { return file_; }
  void Request() override { requested = true; }
  bool GetLODActorLoaded() const override { return loaded; }
  void SetLODActorLoaded(bool value) override {
    if (value && !loaded) ++loads;
    if (value) requested = true;
    loaded = value;
  }
  bool loaded = false;
  bool requested = false;
  int loads = 0;

 private:
  std::string file_;
};

class FakeLODActorLibrary : public ILODActorLibrary {
 public:
  ILODActorLibItem* FindLibItem(std::string_view name) override {
    ++lookups;
    for (auto& [key, item] : items)
      if (SameText(key, name)) return &item;
    return nullptr;
  }
  FakeLibItem& Add(const std::string& name, const std::string& file) { return items.emplace(name, file).first->second; }
  std::map<std::string, FakeLibItem> items;
  int lookups = 0;
};

// ---------------------------------------------------------------------------
// Files

std::string ClassFile(const std::string& baseName, const std::string& extra = {}) {
  return "section.begin\n   ClassName = MainProperty\n   Enabled = True\n   BaseName = " + baseName +
         "\n   Priority = 7\n" + extra + "section.end\n";
}

constexpr const char* kThreeRaces = R"(
section.begin
   Name = Men
   Priority = 5
   Enabled = True
   Description[*] = Farmers and knights.
   Description[*] = Slow to build.
   GlobalStateMachineEnabled = True
   GroupsStateMachineInterval = 250
   Tag = 3
section.end
section.begin
section.end
section.begin
   Name = Elves
section.end
)";

class RacesTest : public ScriptFolderTest {
 protected:
  TXRaces& LoadRaces(const std::string& text) {
    WriteDataFile("data/races.txt", text);
    races.LoadFromFile("data\\races.txt");
    return races;
  }
  // The races (with the programs their states compiled) go before the
  // script host.
  void TearDown() override {
    ownedRaces_.reset();
    ScriptFolderTest::TearDown();
  }
  FakeLODActorLibrary actors;

 private:
  std::unique_ptr<TXRaces> ownedRaces_ = std::make_unique<TXRaces>(&actors);

 protected:
  TXRaces& races = *ownedRaces_;
};

TEST_F(RacesTest, ARaceForEverySectionWithItsDefaults) {
  LoadRaces(kThreeRaces);
  ASSERT_EQ(races.RaceCount(), 3);
  TXRace* men = races.GetRace(0);
  EXPECT_EQ(men->Name, "Men");
  EXPECT_EQ(men->Priority, 5);
  EXPECT_TRUE(men->Enabled);
  EXPECT_EQ(men->Description, "Farmers and knights.\r\nSlow to build.\r\n");
  EXPECT_TRUE(men->GlobalStateMachineEnabled);
  EXPECT_EQ(men->GroupsStateMachineInterval, 250);
  EXPECT_EQ(men->Tag, 3);
  EXPECT_EQ(men->GetDisplayName(), "0 - Men");

  TXRace* empty = races.GetRace(1);
  EXPECT_EQ(empty->Name, "");
  EXPECT_EQ(empty->Priority, 100);
  EXPECT_FALSE(empty->Enabled);
  EXPECT_EQ(empty->Description, "");
  EXPECT_EQ(empty->GlobalStateMachineInterval, 500);
  EXPECT_EQ(empty->GroupsStateMachineInterval, 500);
  EXPECT_EQ(empty->Tag, 0);
  EXPECT_EQ(empty->GetGlobalStateMachine()->GetStateCount(), 0);
  EXPECT_EQ(empty->CountObjectCollection(), 0);
  EXPECT_EQ(empty->GetRaces(), &races);
  EXPECT_EQ(empty->GetStateMachineLibrary(), races.GetStateMachineLibrary());
  EXPECT_EQ(empty->GetLODActorLibrary(), &actors);

  EXPECT_EQ(races.FindRace("ELVES"), races.GetRace(2));
  EXPECT_EQ(races.FindRace("Dwarves"), nullptr);
  EXPECT_EQ(races.GetRace(-1), nullptr);
  EXPECT_EQ(races.GetRace(3), nullptr);

  // A missing file keeps the races; a file that does not parse leaves none,
  // since the races are removed before the document is read.
  races.LoadFromFile("data\\nothing.txt");
  races.LoadFromStream(nullptr);
  EXPECT_EQ(races.RaceCount(), 3);
  LoadRaces("section.begin\n   Name = Broken\n");
  EXPECT_EQ(races.RaceCount(), 0);
}

TEST_F(RacesTest, ObjectCollectionsLoadEachClassFromItsFile) {
  WriteDataFile("data/men/knight.txt", ClassFile("Knight",
                                                 "section.end\nsection.begin\n   ClassName = ActorProperty\n"
                                                 "   Enabled = True\n   LODActorName = men_knight\n"));
  WriteDataFile("data/men/archer.txt", ClassFile("Archer", "   RaceName = Mercenaries\n"));
  WriteDataFile("data/men/objects.txt", R"(
section.begin
   ObjectItems : struct.begin
      Knight : struct.begin
         PropertiesFileName = data\men\knight.txt
      struct.end
      Note : struct.begin
         Comment = no class file named here
      struct.end
      Archer : struct.begin
         PropertiesFileName = data\men\archer.txt
      struct.end
      Ghost : struct.begin
         PropertiesFileName = data\men\ghost.txt
      struct.end
   struct.end
section.end
)");
  LoadRaces(
      "section.begin\n   Name = Men\n   ObjectCollection.LoadFromFile = data\\men\\objects.txt\nsection.end\n"
      "section.begin\n   Name = Orcs\n   ObjectCollection.LoadFromFile = data\\orcs\\objects.txt\nsection.end\n");
  TXRace* men = races.FindRace("men");
  ASSERT_NE(men, nullptr);
  TXObjectCollection* collection = men->GetObjectCollection();
  EXPECT_EQ(collection->FileName, "data\\men\\objects.txt");
  EXPECT_EQ(collection->GetRace(), men);
  ASSERT_EQ(men->CountObjectCollection(), 3);

  TXObjectItem* knight = men->GetObjectItem(0);
  EXPECT_EQ(knight->PropertiesFileName, "data\\men\\knight.txt");
  EXPECT_EQ(knight->GetBaseName(), "Knight");
  EXPECT_EQ(knight->GetRaceName(), "Men");
  EXPECT_EQ(knight->GetLODActorName(), "men_knight");
  EXPECT_TRUE(knight->GetProperties()->ActorProperty()->Enabled);
  EXPECT_EQ(knight->GetProperties()->GetStateMachineLibrary(), races.GetStateMachineLibrary());
  EXPECT_EQ(knight->GetDisplayName(), "0 - 7 - Knight");
  EXPECT_EQ(knight->GetRace(), men);

  // The class file's own race name wins over the race's.
  EXPECT_EQ(men->GetObjectItem(1)->GetRaceName(), "Mercenaries");

  // A class file that does not exist: the item stays at its defaults, with
  // the race's name.
  TXObjectItem* ghost = men->GetObjectItem(2);
  EXPECT_EQ(ghost->PropertiesFileName, "data\\men\\ghost.txt");
  EXPECT_EQ(ghost->GetBaseName(), "");
  EXPECT_EQ(ghost->GetRaceName(), "Men");
  for (int i = 0; i < PropertySlotCount; ++i)
    EXPECT_FALSE(ghost->GetProperties()->GetProperty(TXPropertySlot(i))->Enabled) << "slot " << i + 1;

  EXPECT_EQ(men->GetObjectItem(3), nullptr);
  EXPECT_EQ(men->GetObjectItem(-1), nullptr);
  std::string name = "unchanged";
  men->GetObjectBaseName(5, name);
  EXPECT_EQ(name, "unchanged");
  men->GetObjectBaseName(1, name);
  EXPECT_EQ(name, "Archer");
  EXPECT_EQ(men->FindObjectItem("ARCHER"), men->GetObjectItem(1));

  // A collection file that does not exist leaves the race without classes.
  EXPECT_EQ(races.FindRace("Orcs")->CountObjectCollection(), 0);

  // A copy of a race takes its classes with their definitions, and shares
  // its machines' states; its machine flags and intervals start afresh.
  men->GlobalStateMachineEnabled = true;
  men->Tag = 4;
  TXRace* copy = races.AddRace();
  copy->Assign(men);
  EXPECT_EQ(copy->Name, "Men");
  EXPECT_EQ(copy->Tag, 4);
  EXPECT_FALSE(copy->GlobalStateMachineEnabled);
  ASSERT_EQ(copy->CountObjectCollection(), 3);
  TXObjectItem* copied = copy->FindObjectItem("knight");
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, knight);
  EXPECT_EQ(copied->GetLODActorName(), "men_knight");
  EXPECT_EQ(copied->PropertiesFileName, "data\\men\\knight.txt");
}

// The files a races file and a collection name are read only from inside
// the game folder: a name that climbs out of it or starts at the root
// loads nothing, though the file it names exists.
TEST_F(RacesTest, FilesNamedOutsideTheGameFolderAreNotRead) {
  TempFolder outside;
  const std::string knight = ClassFile("Knight");
  const std::string machine = MachineFile({{"Start", "x := 1;"}});
  const std::string climb = "..\\" + std::filesystem::path(outside.Path()).parent_path().filename().string() + "\\";
  for (const std::string& folder : {outside.Path(), climb}) {
    SCOPED_TRACE(folder);
    WriteWholeFile(outside / "knight.txt", knight);
    WriteWholeFile(outside / "machine.txt", machine);
    WriteWholeFile(outside / "objects.txt",
                   "section.begin\n   ObjectItems : struct.begin\n      Knight : "
                   "struct.begin\n         PropertiesFileName = " +
                       folder + "knight.txt\n      struct.end\n   struct.end\nsection.end\n");
    WriteDataFile("data/objects.txt", ReadWholeFile(outside / "objects.txt"));
    LoadRaces("section.begin\n   Name = Far\n   ObjectCollection.LoadFromFile = " + folder +
              "objects.txt\n   GlobalStateMachine.LoadFromFile = " + folder +
              "machine.txt\nsection.end\n"
              "section.begin\n   Name = Near\n   ObjectCollection.LoadFromFile = data\\objects.txt\nsection.end\n");
    EXPECT_EQ(races.FindRace("Far")->CountObjectCollection(), 0);
    EXPECT_EQ(races.FindRace("Far")->GetGlobalStateMachine()->GetStateCount(), 0);
    // A collection inside names its class file outside: the class stays
    // at its defaults, its name as written.
    TXRace* near = races.FindRace("Near");
    ASSERT_EQ(near->CountObjectCollection(), 1);
    EXPECT_EQ(near->GetObjectItem(0)->PropertiesFileName, folder + "knight.txt");
    EXPECT_EQ(near->GetObjectItem(0)->GetBaseName(), "");
  }
}

TEST_F(RacesTest, TheNameIndexAnswersTheLowestIndexAndIsBuiltOnDemand) {
  TXObjectCollection collection(nullptr);
  for (const char* name : {"Scout", "knight", "Knight", "Archer"}) collection.AddItem()->SetBaseName(name);
  // No lookup has built the index yet: an empty name answers -1 without
  // building it, so the renamed item is still found by its new name.
  EXPECT_EQ(collection.IndexOfBaseName(""), -1);
  collection.GetItem(0)->SetBaseName("Rider");
  EXPECT_EQ(collection.IndexOfBaseName("rider"), 0);
  EXPECT_EQ(collection.FindItemByBaseName("KNIGHT"), collection.GetItem(1));
  EXPECT_EQ(collection.IndexOfBaseName("Wizard"), -1);
  // Renaming now is not seen until the index is stale again.
  collection.GetItem(3)->SetBaseName("Bowman");
  EXPECT_EQ(collection.IndexOfBaseName("Archer"), 3);
  EXPECT_EQ(collection.IndexOfBaseName("Bowman"), -1);
  collection.AddItem()->SetBaseName("Wizard");
  EXPECT_EQ(collection.IndexOfBaseName("Bowman"), 3);
  EXPECT_EQ(collection.IndexOfBaseName("wizard"), 4);
  // Removing and moving items make it stale too.
  collection.Delete(1);
  EXPECT_EQ(collection.IndexOfBaseName("Knight"), 1);
  collection.GetItem(3)->SetIndex(0);
  EXPECT_EQ(collection.IndexOfBaseName("Wizard"), 0);
  EXPECT_EQ(collection.IndexOfBaseName("Rider"), 1);
}

TEST_F(RacesTest, ClassesReachTheirActorsThroughTheLibraryEntries) {
  FakeLibItem& knightEntry = actors.Add("Men_Knight", "data\\actors\\knight.lod");
  WriteDataFile("data/knight.txt",
                "section.begin\n   ClassName = ActorProperty\n   LODActorName = men_knight\nsection.end\n");
  WriteDataFile("data/archer.txt",
                "section.begin\n   ClassName = ActorProperty\n   LODActorName = men_archer\nsection.end\n");
  WriteDataFile("data/objects.txt",
                "section.begin\n   ObjectItems : struct.begin\n"
                "      [*] : struct.begin\n         PropertiesFileName = data\\knight.txt\n      struct.end\n"
                "      [*] : struct.begin\n         PropertiesFileName = data\\archer.txt\n      struct.end\n"
                "   struct.end\nsection.end\n");
  LoadRaces("section.begin\n   Name = Men\n   ObjectCollection.LoadFromFile = data\\objects.txt\nsection.end\n");
  TXRace* men = races.GetRace(0);
  TXObjectItem* knight = men->GetObjectItem(0);
  TXObjectItem* archer = men->GetObjectItem(1);

  EXPECT_EQ(knight->GetLODActorLibItem(), &knightEntry);
  EXPECT_EQ(knight->GetLODActorFileName(), "data\\actors\\knight.lod");
  EXPECT_FALSE(knight->GetLODActorLoaded());
  // A request marks the entry without loading it; GetLODActor loads once.
  EXPECT_EQ(knight->GetLODActorRequest(), knightEntry.GetLODActor());
  EXPECT_TRUE(knightEntry.requested);
  EXPECT_EQ(knightEntry.loads, 0);
  EXPECT_EQ(knight->GetLODActor(), knightEntry.GetLODActor());
  EXPECT_EQ(knight->GetLODActor(), knightEntry.GetLODActor());
  EXPECT_EQ(knightEntry.loads, 1);
  EXPECT_TRUE(knight->GetLODActorLoaded());
  races.UnloadAllActors();
  EXPECT_FALSE(knightEntry.loaded);

  // The entry is looked up once, then kept.
  int lookups = actors.lookups;
  knight->GetLODActorFileName();
  EXPECT_EQ(actors.lookups, lookups);

  // An actor the library does not hold: nothing, and the next read looks
  // again.
  EXPECT_EQ(archer->GetLODActorLibItem(), nullptr);
  EXPECT_EQ(archer->GetLODActor(), nullptr);
  EXPECT_EQ(archer->GetLODActorRequest(), nullptr);
  EXPECT_EQ(archer->GetLODActorFileName(), "");
  EXPECT_FALSE(archer->GetLODActorLoaded());
  archer->SetLODActorLoaded(true);
  FakeLibItem& archerEntry = actors.Add("men_archer", "data\\actors\\archer.lod");
  EXPECT_EQ(archer->GetLODActorLibItem(), &archerEntry);

  // Another library: every item forgets its entry; without one there is
  // none.
  FakeLODActorLibrary other;
  FakeLibItem& otherKnight = other.Add("men_knight", "data\\other\\knight.lod");
  men->GetObjectCollection()->SetLODActorLibrary(&other);
  EXPECT_EQ(knight->GetLODActorLibItem(), &otherKnight);
  men->GetObjectCollection()->SetLODActorLibrary(nullptr);
  EXPECT_EQ(knight->GetLODActor(), nullptr);
  // The races' setter only stores its library.
  races.SetLODActorLibrary(&other);
  EXPECT_EQ(races.GetLODActorLibrary(), &other);
  EXPECT_EQ(men->GetObjectCollection()->GetLODActorLibrary(), nullptr);
}

TEST_F(RacesTest, RacesAndClassesNamingOneMachineFileShareItsStatesAndKeepTheirVariables) {
  WriteDataFile("data/scripts/unit.txt",
                MachineFile({{"Init", "SetIntValueByName('Level', 1);"},
                             {"Hit", "SetIntValueByName('Hits', GetIntValueByName('Hits') + 1);"}}) +
                    "section.begin\n   CurrentState = Hit\n   Variables.Level = 3\nsection.end\n");
  std::string machineSection =
      "section.end\nsection.begin\n   ClassName = StateMachineProperty\n   Enabled = True\n"
      "   StateMachine.LoadFromFile = ";
  WriteDataFile("data/knight.txt", ClassFile("Knight", machineSection + "Data\\Scripts\\unit.txt\n"));
  WriteDataFile("data/archer.txt", ClassFile("Archer", machineSection + "data\\scripts\\UNIT.txt\n"));
  WriteDataFile("data/objects.txt",
                "section.begin\n   ObjectItems : struct.begin\n"
                "      [*] : struct.begin\n         PropertiesFileName = data\\knight.txt\n      struct.end\n"
                "      [*] : struct.begin\n         PropertiesFileName = data\\archer.txt\n      struct.end\n"
                "   struct.end\nsection.end\n");
  LoadRaces(R"(
section.begin
   Name = Men
   GlobalStateMachine.LoadFromFile = data\scripts\unit.txt
   GroupsStateMachine.LoadFromFile = data\scripts\unit.txt
   ObjectCollection.LoadFromFile = data\objects.txt
section.end
section.begin
   Name = Elves
   GlobalStateMachine.LoadFromFile = DATA\SCRIPTS\UNIT.TXT
section.end
)");
  TXStateMachineLibrary* library = races.GetStateMachineLibrary();
  ASSERT_EQ(library->Count(), 1) << "the file is read once";
  TXStateMachine* master = library->GetItem(0);
  ASSERT_EQ(master->GetStateCount(), 2);
  TXRace* men = races.GetRace(0);
  TXRace* elves = races.GetRace(1);
  TXProperties* knight = men->FindObjectItem("Knight")->GetProperties();
  TXProperties* archer = men->FindObjectItem("Archer")->GetProperties();
  std::vector<TXStateMachine*> copies = {
      men->GetGlobalStateMachine(), men->GetGroupsStateMachine(), elves->GetGlobalStateMachine(),
      knight->StateMachineProperty()->GetStateMachine(), archer->StateMachineProperty()->GetStateMachine()};
  for (TXStateMachine* copy : copies) {
    EXPECT_EQ(copy->States, master->States);
    // Taken as the master stands: its current state and variables.
    EXPECT_EQ(copy->GetCurrentStateName(), "Hit");
    EXPECT_EQ(copy->GetIntValueByName("Level"), 3);
  }

  // A game object of the knight class runs its own copy.
  {
    TXProperties object(knight);
    TXStateMachine* own = object.StateMachineProperty()->GetStateMachine();
    ASSERT_NE(own, copies[3]);
    EXPECT_EQ(own->States, master->States);
    EXPECT_GT(own->ExecuteStateByName("Hit"), 0);
    EXPECT_GT(own->ExecuteStateByName("Init"), 0);
    EXPECT_EQ(own->GetIntValueByName("Hits"), 1);
    EXPECT_EQ(own->GetIntValueByName("Level"), 1);
    for (TXStateMachine* copy : copies) {
      EXPECT_FALSE(copy->ValueExists("Hits"));
      EXPECT_EQ(copy->GetIntValueByName("Level"), 3);
    }
    EXPECT_FALSE(master->ValueExists("Hits"));
  }

  // The setters copy a machine for no object, with its first state current.
  TXStateMachine actingFor;
  elves->GetGlobalStateMachine()->OwnerObject = &actingFor;
  men->SetGroupsStateMachine(elves->GetGlobalStateMachine());
  EXPECT_EQ(men->GetGroupsStateMachine()->States, master->States);
  EXPECT_EQ(men->GetGroupsStateMachine()->OwnerObject, nullptr);
  EXPECT_EQ(men->GetGroupsStateMachine()->GetCurrentStateName(), "Init");
}

// ---------------------------------------------------------------------------
// The sample game folder

class SampleRaces : public ScriptFolderTest {
 protected:
  void SetUp() override {
    ScriptFolderTest::SetUp();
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
  // Races and units share one machine file; the standard has its own.
  ASSERT_EQ(library->Count(), 2);
  TXStateMachine* master = library->GetItem(library->IndexOfFileName("data\\scripts\\unit.txt"));
  ASSERT_NE(master, nullptr);
  ASSERT_EQ(master->GetStateCount(), 5);

  for (int r = 0; r < races.RaceCount(); ++r) {
    TXRace* race = races.GetRace(r);
    SCOPED_TRACE(race->Name);
    EXPECT_TRUE(race->Enabled);
    EXPECT_EQ(race->GetGlobalStateMachine()->States, master->States);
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
  // every step; every fourth step costs a point of health.
  TXObjectItem* knight = races.FindRace("men")->FindObjectItem("knight");
  ASSERT_NE(knight, nullptr);
  TXProperties object(knight->GetProperties());
  TXStateMachineProperty* behaviour = object.StateMachineProperty();
  TXStateMachine* machine = behaviour->GetStateMachine();
  ASSERT_GT(machine->ExecuteStateByName(behaviour->DefaultInitStateName), 0);
  EXPECT_EQ(machine->GetCurrentStateName(), behaviour->DefaultRunStateName);
  for (int step = 0; step < 8; ++step) machine->RunCurrentStateDirect();
  EXPECT_EQ(machine->GetIntValueByName("Steps"), 8);
  EXPECT_EQ(machine->GetIntValueByName("Health"), 98);
  EXPECT_FALSE(knight->GetProperties()->StateMachineProperty()->GetStateMachine()->ValueExists("Steps"));
  EXPECT_EQ(LogText().find("Compile script error"), std::string::npos) << LogText();
}

// The unit carries placement, a selection marker and three commands whose
// states its script has; the farm a flag child of a class of its race and a
// decal.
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
  ASSERT_EQ(cmds.Count(), 3);
  ASSERT_NE(cmds.DefaultCmd(), nullptr);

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
