// Scroll bars drawn on an offscreen GL context: only the bar's drawing
// lays the thumb out on the track (halves to even) and gives the buttons
// the rectangles they are hit in; a bar shorter than one unit draws no
// buttons; a thumb drag through the real dispatch recomputes the position
// from its start values on every move; a track with no screen length keeps
// the position.
#include <gtest/gtest.h>

#include "../../support/ortho_fixture.h"
#include "gui/controls/button.h"
#include "gui/controls/scroll.h"

using namespace engine;
using platform::TMouseButton;

namespace {

class ScrollGL : public test::OrthoGLTest {
 protected:
  void SetUp() override {
    OrthoGLTest::SetUp();
    root = scene.ObjectRoot().CreateChild<TKRTBaseGuiControl>();
    root->SetGuiRoot(root);
    root->Events = ControlEventBit(TKRTControlEvent::ceMouse);
    root->SetLogicWidth(200);
    root->SetLogicHeight(200);
    bar = root->CreateChild<TXGuiHScroll>();
    bar->HAlign = TKRTHAlign::halParentLeft;
    bar->VAlign = TKRTVAlign::valParentTop;
    bar->Width = 100;
    bar->Height = 10;
    bar->SetLogicWidth(100);
    bar->SetLogicHeight(10);
    // Buttons of length 10, aligned to the bar's ends.
    source.Width = source.Height = 10;
    source.SetLogicWidth(10);
    source.SetLogicHeight(10);
    bar->SetDecButtonSource(&source, true);
    bar->SetThumbSource(&source, true);
    bar->SetIncButtonSource(&source, true);
  }
  void TearDown() override { scene.ObjectRoot().FreeChildren(); }

  TKRTBaseGuiControl* root = nullptr;
  TXGuiHScroll* bar = nullptr;
  TXButton source;
};

}  // namespace

TEST_F(ScrollGL, TheThumbRunsAlongTheTrackWithHalvesToEven) {
  EXPECT_EQ(bar->TrackLength(), 70);
  struct Case {
    float units;
    int32_t thumbX;
  };
  // 70 x 5 / 100 = 3.5 rounds to 4, 70 x 15 / 100 = 10.5 to 10.
  const Case cases[] = {{0, 10}, {100, 80}, {50, 45}, {5, 14}, {15, 20}};
  for (const Case& c : cases) {
    bar->SetScrollPositionUnits(c.units);
    Frame();
    EXPECT_EQ(bar->Thumb().PositionX, c.thumbX) << c.units;
    EXPECT_EQ(bar->Thumb().ScreenRect.Left, c.thumbX) << c.units;
  }
  // Drawn only by the bar: the normal pass leaves the buttons suppressed.
  EXPECT_TRUE(bar->Thumb().SuppressRender);
  EXPECT_EQ(bar->IncButton().ScreenRect.Left, 90);
  EXPECT_EQ(bar->DecButton().ScreenRect.Left, 0);
}

TEST_F(ScrollGL, ABarShorterThanOneUnitDrawsNoButtons) {
  auto* vertical = root->CreateChild<TXGuiVScroll>();
  vertical->SetLogicWidth(10);
  vertical->SetDecButtonSource(&source, true);
  vertical->SetIncButtonSource(&source, true);
  Frame();
  for (int id = 0; id < 3; ++id) EXPECT_TRUE(vertical->Button(id)->ScreenRect.IsEmpty()) << id;
  EXPECT_EQ(vertical->GetScrollPosition(), 0);
  // Nothing of the bar can be pressed.
  int changes = 0;
  vertical->OnChange = [&](TObject*) { ++changes; };
  root->MouseDown(root, TMouseButton::mbLeft, platform::ssLeft, 5, 5);
  root->MouseUp(root, TMouseButton::mbLeft, 0, 5, 5);
  EXPECT_EQ(changes, 0);
}

TEST_F(ScrollGL, ADragRecomputesFromItsStartOnEveryMove) {
  bar->SetScrollPositionUnits(20);
  Frame();
  const int32_t x = bar->Thumb().ScreenRect.Left + 5, y = 5;
  int changes = 0;
  bar->OnChange = [&](TObject*) { ++changes; };
  root->MouseDown(root, TMouseButton::mbLeft, platform::ssLeft, x, y);
  EXPECT_EQ(bar->DragStartCursor, x);
  EXPECT_FLOAT_EQ(bar->DragStartScroll, 20);
  // The track's 70 screen pixels span the bar's 100 units.
  const std::pair<int, float> moves[] = {{7, 30}, {35, 70}, {-7, 10}, {-70, 0}, {100, 100}, {0, 20}};
  for (const auto& [dx, units] : moves) {
    root->MouseMove(root, platform::ssLeft, x + dx, y);
    EXPECT_FLOAT_EQ(bar->ScrollPosition(), units) << dx;
  }
  EXPECT_EQ(changes, 6);
  // Without the left button held a move is no drag.
  root->MouseMove(root, 0, x + 35, y);
  EXPECT_FLOAT_EQ(bar->ScrollPosition(), 20);
  root->MouseUp(root, TMouseButton::mbLeft, 0, x, y);

  // A bar so small on screen that the track has no length keeps its
  // position.
  bar->SetLogicWidth(30);
  bar->SetScrollPositionUnits(12);
  Frame();
  bar->Thumb().OnMouseDown(&bar->Thumb(), TMouseButton::mbLeft, platform::ssLeft, 0, 0);
  bar->Thumb().OnMouseMove(&bar->Thumb(), platform::ssLeft, 20, 0);
  EXPECT_FLOAT_EQ(bar->ScrollPosition(), 12);
}
