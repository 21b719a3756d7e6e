/*
 * Turns file names into Linux paths and tells where the program lives. ResolvePath first
 * normalises the separators with SlashPath, then returns the name unchanged if it exists; only
 * otherwise does it walk the components and search folders for a spelling that differs in case.
 * The program folder comes from /proc/self/exe unless SetProgramFolder has stored an override,
 * which is plain shared state without a lock.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace engine::platform {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Only ASCII letters are folded; bytes of UTF-8 sequences must match exactly.
    if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
    if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals part ignoring case; exact first.
bool FindNoCase(const std::string& folder, std::string_view part, std::string& found) {
  // An empty folder means a relative path's first component, looked up in the current directory.
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = ::readdir(d)) {
    // When several entries differ only in case, the first one readdir yields wins.
    if (EqualNoCase(e->d_name, part)) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

}  // namespace

namespace {
std::string programFolderOverride;
}

void SetProgramFolder(const std::string& folder) {
  programFolderOverride = folder;
  if (!folder.empty() && folder.back() != '/') programFolderOverride += '/';
}

std::string ProgramFolder() {
  if (!programFolderOverride.empty()) return programFolderOverride;
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  // readlink adds no terminating zero, so the length it returned sets the end of the text.
  std::string exe(buf, size_t(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

std::string SlashPath(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '\\') c = '/';
    // Comparing with the output, after the backslash was converted, also joins mixed runs: "a\/b"
    // becomes "a/b".
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

std::string ResolvePath(std::string_view name) {
  std::string path = SlashPath(name);
  if (path.empty() || Exists(path)) return path;

  // Walk the components, keeping the longest prefix that exists.
  std::string resolved;
  size_t i = 0;
  if (path[0] == '/') {
    resolved = "/";
    i = 1;
  }
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string_view part(path.data() + i, j - i);
    std::string folder = resolved;
    if (!part.empty()) {
      std::string candidate = folder + std::string(part);
      std::string found;
      // The exact spelling is tried before the folder scan, so it wins over a variant in another
      // case. "." and ".." are kept without a lookup.
      if (part == "." || part == ".." || Exists(candidate)) {
        resolved = candidate;
      } else if (FindNoCase(folder, part, found)) {
        resolved = folder + found;
      } else {
        // Nothing matches from here on: keep the rest as written.
        resolved = candidate + path.substr(j);
        return resolved;
      }
    }
    if (j < path.size()) resolved += '/';
    i = j + 1;
  }
  return resolved;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace engine::platform
