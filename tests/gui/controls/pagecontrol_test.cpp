// Page controls: pages added by name, tabs clicked through the real
// dispatch, the active page set by name and removed, content added later,
// and content anchored against the page control rather than its tab.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/controls/pagecontrol.h"
#include "scene/tree/scene.h"

using namespace engine;
using platform::TMouseButton;

namespace {

constexpr TMouseButton kLeft = TMouseButton::mbLeft;

// A page control at (100, 50), 300 x 200, with three 40 x 20 tabs in a row
// at its top; each page holds one content control.
struct Pages {
  TKRTScene scene;
  TXGuiPageControl* pages;
  TXGuiPageControlItem *a, *b, *c;
  int changes = 0;

  Pages() {
    GuiStateOf(scene).ViewportWidth = 800;
    GuiStateOf(scene).ViewportHeight = 600;
    pages = scene.ObjectRoot().CreateChild<TXGuiPageControl>();
    pages->SetGuiRoot(pages);
    pages->PositionX = 100;
    pages->PositionY = 50;
    pages->SetLogicWidth(300);
    pages->SetLogicHeight(200);
    pages->OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, pages);
      ++changes;
    };
    TXGuiPageControlItem** tabs[] = {&a, &b, &c};
    const char* names[] = {"Army", "Spells", "Map"};
    for (int i = 0; i < 3; ++i) {
      TXGuiPageControlItem* page = *tabs[i] = pages->AddPage(names[i]);
      page->HAlign = TKRTHAlign::halParentLeft;
      page->VAlign = TKRTVAlign::valParentTop;
      page->PositionX = 40 * i;
      page->SetLogicWidth(40);
      page->SetLogicHeight(20);
      page->CreateChild<TKRTDummyGuiControl>()->ElementName = std::string(names[i]) + "Content";
      // Content made after its page shows as it was made; the script that
      // fills a page applies the page's state to it again.
      page->SetEnabled(page->Enable());
    }
    pages->UpdateLayout();
  }
  // The page's tab is enabled and its content hidden, or the reverse.
  static bool Shown(TXGuiPageControlItem* page) {
    const bool contentVisible = page->GetChild(0)->Visible();
    EXPECT_EQ(contentVisible, !page->Enable()) << page->ElementName;
    return contentVisible;
  }
  std::vector<bool> ShownPages() const { return {Shown(a), Shown(b), Shown(c)}; }
  void ClickTab(TXGuiPageControlItem* page) {
    pages->UpdateLayout();
    const int x = page->ScreenRect.Left + 5, y = page->ScreenRect.Top + 5;
    pages->MouseDown(pages, kLeft, platform::ssLeft, x, y);
    pages->MouseUp(pages, kLeft, 0, x, y);
  }
};

}  // namespace

TEST(GuiPageControl, PagesTabsAndTheActivePage) {
  Pages p;
  // The first page added became active; the others wait with their tabs
  // enabled and content hidden. Adding it creating the first page counted
  // as a change.
  EXPECT_EQ(p.pages->ActivePageName(), "Army");
  EXPECT_EQ(p.ShownPages(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(p.pages->GetActivePage(), p.a);
  EXPECT_EQ(p.pages->AddPage("SPELLS"), p.b);
  EXPECT_EQ(p.pages->GetChildCount(), 3);
  p.changes = 0;

  struct Step {
    const char* what;
    std::function<void(Pages&)> act;
    std::string active;
    std::vector<bool> shown;
    int changes;
  };
  const Step steps[] = {
      {"a click on the second tab", [](Pages& q) { q.ClickTab(q.b); }, "Spells", {false, true, false}, 1},
      {"a second click on that disabled tab", [](Pages& q) { q.ClickTab(q.b); }, "Spells", {false, true, false}, 0},
      {"the same name in other letters",
       [](Pages& q) { q.pages->SetActivePage("spells"); },
       "Spells",
       {false, true, false},
       0},
      {"a name no page has", [](Pages& q) { q.pages->SetActivePage("Trade"); }, "Trade", {false, false, false}, 1},
      {"a page by control", [](Pages& q) { q.pages->SetActivePageByControl(q.c); }, "Map", {false, false, true}, 1},
      {"a control that is no page of it",
       [](Pages& q) { q.pages->SetActivePageByControl(q.pages); },
       "Map",
       {false, false, true},
       0},
      {"no control", [](Pages& q) { q.pages->SetActivePageByControl(nullptr); }, "", {false, false, false}, 1},
      {"a click on the first tab", [](Pages& q) { q.ClickTab(q.a); }, "Army", {true, false, false}, 1},
  };
  for (const Step& step : steps) {
    p.changes = 0;
    step.act(p);
    EXPECT_EQ(p.pages->ActivePageName(), step.active) << step.what;
    EXPECT_EQ(p.ShownPages(), step.shown) << step.what;
    EXPECT_EQ(p.changes, step.changes) << step.what;
  }
  // The page activated last is drawn last.
  EXPECT_EQ(p.pages->GetChild(2), p.a);
  EXPECT_EQ(p.pages->GetChild(1), p.c);
}

TEST(GuiPageControl, RemovingTheActivePageLeavesNoneActive) {
  Pages p;
  p.ClickTab(p.b);
  p.changes = 0;
  p.pages->RemovePage("SPELLS");
  EXPECT_EQ(p.pages->ActivePageName(), "");
  EXPECT_EQ(p.changes, 0);
  EXPECT_EQ(p.pages->FindPage("Spells"), nullptr);
  ASSERT_EQ(p.pages->GetChildCount(), 2);
  for (TXGuiPageControlItem* page : {p.a, p.c}) {
    EXPECT_TRUE(page->Enable());
    EXPECT_FALSE(page->GetChild(0)->Visible());
  }
  // Removing a page that is not active keeps the active one.
  p.pages->SetActivePage("Map");
  p.pages->RemovePage("Army");
  p.pages->RemovePage("nothing");
  EXPECT_EQ(p.pages->ActivePageName(), "Map");
  EXPECT_EQ(p.pages->GetChildCount(), 1);
}

TEST(GuiPageControl, AnEmptyNameNeverBecomesActiveOnAdding) {
  TKRTScene scene;
  auto* pages = scene.ObjectRoot().CreateChild<TXGuiPageControl>();
  int changes = 0;
  pages->OnChange = [&](TObject*) { ++changes; };
  TXGuiPageControlItem* unnamed = pages->AddPage("");
  EXPECT_TRUE(unnamed->Enable());
  EXPECT_EQ(changes, 0);
  TXGuiPageControlItem* named = pages->AddPage("first");
  EXPECT_FALSE(named->Enable());
  EXPECT_EQ(changes, 1);
  // A copy of a button into a page takes the page's own enabled state.
  TXButton source;
  source.SetEnabled(true);
  named->Assign(&source);
  EXPECT_FALSE(named->Enable());
  unnamed->Assign(&source);
  EXPECT_TRUE(unnamed->Enable());
}

TEST(GuiPageControl, ContentAnchorsToThePageControlNotTheTab) {
  Pages p;
  TXGuiPageControlItem* tab = p.c;
  auto* content = tab->CreateChild<TKRTDummyGuiControl>();
  content->HAlign = TKRTHAlign::halParentLeft;
  content->VAlign = TKRTVAlign::valParentBottomHeight;
  content->PositionX = 7;
  content->SetLogicWidth(10);
  content->SetLogicHeight(10);
  p.pages->UpdateLayout();
  // The tab itself sits 80 units into the control; its content at the page
  // control's left edge plus 7 and on its bottom edge.
  EXPECT_EQ(tab->ScreenRect.Left, 180);
  EXPECT_EQ(content->ScreenRect.Left, 107);
  EXPECT_EQ(content->ScreenRect.Top, 50 + 200 - 10);
  // A page outside any page control anchors like a button.
  TXGuiPageControlItem loose;
  EXPECT_EQ(loose.AnchorX(4, true), 0);
  EXPECT_FALSE(loose.IsActivePage());
}
