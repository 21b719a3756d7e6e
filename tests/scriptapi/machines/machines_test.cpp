// Scripts drive the machine their state runs in and share two scratch
// arrays: real script text compiled and run, the machine's states run as
// the engine runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../api_fixture.h"
#include "script/statemachine.h"
#include "scriptapi/machines/machines.h"

namespace engine {
namespace {

using test::ScriptApiTest;

// Script text that writes the integer array on one line.
const std::string kWriteInts =
    "s := ''; for i := 0 to ArrayGetCount() - 1 do s := s + IntToStr(ArrayGetValueByIndex(i)) + ' '; "
    "ConsoleWriteln(s);\n";

// A row's values are pushed one by one, its call runs, and the array that is left is printed on
// one line. ArraySort(True) puts the highest first. A range leaves out its end: (1, 3) on 10 to 14
// drops only 11 and 12. Reversed bounds, an end equal to the count and indices outside the array
// change nothing. Reads outside the array and a pop from an empty one answer 0.
TEST_F(ScriptApiTest, TheIntegerArraySortsFlipsDeletesAndCountsAsTheCasesSay) {
  struct Case {
    const char* values;  // pushed in order
    const char* call;
    // The array line without its line end, which the check appends. A call that prints for itself
    // puts its own text and "\r\n" in front.
    const char* expected;
  };
  const Case cases[] = {
      {"3, 1, 2", "ArraySort(True)", "3 2 1 "},
      {"3, 1, 2", "ArraySort(False)", "1 2 3 "},
      {"0, -1, 5, -7", "ArraySort(False)", "-7 -1 0 5 "},
      {"0, -1, 5, -7", "ArraySort(True)", "5 0 -1 -7 "},
      {"1, 2, 3, 4, 5", "ArrayFlip()", "5 4 3 2 1 "},
      {"1, 2, 3, 4", "ArrayFlip()", "4 3 2 1 "},
      {"10, 11, 12, 13, 14", "ArrayDeleteItemsByRange(1, 3)", "10 13 14 "},
      {"10, 11, 12, 13, 14", "ArrayDeleteItemsByRange(3, 1)", "10 11 12 13 14 "},
      {"10, 11, 12, 13, 14", "ArrayDeleteItemsByRange(3, 5)", "10 11 12 13 14 "},
      {"10, 11, 12", "ArrayDeleteItemByIndex(1)", "10 12 "},
      {"10, 11, 12", "ArrayDeleteItemByIndex(3)", "10 11 12 "},
      {"10, 11, 12", "ArraySwapValues(0, 2)", "12 11 10 "},
      {"10, 11, 12", "ArraySwapValues(0, 3)", "10 11 12 "},
      {"10, 11, 12", "ArraySetValueByIndex(1, 7); ArraySetValueByIndex(-1, 7)", "10 7 12 "},
      {"4, 5", "ArraySetDirectCount(4)", "4 5 0 0 "},
      {"4, 5", "ArraySetCount(3)", "4 5 0 "},
      {"4, 5, 6", "ArraySetCount(1)", "4 "},
      {"4, 5, 6", "ArraySetCount(-3)", ""},
      {"4, 5, 6", "ArrayClear()", ""},
      {"4, 5, 6", "ConsoleWriteln(IntToStr(ArrayPopValue()))", "6\r\n4 5 "},
      {"", "ConsoleWriteln(IntToStr(ArrayPopValue()))", "0\r\n"},
      {"7, 8, 7", "ConsoleWriteln(IntToStr(ArrayGetIndexByValue(7)) + IntToStr(ArrayGetIndexByValue(9)))",
       "0-1\r\n7 8 7 "},
      {"7, 8", "ConsoleWriteln(IntToStr(ArrayGetValueByIndex(2)) + IntToStr(ArrayGetValueByIndex(-1)))", "00\r\n7 8 "},
  };
  for (const Case& c : cases) {
    std::string push;
    // "3, 1, 2" becomes three pushes; the blank left before 1 and 2 means nothing to the script.
    // Empty values skip the loop, so the call meets an empty array.
    for (std::string rest = c.values; !rest.empty();) {
      const size_t comma = rest.find(',');
      push += "ArrayPushValue(" + rest.substr(0, comma) + "); ";
      // The test for npos is what ends the loop: npos + 1 wraps to 0, and substr(0) would hand
      // back the same last value for ever.
      rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    // ArrayClear comes first because the scripts share the array, so items of the row before would
    // otherwise be counted. The vars s and i are declared for kWriteInts.
    const std::string out = Run("var s: String;\nvar i: Integer;\nArrayClear(); " + push + c.call + ";\n" + kWriteInts);
    EXPECT_EQ(out, std::string(c.expected) + "\r\n") << c.values << ": " << c.call;
  }
}

// The pop from an empty array overwrites the fives with zeros, while the read at index 3 of three
// leaves them. After the swap of 0 and 2, deleting the range (0, 2) takes items 0 and 1, so the
// pop finds 1 2 3 and the count falls to 0. Growing to 2 fills with zeros, and of the two deletes
// by index only the first still finds an item.
TEST_F(ScriptApiTest, TheVectorArrayKeepsItsVarsOutsideAndPopsZeroWhenEmpty) {
  EXPECT_EQ(
      Run("var x, y, z: Float;\n"
          "ArrayAffineVectorClear(); x := 5.0; y := 5.0; z := 5.0; ArrayAffineVectorPop(x, y, z);\n"
          "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));\n"
          "ArrayAffineVectorPush(1.0, 2.0, 3.0); ArrayAffineVectorPush(4.0, 5.0, 6.0);\n"
          "ArrayAffineVectorPush(7.0, 8.0, 9.0);\n"
          "x := 5.0; y := 5.0; z := 5.0; ArrayAffineVectorGetValueByIndex(3, x, y, z);\n"
          "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));\n"
          "ArrayAffineVectorSwap(0, 2); ArrayAffineVectorSwap(0, 3);\n"
          "ArrayAffineVectorSetValueByIndex(1, -1.0, -2.0, -3.0); ArrayAffineVectorSetValueByIndex(5, 0.0, 0.0, 0.0);\n"
          "ArrayAffineVectorGetValueByIndex(0, x, y, z);\n"
          "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));\n"
          "ArrayAffineVectorGetValueByIndex(1, x, y, z);\n"
          "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));\n"
          "ArrayAffineVectorDeleteByRange(0, 2); ArrayAffineVectorDeleteByRange(0, 0);\n"
          "ArrayAffineVectorPop(x, y, z);\n"
          "ConsoleWriteln(IntToStr(ArrayAffineVectorGetCount()) + ': ' + FloatToStr(x) + ' ' + FloatToStr(z));\n"
          "ArrayAffineVectorSetCount(2); ArrayAffineVectorGetValueByIndex(1, x, y, z);\n"
          "ArrayAffineVectorDeleteByIndex(0); ArrayAffineVectorDeleteByIndex(1);\n"
          "ConsoleWriteln(IntToStr(ArrayAffineVectorGetCount()) + ': ' + FloatToStr(x) + ' ' + FloatToStr(z));\n"),
      "0 0 0\r\n5 5 5\r\n7 8 9\r\n-1 -2 -3\r\n0: 1 3\r\n1: 0 0\r\n");
}

TEST_F(ScriptApiTest, CountsFromScriptsAreBounded) {
  // 1048577 is 2^20 + 1. Such a count is refused whole, not cut down to a limit.
  for (const char* call :
       {"ArraySetCount(1048577)", "ArraySetDirectCount(2000000000)", "ArrayAffineVectorSetCount(1048577)"}) {
    const std::string before = LogText();
    // Both arrays hold one item before the call, so "11" shows that the refused count neither grew
    // nor emptied either of them.
    EXPECT_EQ(Run("ArrayClear(); ArrayAffineVectorClear(); ArrayPushValue(1); ArrayAffineVectorPush(1.0, 1.0, 1.0);\n" +
                  std::string(call) +
                  ";\nConsoleWriteln(IntToStr(ArrayGetCount()) + IntToStr(ArrayAffineVectorGetCount()));"),
              "11\r\n")
        << call;
    // The log only grows during a pass, so what lies past the old length was written by this call.
    const std::string added = LogText().substr(before.size());
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << call << "\n" << added;
  }
  // A negative count is not refused like one that is too large: it leaves the array empty.
  EXPECT_EQ(Run("ArrayAffineVectorSetCount(-2); ArraySetDirectCount(-1);"
                "ConsoleWriteln(IntToStr(ArrayGetCount()) + IntToStr(ArrayAffineVectorGetCount()));"),
            "00\r\n");
}

// Main makes A, Yes, No, N and F at 0 to 4, then grows the list to six and names the last one 'a'.
// GetIndexByName('A') therefore answers 5, as names ignore case. Deleting index 0 moves Yes to 0,
// N to 2, F to 3 and 'a' to 4, so index 5 no longer exists.
TEST_F(ScriptApiTest, TheRunningMachinesVariablesAndStatesFromItsOwnScript) {
  TXStateMachine machine;
  machine.AddScriptState("Idle", "ConsoleWriteln('idle ran');");
  machine.AddScriptState(
      "Main",
      "SetValueByName('A', 'x'); SetBoolValueByName('Yes', True); SetBoolValueByName('No', False);\n"
      "SetIntValueByName('N', 7); SetFloatValueByName('F', 2.5); SetVarsCount(6); SetNameByIndex(5, 'a');\n"
      "ConsoleWriteln(GetValueByName('Yes') + GetValueByName('No') + ' ' + IntToStr(GetIndexByName('A')) + ' ' +\n"
      "  IntToStr(GetIndexByName('none')) + ' ' + IntToStr(GetVarsCount()) + ' ' + CurrentState());\n"
      "DeleteVariableByIndex(0); DeleteVariableByIndex(9);\n"
      "ConsoleWriteln(GetNameByIndex(0) + ' ' + IntToStr(GetIntValueByIndex(2)) + ' ' + "
      "FloatToStr(GetFloatValueByIndex(3)) +\n"
      "  ' ' + BoolToStr(GetBoolValueByIndex(0)) + BoolToStr(GetBoolValueByName('no')) + ' ' +\n"
      "  BoolToStr(GetValueExistedByIndex(4)) + BoolToStr(GetValueExistedByIndex(5)) + "
      "BoolToStr(GetValueExistedByName('f')));\n"
      "ExecuteState('Nowhere'); SwitchTo('Idle'); ConsoleWriteln(CurrentState() + ' ' + "
      "IntToStr(CurrentStateOwner()));\n"
      "ExecuteState('idle'); ClearVariables(); ConsoleWriteln(IntToStr(GetVarsCount()));");
  // Selecting and executing are separate: CurrentState() answers the selected state, which is why
  // it says Idle after SwitchTo while Main is still running.
  machine.SelectStateByName("Main");
  // The console text is shared and keeps growing, so it is emptied to leave only this run's lines.
  ScriptConsoleText().clear();
  machine.ExecuteStateByName("Main");
  // "idle ran" comes after the line with the handle, so it was ExecuteState that ran Idle and not
  // SwitchTo. The unknown state 'Nowhere' prints nothing and does not stop the script.
  EXPECT_EQ(ScriptConsoleText(), "10 5 -1 6 Main\r\nYes 7 2.5 TrueFalse TrueFalseTrue\r\nIdle " +
                                     std::to_string(machine.ScriptId.Handle()) + "\r\nidle ran\r\n0\r\n")
      << "the last of two equal names; later variables move down";
  EXPECT_EQ(machine.GetCurrentStateName(), "Idle") << "SwitchTo only selects";
}

// The script runs here by itself and not as a state. Writes are dropped, so the count stays 0
// after SetVarsCount(4), and lookups answer -1, an empty text, 0 or False.
TEST_F(ScriptApiTest, WithoutARunningMachineEveryMachineRowAnswersItsDefault) {
  EXPECT_EQ(
      Run("SetValueByName('A', '1'); SetVarsCount(4); SwitchTo('X'); ExecuteState('X');\n"
          "ConsoleWriteln(IntToStr(GetIndexByName('A')) + ' ' + IntToStr(GetVarsCount()) + ' [' +\n"
          "  GetValueByName('A') + CurrentState() + GetNameByIndex(0) + '] ' + IntToStr(CurrentStateOwner()) + ' ' +\n"
          "  BoolToStr(GetValueExistedByName('A')) + ' ' + IntToStr(GetIntValueByName('A')));"),
      "-1 0 [] 0 False 0\r\n");
}

}  // namespace
}  // namespace engine
