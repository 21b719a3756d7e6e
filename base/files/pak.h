// Pack archives (".pak"): read-only bundles of game files.
//
// Layout, little-endian:
//   header (24 bytes): magic "PACK" or "PACZ", int32 scramble flag (> 0: the
//     directory is scrambled), int64 directory offset, int64 entry count
//   entry data
//   directory: per entry int64 offset, int64 size, int32 name length,
//     int32 flags (bit 0: the entry's data is scrambled), then the name
// Names are stored as ".\data\x.txt" ('\' delimiters, relative to the
// archive's folder). Scrambling XORs each byte with PakScrambleTable at its
// position (from the directory's or the entry's first byte).
//
// Archive files are untrusted: every count, length, offset and size is
// checked against the file before use, and a bad archive raises EPakError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

ENGINE_EXCEPTION(EPakError, Exception);

// The scrambling key of the archive format (a format constant, not a
// protection).
inline constexpr uint8_t PakScrambleTable[16] = {0x5e, 0x0a, 0x9c, 0x33, 0x17, 0xd2, 0xb8, 0x6f,
                                                 0x41, 0xe0, 0x7a, 0x93, 0xc5, 0x8d, 0x2b, 0x16};
constexpr int32_t PakHeaderSize = 24;
constexpr int32_t PakRecordSize = 24;  // a directory record without its name

// XORs count bytes in place with the table, byte i with
// PakScrambleTable[(position + i) mod 16]. Scrambles and descrambles.
void PakDescramble(void* buffer, int64_t count, int64_t position);

// One directory record.
struct TKRTPakFileTable {
  std::string FileName;
  int64_t Offset = 0;
  int64_t Size = 0;
  int32_t Flags = 0;
  bool Scrambled() const { return (Flags & 1) != 0; }
};

class TKRTPakCollection;
class TKRTPakFileStream;

// One mounted archive.
class TKRTPak : public TObject {
 public:
  ENGINE_CLASS(TKRTPak)
  // fileName: '/' becomes '\' and doubled delimiters single.
  TKRTPak(TKRTPakCollection* collection, const std::string& fileName);
  ~TKRTPak() override;
  TKRTPak(const TKRTPak&) = delete;
  TKRTPak& operator=(const TKRTPak&) = delete;

  // Reads header and directory. A file that cannot be opened leaves the
  // archive empty without error; a damaged one raises EPakError (or
  // EReadError for a short header) and leaves it empty.
  void Open();
  void Close();

  const std::string& FileName() const { return fileName_; }
  const std::string& Folder() const { return folder_; }
  int EntryCount() const { return int(directory_.size()); }
  const std::string& EntryName(int index) const { return directory_.at(size_t(index)).FileName; }
  const TKRTPakFileTable& Entry(int index) const { return directory_.at(size_t(index)); }
  bool IsScrambled() const { return scrambleFlag_ > 0; }
  TKRTPakCollection* Collection() const { return collection_; }

  // The stored form of a name: '\' delimiters, the archive's folder removed,
  // ".\" in front (unless absolute).
  std::string NormalizeEntryName(const std::string& name) const;
  // The directory index of name (ignoring case; the first of duplicates), or -1.
  int IndexOfEntry(const std::string& name) const;
  // A stream over the entry; whole reads the entry into memory at once.
  // Nothing for an index out of range.
  std::unique_ptr<TKRTPakFileStream> OpenEntryStream(int index, bool whole);
  // Adds the file names of the entries matching mask (folder + "base.ext",
  // "*" and ".*" as wildcards) that the list does not hold yet.
  void ListEntries(const std::string& mask, TStringList& list) const;

  // The file shared by the archive's entry streams, with the stream that
  // last positioned it. Entry streams hold it too, so they stay valid even
  // when the archive goes first.
  struct Shared {
    std::unique_ptr<TFileStream> file;
    const TKRTPakFileStream* lastReader = nullptr;
  };

 private:
  TKRTPakCollection* collection_;  // only pointed to from here
  std::string givenName_;          // as mounted, for opening and messages
  std::string fileName_;
  std::string folder_;
  char magic_[4] = {'P', 'A', 'C', 'K'};
  int32_t scrambleFlag_ = 0;
  int64_t directoryOffset_ = PakHeaderSize;
  std::shared_ptr<Shared> shared_;
  std::vector<TKRTPakFileTable> directory_;
  // Folded names with their directory index, sorted; built on the first lookup.
  mutable std::vector<std::pair<std::string, int>> index_;
  mutable bool indexBuilt_ = false;
};

// A read-only stream over one archive entry. Reads never go past the
// entry's end.
class TKRTPakFileStream : public TStream {
 public:
  ENGINE_CLASS(TKRTPakFileStream)
  TKRTPakFileStream(std::shared_ptr<TKRTPak::Shared> shared, const TKRTPakFileTable& entry, bool whole);
  ~TKRTPakFileStream() override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void*, int32_t) override { return 0; }
  void SetSize(int64_t) override {}
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return entry_.Size; }
  const TKRTPakFileTable& Entry() const { return entry_; }

 private:
  std::shared_ptr<TKRTPak::Shared> shared_;
  std::unique_ptr<TMemoryStream> data_;  // owned copy of the entry when read whole
  TKRTPakFileTable entry_;
  int64_t position_ = 0;
};

// The mounted archives in mount order; owns them. Later archives win.
class TKRTPakCollection : public TObject {
 public:
  ENGINE_CLASS(TKRTPakCollection)
  TKRTPakCollection() = default;
  ~TKRTPakCollection() override;
  void Clear();
  int Count() const { return int(paks_.size()); }
  TKRTPak* GetPak(int index) const { return paks_.at(size_t(index)).get(); }

  // The archive mounted under fileName (ignoring case), else a new one,
  // opened and appended. An archive whose Open raises is not kept; the
  // error goes to the caller.
  TKRTPak* Mount(const std::string& fileName);
  TKRTPak* FindPak(const std::string& fileName) const;
  // Removes pak from the list and hands it to the caller.
  std::unique_ptr<TKRTPak> Unmount(TKRTPak* pak);
  // Nothing when the file exists on disk; else the entry stream of the last
  // mounted archive holding name, or nothing.
  std::unique_ptr<TKRTPakFileStream> OpenFile(const std::string& name, bool whole);
  TKRTPak* FindPakOf(const std::string& name) const;
  // ListEntries of every archive, last mounted first.
  void ListFiles(const std::string& mask, TStringList& list) const;

 private:
  std::vector<std::unique_ptr<TKRTPak>> paks_;
};

}  // namespace engine
