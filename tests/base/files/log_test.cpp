/*
 * Checks the logger through the text it leaves in the log file, the path of that file and the
 * strings its functions return. A case adjusts LogSettings, the timer or the dialog where needed,
 * writes some lines and then compares the log text as a whole or by pattern. Settings, save folder
 * provider and assertion state are reached through free functions, so they are shared by the
 * cases, and the two that replace the provider or cancel the dialog reset it at the end.
 */
#include "base/files/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "../base_fixture.h"
#include "platform/messages.h"
#include "platform/paths.h"

using namespace engine;
using engine::test::ReadWholeFile;
using engine::test::TempFolder;

namespace {
class LogTest : public engine::test::EngineFolderTest {
 protected:
  std::string Contents() { return LogText(); }
};
using engine::test::ScriptedMessages;
}  // namespace

TEST_F(LogTest, DisabledWritesNothingAndMakesNoFolder) {
  LogSettings().LogFileEnabled = false;
  EXPECT_EQ(LogError("x"), "x");
  LogBlockBegin("b");
  LogTimer("t");
  EXPECT_FALSE(std::filesystem::exists(folder / "log"));
  EXPECT_EQ(LogFilePath(), "");
}

// Numbers start at 0 and count brace lines too. A block's opening line is written before the level
// rises and its closing brace after it falls, so both stand at the outer indent. The unmatched end
// still writes a brace and uses up number 7.
TEST_F(LogTest, LinesCarryStyleNumberAndBlockIndent) {
  EXPECT_EQ(LogError("first"), "first");
  LogNormal("second");
  LogBlockBegin("outer");
  LogInfo("inside");
  LogMessage("msg");
  LogErr("err");
  LogBlockEnd();
  LogBlockEnd();  // without a matching begin: stays at level 0
  LogNormal("after");
  EXPECT_EQ(Contents(),
            "ERROR|  0 |first\r\n"
            "NORMAL|  1 |second\r\n"
            "BLOCK|  2 |{    outer\r\n"
            "INFO|  3 |  inside\r\n"
            "LOG|  4 |  msg\r\n"
            "ERR|  5 |  err\r\n"
            "NORMAL|  6 |}\r\n"
            "NORMAL|  7 |}\r\n"
            "NORMAL|  8 |after\r\n");
  EXPECT_EQ(LogFilePath().rfind(folder.Path() + "log/", 0), 0u);
  EXPECT_TRUE(std::regex_match(std::filesystem::path(LogFilePath()).filename().string(),
                               std::regex(R"(\d\d\.\d\d\.\d\d\.\d\d\.\d\d\.\d\d\.log)")));
}

TEST_F(LogTest, BlocksNestAtMostFourteenLevels) {
  for (int i = 0; i < 15; ++i) LogBlockBegin("b");
  LogNormal("deep");
  std::string text = Contents();
  EXPECT_NE(text.find("NORMAL| 15 |" + std::string(28, ' ') + "deep\r\n"), std::string::npos);
  EXPECT_NE(text.find("BLOCK| 14 |" + std::string(28, ' ') + "{    b\r\n"), std::string::npos);
}

TEST_F(LogTest, NamedFileAndTimerLines) {
  LogSettings().LogFileName = "run";
  // The pattern below leaves just the last three digits free, so the timed call has to follow this
  // reset directly.
  ResetLogTimer();
  std::string line = LogTimer("step");
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[00:00:\d\d\d\] TOTAL\[00:00:\d\d\d\] step)"))) << line;
  EXPECT_EQ(LogTimed("quiet"), "quiet");
  EXPECT_TRUE(std::regex_match(std::filesystem::path(LogFilePath()).filename().string(),
                               std::regex(R"(run_\d{6}_\d{6}\.log)")));
  EXPECT_TRUE(std::regex_search(Contents(), std::regex(R"(TIM\|  1 \|\[\d\d:\d\d:\d\d\d\] TOTAL\[.*\] quiet\r\n)")));
}

TEST_F(LogTest, SaveFolderRootUsesProvider) {
  // Static, so the lambda can use the folder without capturing it.
  static TempFolder save;
  SetLogSaveFolderProvider([] { return save.Path() + "Ulmar\\"; });
  LogSettings().LogFileRoot = false;
  LogNormal("x");
  EXPECT_EQ(LogFilePath().rfind(save.Path() + "Ulmar/log/", 0), 0u) << LogFilePath();
  SetLogSaveFolderProvider(nullptr);
}

TEST_F(LogTest, AssertionDialogUntilCancelThenLogOnly) {
  ScriptedMessages messages;
  ResetAssertionDialog();
  messages.answers = {platform::TModalResult::mrIgnore, platform::TModalResult::mrCancel};

  AssertionHandler(true, "never");
  // "one" is answered with Ignore, which keeps the dialog on; "two" gets Cancel; "three" therefore
  // asks nothing and is logged without the line about Cancel.
  AssertionHandler(false, "one");
  AssertionHandler(false, "two");
  AssertionHandler(false, "three");
  ASSERT_EQ(messages.asked.size(), 2u);
  const std::string bar(23, '-');
  EXPECT_EQ(messages.asked[0].Text,
            "ASSERT\n\r" + bar + "\n\rone\n\r" + bar + "\n\rDebug It?\n\rCancel to disable assertion");
  EXPECT_EQ(messages.asked[0].Buttons, (std::vector{platform::TModalResult::mrYes, platform::TModalResult::mrCancel,
                                                    platform::TModalResult::mrIgnore}));
  // Only the assertion after Cancel reaches the log.
  EXPECT_EQ(Contents(), "ASSERT|  0 |ASSERT\n\r" + bar + "\n\rthree\n\r" + bar + "\n\rDebug It?\r\n");

  ResetAssertionDialog();
}
