// Writes the sample game folder's start map, data/maps/sample.map, from the
// sample project: make_sample_map [game folder] (default: samples).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/samplemap.h"
#include "base/classes.h"
#include "base/fileio.h"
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
  std::unique_ptr<engine::TStream> file = engine::CreateFileStream(engine::app::kSampleMapFile, engine::fmCreate);
  if (!file) {
    std::fprintf(stderr, "Cannot create %s\n", engine::app::kSampleMapFile);
    return 1;
  }
  file->WriteBuffer(map.Memory(), map.Size());
  std::printf("%s/data/maps/sample.map: %lld bytes\n", folder.c_str(), static_cast<long long>(map.Size()));
  return 0;
}
