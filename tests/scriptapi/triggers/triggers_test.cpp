// Scripts build timed triggers on the project's trigger manager, switch and
// run them, and keep the trigger set in files and trees: real script text
// compiled and run against a manager of the test's own, files in a save
// folder of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../api_fixture.h"
#include "../own_documents.h"
#include "base/files/platformhelpers.h"
#include "script/statemachine.h"
#include "script/triggers.h"

namespace engine {
namespace {

// The project as the host sees it, with a trigger manager.
struct TriggerLink : test::PlayersLink {
  // Borrowed from the fixture, which sets it in SetUp and owns the manager itself.
  TXTriggerManager* manager = nullptr;
  TObject* TriggerManager() const override { return manager; }
};

class TriggerScripts : public test::ScriptApiTest {
 protected:
  void SetUp() override {
    test::ScriptApiTest::SetUp();
    // The manager asks for the mode through this function, which reads the fixture's field at the
    // time of the call, so a test can switch between running and editing by assigning mode.
    manager.ProjectMode = [this] { return mode; };
    triggerLink.players = &players;
    triggerLink.manager = &manager;
    Host().SetProject(&triggerLink);
  }
  // The triggers and their state machines go first, while what the base fixture set up is still
  // there.
  void TearDown() override {
    manager.Clear();
    test::ScriptApiTest::TearDown();
  }
  // A trigger whose state writes its name.
  void AddCounting(const std::string& name) {
    // The event names its state 'Say' before that state exists; the next line adds it to the
    // machine that came with the trigger. Type 1 is a continuous event.
    Run("TriggerManagerEventAdd('" + name + "', 'Now', 0, 0, 0, 1, 0, 'Say', True);");
    manager.FindTrigger(name)->StateMachine->AddScriptState("Say", "ConsoleWriteln('" + name + "');");
  }

  test::OwnDocuments documents;
  TXTriggerManager manager;
  TXProjectMode mode = TXProjectMode::pmRun;
  TriggerLink triggerLink;
};

TEST_F(TriggerScripts, AnEventAddMakesTriggerAndEventOnceAndUpdatesThemLater) {
  Run("TriggerManagerEventAdd('Waves', 'Tick', 1.0, 9.0, 2000.0, 2, 0, 'OnTick', True);");
  ASSERT_EQ(manager.GetTriggerCount(), 1);
  // This pointer and tick below are kept across the second script, so the later checks also show
  // that the trigger and its event are changed in place and not replaced.
  TXTrigger* waves = manager.GetTrigger(0);
  EXPECT_EQ(waves->TriggerName, "Waves");
  ASSERT_EQ(waves->Events->Count(), 1);
  TXTriggerEvent* tick = waves->Events->GetEvent(0);
  EXPECT_EQ(tick->Name(), "Tick");
  EXPECT_EQ(tick->EventType, TXTriggerEventType::tetPeriodic);
  EXPECT_EQ(tick->Period, 2000.0);
  EXPECT_EQ(tick->OnEventState, "OnTick");

  // 257 is 0x101, whose low byte 1 is the continuous type. The mode 7 matches no mode and falls
  // back to the cadencer.
  Run("TriggerManagerEventAdd('waves', 'TICK', 0.0, 0.0, 500.0, 257, 7, 'Other', False);");
  EXPECT_EQ(manager.GetTriggerCount(), 1);
  EXPECT_EQ(waves->Events->Count(), 1) << "the same event, found in any case";
  EXPECT_EQ(tick->Period, 500.0);
  EXPECT_EQ(tick->EventType, TXTriggerEventType::tetContinuous) << "the low byte of 257";
  EXPECT_EQ(tick->EventMode, TXTriggerEventMode::temCadencer) << "a byte that names no mode";
  EXPECT_FALSE(tick->Enabled);

  // Two triggers of one name: the later one is the one the names reach.
  ExpectTexts({
      {"BoolToStr(GetTriggerEnabled('Nobody'))", "False"},
      {"'' + IntToStr(GetTriggerManagerStateMachineHandle('Nobody'))", "0"},
  });
  // Unlike an event add, TriggerManagerAdd does not look for a trigger of the same name: after
  // 'Waves' at index 0 the twins take 1 and 2, and 'twin' reaches index 2. Switching an unknown
  // trigger does nothing.
  Run("TriggerManagerAdd('Twin'); TriggerManagerAdd('Twin'); SetTriggerEnabled('twin', False); "
      "SetTriggerEnabled('Nobody', False);");
  ASSERT_EQ(manager.GetTriggerCount(), 3);
  EXPECT_TRUE(manager.GetTrigger(1)->Enabled);
  EXPECT_FALSE(manager.GetTrigger(2)->Enabled);
  EXPECT_EQ(Run("ConsoleWriteln(BoolToStr(GetTriggerEnabled('TWIN')) + ' ' + "
                "IntToStr(GetTriggerManagerStateMachineHandle('twin')));"),
            "False " + std::to_string(manager.GetTrigger(2)->StateMachine->ScriptId.Handle()) + "\r\n");
  Run("TriggerManagerClear();");
  EXPECT_EQ(manager.GetTriggerCount(), 0);
}

TEST_F(TriggerScripts, DoRunRunsEveryEventOnlyWhileTheManagerIsOnAndTheGameRuns) {
  AddCounting("First");
  AddCounting("Second");
  struct Case {
    TXProjectMode mode;
    bool enabled;
    const char* expected;
  };
  // The expected text also fixes the order: the trigger added last runs first. Each of the other
  // two rows breaks one condition while the other one holds.
  const Case cases[] = {
      {TXProjectMode::pmRun, true, "Second\r\nFirst\r\n"},
      {TXProjectMode::pmEdit, true, ""},
      {TXProjectMode::pmRun, false, ""},
  };
  for (const Case& c : cases) {
    mode = c.mode;
    Run(std::string("SetTriggerManagerEnabled(") + (c.enabled ? "True" : "False") + ");");
    EXPECT_EQ(Run("TriggerManagerDoRun();"), c.expected) << int(c.mode) << c.enabled;
  }
  // The last case left the manager switched off, and the script reads that back.
  EXPECT_EQ(Run("ConsoleWriteln(BoolToStr(GetTriggerManagerEnabled()));"), "False\r\n");
}

TEST_F(TriggerScripts, TheTriggerSetRoundTripsThroughBinaryAndTextFilesAndTrees) {
  AddCounting("First");
  // Both adds name 'Waves', so the set is two triggers, the second with two events. Start time and
  // the enabled flag differ between those events, so a mix-up in loading would show.
  Run("TriggerManagerEventAdd('Waves', 'Tick', 1.0, 9.0, 2000.0, 2, 0, 'OnTick', True);"
      "TriggerManagerEventAdd('Waves', 'Late', 3.0, 0.0, 0.0, 0, 0, 'OnLate', False);");
  // A failed ASSERT in here leaves the lambda, not the test, so how tells which of the loads a
  // message belongs to.
  auto expectSet = [&](const char* how) {
    ASSERT_EQ(manager.GetTriggerCount(), 2) << how;
    EXPECT_EQ(manager.GetTrigger(0)->TriggerName, "First") << how;
    TXTrigger* waves = manager.GetTrigger(1);
    ASSERT_EQ(waves->Events->Count(), 2) << how;
    EXPECT_EQ(waves->Events->GetEvent(0)->Period, 2000.0) << how;
    EXPECT_EQ(waves->Events->GetEvent(1)->StartTime, 3.0) << how;
    EXPECT_FALSE(waves->Events->GetEvent(1)->Enabled) << how;
    // The state was added to the machine directly, so finding it shows that the state machines
    // travel with the triggers.
    EXPECT_NE(manager.GetTrigger(0)->StateMachine->StateByName("Say"), nullptr) << how;
  };
  // The last name climbs out of the save folder and is refused, without stopping the script.
  Run("TriggerManagerSaveToBinFile('triggers\\set.bin'); TriggerManagerSaveToTextFile('triggers\\set.txt');"
      "TriggerManagerSaveToBinFile('..\\set.bin');");
  EXPECT_TRUE(std::filesystem::is_regular_file(GetSaveDirectory() + "triggers/set.bin"));
  EXPECT_TRUE(std::filesystem::is_regular_file(GetSaveDirectory() + "triggers/set.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder / "set.bin"));

  // The set is emptied before each load; otherwise the triggers already there could pass for
  // loaded ones.
  Run("TriggerManagerClear(); TriggerManagerLoadFromBinFile('triggers\\set.bin');");
  expectSet("binary");
  Run("TriggerManagerClear(); TriggerManagerLoadFromTextFile('triggers\\set.txt');");
  expectSet("text");
  // The handle in h outlives TriggerManagerClear, because the tree belongs to the parser and not
  // to the triggers. The manager was not switched on in this test, hence the False.
  EXPECT_EQ(Run("var h: Integer;\n"
                "h := ParserCreate('Set'); TriggerManagerToParserStruct(h);\n"
                "ConsoleWriteln(IntToStr(ParserGetCountByKey('TriggerManager')) + ' ' + "
                "ParserGetValueByKey('TriggerManager.Enabled'));\n"
                "TriggerManagerClear(); TriggerManagerFromParserStruct(h);"),
            "3 False\r\n");
  expectSet("tree");

  // A missing file, a refused name and a damaged file change nothing.
  std::string bytes;
  {
    std::ifstream in(GetSaveDirectory() + "triggers/set.bin", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  bytes[0] = char(0x7F);  // a trigger count far beyond the bytes left
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // when the script opens it.
  std::ofstream(GetSaveDirectory() + "triggers/bad.bin", std::ios::binary) << bytes;
  // No clearing this time: the set read back from the tree is still in place, and each of the
  // three loads has to give up without touching it.
  Run("TriggerManagerLoadFromBinFile('triggers\\missing.bin'); TriggerManagerLoadFromTextFile('/etc/passwd');"
      "TriggerManagerLoadFromBinFile('triggers\\bad.bin');");
  expectSet("after bad files");
  // Handle 0 stands for no tree. In contrast to a file that cannot be loaded, it leaves the
  // manager empty.
  Run("TriggerManagerFromParserStruct(0);");
  EXPECT_EQ(manager.GetTriggerCount(), 0);
}

}  // namespace
}  // namespace engine
