// Scripts keep the player's profiles: values, profiles made, selected,
// renamed and deleted, saved games, replays and custom maps listed, saved,
// loaded and deleted; on the sample project with a save folder of the
// test's own.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../../support/temp_folder.h"
#include "../own_documents.h"
#include "../sample_objects.h"
#include "base/files/platformhelpers.h"
#include "project/project.h"
#include "project/userprofile.h"
#include "scriptapi/profiles/profiles.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

class ProfileScripts : public test::SampleObjects {
 protected:
  TXUserProfile& Profile() const { return project->UserProfile(); }
  // The profiles folder on disk.
  fs::path Profiles() const { return fs::path(GetSaveDirectory()) / "profiles"; }

  test::OwnDocuments documents;
};

TEST_F(ProfileScripts, ProfilesAreMadeSelectedRenamedAndKeepTheirValues) {
  EXPECT_EQ(Lines("ConsoleWriteln(BoolToStr(UserCreateProfile('   ')));"
                  "ConsoleWriteln(BoolToStr(UserCreateProfile('my.name')));"
                  "ConsoleWriteln(UserGetProfileName());"
                  "SetUserValue('Title', 'Lord'); SetUserIntValue('Gold', 250); SetUserFloatValue('Speed', 1.5);"
                  "SetUserBoolValue('Music', True);"
                  "ConsoleWriteln(GetUserValue('Title') + ' ' + IntToStr(GetUserIntValue('Gold')) + ' ' +"
                  "  FloatToStr(GetUserFloatValue('Speed')) + ' ' + BoolToStr(GetUserBoolValue('Music')));"
                  "SetUserIntValueInd(1, 300);"
                  "ConsoleWriteln(GetUserValueInd(0) + ' ' + IntToStr(GetUserIntValueInd(1)));"
                  "ConsoleWriteln(BoolToStr(UserSaveProfile()));"
                  "UserProfileRefreshProfilesList();"
                  "ConsoleWriteln(IntToStr(UserGetProfilesCount()));"),
            (std::vector<std::string>{"False", "True", "myname", "Lord 250 1.5 True", "Lord 300", "True", "2"}));
  EXPECT_TRUE(fs::is_regular_file(Profiles() / "myname" / "profile.cfg"));
  // Beside the project's first profile, player0.
  const std::string files = Line(
      "UserGetProfileFileNameByIndex(0) + '|' + UserGetProfileFileNameByIndex(1) + '|' + "
      "UserGetProfileFileNameByIndex(2)");
  EXPECT_NE(files.find("myname\\profile.cfg"), std::string::npos) << files;
  EXPECT_NE(files.find("player0\\profile.cfg"), std::string::npos) << files;
  EXPECT_EQ(files.back(), '|') << "nothing past the list";

  // Another profile, then back: the values come from the file.
  EXPECT_EQ(Lines("ConsoleWriteln(BoolToStr(UserCreateProfile('other')));"
                  "ConsoleWriteln(IntToStr(GetUserIntValue('Gold')));"
                  "ConsoleWriteln(BoolToStr(UserSelectProfile('MyName')));"
                  "ConsoleWriteln(UserGetProfileName() + ' ' + IntToStr(GetUserIntValue('Gold')));"
                  "ConsoleWriteln(BoolToStr(UserCreateProfile('myname')));"
                  "ConsoleWriteln(BoolToStr(UserRenameProfile('hero')) + ' ' + UserGetProfileName());"),
            (std::vector<std::string>{"True", "0", "True", "myname 300", "False", "True hero"}));
  EXPECT_TRUE(fs::is_regular_file(Profiles() / "hero" / "profile.cfg"));
  EXPECT_FALSE(fs::exists(Profiles() / "myname"));

  // The profile's machine: its handle, and a state run with the profile as
  // owner.
  EXPECT_EQ(Line("IntToStr(GetUserProfileStateMachineHandle())"),
            std::to_string(Profile().StateMachine().ScriptId.Handle()));
}

// Saves: a name gets ".map" unless it ends in it (any case); the list is
// refreshed by a save, a file put there by other means shows only after a
// refresh; names and indices agree with and without the extension; a load
// only posts the request; dates read "dd/mm/yy hh:nn" whatever the locale.
TEST_F(ProfileScripts, SavesAreListedByNameWithTheirDates) {
  ASSERT_EQ(Line("BoolToStr(UserSelectProfile('tester'))"), "True");
  const fs::path saves = Profiles() / "tester" / "saves";
  const std::vector<std::string> lines = Lines(
      "UserProfileSaveMap('slot1'); UserProfileSaveMapExt('Second.MAP', False);"
      "ConsoleWriteln(IntToStr(UserGetProfileSavesCount()));"
      "ConsoleWriteln(IntToStr(UserProfileSaveMapIndex('slot1')));"
      "ConsoleWriteln(IntToStr(UserProfileSaveMapIndex('SLOT1.map')));"
      "ConsoleWriteln(IntToStr(UserProfileSaveMapIndex('none')));"
      "ConsoleWriteln(UserGetProfileSaveByIndex(UserProfileSaveMapIndex('slot1')));"
      "ConsoleWriteln('[' + UserGetProfileSaveByIndex(-1) + '][' + UserGetProfileSaveByIndex(2) + ']');");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "2");
  EXPECT_TRUE(lines[1] == "0" || lines[1] == "1") << lines[1];
  EXPECT_EQ(lines[2], lines[1]);
  EXPECT_EQ(lines[3], "-1");
  EXPECT_EQ(lines[4], "slot1");
  EXPECT_EQ(lines[5], "[][]");
  EXPECT_TRUE(fs::is_regular_file(saves / "slot1.map"));
  EXPECT_TRUE(fs::is_regular_file(saves / "Second.MAP"));
  EXPECT_FALSE(fs::exists(saves / "Second.MAP.map"));
  const std::string path = Line("UserGetProfileSaveFilePathByIndex(UserProfileSaveMapIndex('slot1'))");
  EXPECT_NE(path.find("tester\\saves\\slot1.map"), std::string::npos) << path;

  test::WriteWholeFile((saves / "foreign.map").string(), "x");
  EXPECT_EQ(Line("IntToStr(UserProfileSaveMapIndex('foreign'))"), "-1");
  EXPECT_EQ(Line("IntToStr(UserGetProfileSavesCount())"), "2");
  EXPECT_EQ(Lines("UserProfileRefreshSavesList(); ConsoleWriteln(IntToStr(UserGetProfileSavesCount()));")[0], "3");

  // Dates: the separators stay '/' and ':' under a decimal-comma locale.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string previous = old ? old : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  const std::string date = Line("UserGetProfileSaveDateByIndex(UserProfileSaveMapIndex('slot1'))");
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d)"))) << date;
  EXPECT_EQ(scriptapi::ProfileDateText(0).size(), 14u);

  // A load is a request for the next frame.
  project->NeededMap = false;
  Lines("UserProfileLoadMap('slot1');");
  EXPECT_TRUE(project->NeededMap);
  EXPECT_NE(project->NeededMapFileName.find("tester\\saves\\slot1.map"), std::string::npos);
  project->ResetDeferredRequests();

  Lines("UserProfileDeleteMap('slot1'); UserProfileRefreshSavesList();");
  EXPECT_FALSE(fs::exists(saves / "slot1.map"));
  EXPECT_EQ(Line("IntToStr(UserGetProfileSavesCount())"), "2");
}

// Replays and custom maps go to their own folders; the customs folder can
// be another relative one, never one outside the profile.
TEST_F(ProfileScripts, ReplaysAndCustomMapsHaveTheirOwnFolders) {
  ASSERT_EQ(Line("BoolToStr(UserSelectProfile('tester'))"), "True");
  const fs::path folder = Profiles() / "tester";
  EXPECT_EQ(Lines("UserProfileSaveReplay('run1', '');"
                  "ConsoleWriteln(IntToStr(UserGetProfileReplaysCount()) + ' ' + UserGetProfileReplayByIndex(0));"
                  "UserProfileSaveCustom('land');"
                  "ConsoleWriteln(IntToStr(UserGetProfileCustomsCount()) + ' ' + UserGetProfileCustomByIndex(0));"
                  "ConsoleWriteln(GetUserProfileCustomsRoot());"),
            (std::vector<std::string>{"1 run1", "1 land", "\\customs\\"}));
  EXPECT_TRUE(fs::is_regular_file(folder / "replays" / "run1.rep"));
  EXPECT_TRUE(fs::is_regular_file(folder / "customs" / "land.map"));

  struct Case {
    const char* root;
    const char* kept;
  };
  const Case cases[] = {
      {"\\mine\\maps\\", "\\mine\\maps\\"},
      {"..\\outside", "\\mine\\maps\\"},
      {"/etc", "\\etc\\"},
      {"c:\\maps", "\\etc\\"},
      {"a\\..\\..\\b", "\\etc\\"},
      {"", "\\etc\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(Lines(std::string("SetUserProfileCustomsRoot('") + c.root +
                    "'); ConsoleWriteln(GetUserProfileCustomsRoot());")[0],
              c.kept);
  }
  // "/etc" is taken below the profile: a custom map saved now lands there.
  Lines("UserProfileSaveCustom('deep');");
  EXPECT_TRUE(fs::is_regular_file(folder / "etc" / "deep.map"));
  EXPECT_FALSE(fs::exists("/etc/deep.map"));
  // Names of saves are plain file names only.
  Lines("UserProfileSaveMap('..\\..\\escape'); UserProfileSaveMap('/tmp/escape');");
  EXPECT_FALSE(fs::exists(folder / "escape.map"));
  EXPECT_FALSE(fs::exists(Profiles() / "escape.map"));
  EXPECT_FALSE(fs::exists("/tmp/escape.map"));
}

// UserDeleteProfile takes only a profile: a folder directly in the
// profiles folder holding "profile.cfg", never a link, never a name with a
// separator or "..".
TEST_F(ProfileScripts, OnlyAProfileFolderIsDeleted) {
  ASSERT_EQ(Line("BoolToStr(UserSelectProfile('keep'))"), "True");
  ASSERT_EQ(Line("BoolToStr(UserSelectProfile('gone'))"), "True");
  test::TempFolder outside;
  test::WriteWholeFile(outside / "profile.cfg", "section.begin\nsection.end\n");
  fs::create_directory_symlink(outside.Path(), Profiles() / "linked");
  fs::create_directories(Profiles() / "plain");
  struct Case {
    const char* name;
    bool deleted;
  };
  const Case cases[] = {
      {"", false},        {"   ", false},    {"..", false},    {"../keep", false}, {"a/keep", false},
      {"a\\keep", false}, {"linked", false}, {"plain", false}, {"nobody", false},  {"gone", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Line(std::string("BoolToStr(UserDeleteProfile('") + c.name + "'))"), c.deleted ? "True" : "False");
  }
  EXPECT_FALSE(fs::exists(Profiles() / "gone"));
  EXPECT_TRUE(fs::is_regular_file(Profiles() / "keep" / "profile.cfg"));
  EXPECT_TRUE(fs::is_regular_file(outside / "profile.cfg"));
  EXPECT_TRUE(fs::is_directory(Profiles() / "plain"));
}

}  // namespace
