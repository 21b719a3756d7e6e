/*
 * Measures, wraps and draws text in bitmap fonts, and reads the markup in it. The layout methods
 * walk the text byte by byte; with markup on, a TMarkupTagScanner recognises tags, which switch
 * the style font or the colour and take no room. RenderText and TextPosData share StartX and
 * StartY and advance alike, so queried positions match the drawn glyphs; y grows upward and falls
 * with each line. The functions at the end find, count and strip tags without needing a font. The
 * keywords and the colour stack are shared by all fonts and have no locking.
 */
#include "scene/text/bitmapfont.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/files/texthelpers.h"
#include "base/maths/scalar.h"
#include "render/context/opengl.h"
#include "render/materials/material.h"

namespace engine {

// ---------------------------------------------------------------------------
// Markup keywords, expressions and colours

TMarkupKeywords& MarkupKeywords() {
  // One set for the whole program: changing a keyword changes how every later text is read.
  static TMarkupKeywords keywords;
  return keywords;
}

std::vector<TVector4f>& MarkupColorStack() {
  // MarkupColor pushes and pops here as it meets ignore and restore tags. RenderText empties the
  // stack before drawing marked-up text, so unbalanced tags in one text do not reach the next.
  static std::vector<TVector4f> stack;
  return stack;
}

namespace {

// Markup is scanned by hand in one pass: a tag "%name(argument)%" ends at
// the first ")%" after its "(", and a reference "%href(a)%text%h(b)%" takes
// the first ")%", then the first "%h(", then the first ")%" after that.
// Each kind of search remembers its last answer, so that searching on from
// each "%" of a text does not scan the rest of the text again: "%a(" a
// thousand times is read once, not a thousand times.

bool IsWordChar(char c) {
  // ASCII ranges instead of isalnum, so the locale has no influence on what counts as a tag name.
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}

// Whether pattern occurs in text at at, ASCII case ignored when asked.
bool OccursAt(std::string_view text, size_t at, std::string_view pattern, bool ignoreCase) {
  // The first test keeps the unsigned subtraction in the second from wrapping round.
  if (at > text.size() || text.size() - at < pattern.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k) {
    const char a = text[at + k], b = pattern[k];
    // Case is folded for ASCII alone; bytes from 128 up must match exactly, whatever tolower makes
    // of them in the current locale.
    if (a != b &&
        !(ignoreCase && std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)) &&
          static_cast<unsigned char>(a) < 128 && static_cast<unsigned char>(b) < 128))
      return false;
  }
  return true;
}

// The first occurrence of a pattern at or after a position. Answers are
// remembered as a range [lo, found] with no occurrence before found, so that
// searches from rising positions read each character once.
class TForwardFinder {
 public:
  static constexpr size_t npos = std::string_view::npos;
  TForwardFinder(std::string_view text, std::string pattern, bool ignoreCase)
      : text_(text), pattern_(std::move(pattern)), ignoreCase_(ignoreCase) {}

  // In "%a(%a(x)%" a search for ")%" from 3 scans and finds 7; a later search from 6 lies inside
  // the known range 3 .. 7 and returns 7 without reading anything. A remembered npos answers every
  // later position the same way.
  size_t Find(size_t from) {
    if (known_ && from >= lo_ && (found_ == npos || from <= found_)) return found_;
    if (known_ && from < lo_) {
      // Only the part before the known range is new.
      const size_t hit = Scan(from, lo_);
      // Whether or not the gap held a match, the range now starts at from; without one the old
      // answer is still the first occurrence.
      lo_ = from;
      if (hit != npos) found_ = hit;
      return found_;
    }
    // Either the first search or one from beyond the last answer, so the remembered range starts
    // over.
    known_ = true;
    lo_ = from;
    found_ = Scan(from, text_.size());
    return found_;
  }

 private:
  // The first occurrence starting in [from, to), else npos.
  size_t Scan(size_t from, size_t to) const {
    if (!ignoreCase_) {
      // The search may read on past to, so a hit there is rejected. npos fails the same
      // comparison, being the largest size_t.
      const size_t at = text_.find(pattern_, from);
      return at < to ? at : npos;
    }
    for (size_t at = from; at < to && at < text_.size(); ++at)
      if (OccursAt(text_, at, pattern_, true)) return at;
    return npos;
  }

  std::string_view text_;
  std::string pattern_;
  bool ignoreCase_;
  bool known_ = false;
  size_t lo_ = 0, found_ = npos;
};

// A tag or reference found in a text: its start and end (0-based, end
// exclusive) and its parts as [start, end) ranges.
struct TMarkupMatch {
  size_t Start = 0, End = 0;
  size_t Name[2] = {0, 0}, Arg[2] = {0, 0}, Text[2] = {0, 0};
  // Returns a copy, so the part stays valid after the text is gone.
  std::string Part(std::string_view text, const size_t (&range)[2]) const {
    return std::string(text.substr(range[0], range[1] - range[0]));
  }
};

}  // namespace

// The tags of one text, read with finders that persist from one "%" to the
// next.
class TMarkupTagScanner {
 public:
  // The scanner and its finder hold views, so the text must outlive them.
  explicit TMarkupTagScanner(std::string_view text) : text_(text), close_(text, ")%", false) {}
  std::string_view Text() const { return text_; }

  // A tag of any name starting at i.
  bool TagAt(size_t i, TMarkupMatch& m) {
    if (i >= text_.size() || text_[i] != '%') return false;
    // In "%name(arg)%" the name is [1, 5), the argument [6, 9) and End is 11. The name may be
    // empty, so "%(x)%" is a tag too.
    size_t j = i + 1;
    while (j < text_.size() && IsWordChar(text_[j])) ++j;
    if (j >= text_.size() || text_[j] != '(') return false;
    // The argument runs to the first ")%" whatever lies between, so it may contain brackets,
    // single percent signs and line breaks.
    const size_t close = close_.Find(j + 1);
    if (close == TForwardFinder::npos) return false;
    m.Start = i, m.End = close + 2;
    m.Name[0] = i + 1, m.Name[1] = j;
    m.Arg[0] = j + 1, m.Arg[1] = close;
    return true;
  }

  // A tag named name (case ignored) starting at i; any tag for "".
  bool NamedTagAt(size_t i, std::string_view name, TMarkupMatch& m) {
    if (name.empty()) return TagAt(i, m);
    if (i >= text_.size() || text_[i] != '%' || !OccursAt(text_, i + 1, name, true)) return false;
    const size_t open = i + 1 + name.size();
    // The bracket must follow at once, which rejects a longer name that merely begins with the one
    // asked for.
    if (open >= text_.size() || text_[open] != '(') return false;
    const size_t close = close_.Find(open + 1);
    if (close == TForwardFinder::npos) return false;
    m.Start = i, m.End = close + 2;
    m.Name[0] = i + 1, m.Name[1] = open;
    m.Arg[0] = open + 1, m.Arg[1] = close;
    return true;
  }

 private:
  std::string_view text_;
  TForwardFinder close_;
};

namespace {

// The references of one text: "%" open "(" argument ")%" text "%" close "("
// argument ")%", the keywords compared without case.
class TMarkupRefScanner {
 public:
  // The keywords are built into the patterns here, so a later change to them does not affect an
  // existing scanner.
  TMarkupRefScanner(std::string_view text, const TMarkupKeywords& k)
      : text_(text),
        open_("%" + k.TagRefOpen + "("),
        closeTag_("%" + k.TagRefClose + "("),
        firstClose_(text, ")%", false),
        closeOpen_(text, closeTag_, true),
        lastClose_(text, ")%", false) {}

  // For "%href(a)%text%h(b)%", with href and h as the keywords, the argument is [6, 7), the text
  // [9, 13) and End is 19. The closing tag's argument must be there in form but is not reported.
  bool RefAt(size_t i, TMarkupMatch& m) {
    if (!OccursAt(text_, i, open_, true)) return false;
    const size_t arg = i + open_.size();
    const size_t first = firstClose_.Find(arg);
    if (first == TForwardFinder::npos) return false;
    const size_t close = closeOpen_.Find(first + 2);
    if (close == TForwardFinder::npos) return false;
    const size_t last = lastClose_.Find(close + closeTag_.size());
    if (last == TForwardFinder::npos) return false;
    m.Start = i, m.End = last + 2;
    m.Arg[0] = arg, m.Arg[1] = first;
    m.Text[0] = first + 2, m.Text[1] = close;
    return true;
  }

 private:
  std::string_view text_;
  // Members are initialised in the order of declaration: closeTag_ has to come before closeOpen_,
  // whose pattern is copied from it.
  std::string open_, closeTag_;
  // Two finders look for the same ")%" because they search from different places; a single one
  // would keep replacing its remembered range.
  TForwardFinder firstClose_, closeOpen_, lastClose_;
};

// A tag starting exactly at index i (0-based): its end (0-based, exclusive),
// name and argument.
struct Tag {
  size_t End = 0;
  std::string Name, Arg;
};

// Copies name and argument out of the match, for callers that work with strings.
bool TagAt(TMarkupTagScanner& tags, size_t i, Tag& tag) {
  TMarkupMatch m;
  if (!tags.TagAt(i, m)) return false;
  tag.End = m.End;
  tag.Name = m.Part(tags.Text(), m.Name);
  tag.Arg = m.Part(tags.Text(), m.Arg);
  return true;
}

// The caller must pass a hex digit. Setting bit 0x20 lowers a letter, so 'F' and 'f' both give 15.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace

TVector4f MarkupColor(std::string_view argument, const TVector4f& current, const TKRTTextColors& colors) {
  const TMarkupKeywords& k = MarkupKeywords();
  const std::string arg = LowerCase(argument);
  // Keywords are tried before hex digits, and the four palette colours come back with their own
  // alpha.
  if (arg == LowerCase(k.ArgAttention)) return colors.Attention;
  if (arg == LowerCase(k.ArgInfo)) return colors.Info;
  if (arg == LowerCase(k.ArgExtraInfo)) return colors.ExtraInfo;
  if (arg == LowerCase(k.ArgWarning)) return colors.Warning;
  if (arg == LowerCase(k.ArgIgnore)) {
    // The colour in effect is saved so that a later restore tag brings it back; until then the
    // text is white at the same alpha.
    MarkupColorStack().push_back(current);
    return {1, 1, 1, current.w};
  }
  if (arg == LowerCase(k.ArgRestore)) {
    auto& stack = MarkupColorStack();
    // A restore without a matching ignore leaves the colour as it is.
    if (stack.empty()) return current;
    const TVector4f c = stack.back();
    stack.pop_back();
    return c;
  }
  // Blanks around a hex value are dropped, but the keyword comparisons above used the argument
  // untrimmed.
  std::string_view hex = argument;
  while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\t')) hex.remove_prefix(1);
  while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\t')) hex.remove_suffix(1);
  if (!hex.empty() && (hex.front() == '#' || hex.front() == '$')) hex.remove_prefix(1);
  if (!std::all_of(hex.begin(), hex.end(), [](char c) { return engine::IsHexDigit(c); })) return colors.Base;
  // An odd last digit is ignored. Fewer than three pairs, including an empty argument, which
  // passes the digit test, give the base colour.
  const size_t pairs = hex.size() / 2;
  if (pairs < 3) return colors.Base;
  // "#FF8000" gives 1, 128 / 255 and 0, with the base alpha because there is no fourth pair.
  auto byte = [&](size_t i) { return float(HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1])) / 255.0f; };
  return {byte(0), byte(1), byte(2), pairs >= 4 ? byte(3) : colors.Base.w};
}

// ---------------------------------------------------------------------------
// TFontFamily

TFontFamilyMember& TFontFamily::Add(const std::string& fontName, const std::string& styleName) {
  // Each member has its own allocation, so the reference returned here stays valid when the vector
  // grows. A new member starts out with the family's own font.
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

// Deleting through unique_ptr needs the complete TKRTMaterial, which is included here.
TKRTCustomBitmapFont::~TKRTCustomBitmapFont() = default;

// Resizing can move the table, so pointers from GetCharInfo must not be kept across this call. A
// negative size gives an empty table.
void TKRTCustomBitmapFont::SetMaxChar(int32_t n) { charInfos_.resize(size_t(std::max(n, 0))); }

// Null for a code outside the table; callers have to test for it.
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

// The list does not own its users, so each must unregister before it is destroyed. A user
// registered twice is told twice.
void TKRTCustomBitmapFont::RegisterUser(TKRTUpdateAbleComponent* user) { users_.push_back(user); }

void TKRTCustomBitmapFont::UnregisterUser(TKRTUpdateAbleComponent* user) {
  // Removes one entry per call, and an unknown user is ignored.
  auto it = std::find(users_.begin(), users_.end(), user);
  if (it != users_.end()) users_.erase(it);
}

void TKRTCustomBitmapFont::NotifyUsers() {
  // Walks backward and checks the index again before each call, because a user may unregister
  // while it is being told.
  for (size_t i = users_.size(); i-- > 0;)
    if (i < users_.size()) users_[i]->NotifyChange(this);
}

void TKRTCustomBitmapFont::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TKRTCustomBitmapFont*>(source);
  if (!other) {
    TKRTUpdateAbleComponent::Assign(source);
    return;
  }
  // Copies metrics, glyph table and style family. The material and the registered users stay this
  // font's own, and nobody is notified here.
  hSpace_ = other->hSpace_;
  vSpace_ = other->vSpace_;
  charInfos_ = other->charInfos_;
  CharHeight = other->CharHeight;
  family_->Clear();
  for (int32_t i = 0; i < other->family_->Count(); ++i) {
    const TFontFamilyMember& m = other->family_->Member(i);
    // Add first enters this font; the member's font pointer is then taken from the source, so both
    // families refer to the same style fonts.
    family_->Add(m.FontName, m.StyleName).Font = m.Font;
  }
  FontName = other->FontName;
}

void TKRTBitmapFont::Assign(const TPersistent* source) {
  TKRTCustomBitmapFont::Assign(source);
  // Users are told after the whole copy, so they measure with the new glyphs.
  NotifyUsers();
}

// The first member with the name wins. An unknown style gives -1 and this font; a known one can
// still give null when its member has no font, which the callers replace with the base font.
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

std::string TKRTCustomBitmapFont::StyleFontName(std::string_view styleName) {
  const int32_t i = FindStyle(styleName, nullptr);
  // An unknown style falls back to this component's Name, not to its FontName.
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
    // This width is for measuring; drawing moves over a tab by the space's width.
    const int32_t tab = GlyphWidth(9);
    return tab > 0 ? tab : GlyphWidth(32);
  }
  return c >= 32 ? GlyphWidth(c) : 0;
}

namespace {

// The pen advance of a character: its width plus the spacing of its font.
int32_t Advance(const TKRTCustomBitmapFont* font, unsigned char c) {
  // The spacing is added to characters that have a width: width 8 with HSpace 1 gives 9, while a
  // missing glyph or a line feed gives 0.
  const int32_t w = font->CharWidth(c);
  return w > 0 ? w + font->HSpace() : 0;
}

// How far drawing moves the pen over a character: a space or a tab by the
// space's width alone, a glyph by its width and the spacing of the font the
// text started with (started), anything else not at all. Measuring counts
// HSpace after spaces too, and the style font's; the position queries
// follow the drawing.
int32_t DrawnAdvance(const TKRTCustomBitmapFont* font, const TKRTCustomBitmapFont* started, unsigned char c) {
  if (c == ' ' || c == 9) return font->GlyphWidth(32);
  if (c < 33) return 0;
  const int32_t w = font->GlyphWidth(c);
  // started is the font RenderText was called on, whose spacing applies even while a style font is
  // active.
  return w > 0 ? w + started->HSpace() : 0;
}

// With markup, a tag at i is consumed: a style tag switches the font (the
// base font for an unknown style); the caller learns of colour tags through
// onColor. Returns true when a tag was consumed (i then points after it).
template <class OnColor>
bool ConsumeTag(TMarkupTagScanner& tags, size_t& i, bool markup, TKRTCustomBitmapFont* base,
                TKRTCustomBitmapFont*& font, OnColor&& onColor, int32_t* styleIndex = nullptr) {
  Tag tag;
  // A percent sign that starts no complete tag is not consumed, so the caller treats it as an
  // ordinary character.
  if (!markup || !TagAt(tags, i, tag)) return false;
  const TMarkupKeywords& k = MarkupKeywords();
  if (SameText(tag.Name, k.TagStyle)) {
    TKRTCustomBitmapFont* styled = base;
    // Styles are looked up in the base font's family, not in that of the style font now active, so
    // style tags do not nest.
    const int32_t index = base->FindStyle(tag.Arg, &styled);
    font = styled ? styled : base;
    if (styleIndex) *styleIndex = index;
  } else if (SameText(tag.Name, k.TagColor)) {
    onColor(tag.Arg);
  }
  // Tags with other names are skipped as well, without any effect.
  i = tag.End;
  return true;
}

// Measuring passes this so that colour tags do not touch the shared colour stack.
void NoColor(const std::string&) {}

}  // namespace

int32_t TKRTCustomBitmapFont::LineWidth(std::string_view text, bool markup) {
  TMarkupTagScanner tags(text);
  return LineWidthFrom(tags, 0, markup);
}

// Takes the caller's scanner so that measuring line after line of one text keeps the finder's
// remembered range.
int32_t TKRTCustomBitmapFont::LineWidthFrom(TMarkupTagScanner& tags, size_t start, bool markup) {
  const std::string_view text = tags.Text();
  TKRTCustomBitmapFont* font = this;
  int32_t sum = 0;
  for (size_t i = start; i < text.size();) {
    if (ConsumeTag(tags, i, markup, this, font, NoColor)) continue;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The carriage return ends the line. A line feed after it has no width, so "\r\n" needs no
    // special case.
    if (c == 13) break;
    sum += Advance(font, c);
    ++i;
  }
  return sum;
}

TKRTTextSize TKRTCustomBitmapFont::MeasureText(std::string_view text, bool markup) {
  if (text.empty()) return {};
  TKRTCustomBitmapFont* font = this;
  // One line is CharHeight high and each carriage return adds a line step: with CharHeight 16 and
  // VSpace 2, "a\r\nb" is 34 high.
  TKRTTextSize size{0, CharHeight};
  int32_t line = 0;
  TMarkupTagScanner tags(text);
  for (size_t i = 0; i < text.size();) {
    if (ConsumeTag(tags, i, markup, this, font, NoColor)) continue;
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
  // The last line has no carriage return behind it, so it is compared here.
  size.Width = std::max(size.Width, line);
  return size;
}

// Copies the text with its tags and replaces the last blank before an overflow by a line break.
// With every character 4 wide, no spacing and maxWidth 10, "aa bb cc" exceeds the limit at each
// space and becomes "aa\r\nbb\r\ncc".
std::string TKRTCustomBitmapFont::WrapText(std::string_view text, int32_t maxWidth, bool markup) {
  std::string result;
  TKRTCustomBitmapFont* font = this;
  size_t from = 0;  // start of the current line
  int32_t sum = 0;
  bool hasBreak = false;  // a space or tab after the line start was seen
  size_t breakPos = 0;
  TKRTCustomBitmapFont* breakFont = this;  // the font in effect at the break
  TMarkupTagScanner tags(text);
  for (size_t i = 0; i < text.size();) {
    if (ConsumeTag(tags, i, markup, this, font, NoColor)) continue;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    sum += Advance(font, c);
    bool forced = false;
    // An existing "\r\n" is kept and starts a new line whatever the width so far.
    if (c == 13 && i + 1 < text.size() && text[i + 1] == 10) {
      ++i;  // the break falls on the line feed
      forced = true;
    } else if ((c == ' ' || c == 9) && i > from) {
      hasBreak = true;
      breakPos = i;
      breakFont = font;
    }
    // Without a blank to break at, a word wider than maxWidth runs on and is not split.
    if (!forced && (sum <= maxWidth || !hasBreak)) {
      ++i;
      continue;
    }
    size_t next;
    if (forced) {
      result.append(text.substr(from, i + 1 - from));
      next = i + 1;
    } else {
      // The blank itself is left out, since the line break takes its place.
      result.append(text.substr(from, breakPos - from));
      result += "\r\n";
      next = breakPos + 1;
      // The scan goes back to just after the break and reads the tags there again, so it must
      // resume with the font that was active at the break.
      font = breakFont;
    }
    from = i = next;
    sum = 0;
    hasBreak = false;
  }
  result.append(text.substr(std::min(from, text.size())));
  return result;
}

// A right-aligned line ends at the pen's origin, a centred one straddles
// it: drawing and the position queries start lines here alike.
int32_t TKRTCustomBitmapFont::StartX(TMarkupTagScanner& tags, size_t start, int32_t hAlign, bool markup) {
  if (hAlign == fhaRight) return -LineWidthFrom(tags, start, markup);
  if (hAlign == fhaCenter) return -FloatRound(float(LineWidthFrom(tags, start, markup)) * 0.5f);
  return 0;
}

int32_t TKRTCustomBitmapFont::StartY(std::string_view text, int32_t vAlign) {
  if (vAlign != fvaCenter && vAlign != fvaBottom) return 0;
  // Counts carriage returns, the same character that ends a line in the measuring and drawing
  // loops.
  const int32_t lines = 1 + int32_t(std::count(text.begin(), text.end(), '\r'));
  // No spacing follows the last line: 3 lines with CharHeight 16 and spacing 2 make 52. Bottom
  // alignment then starts at 52, so that the last line ends at 0, and centring starts at 26.
  const int32_t h = lines * (CharHeight + vSpace_) - vSpace_;
  return vAlign == fvaBottom ? h : FloatRound(float(h) * 0.5f);
}

TKRTTextPosData TKRTCustomBitmapFont::TextPosData(std::string_view text, int32_t pos, int32_t hAlign, int32_t vAlign,
                                                  bool markup, const TKRTTextColors& colors) {
  TKRTTextPosData r;
  r.Color = colors.Base;
  TMarkupTagScanner tags(text);
  r.X = StartX(tags, 0, hAlign, markup);
  r.Y = StartY(text, vAlign);
  TKRTCustomBitmapFont* font = this;
  // pos is the number of bytes to pass over, tags included, and is clamped to the text.
  const size_t end = size_t(std::clamp<int32_t>(pos, 0, int32_t(text.size())));
  for (size_t i = 0; i < end;) {
    auto onColor = [&](const std::string& arg) { r.Color = MarkupColor(arg, r.Color, colors); };
    // A tag that begins before end is consumed whole, so a pos inside a tag gives the state after
    // it.
    if (ConsumeTag(tags, i, markup, this, font, onColor, &r.StyleIndex)) continue;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 13) {
      // The next line is measured on its own, since each line is aligned by its own width.
      r.X = StartX(tags, i + 1, hAlign, markup);
      r.Y -= font->CharHeight + font->VSpace();
    } else {
      // Uses the pen movement of drawing, not the measured advance, so that the result matches
      // RenderText.
      r.X += DrawnAdvance(font, this, c);
    }
    ++i;
  }
  return r;
}

void TKRTCustomBitmapFont::RenderText(TRenderContextInfo& rci, std::string_view text, int32_t hAlign, int32_t vAlign,
                                      bool markup, const TKRTTextColors& colors, const TTexPoint* offset,
                                      const TKRTFontCharEvent& callback) {
  const float offX = offset ? offset->x : 0, offY = offset ? offset->y : 0;
  TMarkupTagScanner tags(text);
  float x = float(StartX(tags, 0, hAlign, markup)) + offX;
  float y = float(StartY(text, vAlign)) + offY;
  TKRTCustomBitmapFont* font = this;
  TVector4f color = colors.Base;
  if (markup) MarkupColorStack().clear();

  font->Material().BindForRender(rci);
  // Without markup one colour set before the quads serves the whole text; with markup each vertex
  // sets its own.
  if (!markup) glColor4f(color.x, color.y, color.z, color.w);
  glBegin(GL_QUADS);
  auto vertex = [&](float vx, float vy, float u, float v) {
    // The alpha comes from the base colour, so a colour tag cannot change the text's opacity.
    if (markup) glColor4f(color.x, color.y, color.z, colors.Base.w);
    glTexCoord2f(u, v);
    glVertex4f(vx, vy, 0, 1);
  };
  for (size_t i = 0; i < text.size();) {
    if (markup && text[i] == '%') {
      Tag tag;
      if (TagAt(tags, i, tag)) {
        const TMarkupKeywords& k = MarkupKeywords();
        if (SameText(tag.Name, k.TagStyle)) {
          TKRTCustomBitmapFont* next = StyleFont(tag.Arg);
          // Materials cannot be switched between glBegin and glEnd, so a style change closes the
          // batch and opens another. A tag naming the font already in use avoids that cost.
          if (next != font) {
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
        i = tag.End;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The callback's position is 1-based and counts bytes of the raw text, markup included.
    const int32_t textPos = int32_t(i) + 1;
    if (c == ' ' || c == 9) {
      x += float(font->GlyphWidth(32));
      // The callback gets the pen after the advance, and null character data when the table does
      // not reach the code. It runs between glBegin and glEnd, where OpenGL allows little beyond
      // vertex calls.
      if (callback) callback(font, textPos, x, y, font->GetCharInfo(c));
    } else if (c == 13) {
      x = float(StartX(tags, i + 1, hAlign, markup)) + offX;
      y -= float(font->CharHeight + font->VSpace());
    } else if (c > 32) {
      if (const TKRTCharInfo* info = font->GetCharInfo(c)) {
        // With the pen at x 10, OffsX 1 and PixelW 8, the glyph covers 9 to 17. The pen itself is
        // not moved by these offsets.
        const float left = x - float(info->OffsX), top = y - float(info->OffsY);
        // The corners go top left, bottom left, bottom right, top right, with Rect holding left
        // and top in x and y, right and bottom in z and w.
        vertex(left, top, info->Rect.x, info->Rect.y);
        vertex(left, top - float(info->PixelH), info->Rect.x, info->Rect.w);
        vertex(left + float(info->PixelW), top - float(info->PixelH), info->Rect.z, info->Rect.w);
        vertex(left + float(info->PixelW), top, info->Rect.z, info->Rect.y);
        // A glyph without a width is still drawn, but it neither moves the pen nor reaches the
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
  // font is whichever one the last style tag selected, and its material is the one now bound.
  font->Material().UnbindAfterRender(rci);
}

// ---------------------------------------------------------------------------
// Markup operations

int32_t MarkupPosToTextPos(std::string_view text, int32_t pos) {
  int32_t count = 0;
  TMarkupTagScanner tags(text);
  TMarkupMatch m;
  // A tag and the character after it count as one step: in "%s(b)%xy" the tag ends at 6, so pos 7
  // gives 1 and pos 8 gives 2. A negative pos gives 0.
  for (size_t i = 0; int64_t(i) < pos;) {
    if (i >= text.size()) return count + int32_t(pos - int64_t(i));  // past the text: one step each
    if (tags.TagAt(i, m)) i = m.End;
    ++count;
    ++i;
  }
  return count;
}

namespace {

// Calls f(match) for each successive match that at(i, match) finds at a
// "%" of text, searching on after the end of each, until f answers false.
template <class At, class F>
void ForEachMatch(std::string_view text, At&& at, F&& f) {
  TMarkupMatch m;
  for (size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i)) {
    if (!at(i, m)) {
      // A percent sign that starts no match moves the search on by one character, so a tag just
      // behind it is still found.
      ++i;
      continue;
    }
    if (!f(m)) return;
    // Matches never overlap: the closing percent sign of one is not taken as the start of the
    // next.
    i = m.End;
  }
}

template <class F>
void ForEachRef(std::string_view text, F&& f) {
  TMarkupRefScanner refs(text, MarkupKeywords());
  ForEachMatch(
      text, [&](size_t i, TMarkupMatch& m) { return refs.RefAt(i, m); }, f);
}

template <class F>
void ForEachTag(std::string_view text, std::string_view tag, F&& f) {
  TMarkupTagScanner tags(text);
  ForEachMatch(
      text, [&](size_t i, TMarkupMatch& m) { return tags.NamedTagAt(i, tag, m); }, f);
}

}  // namespace

int32_t MarkupRefCount(std::string_view text) {
  int32_t n = 0;
  // The comma expression counts the match and answers true, which keeps the search going.
  ForEachRef(text, [&](const TMarkupMatch&) { return ++n, true; });
  return n;
}

bool MarkupRefData(std::string_view text, int32_t index, TMarkupRef& ref) {
  if (index < 0) return false;
  int32_t n = 0;
  bool found = false;
  ForEachRef(text, [&](const TMarkupMatch& m) {
    // index is 0-based; earlier matches are counted and passed over. When there are too few, ref
    // is left untouched.
    if (n++ < index) return true;
    // The position is that of the reference's text, 1-based, not that of its opening tag.
    ref = {int32_t(m.Text[0]) + 1, m.Part(text, m.Arg), m.Part(text, m.Text)};
    found = true;
    return false;
  });
  return found;
}

bool MarkupTagData(std::string_view text, int32_t index, std::string_view tag, TMarkupTag& data) {
  if (index < 0) return false;
  int32_t n = 0;
  bool found = false;
  ForEachTag(text, tag, [&](const TMarkupMatch& m) {
    if (n++ < index) return true;
    data.Pos = int32_t(m.Start) + 1;
    data.Length = int32_t(m.End - m.Start);
    data.Argument = m.Part(text, m.Arg);
    // The name is reported when any tag was asked for; otherwise the caller already knows it and
    // gets an empty string.
    data.Name = tag.empty() ? m.Part(text, m.Name) : std::string();
    found = true;
    return false;
  });
  return found;
}

// An empty tag name counts tags of every name.
int32_t MarkupTagCount(std::string_view text, std::string_view tag) {
  int32_t n = 0;
  ForEachTag(text, tag, [&](const TMarkupMatch&) { return ++n, true; });
  return n;
}

int32_t MarkupStyleTagCount(std::string_view text) { return MarkupTagCount(text, MarkupKeywords().TagStyle); }
int32_t MarkupColorTagCount(std::string_view text) { return MarkupTagCount(text, MarkupKeywords().TagColor); }

TMarkupTagCounts MarkupTagCountData(std::string_view text) {
  TMarkupTagCounts r;
  const TMarkupKeywords& k = MarkupKeywords();
  // End of the last tag seen: the text between it and the next tag is what goes into Stripped, so
  // counting and stripping share one pass.
  size_t copied = 0;
  ForEachTag(text, "", [&](const TMarkupMatch& m) {
    ++r.All;
    const std::string_view name = text.substr(m.Name[0], m.Name[1] - m.Name[0]);
    // Each comparison adds 0 or 1. A tag with another name counts in All alone.
    r.Color += SameText(name, k.TagColor);
    r.Style += SameText(name, k.TagStyle);
    r.RefOpen += SameText(name, k.TagRefOpen);
    r.Stripped.append(text.substr(copied, m.Start - copied));
    copied = m.End;
    return true;
  });
  r.Stripped.append(text.substr(std::min(copied, text.size())));
  return r;
}

std::string MarkupStripTags(std::string_view text, std::string_view tag) {
  std::string r;
  size_t copied = 0;
  // Stripping the tag s turns "a%s(b)%c" into "ac"; the argument goes with its tag, and tags of
  // other names stay.
  ForEachTag(text, tag, [&](const TMarkupMatch& m) {
    r.append(text.substr(copied, m.Start - copied));
    copied = m.End;
    return true;
  });
  r.append(text.substr(std::min(copied, text.size())));
  return r;
}

TKRTTextPosData MarkupTextPosData(std::string_view text, int32_t pos, TKRTCustomBitmapFont* font, int32_t hAlign,
                                  int32_t vAlign, const TKRTTextColors& colors) {
  // Without a font the position is the default one, in the base colour.
  if (!font) {
    TKRTTextPosData r;
    r.Color = colors.Base;
    return r;
  }
  return font->TextPosData(text, pos, hAlign, vAlign, true, colors);
}

bool MarkupRefPosData(std::string_view text, int32_t index, TKRTCustomBitmapFont* font, int32_t hAlign, int32_t vAlign,
                      const TKRTTextColors& colors, TMarkupRef& ref, TKRTTextPosData& pos) {
  // Gives pos a defined value first, since the function may return early.
  pos = MarkupTextPosData({}, 0, nullptr, hAlign, vAlign, colors);
  if (!font || !MarkupRefData(text, index, ref)) return false;
  // TextPosData takes the number of bytes before the place, one less than the 1-based position:
  // text starting at 10 has 9 bytes in front. The opening tag is among them.
  pos = font->TextPosData(text, ref.Pos - 1, hAlign, vAlign, true, colors);
  return true;
}

bool MarkupTagPosData(std::string_view text, int32_t index, std::string_view tag, TKRTCustomBitmapFont* font,
                      int32_t hAlign, int32_t vAlign, const TKRTTextColors& colors, TMarkupTag& data,
                      TKRTTextPosData& pos) {
  pos = MarkupTextPosData({}, 0, nullptr, hAlign, vAlign, colors);
  if (!font || !MarkupTagData(text, index, tag, data)) return false;
  // This stops in front of the tag, so the colour and style reported are those before it takes
  // effect.
  pos = font->TextPosData(text, data.Pos - 1, hAlign, vAlign, true, colors);
  return true;
}

}  // namespace engine
