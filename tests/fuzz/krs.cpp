// KRS skinned models read from a stream into a base mesh (the reader
// registered for "krs"); the triangles and extents of what loaded are then
// walked.
#include "fuzz_model.h"
#include "mesh/modelformats.h"
#include "mesh/vectorfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  static const TVectorFileClass krs = (RegisterModelFileFormats(), GetVectorFileFormats().FindExt("krs"));
  TKRTBaseMesh mesh;
  std::unique_ptr<TVectorFile> file = krs(&mesh);
  auto stream = fuzz::StreamOf(data, size);
  try {
    file->ReadStream(*stream);
  } catch (const Exception&) {
    return 0;
  }
  fuzz::WalkMesh(mesh);
  return 0;
}
