// The frame every family stands on: every row of every family registers
// under its exact text with unique names, handles of every kind resolve
// only to live objects of their kind, the My forms follow the running
// state's owner, and every routine that takes a handle answers its default
// for bad handles (a script generated from the tables calls them all).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "../api_fixture.h"
#include "../api_rows.h"
#include "base/classes/classes.h"
#include "objects/gameobject.h"
#include "project/players/groups.h"
#include "script/nativebind.h"
#include "script/symbols/symbols.h"
#include "scriptapi/frame/owners.h"

namespace engine {
namespace {

using scriptapi::THandleKind;
using scriptapi::TVarsOnFailure;
using test::ScriptApiTest;

// Rows are looked up in a live host by the name cut from their declaration, so a row that was
// skipped, refused or bound to another routine shows here. The set of names spans all families,
// while the set of orders starts afresh for each one.
TEST_F(ScriptApiTest, EveryRowRegistersUnderItsTextOnceAndInOrder) {
  TXDMScript& host = Host();
  // Searched after Host() has returned, so that complaints logged while the host was being set up
  // are caught too.
  EXPECT_EQ(LogText().find("TXDMScript.CreateFunction("), std::string::npos) << LogText();

  // Seeded with the six console routines, so that a family row reusing one of their names counts
  // as a duplicate. Names go in as lower case: two that differ only in case collide.
  std::set<std::string> names;
  for (const char* console :
       {"ConsoleWrite", "ConsoleWriteln", "ConsoleRead", "ConsoleReadln", "ConsoleClear", "ConsoleWriteToFile"})
    names.insert(LowerCase(console));
  for (const scriptapi::TApiFamily& family : scriptapi::ScriptApiFamilies()) {
    int registered = 0;
    // Together with the range checks and the final count, this proves that the orders are exactly
    // 1 to family.Functions. With Functions at 3, the orders 1, 2, 2 fail the insert and 1, 2, 4
    // fail the upper bound.
    std::set<int> orders;
    for (const scriptapi::TApiRow* row : scriptapi::FamilyRows(family)) {
      const std::string name = test::DeclaredName(row->Declaration);
      auto* function = static_cast<TDSFunction*>(host.FindLocalFunction(name));
      // An ASSERT, because the next check reads through the pointer; a missing function ends the
      // whole test here.
      ASSERT_NE(function, nullptr) << row->Declaration;
      // The host must hold the very entry the row carries, since a function found by name could
      // still lead to another routine.
      EXPECT_EQ(function->Address, reinterpret_cast<uint64_t>(row->Routine)) << row->Declaration;
      EXPECT_TRUE(names.insert(LowerCase(name)).second) << "a second " << name;
      EXPECT_TRUE(orders.insert(row->Order).second) << family.Procedure << " has two rows of order " << row->Order;
      EXPECT_GE(row->Order, 1) << row->Declaration;
      EXPECT_LE(row->Order, family.Functions) << row->Declaration;
      ++registered;
    }
    // Catches a family whose stated count and row list disagree, which the checks on single rows
    // would miss when the last row is absent.
    EXPECT_EQ(registered, family.Functions) << family.Procedure;
    std::printf("%-32s %4d of %4d\n", family.Procedure, registered, family.Functions);
  }
}

// Texts end in nothing, ";", "; stdcall", "; stdcall;" or a stray ")": all
// register alike; "()" and no parentheses both mean no parameters.
extern "C" float ENGINE_SCRIPT_CALL FrameHalf(float v) { return v / 2; }
// Takes no parameters, so one routine can serve both the declaration without parentheses and the
// one with an empty pair.
extern "C" int32_t ENGINE_SCRIPT_CALL FrameSeven() { return 7; }

TEST_F(ScriptApiTest, DeclarationEndingsAllRegisterAlike) {
  TXDMScript& host = Host();
  // The last text also has a leading blank, blanks around the colons and lower case type names,
  // none of which may matter.
  const char* const texts[] = {
      "function FrameA(const val: Float): Float; stdcall", "function FrameB(const val: Float): Float",
      "function FrameC(const val: Float): Float; stdcall;", " function FrameD(const val : float) : float;"};
  for (const char* text : texts) EXPECT_NE(BindNative(host, text, &FrameHalf), nullptr) << text;
  // The closing parenthesis here has no opening one and must not be taken for a parameter list.
  EXPECT_NE(BindNative(host, "function FrameE : Integer)", &FrameSeven), nullptr);
  EXPECT_NE(BindNative(host, "function FrameF(): integer", &FrameSeven), nullptr);
  // Calling the functions shows that the parsed signatures work, beyond mere registration: 1.5 +
  // 0.5 + 1 + 2 gives 5, and 7 + 7 gives 14. FrameE is called without parentheses and FrameF with
  // them.
  EXPECT_EQ(Run("ConsoleWriteln(FloatToStr(FrameA(3) + FrameB(1) + FrameC(2) + FrameD(4)));"
                "ConsoleWriteln(IntToStr(FrameE + FrameF()));"),
            "5\r\n14\r\n");
  EXPECT_EQ(LogText().find("CreateFunction"), std::string::npos) << LogText();
}

// Every row's entry is its routine inside the frame's guard: whatever a
// body throws, the script goes on and gets the row's failure result.
namespace throwing {
int32_t Integer(int32_t) { throw std::runtime_error("integer body"); }
// Throws an int, which is no std::exception and has no message, so the log can only say "unknown
// exception".
bool Boolean() { throw 17; }
float Floating() { throw std::bad_alloc(); }
// Writes its result before it throws; the script must see the row's "none" and not the half-made
// text.
void Text(TScriptString* result) {
  *result = TScriptString("half written");
  throw std::out_of_range("text body");
}
// The value written before the throw stays: this row states no failure values, so the script reads
// 5 from its variable.
void Procedure(int32_t* value) {
  *value = 5;
  throw std::logic_error("procedure body");
}
// The one body here that cannot throw. It shows that a noexcept routine goes through the same kind
// of row and still returns its own result, 41 + 1 = 42.
int32_t Promised(int32_t v) noexcept { return v + 1; }

const auto kRows = scriptapi::Places<1>({
    scriptapi::Row<&Integer>("function ThrowInteger(v: Integer): Integer",
                             scriptapi::HandleArg(THandleKind::None, -1, TVarsOnFailure::Left)),
    scriptapi::Row<&Boolean>("function ThrowBoolean: Boolean",
                             scriptapi::HandleArg(THandleKind::None, 1, TVarsOnFailure::Left)),
    scriptapi::Row<&Floating>("function ThrowFloat: Float", scriptapi::HandleArgFloat(THandleKind::None, 2.5f)),
    scriptapi::Row<&Text>("function ThrowText: String", scriptapi::HandleArgText(THandleKind::None, "none")),
    scriptapi::Row<&Procedure>("procedure ThrowProcedure(var v: Integer)"),
    scriptapi::Row<&Promised>("function PromisedInteger(v: Integer): Integer"),
});
// Has the shape of a family's registration callback, so the test can plug these rows into a host
// in place of a real family.
void Register(TXDMScript& host) {
  for (const scriptapi::TApiRow& row : kRows) scriptapi::RegisterRow(host, row);
}
}  // namespace throwing

TEST_F(ScriptApiTest, NoRowLetsAnExceptionOutWhateverItsBodyThrows) {
  // Borrows one family's registration slot. The callback has to be in place before the next host
  // is made, and the old instance is freed because it was set up without these rows.
  SetScriptBindingRegistration(TScriptBindingFamily::sbfAchievementsBridge, &throwing::Register);
  FreeDMScriptInstance();
  const std::string logBefore = LogText();
  // Each statement follows one that threw, so the complete output also proves that the script
  // carried on. The -1, true, 2.5 and [none] are row defaults, 5 is what the procedure left
  // behind, and 42 is a normal return.
  EXPECT_EQ(Run("var v: Integer; ConsoleWriteln(IntToStr(ThrowInteger(3)));"
                "if ThrowBoolean then ConsoleWriteln('true');"
                "ConsoleWriteln(FloatToStr(ThrowFloat));"
                "ConsoleWriteln('[' + ThrowText + ']');"
                "ThrowProcedure(v); ConsoleWriteln(IntToStr(v));"
                "ConsoleWriteln(IntToStr(PromisedInteger(41)));"),
            "-1\r\ntrue\r\n2.5\r\n[none]\r\n5\r\n42\r\n");
  // Keeps only what this run added, which relies on the log growing at its end.
  const std::string log = LogText().substr(logBefore.size());
  for (const char* what : {"integer body", "unknown exception", "bad_alloc", "text body", "procedure body"})
    EXPECT_NE(log.find(what), std::string::npos) << what << " not reported in\n" << log;
  // Gives the slot back and drops the host that knows the throwing rows, so later tests don't meet
  // them. The checks above are EXPECTs, so a failed one still lets control reach this point.
  SetScriptBindingRegistration(TScriptBindingFamily::sbfAchievementsBridge, nullptr);
  FreeDMScriptInstance();
}

// ---------------------------------------------------------------------------
// Handle kinds

class HandleKindsTest : public ScriptApiTest {
 protected:
  // Two players with four groups each. The tests below depend on these counts: player 2 and group
  // 4 are the first indices out of range.
  void SetUp() override {
    ScriptApiTest::SetUp();
    for (int p = 0; p < 2; ++p) {
      TXPlayer* player = players.AddPlayer();
      for (int g = 0; g < 4; ++g) AddGroup(player, float(g), 0);
    }
  }
  TXPlayer* Player(int i) { return players.GetPlayerAt(i); }
  TXGroup* Group(int p, int g) { return Player(p)->Groups().GetGroup(g); }
};

TEST_F(HandleKindsTest, BadHandlesOfEveryKindResolveToNothingQuietly) {
  TXGameObject object;
  TXStateMachine machine;
  // Taken from an object that dies at the end of the inner block, so the number was once a real
  // handle and now names nothing.
  int32_t freed = 0;
  {
    TXGameObject gone;
    freed = gone.ScriptId.Handle();
  }
  const int32_t objectHandle = object.ScriptId.Handle(), playerHandle = Player(0)->ScriptId.Handle();
  const std::string logBefore = LogText();

  // One expected answer for each resolver, so every handle is also tried against the kinds it does
  // not belong to.
  struct Case {
    const char* what;
    int32_t handle;
    bool gameObject, player, machineOk, group, live;
  };
  // A group's handle encodes a place and is no registered object, hence it resolves as a group
  // while IsLiveObject says no. The other live rows are true for their own kind and for
  // IsLiveObject alone.
  const Case cases[] = {
      {"zero", 0, false, false, false, false, false},
      {"no object", 12345, false, false, false, false, false},
      {"a freed object", freed, false, false, false, false, false},
      {"a game object", objectHandle, true, false, false, false, true},
      {"a player", playerHandle, false, true, false, false, true},
      {"a machine", machine.ScriptId.Handle(), false, false, true, false, true},
      {"a group", GroupHandleEncode(Group(1, 2)), false, false, false, true, false},
      {"the lowest id", TScriptHandleRegistry::kFirstHandle - 1, false, false, false, false, false},
      {"minus one", -1, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scriptapi::CheckGameObjectHandle(c.handle) != nullptr, c.gameObject) << c.what;
    EXPECT_EQ(scriptapi::CheckPlayerHandle(c.handle) != nullptr, c.player) << c.what;
    EXPECT_EQ(scriptapi::CheckStateMachineHandle(c.handle) != nullptr, c.machineOk) << c.what;
    EXPECT_EQ(scriptapi::ResolveGroupHandle(c.handle) != nullptr, c.group) << c.what;
    EXPECT_EQ(scriptapi::IsLiveObject(c.handle), c.live) << c.what;
  }
  // Scripts probe handles as a matter of course, so a failed lookup must add nothing to the log.
  EXPECT_EQ(LogText(), logBefore);
}

TEST_F(HandleKindsTest, GroupHandlesNameWhatStandsAtTheirPlace) {
  for (int p = 0; p < 2; ++p)
    for (int g = 0; g < 4; ++g) {
      // The high half holds the group's index and the low half the player's, each with bit 15 set.
      // Group 2 of player 1 is thus 0x80028001, and the set top bit makes the handle negative.
      const int32_t handle = GroupHandleEncode(Group(p, g));
      EXPECT_LT(handle, 0);
      EXPECT_EQ(scriptapi::ResolveGroupHandle(handle), Group(p, g)) << p << " " << g;
    }
  struct Case {
    const char* what;
    int32_t handle;
  };
  // Each value breaks one part of the encoding. 0x80008002 asks for player 2 of two, 0x80048000
  // for group 4 of player 0, who has four, and -1 has both halves at index 0x7FFF.
  const Case none[] = {
      {"low half without bit 15", int32_t(0x80010001u)},
      {"high half without bit 15", int32_t(0x00018001u)},
      {"non-negative", 0x7FFF8000},
      {"player beyond the count", int32_t(0x80008002u)},
      {"group beyond the count", int32_t(0x80048000u)},
      {"both at their top", -1},
  };
  for (const Case& c : none) EXPECT_EQ(scriptapi::ResolveGroupHandle(c.handle), nullptr) << c.what;

  const int32_t third = GroupHandleEncode(Group(0, 2));
  // Fetched before the deletion, since afterwards no group stands at index 3 any more.
  TXGroup* fourth = Group(0, 3);
  // Groups 0, 1, 2, 3 become 0, 2, 3, so index 2 now holds the former fourth group. Deleting index
  // 0 as well leaves two groups, and index 2 is out of range.
  Player(0)->Groups().Delete(1);
  EXPECT_EQ(scriptapi::ResolveGroupHandle(third), fourth) << "the place, not the group";
  Player(0)->Groups().Delete(0);
  EXPECT_EQ(scriptapi::ResolveGroupHandle(third), nullptr);

  // The group itself still exists and can be encoded; only the host's way to the players is cut.
  Host().SetProject(nullptr);
  EXPECT_EQ(scriptapi::ResolveGroupHandle(GroupHandleEncode(Group(1, 0))), nullptr) << "no project bound";
}

TEST_F(HandleKindsTest, GuiHandlesNameTheRootAndItsLayersInCreationOrder) {
  TObject root, first, second, third;
  // Has to come before SetGuiControls, while even the root's handle has nothing to name.
  EXPECT_EQ(scriptapi::ResolveGuiHandle(-4), nullptr) << "no GUI yet";
  Host().SetGuiControls(&root, &first, &second, &third);
  // The handles don't run in numeric order: -2, -3 and -1 are the first, second and third layer,
  // and -4 is the root. The values just outside, -5 and 0, must give null.
  const std::pair<int32_t, TObject*> cases[] = {{-4, &root},  {-2, &first},  {-3, &second},
                                                {-1, &third}, {-5, nullptr}, {0, nullptr}};
  for (auto [handle, expected] : cases) EXPECT_EQ(scriptapi::ResolveGuiHandle(handle), expected) << handle;
  EXPECT_EQ(Run("if IsElementByHandle(-4) and IsElementByHandle(-1) and not IsElementByHandle(-5) then "
                "ConsoleWriteln('elements');"),
            "elements\r\n");
}

// ---------------------------------------------------------------------------
// My forms: what the running state acts for

namespace forms {
// This and the two functions after it receive an owner that is already resolved, so they need no
// check for a bad handle. Twins builds the My and ByHandle entries around them and supplies the
// failure result.
int32_t HandleOf(TXGameObject& o) { return o.ScriptId.Handle(); }
std::string NameOf(TXGameObject& o) { return o.Name; }
// Returns a value and also writes a var parameter, so that the test can tell the failure result
// from the zeroing of the variable.
int32_t Counted(TXGameObject& o, int32_t* count) {
  *count = int32_t(o.Name.size());
  return 1;
}
using Handles = scriptapi::Twins<scriptapi::GameObjectOwner, &HandleOf, -1>;
using Names = scriptapi::Twins<scriptapi::GameObjectOwner, &NameOf>;
using Counts = scriptapi::Twins<scriptapi::GameObjectOwner, &Counted, 0, TVarsOnFailure::Zeroed>;

// The machines of the test's objects by handle, so that a state can run
// another object's state as the engine's state functions do.
std::map<int32_t, TXStateMachine*> g_machines;
// Starts a second state while the calling one is still running. An unknown handle does nothing.
void RunStateOf(int32_t handle, TScriptStringRef state) {
  if (auto it = g_machines.find(handle); it != g_machines.end()) it->second->ExecuteStateByName(state.view());
}

void Register(TXDMScript& host) {
  BindNative(host, "function TestMyHandle(): Integer", &Handles::My);
  BindNative(host, "function TestHandleByHandle(GOHandle: Integer): Integer", &Handles::ByHandle);
  BindNative(host, "function TestMyName(): String", &Names::My);
  BindNative(host, "function TestNameByHandle(GOHandle: Integer): String", &Names::ByHandle);
  BindNative(host, "function TestMyCount(var n: Integer): Integer", &Counts::My);
  BindNative(host, "procedure TestRunStateOf(GOHandle: Integer; const State: String)", &RunStateOf);
}
}  // namespace forms

class MyFormsTest : public HandleKindsTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp and withdrawn after the base TearDown, so the extra natives are on
    // offer for the whole time in which the base class may make a host.
    SetScriptBindingRegistration(TScriptBindingFamily::sbfGameObjects, &forms::Register);
    HandleKindsTest::SetUp();
  }
  void TearDown() override {
    // The map points to machines that are locals of the test body, and these are already destroyed
    // when TearDown runs.
    forms::g_machines.clear();
    HandleKindsTest::TearDown();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfGameObjects, nullptr);
  }
};

TEST_F(MyFormsTest, MyFormsActOnTheOwnerOfTheRunningStateAndComeBackAfterANestedRun) {
  TXGameObject a, b;
  // Names of different length, so the count shows which object the native acted on: 2 can only
  // come from "BB".
  a.Name = "A";
  b.Name = "BB";
  TXStateMachine machineA, machineB, groupMachine;
  machineA.OwnerObject = &a;
  machineB.OwnerObject = &b;
  // A group is an owner but no game object, so the My forms built on GameObjectOwner must fail
  // here just as they do without a running state.
  groupMachine.OwnerObject = Group(0, 0);
  forms::g_machines = {{a.ScriptId.Handle(), &machineA}, {b.ScriptId.Handle(), &machineB}};
  const std::string b_ = std::to_string(b.ScriptId.Handle());

  // Asks for its name both before and after the nested run. If the running machine were not
  // restored, the last line would show "BB" and the handle of b.
  machineA.AddScriptState("Outer", "ConsoleWriteln(TestMyName()); TestRunStateOf(" + b_ +
                                       ", 'Inner'); ConsoleWriteln(TestMyName() + IntToStr(TestMyHandle()));");
  machineB.AddScriptState("Inner", "var n: Integer; TestMyCount(n); ConsoleWriteln(TestMyName() + IntToStr(n));");
  // Sets n to 5 first, so the 0 printed later must come from the failure path. The ByHandle forms
  // don't depend on the running state: b still answers by its handle inside the group's state.
  groupMachine.AddScriptState("Group",
                              "var n: Integer; n := 5; TestMyCount(n);"
                              "ConsoleWriteln('[' + TestMyName() + ']' + IntToStr(TestMyHandle()) + IntToStr(n));"
                              "ConsoleWriteln(TestNameByHandle(" +
                                  b_ + ") + IntToStr(TestHandleByHandle(12345)));");
  ScriptConsoleText().clear();
  machineA.ExecuteStateByName("Outer");
  EXPECT_EQ(ScriptConsoleText(), "A\r\nBB2\r\nA" + std::to_string(a.ScriptId.Handle()) + "\r\n");

  ScriptConsoleText().clear();
  groupMachine.ExecuteStateByName("Group");
  // "[]-10" is an empty name, then -1 for the handle, then 0 for n. "BB-1" is the name of b
  // followed by the failure result for handle 12345.
  EXPECT_EQ(ScriptConsoleText(), "[]-10\r\nBB-1\r\n") << "a group's machine: defaults, var zeroed";
  EXPECT_EQ(Run("ConsoleWriteln(IntToStr(TestMyHandle()));"), "-1\r\n") << "no state runs";
}

// ---------------------------------------------------------------------------
// Failure sweep: every registered routine that takes a handle, called from
// a generated script with bad handles of four sorts.

// A parameter of a registered function as the generator needs it.
struct Param {
  // Used to choose literals and compare types, while the host's own spelling is kept apart for the
  // declarations.
  std::string type;      // lower case: integer, float, boolean, string, char, byte
  std::string declared;  // as the host names it, for declaring variables
  bool byRef = false;
};

// A row's Float default as script text (the tokenizer has no exponent
// form: large values are written out).
std::string FloatText(const scriptapi::TApiFailure& failure) {
  // A Float routine may state its default as an integer, in which case FloatResult is 0 and the
  // integer counts: -1 becomes "-1.0".
  if (failure.FloatResult == 0) return std::to_string(failure.IntegerResult) + ".0";
  char text[64];
  // Fixed notation with one decimal, so 2.5 gives "2.5". The largest float needs 39 digits before
  // the point, which fits the buffer.
  std::snprintf(text, sizeof text, "%.1f", double(failure.FloatResult));
  return text;
}

// Builds one script for each routine from its registered signature and its row's failure values.
// The script prints a line only where an answer differs, so the expected output is the same for
// every routine.
TEST_F(HandleKindsTest, EveryRoutineThatTakesAHandleAnswersItsDefaultForBadHandles) {
  TXGameObject object;
  int32_t freed = 0;
  {
    TXGameObject gone;
    freed = gone.ScriptId.Handle();
  }
  const int32_t objectHandle = object.ScriptId.Handle(), playerHandle = Player(0)->ScriptId.Handle();
  // A live object of another class for each kind; the kinds that take any
  // live object get a GUI layer that does not exist instead.
  auto wrongClass = [&](THandleKind kind) {
    switch (kind) {
      case THandleKind::GameObject:
      case THandleKind::SceneObject:
        return playerHandle;
      case THandleKind::LiveObject:
        // This test sets no GUI controls, so the handle of the first layer names nothing.
        return -2;
      case THandleKind::Group:
        // Reads as group 4 of player 1, who has groups 0 to 3.
        return int32_t(0x80048001u);  // a group beyond the counts
      default:
        return objectHandle;
    }
  };

  int swept = 0;
  for (const scriptapi::TApiFamily& family : scriptapi::ScriptApiFamilies())
    for (const scriptapi::TApiRow* row : scriptapi::FamilyRows(family)) {
      if (row->Failure.Handle == THandleKind::None) continue;
      const std::string name = test::DeclaredName(row->Declaration);
      auto* function = static_cast<TDSFunction*>(Host().FindLocalFunction(name));
      ASSERT_NE(function, nullptr) << name;
      std::vector<Param> params;
      for (int i = 0; i < function->ParameterCount(); ++i) {
        TDSVariable* p = function->GetParameter(i);
        params.push_back({LowerCase(p->DataType->Name), p->DataType->Name, (p->Flags & dsfByRef) != 0});
      }
      // The cast turns a negative index into a huge one, so this single check covers both ends of
      // the range.
      ASSERT_LT(size_t(row->Failure.HandleArgument), params.size()) << name;
      // Stays empty for a procedure, which has no result to compare.
      const std::string result = function->ResultType ? LowerCase(function->ResultType->Name) : "";

      std::string text = "var r: String;\n";
      for (size_t i = 0; i < params.size(); ++i)
        if (params[i].byRef) text += "var v" + std::to_string(i) + ": " + params[i].declared + ";\n";
      // Zero, a number that was never given out, an object of the wrong kind and a freed object
      // can each fail at a different point of the lookup.
      for (int32_t handle : {0, 12345, wrongClass(row->Failure.Handle), freed}) {
        // Opens a script string and leaves it open; each use below adds its own words and the
        // closing quote.
        const std::string tag = "'" + name + " " + std::to_string(handle);
        std::string args;
        for (size_t i = 0; i < params.size(); ++i) {
          if (!args.empty()) args += ", ";
          // Tested before byRef, so the argument under test is passed as a literal handle and
          // never as a variable.
          if (int(i) == row->Failure.HandleArgument)
            args += std::to_string(handle);
          else if (params[i].byRef) {
            args += "v" + std::to_string(i);
            // Goes into the script at once, while the call is still being put together, so the
            // assignment stands before the call. It is repeated for each handle, or a value left
            // by the previous call could pass for this one's.
            text += "v" + std::to_string(i) + " := " + test::SentinelText(params[i].type) + ";\n";
          } else
            args += test::ZeroText(params[i].type);
        }
        const std::string call = name + "(" + args + ")";
        if (result.empty())
          text += call + ";\n";
        else if (result == "string")
          text += "r := 'old'; r := " + call + "; if r <> '" + row->Failure.TextResult + "' then ConsoleWriteln(" +
                  tag + " gave ' + r);\n";
        else if (result == "boolean")
          text += "if " + call + " <> " + (row->Failure.IntegerResult != 0 ? "True" : "False") +
                  " then ConsoleWriteln(" + tag + " gave a Boolean');\n";
        else if (result == "float")
          text +=
              "if " + call + " <> " + FloatText(row->Failure) + " then ConsoleWriteln(" + tag + " gave a Float');\n";
        else
          text += "if " + call + " <> " + std::to_string(row->Failure.IntegerResult) + " then ConsoleWriteln(" + tag +
                  " gave an Integer');\n";
        // Rows marked Stated are passed over, as they follow none of the three common rules. For
        // the others the variable must be zero, -1 or still the sentinel.
        for (size_t i = 0; i < params.size(); ++i)
          if (params[i].byRef && row->Failure.Vars != TVarsOnFailure::Stated) {
            const TVarsOnFailure vars = row->Failure.Vars;
            const std::string expected = vars == TVarsOnFailure::Zeroed     ? test::ZeroText(params[i].type)
                                         : vars == TVarsOnFailure::MinusOne ? std::string("-1")
                                                                            : test::SentinelText(params[i].type);
            text += "if v" + std::to_string(i) + " <> " + expected + " then ConsoleWriteln(" + tag + " var " +
                    std::to_string(i) + "');\n";
          }
      }
      // Proves that the script ran to its end: one that stops early prints no "end", and a wrong
      // answer prints a line before it.
      text += "ConsoleWriteln('end');";
      const std::string logBefore = LogText();
      EXPECT_EQ(Run(text), "end\r\n") << text;
      EXPECT_EQ(LogText(), logBefore) << name << " logged";
      ++swept;
    }
  // Without this the test would pass if no row named a handle argument at all.
  EXPECT_GT(swept, 0);
}

// Compiled scripts, recordings and the natives fuzzer's corpus all name a
// native by its place in the registration: the places every family gives
// its rows stay as they are. The digest covers each family's procedure and,
// in registration order, the place and the name of every row.
TEST(ScriptApiOrder, EveryNativeKeepsItsPlaceInTheRegistration) {
  // A 64-bit FNV-1a hash: each byte is XORed in before the multiplication, which wraps around. The
  // result depends on the order of the bytes, so two swapped rows change it.
  uint64_t digest = 14695981039346656037ull;
  auto mix = [&digest](const std::string& text) {
    // Read as unsigned char, so a byte above 127 is not sign-extended into the upper bits.
    for (unsigned char c : text) digest = (digest ^ c) * 1099511628211ull;
  };
  int total = 0;
  for (const scriptapi::TApiFamily& family : scriptapi::ScriptApiFamilies()) {
    mix(family.Procedure);
    // Counts from 1 in the order FamilyRows gives, without reading row->Order. A family P with
    // rows Foo and Bar adds "P 1=foo 2=bar" and a line break.
    int place = 0;
    for (const scriptapi::TApiRow* row : scriptapi::FamilyRows(family))
      mix(" " + std::to_string(++place) + "=" + LowerCase(test::DeclaredName(row->Declaration)));
    // Marks the family's end, so moving a row across the border between two families changes the
    // digest.
    mix("\n");
    total += place;
  }
  // Checked apart from the digest, so a failure tells a changed number of rows from a mere
  // renaming or reordering.
  EXPECT_EQ(total, 3843);
  EXPECT_EQ(digest, 0x11fd6484585f05bcull) << std::hex << "digest " << digest;
}

}  // namespace
}  // namespace engine
