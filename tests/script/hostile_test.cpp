// Scripts written to break the host: nesting deep enough to exhaust the
// compiler's stack, runaway recursion at run time (also through Strings,
// natives and debug hooks), array indexes outside their bounds. Each is a
// clean compile error or a clean fault of the run; the same process then
// compiles and runs another script, and no String outlives a faulted run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/codegen/faults.h"
#include "script/compiler/compiler.h"
#include "script/nativebind.h"

using namespace engine;

namespace {

std::vector<std::string> hostileTraced;

extern "C" void ENGINE_SCRIPT_CALL HostileTrace(TScriptStringRef s) { hostileTraced.push_back(s.str()); }
extern "C" void ENGINE_SCRIPT_CALL HostileTraceInt(int32_t v) { hostileTraced.push_back(std::to_string(v)); }
extern "C" void ENGINE_SCRIPT_CALL HostileTraceFloat(float v) { hostileTraced.push_back(std::to_string(v)); }
// Wraps as the scripts' own Integer arithmetic does: the runaway recursion
// doubles far past the range.
extern "C" int32_t ENGINE_SCRIPT_CALL HostileTwice(int32_t v) { return int32_t(uint32_t(v) * 2u); }

std::string Repeat(const std::string& piece, size_t n) {
  std::string text;
  text.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) text += piece;
  return text;
}

class Hostile : public ::testing::Test {
 protected:
  TDSManager manager;

  void SetUp() override {
    hostileTraced.clear();
    ASSERT_TRUE(BindNative(manager, "procedure Trace(const s: String)", &HostileTrace));
    ASSERT_TRUE(BindNative(manager, "procedure TraceInt(v: Integer)", &HostileTraceInt));
    ASSERT_TRUE(BindNative(manager, "procedure TraceFloat(v: Float)", &HostileTraceFloat));
    ASSERT_TRUE(BindNative(manager, "function Twice(v: Integer): Integer", &HostileTwice));
  }

  // Compiles (0x0080, or 0x0040 for a debug compile) and runs: the trace
  // joined by "|", then "|fault: " and the fault's message, or the first
  // compile message.
  std::string Run(const std::string& source, uint16_t flags = 0x0080) {
    hostileTraced.clear();
    std::unique_ptr<TDSProgram> program = manager.Compile(source, flags);
    if (!program) return "no program";
    if (manager.ErrorFlag) return manager.Messages.empty() ? "error" : manager.Messages.front();
    std::string fault;
    try {
      program->Run();
    } catch (const EDSScriptFault& e) {
      fault = e.what();
    }
    if (!fault.empty()) hostileTraced.push_back("fault: " + fault);
    std::string out;
    for (size_t i = 0; i < hostileTraced.size(); ++i) out += (i ? "|" : "") + hostileTraced[i];
    return out;
  }

  // After every hostile script: the process is whole and compiles again.
  void ExpectHealthy() {
    EXPECT_EQ(Run("var s: String = 'o' + 'k'; Trace(s); TraceInt(Twice(21));"), "ok|42");
    EXPECT_EQ(ScriptRunDepth(), 0);
  }
};

}  // namespace

TEST_F(Hostile, NestingBeyondTheCompilersStackIsACompileError) {
  struct Case {
    const char* what;
    std::string source;
    const char* message;  // the start of the compile message
  } cases[] = {
      {"nested parentheses", "TraceInt(" + Repeat("(", 1000000) + "1" + Repeat(")", 1000000) + ");",
       "Syntax error: Line: 0, Column: "},
      {"nested blocks", Repeat("begin ", 1000000) + Repeat("end; ", 1000000), "Syntax error: Line: 0, Column: "},
      {"leading minus signs", "var x: Integer = " + Repeat("-", 1000000) + "1;", "Syntax error: Line: 0, Column: "},
      {"leading not", "var b: Boolean = " + Repeat("not ", 1000000) + "True;", "Syntax error: Line: 0, Column: "},
      {"a constant of nested parentheses", "const C = " + Repeat("(", 1000000) + "1" + Repeat(")", 1000000) + ";",
       "Syntax error: Line: 0, Column: "},
      {"a constant of leading minus signs", "const C = " + Repeat("-", 1000000) + "1;",
       "Syntax error: Line: 0, Column: "},
      {"nested array types", "type T = " + Repeat("array[0..1] of ", 100000) + "Integer;",
       "Syntax error: Line: 0, Column: "},
      {"nested records", Repeat("type T = record ", 100000) + "a: Integer;" + Repeat(" end;", 100000),
       "Syntax error: Line: 0, Column: "},
      {"nested functions", Repeat("procedure P; begin ", 100000) + Repeat(" end;", 100000),
       "Syntax error: Line: 0, Column: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string r = Run(c.source);
    EXPECT_EQ(r.rfind(c.message, 0), 0u) << r.substr(0, 200);
    ExpectHealthy();
  }
  // The nesting limit is named where the parser gives up.
  std::string r = Run(Repeat("begin ", 1000000) + Repeat("end; ", 1000000));
  EXPECT_NE(r.find("Nesting deeper than "), std::string::npos) << r.substr(0, 200);
}

// Real generated scripts nest deeper than a hundred levels.
TEST_F(Hostile, AThousandLevelsOfNestingCompile) {
  EXPECT_EQ(Run("TraceInt(" + Repeat("(", 1000) + "7" + Repeat(")", 1000) + ");"), "7");
  EXPECT_EQ(Run(Repeat("begin ", 1000) + "TraceInt(8);" + Repeat(" end;", 1000)), "8");
  EXPECT_EQ(Run("var x: Integer = " + Repeat("-", 1000) + "9; TraceInt(x);"), "9");
  EXPECT_EQ(Run("const C = " + Repeat("(", 1000) + "5" + Repeat(")", 1000) + "; TraceInt(C);"), "5");
  EXPECT_EQ(Run(Repeat("if True then ", 1000) + "TraceInt(6);"), "6");
}

// Runaway recursion stops with a fault of the run before the host's stack
// is gone, whatever the script does on each level, and gives back every
// String the abandoned frames held.
TEST_F(Hostile, RunawayRecursionFaultsTheRunAndReleasesItsStrings) {
  struct Case {
    const char* what;
    const char* source;
    uint16_t flags;
  } cases[] = {
      {"a plain recursion", "function F(n: Integer): Integer; begin result := F(n + 1); end; TraceInt(F(0));", 0x0080},
      {"a String on every level",
       "function F(n: Integer; s: String): String; begin var t: String; t := 'x' + s; result := F(n + 1, s) + t; end;"
       "var a: String = 'a' + 'b'; Trace(F(0, a));",
       0x0080},
      {"a native on every level",
       "function F(n: Integer): Integer; begin result := F(Twice(n)) + 1; end; TraceInt(F(1));", 0x0080},
      {"a debug compile", "function F(n: Integer): Integer; begin result := F(n + 1); end; TraceInt(F(0));", 0x0040},
      {"a record of Strings on every level",
       "type R = record a, b: String; end;"
       "procedure P(r: R); begin var q: R; q.a := 'x' + r.b; q.b := 'b' + q.a; P(r); end;"
       "var top: R; top.a := 'x' + 'y'; top.b := top.a; P(top);",
       0x0080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t live = ScriptStringLiveCount();
    std::string r = Run(c.source, c.flags);
    EXPECT_EQ(r, "fault: Stack overflow: script functions nested too deeply");
    EXPECT_EQ(ScriptStringLiveCount(), live) << "Strings left alive by the faulted run";
    ExpectHealthy();
  }
}

// A fault anywhere in a run gives back the Strings of every frame it
// abandons: locals, temporaries, claimed copies of parameters.
TEST_F(Hostile, AFaultedRunLeavesNoStringAlive) {
  int32_t live = ScriptStringLiveCount();
  std::string r = Run(
      "var zero: Integer = 0;"
      "function Inner(s: String; n: Integer): Integer; begin var t: String; t := s + '!'; result := n div zero; end;"
      "function Outer(n: Integer): Integer; begin var u, v: String; u := 'a' + 'b'; v := u + u;"
      "  if n = 0 then result := Inner(v, 1) else result := Outer(n - 1); end;"
      "var keep: String = 'c' + 'd'; Trace(keep); TraceInt(Outer(3));");
  EXPECT_EQ(r, "cd|fault: Division by zero");
  EXPECT_EQ(ScriptStringLiveCount(), live);
  ExpectHealthy();
}

// An index outside the array's bounds faults the run before anything is
// read or written; the variables beside the array keep their values.
TEST_F(Hostile, ArrayIndexesStayInsideTheArray) {
  const std::string declarations =
      "var before: Integer = 11; var a: array[1..3] of Integer; var after: Integer = 22;"
      "var i: Integer; var b: Byte; var w: LongWord;";
  struct Case {
    const char* what;
    const char* statements;
    const char* expect;
  } cases[] = {
      {"in range", "i := 3; a[i] := 5; TraceInt(a[i]); TraceInt(a[1]);", "5|0"},
      {"below the low bound", "i := 0; a[i] := 5;", "fault: Array index out of range"},
      {"above the high bound", "i := 4; a[i] := 5;", "fault: Array index out of range"},
      {"far below, by reading", "i := -2147483647; TraceInt(a[i]);", "fault: Array index out of range"},
      {"a byte index", "b := 200; a[b] := 5;", "fault: Array index out of range"},
      {"a large unsigned index", "w := 0; w := w - 1; a[w] := 5;", "fault: Array index out of range"},
      {"a constant out of range", "a[7] := 5;", "fault: Array index out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(declarations + c.statements + " TraceInt(before); TraceInt(after);"),
              std::string(c.expect) + (std::string(c.expect).rfind("fault", 0) == 0 ? "" : "|11|22"));
    ExpectHealthy();
  }
  // Nested arrays check each index against its own bounds.
  EXPECT_EQ(Run("var m: array[0..1] of array[0..2] of Integer; var i, j: Integer; i := 1; j := 2; m[i][j] := 7;"
                "TraceInt(m[1][2]); j := 3; m[i][j] := 1;"),
            "7|fault: Array index out of range");
}

// A function that leaves without assigning its result returns 0, False or
// 0.0, whatever its frame held before.
TEST_F(Hostile, UnassignedResultsStartZeroed) {
  EXPECT_EQ(Run("function Dirty: Integer; begin var a: array[0..15] of Integer; var i: Integer;"
                "for i := 0 to 15 do a[i] := -1; result := 12345; end;"
                "function I(set: Boolean): Integer; begin if set then result := 5; end;"
                "function B(set: Boolean): Boolean; begin if set then result := True; end;"
                "function F(set: Boolean): Float; begin if set then result := 2.5; end;"
                "TraceInt(Dirty); TraceInt(I(False)); TraceInt(I(True));"
                "TraceInt(Dirty); if B(False) then Trace('true') else Trace('false');"
                "TraceInt(Dirty); TraceFloat(F(False)); TraceFloat(F(True));"),
            "12345|0|5|12345|false|12345|0.000000|2.500000");
}
