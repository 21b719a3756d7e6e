// Locale tables with their include macros, wide text tables, and both
// kinds of table list, read from files on disk.
#include "content/tables/texttables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "script/varstack.h"
#include "tests/support/test_paths.h"

using namespace engine;
using engine::test::ReadWholeFile;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {

// A locale table file written by the variable stack's own writer; the
// entries go in as given, duplicates included.
std::string WriteLocaleTable(const TempFolder& folder, const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& entries) {
  TXStateMachineStack stack;
  // Entries go straight into Items, with no lookup by key, so two equal keys both reach the file
  // and a test can see which one the reader prefers.
  for (const auto& [key, text] : entries) stack.Items.push_back({key, text, TXStateMachineStack::kWrittenKind});
  TMemoryStream m;
  stack.WriteToStream(m);
  WriteWholeFile(folder / name, std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size())));
  return folder / name;
}

// Appends v with its lowest byte first. The cast to unsigned keeps the bit pattern of negative
// values: -2 becomes FE FF FF FF, and 0x40000000 becomes 00 00 00 40.
void PutInt32(std::string& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out += char(uint32_t(v) >> (8 * i));
}

// The wide table file form: count, then per string its length in code
// units and the UTF-16 LE code units.
std::string WideTableBytes(const std::vector<std::u16string>& strings) {
  std::string out;
  PutInt32(out, int32_t(strings.size()));
  for (const std::u16string& s : strings) {
    // The length counts code units, not bytes: u"Key=first" stores 9 and is followed by 18 bytes.
    PutInt32(out, int32_t(s.size()));
    for (char16_t c : s) out += char(c & 0xFF), out += char(c >> 8);
  }
  return out;
}

// Encodes each code unit by itself, so the input must not hold surrogate pairs. U+0434 takes the
// two-byte branch: 0xC0 | 0x10 and 0x80 | 0x34 give D0 B4.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Builds a list file with one struct per pair of file name and ID. An empty string leaves its
// whole line out, so a test can show what the loader does when a field is absent rather than
// empty.
std::string ListFile(const std::vector<std::pair<std::string, std::string>>& tables) {
  std::string text = "section.begin\n";
  for (const auto& [file, id] : tables) {
    text += "   [*] : struct.begin\n";
    if (!file.empty()) text += "      FileName = " + file + "\n";
    if (!id.empty()) text += "      ID = " + id + "\n";
    text += "   struct.end\n";
  }
  return text + "section.end\n";
}

}  // namespace

// ---------------------------------------------------------------------------
// Locale tables

TEST(LocaleTable, ReadsTheVariableStackFormAndAnswersTheLastEqualKey) {
  TempFolder folder;
  // "Greet" and "GREET" differ only in case, so one lookup matches two entries. The equals sign
  // inside the "Title" text must come back intact, since this form stores key and text apart.
  std::string file = WriteLocaleTable(
      folder, "en.loc",
      {{"Greet", "Hello"}, {"Title", "Ulmar = the game"}, {"GREET", "Hi"}, {"Empty", ""}, {"NoValue", ""}});
  TXLocaleTable table;
  // Set before the load to show that LoadFromFile does not put the path it was given into
  // FileName.
  table.FileName = "kept";
  table.LoadFromFile(file);
  EXPECT_EQ(table.FileName, "kept");
  EXPECT_EQ(table.GetText("greet"), "Hi");
  EXPECT_EQ(table.GetText("title"), "Ulmar = the game");
  // A stored empty text and an unknown key give the same answer, so GetText alone cannot tell
  // whether a key exists.
  EXPECT_EQ(table.GetText("Empty"), "");
  EXPECT_EQ(table.GetText("Missing"), "");

  // A load replaces; a missing file leaves the table empty.
  table.LoadFromFile(folder / "missing.loc");
  // The count is checked as well as the text, because GetText would answer "" for an unknown key
  // even if other entries had survived.
  EXPECT_EQ(table.Store().GetCount(), 0);
  EXPECT_EQ(table.GetText("Greet"), "");
}

TEST(LocaleTable, CorruptFilesLeaveAnEmptyTable) {
  TempFolder folder;
  std::string good = ReadWholeFile(WriteLocaleTable(folder, "good.loc", {{"A", "1"}, {"B", "2"}}));
  // The first case keeps 2 bytes of the file and the second drops its last 3. The third holds the
  // little-endian values 1 and 0x7FFFFFFF with nothing after them; its size of 8 is passed
  // explicitly because the literal contains zero bytes, which would otherwise end the string after
  // the first byte.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut in the count", good.substr(0, 2)},
      {"cut in an entry", good.substr(0, good.size() - 3)},
      {"length beyond the end", std::string("\x01\x00\x00\x00\xFF\xFF\xFF\x7F", 8)},
  };
  for (const Case& c : cases) {
    WriteWholeFile(folder / "bad.loc", c.bytes);
    TXLocaleTable table;
    // The table is filled from the good file first, so a count of 0 afterwards proves that the
    // failed load removed the old entries.
    table.LoadFromFile(folder / "good.loc");
    ASSERT_EQ(table.GetText("A"), "1");
    table.LoadFromFile(folder / "bad.loc");
    // Loading is all or nothing: with only the tail of the file cut off, the entries before the
    // cut are not kept either.
    EXPECT_EQ(table.Store().GetCount(), 0) << c.name;
  }
}

TEST(LocaleTableList, ListFileIdsDefaultToEmptyAndMatchIgnoringCase) {
  TempFolder folder;
  WriteLocaleTable(folder, "en.loc", {{"Greet", "Hello"}});
  WriteLocaleTable(folder, "de.loc", {{"Greet", "Hallo"}});
  // none.loc is never written. Its table must still take place 2 in the list, with its ID and no
  // texts.
  WriteWholeFile(folder / "tables.txt",
                 ListFile({{folder / "en.loc", "English"}, {folder / "de.loc", ""}, {folder / "none.loc", "Missing"}}));

  TXLocaleTableList list;
  list.AddTable();  // replaced by the load
  list.LoadFromFile(folder / "tables.txt");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetTable(0)->ID, "English");
  EXPECT_EQ(list.GetTable(0)->FileName, folder / "en.loc");
  // AddTable gives a new table its index as ID, as checked further down, but a list file entry
  // without an ID line ends with an empty one.
  EXPECT_EQ(list.GetTable(1)->ID, "");  // not "1"
  EXPECT_EQ(list.IndexOfTable("ENGLISH"), 0);
  EXPECT_EQ(list.IndexOfTable("1"), -1);
  EXPECT_EQ(list.GetTableText("english", "greet", false), "Hello");
  // An empty ID is searched like any other and finds the second table; it does not mean "no
  // table".
  EXPECT_EQ(list.GetTableText("", "Greet", false), "Hallo");
  EXPECT_EQ(list.GetTableText("Missing", "Greet", false), "");
  // An unknown ID answers "" just like the known table "Missing", whose file could not be read.
  EXPECT_EQ(list.GetTableText("French", "Greet", false), "");
  EXPECT_EQ(list.GetTableTextByIndex(1, "Greet", false), "Hallo");
  // With three tables the valid indices are 0 to 2, so these are the values just outside each end
  // and the largest one. The text lookup asks for expansion too, so that path must also cope with
  // a table that does not exist.
  for (int32_t index : {-1, 3, INT32_MAX}) {
    EXPECT_EQ(list.GetTableTextByIndex(index, "Greet", true), "") << index;
    EXPECT_EQ(list.GetTable(index), nullptr) << index;
  }

  // New tables are numbered by their index; a missing list file changes
  // nothing.
  list.Clear();
  // Numbering starts again at "0" after Clear, because the ID comes from the table's place in the
  // list and not from a running counter.
  EXPECT_EQ(list.AddTable()->ID, "0");
  EXPECT_EQ(list.AddTable()->ID, "1");
  list.LoadFromFile(folder / "missing.txt");
  // Unlike a table, which is emptied when its file is missing, the list keeps the two tables it
  // had.
  EXPECT_EQ(list.Count(), 2);
}

namespace {

// Tables for the macro cases: "T1" with the texts, a table with an empty
// ID, and a default table that also holds an empty key (so that a spurious
// empty entry would show as "X").
class IncludeMacros : public ::testing::Test {
 protected:
  void SetUp() override {
    // "self" includes its own text, and "ping" and "pong" include each other. They would expand
    // without end if texts already being expanded were not recognised.
    std::vector<std::pair<std::string, std::string>> t1 = {
        {"greet", "Hello"},
        {"a", "A"},
        {"b", "B"},
        {"nested", "<%include(T1;greet)%>"},
        {"self", "S%include(T1;self)%"},
        {"ping", "p%include(T1;pong)%"},
        {"pong", "q%include(T1;ping)%"},
        {"empty", ""},
    };
    // A chain k0 -> k1 -> ... -> k19 -> "end", each one include deeper.
    for (int i = 0; i < 20; ++i)
      t1.push_back({"k" + std::to_string(i), "%include(T1;k" + std::to_string(i + 1) + ")%"});
    // The loop's last entry, k19, refers to k20, so this text closes the chain and is the only one
    // in it without a macro.
    t1.push_back({"k20", "end"});
    // And a short one: s0 -> s1 -> s2 -> "end".
    t1.push_back({"s0", "%include(T1;s1)%"});
    t1.push_back({"s1", "%include(T1;s2)%"});
    t1.push_back({"s2", "end"});
    // A null node must be accepted here; the tables the tests use are added after this call.
    list_.LoadFromNode(nullptr);
    TXLocaleTable* table = list_.AddTable();
    table->ID = "T1";
    table->LoadFromFile(WriteLocaleTable(folder_, "t1.loc", t1));
    TXLocaleTable* unnamed = list_.AddTable();
    // AddTable has already set the ID to the index, "1", so it must be cleared by hand for this
    // table to be found under the empty ID.
    unnamed->ID = "";
    unnamed->LoadFromFile(WriteLocaleTable(folder_, "unnamed.loc", {{"greet", "from the unnamed table"}}));
    default_.LoadFromFile(WriteLocaleTable(folder_, "default.loc", {{"greet", "from the default"}, {"", "X"}}));
  }

  TempFolder folder_;
  TXLocaleTableList list_;
  // Not part of list_: each test decides whether the list uses it by setting DefaultTable to its
  // address or to null.
  TXLocaleTable default_;
};

}  // namespace

TEST_F(IncludeMacros, ExpandLikeTheirTables) {
  list_.DefaultTable = &default_;
  // Several entries in one macro are joined without a separator. A trailing comma adds nothing,
  // but an empty entry before a comma is looked up as the empty key, hence "XA". If the joined
  // result is empty, the macro stays as written, which covers missing keys, unknown tables and
  // empty texts alike. A macro ends at the first ")%", so "b)%" after it is plain text.
  struct Case {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"Hi %include(T1;greet)%!", "Hi Hello!"},
      {"%include(t1;greet)%", "Hello"},
      {"%include(greet)%", "from the default"},
      {"%include(T1;a,T1;b)%", "AB"},
      {"%include(T1;a,)%", "A"},
      {"%include(,T1;a)%", "XA"},
      {"%include(\"T1\";\"greet\")%", "Hello"},
      {"%include(\"T1;greet\")%", "Hello"},
      {"%include()%", "%include()%"},
      {"%include(T1;empty,T1;missing)%", "%include(T1;empty,T1;missing)%"},
      {"%include(Nowhere;greet)%", "%include(Nowhere;greet)%"},
      {"%include(T1;a)% and %include(T1;a)%", "A and A"},
      {"%include(T1;a)%b)%", "Ab)%"},
      {"[%include(T1;nested)%]", "[<Hello>]"},
      {"%include(T1;s0)%", "end"},
  };
  for (const Case& c : cases) EXPECT_EQ(list_.ExpandIncludes(c.text), c.expanded) << c.text;

  // Without a default table, a key alone looks in the table with an empty ID.
  list_.DefaultTable = nullptr;
  EXPECT_EQ(list_.ExpandIncludes("%include(greet)%"), "from the unnamed table");
  // Expansion happens at lookup and only on request; the stored text keeps its macro, as the next
  // check with false shows.
  EXPECT_EQ(list_.GetTableText("T1", "nested", true), "<Hello>");
  EXPECT_EQ(list_.GetTableText("T1", "nested", false), "<%include(T1;greet)%>");
}

TEST_F(IncludeMacros, ChainsBackToAnOpenTextAndDeepChainsStop) {
  // A text that includes itself keeps the inner macro, directly or through
  // another text.
  EXPECT_EQ(list_.ExpandIncludes("%include(T1;self)%"), "S%include(T1;self)%");
  // ping opens pong, and pong's macro leads back to ping, which is still open. So the result is
  // "p", then "q", then that macro unexpanded.
  EXPECT_EQ(list_.ExpandIncludes("%include(T1;ping)%"), "pq%include(T1;ping)%");
  // 21 nested includes: the text reached at depth 16 keeps its macro.
  static_assert(TXLocaleTableList::MaxIncludeDepth == 16);
  // k0 is reached at depth 1 and k15 at depth 16, where expansion stops. The result is therefore
  // the raw text of k15, which names k16.
  EXPECT_EQ(list_.ExpandIncludes("%include(T1;k0)%"), "%include(T1;k16)%");
  // Starting at k5, the text at depth 16 is k20. It holds no macro, so the chain just fits and
  // gives "end".
  EXPECT_EQ(list_.ExpandIncludes("%include(T1;k5)%"), "end");
}

// ---------------------------------------------------------------------------
// Wide tables

TEST(WideTable, StringsSplitAtTheFirstEqualsAndLaterKeysWin) {
  TempFolder folder;
  // Eight strings go in. "KEY" merges into "Key", while the two with empty keys stay apart, which
  // leaves seven items: Title 0, NoText 1, Formula 2, Key 3, the Greek key 4 and the unnamed ones
  // 5 and 6.
  WriteWholeFile(folder / "ui.wtb", WideTableBytes({
                                        u"Title=\u0423\u043b\u043c\u0430\u0440",
                                        u"NoText",
                                        u"Formula=a=b=c",
                                        u"Key=first",
                                        u"KEY=second",
                                        u"\u03a9mega=greek key",
                                        u"=unnamed",
                                        u"=unnamed too",
                                    }));
  TXWideTable table;
  table.LoadFromFile(folder / "ui.wtb");
  EXPECT_EQ(table.GetText("title"), u"\u0423\u043b\u043c\u0430\u0440");
  // A string without an equals sign becomes a key with an empty text. The index proves the item
  // exists, which the empty answer below could not.
  EXPECT_EQ(table.Store().IndexOf("NoText"), 1);
  EXPECT_EQ(table.GetText("NoText"), u"");
  EXPECT_EQ(table.GetText("Formula"), u"a=b=c");
  EXPECT_EQ(table.GetText("key"), u"second");
  EXPECT_EQ(table.Store().IndexOf("Key"), 3);  // one item, its text replaced
  // The key narrows to 8 bits: a code unit above 255 becomes "?".
  EXPECT_EQ(table.GetText("?mega"), u"greek key");
  // Empty keys always append.
  EXPECT_EQ(table.Store().Count(), 7);
  // Both unnamed items are stored, and the lookup answers the later one.
  EXPECT_EQ(table.GetText(""), u"unnamed too");
  // 7 is one past the last item; indices outside the store answer an empty text.
  EXPECT_EQ(table.Store().GetValue(7), u"");
  EXPECT_EQ(table.Store().GetValue(-1), u"");
}

TEST(WideTable, CharRangeCoversTheTexts) {
  TempFolder folder;
  // Cyrillic U+041F..U+0442 and Greek U+0393..U+03B9: the keys do not count.
  WriteWholeFile(folder / "mixed.wtb", WideTableBytes({u"ru=\u041f\u0440\u0438\u0432\u0435\u0442",
                                                       u"el=\u0393\u03b5\u03b9\u03ac", u"\uffff=\u0420"}));
  WriteWholeFile(folder / "blank.wtb", WideTableBytes({u"a=", u"b"}));
  WriteWholeFile(folder / "none.wtb", WideTableBytes({}));

  TXWideTable table;
  // Before any load the range is 0 to 255. The loads below replace it even when they find no text.
  EXPECT_EQ(table.MinCharCode, 0);
  EXPECT_EQ(table.MaxCharCode, 255);
  // In mixed.wtb the lowest unit is the Greek capital U+0393 and the highest is U+0442; U+FFFF
  // stands in a key and is ignored. Strings whose texts are all empty give 0 to 0. With no strings
  // at all, the minimum stays above the maximum, so min > max marks a table that holds nothing.
  struct Case {
    const char* file;
    int32_t min, max;
  } cases[] = {
      {"mixed.wtb", 0x0393, 0x0442},
      {"blank.wtb", 0, 0},
      {"none.wtb", INT32_MAX, -INT32_MAX},
      {"missing.wtb", INT32_MAX, -INT32_MAX},
  };
  // One table goes through all cases, so each load must restart the range; otherwise 0x0393 from
  // the first file would remain the minimum for none.wtb.
  for (const Case& c : cases) {
    table.LoadFromFile(folder / c.file);
    EXPECT_EQ(table.MinCharCode, c.min) << c.file;
    EXPECT_EQ(table.MaxCharCode, c.max) << c.file;
  }
  // Clear keeps the range.
  table.LoadFromFile(folder / "mixed.wtb");
  table.Clear();
  EXPECT_EQ(table.MinCharCode, 0x0393);
}

TEST(WideTable, CountsAndLengthsBeyondTheFileLeaveItEmpty) {
  TempFolder folder;
  // The layout is a 4-byte count, then for each string a 4-byte length and 6 bytes of text, 24
  // bytes in all. The variants below rely on these offsets.
  std::string good = WideTableBytes({u"a=1", u"b=2"});
  std::string hugeCount, negativeLength, longLength, negativeCount;
  PutInt32(hugeCount, 0x3FFFFFFF);
  // Everything from offset 4 on is kept, so only the count is wrong and two readable strings still
  // follow it.
  hugeCount += good.substr(4);
  negativeLength = good.substr(0, 4);
  PutInt32(negativeLength, -2);
  // Offset 8 is where the first string's text starts, so only that string's length has been
  // exchanged.
  negativeLength += good.substr(8);
  longLength = good.substr(0, 4);
  PutInt32(longLength, 0x40000000);  // 2 x L overflows 32 bits
  longLength += good.substr(8);
  PutInt32(negativeCount, -5);
  // The truncated case loses half of the last code unit. The two cases marked false are not
  // errors: a negative count reads as no strings, and bytes after the last string are ignored.
  struct Case {
    const char* name;
    std::string bytes;
    bool bad;  // empty afterwards, with an ERROR line
  } cases[] = {
      {"count beyond the bytes", hugeCount, true},         {"negative length", negativeLength, true},
      {"length beyond the bytes", longLength, true},       {"truncated string", good.substr(0, good.size() - 1), true},
      {"cut in the count", good.substr(0, 3), true},       {"empty file", "", true},
      {"negative count: no string", negativeCount, false}, {"trailing bytes are left", good + "xyz", false},
  };
  WriteWholeFile(folder / "good.wtb", good);
  // Static because the provider below has no capture and stays installed after this test has
  // ended, so the folder must outlive the test body.
  static TempFolder logFolder;
  LogSettings().LogFileEnabled = true;
  LogSettings().LogFileRoot = false;
  SetLogSaveFolderProvider([] { return logFolder.Path(); });
  int errors = 0;
  for (const Case& c : cases) {
    WriteWholeFile(folder / "t.wtb", c.bytes);
    TXWideTable table;
    // Starting from two strings shows that a bad file clears what was loaded before, and the range
    // along with it.
    table.LoadFromFile(folder / "good.wtb");
    ASSERT_EQ(table.Store().Count(), 2);
    table.LoadFromFile(folder / "t.wtb");
    if (c.bad) {
      EXPECT_EQ(table.Store().Count(), 0) << c.name;
      EXPECT_EQ(table.MinCharCode, INT32_MAX) << c.name;
      // Counts the log lines to expect; six of the eight cases are bad.
      ++errors;
    }
  }
  // The path is asked for before the log is closed, and the file is read only after closing, when
  // its content is complete.
  std::string logPath = LogFilePath();
  CloseLogFile();
  LogSettings().LogFileEnabled = false;
  ASSERT_FALSE(logPath.empty());
  // One ERROR line per bad file, naming it.
  std::string log = ReadWholeFile(logPath);
  const std::string line = "ERROR|";
  int lines = 0;
  for (size_t at = log.find(" not loaded : "); at != std::string::npos; at = log.find(" not loaded : ", at + 1)) {
    // Goes back from the message to the start of its line so that the level can be compared. On
    // the first line of the log there is no newline before it, and the line starts at 0.
    size_t start = log.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    EXPECT_EQ(log.compare(start, line.size(), line), 0) << log;
    ++lines;
  }
  // Equal numbers also show that neither the good file nor the two cases marked false wrote such a
  // line.
  EXPECT_EQ(lines, errors) << log;
  // The good cases: nothing for a negative count, both strings before the
  // trailing bytes.
  TXWideTable table;
  table.LoadFromFile(folder / "good.wtb");
  WriteWholeFile(folder / "t.wtb", negativeCount);
  table.LoadFromFile(folder / "t.wtb");
  EXPECT_EQ(table.Store().Count(), 0);
  WriteWholeFile(folder / "t.wtb", good + "xyz");
  table.LoadFromFile(folder / "t.wtb");
  EXPECT_EQ(table.GetText("b"), u"2");
  // Uses the log text read earlier; logging was already off during the reloads just above.
  EXPECT_NE(log.find("Wide table " + (folder / "t.wtb") + " not loaded"), std::string::npos) << log;
}

TEST(WideTableList, ListFileLoadsEachTableAndRemembersItsName) {
  TempFolder folder;
  WriteWholeFile(folder / "ru.wtb", WideTableBytes({u"Hello=\u041f\u0440\u0438\u0432\u0435\u0442"}));
  WriteWholeFile(folder / "el.wtb", WideTableBytes({u"Hello=\u0393\u03b5\u03b9\u03ac"}));
  // The third entry has neither file nor ID. It still becomes a table, the second one with an
  // empty ID.
  WriteWholeFile(folder / "list.txt", ListFile({{folder / "ru.wtb", "Russian"}, {folder / "el.wtb", ""}, {"", ""}}));
  TXWideTableList list;
  list.LoadFromFile(folder / "list.txt");
  EXPECT_EQ(list.FileName, folder / "list.txt");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetWideText("RUSSIAN", "hello"), u"\u041f\u0440\u0438\u0432\u0435\u0442");
  // Two tables have an empty ID, and the first of them, the Greek one, answers.
  EXPECT_EQ(list.GetWideText("", "Hello"), u"\u0393\u03b5\u03b9\u03ac");
  // "2" is the third table's index but not its ID, so nothing is found.
  EXPECT_EQ(list.GetWideText("2", "Hello"), u"");
  EXPECT_EQ(list.GetWideTextByIndex(1, "Hello"), u"\u0393\u03b5\u03b9\u03ac");
  EXPECT_EQ(list.GetWideTextByIndex(3, "Hello"), u"");
  EXPECT_EQ(list.GetWideTextByIndex(-1, "Hello"), u"");
  // The table without a file: empty, with the empty range.
  EXPECT_EQ(list.GetTable(2)->MinCharCode, INT32_MAX);
  // U+041F, the capital that starts the Russian text, is its lowest code unit; the Latin key does
  // not lower the minimum.
  EXPECT_EQ(list.GetTable(0)->MinCharCode, 0x041F);

  list.Clear();
  EXPECT_EQ(list.AddTable()->ID, "0");
  EXPECT_EQ(list.AddTable()->ID, "1");
}

// ---------------------------------------------------------------------------
// The sample game folder's tables, read the way the resource configuration
// reads them: names relative to the game folder, the single table from the
// folder's archive sample.pak.

TEST(TextTables, SampleTablesLoadFromTheGameFolder) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // The table names below are relative, so the process must stand in the samples folder while they
  // load.
  ASSERT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);
  TKRTApplicationFileIO archives;
  archives.MountPakFolder(ENGINE_SOURCE_DIR + "/samples/", false);

  TXLocaleTable main;
  // The names use backslashes, so the file layer must accept them as folder separators on this
  // platform too.
  main.LoadFromFile("data\\locale\\main.loc");
  TXLocaleTableList list;
  list.DefaultTable = &main;
  list.LoadFromFile("data\\locale\\languages.txt");
  TXWideTable wide;
  wide.LoadFromFile("data\\locale\\wide.wtb");
  // The old folder is restored before the checks, so that a failing ASSERT_EQ below cannot leave
  // later tests running in the samples folder. The tables keep their texts in memory and need no
  // more files.
  ASSERT_EQ(chdir(previous), 0);

  EXPECT_EQ(main.GetText("GameName"), "Ulmar");
  EXPECT_EQ(main.GetText("CORE.APP.TITLE"), "Ulmar sample");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetTableText("English", "Welcome", true), "Welcome to Ulmar, Commander!");
  EXPECT_EQ(list.GetTableText("german", "Welcome", true), "Willkommen in Ulmar, Kommandant!");
  // The stored text does contain a macro, so the greeting checked above really came from
  // expansion.
  EXPECT_NE(list.GetTableText("English", "Welcome", false).find("%include("), std::string::npos);

  EXPECT_EQ(Utf8(wide.GetText("Russian")), "Добро пожаловать");
  EXPECT_EQ(Utf8(wide.GetText("Greek")), "Καλώς ήρθατε");
  EXPECT_EQ(wide.MinCharCode, 0x0020);  // the blank between the words
  // U+044C is the last letter of the Russian text.
  EXPECT_EQ(wide.MaxCharCode, 0x044C);
}
