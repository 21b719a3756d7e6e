// User profiles in a save folder of the test's own: names and their
// cleaning, selecting a profile that is missing (made from the defaults
// file), unreadable (kept as profile.cfg.bad) or there, creating, renaming
// and deleting, the lists of saves and their lookups, the paths of the
// profile's files, and the variables' round trip.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files/tree.h"
#include "environment/rendertree.h"
#include "project/map/map.h"
#include "project/resource.h"
#include "project/userprofile.h"
#include "project_fixture.h"
#include "script/statemachine.h"
#include "terrain/water/water.h"

using namespace engine;
using namespace engine::test;
namespace fs = std::filesystem;

namespace {

// The defaults of a new profile: water at its highest quality and two
// variables.
const std::string kDefaults =
    "section.begin\n"
    "   Engine.static.WaterReflection = wrmUltra\n"
    "   Engine.static.HDRType = htPseudoHDR\n"
    "   Game.static.Difficulty = 2\n"
    "   Game.static.Hints = True\n"
    "section.end\n";

std::vector<std::string> Variables(const TXUserProfile& profile) {
  std::vector<std::string> lines;
  const TXStateMachine& machine = profile.StateMachine();
  for (int i = 0; i < machine.GetVarsCount(); ++i)
    lines.push_back(machine.GetNameByIndex(i) + "=" + machine.GetValueByIndex(i));
  return lines;
}

class UserProfileTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    WriteWholeFile("data/resources/config.res", kDefaults);
    project = Make();
  }
  TXUserProfile& Profile() { return project->UserProfile(); }
  std::string ProfileFile(const std::string& name) { return saveFolder + "profiles/" + name + "/profile.cfg"; }
  std::unique_ptr<TXProject> project;
};

}  // namespace

TEST(UserProfileNames, CleaningAndValidity) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"My Profile.1", "MyProfile1", true},
      {"  Ann  ", "Ann", true},
      {"a\\b/c:d*e?f<g>h\"i'j", "abcdefghij", true},
      {"....", "", false},
      {"   ", "", false},
      {"", "", false},
      {"..\\..", "", false},
  };
  for (const auto& [name, cleaned, valid] : cases) {
    EXPECT_EQ(TXUserProfile::CleanProfileName(name), cleaned) << name;
    EXPECT_EQ(TXUserProfile::IsValidProfileName(name), valid) << name;
  }
}

// A missing profile is made from the defaults file: its folder and
// "profile.cfg" appear, the engine options and variables are the defaults'.
TEST_F(UserProfileTest, SelectingAMissingProfileMakesItFromTheDefaults) {
  EXPECT_EQ(Profile().ProfileName(), "player0");
  EXPECT_FALSE(Profile().SelectProfile("...."));
  EXPECT_EQ(Profile().ProfileName(), "player0");

  ASSERT_TRUE(Profile().SelectProfile("New Player"));
  EXPECT_EQ(Profile().ProfileName(), "NewPlayer");
  ASSERT_TRUE(fs::exists(ProfileFile("NewPlayer")));
  EXPECT_EQ(Variables(Profile()), (std::vector<std::string>{"Difficulty=2", "Hints=True"}));
  EXPECT_EQ(project->Map().WaterManager().Quality(), TXWaterQuality::wrmUltra);
  EXPECT_EQ(project->RenderTree().HDRType(), TXHDRType::htPseudoHDR);
  const std::string saved = ReadWholeFile(ProfileFile("NewPlayer"));
  for (const char* part : {"Engine", "WaterReflection = wrmUltra", "Variables", "Difficulty = 2"})
    EXPECT_NE(saved.find(part), std::string::npos) << part << "\n" << saved;
  EXPECT_EQ(Profile().ProfilesList().Count(), 1);
}

// The file's engine options, variables and user tree are taken; the name
// takes the spelling on disk.
TEST_F(UserProfileTest, SelectingAProfileReadsItsFile) {
  WriteWholeFile(ProfileFile("Ann"),
                 "section.begin\n"
                 "   Engine.WaterReflection = wrmMedium\n"
                 "   Variables.Gold = 300\n"
                 "   Variables.Name = Ann the Bold\n"
                 "   UserStruct.Window.Left = 12\n"
                 "section.end\n");
  ASSERT_TRUE(Profile().SelectProfile("ANN"));
  EXPECT_EQ(Profile().ProfileName(), "Ann");
  EXPECT_EQ(Variables(Profile()), (std::vector<std::string>{"Gold=300", "Name=Ann the Bold"}));
  EXPECT_EQ(Profile().UserTree().ReadInteger("Window.Left", 0), 12);
  EXPECT_EQ(project->Map().WaterManager().Quality(), TXWaterQuality::wrmMedium);

  // Variables stored as parallel "Names" and "Values" lists.
  WriteWholeFile(ProfileFile("Bob"),
                 "section.begin\n"
                 "   Variables.Names.a = Gold\n   Variables.Names.b = Wood\n"
                 "   Variables.Values.a = 5\n   Variables.Values.b = 7\n"
                 "section.end\n");
  ASSERT_TRUE(Profile().SelectProfile("Bob"));
  EXPECT_EQ(Variables(Profile()), (std::vector<std::string>{"Gold=5", "Wood=7"}));
  EXPECT_EQ(Profile().UserTree().ChildCount(), 0);
}

// A "profile.cfg" that cannot be read is kept as "profile.cfg.bad" before
// the profile is made anew.
TEST_F(UserProfileTest, AnUnreadableProfileFileIsKeptBesideTheNewOne) {
  const std::string damaged = "\x14\x15\x16\x17 not a tree";
  WriteWholeFile(ProfileFile("Ann"), damaged);
  ASSERT_TRUE(Profile().SelectProfile("Ann"));
  EXPECT_EQ(ReadWholeFile(ProfileFile("Ann") + ".bad"), damaged);
  EXPECT_EQ(Variables(Profile()), (std::vector<std::string>{"Difficulty=2", "Hints=True"}));
  EXPECT_NE(ReadWholeFile(ProfileFile("Ann")).find("Difficulty = 2"), std::string::npos);
}

TEST_F(UserProfileTest, CreatingAnExistingNameInAnyCaseFails) {
  ASSERT_TRUE(Profile().SelectProfile("Ann"));
  Profile().StateMachine().SetValueByName("Gold", "1");
  EXPECT_FALSE(Profile().CreateProfile("aNN"));
  EXPECT_EQ(Profile().ProfileName(), "Ann");
  EXPECT_EQ(Variables(Profile()).size(), 3u);
  // A new name starts with no variables and writes nothing yet.
  ASSERT_TRUE(Profile().CreateProfile("Bob"));
  EXPECT_EQ(Profile().ProfileName(), "Bob");
  EXPECT_TRUE(Variables(Profile()).empty());
  EXPECT_FALSE(fs::exists(saveFolder + "profiles/Bob"));
}

// Renaming to the own name in another case renames nothing; another
// profile's name is refused; a folder that cannot be renamed keeps the name.
TEST_F(UserProfileTest, Renaming) {
  ASSERT_TRUE(Profile().SelectProfile("Ann"));
  ASSERT_TRUE(Profile().SelectProfile("Bob"));
  EXPECT_TRUE(Profile().RenameProfile("BOB"));
  EXPECT_EQ(Profile().ProfileName(), "Bob");
  EXPECT_TRUE(fs::exists(ProfileFile("Bob")));
  EXPECT_FALSE(Profile().RenameProfile("ann"));
  EXPECT_FALSE(Profile().RenameProfile(".."));

  EXPECT_TRUE(Profile().RenameProfile("Robert"));
  EXPECT_EQ(Profile().ProfileName(), "Robert");
  EXPECT_TRUE(fs::exists(ProfileFile("Robert")));
  EXPECT_FALSE(fs::exists(saveFolder + "profiles/Bob"));

  // A file in the way of the new folder.
  WriteWholeFile(saveFolder + "profiles/Blocked", "a file");
  EXPECT_FALSE(Profile().RenameProfile("Blocked"));
  EXPECT_EQ(Profile().ProfileName(), "Robert");
  EXPECT_TRUE(fs::exists(ProfileFile("Robert")));
}

// Deleting removes the profile's folder and what is in it; a link inside
// goes as a link, what it points at stays.
TEST_F(UserProfileTest, DeletingStaysInsideTheProfilesFolder) {
  ASSERT_TRUE(Profile().SelectProfile("Ann"));
  TempFolder outside;
  WriteWholeFile(outside / "keep.txt", "keep");
  fs::create_directory_symlink(outside.Path(), saveFolder + "profiles/Ann/link");
  EXPECT_FALSE(Profile().DeleteProfile("."));
  EXPECT_TRUE(Profile().DeleteProfile("ann"));
  EXPECT_FALSE(fs::exists(saveFolder + "profiles/Ann"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(Profile().DeleteProfile("Nobody"));
  EXPECT_TRUE(fs::exists(saveFolder + "profiles"));
}

// Saves are listed with their extension and found with or without it,
// ignoring case; folders and other files are left out.
TEST_F(UserProfileTest, SavesAreListedAndFoundByName) {
  ASSERT_TRUE(Profile().SelectProfile("Ann"));
  const std::string saves = saveFolder + "profiles/Ann/saves/";
  WriteWholeFile(saves + "A.MAP", "map");
  WriteWholeFile(saves + "notes.txt", "text");
  fs::create_directories(saves + "folder.map");
  WriteWholeFile(saveFolder + "profiles/Ann/replays/r1.rep", "rep");
  Profile().RefreshSavesList();
  Profile().RefreshReplaysList();
  ASSERT_EQ(Profile().SavesList().Count(), 1);
  const int index = Profile().IndexOfSave("A.MAP");
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Profile().IndexOfSave("a"), 0);
  EXPECT_EQ(Profile().IndexOfSave("B"), -1);
  EXPECT_EQ(Profile().SaveName(index), "A");
  EXPECT_EQ(Profile().SaveName(1), "");
  EXPECT_EQ(Profile().ReplayName(Profile().IndexOfReplay("R1")), "r1");
  EXPECT_EQ(Profile().IndexOfProfile("a n n"), 0);
}

// The paths of the profile's files take plain file names only; with
// SaveToGameRoot every one starts with ".\data\profiles\".
TEST_F(UserProfileTest, PathsOfTheProfilesFiles) {
  ASSERT_TRUE(Profile().SelectProfile("Ann"));
  const std::string folder = GetSaveDirectory() + "profiles\\Ann";
  EXPECT_EQ(Profile().SaveFilePath(" first "), folder + "\\saves\\first.map");
  EXPECT_EQ(Profile().SaveFilePath("first.MAP"), folder + "\\saves\\first.MAP");
  EXPECT_EQ(Profile().ReplayFilePath("r"), folder + "\\replays\\r.rep");
  EXPECT_EQ(Profile().CustomFilePath("c.map"), folder + "\\customs\\c.map");
  for (const char* refused : {"..\\x", "a/b", "a\\b", "c:x", "..", "", "  ", "x..y"})
    EXPECT_EQ(Profile().SaveFilePath(refused), "") << refused;

  project->SaveToGameRoot = true;
  EXPECT_EQ(Profile().ProfilesFolder(), ".\\data\\profiles\\");
  for (const std::string& path : {Profile().ProfileFolder(), Profile().SaveFilePath("s"), Profile().ReplayFilePath("r"),
                                  Profile().CustomFilePath("c")})
    EXPECT_EQ(path.rfind(".\\data\\profiles\\Ann", 0), 0u) << path;
  Profile().SaveProfile();
  EXPECT_TRUE(fs::exists(game / "data/profiles/Ann/profile.cfg"));
}

// The variables SaveProfile writes read back the same, empty values too.
TEST_F(UserProfileTest, VariablesRoundTrip) {
  ASSERT_TRUE(Profile().SelectProfile("Ann"));
  TXStateMachine& machine = Profile().StateMachine();
  machine.SetValueByName("Gold", "300");
  machine.SetValueByName("Title", "");
  machine.SetValueByName("Motto", "Onward = ever");
  Profile().UserTree().WriteString("Window.Left", "12");
  const std::vector<std::string> before = Variables(Profile());
  Profile().SaveProfile();
  machine.Variables->Clear();
  Profile().UserTree().Clear();
  ASSERT_TRUE(Profile().SelectProfile("Ann"));
  EXPECT_EQ(Variables(Profile()), before);
  EXPECT_EQ(Profile().UserTree().ReadString("Window.Left", ""), "12");
}
