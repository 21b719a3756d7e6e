// Bitmap fonts: markup, measuring, wrapping and position queries on a font
// with known glyph sizes, and drawing from a generated glyph atlas into a
// real OpenGL frame (Mesa, offscreen).
#include "scene/text/bitmapfont.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../../render/gl_fixture.h"
#include "../../support/test_font.h"
#include "platform/regexpr.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"

using namespace engine;

namespace {

// Letters and punctuation 33..126 advance 8 (+1 spacing), the space 4; the
// glyph quads are 6 x 8 pixels. "C" shows the atlas's black half.
void FillFont(TKRTCustomBitmapFont& font, int32_t width = 8) {
  font.SetMaxChar(128);
  font.CharHeight = 10;
  for (int c = 33; c < 127; ++c) {
    TKRTCharInfo& info = *font.GetCharInfo(c);
    info.Width = width;
    info.PixelW = 6;
    info.PixelH = 8;
    info.Rect = c == 'C' ? TVector4f{0.5f, 0, 1, 1} : TVector4f{0, 0, 0.5f, 1};
  }
  font.GetCharInfo(32)->Width = 4;
}

struct KeywordGuard {
  TMarkupKeywords saved = MarkupKeywords();
  ~KeywordGuard() { MarkupKeywords() = saved; }
};

TEST(BitmapFont, MeasureTable) {
  TKRTBitmapFont font;
  FillFont(font);
  struct Case {
    const char* text;
    bool markup;
    TKRTTextSize size;
    int32_t lineWidth;
  } cases[] = {
      {"", true, {0, 0}, 0},
      {"ab", true, {18, 10}, 18},
      {"a b", true, {23, 10}, 23},   // spaces count their spacing when measured
      {"a\tb", true, {23, 10}, 23},  // a tab without a glyph is a space
      {"ab\r", true, {18, 21}, 18},  // a trailing return adds a line
      {"ab\r\nabc", true, {27, 21}, 18},
      {"%color(info)%ab", true, {18, 10}, 18},
      {"%color(info)%ab", false, {18 + 13 * 9, 10}, 18 + 13 * 9},
      {"a\xC8"
       "b",
       true,
       {18, 10},
       18},                                 // 200 is beyond MaxChar: no width
      {"%x(1)%%y(2)%a", true, {9, 10}, 9},  // a tag right after a tag
  };
  for (const Case& c : cases) {
    EXPECT_EQ(font.MeasureText(c.text, c.markup), c.size) << c.text;
    EXPECT_EQ(font.LineWidth(c.text, c.markup), c.lineWidth) << c.text;
  }
  EXPECT_EQ(font.GlyphWidth(200), 0);
  EXPECT_EQ(font.GetCharInfo(-1), nullptr);
  EXPECT_EQ(font.GlyphTexCoords(300).z, 0.0f);
  font.SetHSpace(-3);
  EXPECT_EQ(font.HSpace(), 0);
}

TEST(BitmapFont, WrapTable) {
  TKRTBitmapFont font, wide;
  FillFont(font);
  FillFont(wide, 16);
  font.Family().Add("Wide", "wide").Font = &wide;
  struct Case {
    const char* text;
    int32_t maxWidth;
    const char* wrapped;
  } cases[] = {
      {"abcd efgh", 40, "abcd\r\nefgh"},  // the cut space is dropped
      {"abcd efgh", 100, "abcd efgh"},
      {"abcdefgh ij", 20, "abcdefgh\r\nij"},  // a long word stays whole
      {"ab\r\ncd ef", 100, "ab\r\ncd ef"},    // forced breaks are kept
      {"ab\r\ncd ef", 20, "ab\r\ncd\r\nef"},
      {"ab\tcd", 20, "ab\r\ncd"},
      {"aa bb cc dd", 50, "aa bb\r\ncc dd"},
      {"%color(red)%abcd efgh", 40, "%color(red)%abcd\r\nefgh"},  // tags take no width
      {"ab %style(wide)%cd", 40, "ab\r\n%style(wide)%cd"},        // widths of the styled font
      {"", 10, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(font.WrapText(c.text, c.maxWidth, true), c.wrapped) << c.text;
}

TEST(BitmapFont, StylesAndPositions) {
  TKRTBitmapFont font, bold;
  FillFont(font);
  FillFont(bold, 12);
  font.Name = "Plain";
  font.Family().Add("BoldFont", "Bold").Font = &bold;
  TKRTCustomBitmapFont* found = nullptr;
  EXPECT_EQ(font.FindStyle("BOLD", &found), 0);
  EXPECT_EQ(found, &bold);
  EXPECT_EQ(font.FindStyle("italic", &found), -1);
  EXPECT_EQ(found, &font);
  EXPECT_EQ(font.StyleFontName("bold"), "BoldFont");
  EXPECT_EQ(font.StyleFontName("none"), "Plain");
  EXPECT_EQ(font.StyleNameByIndex(3), "default");
  EXPECT_EQ(font.StyleFontNameByIndex(3), "Plain");

  TKRTTextColors colors;
  colors.Base = {0.5f, 0.5f, 0.5f, 0.25f};
  colors.Info = {0, 0, 1, 1};
  struct Case {
    const char* text;
    int32_t pos, hAlign, vAlign;
    int32_t x, y, style;
    TVector4f color;
  } cases[] = {
      {"ab\rcd", 4, fhaLeft, fvaTop, 9, -11, -1, colors.Base},
      {"ab", 0, fhaRight, fvaTop, -18, 0, -1, colors.Base},    // the line ends at the origin
      {"abc", 0, fhaCenter, fvaTop, -14, 0, -1, colors.Base},  // round(13.5) to even
      {"ab\rcd", 0, fhaLeft, fvaBottom, 0, 21, -1, colors.Base},
      {"ab\rcd", 0, fhaLeft, fvaCenter, 0, 10, -1, colors.Base},  // round(10.5) to even
      {"%style(bold)%ab", 15, fhaLeft, fvaTop, 26, 0, 0, colors.Base},
      {"%style(nope)%ab", 15, fhaLeft, fvaTop, 18, 0, -1, colors.Base},
      {"%color(info)%a", 14, fhaLeft, fvaTop, 9, 0, -1, colors.Info},
      {"%color(#FF000080)%a", 20, fhaLeft, fvaTop, 9, 0, -1, {1, 0, 0, 128 / 255.0f}},
      {"%color( $00FF00 )%a", 20, fhaLeft, fvaTop, 9, 0, -1, {0, 1, 0, 0.25f}},
      {"%color(FF00G0)%a", 20, fhaLeft, fvaTop, 9, 0, -1, colors.Base},
      {"%color(FF00)%a", 20, fhaLeft, fvaTop, 9, 0, -1, colors.Base},
      {"%color(info)%%color(ignore)%%color(restore)%%color(restore)%", 99, fhaLeft, fvaTop, 0, 0, -1, colors.Info},
  };
  for (const Case& c : cases) {
    MarkupColorStack().clear();
    const TKRTTextPosData p = font.TextPosData(c.text, c.pos, c.hAlign, c.vAlign, true, colors);
    EXPECT_EQ(p.X, c.x) << c.text;
    EXPECT_EQ(p.Y, c.y) << c.text;
    EXPECT_EQ(p.StyleIndex, c.style) << c.text;
    EXPECT_EQ(p.Color.x, c.color.x) << c.text;
    EXPECT_EQ(p.Color.y, c.color.y) << c.text;
    EXPECT_EQ(p.Color.z, c.color.z) << c.text;
    EXPECT_EQ(p.Color.w, c.color.w) << c.text;
  }
}

TEST(BitmapFont, MarkupOperations) {
  KeywordGuard guard;
  const std::string text = "x%href(a1)%Link%h(a1)% y %color(red)%z%href(b)%B%h()%";
  EXPECT_EQ(MarkupRefCount(text), 2);
  TMarkupRef ref;
  ASSERT_TRUE(MarkupRefData(text, 1, ref));
  EXPECT_EQ(ref.Argument, "b");
  EXPECT_EQ(ref.Text, "B");
  EXPECT_EQ(ref.Pos, int32_t(text.find("B%h")) + 1);
  EXPECT_FALSE(MarkupRefData(text, 2, ref));

  EXPECT_EQ(MarkupTagCount(text, ""), 5);
  EXPECT_EQ(MarkupTagCount(text, "HREF"), 2);  // names ignore case
  EXPECT_EQ(MarkupColorTagCount(text), 1);
  EXPECT_EQ(MarkupStyleTagCount(text), 0);
  TMarkupTag tag;
  ASSERT_TRUE(MarkupTagData(text, 2, "", tag));
  EXPECT_EQ(tag.Name, "color");
  EXPECT_EQ(tag.Argument, "red");
  EXPECT_EQ(tag.Pos, int32_t(text.find("%color")) + 1);
  EXPECT_EQ(tag.Length, 12);
  ASSERT_TRUE(MarkupTagData(text, 1, "h", tag));
  EXPECT_EQ(tag.Argument, "");
  EXPECT_EQ(MarkupStripTags(text, "href"), "xLink%h(a1)% y %color(red)%zB%h()%");
  const TMarkupTagCounts counts = MarkupTagCountData(text);
  EXPECT_EQ(counts.All, 5);
  EXPECT_EQ(counts.Color, 1);
  EXPECT_EQ(counts.RefOpen, 2);
  EXPECT_EQ(counts.Stripped, "xLink y zB");

  // A tag and the character after it make one step; a tag right after a
  // tag is that character.
  EXPECT_EQ(MarkupPosToTextPos("%a(1)%bc", 8), 2);
  EXPECT_EQ(MarkupPosToTextPos("ab", 2), 2);
  EXPECT_EQ(MarkupPosToTextPos("%a(1)%b", 2000000000), 2000000000 - 6);  // past the end: one step each
  EXPECT_EQ(MarkupPosToTextPos("%a(1)%%b(2)%c", 13), 7);

  // Keywords set by scripts match only themselves, whatever they hold.
  MarkupKeywords().TagRefOpen = "a.*(";
  MarkupKeywords().TagRefClose = "|";
  EXPECT_EQ(MarkupRefCount(text), 0);
  EXPECT_EQ(MarkupRefCount("%a.*((q)%t%|(q)%"), 1);
  EXPECT_EQ(MarkupTagCount("%a.*((1)% %ab((1)%", "a.*("), 1);
  // A long text of unmatched tag openings ends in bounded time.
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "%href(";
  EXPECT_EQ(MarkupRefCount(many), 0);

  TKRTTextColors colors;
  TKRTTextPosData pos;
  EXPECT_FALSE(MarkupRefPosData("%a.*((q)%t%|(q)%", 0, nullptr, 0, 0, colors, ref, pos));
  TKRTBitmapFont font;
  FillFont(font);
  ASSERT_TRUE(MarkupTagPosData("ab%color(info)%c", 0, "color", &font, 0, 0, colors, tag, pos));
  EXPECT_EQ(pos.X, 18);
}

// The markup rules as regular expressions (searched on after each match)
// and the markup scan agree on short texts made of the pieces of tags.
TEST(BitmapFont, MarkupScanMatchesTheRegularExpressions) {
  const char* tokens[] = {"%",   "(",    ")", ")%", "%h(", "%H(",       "%href(", "%HRef(",
                          "%a(", "%_9(", "x", "\r", "%%",  "%href(q)%", "%h()%"};
  std::mt19937 random(75);
  int withTags = 0, withRefs = 0;  // rounds that found some
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (int n = int(random() % 10); n > 0; --n) text += tokens[random() % std::size(tokens)];
    std::vector<std::string> tags, named, refs;
    TMarkupTag tag;
    for (int32_t i = 0; MarkupTagData(text, i, "", tag); ++i)
      tags.push_back(std::to_string(tag.Pos) + " " + std::to_string(tag.Length) + "|" + tag.Name + "|" + tag.Argument);
    for (int32_t i = 0; MarkupTagData(text, i, "h", tag); ++i)
      named.push_back(std::to_string(tag.Pos) + " " + std::to_string(tag.Length) + "|" + tag.Argument);
    TMarkupRef ref;
    for (int32_t i = 0; MarkupRefData(text, i, ref); ++i)
      refs.push_back(std::to_string(ref.Pos) + "|" + ref.Argument + "|" + ref.Text);
    std::vector<std::string> wantTags, wantNamed, wantRefs;
    std::string stripped;
    size_t copied = 0;
    platform::TRegExpr any(R"(%([\w]*?)\((.*?)\)%)", false);
    for (int32_t from = 1; from <= int32_t(text.size()) && any.Exec(text, from);
         from = any.MatchPos() + any.MatchLen()) {
      wantTags.push_back(std::to_string(any.MatchPos()) + " " + std::to_string(any.MatchLen()) + "|" + any.Match(1) +
                         "|" + any.Match(2));
      stripped += text.substr(copied, size_t(any.MatchPos() - 1) - copied);
      copied = size_t(any.MatchPos() - 1 + any.MatchLen());
    }
    stripped += text.substr(copied);
    platform::TRegExpr h(R"(%h\((.*?)\)%)", true);
    for (int32_t from = 1; from <= int32_t(text.size()) && h.Exec(text, from); from = h.MatchPos() + h.MatchLen())
      wantNamed.push_back(std::to_string(h.MatchPos()) + " " + std::to_string(h.MatchLen()) + "|" + h.Match(1));
    platform::TRegExpr r(R"(%href\((.*?)\)%(.*?)%h\((.*?)\)%)", true);
    for (int32_t from = 1; from <= int32_t(text.size()) && r.Exec(text, from); from = r.MatchPos() + r.MatchLen())
      wantRefs.push_back(std::to_string(r.MatchPos(2)) + "|" + r.Match(1) + "|" + r.Match(2));
    ASSERT_EQ(tags, wantTags) << text;
    ASSERT_EQ(named, wantNamed) << text;
    ASSERT_EQ(refs, wantRefs) << text;
    ASSERT_EQ(MarkupStripTags(text, ""), stripped) << text;
    withTags += !tags.empty(), withRefs += !refs.empty();
  }
  EXPECT_GT(withTags, 400);
  EXPECT_GT(withRefs, 200);
}

TEST(BitmapFont, MarkupOfUnclosedTagsIsReadOnce) {
  // 8,000 tag openings (24 KB) that a closing "%" at the end may or may
  // not complete: the first opening takes everything up to it.
  std::string open;
  for (int i = 0; i < 8000; ++i) open += "%a(";
  EXPECT_EQ(MarkupTagCount(open, ""), 0);
  EXPECT_EQ(MarkupTagCount(open + ")%", ""), 1);
  EXPECT_EQ(MarkupTagCount(open + ")%", "A"), 1);
  EXPECT_EQ(MarkupTagCountData(open + ")%").Stripped, "");
  EXPECT_EQ(MarkupPosToTextPos(open, int32_t(open.size())), int32_t(open.size()));
  std::string refs;
  for (int i = 0; i < 8000; ++i) refs += "%href(x)%";
  EXPECT_EQ(MarkupRefCount(refs + "%h("), 0);
  EXPECT_EQ(MarkupRefCount(refs + "%h()%"), 1);
  // Lines of openings, each measured for its alignment.
  std::string lines;
  for (int i = 0; i < 8000; ++i) lines += "\r%a(";
  TKRTBitmapFont font;
  FillFont(font);
  EXPECT_EQ(font.MeasureText(lines, true), font.MeasureText(lines, false));
  TKRTTextColors colors;
  const TKRTTextPosData marked = font.TextPosData(lines, int32_t(lines.size()), fhaRight, fvaTop, true, colors);
  const TKRTTextPosData plain = font.TextPosData(lines, int32_t(lines.size()), fhaRight, fvaTop, false, colors);
  EXPECT_EQ(marked.X, plain.X);
  EXPECT_EQ(marked.Y, plain.Y);
}

TEST(BitmapFont, AssignCopiesGlyphsFamilyAndTellsUsers) {
  TKRTBitmapFont source, target, other;
  FillFont(source);
  source.SetHSpace(3);
  source.FontName = "Small";
  source.Family().Add("Other", "bold").Font = &other;
  struct User : TKRTUpdateAbleComponent {
    int told = 0;
    void NotifyChange(TObject*) override { ++told; }
  } user1, user2;
  target.RegisterUser(&user1);
  target.RegisterUser(&user2);
  target.Assign(&source);
  EXPECT_EQ(target.HSpace(), 3);
  EXPECT_EQ(target.MaxChar(), 128);
  EXPECT_EQ(target.GlyphWidth('a'), 8);
  EXPECT_EQ(target.FontName, "Small");
  EXPECT_EQ(target.StyleFont("bold"), &other);
  EXPECT_EQ(user1.told + user2.told, 2);
  target.UnregisterUser(&user1);
  target.NotifyUsers();
  EXPECT_EQ(user1.told, 1);
  EXPECT_EQ(user2.told, 2);
}

class BitmapFontGL : public test::GLTest {
 protected:
  static constexpr int kSize = 64;
  void SetUp() override {
    MakeContext(kSize, kSize);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, -kSize, 0, -1, 1);  // (0, 0) is the top-left pixel corner
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    rc.StateCache = &cache;
    // The atlas: left half white, right half black.
    TBitmapPixels atlas;
    atlas.Width = atlas.Height = 8;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint8_t v = x < 4 ? 255 : 0;
        atlas.Pixels.insert(atlas.Pixels.end(), {v, v, v, 255});
      }
    FillFont(font);
    test::SetFontAtlas(font, atlas);
  }

  std::vector<uint8_t> Draw(const std::string& text, bool markup) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    font.RenderText(rc, text, fhaLeft, fvaTop, markup, colors);
    glFinish();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  // Every pixel: inside one of the boxes (x0, x1 from the left, rows from
  // the top) its colour, elsewhere black.
  struct Box {
    int x0, x1, top, bottom;
    uint8_t r, g, b;
  };
  static void Expect(const std::vector<uint8_t>& px, const std::vector<Box>& boxes) {
    int wrong = 0;
    for (int row = 0; row < kSize; ++row)
      for (int x = 0; x < kSize; ++x) {
        uint8_t want[3] = {0, 0, 0};
        for (const Box& b : boxes)
          if (x >= b.x0 && x < b.x1 && row >= b.top && row < b.bottom) want[0] = b.r, want[1] = b.g, want[2] = b.b;
        const uint8_t* p = &px[size_t(((kSize - 1 - row) * kSize + x) * 4)];
        if (std::abs(p[0] - want[0]) > 2 || std::abs(p[1] - want[1]) > 2 || std::abs(p[2] - want[2]) > 2)
          if (++wrong < 5)
            ADD_FAILURE() << "pixel " << x << "," << row << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
      }
    EXPECT_EQ(wrong, 0);
  }

  TKRTStateCache cache;
  TRenderContextInfo rc;
  TKRTBitmapFont font;
  TKRTTextColors colors;
};

TEST_F(BitmapFontGL, ColourRunsDrawAtThePredictedPixels) {
  colors.Info = {0, 0, 1, 1};
  // A white; B red; C from the black half of the atlas; "ignore" draws
  // white; "restore" returns to red; a second line in the info colour.
  const auto px = Draw("A%color(#FF0000)%BC%color(ignore)%A%color(restore)%B\r%color(info)%A", true);
  Expect(px, {{0, 6, 0, 8, 255, 255, 255},
              {9, 15, 0, 8, 255, 0, 0},
              {27, 33, 0, 8, 255, 255, 255},
              {36, 42, 0, 8, 255, 0, 0},
              {0, 6, 11, 19, 0, 0, 255}});
}

TEST_F(BitmapFontGL, WithoutMarkupTagsAreCharacters) {
  colors.Base = {0, 1, 0, 1};
  // "%c(x)%": six glyphs of 9 pixels each; "c" of the white half.
  const auto px = Draw("%c(x)% A", false);
  std::vector<Box> boxes;
  for (int i = 0; i < 6; ++i) boxes.push_back({i * 9, i * 9 + 6, 0, 8, 0, 255, 0});
  boxes.push_back({58, 64, 0, 8, 0, 255, 0});  // the space advances 4, without spacing
  Expect(px, boxes);
}

TEST_F(BitmapFontGL, StyleTagSwitchesToTheFamilyFontsGlyphs) {
  TKRTBitmapFont big;
  FillFont(big, 12);
  for (int c = 33; c < 127; ++c) big.GetCharInfo(c)->PixelH = 12;
  big.Material().Assign(&font.Material());
  font.Family().Add("Big", "big").Font = &big;
  // The big font's glyphs, advanced by the starting font's spacing.
  const auto px = Draw("A%style(big)%AA%style(x)%A", true);
  Expect(px, {{0, 6, 0, 8, 255, 255, 255},
              {9, 15, 0, 12, 255, 255, 255},
              {22, 28, 0, 12, 255, 255, 255},
              {35, 41, 0, 8, 255, 255, 255}});
}

// The per-character callback hears each drawn character, space and tab
// (not a line break) with its position and the pen after it, and the pen
// it moves is where the next character starts.
TEST_F(BitmapFontGL, TheCharacterCallbackSeesAndMovesThePen) {
  std::vector<std::pair<int32_t, float>> seen;
  const TKRTFontCharEvent onGlyph = [&](TKRTCustomBitmapFont*, int32_t pos, float& x, float, const TKRTCharInfo*) {
    seen.emplace_back(pos, x);
    if (pos == 2) x -= 9;  // the next glyph draws over this one
  };
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  font.RenderText(rc, "AB C\rA", fhaLeft, fvaTop, false, colors, nullptr, onGlyph);
  glFinish();
  std::vector<uint8_t> px(kSize * kSize * 4);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, float>>{{1, 9}, {2, 18}, {3, 13}, {4, 22}, {6, 9}}));
  // A at 0, B at 9, the space moved back to 9 + 4, "C" (the atlas's black
  // half) at 13 over B's right columns, the second line's A at 0.
  Expect(px, {{0, 6, 0, 8, 255, 255, 255}, {9, 13, 0, 8, 255, 255, 255}, {0, 6, 11, 19, 255, 255, 255}});
}

// Each position the queries report is where the drawing's pen stands after
// that character, for every alignment: lines of different widths start at
// the same place in both, a space moves both by its width alone, and glyphs
// of a style font by the starting font's spacing.
TEST_F(BitmapFontGL, PositionsAreWhereTheGlyphsAreDrawnInEachAlignment) {
  TKRTBitmapFont big;
  FillFont(big, 12);
  big.SetHSpace(3);
  big.Material().Assign(&font.Material());
  font.Family().Add("Big", "big").Font = &big;
  const std::string text = "A B\r%style(big)%CDE\rF";
  // The lines measure 9 + 5 + 9, 3 x 15 and 9.
  struct Case {
    const char* what;
    int32_t hAlign;
    int32_t firstLineStart;
  } cases[] = {{"left", fhaLeft, 0}, {"right", fhaRight, -23}, {"centre", fhaCenter, -12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<int32_t, TTexPoint>> drawn;  // position, pen after it
    const TKRTFontCharEvent onGlyph = [&](TKRTCustomBitmapFont*, int32_t pos, float& x, float y, const TKRTCharInfo*) {
      drawn.push_back({pos, {x, y}});
    };
    const TTexPoint offset{32, 0};
    font.RenderText(rc, text, c.hAlign, fvaTop, true, colors, &offset, onGlyph);
    ASSERT_EQ(drawn.size(), 7u);
    for (const auto& [pos, pen] : drawn) {
      const TKRTTextPosData at = font.TextPosData(text, pos, c.hAlign, fvaTop, true, colors);
      EXPECT_EQ(float(at.X) + offset.x, pen.x) << "after position " << pos;
      EXPECT_EQ(float(at.Y) + offset.y, pen.y) << "after position " << pos;
    }
    // Before the first character: the first line's start, left of the
    // origin by its width (right) or half of it (centre).
    const TKRTTextPosData start = font.TextPosData(text, 0, c.hAlign, fvaTop, true, colors);
    EXPECT_EQ(start.X, c.firstLineStart);
    EXPECT_EQ(float(start.X + 9) + offset.x, drawn[0].second.x);
  }
}

}  // namespace
