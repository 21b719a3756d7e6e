// The configuration's descriptors and the files its values go to.
#include "app/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../support/temp_folder.h"
#include "base/files/platformhelpers.h"

namespace engine::app {
namespace {

using test::ReadWholeFile;
using test::TempFolder;
using test::WriteWholeFile;

// Two engine settings (a list and a slider, the list named twice), a game
// setting, a resource list with a further setting, and the statics.
constexpr const char* kDescriptors = R"(section.begin
   engine : struct.begin
      config : struct.begin
         [*] : struct.begin
            Name = TextureFilteringQuality
            Gui : struct.begin
               Class = List
            struct.end
            Values : struct.begin
               [*] : struct.begin
                  Key = CFG.FILTER.LOW
                  Value = tfIsotropic
               struct.end
               [*] : struct.begin
                  Key = CFG.FILTER.HIGH
                  Value = tfAnisotropic4x
               struct.end
            struct.end
         struct.end
         [*] : struct.begin
            Name = TextureFilteringQuality
            Gui : struct.begin
               Class = edit
            struct.end
         struct.end
         [*] : struct.begin
            Name = ScreenResolution
            Gui : struct.begin
               Class = screenres
            struct.end
         struct.end
      struct.end
      static : struct.begin
         TextureFilteringQuality = tfNone
         Sound : struct.begin
            Master = 1
         struct.end
      struct.end
   struct.end
   game : struct.begin
      config : struct.begin
         [*] : struct.begin
            Name = CameraSpeed
            Gui : struct.begin
               Class = slider
            struct.end
         struct.end
      struct.end
      static : struct.begin
         CameraSpeed = 1.5
      struct.end
   struct.end
   resource : struct.begin
      config : struct.begin
         [*] : struct.begin
            Name = DisplayMode
            Gui : struct.begin
               Class = list
            struct.end
            Values : struct.begin
               [*] : struct.begin
                  Key = CFG.WINDOW
                  Value = dmWindow
               struct.end
            struct.end
         struct.end
      struct.end
      static : struct.begin
         DirPath = .\data\
         DisplayMode = dmFullScreen
      struct.end
      default = .\data\resources\user.res
      form : struct.begin
         width = 640
      struct.end
      benchmark : struct.begin
         high : struct.begin
            minvideopoint = 9000
         struct.end
      struct.end
   struct.end
section.end
)";

// googletest builds a new fixture object for each test, so the descriptors are parsed again every
// time and a value one test stores in the tree does not reach the next.
struct ConfigFixture : ::testing::Test {
  TempFolder folder;
  TXConfig config;
  void SetUp() override {
    WriteWholeFile(folder / "config.res", kDescriptors);
    // A fatal failure in SetUp keeps the test body from running, which is why the tests can
    // dereference GetSection(0) without checking it for null.
    ASSERT_TRUE(config.LoadDescriptors(folder / "config.res"));
  }
  std::string Static(const char* path) const { return config.Descriptors.GetSection(0)->ReadString(path, "<none>"); }
};

TEST_F(ConfigFixture, SettersStoreByTheFirstDescriptorOfAName) {
  struct Case {
    const char* name;
    const char* value;
    // Full path in the descriptor tree that is read back after the call. Its first part shows
    // which of the three groups (engine, game or resource) the setter has to reach.
    const char* path;
    const char* stored;
  };
  // The cases share one config and their order matters: the static starts as tfNone, the first
  // case turns it into tfAnisotropic4x, and the second passes only if that value is still there
  // after tfTrilinear is refused. The first case also spells the name and the key in lower case,
  // so both have to match without regard to case. The slider has no entries to look up and stores
  // its text as given, 2.25.
  for (const Case& c : {
           // A list stores the entry's value; its first descriptor counts,
           // though the second of the name is an edit.
           Case{"texturefilteringquality", "cfg.filter.high", "engine.static.TextureFilteringQuality",
                "tfAnisotropic4x"},
           // A value that is no entry's key keeps the old value.
           Case{"TextureFilteringQuality", "tfTrilinear", "engine.static.TextureFilteringQuality", "tfAnisotropic4x"},
           Case{"CameraSpeed", "2.25", "game.static.CameraSpeed", "2.25"},
           Case{"DisplayMode", "CFG.WINDOW", "resource.static.DisplayMode", "dmWindow"},
           // A name no list declares changes nothing.
           Case{"Unknown", "1", "engine.static.Unknown", "<none>"},
       }) {
    SCOPED_TRACE(c.name);
    config.SetValue(c.name, c.value);
    EXPECT_EQ(Static(c.path), c.stored);
  }
  // The engine setter's suffix, for the parts of a screen resolution.
  config.SetEngineValue("ScreenResolution", "1280", ".Width");
  // The suffix is joined to the setting's name to form the path. The engine statics hold no
  // ScreenResolution at load, so the setter also has to create the nested node.
  EXPECT_EQ(Static("engine.static.ScreenResolution.Width"), "1280");
}

TEST_F(ConfigFixture, CountsItemsAndFormKeysWithTheirDefaults) {
  // Descriptors are counted as they stand, not by distinct name: the two of
  // TextureFilteringQuality and the one of ScreenResolution make 3.
  EXPECT_EQ(config.EngineConfigCount(), 3);
  EXPECT_EQ(config.GameConfigCount(), 1);
  EXPECT_EQ(config.ResourceConfigCount(), 1);
  // The form section here has a width but neither "visible" nor "click", so the count is 0 and the
  // lookups give null.
  EXPECT_EQ(config.FormVisibleCount(), 0);
  EXPECT_EQ(config.FormVisibleItem(0), nullptr);
  EXPECT_NE(config.EngineConfigItem(2), nullptr);
  // Valid indices run from 0 to 2; one past the end and a negative index both give null.
  EXPECT_EQ(config.EngineConfigItem(3), nullptr);
  EXPECT_EQ(config.EngineConfigItem(-1), nullptr);
  EXPECT_EQ(config.FormClick(), nullptr);
  EXPECT_EQ(config.FormWidth(), 640);
  EXPECT_EQ(config.FormHeight(), -1);
  EXPECT_EQ(config.FormLocale(), "");
  // Each threshold falls back by itself. The descriptors give only minvideopoint for "high", so
  // 9000 is read from them while the level 1 and the 2000 are defaults.
  const TBenchmarkThresholds high = config.Thresholds(TXBenchmarkPreset::bpHigh);
  EXPECT_EQ(high.MinLevel, 1);
  EXPECT_EQ(high.MinVideoPoint, 9000);
  EXPECT_EQ(high.MinVideoPointSM20, 2000);

  // No section at all: nothing, and every default.
  TXConfig empty;
  EXPECT_EQ(empty.EngineConfigCount(), 0);
  EXPECT_EQ(empty.EngineConfigItem(0), nullptr);
  EXPECT_EQ(empty.EngineStatic(), nullptr);
  EXPECT_EQ(empty.ResourceFileName(), "");
  const TBenchmarkThresholds ultra = empty.Thresholds(TXBenchmarkPreset::bpUltra);
  EXPECT_EQ(ultra.MinLevel, 1);
  EXPECT_EQ(ultra.MinVideoPoint, 18000);
  EXPECT_EQ(ultra.MinVideoPointSM20, 6000);
  const TBenchmarkThresholds medium = empty.Thresholds(TXBenchmarkPreset::bpMedium);
  EXPECT_EQ(medium.MinVideoPoint, 6000);
  EXPECT_EQ(medium.MinVideoPointSM20, 2000);
  // There is no result to compare: the call passes if it returns without touching a section that
  // does not exist.
  empty.SetValue("CameraSpeed", "3");  // nothing to set it in
  EXPECT_FALSE(empty.LoadDescriptors(folder / "missing.res"));
}

// The profile keeps what else it holds; engine and game values merge into
// "Engine" and "Variables".
TEST_F(ConfigFixture, SaveProfileMergesAndKeepsTheRest) {
  const std::string file = folder / "profiles/anna/profile.cfg";
  // Seeds the profile with two things the descriptors do not know: a struct of its own and a key
  // inside "Engine". The second would be lost if saving replaced "Engine" as a whole instead of
  // merging key by key.
  WriteWholeFile(file,
                 "section.begin\r\n   UserStruct : struct.begin\r\n      Seen = True\r\n   struct.end\r\n"
                 "   Engine : struct.begin\r\n      HDRType = htFloat\r\n   struct.end\r\nsection.end\r\n");
  config.SetValue("CameraSpeed", "3");
  ASSERT_TRUE(config.SaveProfile(file));
  // A second parser loads the file again, so the checks below see what reached the disk and not
  // the state in memory.
  TKRTParserEx saved;
  ASSERT_TRUE(saved.LoadFromFile(file));
  const TKRTParserStruct& root = *saved.GetSection(0);
  EXPECT_TRUE(root.ReadBoolean("UserStruct.Seen", false));
  EXPECT_EQ(root.ReadString("Engine.HDRType", ""), "htFloat");
  EXPECT_EQ(root.ReadString("Engine.TextureFilteringQuality", ""), "tfNone");
  // Nested statics keep their structure: engine.static.Sound.Master becomes Engine.Sound.Master.
  EXPECT_EQ(root.ReadString("Engine.Sound.Master", ""), "1");
  EXPECT_EQ(root.ReadString("Variables.CameraSpeed", ""), "3");

  // A file that cannot be written answers False.
  WriteWholeFile(folder / "blocker", "a file, not a folder");
  // "blocker" is a plain file, so no folder of that name can be made and the write has to fail.
  EXPECT_FALSE(config.SaveProfile(folder / "blocker/profile.cfg"));
}

TEST_F(ConfigFixture, TheResourceFileHoldsTheStaticsAndTheProfileName) {
  config.ProfileName = "anna";
  const std::string file = folder / "out.res";
  ASSERT_TRUE(config.SaveResourceConfig(file));
  // Compared byte for byte: the resource statics stand directly in the section without an
  // enclosing struct, ProfileName comes after them, and lines end in CR LF. Engine and game
  // statics, the form and the benchmark stay out.
  EXPECT_EQ(ReadWholeFile(file),
            "section.begin\r\n   DirPath = .\\data\\\r\n   DisplayMode = dmFullScreen\r\n   ProfileName = anna\r\n"
            "section.end\r\n\r\n");
  WriteWholeFile(folder / "blocker", "a file, not a folder");
  EXPECT_FALSE(config.SaveResourceConfig(folder / "blocker/out.res"));
}

// Where the files go: the save folder takes only the resource file's name;
// a profile name or a game-folder resource name that would leave its
// folder is not used.
TEST_F(ConfigFixture, FileNamesStayInTheirFolders) {
  struct Case {
    const char* name;
    bool gameRoot;
    const char* profile;
    const char* resourceDefault;
    std::string profileFile, resourceFile;
  };
  // The expected names are appended to this directly, so it has to end in a separator.
  const std::string save = GetSaveDirectory();
  // The same default gives different results by folder: "/tmp/user.res" is cut to "user.res" under
  // the save folder, but gives an empty name in the game folder. A refused profile name such as
  // "../../x" falls back to "player0" instead of being trimmed.
  for (const Case& c : {
           Case{"save folder", false, "anna", ".\\data\\resources\\user.res", save + "profiles\\anna\\profile.cfg",
                save + "user.res"},
           Case{"game folder", true, "anna", ".\\data\\resources\\user.res", ".\\data\\profiles\\anna\\profile.cfg",
                ".\\data\\resources\\user.res"},
           Case{"a profile name with a full stop", true, "../../x", ".\\data\\user.res",
                ".\\data\\profiles\\player0\\profile.cfg", ".\\data\\user.res"},
           Case{"a profile name with a bar", false, "a|b", "user.res", save + "profiles\\player0\\profile.cfg",
                save + "user.res"},
           Case{"a resource file above the game folder", true, "anna", "..\\..\\etc\\user.res",
                ".\\data\\profiles\\anna\\profile.cfg", ""},
           Case{"an absolute resource file", true, "anna", "/tmp/user.res", ".\\data\\profiles\\anna\\profile.cfg", ""},
           Case{"an absolute resource file, save folder", false, "anna", "/tmp/user.res",
                save + "profiles\\anna\\profile.cfg", save + "user.res"},
       }) {
    SCOPED_TRACE(c.name);
    config.SaveToGameRoot = c.gameRoot;
    config.ProfileName = c.profile;
    // Changing the loaded tree is enough, because the file names are worked out at each call and
    // not kept from loading.
    config.Descriptors.GetSection(0)->WriteString("resource.default", c.resourceDefault);
    EXPECT_EQ(config.ProfileFileName(), c.profileFile);
    EXPECT_EQ(config.ResourceFileName(), c.resourceFile);
  }
  // A refused name: nowhere to write.
  config.SaveToGameRoot = true;
  // This default gives an empty resource file name, and saving without an argument then has to
  // answer false.
  config.Descriptors.GetSection(0)->WriteString("resource.default", "..\\user.res");
  EXPECT_FALSE(config.SaveResourceConfig());
  for (const char* name : {"anna", "Player 2", "x-y_z"}) EXPECT_TRUE(IsSafeProfileName(name)) << name;
  // The empty name is refused, and so is each listed character between two harmless letters, so
  // that only that character can be the cause.
  for (const char* name : {"", "a.b", "a\"b", "a*b", "a/b", "a:b", "a<b", "a>b", "a?b", "a\\b", "a|b"})
    EXPECT_FALSE(IsSafeProfileName(name)) << name;
}

}  // namespace
}  // namespace engine::app
