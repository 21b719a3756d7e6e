/*
 * Pins down text conversions, mostly by tables of input and expected output: floats, integers,
 * booleans, hex colours, UTF-8, enumeration names and text lines. The float tests run under a
 * locale with a decimal comma, so code that leans on the C library's current locale gives visibly
 * wrong text. Failed conversions are also checked for what they leave in the output, because the
 * helpers differ: TextToFloat and the integer convertors keep the old value, while a failed
 * ReadTextFile empties it.
 */
#include "base/files/texthelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>

#include "../base_fixture.h"
#include "base/files/convert.h"

using namespace engine;
using namespace engine::test;

namespace {

// Runs the block under a decimal-comma locale, as a German desktop would.
class DecimalCommaLocale {
 public:
  // A null second argument only asks for the current locale. The answer is copied because the next
  // setlocale call may overwrite the library's string.
  DecimalCommaLocale() {
    const char* old = std::setlocale(LC_ALL, nullptr);
    saved_ = old ? old : "C";
    // setlocale returns null and changes nothing when the locale is not installed, so a test must
    // check ok() before it relies on the comma.
    ok_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  // The locale belongs to the whole process; restoring it here also covers a test that leaves
  // early through a failed ASSERT.
  ~DecimalCommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_;
};

}  // namespace

TEST(TextToFloat, TableOfTexts) {
  DecimalCommaLocale locale;
  ASSERT_TRUE(locale.ok()) << "de_DE.UTF-8 missing: run tools/install-deps";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5");  // the locale really uses a comma

  // Point and comma both serve as decimal sign. Some accepted texts are unusual: blanks and "E5"
  // give 0, and "0 5" gives 5, while "1 5" and a blank before a minus are refused. A value too
  // small to hold, as in "1e-5000", becomes 0 and still counts as read.
  struct Case {
    const char* text;
    bool ok;
    long double value;
  } cases[] = {
      {"1.5", true, 1.5L},
      {"1,5", true, 1.5L},
      {"-2.5e-3", true, -0.0025L},
      {" 7 ", true, 7},
      {"   ", true, 0},
      {"E5", true, 0},
      {"12.", true, 12},
      {".5", true, 0.5L},
      {"+3", true, 3},
      {"1E+2", true, 100},
      {"0 5", true, 5},
      {"0.1", true, 0.1L},
      {"", false, 0},
      {" -5", false, 0},
      {"1.5.2", false, 0},
      {"1e", false, 0},
      {"1 5", false, 0},
      {"abc", false, 0},
      {"1e5x", false, 0},
      {"3-", false, 0},
      {"1e-5000", true, 0},
      {"123456789012345678901234567890", true, 1.2345678901234567890123456789e29L},
  };
  for (const auto& c : cases) {
    // None of the texts gives -99, so a failed call that touched the output would show.
    long double v = -99;
    EXPECT_EQ(TextToFloat(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -99) << c.text;
  }
  EXPECT_EQ(TextToFloatDef("abc", 7), 7);
  // Overflow is a successful read of infinity, so the default is not used.
  EXPECT_TRUE(std::isinf(TextToFloatDef("1e99999", 0)));
}

TEST(FloatToText, FifteenDigitsWithPointInAnyLocale) {
  DecimalCommaLocale locale;
  ASSERT_TRUE(locale.ok());
  // Fifteen significant digits hide the rounding error of the double 0.1 but show that of the
  // float 0.1f. Exponents start at 1E15 on the large side and below 0.0001 on the small side.
  struct Case {
    long double value;
    const char* text;
  } cases[] = {
      {0.5L, "0.5"},
      {0.1f, "0.100000001490116"},
      {0.1, "0.1"},
      {-2, "-2"},
      {0, "0"},
      {100, "100"},
      {1e14L, "100000000000000"},
      {1e15L, "1E15"},
      {1.5e20L, "1.5E20"},
      {0.0001L, "0.0001"},
      {0.00001L, "1E-5"},
      {-1.5e-7L, "-1.5E-7"},
      {1.0L / 3, "0.333333333333333"},
      {123456.789L, "123456.789"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToText(c.value), c.text) << double(c.value);
  // Round trip through both directions.
  for (double d : {3.14159265358979, -1e-300, 6.02214076e23, 0.3}) {
    // These values come back exactly because each is written with at most fifteen significant
    // digits; a double that needs seventeen would not.
    long double back;
    ASSERT_TRUE(TextToFloat(FloatToText(d), back));
    EXPECT_EQ(double(back), d);
  }
}

TEST(DataConvertors, ValueFromTextTable) {
  int32_t i = 42;
  EXPECT_TRUE(TKRTDC_Integer::ValueFromText("0", i) && i == 0);
  i = 42;
  // The output is still 42 after the three refusals. "3000000000" is above the largest int32_t,
  // 2147483647.
  EXPECT_FALSE(TKRTDC_Integer::ValueFromText("00", i));
  EXPECT_FALSE(TKRTDC_Integer::ValueFromText("abc", i));
  EXPECT_FALSE(TKRTDC_Integer::ValueFromText("3000000000", i));
  EXPECT_EQ(i, 42);
  EXPECT_TRUE(TKRTDC_Integer::ValueFromText("-5", i) && i == -5);

  uint32_t lw = 0;
  std::string text;
  TKRTDC_LongWord::TextFromValue(3000000000u, text);
  EXPECT_TRUE(TKRTDC_LongWord::ValueFromText(text, lw) && lw == 3000000000u);  // its own text reads back

  uint16_t w = 9;
  // The number is cut to 16 bits, and a 0 that results is refused: 65536 leaves 0, 65537 leaves 1.
  // The byte convertor below cuts 256 to 0 as well but accepts it.
  EXPECT_FALSE(TKRTDC_Word::ValueFromText("65536", w));
  EXPECT_EQ(w, 9);
  EXPECT_TRUE(TKRTDC_Word::ValueFromText("65537", w) && w == 1);

  uint8_t b = 9;
  EXPECT_TRUE(TKRTDC_Byte::ValueFromText("256", b) && b == 0);

  bool flag = false;
  struct BoolCase {
    const char* text;
    bool ok, value;
  } bools[] = {
      {"TRUE", true, true}, {"1", true, true}, {"false", true, false}, {"0", true, false}, {"yes", false, false}};
  for (const auto& c : bools) {
    // Starts from the opposite of the expected value, so a convertor that reports success without
    // storing anything is caught.
    flag = !c.value;
    EXPECT_EQ(TKRTDC_Boolean::ValueFromText(c.text, flag), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(flag, c.value) << c.text;
    }
  }

  float f = 7;
  EXPECT_TRUE(TKRTDC_Single::ValueFromText("1,5", f) && f == 1.5f);
  // Unreadable text counts as a successful 0 here, so a caller cannot tell "junk" from "0" by the
  // result.
  EXPECT_TRUE(TKRTDC_Single::ValueFromText("junk", f) && f == 0);
  TKRTDC_Single::TextFromValue(0.5f, text);
  EXPECT_EQ(text, "0.5");
  TKRTDC_Single::TextFromValue(0.1f, text);
  EXPECT_EQ(text, "0.100000001490116");
  TKRTDC_Boolean::TextFromValue(true, text);
  EXPECT_EQ(text, "True");
}

TEST(TextHelpers, NumbersHexAndColours) {
  // A power of two is returned as it is, 64 for 64, and 65 goes up to 128. Zero and negative
  // numbers give 1.
  struct Pow {
    int32_t n, want;
  } pows[] = {{0, 1}, {1, 1}, {5, 8}, {64, 64}, {65, 128}, {-3, 1}};
  for (const auto& p : pows) EXPECT_EQ(NextPowerOfTwo(p.n), p.want) << p.n;

  const uint8_t* ramp = SqrtRampTable();
  EXPECT_EQ(ramp[0], 0);
  EXPECT_EQ(ramp[255], 255);
  EXPECT_EQ(ramp[64], 127);  // trunc(sqrt(64/255) * 255) = trunc(127.75)

  uint16_t lo = 1, hi = 1;
  WideTextCodeRange(u"", lo, hi);
  EXPECT_EQ(lo + hi, 0);
  // The smallest and largest code are found wherever they stand: "A" comes last in the text and is
  // still the low end.
  WideTextCodeRange(u"b\u4e2dA", lo, hi);
  EXPECT_EQ(lo, u'A');
  EXPECT_EQ(hi, 0x4e2d);

  EXPECT_EQ(HexTextStrip("  #ff00 "), "ff00");
  EXPECT_TRUE(IsHexText("$aBc"));
  EXPECT_FALSE(IsHexText("#"));
  EXPECT_FALSE(IsHexText("12G"));
  EXPECT_EQ(HexTextByteCount("#FF8000"), 3);
  // A blank in the middle makes the whole text invalid, so the count is 0 and not 2 or 3.
  EXPECT_EQ(HexTextByteCount("FF80 00"), 0);

  // Components are cut, not rounded: 0.5 * 255 = 127.5 becomes 127, which is 7F.
  EXPECT_EQ(ColorToHexText({1, 0.5f, 0, 1}), "FF7F00FF");
  // The default fills in what the text lacks. Six digits carry no alpha, so w stays 0.5; with
  // eight digits the last pair, 80, gives 128 / 255.
  const TVector4f d4{0, 0, 0, 0.5f};
  TVector4f c4 = HexTextToColor4("#FF8000", d4);
  EXPECT_FLOAT_EQ(c4.x, 1);
  EXPECT_NEAR(c4.y, 0.50196, 1e-5);
  EXPECT_EQ(c4.z, 0);
  EXPECT_EQ(c4.w, 0.5f);
  EXPECT_EQ(HexTextToColor4("00000080", d4).w, 128 / 255.0f);
  EXPECT_EQ(HexTextToColor4("FF", d4).w, 0.5f);
  const TVec3f d3{0.1f, 0.2f, 0.3f};
  // A single pair of digits is not taken as red: x keeps its default.
  EXPECT_EQ(HexTextToColor3("F0", d3).x, 0.1f);
  EXPECT_EQ(HexTextToColor3("0000FF", d3).z, 1.0f);
}

// Window titles go to the window system as UTF-8: Latin-1 widened first,
// surrogate pairs joined, a lone surrogate replaced.
TEST(TextHelpers, WideTextAsUtf8) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  } cases[] = {{u"", ""},
               {u"Ulmar sample", "Ulmar sample"},
               {AnsiToWide("Caf\xe9 \xa9"), "Caf\xc3\xa9 \xc2\xa9"},
               {u"\u0414\u043e\u0431\u0440\u043e", "\xd0\x94\xd0\xbe\xd0\xb1\xd1\x80\xd0\xbe"},
               {u"\u20ac\uffff", "\xe2\x82\xac\xef\xbf\xbf"},
               {u"\U0001F3F0", "\xf0\x9f\x8f\xb0"},
               {std::u16string(1, char16_t(0xD83C)) + u"x", "\xef\xbf\xbdx"},
               {std::u16string(1, char16_t(0xDFF0)), "\xef\xbf\xbd"}};
  for (const Case& c : cases) EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.utf8;
}

TEST(TextHelpers, EnumerationNames) {
  EXPECT_STREQ(EnumName(miLinearMipmapLinear), "miLinearMipmapLinear");
  EXPECT_STREQ(EnumName(maLinear), "maLinear");
  EXPECT_STREQ(EnumName(TKRTObjectsSorting::osRenderNearestFirst), "osRenderNearestFirst");
  EXPECT_STREQ(EnumName(TKRTVisibilityCulling::vcHierarchical), "vcHierarchical");
  TKRTVisibilityCulling v = TKRTVisibilityCulling::vcNone;
  // Names are matched without regard to case, and an unknown name leaves the variable as it was.
  EXPECT_TRUE(EnumFromName("VCOBJECTBASED", v));
  EXPECT_EQ(v, TKRTVisibilityCulling::vcObjectBased);
  EXPECT_FALSE(EnumFromName("vcSomething", v));
  EXPECT_EQ(v, TKRTVisibilityCulling::vcObjectBased);
}

class TextFiles : public EngineFolderTest {};

TEST_F(TextFiles, WriteReadAndLines) {
  const std::string name = folder.Path() + "texts\\a.txt";
  ASSERT_TRUE(WriteTextFile(name, "a\r\n\r\nb"));
  std::string text = "old";
  ASSERT_TRUE(ReadTextFile(name, text));
  EXPECT_EQ(text, "a\r\n\r\nb");
  EXPECT_FALSE(ReadTextFile(folder.Path() + "none.txt", text));
  EXPECT_EQ(text, "");
  // A folder where the file should be: the helpers fail cleanly.
  std::filesystem::create_directories(folder / "dir.txt");
  EXPECT_FALSE(WriteTextFile(folder / "dir.txt", "x"));

  // "\r\n" and "\n\r" each end one line, while "\r\r" ends two and so leaves an empty line between
  // b and c. A line end at the very end of the data starts no further line.
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb\r\rc\n", {"a", "b", "", "c"}},
      {"", {}},
      {std::string(300, 'x') + "\r\n" + "y", {std::string(300, 'x'), "y"}},
      {std::string(255, 'x') + "\r\nz", {std::string(255, 'x'), "z"}},  // the pair splits across reads
  };
  for (const auto& c : cases) {
    TMemoryStream m;
    m.WriteBuffer(c.bytes.data(), int64_t(c.bytes.size()));
    m.SetPosition(0);
    std::vector<std::string> got;
    std::string line;
    while (ReadTextLine(m, line)) got.push_back(line);
    EXPECT_EQ(got, c.lines) << c.bytes;
  }
}
