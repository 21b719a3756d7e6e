/*
 * Measures, wraps and draws byte strings in a bitmap font, optionally with inline markup of the
 * form %name(argument)% that changes colour or style without taking up width. Measuring, wrapping
 * and position lookup read the text through one tag-consuming helper; drawing parses tags itself,
 * because a style change there also swaps the bound material. Style tags are resolved through the
 * font family of the font the call was made on, so a line can mix several font objects. Tags are
 * found with cached regular expressions built from a shared keyword table, and colour tags share
 * one stack of saved colours. The regular expressions count positions from 1 while string indices
 * count from 0, hence the many additions and subtractions of one.
 */
#include "scene/bitmapfont.h"

#include <algorithm>
#include <map>

#include "base/scalar.h"
#include "base/texthelpers.h"
#include "platform/regexpr.h"
#include "render/material.h"
#include "render/opengl.h"

namespace engine {

using platform::TRegExpr;

// ---------------------------------------------------------------------------
// Markup keywords, expressions and colours

TMarkupKeywords& MarkupKeywords() {
  // One table for the whole program, handed out by reference. The expressions are built from it at
  // each call, so a changed keyword takes effect with the next text parsed.
  static TMarkupKeywords keywords;
  return keywords;
}

std::vector<TVector4f>& MarkupColorStack() {
  // Shared by all texts: the ignore argument pushes onto it, the restore argument pops from it,
  // and RenderText empties it before a marked-up text.
  static std::vector<TVector4f> stack;
  return stack;
}

namespace {

// Group 1 is the name, which may be empty, and group 2 the argument. Both are lazy, so a tag ends
// at the first ")%" after its opening.
constexpr std::string_view kAnyTag = R"(%([\w]*?)\((.*?)\)%)";

// Compiled expressions by text; the keywords rarely change, so the cache
// stays small (it is emptied when it grows past a few dozen).
TRegExpr& Expr(const std::string& pattern, bool ignoreCase) {
  static std::map<std::string, std::unique_ptr<TRegExpr>> cache;
  // The prefix keeps the case-sensitive and case-insensitive forms of the same pattern apart.
  const std::string key = (ignoreCase ? "i:" : "c:") + pattern;
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;
  // Clearing destroys the expressions handed out earlier, so a returned reference must be used at
  // once and not kept across another call. The object also holds its last match, which the next
  // Exec on it replaces.
  if (cache.size() > 32) cache.clear();
  auto expr = std::make_unique<TRegExpr>(pattern, ignoreCase);
  return *cache.emplace(key, std::move(expr)).first->second;
}

TRegExpr& AnyTagExpr() { return Expr(std::string(kAnyTag), false); }

// "%" tag "\((.*?)\)%" with the name quoted; any tag when the name is empty.
TRegExpr& NamedTagExpr(std::string_view tag) {
  // An empty tag changes the group numbers: the any-tag expression has the name in group 1 and the
  // argument in group 2, while the named one has the argument in group 1.
  if (tag.empty()) return AnyTagExpr();
  return Expr("%" + platform::QuoteRegExprMetaChars(tag) + R"(\((.*?)\)%)", true);
}

// Matches a whole reference: the opening tag with its argument in group 1, the enclosed text in
// group 2, and the closing tag with its argument in group 3.
TRegExpr& RefExpr() {
  const TMarkupKeywords& k = MarkupKeywords();
  return Expr("%" + platform::QuoteRegExprMetaChars(k.TagRefOpen) + R"(\((.*?)\)%(.*?)%)" +
                  platform::QuoteRegExprMetaChars(k.TagRefClose) + R"(\((.*?)\)%)",
              true);
}

// A tag starting exactly at index i (0-based): its end (0-based, exclusive),
// name and argument.
struct Tag {
  size_t End = 0;
  std::string Name, Arg;
};

// Leaves tag untouched when it returns false. The test for "%" comes first so that ordinary
// characters cost no expression match.
bool TagAt(std::string_view text, size_t i, Tag& tag) {
  if (i >= text.size() || text[i] != '%') return false;
  TRegExpr& e = AnyTagExpr();
  if (!e.Exec(text, int32_t(i) + 1, true)) return false;
  tag.End = i + size_t(e.MatchLen());
  tag.Name = e.Match(1);
  tag.Arg = e.Match(2);
  return true;
}

// Expects a hex digit; MarkupColor checks that before calling. Setting bit 0x20 turns capitals
// into small letters, so 'B' and 'b' both give 11.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace

// Resolves a colour tag's argument: first the named colours, then the stack operations, last a hex
// number. What cannot be read as any of these gives the base colour, so a mistyped argument does
// not stop the text.
TVector4f MarkupColor(std::string_view argument, const TVector4f& current, const TKRTTextColors& colors) {
  const TMarkupKeywords& k = MarkupKeywords();
  const std::string arg = LowerCase(argument);
  if (arg == LowerCase(k.ArgAttention)) return colors.Attention;
  if (arg == LowerCase(k.ArgInfo)) return colors.Info;
  if (arg == LowerCase(k.ArgExtraInfo)) return colors.ExtraInfo;
  if (arg == LowerCase(k.ArgWarning)) return colors.Warning;
  // Saves the colour in effect and continues in white, keeping the current alpha; a later restore
  // argument brings the saved colour back.
  if (arg == LowerCase(k.ArgIgnore)) {
    MarkupColorStack().push_back(current);
    return {1, 1, 1, current.w};
  }
  if (arg == LowerCase(k.ArgRestore)) {
    auto& stack = MarkupColorStack();
    // A restore with nothing saved changes nothing.
    if (stack.empty()) return current;
    const TVector4f c = stack.back();
    stack.pop_back();
    return c;
  }
  std::string_view hex = argument;
  while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\t')) hex.remove_prefix(1);
  while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\t')) hex.remove_suffix(1);
  if (!hex.empty() && (hex.front() == '#' || hex.front() == '$')) hex.remove_prefix(1);
  // An empty argument passes this test, as there is no digit to fail it, and is turned away by the
  // count of pairs below.
  if (!std::all_of(hex.begin(), hex.end(), [](char c) { return engine::IsHexDigit(c); })) return colors.Base;
  // An odd last digit is dropped, so seven digits count as three pairs.
  const size_t pairs = hex.size() / 2;
  if (pairs < 3) return colors.Base;
  auto byte = [&](size_t i) { return float(HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1])) / 255.0f; };
  // "#FF8000" gives red 255/255 = 1, green 128/255 = about 0.5 and blue 0. Without a fourth pair
  // the alpha is the base colour's.
  return {byte(0), byte(1), byte(2), pairs >= 4 ? byte(3) : colors.Base.w};
}

// ---------------------------------------------------------------------------
// TFontFamily

TFontFamilyMember& TFontFamily::Add(const std::string& fontName, const std::string& styleName) {
  // A new member draws with font_ until its Font is set. Members are allocated one by one, so the
  // returned reference stays valid when the list grows.
  members_.push_back(std::make_unique<TFontFamilyMember>(TFontFamilyMember{fontName, styleName, font_}));
  return *members_.back();
}

// ---------------------------------------------------------------------------
// TKRTCustomBitmapFont

TKRTCustomBitmapFont::TKRTCustomBitmapFont(TComponent* owner)
    : TKRTUpdateAbleComponent(owner),
      material_(std::make_unique<TKRTMaterial>(this)),
      charInfos_(256),
      family_(std::make_unique<TFontFamily>(this)) {}

TKRTCustomBitmapFont::~TKRTCustomBitmapFont() = default;

// Negative sizes count as 0. Resizing may move the table, so pointers from GetCharInfo must not be
// kept across this call.
void TKRTCustomBitmapFont::SetMaxChar(int32_t n) { charInfos_.resize(size_t(std::max(n, 0))); }

// Null for a code outside 0 to MaxChar() - 1; callers have to test for it, since the table can be
// made smaller than the 256 entries it starts with.
TKRTCharInfo* TKRTCustomBitmapFont::GetCharInfo(int32_t code) {
  return code < 0 || code >= MaxChar() ? nullptr : &charInfos_[size_t(code)];
}

const TKRTCharInfo* TKRTCustomBitmapFont::GetCharInfo(int32_t code) const {
  return code < 0 || code >= MaxChar() ? nullptr : &charInfos_[size_t(code)];
}

int32_t TKRTCustomBitmapFont::GlyphWidth(int32_t code) const {
  const TKRTCharInfo* info = GetCharInfo(code);
  return info ? info->Width : 0;
}

TVector4f TKRTCustomBitmapFont::GlyphTexCoords(int32_t code) const {
  const TKRTCharInfo* info = GetCharInfo(code);
  return info ? info->Rect : TVector4f{};
}

// Duplicates are not filtered: a user registered twice is notified twice and needs two calls of
// UnregisterUser. The list keeps bare pointers, so a user has to unregister before it is
// destroyed.
void TKRTCustomBitmapFont::RegisterUser(TKRTUpdateAbleComponent* user) { users_.push_back(user); }

void TKRTCustomBitmapFont::UnregisterUser(TKRTUpdateAbleComponent* user) {
  auto it = std::find(users_.begin(), users_.end(), user);
  if (it != users_.end()) users_.erase(it);
}

void TKRTCustomBitmapFont::NotifyUsers() {
  // Runs backwards and tests the index again, because a user may unregister itself or others while
  // it is being notified.
  for (size_t i = users_.size(); i-- > 0;)
    if (i < users_.size()) users_[i]->NotifyChange(this);
}

// Copies spacing, glyph table, character height, family and font name from another font; the
// material and the registered users stay this font's own. A source of another kind is left to the
// base class.
void TKRTCustomBitmapFont::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TKRTCustomBitmapFont*>(source);
  if (!other) {
    TKRTUpdateAbleComponent::Assign(source);
    return;
  }
  hSpace_ = other->hSpace_;
  vSpace_ = other->vSpace_;
  charInfos_ = other->charInfos_;
  CharHeight = other->CharHeight;
  family_->Clear();
  for (int32_t i = 0; i < other->family_->Count(); ++i) {
    const TFontFamilyMember& m = other->family_->Member(i);
    // Only the pointer is copied: the member refers to the same font object as the source's
    // member.
    family_->Add(m.FontName, m.StyleName).Font = m.Font;
  }
  FontName = other->FontName;
}

void TKRTBitmapFont::Assign(const TPersistent* source) {
  TKRTCustomBitmapFont::Assign(source);
  // Comes last, so that users who read the font in their notification find the copied values.
  NotifyUsers();
}

// The first member of that name wins. For an unknown style it returns -1 and gives this font; for
// a known one, font receives the member's pointer, which may be null, so callers fall back
// themselves. Passing null for font asks for the index alone.
int32_t TKRTCustomBitmapFont::FindStyle(std::string_view styleName, TKRTCustomBitmapFont** font) {
  for (int32_t i = 0; i < family_->Count(); ++i)
    if (SameText(family_->Member(i).StyleName, styleName)) {
      if (font) *font = family_->Member(i).Font;
      return i;
    }
  if (font) *font = this;
  return -1;
}

TKRTCustomBitmapFont* TKRTCustomBitmapFont::StyleFont(std::string_view styleName) {
  TKRTCustomBitmapFont* font = this;
  FindStyle(styleName, &font);
  return font ? font : this;
}

int32_t TKRTCustomBitmapFont::StyleIndex(std::string_view styleName) { return FindStyle(styleName, nullptr); }

// A style missing from the family gives the component's Name, as does an index out of range in
// StyleFontNameByIndex.
std::string TKRTCustomBitmapFont::StyleFontName(std::string_view styleName) {
  const int32_t i = FindStyle(styleName, nullptr);
  return i >= 0 ? family_->Member(i).FontName : Name;
}

std::string TKRTCustomBitmapFont::StyleFontNameByIndex(int32_t index) const {
  return index >= 0 && index < family_->Count() ? family_->Member(index).FontName : Name;
}

std::string TKRTCustomBitmapFont::StyleNameByIndex(int32_t index) const {
  return index >= 0 && index < family_->Count() ? family_->Member(index).StyleName : "default";
}

// The width of a character in this font: a tab is the tab glyph when it has
// a width, else the space; codes below 32 have none.
int32_t TKRTCustomBitmapFont::CharWidth(unsigned char c) const {
  if (c == 9) {
    const int32_t tab = GlyphWidth(9);
    return tab > 0 ? tab : GlyphWidth(32);
  }
  return c >= 32 ? GlyphWidth(c) : 0;
}

namespace {

// The pen advance of a character: its width plus the spacing of its font.
int32_t Advance(const TKRTCustomBitmapFont* font, unsigned char c) {
  const int32_t w = font->CharWidth(c);
  // A character without width gets no spacing either, so control characters such as the line feed
  // of "\r\n" do not shift the pen.
  return w > 0 ? w + font->HSpace() : 0;
}

// With markup, a tag at i is consumed: a style tag switches the font (the
// base font for an unknown style); the caller learns of colour tags through
// onColor. Returns true when a tag was consumed (i then points after it).
template <class OnColor>
bool ConsumeTag(std::string_view text, size_t& i, bool markup, TKRTCustomBitmapFont* base, TKRTCustomBitmapFont*& font,
                OnColor&& onColor, int32_t* styleIndex = nullptr) {
  Tag tag;
  if (!markup || !TagAt(text, i, tag)) return false;
  const TMarkupKeywords& k = MarkupKeywords();
  if (SameText(tag.Name, k.TagStyle)) {
    // The lookup starts from the base font and not from the current one, so styles replace each
    // other instead of nesting.
    TKRTCustomBitmapFont* styled = base;
    const int32_t index = base->FindStyle(tag.Arg, &styled);
    font = styled ? styled : base;
    if (styleIndex) *styleIndex = index;
  } else if (SameText(tag.Name, k.TagColor)) {
    onColor(tag.Arg);
  }
  // Tags of other names, such as those around a reference, are skipped as well: they have no
  // effect here and no width.
  i = tag.End;
  return true;
}

void NoColor(const std::string&) {}

}  // namespace

// The width of the first line only: it stops at a carriage return. For a later line, callers pass
// the text from that line's start.
int32_t TKRTCustomBitmapFont::LineWidth(std::string_view text, bool markup) {
  TKRTCustomBitmapFont* font = this;
  int32_t sum = 0;
  for (size_t i = 0; i < text.size();) {
    if (ConsumeTag(text, i, markup, this, font, NoColor)) continue;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 13) break;
    sum += Advance(font, c);
    ++i;
  }
  return sum;
}

TKRTTextSize TKRTCustomBitmapFont::MeasureText(std::string_view text, bool markup) {
  if (text.empty()) return {};
  TKRTCustomBitmapFont* font = this;
  // The first line counts with this font's height. Each carriage return then adds the height and
  // spacing of the font in effect there: 16 high with spacing 2, two lines of one font give 16 +
  // 18 = 34.
  TKRTTextSize size{0, CharHeight};
  int32_t line = 0;
  for (size_t i = 0; i < text.size();) {
    if (ConsumeTag(text, i, markup, this, font, NoColor)) continue;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 13) {
      size.Width = std::max(size.Width, line);
      line = 0;
      size.Height += font->CharHeight + font->VSpace();
    } else {
      line += Advance(font, c);
    }
    ++i;
  }
  size.Width = std::max(size.Width, line);
  return size;
}

// Breaks lines at spaces and tabs so that they fit maxWidth, replacing the space or tab by "\r\n"
// and keeping the "\r\n" already there. A word wider than maxWidth is not split; its line runs on
// to the next space or tab. Tags are consumed whole, so a space inside an argument is no place to
// break.
std::string TKRTCustomBitmapFont::WrapText(std::string_view text, int32_t maxWidth, bool markup) {
  std::string result;
  TKRTCustomBitmapFont* font = this;
  size_t from = 0;  // start of the current line
  int32_t sum = 0;
  bool hasBreak = false;  // a space or tab after the line start was seen
  size_t breakPos = 0;
  TKRTCustomBitmapFont* breakFont = this;  // the font in effect at the break
  for (size_t i = 0; i < text.size();) {
    if (ConsumeTag(text, i, markup, this, font, NoColor)) continue;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    sum += Advance(font, c);
    bool forced = false;
    if (c == 13 && i + 1 < text.size() && text[i + 1] == 10) {
      ++i;  // the break falls on the line feed
      // Excludes a space at the very start of a line, which would otherwise produce an empty line.
      forced = true;
    } else if ((c == ' ' || c == 9) && i > from) {
      hasBreak = true;
      breakPos = i;
      breakFont = font;
    }
    // With advances of 10 and maxWidth 50, "aaa bbb" reaches 60 at the second b; the break noted
    // at index 3 ends the line as "aaa", and reading resumes at index 4.
    if (!forced && (sum <= maxWidth || !hasBreak)) {
      ++i;
      continue;
    }
    size_t next;
    if (forced) {
      result.append(text.substr(from, i + 1 - from));
      next = i + 1;
    } else {
      result.append(text.substr(from, breakPos - from));
      result += "\r\n";
      next = breakPos + 1;
      // The text after the break is read a second time, including its tags, so the font must go
      // back to what it was at the break.
      font = breakFont;
    }
    from = i = next;
    sum = 0;
    hasBreak = false;
  }
  // The last line has no break to end it and is added here; from can equal the text's length when
  // a break fell on the last character.
  result.append(text.substr(std::min(from, text.size())));
  return result;
}

// The horizontal offset of the text's first line: 0 when left-aligned, else its full or half width
// times sign. Drawing passes -1 to begin left of the origin, while TextPosData passes +1.
int32_t TKRTCustomBitmapFont::StartX(std::string_view text, int32_t hAlign, bool markup, int32_t sign) {
  if (hAlign == fhaRight) return sign * LineWidth(text, markup);
  if (hAlign == fhaCenter) return sign * FloatRound(float(LineWidth(text, markup)) * 0.5f);
  return 0;
}

int32_t TKRTCustomBitmapFont::StartY(std::string_view text, int32_t vAlign) {
  if (vAlign != fvaCenter && vAlign != fvaBottom) return 0;
  const int32_t lines = 1 + int32_t(std::count(text.begin(), text.end(), '\r'));
  const int32_t h = lines * (CharHeight + vSpace_) - vSpace_;
  return vAlign == fvaBottom ? h : FloatRound(float(h) * 0.5f);
}

// Walks the first pos bytes as drawing would and reports the pen, colour and style index reached.
// A position outside the text is clamped to its ends, and a tag beginning before pos is applied in
// full even when it ends after it.
TKRTTextPosData TKRTCustomBitmapFont::TextPosData(std::string_view text, int32_t pos, int32_t hAlign, int32_t vAlign,
                                                  bool markup, const TKRTTextColors& colors) {
  TKRTTextPosData r;
  r.Color = colors.Base;
  r.X = StartX(text, hAlign, markup, +1);
  r.Y = StartY(text, vAlign);
  TKRTCustomBitmapFont* font = this;
  const size_t end = size_t(std::clamp<int32_t>(pos, 0, int32_t(text.size())));
  for (size_t i = 0; i < end;) {
    // The colour reached so far goes in as the current one, which the ignore and restore arguments
    // depend on.
    auto onColor = [&](const std::string& arg) { r.Color = MarkupColor(arg, r.Color, colors); };
    if (ConsumeTag(text, i, markup, this, font, onColor, &r.StyleIndex)) continue;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 13) {
      // The new line is aligned by its own width, so X starts afresh instead of returning to the
      // first line's start.
      r.X = StartX(text.substr(i + 1), hAlign, markup, +1);
      r.Y -= font->CharHeight + font->VSpace();
    } else {
      r.X += Advance(font, c);
    }
    ++i;
  }
  return r;
}

void TKRTCustomBitmapFont::RenderText(TRenderContextInfo& rci, std::string_view text, int32_t hAlign, int32_t vAlign,
                                      bool markup, const TKRTTextColors& colors, const TTexPoint* offset,
                                      const TKRTFontCharEvent& callback) {
  const float offX = offset ? offset->x : 0, offY = offset ? offset->y : 0;
  float x = float(StartX(text, hAlign, markup, -1)) + offX;
  float y = float(StartY(text, vAlign)) + offY;
  TKRTCustomBitmapFont* font = this;
  TVector4f color = colors.Base;
  // Colours saved by an earlier text that lacked its restore must not appear in this one.
  if (markup) MarkupColorStack().clear();

  font->Material().BindForRender(rci);
  // Without markup the colour cannot change, so it is set once; with markup it is sent with each
  // vertex.
  if (!markup) glColor4f(color.x, color.y, color.z, color.w);
  glBegin(GL_QUADS);
  auto vertex = [&](float vx, float vy, float u, float v) {
    // The alpha is the base colour's throughout, so a whole text can be faded through it, whatever
    // alpha a colour tag gives.
    if (markup) glColor4f(color.x, color.y, color.z, colors.Base.w);
    glTexCoord2f(u, v);
    glVertex4f(vx, vy, 0, 1);
  };
  for (size_t i = 0; i < text.size();) {
    if (markup && text[i] == '%') {
      Tag tag;
      if (TagAt(text, i, tag)) {
        const TMarkupKeywords& k = MarkupKeywords();
        if (SameText(tag.Name, k.TagStyle)) {
          TKRTCustomBitmapFont* next = StyleFont(tag.Arg);
          if (next != font) {
            // OpenGL allows no material change between glBegin and glEnd, so the batch is closed,
            // the old font's material unbound and the new one bound before a new batch opens. A
            // style leading to the same font skips this and keeps the batch.
            glEnd();
            font->Material().UnbindAfterRender(rci);
            font = next;
            font->Material().BindForRender(rci);
            glBegin(GL_QUADS);
          }
        } else if (SameText(tag.Name, k.TagColor)) {
          const TVector4f c = MarkupColor(tag.Arg, color, colors);
          color = {c.x, c.y, c.z, color.w};
        }
        // A "%" that starts no tag does not get here and is drawn as an ordinary character.
        i = tag.End;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int32_t textPos = int32_t(i) + 1;
    if (c == ' ' || c == 9) {
      x += float(font->GlyphWidth(32));
      // The callback gets the 1-based text position and the pen after the character. It runs
      // inside the open glBegin batch, so it must not change OpenGL state that is forbidden there.
      if (callback) callback(font, textPos, x, y, font->GetCharInfo(c));
    } else if (c == 13) {
      x = float(StartX(text.substr(i + 1), hAlign, markup, -1)) + offX;
      y -= float(font->CharHeight + font->VSpace());
    } else if (c > 32) {
      if (const TKRTCharInfo* info = font->GetCharInfo(c)) {
        // Rect holds the left and top texture coordinates in x and y, the right and bottom ones in
        // z and w. The quad has the glyph's pixel size, which may differ from the Width that moves
        // the pen.
        const float left = x - float(info->OffsX), top = y - float(info->OffsY);
        vertex(left, top, info->Rect.x, info->Rect.y);
        vertex(left, top - float(info->PixelH), info->Rect.x, info->Rect.w);
        vertex(left + float(info->PixelW), top - float(info->PixelH), info->Rect.z, info->Rect.w);
        vertex(left + float(info->PixelW), top, info->Rect.z, info->Rect.y);
        // A glyph without width is still drawn, but it neither moves the pen nor reaches the
        // callback.
        if (info->Width > 0) {
          x += float(info->Width + hSpace_);
          if (callback) callback(font, textPos, x, y, info);
        }
      }
    }
    ++i;
  }
  glEnd();
  // The font current at the end is the one whose material is bound; it need not be the one the
  // text began with.
  font->Material().UnbindAfterRender(rci);
}

// ---------------------------------------------------------------------------
// Markup operations

int32_t MarkupPosToTextPos(std::string_view text, int32_t pos) {
  int32_t count = 0;
  Tag tag;
  for (size_t i = 0; int64_t(i) < pos;) {
    if (i >= text.size()) return count + int32_t(pos - int64_t(i));  // past the text: one step each
    if (TagAt(text, i, tag)) i = tag.End;
    ++count;
    ++i;
  }
  return count;
}

namespace {

// Calls f(expr) for each successive match of expr in text until f answers
// false.
template <class F>
void ForEachMatch(TRegExpr& e, std::string_view text, F&& f) {
  // Positions count from 1, and matches do not overlap. Stepping on by at least one keeps an empty
  // match from looping for ever. The callback must read what it needs before the expression is
  // used again.
  int32_t from = 1;
  while (from <= int32_t(text.size()) && e.Exec(text, from)) {
    if (!f(e)) return;
    from = e.MatchPos() + std::max<int32_t>(e.MatchLen(), 1);
  }
}

}  // namespace

int32_t MarkupRefCount(std::string_view text) {
  int32_t n = 0;
  ForEachMatch(RefExpr(), text, [&](TRegExpr&) { return ++n, true; });
  return n;
}

// index counts from 0. Pos is the 1-based start of the enclosed text, not of the opening tag; ref
// is written only when the reference exists.
bool MarkupRefData(std::string_view text, int32_t index, TMarkupRef& ref) {
  if (index < 0) return false;
  int32_t n = 0;
  bool found = false;
  ForEachMatch(RefExpr(), text, [&](TRegExpr& e) {
    if (n++ < index) return true;
    ref = {e.MatchPos(2), e.Match(1), e.Match(2)};
    found = true;
    return false;
  });
  return found;
}

bool MarkupTagData(std::string_view text, int32_t index, std::string_view tag, TMarkupTag& data) {
  if (index < 0) return false;
  int32_t n = 0;
  bool found = false;
  ForEachMatch(NamedTagExpr(tag), text, [&](TRegExpr& e) {
    if (n++ < index) return true;
    data.Pos = e.MatchPos();
    data.Length = e.MatchLen();
    // The argument's group depends on which expression NamedTagExpr chose. Name is filled only for
    // a search over all tags, since otherwise the caller already knows it.
    data.Argument = e.Match(tag.empty() ? 2 : 1);
    data.Name = tag.empty() ? e.Match(1) : std::string();
    found = true;
    return false;
  });
  return found;
}

int32_t MarkupTagCount(std::string_view text, std::string_view tag) {
  int32_t n = 0;
  ForEachMatch(NamedTagExpr(tag), text, [&](TRegExpr&) { return ++n, true; });
  return n;
}

int32_t MarkupStyleTagCount(std::string_view text) { return MarkupTagCount(text, MarkupKeywords().TagStyle); }
int32_t MarkupColorTagCount(std::string_view text) { return MarkupTagCount(text, MarkupKeywords().TagColor); }

TMarkupTagCounts MarkupTagCountData(std::string_view text) {
  TMarkupTagCounts r;
  const TMarkupKeywords& k = MarkupKeywords();
  // The 1-based position of the first character not yet copied. For "a%x(1)%b" the match at 2 has
  // length 6: "a" is copied, this becomes 8, and the final append adds "b", giving "ab".
  int32_t copied = 1;
  ForEachMatch(AnyTagExpr(), text, [&](TRegExpr& e) {
    ++r.All;
    const std::string name = e.Match(1);
    // The comparison adds 1 or 0. Tags of other names, closing reference tags among them, show up
    // in All alone.
    r.Color += SameText(name, k.TagColor);
    r.Style += SameText(name, k.TagStyle);
    r.RefOpen += SameText(name, k.TagRefOpen);
    r.Stripped.append(text.substr(size_t(copied - 1), size_t(e.MatchPos() - copied)));
    copied = e.MatchPos() + e.MatchLen();
    return true;
  });
  r.Stripped.append(text.substr(std::min(size_t(copied - 1), text.size())));
  return r;
}

// Removes the tags themselves and keeps the text between them; an empty tag name removes tags of
// every name.
std::string MarkupStripTags(std::string_view text, std::string_view tag) {
  std::string r;
  int32_t copied = 1;
  ForEachMatch(NamedTagExpr(tag), text, [&](TRegExpr& e) {
    r.append(text.substr(size_t(copied - 1), size_t(e.MatchPos() - copied)));
    copied = e.MatchPos() + e.MatchLen();
    return true;
  });
  r.append(text.substr(std::min(size_t(copied - 1), text.size())));
  return r;
}

TKRTTextPosData MarkupTextPosData(std::string_view text, int32_t pos, TKRTCustomBitmapFont* font, int32_t hAlign,
                                  int32_t vAlign, const TKRTTextColors& colors) {
  if (!font) {
    TKRTTextPosData r;
    r.Color = colors.Base;
    return r;
  }
  return font->TextPosData(text, pos, hAlign, vAlign, true, colors);
}

bool MarkupRefPosData(std::string_view text, int32_t index, TKRTCustomBitmapFont* font, int32_t hAlign, int32_t vAlign,
                      const TKRTTextColors& colors, TMarkupRef& ref, TKRTTextPosData& pos) {
  // The call without a font fills pos with the base colour and defaults, so pos is usable even
  // when the function returns false.
  pos = MarkupTextPosData({}, 0, nullptr, hAlign, vAlign, colors);
  if (!font || !MarkupRefData(text, index, ref)) return false;
  // Pos counts from 1 and TextPosData takes the number of bytes before the place, hence the -1.
  // The opening tag lies before it and is skipped without width.
  pos = font->TextPosData(text, ref.Pos - 1, hAlign, vAlign, true, colors);
  return true;
}

bool MarkupTagPosData(std::string_view text, int32_t index, std::string_view tag, TKRTCustomBitmapFont* font,
                      int32_t hAlign, int32_t vAlign, const TKRTTextColors& colors, TMarkupTag& data,
                      TKRTTextPosData& pos) {
  pos = MarkupTextPosData({}, 0, nullptr, hAlign, vAlign, colors);
  if (!font || !MarkupTagData(text, index, tag, data)) return false;
  // The walk stops just before the tag, so the result shows the colour and style in effect ahead
  // of it, not those it sets.
  pos = font->TextPosData(text, data.Pos - 1, hAlign, vAlign, true, colors);
  return true;
}

}  // namespace engine
