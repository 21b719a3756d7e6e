// Writes the sample game folder's pack archive, sample.pak:
// make_sample_pak [game folder] (default: samples).
#include <cstdio>
#include <exception>
#include <string>

#include "base/classes.h"
#include "tools/pak/pakwriter.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "samples";
  const std::string file = folder + "/" + engine::tools::kSamplePakFile;
  try {
    engine::TMemoryStream archive;
    engine::tools::WritePak(archive, engine::tools::SamplePakEntries());
    engine::TFileStream out(file, engine::fmCreate);
    out.WriteBuffer(archive.Memory(), archive.Size());
    std::printf("%s: %lld bytes\n", file.c_str(), static_cast<long long>(archive.Size()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s is not written: %s\n", file.c_str(), e.what());
    return 1;
  }
  return 0;
}
