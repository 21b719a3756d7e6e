// The general utilities from compiled scripts: texts and conversions
// (whatever the process locale), file names, delimited lists, dates, the
// log, the debug values, the handle tests, the registers and pi, and the
// file functions kept inside the save folder.
#include <clocale>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../support/temp_folder.h"
#include "../../support/test_paths.h"
#include "../api_fixture.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/texthelpers.h"
#include "base/maths/seededrandom.h"
#include "objects/gameobject.h"
#include "project/players/groups.h"
#include "script/symbols/symbols.h"

namespace engine {
namespace {

using test::ReadWholeFile;
using test::ScriptApiTest;
using test::WriteWholeFile;

TEST_F(ScriptApiTest, TextFunctionsCountFromOneAndIgnoreCase) {
  // StrPos takes the part first and the text second, StrExists the other way round. A start of 0
  // or past the end finds nothing. SubStr raises a start below 1 to 1 and keeps the full count, so
  // -3 with 2 gives "ab", while a count past the end is cut. StrReplace does not search the text
  // it has put in: each a of 'aaa' becomes 'aa' once, which gives six letters and an end to the
  // loop.
  ExpectTexts({
      {"IntToStr(StrPos('B', 'abc'))", "2"},
      {"IntToStr(StrPos('x', 'abc'))", "0"},
      {"IntToStr(StrPos('', 'abc'))", "0"},
      {"IntToStr(StrPosEx('a', 'abca', 2))", "4"},
      {"IntToStr(StrPosEx('a', 'abca', 1))", "1"},
      {"IntToStr(StrPosEx('a', 'abca', 5))", "0"},
      {"IntToStr(StrPosEx('a', 'abca', 0))", "0"},
      {"BoolToStr(StrExists('abc', 'B'))", "True"},
      {"BoolToStr(StrExists('B', 'abc'))", "False"},
      {"BoolToStr(SameText('Abc', 'aBC'))", "True"},
      {"BoolToStr(SameText('Abc', 'aBd'))", "False"},
      {"SubStr('abcdef', 2, 3)", "bcd"},
      {"SubStr('abcdef', 5, 9)", "ef"},
      {"SubStr('abcdef', -3, 2)", "ab"},
      {"SubStr('abcdef', 7, 1)", ""},
      {"SubStr('abcdef', 2, 0)", ""},
      {"StrReplace('aAa', 'a', 'x')", "xxx"},
      {"StrReplace('one two', 'O', '0')", "0ne tw0"},
      {"StrReplace('abc', '', 'x')", "abc"},
      {"StrReplace('aaa', 'a', 'aa')", "aaaaaa"},
      {"IntToStr(StrLength('hello'))", "5"},
      {"StrToUpperCase('MiXed 1')", "MIXED 1"},
      {"StrToLowerCase('MiXed 1')", "mixed 1"},
      {"'[' + StrTrim('  two words  ') + ']'", "[two words]"},
  });
}

TEST_F(ScriptApiTest, ConversionsIgnoreTheLocale) {
  // A locale with a decimal comma, where the machine has one.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because the returned pointer belongs to the C library and a later setlocale
  // may overwrite what it points to.
  const std::string saved = previous ? previous : "C";
  // The first locale the machine knows is taken. If it has none of them, the conversions are
  // tested under the locale already set.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_ALL, name)) break;
  // StrToFloat reads comma and point alike, so the two halves add up to 1. StrToInt reads
  // hexadecimal after '$' or 'x': 31 + 16 = 47. A text that is not a number throughout, or one
  // beyond 32 bits, gives 0 and no partial value. StrToBool accepts "true" in any case and "1";
  // other words such as "yes" are False.
  ExpectTexts({
      {"IntToStr(-42)", "-42"},
      {"IntToStr(2147483647)", "2147483647"},
      {"BoolToStr(True) + BoolToStr(False)", "TrueFalse"},
      {"FloatToStr(0.5)", "0.5"},
      {"FloatToStr(-1.25)", "-1.25"},
      {"FloatToStr(3)", "3"},
      {"FloatToStr(StrToFloat('0,5') + StrToFloat('0.5'))", "1"},
      {"FloatToStr(StrToFloat('-2.5E2 '))", "-250"},
      {"FloatToStr(StrToFloat('abc'))", "0"},
      {"IntToStr(StrToInt(' -17'))", "-17"},
      {"IntToStr(StrToInt('$1F') + StrToInt('x10'))", "47"},
      {"IntToStr(StrToInt('12a'))", "0"},
      {"IntToStr(StrToInt('99999999999'))", "0"},
      {"IntToStr(StrToInt(''))", "0"},
      {"BoolToStr(StrToBool('TRUE'))", "True"},
      {"BoolToStr(StrToBool('1'))", "True"},
      {"BoolToStr(StrToBool('0'))", "False"},
      {"BoolToStr(StrToBool('false'))", "False"},
      {"BoolToStr(StrToBool('yes'))", "False"},
  });
  // The locale belongs to the whole process, so without this the tests that run afterwards would
  // inherit it.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(ScriptApiTest, FileNamePartsAndDelimitedLists) {
  // A file name starts after the last backslash, slash or colon and ends before its last dot; a
  // dot in a folder's name starts no extension. In the lists a blank separates items as well, so
  // 'a b,c' has three. A delimiter as the very last character adds an empty item, but one followed
  // by a blank does not. Inside quotes the delimiter is plain text and a doubled quote stands for
  // one. An index outside the list gives the empty text.
  ExpectTexts({
      {"ExtractFileName('data\\maps\\big.map')", "big"},
      {"ExtractFileName('archive.tar.gz')", "archive.tar"},
      {"ExtractFileName('c:.cfg')", ""},
      {"ExtractFileName('data/noext')", "noext"},
      {"ExtractFileExt('data\\maps\\big.map')", ".map"},
      {"ExtractFileExt('data.d\\readme')", ""},
      {"ExtractFilePath('data\\maps\\big.map')", "data\\maps\\"},
      {"ExtractFilePath('big.map')", ""},
      // Char is the language's 8-bit number: delimiters and quotes go by code
      // (59 ';', 44 ',', 34 '"', 39 the single quote).
      {"IntToStr(GetDelimiterStringCount('a;b;c', 59, 34))", "3"},
      {"IntToStr(GetDelimiterStringCount('a;', 59, 34))", "2"},
      {"IntToStr(GetDelimiterStringCount('a; ', 59, 34))", "1"},
      {"IntToStr(GetDelimiterStringCount('', 59, 34))", "0"},
      {"IntToStr(GetDelimiterStringCount('a,,b', 44, 34))", "3"},
      {"IntToStr(GetDelimiterStringCount('a b,c', 44, 34))", "3"},
      {"GetDelimiterStringByIndex('''x;y'';z', 59, 39, 0)", "x;y"},
      {"GetDelimiterStringByIndex('''x;y'';z', 59, 39, 1)", "z"},
      {"GetDelimiterStringByIndex('\"a\"\"b\",c', 44, 34, 0)", "a\"b"},
      {"'[' + GetDelimiterStringByIndex('a,b', 44, 34, 2) + ']'", "[]"},
      {"'[' + GetDelimiterStringByIndex('a,b', 44, 34, -1) + ']'", "[]"},
      {"BoolToStr(IsDelimiterCharExists('  a;b', 59))", "True"},
      {"BoolToStr(IsDelimiterCharExists('ab', 59))", "False"},
  });
}

TEST_F(ScriptApiTest, DatesFormatLocalTimeAndFileAgesArePacked) {
  // 31 May 2024, 13:45:22: the date in the high half, the time in the low.
  const int32_t packed = int32_t((31u | 5u << 5 | 44u << 9) << 16 | (11u | 45u << 5 | 13u << 11));
  // The year is counted from 1980, so 2024 is stored as 44, and the seconds in steps of two, so 22
  // is stored as 11. An odd second cannot be expressed in this form.
  const std::string p = std::to_string(packed);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // The local year is taken from the C library, since the functions under test work in local time
  // as well.
  localtime_r(&now, &local);
  const std::string year = std::to_string(local.tm_year + 1900);
  // Written just now, so the age of this file must fall in the current year.
  WriteDataFile("aged.txt", "x");
  // In the patterns n stands for minutes, as m is the month, and quoted text is copied as it is.
  // The packed form has no milliseconds, so zzz gives 000. A packed value of 0 is no date and
  // formats to nothing, while a missing file has the age -1. The current time cannot be predicted,
  // so the last row checks its length: 2+1+2+1+2+1+3 = 12.
  ExpectTexts({
      {"DateTimeFormat('yy.mm.dd', " + p + ")", "24.05.31"},
      {"DateTimeFormat('hhnnss', " + p + ")", "134522"},
      {"DateTimeFormat('yyyy-m-d h:n:s \"at\" zzz', " + p + ")", "2024-5-31 13:45:22 at 000"},
      {"DateTimeFormat('yyyy', 0)", ""},
      {"IntToStr(FileAge('missing.txt'))", "-1"},
      {"DateTimeFormat('yyyy', FileAge('aged.txt'))", year},
      {"DateTimeNow('yyyy')", year},
      {"IntToStr(StrLength(DateTimeNow('hh:nn:ss.zzz')))", "12"},
  });
}

// The log's lines as "STYLE text" (the line numbers dropped).
std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    // getline stops at the line feed and leaves the carriage return of a "\r\n" ending on the
    // line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The style stands before the first bar and the text after the second, with the line number
    // between them. If there is no bar at all, first + 1 wraps round to 0, and the second search
    // comes up empty too.
    const size_t first = line.find('|'), second = line.find('|', first + 1);
    // A line without two bars is not a numbered entry and is left out, so the counts below concern
    // entries only.
    if (first == std::string::npos || second == std::string::npos) continue;
    // The text is taken up to the end of the line, so a bar inside it survives, and so does its
    // indentation, which the tests compare.
    lines.push_back(line.substr(0, first) + " " + line.substr(second + 1));
  }
  return lines;
}

TEST_F(ScriptApiTest, LogFunctionsWriteTheirStylesOnlyWhileTheLogIsOn) {
  // Changed for this test and set back to 1 at its end; the registers test expects to read 1
  // through IntSafeSleepTime.
  ScriptRegisters().SafeSleepTime = 0;
  // Of these calls eight leave a line. The two traces, LogEx with a caption alone and TimeLogReset
  // add none. LogClose is called once more than LogOpen on purpose: it still writes its brace, but
  // the depth does not go below zero, so "after" stands without indentation.
  Run("Log('plain'); ErrorLog('bad'); LogOpen('Start'); SafeLog('inside'); LogClose(); LogClose(); Log('after');"
      "Trace('nothing'); SafeTrace('nothing'); LogEx('caption only'); TimeLogReset; TimeLog('lap');");
  const std::string log = LogText();
  std::vector<std::string> lines = LogLines(log);
  // Asserted, because the checks below reach up to lines[7].
  ASSERT_EQ(lines.size(), 8u) << log;
  const std::vector<std::string> expected = {
      "LOG plain", "ERR bad", "BLOCK {    ----- Start -----", "LOG   inside", "NORMAL }", "NORMAL }", "LOG after"};
  // The first seven lines are fixed to the letter. The eighth holds a measured time, so just its
  // style and its caption are checked.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), expected) << log;
  EXPECT_EQ(lines[7].substr(0, 4), "TIM ");
  EXPECT_NE(lines[7].find("lap"), std::string::npos);

  EXPECT_EQ(Run("SetLogFileEnabled(False); if not GetLogFileEnabled then ConsoleWriteln('off');"
                "Log('hidden'); SafeLogOpen('hidden'); SafeLogClose();"
                "SetLogFileEnabled(True); if GetLogFileEnabled then ConsoleWriteln('on');"),
            "off\r\non\r\n");
  // Compared with the whole earlier text: neither the hidden calls nor the switching off and on
  // may leave a trace in the log.
  EXPECT_EQ(LogText(), log);
  ScriptRegisters().SafeSleepTime = 1;
}

TEST_F(ScriptApiTest, DebugValuesAndRegistersOutliveTheScriptThatSetThem) {
  // Values of each type are set by one script; C++ reads the registers directly, and further
  // scripts then read both the registers and the debug values.
  Run("SetgDbgInt3(7); SetgDbgFloat0(1.5); SetgDbgBool4(True); DScriptSetgDbgString0('zero'); SetgDbgString2('two');"
      "IntRegister3 := 5; BoolRegister1 := True; FloatRegister7 := 2.5; StringRegister7 := 'seven';"
      "IntStateMachineResult := 9;");
  EXPECT_EQ(ScriptRegisters().Int[3], 5);
  EXPECT_TRUE(ScriptRegisters().Bool[1]);
  EXPECT_EQ(ScriptRegisters().Float[7], 2.5f);
  EXPECT_EQ(ScriptRegisters().String[7].str(), "seven");
  EXPECT_EQ(ScriptRegisters().StateMachineResult, 9);
  // A neighbouring slot that was not set is read next to one that was: "70" is the 7 of slot 3
  // followed by the 0 of slot 2, and "zerotwo" ends with the empty slot 1. This shows that a
  // setter does not write into another slot.
  ExpectTexts({
      {"IntToStr(GetgDbgInt3) + IntToStr(GetgDbgInt2)", "70"},
      {"FloatToStr(GetgDbgFloat0)", "1.5"},
      {"BoolToStr(GetgDbgBool4) + BoolToStr(GetgDbgBool3)", "TrueFalse"},
      {"DScriptGetgDbgString0 + GetgDbgString2 + GetgDbgString1", "zerotwo"},
      {"IntToStr(IntRegister3) + StringRegister7 + FloatToStr(FloatRegister7)", "5seven2.5"},
      {"IntToStr(IntSafeSleepTime)", "1"},
      // pi is declared from the text "pi=3.14159265358979" as a Float.
      {"FloatToStr(pi)", "3.14159274101257"},
  });
  // The registers are shared by the scripts and the C++ code, so they go back to their defaults
  // for whatever runs next.
  ScriptRegisters() = TScriptRegisters{};

  // The registers are declared after the functions, group by group, 0 to 7
  // (after the LAN family's gLanEvent, whose family registers earlier).
  std::vector<std::string> names;
  // Read from the host in the order of declaration, which is what is under test.
  for (int i = 0; i < Host().VariableCount(); ++i) names.push_back(Host().GetVariable(i)->Name);
  std::vector<std::string> expected = {"gLanEvent"};
  // Four groups of eight, with gLanEvent before them and the two single variables after, make 35
  // names.
  for (const char* group : {"IntRegister", "BoolRegister", "FloatRegister", "StringRegister"})
    for (int i = 0; i < 8; ++i) expected.push_back(group + std::to_string(i));
  expected.insert(expected.end(), {"IntStateMachineResult", "IntSafeSleepTime"});
  // The lists must agree in full, so a new script variable has to be entered here at its place in
  // the order.
  EXPECT_EQ(names, expected);
}

TEST_F(ScriptApiTest, HandleTestsAndClassNames) {
  TXPlayer* player = players.AddPlayer();
  TXGroup* group = AddGroup(player, 0, 0);
  // A local object: its handle is of use while it lives, which is up to the end of this test.
  TXGameObject object;
  // The handles become decimal text so that they can be put into the script source. The group's
  // handle comes from GroupHandleEncode, not from a ScriptId as with the other two.
  const std::string o = std::to_string(object.ScriptId.Handle()), p = std::to_string(player->ScriptId.Handle()),
                    g = std::to_string(GroupHandleEncode(group));
  // Each of the three kind tests gets a handle of its own kind and one of another, so an answer of
  // True for everything would fail. The class name look-up knows the object and the player, but
  // gives the empty text for the encoded group handle and for 0.
  ExpectTexts({
      {"BoolToStr(IsGameObjectByHandle(" + o + ")) + BoolToStr(IsGameObjectByHandle(" + p + "))", "TrueFalse"},
      {"BoolToStr(IsPlayerByHandle(" + p + ")) + BoolToStr(IsPlayerByHandle(" + o + "))", "TrueFalse"},
      {"BoolToStr(IsGroupByHandle(" + g + ")) + BoolToStr(IsGroupByHandle(" + o + "))", "TrueFalse"},
      {"BoolToStr(IsElementByHandle(-4))", "False"},
      {"GetObjectClassNameByHandle(" + o + ") + ' ' + GetObjectClassNameByHandle(" + p + ")", "TXGameObject TXPlayer"},
      {"'[' + GetObjectClassNameByHandle(" + g + ") + GetObjectClassNameByHandle(0) + ']'", "[]"},
      {"GetDetectClassName(" + o + ") + BoolToStr(GetDetectClassInstance(" + o + "))", "TXGameObjectTrue"},
      {"BoolToStr(GetDetectClassInstance(12345))", "False"},
      {"IntToStr(GetCoreVersion) + '[' + GetBuildVersion + GetMapVersion + ']' + IntToStr(GetMapCoreVersion)", "1[]0"},
  });
}

// The file functions work inside the save folder; sources may come from the
// game folder too; absolute names and ".." are refused with one log line.
TEST_F(ScriptApiTest, FileFunctionsStayInsideTheSaveFolder) {
  // Used below as a prefix, so it has to end with a separator.
  const std::string save = GetSaveDirectory();
  std::filesystem::create_directories(save);
  // Lies in the game folder, not in the save folder, so it can serve as a source that is read from
  // there.
  WriteDataFile("data/source.txt", "from the game");
  test::TempFolder outside;
  // Stands for a file elsewhere on the disk; its content shows at the end whether a script call
  // reached it.
  WriteWholeFile(outside / "victim.txt", "keep");

  // The source is copied into a subfolder that did not exist, on to b.txt and moved to c.txt. The
  // first rename must fail because d.txt is there, which leaves c.txt for the second one to turn
  // into e.txt. The last line looks for one file in the save folder and one in the game folder.
  Run("CopyFileStream('data\\source.txt', 'copies\\a.txt');"
      "CopyFileStream('copies\\a.txt', 'b.txt');"
      "MoveFileStream('b.txt', 'c.txt');"
      "CopyFileStream('data\\source.txt', 'd.txt');"
      "RenameFileStream('c.txt', 'd.txt');"
      "RenameFileStream('c.txt', 'e.txt');"
      "DeleteFileStream('copies\\a.txt');"
      "if IsFileExists('e.txt') and IsFileExists('data\\source.txt') then ConsoleWriteln('found');");
  EXPECT_FALSE(std::filesystem::exists(save + "copies/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(save + "b.txt"));
  EXPECT_FALSE(std::filesystem::exists(save + "c.txt")) << "renamed to e.txt; d.txt stood in the way first";
  EXPECT_EQ(ReadWholeFile(save + "e.txt"), "from the game");
  EXPECT_EQ(ReadWholeFile(save + "d.txt"), "from the game");
  EXPECT_EQ(ScriptConsoleText(), "found\r\n");

  const std::string victim = outside / "victim.txt";
  const std::string logBefore = LogText();
  // Each call has one name that leads out: an absolute name to delete, as target and as source,
  // and ".." at the start of a target and in its middle. In the last, x\..\.. goes down one level
  // and up two, so looking at the beginning of the name would not be enough.
  for (const std::string& call : std::vector<std::string>{
           "DeleteFileStream('" + victim + "')", "CopyFileStream('d.txt', '" + victim + "')",
           "MoveFileStream('d.txt', '..\\..\\moved.txt')", "CopyFileStream('" + victim + "', 'stolen.txt')",
           "RenameFileStream('d.txt', 'x\\..\\..\\renamed.txt')"}) {
    // The log grows by appending, so what lies beyond this length afterwards was written by this
    // one call.
    const std::string before = LogText();
    Run(call + ";");
    const std::string added = LogText().substr(before.size());
    // One line for each refusal: a call must neither fail silently nor report twice.
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << call << "\n" << added;
    EXPECT_NE(added.find("refused"), std::string::npos) << call;
  }
  EXPECT_EQ(ReadWholeFile(victim), "keep");
  // d.txt is the source of the refused move and rename, so it must still be in its place.
  EXPECT_TRUE(std::filesystem::exists(save + "d.txt"));
  EXPECT_FALSE(std::filesystem::exists(save + "stolen.txt"));
}

// The sample game's start script, run as the project runs it: the global
// code of the sample's global declarations.
TEST_F(ScriptApiTest, TheSampleStartScriptRunsAsTheGlobalCode) {
  // The real sample files are copied into the test's data folder, so a change to their log output
  // has to be followed in the lines expected below.
  for (const char* name : {"globals.txt", "start.pas"}) {
    std::string text;
    ASSERT_TRUE(ReadTextFile(enginetest::SourcePath(std::string("samples/data/scripts/") + name), text));
    WriteDataFile(std::string("data/scripts/") + name, text);
  }
  // There is no Run in this test: loading the declarations is what makes the start script run, and
  // the log is its visible result.
  Host().LoadGlobalDeclarations("data\\scripts\\globals.txt");
  // The same key as in the script. It is carried from one NextRandom call to the next, so three
  // calls give the first three values of the sequence.
  int64_t key = 2024;
  std::string values;
  // Joined by single blanks with none at the end, as the script writes them.
  for (int i = 0; i < 3; ++i) values += (i ? " " : "") + FloatToText(NextRandom(key));
  std::vector<std::string> lines = LogLines(LogText());
  // Asserted, as the checks below index the lines up to 6.
  ASSERT_EQ(lines.size(), 7u) << LogText();
  EXPECT_EQ(lines[0], "BLOCK {    ----- Ulmar sample -----");
  EXPECT_EQ(lines[1], "LOG   Engine build , core version 1") << "no project bound here";
  EXPECT_EQ(lines[2], "LOG   Map files begin with ");
  // The rest of this line is not fixed, so the comparison stops after the 14 characters of the
  // prefix.
  EXPECT_EQ(lines[3].substr(0, 14), "LOG   Started ");
  EXPECT_EQ(lines[4], "LOG   Wide text Greek, 0 units: ") << "no resource here";
  // Ties the script's RandomExt to the C++ generator: the same key must give the same three
  // numbers, to the last printed digit.
  EXPECT_EQ(lines[5], "LOG   RandomExt from the key 2024: " + values);
  EXPECT_EQ(lines[6], "NORMAL }");
}

}  // namespace
}  // namespace engine
