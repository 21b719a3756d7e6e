// Parameter texts split into arguments for programs started without a
// shell, and a program started with them.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../support/temp_folder.h"

using namespace engine::platform;

TEST(Process, ParameterTextsSplitAtBlanksOutsideQuotes) {
  struct Case {
    const char* text;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"a b", {"a", "b"}},
      {"  a\t\tb  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"\"\"", {""}},
      {"x \"\" y", {"x", "", "y"}},
      {"$HOME;rm -rf *|`id`", {"$HOME;rm", "-rf", "*|`id`"}},
      {"\"unclosed quote", {"unclosed quote"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitParameters(c.text), c.arguments) << c.text;
}

TEST(Process, AProgramGetsItsArgumentsAsGivenAndAMissingOneIsReported) {
  engine::test::TempFolder folder;
  const std::string file = folder / "*;$(id)";
  std::string error;
  ASSERT_TRUE(StartProgram("touch", {file}, &error)) << error;
  for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(StartProgram(folder / "none", {}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_NE(OwnProgramFile().find("test_platform"), std::string::npos) << OwnProgramFile();
}
