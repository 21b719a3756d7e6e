/*
 * Turns a fuzz input into the forms the readers take: a rewound memory stream, a file in a folder
 * of the process, or two views cut at a separator. The folder is made on the first call of
 * TempFolder, which WriteTempFile goes through, and is deleted with its contents at normal exit.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace engine::fuzz {

std::unique_ptr<TMemoryStream> StreamOf(const uint8_t* data, size_t size) {
  auto stream = std::make_unique<TMemoryStream>();
  if (size) stream->WriteBuffer(data, int32_t(size));
  // Writing leaves the position at the end, where a reader would find nothing.
  stream->Seek(0, TSeekOrigin::soBeginning);
  return stream;
}

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "enginefuzz.XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern + "/";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& TempFolder() {
  static TempDir dir;
  return dir.path;
}

std::string WriteTempFile(const std::string& name, std::string_view bytes) {
  std::string path = TempFolder() + name;
  // Removed and made anew rather than truncated: ext4 starts writing back a
  // file truncated over its unwritten data, which cost each input a few
  // milliseconds.
  std::remove(path.c_str());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  return path;
}

// Both views point into data, so they must not outlive it.
std::pair<std::string_view, std::string_view> SplitInput(const uint8_t* data, size_t size, std::string_view separator) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t at = all.find(separator);
  if (at == std::string_view::npos) return {all, {}};
  return {all.substr(0, at), all.substr(at + separator.size())};
}

}  // namespace engine::fuzz
