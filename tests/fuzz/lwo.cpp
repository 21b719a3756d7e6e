// LightWave LWO2 objects read from a stream into a base mesh; the triangles and extents of
// what loaded are then walked.
#include "mesh/lwo.h"
#include "fuzz_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::fuzz::LoadModel<engine::TKRTLWOVectorFile>(data, size);
  return 0;
}
