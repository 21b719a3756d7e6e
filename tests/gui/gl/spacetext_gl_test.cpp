// Text controls drawing with an outline font of the wide font list (Arial,
// found through fontconfig) on an offscreen GL context: top, bottom and
// middle placement in the control's box, left and right alignment, and the
// cut at the logic rectangle.
#include <gtest/gtest.h>

#include "../../support/ortho_fixture.h"
#include "gui/fonts/fonts.h"
#include "scene/gui/guicontrols.h"

using namespace engine;

namespace {

class SpaceTextGL : public test::OrthoGLTest {
 protected:
  void SetUp() override {
    OrthoGLTest::SetUp();
    TXWideFontItem& item = fonts.Add();
    item.FontName = "Arial";
    item.FontHeight = 16;
    text = scene.ObjectRoot().CreateChild<TKRTBaseGuiTextControl>();
    text->SetSpaceText(&item.GetFont());
    text->TextColor = {1, 1, 1, 1};
    text->SetText("H");
  }
  void TearDown() override { scene.ObjectRoot().FreeChildren(); }
  // Rows counted from the top.
  struct Ink {
    int left, right, top, bottom, count;
  };
  Ink InkBox() {
    const auto lit = Lit(Frame(), [](const uint8_t*) {});
    return {lit.x0, lit.x1, kSize - lit.y1, kSize - lit.y0, lit.count};
  }
  TXWideFontCollection fonts;
  TKRTBaseGuiTextControl* text = nullptr;
};

}  // namespace

TEST_F(SpaceTextGL, OutlineTextIsPlacedInItsBoxAndCutAtTheLogicRectangle) {
  // A box of 32 x 30 pixels: the capital's ink (about 11 pixels high)
  // starts near the top, ends near the bottom or sits about the middle.
  text->SetLogicWidth(32);
  text->SetLogicHeight(30);
  text->TextHAlign = TKRTHAlign::halLeft;
  text->TextVAlign = TKRTVAlign::valTop;
  const Ink top = InkBox();
  ASSERT_GT(top.count, 20);
  const int height = top.bottom - top.top;
  EXPECT_GE(height, 9);
  EXPECT_LE(height, 14);
  EXPECT_LE(top.top, 6);
  EXPECT_LE(top.left, 3);

  text->TextVAlign = TKRTVAlign::valBottom;
  const Ink bottom = InkBox();
  EXPECT_EQ(bottom.bottom - bottom.top, height);
  EXPECT_GE(bottom.bottom, 24);
  EXPECT_LE(bottom.bottom, 30);

  text->TextVAlign = TKRTVAlign::valMiddle;
  const Ink middle = InkBox();
  EXPECT_EQ(middle.bottom - middle.top, height);
  EXPECT_GT(middle.top, top.top);
  EXPECT_LT(middle.bottom, bottom.bottom);
  EXPECT_NEAR((middle.top + middle.bottom) / 2.0, 15, 4);

  // Right alignment puts the ink against the right edge.
  text->TextVAlign = TKRTVAlign::valTop;
  text->TextHAlign = TKRTHAlign::halRight;
  const Ink right = InkBox();
  EXPECT_GE(right.right, 28);
  EXPECT_EQ(right.right - right.left, top.right - top.left);

  // A logic rectangle of 32 x 10 cuts the capital after its first rows.
  text->TextHAlign = TKRTHAlign::halLeft;
  text->SetLogicHeight(10);
  const Ink cut = InkBox();
  EXPECT_EQ(cut.top, top.top);
  EXPECT_EQ(cut.bottom, 10);
  EXPECT_LT(cut.count, top.count);
}
