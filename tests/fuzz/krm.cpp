// KRM models read from a stream into a base mesh; the triangles and extents of
// what loaded are then walked.
#include "mesh/krm.h"
#include "fuzz_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::fuzz::LoadModel<engine::TKRTKRMVectorFile>(data, size);
  return 0;
}
