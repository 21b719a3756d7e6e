// List and combo boxes drawn on an offscreen GL context: tab columns and
// their colours, image cells that name no material, and a combo box under
// a GUI root: the dropped-down list takes the mouse before the controls
// over it, closes on a press elsewhere or a row click, and is drawn above
// everything.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../../support/test_font.h"
#include "gui/controls/listbox.h"
#include "gui/root/basecontrol.h"
#include "gui_frame.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "scene/text/bitmapfont.h"
#include "scene/tree/scene.h"

using namespace engine;
using platform::TMouseButton;

namespace {

// A 128 x 64 frame in viewport pixels, a font of 6 x 8 white glyphs that
// advance 9, and a library of plain coloured materials.
class ListGL : public test::GuiFrameGLOf<128, 64> {
 protected:
  void SetUp() override {
    GuiFrameGLOf::SetUp();
    test::MakeBlockFont(font);
    AddMaterial("red", {1, 0, 0, 1});
    AddMaterial("blue", {0, 0, 1, 1});
    AddMaterial("grey", {0.75f, 0.75f, 0.75f, 1});
  }
  // Each channel of the pixel in column x of row (from the top), lit (1)
  // or dark (0).
  static std::tuple<int, int, int> At(const std::vector<uint8_t>& px, int x, int row) {
    const auto [r, g, b] = GuiFrameGLOf::At(px, x, row);
    return {r > 128 ? 1 : 0, g > 128 ? 1 : 0, b > 128 ? 1 : 0};
  }
  // The lit runs of one row: (first column, one past the last).
  static std::vector<std::pair<int, int>> Runs(const std::vector<uint8_t>& px, int row) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < kWidth; ++x) {
      const auto [r, g, b] = At(px, x, row);
      if (!(r || g || b)) continue;
      if (!runs.empty() && runs.back().second == x)
        runs.back().second = x + 1;
      else
        runs.emplace_back(x, x + 1);
    }
    return runs;
  }
  TXGuiListBox* MakeList(TKRTBaseSceneObject* parent) {
    auto* list = parent->CreateChild<TXGuiListBox>();
    list->SetBitmapFont(&font);
    list->SetMaterialLibrary(&library);
    list->SetLogicWidth(kWidth);
    list->SetLogicHeight(52);
    list->SetVisibleRows(4);
    return list;
  }

  TKRTBitmapFont font;
};

}  // namespace

// Tabs of widths 50 and 30: three one-letter cells start at 0, 50 and 80,
// the first in the first tab's colour times the row colour, the second and
// the third (past the last tab) in the second tab's.
TEST_F(ListGL, TabColumnsPlaceAndColourTheirCells) {
  TXGuiListBox* list = MakeList(&scene.ObjectRoot());
  list->TextColor = {1, 1, 0, 1};
  list->AddTab({1, 0, 1, 1}, 50, TXGuiListTabStyle::tsText);
  list->AddTab({0, 1, 1, 1}, 30, TXGuiListTabStyle::tsText);
  list->AddItem("a\tb\tc\t", 0);  // a closing tab makes no empty cell
  list->AddItem("", 0);           // an empty row draws nothing
  list->AddItem("d", 0);
  const auto px = Frame();
  EXPECT_EQ(Runs(px, 3), (std::vector<std::pair<int, int>>{{0, 6}, {50, 56}, {80, 86}}));
  EXPECT_EQ(At(px, 2, 3), (std::tuple{1, 0, 0}));
  EXPECT_EQ(At(px, 52, 3), (std::tuple{0, 1, 0}));
  EXPECT_EQ(At(px, 82, 3), (std::tuple{0, 1, 0}));
  EXPECT_TRUE(Runs(px, 13 + 3).empty());
  EXPECT_EQ(Runs(px, 26 + 3), (std::vector<std::pair<int, int>>{{0, 6}}));
}

// An image column draws the library material its cell names over the
// row's height and the tab's width; a name the library lacks draws nothing
// and still moves the next cell by the tab's width.
TEST_F(ListGL, ImageCellsDrawTheirMaterialOrNothing) {
  TXGuiListBox* list = MakeList(&scene.ObjectRoot());
  list->AddTab({1, 1, 1, 1}, 40, TXGuiListTabStyle::tsImage);
  list->AddTab({1, 1, 1, 1}, 30, TXGuiListTabStyle::tsText);
  list->AddItem("nothing\tb", 0);
  list->AddItem("blue\tc", 0);
  list->AddItem("Blue\td", 0);  // letter case counts
  const auto px = Frame();
  EXPECT_EQ(Runs(px, 3), (std::vector<std::pair<int, int>>{{40, 46}}));
  EXPECT_EQ(Runs(px, 13 + 3), (std::vector<std::pair<int, int>>{{0, 46}}));
  EXPECT_EQ(At(px, 20, 13), (std::tuple{0, 0, 1}));
  EXPECT_EQ(At(px, 20, 25), (std::tuple{0, 0, 1}));
  EXPECT_EQ(At(px, 20, 26), (std::tuple{0, 0, 0}));
  EXPECT_EQ(Runs(px, 26 + 3), (std::vector<std::pair<int, int>>{{40, 46}}));
}

// The selected row lies on its material, across the control's width; the
// row under the pointer takes the track colour.
TEST_F(ListGL, SelectedAndTrackedRowsAreMarked) {
  TXGuiListBox* list = MakeList(&scene.ObjectRoot());
  list->Width = 100;
  list->SelectedMaterial().SetLibMaterialName("grey");
  list->MouseTrack = 1;
  list->MouseTrackFontColor = {1, 0, 0, 1};
  for (const char* text : {"a", "b", "c"}) list->AddItem(text, 0);
  list->SetItemIndex(1);
  list->MouseTrackIndex = 2;
  const auto px = Frame();
  EXPECT_EQ(Runs(px, 13 + 10), (std::vector<std::pair<int, int>>{{0, 100}}));  // grey under row 1
  EXPECT_EQ(At(px, 2, 26 + 3), (std::tuple{1, 0, 0}));
  EXPECT_EQ(At(px, 2, 3), (std::tuple{1, 1, 1}));
}

// A combo box in the GUI root's top layer with a panel laid over where its
// list drops: while the list is down the root offers it the press first,
// a row click selects and closes, a press elsewhere closes, and the list
// is drawn over the panel.
TEST_F(ListGL, TheRootRoutesToTheDroppedComboBoxAndDrawsItsListLast) {
  auto* root = scene.ObjectRoot().CreateChild<TXBaseControl>();
  root->SetVisible(true);
  TXGuiLayer* layer = root->TopLayer();
  auto* combo = layer->CreateChild<TXGuiComboBox>();
  combo->HAlign = TKRTHAlign::halParentLeft;
  combo->VAlign = TKRTVAlign::valParentTop;
  combo->Width = 60;
  combo->Height = 12;
  combo->SetLogicWidth(60);
  combo->SetLogicHeight(12);
  combo->SetBitmapFont(&font);
  combo->SetMaterialLibrary(&library);
  TXGuiListBox& list = combo->ListBox();
  list.Width = 60;
  list.Height = 39;
  list.SetLogicWidth(60);
  list.SetLogicHeight(39);
  list.SetVisibleRows(3);
  list.SetLibMaterialName("blue");
  for (const char* text : {"a", "b", "c"}) list.AddItem(text, 0);
  int selected = 0;
  combo->OnSelect = [&](TObject*) { ++selected; };
  // The panel: red, taking the mouse, over the list's place, made later
  // (so on top in the normal pass).
  auto* panel = layer->CreateChild<TKRTImageGuiControl>();
  panel->HAlign = TKRTHAlign::halParentLeft;
  panel->VAlign = TKRTVAlign::valParentTop;
  panel->PositionX = 40;
  panel->PositionY = 20;
  panel->Width = 60;
  panel->Height = 30;
  panel->SetLogicWidth(60);
  panel->SetLogicHeight(30);
  panel->SetMaterialLibrary(&library);
  panel->SetLibMaterialName("red");
  panel->Events = ControlEventBit(TKRTControlEvent::ceMouse);
  int panelPresses = 0;
  panel->OnMouseDown = [&](TObject*, TMouseButton, platform::TShiftState, int32_t, int32_t) { ++panelPresses; };
  auto press = [&](int32_t x, int32_t y) {
    root->MouseDown(root, TMouseButton::mbLeft, platform::ssLeft, x, y);
    root->MouseUp(root, TMouseButton::mbLeft, 0, x, y);
  };

  auto px = Frame();
  EXPECT_EQ(At(px, 50, 30), (std::tuple{1, 0, 0}));
  press(5, 5);  // the box drops down
  ASSERT_TRUE(combo->IsDroppedDown());
  px = Frame();
  // The list, centred below the box, over the panel.
  EXPECT_EQ(At(px, 50, 30), (std::tuple{0, 0, 1}));
  EXPECT_EQ(At(px, 80, 30), (std::tuple{1, 0, 0}));
  const int32_t listTop = list.ScreenRect.Top;
  EXPECT_EQ(listTop, 12);
  // A row click over the panel goes to the list: it selects and closes.
  press(50, listTop + 13 + 5);
  EXPECT_FALSE(combo->IsDroppedDown());
  EXPECT_EQ(list.ItemIndex(), 1);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(panelPresses, 0);
  px = Frame();
  EXPECT_EQ(At(px, 50, 30), (std::tuple{1, 0, 0}));
  EXPECT_EQ(combo->Caption(), "b");
  // Down again; a press elsewhere closes it and reaches the control there.
  press(5, 5);
  Frame();
  ASSERT_TRUE(combo->IsDroppedDown());
  press(80, 30);
  EXPECT_FALSE(combo->IsDroppedDown());
  EXPECT_EQ(panelPresses, 1);
  EXPECT_EQ(list.ItemIndex(), 1);
  // A second press on the box itself closes it.
  press(5, 5);
  press(5, 5);
  EXPECT_FALSE(combo->IsDroppedDown());
}
