// Wavefront OBJ models with their MTL material file: the input is the OBJ
// text, then a line "#MTL" and the MTL text, written as m.obj and m.mtl in
// a folder of the process's own (the OBJ names "m.mtl" to load it).
#include <unistd.h>

#include <cstdlib>

#include "fuzz_model.h"
#include "mesh/objfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  static const bool inFolder = chdir(fuzz::TempFolder().c_str()) == 0 || (std::abort(), false);
  (void)inFolder;
  auto [obj, mtl] = fuzz::SplitInput(data, size, "\n#MTL\n");
  fuzz::WriteTempFile("m.obj", obj);
  fuzz::WriteTempFile("m.mtl", mtl);
  TKRTBaseMesh mesh;
  TKRTOBJVectorFile file(&mesh);
  try {
    if (!file.ReadFile("m.obj")) return 0;
  } catch (const Exception&) {
    return 0;
  }
  fuzz::WalkMesh(mesh);
  return 0;
}
