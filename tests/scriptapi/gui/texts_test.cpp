// Wide-string registers, the script file stream with the preset picture,
// and regular expressions through handles, from compiled scripts.
#include <filesystem>

#include "../../support/test_paths.h"
#include "../api_fixture.h"
#include "base/files/platformhelpers.h"
#include "content/tables/texttables.h"
#include "project/resource.h"
#include "scriptapi/misc/misc.h"

namespace engine {
namespace {

using test::ReadWholeFile;
using test::ScriptApiTest;
using test::WriteWholeFile;

// One script and the text it must write. ExpectRuns puts the shared declarations in front of the
// code, so a case holds statements only.
struct RunCase {
  std::string code;
  std::string expected;  // what the code writes with ConsoleWrite
};

// Adds a table-driven check to the script fixture; the tests below differ mainly in the scripts
// they list.
class ScriptTextsTest : public ScriptApiTest {
 protected:
  // Runs each case as a script of its own and compares what it wrote. A failed case prints its
  // code and the loop goes on, so one run shows all the failing cases. The register cases assign
  // what they read before reading it and so do not depend on their order.
  void ExpectRuns(const std::string& declarations, const std::vector<RunCase>& cases) {
    for (const RunCase& c : cases) EXPECT_EQ(Run(declarations + c.code), c.expected) << c.code;
  }
};

// Coded text is four hexadecimal digits per UTF-16 unit: 00480069 is 0x0048 "H" and 0x0069 "i". An
// incomplete last group is dropped, so the seven digits 0048006 give only "H". A text with a
// character that is no hexadecimal digit is taken literally as a whole, as 004G0069 shows. Coding
// back writes capital digits, and an empty register overwrites the variable with an empty text.
TEST_F(ScriptTextsTest, WideRegistersConvertClampAndCombine) {
  // The target register may also be a source: WideStringAdd(1, 1, 1) turns "ab" into "abab", so
  // the sum must be complete before the target changes. WideStringReplace takes target, source,
  // searched and inserted text; "aAa" with "a" replaced by "aa" gives "aa", "A", "aa". An empty
  // searched text matches nothing and leaves the source as it was.
  ExpectRuns(
      "var s: String;",
      {
          {"WideStringAssignStringCoded(5, '00480069'); WideStringLoadToString(s, 5); ConsoleWrite(s);", "Hi"},
          {"WideStringAssignStringCoded(5, '0048006'); WideStringLoadToString(s, 5); ConsoleWrite(s);", "H"},
          {"WideStringAssignStringCoded(5, 'Hi!?'); WideStringLoadToString(s, 5); ConsoleWrite(s);", "Hi!?"},
          {"WideStringAssignStringCoded(5, '004G0069'); WideStringLoadToString(s, 5); ConsoleWrite(s);", "004G0069"},
          {"WideStringAssignStringCoded(5, ''); ConsoleWrite(IntToStr(WideStringLength(5)));", "0"},
          {"WideStringAssignString(1, 'Hi'); WideStringLoadToStringCoded(s, 1); ConsoleWrite(s);", "00480069"},
          {"WideStringAssignString(1, 'Hello'); WideStringLoadToStringCoded(s, 1); ConsoleWrite(s);",
           "00480065006C006C006F"},
          {"WideStringAssignStringCoded(1, '00e9'); WideStringLoadToStringCoded(s, 1); ConsoleWrite(s);", "00E9"},
          {"WideStringEmpty(1); s := 'x'; WideStringLoadToStringCoded(s, 1); ConsoleWrite('[' + s + ']');", "[]"},
          // Register numbers are clamped into 0..255.
          {"WideStringAssignString(300, 'top'); WideStringLoadToString(s, 255); ConsoleWrite(s);", "top"},
          {"WideStringAssignString(-1, 'low'); WideStringLoadToString(s, 0); ConsoleWrite(s);", "low"},
          {"WideStringAssignString(1, 'ab'); WideStringAdd(1, 1, 1); WideStringLoadToString(s, 1); ConsoleWrite(s);",
           "abab"},
          {"WideStringAssignString(2, 'x'); WideStringAssign(3, 2); WideStringAdd(2, 3, 2);"
           "WideStringLoadToString(s, 2); ConsoleWrite(s + IntToStr(WideStringLength(2)));",
           "xx2"},
          // Replacing: case-sensitive, left to right, inserted text not scanned again.
          {"WideStringAssignString(1, 'aAa'); WideStringAssignString(2, 'a'); WideStringAssignString(3, 'aa');"
           "WideStringReplace(4, 1, 2, 3); WideStringLoadToString(s, 4); ConsoleWrite(s);",
           "aaAaa"},
          {"WideStringAssignString(1, 'abc'); WideStringEmpty(2); WideStringAssignString(3, 'x');"
           "WideStringReplace(1, 1, 2, 3); WideStringLoadToString(s, 1); ConsoleWrite(s);",
           "abc"},
      });
}

// The first case widens three bytes, with 0x80 becoming 20AC and 0x9F becoming 0178, where a plain
// Latin-1 copy would give 0080 and 009F. The second narrows three units to three bytes; 4E2D has
// no byte in the code page and is the "?" at position 2, counted from 1.
TEST_F(ScriptTextsTest, EightBitTextIsWindows1252OnEveryMachine) {
  // 0x80 is the euro sign, 0x9F Y with diaeresis, 0xE9 e acute; a unit
  // outside the code page narrows to "?".
  ExpectRuns("var s: String;",
             {
                 {"WideStringAssignString(1, #128 + #159 + #233); WideStringLoadToStringCoded(s, 1); ConsoleWrite(s);",
                  "20AC017800E9"},
                 {"WideStringAssignStringCoded(1, '20AC4E2D00E9'); WideStringLoadToString(s, 1);"
                  "ConsoleWrite(IntToStr(StrLength(s)) + ' ' + SubStr(s, 2, 1));",
                  "3 ?"},
             });
  // The same mapping asked of the C++ function directly, without a script in between.
  EXPECT_EQ(scriptapi::WideToCodePage(u"\u20AC\u0178\u00E9"), "\x80\x9F\xE9");
}

// The resource's tables, loaded from the sample game's files.
class WideTablesTest : public ScriptTextsTest {
 protected:
  // A project link that also offers a resource for the table calls. It does not own the resource;
  // the fixture does.
  struct Link : test::PlayersLink, scriptapi::IScriptTextTables {
    TXResource* resource = nullptr;
    TXResource* ScriptResource() const override { return resource; }
  };
  // Fills the single wide table and one table in each list, so index 0 is valid in both lists and
  // index 1 is not. The same wide file is loaded twice, which is why the single table and
  // "Greetings" give the same Greek text. The host is not switched here, because the test first
  // needs a run without a resource.
  void SetUp() override {
    ScriptTextsTest::SetUp();
    resource = std::make_unique<TXResource>(nullptr);
    resource->WideTable().LoadFromFile(enginetest::SourcePath("samples/data/locale/wide.wtb"));
    TXLocaleTable* english = resource->LocaleTableList().AddTable();
    english->LoadFromFile(enginetest::SourcePath("samples/data/locale/english.loc"));
    english->ID = "English";
    TXWideTable* wide = resource->WideTableList().AddTable();
    wide->LoadFromFile(enginetest::SourcePath("samples/data/locale/wide.wtb"));
    wide->ID = "Greetings";
    withTables.players = &players;
    withTables.resource = resource.get();
  }
  // Puts the fixture's usual link back before the base class tears down, so that the host no
  // longer points at withTables when this object's members are destroyed.
  void TearDown() override {
    Host().SetProject(&link);
    ScriptTextsTest::TearDown();
  }
  // Declared before withTables, hence destroyed after it: the link's plain pointer does not
  // outlive the resource.
  std::unique_ptr<TXResource> resource;
  Link withTables;
};

// Table IDs and item names are found whatever their case: "greek", "GREETINGS" and "english" all
// hit. A missing item or a list index past the end empties the register instead of keeping "old".
// The %include()% tags of "Welcome" arrive unexpanded. SetUp loads no single string table, so
// "Rank" is found through the list but not by WideStringLoadStringLocaleTableItem.
TEST_F(WideTablesTest, RegistersLoadFromTheResourcesTables) {
  // Without a resource every load gives an empty register.
  ExpectRuns("var s: String;", {{"WideStringAssignString(1, 'old'); WideStringLoadWideLocaleTableItem(1, 'Greek');"
                                 "ConsoleWrite(IntToStr(WideStringLength(1)));",
                                 "0"}});
  Host().SetProject(&withTables);
  // Compared in coded form because Greek letters have no place in Windows-1252 and would all
  // narrow to "?".
  const std::string greek = "039A03B103BB03CE03C2002003AE03C103B803B103C403B5";  // "Καλώς ήρθατε"
  ExpectRuns(
      "var s: String;",
      {
          {"WideStringLoadWideLocaleTableItem(1, 'greek'); WideStringLoadToStringCoded(s, 1); ConsoleWrite(s);", greek},
          {"WideStringLoadWideLocaleTableListItemByIndex(1, 0, 'Greek'); WideStringLoadToStringCoded(s, 1);"
           "ConsoleWrite(s);",
           greek},
          {"WideStringLoadWideLocaleTableListItemByID(1, 'GREETINGS', 'Greek'); WideStringLoadToStringCoded(s, 1);"
           "ConsoleWrite(s);",
           greek},
          {"WideStringAssignString(1, 'old'); WideStringLoadWideLocaleTableListItemByIndex(1, 1, 'Greek');"
           "ConsoleWrite(IntToStr(WideStringLength(1)));",
           "0"},
          {"WideStringAssignString(1, 'old'); WideStringLoadWideLocaleTableItem(1, 'Missing');"
           "ConsoleWrite(IntToStr(WideStringLength(1)));",
           "0"},
          {"WideStringLoadStringLocaleTableListItemByID(2, 'english', 'Rank'); WideStringLoadToString(s, 2);"
           "ConsoleWrite(s);",
           "Commander"},
          {"WideStringLoadStringLocaleTableListItemByIndex(2, 0, 'Welcome'); WideStringLoadToString(s, 2);"
           "ConsoleWrite(s);",
           "Welcome to %include(GameName)%, %include(English;Rank)%!"},
          {"WideStringAssignString(2, 'old'); WideStringLoadStringLocaleTableItem(2, 'Rank');"
           "ConsoleWrite(IntToStr(WideStringLength(2)));",
           "0"},
      });
}

TEST_F(ScriptTextsTest, TheFileStreamWritesAndReadsIntegersLittleEndian) {
  // The third read is past the end of the eight bytes and gives 0, as does a read after opening a
  // missing file. Writing then has no effect, and closing a second time does no harm.
  EXPECT_EQ(Run("OpenFileStreamForWrite('stream\\x.bin'); FileStreamWriteInteger(-2); FileStreamWriteInteger(258);"
                "CloseFileStream;"
                "OpenFileStreamForRead('stream\\x.bin');"
                "ConsoleWrite(IntToStr(FileStreamReadInteger) + ' ' + IntToStr(FileStreamReadInteger) + ' ' +"
                "IntToStr(FileStreamReadInteger));"
                "OpenFileStreamForRead('missing.bin'); ConsoleWrite(' ' + IntToStr(FileStreamReadInteger));"
                "FileStreamWriteInteger(5); CloseFileStream; CloseFileStream;"),
            "-2 258 0 0");
  // The length 8 is given because the text holds zero bytes; without it the string would end after
  // 02 01. -2 is stored as FE FF FF FF and 258, which is 0x0102, as 02 01 00 00. The later write
  // of 5 must not appear here.
  EXPECT_EQ(ReadWholeFile(GetSaveDirectory() + "stream/x.bin"), std::string("\xFE\xFF\xFF\xFF\x02\x01\x00\x00", 8));

  // A file of three bytes: the missing byte reads as 0.
  WriteDataFile("short.bin", std::string("\x01\x02\x03", 3));
  // 1 + 2 * 256 + 3 * 65536 = 197121, with the absent top byte counted as 0.
  EXPECT_EQ(Run("OpenFileStreamForRead('short.bin'); ConsoleWrite(IntToStr(FileStreamReadInteger));"), "197121");
  // Names that leave their folder are refused: nothing opens.
  const std::string before = LogText();
  EXPECT_EQ(Run("OpenFileStreamForWrite('..\\escape.bin'); FileStreamWriteInteger(1); CloseFileStream;"
                "OpenFileStreamForRead('/etc/passwd'); ConsoleWrite(IntToStr(FileStreamReadInteger));"),
            "0");
  const std::string after = LogText();
  // Counts only the lines added since the snapshot, which relies on the log growing at its end.
  // Each refused open logs one line; the write, read and close that follow without an open stream
  // add none.
  EXPECT_EQ(std::count(after.begin() + long(before.size()), after.end(), '\n'), 2) << after;
  EXPECT_FALSE(std::filesystem::exists(GetSaveDirectory() + "../escape.bin"));
}

TEST_F(ScriptTextsTest, PresetStatisticsBecomeA24BitBitmap) {
  // W = 3, H = 2, then (zone, preset) pairs by x, then y; no climatic zones
  // exist, so every pixel is black.
  Run("var x, y: Integer; OpenFileStreamForWrite('stats.bin'); FileStreamWriteInteger(3); FileStreamWriteInteger(2);"
      "for x := 0 to 2 do for y := 0 to 1 do begin FileStreamWriteInteger(x); FileStreamWriteInteger(y); end;"
      "CloseFileStream; SavePresetStatsToBMP('stats.bin', 'pictures\\stats.bmp');");
  const std::string bmp = ReadWholeFile(GetSaveDirectory() + "pictures/stats.bmp");
  // 54 bytes are the 14-byte file header and the 40-byte info header, and the two rows make 78 in
  // all. This is an ASSERT because the checks below index into the bytes.
  ASSERT_EQ(bmp.size(), 54u + 2 * 12) << "rows of 9 bytes padded to 12";
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // Reads a little-endian number byte by byte. The cast to uint8_t comes first, since a plain char
  // may be signed and a byte from 0x80 up would spread its sign over the higher bits.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16 |
           uint32_t(uint8_t(bmp[at + 3])) << 24;
  };
  // The header fields by their offsets in a BMP file: file size at 2, width at 18, height at 22,
  // bits per pixel at 28.
  EXPECT_EQ(u32(2), bmp.size());
  EXPECT_EQ(u32(18), 3u);
  EXPECT_EQ(u32(22), 2u);
  EXPECT_EQ(uint8_t(bmp[28]), 24);
  EXPECT_EQ(bmp.substr(54), std::string(24, '\0'));

  // Sizes out of 1..4096, or more pairs than the file holds: nothing written.
  const std::pair<const char*, const char*> bad[] = {
      {"FileStreamWriteInteger(0); FileStreamWriteInteger(5);", "zero"},
      {"FileStreamWriteInteger(4097); FileStreamWriteInteger(1);", "wide"},
      {"FileStreamWriteInteger(2); FileStreamWriteInteger(2); FileStreamWriteInteger(0);", "short"},
      {"FileStreamWriteInteger(-1); FileStreamWriteInteger(-1);", "negative"},
  };
  // 4097 is one past the largest size, and "short" promises 2 x 2 pixels, thus eight integers, but
  // holds one. Each case has its own output name, so a picture written by one cannot be mistaken
  // for another's.
  for (const auto& [writes, name] : bad) {
    Run(std::string("OpenFileStreamForWrite('bad.bin');") + writes + "CloseFileStream;" +
        "SavePresetStatsToBMP('bad.bin', '" + name + ".bmp');");
    EXPECT_FALSE(std::filesystem::exists(GetSaveDirectory() + name + ".bmp")) << name;
  }
  Run("SavePresetStatsToBMP('none.bin', 'none.bmp');");
  EXPECT_FALSE(std::filesystem::exists(GetSaveDirectory() + "none.bmp"));
}

// Positions count from 1 and index 0 is the whole match: in "ab 12-345 x" it starts at 4 with
// length 6, and group 2 starts at 7. A group that took no part, an index out of range and a handle
// that has not run yet give -1. The count leaves out the whole match, so "a(b)?" on "ac" gives 0.
// After an empty match the next search moves on by one, from 1 to 2, rather than finding the same
// place again.
TEST_F(ScriptTextsTest, RegularExpressionsThroughHandles) {
  const std::string declarations = "var h: Integer; ";
  // Wraps an integer expression for joining with texts in the script.
  auto I = [](const std::string& e) { return "IntToStr(" + e + ")"; };
  ExpectRuns(
      declarations,
      {
          {"h := RegExprCreate('a(b)?'); if RegExprExec(h, 'ac') then ConsoleWrite('match ');"
           "ConsoleWrite(" +
               I("RegExprMatchCount(h)") + " + ' ' + " + I("RegExprMatchPos(h, 1)") + " + ' ' + " +
               I("RegExprMatchLen(h, 1)") + " + ' [' + RegExprMatch(h, 1) + ']');",
           "match 0 -1 -1 []"},
          {"h := RegExprCreate('(\\d+)-(\\d+)'); RegExprExec(h, 'ab 12-345 x');"
           "ConsoleWrite(" +
               I("RegExprMatchCount(h)") + " + ' ' + " + I("RegExprMatchPos(h, 0)") + " + ' ' + " +
               I("RegExprMatchLen(h, 0)") + " + ' ' + RegExprMatch(h, 2) + ' ' + " + I("RegExprMatchPos(h, 2)") +
               " + ' ' + " + I("RegExprMatchPos(h, 15)") + " + ' ' + " + I("RegExprMatchPos(h, -1)") + ");",
           "2 4 6 345 7 -1 -1"},
          {"h := RegExprCreate('o'); RegExprExec(h, 'foo boo');"
           "while RegExprMatchPos(h, 0) > 0 do begin ConsoleWrite(" +
               I("RegExprMatchPos(h, 0)") + " + ' '); if not RegExprExecNext(h) then break; end;",
           "2 3 6 7 "},
          {"h := RegExprCreate('o'); if RegExprExecPos(h, 'foo boo', 4) then ConsoleWrite(" +
               I("RegExprMatchPos(h, 0)") + "); if not RegExprExecPos(h, 'foo', 9) then ConsoleWrite(' none');",
           "6 none"},
          {"h := RegExprCreate('x*'); RegExprExec(h, 'ab'); ConsoleWrite(" + I("RegExprMatchPos(h, 0)") + " + ' ' + " +
               I("RegExprMatchLen(h, 0)") + "); if RegExprExecNext(h) then ConsoleWrite(' ' + " +
               I("RegExprMatchPos(h, 0)") + ");",
           "1 0 2"},
          {"h := RegExprCreate('b'); ConsoleWrite(" + I("RegExprMatchCount(h)") + " + ' ' + " +
               I("RegExprMatchPos(h, 0)") + "); RegExprExpression(h, 'c'); RegExprExec(h, 'abc'); ConsoleWrite(' ' + " +
               I("RegExprMatchPos(h, 0)") + ");",
           "-1 -1 3"},
          // A freed handle: 0, not -1, and the empty string.
          {"h := RegExprCreate('a'); RegExprExec(h, 'a'); RegExprFree(h); ConsoleWrite(" + I("RegExprMatchPos(h, 0)") +
               " + ' ' + " + I("RegExprMatchCount(h)") + " + ' ' + " + I("RegExprMatchLen(h, 0)") +
               " + ' [' + RegExprMatch(h, 0) + ']'); if not RegExprExec(h, 'a') then ConsoleWrite(' no');",
           "0 0 0 [] no"},
      });

  // An expression that does not compile, and one that runs into the search
  // limits: one log line each, and no match.
  const std::string subject = std::string(40, 'a') + "bc";
  // The 40 letters can be split into "a" and "aa" in over a hundred million ways, and the "b"
  // keeps "c" from following any of them. Without a limit a backtracking search would in the end
  // match the lone "c" at position 42, so -1 shows that the search was stopped and not merely that
  // nothing fits.
  for (const char* expression : {"a(b", "(a|aa)*c"}) {
    // Taken anew for each expression, so that the one line expected covers creating, running and
    // asking for the count of this expression alone.
    const std::string before = LogText();
    EXPECT_EQ(Run(declarations + "h := RegExprCreate('" + expression + "');" + "if RegExprExec(h, '" + subject +
                  "') then "
                  "ConsoleWrite('match') else ConsoleWrite(" +
                  I("RegExprMatchCount(h)") + ");"),
              "-1")
        << expression;
    const std::string after = LogText();
    EXPECT_EQ(std::count(after.begin() + long(before.size()), after.end(), '\n'), 1) << expression << after;
  }
}

}  // namespace
}  // namespace engine
