// List boxes and combo boxes without drawing: clicks, selection, deletion,
// the scroller's visibility and position, rows counted from the height,
// wide mode, dropping down. (Drawing, tab columns and the root's routing:
// tests/gui/gl/listbox_gl_test.cpp.)
#include "gui/controls/listbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../support/temp_folder.h"
#include "gui/controls/button.h"
#include "gui/controls/scroll.h"
#include "gui/guiclasses.h"
#include "gui/root/basecontrol.h"
#include "scene/tree/scene.h"

using namespace engine;
using platform::TMouseButton;

namespace {

// A root that counts the geSelect events it hears, over one list of
// logic size 100 x 104 at the corner; the list counts its OnSelect calls.
class ListBoxTest : public ::testing::Test {
 public:
  struct Root : TKRTBaseGuiControl {
    ENGINE_SCENE_OBJECT(Root)
    using TKRTBaseGuiControl::TKRTBaseGuiControl;
    int selects = 0;
    void GuiEventHook(TKRTBaseGuiControl*, TKRTGuiEventKind kind) override {
      selects += kind == TKRTGuiEventKind::geSelect;
    }
  };
  void SetUp() override {
    root = scene.ObjectRoot().CreateChild<Root>();
    root->SetGuiRoot(root);
    list = root->CreateChild<TXGuiListBox>();
    list->HAlign = TKRTHAlign::halParentLeft;
    list->VAlign = TKRTVAlign::valParentTop;
    list->SetLogicWidth(100);
    list->SetLogicHeight(104);
    list->OnSelect = [this](TObject*) { ++selects; };
  }
  void Fill(int n) {
    for (int i = 0; i < n; ++i) list->AddItem("row" + std::to_string(i), 100 + i);
  }
  void Click(int32_t y) {
    root->UpdateLayout();
    root->MouseDown(root, TMouseButton::mbLeft, platform::ssLeft, 10, y);
    root->MouseUp(root, TMouseButton::mbLeft, 0, 10, y);
  }
  TKRTScene scene;
  Root* root = nullptr;
  TXGuiListBox* list = nullptr;
  int selects = 0;
};

}  // namespace

// Each case fills the list, acts, and expects the selection with the
// number of OnSelect calls and geSelect events it caused.
TEST_F(ListBoxTest, ClicksAndSettersSelectRows) {
  struct Case {
    const char* what;
    int rows;
    std::function<void(ListBoxTest&)> act;
    int32_t itemIndex;
    int onSelects, geSelects;
  };
  const Case cases[] = {
      {"a click on an empty list", 0, [](ListBoxTest& t) { t.Click(20); }, -1, 1, 1},
      {"a click below the last row", 3, [](ListBoxTest& t) { t.Click(90); }, 2, 1, 1},
      {"a click on the second row", 3, [](ListBoxTest& t) { t.Click(14); }, 1, 1, 1},
      {"a click on the selected row fires again", 3,
       [](ListBoxTest& t) {
         t.list->SetItemIndex(1);
         t.selects = 0;
         t.Click(14);
       },
       1, 1, 1},
      {"SetItemIndex past the end", 3, [](ListBoxTest& t) { t.list->SetItemIndex(5); }, 2, 1, 0},
      {"the same index again fires nothing", 3,
       [](ListBoxTest& t) {
         t.list->SetItemIndex(5);
         t.list->SetItemIndex(2);
         t.list->SetItemIndex(7);
       },
       2, 1, 0},
      {"below -1 is -1", 3,
       [](ListBoxTest& t) {
         t.list->SetItemIndex(1);
         t.list->SetItemIndex(-9);
       },
       -1, 2, 0},
      {"deleting the selected last row", 3,
       [](ListBoxTest& t) {
         t.list->SetItemIndex(2);
         t.list->DeleteItem(2);
       },
       1, 2, 0},
      {"deleting a row after it keeps the index", 4,
       [](ListBoxTest& t) {
         t.list->SetItemIndex(1);
         t.list->DeleteItem(3);
         t.list->DeleteItem(7);
       },
       1, 1, 0},
      {"a scrolled list counts from its first shown row", 20,
       [](ListBoxTest& t) {
         t.list->SetTopIndex(10);
         t.Click(30);
       },
       12, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list->Clear();
    Fill(c.rows);
    selects = root->selects = 0;
    c.act(*this);
    EXPECT_EQ(list->ItemIndex(), c.itemIndex);
    EXPECT_EQ(selects, c.onSelects);
    EXPECT_EQ(root->selects, c.geSelects);
  }
}

// The scroller shows exactly when there are more rows than shown, and its
// moves set the first row, halves to even.
TEST_F(ListBoxTest, TheScrollerShowsForHiddenRowsAndMovesTheFirstRow) {
  Fill(8);
  EXPECT_FALSE(list->Scroller().Visible());
  list->AddItem("ninth", 9);
  EXPECT_TRUE(list->Scroller().Visible());
  list->Clear();
  EXPECT_FALSE(list->Scroller().Visible());
  EXPECT_EQ(list->ItemIndex(), -1);

  Fill(14);  // 6 rows hidden
  EXPECT_EQ(list->Scroller().LogicHeight(), 104);
  const std::pair<float, int32_t> moves[] = {{0.25f, 2}, {0.75f, 4}, {0.5f, 3}, {1.0f, 6}, {0, 0}};
  for (const auto& [fraction, top] : moves) {
    list->Scroller().SetScrollPosition(fraction);
    list->Scroller().OnChange(&list->Scroller());
    EXPECT_EQ(list->TopIndex(), top) << fraction;
  }
  list->SetTopIndex(40);
  EXPECT_EQ(list->TopIndex(), 6);
  list->SetTopIndex(-3);
  EXPECT_EQ(list->TopIndex(), 0);
  list->SetTopIndex(6);
  list->DeleteItem(13);  // the first row stays inside the rows
  EXPECT_EQ(list->TopIndex(), 6);
  while (list->GetCount() > 6) list->DeleteItem(0);
  EXPECT_EQ(list->TopIndex(), 0);
}

// Rows counted from the height, row heights, texts, tags and lookups in
// both modes.
TEST_F(ListBoxTest, RowsTextsAndTagsInBothModes) {
  list->SetLogicHeight(100);
  list->SetVisibleRows(0);
  EXPECT_EQ(list->VisibleRows(), 7);
  list->SetRowHeight(0);
  EXPECT_EQ(list->RowHeight(), 1);
  list->SetRowHeight(13);

  list->AddItem("Alpha", 1);
  list->AddWideItem(u"B\u00e9ta", 2);
  list->InsertItem(0, "Zero", 0);
  list->InsertItem(9, "never", 9);
  list->AddWideItem(u"\u0414", 3);
  ASSERT_EQ(list->GetCount(), 4);
  EXPECT_EQ(list->IndexOfText("alpha"), 1);  // letter case ignored
  EXPECT_EQ(list->IndexOfTag(2), 2);
  EXPECT_EQ(list->GetItemText(3), "?");  // no 8-bit form
  EXPECT_EQ(list->GetItemText(9), "");
  EXPECT_EQ(list->GetItemTag(-1), 0);

  list->SetWideMode(true);
  EXPECT_EQ(list->GetItemWideText(2), u"B\u00e9ta");
  EXPECT_EQ(list->IndexOfText("alpha"), -1);  // exact in wide mode
  EXPECT_EQ(list->IndexOfWideText(u"Alpha"), 1);
  list->SetItemWideText(3, u"\u0416");
  EXPECT_EQ(list->GetItemWideText(3), u"\u0416");
  list->SetWideMode(false);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->GetItemTag(i), i);
  EXPECT_EQ(list->GetItemText(0), "Zero");
  EXPECT_EQ(list->GetItemText(2), "B\xe9ta");
  list->SetItemTag(0, 77);
  EXPECT_EQ(list->IndexOfTag(77), 0);

  EXPECT_EQ(ListTabStyleFromName("tsImage"), TXGuiListTabStyle::tsImage);
  EXPECT_EQ(ListTabStyleFromName("image"), TXGuiListTabStyle::tsText);
  list->AddTab({1, 0, 0, 1}, 50, TXGuiListTabStyle::tsText);
  list->AddTab({0, 1, 0, 1}, 30, TXGuiListTabStyle::tsImage);
  EXPECT_EQ(list->GetTab(1)->Width, 30);
  EXPECT_EQ(list->GetTab(2), nullptr);
  list->DeleteTab(0);
  EXPECT_EQ(list->GetTab(0)->Style, TXGuiListTabStyle::tsImage);
  list->ClearTabs();
  EXPECT_EQ(list->GetTabCount(), 0);
}

// Dropping one combo box down closes the one that was down; the list shows
// around the selected row with the scroller at the same place.
TEST_F(ListBoxTest, ComboBoxesDropDownOneAtATime) {
  auto* first = root->CreateChild<TXGuiComboBox>();
  auto* second = root->CreateChild<TXGuiComboBox>();
  first->ListBox().SetLogicHeight(104);
  for (int i = 0; i < 30; ++i) first->ListBox().AddItem("row" + std::to_string(i), i);
  first->ListBox().SetItemIndex(20);
  first->DropDown();
  EXPECT_TRUE(first->IsDroppedDown());
  EXPECT_TRUE(first->ListBox().Visible());
  EXPECT_EQ(first->ListBox().TopIndex(), 16);  // rows 16 to 23
  EXPECT_FLOAT_EQ(first->ListBox().Scroller().GetScrollPosition(), 16.0f / 22.0f);
  second->DropDown();
  EXPECT_FALSE(first->IsDroppedDown());
  EXPECT_FALSE(first->ListBox().Visible());
  EXPECT_EQ(TXGuiComboBox::DroppedComboBox(), second);
  // A list that shows every row puts the scroller at its start.
  second->ListBox().AddItem("only", 1);
  second->CloseUp();
  second->ListBox().Scroller().SetScrollPosition(0.5f);
  second->DropDown();
  EXPECT_EQ(second->ListBox().Scroller().GetScrollPosition(), 0);
  // A box freed while down leaves none down.
  root->FreeChildren();
  EXPECT_EQ(TXGuiComboBox::DroppedComboBox(), nullptr);
}

// The combo box relays its list's selections; layer files and scripts make
// both classes by name.
TEST_F(ListBoxTest, ComboBoxesRelaySelectionsAndAreMadeByName) {
  auto* combo = root->CreateChild<TXGuiComboBox>();
  int relayed = 0;
  combo->OnSelect = [&](TObject* sender) { relayed += sender == combo; };
  combo->ListBox().AddItem("a", 1);
  combo->ListBox().SetItemIndex(0);
  EXPECT_EQ(relayed, 1);
  EXPECT_EQ(combo->ListBox().ComboBox, combo);
  RegisterGuiClasses();
  for (const char* name : {"TXGuiListBox", "TXGuiComboBox"})
    EXPECT_NE(GuiStateOf(scene).FindGuiClass(name), nullptr) << name;
}

// Widgets read from a layer file through the GUI root keep the handlers
// of the parts they make for themselves: the combo box's list still
// relays to the box, a scroll bar's buttons still step it.
TEST_F(ListBoxTest, TheRootWiresWidgetsButNotTheirOwnParts) {
  RegisterGuiClasses();
  test::TempFolder folder;
  test::WriteWholeFile(folder / "panel.lay",
                       "section.begin\n   setup : struct.begin\n"
                       "      * : struct.begin\n         name = light\n         class = TXGuiComboBox\n"
                       "         setup : struct.begin\n            Width = 80\n         struct.end\n"
                       "      struct.end\n"
                       "      * : struct.begin\n         name = bar\n         class = TXGuiVScroll\n"
                       "         setup : struct.begin\n            LogicHeight = 50\n         struct.end\n"
                       "      struct.end\n"
                       "   struct.end\nsection.end\n");
  auto* guiRoot = scene.ObjectRoot().CreateChild<TXBaseControl>();
  TKRTBaseGuiControl* panel = guiRoot->AddNewElementByClassName("panel", "TXGuiLayer", nullptr, 0);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(guiRoot->SetupElementFromFile(panel, folder / "panel.lay"));
  auto* combo = dynamic_cast<TXGuiComboBox*>(panel->FindChildByName("light"));
  auto* bar = dynamic_cast<TXGuiVScroll*>(panel->FindChildByName("bar"));
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(combo->Width, 80);
  int relayed = 0;
  combo->OnSelect = [&](TObject*) { ++relayed; };
  combo->ListBox().AddItem("Dusk", 0);
  combo->ListBox().SetItemIndex(0);
  EXPECT_EQ(relayed, 1);
  bar->IncButton().OnClick(&bar->IncButton());
  EXPECT_FLOAT_EQ(bar->ScrollPosition(), 10);
}
