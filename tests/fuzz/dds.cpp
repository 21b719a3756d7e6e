// DirectDraw surfaces decoded from a stream.
#include "render/materials/dds.h"
#include "core/exception.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  auto stream = fuzz::StreamOf(data, size);
  TDDSImage32 image;
  // Just the engine's Exception is swallowed here; any other exception type escapes the target and
  // stops the fuzzer.
  try {
    image.LoadFromStream(stream.get());
  } catch (const Exception&) {
  }
  return 0;
}
