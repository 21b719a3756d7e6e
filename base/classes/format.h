// Locale-free message formatting with the printf-like forms that the
// engine's message texts use: %d %u %x %X %s %f %e %g %c %% with optional
// '-' flag, width and .precision ("%3d ", "%.2f", "%08x").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// One formatting argument: integers, floating point or text.
struct FormatArg {
  std::variant<int64_t, uint64_t, long double, std::string> value;
  FormatArg(int v) : value(int64_t(v)) {}
  FormatArg(long v) : value(int64_t(v)) {}
  FormatArg(long long v) : value(int64_t(v)) {}
  FormatArg(unsigned v) : value(uint64_t(v)) {}
  FormatArg(unsigned long v) : value(uint64_t(v)) {}
  FormatArg(unsigned long long v) : value(uint64_t(v)) {}
  FormatArg(float v) : value((long double)v) {}
  FormatArg(double v) : value((long double)v) {}
  FormatArg(long double v) : value(v) {}
  FormatArg(const char* v) : value(std::string(v ? v : "")) {}
  FormatArg(std::string v) : value(std::move(v)) {}
  FormatArg(std::string_view v) : value(std::string(v)) {}
};

// Formats `format` with `args`. A missing or mistyped argument raises
// EConvertError, as the platform's Format does.
std::string FormatText(std::string_view format, const std::vector<FormatArg>& args);

template <typename... A>
std::string Format(std::string_view format, A&&... args) {
  return FormatText(format, std::vector<FormatArg>{FormatArg(std::forward<A>(args))...});
}

}  // namespace engine
