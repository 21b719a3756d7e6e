/*
 * Mounts pak archives and serves the files inside them as streams. Opening an archive reads and
 * checks its whole directory; entry data is read later, through streams that TKRTPak creates. An
 * archive and its streams share one open file through a Shared object, whose lastReader tells
 * which stream the file position belongs to, so that a stream seeks only when it has lost its
 * place. Through that sharing, streams outlive the closing or unmounting of their archive. The
 * collection searches from the last mounted archive to the first, so later ones override earlier
 * ones.
 */
#include "base/files/pak.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "base/classes/seektarget.h"
#include "base/files/fileio.h"

namespace engine {

namespace {

// '/' to '\', doubled '\' made single.
std::string BackslashName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '/') c = '\\';
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  return out;
}

// Folds ASCII letters only; other bytes pass unchanged, so the result does not depend on the
// locale.
std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

int64_t ReadInt64(const uint8_t* p) {
  uint64_t v = 0;
  // Goes from the last byte down, because the file is little-endian: bytes 01 02 followed by six
  // zeros give 0x0201, which is 513 on any host.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return int64_t(v);
}

int32_t ReadInt32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Reads a file region front to back in large pieces.
class ChunkReader {
 public:
  ChunkReader(TStream& stream, int64_t start, int64_t end) : stream_(stream), pos_(start), end_(end) {
    stream_.SetPosition(start);
  }
  // Bytes not yet fetched plus bytes fetched but not taken. For a region of 100,000 bytes, after
  // taking 24: 34,464 + 65,512 = 99,976.
  int64_t Left() const { return end_ - pos_ + int64_t(buf_.size() - used_); }
  // Exactly count bytes into out; the caller has checked Left().
  void Take(void* out, int64_t count) {
    auto* p = static_cast<uint8_t*>(out);
    // A request may span several refills. Asking for more than Left() would leave Refill with
    // nothing to fetch and the loop without an end.
    while (count > 0) {
      if (used_ == buf_.size()) Refill();
      size_t n = std::min<size_t>(size_t(count), buf_.size() - used_);
      std::memcpy(p, buf_.data() + used_, n);
      used_ += n;
      p += n;
      count -= int64_t(n);
    }
  }

 private:
  void Refill() {
    size_t n = size_t(std::min<int64_t>(end_ - pos_, 1 << 16));
    buf_.resize(n);
    stream_.ReadBuffer(buf_.data(), int64_t(n));
    pos_ += int64_t(n);
    used_ = 0;
  }
  TStream& stream_;
  int64_t pos_, end_;
  std::vector<uint8_t> buf_;
  size_t used_ = 0;
};

}  // namespace

// XOR undoes itself, so the same call scrambles and unscrambles. The key byte depends on position,
// not on the buffer: 3 bytes at position 14 use table entries 14, 15 and 0, so data can be read in
// pieces of any size.
void PakDescramble(void* buffer, int64_t count, int64_t position) {
  auto* p = static_cast<uint8_t*>(buffer);
  for (int64_t i = 0; i < count; ++i) p[i] ^= PakScrambleTable[uint64_t(position + i) % 16];
}

// ---------------------------------------------------------------------------
// TKRTPak

TKRTPak::TKRTPak(TKRTPakCollection* collection, const std::string& fileName)
    : collection_(collection), givenName_(fileName), fileName_(BackslashName(fileName)) {
  size_t slash = fileName_.rfind('\\');
  folder_ = slash == std::string::npos ? std::string() : fileName_.substr(0, slash + 1);
}

TKRTPak::~TKRTPak() { Close(); }

void TKRTPak::Close() {
  // Gives up only the archive's own reference; the file stays open while a stream still holds
  // Shared.
  shared_.reset();
  directory_.clear();
  index_.clear();
  indexBuilt_ = false;
  std::memcpy(magic_, "PACK", 4);
  scrambleFlag_ = 0;
  directoryOffset_ = PakHeaderSize;
}

void TKRTPak::Open() {
  Close();
  auto shared = std::make_shared<Shared>();
  try {
    shared->file = std::make_unique<TFileStream>(givenName_, fmOpenRead | fmShareDenyWrite);
  } catch (const EStreamError&) {
    return;  // an archive that cannot be opened stays empty
  }
  TFileStream& f = *shared->file;
  const int64_t fileSize = f.Size();
  uint8_t header[PakHeaderSize];
  f.ReadBuffer(header, PakHeaderSize);
  if (std::memcmp(header, "PACK", 4) != 0 && std::memcmp(header, "PACZ", 4) != 0)
    throw EPakError(givenName_ + " - This is not Pak file");
  std::memcpy(magic_, header, 4);
  const int32_t scramble = ReadInt32(header + 4);
  const int64_t dirOffset = ReadInt64(header + 8);
  const int64_t count = ReadInt64(header + 16);
  const auto damaged = [&](const std::string& why) { return EPakError(givenName_ + " - damaged Pak file: " + why); };
  // An offset equal to the file size passes, which is right only for an empty directory; the count
  // check below enforces that.
  if (dirOffset < PakHeaderSize || dirOffset > fileSize) throw damaged("directory offset outside the file");
  // Entry indexes are int, hence the limit of 2^31. Dividing the remaining bytes, rather than
  // multiplying the count, cannot overflow, and it bounds the allocation below by the real file
  // size.
  if (count < 0 || count >= (int64_t(1) << 31) || count > (fileSize - dirOffset) / PakRecordSize)
    throw damaged("entry count does not fit the file");

  std::vector<TKRTPakFileTable> directory(static_cast<size_t>(count));
  ChunkReader in(f, dirOffset, fileSize);
  int64_t p = 0;
  for (auto& e : directory) {
    if (in.Left() < PakRecordSize) throw damaged("directory ends early");
    uint8_t rec[PakRecordSize];
    in.Take(rec, PakRecordSize);
    // The key position counts from the start of the directory and runs on through records and
    // names alike, so p must advance by exactly the bytes taken.
    if (scramble > 0) PakDescramble(rec, PakRecordSize, p);
    p += PakRecordSize;
    e.Offset = ReadInt64(rec);
    e.Size = ReadInt64(rec + 8);
    const int32_t n = ReadInt32(rec + 16);
    e.Flags = ReadInt32(rec + 20);
    if (n < 0 || n > in.Left()) throw damaged("entry name longer than the directory");
    // Size is compared with the space left after Offset, because Offset + Size could overflow with
    // values from a damaged file.
    if (e.Offset < 0 || e.Size < 0 || e.Offset > fileSize || e.Size > fileSize - e.Offset)
      throw damaged("entry outside the file");
    e.FileName.resize(size_t(n));
    in.Take(e.FileName.data(), n);
    if (scramble > 0) PakDescramble(e.FileName.data(), n, p);
    p += n;
  }
  // Stored only after every record has passed, so a damaged archive leaves no partial directory
  // behind.
  scrambleFlag_ = scramble;
  directoryOffset_ = dirOffset;
  directory_ = std::move(directory);
  shared_ = std::move(shared);
}

// The stored form of name in out: '\' delimiters, the archive's folder
// removed, ".\" in front unless absolute.
static void NormalizeInto(const std::string& folder, const std::string& name, std::string& out) {
  out.clear();
  for (char c : name) {
    if (c == '/') c = '\\';
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  if (!folder.empty() && out.compare(0, folder.size(), folder) == 0) out.erase(0, folder.size());
  // With the folder "Data\", the name "Data//tex/a.tga" becomes "Data\tex\a.tga", then
  // "tex\a.tga", and ends as ".\tex\a.tga". A name containing ":\" counts as absolute and gets no
  // prefix.
  if (out.compare(0, 2, ".\\") != 0 && out.find(":\\") == std::string::npos) out.insert(0, ".\\");
}

std::string TKRTPak::NormalizeEntryName(const std::string& name) const {
  std::string n;
  NormalizeInto(folder_, name, n);
  return n;
}

int TKRTPak::IndexOfEntry(const std::string& name) const {
  // The sorted index is built at the first lookup, not in Open. Close clears the flag, so a
  // reopened archive never answers from old entries.
  if (!indexBuilt_) {
    index_.clear();
    index_.reserve(directory_.size());
    for (size_t i = 0; i < directory_.size(); ++i) index_.emplace_back(Fold(directory_[i].FileName), int(i));
    std::sort(index_.begin(), index_.end());  // equal names: the lowest directory index first
    indexBuilt_ = true;
  }
  // The normalised, folded key is built in a reused buffer: lookups run for
  // every file the engine opens.
  thread_local std::string key;
  NormalizeInto(folder_, name, key);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // The comparison looks at the name alone, so lower_bound stops at the first of several equal
  // names, the one with the lowest directory index.
  auto it = std::lower_bound(index_.begin(), index_.end(), key,
                             [](const std::pair<std::string, int>& a, const std::string& k) { return a.first < k; });
  return it != index_.end() && it->first == key ? it->second : -1;
}

// Returns nullptr for an index out of range and for an archive whose file is not open.
std::unique_ptr<TKRTPakFileStream> TKRTPak::OpenEntryStream(int index, bool whole) {
  if (index < 0 || index >= EntryCount() || !shared_) return nullptr;
  return std::make_unique<TKRTPakFileStream>(shared_, directory_[size_t(index)], whole);
}

void TKRTPak::ListEntries(const std::string& mask, TStringList& list) const {
  const std::string m = BackslashName(mask);
  std::string folder = ExtractFilePath(m);
  if (folder.empty()) return;  // a mask without a folder lists nothing
  folder = Fold(ExtractFilePath(NormalizeEntryName(m)));
  const std::string name = Fold(ExtractFileName(m));
  const std::string ext = ExtractFileExt(name);
  const std::string base = name.substr(0, name.size() - ext.size());
  // Names already listed, compared as the list compares them, so that each
  // entry is checked in constant time (a list of thousands of names).
  const auto key = [&list](const std::string& s) { return list.CaseSensitive() ? s : Fold(s); };
  std::unordered_set<std::string> listed;
  listed.reserve(size_t(list.Count()) + directory_.size());
  for (int i = 0; i < list.Count(); ++i) listed.insert(key(list[i]));
  for (const auto& e : directory_) {
    const std::string entry = Fold(e.FileName);
    // A prefix test, so entries in subfolders match too: ".\tex\sub\a.dds" is found under ".\tex\"
    // and listed as "a.dds".
    if (entry.compare(0, folder.size(), folder) != 0) continue;
    const std::string entryName = ExtractFileName(entry);
    const std::string entryExt = ExtractFileExt(entryName);
    // Only ".*" accepts every extension; a mask without one matches just the entries that have
    // none.
    if (ext != ".*" && entryExt != ext) continue;
    if (base != "*" && entryName.substr(0, entryName.size() - entryExt.size()) != base) continue;
    std::string stored = ExtractFileName(e.FileName);
    if (listed.insert(key(stored)).second) list.Add(stored);
  }
}

// ---------------------------------------------------------------------------
// TKRTPakFileStream

TKRTPakFileStream::TKRTPakFileStream(std::shared_ptr<TKRTPak::Shared> shared, const TKRTPakFileTable& entry, bool whole)
    : shared_(std::move(shared)), entry_(entry) {
  // Without whole, nothing is read here and each Read goes to the shared file.
  if (!whole) return;
  auto data = std::make_unique<TKRTMemoryStream>();
  data->SetSize(entry_.Size);
  TFileStream& f = *shared_->file;
  f.SetPosition(entry_.Offset);
  if (entry_.Size) f.ReadBuffer(data->Memory(), entry_.Size);
  // Loading moved the shared file position, so whichever stream read last must seek again.
  shared_->lastReader = nullptr;
  data_ = std::move(data);
  // The bytes now start at 0 of the private copy. They are kept as stored; Read unscrambles them
  // in the caller's buffer.
  entry_.Offset = 0;
}

TKRTPakFileStream::~TKRTPakFileStream() {
  // A later stream could be created at this same address and would otherwise be taken for the last
  // reader, skipping its seek.
  if (shared_->lastReader == this) shared_->lastReader = nullptr;
}

int32_t TKRTPakFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || position_ >= entry_.Size) return 0;
  // Stops at the entry's end, as the file goes on with other data: at position 90 of 100, a
  // request for 64 yields 10.
  count = int32_t(std::min<int64_t>(count, entry_.Size - position_));
  int32_t n;
  if (data_) {
    data_->SetPosition(position_);
    n = data_->Read(buffer, count);
  } else {
    // Consecutive reads by one stream continue where the file stands; a seek is needed only after
    // another stream's read or a Seek.
    if (shared_->lastReader != this) {
      shared_->file->SetPosition(entry_.Offset + position_);
      shared_->lastReader = this;
    }
    n = shared_->file->Read(buffer, count);
  }
  if (n <= 0) return 0;
  if (entry_.Scrambled()) PakDescramble(buffer, n, position_);
  position_ += n;
  return n;
}

int64_t TKRTPakFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // The target is held within the entry: 150 in an entry of 100 gives 100, where Read returns 0.
  position_ = std::clamp<int64_t>(SeekTarget(position_, offset, origin, entry_.Size), 0, entry_.Size);
  if (shared_->lastReader == this) shared_->lastReader = nullptr;
  return position_;
}

// ---------------------------------------------------------------------------
// TKRTPakCollection

TKRTPakCollection::~TKRTPakCollection() { Clear(); }

void TKRTPakCollection::Clear() { paks_.clear(); }

TKRTPak* TKRTPakCollection::Mount(const std::string& fileName) {
  // Mounting a name again returns the archive already there, without reopening it or changing its
  // place in the search order.
  if (TKRTPak* found = FindPak(fileName)) return found;
  paks_.push_back(std::make_unique<TKRTPak>(this, fileName));
  try {
    paks_.back()->Open();
  } catch (...) {
    // An archive that Open rejects must not stay mounted; the caller gets the exception.
    paks_.pop_back();
    throw;
  }
  return paks_.back().get();
}

TKRTPak* TKRTPakCollection::FindPak(const std::string& fileName) const {
  const std::string name = BackslashName(fileName);
  for (auto it = paks_.rbegin(); it != paks_.rend(); ++it)
    if (SameText((*it)->FileName(), name)) return it->get();
  return nullptr;
}

std::unique_ptr<TKRTPak> TKRTPakCollection::Unmount(TKRTPak* pak) {
  for (auto it = paks_.begin(); it != paks_.end(); ++it)
    if (it->get() == pak) {
      // Ownership passes to the caller. Moving it out first keeps erase from destroying the
      // archive.
      std::unique_ptr<TKRTPak> out = std::move(*it);
      paks_.erase(it);
      return out;
    }
  return nullptr;
}

std::unique_ptr<TKRTPakFileStream> TKRTPakCollection::OpenFile(const std::string& name, bool whole) {
  // A file on disk takes precedence over any archive, so nullptr means either that the caller
  // should open the disk file or that no archive has the name.
  if (DiskFileExists(name)) return nullptr;
  for (auto it = paks_.rbegin(); it != paks_.rend(); ++it) {
    int index = (*it)->IndexOfEntry(name);
    if (index >= 0) return (*it)->OpenEntryStream(index, whole);
  }
  return nullptr;
}

// Unlike OpenFile, this does not look at the disk, so it also reports an archive whose entry a
// disk file overrides.
TKRTPak* TKRTPakCollection::FindPakOf(const std::string& name) const {
  for (auto it = paks_.rbegin(); it != paks_.rend(); ++it)
    if ((*it)->IndexOfEntry(name) >= 0) return it->get();
  return nullptr;
}

void TKRTPakCollection::ListFiles(const std::string& mask, TStringList& list) const {
  // ListEntries skips names already in the list, so a name held by several archives appears once,
  // at the place the last mounted one gave it.
  for (auto it = paks_.rbegin(); it != paks_.rend(); ++it) (*it)->ListEntries(mask, list);
}

}  // namespace engine
