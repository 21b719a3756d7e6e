/*
 * Checks how pak archives are mounted, searched and read, using archives that the cases write into
 * a temporary folder. Names go through TKRTApplicationFileIO and CreateFileStream in the first
 * case, and straight to TKRTPakCollection and TKRTPak in the others. The damaged images start from
 * one good archive with a single field changed. The last case runs the descrambling routine alone,
 * as the position rule it shows is what lets a scrambled entry be read from the middle.
 */
#include "base/files/pak.h"

#include <gtest/gtest.h>

#include "../../support/pak_writer.h"
#include "../base_fixture.h"
#include "base/files/fileio.h"

using namespace engine;
using namespace engine::test;

namespace {

class PakArchives : public EngineFolderTest {};

// Stops at the first result of 0 or less and appends just the n bytes delivered, so short reads
// are fine. The piece must be above 0, or the loop has nothing to read into.
std::string ReadInPieces(TStream& s, int piece) {
  std::string out;
  std::string buf(size_t(piece), '\0');
  for (int32_t n; (n = s.Read(buf.data(), piece)) > 0;) out.append(buf.data(), size_t(n));
  return out;
}

// Since 7 and 256 share no factor, 256 bytes pass before the pattern repeats, so a read from a
// slightly wrong position shows up. Bytes(40, 1) starts 1, 8, 15.
std::string Bytes(int n, int seed) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char((i * 7 + seed) & 0xFF);
  return s;
}

// Patches 8 little-endian bytes of an archive image.
void Put64(std::string& image, size_t at, uint64_t v) {
  // The lowest byte goes first: 0x0102 becomes 02 01 and six zeros. All 8 bytes from the given
  // offset must lie inside the image.
  for (int i = 0; i < 8; ++i) image[at + size_t(i)] = char(v >> (8 * i));
}

}  // namespace

TEST_F(PakArchives, MountedFolderServesEntriesWholeOrInPieces) {
  const std::string big = Bytes(70000, 3);  // larger than one read chunk
  // Written before a_plain.pak, so the order checked below comes from the names and not from the
  // order of creation.
  WritePak(folder / "b_scrambled.pak",
           {{".\\data\\Shared.txt", "from b", true}, {".\\data\\big.bin", big, true}, {".\\data\\b.txt", "only b"}},
           true);
  WritePak(folder / "a_plain.pak", {{".\\data\\shared.txt", "from a"}, {".\\data\\disk.txt", "archive"}});
  WriteWholeFile(folder / "data/disk.txt", "disk");
  TKRTApplicationFileIO io;
  io.MountPakFolder(folder.Path(), false);
  TKRTPakCollection& paks = io.PakCollection();
  ASSERT_EQ(paks.Count(), 2);
  EXPECT_EQ(ExtractFileName(paks.GetPak(0)->FileName()), "a_plain.pak");  // name order
  EXPECT_TRUE(paks.GetPak(1)->IsScrambled());

  struct Case {
    std::string name, want;
  } cases[] = {{"DATA/SHARED.TXT", "from b"},  // the archive mounted last wins
               {"data\\B.txt", "only b"},
               {folder.Path() + "data\\big.bin", big},
               {folder.Path() + "data/disk.txt", "disk"}};  // a loose file wins
  // Pieces of 5 make a scrambled entry resume at many different table positions, while 1 << 20
  // asks for more than any entry holds. Both values of the last argument must give the same bytes.
  for (const auto& c : cases)
    for (int piece : {5, 4096, 1 << 20})
      for (bool whole : {false, true}) {
        auto s = CreateFileStream(c.name, fmOpenRead | fmShareDenyWrite, whole);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->Size(), int64_t(c.want.size()));
        EXPECT_EQ(ReadInPieces(*s, piece), c.want) << c.name << " piece " << piece << " whole " << whole;
      }
  EXPECT_EQ(LogText(), "");
}

TEST_F(PakArchives, ScrambledEntryPositionsAndSharedFile) {
  const std::string data = Bytes(40, 1);
  WritePak(folder / "s.pak", {{".\\a.bin", data, true}, {".\\b.bin", Bytes(40, 9)}}, true);
  TKRTPakCollection paks;
  TKRTPak* pak = paks.Mount(folder / "s.pak");
  ASSERT_EQ(pak->EntryCount(), 2);
  EXPECT_EQ(pak->EntryName(0), ".\\a.bin");
  auto a = pak->OpenEntryStream(pak->IndexOfEntry("A.BIN"), false);
  auto b = pak->OpenEntryStream(pak->IndexOfEntry(folder.Path() + "b.bin"), false);
  ASSERT_TRUE(a && b);
  // Seek to 17, then read: unscrambled from table position 1.
  EXPECT_EQ(a->Seek(17, TSeekOrigin::soBeginning), 17);
  char x[4];
  ASSERT_EQ(a->Read(x, 4), 4);
  EXPECT_EQ(std::string(x, 4), data.substr(17, 4));
  // Two streams read alternately keep their own positions.
  ASSERT_EQ(b->Read(x, 3), 3);
  EXPECT_EQ(std::string(x, 3), Bytes(40, 9).substr(0, 3));
  // The first read ended at 17 + 4 = 21, and reading b in between must not move that, although
  // both entries lie in one archive file.
  ASSERT_EQ(a->Read(x, 2), 2);
  EXPECT_EQ(std::string(x, 2), data.substr(21, 2));
  ASSERT_EQ(b->Read(x, 3), 3);
  EXPECT_EQ(std::string(x, 3), Bytes(40, 9).substr(3, 3));
  // Seeks clamp to the entry; reads end at the entry's end although the
  // archive goes on behind it.
  EXPECT_EQ(a->Seek(100, TSeekOrigin::soBeginning), 40);
  // Position 40 minus 100 would be negative and is held at 0.
  EXPECT_EQ(a->Seek(-100, TSeekOrigin::soCurrent), 0);
  EXPECT_EQ(a->Seek(-2, TSeekOrigin::soEnd), 38);
  char tail[16];
  // From position 38 of 40 just two of the 16 bytes asked for are left. The entry of b must not
  // leak into the result.
  EXPECT_EQ(a->Read(tail, 16), 2);
  EXPECT_EQ(a->Write("zz", 2), 0);
  // The stream outlives the archive it came from.
  paks.Clear();
  // b had already read six bytes, so it is rewound before the whole entry is compared.
  EXPECT_EQ(b->Seek(0, TSeekOrigin::soBeginning), 0);
  EXPECT_EQ(ReadInPieces(*b, 7), Bytes(40, 9));
}

TEST_F(PakArchives, NamesMagicAndMountingTwice) {
  // A magic of "PACZ" is accepted as well. The first two names differ in case alone, and the third
  // is an absolute path outside the archive's folder.
  WritePak(folder / "z.pak", {{".\\data\\x.txt", "1"}, {".\\data\\X.TXT", "2"}, {"c:\\abs.txt", "3"}}, false, "PACZ");
  TKRTPakCollection paks;
  TKRTPak* pak = paks.Mount(folder / "z.pak");
  EXPECT_EQ(paks.Mount(folder.Path() + "Z.PAK"), pak);  // any case: one archive
  EXPECT_EQ(paks.Count(), 1);
  EXPECT_EQ(pak->IndexOfEntry("DATA/X.TXT"), 0);  // the first of duplicate names
  EXPECT_EQ(pak->IndexOfEntry("C:\\ABS.TXT"), 2);
  // A bare name means the archive's root, so it does not find the entry inside data.
  EXPECT_EQ(pak->IndexOfEntry("x.txt"), -1);
  // The archive's own folder is cut off and replaced by ".\", slashes turn into backslashes and
  // the doubled one shrinks to one.
  EXPECT_EQ(pak->NormalizeEntryName(pak->Folder() + "data//x.txt"), ".\\data\\x.txt");
  // Valid indexes are 0 to 2. One past the end gives null and does not throw.
  EXPECT_EQ(pak->OpenEntryStream(3, false), nullptr);

  TStringList list;
  pak->ListEntries("data\\*.txt", list);
  EXPECT_EQ(list.Text(), "x.txt\r\n");  // a name already listed is not added again
  // Names listed before count too, compared as the list compares names.
  list.Clear();
  list.Add("X.txt");
  pak->ListEntries("data\\*.txt", list);
  EXPECT_EQ(list.Text(), "X.txt\r\n");
  // With case taken into account the three spellings are all different, so both entries are added
  // behind the one already there.
  TStringList exact;
  exact.SetCaseSensitive(true);
  exact.Add("X.txt");
  pak->ListEntries("data\\*.txt", exact);
  EXPECT_EQ(exact.Text(), "X.txt\r\nx.txt\r\nX.TXT\r\n");
  list.Clear();
  pak->ListEntries("*.txt", list);
  EXPECT_EQ(list.Count(), 0);  // no folder part: nothing

  WriteWholeFile(folder / "lower.pak", std::string("pack") + std::string(40, '\0'));
  // EXPECT_THROW looks at the type alone, so the inner handler compares the message and then
  // throws the exception on.
  EXPECT_THROW(
      {
        try {
          paks.Mount(folder / "lower.pak");
        } catch (const EPakError& e) {
          EXPECT_EQ(e.Message(), folder / "lower.pak" + " - This is not Pak file");
          throw;
        }
      },
      EPakError);
  EXPECT_EQ(paks.Count(), 1);                                      // the refused file is not kept
  EXPECT_EQ(paks.Mount(folder / "missing.pak")->EntryCount(), 0);  // unopenable: empty, silent
  WriteWholeFile(folder / "short.pak", "PACK");
  // The magic is right but the header is cut off after it, which surfaces as the stream's
  // EReadError and not as EPakError.
  EXPECT_THROW(paks.Mount(folder / "short.pak"), EReadError);
}

TEST_F(PakArchives, DamagedHeadersAreRejected) {
  const std::string good = PakBytes({{".\\a.txt", "hello"}, {".\\b.txt", "world"}}, false);
  const size_t dir = PakHeaderSize + 10;  // two entries of 5 bytes
  // A record is followed directly by its name. ".\a.txt" has 7 characters, so the second record
  // starts that far behind the end of the first.
  const size_t record1 = dir + PakRecordSize + 7;
  // Offset 8 holds the directory offset and 16 the entry count; in a record the entry offset comes
  // first, its size at 8 and the name length at 16. The overflow case uses a size 15 below the
  // largest signed 64-bit value, so adding the entry's offset to it wraps unless the check avoids
  // the sum.
  struct Case {
    const char* what;
    size_t at;
    uint64_t value;
  } cases[] = {
      {"directory offset past the end", 8, good.size() + 1},
      {"negative directory offset", 8, uint64_t(-1)},
      {"directory inside the header", 8, 4},
      {"huge entry count", 16, 0x7FFFFFFF},
      {"negative entry count", 16, uint64_t(-5)},
      {"count times record size past the end", 16, 3},
      {"entry offset past the end", dir, good.size()},
      {"entry size past the end", dir + 8, 1000},
      {"offset plus size overflows", record1 + 8, 0x7FFFFFFFFFFFFFF0ull},
      {"name length past the directory", dir + 16, 0x0000000000000100ull},
      {"negative name length", dir + 16, 0x00000000FFFFFFF0ull},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string image = good;
    // The label also picks the width: a name length is patched as 4 bytes so that the bytes behind
    // it keep their values. A new case for that field needs these words in its label.
    if (std::string(c.what).find("name length") != std::string::npos) {
      for (int k = 0; k < 4; ++k) image[c.at + size_t(k)] = char(c.value >> (8 * k));
    } else {
      Put64(image, c.at, c.value);
    }
    const std::string name = folder / ("bad" + std::to_string(i++) + ".pak");
    WriteWholeFile(name, image);
    TKRTPakCollection paks;
    EXPECT_THROW(paks.Mount(name), EPakError) << c.what;
    EXPECT_EQ(paks.Count(), 0) << c.what;
  }
  // The untouched image mounts.
  WriteWholeFile(folder / "good.pak", good);
  TKRTPakCollection paks;
  EXPECT_EQ(paks.Mount(folder / "good.pak")->EntryCount(), 2);
}

TEST(PakDescramble, TableAndPositions) {
  // Zero bytes turn into the table's own bytes, so the result shows which table position was used.
  // Position 24 + 8 = 32 is back at table[0], as the table repeats after 16 bytes.
  uint8_t bytes[20] = {};
  PakDescramble(bytes, 20, 24);  // position 24 starts at table[8]
  EXPECT_EQ(bytes[0], PakScrambleTable[8]);
  EXPECT_EQ(bytes[8], PakScrambleTable[0]);
  // The same call with the same position undoes the first one, which brings the zeros back.
  PakDescramble(bytes, 20, 24);
  for (uint8_t b : bytes) EXPECT_EQ(b, 0);
  PakDescramble(bytes, 0, 0);  // a count of 0 changes nothing
  EXPECT_EQ(PakScrambleTable[0], 0x5e);
  EXPECT_EQ(PakScrambleTable[15], 0x16);
}
