// Writes the sample game folder's pack archive, sample.pak, when its bytes
// changed: make_sample_pak [game folder] (default: samples).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "base/classes/classes.h"
#include "tools/pak/pakwriter.h"
#include "tools/samplemap/writewhenchanged.h"

// Any failure, from entering the folder to writing the archive, ends with exit status 1.
int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "samples";
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "Cannot enter the game folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  // The archive is built whole in memory, so an exception while collecting or writing the entries
  // ends the run before WriteWhenChanged is called.
  engine::TMemoryStream archive;
  try {
    engine::tools::WritePak(archive, engine::tools::SamplePakEntries());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s/%s is not written: %s\n", folder.c_str(), engine::tools::kSamplePakFile, e.what());
    return 1;
  }
  return engine::tools::WriteWhenChanged(folder, engine::tools::kSamplePakFile, archive) ? 0 : 1;
}
