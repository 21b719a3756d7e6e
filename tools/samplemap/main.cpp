// Writes the sample game folder's start map, data/maps/sample.map, from the
// sample project: make_sample_map [game folder] (default: samples).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/samplemap.h"
#include "base/classes.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "samples";
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "Cannot enter the game folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  engine::platform::SetProgramFolder(std::filesystem::current_path().string());
  engine::TMemoryStream map;
  std::string error;
  if (!engine::app::WriteSampleMap(map, error)) {
    std::fprintf(stderr, "The sample map is not written: %s\n", error.c_str());
    return 1;
  }
  const std::string bytes(reinterpret_cast<const char*>(map.Memory()), static_cast<size_t>(map.Size()));
  const std::filesystem::path path = engine::platform::SlashPath(engine::app::kSampleMapFile);
  {
    std::ifstream old(path, std::ios::binary);
    const std::string kept{std::istreambuf_iterator<char>(old), {}};
    if (old && kept == bytes) {
      std::printf("%s/%s: %zu bytes, unchanged\n", folder.c_str(), path.c_str(), bytes.size());
      return 0;
    }
  }
  // Written beside and renamed over, so that two builds writing at once or a
  // program reading it meanwhile never see half a map.
  const std::filesystem::path partial = path.string() + "." + std::to_string(::getpid());
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "Cannot write %s\n", partial.c_str());
      return 1;
    }
  }
  std::error_code failed;
  std::filesystem::rename(partial, path, failed);
  if (failed) {
    std::fprintf(stderr, "Cannot replace %s: %s\n", path.c_str(), failed.message().c_str());
    std::filesystem::remove(partial, failed);
    return 1;
  }
  std::printf("%s/%s: %zu bytes\n", folder.c_str(), path.c_str(), bytes.size());
  return 0;
}
