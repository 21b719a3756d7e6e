// Scripts keep trees of their own: real script text compiled and run on
// the whole API, trees saved into a save folder of the test's own and
// files listed from a game folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../api_fixture.h"
#include "../own_documents.h"
#include "base/files/platformhelpers.h"
#include "scriptapi/misc/misc.h"
#include "scriptapi/parser/parser.h"

namespace engine {
namespace {

// Runs small scripts through the script engine and compares what they print on the console with
// the expected text, to pin down how trees are created, searched, copied, freed, saved and filled
// from a folder listing. A script reaches a tree either through the active parser, which creating
// or selecting moves, or through a handle kept in an Integer variable. Some tests then look at the
// same state from C++, in the state machines' variables or on disk. The save folder is redirected
// for the fixture's lifetime, so a test that writes files leaves the user's documents alone.
class TreeScripts : public test::ScriptApiTest {
 protected:
  // Built after the base fixture and before the test body, so a script's save already goes to the
  // temporary folder. The redirection is an environment variable of the whole process, which is
  // why it has to live exactly as long as the fixture.
  test::OwnDocuments documents;
};

// The first row also shows that an empty name creates nothing: it answers handle 0, and the next
// row still finds no active parser.
TEST_F(TreeScripts, WithoutAnActiveParserOrWithABadHandleEveryRowAnswersItsDefault) {
  // Several answers are joined into one text, so read the expected strings piece by piece.
  // "00-1-1" is two counts of 0 followed by two failed searches of -1, and "000-1-1" is three
  // handles of 0, then an index and a largest name of -1. An empty text adds nothing, so the row
  // with an integer, a float and a text gives just "00".
  ExpectTexts({
      {"IntToStr(ParserCreate(''))", "0"},
      {"IntToStr(ParserGetActiveParserHandle())", "0"},
      {"'[' + ParserGetValueByKey('A') + ']'", "[]"},
      {"IntToStr(ParserGetIntValueByKey('A')) + FloatToStr(ParserGetFloatValueByKey('A'))", "00"},
      {"BoolToStr(ParserGetBoolValueByKey('A')) + BoolToStr(ParserCopyFromByKey('X')) + "
       "BoolToStr(ParserSaveToFile('t.txt')) + BoolToStr(ParserLoadFromFile('t.txt')) + "
       "BoolToStr(ParserGetFilesInRoot('*'))",
       "FalseFalseFalseFalseFalse"},
      {"IntToStr(ParserGetCountByKey('A')) + IntToStr(ParserGetCountByIndex(0)) + "
       "IntToStr(ParserFindChildIndexByEqualChildKey('A', '')) + "
       "IntToStr(ParserFindChildIndexByNotEqualChildKey('A', ''))",
       "00-1-1"},
      {"IntToStr(ParserGetIntValueByIndex(0)) + FloatToStr(ParserGetFloatValueByIndex(0)) + "
       "ParserGetValueByIndex(0)",
       "00"},
      {"IntToStr(ParserSelectByHandle(0)) + IntToStr(ParserAddChildByIndex(12345, 'A')) + "
       "IntToStr(ParserGetParent(0)) + IntToStr(ParserGetIndexOf(0)) + IntToStr(ParserGetMaxIntNameOfKey(0))",
       "000-1-1"},
  });
  // Wide getters put the empty text into their register, 300 naming 255.
  EXPECT_EQ(Run("var s: String;\n"
                "WideStringAssignString(255, 'full'); WideStringAssignString(3, 'full');\n"
                "ParserGetWideValueByKey('A', 300); ParserGetWideValueByIndexByHandle(0, 0, 3);\n"
                "ConsoleWriteln(IntToStr(WideStringLength(255)) + IntToStr(WideStringLength(3)));"),
            "00\r\n");
}

// The two searches are easiest to follow by child index. In the equal case the names are a, B, b
// at 0, 1, 2: 'b' is found at 2, 'z' gives -1, and the missing key 'Other' reads as empty, so it
// matches '' on the last child, 2. In the not-equal case the names are a, c and empty: the search
// for something other than 'a' passes over the empty text at 2 and stops at 1.
TEST_F(TreeScripts, TreesBehaveAsTheCasesSay) {
  struct Case {
    // Printed when the case fails, since the loop would otherwise not tell which script it was.
    const char* what;
    // May use the Integer variables h, g, p and c, which the loop declares in front of it, and
    // must print one line and no more.
    const char* code;  // a script writing one line
    // Written without the line end, which the loop appends.
    const char* expected;
  };
  // In the index case W, N and B sit at 0, 1 and 2. The writes at 5 and -1 change nothing and add
  // no child, so the count stays 3 and only N turns from 4 to 9. In the snapshot case a tree takes
  // the content of its own child Inner: X and Y arrive, while Z and Inner itself are gone, giving
  // count 2 and a count of 0 for Inner. Copying Down into its ancestor Up likewise removes Down,
  // and as Down was active, the active handle becomes 0.
  const Case cases[] = {
      {"a second create empties the tree and gives the same handle",
       "h := ParserCreate('Save.Units'); ParserSetIntValueByKey('Count', 3);\n"
       "g := ParserCreate('save.units'); ConsoleWriteln(BoolToStr(g = h) + IntToStr(ParserGetCountByHandle(h)));",
       "True0"},
      {"a dotted key is forced; the full name leaves the top node out",
       "ParserSelectByHandle(ParserGetParent(ParserCreate('X'))); ParserSetValueByKey('A.B', 'x');\n"
       "h := ParserSelectByKey('A.B');\n"
       "ConsoleWriteln(ParserGetFullKeyName(h) + ' ' + IntToStr(ParserGetCountByHandle(ParserGetParent(h))) + ' ' +\n"
       "  ParserGetKeyName(h) + ' ' + ParserGetValueByKeyByHandle(ParserGetParent(h), 'b'));",
       "A.B 1 B x"},
      {"a point and a comma read alike",
       "ParserCreate('F'); ParserSetValueByKey('P', '1.5'); ParserSetValueByKey('C', '1,5');\n"
       "ConsoleWriteln(FloatToStr(ParserGetFloatValueByKey('P')) + ' ' + FloatToStr(ParserGetFloatValueByKey('C')) +\n"
       "  ' ' + FloatToStr(ParserGetFloatValueByIndex(1)) + ' ' + FloatToStr(ParserGetFloatValueByKey('none')));",
       "1.5 1.5 1.5 0"},
      {"by index: a word reads -1, outside 0; by key a word reads 0",
       "ParserCreate('I'); ParserSetValueByKey('W', 'word'); ParserSetIntValueByKey('N', 4); "
       "ParserSetBoolValueByKey('B', True);\n"
       "ParserSetIntValueByIndex(5, 1); ParserSetIntValueByIndex(-1, 1); ParserSetIntValueByIndex(1, 9);\n"
       "ConsoleWriteln(IntToStr(ParserGetIntValueByIndex(0)) + ' ' + IntToStr(ParserGetIntValueByIndex(5)) + ' ' +\n"
       "  IntToStr(ParserGetIntValueByKey('W')) + ' ' + IntToStr(ParserGetIntValueByKey('N')) + ' ' +\n"
       "  ParserGetValueByKey('B') + BoolToStr(ParserGetBoolValueByIndex(2)) + ' ' + "
       "IntToStr(ParserGetCountByHandle(ParserGetActiveParserHandle())));",
       "-1 0 0 9 TrueTrue 3"},
      {"equal search from the last child",
       "h := ParserCreate('E'); ParserAddChildByIndex(h, '*'); ParserSetValueByKey('Name', 'a');\n"
       "ParserAddChildByIndex(h, '*'); ParserSetValueByKey('Name', 'B');\n"
       "ParserAddChildByIndex(h, '*'); ParserSetValueByKey('Name', 'b'); ParserSelectByHandle(h);\n"
       "ConsoleWriteln(IntToStr(ParserFindChildIndexByEqualChildKey('Name', 'b')) + ' ' +\n"
       "  IntToStr(ParserFindChildIndexByEqualChildKey('Name', 'z')) + ' ' +\n"
       "  IntToStr(ParserFindChildIndexByEqualChildKey('Other', '')));",
       "2 -1 2"},
      {"not-equal search skips empty texts",
       "h := ParserCreate('N'); ParserAddChildByIndex(h, '*'); ParserSetValueByKey('Name', 'a');\n"
       "ParserAddChildByIndex(h, '*'); ParserSetValueByKey('Name', 'c');\n"
       "ParserAddChildByIndex(h, '*'); ParserSetValueByKey('Name', ''); ParserSelectByHandle(h);\n"
       "ConsoleWriteln(IntToStr(ParserFindChildIndexByNotEqualChildKey('Name', 'a')) + ' ' +\n"
       "  IntToStr(ParserFindChildIndexByNotEqualChildKey('Name', '')));",
       "1 1"},
      {"the largest integer name",
       "h := ParserCreate('M'); ParserSetValueByKey('0', ''); ParserSetValueByKey('7', ''); "
       "ParserSetValueByKey('x', '');\n"
       "ConsoleWriteln(IntToStr(ParserGetMaxIntNameOfKey(h)) + ' ' + "
       "IntToStr(ParserGetMaxIntNameOfKey(ParserCreate('Empty'))));",
       "7 -1"},
      {"freeing the active tree leaves none; a later select finds nothing",
       "h := ParserCreate('Gone'); ParserSetValueByKey('K', 'v'); ParserFree('gone');\n"
       "ConsoleWriteln(IntToStr(ParserGetActiveParserHandle()) + IntToStr(ParserSelectByKey('Gone')) + "
       "IntToStr(ParserSelectByHandle(h)));",
       "000"},
      {"a freed subtree that holds the active parser makes it none",
       "ParserCreate('Top'); ParserSetValueByKey('Mid.Leaf', 'v'); ParserSelectByKey('Top.Mid.Leaf');\n"
       "ParserFree('Top'); ConsoleWriteln(IntToStr(ParserGetActiveParserHandle()));",
       "0"},
      {"freeing a top node by handle does nothing",
       "h := ParserCreate('Kept'); ParserSetValueByKey('K', 'v'); p := ParserGetParent(h); ParserFreeByHandle(p);\n"
       "ParserFreeByHandle(h); ConsoleWriteln(IntToStr(ParserSelectByHandle(p) - p) + ' ' + "
       "IntToStr(ParserSelectByKey('Kept')));",
       "0 0"},
      {"copying from a descendant reads a snapshot",
       "h := ParserCreate('Copy'); ParserSetValueByKey('Inner.X', '1'); ParserSetValueByKey('Inner.Y', '2');\n"
       "ParserSetValueByKey('Z', '3');\n"
       "ConsoleWriteln(BoolToStr(ParserCopyFromByKey('Copy.Inner')) + ' ' + IntToStr(ParserGetCountByHandle(h)) +\n"
       "  ' ' + ParserGetValueByKey('X') + ParserGetValueByKey('Y') + ' ' + IntToStr(ParserGetCountByKey('Inner')));",
       "True 2 12 0"},
      {"copying into an ancestor of the active parser",
       "h := ParserCreate('Up'); ParserSetValueByKey('Down.V', '5'); ParserSelectByKey('Up.Down');\n"
       "ConsoleWriteln(BoolToStr(ParserCopyToByHandle(h)) + ' ' + ParserGetValueByKeyByHandle(h, 'V') + ' ' +\n"
       "  IntToStr(ParserGetCountByHandle(h)) + ' ' + IntToStr(ParserGetActiveParserHandle()));",
       "True 5 1 0"},
      {"copying a named tree that does not exist changes nothing",
       "ParserCreate('Here'); ParserSetValueByKey('K', 'v');\n"
       "ConsoleWriteln(BoolToStr(ParserCopyFromByKey('Nowhere')) + ' ' + ParserGetValueByKey('K'));",
       "False v"},
      {"children by index and the new child's selection",
       "h := ParserCreate('Kids'); c := ParserAddChildByIndex(h, '*'); ParserSetValueByKey('Name', 'one');\n"
       "c := ParserAddChildByIndex(h, '*'); ParserSelectByHandle(h);\n"
       "ConsoleWriteln(IntToStr(ParserGetIndexOf(c)) + ' ' + ParserGetKeyIndex(h, 0) + ' ' + "
       "IntToStr(ParserGetCountByIndex(0)) + ' ' +\n"
       "  ParserGetValueByKeyByHandle(ParserSelectByHandleByIndex(h, 0), 'Name') + ' ' + "
       "BoolToStr(ParserIsValueExistsByKeyByHandle(h, '*')) + BoolToStr(ParserIsValueExistsByKeyByHandle(h, 'x')));",
       "1 * 1 one TrueFalse"},
  };
  // The cases share one fixture, so trees would pass from one to the next if nothing removed them.
  for (const Case& c : cases) {
    // Drops the trees of the case before. Without this a leftover active parser or a tree of the
    // same name could change the counts and handles the next case prints.
    Run("ParserFreeAll();");
    // The declarations come first because the cases hold statements only; a case need not use all
    // four variables.
    EXPECT_EQ(Run(std::string("var h, g, p, c: Integer;\n") + c.code), std::string(c.expected) + "\r\n") << c.what;
  }
}

// A wide text is stored as four hexadecimal digits for each character: 'A' is 0041 and 'b' is
// 0062, hence 00410062 when the value is read as ordinary text. The wide getter turns it back into
// Ab.
TEST_F(TreeScripts, WideTextsTravelThroughTheRegistersInCodedForm) {
  // The last part stores 'plain' through the ordinary setter and reads it with the wide getter.
  // Text that is not in the coded form comes through unchanged, so values written by either setter
  // can be read as wide text.
  EXPECT_EQ(Run("var s: String;\nvar h: Integer;\n"
                "h := ParserCreate('W'); WideStringAssignString(7, 'Ab'); ParserSetWideValueByKey('T', 7);\n"
                "ParserSetWideValueByIndex(0, 7); ParserGetWideValueByKey('T', 8); WideStringLoadToString(s, 8);\n"
                "ConsoleWriteln(ParserGetValueByKey('T') + ' ' + s);\n"
                "ParserSetValueByIndex(0, 'plain'); ParserGetWideValueByIndexByHandle(h, 0, 9); "
                "WideStringLoadToString(s, 9);\n"
                "ConsoleWriteln(s);"),
            "00410062 Ab\r\nplain\r\n");
}

// Trees can also hang on a group, a player or a state machine. Creating one twice differs by
// owner: the second create for a group empties its tree, while the second for a player keeps what
// was there.
TEST_F(TreeScripts, TheTreesOfGroupsPlayersAndMachinesByHandle) {
  TXPlayer* player = players.AddPlayer();
  test::FixtureGroup* group = AddGroup(player, 0, 0);
  group->HasMachine = true;
  // Lives on the test's stack and belongs to no player or group, so the script can reach it only
  // by its handle.
  TXStateMachine machine;
  // The handles are known only at run time, so they are pasted into the script text as decimal
  // numbers.
  const std::string gr = std::to_string(GroupHandleEncode(group)), pl = std::to_string(player->ScriptId.Handle()),
                    sm = std::to_string(machine.ScriptId.Handle());
  // The expected lines in turn: 00, as neither the group nor the player has a tree before one is
  // created; 0, as the second group create dropped 'Order'; 5, as the second player create kept
  // 'Gold'; and 00, as freeing the machine's tree leaves no active parser and nothing to select.
  EXPECT_EQ(Run("var h: Integer;\n"
                "ConsoleWriteln(IntToStr(ParserSelectGroup(" +
                gr + ")) + IntToStr(ParserSelectPlayer(" + pl +
                ")));\n"
                "ParserCreateGroup(" +
                gr +
                "); ParserSetValueByKey('Order', 'hold');\n"
                "h := ParserCreateGroup(" +
                gr +
                "); ConsoleWriteln(IntToStr(ParserGetCountByHandle(h)));\n"
                "ParserCreatePlayer(" +
                pl +
                "); ParserSetValueByKey('Gold', '5');\n"
                "h := ParserCreatePlayer(" +
                pl +
                "); ConsoleWriteln(ParserGetValueByKey('Gold'));\n"
                "h := ParserCreateStateMachineByHandle(" +
                sm +
                "); ParserSetValueByKey('Memo', 'x');\n"
                "ParserFreeStateMachineByHandle(" +
                sm +
                ");\n"
                "ConsoleWriteln(IntToStr(ParserGetActiveParserHandle()) + IntToStr(ParserSelectStateMachineByHandle(" +
                sm + ")));"),
            "00\r\n0\r\n5\r\n00\r\n");
  // The free by handle is seen from C++ too: the machine's variables hold no tree any more.
  EXPECT_EQ(machine.Variables->Parser(), nullptr);
  // Stops the test here on null, because the next check reads through this pointer.
  ASSERT_NE(player->GlobalStateMachine().Variables->Parser(), nullptr);
  // A player's tree is kept in the variables of the player's global state machine, so C++ code and
  // scripts share one and the same tree.
  EXPECT_EQ(player->GlobalStateMachine().Variables->Parser()->ReadString("Gold", ""), "5");

  // The running machine's own tree, made and freed from its state.
  machine.AddScriptState("Keep",
                         "ParserCreateCurrentStateMachine(); ParserSetIntValueByKey('Seen', 1);\n"
                         "ConsoleWriteln(IntToStr(ParserGetIntValueByKey('Seen')));\n"
                         "ParserFreeCurrentStateMachine(); ConsoleWriteln(IntToStr(ParserGetActiveParserHandle()) + "
                         "IntToStr(ParserSelectCurrentStateMachine()));");
  // The console text of the last script stays in the buffer after it ran, and it would stand in
  // front of what the state prints.
  ScriptConsoleText().clear();
  // The calls for the current machine need one that is running, so this script runs as a state of
  // the machine and not through Run.
  machine.ExecuteStateByName("Keep");
  // The 1 is the value read back while the tree exists. The 00 after the free stands for no active
  // parser and a select that finds nothing.
  EXPECT_EQ(ScriptConsoleText(), "1\r\n00\r\n");
}

// Loading replaces the content of the target node and does not merge: 'Old' is gone from 'In'
// after the load, which leaves the trailing space in the expected line.
TEST_F(TreeScripts, SavedTreesLoadIntoAnotherNodeAsTheyWere) {
  // Four children come back: A, B with C below it, and two named '*', since setting '*' adds a
  // child each time. The load of a missing file answers False and still empties the active tree,
  // 'In', so its count is 0. The last line shows that paths leading up out of the save folder, or
  // absolute ones, are refused for saving and, in the case of '..', for loading.
  EXPECT_EQ(Run("var h, g: Integer;\n"
                "h := ParserCreate('Out'); ParserSetValueByKey('A', '1'); ParserSetFloatValueByKey('B.C', 2.5);\n"
                "ParserSetValueByKey('*', 'first'); ParserSetValueByKey('*', 'second');\n"
                "ConsoleWriteln(BoolToStr(ParserSaveToFile('trees\\out.txt')));\n"
                "g := ParserCreate('In'); ParserSetValueByKey('Old', 'x');\n"
                "ConsoleWriteln(BoolToStr(ParserLoadFromFileByHandle(g, 'trees\\out.txt')) + ' ' +\n"
                "  IntToStr(ParserGetCountByHandle(g)) + ' ' + ParserGetValueByKeyByHandle(g, 'B.C') + ' ' +\n"
                "  ParserGetKeyIndex(g, 2) + ParserGetValueByIndexByHandle(g, 3) + ' ' + "
                "ParserGetValueByKeyByHandle(g, 'Old'));\n"
                "ConsoleWriteln(BoolToStr(ParserLoadFromFile('trees\\missing.txt')) + ' ' +\n"
                "  IntToStr(ParserGetCountByHandle(ParserGetActiveParserHandle())));\n"
                "ConsoleWriteln(BoolToStr(ParserSaveToFileByHandle(h, '..\\out.txt')) + "
                "BoolToStr(ParserSaveToFileByHandle(h, '/tmp/out.txt')) + "
                "BoolToStr(ParserLoadFromFileByHandle(g, '..\\out.txt')));"),
            "True\r\nTrue 4 2.5 *second \r\nFalse 0\r\nFalseFalseFalse\r\n");
  // The script's backslash became a folder separator, and the save made the 'trees' folder itself,
  // as the test never creates it.
  EXPECT_TRUE(std::filesystem::is_regular_file(GetSaveDirectory() + "trees/out.txt"));
  // The refused saves put nothing into the game folder either.
  EXPECT_FALSE(std::filesystem::exists(folder / "out.txt"));
}

// Putting a folder in the file's place makes the write fail whatever rights the test runs with.
TEST_F(TreeScripts, SavingAnswersFalseWhenTheFileCannotBeWritten) {
  // A folder stands where the file should go.
  std::filesystem::create_directories(GetSaveDirectory() + "blocked/out.txt");
  // The second save, in the same script, shows that a failed one does not keep the next from
  // working.
  EXPECT_EQ(Run("ParserCreate('T'); ParserSetValueByKey('A', '1');\n"
                "ConsoleWriteln(BoolToStr(ParserSaveToFile('blocked\\out.txt')) + "
                "BoolToStr(ParserSaveToFile('fine.txt')));"),
            "FalseTrue\r\n");
}

// The found names become the values of children that are named 0, 1 and so on, and they replace
// the former content of the active tree.
TEST_F(TreeScripts, FilesInAFolderBecomeNumberedChildren) {
  WriteDataFile("lists/one.map", "1");
  WriteDataFile("lists/two.map", "2");
  // Lies in the same folder but does not match the pattern, so it must not be counted.
  WriteDataFile("lists/other.txt", "3");
  // Matches *.map by name but is a folder. The count of 2 below shows that only files are listed.
  std::filesystem::create_directories(folder / "lists/sub.map");
  // The last line of the script covers two failures: a pattern without a match answers False and
  // leaves the tree empty, and a path that leads out with '..' is refused.
  const std::vector<std::string> lines = Lines(
      "var h: Integer;\n"
      "h := ParserCreate('Files'); ParserSetValueByKey('Old', 'x');\n"
      "ConsoleWriteln(BoolToStr(ParserGetFilesInRoot('lists\\*.map')) + ' ' + "
      "IntToStr(ParserGetCountByHandle(h)) + ' ' +\n"
      "  ParserGetKeyIndex(h, 0) + ParserGetKeyIndex(h, 1) + ' ' + IntToStr(ParserGetMaxIntNameOfKey(h)));\n"
      "ConsoleWriteln(ParserGetValueByIndex(0));\n"
      "ConsoleWriteln(ParserGetValueByIndex(1));\n"
      "ConsoleWriteln(BoolToStr(ParserGetFilesInRoot('lists\\*.none')) + ' ' + "
      "IntToStr(ParserGetCountByHandle(h)) + ' ' + BoolToStr(ParserGetFilesInRoot('..\\*')));");
  // The checks below index into the lines, so a wrong number has to stop the test.
  ASSERT_EQ(lines.size(), 4u);
  // Two children named 0 and 1, with 1 the largest integer name; 'Old' is no longer among them.
  EXPECT_EQ(lines[0], "True 2 01 1");
  // Compared as a set because the order in which a folder lists its files is not fixed.
  EXPECT_EQ(std::set<std::string>({lines[1], lines[2]}), std::set<std::string>({"one.map", "two.map"}))
      << "in the order the folder gives them";
  EXPECT_EQ(lines[3], "False 0 False");
}

}  // namespace
}  // namespace engine
