// Regular expressions (Perl syntax) for the engine's text markup: set the
// expression, then search a text from a position and read the whole match
// and its groups. Positions count from 1, as in every text routine of the
// engine. Dot matches line breaks too. Every search runs under match and
// depth limits, so an expression built from data cannot run away: a search
// that hits a limit finds nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::platform {

class TRegExpr {
 public:
  TRegExpr() = default;
  // Raises engine::Exception when the expression does not compile.
  explicit TRegExpr(std::string_view expression, bool ignoreCase = false);
  ~TRegExpr();
  TRegExpr(const TRegExpr&) = delete;
  TRegExpr& operator=(const TRegExpr&) = delete;

  void SetExpression(std::string_view expression, bool ignoreCase = false);
  const std::string& Expression() const { return expression_; }

  // The first match starting at or after position from (1-based) in input;
  // with anchored, only a match starting exactly at from.
  bool Exec(std::string_view input, int32_t from = 1, bool anchored = false);
  // Searches the input of the last Exec again, from position from (no copy
  // of the input is made).
  bool ExecFrom(int32_t from, bool anchored = false);
  // The last search ended at the match or depth limit (it found nothing).
  bool LimitHit() const { return limitHit_; }
  // After a successful Exec: group 0 is the whole match. A group that did
  // not take part reads as position 0, length 0, empty text.
  int32_t MatchPos(int group = 0) const;
  int32_t MatchLen(int group = 0) const;
  std::string Match(int group = 0) const;
  int GroupCount() const { return groups_; }

  static constexpr uint32_t MatchLimit = 1000000;
  static constexpr uint32_t DepthLimit = 10000;

 private:
  void Free();
  std::string expression_;
  std::string input_;
  void* code_ = nullptr;     // pcre2_code_8
  void* data_ = nullptr;     // pcre2_match_data_8
  void* context_ = nullptr;  // pcre2_match_context_8
  int groups_ = 0;
  bool matched_ = false;
  bool limitHit_ = false;
};

// The expression that matches text literally: every ASCII character other
// than a letter, digit or underscore gets a backslash.
std::string QuoteRegExprMetaChars(std::string_view text);

}  // namespace engine::platform
