// The console's model: the word at the caret, the pick list on Ctrl+Space,
// the hint line, and running the typed text as a temporary script state.
#include "app/scripttools/scriptconsole.h"

#include <gtest/gtest.h>

#include "../../base/base_fixture.h"
#include "app/scripttools/scriptfields.h"
#include "platform/keycodes.h"
#include "script/scripthost.h"

namespace engine::app {
namespace {

TEST(ScriptConsole, TheWordAtTheCaretNeedsADelimiterOnBothSides) {
  struct Case {
    const char* line;
    int32_t caret;  // before the character at this index
    const char* word;
  } cases[] = {
      {"   Foo(bar);", 4, "Foo"},                           // inside an indented word followed by "("
      {"   Foo(bar);", 3, "Foo"},                           // before its first letter
      {"   Foo(bar);", 7, "bar"}, {"   Foo(bar);", 2, ""},  // on a blank
      {"   Foo(bar);", 6, ""},                              // on the "("
      {"   Foo(bar);", 11, ""},                             // on the line's last character
      {"   Foo(bar);", 12, ""},                             // beyond it
      {"Foo(bar);", 1, ""},                                 // a word at the first column
      {"x := abc", 6, ""},                                  // a word at the line's end
      {"x := abc;", 6, "abc"},    {"a.b[c]", 2, "b"},      {"", 0, ""},
  };
  TFormScriptEvaluate console;
  for (const Case& c : cases) {
    console.Editor.SetText(c.line);
    console.Editor.SetCaret(c.caret, 0);
    EXPECT_EQ(console.CaretWord(true), c.word) << c.line << " at " << c.caret;
    EXPECT_EQ(console.Editor.SelectedText(), c.word) << c.line << " at " << c.caret;
  }
}

TEST(ScriptConsole, CtrlSpaceInAWordOpensTheListFilteredByItAndTheChoiceReplacesIt) {
  TFormScriptEvaluate console;
  console.Editor.SetText("begin\r\n   consolewr('x');\r\nend;");
  console.Editor.SetCaret(6, 1);
  console.EditorCtrlSpace();
  TFrmScriptFields& fields = ScriptFieldsForm();
  EXPECT_TRUE(fields.Visible());
  EXPECT_EQ(fields.EditText(), "consolewr");
  EXPECT_EQ(console.Editor.SelectedText(), "consolewr");
  ASSERT_GE(fields.ItemIndex, 0);
  EXPECT_EQ(fields.Lines[size_t(fields.ItemIndex)].Symbol->Name, "ConsoleWrite");
  fields.EditKeyDown(platform::VK_DOWN);
  fields.EditKeyDown(platform::VK_RETURN);
  EXPECT_FALSE(fields.Visible());
  EXPECT_EQ(console.Editor.Line(1), "   ConsoleWriteln('x');");
  EXPECT_EQ(console.LabelHint, "procedure ConsoleWriteln(val: String)");
  // Freed here, as the program frees it before it ends: its window must not
  // outlive the platform's window list.
  FreeScriptFieldsForm();
}

TEST(ScriptConsole, ASpaceTypedWithCtrlIsDroppedAndTheHintFollowsTheCaret) {
  TFormScriptEvaluate console;
  console.Editor.SetText(" ConsoleClear;");
  console.Editor.SetCaret(1, 0);
  EXPECT_FALSE(console.EditorKeyPress(' ', true));
  EXPECT_EQ(console.Editor.Line(0), " ConsoleClear;");
  console.Editor.SetCaret(3, 0);
  console.EditorCaretMoved();
  EXPECT_EQ(console.LabelHint, "procedure ConsoleClear()");
  // A word that is not found keeps the hint line's text.
  console.Editor.SetCaret(13, 0);
  console.EditorCaretMoved();
  EXPECT_EQ(console.LabelHint, "procedure ConsoleClear()");
  EXPECT_TRUE(console.EditorKeyPress('x', false));
  EXPECT_EQ(console.Editor.Line(0), " ConsoleClearx;");
}

class ScriptConsoleRun : public test::EngineFolderTest {};

TEST_F(ScriptConsoleRun, ExecuteRunsTheTextOnceAndAutoCloseDecidesWhetherTheWindowStays) {
  ScriptConsoleText().clear();
  TFormScriptEvaluate& console = ScriptEvaluateForm();
  console.Editor.SetText("ConsoleWriteln('typed run');");
  console.AutoClose = false;
  console.ActionExecute();
  EXPECT_EQ(ScriptConsoleText(), "typed run\r\n");
  EXPECT_FALSE(console.Closed());
  EXPECT_EQ(&ScriptEvaluateForm(), &console);

  console.Editor.SetText("ConsoleWriteln(;");
  console.ActionExecute();
  EXPECT_NE(LogText().find("Compile script error: NewState"), std::string::npos) << LogText();

  console.Editor.SetText("ConsoleWriteln('and closes');");
  console.AutoClose = true;
  console.ActionExecute();
  EXPECT_TRUE(console.Closed());
  EXPECT_FALSE(ScriptEvaluateFormExists());
  // A closed console is forgotten: the next one starts afresh.
  EXPECT_EQ(ScriptEvaluateForm().Editor.Text(), "");
  EXPECT_EQ(ScriptConsoleText(), "typed run\r\nand closes\r\n");
  FreeScriptEvaluateForm();
}

TEST_F(ScriptConsoleRun, TextSavedToAFileLoadsBackAndAMissingFileKeepsTheEditor) {
  TFormScriptEvaluate console;
  console.Editor.SetText("var i: Integer;\r\ni := 2;");
  console.FilePath = folder.Path() + "/typed.aix";
  EXPECT_TRUE(console.ActionSaveFile());
  console.Editor.SetText("changed");
  EXPECT_TRUE(console.ActionLoadFile());
  EXPECT_EQ(console.Editor.Text(), "var i: Integer;\r\ni := 2;");
  console.FilePath = folder.Path() + "/missing.aix";
  EXPECT_FALSE(console.ActionLoadFile());
  EXPECT_EQ(console.Editor.LineCount(), 2);
}

TEST(ScriptConsole, OnEnterAndOnExitFireByTheWindowsActivity) {
  TFormScriptEvaluate console;
  std::vector<std::string> fired;
  console.SetOnExit([&](TFormScriptEvaluate&) { fired.push_back("exit"); });  // not active: fires at once
  console.SetOnEnter([&](TFormScriptEvaluate&) { fired.push_back("enter"); });
  console.FormActivate();
  console.FormDeactivate();
  console.SetOnEnter(nullptr);  // an empty handler fires OnExit first
  EXPECT_EQ(fired, (std::vector<std::string>{"exit", "enter", "exit", "exit"}));
}

}  // namespace
}  // namespace engine::app
