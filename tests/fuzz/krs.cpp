// KRS skinned models read from a stream into a base mesh; the triangles and extents of
// what loaded are then walked.
#include "fuzz_model.h"
#include "mesh/krs_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::fuzz::LoadModel<engine::TKRTKRSVectorFile>(data, size);
  return 0;
}
