// The quest query machine with real script states: result and query IDs,
// the working lists copied from the library, nested events, the progress
// state on the game clock, and the machine, custom, quest and runtime files.
#include "project/managers/questqueries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "../../base/base_fixture.h"
#include "../project_fixture.h"
#include "scene/tree/cadencer.h"
#include "script/gameclock.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace engine {
namespace {

using test::EngineFolderTest;
using test::ReadWholeFile;
using test::WriteWholeFile;

// The log shared by the test natives. Each entry ends in a bar, so a test can compare the whole
// order of events as one string, or count the bars to count the runs. It outlives a single test,
// so SetUp empties it.
std::string& Trace() {
  static std::string trace;
  return trace;
}

// The natives are plain functions without a context argument, so they reach the machine and the
// result through these two pointers. Neither owns its object: TearDown sets both to null before
// the machine is destroyed.
TXQueryMachine* g_machine = nullptr;
// Points into the machine's library, so a test sets it after the machine file is loaded. While it
// is null, Inner does nothing.
TXResult* g_inner = nullptr;

// Notes the current event: its kind and the ID of its source.
extern "C" void ENGINE_SCRIPT_CALL TestProbe() {
  // The event is null when a state runs without a source object, as in ExecuteState("Uncollide",
  // nullptr, ...); the probe then notes "none|".
  const TXExecutedEvent* event = g_machine ? g_machine->ExecutedEvent() : nullptr;
  if (!event) {
    Trace() += "none|";
    return;
  }
  // Stays "?" if the source is neither a query nor a result, so an unexpected source shows up in
  // the trace instead of passing as an empty ID.
  std::string id = "?";
  if (auto* q = dynamic_cast<TXQuery*>(event->SourceObject())) id = q->ID;
  if (auto* r = dynamic_cast<TXResult*>(event->SourceObject())) id = r->ID;
  Trace() += std::string(EnumToName(event->Kind)) + " " + id + "|";
}
// Raises a second event from within a running state. Outer calls it between two probes, so the
// trace shows the current event before, during and after the nested one.
extern "C" void ENGINE_SCRIPT_CALL TestInner() {
  if (g_inner) g_inner->DoTargetUncollide();
}
extern "C" void ENGINE_SCRIPT_CALL TestNote(TScriptStringRef text) { Trace() += text.str() + "|"; }

// Runs when the script host is made, which is why SetUp has to register it before anything creates
// a host. The declared names and parameters must match the calls in kStates.
void RegisterTestNatives(TXDMScript& host) {
  BindNative(host, "procedure Probe", &TestProbe);
  BindNative(host, "procedure Inner", &TestInner);
  BindNative(host, "procedure Note(const text: String)", &TestNote);
}

// The machine's states: each notes its name; Outer runs a nested event.
constexpr const char* kStates =
    "section.begin\n   Name = Outer\n   Code[*] = ;Probe; Inner; Probe;\n section.end\n"
    "section.begin\n   Name = Collide\n   Code[*] = ;Note('collide');\n section.end\n"
    "section.begin\n   Name = Uncollide\n   Code[*] = ;Probe;\n section.end\n"
    "section.begin\n   Name = Tick\n   Code[*] = ;Note('tick');\n section.end\n"
    "section.begin\n   Name = Init\n   Code[*] = ;Note('init');\n section.end\n"
    "section.begin\n   Name = CInit\n   Code[*] = ;Note('custom init');\n section.end\n"
    "section.begin\n   Name = QInit\n   Code[*] = ;Note('quest init');\n section.end\n"
    "section.begin\n   Name = Loaded\n   Code[*] = ;Note('loaded');\n section.end\n"
    "section.begin\n   Name = CLoaded\n   Code[*] = ;Note('custom loaded');\n section.end\n"
    "section.begin\n   Name = QLoaded\n   Code[*] = ;Note('quest loaded');\n section.end\n"
    "section.begin\n   Name = Saving\n   Code[*] = ;Note('saving');\n section.end\n"
    "section.begin\n   Name = CSaving\n   Code[*] = ;Note('custom saving');\n section.end\n"
    "section.begin\n   Name = QSaving\n   Code[*] = ;Note('quest saving');\n section.end\n";

// Lists second.txt ahead of first.txt, so that the library order proves the listed order is
// followed and not the alphabetical one. SetUp writes no missing.txt: its name stays in the file
// list but adds no queries. No progress interval is given, so the machine keeps its own, 1000 ms.
constexpr const char* kMachineFile =
    "section.begin\n"
    "   statemachine : struct.begin\n"
    "      file = data\\quests\\states.txt\n"
    "      OnInitial = Init\n"
    "      CustomOnInitial = CInit\n"
    "      QuestOnInitial = QInit\n"
    "      OnAfterLoad = Loaded\n"
    "      CustomOnAfterLoad = CLoaded\n"
    "      QuestOnAfterLoad = QLoaded\n"
    "      OnBeforeSave = Saving\n"
    "      CustomOnBeforeSave = CSaving\n"
    "      QuestOnBeforeSave = QSaving\n"
    "      QuestOnProgress = Tick\n"
    "   struct.end\n"
    "   queries : struct.begin\n"
    "      [*] = data\\quests\\second.txt\n"
    "      [*] = data\\quests\\missing.txt\n"
    "      [*] = data\\quests\\first.txt\n"
    "   struct.end\n"
    "section.end\n";

// The gate query differs from the defaults in Priority and Enable, so both must appear in a saved
// file. Its second result has a Key but no ID, and its first carries a Custom tree that has to
// survive copying and saving.
constexpr const char* kSecondQueries =
    "section.begin\n"
    "   queries : struct.begin\n"
    "      * : struct.begin\n"
    "         ID = gate\n"
    "         Priority = 3\n"
    "         Enable = False\n"
    "         OnClose = Outer\n"
    "         results : struct.begin\n"
    "            * : struct.begin\n"
    "               ID = open\n"
    "               TargetOnCollide = Collide\n"
    "               TargetOnUncollide = Uncollide\n"
    "               Custom : struct.begin\n"
    "                  Reward = 50\n"
    "               struct.end\n"
    "            struct.end\n"
    "            * : struct.begin\n"
    "               Key = nokey\n"
    "            struct.end\n"
    "         struct.end\n"
    "      struct.end\n"
    "   struct.end\n"
    "section.end\n";

// The nameless query tests a missing ID; well sets nothing but its ID, so its other values are the
// defaults.
constexpr const char* kFirstQueries =
    "section.begin\n"
    "   queries : struct.begin\n"
    "      * : struct.begin\n"
    "         Caption = nameless\n"
    "      struct.end\n"
    "      * : struct.begin\n"
    "         ID = well\n"
    "      struct.end\n"
    "   struct.end\n"
    "section.end\n";

// Gives each test a fresh script host, the data files and a machine without a project. The files
// are named by relative paths, so the process works inside the fixture's folder for the length of
// the test.
class QueryMachineTest : public EngineFolderTest {
 protected:
  void SetUp() override {
    EngineFolderTest::SetUp();
    // Kept so that TearDown can return there before the base fixture's teardown; otherwise later
    // tests would run with the wrong working directory.
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    Trace().clear();
    // The host registers the natives when it is made: one made earlier in
    // this process would lack the test's.
    FreeDMScriptInstance();
    // Must come after the old host is freed and before the machine is made, so that whichever host
    // is created next knows Probe, Inner and Note.
    SetScriptBindingRegistration(TScriptBindingFamily::sbfQuestMachine, &RegisterTestNatives);
    WriteWholeFile(folder / "data/quests/states.txt", kStates);
    WriteWholeFile(folder / "data/quests/machine.txt", kMachineFile);
    WriteWholeFile(folder / "data/quests/second.txt", kSecondQueries);
    WriteWholeFile(folder / "data/quests/first.txt", kFirstQueries);
    // Without an owner there is no frame clock driving the machine; progress advances only when a
    // test calls StepProgress.
    machine = std::make_unique<TXQueryMachine>(nullptr);
    g_machine = machine.get();
  }
  void TearDown() override {
    // The order matters: the natives lose their pointers first, then the machine goes, then the
    // host its states ran on. Clearing the registration last keeps the test's natives out of hosts
    // made by later tests.
    g_machine = nullptr;
    g_inner = nullptr;
    machine.reset();
    FreeDMScriptInstance();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfQuestMachine, nullptr);
    EXPECT_EQ(chdir(cwd_), 0);
    EngineFolderTest::TearDown();
  }
  std::unique_ptr<TXQueryMachine> machine;
  char cwd_[PATH_MAX] = {};
};

TEST_F(QueryMachineTest, IdsAndListOperations) {
  TXQueries& library = machine->Library();
  TXQuery* q0 = library.Add();
  EXPECT_EQ(q0->ID, "q.0");
  EXPECT_EQ(library.Add()->ID, "q.1");
  EXPECT_EQ(q0->Machine(), machine.get());

  TXResults& results = *q0->Results;
  // A result's ID is "r.", its query's ID and a number. The number does not follow the position:
  // the third result gets 2 although it is inserted at index 0.
  EXPECT_EQ(results.Add()->ID, "r.q.0.0");
  EXPECT_EQ(results.Add()->ID, "r.q.0.1");
  TXResult* inserted = results.Insert(0);
  EXPECT_EQ(inserted->ID, "r.q.0.2");
  EXPECT_EQ(results.IndexOf(inserted), 0);
  EXPECT_EQ(inserted->GetQuery(), q0);

  // IDs are found regardless of case. The result was created second, at index 1, and the insertion
  // at the front moved it to 2.
  EXPECT_EQ(results.IndexOfID("R.Q.0.1"), 2);
  EXPECT_EQ(results.GetByID("nothing"), nullptr);
  EXPECT_EQ(results.GetAt(3), nullptr);
  EXPECT_EQ(results.GetAt(-1), nullptr);
  // An ID already present returns the existing result; an unknown one appends a new result under
  // the given ID, which brings the count from 3 to 4.
  EXPECT_EQ(results.GetOrAddByID("r.q.0.0"), results.GetAt(1));
  TXResult* added = results.GetOrAddByID("extra");
  EXPECT_EQ(results.Count(), 4);
  EXPECT_EQ(added->ID, "extra");
  results.Delete(9);  // out of range: nothing
  EXPECT_EQ(results.Count(), 4);
  // Remove returns the index the result had, here the last of four.
  EXPECT_EQ(results.Remove(added), 3);
  EXPECT_EQ(results.Count(), 3);

  // A copied query carries its results and Custom tree, IDs included.
  results.GetAt(0)->Custom->WriteString("Gold", "7");
  q0->Priority = 4;
  TXQuery* copy = library.Add();
  // Assign also overwrites the ID the copy got from Add, so the library now holds two queries
  // named q.0. IDs are therefore not unique by themselves.
  copy->Assign(q0);
  EXPECT_EQ(copy->ID, "q.0");
  EXPECT_EQ(copy->Priority, 4);
  ASSERT_EQ(copy->Results->Count(), 3);
  EXPECT_EQ(copy->Results->GetAt(0)->ID, "r.q.0.2");
  EXPECT_EQ(copy->Results->GetAt(0)->Custom->ReadString("Gold", ""), "7");
  // The copied results must name the copy as their query, and the Custom tree must be a separate
  // object, or a change to one query would show in the other.
  EXPECT_EQ(copy->Results->GetAt(0)->GetQuery(), copy);
  EXPECT_NE(copy->Results->GetAt(0)->Custom.get(), results.GetAt(0)->Custom.get());

  // Without locale tables the texts are empty.
  EXPECT_EQ(q0->GetKeyValue(), "");
  EXPECT_EQ(results.GetAt(0)->GetKeyValue(), "");
}

TEST_F(QueryMachineTest, MachineFileLoadsLibraryInListedOrderAndRunsStates) {
  machine->LoadFromParserFile("data\\quests\\machine.txt");
  // Loading the machine file runs all three initial states but just the general after-load state;
  // the custom and quest ones belong to their own files.
  EXPECT_EQ(Trace(), "init|custom init|quest init|loaded|");
  ASSERT_EQ(machine->FileList().Count(), 3);

  TXQueries& library = machine->Library();
  // One query from second.txt and two from first.txt; the missing file between them does not stop
  // the load.
  ASSERT_EQ(library.Count(), 3);
  EXPECT_EQ(library.GetAt(0)->ID, "gate");
  EXPECT_EQ(library.GetAt(0)->Priority, 3);
  EXPECT_FALSE(library.GetAt(0)->Enable);
  // No "ID" key: an empty ID, for queries and results alike.
  EXPECT_EQ(library.GetAt(1)->ID, "");
  EXPECT_EQ(library.GetAt(1)->Caption, "nameless");
  EXPECT_EQ(library.GetAt(2)->ID, "well");
  TXResults& results = *library.GetAt(0)->Results;
  ASSERT_EQ(results.Count(), 2);
  EXPECT_EQ(results.GetAt(0)->Custom->ReadInteger("Reward", 0), 50);
  EXPECT_EQ(results.GetAt(1)->ID, "");
  EXPECT_EQ(results.GetAt(1)->Key, "nokey");

  // The working lists.
  EXPECT_EQ(machine->QuestAddNew("gate")->ID, "gate");
  EXPECT_EQ(machine->QuestAddNew("GATE")->ID, "gate");
  EXPECT_EQ(machine->QuestCount(), 2);
  EXPECT_NE(machine->QuestLast(), machine->QuestQueries().GetAt(0));
  machine->QuestClear();
  TXQuery* first = machine->QuestCreate("gate");
  EXPECT_EQ(machine->QuestCreate("gate"), first);
  EXPECT_EQ(machine->QuestCount(), 1);
  EXPECT_EQ(first->Results->Count(), 2);
  // An ID the library lacks yields null and leaves the working lists as they were, so callers must
  // check the returned pointer.
  EXPECT_EQ(machine->QuestCreate("unknown"), nullptr);
  EXPECT_EQ(machine->QuestAddNew("unknown"), nullptr);
  EXPECT_EQ(machine->CustomCreate("unknown"), nullptr);
  EXPECT_EQ(machine->QuestCount(), 1);
  EXPECT_EQ(machine->CustomCount(), 0);
  TXQuery* well = machine->CustomCreate("well");
  EXPECT_EQ(machine->CustomGet("Well"), well);
  machine->CustomDelete("missing");
  EXPECT_EQ(machine->CustomCount(), 1);
  machine->CustomDeleteLast();
  EXPECT_EQ(machine->CustomLast(), nullptr);
  machine->QuestDelete("gate");
  EXPECT_EQ(machine->QuestCount(), 0);

  // A missing file does nothing and runs nothing.
  Trace().clear();
  machine->LoadFromParserFile("data\\quests\\absent.txt");
  machine->CustomLoadFromParserFile("data\\quests\\absent.txt");
  machine->QuestLoadFromParserFile("data\\quests\\absent.txt");
  machine->LoadRuntimeFromParserFile("data\\quests\\absent.txt", true, true, true, true, true);
  EXPECT_EQ(Trace(), "");
  // The library keeps its three queries, so a load does not empty it before the file is known to
  // exist.
  EXPECT_EQ(library.Count(), 3);
}

TEST_F(QueryMachineTest, EventsNestAndUncollideRunsItsOwnState) {
  machine->LoadFromParserFile("data\\quests\\machine.txt");
  Trace().clear();
  TXQuery* gate = machine->Library().GetByID("gate");
  g_inner = gate->Results->GetByID("open");

  gate->DoClose();
  // Outer's first probe sees the close event, Inner's uncollide takes its place while its state
  // runs, and the last probe sees the close event again. Ending a nested event must therefore
  // restore the outer one, not clear it.
  EXPECT_EQ(Trace(), "qoeClose gate|qoeUncollide open|qoeClose gate|");
  EXPECT_EQ(machine->ExecutedEvent(), nullptr);
  EXPECT_EQ(machine->EventDepth(), 0);

  Trace().clear();
  g_inner->DoTargetCollide();
  g_inner->DoSelect();  // no state named: nothing
  // With no source object there is no current event, whatever kind is passed, so the probe in
  // Uncollide notes "none".
  machine->ExecuteState("Uncollide", nullptr, TXQueryEvent::qoeCollide);
  EXPECT_EQ(Trace(), "collide|none|");

  for (int k = 0; k <= 7; ++k) {
    const auto kind = TXQueryEvent(k);
    EXPECT_EQ(EnumFromName(EnumToName(kind), TXQueryEvent::qoeNone), kind);
  }
  EXPECT_EQ(EnumToName(TXQueryEvent::qoeProgress), "qoeProgress");
}

TEST_F(QueryMachineTest, ProgressRunsOncePerGameSecond) {
  machine->LoadFromParserFile("data\\quests\\machine.txt");
  TXDateTimeManager clock;  // normal speed: interval factor 1
  ASSERT_FLOAT_EQ(clock.GetCurrentIntervalFactor(), 1);

  // Feeds frames of equal length to the machine and returns the number of runs, one bar for each
  // "tick|". The small margin in the loop keeps rounding in the summed time from adding an extra
  // frame.
  auto ticks = [&](double seconds, double frame, bool running, const TXDateTimeManager* c) {
    Trace().clear();
    for (double t = 0; t < seconds - 1e-9; t += frame) machine->StepProgress(frame, running, c);
    return std::count(Trace().begin(), Trace().end(), '|');
  };
  const long runs = ticks(3.0, 1.0 / 30, true, &clock);
  // Ninety frames of 1/30 s add up to about three intervals of 1000 ms. Rounding may leave the
  // last one just short, so two runs are accepted as well.
  EXPECT_GE(runs, 2);
  EXPECT_LE(runs, 3);
  EXPECT_LT(machine->ProgressAccumulator(), 1.0);
  // A long frame still runs the state only once.
  EXPECT_EQ(ticks(5.0, 5.0, true, &clock), 1);
  EXPECT_EQ(ticks(3.0, 0.1, false, &clock), 0);  // not running
  EXPECT_EQ(ticks(3.0, 0.1, true, nullptr), 0);  // no game clock
  // An interval of 0 switches progress off; it does not mean a run on each frame.
  machine->QuestProgressInterval = 0;
  EXPECT_EQ(ticks(3.0, 0.1, true, &clock), 0);
}

TEST_F(QueryMachineTest, FilesRoundTrip) {
  machine->LoadFromParserFile("data\\quests\\machine.txt");
  TXQuery* gate = machine->QuestCreate("gate");
  machine->QuestCreate("well")->Priority = 0;
  machine->CustomCreate("well");
  // A script variable of the state machine, set so that the quest file can be shown to carry it:
  // it is changed to "0" before the load and must come back as "2".
  machine->StateMachine().SetValueByName("Stage", "2");
  Trace().clear();

  // The machine file: names, interval and the query file list.
  machine->SaveToParserFile("data\\out\\machine.txt");
  EXPECT_EQ(Trace(), "saving|");
  const std::string machineText = ReadWholeFile(folder / "data/out/machine.txt");
  EXPECT_NE(machineText.find("second.txt"), std::string::npos);
  EXPECT_NE(machineText.find("QuestOnProgress = Tick"), std::string::npos);

  // Quests: defaults are left out, the rest comes back.
  Trace().clear();
  machine->QuestSaveToParserFile("data\\out\\quests.txt");
  const std::string quests = ReadWholeFile(folder / "data/out/quests.txt");
  EXPECT_NE(quests.find("Priority = 3"), std::string::npos);
  EXPECT_NE(quests.find("Enable = False"), std::string::npos);
  EXPECT_EQ(quests.find("Visible"), std::string::npos);
  EXPECT_EQ(quests.find("Priority = 0"), std::string::npos);
  // Changed after quests.txt was written, so that file still holds Enable = False, which the later
  // load brings back, while quests2.txt leaves the key out.
  gate->Enable = true;
  machine->QuestSaveToParserFile("data\\out\\quests2.txt");
  EXPECT_EQ(ReadWholeFile(folder / "data/out/quests2.txt").find("Enable"), std::string::npos);
  EXPECT_EQ(Trace(), "quest saving|quest saving|");

  // Everything the quest file should restore is first set to something else; otherwise the checks
  // after the load would pass on leftover values.
  machine->QuestClear();
  machine->QuestOnProgress.clear();
  machine->QuestProgressInterval = 250;
  machine->StateMachine().SetValueByName("Stage", "0");
  Trace().clear();
  machine->QuestLoadFromParserFile("data\\out\\quests.txt");
  EXPECT_EQ(Trace(), "quest loaded|");
  ASSERT_EQ(machine->QuestCount(), 2);
  EXPECT_EQ(machine->QuestGet("gate")->Results->GetByID("open")->Custom->ReadInteger("Reward", 0), 50);
  EXPECT_FALSE(machine->QuestGet("gate")->Enable);
  EXPECT_EQ(machine->QuestOnProgress, "Tick");
  EXPECT_EQ(machine->QuestProgressInterval, 1000);
  EXPECT_EQ(machine->StateMachine().GetValueByName("Stage"), "2");

  // Custom file.
  Trace().clear();
  machine->CustomSaveToParserFile("data\\out\\custom.txt");
  machine->CustomClear();
  machine->CustomLoadFromParserFile("data\\out\\custom.txt");
  EXPECT_EQ(Trace(), "custom saving|custom loaded|");
  ASSERT_EQ(machine->CustomCount(), 1);
  EXPECT_EQ(machine->CustomLast()->ID, "well");

  // Runtime file: each switch brings back only its part.
  Trace().clear();
  machine->SaveRuntimeToParserFile("data\\out\\runtime.txt", true, true, true, true, true);
  EXPECT_EQ(Trace(), "saving|custom saving|quest saving|");
  machine->Library().Clear();
  machine->CustomClear();
  machine->QuestClear();
  machine->OnInitial = "Changed";
  // The third and fifth switches bring back the library and the quests. The names and the custom
  // list stay as changed until the next call, which turns on the first and fourth instead.
  machine->LoadRuntimeFromParserFile("data\\out\\runtime.txt", false, false, true, false, true);
  EXPECT_EQ(machine->Library().Count(), 3);
  EXPECT_EQ(machine->CustomCount(), 0);
  EXPECT_EQ(machine->QuestCount(), 2);
  EXPECT_EQ(machine->OnInitial, "Changed");
  machine->LoadRuntimeFromParserFile("data\\out\\runtime.txt", true, false, false, true, false);
  EXPECT_EQ(machine->OnInitial, "Init");
  EXPECT_EQ(machine->CustomCount(), 1);
  EXPECT_EQ(machine->Library().Count(), 3);

  // Names a script may not write to are refused: nothing is written and no
  // state runs.
  Trace().clear();
  machine->SaveToParserFile("..\\escape.txt");
  machine->QuestSaveToParserFile("/tmp/escape-quests.txt");
  machine->SaveRuntimeToParserFile("", true, true, true, true, true);
  // An empty trace shows that the name is checked before the saving states run, so a refused save
  // has no script side effects.
  EXPECT_EQ(Trace(), "");
  EXPECT_FALSE(std::filesystem::exists(folder / "../escape.txt"));

  // A saved machine file loads back whole, an interval of 0 included.
  machine->QuestProgressInterval = 0;
  machine->SaveToParserFile("data\\out\\machine0.txt");
  machine->LoadFromParserFile("data\\out\\machine0.txt");
  // Zero has to be written out and read back as a real value; treating it as absent would turn
  // progress on again at 1000 ms.
  EXPECT_EQ(machine->QuestProgressInterval, 0);
  EXPECT_EQ(machine->Library().Count(), 3);
  // The thirteen states of kStates, once each: loading again replaces the states and the library
  // instead of adding to them.
  EXPECT_EQ(machine->StateMachine().GetStateCount(), 13);
}

}  // namespace

namespace test {

// Owned by the project: subscribed to its frame clock until the project
// frees it with the rest; the progress state needs the game clock, which
// comes with a map's environment.
TEST_F(ProjectTest, QueryMachineOwnedByTheProjectFollowsItsFrames) {
  std::unique_ptr<TXProject> project = Make();
  // The project owns the machine and deletes it, so the test keeps a plain pointer and must not
  // use it after the reset below.
  auto* machine = new TXQueryMachine(project.get());
  const auto& subscribers = project->Cadencer().Subscribers();
  EXPECT_NE(std::find(subscribers.begin(), subscribers.end(), machine), subscribers.end());
  // This fixture does not register the test natives, so the state writes to the script console,
  // and the test reads its runs from there.
  machine->StateMachine().AddScriptState("Tick", "ConsoleWrite('t');");
  machine->QuestOnProgress = "Tick";
  ScriptConsoleText().clear();

  project->SetMode(TXProjectMode::pmRun);
  // About three seconds of frames at the 1000 ms interval give three runs, one "t" each. Without a
  // game clock StepProgress does nothing and the text stays empty.
  for (double t = 0.1; t <= 3.0; t += 0.1) Tick(*project, t);
  EXPECT_EQ(ScriptConsoleText(), project->DateTimeManager() ? "ttt" : "");

  // The machine goes before the script host, the same order as in QueryMachineTest's TearDown.
  project.reset();  // frees the machine with the rest
  FreeDMScriptInstance();
  ScriptConsoleText().clear();
}

}  // namespace test
}  // namespace engine
