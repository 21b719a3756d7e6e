// Space texts with system fonts, drawn into a real OpenGL frame (Mesa,
// offscreen): "Arial" resolves to its metric-compatible stand-in, glyphs
// land where the font's own metrics put them, and texts with the same
// settings share one cached font.
#include "scene/text/spacetext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "../../render/gl_fixture.h"
#include "platform/systemfonts.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "scene/tree/scenekinds.h"

using namespace engine;

namespace {

constexpr int kW = 128, kH = 64;

struct Rect {
  int x0, y0, x1, y1;  // window pixels from the bottom-left, x1 and y1 exclusive
};

class SpaceTextGL : public test::GLTest {
 protected:
  void SetUp() override {
    MakeContext(kW, kH);
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, 0, kH, -100, 100);  // one unit per pixel, y up
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    rci.StateCache = &cache;
    rci.RenderDPI = 96;
    rci.ViewportWidth = kW;
    rci.ViewportHeight = kH;
  }

  void Clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  std::vector<uint8_t> Pixels() {
    glFinish();
    std::vector<uint8_t> px(kW * kH * 4);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  static Rect LitRect(const std::vector<uint8_t>& px, int* count = nullptr) {
    Rect r{kW, kH, 0, 0};
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (px[size_t((y * kW + x) * 4)] > 128) {
          ++n;
          r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x + 1), std::max(r.y1, y + 1)};
        }
    if (count) *count = n;
    return r;
  }

  TKRTStateCache cache;
  TRenderContextInfo rci;
};

TEST_F(SpaceTextGL, ArialFindsItsStandInAndBitmapTextLandsInThePredictedBox) {
  auto font = platform::TSystemFont::Open("Arial", false, false);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->FamilyName(), "Liberation Sans");
  ASSERT_TRUE(font->SetPixelHeight(24));
  platform::TGlyphBitmap a, b;
  ASSERT_TRUE(font->RenderGlyph('A', a));
  ASSERT_TRUE(font->RenderGlyph('b', b));

  TKRTSpaceText text;
  text.SetFontHeight(24);
  Clear();
  text.DrawTextAt(rci, "Ab", {10, 50});
  int lit = 0;
  const Rect got = LitRect(Pixels(), &lit);

  // The first base line lies FontHeight below the origin; each glyph's
  // bitmap sits at its bearing from the pen.
  const int base = 50 - 24;
  const float bx = 10 + a.AdvanceX;
  const Rect predicted{10 + a.Left, base + std::min(a.Top - a.Height, b.Top - b.Height), int(bx) + b.Left + b.Width,
                       base + std::max(a.Top, b.Top)};
  EXPECT_NEAR(got.x0, predicted.x0, 1);
  EXPECT_NEAR(got.y0, predicted.y0, 1);
  EXPECT_NEAR(got.x1, predicted.x1, 1);
  EXPECT_NEAR(got.y1, predicted.y1, 1);
  EXPECT_GT(lit, 60);
  // Inside the text's own box: its measured width, from the base line up to
  // the origin.
  ASSERT_NE(text.FontEntry, nullptr);
  const TKRTTextExtent extent = text.MeasureText();
  EXPECT_FLOAT_EQ(extent.Width, a.AdvanceX + b.AdvanceX);
  EXPECT_FLOAT_EQ(extent.Height, 24);
  EXPECT_GE(got.x0, 10);
  EXPECT_LE(got.x1, 10 + int(extent.Width) + 1);
  EXPECT_GE(got.y0, base);
  EXPECT_LE(got.y1, 50);
}

TEST_F(SpaceTextGL, SameSettingsShareOneFontEntry) {
  const int before = FontManager().Count();
  {
    auto first = std::make_unique<TKRTSpaceText>();
    TKRTSpaceText second;
    for (TKRTSpaceText* t : {first.get(), &second}) {
      t->SetFontHeight(16);
      t->DrawTextAt(rci, "Hi", {0, 40});
    }
    ASSERT_NE(first->FontEntry, nullptr);
    EXPECT_EQ(first->FontEntry, second.FontEntry);
    EXPECT_EQ(FontManager().Count(), before + 1);
    EXPECT_EQ(second.FontEntry->RefCount, 2);

    // A bitmap text's height alone does not fetch the font again.
    TFontEntry* entry = second.FontEntry;
    second.SetFontHeight(20);
    second.DrawTextAt(rci, "Hi", {0, 40});
    EXPECT_EQ(second.FontEntry, entry);
    // Its style does: another entry.
    second.Font().SetStyle(1 << fsBold);
    second.DrawTextAt(rci, "Hi", {0, 40});
    EXPECT_NE(second.FontEntry, entry);
    EXPECT_EQ(FontManager().Count(), before + 2);
    EXPECT_EQ(entry->RefCount, 1);

    first.reset();  // the last user of the first entry
    EXPECT_EQ(FontManager().Count(), before + 1);
  }
  EXPECT_EQ(FontManager().Count(), before);
}

TEST_F(SpaceTextGL, NarrowRangeDrawsItsOwnGlyphsAndSkipsOthers) {
  TKRTSpaceText digits, plain;
  for (TKRTSpaceText* t : {&digits, &plain}) t->SetFontHeight(20);
  digits.SetCharacterRange(stcrNumbers);
  Clear();
  digits.DrawTextAt(rci, "1a1", {4, 40});
  const auto skipped = Pixels();
  Clear();
  plain.DrawTextAt(rci, "11", {4, 40});
  EXPECT_EQ(skipped, Pixels());  // "a" is outside 0..9: not drawn, no width
  EXPECT_FLOAT_EQ(digits.MeasureText().Width, plain.MeasureText().Width);

  // Lines: a trailing return adds none; text after it adds one.
  struct Case {
    const char* text;
    float height;
  } cases[] = {{"11", 20}, {"11\r", 20}, {"11\r1", 41}, {"1\r\n1\r1", 62}};
  for (const Case& c : cases) {
    const std::string s = c.text;
    EXPECT_FLOAT_EQ(plain.MeasureText(&s).Height, c.height) << c.text;
  }
}

TEST_F(SpaceTextGL, WrapBreaksBeforeTheWordThatCrossesTheWidth) {
  TKRTSpaceText text;
  text.SetFontHeight(16);
  text.DrawTextAt(rci, "ab cd", {0, 40});
  const std::string a = "a";
  const float w = text.MeasureText(&a).Width;  // every letter below: the same advance in this test
  const std::string space = " ";
  const float sw = text.MeasureText(&space).Width;
  ASSERT_GT(w, 0);
  // Each character adds its width plus HSpace (0 here); the break comes
  // when the line reaches the width.
  EXPECT_EQ(text.WrapText("aa aa", '|', 3 * w + sw + 0.5f), "aa |aa");
  EXPECT_EQ(text.WrapText("aaaa", '|', 2 * w + 0.5f), "aa|aa");  // a word wider than a line is cut
  EXPECT_EQ(text.WrapText("aa|aa", '|', 3 * w), "aa|aa");        // the break character resets the line
  EXPECT_EQ(text.WrapWideText(u"aa aa", u'|', 3 * w + sw + 0.5f), u"aa |aa");
}

TEST_F(SpaceTextGL, OutlineGlyphsFillTheirScaledOutlines) {
  auto font = platform::TSystemFont::Open("Arial", false, false);
  ASSERT_NE(font, nullptr);
  platform::TGlyphOutline a, b;
  ASSERT_TRUE(font->GlyphOutline('A', 0, a));
  ASSERT_TRUE(font->GlyphOutline('b', 0, b));

  TKRTSpaceText text;
  text.BitmapMode = false;
  text.SetFontHeight(18);  // 18 points: 24 pixels to the em
  TKRTTextAdjust bottom;
  bottom.SetVert(vaBottom);  // one line: the base line at the origin
  text.SetAdjust(bottom);
  Clear();
  text.DrawTextAt(rci, "Ab", {10, 20});
  int lit = 0;
  const Rect got = LitRect(Pixels(), &lit);
  const float s = 24;
  EXPECT_NEAR(got.x0, 10 + a.MinX * s, 1.5);
  EXPECT_NEAR(got.x1, 10 + (a.AdvanceX + b.MaxX) * s, 1.5);
  EXPECT_NEAR(got.y0, 20 + std::min(a.MinY, b.MinY) * s, 1.5);
  EXPECT_NEAR(got.y1, 20 + std::max(a.MaxY, b.MaxY) * s, 1.5);
  EXPECT_GT(lit, 100);
}

}  // namespace

namespace {

TEST_F(SpaceTextGL, WideRangeMakesEachGlyphWhenFirstDrawn) {
  TKRTSpaceText text;
  text.SetFontHeight(20);
  text.SetCharacterRange(stcrUnicode);
  text.SetCharacterRangeFirst(0x410);
  text.SetCharacterRangeLast(0x44F);
  Clear();
  text.DrawWideTextAt(rci, u"\u0416x\u0416", {4, 40});  // "x" lies outside the range
  int lit = 0;
  const Rect got = LitRect(Pixels(), &lit);
  ASSERT_NE(text.FontEntry, nullptr);
  TFontEntry& entry = *text.FontEntry;
  EXPECT_TRUE(entry.IsWide());
  ASSERT_EQ(entry.GlyphLists.size(), 0x40u);
  EXPECT_NE(entry.ListOf(0x416), 0u);
  EXPECT_EQ(entry.ListOf(0x417), 0u);  // not drawn yet: not made
  const float advance = entry.GlyphMetrics[0x6][gmCellIncX];
  EXPECT_GT(advance, 10);
  EXPECT_FLOAT_EQ(text.MeasureWideText().Width, 2 * advance);
  EXPECT_GT(lit, 40);
  EXPECT_GE(got.x0, 4);
  EXPECT_LE(got.x1, 4 + int(2 * advance) + 1);

  // A wild range from data is cut to the 16-bit codes.
  TKRTSpaceText wild;
  wild.SetFontHeight(20);
  wild.SetCharacterRange(stcrUnicode);
  wild.SetCharacterRangeFirst(-5);
  wild.SetCharacterRangeLast(INT32_MAX);
  wild.DrawWideTextAt(rci, u"\u0416", {4, 40});
  ASSERT_NE(wild.FontEntry, nullptr);
  EXPECT_EQ(wild.FontEntry->FirstChar, 0);
  EXPECT_EQ(wild.FontEntry->LastChar, 0xFFFF);
}

}  // namespace

namespace {

// A square over the whole frame, lit from the viewer: drawn as the scene's
// objects are, its material bound around its display list.
struct LitSquare : TKRTCustomSceneObject {
  ENGINE_SCENE_OBJECT(LitSquare)
  using TKRTCustomSceneObject::TKRTCustomSceneObject;
  void DrawGeometry(TRenderContextInfo&) override {
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(kW, 0, 0);
    glVertex3f(kW, kH, 0);
    glVertex3f(0, kH, 0);
    glEnd();
  }
};

}  // namespace

// Text drawn over a lit scene leaves the scene of the next frames as it
// was, and the state cache telling the truth about GL, whichever glyphs it
// draws and however often (the first draw compiles the text's list, later
// ones call it).
TEST_F(SpaceTextGL, TextLeavesTheSceneOfLaterFramesUnchanged) {
  const GLfloat towardsViewer[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, towardsViewer);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glEnable(GL_LIGHT0);
  // A frame as the engine draws one: the state cache reset, the lit scene,
  // then unlit text over it. Answers the frame's pixels before the text.
  auto sceneThenText = [&](LitSquare& square, TKRTSpaceText& text) {
    cache.ResetFullState();
    Clear();
    cache.EnableState(TKRTGLState::Lighting);
    square.RenderContent(rci, true, false);
    const std::vector<uint8_t> scene = Pixels();
    cache.DisableState(TKRTGLState::Lighting);
    text.DrawTextAt(rci, "Title", {8, 20});
    return scene;
  };
  // The capabilities GL has otherwise than the cache holds them, by name.
  auto hiddenStates = [&] {
    std::string names;
    for (int s = 0; s < KRTGLStateCount; ++s) {
      const auto state = TKRTGLState(s);
      if ((glIsEnabled(GLStateEnum(state)) == GL_TRUE) != cache.StateEnabled(state))
        names += EnumName(state) + std::string(" ");
    }
    return names;
  };
  const std::string hiddenAtStart = hiddenStates();  // GL's own defaults the cache does not know
  struct Case {
    const char* what;
    bool bitmap;
  } cases[] = {{"bitmap glyphs", true}, {"outline glyphs", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LitSquare square;
    square.Material().FrontProperties().Diffuse.SetColor({0.2f, 0.6f, 0.9f, 1});
    TKRTSpaceText2D text;
    text.BitmapMode = c.bitmap;
    text.SetFontHeight(c.bitmap ? 16 : 12);
    text.TextColor = {0.1f, 0.1f, 0.1f, 0.5f};  // dark and half clear, as a faded title
    TKRTTextAdjust bottom;
    bottom.SetVert(vaBottom);  // one line: the base line at the point drawn at
    text.SetAdjust(bottom);
    const std::vector<uint8_t> first = sceneThenText(square, text);
    // The scene is lit: the square's blue shows.
    const uint8_t* centre = &first[size_t((kH / 2 * kW + kW / 2) * 4)];
    EXPECT_GT(centre[2], 150);
    EXPECT_GT(centre[1], 100);
    const std::vector<uint8_t> withText = Pixels();
    EXPECT_NE(withText, first) << "the text was drawn";
    for (int frame = 2; frame <= 4; ++frame) {
      EXPECT_EQ(sceneThenText(square, text), first) << "frame " << frame;
      EXPECT_EQ(hiddenStates(), hiddenAtStart) << "after the text of frame " << frame;
    }
    EXPECT_EQ(Pixels(), withText) << "the text draws the same every frame";
    // A new colour (a fade's step, a blink) shows at the next draw, though
    // the text's list stays.
    text.TextColor = {1, 1, 1, 1};
    EXPECT_EQ(sceneThenText(square, text), first);
    EXPECT_NE(Pixels(), withText) << "the text in its new colour";
    for (int s = 0; s < KRTGLStateCount; ++s) cache.DisableState(TKRTGLState(s));  // the next case starts afresh
  }
}
