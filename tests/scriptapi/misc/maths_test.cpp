// Script maths from compiled scripts: rounding, elementary functions,
// vectors, the ground-plane tests with points on edges and corners, the
// triangles, and the seeded and plain random numbers.
#include "../api_fixture.h"
#include "base/files/texthelpers.h"

namespace engine {
namespace {

using test::ScriptApiTest;

// A Float expression as the script prints it.
std::string F(const std::string& expression) { return "FloatToStr(" + expression + ")"; }
// The Integer counterpart. The expression goes into the script as text, so the arithmetic under
// test is done by the script and not by C++.
std::string I(const std::string& expression) { return "IntToStr(" + expression + ")"; }
// The Boolean counterpart, printed as True or False.
std::string B(const std::string& expression) { return "BoolToStr(" + expression + ")"; }

// Round takes halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Trunc cuts towards
// zero, while Floor goes down: -2.1 becomes -3.
TEST_F(ScriptApiTest, RoundingAndIntegers) {
  // With the limits swapped, Clamp(5, 10, 0) gives 10: the lower limit wins. Lerp does not hold
  // its factor to 0..1, so 1.5 runs past the end to 15.
  ExpectTexts({
      {I("Round(2.5)") + " + ' ' + " + I("Round(-2.5)") + " + ' ' + " + I("Round(3.5)"), "2 -2 4"},
      {I("Trunc(-2.7)") + " + ' ' + " + I("Floor(-2.1)") + " + ' ' + " + I("Floor(3.0)"), "-2 -3 3"},
      {F("Abs(-1.5)") + " + ' ' + " + I("Max(3, -4)") + " + ' ' + " + I("Min(3, -4)"), "1.5 3 -4"},
      {F("Clamp(5, 10, 0)") + " + ' ' + " + F("Clamp(5, 0, 10)") + " + ' ' + " + F("Clamp(-1, 0, 10)"), "10 5 0"},
      {F("Lerp(0, 10, 1.5)") + " + ' ' + " + F("Lerp(2, 4, 0.5)"), "15 3"},
  });
  // Integer arithmetic wraps at 32 bits: one above 2147483647 is -2147483648, and two below that
  // is 2147483646. These are statements, not a single text expression, hence Run and its "\r\n"
  // line ends.
  EXPECT_EQ(Run("var a: Integer; a := 2147483647; Inc(a, 1); ConsoleWriteln(IntToStr(a)); Dec(a, 2);"
                "ConsoleWriteln(IntToStr(a));"),
            "-2147483648\r\n2147483646\r\n");
}

TEST_F(ScriptApiTest, ElementaryFunctionsInRadians) {
  // Results are singles: pi comes back as the single nearest to it.
  const std::string pi = FloatToText(3.14159265358979f);
  // Tan and Ln(Exp(3)) are compared in thousandths, as their last digits are not exact. Pow takes
  // a negative base with a whole exponent: -2 to the third is -8.
  ExpectTexts({
      {F("Sqrt(16)") + " + ' ' + " + F("Sqr(3)") + " + ' ' + " + F("Sin(0)") + " + ' ' + " + F("Cos(0)"), "4 9 0 1"},
      {F("ArcTan(1) * 4"), pi},
      {F("ArcCos(-1)"), pi},
      {F("ArcSin(1) * 2"), pi},
      {F("ArcCos(1)") + " + ' ' + " + F("ArcSin(0)"), "0 0"},
      {I("Round(Tan(pi / 4) * 1000)"), "1000"},
      {F("Pow(2, 10)") + " + ' ' + " + F("Pow(-2, 3)") + " + ' ' + " + F("Pow(4, 0.5)"), "1024 -8 2"},
      {F("Exp(0)") + " + ' ' + " + F("Ln(1)") + " + ' ' + " + I("Round(Ln(Exp(3)) * 1000)"), "1 0 3000"},
  });
}

// Angles are in degrees and do not depend on the vectors' lengths. VectorReflect and
// PointLineClosestPoint take vectors that need not be of length 1, with different effects. The
// reflection uses the normal as given: (1,-1,0) on (0,2,0) has the dot product -2, so y becomes -1
// + 2 x 2 x 2 = 7. The closest point divides by the squared length: 4 / 4 = 1 step of (2,0,0) from
// (1,1,1) gives (3,1,1).
TEST_F(ScriptApiTest, VectorsOnLooseCoordinates) {
  ExpectTexts({
      {F("VectorAngle(1, 2, 3, 1, 2, 3)") + " + ' ' + " + F("VectorAngle(1, 0, 0, -1, 0, 0)") + " + ' ' + " +
           F("VectorAngle(0, 0, 2, 3, 0, 0)"),
       "0 180 90"},
      {F("VectorDot(1, 2, 3, 4, 5, 6)") + " + ' ' + " + F("VectorDistance(0, 0, 0, 3, 4, 0)") + " + ' ' + " +
           F("VectorLength(0, 3, 4)"),
       "32 5 5"},
  });
  const std::string print = "ConsoleWriteln(FloatToStr(x) + ' ' + FloatToStr(y) + ' ' + FloatToStr(z));";
  // A quarter turn leaves tiny remainders where the exact result is 0, so rotations are compared
  // in thousandths.
  const std::string rounded =
      "ConsoleWriteln(IntToStr(Round(x * 1000)) + ' ' + IntToStr(Round(y * 1000)) + ' ' + "
      "IntToStr(Round(z * 1000)));";
  // The code sets x, y and z and ends with one of the two printing lines; expected leaves out the
  // line end, which the loop adds.
  struct Case {
    std::string code, expected;
  };
  // The turn directions differ by axis. About Y, +Z goes to +X, the right-handed sense; about X,
  // +Y goes to -Z, and about Z, +X goes to -Y, both the opposite sense. VectorNormalize leaves a
  // very short vector as it is: 0.0005 x 10 x 1000 prints 5, where a normalised one would print
  // 10000. The zero vector stays zero too.
  const Case cases[] = {
      {"VectorCross(1, 0, 0, 0, 1, 0, x, y, z);" + print, "0 0 1"},
      {"VectorCross(0, 0, 1, 1, 0, 0, x, y, z);" + print, "0 1 0"},
      {"x := 1; y := 0; z := 0; VectorRotateY(x, y, z, 90);" + rounded, "0 0 -1000"},
      {"x := 0; y := 1; z := 0; VectorRotateX(x, y, z, 90);" + rounded, "0 0 -1000"},
      {"x := 1; y := 0; z := 0; VectorRotateZ(x, y, z, 90);" + rounded, "0 -1000 0"},
      {"x := 0; y := 0; z := 1; VectorRotateY(x, y, z, 90);" + rounded, "1000 0 0"},
      {"x := 3; y := 0; z := 4; VectorNormalize(x, y, z);" + print, "0.600000023841858 0 0.800000011920929"},
      {"x := 0; y := 0; z := 0; VectorNormalize(x, y, z);" + print, "0 0 0"},
      {"x := 0.0005; y := 0; z := 0; VectorNormalize(x, y, z); x := x * 10;" + rounded, "5 0 0"},
      {"x := 1; y := -1; z := 0; VectorReflect(x, y, z, 0, 1, 0);" + print, "1 1 0"},
      {"x := 1; y := -1; z := 0; VectorReflect(x, y, z, 0, 2, 0);" + print, "1 7 0"},
      {"PointLineClosestPoint(3, 5, 0, 1, 1, 1, 2, 0, 0, x, y, z);" + print, "3 1 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run("var x, y, z: Float;" + c.code), c.expected + "\r\n") << c.code;
}

TEST_F(ScriptApiTest, GroundPlaneTestsOnEdgesAndCorners) {
  // The hexagon (0,0) (2,0) (3,1) (2,2) (0,2) (-1,1): even-odd crossings of
  // the horizontal through the point, lower ends included, upper excluded.
  const std::string hex = "0, 0, 2, 0, 3, 1, 2, 2, 0, 2, -1, 1)";
  // The text hex brings its own closing parenthesis. The horizontal through (1,1) meets the
  // hexagon at x -1 and 3, one crossing on either side, so the point is inside. The half-open rule
  // lets (-1,1) count as inside and (3,1) as outside. Ten against one in the circle count: each
  // small circle takes 2 x arcsin(1/11), about 10.4 degrees, so 34.5 would fit and 34 is returned.
  // Angles run over the full turn, so a target towards -X is at 270, not -90.
  ExpectTexts({
      {B("PointInSector(0, 0, 1, 0, 0, 1, 1, 1)"), "True"},
      {B("PointInSector(0, 0, 1, 0, 0, 1, 2, 0)"), "False"},     // on the first ray
      {B("PointInSector(0, 0, 1, 0, 0, 1, 0, 2)"), "False"},     // on the second ray
      {B("PointInSector(0, 0, 1, 0, 0, 1, 0, 0)"), "False"},     // the centre
      {B("PointInSector(0, 0, 1, 0, 0, 1, -1, -1)"), "False"},   // behind
      {B("PointInSector(5, 5, 6, 5, 5, 6, 100, 100)"), "True"},  // no distance limit
      {B("IsPointInHex(1, 1, " + hex), "True"},
      {B("IsPointInHex(5, 1, " + hex), "False"},
      {B("IsPointInHex(1, 0, " + hex), "True"},       // the lower edge
      {B("IsPointInHex(1, 2, " + hex), "False"},      // the upper edge
      {B("IsPointInHex(-1, 1, " + hex), "True"},      // the left corner
      {B("IsPointInHex(3, 1, " + hex), "False"},      // the right corner
      {B("IsPointInHex(2.5, 0.5, " + hex), "False"},  // on the right lower edge
      {F("GetTriangleArea(0, 0, 4, 0, 0, 3)") + " + ' ' + " + F("GetTriangleArea(0, 0, 1, 1, 2, 2)") + " + ' ' + " +
           F("GetTriangleArea(0, 0, 0, 3, 4, 0)"),
       "6 0 6"},
      {I("GetCirclesCountAroundCircle(1, 1)") + " + ' ' + " + I("GetCirclesCountAroundCircle(10, 1)"), "6 34"},
      {F("GetAngleToPosition(0, 0, 0, 0, 0, 5, 0, 0, 1)") + " + ' ' + " +
           F("GetAngleToPosition(0, 0, 0, 5, 0, 0, 0, 0, 1)") + " + ' ' + " +
           F("GetAngleToPosition(1, 0, 1, -4, 0, 1, 0, 0, 1)"),
       "0 90 270"},
  });
  const std::string print = "ConsoleWriteln(BoolToStr(b) + ' ' + FloatToStr(x) + ' ' + FloatToStr(y));";
  // The first centre is equally far from all three corners, here the middle of the long side. The
  // second belongs to the circle touching the two sides that meet in the middle point at their
  // outer ends: (0,1) and (1,0) give (1,1). Corners on one line give False, and the zeros must
  // overwrite the 9s.
  const std::pair<std::string, std::string> centres[] = {
      {"b := GetTriangleCircleCenter(0, 0, 2, 0, 0, 2, x, y);", "True 1 1"},
      {"x := 9; y := 9; b := GetTriangleCircleCenter(0, 0, 1, 1, 2, 2, x, y);", "False 0 0"},
      {"b := GetTriangleCircleCenterTouchSides(0, 1, 0, 0, 1, 0, x, y);", "True 1 1"},
      {"x := 9; b := GetTriangleCircleCenterTouchSides(0, 0, 1, 1, 2, 2, x, y);", "False 0 0"},
  };
  for (const auto& [code, expected] : centres)
    EXPECT_EQ(Run("var x, y: Float; var b: Boolean;" + code + print), expected + "\r\n") << code;
}

TEST_F(ScriptApiTest, RandomExtFollowsItsKeyExactly) {
  // Results go through the registers, which outlive the script, so C++ can compare the singles
  // themselves instead of their printed text.
  Run("SetRandomExtKey64(0, 11217489); FloatRegister0 := RandomExt; IntRegister0 := GetRandomKey;"
      "SetRandomExtKey64(0, 0); FloatRegister1 := RandomExt;"
      "SetRandomKey(-123456789); FloatRegister2 := RandomExt;");
  // 11217489 x 64525 + 1013904223 = 724822381948, and its remainder by 2^32 is 3267876220.
  EXPECT_EQ(ScriptRegisters().Float[0], float(3267876220.0 / 4294967296.0));
  EXPECT_NEAR(ScriptRegisters().Float[0], 0.7608617f, 1e-7);
  // The key has passed 2^31, so as a signed Integer it reads 3267876220 - 4294967296 =
  // -1027091076.
  EXPECT_EQ(ScriptRegisters().Int[0], -1027091076);
  // From key 0 just the added constant is left.
  EXPECT_EQ(ScriptRegisters().Float[1], float(1013904223.0 / 4294967296.0));
  // The remainder keeps the sign of the dividend, so a negative key can give a negative result.
  EXPECT_LT(ScriptRegisters().Float[2], 0.0f);
  EXPECT_GT(ScriptRegisters().Float[2], -1.0f);

  // A negative key keeps the results in (-1, 0] until it turns positive;
  // the 64-bit key pair restores any sequence, the low half alone only
  // below 2^31.
  EXPECT_EQ(Run("var k0, k1, i: Integer; var a, b: String;"
                "SetRandomKey(-123456789);"
                "for i := 1 to 20 do if (RandomExt > 0) or (RandomExt <= -1) then ConsoleWriteln('out of range');"
                "SetRandomKey(2000000000); for i := 1 to 5 do RandomExt;"
                "GetRandomExtKey64(k0, k1);"
                "for i := 1 to 3 do a := a + FloatToStr(RandomExt) + ' ';"
                "SetRandomExtKey64(k0, k1);"
                "for i := 1 to 3 do b := b + FloatToStr(RandomExt) + ' ';"
                "if a = b then ConsoleWriteln('restored');"),
            "restored\r\n");
  // The same step in C++: key := (key x 64525 + 1013904223) rem 2^32.
  int64_t key = -5;
  // Built with the same text conversion the script uses, so the comparison is exact to the last
  // digit.
  std::string expected;
  for (int i = 0; i < 4; ++i) {
    // The product can need 48 bits, hence the 64-bit key. From -5 the first step gives -322625 +
    // 1013904223 = 1013581598, so this sequence is positive from its first value on.
    key = (key * 64525 + 1013904223) % 4294967296LL;
    // Divided as a double and narrowed to a single afterwards; dividing singles would round the
    // key first and could change the last digits.
    expected += FloatToText(float(double(key) / 4294967296.0)) + " ";
  }
  EXPECT_EQ(
      Run("var i: Integer; var s: String; SetRandomKey(-5); for i := 1 to 4 do s := s + FloatToStr(RandomExt) + ' ';"
          "ConsoleWrite(s);"),
      expected);
}

TEST_F(ScriptApiTest, PlainRandomStaysInTheUnitInterval) {
  // The loop prints nothing unless a value leaves [0, 1), so the lone "apart" covers both parts.
  // In the second part, setting key 7 again must bring back the same RandomExt value after two
  // calls of Random.
  EXPECT_EQ(Run("var i: Integer; var f: Float; for i := 1 to 10000 do begin f := Random;"
                "if (f < 0) or (f >= 1) then ConsoleWriteln('out'); end;"
                "SetRandomExtKey64(0, 7); f := RandomExt; Random; Random;"
                "SetRandomExtKey64(0, 7); if RandomExt = f then ConsoleWriteln('apart');"),
            "apart\r\n");
}

}  // namespace
}  // namespace engine
