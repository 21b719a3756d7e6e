#include "base/files/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/files/log.h"
#include "base/files/pak.h"
#include "base/files/platformhelpers.h"
#include "platform/desktop.h"
#include "platform/paths.h"

namespace engine {

namespace {

TKRTApplicationFileIO* globalFileIO = nullptr;
std::string lastDiskFileFound;

bool IsDelimiter(char c) { return c == '\\' || c == '/'; }

// Lists the entries of an on-disk folder (name, is-folder); symbolic links
// to folders count as files, so recursive walks never follow them.
std::vector<std::pair<std::string, bool>> ListFolder(const std::string& folder) {
  std::vector<std::pair<std::string, bool>> out;
  std::string path = platform::ResolvePath(folder.empty() ? "." : folder);
  DIR* d = ::opendir(path.c_str());
  if (!d) return out;
  if (path.back() != '/') path += '/';
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::lstat((path + name).c_str(), &st) != 0) continue;
    out.emplace_back(name, S_ISDIR(st.st_mode));
  }
  ::closedir(d);
  return out;
}

bool MatchFrom(const char* s, const char* m) {
  for (;; ++s, ++m) {
    if (*m == '*') {
      while (*m == '*') ++m;
      if (!*m) return true;
      for (; *s; ++s)
        if (MatchFrom(s, m)) return true;
      return false;
    }
    if (!*s) return !*m;
    if (!*m) return false;
    char a = *s, b = *m;
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (b != '?' && a != b) return false;
  }
}

// True when path (resolved) is root or lies below it.
bool InsideFolder(const std::string& path, const std::string& root) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          (root.back() == '/' || path[root.size()] == '/'));
}

// True when a name written below the save folder leads outside it once its
// links are followed: a link placed in the save folder (by a script, a
// downloaded profile or a stranger's game folder) cannot carry a read or a
// write elsewhere. The final part of a name that does not exist yet is
// taken as written; a write never follows a link there (TFileStream).
bool LeavesSaveFolder(const std::string& fileName) {
  const std::string path = platform::SlashPath(fileName);
  // The documents folder first: the save folder's name comes from the ini
  // file, which is read (and its absence logged) only for names there.
  const std::string documents = platform::DocumentsFolder();
  if (documents.empty() || path.compare(0, documents.size(), documents) != 0) return false;
  std::string save = platform::SlashPath(GetSaveDirectory());
  if (!save.empty() && save.back() != '/') save.push_back('/');
  if (save.size() < 2 || path.compare(0, save.size(), save) != 0) return false;
  std::error_code error;
  // Without the folder nothing below it exists that could lead away.
  const std::string root = std::filesystem::canonical(save, error).string();
  if (error || root.empty()) return false;
  const std::string resolved = std::filesystem::weakly_canonical(platform::ResolvePath(path), error).string();
  if (error) return true;
  return !InsideFolder(resolved, root);
}

// The game folder (the current folder, where relative names start) and the
// places its own links lead to: the user gave the folder with what lies
// directly in it (a data tree linked in from elsewhere is the game's own),
// so those places count as the game's. Kept while the folder's own entries
// stay as they were.
struct TGameFolderRoots {
  std::mutex lock;
  std::string folder;  // the current folder as the system gives it
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec changed = {};
  std::vector<std::string> roots;  // resolved: the folder, then its links' targets
};

// The roots of the current folder (resolved; the folder first); empty when
// the current folder cannot be read.
std::vector<std::string> GameFolderRoots(std::string& folder) {
  static TGameFolderRoots cache;
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return {};
  folder = buffer;
  struct stat st;
  if (::stat(buffer, &st) != 0) return {};
  std::lock_guard<std::mutex> guard(cache.lock);
  if (cache.folder == folder && cache.device == st.st_dev && cache.inode == st.st_ino &&
      cache.changed.tv_sec == st.st_mtim.tv_sec && cache.changed.tv_nsec == st.st_mtim.tv_nsec)
    return cache.roots;
  std::vector<std::string> roots;
  std::error_code error;
  roots.push_back(std::filesystem::canonical(folder, error).string());
  if (error) return {};
  if (DIR* d = ::opendir(buffer)) {
    while (dirent* e = ::readdir(d)) {
      const std::string entry = folder + "/" + e->d_name;
      struct stat link;
      if (::lstat(entry.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) continue;
      const std::string target = std::filesystem::canonical(entry, error).string();
      if (!error && !target.empty()) roots.push_back(target);
    }
    ::closedir(d);
  }
  cache.folder = folder;
  cache.device = st.st_dev;
  cache.inode = st.st_ino;
  cache.changed = st.st_mtim;
  cache.roots = roots;
  return roots;
}

// True when a name of the game folder (relative, or absolute below the
// current folder) leads out of it through a link placed below its own
// entries: a data file or a script names "textures\x.bmp", and a stranger's
// game folder made that a link to a file of the user's. Names that climb
// out by their own ".." parts or lie elsewhere are not the game folder's.
bool LeavesGameFolder(const std::string& fileName) {
  std::string path = platform::SlashPath(fileName);
  if (path.empty()) return false;
  std::string folder;
  if (path[0] == '/') {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return false;
    const std::string current = std::string(buffer) + (buffer[1] ? "/" : "");
    if (path.size() <= current.size() || path.compare(0, current.size(), current) != 0) return false;
    path.erase(0, current.size());
  }
  if (!IsRelativeInsideName(path)) return false;
  const std::vector<std::string> roots = GameFolderRoots(folder);
  if (roots.empty()) return false;
  std::error_code error;
  const std::string resolved =
      std::filesystem::weakly_canonical(folder + "/" + platform::ResolvePath(path), error).string();
  if (error) return true;
  for (const std::string& root : roots)
    if (InsideFolder(resolved, root)) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Name helpers

std::string ExtractFileName(const std::string& fileName) {
  size_t i = fileName.find_last_of("\\/");
  return i == std::string::npos ? fileName : fileName.substr(i + 1);
}

std::string ExtractFilePath(const std::string& fileName) {
  size_t i = fileName.find_last_of("\\/");
  return i == std::string::npos ? std::string() : fileName.substr(0, i + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
  size_t i = fileName.find_last_of("\\/.");
  return i == std::string::npos || fileName[i] != '.' ? std::string() : fileName.substr(i);
}

bool IsRelativeInsideName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  if (name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':')) return false;
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool IsPlainFileName(std::string_view name) {
  return IsRelativeInsideName(name) && name.find_first_of("\\/:") == std::string_view::npos &&
         name.find_first_not_of(" \t") != std::string_view::npos && name.find("..") == std::string_view::npos;
}

std::string DataTreeFileName(const std::string& name, const std::string& referrer) {
  if (name.empty()) return name;
  if (!IsRelativeInsideName(name)) {
    LogError(referrer + " names the file \"" + name + "\" outside the data tree: refused");
    return {};
  }
  if (LeavesGameFolder(name)) {
    LogError(referrer + " names the file \"" + name + "\", which leads out of the game folder through a link: refused");
    return {};
  }
  return name;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  if (mask == "*.*" || mask == "*") return true;
  return MatchFrom(name.c_str(), mask.c_str());
}

// ---------------------------------------------------------------------------
// CreateFileStream and friends
//
// Besides the save folder's links, a name of the game folder (relative, or
// below the current folder) whose links lead out of the folder and of the
// places its own entries link to is refused: CreateFileStream opens
// nothing, FileStreamExists answers false and DataTreeFileName gives "",
// each with a line naming the file.

std::unique_ptr<TStream> CreateFileStream(const std::string& fileName, uint16_t mode, bool buffered) {
  std::unique_ptr<TStream> result;
  if (LeavesSaveFolder(fileName)) {
    LogError("CreateFileStream : " + fileName + " leads out of the save folder through a link: refused");
    return result;
  }
  if (LeavesGameFolder(fileName)) {
    LogError("CreateFileStream : " + fileName + " leads out of the game folder through a link: refused");
    return result;
  }
  try {
    if (globalFileIO) result = globalFileIO->OpenPakStream(fileName, mode, buffered);
    if (!result) {
      if (IsWriteMode(mode)) EnsureDirectoryPath(ExtractFilePath(fileName));
      if (buffered)
        result = std::make_unique<TKRTSaveMemoryStream>(fileName, mode);
      else
        result = std::make_unique<TFileStream>(fileName, mode);
    }
  } catch (const std::exception&) {
    result.reset();
  }
  if (!result) LogError("CreateFileStream : " + fileName);
  return result;
}

bool FileStreamExists(const std::string& fileName) {
  if (fileName.empty()) return false;
  if (LeavesGameFolder(fileName)) {
    LogError("FileStreamExists : " + fileName + " leads out of the game folder through a link: refused");
    return false;
  }
  bool found = globalFileIO && globalFileIO->FileExistsAnywhere(fileName);
  if (!found) found = DiskFileExists(fileName);
  if (!found) LogError("FileStreamExists : " + fileName);
  return found;
}

bool DiskFileExists(const std::string& fileName) {
  if (!lastDiskFileFound.empty() && SameText(fileName, lastDiskFileFound)) return true;
  std::string path = platform::ResolvePath(fileName);
  if (path.empty() || platform::IsDirectory(path)) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  lastDiskFileFound = fileName;
  return true;
}

void ClearDiskFileCache() { lastDiskFileFound.clear(); }

bool EnsureDirectoryPath(const std::string& folder) {
  if (folder.empty()) return true;
  std::string path = folder;
  if (IsDelimiter(path.back())) path.pop_back();
  // Names of one or two characters stand for drives and the like.
  if (path.size() < 3 || platform::IsDirectory(platform::ResolvePath(path))) return true;
  std::string parent = ExtractFilePath(path);
  if (!parent.empty() && IsDelimiter(parent.back()) && parent.size() > 1) parent.pop_back();
  if (parent == path) return true;
  if (!EnsureDirectoryPath(parent)) return false;
  std::string target = platform::ResolvePath(path);
  return ::mkdir(target.c_str(), 0755) == 0 || platform::IsDirectory(target);
}

void StreamWriteZeros(TStream& stream, int64_t count) {
  if (count <= 0) return;
  static const uint8_t zeros[4] = {0, 0, 0, 0};
  for (int64_t i = count / 4; i > 0; --i) stream.WriteBuffer(zeros, 4);
  if (count % 4) stream.WriteBuffer(zeros, count % 4);
}

int FindDataFiles(const std::string& mask, TStringList& list) {
  list.Clear();
  const std::string pattern = ExtractFileName(mask);
  for (const auto& [name, isFolder] : ListFolder(ExtractFilePath(mask)))
    if (!isFolder && MatchesMask(name, pattern)) list.Add(name);
  if (globalFileIO) globalFileIO->ListPakFiles(mask, list);
  return list.Count();
}

void CollectPakFiles(const std::string& folder, TStringList& list, bool recursive) {
  for (const auto& [name, isFolder] : ListFolder(folder)) {
    if (isFolder) {
      if (recursive) CollectPakFiles(folder + "\\" + name + "\\", list, true);
    } else if (SameText(ExtractFileExt(name), ".pak")) {
      list.Add(folder + name);
    }
  }
}

// ---------------------------------------------------------------------------
// TKRTApplicationFileIO

TKRTApplicationFileIO::TKRTApplicationFileIO(TComponent* owner)
    : TComponent(owner), pakCollection_(std::make_unique<TKRTPakCollection>()) {
  // The newest instance serves the engine. (An older one stays with its
  // owner, which frees it; freeing it here would free it twice.)
  globalFileIO = this;
}

TKRTApplicationFileIO::~TKRTApplicationFileIO() {
  if (globalFileIO == this) globalFileIO = nullptr;
}

TKRTApplicationFileIO* ApplicationFileIO() { return globalFileIO; }

std::unique_ptr<TStream> TKRTApplicationFileIO::OpenPakStream(const std::string& fileName, uint16_t mode,
                                                              bool buffered) {
  if (!IsReadMode(mode)) return nullptr;
  return pakCollection_->OpenFile(fileName, buffered);
}

bool TKRTApplicationFileIO::FileExistsAnywhere(const std::string& fileName) {
  return DiskFileExists(fileName) || pakCollection_->FindPakOf(fileName) != nullptr;
}

void TKRTApplicationFileIO::MountPakList(const TStringList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    try {
      pakCollection_->Mount(list[i]);
    } catch (const std::exception& e) {
      // A broken archive must not stop the start-up: skip it.
      LogError(e.what());
    }
  }
}

void TKRTApplicationFileIO::MountPakFolder(const std::string& folder, bool recursive) {
  TStringList list;
  list.SetSorted(true);
  list.Duplicates = TDuplicates::dupIgnore;
  CollectPakFiles(folder, list, recursive);
  MountPakList(list);
}

void TKRTApplicationFileIO::ListPakFiles(const std::string& mask, TStringList& list) {
  pakCollection_->ListFiles(mask, list);
}

// ---------------------------------------------------------------------------
// TKRTMemoryStream

TKRTMemoryStream::TKRTMemoryStream(const std::string& fileName, uint16_t mode) : fileName_(fileName), mode_(mode) {
  if (!IsWriteMode(mode)) LoadFromFile(fileName);
}

TKRTMemoryStream::~TKRTMemoryStream() {
  if (fileName_.empty() || !IsWriteMode(mode_)) return;
  try {
    SaveToFile(fileName_);
  } catch (const std::exception&) {
    LogError("CreateFileStream : " + fileName_);  // a destructor must not raise
  }
}

int32_t TKRTMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  int64_t need = Position() + count;
  if (need > Capacity()) {
    int64_t delta = need > 64 ? need / 4 : need > 8 ? 16 : 4;
    SetCapacity(need + delta);
  }
  return TMemoryStream::Write(buffer, count);
}

// ---------------------------------------------------------------------------
// TKRTSaveMemoryStream

TKRTSaveMemoryStream::TKRTSaveMemoryStream(const std::string& fileName, uint16_t mode, int64_t bufferSize)
    : fileName_(fileName), mode_(mode) {
  if (IsWriteMode(mode)) {
    file_ = std::make_unique<TFileStream>(fileName, mode);
    SetCapacity(bufferSize);
  } else {
    LoadFromFile(fileName);
    SetPosition(0);
  }
}

TKRTSaveMemoryStream::~TKRTSaveMemoryStream() {
  try {
    Flush();
  } catch (const std::exception&) {
    LogError("CreateFileStream : " + fileName_);  // a destructor must not raise
  }
}

void TKRTSaveMemoryStream::Flush() {
  if (!file_ || buffered_ == 0) return;
  file_->WriteBuffer(Memory(), buffered_);
  buffered_ = 0;
  SetPosition(0);
}

int32_t TKRTSaveMemoryStream::Write(const void* buffer, int32_t count) {
  if (!file_) return TMemoryStream::Write(buffer, count);
  if (count <= 0) return 0;
  if (Capacity() == 0) return file_->Write(buffer, count);
  if (buffered_ + count > Capacity()) Flush();
  int32_t n = TMemoryStream::Write(buffer, count);  // grows for a write larger than the buffer
  buffered_ += n;
  return n;
}

// ---------------------------------------------------------------------------
// TKRTProgressStream

TKRTProgressStream::TKRTProgressStream(std::unique_ptr<TStream> inner, TProgressEvent event)
    : OnProgress(std::move(event)), inner_(std::move(inner)) {}

int32_t TKRTProgressStream::Read(void* buffer, int32_t count) {
  Settle();
  int32_t n = inner_->Read(buffer, count);
  Moved(n, n < count);
  Publish();
  return n;
}

int32_t TKRTProgressStream::Write(const void* buffer, int32_t count) {
  Settle();
  int32_t n = inner_->Write(buffer, count);
  Moved(n, false);
  return n;
}

void TKRTProgressStream::Moved(int32_t count, bool shortRead) {
  sinceEvent_ += std::max(count, 0);
  if (sinceEvent_ < kProgressBytes && !shortRead) return;
  sinceEvent_ = 0;
  if (OnProgress) OnProgress(this);
}

void TKRTProgressStream::Settle() {
  const TReadRun run = ReadRun();
  if (!run.next) return;
  ClearReadRun();
  const int64_t taken = run.next - runStart_;
  runStart_ = nullptr;
  inner_->SkipInReadRun(taken);
  // The run ends a byte before the next event: no event is due.
  sinceEvent_ += taken;
}

void TKRTProgressStream::Publish() {
  const TReadRun inner = inner_->ReadRun();
  const int64_t room = std::min<int64_t>(inner.end - inner.next, kProgressBytes - 1 - sinceEvent_);
  if (!inner.next || room <= 0) return;
  runStart_ = inner.next;
  SetReadRun(inner.next, inner.next + room, inner.endPosition - (inner.end - inner.next) + room);
}

int64_t TKRTProgressStream::Seek(int64_t offset, TSeekOrigin origin) {
  Settle();
  const int64_t position = inner_->Seek(offset, origin);
  Publish();
  return position;
}

TStream& TKRTProgressStream::Inner() {
  Settle();
  return *inner_;
}

int TKRTProgressStream::ProgressPercent() {
  TProgressEvent event = std::move(OnProgress);
  OnProgress = nullptr;
  int64_t size = Size(), position = Position();
  OnProgress = std::move(event);
  if (size <= 0) return 0;
  return int(std::nearbyint(100.0 / double(size) * double(position)));
}

// ---------------------------------------------------------------------------
// TDataFile

bool TDataFile::ReadFile(const std::string& fileName) {
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone, false);
  if (!stream) return false;
  ResourceName = ExtractFileName(fileName);
  ReadStream(*stream);
  return true;
}

bool TDataFile::WriteFile(const std::string& fileName) {
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmCreate, false);
  if (!stream) return false;
  ResourceName = ExtractFileName(fileName);
  WriteStream(*stream);
  return true;
}

void TDataFile::ReadSecondaryStream(TStream&) {
  throw Exception(std::string(ClassName()) + " cannot read secondary data");
}

void TDataFile::WriteStream(TStream&) {
  AssertionHandler(false, "Export for " + std::string(ClassName()) + " not available.");
}

}  // namespace engine
