/*
 * Turns values into stored text and back, with a pair of functions per value type. Integer texts
 * go through ParseInteger, which checks digits and range; IntegerOrZero then folds failure into 0,
 * so the integer convertors take zero only as the exact text "0" and test for it first. The float
 * readers pass 0 as the fallback instead of refusing a text.
 */
#include "base/files/convert.h"

#include "base/classes/classes.h"
#include "base/files/texthelpers.h"

namespace engine {

bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text, blanks alone and a bare sign end here.
  if (i >= text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Checked after every digit, so v is at most 2^33 before the next multiplication and the
    // int64_t cannot overflow, however long the text.
    if (v > (int64_t(1) << 33)) return false;  // beyond any 32-bit value
  }
  // In 64 bits, 2147483648 can be built first and negated afterwards, so INT32_MIN itself parses.
  if (negative) v = -v;
  if (v < low || v > high) return false;
  value = v;
  return true;
}

namespace {
// The integer a text stands for, 0 when it is none.
int64_t IntegerOrZero(const std::string& text, int64_t low, int64_t high) {
  int64_t v = 0;
  return ParseInteger(text, low, high, v) ? v : 0;
}
}  // namespace

bool TKRTDC_String::TextFromValue(const std::string& value, std::string& text) {
  text = value;
  return true;
}
bool TKRTDC_String::ValueFromText(const std::string& text, std::string& value) {
  value = text;
  return true;
}

bool TKRTDC_Integer::TextFromValue(const int32_t& value, std::string& text) {
  text = std::to_string(value);
  return true;
}
bool TKRTDC_Integer::ValueFromText(const std::string& text, int32_t& value) {
  if (text == "0") {
    value = 0;
    return true;
  }
  int64_t v = IntegerOrZero(text, INT32_MIN, INT32_MAX);
  // "00", "+0" and " 0" parse to 0 and are refused just like text that is no number.
  if (v == 0) return false;
  value = int32_t(v);
  return true;
}

bool TKRTDC_LongWord::TextFromValue(const uint32_t& value, std::string& text) {
  text = std::to_string(value);
  return true;
}
bool TKRTDC_LongWord::ValueFromText(const std::string& text, uint32_t& value) {
  if (text == "0") {
    value = 0;
    return true;
  }
  // Its own text must read back, so the unsigned range is accepted too.
  int64_t v = IntegerOrZero(text, INT32_MIN, UINT32_MAX);
  if (v == 0) return false;
  // "-1" and "4294967295" both give 4294967295.
  value = uint32_t(v);
  return true;
}

bool TKRTDC_Word::TextFromValue(const uint16_t& value, std::string& text) {
  text = std::to_string(value);
  return true;
}
bool TKRTDC_Word::ValueFromText(const std::string& text, uint16_t& value) {
  if (text == "0") {
    value = 0;
    return true;
  }
  // The cut comes before the zero test: "65537" gives 1, "-1" gives 65535, and "65536" turns into
  // 0 and is refused.
  uint16_t v = uint16_t(IntegerOrZero(text, INT32_MIN, INT32_MAX));
  if (v == 0) return false;
  value = v;
  return true;
}

bool TKRTDC_Byte::TextFromValue(const uint8_t& value, std::string& text) {
  text = std::to_string(value);
  return true;
}
bool TKRTDC_Byte::ValueFromText(const std::string& text, uint8_t& value) {
  int32_t v = 0;
  if (!TKRTDC_Integer::ValueFromText(text, v)) return false;
  // Here the zero test was made before the cut, so "257" gives 1 and "-1" gives 255.
  value = uint8_t(v);
  return true;
}

bool TKRTDC_Single::TextFromValue(const float& value, std::string& text) {
  text = FloatToText(value);
  return true;
}
bool TKRTDC_Single::ValueFromText(const std::string& text, float& value) {
  // Writes value whatever the text holds, so a default the caller put there does not survive.
  value = float(TextToFloatDef(text, 0));
  return true;
}

bool TKRTDC_Double::TextFromValue(const double& value, std::string& text) {
  text = FloatToText(value);
  return true;
}
bool TKRTDC_Double::ValueFromText(const std::string& text, double& value) {
  value = double(TextToFloatDef(text, 0));
  return true;
}

bool TKRTDC_Boolean::TextFromValue(const bool& value, std::string& text) {
  text = value ? "True" : "False";
  return true;
}
bool TKRTDC_Boolean::ValueFromText(const std::string& text, bool& value) {
  if (text == "0" || SameText(text, "false")) {
    value = false;
    return true;
  }
  if (text == "1" || SameText(text, "true")) {
    value = true;
    return true;
  }
  return false;
}

}  // namespace engine
