// A page control drawn on an offscreen GL context: a control added to a
// page that is not active is not drawn, though it is visible, until its
// page becomes active, and goes again when another page does.
#include <gtest/gtest.h>

#include "gui/controls/pagecontrol.h"
#include "gui_frame.h"

using namespace engine;

using PageControlGL = test::GuiFrameGL;

TEST_F(PageControlGL, LaterContentDrawsOnlyWhileItsPageIsActive) {
  AddMaterial("tab", {1, 0, 0, 1});
  AddMaterial("content", {0, 1, 0, 1});
  auto* pages = scene.ObjectRoot().CreateChild<TXGuiPageControl>();
  pages->SetMaterialLibrary(&library);
  pages->SetLogicWidth(100);
  pages->SetLogicHeight(100);
  TXGuiPageControlItem* tabs[2] = {pages->AddPage("one"), pages->AddPage("two")};
  for (int i = 0; i < 2; ++i) {
    tabs[i]->HAlign = TKRTHAlign::halParentLeft;
    tabs[i]->VAlign = TKRTVAlign::valParentTop;
    tabs[i]->PositionX = 20 * i;
    tabs[i]->Width = tabs[i]->Height = 10;
    tabs[i]->SetLogicWidth(10);
    tabs[i]->SetLogicHeight(10);
    tabs[i]->UpProperty().SetTextureName("tab");
    tabs[i]->DisableProperty().SetTextureName("tab");
  }
  auto* later = tabs[1]->CreateChild<TKRTImageGuiControl>();
  later->SetMaterialLibrary(&library);
  later->SetLibMaterialName("content");
  later->HAlign = TKRTHAlign::halParentLeft;
  later->VAlign = TKRTVAlign::valParentTop;
  later->PositionY = 40;
  later->Width = later->Height = 20;
  ASSERT_TRUE(later->Visible());
  auto green = [](int r, int g, int b) { return g > 128 && r < 64 && b < 64; };
  auto red = [](int r, int g, int b) { return r > 128 && g < 64 && b < 64; };

  // Both tabs draw; the content of the inactive page does not.
  auto px = Frame();
  EXPECT_EQ(BoxOf(px, red).count, 200);
  EXPECT_EQ(BoxOf(px, green).count, 0);
  pages->SetActivePage("two");
  EXPECT_EQ(BoxOf(Frame(), green), (Box{0, 40, 20, 60, 400}));
  pages->SetActivePage("one");
  EXPECT_EQ(BoxOf(Frame(), green).count, 0);
  // Shown again, the content is drawn again.
  later->SetVisible(true);
  EXPECT_EQ(BoxOf(Frame(), green).count, 0);
}
