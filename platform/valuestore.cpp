/*
 * Keeps named, typed values in a tab-separated text file. Open reads the file into lines_, marking
 * those that parse as values and keeping the raw text of them all. ReadValue searches that list.
 * WriteValue edits a copy of it, writes the copy to a temporary file and renames that over the old
 * one, and only then adopts the copy. Open has to succeed first, as it is what sets writable_.
 */
#include "platform/valuestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine::platform {

namespace {

// REG_NONE has to stay first: RegDataTypeWord falls back to entry 0 for a type that is not listed.
constexpr std::array<std::pair<TRegDataType, std::string_view>, 5> kTypeWords = {{
    {TRegDataType::rdUnknown, "REG_NONE"},
    {TRegDataType::rdString, "REG_SZ"},
    {TRegDataType::rdExpandString, "REG_EXPAND_SZ"},
    {TRegDataType::rdInteger, "REG_DWORD"},
    {TRegDataType::rdBinary, "REG_BINARY"},
}};

// Tabs separate the fields and line breaks the lines, so neither may appear raw in a name or its
// data. The backslash is doubled so that Unescape can tell a literal one from an escape.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// False for a backslash before anything but the escapes Escape writes, or
// at the end.
bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '0':
        out += '\0';
        break;
      default:
        return false;
    }
  }
  return true;
}

std::string SystemError(const std::string& path) { return path + ": " + std::strerror(errno); }

// Makes folder and its missing parents with mode 0700.
bool MakeFolders(const std::string& folder) {
  // Stops at each '/' and at the end: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the
  // root. Folders that already exist are passed over.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  // A write may take only part of the bytes, or be interrupted by a signal before taking any; both
  // go round again.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

std::string_view RegDataTypeWord(TRegDataType type) {
  for (const auto& [t, word] : kTypeWords)
    if (t == type) return word;
  return kTypeWords[0].second;
}

TRegDataType RegDataTypeOfWord(std::string_view word) {
  for (const auto& [type, w] : kTypeWords)
    if (w == word) return type;
  return TRegDataType::rdUnknown;
}

bool TValueStore::Open(const std::string& path, std::string* error) {
  path_ = path;
  lines_.clear();
  // Stays false on every failing path, so that WriteValue can't replace a file whose contents were
  // never loaded.
  writable_ = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      writable_ = true;
      return true;
    }
    if (error) *error = SystemError(path);
    return false;
  }
  std::string bytes;
  struct stat st;
  // Only regular files count, since the size of a pipe or device would not tell how much there is
  // to read.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize;
  if (!ok && error) *error = path + ": not a file of at most " + std::to_string(kMaxFileSize) + " bytes";
  if (ok) {
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && error) *error = SystemError(path);
      // A read of 0 bytes before the expected size means the file got shorter meanwhile; the
      // partial contents are rejected.
      ok = n > 0;
      done += ok ? size_t(n) : 0;
    }
  }
  ::close(fd);
  if (!ok) return false;

  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A last line without a line break still counts, while a final line break adds no empty line
    // after it.
    if (end == std::string::npos) end = bytes.size();
    Line line;
    line.raw = bytes.substr(start, end - start);
    start = end + 1;
    const size_t tab1 = line.raw.find('\t');
    const size_t tab2 = tab1 == std::string::npos ? tab1 : line.raw.find('\t', tab1 + 1);
    // A value has exactly two raw tabs, as tabs inside its fields are escaped. Anything else, a
    // failed Unescape included, leaves isValue false and the line is only carried along.
    if (!line.raw.empty() && line.raw[0] != '#' && tab2 != std::string::npos &&
        line.raw.find('\t', tab2 + 1) == std::string::npos &&
        Unescape(std::string_view(line.raw).substr(tab1 + 1, tab2 - tab1 - 1), line.name) &&
        Unescape(std::string_view(line.raw).substr(tab2 + 1), line.data)) {
      line.isValue = true;
      line.type = RegDataTypeOfWord(std::string_view(line.raw).substr(0, tab1));
    }
    lines_.push_back(std::move(line));
  }
  writable_ = true;
  return true;
}

bool TValueStore::ReadValue(std::string_view name, TRegDataType& type, std::string& data) const {
  // The last line of a name counts, as it would after a write.
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    if (it->isValue && it->name == name) {
      type = it->type;
      data = it->data;
      return true;
    }
  }
  return false;
}

bool TValueStore::WriteValue(std::string_view name, TRegDataType type, std::string_view data, std::string* error) {
  if (!writable_) {
    if (error) *error = (path_.empty() ? std::string("the store") : path_) + " was not read: nothing is written";
    return false;
  }
  // Changes go to a copy, so a failed write leaves the store in memory matching the file on disk.
  std::vector<Line> lines = lines_;
  Line value;
  value.isValue = true;
  value.type = type;
  value.name = name;
  value.data = data;
  value.raw = std::string(RegDataTypeWord(type)) + '\t' + Escape(name) + '\t' + Escape(data);
  // The first line of the name takes the value; later copies go.
  bool replaced = false;
  for (auto it = lines.begin(); it != lines.end();) {
    if (!it->isValue || it->name != name) {
      ++it;
    } else if (!replaced) {
      *it++ = value;
      replaced = true;
    } else {
      it = lines.erase(it);
    }
  }
  if (!replaced) lines.push_back(value);

  std::string bytes;
  for (const Line& line : lines) bytes += line.raw + '\n';
  const size_t slash = path_.rfind('/');
  // A path without a slash lies in the working directory and one like "/x" in the root; neither
  // needs a folder made.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path_.substr(0, slash))) {
    if (error) *error = SystemError(path_.substr(0, slash));
    return false;
  }
  const std::string temporary = path_ + ".new";
  // O_TRUNC drops what an interrupted write left behind, and O_NOFOLLOW makes the open fail if the
  // temporary name is a symbolic link.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = SystemError(temporary);
    return false;
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the real name on
  // an incomplete file.
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (!ok && error) *error = SystemError(temporary);
  // close comes first in the condition so that the descriptor is released even after a failed
  // write.
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temporary.c_str(), path_.c_str()) != 0) {
    if (error) *error = SystemError(path_);
    ok = false;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  lines_ = std::move(lines);
  return true;
}

std::string ConfigFolder() {
  std::string folder;
  // A relative XDG_CONFIG_HOME is ignored in favour of HOME, so the folder doesn't depend on the
  // working directory.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = home;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/.config";
  } else {
    return {};
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace engine::platform
