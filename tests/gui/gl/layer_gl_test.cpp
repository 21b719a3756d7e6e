// A scrolling layer on an offscreen GL context: only the bar of the
// overflowing side shows; a scrolled child moves left by the scrolled part
// of the content and is cut at the viewport (pixels); a child that does not
// scroll stays put.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "../../support/ortho_fixture.h"
#include "gui/controls/scroll.h"
#include "gui/layers/layer.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"

using namespace engine;

namespace {

class LayerGL : public test::OrthoGLTest {
 protected:
  void TearDown() override { scene.ObjectRoot().FreeChildren(); }
  TXGuiLayer* MakeLayer(int32_t x, int32_t viewW, int32_t viewH, int32_t contentW, int32_t contentH) {
    auto* layer = scene.ObjectRoot().CreateChild<TXGuiLayer>();
    layer->PositionX = x;
    layer->SetLogicWidth(viewW);
    layer->SetLogicHeight(viewH);
    layer->Width = contentW;
    layer->Height = contentH;
    layer->ScrollEnabled = true;
    return layer;
  }
  TKRTImageGuiControl* Child(TXGuiLayer* layer, int32_t width, int32_t height, const char* material) {
    auto* child = layer->CreateChild<TKRTImageGuiControl>();
    child->HAlign = TKRTHAlign::halParentLeft;
    child->VAlign = TKRTVAlign::valParentTop;
    child->Width = width;
    child->Height = height;
    child->SetLogicWidth(width);
    child->SetLogicHeight(height);
    if (material) {
      child->SetMaterialLibrary(&library);
      child->SetLibMaterialName(material);
    }
    return child;
  }
  void SetUp() override {
    OrthoGLTest::SetUp();
    const std::pair<const char*, TVector4f> colours[] = {{"red", {1, 0, 0, 1}}, {"blue", {0, 0, 1, 1}}};
    for (const auto& [name, colour] : colours) {
      TKRTLibMaterial* m = library.Materials().AddItem();
      m->SetName(name);
      m->Material().FrontProperties().Diffuse.SetColor(colour);
      m->Material().SetMaterialOptions(1 << moNoLighting);
    }
  }
  TKRTMaterialLibrary library;
};

}  // namespace

TEST_F(LayerGL, AWideContentShowsOnlyTheHorizontalBarAndScrollsItsChildren) {
  TXGuiLayer* layer = MakeLayer(0, 200, 100, 400, 100);
  TKRTImageGuiControl* child = Child(layer, 50, 10, nullptr);
  TKRTImageGuiControl* fixed = Child(layer, 50, 10, nullptr);
  fixed->AllowScroll = false;
  EXPECT_TRUE(layer->HScrollVisible());
  EXPECT_FALSE(layer->VScrollVisible());
  // The first frame gives the bar its length, then it takes a fraction.
  Frame();
  layer->GetHScrollBar()->SetScrollPosition(0.5f);
  Frame();
  EXPECT_TRUE(layer->GetHScrollBar()->Visible());
  EXPECT_FALSE(layer->GetVScrollBar()->Visible());
  EXPECT_EQ(layer->GetHScrollBar()->LogicWidth(), 200);
  EXPECT_EQ(int32_t(child->Position().X()), -100);
  EXPECT_EQ(int32_t(fixed->Position().X()), 0);
  EXPECT_EQ(layer->ScreenRect.Left, 0);
  EXPECT_EQ(layer->ScreenRect.Right, 200);
}

TEST_F(LayerGL, AScrolledChildIsCutAtTheViewport) {
  // A blue layer with a viewport of 16 x 16 pixels at x 8 over content 32
  // wide, scrolled half (8 pixels): a red child at x 4 of the content, 8
  // wide, stands at screen x 12 to 20 before and 4 to 12 after, of which
  // only 8 to 12 is inside the viewport. The layer's own picture covers
  // the content and shows only inside the viewport too.
  TXGuiLayer* layer = MakeLayer(8, 16, 16, 32, 16);
  layer->SetMaterialLibrary(&library);
  layer->SetLibMaterialName("blue");
  Child(layer, 8, 16, "red")->PositionX = 4;
  auto colour = [&](const std::vector<uint8_t>& px, int x, int y) {
    const uint8_t* p = Pixel(px, x, y);
    return p[0] > 200 && p[2] < 50 ? 'r' : p[2] > 200 && p[0] < 50 ? 'b' : p[0] + p[1] + p[2] < 30 ? '.' : '?';
  };
  const int row = kSize - 8;  // a row inside the viewport (rows count from the bottom)
  auto line = [&](const std::vector<uint8_t>& px, int y) {
    std::string s;
    for (int x = 0; x < kSize; ++x) s += colour(px, x, y);
    return s;
  };
  EXPECT_EQ(line(Frame(), row), "........bbbbrrrrrrrrbbbb........");
  layer->GetHScrollBar()->SetScrollPosition(0.5f);
  const auto px = Frame();
  EXPECT_EQ(line(px, row), "........rrrrbbbbbbbbbbbb........");
  EXPECT_EQ(line(px, kSize - 20), std::string(kSize, '.'));  // below the viewport's 16 rows
}
