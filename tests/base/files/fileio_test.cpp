#include "base/files/fileio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>

#include "../../support/pak_writer.h"
#include "../base_fixture.h"
#include "base/files/pak.h"

using namespace engine;
using namespace engine::test;
namespace fs = std::filesystem;

namespace {

class FileAccess : public EngineFolderTest {};

std::string ReadAll(TStream& s) {
  std::string out(size_t(s.Size() - s.Position()), '\0');
  if (!out.empty()) s.ReadBuffer(out.data(), int64_t(out.size()));
  return out;
}

// Records the size of every write.
class WriteRecorder : public TMemoryStream {
 public:
  std::vector<int32_t> writes;
  int32_t Write(const void* b, int32_t n) override {
    writes.push_back(n);
    return TMemoryStream::Write(b, n);
  }
};

class TTextFile : public TDataFile {
 public:
  using TDataFile::TDataFile;
  std::unique_ptr<TDataFile> CreateSameKind(TPersistent* owner) const override {
    return std::make_unique<TTextFile>(owner);
  }
  void ReadStream(TStream& s) override { text = ReadAll(s); }
  std::string text = "untouched";
};

}  // namespace

TEST_F(FileAccess, WriteCreatesFoldersAndReadsBack) {
  const std::string name = folder.Path() + "out\\a\\b\\x.bin";
  {
    auto s = CreateFileStream(name, fmCreate);
    ASSERT_TRUE(s);
    s->WriteBuffer("hello", 5);
  }
  EXPECT_TRUE(fs::is_directory(folder / "out/a/b"));
  auto r = CreateFileStream(name);
  ASSERT_TRUE(r);
  EXPECT_EQ(ReadAll(*r), "hello");
  // Buffered read loads the file whole; the same name in other case resolves.
  auto b = CreateFileStream(folder.Path() + "OUT\\A\\b\\X.BIN", fmOpenRead | fmShareDenyWrite, true);
  ASSERT_TRUE(b);
  EXPECT_EQ(ReadAll(*b), "hello");
  EXPECT_EQ(LogText(), "");  // nothing failed, nothing logged
}

TEST_F(FileAccess, FailuresGiveNothingAndOneErrorLine) {
  EXPECT_FALSE(FileStreamExists(""));
  EXPECT_EQ(LogFilePath(), "");  // the empty name is not logged
  const std::string missing = folder.Path() + "data\\missing.txt";
  EXPECT_FALSE(FileStreamExists(missing));
  EXPECT_FALSE(CreateFileStream(missing));
  EXPECT_EQ(LogText(),
            "ERROR|  0 |FileStreamExists : " + missing + "\r\nERROR|  1 |CreateFileStream : " + missing + "\r\n");
  EXPECT_EQ(LogFilePath().rfind(folder.Path() + "log/", 0), 0u);
  EXPECT_TRUE(std::regex_match(fs::path(LogFilePath()).filename().string(),
                               std::regex(R"(\d\d\.\d\d\.\d\d\.\d\d\.\d\d\.\d\d\.log)")));
}

TEST_F(FileAccess, DiskFileExistsRemembersTheLastName) {
  WriteWholeFile(folder / "a.txt", "x");
  const std::string name = folder.Path() + "A.TXT";  // found case-insensitively
  EXPECT_TRUE(DiskFileExists(name));
  fs::remove(folder / "a.txt");
  EXPECT_TRUE(DiskFileExists(folder.Path() + "a.txt"));  // cached name, disk not asked
  ClearDiskFileCache();
  EXPECT_FALSE(DiskFileExists(name));
  EXPECT_FALSE(DiskFileExists(folder.Path()));  // a folder is not a file
}

TEST_F(FileAccess, EnsureDirectoryPathShortNamesCountAsExisting) {
  const std::string old = fs::current_path();
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  EXPECT_TRUE(EnsureDirectoryPath("ab\\"));
  EXPECT_FALSE(fs::exists("ab"));
  EXPECT_TRUE(EnsureDirectoryPath("abc\\def\\"));
  EXPECT_TRUE(fs::is_directory("abc/def"));
  ASSERT_EQ(::chdir(old.c_str()), 0);
  WriteWholeFile(folder / "file", "");
  EXPECT_FALSE(EnsureDirectoryPath(folder.Path() + "file\\sub"));  // a file is in the way
}

TEST_F(FileAccess, StreamWriteZerosWritesInFours) {
  struct Case {
    int64_t count;
    std::vector<int32_t> writes;
  } cases[] = {{7, {4, 3}}, {8, {4, 4}}, {3, {3}}, {0, {}}, {-1, {}}};
  for (const auto& c : cases) {
    WriteRecorder s;
    StreamWriteZeros(s, c.count);
    EXPECT_EQ(s.writes, c.writes) << c.count;
    EXPECT_EQ(s.Size(), std::max<int64_t>(c.count, 0));
    for (int64_t i = 0; i < s.Size(); ++i) EXPECT_EQ(s.Memory()[i], 0);
  }
}

TEST_F(FileAccess, DiskWinsOverArchivesAndLastMountedArchiveWins) {
  WritePak(folder / "a.pak",
           {{".\\data\\both.txt", "from a"}, {".\\data\\disk.txt", "from a"}, {".\\data\\Only.txt", "only a"}});
  WritePak(folder / "b.pak", {{".\\DATA\\BOTH.TXT", "from b", true}}, true);
  WriteWholeFile(folder / "data/disk.txt", "from disk");
  TKRTApplicationFileIO io;
  io.MountPakFolder(folder.Path(), false);
  ASSERT_EQ(io.PakCollection().Count(), 2);

  struct Case {
    std::string name, want;
  } cases[] = {{"data\\both.txt", "from b"},
               {folder.Path() + "data/disk.txt", "from disk"},
               {"Data\\only.TXT", "only a"},
               {".\\data\\only.txt", "only a"}};
  for (bool buffered : {false, true})
    for (const auto& c : cases) {
      auto s = CreateFileStream(c.name, fmOpenRead | fmShareDenyWrite, buffered);
      ASSERT_TRUE(s) << c.name;
      EXPECT_EQ(ReadAll(*s), c.want) << c.name;
      EXPECT_TRUE(FileStreamExists(c.name));
    }
  // Writing never touches the archives: a write-mode open of an archive name
  // goes to disk.
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  {
    auto w = CreateFileStream("data\\only.txt", fmCreate);
    ASSERT_TRUE(w);
    w->WriteBuffer("new", 3);
  }
  EXPECT_EQ(ReadWholeFile(folder / "data/only.txt"), "new");

  TStringList list;
  EXPECT_EQ(FindDataFiles("data\\*.txt", list), 3);  // disk.txt and only.txt once each
  list.SetSorted(true);
  EXPECT_EQ(list.Text(), "BOTH.TXT\r\ndisk.txt\r\nonly.txt\r\n");
  ASSERT_EQ(::chdir("/"), 0);
  EXPECT_EQ(LogText(), "");
}

TEST_F(FileAccess, BrokenArchiveIsLoggedAndSkipped) {
  WriteWholeFile(folder / "a.pak", "pack but not really an archive");
  WritePak(folder / "b.pak", {{".\\x.txt", "x"}});
  TKRTApplicationFileIO io;
  io.MountPakFolder(folder.Path(), false);
  EXPECT_EQ(io.PakCollection().Count(), 1);
  EXPECT_EQ(LogText(), "ERROR|  0 |" + folder.Path() + "a.pak - This is not Pak file\r\n");
}

TEST_F(FileAccess, GlobalFileIOIsTheNewestUntilDestroyed) {
  EXPECT_EQ(ApplicationFileIO(), nullptr);
  {
    TKRTApplicationFileIO first;
    {
      TKRTApplicationFileIO second;
      EXPECT_EQ(ApplicationFileIO(), &second);
    }
    EXPECT_EQ(ApplicationFileIO(), nullptr);
  }
  EXPECT_EQ(ApplicationFileIO(), nullptr);
}

TEST_F(FileAccess, MemoryStreamGrowthRule) {
  struct Case {
    int32_t writeTo;  // position + count
    int64_t capacity;
  } cases[] = {{1, 5}, {8, 12}, {9, 25}, {64, 80}, {65, 81}, {200, 250}};
  for (const auto& c : cases) {
    TKRTMemoryStream m;
    std::string bytes(size_t(c.writeTo), 'x');
    m.WriteBuffer(bytes.data(), c.writeTo);
    EXPECT_EQ(m.Capacity(), c.capacity) << c.writeTo;
  }
  // Bound to a file: a write mode saves on destruction, a read mode loads.
  const std::string name = folder / "m.bin";
  {
    TKRTMemoryStream w(name, fmCreate);
    w.WriteBuffer("abc", 3);
  }
  TKRTMemoryStream r(name, fmOpenRead);
  EXPECT_EQ(ReadAll(r), "abc");
}

TEST_F(FileAccess, SaveMemoryStreamKeepsOrderAcrossFlushes) {
  for (int64_t buffer : {int64_t(0), int64_t(8), InitialWriteBufferSize}) {
    const std::string name = folder / "s.bin";
    std::string expect;
    {
      TKRTSaveMemoryStream s(name, fmCreate, buffer);
      for (int n : {3, 3, 3, 20, 1, 7}) {
        std::string piece(size_t(n), char('a' + expect.size() % 26));
        s.WriteBuffer(piece.data(), n);
        expect += piece;
      }
    }
    EXPECT_EQ(ReadWholeFile(name), expect) << buffer;
  }
  auto viaCreate = CreateFileStream(folder / "deep\\c.bin", fmCreate, true);
  ASSERT_TRUE(viaCreate);
  viaCreate->WriteBuffer("zz", 2);
  viaCreate.reset();
  EXPECT_EQ(ReadWholeFile(folder / "deep/c.bin"), "zz");
}

TEST_F(FileAccess, ProgressStreamReportsReadsAndWritesAndPercent) {
  int events = 0;
  TKRTProgressStream p(std::make_unique<TMemoryStream>(), [&](TObject* sender) {
    ++events;
    EXPECT_EQ(sender, &p);
  });
  EXPECT_EQ(p.ProgressPercent(), 0);  // empty: no division by zero
  std::string bytes(200, 'x');
  p.WriteBuffer(bytes.data(), 200);
  EXPECT_EQ(events, 0);  // small writes wait for a block's worth
  struct Case {
    int64_t pos;
    int percent;
  } cases[] = {{0, 0}, {1, 0}, {3, 2}, {5, 2}, {7, 4}, {199, 100}, {200, 100}};  // halves to even
  for (const auto& c : cases) {
    p.SetPosition(c.pos);
    EXPECT_EQ(p.ProgressPercent(), c.percent) << c.pos;
  }
  EXPECT_EQ(events, 0);  // seeks and percent queries send no event
  char b;
  p.SetPosition(0);
  p.Read(&b, 1);
  EXPECT_EQ(events, 0);
  p.SetPosition(199);
  char two[2];
  EXPECT_EQ(p.Read(two, 2), 1);  // the end: told at once
  EXPECT_EQ(events, 1);

  // A block's worth of reads and writes together makes one event each time.
  const std::string block(size_t(TKRTProgressStream::kProgressBytes) / 2, 'y');
  p.WriteBuffer(block.data(), int32_t(block.size()));
  EXPECT_EQ(events, 1);
  p.SetPosition(0);
  std::string back(block.size(), '\0');
  p.ReadBuffer(back.data(), int32_t(back.size()));
  EXPECT_EQ(events, 2);
}

// A read-only stream over bytes that hands out its windows of `window`
// bytes as its read run, as the map loader's windowed file stream does.
class WindowRunStream : public TStream {
 public:
  WindowRunStream(std::string bytes, int64_t window) : bytes_(std::move(bytes)), window_(window) {}
  int32_t Read(void* buffer, int32_t count) override {
    Settle();
    const int32_t n = int32_t(std::clamp<int64_t>(int64_t(bytes_.size()) - position_, 0, count));
    std::memcpy(buffer, bytes_.data() + position_, size_t(n));
    position_ += n;
    Publish();
    return n;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    Settle();
    position_ = origin == TSeekOrigin::soBeginning ? offset
                : origin == TSeekOrigin::soCurrent ? position_ + offset
                                                   : int64_t(bytes_.size()) + offset;
    Publish();
    return position_;
  }
  int64_t Size() override { return int64_t(bytes_.size()); }

 private:
  void Settle() {
    if (const TReadRun run = ReadRun(); run.next) position_ = run.endPosition - (run.end - run.next);
  }
  void Publish() {
    const int64_t end = std::min<int64_t>(int64_t(bytes_.size()), (position_ / window_ + 1) * window_);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes_.data());
    if (position_ >= 0 && position_ < end)
      SetReadRun(data + position_, data + end, end);
    else
      ClearReadRun();
  }
  std::string bytes_;
  int64_t window_;
  int64_t position_ = 0;
};

// Field-sized reads through a progress stream take the bytes of its inner
// stream's read run without a call, yet read the same bytes, stand at the
// same positions and tell their progress at the same bytes as reads through
// calls to an inner stream without a run.
TEST(ProgressStreamRun, ReadsAndEventsMatchAStreamWithoutRun) {
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7 + i / 251) % 253);
  struct Log {
    std::vector<int64_t> events;  // the position at each event
    std::vector<int64_t> steps;   // after each step: position, then what was read
  };
  auto run = [&](std::unique_ptr<TStream> inner) {
    Log log;
    TKRTProgressStream* self = nullptr;
    TKRTProgressStream p(std::move(inner), [&](TObject*) { log.events.push_back(self->Position()); });
    self = &p;
    // Field sizes of a record, a text, a block across an event's byte and
    // a window's end, and seeks back as a marker search makes them.
    const int64_t sizes[] = {4, 1, 8, 2, 4, 19, 4, 4, 12, 1, 3, 70001, 4, -40, 2, 4, 131072, -3, 1};
    uint64_t sum = 0;
    for (int round = 0; p.Remaining() > 0; ++round) {
      const int64_t size = sizes[size_t(round) % std::size(sizes)];
      if (size < 0) {
        p.Seek(size, TSeekOrigin::soCurrent);
      } else {
        std::string field(size_t(std::min(size, p.Remaining())), '\0');
        p.ReadBuffer(field.data(), int64_t(field.size()));
        for (char c : field) sum = sum * 31 + uint8_t(c);
      }
      log.steps.push_back(p.Position());
      log.steps.push_back(int64_t(sum));
      if (round == 40) {
        // The inner stream used directly, then the wrapper after a seek.
        TStream& inner = p.Inner();
        EXPECT_EQ(inner.Position(), p.Position());
        char c;
        inner.ReadBuffer(&c, 1);
        p.Seek(0, TSeekOrigin::soCurrent);
      }
    }
    char past;
    EXPECT_THROW(p.ReadBuffer(&past, 1), EReadError);
    return log;
  };
  auto memory = std::make_unique<TMemoryStream>();
  memory->WriteBuffer(bytes.data(), int64_t(bytes.size()));
  memory->SetPosition(0);
  const Log plain = run(std::move(memory));
  for (int64_t window : {int64_t(1) << 20, int64_t(4096), int64_t(7)}) {
    auto inner = std::make_unique<WindowRunStream>(bytes, window);
    const Log withRun = run(std::move(inner));
    EXPECT_EQ(withRun.events, plain.events) << window;
    EXPECT_EQ(withRun.steps, plain.steps) << window;
  }
  EXPECT_GE(plain.events.size(), 4u);
}

TEST_F(FileAccess, DataFileReadsWritesAndLeavesObjectAloneOnFailure) {
  ScriptedMessages messages;
  TTextFile f(nullptr);
  EXPECT_FALSE(f.ReadFile(folder.Path() + "none\\x.txt"));
  EXPECT_EQ(f.text, "untouched");
  EXPECT_EQ(f.ResourceName, "");
  WriteWholeFile(folder / "models/a.txt", "content");
  EXPECT_TRUE(f.ReadFile(folder.Path() + "models\\a.txt"));
  EXPECT_EQ(f.text, "content");
  EXPECT_EQ(f.ResourceName, "a.txt");
  EXPECT_EQ(f.SupportedAccess(), dfcRead);
  EXPECT_NE(dynamic_cast<TTextFile*>(f.CreateSameKind(nullptr).get()), nullptr);

  // The base cannot write: it says so through the assertion handler.
  ResetAssertionDialog();
  EXPECT_TRUE(f.WriteFile(folder / "out.txt"));
  ASSERT_EQ(messages.asked.size(), 1u);
  EXPECT_NE(messages.asked[0].Text.find("Export for TDataFile not available."), std::string::npos);
}

TEST_F(FileAccess, NameHelpersAndMasks) {
  EXPECT_EQ(ExtractFileName("data\\x/y.txt"), "y.txt");
  EXPECT_EQ(ExtractFilePath("data\\x/y.txt"), "data\\x/");
  EXPECT_EQ(ExtractFileExt("data\\x.d/y"), "");
  EXPECT_EQ(ExtractFileExt("a.b.TXT"), ".TXT");
  struct Case {
    const char *name, *mask;
    bool match;
  } cases[] = {{"a.map", "*.map", true}, {"A.MAP", "*.map", true}, {"a.mapx", "*.map", false},
               {"noext", "*.*", true},   {"ab.c", "a?.c", true},   {"abc.c", "a?.c", false}};
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

// Names that data files give for further files stay inside the data tree.
TEST_F(FileAccess, DataTreeNamesStayInside) {
  struct Case {
    std::string name;
    bool kept;
  } cases[] = {{"data\\environment\\clock.cfg", true},
               {"data/Colors/jan.txt", true},
               {".\\data\\x.txt", true},
               {"data\\..x\\a..b.txt", true},
               {"", true},
               {"..\\secret.txt", false},
               {"data\\..\\..\\etc\\passwd", false},
               {"data/../x", false},
               {"data\\..", false},
               {"/etc/passwd", false},
               {"\\\\server\\share\\a.txt", false},
               {"C:\\game\\a.txt", false},
               {"c:a.txt", false},
               {std::string("data\\a.txt\0.png", 15), false}};
  for (const Case& c : cases) EXPECT_EQ(DataTreeFileName(c.name, "test.env"), c.kept ? c.name : "") << c.name;
  EXPECT_NE(LogText().find("test.env names the file \"/etc/passwd\" outside the data tree: refused"),
            std::string::npos);
}

// A game folder from a stranger cannot hand out the user's files through
// links: names of the game folder (relative to the current folder, or below
// it) whose links lead elsewhere are refused by every way in, with a line
// naming the file. The folder's own entries may be links (a data tree linked
// in from elsewhere, as the user set it up), and links that stay inside the
// folder or those places are followed.
TEST_F(FileAccess, GameFolderNamesDoNotLeadOutThroughLinks) {
  const TempFolder game, linkedData, outside;
  WriteWholeFile(outside / "secret.txt", "secret");
  WriteWholeFile(outside / "deeper/secret.txt", "deeper");
  WriteWholeFile(game / "own/a.txt", "own");
  WriteWholeFile(linkedData / "b.txt", "linked");
  fs::create_directory_symlink(linkedData.Path(), game / "data");
  fs::create_symlink(outside / "secret.txt", game / "own/secret.txt");
  fs::create_directory_symlink(outside.Path(), game / "own/escape");
  fs::create_symlink(game / "own/a.txt", game / "own/inner.txt");
  fs::create_symlink(linkedData / "b.txt", game / "own/tolinked.txt");
  fs::create_symlink(outside / "secret.txt", linkedData / "planted.txt");
  const fs::path previous = fs::current_path();
  fs::current_path(game.Path());
  struct Case {
    std::string name;
    const char* content;  // nullptr: refused
  } cases[] = {
      {"own\\a.txt", "own"},
      {"data\\b.txt", "linked"},
      {"DATA\\B.TXT", "linked"},
      {"own/inner.txt", "own"},
      {"own/tolinked.txt", "linked"},
      {game / "own/inner.txt", "own"},
      {"own\\secret.txt", nullptr},
      {"OWN\\SECRET.TXT", nullptr},
      {"own/escape/secret.txt", nullptr},
      {"own\\escape\\deeper\\secret.txt", nullptr},
      {"data\\planted.txt", nullptr},
      {game / "own/secret.txt", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileStreamExists(c.name), c.content != nullptr);
    std::unique_ptr<TStream> stream = CreateFileStream(c.name);
    ASSERT_EQ(stream != nullptr, c.content != nullptr);
    if (stream) {
      EXPECT_EQ(ReadAll(*stream), c.content);
    }
    // Nothing is written through such a link either.
    if (!c.content) {
      EXPECT_EQ(CreateFileStream(c.name, fmCreate), nullptr);
    }
    // (An absolute name is never a data file's.)
    EXPECT_EQ(DataTreeFileName(c.name, "test.cfg"), c.content && c.name[0] != '/' ? c.name : "");
  }
  fs::current_path(previous);
  EXPECT_EQ(ReadWholeFile(outside / "secret.txt"), "secret");
  const std::string log = LogText();
  EXPECT_NE(log.find("CreateFileStream : own\\secret.txt leads out of the game folder through a link: refused"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("FileStreamExists : data\\planted.txt leads out of the game folder through a link: refused"),
            std::string::npos);
  EXPECT_NE(log.find("test.cfg names the file \"own/escape/secret.txt\", which leads out of the game folder "
                     "through a link: refused"),
            std::string::npos);
}
