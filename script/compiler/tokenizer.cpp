/*
 * Turns script text into tokens on demand, keeping a window of previous, current and next token.
 * SetText resets the state and scans the first token into the lookahead; each Next then copies the
 * window down by one and calls the virtual ScanToken on the freed slot. ScanToken skips blanks and
 * comments, stamps the position and hands literals to ScanString or ScanNumber, which move the
 * same position_. The derived tokenizer runs this scan too, then turns identifiers into keywords
 * through a table indexed by first letter.
 */
#include "script/compiler/tokenizer.h"

#include <charconv>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

// ---------------------------------------------------------------------------
// Names

namespace {

// Indexed by the enum value, so the order must follow TDSTokenKind. The assertion below checks
// only the count; two swapped names would still compile.
const char* const kTokenKindNames[] = {
    "tokInvalid",   "tokEnd",          "tokString",    "tokInteger",    "tokFloat",       "tokIdentifier",
    "tokKeyword",   "tokAssign",       "tokEqual",     "tokNotEqual",   "tokLess",        "tokGreater",
    "tokLessEqual", "tokGreaterEqual", "tokOpenParen", "tokCloseParen", "tokOpenBracket", "tokCloseBracket",
    "tokColon",     "tokSemicolon",    "tokDot",       "tokRange",      "tokComma",       "tokStar",
    "tokSlash",     "tokPlus",         "tokMinus",     "tokHash",
};
static_assert(std::size(kTokenKindNames) == kTokenKindCount, "one name per token kind");

// Keyword texts by code; index 0 is "no keyword".
const char* const kKeywords[] = {
    "",      "exit",   "case",    "of",        "function", "procedure", "constructor", "destructor", "while", "repeat",
    "until", "for",    "break",   "continue",  "do",       "to",        "downto",      "if",         "then",  "else",
    "var",   "const",  "true",    "false",     "begin",    "end",       "array",       "and",        "or",    "xor",
    "not",   "div",    "mod",     "shl",       "shr",      "try",       "except",      "finally",    "type",  "record",
    "class", "packed", "private", "protected", "public",   "self",      "debug",
};
static_assert(std::size(kKeywords) == kKeywordCount + 1, "one text per keyword code");

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Keyword codes grouped by the upper-cased first letter; "debug" (only a
// keyword after "#") is left out.
struct KeywordIndex {
  std::vector<uint8_t> byLetter[26];
  KeywordIndex() {
    // "exit" has code 1 and goes to slot 'E' - 'A' = 4. Each text read here must start with a
    // letter, or the slot number leaves the array.
    for (int code = 1; code < kwDebug; ++code) byLetter[Upper(kKeywords[code][0]) - 'A'].push_back(uint8_t(code));
  }
};

}  // namespace

const char* TokenKindName(TDSTokenKind kind) { return kind < kTokenKindCount ? kTokenKindNames[kind] : ""; }

// Compares against the names in turn; kind is written only on a match, so the caller's value
// survives a failure.
bool TokenKindFromName(std::string_view name, TDSTokenKind& kind) {
  for (int i = 0; i < kTokenKindCount; ++i)
    if (SameText(name, kTokenKindNames[i])) {
      kind = TDSTokenKind(i);
      return true;
    }
  return false;
}

const char* KeywordText(uint8_t code) { return code >= 1 && code <= kKeywordCount ? kKeywords[code] : ""; }

uint8_t KeywordCode(std::string_view text) {
  static const KeywordIndex index;
  // The letter test also keeps the slot number below within 0 to 25.
  if (text.empty() || !IsLetter(text[0])) return kwNone;
  for (uint8_t code : index.byLetter[Upper(text[0]) - 'A'])
    if (SameText(text, kKeywords[code])) return code;
  return kwNone;
}

// ---------------------------------------------------------------------------
// Tokens

void TDSToken::Clear() {
  Text.clear();
  IntValue = 0;
  FloatValue = 0;
  Kind = tokInvalid;
  Column = 0;
  Line = 0;
  Position = 0;
}

void TDSToken::Assign(const TDSToken& other) {
  Position = other.Position;
  Text = other.Text;
  IntValue = other.IntValue;
  FloatValue = other.FloatValue;
  Kind = other.Kind;
  Column = other.Column;
  Line = other.Line;
}

void TDSPasToken::Clear() {
  TDSToken::Clear();
  Keyword = kwNone;
}

void TDSPasToken::Assign(const TDSToken& other) {
  TDSToken::Assign(other);
  // A plain TDSToken has no keyword code. The cast then gives null and the code is reset, instead
  // of staying that of the token held before.
  auto* pas = dynamic_cast<const TDSPasToken*>(&other);
  Keyword = pas ? pas->Keyword : uint8_t(kwNone);
}

// ---------------------------------------------------------------------------
// TDSTokenizer

void TDSTokenizer::CreateTokens() {
  previous_ = std::make_unique<TDSToken>();
  current_ = std::make_unique<TDSToken>();
  next_ = std::make_unique<TDSToken>();
}

void TDSTokenizer::SetText(std::string text) {
  // Next copies tokens down the window, so one left from an earlier text would turn up again as
  // Previous or Current.
  previous_->Clear();
  current_->Clear();
  next_->Clear();
  line_ = 0;
  column_ = 0;
  position_ = 1;
  lineStart_ = 1;
  text_ = std::move(text);
  Next();
}

// The token objects stay in place and their contents move, so a reference from Current() shows the
// following token after this call. Copy what is still needed before calling Next.
TDSTokenKind TDSTokenizer::Next() {
  previous_->Assign(*current_);
  current_->Assign(*next_);
  // ScanToken sets only the fields its kind uses; at the end of the text it leaves Text alone, so
  // the old contents must go first.
  next_->Clear();
  ScanToken(*next_);
  return current_->Kind;
}

bool TDSTokenizer::Accept(TDSTokenKind kind) {
  if (current_->Kind != kind) return false;
  Next();
  return true;
}

bool TDSTokenizer::AcceptText(std::string_view text) {
  if (!SameText(current_->Text, text)) return false;
  Next();
  return true;
}

TDSTokenKind TDSTokenizer::Take() {
  TDSTokenKind kind = current_->Kind;
  Next();
  return kind;
}

// Blanks, line feeds and the two comment forms ("//" to the line end, "{"
// to "}"). An unclosed comment runs to the end of the text.
void TDSTokenizer::SkipBlanks() {
  while (!AtEnd(position_)) {
    char c = At(position_);
    if (c == ' ' || c == '\t' || c == '\r') {
      ++position_;
    } else if (c == '\n') {
      ++line_;
      lineStart_ = position_++;
    } else if (c == '/' && At(position_ + 1) == '/') {
      // find counts from 0 and position_ from 1. For "//x", a line feed and "y", lf is 3,
      // lineStart_ becomes 4 and position_ 5, which is the y in column 1.
      size_t lf = text_.find('\n', size_t(position_ - 1));
      if (lf == std::string::npos) {
        position_ = int32_t(text_.size()) + 1;
      } else {
        ++line_;
        lineStart_ = int32_t(lf) + 1;
        position_ = lineStart_ + 1;
      }
    } else if (c == '{') {
      ++position_;
      // The first "}" ends the comment, so braces do not nest. Line feeds inside are counted to
      // keep later line numbers right.
      while (!AtEnd(position_) && At(position_) != '}') {
        if (At(position_) == '\n') {
          ++line_;
          lineStart_ = position_;
        }
        ++position_;
      }
      if (!AtEnd(position_)) ++position_;  // the closing brace
    } else {
      break;
    }
  }
}

// A sequence of quoted segments and #nnn character codes written without
// blanks between them.
void TDSTokenizer::ScanString(TDSToken& token) {
  // Each turn of the loop adds one quoted segment or one character code: 'it'#39's' collects it,
  // then an apostrophe, then s, giving it's. The first character that is neither a quote nor "#"
  // ends the literal.
  token.Kind = tokString;
  std::string value;
  for (;;) {
    char c = At(position_);
    if (!AtEnd(position_) && (c == '\'' || c == '"')) {
      const char quote = c;
      ++position_;
      for (;;) {
        if (AtEnd(position_)) {  // no closing quote
          token.Kind = tokInvalid;
          token.Text = std::move(value);
          return;
        }
        char q = At(position_);
        if (q == quote) {
          // A doubled quote of the opening kind stands for one: 'a''b' gives a'b. The other kind
          // of quote is an ordinary character here.
          if (At(position_ + 1) == quote && !AtEnd(position_ + 1)) {
            value += quote;
            position_ += 2;
            continue;
          }
          ++position_;
          break;
        }
        value += q;
        ++position_;
      }
    } else if (!AtEnd(position_) && c == '#') {
      ++position_;
      // Digits are read while the position is before the last character and
      // the value stays at most 255, so a code that ends the text leaves a
      // digit behind and is refused below.
      int code = 0, digits = 0;
      const int32_t last = int32_t(text_.size());
      while (position_ < last && IsDigit(At(position_))) {
        int v = code * 10 + (At(position_) - '0');
        // In #256 the code stops at 25; the 6 left behind makes the check below refuse the
        // literal.
        if (v > 255) break;
        code = v;
        ++digits;
        ++position_;
      }
      char after = At(position_);
      if (digits == 0 || (!AtEnd(position_) && IsIdentChar(after))) {
        token.Kind = tokInvalid;
        token.Text = std::move(value);
        return;
      }
      value += char(code);
    } else {
      break;
    }
  }
  token.Text = std::move(value);
}

// Decimal integers and floats ("1", "1.5", ".5", "1."), "$" hexadecimal and
// "0b" binary integers. No exponent form.
void TDSTokenizer::ScanNumber(TDSToken& token) {
  const int32_t start = position_;
  auto finishText = [&] { token.Text = text_.substr(size_t(start - 1), size_t(position_ - start)); };
  char c = At(position_);
  if (c == '$' || (c == '0' && (At(position_ + 1) == 'b' || At(position_ + 1) == 'B'))) {
    const bool hex = c == '$';
    position_ += hex ? 1 : 2;
    uint32_t value = 0;
    for (;;) {
      char d = At(position_);
      int digit;
      if (hex && IsDigit(d))
        digit = d - '0';
      else if (hex && d >= 'A' && d <= 'F')
        digit = d - 'A' + 10;
      else if (hex && d >= 'a' && d <= 'f')
        digit = d - 'a' + 10;
      else if (!hex && (d == '0' || d == '1'))
        digit = d - '0';
      else
        break;
      value = value * (hex ? 16u : 2u) + uint32_t(digit);  // wraps at 32 bits
      ++position_;
    }
    char after = At(position_);
    token.Kind = tokInteger;
    // $FFFFFFFF fills all 32 bits and reads as -1; 0b101 builds up as 1, 2, 5.
    token.IntValue = int32_t(value);
    // A digit can end the loop only in binary: 0b12 stops at the 2 and is refused. $1G is refused
    // for its letter.
    if (IsLetter(after) || (!hex && IsDigit(after))) {
      token.Kind = tokInvalid;
      token.IntValue = 0;
    }
    finishText();
    return;
  }
  bool isFloat = false;
  while (IsDigit(At(position_))) ++position_;
  // The second test keeps ranges apart from floats: "1..5" gives the integer 1 and then tokRange,
  // while "1.5" and "1." go on as floats.
  if (At(position_) == '.' && At(position_ + 1) != '.') {
    isFloat = true;
    ++position_;
    while (IsDigit(At(position_))) ++position_;
  }
  finishText();
  // "12ab" gives tokInvalid with Text "12"; position_ stays at the a, where the next scan starts.
  if (IsLetter(At(position_))) {
    token.Kind = tokInvalid;
    return;
  }
  const char* first = token.Text.data();
  const char* end = first + token.Text.size();
  if (isFloat) {
    // from_chars wants a digit before the point; ".5" reads as "0.5".
    std::string text = token.Text[0] == '.' ? "0" + token.Text : token.Text;
    float value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
      token.Kind = tokInvalid;
      return;
    }
    token.Kind = tokFloat;
    token.FloatValue = value;
  } else {
    int32_t value = 0;
    // from_chars reports overflow instead of wrapping, so 2147483648 becomes tokInvalid. The minus
    // sign is a token of its own, so -2147483648 in decimal fails here too, while $80000000 gives
    // that value.
    auto r = std::from_chars(first, end, value);
    if (r.ec != std::errc() || r.ptr != end) {
      token.Kind = tokInvalid;
      return;
    }
    token.Kind = tokInteger;
    token.IntValue = value;
  }
}

void TDSTokenizer::ScanToken(TDSToken& token) {
  SkipBlanks();
  column_ = position_ - lineStart_;
  token.Column = column_;
  token.Line = line_;
  token.Position = position_;
  if (AtEnd(position_)) {
    token.Kind = tokEnd;
    return;
  }
  const int32_t start = position_;
  const char c = At(position_);
  const char c1 = AtEnd(position_ + 1) ? '\0' : At(position_ + 1);
  // These tests must run before the switch, which takes any "#" it sees as tokHash and would split
  // ".5" into a dot and a number.
  if (c == '\'' || c == '"' || (c == '#' && (IsDigit(c1) || c1 == '\'' || c1 == '"'))) {
    ScanString(token);
    return;
  }
  if (c == '$' || IsDigit(c) || (c == '.' && IsDigit(c1))) {
    ScanNumber(token);
    return;
  }
  if (IsLetter(c) || c == '_') {
    while (IsIdentChar(At(position_))) ++position_;
    token.Kind = tokIdentifier;
  } else {
    TDSTokenKind kind = tokInvalid;
    int width = 1;
    switch (c) {
      case '#':
        kind = tokHash;
        break;
      case '.':
        kind = c1 == '.' ? (width = 2, tokRange) : tokDot;
        break;
      case ':':
        kind = c1 == '=' ? (width = 2, tokAssign) : tokColon;
        break;
      case '<':
        kind = c1 == '=' ? (width = 2, tokLessEqual) : c1 == '>' ? (width = 2, tokNotEqual) : tokLess;
        break;
      case '>':
        kind = c1 == '=' ? (width = 2, tokGreaterEqual) : tokGreater;
        break;
      case '=':
        kind = tokEqual;
        break;
      case '(':
        kind = tokOpenParen;
        break;
      case ')':
        kind = tokCloseParen;
        break;
      case '[':
        kind = tokOpenBracket;
        break;
      case ']':
        kind = tokCloseBracket;
        break;
      case ';':
        kind = tokSemicolon;
        break;
      case ',':
        kind = tokComma;
        break;
      case '*':
        kind = tokStar;
        break;
      case '/':
        kind = tokSlash;
        break;
      case '+':
        kind = tokPlus;
        break;
      case '-':
        kind = tokMinus;
        break;
      default:
        // With width 0, further calls of Next keep giving tokInvalid at this same character, so a
        // loop that waits for tokEnd must also stop on tokInvalid.
        width = 0;
        break;  // no token: kind stays invalid, nothing consumed
    }
    token.Kind = kind;
    position_ += width;
  }
  token.Text = text_.substr(size_t(start - 1), size_t(position_ - start));
}

// ---------------------------------------------------------------------------
// TDSPasTokenizer

void TDSPasTokenizer::CreateTokens() {
  // Replaces the plain tokens made by the base constructor, from which a virtual call cannot reach
  // this class. The casts in ScanToken and the accessors rely on these objects being TDSPasToken.
  previous_ = std::make_unique<TDSPasToken>();
  current_ = std::make_unique<TDSPasToken>();
  next_ = std::make_unique<TDSPasToken>();
}

bool TDSPasTokenizer::AcceptKeyword(uint8_t code) {
  // Keyword is nonzero only on tokKeyword tokens, so the code alone decides. Passing kwNone would
  // match any token that is no keyword.
  if (Current().Keyword != code) return false;
  Next();
  return true;
}

void TDSPasTokenizer::ScanToken(TDSToken& token) {
  TDSTokenizer::ScanToken(token);
  auto& pas = static_cast<TDSPasToken&>(token);
  if (token.Kind == tokHash) {
    // "#debug" and "# debug": the directive keyword; "#" before anything
    // else stays a hash carrying the following token's text and values.
    pas.Clear();
    // The second scan fills the same token, so "#" and what follows take one place in the window.
    // "# begin" ends as tokHash with Text "begin" and Keyword kwNone, as the base scan looks up no
    // keywords.
    TDSTokenizer::ScanToken(token);
    if (token.Kind == tokIdentifier && SameText(token.Text, "debug")) {
      token.Kind = tokKeyword;
      pas.Keyword = kwDebug;
    } else {
      token.Kind = tokHash;
    }
    return;
  }
  if (token.Kind == tokIdentifier) {
    if (uint8_t code = KeywordCode(token.Text)) {
      token.Kind = tokKeyword;
      pas.Keyword = code;
    }
  }
}

}  // namespace engine
