// The quest family from real script text: the machine made on first use,
// the executed event in nested runs, the lists as templates and copies,
// the walks over a query's results, the machine's files (names from
// scripts kept inside the data tree and the save folder), and the machine
// or its items freed by the very states they run.
#include <filesystem>
#include <string>
#include <vector>

#include "../api_fixture.h"
#include "../own_documents.h"
#include "project/managers/questqueries.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/quests/quests.h"

namespace engine {
namespace quest_scripts {

// Every state writes what it sees: the executed event and its source's ID.
constexpr const char* kSeen =
    "ConsoleWriteln(BoolToStr(QueryMachineIsExecutedEvent) + ' ' + QueryMachineGetExecutedEvent + ' ' + "
    "QueryMachineQueryGetID(QueryMachineGetExecutedHandle) + QueryMachineResultGetID(QueryMachineGetExecutedHandle));";

// Builds the state file as name and script pairs; the machine file and the tests call these states
// by name. Each state writes to the console, so the text Run returns shows which states ran and in
// what order. Nest writes what it sees before and after running Show on the same handle, so a
// nested run that failed to restore the outer event would show in its third line.
std::string States() {
  return test::MachineFile({
      {"Show", kSeen},
      {"Nest",
       std::string(kSeen) + "QueryMachineExecuteState('Show', QueryMachineGetExecutedHandle, 'qoeSelect');" + kSeen},
      {"Init", "ConsoleWriteln('initial');"},
      {"CInit", "ConsoleWriteln('custom initial');"},
      {"QInit", "ConsoleWriteln('quest initial');"},
      {"Loaded", "ConsoleWriteln('after load');"},
      {"Saving", "ConsoleWriteln('before save'); SetValueByName('saved', 'yes');"},
      // Frees the machine that runs it, then reaches the new one.
      {"Destroy",
       "var h: Integer; h := QueryMachineGetQueriesHandle; QueryMachineDestroy;"
       "ConsoleWriteln(IntToStr(QueryMachineQueriesCount(h)) + ' ' + BoolToStr(QueryMachineGetQueriesHandle <> h) + "
       "' ' + IntToStr(QueryMachineQueriesCount(QueryMachineGetQueriesHandle)));"},
      // Loads the machine again from inside one of its states.
      {"Reload", "QueryMachineLoadFromParserFile('data\\quests\\machine.txt'); ConsoleWriteln('reloaded');"},
      // Frees the query whose state runs, then looks at the event.
      {"Close",
       "var h: Integer; h := QueryMachineGetExecutedHandle;"
       "ConsoleWriteln(IntToStr(QueryMachineQueriesRemove(QueryMachineQueryGetQueries(h), h)) + ' ' + "
       "BoolToStr(QueryMachineIsQueryHandle(h)) + ' ' + BoolToStr(QueryMachineGetExecutedHandle = h) + ' ' + "
       "QueryMachineGetExecutedEvent);"},
      // A result's state that clears its own list.
      {"Wipe",
       std::string(kSeen) + "QueryMachineResultsClear(QueryMachineResultGetResults(QueryMachineGetExecutedHandle));"},
  });
}

// Binds a differently worded state to each load step, so the order of the steps can be read from
// the output. OnBeforeSave names Saving, which also stores the value 'saved' that the runtime test
// looks for after loading. The queries entry pulls in a second file, so loading this one fills the
// library as well.
constexpr const char* kMachine =
    "section.begin\n"
    "   statemachine : struct.begin\n"
    "      file = data\\quests\\states.txt\n"
    "      OnInitial = Init\n"
    "      CustomOnInitial = CInit\n"
    "      QuestOnInitial = QInit\n"
    "      OnAfterLoad = Loaded\n"
    "      OnBeforeSave = Saving\n"
    "   struct.end\n"
    "   queries : struct.begin\n"
    "      [*] = data\\quests\\talk.txt\n"
    "   struct.end\n"
    "section.end\n";

// "talk" runs Show on create for itself and its three results; "x" sets
// every field away from its default.
constexpr const char* kTalk =
    "section.begin\n"
    "   queries : struct.begin\n"
    "      * : struct.begin\n"
    "         ID = talk\n"
    "         OnCreate = Show\n"
    "         OnParser = Show\n"
    "         results : struct.begin\n"
    "            * : struct.begin\n"
    "               ID = r0\n"
    "               OnCreate = Show\n"
    "               OnParser = Show\n"
    "            struct.end\n"
    "            * : struct.begin\n"
    "               ID = r1\n"
    "               OnCreate = Show\n"
    "            struct.end\n"
    "            * : struct.begin\n"
    "               ID = r2\n"
    "               OnCreate = Show\n"
    "               OnParser = Show\n"
    "               TargetOnUncollide = Show\n"
    "            struct.end\n"
    "         struct.end\n"
    "      struct.end\n"
    "      * : struct.begin\n"
    "         ID = x\n"
    "         Table = tab\n"
    "         Key = k\n"
    "         Clear = False\n"
    "         History = False\n"
    "         Icon = ic\n"
    "         Style = st\n"
    "         Caption = cap\n"
    "         BackgroundImage = bg\n"
    "         Priority = 7\n"
    "         OnCreate = oc\n"
    "         OnParser = op\n"
    "         OnClose = ocl\n"
    "         OnProgress = opr\n"
    "         Enable = False\n"
    "         Visible = False\n"
    "         Unique = True\n"
    "         UniqueEnable = True\n"
    "         Custom : struct.begin\n"
    "            Reward = 50\n"
    "         struct.end\n"
    "         results : struct.begin\n"
    "            * : struct.begin\n"
    "               ID = yes\n"
    "               TagInteger = 3\n"
    "            struct.end\n"
    "            * : struct.begin\n"
    "               ID = no\n"
    "            struct.end\n"
    "         struct.end\n"
    "      struct.end\n"
    "   struct.end\n"
    "section.end\n";

// Gives each test the same three files: states, machine and queries. The machine itself is left to
// the scripts, so a test that needs the templates has to call Load() first, and one that wants an
// empty machine simply doesn't.
class QuestScripts : public test::ScriptApiTest {
 protected:
  // Writes files and runs no script. Running one here could make the machine early and break the
  // first test, which expects none to exist at its start.
  void SetUp() override {
    ScriptApiTest::SetUp();
    WriteDataFile("data/quests/states.txt", States());
    WriteDataFile("data/quests/machine.txt", kMachine);
    WriteDataFile("data/quests/talk.txt", kTalk);
  }
  // Loads the machine file; what its states wrote.
  std::string Load() { return Run("QueryMachineLoadFromParserFile('data\\quests\\machine.txt');"); }
  // The handle of a library query by ID.
  std::string Template(const std::string& id) {
    // Returns script text, not a handle. The lookup is made afresh wherever the text is pasted
    // into a script, so the same string still works after a reload has replaced the queries. The
    // ID goes between single quotes, so it must not contain one.
    return "QueryMachineQueriesGetByID(QueryMachineGetQueriesHandle, '" + id + "')";
  }

  test::OwnDocuments documents;
};

// Goes from no machine, to one made by plain reads, to a loaded one, and then checks that failed
// loads leave the loaded one as it was.
TEST_F(QuestScripts, EveryRowFindsAMachineAndTheLoadRunsItsFourStatesInOrder) {
  // Must come before any script of this test, because the reads below are enough to make the
  // machine.
  EXPECT_EQ(scriptapi::ExistingQueryMachine(), nullptr);
  // Shows a new machine's defaults: no custom queries, a progress interval of 1000, no initial
  // state name and the event qoeNone. The library and the state machine already have handles other
  // than 0.
  EXPECT_EQ(Run("ConsoleWriteln(IntToStr(QueryMachineCustomQueriesCount) + ' ' + "
                "IntToStr(QueryMachineGetQuestProgressInterval) + ' [' + QueryMachineGetOnInitial + '] ' + "
                "BoolToStr(QueryMachineGetQueriesHandle <> 0) + ' ' + "
                "BoolToStr(QueryMachineGetStateMachineHandle <> 0) + ' ' + QueryMachineGetExecutedEvent);"),
            "0 1000 [] True True qoeNone\r\n");
  ASSERT_NE(scriptapi::ExistingQueryMachine(), nullptr);
  EXPECT_EQ(Load(), "initial\r\ncustom initial\r\nquest initial\r\nafter load\r\n");
  // The two are "talk" and "x" from the query file; the copies in the custom and quest lists are
  // not counted here.
  EXPECT_EQ(scriptapi::ExistingQueryMachine()->Library().Count(), 2);
  EXPECT_EQ(Run("QueryMachineLoadFromParserFile('data\\quests\\absent.txt');"
                "QueryMachineCustomLoadFromParserFile('data\\quests\\absent.txt');"
                "QueryMachineQuestLoadFromParserFile('');"
                "QueryMachineLoadRuntimeFromParserFile('absent.txt', True, True, True, True, True);"),
            "")
      << "a missing file runs nothing";
  // Still two after the four failed loads, so a load that finds no file does not empty the library
  // first.
  EXPECT_EQ(scriptapi::ExistingQueryMachine()->Library().Count(), 2);
}

// Each call is followed by the same script that the states use, run outside any state. That last
// line must read "False qoeNone " whatever the call did, which proves that the event was put back.
TEST_F(QuestScripts, TheExecutedEventIsTheRunsOwnAndComesBackAfterANestedRun) {
  Load();
  const std::string q = Template("talk");
  // The call has no closing semicolon and the expected text no final line break; the loop adds
  // both.
  struct Case {
    std::string call, seen;
  };
  // The event name is matched without regard to case, so 'QOECLOSE' gives qoeClose, while 'select'
  // without its prefix gives qoeNone though the handle still counts. A handle of 0, an unknown
  // number or a list's handle does not stop the state: it runs with its event, but with False and
  // no ID. In the Nest row the lines go qoeCreate, qoeSelect, qoeCreate. The battle, army and
  // inventory calls run with qoeNone, the two collide calls with events of their own.
  const Case cases[] = {
      {"QueryMachineExecuteState('Show', 0, 'qoeSelect')", "False qoeSelect "},
      {"QueryMachineExecuteState('Show', " + q + ", 'qoeSelect')", "True qoeSelect talk"},
      {"QueryMachineExecuteState('Show', " + q + ", 'QOECLOSE')", "True qoeClose talk"},
      {"QueryMachineExecuteState('Show', " + q + ", 'select')", "True qoeNone talk"},
      {"QueryMachineExecuteState('Show', 12345, 'qoeClose')", "False qoeClose "},
      {"QueryMachineExecuteState('Show', QueryMachineGetQueriesHandle, 'qoeClose')", "False qoeClose "},
      {"QueryMachineExecuteState('Nest', " + q + ", 'qoeCreate')",
       "True qoeCreate talk\r\nTrue qoeSelect talk\r\nTrue qoeCreate talk"},
      {"QueryMachineQueryExecuteState(" + q + ", 'Show', 'qoeParser')", "True qoeParser talk"},
      {"QueryMachineResultExecuteState(QueryMachineResultsGetByIndex(QueryMachineQueryGetResults(" + q +
           "), 2), 'Show', 'qoeCollide')",
       "True qoeCollide r2"},
      {"QueryMachineSetQuestOnAfterBattle('Show'); QueryMachineExecuteQuestOnAfterBattle", "False qoeNone "},
      {"QueryMachineSetQuestOnBeforeBattle('Show'); QueryMachineExecuteQuestOnBeforeBattle", "False qoeNone "},
      {"QueryMachineSetQuestOnChangeArmy('Show'); QueryMachineExecuteQuestOnChangeArmy", "False qoeNone "},
      {"QueryMachineSetQuestOnChangeInventory('Show'); QueryMachineExecuteQuestOnChangeInventory", "False qoeNone "},
      {"QueryMachineSetQuestOnCollideObject('Show'); QueryMachineExecuteQuestOnCollideObject", "False qoeCollide "},
      {"QueryMachineSetQuestOnUncollideObject('Show'); QueryMachineExecuteQuestOnUncollideObject",
       "False qoeUncollide "},
      {"QueryMachineExecuteState('', " + q + ", 'qoeSelect')", ""},
      {"ConsoleWrite('')", ""},
  };
  // For the second row the whole output is "True qoeSelect talk\r\nFalse qoeNone \r\n". The rows
  // share one machine, so state names set by one row are still set in the next.
  for (const Case& c : cases)
    EXPECT_EQ(Run(c.call + "; " + kSeen), (c.seen.empty() ? "" : c.seen + "\r\n") + "False qoeNone \r\n") << c.call;
}

// Gives every name a different text, so a setter that wrote into a neighbour's field would change
// the joined line. Nothing is loaded or executed here; the names are just stored and need not
// belong to real states.
TEST_F(QuestScripts, EachQuestEventStateNameIsItsOwn) {
  const std::vector<std::string> lines = Lines(
      "QueryMachineSetQuestOnChangeArmy('army'); QueryMachineSetQuestOnChangeInventory('Inv');"
      "ConsoleWriteln(QueryMachineGetQuestOnChangeArmy + ' ' + QueryMachineGetQuestOnChangeInventory);"
      "QueryMachineSetQuestProgressInterval(0); QueryMachineSetQuestOnProgress('tick');"
      "QueryMachineSetOnBeforeSave('b'); QueryMachineSetCustomOnAfterLoad('c');"
      "QueryMachineSetQuestOnBeforeSave('d'); QueryMachineSetQuestOnUncollideObject('e');"
      "ConsoleWriteln(IntToStr(QueryMachineGetQuestProgressInterval) + QueryMachineGetQuestOnProgress + "
      "QueryMachineGetOnBeforeSave + QueryMachineGetCustomOnAfterLoad + QueryMachineGetQuestOnBeforeSave + "
      "QueryMachineGetQuestOnUncollideObject + QueryMachineGetOnAfterLoad);");
  EXPECT_EQ(lines, (std::vector<std::string>{"army Inv", "0tickbcde"}));
}

// IDs made from a count are not unique, and the list accepts duplicates. Code that looks up by ID
// gets the first match, so a caller that needs one certain item should keep its handle.
TEST_F(QuestScripts, NewItemsAreNumberedByTheCountBeforeAndFoundIgnoringCase) {
  // The first two adds give q.0 and q.1. Deleting index 0 leaves one item, so the next add is
  // numbered 1 again and b and c are both q.1; looking up 'Q.1' finds b at index 0. A result's ID
  // is made from its query's ID at the moment of adding, hence r.talk.0 while the query is briefly
  // called 'talk'; renaming the query comes too late to matter for it.
  const std::vector<std::string> lines = Lines(
      "var l, a, b, c, q, o: Integer;"
      "l := QueryMachineGetCustomQueriesHandle;"
      "a := QueryMachineQueriesAdd(l); b := QueryMachineQueriesAdd(l);"
      "QueryMachineQueriesDelete(l, 0); c := QueryMachineQueriesAdd(l);"
      "ConsoleWriteln(QueryMachineQueryGetID(b) + ' ' + QueryMachineQueryGetID(c) + ' ' + "
      "BoolToStr(QueryMachineIsQueryHandle(a)) + ' ' + IntToStr(QueryMachineQueriesIndexOfByID(l, 'Q.1')));"
      "q := QueryMachineQueriesGetOrAddByID(l, 'A');"
      "QueryMachineQuerySetID(q, 'talk');"
      "ConsoleWriteln(QueryMachineResultGetID(QueryMachineResultsAdd(QueryMachineQueryGetResults(q))));"
      "QueryMachineQuerySetID(q, 'A');"
      "ConsoleWriteln(BoolToStr(QueryMachineQueriesGetOrAddByID(l, 'A') = q) + ' ' + "
      "BoolToStr(QueryMachineQueriesGetByID(l, 'a') = q) + ' ' + IntToStr(QueryMachineQueriesCount(l)));"
      // Another list's query: not removed, not freed.
      "o := QueryMachineQueriesAdd(QueryMachineGetQuestQueriesHandle);"
      "ConsoleWriteln(IntToStr(QueryMachineQueriesRemove(l, o)) + ' ' + BoolToStr(QueryMachineIsQueryHandle(o)) + ' ' "
      "+ IntToStr(QueryMachineQueriesIndexOfByHandle(l, o)) + ' ' + IntToStr(QueryMachineQueriesRemove(l, b)) + ' ' + "
      "BoolToStr(QueryMachineIsQueryHandle(b)));"
      // Insert: 0..count, else 0 and nothing inserted.
      "ConsoleWriteln(IntToStr(QueryMachineQueriesInsert(l, -1)) + IntToStr(QueryMachineQueriesInsert(l, 3)) + ' ' + "
      "IntToStr(QueryMachineQueriesCount(l)) + ' ' + "
      "QueryMachineQueryGetID(QueryMachineQueriesInsert(l, 2)) + ' ' + IntToStr(QueryMachineQueriesCount(l)) + ' ' + "
      "QueryMachineQueryGetID(QueryMachineQueriesGetByIndex(l, 2)) + ' ' + "
      "IntToStr(QueryMachineQueriesGetByIndex(l, 3)));"
      "q := QueryMachineQueriesGetByIndex(l, 0);"
      "ConsoleWriteln(IntToStr(QueryMachineResultsInsert(QueryMachineQueryGetResults(q), 1)) + ' ' + "
      "QueryMachineResultGetID(QueryMachineResultsInsert(QueryMachineQueryGetResults(q), 0)));");
  // Removing gives the index the item had, or -1 if it is in another list. After b goes, c and q
  // remain, so -1 and 3 are refused as insert positions and 2 appends q.2. Index 3 is then past
  // the end and reads as 0. The last line uses c: position 1 is refused in its empty results list,
  // and position 0 gives r.q.1.0.
  EXPECT_EQ(lines, (std::vector<std::string>{"q.1 q.1 False 0", "r.talk.0", "True True 3", "-1 True -1 0 False",
                                             "00 2 q.2 3 q.2 0", "0 r.q.1.0"}));
}

// Builds one long script whose output lines are checked in order, so a line added to the script
// needs its check at the same place below.
TEST_F(QuestScripts, CopiesOfTemplatesCarryEveryFieldTheResultsAndTheCustomNode) {
  Load();
  // Every field of the template "x", read from the copy.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"QueryMachineQueryGetID", "x"},
      {"QueryMachineQueryGetTable", "tab"},
      {"QueryMachineQueryGetKey", "k"},
      {"QueryMachineQueryGetIcon", "ic"},
      {"QueryMachineQueryGetStyle", "st"},
      {"QueryMachineQueryGetCaption", "cap"},
      {"QueryMachineQueryGetBackgroundImage", "bg"},
      {"QueryMachineQueryGetOnCreate", "oc"},
      {"QueryMachineQueryGetOnParser", "op"},
      {"QueryMachineQueryGetOnClose", "ocl"},
      {"QueryMachineQueryGetOnProgress", "opr"},
  };
  // Each getter text opens a conversion call and leaves it unclosed; the loop that uses it
  // supplies the missing bracket. Priority sits among the flags because it needs converting to
  // text too.
  const std::vector<std::pair<std::string, std::string>> flags = {
      {"IntToStr(QueryMachineQueryGetPriority", "7"},         {"BoolToStr(QueryMachineQueryGetClear", "False"},
      {"BoolToStr(QueryMachineQueryGetHistory", "False"},     {"BoolToStr(QueryMachineQueryGetEnable", "False"},
      {"BoolToStr(QueryMachineQueryGetVisible", "False"},     {"BoolToStr(QueryMachineQueryGetUnique", "True"},
      {"BoolToStr(QueryMachineQueryGetUniqueEnable", "True"},
  };
  // Asking for a custom query 'x' and then 'X' gives the same item twice, while AddNew on the
  // quest list makes a new one each time. An ID without a template gives 0 and adds nothing, so
  // the counts stay at 1 and 2. That makes the line "True True 1 True 2 x 000 12".
  std::string text =
      "var t, c, d, n1, n2, r: Integer;"
      "t := " +
      Template("x") +
      ";"
      "c := QueryMachineCustomQueryCreate('x'); d := QueryMachineCustomQueryCreate('X');"
      "n1 := QueryMachineQuestQueryAddNew('x'); n2 := QueryMachineQuestQueryAddNew('x');"
      "ConsoleWriteln(BoolToStr(c = d) + ' ' + BoolToStr(c <> t) + ' ' + IntToStr(QueryMachineCustomQueriesCount) + "
      "' ' + BoolToStr(n1 <> n2) + ' ' + IntToStr(QueryMachineQuestQueriesCount) + ' ' + "
      "QueryMachineQueryGetID(n2) + ' ' + IntToStr(QueryMachineCustomQueryCreate('nothing')) + "
      "IntToStr(QueryMachineQuestQueryCreate('nothing')) + IntToStr(QueryMachineQuestQueryAddNew('nothing')) + ' ' + "
      "IntToStr(QueryMachineCustomQueriesCount) + IntToStr(QueryMachineQuestQueriesCount));";
  for (const auto& [getter, value] : fields) text += "ConsoleWriteln(" + getter + "(c));";
  // Closes three calls, for example ConsoleWriteln(IntToStr(QueryMachineQueryGetPriority(c))).
  for (const auto& [getter, value] : flags) text += "ConsoleWriteln(" + getter + "(c)));";
  // This part writes six lines, the 6 in the size check below. Its steps depend on each other: the
  // list r is changed by the result assignments before it is copied into n1.
  text +=
      // The results are copies: the same IDs and tags, other handles.
      "r := QueryMachineQueryGetResults(c);"
      "ConsoleWriteln(IntToStr(QueryMachineResultsCount(r)) + ' ' + "
      "QueryMachineResultGetID(QueryMachineResultsGetByIndex(r, 0)) + ' ' + "
      "QueryMachineResultGetID(QueryMachineResultsGetByIndex(r, 1)) + ' ' + "
      "IntToStr(QueryMachineResultGetTagInteger(QueryMachineResultsGetByID(r, 'YES'))) + ' ' + "
      "BoolToStr(QueryMachineResultsGetByIndex(r, 0) <> "
      "QueryMachineResultsGetByIndex(QueryMachineQueryGetResults(t), 0)) + ' ' + "
      "BoolToStr(QueryMachineResultsGetQuery(r) = c));"
      // The custom node is a copy of its own.
      "ConsoleWriteln(ParserGetValueByKeyByHandle(QueryMachineQueryGetCustomParserHandle(c), 'Reward') + ' ' + "
      "BoolToStr(QueryMachineQueryGetCustomParserHandle(c) <> QueryMachineQueryGetCustomParserHandle(t)));"
      "ParserSetValueByKeyByHandle(QueryMachineQueryGetCustomParserHandle(c), 'Reward', '60');"
      "ConsoleWriteln(ParserGetValueByKeyByHandle(QueryMachineQueryGetCustomParserHandle(t), 'Reward'));"
      // Assign copies the ID too, a failed source changes nothing.
      "QueryMachineResultAssign(QueryMachineResultsGetByIndex(r, 1), QueryMachineResultsGetByIndex(r, 0));"
      "QueryMachineResultAssign(QueryMachineResultsGetByIndex(r, 1), 12345);"
      "ConsoleWriteln(QueryMachineResultGetID(QueryMachineResultsGetByIndex(r, 1)) + ' ' + "
      "IntToStr(QueryMachineResultsIndexOfByID(r, 'yes')) + ' ' + "
      "IntToStr(QueryMachineResultGetTagInteger(QueryMachineResultsGetByIndex(r, 1))));"
      "QueryMachineQueryAssign(n1, " +
      Template("talk") +
      "); QueryMachineQueryAssign(n1, 12345);"
      "ConsoleWriteln(QueryMachineQueryGetID(n1) + ' ' + "
      "IntToStr(QueryMachineResultsCount(QueryMachineQueryGetResults(n1))));"
      "QueryMachineResultsAssign(QueryMachineQueryGetResults(n1), r);"
      "ConsoleWriteln(IntToStr(QueryMachineResultsCount(QueryMachineQueryGetResults(n1))) + ' ' + "
      "QueryMachineResultGetID(QueryMachineResultsGetByIndex(QueryMachineQueryGetResults(n1), 1)));";
  const std::vector<std::string> lines = Lines(text);
  // Stops the test if a line is missing, since the checks below index without looking at the size.
  // Here it is 1 + 11 + 7 + 6 = 25.
  ASSERT_EQ(lines.size(), 1 + fields.size() + flags.size() + 6) << text;
  EXPECT_EQ(lines[0], "True True 1 True 2 x 000 12");
  size_t at = 1;
  for (const auto& [getter, value] : fields) EXPECT_EQ(lines[at++], value) << getter;
  for (const auto& [getter, value] : flags) EXPECT_EQ(lines[at++], value) << getter;
  EXPECT_EQ(lines[at++], "2 yes no 3 True True");
  EXPECT_EQ(lines[at++], "50 True");
  // The copy's Reward was just set to 60, so 50 shows that the template's node was not touched
  // through it.
  EXPECT_EQ(lines[at++], "50");
  // Index 1 was "no" and took the ID and the tag 3 from index 0. Two results now share the ID
  // "yes", and the lookup gives the first, at 0. The second assignment, from a handle that belongs
  // to nothing, left the 3 in place.
  EXPECT_EQ(lines[at++], "yes 0 3");
  // n1 began as a copy of "x" with two results; assigning "talk" replaced both its ID and its
  // results, and the bad handle after that changed neither.
  EXPECT_EQ(lines[at++], "talk 3");
  // Assigning a list replaces the old content: two results, not 3 + 2 = 5. The second is "yes"
  // because r was changed before it was copied.
  EXPECT_EQ(lines[at++], "2 yes");
}

// Getters give what the setters stored, field by field (a wrong pairing
// shows as another field's value).
TEST_F(QuestScripts, EverySetterStoresWhatItsGetterGives) {
  // The entries in these lists are the endings of script function names, joined to
  // "QueryMachineQuerySet", "QueryMachineResultGet" and so on, so their spelling has to match the
  // script functions.
  const char* const queryTexts[] = {"ID",        "Table",           "Key",      "Icon",     "Style",
                                    "Caption",   "BackgroundImage", "OnCreate", "OnParser", "OnClose",
                                    "OnProgress"};
  const char* const queryFlags[] = {"Clear", "History", "Enable", "Visible", "Unique", "UniqueEnable"};
  const char* const resultTexts[] = {"ID",
                                     "Table",
                                     "Key",
                                     "NextQuery",
                                     "Icon",
                                     "Style",
                                     "OnParser",
                                     "OnCreate",
                                     "OnSelect",
                                     "TagString",
                                     "TargetObject",
                                     "TargetPlayerName",
                                     "TargetCustomName",
                                     "TargetQueryID",
                                     "TargetOnCollide",
                                     "TargetOnUncollide",
                                     "DisableQueryID",
                                     "DisableResultID",
                                     "NextResultID"};
  const char* const resultFlags[] = {"Enable", "Visible", "TargetDoCollide", "TargetDoUncollide"};
  const char* const resultNumbers[] = {"TagInteger", "TargetUniqID", "TargetMarkerID"};
  // Uses a new query and a new result without loading anything, so the flags start from their
  // defaults and no template value can pass for a stored one.
  std::string text =
      "var q, r: Integer; q := QueryMachineQueriesAdd(QueryMachineGetQueriesHandle);"
      "r := QueryMachineResultsAdd(QueryMachineQueryGetResults(q));";
  std::string expected;
  int n = 0;
  // Adds the setter call to the script, returns the getter call, and moves n on. The running
  // number keeps values apart even where a query and a result have a field of the same name: the
  // query's ID is "ID1", the result's is "ID12", after eleven query texts.
  auto texts = [&](const char* kind, const char* handle, const char* field) {
    const std::string value = std::string(field) + std::to_string(++n);
    text += std::string("QueryMachine") + kind + "Set" + field + "(" + handle + ", '" + value + "');";
    return std::string("QueryMachine") + kind + "Get" + field + "(" + handle + ")";
  };
  // Reads are gathered apart and run after all the setters. With each read right behind its own
  // setter, a later setter that overwrote the same field would go unnoticed.
  std::string reads;
  for (const char* f : queryTexts) {
    reads += "ConsoleWriteln(" + texts("Query", "q", f) + ");";
    // Relies on texts() having just raised n, so the call must stay ahead of this line.
    expected += std::string(f) + std::to_string(n) + "\r\n";
  }
  for (const char* f : resultTexts) {
    reads += "ConsoleWriteln(" + texts("Result", "r", f) + ");";
    expected += std::string(f) + std::to_string(n) + "\r\n";
  }
  // Flags flip from their defaults; numbers take their place in the list.
  for (const char* f : queryFlags) {
    // Sets the opposite of what the getter gives, so a setter that does nothing leaves the default
    // and fails the check.
    text += std::string("QueryMachineQuerySet") + f + "(q, not QueryMachineQueryGet" + f + "(q));";
    reads += std::string("ConsoleWrite(BoolToStr(QueryMachineQueryGet") + f + "(q)) + ' ');";
  }
  for (const char* f : resultFlags) {
    text += std::string("QueryMachineResultSet") + f + "(r, not QueryMachineResultGet" + f + "(r));";
    reads += std::string("ConsoleWrite(BoolToStr(QueryMachineResultGet") + f + "(r)) + ' ');";
  }
  // The defaults are the reverse of this list: Clear, History, Enable and Visible start as True,
  // Unique and UniqueEnable as False; for the result Enable and Visible start as True and the two
  // TargetDo flags as False.
  expected += "False False False False True True False False True True ";
  int k = 0;
  for (const char* f : resultNumbers) {
    text += std::string("QueryMachineResultSet") + f + "(r, " + std::to_string(++k) + ");";
    reads += std::string("ConsoleWrite(IntToStr(QueryMachineResultGet") + f + "(r)));";
  }
  // A negative priority has to come back with its sign. 2.5 has an exact binary form, so its text
  // does not depend on rounding.
  text += "QueryMachineQuerySetPriority(q, -4); QueryMachineResultSetTagFloat(r, 2.5);";
  reads +=
      "ConsoleWriteln(' ' + IntToStr(QueryMachineQueryGetPriority(q)) + ' ' + "
      "FloatToStr(QueryMachineResultGetTagFloat(r)));";
  expected += "123 -4 2.5\r\n";
  EXPECT_EQ(Run(text + reads), expected);
}

// The order is part of what scripts can see: the query's own state first, then r2, r1, r0. The ID
// in each line comes from either the query getter or the result getter, as the handle fits just
// one of them.
TEST_F(QuestScripts, CreateAndParserRunTheQueryThenItsResultsLastToFirst) {
  Load();
  const std::string q = Template("talk");
  EXPECT_EQ(Run("QueryMachineQueryDoCreateExecute(" + q + ");"),
            "True qoeCreate talk\r\nTrue qoeCreate r2\r\nTrue qoeCreate r1\r\nTrue qoeCreate r0\r\n");
  EXPECT_EQ(Run("QueryMachineQueryDoParserExecute(" + q + ");"),
            "True qoeParser talk\r\nTrue qoeParser r2\r\nTrue qoeParser r0\r\n")
      << "r1 names no parser state";
  // r2 names a state for uncollide but none for select, so the second call writes nothing and one
  // line remains.
  EXPECT_EQ(Run("QueryMachineResultDoTargetUncollideExecute(QueryMachineResultsGetByID(QueryMachineQueryGetResults(" +
                q + "), 'r2')); QueryMachineResultDoSelectExecute(QueryMachineResultsGetByID(" +
                "QueryMachineQueryGetResults(" + q + "), 'r2'));"),
            "True qoeUncollide r2\r\n");
  // Points the query at a table that none of the test's files define; both value getters then give
  // empty text instead of stopping the script.
  EXPECT_EQ(Run("QueryMachineQuerySetTable(" + q + ", 'nowhere'); QueryMachineQuerySetKey(" + q +
                ", 'k'); ConsoleWriteln('[' + QueryMachineQueryGetKeyValue(" + q +
                ") + QueryMachineQueryGetCaptionValue(" + q + ") + ']');"),
            "[]\r\n");
}

// A state may remove the very item it runs for. Scripts must see it gone at once, while the C++
// code that is still running the state needs the object until it returns.
TEST_F(QuestScripts, ItemsFreedByTheirOwnStatesGoAfterTheRun) {
  Load();
  const std::string q = Template("talk");
  // The query's close state removes the query: its handle fails at once,
  // the event keeps the handle.
  EXPECT_EQ(Run("QueryMachineQuerySetOnClose(" + q + ", 'Close'); QueryMachineQueryDoCloseExecute(" + q + ");"),
            "0 False True qoeClose\r\n");
  // Asked once the script has returned, as the items held back during a run must be gone by then.
  // In the line above, 0 is the index "talk" had in the library.
  EXPECT_EQ(scriptapi::ExistingQueryMachine()->DiscardedCount(), 0u) << "freed when the run ended";
  // Only "x" is left, so the removal took one query and no more.
  EXPECT_EQ(Run("ConsoleWriteln(IntToStr(QueryMachineQueriesCount(QueryMachineGetQueriesHandle)));"), "1\r\n");

  // A result's create state clears the list the walk goes over: the walk
  // ends with it.
  Load();
  // Wipe is put on r1, the middle result, so there is one before it and one after it in the walk.
  // r2 runs, r1 writes its line and clears the list, and r0 never gets its turn. The reload above
  // was needed because the first half had removed "talk".
  EXPECT_EQ(Run("var r: Integer; r := QueryMachineQueryGetResults(" + q +
                ");"
                "QueryMachineResultSetOnCreate(QueryMachineResultsGetByIndex(r, 1), 'Wipe');"
                "QueryMachineQueryDoCreateExecute(" +
                q + "); ConsoleWriteln(IntToStr(QueryMachineResultsCount(r)));"),
            "True qoeCreate talk\r\nTrue qoeCreate r2\r\nTrue qoeCreate r1\r\n0\r\n");
}

// The same rule one level up: here the owner of the running state, its query and its lists all go
// while the state is still on the stack.
TEST_F(QuestScripts, TheMachineFreedOrReloadedByItsOwnStateGoesWhenTheRunReturns) {
  Load();
  // These pointers are good for reading handles now. After the script below, machine may be
  // compared but not followed, and talk must not be used at all.
  TXQueryMachine* machine = scriptapi::ExistingQueryMachine();
  TXQuery* talk = machine->Library().GetByID("talk");
  // Takes the handles as plain numbers while the objects still exist: the query, its results list,
  // its first result, the library and the state machine. The order matters, as old[0] and old[3]
  // are used again below.
  const int32_t old[] = {talk->ScriptId.Handle(), talk->Results->ScriptId.Handle(),
                         talk->Results->GetAt(0)->ScriptId.Handle(), machine->Library().ScriptId.Handle(),
                         machine->StateMachine().ScriptId.Handle()};
  // The talk query's create state destroys the machine: the walk over its
  // results stops, every old handle fails at once, the next row makes a
  // new, empty machine.
  EXPECT_EQ(Run("QueryMachineQuerySetOnCreate(" + Template("talk") + ", 'Destroy'); QueryMachineQueryDoCreateExecute(" +
                Template("talk") + ");"),
            "0 True 0\r\n");
  for (int32_t handle : old) EXPECT_EQ(FindScriptObject(handle), nullptr) << handle;
  // The Destroy state asked for the queries handle after destroying, and that alone made the new
  // machine, so one exists here without another script call.
  EXPECT_NE(scriptapi::ExistingQueryMachine(), machine);
  // Old handles must not reach into the new machine: adding 'z' through the old library's handle
  // gives 0 instead of adding it to the new library.
  EXPECT_EQ(Run("ConsoleWriteln(IntToStr(QueryMachineCustomQueriesCount) + ' ' + BoolToStr(QueryMachineIsQueryHandle(" +
                std::to_string(old[0]) + ")) + ' ' + IntToStr(QueryMachineQueriesGetOrAddByID(" +
                std::to_string(old[3]) + ", 'z')));"),
            "0 False 0\r\n");

  // A state that loads the machine again returns into the old state.
  Load();
  EXPECT_EQ(Run("QueryMachineSetQuestOnChangeArmy('Reload'); QueryMachineExecuteQuestOnChangeArmy;"),
            "initial\r\ncustom initial\r\nquest initial\r\nafter load\r\nreloaded\r\n");
  // Two and not four: loading replaces the library, and doing it from inside a state makes no
  // difference.
  EXPECT_EQ(scriptapi::ExistingQueryMachine()->Library().Count(), 2);
}

// Fills a machine with values from each part, saves it, destroys it and compares one summary taken
// before and after. There is no Load() between the two, so whatever the second summary shows came
// from the runtime file.
TEST_F(QuestScripts, ARuntimeSavedAndLoadedIntoANewMachineGivesItAllBack) {
  Load();
  const std::string runtime =
      "QueryMachineSaveRuntimeToParserFile('quests\\runtime.txt', True, True, True, True, True);";
  // "before save" is the sole output, so adding a copy of "talk" did not run its create state.
  // Saving also sets the value 'saved', and it must run before the file is written or that value
  // would be missing after the load.
  EXPECT_EQ(Run("StateMachineSetIntValueByName(QueryMachineGetStateMachineHandle, 'gold', 42);"
                "QueryMachineSetQuestOnChangeArmy('army');"
                "QueryMachineQuestQueryAddNew('talk'); QueryMachineCustomQueryCreate('x');" +
                runtime),
            "before save\r\n");
  ASSERT_TRUE(std::filesystem::exists(GetSaveDirectory() + "quests/runtime.txt"));
  EXPECT_FALSE(std::filesystem::exists("quests/runtime.txt")) << "never into the game folder";

  // Touches each kind of saved content in turn: a state name from the machine file, one set by
  // script, two state machine values, the library, and the custom and quest lists down to a copied
  // result count.
  const std::string summary =
      "ConsoleWriteln(QueryMachineGetOnInitial + ' ' + QueryMachineGetQuestOnChangeArmy + ' ' + "
      "IntToStr(StateMachineGetIntValueByName(QueryMachineGetStateMachineHandle, 'gold')) + ' ' + "
      "StateMachineGetValueByName(QueryMachineGetStateMachineHandle, 'saved') + ' ' + "
      "IntToStr(QueryMachineQueriesCount(QueryMachineGetQueriesHandle)) + ' ' + "
      "IntToStr(QueryMachineCustomQueriesCount) + ' ' + QueryMachineQueryGetID(QueryMachineQuestQueryLast) + ' ' + "
      "IntToStr(QueryMachineResultsCount(QueryMachineQueryGetResults(QueryMachineCustomQueryLast))));";
  const std::string was = Run(summary);
  // Compared with a fixed text as well, since two equally empty summaries would otherwise pass the
  // check below.
  EXPECT_EQ(was, "Init army 42 yes 2 1 talk 2\r\n");
  // The 0 shows that the machine was really new before the load. Of the load states just "after
  // load" runs; the three initial states belong to a fresh start and would risk overwriting
  // restored values.
  EXPECT_EQ(Run("QueryMachineDestroy; ConsoleWriteln(IntToStr(QueryMachineQuestQueriesCount));"
                "QueryMachineLoadRuntimeFromParserFile('quests\\runtime.txt', True, True, True, True, True);" +
                summary),
            "0\r\nafter load\r\n" + was);
}

// Checks names given straight to the script functions first, then names read from inside a machine
// file, as both decide which files are opened.
TEST_F(QuestScripts, FileNamesLeavingTheirFoldersAreRefusedWithOneLine) {
  Load();
  const std::string logBefore = LogText();
  EXPECT_EQ(Run("QueryMachineSaveToParserFile('..\\escape.txt');"
                "QueryMachineQuestSaveToParserFile('/tmp/quest_escape.txt');"
                "QueryMachineLoadFromParserFile('..\\data\\quests\\machine.txt');"),
            "")
      << "a refused name runs no state";
  // Keeps what was logged since the snapshot, so lines from the first load are not counted.
  const std::string added = LogText().substr(logBefore.size());
  // One line for each of the three calls: a name going up, an absolute name, and a load going up
  // and back into a folder called data.
  EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 3) << added;
  EXPECT_FALSE(std::filesystem::exists("../escape.txt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/quest_escape.txt"));
  // A relative name is written into the save folder, never into the data tree.
  EXPECT_EQ(Run("QueryMachineSaveToParserFile('data\\quests\\machine.txt');"), "before save\r\n");
  // The saved name is the same relative name as the original machine file, which makes the next
  // load a test of which folder is looked in.
  EXPECT_TRUE(std::filesystem::exists(GetSaveDirectory() + "data/quests/machine.txt"));
  EXPECT_EQ(Load(), "initial\r\ncustom initial\r\nquest initial\r\nafter load\r\n") << "read back from the save folder";

  // A machine file a script could have written names its state file and
  // query files: names leaving the folders are refused there too.
  test::WriteWholeFile(GetSaveDirectory() + "quests/outside.txt",
                       "section.begin\n   statemachine : struct.begin\n      file = ..\\states.txt\n"
                       "   struct.end\n   queries : struct.begin\n"
                       "      [*] = /etc/hostname\n      [*] = data\\..\\..\\talk.txt\n"
                       "      [*] = data\\quests\\talk.txt\n   struct.end\nsection.end\n");
  // Taken anew, since the log already holds the three refusals from above.
  const std::string logAt = LogText();
  // Destroying first empties the library; otherwise the two queries of the earlier load could pass
  // for the result of this one. The name is found in the save folder, where the file was just
  // written.
  EXPECT_EQ(Run("QueryMachineDestroy; QueryMachineLoadFromParserFile('quests\\outside.txt');"
                "ConsoleWriteln(IntToStr(QueryMachineQueriesCount(QueryMachineGetQueriesHandle)));"),
            "2\r\n")
      << "no states; only the query file inside the data tree";
  const std::string refused = LogText().substr(logAt.size());
  // The three are the state file, the absolute name and data\..\..\talk.txt, which starts inside
  // the data tree but climbs out of it. One refused entry does not end the load, as the good query
  // file after them is still read.
  EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 3) << refused;
}

}  // namespace quest_scripts
}  // namespace engine
