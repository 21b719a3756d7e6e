// Writes the sample game folder's start map, data/maps/sample.map, from the
// sample project, and the replay of it, data/maps/sample.rep:
// make_sample_map [game folder] (default: samples).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/classes/classes.h"
#include "platform/paths.h"
#include "samplegame/samplemap.h"
#include "samplegame/samplereplay.h"
#include "tools/samplemap/writewhenchanged.h"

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
    if (!engine::samplegame::WriteSampleMap(map, error)) {
      std::fprintf(stderr, "The sample map is not written: %s\n", error.c_str());
      return 1;
    }
    if (!engine::tools::WriteWhenChanged(folder, engine::samplegame::kSampleMapFile, map)) return 1;
  }
  // The replay plays the map just written.
  engine::TMemoryStream replay;
  if (!engine::samplegame::WriteSampleReplay(replay, error)) {
    std::fprintf(stderr, "The sample replay is not written: %s\n", error.c_str());
    return 1;
  }
  return engine::tools::WriteWhenChanged(folder, engine::samplegame::kSampleReplayFile, replay) ? 0 : 1;
}
