// Text helpers the project's sources share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/classes/classes.h"

namespace engine {

// Without the characters up to ' ' (blanks and control characters) at both
// ends.
inline std::string TrimText(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && uint8_t(text[first]) <= ' ') ++first;
  while (last > first && uint8_t(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

// Whether text ends in suffix, ASCII case ignored.
inline bool EndsWithText(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace engine
