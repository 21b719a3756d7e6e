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

// Programs that data names are taken only from inside the game folder: a
// file there (any case, in a subfolder too) is its real path; a name that
// leaves the folder, by "..", an absolute path or a link, or a file that is
// no program, is refused with its reason.
TEST(Process, ProgramsNamedByDataComeOnlyFromInsideTheFolder) {
  namespace fs = std::filesystem;
  engine::test::TempFolder outside;
  engine::test::TempFolder folder;
  const std::string game = folder / "game";
  engine::test::WriteWholeFile(game + "/tools/Update.sh", "#!/bin/sh\n");
  engine::test::WriteWholeFile(game + "/readme.txt", "text");
  engine::test::WriteWholeFile(outside / "evil.sh", "#!/bin/sh\n");
  fs::permissions(game + "/tools/Update.sh", fs::perms::owner_all);
  fs::permissions(outside / "evil.sh", fs::perms::owner_all);
  fs::create_symlink(outside / "evil.sh", game + "/link.sh");
  fs::create_symlink(game + "/tools/Update.sh", game + "/inner.sh");
  const std::string real = fs::canonical(game + "/tools/Update.sh").string();
  struct Case {
    std::string name;
    std::string result;  // '' refused
    std::string reason;  // a text of the refusal
  };
  const Case cases[] = {
      {"tools/Update.sh", real, ""},
      {"TOOLS\\update.SH", real, ""},
      {"./tools/../tools/Update.sh", real, ""},
      {game + "/tools/Update.sh", real, ""},
      {"inner.sh", real, ""},
      {"link.sh", "", "is not inside"},
      {"../../" + fs::path(outside.Path()).parent_path().filename().string() + "/evil.sh", "", "is not inside"},
      {outside / "evil.sh", "", "is not inside"},
      {"/bin/sh", "", "is not inside"},
      {"sh", "", "does not exist"},
      {"readme.txt", "", "is not a program"},
      {"tools", "", "is not a file"},
      {".", "", "is not inside"},
      {"", "", "no program named"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ProgramFileInside(game, c.name, &error), c.result) << c.name;
    if (!c.reason.empty()) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
  }
}
