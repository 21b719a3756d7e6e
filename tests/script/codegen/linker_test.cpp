// The linker's frames and code blocks, program runs that fault, and the
// debugger hooks seen through a fake debugger. Programs are built with the
// back end's emission operations (as the code generator drives them),
// linked, and run.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "script/codegen/debughooks.h"
#include "script/codegen/dsprogram.h"
#include "script/codegen/faults.h"
#include "script/codegen/linker.h"
#include "script/compiler/compiler.h"
#include "script/symbols/codeblock.h"

using namespace engine;

namespace {

TDSTypeBase* Integer() { return BuiltinInteger(); }
TDSTypeBase* Byte() { return BuiltinByte(); }
TDSTypeBase* Word() { return TypeForKind(2, false, TDSTypeKind::Integer); }

// What the fake debugger saw in one hook call.
struct Seen {
  std::string hook;
  int32_t line = 0, column = 0;
  std::string program;
  std::vector<std::pair<std::string, TDSWatchValue>> values;  // name -> value read (monostate: failed)
};

class FakeDebugger : public IDSDebugger {
 public:
  std::vector<Seen> seen;
  std::vector<std::string> reads;                             // names read at every hook
  std::vector<std::pair<std::string, TDSWatchValue>> writes;  // done at statements
  bool throwAtStatement = false;

  void Record(const char* hook, TDSWatcher& w) {
    Seen s{hook, w.Line, w.Column, w.Program() ? w.Program()->Name : "", {}};
    for (const std::string& name : reads) {
      bool found = false;
      TDSWatchValue v;
      if (!w.ReadValue(name, found, v)) v = std::monostate{};
      s.values.emplace_back(name, v);
    }
    seen.push_back(std::move(s));
  }
  void EnterProgram(TDSWatcher& w) override { Record("enter", w); }
  void BeforeStatement(TDSWatcher& w) override {
    Record("statement", w);
    for (auto& [name, value] : writes) EXPECT_TRUE(w.WriteValue(name, value)) << name;
    if (throwAtStatement) throw Exception("stopped by the debugger");
  }
  void LeaveProgram(TDSWatcher& w) override { Record("leave", w); }
};

class Linker : public ::testing::Test {
 protected:
  void SetUp() override { ScriptHostRoutines() = DebugHookRoutines(); }
  void TearDown() override { SetScriptDebugger(nullptr); }

  // Declared first: the symbols below name them as their owners. The unit
  // holds the host variables.
  TDSTypeCompileBase unit{"unit", nullptr, 0, 0, nullptr};
  TDSProgram main{"main", nullptr, fkProcedure, nullptr, &unit, 0};
  std::vector<std::unique_ptr<TDSBaseObject>> symbols;
  alignas(16) int64_t hostMemory[16] = {};  // one 8-byte slot per host variable
  int hostUsed = 0;
  TX64_Linker linker;

  template <class T>
  T* Own(T* s) {
    symbols.emplace_back(s);
    return s;
  }
  TDSConstant* Int(int32_t v, TDSTypeBase* type = BuiltinInteger()) {
    return Own(new TDSConstant("", &main, 0, type, v));
  }
  // A host variable: global storage at an absolute address.
  TDSVariable* Host(const char* name, TDSTypeBase* type, uint64_t at = 0) {
    TDSVariable* v = unit.AddVariable(name, dsfGlobal, 0, 0, 0, type);
    v->SetAddress(at ? at : reinterpret_cast<uintptr_t>(&hostMemory[hostUsed++]));
    return v;
  }
  int32_t Value(TDSVariable* host) { return *reinterpret_cast<int32_t*>(uintptr_t(host->Address)); }
  // A host variable of type Pointer holding a host address.
  TDSVariable* Address(const void* p) {
    TDSVariable* v = Host(("p" + std::to_string(hostUsed)).c_str(), BuiltinPointer());
    std::memcpy(&hostMemory[hostUsed - 1], &p, sizeof p);
    return v;
  }
  // A native procedure taking `count` pointers.
  TDSFunction* Native(const char* name, const void* routine, int count) {
    auto* f = Own(new TDSFunction(name, &main, dsfGlobal, fkProcedure, nullptr, reinterpret_cast<uintptr_t>(routine)));
    for (int i = 0; i < count; ++i) f->AddParameter("p" + std::to_string(i), 0, 0, 0, 0, BuiltinPointer());
    return f;
  }
  TDSProgram* Nested(TDSProgram* in, const char* name, TDSTypeBase* result = nullptr) {
    return static_cast<TDSProgram*>(in->CreateNestedFunction(name, result, result ? fkFunction : fkProcedure));
  }
};

}  // namespace

TEST_F(Linker, CommandListsFollowTheScopes) {
  TDSProgram other("other", nullptr, fkProcedure, nullptr, nullptr, 0);
  EXPECT_FALSE(linker.Link()) << "no list";
  TX64_LinkerProg* first = linker.AddProgram(&main);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(linker.MainProgram, &main);
  TX64_LinkerProg* second = linker.AddProgram(&other);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Parent, first);
  EXPECT_EQ(linker.AddProgram(&other), nullptr) << "a scope has one list";
  EXPECT_EQ(linker.Current, second);
  EXPECT_EQ(linker.FindProgram(&main), first);
  EXPECT_EQ(linker.ReturnToParent(&main), nullptr) << "the first list has no parent";
  EXPECT_EQ(linker.ReturnToParent(&other), first);
  TDSProgram unknown("unknown", nullptr, fkProcedure, nullptr, nullptr, 0);
  EXPECT_EQ(linker.ReturnToParent(&unknown), nullptr);
  EXPECT_EQ(linker.Current, first) << "an unknown scope changes nothing";
  linker.Clear();
  EXPECT_EQ(linker.Count(), 0);
  EXPECT_EQ(linker.MainProgram, nullptr);
  EXPECT_EQ(linker.Current, nullptr);
}

// An empty outermost procedure: entry label, prologue with a 4-byte
// LocalSize (the frame record alone), the entry check (stack and stop in
// one compare), the return marker the linker adds and the epilogue (a
// frame without Strings is never published, so there is no frame record to
// withdraw), then the stop trap and the entry check's cold path, which
// tells a stop from an overflow by the stop flag.
TEST_F(Linker, EmptyProcedureIsPrologueAndEpilogue) {
  TDSTypeClass* type = main.CreateClassType("TThing", 0, kDefaultClassAlignment);
  linker.AddProgram(&main);
  linker.AddProgram(type);  // a class type's list emits and lays out nothing
  linker.ReturnToParent(type);
  ASSERT_TRUE(linker.Link());
  EXPECT_EQ(linker.Get(0)->Items.back().Kind, ckReturn) << "a function without return gets one";
  ASSERT_TRUE(main.Code);
  // clang-format off
  const uint8_t expected[] = {
      0x55,                                      // push rbp
      0x48, 0x8B, 0xEC,                          // mov rbp, rsp
      0x48, 0x81, 0xEC, 16, 0, 0, 0,             // sub rsp, 16
      0x49, 0x3B, 0x66, 24,                      // cmp rsp, [r14+24]: the stack limit
      0x0F, 0x82, 10, 0, 0, 0,                   // jb entry trap
      0x48, 0x8B, 0xE5,                          // mov rsp, rbp
      0x5D,                                      // pop rbp
      0xC2, 0, 0,                                // ret 0
      0x0F, 0x0B, kTrapStopped,                  // stop trap: ud2, reason
      0x41, 0x80, 0x7E, kRunStopFlag, 0,         // entry trap: cmp byte [r14+10], 0
      0x0F, 0x85, 0xF2, 0xFF, 0xFF, 0xFF,        // jne stop trap
      0x0F, 0x0B, kTrapStackOverflow,            // stack overflow trap
  };
  // clang-format on
  ASSERT_EQ(main.CodeSize, int32_t(sizeof expected));
  EXPECT_EQ(std::memcmp(main.Code->Data(), expected, sizeof expected), 0);
  EXPECT_EQ(main.Address, reinterpret_cast<uintptr_t>(main.Code->Data()));
  EXPECT_EQ(main.LocalSize, kFrameRecordBytes);
  EXPECT_EQ(main.ArgumentEnd, 0);
  main.Run();
  EXPECT_EQ(ActiveCodeRuns(), 0);
}

// inner (level 1): procedure inner(a: Integer; b: Byte); var x: Integer;
// begin var y: Word; ... end. It writes main's "outer" through the display;
// the fake debugger reads and writes variables at the statement on line 6.
TEST_F(Linker, NestedProcedureFrameRunsAndIsWatched) {
  TDSVariable* result = Host("hostResult", Integer());
  TDSVariable* outer = main.AddVariable("outer", 0, 1, 1, 0, Integer());
  TDSProgram* inner = Nested(&main, "inner");
  ASSERT_TRUE(inner && outer);
  TDSVariable* a = inner->AddVariable("a", dsfParameter, 16, 2, 0, Integer());
  TDSVariable* b = inner->AddVariable("b", dsfParameter, 29, 2, 0, Byte());
  TDSVariable* x = inner->AddVariable("x", 0, 5, 3, 0, Integer());
  ASSERT_TRUE(a && b && x);

  TX64_LinkerProg* m = linker.AddProgram(&main);
  ASSERT_TRUE(m->DebugEnterHook(&main, true));
  ASSERT_TRUE(m->Assign(&main, outer, Int(0)));
  ASSERT_TRUE(m->PushArgument(&main, Int(2, Byte()), false, Byte()));  // last parameter first
  ASSERT_TRUE(m->PushArgument(&main, Int(40), false, Integer()));
  ASSERT_TRUE(m->Call(&main, inner, nullptr));
  ASSERT_TRUE(m->Assign(&main, result, outer));
  ASSERT_TRUE(m->ExitFunction(&main, true));

  TX64_LinkerProg* f = linker.AddProgram(inner);
  ASSERT_TRUE(f->DebugEnterHook(inner, true));
  inner->OpenBlock();
  TDSVariable* y = inner->AddVariable("y", 0, 9, 4, 0, Word());
  ASSERT_TRUE(y);
  ASSERT_TRUE(f->Assign(inner, x, a));
  ASSERT_TRUE(f->Assign(inner, y, b));
  ASSERT_TRUE(f->Assign(inner, outer, x));
  ASSERT_TRUE(f->DebugStatementHook(inner, false, 6, 3));
  ASSERT_TRUE(f->Add(inner, outer, y));
  inner->CloseBlock();
  ASSERT_TRUE(f->ExitFunction(inner, true));
  EXPECT_EQ(linker.ReturnToParent(inner), m);
  EXPECT_EQ(linker.ReturnToParent(&main), nullptr);
  ASSERT_TRUE(linker.Link());

  // The frame exactly as laid out for this procedure: 8-byte slots, the
  // locals below the frame record, the parameters above the return
  // address, the caller's RBP and one display entry.
  EXPECT_EQ(int64_t(x->Address), -24);
  EXPECT_EQ(int64_t(y->Address), -32);
  EXPECT_EQ(inner->LocalSize, 32);
  EXPECT_EQ(a->Address, 24u);
  EXPECT_EQ(b->Address, 32u);
  EXPECT_EQ(inner->ArgumentEnd, 24);
  EXPECT_TRUE(inner->HasFlag(dsfAddressSet));
  EXPECT_FALSE(inner->Code) << "only the main program owns the block";

  // Without a debugger the hooks return at once.
  main.Run();
  EXPECT_EQ(Value(result), 42);

  auto debugger = std::make_shared<FakeDebugger>();
  debugger->reads = {"x", "y", "a", "b", "outer", "hostResult", "missing"};
  debugger->writes = {{"outer", int64_t(1000)}};
  SetScriptDebugger(debugger);
  main.Run();
  EXPECT_EQ(Value(result), 1002) << "the debugger's write went to main's frame";

  // enter main, enter inner, the statement, leave inner, leave main.
  std::vector<std::string> order;
  for (const Seen& s : debugger->seen) order.push_back(s.hook + " " + s.program);
  EXPECT_EQ(order,
            (std::vector<std::string>{"enter main", "enter inner", "statement inner", "leave inner", "leave main"}));
  const Seen& at = debugger->seen[2];
  EXPECT_EQ(at.line, 6);
  EXPECT_EQ(at.column, 3);
  auto value = [&](const char* name) {
    for (auto& [n, v] : at.values)
      if (n == name) return v;
    return TDSWatchValue{};
  };
  EXPECT_EQ(value("x"), TDSWatchValue(int64_t(40)));
  EXPECT_EQ(value("y"), TDSWatchValue(int64_t(2)));
  EXPECT_EQ(value("a"), TDSWatchValue(int64_t(40)));
  EXPECT_EQ(value("b"), TDSWatchValue(int64_t(2)));
  EXPECT_EQ(value("outer"), TDSWatchValue(int64_t(40))) << "read through the display";
  EXPECT_EQ(value("hostResult"), TDSWatchValue(int64_t(42))) << "a host variable is always readable";
  EXPECT_EQ(value("missing"), TDSWatchValue());
}

// Functions with a String result take the hidden pointer at RBP + 16: the
// display moves up one slot, in their own frame and in what they push.
TEST_F(Linker, HiddenResultShiftsTheDisplay) {
  TDSVariable* result = Host("hostResult", Integer());
  TDSVariable* outer = main.AddVariable("outer", 0, 1, 1, 0, Integer());
  TDSVariable* text = main.AddVariable("text", 0, 1, 1, 0, BuiltinString());
  TDSProgram* f = Nested(&main, "f", BuiltinString());
  ASSERT_TRUE(f && outer && text);
  TDSVariable* n = f->AddVariable("n", dsfParameter, 1, 2, 0, Integer());
  TDSVariable* late = f->AddVariable("late", 0, 1, 9, 0, Integer());  // declared after the watched line
  TDSProgram* g = Nested(f, "g");
  ASSERT_TRUE(n && late && g);

  TX64_LinkerProg* m = linker.AddProgram(&main);
  ASSERT_TRUE(m->Assign(&main, outer, Int(1)));
  ASSERT_TRUE(m->PushArgument(&main, Int(5), false, Integer()));
  ASSERT_TRUE(m->Call(&main, f, text));
  ASSERT_TRUE(m->Assign(&main, result, outer));
  TX64_LinkerProg* fl = linker.AddProgram(f);
  ASSERT_TRUE(fl->Add(f, outer, n));  // main's frame: display entry 1 of f
  ASSERT_TRUE(fl->DebugStatementHook(f, false, 3, 1));
  ASSERT_TRUE(fl->Call(f, g, nullptr));
  TX64_LinkerProg* gl = linker.AddProgram(g);
  ASSERT_TRUE(gl->Add(g, outer, Int(100)));  // display entry 2 of g
  linker.ReturnToParent(g);
  linker.ReturnToParent(f);
  ASSERT_TRUE(linker.Link());

  EXPECT_EQ(f->ResultVariable->Address, 16u) << "\"result\" is the hidden slot";
  EXPECT_EQ(n->Address, 32u) << "after hidden pointer and one display entry";
  EXPECT_EQ(f->ArgumentEnd, 24);
  EXPECT_EQ(g->ArgumentEnd, 16);

  auto debugger = std::make_shared<FakeDebugger>();
  debugger->reads = {"outer", "n", "late"};
  SetScriptDebugger(debugger);
  main.Run();
  EXPECT_EQ(Value(result), 106);
  ASSERT_EQ(debugger->seen.size(), 1u);
  EXPECT_EQ(debugger->seen[0].values[0].second, TDSWatchValue(int64_t(6)));
  EXPECT_EQ(debugger->seen[0].values[1].second, TDSWatchValue(int64_t(5)));
  EXPECT_EQ(debugger->seen[0].values[2].second, TDSWatchValue()) << "not declared yet on line 3";
}

TEST_F(Linker, ArgumentsBeyondWhatRetCanRemoveFailTheLink) {
  TDSTypeArray* big = main.CreateArrayType("TBig", 0, Byte(), 65535, 0);
  TDSProgram* f = Nested(&main, "f");
  TDSVariable* p = f->AddVariable("p", dsfParameter, 1, 2, 0, big);
  ASSERT_TRUE(big && f && p);
  linker.AddProgram(&main);
  linker.AddProgram(f);
  EXPECT_FALSE(linker.Link());
  EXPECT_FALSE(p->HasFlag(dsfAddressSet)) << "a failed layout changes nothing";
  EXPECT_FALSE(main.Code);
  main.Run();  // nothing to run
}

extern "C" void RunNested(TDSProgram* program, std::string* caught) {
  try {
    program->Run();
  } catch (const EDSScriptFault& e) {
    *caught = e.what();
  }
}

// Faults in generated code end the innermost run with an exception; the
// process, the outer run and later runs carry on.
TEST_F(Linker, FaultsEndTheInnermostRun) {
  TDSVariable* numerator = Host("numerator", Integer());
  TDSVariable* divisor = Host("divisor", Integer());
  TDSVariable* after = Host("after", Integer());
  TDSVariable* wild = Host("wild", Integer(), 0x10);  // never mapped

  struct Case {
    const char* what;
    int32_t numerator, divisor;
    bool modulo, wildWrite;
    const char* message;  // start of the message; none: no fault
  } cases[] = {
      {"division", 7, 2, false, false, nullptr},
      {"division by zero", 7, 0, false, false, "Division by zero"},
      {"modulo by zero", 7, 0, true, false, "Division by zero"},
      {"overflowing division", INT_MIN, -1, false, false, "Integer division by zero or overflow at address"},
      {"write to a bad address", 7, 1, false, true, "Access violation at address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDSProgram program("p", nullptr, fkProcedure, nullptr, nullptr, 0);
    TX64_Linker l;
    TX64_LinkerProg* list = l.AddProgram(&program);
    ASSERT_TRUE(c.modulo ? list->Modulo(&program, numerator, divisor) : list->Divide(&program, numerator, divisor));
    if (c.wildWrite) {
      ASSERT_TRUE(list->Assign(&program, wild, Int(1)));
    }
    ASSERT_TRUE(list->Assign(&program, after, Int(1)));
    ASSERT_TRUE(l.Link());
    hostMemory[0] = c.numerator;
    hostMemory[1] = c.divisor;
    hostMemory[2] = 0;
    if (!c.message) {
      program.Run();
      EXPECT_EQ(Value(numerator), 3);
      EXPECT_EQ(Value(after), 1);
      continue;
    }
    try {
      program.Run();
      ADD_FAILURE() << "no fault reported";
    } catch (const EDSScriptFault& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
    EXPECT_EQ(Value(after), 0) << "the run ended at the fault";
    EXPECT_EQ(ScriptRunDepth(), 0);
    EXPECT_EQ(ActiveCodeRuns(), 0);
  }

  // A fault in a run inside a host routine ends that run only.
  TDSProgram inner("inner", nullptr, fkProcedure, nullptr, nullptr, 0);
  TX64_Linker innerLinker;
  ASSERT_TRUE(innerLinker.AddProgram(&inner)->Divide(&inner, numerator, divisor));
  ASSERT_TRUE(innerLinker.Link());
  std::string caught;
  auto* runNested = Native("RunNested", reinterpret_cast<const void*>(&RunNested), 2);
  TX64_LinkerProg* list = linker.AddProgram(&main);
  ASSERT_TRUE(list->PushArgument(&main, Address(&caught), false, BuiltinPointer()));
  ASSERT_TRUE(list->PushArgument(&main, Address(&inner), false, BuiltinPointer()));
  ASSERT_TRUE(list->Call(&main, runNested, nullptr));
  ASSERT_TRUE(list->Assign(&main, after, Int(2)));
  ASSERT_TRUE(linker.Link());
  hostMemory[1] = 0;
  hostMemory[2] = 0;
  main.Run();
  EXPECT_EQ(caught, "Division by zero");
  EXPECT_EQ(Value(after), 2) << "the outer run went on";
}

TEST_F(Linker, DebuggerExceptionEscapesTheRun) {
  TDSVariable* after = Host("after", Integer());
  TX64_LinkerProg* list = linker.AddProgram(&main);
  ASSERT_TRUE(list->DebugStatementHook(&main, false, 1, 1));
  ASSERT_TRUE(list->Assign(&main, after, Int(1)));
  ASSERT_TRUE(linker.Link());
  auto debugger = std::make_shared<FakeDebugger>();
  debugger->throwAtStatement = true;
  SetScriptDebugger(debugger);
  EXPECT_THROW(main.Run(), Exception);
  EXPECT_EQ(Value(after), 0);
  EXPECT_EQ(ScriptRunDepth(), 0);
  debugger->throwAtStatement = false;
  main.Run();
  EXPECT_EQ(Value(after), 1);
}

// A debugger that unregisters itself at a statement (its window closed)
// lives on until the hook call returns, and goes once it has; the next
// statement calls no debugger.
TEST_F(Linker, DebuggerUnregisteredDuringItsHookLivesUntilTheHookReturns) {
  struct Leaving : IDSDebugger {
    std::weak_ptr<IDSDebugger> self;
    int* statements = nullptr;
    bool* aliveAfterUnregistering = nullptr;
    void EnterProgram(TDSWatcher&) override {}
    void BeforeStatement(TDSWatcher&) override {
      ++*statements;
      SetScriptDebugger(nullptr);
      *aliveAfterUnregistering = !self.expired();
    }
    void LeaveProgram(TDSWatcher&) override {}
  };
  TX64_LinkerProg* list = linker.AddProgram(&main);
  ASSERT_TRUE(list->DebugStatementHook(&main, false, 1, 1));
  ASSERT_TRUE(list->DebugStatementHook(&main, false, 2, 1));
  ASSERT_TRUE(linker.Link());
  int statements = 0;
  bool aliveAfterUnregistering = false;
  auto debugger = std::make_shared<Leaving>();
  debugger->self = debugger;
  debugger->statements = &statements;
  debugger->aliveAfterUnregistering = &aliveAfterUnregistering;
  std::weak_ptr<IDSDebugger> watch = debugger;
  SetScriptDebugger(std::move(debugger));
  main.Run();
  EXPECT_TRUE(aliveAfterUnregistering);
  EXPECT_EQ(statements, 1) << "the second statement found no debugger";
  EXPECT_TRUE(watch.expired()) << "released once the hook call returned";
  EXPECT_EQ(GetScriptDebugger(), nullptr);
}

extern "C" void ReleaseWhileRunning(TDSProgram* program, size_t* pending) {
  program->ReleaseCode();
  *pending = PendingCodeBlocks();
}

// Code released while it runs (a recompile from inside a script) stays
// mapped until the run ends; the program then does nothing when run.
TEST_F(Linker, CodeReleasedDuringItsRunStaysMappedUntilTheRunEnds) {
  TDSVariable* after = Host("after", Integer());
  auto* release = Native("ReleaseWhileRunning", reinterpret_cast<const void*>(&ReleaseWhileRunning), 2);
  size_t pending = 0;
  TX64_LinkerProg* list = linker.AddProgram(&main);
  ASSERT_TRUE(list->PushArgument(&main, Address(&pending), false, BuiltinPointer()));
  ASSERT_TRUE(list->PushArgument(&main, Address(&main), false, BuiltinPointer()));
  ASSERT_TRUE(list->Call(&main, release, nullptr));
  ASSERT_TRUE(list->Add(&main, after, Int(1)));
  ASSERT_TRUE(linker.Link());
  main.Run();
  EXPECT_EQ(pending, 1u);
  EXPECT_EQ(Value(after), 1) << "the rest of the released code ran";
  EXPECT_EQ(PendingCodeBlocks(), 0u);
  EXPECT_FALSE(main.Code);
  EXPECT_TRUE(main.HasFlag(dsfCodeReleased));
  main.Run();
  EXPECT_EQ(Value(after), 1) << "released code does not run";
}

// Real script text through the manager: a run-time zero divisor ends the
// run; a debug compile reports its statements and locals to the debugger.
TEST_F(Linker, CompiledScriptsFaultAndAreWatched) {
  TDSManager manager;
  std::unique_ptr<TDSProgram> divide = manager.Compile("var x: Integer = 7; var z: Integer = 0; x := x div z;", 0x0080);
  ASSERT_TRUE(divide && !manager.ErrorFlag);
  EXPECT_THROW(divide->Run(), EDSScriptFault);
  // Runaway recursion overflows the stack inside script code.
  std::unique_ptr<TDSProgram> recurse =
      manager.Compile("function F(n: Integer): Integer; begin result := F(n + 1); end; var x: Integer = F(0);", 0x0080);
  ASSERT_TRUE(recurse && !manager.ErrorFlag);
  EXPECT_THROW(recurse->Run(), EDSScriptFault);
  EXPECT_THROW(recurse->Run(), EDSScriptFault) << "the alternate stack serves again";

  auto debugger = std::make_shared<FakeDebugger>();
  debugger->reads = {"a", "b"};
  SetScriptDebugger(debugger);
  std::unique_ptr<TDSProgram> watched = manager.Compile(
      "var a: Integer = 5;\n"
      "var b: Integer = 0;\n"
      "function Twice(n: Integer): Integer; begin result := n * 2 + a; end;\n"
      "b := Twice(a);\n"
      "a := b;\n",
      0x0040);
  ASSERT_TRUE(watched && !manager.ErrorFlag);
  watched->Run();
  // Lines count from 0; a local reads as nothing on its own declaration's
  // line; Twice reads main's "a" and "b" through its display.
  std::vector<std::string> statements;
  for (const Seen& seen : debugger->seen) {
    if (seen.hook != "statement") continue;
    std::string t = (seen.program == watched->Name ? "main" : seen.program) + " " + std::to_string(seen.line) + ":" +
                    std::to_string(seen.column);
    for (auto& [name, value] : seen.values)
      t += " " + (std::holds_alternative<int64_t>(value) ? std::to_string(std::get<int64_t>(value)) : "-");
    statements.push_back(t);
  }
  EXPECT_EQ(statements, (std::vector<std::string>{"main 0:0 - -", "main 1:1 5 -", "main 3:1 5 0", "Twice 2:44 5 0",
                                                  "main 4:1 5 15"}));
}
