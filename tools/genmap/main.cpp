// Writes the sample game folder's generated map, data/maps/generated.map:
// the map generator's run over the sample project's Temperate zone with a
// fixed key (tiles, slopes and the zone's patterns on the map and its
// border ring, the Keep on its plateau). make_generated_map [game folder]
// [--digest] (default: samples); --digest prints the map's 64-bit digest
// (FNV-1a over its bytes) instead of writing it, so a test can compare
// builds and locales without touching the game folder.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/classes/classes.h"
#include "platform/paths.h"
#include "samplegame/samplemap.h"
#include "tools/samplemap/writewhenchanged.h"

int main(int argc, char** argv) {
  std::string folder = "samples";
  bool digest = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--digest")
      digest = true;
    else
      folder = argv[i];
  }
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "Cannot enter the game folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  engine::platform::SetProgramFolder(std::filesystem::current_path().string());
  std::string error;
  engine::TMemoryStream map;
  if (!engine::samplegame::WriteGeneratedMap(map, error)) {
    std::fprintf(stderr, "The generated map is not written: %s\n", error.c_str());
    return 1;
  }
  if (digest) {
    uint64_t hash = 14695981039346656037ull;
    const uint8_t* bytes = map.Memory();
    for (int64_t i = 0; i < map.Size(); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    std::printf("%016" PRIx64 "\n", hash);
    return 0;
  }
  return engine::tools::WriteWhenChanged(folder, engine::samplegame::kGeneratedMapFile, map) ? 0 : 1;
}
