// The secondary material effect on a real GL context: a second pass over
// the owner with its material and a relaxed depth test, or the material's
// texture on the second unit while the owner draws.
#include <gtest/gtest.h>

#include <memory>

#include "../../render/gl_fixture.h"
#include "behaviours/behaviourclasses.h"
#include "behaviours/objecteffects/secmaterial.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/textureimage.h"
#include "scene/tree/scenekinds.h"

namespace engine::test {
namespace {

// A custom object that counts its draws and the depth function of each.
class TCountedObject : public TKRTCustomSceneObject {
 public:
  using TKRTCustomSceneObject::TKRTCustomSceneObject;
  void DrawGeometry(TRenderContextInfo&) override {
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    depthFuncs.push_back(func);
  }
  std::vector<GLint> depthFuncs;
};

class SecMaterialTest : public GLTest {
 protected:
  void SetUp() override {
    MakeContext(16, 16);
    RegisterBehaviourTableClasses();
    ctx.StateCache = &cache;
    moss = library.Materials().AddItem();
    moss->SetName("Moss");
    // A 2 x 2 picture of its own, enabled.
    TBitmapPixels pixels;
    pixels.Width = pixels.Height = 2;
    pixels.Pixels.assign(16, 200);
    moss->Material().Texture().SetImageClassName("TKRTPersistentImage");
    if (auto* image = dynamic_cast<TKRTPersistentImage*>(moss->Material().Texture().Image()))
      image->AssignPixels(pixels);
    moss->Material().Texture().SetDisabled(false);
    owner.IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    owner.Material().SetMaterialLibrary(&library);
    effect = dynamic_cast<TXSecMaterialEffect*>(CreateEffectByName(owner, "TXSecMaterialEffect"));
    ASSERT_NE(effect, nullptr);
    glDepthFunc(GL_LESS);
  }
  // The owner's drawing with the effect's hooks around it.
  void Draw() {
    effect->RenderPre(nullptr, ctx);
    owner.RenderContent(ctx, true, false);
    effect->RenderPost(nullptr, ctx);
  }
  TKRTStateCache cache;
  TRenderContextInfo ctx;
  TKRTMaterialLibrary library;
  TKRTLibMaterial* moss = nullptr;
  TCountedObject owner;
  TXSecMaterialEffect* effect = nullptr;
};

TEST_F(SecMaterialTest, TheSecondPassDrawsTheOwnerAgainOverItsDepth) {
  effect->Multitexture = false;
  effect->SetLibMaterialName("Moss");
  ASSERT_EQ(effect->LibMaterial(), moss);
  Draw();
  EXPECT_EQ(owner.depthFuncs, (std::vector<GLint>{GL_LESS, GL_LEQUAL})) << "twice, the second over the first";
  GLint func = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_LESS);
  owner.depthFuncs.clear();
  ctx.NoColor = true;
  Draw();
  EXPECT_EQ(owner.depthFuncs.size(), 1u) << "once in the no-colour pass";

  // A name the library lacks: the owner is still drawn twice, with the
  // colour steps only.
  ctx.NoColor = false;
  effect->SetLibMaterialName("Ivy");
  EXPECT_EQ(effect->LibMaterial(), nullptr);
  owner.depthFuncs.clear();
  Draw();
  EXPECT_EQ(owner.depthFuncs, (std::vector<GLint>{GL_LESS, GL_LESS}));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SecMaterialTest, MultitextureAppliesTheSecondTextureWithEveryOptionOff) {
  effect->SetLibMaterialName("Moss");
  effect->Options.Bits = 0;
  const TMapTexCoordMode before = GetTexCoordMode();
  effect->RenderPre(nullptr, ctx);
  EXPECT_EQ(GetTexCoordMode(), TMapTexCoordMode::mtcmDual);
  glActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  glActiveTextureARB(GL_TEXTURE0_ARB);
  effect->RenderPost(nullptr, ctx);
  EXPECT_EQ(GetTexCoordMode(), before) << "the mode stack came back";
  glActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glActiveTextureARB(GL_TEXTURE0_ARB);

  // A vector key leaves alpha 0; unknown mode names keep the value.
  effect->SetVectorProperty("Diffuse", 1, 0, 0);
  float r, g, b, a;
  effect->GetColorProperty("Diffuse", r, g, b, a);
  EXPECT_EQ((std::vector<float>{r, g, b, a}), (std::vector<float>{1, 0, 0, 0}));
  effect->SetStringProperty("BlendingMode", "bmNothing");
  EXPECT_EQ(effect->BlendingMode, bmTransparency);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace engine::test
