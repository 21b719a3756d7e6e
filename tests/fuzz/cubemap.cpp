// Cube-map image files (a version, then six bitmap files) loaded by name.
#include "core/exception.h"
#include "fuzz_support.h"
#include "render/materials/textureimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  std::string path = fuzz::WriteTempFile("cube.cub", {reinterpret_cast<const char*>(data), size});
  TKRTCubeMapImage image(nullptr);
  try {
    image.LoadFromFile(path);
  } catch (const Exception&) {
  }
  return 0;
}
