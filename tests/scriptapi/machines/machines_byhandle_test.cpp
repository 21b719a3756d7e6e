// Scripts drive other state machines by handle, move the script's globals
// to and from trees and machine variables, list the host's declarations in
// the log, run script text and files and reload machine files: real script
// text compiled and run, machines and declaration files of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "../api_fixture.h"
#include "objects/gameobject.h"
#include "script/statemachine.h"
#include "scriptapi/machines/machines.h"

namespace engine {
namespace {

using test::ScriptApiTest;

// Writes the machine's script handle as decimal text, so a test can splice it into script source
// and have the script and the C++ checks act on the same machine.
std::string HandleText(const TXStateMachine& m) { return std::to_string(m.ScriptId.Handle()); }

// Works on a machine that starts with no variables and no states, and alternates script calls with
// direct checks of the C++ object. The steps build on each other: the six variables made at the
// start are counted again by a running state and after the states are cleared.
TEST_F(ScriptApiTest, MachinesByHandleKeepVariablesStatesAndOwner) {
  TXStateMachine machine;
  TObject owner;
  machine.OwnerObject = &owner;
  const std::string m = HandleText(machine);
  // The second text joins two results: -1 for a name the machine lacks and 0 for handle 0, which
  // names no machine, hence "-10".
  ExpectTexts({
      {"'' + IntToStr(StateMachineGetVarsCount(" + m + "))", "0"},
      {"IntToStr(StateMachineGetIndexByName(" + m + ", 'none')) + IntToStr(StateMachineGetIndexByName(0, 'none'))",
       "-10"},
  });
  // A, N, F and B take indexes 0 to 3. Setting 'a' overwrites A, because names match in any case,
  // so no fifth variable appears. Raising the count to 6 adds indexes 4 and 5, which are then
  // filled by index. Index 9 lies outside the range, so setting and deleting it must leave the
  // count at 6.
  Run("StateMachineSetValueByName(" + m + ", 'A', 'x'); StateMachineSetIntValueByName(" + m +
      ", 'N', 7);\n"
      "StateMachineSetFloatValueByName(" +
      m + ", 'F', 2.5); StateMachineSetBoolValueByName(" + m +
      ", 'B', True);\n"
      "StateMachineSetValueByName(" +
      m + ", 'a', 'y'); StateMachineSetVarsCount(" + m + ", 6); StateMachineSetNameByIndex(" + m +
      ", 5, 'Last');\n"
      "StateMachineSetIntValueByIndex(" +
      m + ", 4, 3); StateMachineSetBoolValueByIndex(" + m + ", 9, True); StateMachineDeleteVariableByIndex(" + m +
      ", 9);");
  // Reads everything back through other spellings: 'n' finds N and 'last' finds Last at index 5.
  // Index 0 holds 'y', which shows that the second write reached A itself.
  ExpectTexts({
      {"StateMachineGetValueByName(" + m + ", 'A') + ' ' + IntToStr(StateMachineGetIntValueByName(" + m +
           ", 'n')) + ' ' + FloatToStr(StateMachineGetFloatValueByName(" + m + ", 'F')) + ' ' + " +
           "BoolToStr(StateMachineGetBoolValueByName(" + m + ", 'B'))",
       "y 7 2.5 True"},
      {"IntToStr(StateMachineGetVarsCount(" + m + ")) + ' ' + StateMachineGetNameByIndex(" + m + ", 5) + ' ' + " +
           "IntToStr(StateMachineGetIntValueByIndex(" + m + ", 4)) + ' ' + StateMachineGetValueByIndex(" + m +
           ", 0) + ' ' + IntToStr(StateMachineGetIndexByName(" + m + ", 'last'))",
       "6 Last 3 y 5"},
  });

  // States: added, given code line by line, selected and run; clearing keeps
  // the owner.
  Run("StateMachineStateAdd(" + m + ", 'Idle'); StateMachineStateAddCodeLine(" + m +
      ", 'Idle', 'ConsoleWriteln(''idle'');');\n"
      "StateMachineStateAddCodeLine(" +
      m +
      ", 'Talk', 'ConsoleWriteln(''talk '' + IntToStr(GetVarsCount()));');\n"
      "StateMachineSwitchTo(" +
      m + ", 'talk');");
  EXPECT_EQ(machine.GetStateCount(), 2) << "a line for a missing state appends it";
  // The current state is reported with its stored spelling, Talk, although it was selected as
  // 'talk'. Inside the state, GetVarsCount() takes no handle and answers for the machine that runs
  // it, hence 6. Idle then runs by name without having been selected.
  EXPECT_EQ(Run("ConsoleWriteln(StateMachineCurrentState(" + m + ")); StateMachineExecuteState(" + m +
                ", 'Talk', 0); StateMachineExecuteState(" + m + ", 'Idle', 0);"),
            "Talk\r\ntalk 6\r\nidle\r\n");
  EXPECT_EQ(machine.OwnerObject, &owner) << "the tag acts for the run only";
  // Idle has already been compiled by the run above, so this line only takes effect if the next
  // run compiles the state again.
  Run("StateMachineStateAddCodeLine(" + m + ", 'Idle', 'ConsoleWriteln(''again'');');");
  EXPECT_EQ(Run("StateMachineExecuteState(" + m + ", 'Idle', 0);"), "idle\r\nagain\r\n")
      << "a compiled state takes its new line";
  // Clearing the states must touch neither the six variables nor the owner.
  Run("StateMachineClearStates(" + m + ");");
  EXPECT_EQ(machine.GetStateCount(), 0);
  EXPECT_EQ(machine.GetVarsCount(), 6);
  EXPECT_EQ(machine.OwnerObject, &owner);
  Run("StateMachineClear(" + m + "); StateMachineClearVariables(" + m + ");");
  EXPECT_EQ(machine.GetVarsCount(), 0);
  EXPECT_EQ(machine.OwnerObject, &owner);
  // With handle 0 the calls that change something do nothing and the two getters give empty text.
  // The script still has to reach its last statement, so the brackets are printed with nothing
  // between them.
  EXPECT_EQ(Run("StateMachineClear(0); StateMachineStateAdd(0, 'X'); StateMachineLoadFromFile(0, 'x.txt');"
                "ConsoleWriteln('[' + GetStateMachineFileName(0) + StateMachineGetFileScript(0) + ']');"),
            "[]\r\n");
}

// The last argument of StateMachineExecuteState is the handle of the object the state acts for.
// The state prints that object and the machine running it, which makes both visible from inside
// the run.
TEST_F(ScriptApiTest, ExecuteStateActsForTheTagsObject) {
  TXGameObject tagged;
  TXStateMachine machine;
  machine.AddScriptState("Who",
                         "ConsoleWriteln(IntToStr(GetGameObjectMyHandle()) + ' ' + "
                         "IntToStr(GetCurrentStateMachineHandle()));");
  const std::string t = std::to_string(tagged.ScriptId.Handle());
  // The first run prints the tagged object's handle. The second passes 12345, which is expected to
  // match no game object, so the state still runs but sees 0. The closing line is outside any
  // state, where the current machine's handle is 0 again.
  EXPECT_EQ(Run("StateMachineExecuteState(" + HandleText(machine) + ", 'Who', " + t +
                ");\n"
                "StateMachineExecuteState(" +
                HandleText(machine) +
                ", 'Who', 12345);\n"
                "ConsoleWriteln(IntToStr(GetCurrentStateMachineHandle()));"),
            t + " " + HandleText(machine) + "\r\n0 " + HandleText(machine) + "\r\n0\r\n");
  // The machine had no owner before the runs, and the tag must not stay behind as one.
  EXPECT_EQ(machine.OwnerObject, nullptr);
}

// Takes one set of globals through a tree and then through a machine's variables. Between saving
// and loading the script overwrites the globals, so a right value afterwards can only have come
// from the load.
TEST_F(ScriptApiTest, GlobalsGoToTreesAndVariablesAndComeBack) {
  // The globals cover the simple types, a struct and an array, since each is stored differently.
  // Secret is declared like the others but marked private in the last section, and the tree must
  // leave it out in both directions.
  WriteDataFile("globals.txt",
                "section.begin\n   Top = 3\nsection.end\n"
                "section.begin\n"
                "   TUnit : struct.begin\n      Level = Integer\n      Title = String\n   struct.end\n"
                "   Gold = Integer\n   Rate = Float\n   Brave = Boolean\n   Motto = String\n   Hero = TUnit\n"
                "   Marks = Integer[3]\n   Secret = Integer\n"
                "section.end\n"
                "section.begin\n   private[*] = Secret\nsection.end\n");
  // Has to come before the script is compiled: the text uses Gold, Hero and the rest without
  // declaring them.
  Host().LoadGlobalDeclarations("globals.txt");
  TXStateMachine machine;
  const std::string m = HandleText(machine);
  // Secret gets the key '8' in the tree by hand, because the save wrote none; without it, the load
  // would have nothing to ignore. Gold is loaded twice on its own: first from the node
  // Globals.Gold itself, then from the whole tree by the name 'gold'.
  const std::string out =
      Run("var h, g: Integer;\n"
          "Gold := 40; Rate := 1.5; Brave := True; Motto := 'onward'; Hero.Level := 3; Hero.Title := 'knight';\n"
          "Marks[0] := 1; Marks[2] := 9; Secret := 5;\n"
          "h := ParserCreate('Globals');\n"
          "StateMachineGlobalVariablesSaveToParser(h, '', True, True);\n"
          "ConsoleWriteln(ParserGetValueByKey('Gold') + ' ' + ParserGetValueByKey('Brave') + ' ' +\n"
          "  ParserGetValueByKey('Hero.Title') + ' ' + IntToStr(ParserGetCountByKey('Marks')) + ' ' +\n"
          "  BoolToStr(ParserIsValueExistsByKeyByHandle(h, 'Secret')));\n"
          "Gold := 0; Brave := False; Hero.Title := ''; Marks[2] := 0; Secret := 0;\n"
          "ParserSetValueByKey('Secret', '8');\n"
          "StateMachineGlobalVariablesLoadFromParser(h, '', True, False);\n"
          "ConsoleWriteln(IntToStr(Gold) + ' ' + BoolToStr(Brave) + ' ' + Hero.Title + ' ' + "
          "IntToStr(Marks[2]) + ' ' + IntToStr(Secret));\n"
          "ParserSetValueByKey('Gold', '41'); Gold := 0;\n"
          "StateMachineGlobalVariablesLoadFromParser(ParserSelectByKey('Globals.Gold'), 'Gold', False, False);\n"
          "g := Gold; Gold := 0;\n"
          "StateMachineGlobalVariablesLoadFromParser(h, 'gold', False, True);\n"
          "ConsoleWriteln(IntToStr(g) + ' ' + IntToStr(Gold));\n"
          "StateMachineGlobalVariablesSaveToStack(" +
          m +
          ", '', '');\n"
          "ConsoleWriteln(StateMachineGetValueByName(" +
          m + ", 'Brave') + ' ' + BoolToStr(StateMachineGetBoolValueByName(" + m +
          ", 'Brave')) + ' ' +\n"
          "  StateMachineGetValueByName(" +
          m +
          ", 'Rate'));\n"
          "Brave := False; StateMachineGlobalVariablesLoadFromStack(" +
          m +
          ", '', 'brave');\n"
          "StateMachineSetValueByName(" +
          m + ", 'Gold', 'many'); StateMachineGlobalVariablesLoadFromStack(" + m +
          ", '', '');\n"
          "ConsoleWriteln(BoolToStr(Brave) + ' ' + IntToStr(Gold));\n"
          "StateMachineSetValueByName(" +
          m + ", 'Level', '7'); StateMachineGlobalVariablesLoadFromStack(" + m +
          ", 'Hero', 'Level');\n"
          "StateMachineSetValueByName(" +
          m + ", 'Level', '8'); StateMachineGlobalVariablesLoadFromStack(" + m +
          ", 'Nobody', 'Level');\n"
          "StateMachineGlobalVariablesSaveToStack(" +
          m +
          ", 'Nobody', '');\n"
          "ConsoleWriteln(IntToStr(Hero.Level) + ' ' + IntToStr(StateMachineGetVarsCount(" +
          m + ")));");
  // Line by line: the saved tree, with 3 items under Marks and no Secret; the globals restored,
  // Secret still 0; Gold loaded alone both ways; Brave stored as "-1", which reads as True; Brave
  // restored by name, while 'many' is no number and leaves Gold at 41; Hero.Level at 7, since the
  // 8 was aimed at 'Nobody', which is no global.
  EXPECT_EQ(out,
            "40 True knight 3 False\r\n"
            "40 True knight 9 0\r\n"
            "41 41\r\n"
            "-1 True 1.5\r\n"
            "True 41\r\n"
            "7 " +
                std::to_string(machine.GetVarsCount()) + "\r\n");
}

TEST_F(ScriptApiTest, TheHostsDeclarationsGoToTheLogInTheLogStyle) {
  // The log may already hold text, so only what is appended after this point is searched.
  const size_t before = LogText().size();
  // Two of the four switches are on, and just two of the four kinds of declaration may get a
  // heading below.
  Run("StateMachineRegisterUnitsToLog(True, False, True, False);");
  const std::string log = LogText().substr(before);
  EXPECT_NE(log.find("LOG|"), std::string::npos) << log;
  EXPECT_NE(log.find("---- DMScript ----"), std::string::npos);
  EXPECT_NE(log.find("---- Function ----"), std::string::npos);
  EXPECT_NE(log.find("---- Variables ----"), std::string::npos);
  EXPECT_EQ(log.find("---- Constants ----"), std::string::npos);
  EXPECT_EQ(log.find("---- Types ----"), std::string::npos);
  // A heading alone could stand over an empty list, so one known function and one known variable
  // are looked for as well.
  EXPECT_NE(log.find("ParserGetValueByKey("), std::string::npos);
  EXPECT_NE(log.find("IntRegister0"), std::string::npos);
  EXPECT_EQ(log.find("ERROR|"), std::string::npos) << log;
}

TEST_F(ScriptApiTest, ScriptTextAndFilesRunOnceAndFileListsStayInTheDataTree) {
  WriteDataFile("data/scripts/hello.pas", "ConsoleWriteln('hello ' + IntToStr(3 * 4));");
  // An empty file exists but has nothing to run; EvaluateFile must answer False for it, as for a
  // missing one.
  WriteDataFile("data/scripts/other.pas", "");
  // "hello 12" comes before "True" because the file runs while the argument of ConsoleWriteln is
  // still being evaluated. Paths that climb out with '..' give False and a count of 0, and that
  // refresh also empties the earlier list of 2, so index 0 is blank. The narrower mask h*.pas
  // leaves one name, listed without its folder; indexes 1 and -1 give empty text.
  EXPECT_EQ(Run("EvaluateCode('ConsoleWriteln(''code'');');\n"
                "ConsoleWriteln(BoolToStr(EvaluateFile('data\\scripts\\hello.pas')));\n"
                "ConsoleWriteln(BoolToStr(EvaluateFile('data\\scripts\\missing.pas')) + "
                "BoolToStr(EvaluateFile('data\\scripts\\other.pas')) + "
                "BoolToStr(EvaluateFile('..\\hello.pas')));\n"
                "ConsoleWriteln(IntToStr(RefreshFileList('data\\scripts\\*.pas')) + ' ' + "
                "IntToStr(RefreshFileList('..\\*.pas')) + ' [' + GetFileListNameByIndex(0) + ']');\n"
                "RefreshFileList('data\\scripts\\h*.pas');\n"
                "ConsoleWriteln(GetFileListNameByIndex(0) + ' [' + GetFileListNameByIndex(1) + "
                "GetFileListNameByIndex(-1) + ']');"),
            "code\r\nhello 12\r\nTrue\r\nFalseFalseFalse\r\n2 0 []\r\nhello.pas []\r\n");
}

// Covers both ways a reload can go, told apart here by the number of states: an equal number
// refills the existing state objects, a different number rebuilds the list.
TEST_F(ScriptApiTest, AReloadedMachineKeepsItsStatesOrIsLoadedAnew) {
  // Makes one section per letter: "AB" gives states A and B, whose code prints A2 and B2.
  const auto file = [](const std::string& states) {
    std::string text;
    for (char s : states)
      text += std::string("section.begin\n   Name = ") + s + "\n   Code : struct.begin\n      [*] = ;ConsoleWriteln('" +
              s + "2');\n   struct.end\nsection.end\n";
    return text;
  };
  WriteDataFile("gui.txt", file("AB"));
  TXStateMachine machine;
  TObject owner;
  machine.LoadFromFile("gui.txt");
  machine.OwnerObject = &owner;
  machine.SetValueByName("Kept", "1");
  machine.SelectStateByName("B");
  // The pointer is kept to tell, after the reload, whether the state is the same object or a new
  // one with the same name.
  TXBaseState* a = machine.GetStateAt(0);
  // Compiled beforehand so that the reload has a program to drop.
  a->Compile();
  ASSERT_TRUE(a->Compiled);

  // Still two states, so the second object is expected to turn from B into C in place.
  WriteDataFile("gui.txt", file("AC"));
  scriptapi::ReloadMachineFromFile(machine, "gui.txt");
  EXPECT_EQ(machine.GetStateAt(0), a) << "the same state objects";
  EXPECT_EQ(machine.GetStateName(1), "C");
  EXPECT_FALSE(a->Compiled) << "its program is freed";

  // Three states against the machine's two. The owner, the variable Kept and the selected state
  // are not in the file, so they have to be carried across the reload.
  WriteDataFile("gui.txt", file("ACD"));
  machine.SelectStateByName("C");
  scriptapi::ReloadMachineFromFile(machine, "gui.txt");
  EXPECT_EQ(machine.GetStateCount(), 3);
  EXPECT_EQ(machine.OwnerObject, &owner);
  EXPECT_EQ(machine.GetValueByName("Kept"), "1");
  EXPECT_EQ(machine.GetCurrentStateName(), "C");
  // The comparison below is exact, so earlier console text has to go first.
  ScriptConsoleText().clear();
  // D exists only in the last file, and nothing here compiles it explicitly; running it by name
  // has to be enough.
  machine.ExecuteStateByName("D");
  EXPECT_EQ(ScriptConsoleText(), "D2\r\n");
}

}  // namespace
}  // namespace engine
