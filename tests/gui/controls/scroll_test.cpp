// Scroll bars without drawing: button steps, positions set as fractions,
// auto-scroll, and the classes files create by name. (The thumb's layout
// and dragging need the bar's drawing: tests/gui/gl/scroll_gl_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/controls/button.h"
#include "gui/controls/scroll.h"
#include "gui/guiclasses.h"
#include "scene/tree/scene.h"

using namespace engine;

namespace {

// A root over one bar; the root logs the GUI events it hears, the bar its
// OnChange calls.
struct ScrollScene {
  struct Root : TKRTBaseGuiControl {
    ENGINE_SCENE_OBJECT(Root)
    using TKRTBaseGuiControl::TKRTBaseGuiControl;
    int scrolls = 0;
    void GuiEventHook(TKRTBaseGuiControl*, TKRTGuiEventKind kind) override {
      scrolls += kind == TKRTGuiEventKind::geScroll;
    }
  };
  TKRTScene scene;
  Root* root;
  TXGuiScroll* bar;
  int changes = 0;

  // Only the side the bar runs along gets the length, once in the plain field and once through the
  // logic setter; the other side keeps its default.
  ScrollScene(bool horizontal, int32_t length) {
    root = scene.ObjectRoot().CreateChild<Root>();
    root->SetGuiRoot(root);
    bar = horizontal ? static_cast<TXGuiScroll*>(root->CreateChild<TXGuiHScroll>())
                     : static_cast<TXGuiScroll*>(root->CreateChild<TXGuiVScroll>());
    (horizontal ? bar->Width : bar->Height) = length;
    if (horizontal)
      bar->SetLogicWidth(length);
    else
      bar->SetLogicHeight(length);
    // The handler holds this object's address, so a ScrollScene must stay where it was built.
    bar->OnChange = [this](TObject*) { ++changes; };
  }
  // Calls the handler the bar put on its button, with no mouse event, hit test or layout in
  // between.
  void Click(TXButton& button) { button.OnClick(&button); }
};

}  // namespace

TEST(GuiScroll, StepsClampAtTheEndsYetEveryClickTellsOfAChange) {
  struct Case {
    const char* what;
    int increases, decreases, thumbClicks;
    float units, fraction;
    int events;
  };
  // With 50 units and a step of 10, ten increases would add up to 100 and are held at 50; three
  // decreases then leave 20, read as 20 / 50 = 0.4. Events count clicks, 10 + 3 = 13, not moves.
  const Case cases[] = {
      {"ten increases reach the end", 10, 0, 0, 50, 1.0f, 10},
      {"an eleventh still tells", 11, 0, 0, 50, 1.0f, 11},
      {"down from the end", 10, 3, 0, 20, 0.4f, 13},
      {"below 0 stays 0", 0, 2, 0, 0, 0.0f, 2},
      {"the thumb tells without moving", 2, 0, 1, 20, 0.4f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScrollScene s(false, 50);
    EXPECT_EQ(s.bar->ScrollStep, 10);
    for (int i = 0; i < c.increases; ++i) s.Click(s.bar->IncButton());
    for (int i = 0; i < c.decreases; ++i) s.Click(s.bar->DecButton());
    for (int i = 0; i < c.thumbClicks; ++i) s.Click(s.bar->Thumb());
    EXPECT_FLOAT_EQ(s.bar->ScrollPosition(), c.units);
    EXPECT_FLOAT_EQ(s.bar->GetScrollPosition(), c.fraction);
    EXPECT_EQ(s.changes, c.events);
    EXPECT_EQ(s.root->scrolls, c.events);
  }
}

TEST(GuiScroll, FractionsAreClampedQuietlyAndAZeroLengthBarStaysAt0) {
  ScrollScene s(true, 80);
  // The last pair matters beyond the loop: it leaves the bar at its end, which is why 80 units are
  // expected below.
  const std::pair<float, float> sets[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {1.0f, 1.0f}};
  for (const auto& [given, kept] : sets) {
    s.bar->SetScrollPosition(given);
    EXPECT_FLOAT_EQ(s.bar->GetScrollPosition(), kept) << given;
  }
  EXPECT_FLOAT_EQ(s.bar->ScrollPosition(), 80);
  EXPECT_EQ(s.changes, 0);
  EXPECT_EQ(s.root->scrolls, 0);

  // With no length there is nothing to divide by, so the fraction has to read 0, and a step is
  // clamped back to 0.
  ScrollScene empty(false, 0);
  empty.bar->SetScrollPosition(0.5f);
  EXPECT_EQ(empty.bar->GetScrollPosition(), 0);
  empty.Click(empty.bar->IncButton());
  EXPECT_EQ(empty.bar->ScrollPosition(), 0);
}

TEST(GuiScroll, AutoScrollAddsItsSpeedEverySecondUpToTheEnd) {
  ScrollScene s(true, 100);
  s.bar->AutoScrollSpeed = 20;
  // 20 units a second on a 100-unit bar is 0.2 for each one-second frame; the sixth frame finds
  // the bar at its end and is held at 1.
  const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
  for (float fraction : expected) {
    s.bar->ProgressFrame({1.0, 0});
    EXPECT_NEAR(s.bar->GetScrollPosition(), fraction, 1e-6f);
  }
  // A negative speed runs backwards: -50 for half a second takes 25 of the 100 units, leaving
  // 0.75. Unlike clicks, none of these moves calls OnChange.
  s.bar->AutoScrollSpeed = -50;
  s.bar->ProgressFrame({0.5, 0});
  EXPECT_NEAR(s.bar->GetScrollPosition(), 0.75f, 1e-6f);
  EXPECT_EQ(s.changes, 0);
}

// A source gives a button its look and the bar's handlers again (a copy
// would otherwise carry none), stops it scrolling and, auto-aligned,
// anchors it to the bar's edge.
TEST(GuiScroll, SourcesGiveLooksHandlersAndAnchors) {
  ScrollScene s(false, 60);
  TXButton source;
  source.SetLogicWidth(12);
  source.SetLogicHeight(12);
  source.UpProperty().SetTextureName("arrow");
  source.PositionX = 5;
  // The flag asks for alignment: with true the source's PositionX of 5 gives way to 0 and edge
  // anchors, with false the thumb keeps the 5. A null source leaves its button as it was,
  // scrolling still allowed.
  s.bar->SetIncButtonSource(&source, true);
  s.bar->SetThumbSource(&source, false);
  s.bar->SetDecButtonSource(nullptr, true);
  TXButton& inc = s.bar->IncButton();
  EXPECT_EQ(inc.UpProperty().TextureName(), "arrow");
  EXPECT_EQ(inc.LogicHeight(), 12);
  EXPECT_FALSE(inc.AllowScroll);
  EXPECT_EQ(inc.HAlign, TKRTHAlign::halParentRightWidth);
  EXPECT_EQ(inc.VAlign, TKRTVAlign::valParentBottomHeight);
  EXPECT_EQ(inc.PositionX, 0);
  EXPECT_EQ(s.bar->Thumb().PositionX, 5);
  EXPECT_EQ(s.bar->Thumb().HAlign, TKRTHAlign::halLeft);
  EXPECT_TRUE(s.bar->DecButton().AllowScroll);
  // One step and one change show that the bar's handler is on the button again, and only once.
  s.Click(inc);
  EXPECT_EQ(s.bar->ScrollPosition(), 10);
  EXPECT_EQ(s.changes, 1);
  // The buttons by id, and the track of a 60-unit bar with two 12-unit
  // buttons and a button of length 0.
  EXPECT_EQ(s.bar->Button(0), &s.bar->DecButton());
  EXPECT_EQ(s.bar->Button(1), &s.bar->Thumb());
  EXPECT_EQ(s.bar->Button(2), &inc);
  EXPECT_EQ(s.bar->Button(3), nullptr);
  EXPECT_EQ(s.bar->TrackLength(), 36);
}

TEST(GuiScroll, FilesMakeBothBarsByNameButNotTheBase) {
  RegisterGuiClasses();
  TKRTScene scene;
  TKRTGuiState& state = GuiStateOf(scene);
  // The second name is in lower case, so the lookup has to ignore letter case.
  for (const auto& [name, horizontal] : {std::pair{"TXGuiHScroll", true}, std::pair{"txguivscroll", false}}) {
    TKRTSceneObjectClass made = state.FindGuiClass(name);
    ASSERT_NE(made, nullptr) << name;
    std::unique_ptr<TKRTBaseSceneObject> object(made());
    auto* bar = dynamic_cast<TXGuiScroll*>(object.get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Horizontal(), horizontal);
    EXPECT_EQ(bar->GetChildCount(), 3);
    EXPECT_TRUE(bar->Thumb().SuppressRender);
  }
  EXPECT_EQ(state.FindGuiClass("TXGuiScroll"), nullptr);
}
