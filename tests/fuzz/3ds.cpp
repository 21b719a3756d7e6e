// 3D Studio models read from a stream into a base mesh; the triangles and extents of
// what loaded are then walked.
#include "mesh/3ds.h"
#include "fuzz_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::fuzz::LoadModel<engine::TKRT3DSVectorFile>(data, size);
  return 0;
}
