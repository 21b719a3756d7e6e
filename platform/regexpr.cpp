// Compiles an expression with PCRE2 and searches a kept copy of the input with it. SetExpression
// builds the compiled code, the match data and a context that carries the limits; Exec stores the
// input, ExecFrom searches it, and MatchPos, MatchLen and Match read the offsets the last search
// left in the match data. So an expression must be set before a search, and the search must
// succeed before its groups say anything. The code unit width has to be defined before pcre2.h is
// included.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/regexpr.h"

#include <pcre2.h>

#include "core/exception.h"

namespace engine::platform {

namespace {
pcre2_code* Code(void* p) { return static_cast<pcre2_code*>(p); }
pcre2_match_data* Data(void* p) { return static_cast<pcre2_match_data*>(p); }
}  // namespace

TRegExpr::TRegExpr(std::string_view expression, bool ignoreCase) { SetExpression(expression, ignoreCase); }

TRegExpr::~TRegExpr() { Free(); }

void TRegExpr::Free() {
  if (data_) pcre2_match_data_free(Data(data_));
  if (code_) pcre2_code_free(Code(code_));
  if (context_) pcre2_match_context_free(static_cast<pcre2_match_context*>(context_));
  data_ = code_ = context_ = nullptr;
  groups_ = 0;
  matched_ = false;
}

// The old expression is freed first, so when the new one does not compile the object holds no code
// and searches answer false until another is set.
void TRegExpr::SetExpression(std::string_view expression, bool ignoreCase) {
  Free();
  expression_.assign(expression);
  int error = 0;
  PCRE2_SIZE offset = 0;
  const uint32_t options = PCRE2_DOTALL | (ignoreCase ? PCRE2_CASELESS : 0);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(), options, &error,
                                   &offset, nullptr);
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw Exception("TRegExpr: " + std::string(reinterpret_cast<char*>(message)) + " at " + std::to_string(offset) +
                    " in \"" + expression_ + "\"");
  }
  code_ = code;
  data_ = pcre2_match_data_create_from_pattern(code, nullptr);
  auto* context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(context, MatchLimit);
  pcre2_set_depth_limit(context, DepthLimit);
  context_ = context;
  uint32_t count = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
  groups_ = int(count);
}

bool TRegExpr::Exec(std::string_view input, int32_t from, bool anchored) {
  matched_ = limitHit_ = false;
  // One past the last character is allowed: in "abc" position 4 is offset 3, where an empty match
  // is still possible, while 5 is refused.
  if (!code_ || from < 1 || size_t(from - 1) > input.size()) return false;
  input_.assign(input);
  return ExecFrom(from, anchored);
}

bool TRegExpr::ExecFrom(int32_t from, bool anchored) {
  matched_ = limitHit_ = false;
  if (!code_ || from < 1 || size_t(from - 1) > input_.size()) return false;
  const int rc =
      pcre2_match(Code(code_), reinterpret_cast<PCRE2_SPTR>(input_.data()), input_.size(), PCRE2_SIZE(from - 1),
                  anchored ? PCRE2_ANCHORED : 0, Data(data_), static_cast<pcre2_match_context*>(context_));
  // Match data sized from the pattern has room for its groups, so a match gives at least 1; no
  // match and errors are negative.
  matched_ = rc > 0;
  limitHit_ = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT;
  return matched_;
}

int32_t TRegExpr::MatchPos(int group) const {
  if (!matched_ || group < 0 || group > groups_) return 0;
  const PCRE2_SIZE* v = pcre2_get_ovector_pointer(Data(data_));
  // For example group 2 of (a)|(b) after a match of "a".
  if (v[2 * group] == PCRE2_UNSET) return 0;
  return int32_t(v[2 * group]) + 1;
}

int32_t TRegExpr::MatchLen(int group) const {
  if (!matched_ || group < 0 || group > groups_) return 0;
  const PCRE2_SIZE* v = pcre2_get_ovector_pointer(Data(data_));
  if (v[2 * group] == PCRE2_UNSET) return 0;
  return int32_t(v[2 * group + 1] - v[2 * group]);
}

std::string TRegExpr::Match(int group) const {
  const int32_t pos = MatchPos(group);
  return pos ? input_.substr(size_t(pos - 1), size_t(MatchLen(group))) : std::string();
}

std::string QuoteRegExprMetaChars(std::string_view text) {
  std::string r;
  for (char c : text) {
    // Through unsigned char, bytes from 128 on pass unescaped whether or not char is signed.
    const unsigned char u = static_cast<unsigned char>(c);
    const bool word = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
    if (u < 128 && !word) r += '\\';
    r += c;
  }
  return r;
}

}  // namespace engine::platform
