// GUI elements placed, sized, coloured, blinked, faded and driven by
// scripts on the sample game's GUI root (gui_fixture.h): anchors by name,
// boxes over visible children, logic sizes through the controls' setters,
// scrolling layers, blinking and fade cycles over real frame steps, button
// looks, typing into edit fields through the engine's key table, scroll
// bars with their template buttons, and what failed handles answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../gui_fixture.h"
#include "gui/controls/background.h"
#include "gui/controls/button.h"
#include "gui/controls/editcontrol.h"
#include "gui/controls/listbox.h"
#include "gui/controls/scroll.h"
#include "gui/layers/layer.h"
#include "platform/keycodes.h"
#include "scene/gui/guiimage.h"
#include "scene/viewers/keyboard.h"

using namespace engine;

namespace {

using C = TKRTBaseGuiControl;

// Runs short scripts and reads either their console output or the control behind a handle, so a
// check can compare what a script is told with what the element holds. The one-line wrappers add
// the text conversion and the printing; a handle is a plain integer that Element() turns into the
// control.
class GuiElements : public test::GuiScripts {
 protected:
  // Four integers a procedure wrote into a b c d, as "a b c d".
  std::string Four(const std::string& procedure, int32_t handle) {
    // The variables start at 7 so that a procedure that writes nothing shows as "7 7 7 7", while
    // one that answers zeros shows as "0 0 0 0". The failed-handle test depends on that
    // difference.
    return Line0("var a, b, c, d: Integer; a := 7; b := 7; c := 7; d := 7; " + procedure + "(" + S(handle) +
                 ", a, b, c, d); ConsoleWriteln(IntToStr(a) + ' ' + IntToStr(b) + ' ' + IntToStr(c) + ' ' + "
                 "IntToStr(d));");
  }
  // Keeps the first printed line and drops any others. A script that prints nothing yields the
  // marker text, so the comparison fails readably instead of indexing an empty vector.
  std::string Line0(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    return lines.empty() ? "<nothing>" : lines[0];
  }
  std::string Bool(const std::string& expression) { return Str("BoolToStr(" + expression + ")"); }
  std::string Float(const std::string& expression) { return Str("FloatToStr(" + expression + ")"); }
  // The default parent -1 belongs to the fixed handles -4 to -1, which the root and its three
  // layers answer to. A class that can't be made gives handle 0; that is recorded as a failure but
  // doesn't stop the test, as a fatal assertion can't be used in a function that returns a value.
  int32_t Make(const std::string& name, const std::string& className, int32_t parent = -1) {
    const int32_t h = Int("AddNewElementByClassNameParent('" + name + "', '" + className + "', 0, " + S(parent) + ")");
    EXPECT_NE(h, 0) << className;
    return h;
  }
  // A key typed as the player types it: held for one frame, then let go.
  void Type(int32_t code) {
    // Down and up each get a frame of their own. Pressed and released between two frames, the key
    // would never be held during a step, and the next press of the same key needs the release
    // before it.
    TKRTKeyboard::KeyDown(code);
    Frame(0.01);
    TKRTKeyboard::KeyUp(code);
    Frame(0.01);
  }
  // The key table is static and outlives the fixture, so a key still held when a test ends would
  // be down at the start of the next one.
  void TearDown() override {
    TKRTKeyboard::ResetKeys();
    test::GuiScripts::TearDown();
  }
};

// ---------------------------------------------------------------------------
// Layout

TEST_F(GuiElements, AnchorNamesAreReadInAnyCaseAndUnknownNamesGiveTheFirstAnchor) {
  const int32_t h = Make("box", "TKRTDummyGuiControl");
  // The call, with # where the handle goes, and both anchors expected after it.
  struct Case {
    const char* call;
    const char* h;
    const char* v;
  };
  // The rows run in order on one element, so each starts from the anchors the row before left. Row
  // two sets only the vertical anchor and still expects halParentMiddle from row one; in row three
  // 'middle' is no full anchor name and gives halLeft, while the vertical anchor stays.
  const Case cases[] = {
      {"SetGUIElementHAlign(#, 'halparentmiddle')", "halParentMiddle", "valTop"},
      {"SetGUIElementVAlign(#, 'VALPARENTBOTTOMHEIGHT')", "halParentMiddle", "valParentBottomHeight"},
      {"SetGUIElementHAlign(#, 'middle')", "halLeft", "valParentBottomHeight"},
      {"SetGUIElementAlign(#, 'halRightWidth', 'nonsense')", "halRightWidth", "valTop"},
      {"SetGUIElementAlign(#, '', 'valmiddle')", "halLeft", "valMiddle"},
  };
  for (const Case& c : cases) {
    std::string call = c.call;
    // Every row needs its #: without one, find gives npos and replace throws.
    call.replace(call.find('#'), 1, S(h));
    Lines(call + ";");
    EXPECT_EQ(Str("GetGUIElementHAlign(" + S(h) + ")"), c.h) << call;
    EXPECT_EQ(Str("GetGUIElementVAlign(" + S(h) + ")"), c.v) << call;
  }
  // Text placement only on text elements.
  const int32_t label = Make("label", "TKRTBaseGuiTextControl");
  // The same call goes to the label and to the dummy control. On the dummy it must pass without
  // effect; the values are then read from the label, where the offsets 3 and 4 add up to 7.
  Lines("SetGUIElementTextAlign(" + S(label) + ", 'halright', 'valbottom', 3, 4); SetGUIElementTextAlign(" + S(h) +
        ", 'halright', 'valbottom', 3, 4);");
  auto* text = dynamic_cast<TKRTBaseGuiTextControl*>(Element(label));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->TextHAlign, TKRTHAlign::halRight);
  EXPECT_EQ(text->TextVAlign, TKRTVAlign::valBottom);
  EXPECT_EQ(text->TextOffsetX + text->TextOffsetY, 7);
}

TEST_F(GuiElements, BoxesCoverTheElementAndItsVisibleChildren) {
  const int32_t panel = Int("AddNewElementContainer('panel', -1)");
  const int32_t child = Int("AddNewElementContainer('child', " + S(panel) + ")");
  Lines("SetGUIElementPositionRect(" + S(panel) + ", 10, 20, 100, 50); SetGUIElementPositionRect(" + S(child) +
        ", 200, 20, 30, 10); SetGUIElementLogicRect(" + S(panel) + ", 40, 30); SetGUIElementLogicRect(" + S(child) +
        ", 5, 5);");
  // The box is the union of both rectangles. The panel spans 10 to 110 across and 20 to 70 down,
  // the child 200 to 230 and 20 to 30, which gives 10 to 230 and 20 to 70, so 220 by 50. With
  // logic sizes the child ends at 205 and the panel at 50 down, so 195 by 30. The child's 200
  // isn't counted from the panel, as its anchor isn't a parent one.
  EXPECT_EQ(Four("GetGUIElementBoundingBox", panel), "10 20 220 50");
  EXPECT_EQ(Four("GetGUIElementBoundingLogicBox", panel), "10 20 195 30");
  Lines("SetGUIElementVisible(" + S(child) + ", False);");
  // A hidden child drops out of the union, which leaves the panel's own rectangle.
  EXPECT_EQ(Four("GetGUIElementBoundingBox", panel), "10 20 100 50");

  // A child anchored to its parent is measured from the parent's place as
  // the box finds it, not from where the last frame left it.
  Lines("SetGUIElementVisible(" + S(child) + ", True); SetGUIElementAlign(" + S(child) +
        ", 'halParentLeft', 'valParentTop'); SetGUIElementPosition(" + S(child) + ", 5, 5); SetGUIElementPosition(" +
        S(panel) + ", 300, 200);");
  // The order of these three checks matters. The child's box first uses the panel's old place, 10
  // + 5 and 20 + 5; asking for the panel's box stores 300, 200; only then does the child answer
  // 300 + 5 and 200 + 5. Asked in another order, the first value could not be seen.
  EXPECT_EQ(Four("GetGUIElementBoundingBox", child), "15 25 30 10") << "the parent where the last layout left it";
  EXPECT_EQ(Four("GetGUIElementBoundingBox", panel), "300 200 100 50");
  EXPECT_EQ(Four("GetGUIElementBoundingBox", child), "305 205 30 10") << "the parent's box stored its place";
}

TEST_F(GuiElements, LogicSizesGoThroughTheSettersAndFullSizesFollow) {
  const int32_t list = Make("list", "TXGuiListBox");
  // The AllRect call sets the logic size and the full size together, which is why all four numbers
  // below agree.
  Lines("SetGUIElementAllRect(" + S(list) + ", 100, 95);");
  auto* box = dynamic_cast<TXGuiListBox*>(Element(list));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Lines("ConsoleWriteln(IntToStr(GetGUIElementLogicWidth(" + S(list) + ")) + ' ' + IntToStr(" +
                  "GetGUIElementLogicHeight(" + S(list) + ")) + ' ' + IntToStr(GetGUIElementWidth(" + S(list) +
                  ")) + ' ' + IntToStr(GetGUIElementHeight(" + S(list) + ")));"),
            std::vector<std::string>{"100 95 100 95"});
  // The list box's own scroll bar must take over the new height. Written straight into the fields,
  // past the setter, the size would leave the bar at its old length.
  EXPECT_EQ(box->Scroller().LogicHeight(), 95);
  EXPECT_EQ(box->Scroller().Height, 95);

  // The second call changes the full size only. The logic size stays 60 by 70 from the first call,
  // and so does the scroll bar's length of 70, although the full height is now 9.
  Lines("SetGUIElementAllPositionRect(" + S(list) + ", 3, 4, 60, 70); SetGUIElementRect(" + S(list) + ", 8, 9);");
  EXPECT_EQ(box->Scroller().LogicHeight(), 70);
  EXPECT_EQ(box->PositionX + box->PositionY, 7);
  // Two values in one check: 8 * 100 + 9 = 809.
  EXPECT_EQ(box->Width * 100 + box->Height, 809);
  EXPECT_EQ(box->LogicWidth(), 60);
}

TEST_F(GuiElements, AChildThatDoesNotScrollKeepsItsPlaceWhenItsLayerScrolls) {
  const int32_t layer = Int("AddNewElementContainer('view', -1)");
  const int32_t moving = Int("AddNewElementContainer('moving', " + S(layer) + ")");
  const int32_t fixed = Int("AddNewElementContainer('fixed', " + S(layer) + ")");
  // The content is 100 by 300 in a view of 100 by 100, so it overflows downwards only. That makes
  // the vertical bar visible and leaves the horizontal one hidden.
  Lines("SetGUIScrollEnabled(" + S(layer) + ", True); SetGUIElementPosition(" + S(layer) +
        ", 50, 40); SetGUIElementLogicRect(" + S(layer) + ", 100, 100); SetGUIElementRect(" + S(layer) +
        ", 100, 300); SetGUIElementAllowScroll(" + S(fixed) + ", False);");
  for (int32_t h : {moving, fixed})
    Lines("SetGUIElementAlign(" + S(h) + ", 'halParentLeft', 'valParentTop'); SetGUIElementPosition(" + S(h) +
          ", 10, 10);");
  // The flag picks the bar: False asks for the vertical one, True for the horizontal one.
  EXPECT_EQ(Bool("GetGUIScrollWindowScrollerVisible(" + S(layer) + ", False)"), "True");
  EXPECT_EQ(Bool("GetGUIScrollWindowScrollerVisible(" + S(layer) + ", True)"), "False");
  // Lays the layer's children out anew before it reads the place, so that a scroll or a move made
  // just before is already in the answer.
  auto where = [&](int32_t h) {
    return Line0("var x, y: Integer; GUIInvalidateChildrenPositions(" + S(layer) + "); GetGUIElementAlignPosition(" +
                 S(h) + ", x, y); ConsoleWriteln(IntToStr(x) + ' ' + IntToStr(y));");
  };
  // The layer's place plus the child's offset: 50 + 10 and 40 + 10. Both children start at the
  // same spot, so any later difference comes from scrolling alone.
  EXPECT_EQ(where(moving), "60 50");
  EXPECT_EQ(where(fixed), "60 50");
  const int32_t bar = Int("GetGUIElementVScroll(" + S(layer) + ")");
  ASSERT_NE(bar, 0);
  // The bar gets its length first, because the position is a fraction of the track and a bar
  // without a track has none: 0.5 of 100 is halfway.
  Lines("SetGUIElementLogicHeight(" + S(bar) + ", 100); SetGUIScrollBarPosition(" + S(bar) + ", 0.5);");
  EXPECT_NE(where(moving), "60 50") << "the scrolled child moves";
  EXPECT_EQ(where(fixed), "60 50");
  // Asking for the bar again must return the same one and not make a second.
  EXPECT_EQ(Int("GetGUIElementVScroll(" + S(layer) + ")"), bar) << "one bar";
  EXPECT_EQ(Int("GetGUIElementVScroll(" + S(bar) + ")"), 0) << "a layer's bars only";
}

TEST_F(GuiElements, RecomputingTakesScaleAndBlendDownTheTree) {
  const int32_t outer = Int("AddNewElementContainer('outer', -1)");
  const int32_t inner = Int("AddNewElementContainer('inner', " + S(outer) + ")");
  Lines("SetGUIElementScale(" + S(outer) + ", 2, 3); SetGUIElementScaleX(" + S(inner) +
        ", 0.5); SetGUIElementUserBlend(" + S(outer) + ", 0.5); SetGUIElementUserBlend(" + S(inner) +
        ", 0.5); SetGUIElementLogicRect(" + S(inner) + ", 10, 10); SetGUIElementPosition(" + S(outer) + ", 20, 30);");
  C* in = Element(inner);
  // Started at the inner element, the recomputation has to take in its parents too, as the outer
  // scale, blend and place have changed and no frame has run since.
  Lines("GUIInvalidateParentPositions(" + S(inner) + ");");
  // Scales and blends multiply down the tree: across 2 * 0.5 = 1, down 3 * 1 = 3, blend 0.5 * 0.5
  // = 0.25. The inner logic size of 10 by 10 therefore covers 10 by 30 on screen.
  EXPECT_FLOAT_EQ(in->EffectiveScaleX(), 1.0f);
  EXPECT_FLOAT_EQ(in->EffectiveScaleY(), 3.0f);
  EXPECT_FLOAT_EQ(in->EffectiveBlend(), 0.25f);
  EXPECT_EQ(in->ScreenRect.Right - in->ScreenRect.Left, 10);
  EXPECT_EQ(in->ScreenRect.Bottom - in->ScreenRect.Top, 30);
  // AbsScaled: the own scale alone, once recomputed from the root down.
  Lines("SetGUIElementAbsScaled(" + S(inner) + ", True); GUIInvalidateChildrenPositions(0);");
  EXPECT_FLOAT_EQ(in->EffectiveScaleY(), 1.0f);
  EXPECT_EQ(Line("FloatToStr(GetGUIElementScaleY(" + S(outer) + "))"), "3");
}

TEST_F(GuiElements, FailedHandlesAnswerTheirDefaults) {
  const int32_t box = Make("box", "TKRTDummyGuiControl");
  // A dummy control is neither an image, a text, a button nor a layer.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FloatToStr(GetGUIElementScaleX(0))", "1"},
      {"FloatToStr(GetGUIElementScaleY(0))", "1"},
      {"BoolToStr(GetGUIElementAllowScroll(0))", "True"},
      {"FloatToStr(GetGUIElementUserBlend(0))", "1"},
      {"BoolToStr(GetGUIElementEnabled(" + S(box) + "))", "False"},
      {"GetGUIElementButtonStyle(" + S(box) + ")", ""},
      {"FloatToStr(GetGUIScrollBarPosition(" + S(box) + "))", "0"},
      {"IntToStr(GetGUIElementScrollButtonIndex(" + S(box) + ", 1))", "0"},
      {"GetGUIElementMaterial(" + S(box) + ")", ""},
  };
  // The table mixes two kinds of failure: a handle of 0, and a valid handle whose control is of
  // the wrong class. Both have to end in the default and not in an error.
  for (const auto& [expression, expected] : cases) EXPECT_EQ(Str(expression), expected) << expression;
  // Starting from 5, the answer "1 1" shows that the procedure wrote its outputs even though the
  // handle failed.
  EXPECT_EQ(Line0("var x, y: Float; x := 5; y := 5; GetGUIElementScale(0, x, y); ConsoleWriteln(FloatToStr(x) + ' ' + "
                  "FloatToStr(y));"),
            "1 1");
  // Zeros, not the 7s the helper starts with: a failed box is written as empty.
  EXPECT_EQ(Four("GetGUIElementBoundingBox", 0), "0 0 0 0");
  EXPECT_EQ(Four("GetGUIElementBoundingLogicBox", 12345), "0 0 0 0");
  // All three flags start as True, so the combined value is False only when each of them was
  // cleared.
  EXPECT_EQ(Line0("var m, k, f: Boolean; m := True; k := True; f := True; GetGUIAllowEvents(0, m, k, f); "
                  "ConsoleWriteln(BoolToStr(m or k or f));"),
            "False");
  // Left alone: the aligned place, tile scales, colours, texture offsets.
  EXPECT_EQ(Line0("var x, y: Integer; var a, b, c, d, e, f: Float; x := 7; y := 7; a := 7; b := 7; c := 7; d := 7; "
                  "e := 7; f := 7; GetGUIElementAlignPosition(0, x, y); GetGUIElementTileScales(" +
                  S(box) + ", a, b); GetGUIElementUserColor(" + S(box) + ", a, b, c, d); GetGUIElementColor(" + S(box) +
                  ", a, b, c, d); GetGUIElementBackgroundTextureOffset(" + S(box) +
                  ", a, b, c, d, e, f); ConsoleWriteln(IntToStr(x + y) + ' ' + FloatToStr(a + b + c + d + e + f));"),
            "14 42");
  // Colour rows on a container that is no text element do nothing.
  Lines("SetGUIElementColor(" + S(box) + ", 0, 0, 0, 0); SetGUIElementUserColor(" + S(box) + ", 0, 0, 0, 0);");
  EXPECT_EQ(Element(box)->UserColor.x, 1.0f);
}

// ---------------------------------------------------------------------------
// Blinking and fading over frame steps

TEST_F(GuiElements, ACountedBlinkHidesOnOddFlipsAndEndsShown) {
  const int32_t h = Make("hint", "TKRTBaseGuiTextControl");
  C* c = Element(h);
  // The interval is 0.5 s and the count is 4, and it counts flips, not full hide-and-show rounds.
  Lines("SetGUIElementBlink(" + S(h) + ", 0.5, 4);");
  EXPECT_EQ(Bool("GetGUIElementBlink(" + S(h) + ")"), "True");
  // Steps of 0.3 s: the first step flips (the timer starts run out), then
  // every second step.
  std::string phases, blinking;
  // With 0.3 s steps the flips fall on steps 1, 3, 5 and 7, as two steps make 0.6 s and pass the
  // interval. The element is hidden on steps 1 and 2, shown on 3 and 4, hidden on 5 and 6 and
  // shown from 7 on, where the fourth flip uses up the count and the blinking ends.
  for (int step = 0; step < 9; ++step) {
    Frame(0.3);
    phases += c->BlinkOff ? 'h' : 's';
    blinking += Bool("GetGUIElementBlink(" + S(h) + ")") == "True" ? 'b' : '-';
  }
  EXPECT_EQ(phases, "hhsshhsss");
  EXPECT_EQ(blinking, "bbbbbb---");
  EXPECT_TRUE(c->Visible());

  // Endless, stopped by a negative interval in the hidden phase: shown.
  Lines("SetGUIElementBlink(" + S(h) + ", 0.5, -1);");
  // Steps until the element is hidden, at most three times. The assertion after it matters:
  // stopped while shown, the blink would prove nothing about bringing the element back.
  for (int step = 0; step < 3 && !c->BlinkOff; ++step) Frame(0.3);
  ASSERT_TRUE(c->BlinkOff);
  Lines("SetGUIElementBlink(" + S(h) + ", -2, 3);");
  EXPECT_EQ(Bool("GetGUIElementBlink(" + S(h) + ")"), "False");
  // Shown at once, before any frame has run; the frame after it checks that no late flip hides the
  // element again.
  EXPECT_FALSE(c->BlinkOff);
  Frame(0.3);
  EXPECT_FALSE(c->BlinkOff);
  // Modes other than 0 and 1 are ignored.
  Lines("SetGUIElementBlinkMode(" + S(h) + ", 1); SetGUIElementBlinkMode(" + S(h) + ", 256); SetGUIElementBlinkMode(" +
        S(h) + ", -1);");
  // 256 cut down to a byte would be 0, a valid mode, so an answer of 1 shows that the range is
  // checked on the whole number.
  EXPECT_EQ(Int("GetGUIElementBlinkMode(" + S(h) + ")"), 1);
}

TEST_F(GuiElements, FadeCyclesRunTheirCountAndEndEventsThenTheCountIsOneAgain) {
  // The state prints a line each time it runs, and naming it as the root's change state lets the
  // loop below see the fade's end events from outside.
  AddGuiState("FadeEnd", "ConsoleWriteln('ran ' + GetValueByName('Press'));");
  root->StateOnChange = "FadeEnd";
  const int32_t h = Make("banner", "TKRTImageGuiControl");
  auto* image = dynamic_cast<TKRTImageGuiControl*>(Element(h));
  ASSERT_NE(image, nullptr);
  Lines("SetGUIElementFadeInEnabled(" + S(h) + ", True); SetGUIElementFadeOutEnabled(" + S(h) +
        ", True); SetGUIElementFadingTimes(" + S(h) + ", 1, 0); SetGUIElementFadeCount(" + S(h) +
        ", 2); SetGUIElementFadeStart(" + S(h) + ", True);");
  EXPECT_EQ(Bool("GetGUIElementFadeStarted(" + S(h) + ")"), "True");
  // The result is dropped on purpose: whatever the set-up has run must not count as the end of a
  // fade.
  Ran();
  std::vector<std::string> ends;
  int stoppedAt = -1;
  // A fade takes 1 s, so two rounds of in and out last 4 s, which is 16 steps of 0.25 s. The loop
  // goes on to step 24 so that a further cycle or a stray end event would show up in the counts.
  for (int step = 1; step <= 24; ++step) {
    Frame(0.25);
    if (const std::string ran = Ran(); !ran.empty()) ends.push_back(ran);
    if (stoppedAt < 0 && Bool("GetGUIElementFadeStarted(" + S(h) + ")") == "False") stoppedAt = step;
  }
  // Each fade in and each fade out ends with an event of its own, so two rounds give four.
  EXPECT_EQ(ends.size(), 4u);
  EXPECT_EQ(stoppedAt, 16) << "in, out, in, out: 4 s";
  EXPECT_EQ(image->FadeCount, 1);

  // Endless: still cycling after 10 s; stopped by the script.
  Lines("SetGUIElementFadeRecursiveEnabled(" + S(h) + ", True); SetGUIElementFadeStart(" + S(h) + ", True);");
  for (int step = 0; step < 40; ++step) Frame(0.25);
  EXPECT_EQ(Bool("GetGUIElementFadeStarted(" + S(h) + ")"), "True");
  Lines("SetGUIElementFadeStart(" + S(h) + ", False);");
  EXPECT_FALSE(image->FadeActive());

  // Times below 0 are ignored, each on its own.
  Lines("SetGUIElementFadingTimes(" + S(h) + ", -1, 2.5);");
  // The -1 leaves the fade time at the 1 s set earlier, while the 2.5 given in the same call is
  // taken over.
  EXPECT_FLOAT_EQ(image->FadeTime, 1.0f);
  EXPECT_FLOAT_EQ(image->FadeFreezeTime, 2.5f);
}

TEST_F(GuiElements, AnElementThatDestroysItselfAfterItsFadeGoesAtItsNextStep) {
  const int32_t fading = Make("fading", "TKRTImageGuiControl");
  const int32_t idle = Make("idle", "TKRTImageGuiControl");
  // Only the first element has a fade started. The idle one has nothing to wait for, so being told
  // to go is enough to remove it at the next frame.
  Lines("SetGUIElementFadeOutEnabled(" + S(fading) + ", True); SetGUIElementFadingTimes(" + S(fading) +
        ", 0.5, 0); SetGUIElementFadeStart(" + S(fading) + ", True); SetGUIElementFadeAutoDestroy(" + S(fading) +
        ", True); SetGUIElementFadeAutoDestroy(" + S(idle) + ", True);");
  EXPECT_NE(Element(idle), nullptr) << "not before its step";
  Frame(0.1);
  EXPECT_EQ(Element(idle), nullptr);
  // The handle has to stop naming an element once the element is gone.
  EXPECT_EQ(Str("GetGUIElementNameByIndex(" + S(idle) + ")"), "");
  EXPECT_NE(Element(fading), nullptr) << "still fading";
  // Now 0.4 s have passed and the 0.5 s fade still runs; after the next step it is 0.7 s and the
  // element is gone.
  Frame(0.3);
  EXPECT_NE(Element(fading), nullptr);
  Frame(0.3);
  EXPECT_EQ(Element(fading), nullptr);
  // Both must have left their layer as well, not just the handle table.
  EXPECT_EQ(root->TopLayer()->GetChildCount(), 0);
}

// The root and its three layers live as long as the root itself: told to
// go after their fade, they stay, and the map loads anew over them.
TEST_F(GuiElements, TheRootAndItsLayersStayWhenToldToGoAfterTheirFade) {
  // The addresses are kept so that the checks after the frames and after the map load can tell the
  // same layers from new ones.
  TXGuiLayer* const layers[] = {root->TopLayer(), root->MiddleLayer(), root->BottomLayer()};
  for (int32_t h = -4; h <= -1; ++h) Lines("SetGUIElementFadeAutoDestroy(" + S(h) + ", True);");
  Frame(0.1);
  Frame(0.1);
  for (TXGuiLayer* layer : layers) EXPECT_EQ(layer->Parent(), root);
  // Loading reuses the root and its layers instead of making new ones, so a layer removed earlier
  // would be missing here.
  ASSERT_TRUE(project->LoadGameMapFile(samplegame::kSampleMapFile, "", false));
  EXPECT_EQ(project->GuiBaseControl(), root);
  EXPECT_EQ(root->TopLayer(), layers[0]);
  EXPECT_NE(Make("after", "TKRTImageGuiControl"), 0);
}

TEST_F(GuiElements, UserBlendIsClampedAndNotANumberIsTransparent) {
  const int32_t h = Make("box", "TKRTDummyGuiControl");
  // Inputs and the blend read back. z is 0 at run time, so z / z is not a number and 1 / z is
  // infinite. Infinity clamps to 1 like any large value, but a value that is not a number compares
  // false with everything, so comparing it with the limits doesn't settle it and it needs the
  // fixed answer 0.
  const std::pair<const char*, const char*> cases[] = {
      {"1.5", "1"}, {"-0.2", "0"}, {"0.25", "0.25"}, {"z / z", "0"}, {"1 / z", "1"}};
  for (auto [value, expected] : cases)
    EXPECT_EQ(Line0(std::string("var z: Float; z := 0; SetGUIElementUserBlend(") + S(h) + ", " + value +
                    "); ConsoleWriteln(FloatToStr(GetGUIElementUserBlend(" + S(h) + ")));"),
              expected)
        << value;
}

// ---------------------------------------------------------------------------
// Input switches

TEST_F(GuiElements, InputSwitchesKeepDraggingAndReplaceTheButtons) {
  const int32_t h = Int("AddNewElementTop('sample.button', 'b', 0)");
  C* c = Element(h);
  // Dragging is switched on first, so the second call has to replace the mouse, key and focus
  // switches without clearing the drag one.
  Lines("SetGUIAllowDrag(" + S(h) + ", True); SetGUIAllowEvents(" + S(h) + ", True, False, False);");
  EXPECT_TRUE(c->HasEvent(TKRTControlEvent::ceDrag));
  EXPECT_TRUE(c->HasEvent(TKRTControlEvent::ceMouse));
  EXPECT_FALSE(c->HasEvent(TKRTControlEvent::ceKeyPress) || c->HasEvent(TKRTControlEvent::ceFocuseAble));
  EXPECT_EQ(Line0("var m, k, f: Boolean; GetGUIAllowEvents(" + S(h) +
                  ", m, k, f); ConsoleWriteln(BoolToStr(m) + BoolToStr(k) + BoolToStr(f));"),
            "TrueFalseFalse");
  Lines("SetGUIAllowEvents(" + S(h) + ", False, True, True); SetGUIAllowDrag(" + S(h) + ", False);");
  // Compared as a whole mask: the mouse bit from the first round and the drag bit must both be
  // gone.
  EXPECT_EQ(c->Events, ControlEventBit(TKRTControlEvent::ceKeyPress) | ControlEventBit(TKRTControlEvent::ceFocuseAble));
  Lines("SetGUIAllowMouseButtons(" + S(h) + ", False, True, True);");
  // Each argument is one bit, in the order given: the second and third make 2 + 4 = 6, the first
  // alone makes 1.
  EXPECT_EQ(c->AcceptedButtons, 6);
  Lines("SetGUIAllowMouseButtons(" + S(h) + ", True, False, False);");
  EXPECT_EQ(c->AcceptedButtons, 1);
}

// ---------------------------------------------------------------------------
// Buttons

TEST_F(GuiElements, ButtonStylesAndLooksFollowTheirNames) {
  const int32_t h = Int("AddNewElementTop('sample.button', 'b', 0)");
  auto* b = dynamic_cast<TXButton*>(Element(h));
  ASSERT_NE(b, nullptr);
  // The order matters: bsUser is set just before the unknown names, so getting bsButton shows that
  // they reset the style and don't leave the last one standing.
  const std::pair<const char*, const char*> styles[] = {
      {"bscheckbox", "bsCheckbox"}, {"BSUSER", "bsUser"}, {"checkbox", "bsButton"}, {"", "bsButton"}};
  for (auto [name, expected] : styles) {
    Lines("SetGUIElementButtonStyle(" + S(h) + ", '" + name + "');");
    EXPECT_EQ(Str("GetGUIElementButtonStyle(" + S(h) + ")"), expected) << name;
  }

  // The state before the call, the state expected after it, and a function that finds the expected
  // look on the button.
  struct Case {
    const char* name;
    bool enabledBefore, checkedBefore;
    bool enabled, checked;
    TXButtonVisibleProperties* (*look)(TXButton&);
  };
  auto down = [](TXButton& x) { return &x.DownProperty(); };
  auto up = [](TXButton& x) { return &x.UpProperty(); };
  auto disabled = [](TXButton& x) { return &x.DisableProperty(); };
  // The first three names enable the button; Up also unchecks it, while CheckOn checks it and
  // still shows the up look. Hover is no name this call knows, so it goes the way of any other
  // text: the button is disabled, shows the disabled look and keeps its checked mark, as the last
  // two rows show with one unchecked and one checked.
  const Case cases[] = {{"downproperty", false, true, true, true, down},
                        {"UpProperty", false, true, true, false, up},
                        {"CHECKONPROPERTY", false, false, true, true, up},
                        {"HoverProperty", true, false, false, false, disabled},
                        {"anything else", true, true, false, true, disabled}};
  for (const Case& c : cases) {
    b->SetEnabled(c.enabledBefore);
    b->Checked = c.checkedBefore;
    Lines("SetGUIElementCurrentProperty(" + S(h) + ", '" + c.name + "');");
    EXPECT_EQ(b->Enable(), c.enabled) << c.name;
    EXPECT_EQ(Bool("GetGUIElementEnabled(" + S(h) + ")"), c.enabled ? "True" : "False") << c.name;
    EXPECT_EQ(Bool("GetGUIElementChecked(" + S(h) + ")"), c.checked ? "True" : "False") << c.name;
    EXPECT_EQ(b->CurrentProperty(), c.look(*b)) << c.name;
  }

  // Enabling shows the up look; the setter needs a bound project.
  Lines("SetGUIElementEnabled(" + S(h) + ", True);");
  // The last row above left the button disabled, so this is a real change of look.
  EXPECT_EQ(b->CurrentProperty(), &b->UpProperty());

  // A look by name; any other name sets the disabled look.
  Lines("SetGUIElementVisibleProperties(" + S(h) +
        ", 'hoverproperty', 'button_down', 1, 2, 3, 4, 5, 0.5, 0.25, 1, 1); SetGUIElementVisibleProperties(" + S(h) +
        ", 'Other', 'button_up', 0, 0, 0, 0, 9, 1, 1, 1, 1);");
  TXButtonVisibleProperties& hover = b->HoverProperty();
  EXPECT_EQ(hover.TextureName(), "button_down");
  // Four offsets in one number: 1 + 2 * 10 + 3 * 100 + 4 * 1000 = 4321, so a swapped pair would
  // show.
  EXPECT_EQ(hover.XOffset + hover.YOffset * 10 + hover.TextXOffset * 100 + hover.TextYOffset * 1000, 4321);
  EXPECT_EQ(hover.CursorIndex, 5);
  EXPECT_FLOAT_EQ(hover.TextColor.y, 0.25f);
  EXPECT_EQ(b->DisableProperty().TextureName(), "button_up");
  EXPECT_EQ(b->DisableProperty().CursorIndex, 9);
  EXPECT_EQ(b->UpProperty().TextureName(), "button_up");

  Lines("SetGUIElementHoverEnabled(" + S(h) + ", False); SetGUIElementChecked(" + S(h) + ", True);");
  EXPECT_EQ(Bool("GetGUIElementHoverEnabled(" + S(h) + ")"), "False");
  EXPECT_TRUE(b->Checked);
}

// ---------------------------------------------------------------------------
// Edit fields, typed into through the engine's key table

TEST_F(GuiElements, TheLengthLimitCutsTheTextAndStopsTyping) {
  const int32_t h = Make("name", "TXEditControl");
  auto* edit = dynamic_cast<TXEditControl*>(Element(h));
  ASSERT_NE(edit, nullptr);
  edit->SetText("abcdefg");
  edit->SetFocused(true);
  // Without the focus the keys typed below would go nowhere, and "the text did not change" would
  // hold for the wrong reason.
  ASSERT_TRUE(edit->IsFocused());

  Lines("SetGUIElementMaxTextLength(" + S(h) + ", 5);");
  EXPECT_EQ(edit->Caption(), "abcde");
  Type('X');
  EXPECT_EQ(edit->Caption(), "abcde") << "full";
  // 0 lifts the limit but doesn't bring back the two letters already cut off.
  Lines("SetGUIElementMaxTextLength(" + S(h) + ", 0);");
  EXPECT_EQ(edit->Caption(), "abcde");
  Type('X');
  // The key code is that of the capital letter; with no shift key held, a small letter is typed.
  EXPECT_EQ(edit->Caption(), "abcdex") << "no limit";

  // A negative limit cuts nothing and limits nothing.
  Lines("SetGUIElementMaxTextLength(" + S(h) + ", -3);");
  EXPECT_EQ(edit->Caption(), "abcdex");
  Type('Y');
  EXPECT_EQ(edit->Caption(), "abcdexy");
}

TEST_F(GuiElements, TheCaretIsClampedAndAtZeroTypesInFront) {
  const int32_t h = Make("name", "TXEditControl");
  auto* edit = dynamic_cast<TXEditControl*>(Element(h));
  ASSERT_NE(edit, nullptr);
  edit->SetText("abc");
  edit->SetFocused(true);
  // Pretends that a long text has scrolled sideways, so that the reset checked after the loop has
  // something to undo.
  edit->TextScrollX = -12;
  // Places count from 1, so in "abc" the last one is 4, behind the c, and 100 is cut to that.
  // Negative values end at 0. The last row has to stay last, as the scroll reset and the typing
  // below start from its caret.
  const std::pair<int32_t, int32_t> cases[] = {{100, 4}, {2, 2}, {-1, 0}};
  for (auto [given, expected] : cases) {
    Lines("SetGUIElementSelStart(" + S(h) + ", " + S(given) + ");");
    EXPECT_EQ(edit->SelStart, expected) << given;
  }
  EXPECT_EQ(edit->TextScrollX, 0.0f) << "back at the start";
  Type('Z');
  EXPECT_EQ(edit->Caption(), "zabc");
  // Typed at 0, the letter goes in front, and the caret then stands behind it, at 2.
  EXPECT_EQ(edit->SelStart, 2);

  // The caret character: the first one given; an empty text keeps it.
  Lines("SetGUIElementEditChar(" + S(h) + ", '_#'); SetGUIElementEditChar(" + S(h) + ", '');");
  EXPECT_EQ(edit->EditChar, '_');
  Lines("SetGUIElementEditMultiLineMode(" + S(h) + ", True);");
  EXPECT_EQ(Bool("GetGUIElementEditMultiLineMode(" + S(h) + ")"), "True");
}

TEST_F(GuiElements, ADigitFilterLetsOnlyDigitsBeTyped) {
  const int32_t h = Make("count", "TXEditControl");
  auto* edit = dynamic_cast<TXEditControl*>(Element(h));
  ASSERT_NE(edit, nullptr);
  edit->SetFocused(true);
  Lines("SetGUIElementEditFilter(" + S(h) + ", '0123456789');");
  // Letters and digits have key codes equal to their capital characters, so they can be given
  // directly. The filter drops the letter, the space and the Q, and the digits keep their order.
  for (int32_t key : {int32_t('A'), int32_t('4'), int32_t(platform::VK_SPACE), int32_t('2'), int32_t('Q')}) Type(key);
  EXPECT_EQ(edit->Caption(), "42");
  Lines("SetGUIElementEditFilter(" + S(h) + ", '');");
  Type('Q');
  EXPECT_EQ(edit->Caption(), "42q");

  Lines("SetGUIElementStateMaterial(" + S(h) + ", 'button_up', 'button_hover');");
  EXPECT_EQ(Str("GetGUIElementStateNormalMaterial(" + S(h) + ") + GetGUIElementStateHoverMaterial(" + S(h) + ")"),
            "button_upbutton_hover");
  EXPECT_EQ(Str("GetGUIElementMaterial(" + S(h) + ")"), "button_up") << "the pointer is elsewhere";
}

// ---------------------------------------------------------------------------
// Scroll bars

TEST_F(GuiElements, ScrollBarPositionsAreFractionsClampedToTheTrack) {
  const int32_t bar = Make("bar", "TXGuiVScroll");
  EXPECT_EQ(Float("GetGUIScrollBarPosition(" + S(bar) + ")"), "0") << "no track yet";
  // The bar's logic height is the length of its track, and the positions below are fractions of
  // it.
  Lines("SetGUIElementLogicHeight(" + S(bar) + ", 200);");
  const std::pair<const char*, const char*> cases[] = {{"1.5", "1"}, {"0.25", "0.25"}, {"-3", "0"}};
  for (auto [given, expected] : cases) {
    Lines("SetGUIScrollBarPosition(" + S(bar) + ", " + given + ");");
    EXPECT_EQ(Float("GetGUIScrollBarPosition(" + S(bar) + ")"), expected) << given;
  }
  // Auto-scroll: speed x seconds of frames.
  Lines("SetGUIScrollBarPosition(" + S(bar) + ", 0); SetGUIScrollBarAutoScrollSpeed(" + S(bar) + ", 50);");
  EXPECT_EQ(Float("GetGUIScrollBarAutoScrollSpeed(" + S(bar) + ")"), "50");
  // Four frames of 0.5 s at speed 50 move the bar by 100. That is half of the 200 long track, so
  // the end doesn't cut it short; the scroll position is in track units, not a fraction.
  for (int i = 0; i < 4; ++i) Frame(0.5);
  auto* scroll = dynamic_cast<TXGuiScroll*>(Element(bar));
  EXPECT_NEAR(scroll->ScrollPosition(), 100.0f, 0.01f);
}

TEST_F(GuiElements, ScrollButtonsAreFoundByIdAndMadeFromTemplates) {
  const int32_t layer = Int("AddNewElementContainer('view', -1)");
  const int32_t hbar = Int("GetGUIElementHScroll(" + S(layer) + ")");
  const int32_t vbar = Int("GetGUIElementVScroll(" + S(layer) + ")");
  auto* v = dynamic_cast<TXGuiScroll*>(Element(vbar));
  auto* hs = dynamic_cast<TXGuiScroll*>(Element(hbar));
  ASSERT_TRUE(v && hs);
  // Asked on a layer, the ids run over both bars: 0 to 2 are the horizontal bar's back button,
  // thumb and forward button, 3 to 5 the same on the vertical bar. Asked on a bar, only 0 to 2
  // exist, so 4 there and 6 on the layer find nothing.
  EXPECT_EQ(Element(Int("GetGUIElementScrollButtonIndex(" + S(layer) + ", 4)")), &v->Thumb());
  EXPECT_EQ(Element(Int("GetGUIElementScrollButtonIndex(" + S(layer) + ", 0)")), &hs->DecButton());
  EXPECT_EQ(Element(Int("GetGUIElementScrollButtonIndex(" + S(vbar) + ", 2)")), &v->IncButton());
  EXPECT_EQ(Int("GetGUIElementScrollButtonIndex(" + S(vbar) + ", 4)"), 0);
  EXPECT_EQ(Int("GetGUIElementScrollButtonIndex(" + S(layer) + ", 6)"), 0);

  // Templates in any case; AutoAlign anchors to the bar's edges.
  for (int id = 0; id < 6; ++id)
    Lines("SetGUIScrollButtonSource(" + S(layer) + ", " + S(id) + ", 'SAMPLE.BUTTON', True);");
  struct Expect {
    TXButton* button;
    TKRTHAlign h;
    TKRTVAlign v;
  };
  using H = TKRTHAlign;
  using V = TKRTVAlign;
  // The horizontal bar's buttons all keep to the bottom edge and the vertical bar's to the right
  // edge. The forward button takes the far end, while the thumb shares the back button's anchors.
  const Expect expects[] = {
      {&hs->DecButton(), H::halParentLeft, V::valParentBottomHeight},
      {&hs->Thumb(), H::halParentLeft, V::valParentBottomHeight},
      {&hs->IncButton(), H::halParentRightWidth, V::valParentBottomHeight},
      {&v->DecButton(), H::halParentRightWidth, V::valParentTop},
      {&v->Thumb(), H::halParentRightWidth, V::valParentTop},
      {&v->IncButton(), H::halParentRightWidth, V::valParentBottomHeight},
  };
  for (const Expect& e : expects) {
    EXPECT_EQ(e.button->HAlign, e.h) << e.button->ElementName;
    EXPECT_EQ(e.button->VAlign, e.v) << e.button->ElementName;
    EXPECT_EQ(e.button->UpProperty().TextureName(), "button_up");
    // The buttons must not scroll, or they would move away with the content that they scroll.
    EXPECT_FALSE(e.button->AllowScroll);
  }
  // Without AutoAlign the button keeps the template's anchors; an unknown
  // template changes nothing.
  Lines("SetGUIScrollButtonSource(" + S(vbar) + ", 1, 'sample.check', False); SetGUIScrollButtonSource(" + S(vbar) +
        ", 1, 'no such button', True);");
  // The second call asks for AutoAlign, so had the unknown name got past the template search, the
  // thumb would be anchored to the right edge again.
  EXPECT_EQ(v->Thumb().HAlign, H::halLeft);
  EXPECT_EQ(v->Thumb().VAlign, V::valTop);
  EXPECT_EQ(v->Thumb().ButtonStyle, TXButtonStyle::bsCheckbox);
  EXPECT_FALSE(v->Thumb().AllowScroll);

  // A list box's own bar, also through its combo box.
  const int32_t combo = Make("combo", "TXGuiComboBox");
  auto* box = dynamic_cast<TXGuiComboBox*>(Element(combo));
  ASSERT_NE(box, nullptr);
  // The combo box has no bar of its own here: the call has to reach the one in its list box, where
  // id 2 is the forward button.
  Lines("SetGUIScrollButtonSource(" + S(combo) + ", 2, 'sample.check', True);");
  EXPECT_EQ(box->ListBox().Scroller().IncButton().ButtonStyle, TXButtonStyle::bsCheckbox);
}

// ---------------------------------------------------------------------------
// Framed backgrounds

TEST_F(GuiElements, BackgroundPartsAreSetBySideCode) {
  const int32_t h = Make("frame", "TXGuiBackground");
  auto* frame = dynamic_cast<TXGuiBackground*>(Element(h));
  ASSERT_NE(frame, nullptr);
  // The side codes: 0 is the middle tile, 1 to 4 the sides from the left one clockwise, and -1 to
  // -4 the corners clockwise from the left top one.
  const std::pair<int32_t, TKRTMaterial*> sides[] = {
      {0, &frame->MatTile()},      {1, &frame->MatSideLeft()},   {2, &frame->MatSideTop()},
      {3, &frame->MatSideRight()}, {4, &frame->MatSideBottom()}, {-1, &frame->MatCornerLT()},
      {-2, &frame->MatCornerRT()}, {-3, &frame->MatCornerRB()},  {-4, &frame->MatCornerLB()}};
  for (auto [side, material] : sides) {
    Lines("SetGUIElementBackgroundMaterial(" + S(h) + ", " + S(side) + ", 'frame_tile');");
    EXPECT_EQ(material->LibMaterialName(), "frame_tile") << side;
  }
  Lines("SetGUIElementBackgroundMaterial(" + S(h) + ", 5, 'button_up'); SetGUIElementBackgroundSideOffset(" + S(h) +
        ", 3); SetGUIElementBackgroundCornerOffset(" + S(h) + ", 4); SetGUIElementBackgroundTextureOffset(" + S(h) +
        ", 1, 2, 3, 4, 5, 6);");
  // Code 5 names no part, so none of the nine may have taken 'button_up'.
  for (auto [side, material] : sides) EXPECT_EQ(material->LibMaterialName(), "frame_tile") << side;
  EXPECT_EQ(frame->SideOffset * 10 + frame->CornerOffset, 34);
  EXPECT_EQ(Line0("var a, b, c, d, e, f: Float; GetGUIElementBackgroundTextureOffset(" + S(h) +
                  ", a, b, c, d, e, f); ConsoleWriteln(FloatToStr(a) + FloatToStr(b) + FloatToStr(c) + FloatToStr(d) + "
                  "FloatToStr(e) + FloatToStr(f));"),
            "123456");
}

}  // namespace

// ---------------------------------------------------------------------------
// The sample's GUI script

namespace {

TEST_F(GuiElements, TheSamplePanelIsAnchoredFramedAndHasItsBlinkingHintFadingBannerAndNameField) {
  // Runs the state that builds the whole panel; everything below looks up what it made.
  root->RunState("CreateGUI");
  TKRTBaseGuiControl* panel = root->TopLayer()->FindByPath("panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->HAlign, TKRTHAlign::halRightWidth);
  EXPECT_EQ(panel->VAlign, TKRTVAlign::valBottomHeight);

  // The frame reaches 8 pixels beyond the panel's view on every side, its
  // nine parts from the GUI's materials.
  auto* frame = dynamic_cast<TXGuiBackground*>(panel->FindChildByName("frame"));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetIndexInParent(), 0) << "behind the panel's controls";
  for (int32_t side = -4; side <= 4; ++side) {
    ASSERT_NE(frame->MaterialBySide(side)->LibMaterial(), nullptr) << side;
    EXPECT_EQ(frame->MaterialBySide(side)->LibMaterialName().substr(0, 6), "frame_") << side;
  }
  const int32_t panelHandle = root->ScriptGuiHandle(panel), frameHandle = root->ScriptGuiHandle(frame);
  // The elements are new and no frame has laid them out, so their places have to be computed
  // before they are measured.
  Lines("GUIInvalidateChildrenPositions(-4);");
  const TKRTGuiState* state = panel->GuiState();
  ASSERT_NE(state, nullptr);
  // The panel ends 16 pixels short of the viewport's right and bottom edges. With a viewport 800
  // wide and a panel 200 wide, right is 784, the panel starts at 584, and the frame starts at 576
  // and is 216 wide, so it ends at 792, still inside the view.
  const int32_t right = state->ViewportWidth - 16, bottom = state->ViewportHeight - 16;
  // All the panel's content in view (it does not scroll), the frame round
  // it.
  EXPECT_EQ(Four("GetGUIElementBoundingLogicBox", frameHandle), S(right - panel->Width - 8) + " " +
                                                                    S(bottom - panel->Height - 8) + " " +
                                                                    S(panel->Width + 16) + " " + S(panel->Height + 16));
  EXPECT_EQ(Line0("var x, y: Integer; GetGUIElementAlignPosition(" + S(panelHandle) +
                  ", x, y); ConsoleWriteln(IntToStr(x + GetGUIElementWidth(" + S(panelHandle) +
                  ")) + ' ' + IntToStr(y + GetGUIElementHeight(" + S(panelHandle) + ")));"),
            S(right) + " " + S(bottom));

  auto* banner = dynamic_cast<TKRTImageGuiControl*>(panel->FindChildByName("banner"));
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->FadeActive());
  // -1 is the endless count, which is why the banner is still fading after the ten seconds at the
  // end.
  EXPECT_EQ(banner->FadeCount, -1);
  auto* hint = dynamic_cast<TKRTBaseGuiTextControl*>(root->TopLayer()->FindByPath("hint"));
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->IsBlinking());
  EXPECT_NE(hint->BitmapFont(), nullptr) << "a text set up alone takes its font";
  auto* field = dynamic_cast<TXEditControl*>(panel->FindChildByName("name"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->MaxLength, 12);
  EXPECT_EQ(field->EditFilter.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
  // Ten seconds on, the banner still cycles; the hint went at 8 s.
  for (int i = 0; i < 20; ++i) Frame(0.5);
  EXPECT_TRUE(banner->FadeActive());
  EXPECT_EQ(root->TopLayer()->FindByPath("hint"), nullptr);
}

}  // namespace
