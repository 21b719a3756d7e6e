// Framed backgrounds drawn on an offscreen GL context: corners reaching out
// by the corner offset at their texture's size, plain one-unit strips when
// nothing is named, a top strip repeating its texture along the panel, and
// nothing at all at width 0.
#include <gtest/gtest.h>

#include "gui/controls/background.h"
#include "gui_frame.h"

using namespace engine;

namespace {

class BackgroundGL : public test::GuiFrameGL {
 protected:
  TXGuiBackground* Panel(int x, int y, int w, int h) {
    auto* panel = scene.ObjectRoot().CreateChild<TXGuiBackground>();
    panel->SetMaterialLibrary(&library);
    panel->PositionX = x;
    panel->PositionY = y;
    panel->Width = w;
    panel->Height = h;
    panel->SetLogicWidth(w);
    panel->SetLogicHeight(h);
    return panel;
  }
  // Every part but those named later draws black.
  void AllBlack(TXGuiBackground& panel) {
    AddMaterial("black", {0, 0, 0, 1});
    for (int side : {0, 1, 2, 3, 4, -1, -2, -3, -4}) panel.MaterialBySide(side)->SetLibMaterialName("black");
  }
  static bool Red(int r, int g, int b) { return r > 128 && g < 64 && b < 64; }
  static bool Blue(int r, int g, int b) { return b > 128 && r < 64 && g < 64; }
  static bool NotBlack(int r, int g, int b) { return r + g + b > 60; }
};

}  // namespace

TEST_F(BackgroundGL, CornersReachOutByTheCornerOffset) {
  TXGuiBackground* panel = Panel(10, 10, 100, 50);
  AllBlack(*panel);
  AddMaterial("lt", {1, 0, 0, 1}, 16, 16);
  AddMaterial("rb", {0, 0, 1, 1}, 16, 16);
  panel->MatCornerLT().SetLibMaterialName("lt");
  panel->MatCornerRB().SetLibMaterialName("rb");
  panel->CornerOffset = 4;
  const auto px = Frame();
  // (-4, -4) to (12, 12) and (88, 38) to (104, 54) of the panel.
  EXPECT_EQ(BoxOf(px, Red), (Box{6, 6, 22, 22, 256}));
  EXPECT_EQ(BoxOf(px, Blue), (Box{98, 48, 114, 64, 256}));
}

TEST_F(BackgroundGL, WithoutMaterialsOnlyTheCentreAndOneUnitStripsDraw) {
  TXGuiBackground* panel = Panel(30, 30, 20, 10);
  panel->SideOffset = 3;
  panel->CornerOffset = 6;
  const auto px = Frame();
  // The centre, and strips one unit thick three units outside each edge;
  // the corners, 6 units out, stay dark.
  const Box lit = BoxOf(px, NotBlack);
  EXPECT_EQ(lit, (Box{27, 27, 53, 43, 20 * 10 + 2 * 10 + 2 * 20}));
  const auto dark = std::tuple<int, int, int>{0, 0, 0};
  EXPECT_NE(At(px, 27, 35), dark);
  EXPECT_EQ(At(px, 28, 35), dark);
  EXPECT_NE(At(px, 40, 27), dark);
  EXPECT_EQ(At(px, 40, 28), dark);
  EXPECT_EQ(At(px, 24, 24), dark);
  EXPECT_EQ(At(px, 27, 27), dark);

  // Width 0 draws nothing.
  panel->Width = 0;
  EXPECT_EQ(BoxOf(Frame(), NotBlack).count, 0);
}

TEST_F(BackgroundGL, ATopStripRepeatsItsTextureAlongThePanel) {
  TXGuiBackground* panel = Panel(10, 20, 100, 30);
  AllBlack(*panel);
  AddMaterial("top", {1, 1, 1, 1}, 32, 8, true);
  panel->MatSideTop().SetLibMaterialName("top");
  panel->TextureOffsetTop = 0;
  const auto px = Frame();
  // Eight rows high; each panel column x shows texel column x mod 32, so
  // the ramp starts again every 32 units (100 / 32 repeats).
  for (int row : {20, 23, 27}) {
    int wraps = 0;
    for (int x = 0; x < 100; ++x) {
      const int red = std::get<0>(At(px, 10 + x, row));
      EXPECT_NEAR(red, (x % 32) * 8, 2) << "column " << x << " row " << row;
      if (x > 0 && red < std::get<0>(At(px, 9 + x, row))) ++wraps;
    }
    EXPECT_EQ(wraps, 3) << row;
  }
  for (int x : {10, 60, 109}) {
    EXPECT_EQ(std::get<1>(At(px, x, 28)), 0) << x;
    EXPECT_EQ(std::get<1>(At(px, x, 19)), 0) << x;
  }
  // Green is full in every texel: the strip covers exactly its 100 x 8
  // units.
  EXPECT_EQ(BoxOf(px, [](int, int g, int) { return g > 128; }), (Box{10, 20, 110, 28, 800}));
}
