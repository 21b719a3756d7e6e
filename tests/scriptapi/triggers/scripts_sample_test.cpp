// The sample game's scripts keep trees, use the project's state-machine
// library and build timed triggers: the sample map loaded as the engine
// loads it, the user's save folder in a folder of the test's own, frames
// on the project's own frame clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../own_documents.h"
#include "../sample_objects.h"
#include "base/files/platformhelpers.h"
#include "content/properties/statemachinelibrary.h"
#include "content/races.h"
#include "movement/groups/group.h"
#include "project/map/map.h"
#include "project/resource.h"
#include "project/userprofile.h"
#include "script/triggers.h"

namespace engine {
namespace {

class SampleTreesAndTriggers : public test::SampleObjects {
 protected:
  TXStateMachineLibrary& Library() { return *project->Resource().Races().GetStateMachineLibrary(); }

  test::OwnDocuments documents;
};

// End to end: a state of the map keeps a tree in a file of the save folder
// and reads it back, then sets up a periodic trigger that real frames fire.
TEST_F(SampleTreesAndTriggers, AMapStateSavesItsTreeAndATriggerTicksOnTheFrameClock) {
  project->SetMode(TXProjectMode::pmRun);
  TXStateMachine& map = project->Map().StateMachine();
  map.AddScriptState(
      "Muster",
      "var h: Integer;\n"
      "ParserCreate('Save.Units');\n"
      "ParserSetIntValueByKey('Archer.Health', 40); ParserSetFloatValueByKey('Archer.X', 1.5);\n"
      "ParserSetValueByKey('Ranger.Player', 'Sylva');\n"
      "if ParserSaveToFile('saves\\units.txt') then begin\n"
      "  ParserCreate('Loaded');\n"
      "  if ParserLoadFromFile('saves\\units.txt') then\n"
      "    SetValueByName('Back', IntToStr(ParserGetIntValueByKey('Archer.Health')) + ' ' +\n"
      "      FloatToStr(ParserGetFloatValueByKey('Archer.X')) + ' ' + ParserGetValueByKey('Ranger.Player') + ' ' +\n"
      "      IntToStr(ParserGetCountByHandle(ParserGetActiveParserHandle())));\n"
      "end;\n"
      "TriggerManagerEventAdd('Waves', 'Tick', 0.0, 0.0, 2000.0, 2, 0, 'OnTick', True);\n"
      "h := GetTriggerManagerStateMachineHandle('Waves');\n"
      "StateMachineStateAdd(h, 'OnTick');\n"
      "StateMachineStateAddCodeLine(h, 'OnTick', 'SetIntValueByName(''Runs'', GetIntValueByName(''Runs'') + 1);');");
  ASSERT_GT(map.ExecuteStateByName("Muster"), 0);
  EXPECT_EQ(map.GetValueByName("Back"), "40 1.5 Sylva 2");
  EXPECT_TRUE(std::filesystem::is_regular_file(GetSaveDirectory() + "saves/units.txt"));

  TXTrigger* waves = project->Map().TriggerManager().FindTrigger("Waves");
  ASSERT_NE(waves, nullptr);
  for (int i = 0; i < 20; ++i) Frame(0.25);  // 5 s of game time at the normal speed
  EXPECT_EQ(waves->StateMachine->GetIntValueByName("Runs"), 2);
}

TEST_F(SampleTreesAndTriggers, TheSampleStartLoadsItsTimeKeeperBesideTheClock) {
  project->SetMode(TXProjectMode::pmRun);
  TXTriggerManager& triggers = project->Map().TriggerManager();
  ASSERT_NE(triggers.FindTrigger("Clock"), nullptr) << "the map's own trigger stays";
  TXTrigger* keeper = triggers.FindTrigger("GameTime");
  ASSERT_NE(keeper, nullptr);
  ASSERT_EQ(keeper->Events->Count(), 1);
  EXPECT_EQ(keeper->Events->GetEvent(0)->EventType, TXTriggerEventType::tetPeriodic);
  EXPECT_EQ(keeper->Events->GetEvent(0)->Period, 30000.0);
  EXPECT_EQ(Line("IntToStr(ParserSelectByKey('TimeKeeper')) + IntToStr(ParserSelectByKey('MapTriggers'))"), "00")
      << "the start frees its working trees";
  // Its window opens 30 s in; the first tick comes 30 s later.
  for (int i = 0; i < 125; ++i) Frame(0.25);  // 31.25 s
  EXPECT_EQ(keeper->Events->GetEvent(0)->FireCount, 0);
  for (int i = 0; i < 120; ++i) Frame(0.25);  // 61.25 s
  EXPECT_EQ(keeper->Events->GetEvent(0)->FireCount, 1);
  EXPECT_EQ(keeper->StateMachine->GetIntValueByName("Ticks"), 1);
}

// The file's second trigger runs Aldric's "Patrol" every 20 s once its
// window opens 40 s in: a minute in, the Guard is sent over the waypoint
// road to the pond's west shore.
TEST_F(SampleTreesAndTriggers, TheGuardsPatrolStartsAMinuteIn) {
  project->SetMode(TXProjectMode::pmRun);
  TXTrigger* patrol = project->Map().TriggerManager().FindTrigger("Patrol");
  ASSERT_NE(patrol, nullptr);
  ASSERT_EQ(patrol->Events->Count(), 1);
  EXPECT_EQ(patrol->Events->GetEvent(0)->Period, 20000.0);
  auto* guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
  ASSERT_NE(guard, nullptr);
  for (int i = 0; i < 236; ++i) Frame(0.25);  // 59 s
  EXPECT_EQ(patrol->Events->GetEvent(0)->FireCount, 0);
  EXPECT_EQ(aldric->GlobalStateMachine().GetIntValueByName("Patrols"), 0);
  for (int i = 0; i < 9; ++i) Frame(0.25);  // 61.25 s
  EXPECT_EQ(patrol->Events->GetEvent(0)->FireCount, 1);
  EXPECT_EQ(aldric->GlobalStateMachine().GetIntValueByName("Patrols"), 1);
  EXPECT_FALSE(guard->DesignTime);
  EXPECT_NEAR(guard->FormationPosition.x, 1.5f, 1);
  EXPECT_NEAR(guard->FormationPosition.z, 3.5f, 1);
  EXPECT_TRUE(guard->FindPath);
}

TEST_F(SampleTreesAndTriggers, TheProjectsOwnTreesAndAnObjectsTree) {
  const std::string a = H(archer);
  EXPECT_EQ(Lines("ParserSelectMap(); ParserSetValueByKey('Note', 'map');\n"
                  "ParserSelectUser(); ParserSetValueByKey('Note', 'user');\n"
                  "ParserSelectRecordManager(); ParserSetValueByKey('Note', 'record');\n"
                  "ParserCreateGameObject(" +
                  a +
                  "); ParserSetValueByKey('Seen', 'ranger');\n"
                  "ParserCreateGameObject(" +
                  a +
                  "); ConsoleWriteln(ParserGetValueByKey('Seen'));\n"
                  "ParserFreeGameObject(" +
                  a +
                  "); ConsoleWriteln(IntToStr(ParserGetActiveParserHandle()) + "
                  "IntToStr(ParserSelectGameObject(" +
                  a + ")));"),
            (std::vector<std::string>{"ranger", "00"}));
  EXPECT_EQ(project->Map().InfoStruct().ReadString("Note", ""), "map");
  EXPECT_EQ(project->UserProfile().UserTree().ReadString("Note", ""), "user");
  EXPECT_EQ(archer->GetStateMachine()->Variables->Parser(), nullptr);
  // Clearing a tree an owner holds clears it; freeing it does nothing.
  Lines("var h: Integer; h := ParserSelectMap(); ParserFreeByHandle(h); ParserClearByHandle(ParserSelectUser());");
  EXPECT_EQ(project->Map().InfoStruct().ReadString("Note", ""), "map");
  EXPECT_EQ(project->UserProfile().UserTree().ChildCount(), 0);
}

TEST_F(SampleTreesAndTriggers, TheLibraryGivesMachinesByFileAndCompilesThemOnRequest) {
  const int count = Library().Count();
  const char* file = "data\\scripts\\clock.txt";
  ASSERT_EQ(Library().FindStateMachine(file), nullptr) << "a file no class uses";
  EXPECT_EQ(Line("IntToStr(StateMachineLibraryGet('data\\scripts\\clock.txt'))"), "0");
  EXPECT_EQ(Library().Count(), count) << "looking loads nothing";

  const std::string handle = Line("IntToStr(StateMachineLibraryGetOrAdd('DATA\\Scripts\\Clock.txt'))");
  TXStateMachine* clock = Library().FindStateMachine(file);
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(handle, std::to_string(clock->ScriptId.Handle()));
  EXPECT_EQ(Line("IntToStr(StateMachineLibraryGet('data\\scripts\\CLOCK.txt'))"), handle);
  ASSERT_GT(clock->GetStateCount(), 0);
  for (TXBaseState* state : clock->States) EXPECT_FALSE(state->Compiled) << state->Name;
  EXPECT_EQ(Line("IntToStr(StateMachineLibraryGetOrAddExt('data\\scripts\\clock.txt', True, ''))"), handle);
  for (TXBaseState* state : clock->States) EXPECT_TRUE(state->Compiled) << state->Name;
  EXPECT_EQ(Line("IntToStr(StateMachineLibraryGetOrAdd('..\\clock.txt'))"), "0");
  EXPECT_EQ(Library().Count(), count + 1);

  // Flushing from one of the library's own states: the running state keeps
  // its program, every other state compiles again when it next runs.
  clock->AddScriptState("Flush", "StateMachineLibraryFlush(); SetValueByName('Flushed', 'yes');");
  clock->GetStateAt(clock->GetStateCount() - 1)->Compile();
  ASSERT_GT(clock->ExecuteStateByName("Flush"), 0);
  EXPECT_EQ(clock->GetValueByName("Flushed"), "yes");
  auto* flush = dynamic_cast<TXScriptState*>(clock->StateByName("Flush"));
  ASSERT_NE(flush, nullptr);
  EXPECT_TRUE(flush->Compiled);
  EXPECT_NE(flush->Program(), nullptr);
  EXPECT_FALSE(clock->GetStateAt(0)->Compiled);

  // The master gained a state its file lacks: a reload loads it anew. A
  // reload with as many states keeps the state objects; clearing a master
  // leaves the states its copies share alive.
  const int fileStates = clock->GetStateCount() - 1;
  TXBaseState* before = clock->GetStateAt(0);
  Lines("StateMachineReloadScript('data\\scripts\\clock.txt');");
  EXPECT_EQ(clock->GetStateCount(), fileStates);
  EXPECT_NE(clock->GetStateAt(0), before);
  TXStateMachine copy;
  copy.AssignFrom(clock);
  TXBaseState* first = clock->GetStateAt(0);
  Lines("StateMachineReloadScript('data\\scripts\\clock.txt'); StateMachineReloadLibrary();");
  EXPECT_EQ(clock->GetStateAt(0), first);
  Lines("StateMachineClear(" + handle + ");");
  EXPECT_EQ(clock->GetStateCount(), 0);
  ASSERT_EQ(copy.GetStateAt(0), first);
  ScriptConsoleText().clear();
  first->Compile();
  EXPECT_TRUE(first->Compiled) << "the copy's state is alive";
}

}  // namespace
}  // namespace engine
