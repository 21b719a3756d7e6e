// Strings are released at the jump that leaves them, not later: scripts
// read the number of live script Strings (counted from the start of their
// run) at points where the Strings of the scopes they left must be gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/compiler/compiler.h"
#include "script/nativebind.h"
#include "script/symbols/codeblock.h"
#include "script/symbols/scriptstring.h"

using namespace engine;

namespace {

int32_t liveAtStart = 0;
std::string trace;

extern "C" int32_t ENGINE_SCRIPT_CALL LiveStrings() { return ScriptStringLiveCount() - liveAtStart; }
extern "C" void ENGINE_SCRIPT_CALL TraceLive(int32_t v) { trace += (trace.empty() ? "" : "|") + std::to_string(v); }

}  // namespace

TEST(ScriptLifetime, EveryJumpReleasesTheStringsOfTheScopesItLeaves) {
  struct Case {
    const char* source;
    const char* expected;
  } const cases[] = {
      // continue: each pass starts with nothing of the pass before alive.
      {"var i: Integer; for i := 1 to 3 do begin TraceInt(LiveStrings); var s: String = 'a' + 'b'; "
       "if i < 3 then continue; var t: String = s + 'c'; end; TraceInt(LiveStrings);",
       "0|0|0|0"},
      // break out of an inner loop: only the outer pass's String is left.
      {"var i, j: Integer; for i := 1 to 2 do begin var a: String = 'a' + 'b'; "
       "for j := 1 to 5 do begin var b: String = a + 'c'; if j = 2 then break; end; TraceInt(LiveStrings); end; "
       "TraceInt(LiveStrings);",
       "1|1|0"},
      // a named break through three loops, inside a procedure.
      {"procedure P; begin var i, j, k: Integer; while [w] i < 9 do begin i := i + 1; var a: String = 'a' + 'b'; "
       "repeat var b: String = a + 'c'; for k := 1 to 3 do begin var c: String = b + 'd'; "
       "if k = 2 then break(w); end; until true; end; TraceInt(LiveStrings); end; P; TraceInt(LiveStrings);",
       "0|0"},
      // exit from nested loops of a function returning a String: only the
      // caller's result remains.
      {"function F: String; begin var i: Integer; for i := 1 to 3 do begin var s: String = 'x' + 'y'; "
       "while true do begin var t: String = s + 'z'; result := t; exit; end; end; end; "
       "begin var r: String = F; TraceInt(LiveStrings); end; TraceInt(LiveStrings);",
       "1|0"},
      // continue in repeat and String results of loop conditions.
      {"function W(n: Integer): String; begin if n > 2 then result := 'stop' else result := 'go'; end; "
       "var n: Integer; repeat n := n + 1; var s: String = W(n); if n < 3 then continue; until W(n) = 'stop'; "
       "TraceInt(LiveStrings); n := 0; while W(n) + '!' <> 'stop!' do n := n + 1; TraceInt(LiveStrings);",
       "0|0"},
      // String fields of records and String array elements alike.
      {"type TR = record s: String; end; var i: Integer; for i := 1 to 3 do begin var r: TR; r.s := 'a' + 'b'; "
       "var names: array[0..1] of String; names[1] := r.s + 'c'; if i = 1 then continue; if i = 2 then break; end; "
       "TraceInt(LiveStrings);",
       "0"},
  };
  for (const Case& c : cases) {
    TDSManager manager;
    ASSERT_TRUE(BindNative(manager, "function LiveStrings: Integer", &LiveStrings));
    ASSERT_TRUE(BindNative(manager, "procedure TraceInt(v: Integer)", &TraceLive));
    std::unique_ptr<TDSProgram> program = manager.Compile(c.source, 0x0080);
    ASSERT_TRUE(program && !manager.ErrorFlag) << (manager.Messages.empty() ? "" : manager.Messages[0]) << "\n"
                                               << c.source;
    trace.clear();
    liveAtStart = ScriptStringLiveCount();
    {
      TX64_CodeRunScope run;
      program->Run();
    }
    EXPECT_EQ(trace, c.expected) << c.source;
  }
}
