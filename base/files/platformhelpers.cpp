/*
 * Gives the engine its file, clock, pointer, screen, colour and dialog services, some by handing
 * the call straight to the platform layer. The save folder's name is the main shared state: it is
 * read from the ini file on first use, kept under a lock, and forgotten by
 * ResetSaveDirectoryCache. DeleteFolderTree and GameOrSaveFileName both build on it to decide
 * which absolute paths they accept. Both delete functions end in RemoveTree, which works from an
 * open parent folder. InitSystemColorTable has to run before the table from SystemColorTable holds
 * the scheme.
 */
#include "base/files/platformhelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "platform/desktop.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/pointer.h"

namespace engine {

namespace {

// Guards the three variables below. It is recursive because the thread that reads the ini file can
// re-enter SaveFolderName through the log while it still holds the lock.
std::recursive_mutex saveNameLock;
std::string saveFolderName;  // '' until read
bool saveFolderNameRead = false;
// Seen as true only by such an inner call, since other threads wait at the lock until the read is
// over.
bool readingSaveFolderName = false;

// Cuts all bytes up to 0x20 from both ends, so tabs and line ends go as well as spaces. The cast
// to uint8_t keeps bytes from 0x80 up, which a signed char would hold as negative numbers.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && uint8_t(s[b]) <= ' ') ++b;
  while (e > b && uint8_t(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string SaveFolderName() {
  std::lock_guard<std::recursive_mutex> g(saveNameLock);
  // Reading the ini file may log (a missing file), and a log kept in the
  // save folder asks for it again: that inner call gets the default name,
  // which is also what a missing or unreadable file gives.
  if (readingSaveFolderName) return "Ulmar";
  if (!saveFolderNameRead) {
    readingSaveFolderName = true;
    const std::string ini = platform::ProgramFolder() + GetIniFileName();
    try {
      if (FileStreamExists(ini)) {
        TKRTParserEx document;
        if (document.LoadFromFile(ini) && document.SectionCount() > 0)
          saveFolderName = Trim(document.GetSection(0)->ReadString("GameSaveDirectoryPath", ""));
      }
    } catch (const std::exception& e) {
      LogError(e.what());  // a damaged ini file leaves the default name
    }
    if (saveFolderName.empty()) saveFolderName = "Ulmar";
    // Set after a failed read too, so a missing or damaged file is not tried again on each call.
    saveFolderNameRead = true;
    readingSaveFolderName = false;
  }
  // The copy is made while the lock is held, so a reset on another thread cannot change it half
  // way.
  return saveFolderName;
}

// The classic desktop colour scheme, indexed as the system colours are.
constexpr int32_t kSystemColors[SystemColorCount] = {
    MakeRGB(0xC8, 0xC8, 0xC8), MakeRGB(0x00, 0x00, 0x00), MakeRGB(0x00, 0x54, 0xE3), MakeRGB(0x7A, 0x96, 0xDF),
    MakeRGB(0xF0, 0xF0, 0xF0), MakeRGB(0xFF, 0xFF, 0xFF), MakeRGB(0x00, 0x00, 0x00), MakeRGB(0x00, 0x00, 0x00),
    MakeRGB(0x00, 0x00, 0x00), MakeRGB(0xFF, 0xFF, 0xFF), MakeRGB(0xD4, 0xD0, 0xC8), MakeRGB(0xD4, 0xD0, 0xC8),
    MakeRGB(0x80, 0x80, 0x80), MakeRGB(0x31, 0x6A, 0xC5), MakeRGB(0xFF, 0xFF, 0xFF), MakeRGB(0xEC, 0xE9, 0xD8),
    MakeRGB(0xAC, 0xA8, 0x99), MakeRGB(0xAC, 0xA8, 0x99), MakeRGB(0x00, 0x00, 0x00), MakeRGB(0xD8, 0xE4, 0xF8),
    MakeRGB(0xFF, 0xFF, 0xFF), MakeRGB(0x71, 0x6F, 0x64), MakeRGB(0xF1, 0xEF, 0xE2), MakeRGB(0x00, 0x00, 0x00),
    MakeRGB(0xFF, 0xFF, 0xE1)};
TVector4f systemColorTable[SystemColorCount];

// Removes path (not followed when it is a link) and, for a folder, its
// content first. Relative to the open folder dirFd.
bool RemoveTree(int dirFd, const char* name) {
  struct stat st;
  // An entry that is already gone counts as removed.
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name, 0) == 0;
  // O_NOFOLLOW repeats the link test at the moment of opening: if the folder was swapped for a
  // link after fstatat, the open fails instead of walking into the link's target.
  int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // On success the DIR owns fd and closedir closes it; only after a failure does fd have to be
  // closed by hand.
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  while (dirent* e = ::readdir(d)) {
    // Following these two would recurse into the same folder for ever or climb out of the tree.
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // The call stands left of && so that the remaining entries are still removed after one has
    // failed.
    ok = RemoveTree(::dirfd(d), e->d_name) && ok;
  }
  ::closedir(d);
  // Tried even when ok is false; the system refuses to remove a folder that still has content.
  return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 && ok;
}

// Resolves links, "." and ".." through the file system, so the path must exist. Failure gives an
// empty string, which DeleteFolderTree takes as a refusal.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Save folder and ini file

std::string GetIniFileName() { return "ulmar_kqt.ini"; }

std::string GetSaveDirectory() { return platform::DocumentsFolder() + SaveFolderName() + "/"; }

void ResetSaveDirectoryCache() {
  std::lock_guard<std::recursive_mutex> g(saveNameLock);
  // Needed besides the flag: SaveFolderName puts in the default only when the name is empty, so an
  // old name would survive a read that finds no file.
  saveFolderName.clear();
  saveFolderNameRead = false;
}

// ---------------------------------------------------------------------------
// File versions

bool GetFileVersionParts(const std::string& fileName, int32_t& major, int32_t& minor, int32_t& release,
                         int32_t& build) {
  // Zeroed first, so the four parts are defined on each failing return.
  major = minor = release = build = 0;
  std::unique_ptr<TStream> s;
  try {
    s = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyNone);
  } catch (const EStreamError&) {
    return false;
  }
  // The fixed version record: signature 0xFEEF04BD, structure version
  // 0x00010000, then the file version's high and low 32 bits. Files are
  // searched in pieces, at most 256 MB.
  static const uint8_t kSignature[8] = {0xBD, 0x04, 0xEF, 0xFE, 0x00, 0x00, 0x01, 0x00};
  constexpr size_t kPiece = 1 << 16, kRecord = 16;
  // Room for one piece behind the tail kept from the last round, which is at most 15 bytes.
  std::vector<uint8_t> buf(kPiece + kRecord);
  size_t kept = 0;
  for (int64_t total = 0; total < (int64_t(256) << 20);) {
    int32_t n = s->Read(buf.data() + kept, int32_t(kPiece));
    if (n <= 0) break;
    total += n;
    const size_t have = kept + size_t(n);
    for (size_t i = 0; i + kRecord <= have; i += 4) {  // the record is 32-bit aligned
      if (std::memcmp(buf.data() + i, kSignature, 8) != 0) continue;
      auto word = [&](size_t at) { return uint32_t(buf[at]) | uint32_t(buf[at + 1]) << 8; };
      // Each 32-bit half is stored low byte first, so its low word comes before its high word.
      // Bytes 02 00 01 00 at offset 8 give minor 2 and major 1.
      major = int32_t(word(i + 10));
      minor = int32_t(word(i + 8));
      release = int32_t(word(i + 14));
      build = int32_t(word(i + 12));
      return true;
    }
    // Keep the tail that a record could start in, aligned to 4 bytes.
    kept = std::min(have, kRecord - 4) & ~size_t(3);
    // Rounding down keeps buffer index 0 on a 4-byte boundary of the file even after an odd-sized
    // read. With have = 65537, the last start tested was 65520; from becomes 65524 and 13 bytes
    // are kept, so the next round goes on at exactly the next possible start.
    const size_t from = (have - kept) & ~size_t(3);
    kept = have - from;
    std::memmove(buf.data(), buf.data() + from, kept);
  }
  return false;
}

bool GetFileVersionText(const std::string& fileName, std::string& text) {
  int32_t a, b, c, d;
  if (!GetFileVersionParts(fileName, a, b, c, d)) return false;
  text = Format("%d.%d.%d.%d", a, b, c, d);
  return true;
}

// ---------------------------------------------------------------------------
// Timer

void PerfCounterRead(int64_t& value) { value = platform::MonotonicNanoseconds(); }

bool PerfCounterFrequency(int64_t& value) {
  value = platform::kMonotonicFrequency;
  return true;
}

int64_t PerfCounterNow() { return platform::MonotonicNanoseconds(); }

double PerfCounterSecondsSince(int64_t start) {
  static const double reciprocal = 1.0 / double(platform::kMonotonicFrequency);
  // The subtraction is done in integers, since a large counter turned into a double first could
  // lose its low digits.
  return double(PerfCounterNow() - start) * reciprocal;
}

uint64_t ReadTimeStampCounter() { return platform::CycleCounter(); }
void SleepMs(uint32_t milliseconds) { platform::SleepMilliseconds(milliseconds); }

// ---------------------------------------------------------------------------
// Cursor and screen

void ShowSystemCursor(bool show) { platform::ChangePointerDisplayCount(show); }

void SetMouseCursorPos(int32_t x, int32_t y) { platform::SetPointerPosition(x, y); }

void GetMouseCursorPos(TPoint& point) { platform::PointerPosition(point.x, point.y); }

int32_t ScreenWidth() {
  int32_t w, h, b;
  platform::DesktopMode(w, h, b);
  return w;
}

int32_t ScreenHeight() {
  int32_t w, h, b;
  platform::DesktopMode(w, h, b);
  return h;
}

int32_t ScreenBitsPerPixel() {
  int32_t w, h, b;
  platform::DesktopMode(w, h, b);
  return b;
}

// ---------------------------------------------------------------------------
// Colours

int32_t SystemColorToRGB(int32_t c) {
  // Example: 0x80000002 is negative as an int32_t, so its low byte picks entry 2, packed as
  // 0xE35400. An index past the table gives 0, black.
  if (c >= 0) return c;
  const int index = c & 0xFF;
  return index < SystemColorCount ? kSystemColors[index] : 0;
}

void InitSystemColorTable() {
  for (int i = 0; i < SystemColorCount; ++i) {
    const int32_t c = kSystemColors[i];
    // The colour helpers only shift, so the mask is what isolates each channel. Entry 2 becomes 0,
    // 84/255 and 227/255.
    systemColorTable[i] = {(RGBRed(c) & 0xFF) / 255.0f, (RGBGreen(c) & 0xFF) / 255.0f, (RGBBlue(c) & 0xFF) / 255.0f,
                           1.0f};
  }
}

const TVector4f* SystemColorTable() { return systemColorTable; }

// ---------------------------------------------------------------------------
// Dialogs

void ShowTextMessage(const std::string& text) {
  platform::TMessageRequest request;
  request.Text = text;
  request.Buttons = {platform::TModalResult::mrOk};
  platform::MessageService().ShowMessage(request);
}

bool AskText(const std::string& caption, const std::string& prompt, const std::string& defaultText, std::string& text) {
  if (platform::MessageService().AskText(caption, prompt, defaultText, text)) return true;
  // Overwrites whatever the service may have left in text.
  text = defaultText;
  return false;
}

// ---------------------------------------------------------------------------
// Folders and errors

bool DeleteFolderTree(const std::string& folder) {
  // Trailing slashes must go before lstat, which would follow a link written as "link/" and report
  // the folder behind it.
  std::string path = platform::SlashPath(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/") return false;
  path = platform::ResolvePath(path);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return false;  // also refuses a link to a folder
  const std::string real = RealPath(path);
  std::string root = RealPath(GetSaveDirectory());
  // An empty root means the save folder itself could not be resolved, and then nothing is deleted.
  if (real.empty() || root.empty() || root == "/") return false;
  // With the slash, "/d/Ulmar2/a" does not match the root "/d/Ulmar/". The save folder itself is
  // refused too, being shorter than the root with its slash.
  root += '/';
  if (real.size() <= root.size() || real.compare(0, root.size(), root) != 0) {
    LogError("DeleteFolderTree : refused outside the save folder: " + folder);
    return false;
  }
  // "/d/Ulmar/a/b" splits into the parent "/d/Ulmar/a", which is opened, and the name "b", which
  // is removed relative to it.
  const std::string parent = real.substr(0, real.rfind('/'));
  int parentFd = ::open(parent.empty() ? "/" : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return false;
  const bool ok = RemoveTree(parentFd, real.substr(real.rfind('/') + 1).c_str());
  ::close(parentFd);
  return ok;
}

bool DeleteChildFolder(const std::string& parent, const std::string& name) {
  // The length 3 is needed to get the NUL into the search set; without it the literal would end
  // before the NUL.
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("\\/\0", 3)) != std::string::npos)
    return false;
  std::string folder = platform::ResolvePath(platform::SlashPath(parent));
  if (folder.empty()) folder = ".";
  const int parentFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // With no parent folder there is no child left either, which counts as success.
  if (parentFd < 0) return errno == ENOENT;
  const bool ok = RemoveTree(parentFd, name.c_str());
  ::close(parentFd);
  return ok;
}

std::string GameOrSaveFileName(const std::string& name, const std::string& what) {
  if (IsRelativeInsideName(name)) return name;
  // A NUL would end the name early for the system's C functions, so the file opened would not be
  // the one tested here.
  if (!name.empty() && name.find('\0') == std::string::npos) {
    const std::string path = platform::SlashPath(name);
    std::string save = platform::SlashPath(GetSaveDirectory());
    if (!save.empty() && save.back() != '/') save.push_back('/');
    // A prefix of just "/" would let through any absolute path, hence the size test. What follows
    // the save folder must pass the same test as a relative name.
    if (save.size() > 1 && path.size() > save.size() && path.compare(0, save.size(), save) == 0 &&
        IsRelativeInsideName(std::string_view(path).substr(save.size())))
      return path;
  }
  LogError(what + " refused: " + name);
  return {};
}

bool CanSaveToFile(const std::string& fileName) { return !GameOrSaveFileName(fileName, "Saving to").empty(); }

std::string GetShortPath(const std::string& path) { return path; }

void RaiseLastSystemError() {
  // Saved before anything else, because formatting the text may change errno. Call this directly
  // after the failing system call for the same reason.
  const int e = errno;
  throw EOSError(Format("System Error.  Code: %d.\n%s", e, std::strerror(e)));
}

}  // namespace engine
