// The sample game folder's archive: written again by the pack writer it is
// the committed samples/sample.pak byte for byte, and the engine's archive
// reader finds the locale table in it.
#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/pak.h"
#include "content/tables/texttables.h"
#include "tests/support/test_paths.h"
#include "tools/pak/pakwriter.h"

using namespace engine;
using engine::test::ReadWholeFile;
using engine::test::TempFolder;
using engine::test::WriteWholeFile;

namespace {
std::string Bytes(const std::vector<tools::TPakWriterEntry>& entries) {
  TMemoryStream stream;
  tools::WritePak(stream, entries);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}
}  // namespace

TEST(SamplePak, IsWhatThePackWriterWrites) {
  const std::string committed = ReadWholeFile(std::string(ENGINE_SOURCE_DIR) + "/samples/sample.pak");
  EXPECT_EQ(Bytes(tools::SamplePakEntries()), committed) << "build/default/app/make_sample_pak writes it anew";
}

// What the writer writes, the reader reads: names in any case, every entry's
// bytes (empty ones too), and the sample's title from its locale table.
TEST(SamplePak, TheReaderFindsEveryEntry) {
  TempFolder folder;
  std::vector<tools::TPakWriterEntry> entries = tools::SamplePakEntries();
  entries.push_back({".\\data\\empty.txt", ""});
  entries.push_back({".\\data\\Text\\Long.txt", std::string(70000, 'x') + "end"});
  WriteWholeFile(folder / "sample.pak", Bytes(entries));
  TKRTApplicationFileIO archives;
  archives.MountPakFolder(folder.Path(), false);
  ASSERT_EQ(archives.PakCollection().Count(), 1);
  ASSERT_EQ(archives.PakCollection().GetPak(0)->EntryCount(), int(entries.size()));
  for (const auto& e : entries) {
    std::unique_ptr<TStream> s = CreateFileStream(folder.Path() + e.Name.substr(2));
    ASSERT_TRUE(s) << e.Name;
    std::string read(size_t(s->Size()), '\0');
    s->ReadBuffer(read.data(), int64_t(read.size()));
    EXPECT_EQ(read, e.Data) << e.Name;
  }
  EXPECT_TRUE(FileStreamExists(folder.Path() + "DATA\\text\\long.TXT"));
  TXLocaleTable table;
  table.LoadFromFile(folder.Path() + "data\\locale\\main.loc");
  EXPECT_EQ(table.GetText("CORE.APP.TITLE"), "Ulmar sample");
  EXPECT_EQ(table.GetText("GameName"), "Ulmar");
  EXPECT_EQ(table.GetText("HelloScreen"), ".\\data\\images\\helloscreen.bmp");
}
