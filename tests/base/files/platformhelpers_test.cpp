/*
 * Runs the platform helpers against real temporary folders, files and links, and checks both what
 * they return and what is left on disk. The fixture moves HOME to a temporary folder and drops the
 * cached save folder name before and after a test, so GetSaveDirectory() is worked out afresh from
 * that test's own ini file or the lack of one. The path tests ask for the save folder first, plant
 * files and links in and around it, then run a table of names against that one disk state.
 */
#include "base/files/platformhelpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "../base_fixture.h"
#include "base/files/fileio.h"

using namespace engine;
using namespace engine::test;
namespace fs = std::filesystem;

namespace {

// A temporary program folder and a temporary HOME, so the documents folder
// is HOME/Documents.
class PlatformHelpers : public EngineFolderTest {
 protected:
  void SetUp() override {
    EngineFolderTest::SetUp();
    const char* old = std::getenv("HOME");
    // getenv gives null when HOME is unset, and a std::string must not be built from null. The
    // copy has to be taken before setenv, which can invalidate the old pointer.
    oldHome = old ? old : "";
    setenv("HOME", home.Path().c_str(), 1);
    // If set, this variable wins over HOME/Documents and would lead the tests out of the temporary
    // folder.
    unsetenv("XDG_DOCUMENTS_DIR");
    ResetSaveDirectoryCache();
  }
  void TearDown() override {
    setenv("HOME", oldHome.c_str(), 1);
    // Keeps a folder name read from this test's ini file out of tests that use another fixture.
    ResetSaveDirectoryCache();
    EngineFolderTest::TearDown();
  }
  // Replaces the whole ini file. A folder name changed this way shows only after
  // ResetSaveDirectoryCache(), because the first name read is kept.
  void WriteIni(const std::string& text) { WriteWholeFile(folder / "ulmar_kqt.ini", text); }
  std::string Documents() { return home.Path() + "Documents/"; }
  TempFolder home;
  std::string oldHome;
};

}  // namespace

TEST_F(PlatformHelpers, SaveFolderWithoutIniIsUlmar) {
  EXPECT_EQ(GetIniFileName(), "ulmar_kqt.ini");
  EXPECT_EQ(GetSaveDirectory(), Documents() + "Ulmar/");
  EXPECT_EQ(LogText(), "ERROR|  0 |FileStreamExists : " + folder.Path() + "ulmar_kqt.ini\r\n");
}

TEST_F(PlatformHelpers, SaveFolderNameFromIniIsReadOnce) {
  WriteIni("section.begin\r\n   LogFileEnabled = 1\r\n   GameSaveDirectoryPath =   MyGame  \r\nsection.end\r\n");
  EXPECT_EQ(GetSaveDirectory(), Documents() + "MyGame/");
  WriteIni("section.begin\r\n   GameSaveDirectoryPath = Other\r\nsection.end\r\n");
  EXPECT_EQ(GetSaveDirectory(), Documents() + "MyGame/");  // kept for the run
  ResetSaveDirectoryCache();
  EXPECT_EQ(GetSaveDirectory(), Documents() + "Other/");
  // There is no reset before the next check: the name "Other" stays cached, while the documents
  // folder is looked up again on each call, so the new variable counts at once. It has no closing
  // slash; the helper adds one.
  setenv("XDG_DOCUMENTS_DIR", (home.Path() + "Docs").c_str(), 1);
  EXPECT_EQ(GetSaveDirectory(), home.Path() + "Docs/Other/");
  ResetSaveDirectoryCache();
  WriteIni("section.begin\r\n   GameSaveDirectoryPath =\r\nsection.end\r\n");
  EXPECT_EQ(GetSaveDirectory(), home.Path() + "Docs/Ulmar/");  // empty value: the default
}

TEST_F(PlatformHelpers, LogUnderTheSaveFolder) {
  LogSettings().LogFileRoot = false;
  // The real file name goes on after "run_", so the check below compares only the start of the
  // path: rfind with position 0 finds the prefix at 0 or not at all.
  LogSettings().LogFileName = "run";
  LogNormal("hello");
  // The missing ini file is logged while the log itself is being opened.
  EXPECT_EQ(LogFilePath().rfind(Documents() + "Ulmar/log/run_", 0), 0u) << LogFilePath();
  EXPECT_EQ(LogText(), "ERROR|  0 |FileStreamExists : " + folder.Path() + "ulmar_kqt.ini\r\nNORMAL|  1 |hello\r\n");
}

TEST_F(PlatformHelpers, DeleteFolderTreeStaysInsideTheSaveFolder) {
  const std::string save = GetSaveDirectory();
  TempFolder outside;
  WriteWholeFile(outside / "keep/precious.txt", "x");
  // Builds a small tree with files on two levels and a link that leads out of it. The file is
  // written first because that also makes the folder a, which the link needs.
  auto tree = [&](const std::string& at) {
    WriteWholeFile(at + "/a/b/file.txt", "1");
    WriteWholeFile(at + "/top.txt", "2");
    fs::create_directory_symlink(outside / "keep", at + "/a/link");  // removed as a link, not followed
  };
  tree(save + "profiles/old");
  fs::create_directory_symlink(outside / "keep", save + "escape");

  // The cases share one tree and run in order. The refusals must leave profiles/old standing, or
  // the last case would have nothing to delete. "profiles/../.." goes up twice from profiles and
  // so ends at Documents, one level above the save folder.
  struct Case {
    std::string folder;
    bool ok;
  } cases[] = {
      {"", false},
      {"/", false},
      {save, false},                     // the save folder itself
      {save + "profiles/../..", false},  // resolves outside
      {outside / "keep", false},         // outside
      {save + "escape", false},          // a link to a folder outside
      {save + "missing", false},
      {save + "profiles\\OLD\\", true},  // Windows-style name, other case
  };
  for (const auto& c : cases) EXPECT_EQ(DeleteFolderTree(c.folder), c.ok) << c.folder;
  EXPECT_FALSE(fs::exists(save + "profiles/old"));
  EXPECT_TRUE(fs::exists(save + "profiles"));
  // Two links led to this file's folder, one inside the deleted tree and one named escape, so its
  // survival shows that neither was followed.
  EXPECT_TRUE(fs::exists(outside / "keep/precious.txt"));
  EXPECT_TRUE(fs::is_symlink(save + "escape"));
}

// One folder below a parent, by one name component: anything else is
// refused, and a link there goes as a link.
TEST_F(PlatformHelpers, DeleteChildFolderTakesOneNameBelowItsParent) {
  TempFolder parent, outside;
  WriteWholeFile(outside / "keep.txt", "x");
  WriteWholeFile(parent / "child/sub/file.txt", "1");
  fs::create_directory_symlink(outside.Path(), parent / "link");
  // child/sub does exist, so it is the form of the name that gets it refused. Both kinds of slash
  // count as separators.
  for (const char* refused : {"", ".", "..", "child/sub", "child\\sub", "../x"})
    EXPECT_FALSE(DeleteChildFolder(parent.Path(), refused)) << refused;
  EXPECT_TRUE(fs::exists(parent / "child/sub/file.txt"));
  EXPECT_TRUE(DeleteChildFolder(parent.Path(), "link"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(DeleteChildFolder(parent.Path(), "child"));
  EXPECT_FALSE(fs::exists(parent / "child"));
  // A child that is already gone counts as success, unlike DeleteFolderTree, which returns false
  // for a missing folder.
  EXPECT_TRUE(DeleteChildFolder(parent.Path(), "missing"));
}

// Names written from data or scripts: inside the game folder (relative,
// no "..") or below the save folder; plain file names have no folder part.
TEST_F(PlatformHelpers, WriteNamesStayInsideTheGameAndSaveFolders) {
  const std::string save = GetSaveDirectory();
  // "a..b.map" may be saved because its dots are part of a name and not a path component, yet it
  // is not a plain file name. Two spaces are judged the same way, so a false in the last column
  // does not always mean that there is a folder part.
  const std::tuple<std::string, bool, bool> cases[] = {
      // name, CanSaveToFile, IsPlainFileName
      {"game.sav", true, true},
      {"data\\resources\\a.res", true, false},
      {save + "profiles/a.cfg", true, false},
      {"..\\a.res", false, false},
      {"/etc/a.res", false, false},
      {"c:a.res", false, false},
      {save + "../a.res", false, false},
      {"a..b.map", true, false},
      {"  ", true, false},
      {"", false, false},
  };
  for (const auto& [name, savable, plain] : cases) {
    EXPECT_EQ(CanSaveToFile(name), savable) << name;
    EXPECT_EQ(IsPlainFileName(name), plain) << name;
  }
}

TEST_F(PlatformHelpers, FileVersionRecords) {
  // Builds a 16-byte record of four 32-bit words, the last two holding the version. Parts 1, 2, 3,
  // 4 become 0x00010002 and 0x00030004: the first part of each pair sits in the high half.
  auto record = [](uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    std::string r;
    auto put = [&](uint32_t v) {
      // Shifting gives little-endian bytes whatever the byte order of the host.
      for (int i = 0; i < 4; ++i) r += char(v >> (8 * i));
    };
    put(0xFEEF04BD);
    put(0x00010000);
    put(uint32_t(a) << 16 | b);
    put(uint32_t(c) << 16 | d);
    return r;
  };
  // The record is found only at offsets divisible by 4: 100 works, 101 does not. At 65532 its
  // first word ends exactly at 65536 and the other three lie beyond it, so a search that reads in
  // pieces must carry data over.
  struct Case {
    std::string bytes;
    bool ok;
    std::string text;
  } cases[] = {
      {std::string(100, 'x') + record(1, 2, 3, 4), true, "1.2.3.4"},
      {std::string(65532, 'x') + record(10, 0, 65535, 7), true, "10.0.65535.7"},  // across two pieces
      {std::string(101, 'x') + record(1, 2, 3, 4), false, ""},                    // not 32-bit aligned
      {"no version here", false, ""},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string name = folder / ("v" + std::to_string(i++) + ".bin");
    WriteWholeFile(name, c.bytes);
    std::string text = "unchanged";
    EXPECT_EQ(GetFileVersionText(name, text), c.ok);
    EXPECT_EQ(text, c.ok ? c.text : "unchanged");
  }
  int32_t a = 9, b = 9, c = 9, d = 9;
  // A failed call sets all four parts to 0, whereas GetFileVersionText leaves its output as it
  // was.
  EXPECT_FALSE(GetFileVersionParts(folder / "none.bin", a, b, c, d));
  EXPECT_EQ(a + b + c + d, 0);
}

TEST_F(PlatformHelpers, TimersColoursDialogsAndReferences) {
  int64_t f = 0;
  EXPECT_TRUE(PerfCounterFrequency(f));
  EXPECT_GT(f, 0);
  const int64_t start = PerfCounterNow();
  const double since = PerfCounterSecondsSince(start);
  EXPECT_GE(since, 0.0);
  EXPECT_LT(since, 60.0);

  // Red is the lowest byte: 1 + 2 * 256 + 3 * 65536 = 0x030201.
  EXPECT_EQ(MakeRGB(1, 2, 3), 0x030201);
  EXPECT_EQ(RGBGreen(0x030201) & 0xFF, 2);
  EXPECT_EQ(SystemColorToRGB(0x123456), 0x123456);
  // With the top bit set the value is an index, here 5, into the system colours; without it the
  // value is a colour and passes through unchanged.
  EXPECT_EQ(SystemColorToRGB(int32_t(0x80000005)), MakeRGB(0xFF, 0xFF, 0xFF));  // window background
  InitSystemColorTable();
  EXPECT_EQ(SystemColorTable()[5].x, 1.0f);
  EXPECT_EQ(SystemColorTable()[1].w, 1.0f);

  // Stands in for the user: it records what was asked and answers from textAnswers. With no answer
  // queued AskText returns false and hands back the default text.
  ScriptedMessages messages;
  ShowTextMessage("Saved.");
  ASSERT_EQ(messages.asked.size(), 1u);
  EXPECT_EQ(messages.asked[0].Text, "Saved.");
  std::string text;
  EXPECT_FALSE(AskText("Name", "Your name:", "Player", text));
  EXPECT_EQ(text, "Player");
  messages.textAnswers = {"Aelric"};
  EXPECT_TRUE(AskText("Name", "Your name:", "Player", text));
  EXPECT_EQ(text, "Aelric");

  // The destructor notes whether the owning pointer was already null while the object was being
  // destroyed. The result goes to a variable outside, since the object is gone when the test
  // looks.
  struct Probe {
    std::unique_ptr<Probe>* ref;
    bool sawCleared = false;
    bool* out;
    ~Probe() { *out = ref->get() == nullptr; }
  };
  bool cleared = false;
  std::unique_ptr<Probe> p = std::make_unique<Probe>();
  p->ref = &p;
  p->out = &cleared;
  FreeAndClearRef(p);
  EXPECT_TRUE(cleared);
  EXPECT_EQ(p, nullptr);

  errno = ENOENT;
  EXPECT_THROW(RaiseLastSystemError(), EOSError);
  EXPECT_EQ(GetShortPath("/a/b"), "/a/b");
}

// Links placed in the save folder lead no read or write out of it: a name
// below the save folder is refused when its links resolve elsewhere, a
// write never follows a link in the file's own place, and no folder is made
// through a link. Names outside the save folder are the caller's business.
TEST_F(PlatformHelpers, LinksInTheSaveFolderLeadNoReadOrWriteOutOfIt) {
  const std::string save = GetSaveDirectory();
  TempFolder outside;
  WriteWholeFile(outside / "secret.txt", "kept");
  WriteWholeFile(save + "profiles/own.txt", "own");
  // Creating a file through this link would make planted.txt outside, although there is no target
  // yet that a check could resolve.
  fs::create_symlink(outside / "planted.txt", save + "dangling.txt");  // points where nothing is yet
  fs::create_symlink(outside / "secret.txt", save + "secret.txt");
  fs::create_directory_symlink(outside.Path(), save + "escape");
  fs::create_directory_symlink(save + "profiles", save + "inner");  // a link that stays inside
  fs::create_symlink(save + "profiles/own.txt", save + "own-link.txt");

  struct Case {
    std::string name;
    uint16_t mode;
    bool buffered;
    bool opens;
  };
  const Case cases[] = {
      {save + "dangling.txt", fmCreate, false, false},
      {save + "dangling.txt", fmCreate, true, false},
      {save + "secret.txt", fmCreate, false, false},
      {save + "secret.txt", fmOpenWrite, false, false},
      {save + "secret.txt", fmOpenReadWrite, false, false},
      {save + "secret.txt", fmOpenRead, false, false},
      {save + "escape/secret.txt", fmOpenRead, true, false},
      {save + "escape/new.txt", fmCreate, false, false},
      {save + "escape/made/new.txt", fmCreate, true, false},
      {save + "escape/../escape/new.txt", fmCreate, false, false},
      {save + "own-link.txt", fmOpenRead, false, true},  // read through a link that stays inside
      {save + "own-link.txt", fmCreate, false, false},   // but never written through
      {save + "inner/new.txt", fmCreate, false, true},
      {save + "plain/new.txt", fmCreate, true, true},
      {outside / "direct.txt", fmCreate, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " mode " + std::to_string(c.mode) + (c.buffered ? " buffered" : ""));
    // A refusal comes back as a null stream, not as an exception.
    std::unique_ptr<TStream> stream = CreateFileStream(c.name, c.mode, c.buffered);
    EXPECT_EQ(stream != nullptr, c.opens);
    // The stream is destroyed at the end of each turn, which brings buffered data to disk before
    // the contents are compared below.
    if (stream && c.mode != fmOpenRead) stream->WriteBuffer("new", 3);
  }
  EXPECT_EQ(ReadWholeFile(outside / "secret.txt"), "kept");
  EXPECT_EQ(ReadWholeFile(save + "profiles/own.txt"), "own");
  EXPECT_FALSE(fs::exists(outside / "planted.txt"));
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_FALSE(fs::exists(outside / "made"));
  // Written as inner/new.txt; inner links to profiles, so the file turns up here.
  EXPECT_EQ(ReadWholeFile(save + "profiles/new.txt"), "new");
  EXPECT_EQ(ReadWholeFile(save + "plain/new.txt"), "new");
  // The refused creates must not replace the link with a file either.
  EXPECT_TRUE(fs::is_symlink(save + "dangling.txt"));
}
