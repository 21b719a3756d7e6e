// A picture put into a button material through the GUI root shows at the
// material's next draw: the texture uploads anew each time; so does the
// image a minimap lends.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "../../support/ortho_fixture.h"
#include "gui/controls/button.h"
#include "gui/root/basecontrol.h"
#include "render/materials/graphicformats.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "scene/tree/scenekinds.h"

using namespace engine;

namespace {

using MaterialOpsGL = test::OrthoGLTest;

// A minimap that lends the image of its own texture.
class LendingMiniMap : public TKRTCustomSceneObject, public IXMiniMapImageSource {
 public:
  ENGINE_SCENE_OBJECT(LendingMiniMap)
  explicit LendingMiniMap(TComponent* owner) : TKRTCustomSceneObject(owner) {}
  TKRTTextureImage* ShownTextureImage() override { return Material().Texture().Image(); }
};

// A 2 x 2 picture of one colour.
TKRTPicture PlainPicture(uint8_t r, uint8_t g, uint8_t b) {
  TBitmapPixels pixels;
  pixels.Width = pixels.Height = 2;
  for (int i = 0; i < 4; ++i) pixels.Pixels.insert(pixels.Pixels.end(), {b, g, r, 255});
  TKRTPicture picture;
  picture.SetPixels(pixels);
  return picture;
}

}  // namespace

TEST_F(MaterialOpsGL, APicturePutIntoAMaterialShowsAtOnce) {
  TXButtonCollection collection;
  TKRTLibMaterial* material = collection.MaterialLibrary()->Materials().AddItem();
  material->SetName("portrait");
  material->Material().SetMaterialOptions(1 << moNoLighting);
  material->Material().Texture().SetTextureMode(tmReplace);
  TXBaseControl root;
  root.SetButtonCollection(&collection);
  auto* button = scene.ObjectRoot().CreateChild<TXButton>();
  button->SetMaterialLibrary(collection.MaterialLibrary());
  button->Width = button->Height = 16;
  button->SetLogicWidth(16);
  button->SetLogicHeight(16);
  button->UpProperty().SetTextureName("portrait");
  const auto centre = [&] {
    const auto px = Frame();
    const uint8_t* p = Pixel(px, 8, kSize - 9);
    return std::tuple<int, int, int>(p[0], p[1], p[2]);
  };
  using RGB = std::tuple<int, int, int>;
  for (const RGB& colour : {RGB{255, 0, 0}, RGB{0, 255, 0}, RGB{0, 0, 255}}) {
    const auto [r, g, b] = colour;
    ASSERT_TRUE(root.LoadPictureToMaterial("portrait", PlainPicture(uint8_t(r), uint8_t(g), uint8_t(b))));
    EXPECT_EQ(centre(), colour);
  }
  EXPECT_FALSE(root.LoadPictureToMaterial("Portrait", PlainPicture(9, 9, 9)));
  EXPECT_EQ(centre(), (RGB{0, 0, 255}));

  // The minimap's image.
  EXPECT_FALSE(root.MiniMapTextureToMaterial("portrait"));
  auto* miniMap = root.CreateChild<LendingMiniMap>();
  root.AdoptMiniMap(miniMap);
  auto* shown = dynamic_cast<TKRTPersistentImage*>(miniMap->Material().Texture().Image());
  ASSERT_NE(shown, nullptr);
  shown->Picture().Assign(PlainPicture(255, 255, 0));
  EXPECT_FALSE(root.MiniMapTextureToMaterial("nobody"));
  ASSERT_TRUE(root.MiniMapTextureToMaterial("portrait"));
  EXPECT_EQ(material->Material().Texture().ImageClassName(), "TKRTRefTextureImage");
  EXPECT_EQ(centre(), (RGB{255, 255, 0}));

  // Once the lent texture has a GL texture of its own, the material draws
  // that one: what is drawn into it shows (a minimap renders its top view
  // there), not the image's pixels; the material makes no texture of its
  // own for it.
  TKRTTexture& lent = miniMap->Material().Texture();
  const GLuint name = lent.AcquireHandle();
  ASSERT_NE(name, 0u);
  buffer.StateCache.BindTexture(0, GL_TEXTURE_2D, name);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  ASSERT_GT(w * h, 0);
  std::vector<uint8_t> cyan;
  for (GLint i = 0; i < w * h; ++i) cyan.insert(cyan.end(), {0, 255, 255, 255});
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, cyan.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  EXPECT_EQ(centre(), (RGB{0, 255, 255}));
  EXPECT_EQ(material->Material().Texture().AcquireHandle(), name);
}
