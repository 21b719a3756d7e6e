// Var parameters and String results in fields of a packed record: such a
// field lies at any byte address, and the API hands its routines an aligned
// copy of each slot that is not aligned for its type, then writes it back.
// The values must arrive in the fields and the bytes around them stay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../api_fixture.h"

using namespace engine;

namespace {

using VarSlots = test::ScriptApiTest;

TEST_F(VarSlots, VarArgumentsAndResultsInPackedFieldsReachTheirFields) {
  // Every field after a Byte: i at 1, s at 6, f, g, h at 15, 19, 23, t at 28.
  const std::vector<std::string> lines = Lines(
      "type TSlots = packed record a: Byte; i: Integer; b: Byte; s: String; c: Byte; f, g, h: Float; d: Byte; "
      "t: String; e: Byte; j, k: Integer; end;"
      "var r: TSlots; var ok: Boolean;"
      "r.a := 1; r.b := 2; r.c := 3; r.d := 4; r.e := 5;"
      "r.i := 40; Inc(r.i, 2); ConsoleWriteln(IntToStr(r.i));"
      "VectorCross(0, 1, 0, 0, 0, 1, r.f, r.g, r.h);"
      "ConsoleWriteln(FloatToStr(r.f) + ' ' + FloatToStr(r.g) + ' ' + FloatToStr(r.h));"
      "r.s := SubStr('packed slots', 1, 6); ConsoleWriteln(r.s);"
      "r.s := r.s + ' twice'; r.s := SubStr(r.s, 8, 5); ConsoleWriteln(r.s);"
      "r.t := 'style';"
      "ok := FormatTagData('%color(info)%Hi %style(bold)%there%href(x)%go%h()%', 0, r.t, r.j, r.k, r.s);"
      "ConsoleWriteln(BoolToStr(ok) + ' ' + r.t + ' ' + IntToStr(r.j) + ' ' + IntToStr(r.k) + ' ' + r.s);"
      "ok := FormatTagData('%h()%', 0, r.t, r.j, r.k, r.s);"
      "ConsoleWriteln(BoolToStr(ok) + ' [' + r.t + '] ' + IntToStr(r.j) + ' [' + r.s + ']');"
      "ConsoleWriteln(IntToStr(r.a) + IntToStr(r.b) + IntToStr(r.c) + IntToStr(r.d) + IntToStr(r.e));");
  const std::vector<std::string> expected = {
      "42", "1 0 0", "packed", "twice", "True style 17 13 bold", "False [style] 0 []", "12345",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
