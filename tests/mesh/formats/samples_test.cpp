// The sample game folder's models, one per format, load with their
// materials and textures.
#include <gtest/gtest.h>

#include <string>

#include "mesh/basemesh.h"
#include "mesh/modelformats.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/textureimage.h"
#include "tests/support/test_paths.h"

namespace engine {
namespace {

TEST(SampleModels, EveryFormatLoads) {
  RegisterModelFileFormats();
  // Each expected count is the total over all mesh objects in the loaded file.
  struct Case {
    const char* file;
    int triangles;
    const char* material;  // one the model makes, or ""
  } cases[] = {{"tower.obj", 14, "stone"}, {"flag.md2", 4, ""},       {"flag.krm", 4, ""},
               {"bar.krs", 4, ""},         {"crate.3ds", 12, "Wood"}, {"gem.lwo", 8, "Emerald"}};
  for (const Case& c : cases) {
    // A fresh library and mesh for each file, so a material found below can only come from that
    // file's own load. The mesh keeps a pointer to the library, so the library is declared first
    // and destroyed last.
    TKRTMaterialLibrary library;
    TKRTBaseMesh mesh;
    mesh.SetMaterialLibrary(&library);
    ASSERT_TRUE(mesh.LoadFromFile(std::string(ENGINE_SOURCE_DIR) + "/samples/data/models/" + c.file)) << c.file;
    EXPECT_EQ(mesh.GetMeshObjects().CountTriangles(), c.triangles) << c.file;
    if (*c.material) {
      EXPECT_NE(library.Materials().FindByName(c.material), nullptr) << c.file;
    }
  }
  TKRTMaterialLibrary library;
  TKRTBaseMesh tower;
  tower.SetMaterialLibrary(&library);
  tower.LoadFromFile(std::string(ENGINE_SOURCE_DIR) + "/samples/data/models/tower.obj");
  // Finding the material by name shows only that its definition was read. Following it through to
  // the image's width shows that the texture picture was loaded and attached as well.
  EXPECT_EQ(library.Materials().FindByName("stone")->Material().Texture().Image()->GetWidth(), 8);
}

}  // namespace
}  // namespace engine
