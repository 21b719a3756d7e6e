// Space texts with system fonts, drawn into a real OpenGL frame (Mesa,
// offscreen): "Arial" resolves to its metric-compatible stand-in, glyphs
// land where the font's own metrics put them, and texts with the same
// settings share one cached font.
#include "scene/spacetext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "../render/gl_fixture.h"
#include "platform/systemfonts.h"
#include "render/opengl.h"
#include "render/state_cache.h"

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
