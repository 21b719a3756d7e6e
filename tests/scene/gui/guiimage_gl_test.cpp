// Text and image controls on a real GL context: where a bitmap-font text
// lands in its box and where its logic rectangle cuts it, the blink colour,
// the image quad's texture coordinates read back through GL feedback, the
// user colour without blending, and batches of an Instanced parent drawing
// the same pixels as the controls drawn one by one.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "../../support/ortho_fixture.h"
#include "../../support/test_font.h"
#include "render/context/opengl.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "scene/gui/guiimage.h"
#include "scene/text/bitmapfont.h"

using namespace engine;

namespace {

class GuiImageGL : public test::OrthoGLTest {
 protected:
  // Rows from the top and columns of the lit pixels' box.
  struct Box {
    int left, right, top, bottom, count;
    bool operator==(const Box&) const = default;
  };
  Box LitBox() {
    const auto lit = Lit(Frame(), [](const uint8_t*) {});
    if (!lit.count) return {0, 0, 0, 0, 0};
    return {lit.x0, lit.x1, kSize - lit.y1, kSize - lit.y0, lit.count};
  }
  TKRTBitmapFont font;
};

}  // namespace

TEST_F(GuiImageGL, TextPlacementAndClipping) {
  test::MakeBlockFont(font);
  auto* text = scene.ObjectRoot().CreateChild<TKRTBaseGuiTextControl>();
  text->SetBitmapFont(&font);
  text->SetText("A");
  text->Height = 30;
  struct Row {
    TKRTVAlign v;
    TKRTHAlign h;
    int logicW, logicH;
    Box box;
  };
  // The box is 30 pixels high ("Height" of the draw call is the logic
  // height, or the control's 30 when none is given here).
  const Row rows[] = {
      {TKRTVAlign::valTop, TKRTHAlign::halLeft, 0, 0, {0, 6, 0, 8, 48}},  // no logic size: unclipped
      {TKRTVAlign::valTop, TKRTHAlign::halLeft, 4, 4, {0, 4, 0, 4, 16}},  // cut at the logic rectangle
      {TKRTVAlign::valBottom, TKRTHAlign::halLeft, 32, 30, {0, 6, 20, 28, 48}},
      {TKRTVAlign::valMiddle, TKRTHAlign::halLeft, 32, 30, {0, 6, 10, 18, 48}},
      {TKRTVAlign::valTop, TKRTHAlign::halRight, 20, 30, {11, 17, 0, 8, 48}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << EnumToName(r.v) << " " << EnumToName(r.h) << " " << r.logicW);
    text->TextVAlign = r.v;
    text->TextHAlign = r.h;
    text->SetLogicWidth(r.logicW);
    text->SetLogicHeight(r.logicH);
    EXPECT_EQ(LitBox(), r.box);
  }
  // A wide text with a bitmap font draws converted.
  text->SetLogicWidth(0);
  text->TextVAlign = TKRTVAlign::valTop;
  text->TextHAlign = TKRTHAlign::halLeft;
  text->SetWideText(u"AA");
  EXPECT_EQ(LitBox(), (Box{0, 15, 0, 8, 96}));

  // The blink colour in the off phase of text blinking.
  text->TextColor = {1, 1, 1, 1};
  text->TextBlinkColor = {1, 0, 0, 1};
  text->SetBlinkMode(1);
  text->SetBlinkInterval(1);
  text->SetBlinkCount(-1);
  text->BlinkOff = true;
  const auto px = Frame();
  const uint8_t* p = Pixel(px, 2, kSize - 3);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
}

TEST_F(GuiImageGL, QuadTextureCoordinatesByFeedback) {
  auto* image = scene.ObjectRoot().CreateChild<TKRTImageGuiControl>();
  image->PositionX = 4;
  image->PositionY = 4;
  image->Width = 8;
  image->Height = 6;
  image->TileOffsetX = 1;
  image->TileOffsetY = 2;
  image->TileScaleX = 0.5f;
  image->TileScaleY = 0.25f;
  image->MatOffsetX = 2;
  image->MatOffsetY = 3;
  image->Material().SetMaterialOptions(1 << moNoLighting);
  std::vector<GLfloat> buffer(4096);
  glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  scene.ObjectRoot().RenderObject(ctx);
  const GLint n = glRenderMode(GL_RENDER);
  ASSERT_GT(n, 0);
  // Window x, y (from the bottom) to texture s, t of every vertex drawn.
  std::map<std::pair<int, int>, std::pair<float, float>> seen;
  for (GLint i = 0; i < n;) {
    const GLfloat token = buffer[size_t(i++)];
    ASSERT_EQ(token, GLfloat(GL_POLYGON_TOKEN));
    const int count = int(buffer[size_t(i++)]);
    for (int v = 0; v < count; ++v, i += 11)
      seen[{int(std::lround(buffer[size_t(i)])), int(std::lround(buffer[size_t(i + 1)]))}] = {buffer[size_t(i + 7)],
                                                                                              buffer[size_t(i + 8)]};
  }
  // The quad's corner is (4 + 2, 4 + 3) from the top-left: window y 25.
  const std::map<std::pair<int, int>, std::pair<float, float>> expected = {
      {{6, 25}, {1.0f, 2.0f}}, {{6, 19}, {1.0f, 1.75f}}, {{14, 19}, {1.5f, 1.75f}}, {{14, 25}, {1.5f, 2.0f}}};
  EXPECT_EQ(seen, expected);
}

TEST_F(GuiImageGL, UserColourWithoutBlending) {
  auto* image = scene.ObjectRoot().CreateChild<TKRTImageGuiControl>();
  image->Width = image->Height = 8;
  image->Material().SetMaterialOptions(1 << moNoLighting);
  image->UseUserColor = true;
  image->UserColor = {0, 1, 0, 0.5f};
  auto px = Frame();
  // Drawn as it is: half alpha does not mix it with the black behind.
  EXPECT_EQ(Pixel(px, 2, kSize - 3)[1], 255);
  EXPECT_FALSE(buffer.StateCache.StateEnabled(TKRTGLState::Blend));
  // Under a half blend it is blended.
  image->SetUserBlend(0.5f);
  px = Frame();
  EXPECT_NEAR(Pixel(px, 2, kSize - 3)[1], 64, 2);
}

namespace {

class CountingImage : public TKRTImageGuiControl {
 public:
  ENGINE_SCENE_OBJECT(CountingImage)
  using TKRTImageGuiControl::TKRTImageGuiControl;
  int opens = 0;
  void BeginBatch(TRenderContextInfo& ctx) override {
    ++opens;
    TKRTImageGuiControl::BeginBatch(ctx);
  }
};

}  // namespace

TEST_F(GuiImageGL, InstancedBatchesDrawTheSamePixels) {
  TKRTMaterialLibrary library;
  const TVector4f colours[2] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
  for (int i = 0; i < 2; ++i) {
    TKRTLibMaterial* m = library.Materials().AddItem();
    m->SetName(i ? "green" : "red");
    m->Material().FrontProperties().Diffuse.SetColor(colours[i]);
    m->Material().SetMaterialOptions(1 << moNoLighting);
  }
  auto* layer = scene.ObjectRoot().CreateChild<TKRTImageGuiControl>();
  CountingImage* images[3];
  const char* names[3] = {"red", "green", "red"};
  for (int i = 0; i < 3; ++i) {
    images[i] = layer->CreateChild<CountingImage>();
    images[i]->PositionX = 2 + 9 * i;
    images[i]->PositionY = 5;
    images[i]->Width = 7;
    images[i]->Height = 9;
    images[i]->SetMaterialLibrary(&library);
    images[i]->SetLibMaterialName(names[i]);
    images[i]->UseUserColor = false;
  }
  const auto single = Frame();
  layer->Instanced = true;
  const auto batched = Frame();
  EXPECT_EQ(images[0]->opens + images[1]->opens + images[2]->opens, 2);
  EXPECT_EQ(single, batched);
  const auto lit = Lit(batched, [](const uint8_t*) {});
  EXPECT_EQ(lit.count, 3 * 7 * 9);
}

TEST_F(GuiImageGL, FadeScalesTheOpacityOnlyInAndOut) {
  auto* image = scene.ObjectRoot().CreateChild<TKRTImageGuiControl>();
  image->Width = image->Height = 8;
  image->Material().SetMaterialOptions(1 << moNoLighting);
  image->UseUserColor = true;
  image->UserColor = {0, 1, 0, 1};
  auto* child = image->CreateChild<TKRTImageGuiControl>();
  child->PositionX = 16;
  child->Width = child->Height = 8;
  child->Material().SetMaterialOptions(1 << moNoLighting);
  child->UseUserColor = true;
  child->UserColor = {0, 1, 0, 1};
  image->FadeOptions = FadeOptionBit(TKRTFadeOption::foIn) | FadeOptionBit(TKRTFadeOption::foFreeze);
  image->FadeTime = 1;
  image->FadeFreezeTime = 10;
  image->SetFadeActive(true);
  const std::pair<double, int> steps[] = {{0.5, 128}, {0.25, 191}, {0.5, 255}, {1, 255}};
  for (const auto& [dt, green] : steps) {
    image->ProgressFrame({dt, 0});
    const auto px = Frame();
    EXPECT_NEAR(Pixel(px, 2, kSize - 3)[1], green, 2) << dt;
    EXPECT_NEAR(Pixel(px, 18, kSize - 3)[1], green, 2) << "the child inherits the fade";
  }
  EXPECT_EQ(image->FadePhase(), TKRTFadePhase::fpFreeze);
}
