// Writes the sample game folder's start map, data/maps/sample.map, from the
// sample project, and the replay of it, data/maps/sample.rep:
// make_sample_map [game folder] (default: samples).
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
#include "app/samplereplay.h"
#include "base/classes.h"
#include "platform/paths.h"

namespace {

// Replaces the file (a name inside the game folder) when its bytes differ.
// Written beside and renamed over, so that two builds writing at once or a
// program reading it meanwhile never see half a file.
bool WriteWhenChanged(const std::string& folder, const char* name, engine::TMemoryStream& stream) {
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

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "samples";
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "Cannot enter the game folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  engine::platform::SetProgramFolder(std::filesystem::current_path().string());
  std::string error;
  {
    engine::TMemoryStream map;
    if (!engine::app::WriteSampleMap(map, error)) {
      std::fprintf(stderr, "The sample map is not written: %s\n", error.c_str());
      return 1;
    }
    if (!WriteWhenChanged(folder, engine::app::kSampleMapFile, map)) return 1;
  }
  // The replay plays the map just written.
  engine::TMemoryStream replay;
  if (!engine::app::WriteSampleReplay(replay, error)) {
    std::fprintf(stderr, "The sample replay is not written: %s\n", error.c_str());
    return 1;
  }
  return WriteWhenChanged(folder, engine::app::kSampleReplayFile, replay) ? 0 : 1;
}
