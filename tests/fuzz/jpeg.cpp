// JPEG pictures decoded from a stream.
#include "core/exception.h"
#include "fuzz_support.h"
#include "render/materials/graphicformats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  auto stream = fuzz::StreamOf(data, size);
  TKRTJPEGGraphic picture;
  // Malformed pictures are expected to raise Exception, which simply ends the input; other
  // exception types still leave the target.
  try {
    picture.LoadFromStream(*stream);
  } catch (const Exception&) {
  }
  return 0;
}
