// Races and their object collections on real files: the races file, the
// collections and class definitions it names, the one state-machine file
// that races and classes share, the name index of a collection, the LOD
// actor entries reached through a stand-in library, and the sample game
// folder's races loaded the way the resource configuration loads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "content/objectcollection.h"
#include "content/properties/cmds.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/properties/statemachinelibrary.h"
#include "content/races.h"
#include "fake_lodactors.h"
#include "script/statemachine.h"
#include "script_fixture.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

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

}  // namespace
