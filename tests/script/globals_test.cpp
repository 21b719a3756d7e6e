// Global script declarations: a declarations file with constants, a record
// type, arrays and global code, used from real states; the transfer of the
// global variables to trees (against a golden file) and variable stacks;
// reloading the declarations while states are compiled and running.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "../base/base_fixture.h"
#include "script/nativebind.h"
#include "script/scripthost.h"
#include "tests/support/test_paths.h"

namespace engine {
namespace {

using test::EngineFolderTest;

std::string Data(const char* name) { return std::string(ENGINE_TEST_DATA) + "/" + name; }

std::string& Trace() {
  static std::string trace;
  return trace;
}

extern "C" void ENGINE_SCRIPT_CALL GlobalsTraceInt(int32_t v) { Trace() += std::to_string(v) + "|"; }
extern "C" void ENGINE_SCRIPT_CALL GlobalsTraceStr(TScriptStringRef s) { Trace() += s.str() + "|"; }
extern "C" void ENGINE_SCRIPT_CALL GlobalsReload(TScriptStringRef fileName) {
  DMScriptInstance().LoadGlobalDeclarations(fileName.str());
}

void RegisterNatives(TXDMScript& host) {
  BindNative(host, "procedure TraceInt(v: Integer)", &GlobalsTraceInt);
  BindNative(host, "procedure TraceStr(const s: String)", &GlobalsTraceStr);
  BindNative(host, "procedure ReloadGlobals(const fileName: String)", &GlobalsReload);
}

class GlobalsTest : public EngineFolderTest {
 protected:
  void SetUp() override {
    EngineFolderTest::SetUp();
    Trace().clear();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfMiscUtilities, &RegisterNatives);
  }
  void TearDown() override {
    FreeDMScriptInstance();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfMiscUtilities, nullptr);
    EngineFolderTest::TearDown();
  }
  TXDMScript& Host() { return DMScriptInstance(); }
  template <class T>
  T& Global(const char* name) {
    auto* v = dynamic_cast<TDSVariable*>(Host().Variables.FindName(name, skVariable));
    EXPECT_NE(v, nullptr) << name;
    return *reinterpret_cast<T*>(uintptr_t(v->Address));
  }
};

constexpr const char* kUseGlobals =
    "Counter := Twice(MaxUnits);\n"
    "Scores[3] := Counter + 1;\n"
    "Grid[1, 2] := 12;\n"
    "Flag := true;\n"
    "Small := 200;\n"
    "Speed := Ratio * 3;\n"
    "Name := Greeting;\n"
    "Hero.Level := 5;\n"
    "Hero.Title := 'knight';\n"
    "Hero.Marks[2] := 7;\n"
    "Plain := Scores[3] + Grid[1][2];\n";

TEST_F(GlobalsTest, DeclarationsFileIsUsableFromStatesAndSavesToTheGoldenTree) {
  Host().LoadGlobalDeclarations(Data("globals.txt"));
  // The global code ran once at load: Twice(8) + Hidden.
  EXPECT_EQ(Trace(), "115|");
  std::string log = LogText();
  EXPECT_NE(log.find("already existed member of class: THero::Counter"), std::string::npos);
  // A variable too large to allocate for one name is refused.
  EXPECT_NE(log.find("failed to create variable: Huge"), std::string::npos);

  TXStateMachine machine;
  machine.AddScriptState("Use", kUseGlobals);
  machine.AddScriptState("Hidden", "TraceInt(Hidden);");
  EXPECT_GT(machine.ExecuteStateByName("Use"), 0);
  EXPECT_EQ(LogText().find("Compile script error"), std::string::npos) << LogText();
  EXPECT_EQ(Global<int32_t>("Counter"), 16);
  EXPECT_EQ(Global<int32_t>("Plain"), 29);
  // A protected routine of the global code is not callable from states.
  EXPECT_GT(machine.ExecuteStateByName("Hidden"), 0);
  EXPECT_NE(LogText().find("Compile script error: Hidden"), std::string::npos);

  // Types made from the declared texts.
  struct TypeCase {
    const char* text;
    const char* name;  // "" for none
  } types[] = {
      {"Integer[5]", "array [0..4] of Integer"},
      {"Integer[1]", "Integer"},
      {"Integer[2,3]", "array [0..1] of array [0..2] of Integer"},
      {"Integer[2][3]", "array [0..1] of array [0..2] of Integer"},
      {"Integer[MaxUnits]", "array [0..7] of Integer"},
      {"Integer[NoSuchConstant]", "Integer"},
      {" THero [ 2 ] ", "array [0..1] of class THero"},
      {"NoSuchType[3]", ""},
  };
  for (const TypeCase& c : types) {
    TDSTypeBase* t = Host().ResolveDeclaredType(c.text, nullptr);
    EXPECT_EQ(t ? t->Describe() : std::string(), c.name) << c.text;
  }

  TKRTParserEx saved;
  Host().GlobalVariablesSaveToParser(saved.AddSection(), "", true, false, true);
  Host().GlobalVariablesSaveToParser(saved.AddSection(), "", true, true, false);
  TMemoryStream text;
  ASSERT_TRUE(saved.SaveToStream(&text));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Memory()), size_t(text.Size())),
            test::ReadWholeFile(Data("globals_saved.txt")));

  // Reading the tree back restores every value; a node for one Byte leaves
  // its neighbours alone.
  TKRTParserStruct* values = saved.GetSection(0);
  EXPECT_GT(machine.ExecuteStateByName("Use"), 0);
  Global<int32_t>("Counter") = 0;
  Global<uint8_t>("Flag") = 0;
  Global<TScriptString>("Name") = TScriptString("changed");
  Host().GlobalVariablesLoadFromParser(values, "", false, false);
  EXPECT_EQ(Global<int32_t>("Counter"), 16);
  EXPECT_EQ(Global<uint8_t>("Flag"), 1);
  EXPECT_EQ(Global<TScriptString>("Name").str(), "hello");
  TKRTParserStruct one;
  one.Value = "17";
  Host().GlobalVariablesLoadFromParser(&one, "Small", false, false);
  EXPECT_EQ(Global<uint8_t>("Small"), 17);
  EXPECT_EQ(Global<uint8_t>("Flag"), 1);
  EXPECT_EQ(Global<float>("Speed"), 1.5f);
}

TEST_F(GlobalsTest, StackTransferFollowsTheValueRules) {
  Host().LoadGlobalDeclarations(Data("globals.txt"));
  TXStateMachine machine;
  machine.AddScriptState("Use", kUseGlobals);
  ASSERT_GT(machine.ExecuteStateByName("Use"), 0);

  // Booleans go to a stack as "-1"; the machine's own reader takes that as
  // true, and so does the way back.
  Host().GlobalVariablesSaveToStack(*machine.Variables, "", "flag");
  EXPECT_EQ(machine.GetValueByName("Flag"), "-1");
  EXPECT_TRUE(machine.GetBoolValueByName("Flag"));
  EXPECT_EQ(machine.GetVarsCount(), 1);
  Host().GlobalVariablesSaveToStack(*machine.Variables, "", "");
  EXPECT_EQ(machine.GetValueByName("Speed"), "1.5");
  EXPECT_FALSE(machine.ValueExists("Scores"));  // arrays are not transferred
  Host().GlobalVariablesSaveToStack(*machine.Variables, "Hero", "");
  EXPECT_EQ(machine.GetValueByName("Title"), "knight");

  struct Case {
    const char* variable;
    const char* text;
    const char* expected;  // the stack text read back out
  } cases[] = {
      {"Counter", "12", "12"},   {"Counter", "abc", "16"}, {"Flag", "0", "0"},       {"Flag", "-1", "-1"},
      {"Flag", "true", "-1"},    {"Flag", "False", "0"},   {"Flag", "maybe", "-1"},  {"Flag", "7", "-1"},
      {"Speed", "2.25", "2.25"}, {"Speed", "x", "1.5"},    {"Name", "text", "text"}, {"Small", "255", "255"},
  };
  for (const Case& c : cases) {
    ASSERT_GT(machine.ExecuteStateByName("Use"), 0);
    TXStateMachineStack stack;
    stack.SetValueByName(c.variable, c.text);
    stack.SetValueByName("NotAGlobal", "1");
    Host().GlobalVariablesLoadFromStack(stack, "", "");
    TXStateMachineStack out;
    Host().GlobalVariablesSaveToStack(out, "", c.variable);
    EXPECT_EQ(out.GetValueByName(c.variable), c.expected) << c.variable << " <- " << c.text;
  }
  // Into the members of a record variable.
  TXStateMachineStack stack;
  stack.SetValueByName("Level", "9");
  stack.SetValueByName("Title", "queen");
  Host().GlobalVariablesLoadFromStack(stack, "Hero", "Level");
  TXStateMachineStack out;
  Host().GlobalVariablesSaveToStack(out, "Hero", "");
  EXPECT_EQ(out.GetValueByName("Level"), "9");
  EXPECT_EQ(out.GetValueByName("Title"), "knight");
}

// The global code exports everything the states may use: constants,
// routines, and its own variables, which outlive its run in the program's
// storage; its routines and the states read and write the same ones.
TEST_F(GlobalsTest, GlobalCodeExportsItsRoutinesAndVariables) {
  struct Case {
    const char* code;
    const char* state;
    const char* trace;  // of the global run, then of the state's
  } cases[] = {
      {"const Limit = 3; function Sq(v: Integer): Integer; begin result := v * v; end;", "TraceInt(Sq(Limit));", "9|"},
      {"var base: Integer = 10; function Up(v: Integer): Integer; begin result := v + base; end;",
       "TraceInt(Up(1)); base := 20; TraceInt(Up(1));", "11|21|"},
      {"var base: Integer = 10; TraceInt(base);", "TraceInt(base);", "10|10|"},
      {"var name: String = 'a' + 'b'; procedure Add(const s: String); begin name := name + s; end;",
       "Add('c'); TraceStr(name); name := 'x'; Add('y'); TraceStr(name);", "abc|xy|"},
      {"type TScore = record Points: Integer; Name: String; end; var best: TScore; var marks: array[0..3] of Integer;"
       "procedure Mark(i, v: Integer); begin marks[i] := v; best.Points := best.Points + v; end;"
       "best.Name := 'ann';",
       "Mark(1, 5); Mark(2, 6); TraceInt(marks[1] + marks[2]); TraceInt(best.Points); TraceStr(best.Name);",
       "11|11|ann|"},
      // Variables of inner blocks and loops keep their storage too; a
      // declaration met again starts from nothing (the loop leaves its
      // counter one past its end).
      {"var i: Integer; for i := 1 to 3 do begin var s: String; s := s + 'z'; TraceStr(s); end;", "TraceInt(i);",
       "z|z|z|4|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TKRTParserStruct node;
    node.WriteText("code", c.code, true);
    Trace().clear();
    Host().LoadGlobalCode(&node);
    TXStateMachine machine;
    machine.AddScriptState("Use", c.state);
    ASSERT_GT(machine.ExecuteStateByName("Use"), 0);
    auto* state = dynamic_cast<TXScriptState*>(machine.GetStateAt(0));
    EXPECT_TRUE(state->Program() && state->Program()->HasFlag(dsfAddressSet));
    EXPECT_EQ(Trace(), c.trace);
  }
  EXPECT_EQ(LogText().find("are not exported"), std::string::npos) << LogText();
  // The next load takes the old program's exports away with it, and its
  // Strings once nothing compiled against it is left.
  const int32_t strings = ScriptStringLiveCount();
  Host().LoadGlobalCode(nullptr);
  Host().CollectRetiredCode();
  EXPECT_EQ(Host().FindLocal("name"), nullptr);
  EXPECT_LE(ScriptStringLiveCount(), strings);
}

// A global routine keeps the score for the whole game: called from the
// states of two objects, it leaves the sum in the global variable that a
// third object's state reads, and what that state writes the routine sees.
TEST_F(GlobalsTest, AGlobalRoutineKeepsOneScoreForEveryState) {
  TKRTParserStruct node;
  node.WriteText("code",
                 "var Score: Integer;\n"
                 "procedure AddScore(points: Integer);\n"
                 "begin\n"
                 "  Score := Score + points;\n"
                 "end;\n",
                 true);
  Host().LoadGlobalCode(&node);
  TXStateMachine archer, knight, herald;
  archer.AddScriptState("Hit", "AddScore(3);");
  knight.AddScriptState("Hit", "AddScore(4);");
  herald.AddScriptState("Tell", "TraceInt(Score); Score := 100; AddScore(1); TraceInt(Score);");
  EXPECT_GT(archer.ExecuteStateByName("Hit"), 0);
  EXPECT_GT(knight.ExecuteStateByName("Hit"), 0);
  EXPECT_GT(archer.ExecuteStateByName("Hit"), 0);
  Trace().clear();
  EXPECT_GT(herald.ExecuteStateByName("Tell"), 0);
  EXPECT_EQ(Trace(), "10|101|");
}

// A state reloads the declarations while it runs and other states hold
// code compiled against the old ones: nothing may call or touch freed code
// or storage (the sanitizer build checks), and every state sees the new
// declarations on its next run.
TEST_F(GlobalsTest, ReloadingWhileStatesAreCompiledLeavesNoStaleCode) {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(ENGINE_TEST_DATA.c_str()), 0);
  Host().LoadGlobalDeclarations("globals.txt");
  Trace().clear();
  TXStateMachine a, b;
  a.AddScriptState(
      "Reload",
      "Counter := 1; ReloadGlobals('globals2.txt'); TraceInt(Twice(Counter)); Name := 'ol'; Name := Name + 'd';");
  b.AddScriptState("Use", "TraceInt(Twice(MaxUnits));");
  EXPECT_GT(b.ExecuteStateByName("Use"), 0);
  EXPECT_GT(a.ExecuteStateByName("Reload"), 0);
  // The running state finished on the code it was compiled with; the old
  // declarations are gone once nothing can reach them.
  EXPECT_EQ(Trace(), "16|2|");
  EXPECT_EQ(Host().RetiredCount(), 0u);
  const int liveStrings = ScriptStringLiveCount();
  EXPECT_GT(b.ExecuteStateByName("Use"), 0);
  EXPECT_GT(a.ExecuteStateByName("Reload"), 0);
  EXPECT_EQ(Trace(), "16|2|12|3|");
  EXPECT_EQ(Host().RetiredCount(), 0u);
  // The String the replaced storage held was released with it.
  EXPECT_EQ(ScriptStringLiveCount(), liveStrings);
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
}  // namespace engine
