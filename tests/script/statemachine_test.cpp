// State machines running real script states: machine files with a
// settings section, gated runs and the current machine, the node and
// binary forms (stored order of owned and shared states), the scratch
// machine of the host, and script files run by name.
#include "script/statemachine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <thread>

#include "../base/base_fixture.h"
#include "script/codegen/faults.h"
#include "script/nativebind.h"
#include "script/scripthost.h"

namespace engine {
namespace {

using test::EngineFolderTest;
using test::WriteWholeFile;

// The style of the log line whose text is `text`, "" when none is.
std::string LogStyleOf(const std::string& log, const std::string& text) {
  for (size_t begin = 0; begin < log.size();) {
    size_t end = log.find('\n', begin);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t bar = line.find('|'), second = line.find('|', bar + 1);
    if (second != std::string::npos && line.substr(second + 1) == text) return line.substr(0, bar);
    begin = end + 1;
  }
  return "";
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Natives the test states call: variables of the current machine, and a
// trace of what ran.

std::string& MachineTrace() {
  static std::string trace;
  return trace;
}

TXStateMachine* Current() { return DMScriptInstance().CurrentStateMachine; }

extern "C" void ENGINE_SCRIPT_CALL TestSetVarI(TScriptStringRef name, int32_t v) {
  if (Current()) Current()->SetIntValueByName(name.str(), v);
}
extern "C" int32_t ENGINE_SCRIPT_CALL TestGetVarI(TScriptStringRef name) {
  return Current() ? Current()->GetIntValueByName(name.str()) : -999;
}
extern "C" void ENGINE_SCRIPT_CALL TestSetVarS(TScriptStringRef name, TScriptStringRef v) {
  if (Current()) Current()->SetValueByName(name.str(), v.str());
}
extern "C" void ENGINE_SCRIPT_CALL TestTraceInt(int32_t v) { MachineTrace() += std::to_string(v) + "|"; }
extern "C" void ENGINE_SCRIPT_CALL TestTraceOwner() {
  TObject* owner = DMScriptInstance().GetCurrentOwner();
  MachineTrace() += std::string(owner ? owner->ClassName() : "none") + "|";
}
TXStateMachine* g_other = nullptr;
extern "C" void ENGINE_SCRIPT_CALL TestRunOther(TScriptStringRef state) {
  if (g_other) g_other->ExecuteStateByName(state.str());
}

extern "C" void ENGINE_SCRIPT_CALL TestClearMachine() {
  if (Current()) Current()->Clear();
}
extern "C" void ENGINE_SCRIPT_CALL TestFreeOther() {
  delete g_other;
  g_other = nullptr;
}

TDSProgram* g_inner = nullptr;
extern "C" void ENGINE_SCRIPT_CALL TestRunInner() {
  static TXStateMachine innerObject;
  DMScriptInstance().RunProgramFor(g_inner, &innerObject);
}

// The debugger's Stop, pressed while the script runs.
extern "C" void ENGINE_SCRIPT_CALL TestStopNow() { StopScriptRuns(); }

// Tells another thread that the script has started.
std::atomic<bool> g_started{false};
extern "C" void ENGINE_SCRIPT_CALL TestStarted() { g_started = true; }

void RegisterTestNatives(TXDMScript& host) {
  BindNative(host, "procedure StopNow", &TestStopNow);
  BindNative(host, "procedure Started", &TestStarted);
  BindNative(host, "procedure RunInner", &TestRunInner);
  BindNative(host, "procedure ClearMachine", &TestClearMachine);
  BindNative(host, "procedure FreeOther", &TestFreeOther);
  BindNative(host, "procedure SetVarI(const name: String; v: Integer)", &TestSetVarI);
  BindNative(host, "function GetVarI(const name: String): Integer", &TestGetVarI);
  BindNative(host, "procedure SetVarS(const name, v: String)", &TestSetVarS);
  BindNative(host, "procedure TraceInt(v: Integer)", &TestTraceInt);
  BindNative(host, "procedure TraceOwner", &TestTraceOwner);
  BindNative(host, "procedure RunOther(const state: String)", &TestRunOther);
}

class StateMachineTest : public EngineFolderTest {
 protected:
  void SetUp() override {
    EngineFolderTest::SetUp();
    // The program folder is the working folder, as at start-up.
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    MachineTrace().clear();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterTestNatives);
  }
  void TearDown() override {
    g_other = nullptr;
    ResumeScriptRunsAfterStop();
    FreeDMScriptInstance();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, nullptr);
    EXPECT_EQ(chdir(cwd_), 0);
    EngineFolderTest::TearDown();
  }
  char cwd_[PATH_MAX] = {};
};

// A gate that withholds the runs of states carrying a flag, and notes
// what it was asked.
class FlagGate : public IStateExecutionGate {
 public:
  explicit FlagGate(uint8_t withheld) : withheld_(withheld) {}
  bool AllowStateExecution(TXStateMachine* machine, int index) override {
    asked.push_back(index);
    return !machine->GetStateAt(index)->HasFlag(withheld_);
  }
  std::vector<int> asked;

 private:
  uint8_t withheld_;
};

constexpr const char* kMachineFile =
    "section.begin\n"
    "   Name = Idle\n"
    "   Description[*] = ;counts its runs\n"
    "   Code : struct.begin\n"
    "      [*] = ;SetVarI('Count', GetVarI('Count') + 1);\n"
    "      [*] = ;TraceOwner;\n"
    "   struct.end\n"
    "section.end\n"
    "section.begin\n"
    "   Name = Attack\n"
    "   LanServerRecord = True\n"
    "   LanClientExecute = True\n"
    "   Code[*] = ;SetVarS('Last', 'attack'); RunOther('Probe'); TraceOwner;\n"
    "section.end\n"
    "section.begin\n"
    "   Name = Empty\n"
    "section.end\n"
    "section.begin\n"
    "   CurrentState = attack\n"
    "   Variables : struct.begin\n"
    "      Count = 41\n"
    "      Mode = calm\n"
    "   struct.end\n"
    "section.end\n";

TEST_F(StateMachineTest, MachineFileLoadsAndStatesRunByName) {
  WriteWholeFile(folder / "data/machines/unit.txt", kMachineFile);
  TXStateMachine machine;
  machine.LoadFromFile("data\\machines\\unit.txt");
  ASSERT_EQ(machine.GetStateCount(), 3);
  EXPECT_EQ(machine.GetStateName(0), "Idle");
  EXPECT_EQ(machine.GetStateAt(0)->Description, "counts its runs\r\n");
  EXPECT_EQ(machine.GetStateAt(1)->Flags, sfLanServerRecord | sfLanClientExecute);
  EXPECT_EQ(machine.GetCurrentStateName(), "Attack");
  EXPECT_EQ(machine.CurrentIndex, 1);
  EXPECT_EQ(machine.GetValueByName("Mode"), "calm");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(machine.GetStateAt(i)->Modified);

  TXStateMachine owner, other;
  machine.OwnerObject = &owner;           // loading dropped it; the holder sets it
  other.OwnerObject = &*other.Variables;  // any other engine object will do
  other.AddScriptState("Probe", "TraceOwner; SetVarI('Probed', 1);");
  g_other = &other;

  EXPECT_GT(machine.ExecuteStateByName("IDLE"), 0);
  EXPECT_EQ(machine.GetIntValueByName("Count"), 42);
  EXPECT_GT(machine.ExecuteCurrentState(), 0);
  EXPECT_EQ(machine.GetValueByName("Last"), "attack");
  EXPECT_EQ(other.GetIntValueByName("Probed"), 1);
  // The inner run saw its own machine; the outer one its own again.
  EXPECT_EQ(MachineTrace(), "TXStateMachine|TXStateMachineStack|TXStateMachine|");
  EXPECT_EQ(DMScriptInstance().CurrentStateMachine, nullptr);

  // An empty state runs as a no-op and counts as compiled; unknown names
  // and indexes run nothing.
  EXPECT_GT(machine.ExecuteStateByName("Empty"), 0);
  EXPECT_TRUE(machine.GetStateAt(2)->Compiled);
  EXPECT_LT(machine.ExecuteStateByName("Missing"), 0);
  EXPECT_LT(machine.ExecuteStateIndex(3), 0);
  EXPECT_NE(LogText().find("error (data\\machines\\unit.txt) : TXStateMachine.IndexOfState(Missing)"),
            std::string::npos);

  // The gate withholds flagged states; direct runs do not ask it.
  FlagGate gate(sfLanServerRecord);
  DMScriptInstance().SetStateExecutionGate(&gate);
  MachineTrace().clear();
  EXPECT_EQ(machine.ExecuteStateByName("Attack"), 0);
  EXPECT_GT(machine.ExecuteStateIndex(0), 0);
  machine.SelectStateByName("Attack");
  machine.RunCurrentStateDirect();
  // Asked for Attack, Idle, and the other machine's Probe that the direct
  // run of Attack executes.
  EXPECT_EQ(gate.asked, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(machine.GetIntValueByName("Count"), 43);
  EXPECT_EQ(MachineTrace(), "TXStateMachine|TXStateMachineStack|TXStateMachine|");
  DMScriptInstance().SetStateExecutionGate(nullptr);
}

TEST_F(StateMachineTest, MachineFileSettingsRules) {
  struct Case {
    const char* name;
    const char* text;
    int states;
    const char* current;
    int vars;
  } cases[] = {
      {"one section without settings keys is a state", "section.begin\nCode[*] = ;x\nsection.end\n", 1, "", 0},
      {"SaveVariables false keeps the list empty",
       "section.begin\nName = A\nsection.end\nsection.begin\nCurrentState = A\nSaveVariables = False\n"
       "Variables.x = 1\nsection.end\n",
       1, "A", 0},
      {"settings only count as the last section",
       "section.begin\nCurrentState = B\nsection.end\nsection.begin\nName = B\nsection.end\n", 2, "", 0},
      {"a nameless state is NewState", "section.begin\nDescription[*] = ;d\nsection.end\n", 1, "", 0},
  };
  for (const Case& c : cases) {
    WriteWholeFile(folder / "m.txt", c.text);
    TXStateMachine machine;
    machine.SetValueByName("old", "1");
    machine.LoadFromFile("m.txt");
    EXPECT_EQ(machine.GetStateCount(), c.states) << c.name;
    EXPECT_EQ(machine.GetCurrentStateName(), c.current) << c.name;
    EXPECT_EQ(machine.GetVarsCount(), c.vars) << c.name;
  }
  TXStateMachine machine;
  machine.LoadFromFile("m.txt");
  EXPECT_EQ(machine.GetStateName(0), "NewState");
  // A missing file changes nothing.
  machine.LoadFromFile("none.txt");
  EXPECT_EQ(machine.GetStateCount(), 1);
}

TEST_F(StateMachineTest, LookupsAssignAndTypedVariables) {
  TXStateMachine machine;
  machine.AddScriptState("walk");
  machine.AddScriptState("Walk");
  machine.AddScriptState("Run");
  EXPECT_EQ(machine.IndexOfState("WALK"), 0);
  EXPECT_EQ(machine.IndexOfState("Run"), 2);
  EXPECT_EQ(machine.IndexOfState("Walk"), 0);
  EXPECT_EQ(machine.IndexOfState(""), -1);

  machine.SelectStateByName("run");
  machine.SetBoolValueByName("b", true);
  machine.SetFloatValueByName("f", 0.5f);
  machine.SetIntValueByName("i", -7);
  {
    TXStateMachine copy;
    copy.AssignFrom(&machine);
    EXPECT_EQ(copy.GetCurrentStateName(), "Run");
    EXPECT_FALSE(copy.OwnsState(copy.GetStateAt(0)));
    copy.SetIntValueByName("i", 1);
  }
  // The copy is gone: the source's states and values are intact.
  EXPECT_EQ(machine.GetStateCount(), 3);
  EXPECT_EQ(machine.GetIntValueByName("i"), -7);
  EXPECT_TRUE(machine.GetBoolValueByName("b"));
  EXPECT_FLOAT_EQ(machine.GetFloatValueByName("f"), 0.5f);

  struct BoolCase {
    const char* text;
    bool value;
  } bools[] = {{"1", true}, {"TRUE", true}, {"-1", true}, {"0", false}, {"yes", false}, {"", false}};
  for (const BoolCase& c : bools) {
    machine.SetValueByName("b", c.text);
    EXPECT_EQ(machine.GetBoolValueByName("b"), c.value) << c.text;
  }
  EXPECT_EQ(machine.SetVarsCount(0), 0);
  EXPECT_EQ(machine.SetVarsCount(3), 3);
  EXPECT_EQ(machine.GetNameByIndex(2), "");
  EXPECT_EQ(machine.GetIntValueByIndex(5), 0);
}

// Shared states stay where they were and owned states come back at the
// places they were stored, since recorded runs address states by index.
TEST_F(StateMachineTest, BinaryFormKeepsTheStoredOrderOfOwnedAndSharedStates) {
  TXStateMachine library;
  TXBaseState* shared0 = library.AddScriptState("Shared0", "SetVarI('s', 0);");
  TXBaseState* shared1 = library.AddScriptState("Shared1", "SetVarI('s', 1);");

  TXStateMachine machine;
  machine.AddState(shared0);
  machine.AddScriptState("Own1", "SetVarI('o', 1);");
  machine.AddState(shared1);
  TXScriptState* own3 = machine.AddScriptState("Own3", "SetVarI('o', 3);\r\nSetVarI('p', 4);");
  own3->Flags = sfLanClientRecord;
  own3->Description = "two\r\nlines";
  machine.SelectStateByName("Own3");
  machine.SetValueByName("v", "x=y");
  machine.Variables->GetParser()->WriteString("Tree.Leaf", "1");

  TMemoryStream stream;
  machine.WriteToStream(stream);
  const std::vector<std::string> order = {"Shared0", "Own1", "Shared1", "Own3"};
  auto names = [](const TXStateMachine& m) {
    std::vector<std::string> n;
    for (int i = 0; i < m.GetStateCount(); ++i) n.push_back(m.GetStateName(i));
    return n;
  };

  // Back into the same machine, and into another that shares the same
  // library states.
  TXStateMachine other;
  other.AddState(shared0);
  other.AddState(shared1);
  for (TXStateMachine* target : {&machine, &other}) {
    stream.SetPosition(0);
    target->ReadFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(names(*target), order);
    EXPECT_EQ(target->GetCurrentStateName(), "Own3");
    EXPECT_EQ(target->CurrentIndex, 3);
    EXPECT_EQ(target->GetStateAt(0), shared0);
    EXPECT_EQ(target->GetStateAt(2), shared1);
    auto* back = dynamic_cast<TXScriptState*>(target->GetStateAt(3));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(target->OwnsState(back));
    EXPECT_EQ(back->Flags, sfLanClientRecord);
    EXPECT_EQ(back->Description, "two\r\nlines");
    EXPECT_EQ(back->Code.Count(), 2);
    EXPECT_EQ(target->GetValueByName("v"), "x=y");
    EXPECT_EQ(target->Variables->GetParser()->ReadString("Tree.Leaf", ""), "1");
  }
  // The states run by the index they were stored at.
  EXPECT_GT(other.ExecuteStateIndex(3), 0);
  EXPECT_EQ(other.GetIntValueByName("p"), 4);

  // A damaged record raises a read error and keeps the shared states.
  for (int64_t cut : {int64_t(2), int64_t(9), stream.Size() - 3}) {
    TMemoryStream part;
    part.WriteBuffer(stream.Memory(), cut);
    part.SetPosition(0);
    EXPECT_THROW(other.ReadFromStream(part), EReadError) << cut;
    EXPECT_EQ(other.GetStateAt(0), shared0) << cut;
  }
  TMemoryStream huge;
  huge.WriteValue<int32_t>(0x7FFFFFFF);
  huge.SetPosition(0);
  EXPECT_THROW(other.ReadFromStream(huge), EReadError);
}

TEST_F(StateMachineTest, NodeFormRoundTripsThroughATree) {
  WriteWholeFile(folder / "unit.txt", kMachineFile);
  TXStateMachine machine;
  machine.LoadFromFile("unit.txt");
  TKRTParserEx document;
  machine.SaveToParser(document.AddSection());
  TXStateMachine back;
  back.LoadFromParser(document.GetSection(0), false);
  ASSERT_EQ(back.GetStateCount(), 3);
  for (int i = 0; i < 3; ++i) {
    auto* a = dynamic_cast<TXScriptState*>(machine.GetStateAt(i));
    auto* b = dynamic_cast<TXScriptState*>(back.GetStateAt(i));
    EXPECT_EQ(a->Name, b->Name);
    EXPECT_EQ(a->Flags, b->Flags);
    EXPECT_EQ(a->Description, b->Description);
    EXPECT_EQ(a->CodeText(), b->CodeText());
  }
  EXPECT_EQ(back.GetCurrentStateName(), "Attack");
  EXPECT_EQ(back.GetValueByName("Count"), "41");
  // Appending keeps what is there.
  back.LoadFromParser(document.GetSection(0), true);
  EXPECT_EQ(back.GetStateCount(), 6);
}

TEST_F(StateMachineTest, UsedFileStatesLoadAndSaveTheirCode) {
  WriteWholeFile(folder / "used.txt",
                 "section.begin\nName = Other\nsection.end\n"
                 "section.begin\nName = Guard\nDescription[*] = ;from file\nCode[*] = ;SetVarI('g', 7);\n"
                 "section.end\n");
  WriteWholeFile(folder / "m.txt",
                 "section.begin\nName = guard\nUsedFile = True\nUsedFileName = used.txt\nCode[*] = ;ignored\n"
                 "section.end\n");
  TXStateMachine machine;
  machine.LoadFromFile("m.txt");
  auto* state = dynamic_cast<TXScriptState*>(machine.GetStateAt(0));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->CodeText(), "SetVarI('g', 7);\r\n");
  EXPECT_GT(machine.ExecuteStateByName("Guard"), 0);
  EXPECT_EQ(machine.GetIntValueByName("g"), 7);

  state->SetCodeText("SetVarI('g', 8);");
  TMemoryStream stream;
  machine.WriteToStream(stream);  // a modified used-file state saves its file
  EXPECT_FALSE(state->Modified);
  TXStateMachine back;
  stream.SetPosition(0);
  back.ReadFromStream(stream);
  EXPECT_GT(back.ExecuteStateByName("guard"), 0);
  EXPECT_EQ(back.GetIntValueByName("g"), 8);
}

TEST_F(StateMachineTest, CompileErrorsAreLoggedOnceAndProgramsRunForAnObject) {
  TXStateMachine machine;
  machine.AddScriptState("Bad", "SetVarI('x', ;");
  EXPECT_GT(machine.ExecuteStateByName("Bad"), 0);
  EXPECT_GT(machine.ExecuteStateByName("Bad"), 0);
  std::string log = LogText();
  size_t first = log.find("Compile script error: Bad");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("Compile script error: Bad", first + 1), std::string::npos);

  TXDMScript& host = DMScriptInstance();
  // Runs for an object nest; the outer object comes back after the inner run.
  auto program = host.CompileProgram("TraceOwner; RunInner; TraceOwner;");
  auto inner = host.CompileProgram("TraceOwner;");
  g_inner = inner.get();
  TXStateMachineStack object;
  host.RunProgramFor(program.get(), &object);
  host.RunProgramFor(nullptr, &object);
  g_inner = nullptr;
  EXPECT_EQ(MachineTrace(), "TXStateMachineStack|TXStateMachine|TXStateMachineStack|");
  EXPECT_EQ(host.CurrentStateMachine, nullptr);

  WriteWholeFile(folder / "data/run.pas", "TraceInt(5);");
  WriteWholeFile(folder / "data/empty.pas", "");
  EXPECT_TRUE(host.RunScriptFile("data\\run.pas"));
  EXPECT_FALSE(host.RunScriptFile("data\\empty.pas"));
  EXPECT_FALSE(host.RunScriptFile("data\\missing.pas"));
  EXPECT_FALSE(host.RunScriptFile("..\\run.pas"));
  EXPECT_EQ(MachineTrace(), "TXStateMachineStack|TXStateMachine|TXStateMachineStack|5|");
}

// A script may clear or free the machine whose state it runs: the state
// stays alive until its run ends (the sanitizer build checks), and the
// machine's handle answers none once the machine is gone.
TEST_F(StateMachineTest, StatesOutliveTheirMachineWhileTheyRun) {
  TXStateMachine machine;
  machine.AddScriptState("Wipe", "ClearMachine; TraceInt(GetVarI('x') + 1); TraceInt(2);");
  machine.SetIntValueByName("x", 5);
  EXPECT_GT(machine.ExecuteStateByName("Wipe"), 0);
  EXPECT_EQ(machine.GetStateCount(), 0);

  g_other = new TXStateMachine();
  const ScriptObjectHandle handle = ScriptHandleOf(g_other);
  EXPECT_EQ(DMScriptInstance().CheckStateMachineHandle(handle), g_other);
  g_other->AddScriptState("Self", "FreeOther; TraceInt(3);");
  TXStateMachine outer;
  outer.AddScriptState("Outer", "RunOther('Self'); TraceOwner;");
  outer.OwnerObject = &outer;
  EXPECT_GT(outer.ExecuteStateByName("Outer"), 0);
  EXPECT_EQ(MachineTrace(), "1|2|3|TXStateMachine|");
  EXPECT_EQ(DMScriptInstance().CheckStateMachineHandle(handle), nullptr);
  EXPECT_EQ(DMScriptInstance().CurrentStateMachine, nullptr);

  // A run that a fault ends ends alone: the log names the fault, the state
  // and its machine's file; the current machine and the state's run count
  // come back, and the state runs again.
  TXStateMachine faulty;
  faulty.FileName = "data\\machines\\faulty.txt";
  TXScriptState* state = faulty.AddScriptState("Divide", "var z: Integer; TraceInt(7); TraceInt(1 div z);");
  EXPECT_GT(faulty.ExecuteStateByName("Divide"), 0);
  EXPECT_EQ(DMScriptInstance().CurrentStateMachine, nullptr);
  EXPECT_EQ(state->RunDepth(), 0);
  EXPECT_GT(faulty.ExecuteStateByName("Divide"), 0);
  EXPECT_EQ(MachineTrace(), "1|2|3|TXStateMachine|7|7|");
  EXPECT_EQ(LogStyleOf(LogText(), "Division by zero (state Divide, file data\\machines\\faulty.txt)"), "ERROR");
}

// A state whose loop never ends is stopped once the host's time limit has
// passed, in a nested function or at the top, with its Strings released;
// the machine then runs its next state. The debugger's Stop ends a run at
// its next loop turn or call in the same way.
TEST_F(StateMachineTest, RunawayStatesAreStopped) {
  TXDMScript& host = DMScriptInstance();
  EXPECT_EQ(host.StateRunTimeLimit, TXDMScript::kDefaultStateRunTimeLimit);
  host.StateRunTimeLimit = 0.2;
  TXStateMachine machine;
  machine.AddScriptState("Spin",
                         "var s: String = 'a' + 'b'; procedure Deeper; begin var t: String = s + 'c'; "
                         "while true do ; end; TraceInt(1); Deeper;");
  machine.AddScriptState("Count", "var i: Integer; repeat i := i + 1; until false;");
  machine.AddScriptState("Empty", "while true do ;");
  machine.AddScriptState("StopInLoop", "var s: String = 'a' + 'b'; TraceInt(3); StopNow; while true do TraceInt(4);");
  machine.AddScriptState("StopAtCall", "procedure P; begin TraceInt(5); end; TraceInt(6); StopNow; P; TraceInt(7);");
  machine.AddScriptState("Next", "TraceInt(2);");
  // Each state runs twice: the first run compiles it (its constants stay
  // with the program); the second may leave no String behind either.
  for (const char* state : {"Spin", "Count", "Empty", "StopInLoop", "StopAtCall"}) {
    SCOPED_TRACE(state);
    int32_t live = 0;
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_GT(machine.ExecuteStateByName(state), 0);
      if (pass == 1) {
        EXPECT_EQ(ScriptStringLiveCount(), live) << "the stopped run's Strings are released";
      }
      live = ScriptStringLiveCount();
      EXPECT_EQ(host.CurrentStateMachine, nullptr);
    }
  }
  EXPECT_GT(machine.ExecuteStateByName("Next"), 0);
  EXPECT_EQ(MachineTrace(), "1|1|3|3|6|6|2|");
  // Each stopped run is in the log under its state's name.
  const std::string log = LogText();
  for (const char* state : {"Spin", "Count", "Empty", "StopInLoop", "StopAtCall"})
    EXPECT_EQ(CountOf(log, std::string("|Script stopped: ran too long (state ") + state + ")\r\n"), 2u) << state << log;
}

// Every way the host runs a script has the time limit, and the log names
// what ran and its file: evaluated code, a script file, a program run for
// an object, the global program (the game then goes on without its global
// code). A String grown without end stops at the memory Strings may take,
// long before the machine's own runs out, and gives it all back.
TEST_F(StateMachineTest, EveryWayTheHostRunsAScriptIsLimited) {
  TXDMScript& host = DMScriptInstance();
  WriteWholeFile(folder / "data/scripts/spin.pas", "TraceInt(1); while true do ;");
  WriteWholeFile(folder / "data/scripts/global.pas",
                 "procedure Helper; begin TraceInt(5); end; TraceInt(2); while true do ;");
  WriteWholeFile(folder / "data/scripts/globals.txt",
                 "section.begin\nsection.end\nsection.begin\nsection.end\n"
                 "section.begin\n   files[*] = data\\scripts\\global.pas\nsection.end\n");
  TXStateMachine object;
  std::unique_ptr<TDSProgram> runCode;
  struct Case {
    const char* what;
    double limit;
    std::function<void()> run;
    const char* trace;
    std::string message;
  } cases[] = {
      {"evaluated code", 0.2, [&] { host.EvaluateCode("TraceInt(1); while true do ;"); }, "1|",
       "Script stopped: ran too long (EvaluateCode)"},
      {"a script file", 0.2, [&] { EXPECT_TRUE(host.RunScriptFile("data\\scripts\\spin.pas")); }, "1|",
       "Script stopped: ran too long (EvaluateCode, file data\\scripts\\spin.pas)"},
      {"a program run for an object", 0.2,
       [&] {
         runCode = host.CompileProgram("TraceOwner; while true do ;");
         host.RunProgramFor(runCode.get(), &object, "run code of class Men\\Archer", "data\\races\\men.txt");
       },
       "TXStateMachine|", "Script stopped: ran too long (run code of class Men\\Archer, file data\\races\\men.txt)"},
      {"the global program", 0.2, [&] { host.LoadGlobalDeclarations("data\\scripts\\globals.txt"); }, "2|",
       "Script stopped: ran too long (global program, file data\\scripts\\globals.txt)"},
      // No time limit here: the String memory's cap must stop the run, however
      // long the copies take (a sanitizer build copies 1 GiB slowly).
      {"a String grown without end", 0, [&] { host.EvaluateCode("var s: String = 'ab'; while true do s := s + s;"); },
       "", "Out of String memory: the script's texts grew past 512 MiB (EvaluateCode)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.StateRunTimeLimit = c.limit;
    MachineTrace().clear();
    const int64_t stringBytes = ScriptStringLiveBytes();
    c.run();
    EXPECT_EQ(MachineTrace(), c.trace);
    EXPECT_EQ(LogStyleOf(LogText(), c.message), "ERROR") << LogText();
    EXPECT_EQ(ScriptRunDepth(), 0);
    EXPECT_EQ(host.CurrentStateMachine, nullptr);
    EXPECT_EQ(ScriptStringLiveBytes(), stringBytes);
  }
  EXPECT_EQ(host.ProgramMachine->OwnerObject, nullptr);
  // The global program that never ended left nothing behind.
  EXPECT_EQ(host.GlobalProgram, nullptr);
  EXPECT_EQ(host.GlobalCode, "");
  EXPECT_EQ(host.FindLocal("Helper"), nullptr);
  // And the host runs the next script as ever.
  host.EvaluateCode("TraceInt(3);");
  EXPECT_EQ(MachineTrace(), "3|");
}

// The program's stop request (a stop signal) ends a run that has no time
// limit, from another thread, through the same check; runs that start
// afterwards stop at once, until runs are let go on again.
TEST_F(StateMachineTest, TheProgramsStopRequestEndsEveryRun) {
  TXDMScript& host = DMScriptInstance();
  host.StateRunTimeLimit = 0;
  TXStateMachine machine;
  machine.AddScriptState("Spin", "var s: String = 'a' + 'b'; Started; while true do s := s + 'c';");
  machine.AddScriptState("Next", "TraceInt(2);");
  g_started = false;
  std::thread stopper([] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!g_started.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    StopAllScriptRuns();
  });
  EXPECT_GT(machine.ExecuteStateByName("Spin"), 0);
  stopper.join();
  EXPECT_TRUE(g_started.load());
  EXPECT_TRUE(AllScriptRunsStopped());
  host.EvaluateCode("TraceInt(1); while true do ;");
  EXPECT_GT(machine.ExecuteStateByName("Next"), 0);
  EXPECT_EQ(MachineTrace(), "");
  const std::string log = LogText();
  EXPECT_EQ(LogStyleOf(log, "Script stopped: the program is closing (state Spin)"), "ERROR") << log;
  EXPECT_EQ(LogStyleOf(log, "Script stopped: the program is closing (EvaluateCode)"), "ERROR") << log;
  EXPECT_EQ(LogStyleOf(log, "Script stopped: the program is closing (state Next)"), "ERROR") << log;
  ResumeScriptRunsAfterStop();
  EXPECT_FALSE(AllScriptRunsStopped());
  EXPECT_GT(machine.ExecuteStateByName("Next"), 0);
  EXPECT_EQ(MachineTrace(), "2|");
}

}  // namespace
}  // namespace engine
