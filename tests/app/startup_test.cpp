// What the program reads and writes before its window: the compatibility
// value of the program's path, the project file's keys, the display mode
// and the window geometry it gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/temp_folder.h"
#include "app/compatibility.h"
#include "app/mainform.h"
#include "app/startup.h"
#include "app_fixture.h"
#include "base/files/platformhelpers.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/valuestore.h"

using namespace engine;
using namespace engine::app;
using engine::test::InFolder;
using engine::test::ReadWholeFile;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;
namespace fs = std::filesystem;

namespace {

using platform::TRegDataType;

}  // namespace

// The value for the program's path is written once: a present string in any
// letter case (or an expandable one, or one with a zero byte after the text)
// counts; another type or text, an empty text or no value is replaced by the
// string; other programs' values stay; a file it cannot read is never
// overwritten. Data-execution prevention has nothing to switch.
TEST(Compatibility, TheValueForTheProgramsPathIsWrittenOnce) {
  const std::string program = "/opt/ulmar/ulmar_kqt";
  struct Case {
    const char* name;
    bool present;       // a value is there before
    TRegDataType type;  // its type and text
    std::string data;
    bool found;  // CheckDisableNXShowUI
  };
  const Case cases[] = {
      {"no value", false, TRegDataType::rdString, "", false},
      {"the string", true, TRegDataType::rdString, "DisableNXShowUI", true},
      {"another letter case", true, TRegDataType::rdString, "disablenxSHOWui", true},
      {"an expandable string", true, TRegDataType::rdExpandString, "DisableNXShowUI", true},
      {"cut at its zero byte", true, TRegDataType::rdString, std::string("DisableNXShowUI\0old", 19), true},
      {"an integer of that text", true, TRegDataType::rdInteger, "DisableNXShowUI", false},
      {"binary data", true, TRegDataType::rdBinary, "DisableNXShowUI", false},
      {"another text", true, TRegDataType::rdString, "RunAsAdmin", false},
      {"an empty text", true, TRegDataType::rdString, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string file = folder / "config/ulmar/compatibility.values";
    {
      platform::TValueStore store;
      ASSERT_TRUE(store.Open(file));
      ASSERT_TRUE(store.WriteValue("/opt/other/program", TRegDataType::rdString, "Keep"));
      if (c.present) {
        ASSERT_TRUE(store.WriteValue(program, c.type, c.data));
      }
    }
    const std::string before = ReadWholeFile(file);
    EXPECT_EQ(CheckDisableNXShowUI(program, file), c.found);
    EXPECT_EQ(WriteDisableNXShowUI(program, file), !c.found);
    if (c.found) {
      EXPECT_EQ(ReadWholeFile(file), before) << "a present value is not written again";
    }
    EXPECT_TRUE(CheckDisableNXShowUI(program, file));
    EXPECT_FALSE(WriteDisableNXShowUI(program, file)) << "written once";
    platform::TValueStore store;
    ASSERT_TRUE(store.Open(file));
    TRegDataType type;
    std::string data;
    ASSERT_TRUE(store.ReadValue(program, type, data));
    if (!c.found) {
      EXPECT_EQ(type, TRegDataType::rdString);
      EXPECT_EQ(data, "DisableNXShowUI");
    }
    EXPECT_EQ(RegReadStringValue(store, "/opt/other/program"), "Keep");
  }

  TempFolder folder;
  // The program's own path when the name is empty.
  const std::string file = folder / "values";
  EXPECT_FALSE(CheckDisableNXShowUI("", file));
  EXPECT_TRUE(WriteDisableNXShowUI("", file));
  EXPECT_TRUE(CheckDisableNXShowUI(platform::OwnProgramFile(), file));
  // A file it cannot read: not present, and left alone.
  WriteWholeFile(folder / "large", std::string(size_t(platform::TValueStore::kMaxFileSize) + 1, '#'));
  EXPECT_FALSE(CheckDisableNXShowUI(program, folder / "large"));
  EXPECT_FALSE(WriteDisableNXShowUI(program, folder / "large"));
  EXPECT_EQ(fs::file_size(folder / "large"), size_t(platform::TValueStore::kMaxFileSize) + 1);
  // The default file lies in the configuration folder.
  EXPECT_EQ(CompatibilityValuesFile(), platform::ConfigFolder() + "ulmar/compatibility.values");
  EXPECT_FALSE(DisableDataExecutionPrevention());
}

// The project file's keys: missing ones take their defaults, texts are
// trimmed; a file without a section or no file gives every default.
TEST(ShellSettings, TheProjectFilesKeys) {
  TempFolder folder;
  InFolder in(folder.Path());
  WriteWholeFile(folder / "full.prj",
                 "section.begin\n"
                 "   BuildVersion =   1.2.3  \n"
                 "   HttpDataFile = \t update/data.txt \n"
                 "   SaveToGameRoot = True\n"
                 "   SockDataFile = ignored\n"
                 "   Resource : struct.begin\n"
                 "      LoadFromFile = data\\resources\\a.res\n"
                 "   struct.end\n"
                 "section.end\n");
  WriteWholeFile(folder / "empty.prj", "// nothing\n");
  const TShellProjectKeys full = ReadShellProjectKeys("full.prj");
  EXPECT_EQ(full.ResourceFile, "data\\resources\\a.res");
  EXPECT_TRUE(full.SaveToGameRoot);
  EXPECT_EQ(full.BuildVersion, "1.2.3");
  EXPECT_EQ(full.HttpDataFile, "update/data.txt");
  for (const char* file : {"empty.prj", "missing.prj"}) {
    const TShellProjectKeys none = ReadShellProjectKeys(file);
    EXPECT_EQ(none.ResourceFile, "") << file;
    EXPECT_FALSE(none.SaveToGameRoot) << file;
    EXPECT_EQ(none.BuildVersion, "") << file;
    EXPECT_EQ(none.HttpDataFile, "") << file;
  }
}

// "DisplayMode" of the resource file: value names in any case; any other
// text, no key or no file gives full screen. Without SaveToGameRoot a copy
// of the resource file in the save folder decides even when the named one
// exists; with it, the named one always does.
TEST(ShellSettings, TheDisplayModeOfTheResourceFile) {
  TempFolder folder;
  InFolder in(folder.Path());
  const auto resource = [](const std::string& mode) {
    return "section.begin\n" + (mode.empty() ? std::string() : "   DisplayMode = " + mode + "\n") + "section.end\n";
  };
  struct Case {
    const char* named;  // nullptr: no file
    const char* saved;  // the save folder's copy; nullptr: none
    bool saveToGameRoot;
    TXDisplayMode mode;
  };
  const Case cases[] = {
      {"dmWindow", nullptr, false, TXDisplayMode::dmWindow},
      {"DMWINDOW", nullptr, false, TXDisplayMode::dmWindow},
      {"dmwindowfullscreen", nullptr, true, TXDisplayMode::dmWindowFullScreen},
      {"dmFullScreen", nullptr, false, TXDisplayMode::dmFullScreen},
      {"dmUndef", nullptr, false, TXDisplayMode::dmUndef},
      {"Window", nullptr, false, TXDisplayMode::dmFullScreen},
      {"", nullptr, false, TXDisplayMode::dmFullScreen},
      {nullptr, nullptr, false, TXDisplayMode::dmFullScreen},
      {"dmFullScreen", "dmWindow", false, TXDisplayMode::dmWindow},
      {nullptr, "dmWindowFullScreen", false, TXDisplayMode::dmWindowFullScreen},
      {"dmFullScreen", "dmWindow", true, TXDisplayMode::dmFullScreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.named ? c.named : "(no file)") + " / " + (c.saved ? c.saved : "(no copy)") +
                 (c.saveToGameRoot ? " / SaveToGameRoot" : ""));
    fs::remove("data/resources/game.res");
    fs::remove(GetSaveDirectory() + "game.res");
    if (c.named) WriteWholeFile("data/resources/game.res", resource(c.named));
    if (c.saved) WriteWholeFile(GetSaveDirectory() + "game.res", resource(c.saved));
    TShellProjectKeys keys;
    keys.ResourceFile = "data\\resources\\game.res";
    keys.SaveToGameRoot = c.saveToGameRoot;
    EXPECT_EQ(ReadDisplayMode(keys), c.mode);
  }
  fs::remove(GetSaveDirectory() + "game.res");
}

// The window a display mode gives on screens larger and smaller than
// 1280 x 768.
TEST(ShellSettings, TheWindowOfEachDisplayMode) {
  struct Case {
    TXDisplayMode mode;
    int32_t screenWidth, screenHeight, currentWidth, currentHeight;
    TWindowGeometry geometry;
  };
  const Case cases[] = {
      {TXDisplayMode::dmWindow, 1920, 1080, 1920, 1080, {1280, 768, true, true}},
      {TXDisplayMode::dmWindow, 1024, 768, 1024, 768, {1024, 768, true, true}},
      {TXDisplayMode::dmWindow, 1366, 700, 1366, 700, {1280, 700, true, true}},
      {TXDisplayMode::dmWindowFullScreen, 1920, 1080, 800, 600, {1920, 1080, false, true}},
      {TXDisplayMode::dmFullScreen, 1920, 1080, 1920, 1080, {1920, 1080, false, false}},
      {TXDisplayMode::dmFullScreen, 1024, 768, 1280, 600, {1024, 600, false, false}},
      {TXDisplayMode::dmUndef, 800, 600, 1024, 768, {800, 600, false, false}},
  };
  for (const Case& c : cases) {
    const TWindowGeometry g = WindowGeometryFor(c.mode, c.screenWidth, c.screenHeight, c.currentWidth, c.currentHeight);
    const std::string trace = std::string(EnumToName(c.mode)) + " on " + std::to_string(c.screenWidth) + " x " +
                              std::to_string(c.screenHeight);
    EXPECT_EQ(g.Width, c.geometry.Width) << trace;
    EXPECT_EQ(g.Height, c.geometry.Height) << trace;
    EXPECT_EQ(g.Bordered, c.geometry.Bordered) << trace;
    EXPECT_EQ(g.Windowed, c.geometry.Windowed) << trace;
  }
}
