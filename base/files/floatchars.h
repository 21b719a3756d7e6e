// The engine's float text (see FloatToText in texthelpers.h) written into a
// small value of its own, for callers that keep the text in storage they
// reuse.
#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

struct TFloatChars {
  char chars[40];
  size_t length = 0;
  std::string_view view() const { return {chars, length}; }
};

// The same characters as FloatToText(value).
TFloatChars FloatToChars(long double value);

}  // namespace engine
