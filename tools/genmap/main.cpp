// Writes the sample game folder's generated map, data/maps/generated.map:
// the map generator's run over the sample project's Temperate zone with a
// fixed key (tiles, slopes and the zone's patterns on the map and its
// border ring). make_generated_map [game folder] (default: samples).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/samplemap.h"
#include "base/classes.h"
#include "platform/paths.h"
#include "tools/samplemap/writewhenchanged.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "samples";
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "Cannot enter the game folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  engine::platform::SetProgramFolder(std::filesystem::current_path().string());
  std::string error;
  engine::TMemoryStream map;
  if (!engine::app::WriteGeneratedMap(map, error)) {
    std::fprintf(stderr, "The generated map is not written: %s\n", error.c_str());
    return 1;
  }
  return engine::tools::WriteWhenChanged(folder, engine::app::kGeneratedMapFile, map) ? 0 : 1;
}
