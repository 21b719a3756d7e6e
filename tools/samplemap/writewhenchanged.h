// Writes a file of the sample game folder only when its bytes change, so
// that a build which writes it again touches nothing when nothing changed.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/classes/classes.h"
#include "platform/paths.h"

namespace engine::tools {

// Replaces the file (a name inside the game folder) when its bytes differ.
// Written beside and renamed over, so that two builds writing at once or a
// program reading it meanwhile never see half a file.
inline bool WriteWhenChanged(const std::string& folder, const char* name, engine::TMemoryStream& stream) {
  const std::string bytes(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  const std::filesystem::path path = engine::platform::SlashPath(name);
  {
    std::ifstream old(path, std::ios::binary);
    const std::string kept{std::istreambuf_iterator<char>(old), {}};
    if (old && kept == bytes) {
      std::printf("%s/%s: %zu bytes, unchanged\n", folder.c_str(), path.c_str(), bytes.size());
      return true;
    }
  }
  const std::filesystem::path partial = path.string() + "." + std::to_string(::getpid());
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "Cannot write %s\n", partial.c_str());
      return false;
    }
  }
  std::error_code failed;
  std::filesystem::rename(partial, path, failed);
  if (failed) {
    std::fprintf(stderr, "Cannot replace %s: %s\n", path.c_str(), failed.message().c_str());
    std::filesystem::remove(partial, failed);
    return false;
  }
  std::printf("%s/%s: %zu bytes\n", folder.c_str(), path.c_str(), bytes.size());
  return true;
}

}  // namespace engine::tools
