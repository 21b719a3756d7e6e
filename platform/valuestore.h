// Named, typed values in a small text file of our own: what a key of the
// system registry holds on Windows (the engine keeps one compatibility
// value there).
//
// One value a line: its type word, a tab, its name, a tab, its data; a
// backslash escapes a tab (\t), a line break (\n, \r), a zero byte (\0) and
// itself (\\) in names and data. Lines that do not parse, and comments
// (starting with '#'), are kept as they are when the file is written again.
// Names compare exactly (they are file paths). The file is read whole and
// written through a temporary file that replaces it only when complete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::platform {

// The data types of a value, and the words the file stores them as:
// rdString "REG_SZ", rdExpandString "REG_EXPAND_SZ", rdInteger "REG_DWORD",
// rdBinary "REG_BINARY", rdUnknown "REG_NONE"; any other word reads as
// rdUnknown.
enum class TRegDataType : uint8_t { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };
std::string_view RegDataTypeWord(TRegDataType type);
TRegDataType RegDataTypeOfWord(std::string_view word);

class TValueStore {
 public:
  // Files larger than this are refused rather than read.
  static constexpr int64_t kMaxFileSize = 1 << 20;

  // Reads the store of path. A missing file is an empty store (true);
  // false, with the reason in error, when the file cannot be read or is
  // larger than kMaxFileSize (the store is then empty and refuses writes).
  bool Open(const std::string& path, std::string* error = nullptr);
  const std::string& Path() const { return path_; }

  // True with the value's type and data when the store holds name.
  bool ReadValue(std::string_view name, TRegDataType& type, std::string& data) const;
  // Sets the value (replacing one of the same name) and writes the file,
  // making its folder (mode 0700) when missing. False, with the reason in
  // error and the file as it was, when the store was not opened or refused,
  // or the file cannot be written.
  bool WriteValue(std::string_view name, TRegDataType type, std::string_view data, std::string* error = nullptr);

 private:
  struct Line {
    std::string raw;  // kept as read when it is no value
    bool isValue = false;
    TRegDataType type = TRegDataType::rdUnknown;
    std::string name, data;
  };
  std::string path_;
  bool writable_ = false;
  std::vector<Line> lines_;
};

// The user's configuration folder with a trailing '/': $XDG_CONFIG_HOME when
// it is an absolute path, else $HOME/.config/ ('' when neither is set).
std::string ConfigFolder();

}  // namespace engine::platform
