// The water shader's default host on a real material library.
#include <gtest/gtest.h>

#include "../gl_fixture.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "render/shaders/watershader.h"

namespace engine {
namespace {

class WaterHostGL : public test::GLTest {};

TEST_F(WaterHostGL, DefaultHostUsesTheMaterialLibrary) {
  MakeContext();
  TKRTStateCache cache;
  TRenderContextInfo rc;
  rc.StateCache = &cache;
  TKRTMaterialLibrary library;
  TBitmapPixels px;
  px.Width = 2, px.Height = 2, px.BitsPerPixel = 24;
  px.Pixels.assign(12, 200);
  library.AddTextureMaterialFromBitmap("Waves", px);
  TXWaterShader own;
  own.SetMaterialLibrary(&library);
  own.SetNormalMapName("Waves");
  own.SetCustomMaterialName("Missing");
  ASSERT_NE(own.NormalMap, nullptr);
  EXPECT_EQ(own.CustomMaterial, nullptr);
  const GLuint name = own.Host->LibMaterialTexture(own.NormalMap);
  EXPECT_NE(name, 0u);
  EXPECT_TRUE(glIsTexture(name));

  // The custom path with that material: it becomes the current one while applied.
  own.CustomEnable = true;
  own.CustomMaterial = own.NormalMap;
  own.Apply(rc, nullptr);
  EXPECT_EQ(rc.CurrentLibMaterial, own.NormalMap);
  EXPECT_FALSE(own.UnApply(rc));
  EXPECT_EQ(rc.CurrentLibMaterial, nullptr);
}

}  // namespace
}  // namespace engine
