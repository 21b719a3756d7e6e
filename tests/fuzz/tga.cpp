// Truevision TGA pictures decoded from a stream (the reader registered for
// "tga").
#include "core/exception.h"
#include "fuzz_support.h"
#include "render/materials/graphicformats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  static const TKRTGraphicClass tga = TKRTGraphicFormats::FindGraphicClass("tga");
  auto stream = fuzz::StreamOf(data, size);
  std::unique_ptr<TKRTGraphic> picture = tga();
  try {
    picture->LoadFromStream(*stream);
  } catch (const Exception&) {
  }
  return 0;
}
