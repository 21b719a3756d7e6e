// Screenshot files from GUI scripts with the clock set to 17 May 2024,
// 14:30:05 (gui_fixture.h; no viewer here, so the pictures are empty: the
// drawn ones are tests/scriptapi/gl's): dated names in the save folder or
// the game folder, the next free name of the second (never one taken),
// names scripts give and the ones refused, the GUI's visibility put back,
// and the minimap's bitmap under the same rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../app/app_fixture.h"
#include "../gui_fixture.h"
#include "base/files/platformhelpers.h"
#include "scriptapi/gui/images.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

class GuiScreenshots : public test::GuiScripts {
 protected:
  void SetUp() override {
    test::GuiScripts::SetUp();
    scriptapi::SetScreenshotClock([] { return scriptapi::TScreenshotTime{2024, 5, 17, 14, 30, 5}; });
    save = GetSaveDirectory();
    day = save + "screenshots/24.05.17/";
  }
  void TearDown() override {
    scriptapi::SetScreenshotClock(nullptr);
    test::GuiScripts::TearDown();
  }
  std::string Last() { return Str("GetLastCreateSnapShotFileName"); }
  std::string save, day;
};

TEST_F(GuiScreenshots, ShotsOfOneSecondTakeTheNextLetter) {
  EXPECT_EQ(Last(), "");
  const std::vector<std::string> expected = {day + "shot_143005.bmp", day + "shot_143005 a.bmp",
                                             day + "shot_143005 b.bmp"};
  for (const std::string& name : expected) {
    Lines("CreateSnapShot(True);");
    EXPECT_EQ(Last(), name);
    EXPECT_TRUE(fs::is_regular_file(name)) << name;
  }
  // Looking for a free name is no failure: the log keeps no error of it.
  EXPECT_EQ(LogText().find("FileStreamExists"), std::string::npos) << LogText();
}

// When every letter of the second is taken the names go on with numbers,
// and no shot replaces another.
TEST_F(GuiScreenshots, AfterTheLastLetterNamesAreNumbered) {
  fs::create_directories(day);
  test::WriteWholeFile(day + "shot_143005.bmp", "kept");
  for (char letter = 'a'; letter <= 'z'; ++letter) test::WriteWholeFile(day + "shot_143005 " + letter + ".bmp", "kept");
  Lines("CreateSnapShot(False); CreateSnapShot(False);");
  EXPECT_TRUE(fs::is_regular_file(day + "shot_143005 27.bmp"));
  EXPECT_EQ(Last(), day + "shot_143005 28.bmp");
  EXPECT_EQ(test::ReadWholeFile(day + "shot_143005 z.bmp"), "kept");
  EXPECT_EQ(test::ReadWholeFile(day + "shot_143005.bmp"), "kept");
}

TEST_F(GuiScreenshots, WithSaveToGameRootShotsGoToTheGameFoldersScreenshots) {
  test::GameFolder game;
  test::InFolder there{game.Path()};
  project->SaveToGameRoot = true;
  Lines("CreateSnapShot(True); CreateSnapShot(True);");
  EXPECT_EQ(Last(), "./screenshots/24.05.17/shot_143005 a.bmp");
  EXPECT_TRUE(fs::is_regular_file(game.Path() + "/screenshots/24.05.17/shot_143005.bmp"));
  EXPECT_FALSE(fs::exists(day));
  // A name given is taken from the same folder.
  Lines("CreateSnapShotExt(True, 'mine\\one.bmp', 0, 0);");
  EXPECT_EQ(Last(), "./screenshots/mine/one.bmp");
  EXPECT_TRUE(fs::is_regular_file(game.Path() + "/screenshots/mine/one.bmp"));
  project->SaveToGameRoot = false;
}

// Names a script gives: inside the save folder (relative ones are taken
// from there; missing folders are made), else refused with nothing written,
// the last name kept and one log line.
TEST_F(GuiScreenshots, GivenNamesStayInsideTheSaveFolder) {
  Lines("CreateSnapShot(True);");
  const std::string first = Last();
  const std::string outside = documents.Path() + "/outside.bmp";
  const struct {
    std::string name;
    std::string written;  // "" when refused
    int w = 0, h = 0;
  } cases[] = {
      {"new\\deeper\\pic.bmp", save + "new/deeper/pic.bmp"},
      {save + "abs.bmp", save + "abs.bmp"},
      {"..\\up.bmp", ""},
      {"a/../../up.bmp", ""},
      {outside, ""},
      {"/etc/passwd", ""},
      {"C:\\shot.bmp", ""},
      {"big.bmp", "", 8193, 10},
      {"tall.bmp", "", 10, 9000},
  };
  std::string last = first;
  for (const auto& c : cases) {
    const std::string before = LogText();
    Lines("CreateSnapShotExt(True, '" + c.name + "', " + S(c.w) + ", " + S(c.h) + ");");
    if (c.written.empty()) {
      EXPECT_EQ(Last(), last) << c.name;
      const std::string added = LogText().substr(before.size());
      EXPECT_NE(added.find("refused"), std::string::npos) << c.name << ": " << added;
      EXPECT_EQ(added.find('\n'), added.rfind('\n')) << c.name << ": one line\n" << added;
    } else {
      EXPECT_EQ(Last(), c.written);
      EXPECT_TRUE(fs::is_regular_file(c.written)) << c.written;
      last = c.written;
    }
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(fs::path(save).parent_path().parent_path() / "up.bmp"));
}

TEST_F(GuiScreenshots, TheGuisVisibilityComesBackEitherWay) {
  const struct {
    bool visible;
    const char* call;
  } cases[] = {
      {true, "CreateSnapShot(False);"},
      {false, "CreateSnapShot(True);"},
      {true, "CreateSnapShotExt(False, 'a.bmp', 20, 10);"},
      {false, "CreateSnapShotExt(True, '..\\refused.bmp', 0, 0);"},
  };
  for (const auto& c : cases) {
    root->SetVisible(c.visible);
    Lines(c.call);
    EXPECT_EQ(root->Visible(), c.visible) << c.call;
  }
}

TEST_F(GuiScreenshots, TheMiniMapsBitmapGoesWhereShotsMayGo) {
  Lines("GUIMiniMapSaveToBitmap('maps\\mini.bmp'); GUIMiniMapSaveToBitmap('..\\mini.bmp');");
  const std::string written = save + "maps/mini.bmp";
  ASSERT_TRUE(fs::is_regular_file(written));
  // A 32-bit picture of the texture's size.
  const std::string bytes = test::ReadWholeFile(written);
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(uint8_t(bytes[28]), 32);
  EXPECT_EQ(bytes.size(), 54u + 256u * 256u * 4u);
  EXPECT_FALSE(fs::exists(fs::path(save).parent_path().parent_path() / "mini.bmp"));
  EXPECT_EQ(Last(), "") << "the minimap's bitmap is no screenshot";
}

}  // namespace
