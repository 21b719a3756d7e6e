// The script compiler end to end: real script text compiled by the manager,
// run as native code, observed through natives that record what they get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/compiler/compiler.h"
#include "script/nativebind.h"
#include "script/symbols/codeblock.h"

using namespace engine;

namespace {

// The natives are plain functions without access to the fixture, so what they receive is collected
// in a global that each run clears.
std::vector<std::string> traced;

// Stores a copy of the characters, so the line stays valid after the script string is gone.
extern "C" void ENGINE_SCRIPT_CALL NativeTrace(TScriptStringRef s) { traced.push_back(s.str()); }
extern "C" void ENGINE_SCRIPT_CALL NativeTraceInt(int32_t v) { traced.push_back(std::to_string(v)); }
extern "C" void ENGINE_SCRIPT_CALL NativeTraceFloat(float v) {
  char text[32];
  // %g drops trailing zeros, so the expected texts read "7" and "3.5".
  std::snprintf(text, sizeof text, "%g", double(v));
  traced.push_back(text);
}
// A String result comes as a hidden first parameter, which the script declaration does not show.
// The joined text is complete before the result is written, so an argument that shares the
// result's storage would still be read first.
extern "C" void ENGINE_SCRIPT_CALL NativeConcat(TScriptString* result, TScriptStringRef a, TScriptStringRef b) {
  *result = TScriptString(a.str() + b.str());
}
// The weights 100, 10 and 1 make the order of the arguments visible: 1, 2, 3 give 123.
extern "C" int32_t ENGINE_SCRIPT_CALL NativeSum3(int32_t a, int32_t b, int32_t c) { return a * 100 + b * 10 + c; }
// Records when an argument is evaluated and hands the value on unchanged.
extern "C" int32_t ENGINE_SCRIPT_CALL NativeMark(int32_t v) {
  traced.push_back("mark" + std::to_string(v));
  return v;
}

class Compiler : public ::testing::Test {
 protected:
  TDSManager manager;
  void SetUp() override {
    traced.clear();
    // The declaration in the text has to agree with the C++ function's parameters, including the
    // hidden result of Concat.
    ASSERT_TRUE(BindNative(manager, "procedure Trace(const s: String)", &NativeTrace));
    ASSERT_TRUE(BindNative(manager, "procedure TraceInt(v: Integer)", &NativeTraceInt));
    ASSERT_TRUE(BindNative(manager, "procedure TraceFloat(v: Float)", &NativeTraceFloat));
    ASSERT_TRUE(BindNative(manager, "function Concat(const a, b: String): String", &NativeConcat));
    ASSERT_TRUE(BindNative(manager, "function Sum3(a, b, c: Integer): Integer", &NativeSum3));
    ASSERT_TRUE(BindNative(manager, "function Mark(v: Integer): Integer", &NativeMark));
  }
  // Compiles and runs; the trace lines joined by "|", or the messages.
  std::string Run(const std::string& source) {
    traced.clear();
    std::unique_ptr<TDSProgram> program = manager.Compile(source, 0x0080);
    if (!program) return "no program";
    // Needed besides the null test, because a script whose body fails still yields a program.
    if (manager.ErrorFlag) {
      std::string m;
      for (auto& s : manager.Messages) m += (m.empty() ? "" : "|") + s;
      return m;
    }
    {
      // Lives just as long as the run; the inner braces end it before the trace is read.
      TX64_CodeRunScope run;
      program->Run();
    }
    // An empty text therefore means that the script compiled and traced nothing. The program is
    // destroyed on return, and the trace lines remain in the global list.
    std::string out;
    for (auto& s : traced) out += (out.empty() ? "" : "|") + s;
    return out;
  }
};

}  // namespace

TEST_F(Compiler, ScriptsRun) {
  // Beyond plain arithmetic the rows fix some rules of the language. Variables start at zero, as
  // the loop counter and the untouched array element show. Arguments are evaluated from last to
  // first, and the commas between them may be left out. In "x := y := 3" x becomes 3 while y stays
  // 0. "/" on two integers gives a Float, 7 / 2 = 3.5. A nested procedure changes the outer
  // variables: (1 + 10) * 2 = 22.
  struct Case {
    const char* source;
    const char* expected;
  } const cases[] = {
      {"", ""},
      {"{ only a comment }", ""},
      {"Trace('ab' + 'A'); TraceInt(100 + 200);", "abA|300"},
      {"var a, b: Byte; var i: Integer; a := 200; b := 100; i := a + b; TraceInt(i);", "300"},
      {"var s: String = 'x'; s := s + 'y' + 'z'; Trace(s); Trace(Concat(s, '!'));", "xyz|xyz!"},
      {"var x: Integer = 7; TraceInt(x * 6 - 2); TraceInt(x div 2); TraceInt(-x mod 4); TraceInt(0 - x);",
       "40|3|-3|-7"},
      {"var x: Integer = 12; TraceInt(x and 5); TraceInt(x or 3); TraceInt(x xor 15); TraceInt(x shl 2); "
       "TraceInt(x shr 1); TraceInt(5 and 3); TraceInt(not x);",
       "4|15|3|48|6|1|-13"},
      {"var f: Float = 1.5; f := f * 4 + 1; TraceFloat(f); TraceFloat(7 / 2); var i: Integer = 3; f := i; "
       "TraceFloat(f / 2);",
       "7|3.5|1.5"},
      {"var x, y: Integer; x := y := 3; TraceInt(x); TraceInt(y);", "3|0"},
      {"TraceInt(Sum3(Mark(1), Mark(2), Mark(3)));", "mark3|mark2|mark1|123"},
      {"TraceInt(Sum3(1 2 3));", "123"},
      {"var a: array[1..5] of Integer; a[2] := 20; a[5] := a[2] + 1; TraceInt(a[5]); TraceInt(a[1]);", "21|0"},
      {"var m: array[0..2] of array[0..2] of Integer; m[1, 2] := 5; TraceInt(m[1][2]);", "5"},
      {"var a, b: Integer; a := 2; b := 1; if (a > 1) and (b < 2) then Trace('both') else Trace('no');", "both"},
      {"var x, y: Boolean; x := true; if x or y then Trace('or'); if x and not y then Trace('andnot');", "or|andnot"},
      {"var b: Boolean; b := 3 > 2; if b then Trace('t'); b := (1 > 2) xor true; if b then Trace('x');", "t|x"},
      {"var s, t: String; s := 'abc'; t := 'abc'; if s <= t then Trace('le'); if s < t then Trace('lt'); "
       "if s = 'abc' then Trace('eq');",
       "le|eq"},
      {"var i: Integer; while i < 3 do begin i := i + 1; TraceInt(i); end;", "1|2|3"},
      {"function Twice(x: Integer): Integer; begin result := x * 2; end; TraceInt(Twice(21));", "42"},
      {"var g: Integer = 5; procedure Bump(var v: Integer); begin v := v + g; end; Bump(g); TraceInt(g);", "10"},
      {"function Fib(n: Integer): Integer; begin if n < 2 then result := n else result := Fib(n - 1) + "
       "Fib(n - 2); end; TraceInt(Fib(15));",
       "610"},
      {"function Greet(const who: String): String; begin result := 'hi ' + who; end; Trace(Greet('bob'));", "hi bob"},
      {"var n: Integer = 1; procedure Outer; begin var k: Integer = 2; procedure Inner; "
       "begin n := n + 10; end; Inner; n := n * k; end; Outer; TraceInt(n);",
       "22"},
      {"const K = 4; const S: Integer = K * 2; TraceInt(S + K);", "12"},
      {"begin Trace('a') end; begin Trace('b') end", "a|b"},
      {"procedure P; begin Trace('in'); exit; Trace('never'); end; P;", "in"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.source), c.expected) << c.source;
}

TEST_F(Compiler, ByteSumHasTypeWord) {
  // Byte + Byte is a Word: 200 + 100 does not wrap at 8 bits even when the
  // sum is stored back into a Word; a Word keeps 300, a Byte keeps 44.
  EXPECT_EQ(Run("var a, b: Byte; var w: Word; a := 200; b := 100; w := a + b; TraceInt(w); a := a + b; "
                "TraceInt(a);"),
            "300|44");
}

TEST_F(Compiler, MessagesOfBadScripts) {
  struct Case {
    const char* source;
    const char* message;
  } const cases[] = {
      {"var x: Integer; x := 10 div 0;", "Syntax error: Line: 0, Column: 28: Zero devision"},
      {"var x: Integer; x := x mod 0;", "Syntax error: Line: 0, Column: 27: Zero devision"},
      {"var x: Float; x := x / 0;", "Syntax error: Line: 0, Column: 24: Compilation error"},
      {"var i: Integer; i := 1.5;", "Syntax error: Line: 0, Column: 21: Invalid type"},
      {"var s: String; var i: Integer; i := s;", "Syntax error: Line: 0, Column: 36: Invalid type"},
      {"const C = 3; C := 4;", "Syntax error: Line: 0, Column: 15: Variable expected"},
      {"procedure P(const v: Integer); begin v := 1; end;", "Syntax error: Line: 0, Column: 42: Read only"},
      {"var a: array[0..3] of Integer; a['x'] := 1;", "Syntax error: Line: 0, Column: 33: Integer expected"},
      {"var a: Integer;\n  a := b;", "Syntax error: Line: 1, Column: 8: Unknown Name"},
      {"TraceInt(1, );", "Syntax error: Line: 0, Column: 12: Compilation error"},
      {"Sum3(1, 2);", "Syntax error: Line: 0, Column: 9: Not enough arguments"},
      {"TraceInt(1, 2);", "Syntax error: Line: 0, Column: 10: Can't pass function argument"},
      {"var x: Integer; x > 1;", "Syntax error: Line: 0, Column: 20: Invalid expression"},
      {"var s: String; s.x := 1;", "Syntax error: Line: 0, Column: 15: ';' expected"},
      {"type Integer = array[0..1] of Byte;", "Syntax error: Line: 0, Column: 5: Name redeclaration"},
      {"type T = Integer;", "Syntax error: Line: 0, Column: 7: Invalid type declaraion"},
      {"begin end end", "Syntax error: Line: 0, Column: 10: Compilation error"},
      {"var x: Integer; x := 1 end", "Syntax error: Line: 0, Column: 23: Compilation error"},
      {"var v: Nothing;", "Syntax error: Line: 0, Column: 7: Invalid type"},
      {"var i: Integer; x, z: Float;", "Syntax error: Line: 0, Column: 16: Unknown Name"},  // one group per var
      {"var x: Integer; var x: Integer;", "Syntax error: Line: 0, Column: 23: Can't create variable x"},
      {"var b: Boolean; b := 1 + true;", "Syntax error: Line: 0, Column: 25: Invalid type"},
      {"TraceInt((1);", "Syntax error: Line: 0, Column: 11: Can't pass function argument"},
      {"var s: String; TraceInt(s);", "Syntax error: Line: 0, Column: 24: Invalid type"},
      {"procedure P(var v: Integer); begin end; P(3);",
       "Syntax error: Line: 0, Column: 42: Can't pass argument, "
       "variable expected"},
      {"procedure P; Trace('x');", "Syntax error: Line: 0, Column: 11: 'begin' expected"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.source), c.message) << c.source;
}

// A body that fails still gives a program (only a header that fails gives
// none): the messages and ErrorFlag tell, and the program has no code, so a
// caller that runs it anyway runs nothing, not the statements that compiled
// before the failure.
TEST_F(Compiler, AFailedBodyGivesAProgramThatRunsNothing) {
  // In each row a good statement or declaration comes near the error, so a program that kept its
  // partial code would have something to trace.
  const char* const failures[] = {
      "Trace('before'); TraceInt(1, 2);",             // a failing statement after a good one
      "Trace('before'); begin end end",               // text after the last statement
      "var i, h: Integer; x, z: Float; Trace('x');",  // one group of names per "var"
      "Trace('before'); procedure P; Trace('x');",    // a function without "begin"
  };
  for (const char* source : failures) {
    // Needed here because the test compiles without the fixture's Run, which would clear the list.
    traced.clear();
    std::unique_ptr<TDSProgram> program = manager.Compile(source, 0x0080);
    ASSERT_TRUE(program) << source;
    EXPECT_NE(manager.ErrorFlag, 0) << source;
    EXPECT_FALSE(manager.Messages.empty()) << source;
    EXPECT_FALSE(program->Code) << source;
    {
      TX64_CodeRunScope run;
      // Calling Run on a program without code is allowed and has no effect; the empty trace below
      // proves it.
      program->Run();
    }
    EXPECT_TRUE(traced.empty()) << source;
  }
  // The same manager compiles a correct script after four failures, so nothing of them may linger.
  // With "var" before each group the declarations are valid: 1.5 + 3 + 4 = 8.5.
  EXPECT_EQ(Run("var i, h: Integer; var x, z: Float; x := 1.5; z := x * 2; h := 4; TraceFloat(x + z + h);"), "8.5");
}

TEST_F(Compiler, UnsafeSizesAreCompileErrors) {
  // Nesting deeper than the compiler's stack allows is a clear compile
  // error, not a stack overflow (hostile_test.cpp has the other forms).
  std::string deep = "TraceInt(" + std::string(1000000, '(') + "1" + std::string(1000000, ')') + ");";
  std::string r = Run(deep);
  // Only the start of the message is compared, and a failure prints at most 200 characters, as the
  // script itself is over two million long.
  EXPECT_NE(r.find("Nesting deeper than"), std::string::npos) << r.substr(0, 200);
  // A frame of hundreds of megabytes is refused when declared.
  EXPECT_EQ(Run("var a: array[0..100000000] of Integer;"),
            "Syntax error: Line: 0, Column: 30: Can't create variable a");
  // Run gives an empty text when a script compiles and traces nothing, so any text here means the
  // parameter was refused; its wording is left open.
  EXPECT_NE(Run("procedure P(a: array[0..100000000] of Integer); begin end;"), "");
}

TEST_F(Compiler, HeaderMakesAFunction) {
  // With a header as third argument the source is only the body, and the parameter and result
  // names come from the header.
  std::unique_ptr<TDSProgram> f = manager.Compile("result := a * 3;", 0x0080, "function Triple(a: Integer): Integer");
  ASSERT_TRUE(f);
  EXPECT_EQ(manager.ErrorFlag, 0) << (manager.Messages.empty() ? "" : manager.Messages[0]);
  ASSERT_EQ(f->ParameterCount(), 1);
  EXPECT_NE(f->ResultVariable, nullptr);
  // The function can be called from a later script of the same manager. Its program is still held
  // by f at this point, and 14 * 3 is 42.
  EXPECT_EQ(Run("TraceInt(Triple(14));"), "42");
  // A function header without a result type is an error in the header itself, so no program comes
  // back at all, unlike a failing body.
  EXPECT_FALSE(manager.Compile("", 0x0080, "function F(a: Integer)"));
  EXPECT_EQ(manager.Messages.at(0), "Syntax error: Line: 0, Column: 21: Unknown Token");
}

TEST_F(Compiler, NoScriptStringLeaks) {
  // The count is compared with its value before the scripts and not with zero, since other strings
  // may be alive. Run has destroyed its program by the time of the second reading.
  int32_t before = ScriptStringLiveCount();
  // The script leaves strings behind in different ways: a local of a loop body on each of 200
  // passes, a variable overwritten and emptied, temporaries of "+" and of a call, and a local
  // alive when "exit" leaves the procedure.
  EXPECT_EQ(Run("var i: Integer; var s: String; while i < 200 do begin var t: String = 'x' + 'y'; "
                "s := Concat(t, 'z') + s; if i = 100 then s := ''; i := i + 1; end; TraceInt(i);"
                "procedure P; begin var local: String; local := 'a' + 'b'; exit; end; P;"),
            "200");
  EXPECT_EQ(ScriptStringLiveCount(), before);
}

namespace {
// Where each probed String's characters lie.
std::vector<const char*> probed;
// Keeps the address only. The characters may be freed later, so these pointers are compared with
// each other and never read through.
extern "C" void ENGINE_SCRIPT_CALL NativeProbe(TScriptStringRef s) { probed.push_back(s.chars); }
}  // namespace

// "s := s + x" appends to s itself: its characters stay where they are
// until the block must grow (doubling), where a copy for every append
// would move them each time. Forms that must not write s early still copy.
TEST_F(Compiler, AppendsToTheVariableInPlace) {
  ASSERT_TRUE(BindNative(manager, "procedure Probe(const s: String)", &NativeProbe));
  struct Case {
    const char* append;  // one statement, run 400 times on s
    // True when the characters must stay put except for growth, false when each append has to
    // build a new string.
    bool inPlace;
  } const cases[] = {
      {"s := s + 'a';", true},
      {"s := s + 'a' + 'b';", true},
      {"s := s + t;", true},
      {"s := s + Concat('a', 'b');", true},
      {"s := s + 'a' + Concat(t, 'b');", false},  // a call after the first append might read s
      {"s := 'a' + s;", false},
  };
  for (const Case& c : cases) {
    probed.clear();
    std::string source = std::string("var s: String = 'x'; var t: String = 'y'; var i: Integer; ") +
                         "for i := 1 to 400 do begin " + c.append + " Probe(s); end;";
    // Probe writes nothing to the trace, so an empty text means the script compiled without
    // messages.
    EXPECT_EQ(Run(source), "") << c.append;
    ASSERT_EQ(probed.size(), 400u) << c.append;
    int moves = 0;
    // Counts the changes of address between neighbouring probes; the comparison adds 1 for a move
    // and 0 otherwise.
    for (size_t i = 1; i < probed.size(); ++i) moves += probed[i] != probed[i - 1];
    if (c.inPlace) {
      // The longest row adds 2 characters 400 times and ends at 801. A block that doubles passes
      // that size within ten steps, since 2 to the power of 10 is 1024.
      EXPECT_LE(moves, 10) << c.append;
    } else {
      // Copying can move the characters at up to 399 of the probes, so 100 lies well clear of both
      // outcomes.
      EXPECT_GT(moves, 100) << c.append;
    }
  }
  // A String function appends to its caller's result variable in place.
  probed.clear();
  std::string abs;
  // The expected result has 800 characters, so the same limit of ten moves applies below.
  for (int i = 0; i < 400; ++i) abs += "ab";
  EXPECT_EQ(Run("function J(const a: String; n: Integer): String; begin var k: Integer; "
                "for k := 1 to n do begin result := result + a; Probe(result); end; end; Trace(J('ab', 400));"),
            abs);
  int moves = 0;
  for (size_t i = 1; i < probed.size(); ++i) moves += probed[i] != probed[i - 1];
  EXPECT_LE(moves, 10);
}

// Division and remainder by a constant (a multiply and shifts where that
// gives the same) equal division by a variable holding the same value,
// for negative dividends and the extremes of every integer type.
TEST_F(Compiler, DivisionByConstants) {
  // The range of a script type decides which divisors and dividends are tried with it.
  struct Type {
    const char* name;
    int64_t low, high;
  };
  const Type types[] = {{"Integer", INT32_MIN, INT32_MAX},
                        {"SmallInt", -32768, 32767},
                        {"Char", -128, 127},
                        {"Byte", 0, 255},
                        {"Word", 0, 65535},
                        {"LongWord", 0, UINT32_MAX}};
  // Powers of two, odd and even values between them, and values at the edges of 8, 16 and 32 bits,
  // as these may be turned into different instructions. All are at least 2.
  const int64_t divisors[] = {2, 3, 7, 10, 16, 100, 255, 256, 1000, 32768, 65535, 65536, 1000000007, 2147483647};
  const int64_t dividends[] = {0, 1, 5, 100, 12345, 255, 256, 32767, 65535, 65536, 2147483647};
  for (const Type& dividendType : types)
    for (const Type& divisorType : types) {
      // One script is built for each pair of types, 36 in all, with many cases in it, so the
      // compiler runs once per pair and not once per division.
      std::string text = "var x: " + std::string(dividendType.name) + "; var d: " + divisorType.name + ";\n";
      int lines = 0;
      for (int64_t dv : divisors) {
        // A divisor above the type's range could not be held by the constant or by d: Char takes
        // those up to 100, Byte those up to 255.
        if (dv > divisorType.high) continue;
        std::string name = "D" + std::to_string(dv);
        // The constant has a type of its own, and d receives the same value, so both forms divide
        // by equal operands of equal type. The block around it keeps the constant local.
        text += "begin const " + name + ": " + divisorType.name + " = " + std::to_string(dv) + "; d := " + name + ";\n";
        for (int64_t magnitude : dividends)
          for (int64_t n : {magnitude, -magnitude, dividendType.low, dividendType.high, dividendType.low + 1}) {
            // Drops what the type cannot hold, such as negative values for a Byte or 12345 for a
            // Char. Some values come up twice, 0 for one, which only repeats a case.
            if (n < dividendType.low || n > dividendType.high) continue;
            // A 16-bit signed division by 65535 divides by -1: -32768 overflows
            // (a fault of the run, with the constant as with the variable).
            if (dv == 65535 && n == -32768) continue;
            // Every value as Integer bits (LongWord values above 2^31 included).
            const int32_t bits = int32_t(uint32_t(uint64_t(n)));
            // The lowest Integer is written as a difference because 2147483648, the number after
            // its minus sign, does not fit an Integer. A LongWord of 4294967295 has the same bits
            // as -1 and is written so.
            const std::string literal = bits == INT32_MIN ? "-2147483647 - 1" : std::to_string(bits);
            // Four trace lines per case, in a fixed order: div by the constant, div by the
            // variable, then mod in the same way. The loop below depends on it.
            text += "x := " + literal + "; TraceInt(x div " + name + "); TraceInt(x div d); TraceInt(x mod " + name +
                    "); TraceInt(x mod d);\n";
            ++lines;
          }
        text += "end;\n";
      }
      SCOPED_TRACE(std::string(dividendType.name) + " by " + divisorType.name);
      std::string out = Run(text);
      // Run clears the list only at its start, so the lines are still there. A compile error would
      // leave it empty and show up here, with the beginning of the messages.
      ASSERT_EQ(traced.size(), size_t(4 * lines)) << out.substr(0, 300);
      // Steps through the cases four lines at a time. The two ways of dividing are compared with
      // each other, not with a value computed in C++.
      for (size_t i = 0; i + 3 < traced.size(); i += 4) {
        EXPECT_EQ(traced[i], traced[i + 1]) << "div, case " << i / 4;
        EXPECT_EQ(traced[i + 2], traced[i + 3]) << "mod, case " << i / 4;
      }
    }
}

TEST_F(Compiler, MessagesOfBadTypeDeclarations) {
  // Many rows expect two messages joined by "|": the inner error, then the failure of the whole
  // type declaration at the same position. The errors about "packed" give one message only. The
  // rows also show that a private field is an unknown name outside its class, and that a method of
  // a class cannot see a variable of the surrounding script.
  struct Case {
    const char* source;
    const char* message;
  } const cases[] = {
      {"type T = record a: Integer; a: Byte; end;",
       "Syntax error: Line: 0, Column: 35: Name redeclaration|Syntax error: Line: 0, Column: 35: Invalid type "
       "declaraion"},
      {"type T = record const K; end;",
       "Syntax error: Line: 0, Column: 23: Expression expected|Syntax error: Line: 0, Column: 23: Invalid type "
       "declaraion"},
      {"type T = record a; end;",
       "Syntax error: Line: 0, Column: 17: Unknown error category|Syntax error: Line: 0, Column: 17: Invalid type "
       "declaraion"},
      {"type T = packed(3) record end;", "Syntax error: Line: 0, Column: 16: Invalid packe size"},
      {"type T = packed(x) record end;", "Syntax error: Line: 0, Column: 15: Align size expected"},
      {"type T = packed(4 record end;", "Syntax error: Line: 0, Column: 16: ')' expected"},
      {"type T = class destructor X; begin end; end;", "Syntax error: Line: 0, Column: 27: Invalid type declaraion"},
      {"type T = class private a: Integer; end; var x: T; x.a := 1;",
       "Syntax error: Line: 0, Column: 52: Unknown Name"},
      {"type Integer = record end;", "Syntax error: Line: 0, Column: 5: Name redeclaration"},
      {"constructor C; begin end;", "Syntax error: Line: 0, Column: 0: Compilation error"},
      {"type T = record a: T; end;",
       "Syntax error: Line: 0, Column: 20: Unknown error category|Syntax error: Line: 0, Column: 20: Invalid type "
       "declaraion"},
      {"type R = record s: String; end; procedure P(const r: R); begin r.s := 'x'; end;",
       "Syntax error: Line: 0, Column: 70: Read only"},
      {"var g: Integer; type T = class procedure P; begin g := 1; end; end;",
       "Syntax error: Line: 0, Column: 50: Unknown Name|Syntax error: Line: 0, Column: 50: Invalid type declaraion"},
      {"type T = class n: Integer; procedure P; begin n := 1; end; end;",
       "Syntax error: Line: 0, Column: 46: Invalid type declaraion"},
      {"type T = record procedure P; begin var x: T; end; end;",
       "Syntax error: Line: 0, Column: 42: Can't create variable x|Syntax error: Line: 0, Column: 42: Invalid type "
       "declaraion"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.source), c.message) << c.source;
}

TEST_F(Compiler, RecordLayout) {
  // The fields take 1 + 4 + 1 = 6 bytes. The plain record has 8, so only the total is rounded up;
  // aligning each field as C++ does would give 12. "packed" keeps 6, packed(2) also does since 6
  // is already even, and packed(16) rounds a single byte up to 16.
  struct Case {
    const char* source;
    int32_t size;
  } const cases[] = {
      {"type T = record a: Byte; b: Integer; c: Byte; end;", 8},
      {"type T = packed record a: Byte; b: Integer; c: Byte; end;", 6},
      {"type T = packed(2) record a: Byte; b: Integer; c: Byte; end;", 6},
      {"type T = packed(16) record a: Byte; end;", 16},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TDSProgram> program = manager.Compile(c.source, 0x0080);
    ASSERT_TRUE(program);
    // The text after << is evaluated only when the check fails, so at(0) is not reached while the
    // list of messages is empty.
    ASSERT_EQ(manager.ErrorFlag, 0) << c.source << ": " << manager.Messages.at(0);
    // The type is looked up in the program just compiled, which stays alive until the end of this
    // pass of the loop.
    const TDSTypeBase* type = program->FindType("T");
    ASSERT_TRUE(type) << c.source;
    EXPECT_EQ(type->Size(), c.size) << c.source;
  }
}
