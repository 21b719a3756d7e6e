// The script tokenizer: turns script text and native declaration texts into
// tokens for the recursive-descent parsers.
//
// Sections:
//   TDSTokenKind, keyword codes
//   TDSToken / TDSPasToken        one scanned token
//   TDSTokenizer                  token kinds only; three-token window
//   TDSPasTokenizer               adds the keyword table
//
// The tokenizer never raises: anything that is no token becomes a
// tokInvalid token, and the parsers report it. Lines count from 0; columns
// count from 0 on the first line and from 1 on later lines (the column is
// the distance to the last line feed), and messages show them unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// Token kinds. The values matter: declaration parsers take sets of kinds as
// stop sets (bit n = kind n).
enum TDSTokenKind : uint8_t {
  tokInvalid,       // anything that is no token
  tokEnd,           // end of text
  tokString,        // string literal (Text holds the decoded value)
  tokInteger,       // integer literal
  tokFloat,         // float literal
  tokIdentifier,    // identifier
  tokKeyword,       // keyword (code in Keyword)
  tokAssign,        // :=
  tokEqual,         // =
  tokNotEqual,      // <>
  tokLess,          // <
  tokGreater,       // >
  tokLessEqual,     // <=
  tokGreaterEqual,  // >=
  tokOpenParen,     // (
  tokCloseParen,    // )
  tokOpenBracket,   // [
  tokCloseBracket,  // ]
  tokColon,         // :
  tokSemicolon,     // ;
  tokDot,           // .
  tokRange,         // ..
  tokComma,         // ,
  tokStar,          // *
  tokSlash,         // /
  tokPlus,          // +
  tokMinus,         // -
  tokHash,          // # not followed by a digit or quote
};
constexpr int kTokenKindCount = tokHash + 1;

// The kind's value name ("tokAssign"), and back (letter case ignored);
// false for an unknown name.
const char* TokenKindName(TDSTokenKind kind);
bool TokenKindFromName(std::string_view name, TDSTokenKind& kind);

// A set of token kinds: bit n = kind n.
constexpr uint32_t TokenKindBit(TDSTokenKind kind) { return uint32_t(1) << kind; }

// Keyword codes of the script language (0: no keyword).
// clang-format off
enum TDSKeyword : uint8_t {
  kwNone,
  kwExit, kwCase, kwOf, kwFunction, kwProcedure, kwConstructor, kwDestructor, kwWhile,
  kwRepeat, kwUntil, kwFor, kwBreak, kwContinue, kwDo, kwTo, kwDownto,
  kwIf, kwThen, kwElse, kwVar, kwConst, kwTrue, kwFalse, kwBegin,
  kwEnd, kwArray, kwAnd, kwOr, kwXor, kwNot, kwDiv, kwMod,
  kwShl, kwShr, kwTry, kwExcept, kwFinally, kwType, kwRecord, kwClass,
  kwPacked, kwPrivate, kwProtected, kwPublic, kwSelf,
  kwDebug,  // "debug" after "#"
};
// clang-format on
constexpr int kKeywordCount = kwDebug;  // codes 1..46

// The keyword's text ("begin"); empty for kwNone or an unknown code.
const char* KeywordText(uint8_t code);
// The keyword code of an identifier text (letter case ignored), 0 when it is
// no keyword. "debug" is a keyword only after "#", so it gives 0.
uint8_t KeywordCode(std::string_view text);

class TDSToken {
 public:
  virtual ~TDSToken() = default;
  virtual void Clear();
  virtual void Assign(const TDSToken& other);

  int32_t Position = 0;  // 1-based index of the first character
  std::string Text;      // characters as written; decoded value for strings
  int32_t IntValue = 0;  // integer literal value
  float FloatValue = 0;  // float literal value
  TDSTokenKind Kind = tokInvalid;
  int32_t Column = 0;
  int32_t Line = 0;
};

class TDSPasToken : public TDSToken {
 public:
  void Clear() override;
  void Assign(const TDSToken& other) override;

  uint8_t Keyword = kwNone;
};

class TDSTokenizer {
 public:
  TDSTokenizer() { TDSTokenizer::CreateTokens(); }
  virtual ~TDSTokenizer() = default;
  TDSTokenizer(const TDSTokenizer&) = delete;
  TDSTokenizer& operator=(const TDSTokenizer&) = delete;

  // Starts on a text. Afterwards Current is an empty token and the first
  // token waits in the lookahead, so users call Next once before parsing.
  void SetText(std::string text);
  // Shifts the window by one token; gives the kind of the new Current.
  TDSTokenKind Next();
  // When Current has the kind (or the text, letter case ignored): Next and
  // true; otherwise nothing changes. The accepted token is then Previous.
  bool Accept(TDSTokenKind kind);
  bool AcceptText(std::string_view text);
  // The kind of Current, then Next.
  TDSTokenKind Take();

  const TDSToken& Previous() const { return *previous_; }
  const TDSToken& Current() const { return *current_; }
  const TDSToken& Lookahead() const { return *next_; }
  const std::string& Text() const { return text_; }
  int32_t Position() const { return position_; }
  int32_t Line() const { return line_; }
  int32_t Column() const { return column_; }

 protected:
  // Makes the three token objects (owned by the tokenizer).
  virtual void CreateTokens();
  // Scans one token from Position into token.
  virtual void ScanToken(TDSToken& token);

  std::unique_ptr<TDSToken> previous_, current_, next_;

 private:
  // The character at a 1-based index; 0 outside the text.
  char At(int32_t index) const {
    return index >= 1 && index <= int32_t(text_.size()) ? text_[size_t(index - 1)] : '\0';
  }
  bool AtEnd(int32_t index) const { return index > int32_t(text_.size()); }
  void SkipBlanks();
  void ScanString(TDSToken& token);
  void ScanNumber(TDSToken& token);

  std::string text_;
  int32_t position_ = 1;   // 1-based index of the next character
  int32_t lineStart_ = 1;  // index of the last line feed (1 on the first line)
  int32_t column_ = 0;     // column of the last scanned token
  int32_t line_ = 0;
};

class TDSPasTokenizer : public TDSTokenizer {
 public:
  TDSPasTokenizer() { TDSPasTokenizer::CreateTokens(); }
  explicit TDSPasTokenizer(std::string text) : TDSPasTokenizer() { SetText(std::move(text)); }

  // When Current's keyword code equals code: Next and true.
  bool AcceptKeyword(uint8_t code);

  const TDSPasToken& Previous() const { return static_cast<const TDSPasToken&>(*previous_); }
  const TDSPasToken& Current() const { return static_cast<const TDSPasToken&>(*current_); }
  const TDSPasToken& Lookahead() const { return static_cast<const TDSPasToken&>(*next_); }

 protected:
  void CreateTokens() override;
  void ScanToken(TDSToken& token) override;
};

}  // namespace engine
