/*
 * Expands printf-like format text into a string, taking one argument from the list for each
 * conversion. A single pass copies plain characters, reads flags, width, precision and length
 * letters, then turns the argument into text and pads it to the width. Numbers go through
 * std::to_chars, so the decimal point does not depend on the locale. Arguments left over at the
 * end are ignored.
 */
#include "base/classes/format.h"

#include <charconv>
#include <cmath>

#include "core/exception.h"

namespace engine {

namespace {

// Fixed or exponent text of a long double without the locale.
std::string FloatText(long double v, char conv, int precision) {
  if (precision < 0) precision = 6;
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  // The largest double has 309 digits before the point, so about 200 characters remain for the
  // fraction. A precision that needs more makes to_chars report an error, and the result is "?".
  char buf[512];
  std::chars_format fmt = std::chars_format::fixed;
  if (conv == 'e' || conv == 'E') fmt = std::chars_format::scientific;
  if (conv == 'g' || conv == 'G') fmt = std::chars_format::general;
  auto r = std::to_chars(buf, buf + sizeof buf, double(v), fmt, precision);
  if (r.ec != std::errc()) return "?";
  std::string s(buf, r.ptr);
  if (conv == 'E' || conv == 'G')
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string FormatText(std::string_view f, const std::vector<FormatArg>& args) {
  std::string out;
  size_t argi = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A lone "%" at the end of the text is dropped.
    if (++i >= f.size()) break;
    if (f[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false, zero = false;
    // Flags may come in either order and repeat. Zeros are consumed here, so the width that
    // follows starts with a nonzero digit.
    while (i < f.size() && (f[i] == '-' || f[i] == '0')) {
      (f[i] == '-' ? left : zero) = true;
      ++i;
    }
    // A precision of -1 means none was given, while a "." without digits means 0; the conversions
    // below tell the two apart.
    int width = 0, precision = -1;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') width = width * 10 + (f[i++] - '0');
    if (i < f.size() && f[i] == '.') {
      precision = 0;
      ++i;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') precision = precision * 10 + (f[i++] - '0');
    }
    while (i < f.size() && (f[i] == 'l' || f[i] == 'h')) ++i;  // length modifiers carry no meaning here
    // Text that ends inside a specifier yields nothing for it and takes no argument.
    if (i >= f.size()) break;
    // The index stays on the conversion letter, and the loop's own increment steps past it.
    char conv = f[i];
    if (argi >= args.size())
      throw EConvertError("Format '" + std::string(f) + "' invalid or incompatible with argument");
    const auto& a = args[argi++].value;
    std::string s;
    // Unsigned values above the int64_t range wrap to negative here; the hexadecimal branch casts
    // back to uint64_t, which restores the same bits.
    auto asInt = [&](int64_t& v) -> bool {
      if (auto p = std::get_if<int64_t>(&a)) {
        v = *p;
        return true;
      }
      if (auto p = std::get_if<uint64_t>(&a)) {
        v = int64_t(*p);
        return true;
      }
      return false;
    };
    int64_t iv = 0;
    switch (conv) {
      case 'd':
      case 'i':
      case 'u': {
        if (!asInt(iv)) throw EConvertError("Format '" + std::string(f) + "' invalid or incompatible with argument");
        char buf[32];
        auto r = std::to_chars(buf, buf + 32, iv);
        s.assign(buf, r.ptr);
        // Precision is a minimum digit count that leaves out the sign: "%.3d" with -5 gives
        // "-005".
        if (precision > 0) {
          bool neg = !s.empty() && s[0] == '-';
          std::string digits = neg ? s.substr(1) : s;
          while (int(digits.size()) < precision) digits.insert(digits.begin(), '0');
          s = (neg ? "-" : "") + digits;
        }
        break;
      }
      case 'x':
      case 'X': {
        if (!asInt(iv)) throw EConvertError("Format '" + std::string(f) + "' invalid or incompatible with argument");
        uint64_t u = uint64_t(iv);
        // A negative signed value that fits in 32 bits prints as 32 bits, so -1 gives "ffffffff"
        // and not sixteen digits. Values below INT32_MIN keep all 64 bits, as do unsigned
        // arguments.
        if (std::holds_alternative<int64_t>(a) && iv < 0 && iv >= INT32_MIN) u = uint32_t(iv);
        char buf[32];
        auto r = std::to_chars(buf, buf + 32, u, 16);
        s.assign(buf, r.ptr);
        if (conv == 'X')
          for (auto& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        while (precision > 0 && int(s.size()) < precision) s.insert(s.begin(), '0');
        break;
      }
      case 'f':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'n':
      case 'm': {
        long double v;
        if (auto p = std::get_if<long double>(&a))
          v = *p;
        else if (asInt(iv))
          v = (long double)iv;
        else
          throw EConvertError("Format '" + std::string(f) + "' invalid or incompatible with argument");
        // Both 'n' and 'm' print as plain fixed text without group separators. With no precision
        // given, 'n' uses 2 decimals, while 'm' passes -1 on and gets the default of 6.
        s = FloatText(v, conv == 'n' || conv == 'm' ? 'f' : conv, conv == 'n' && precision < 0 ? 2 : precision);
        break;
      }
      case 's': {
        if (auto p = std::get_if<std::string>(&a))
          s = *p;
        else
          throw EConvertError("Format '" + std::string(f) + "' invalid or incompatible with argument");
        // Precision cuts text by bytes, so a multi-byte character can be split.
        if (precision >= 0 && int(s.size()) > precision) s.resize(precision);
        break;
      }
      case 'c': {
        if (asInt(iv))
          s = std::string(1, char(iv));
        else if (auto p = std::get_if<std::string>(&a))
          s = p->substr(0, 1);
        break;
      }
      default:
        throw EConvertError("Format '" + std::string(f) + "' invalid or incompatible with argument");
    }
    // Width pads but never shortens, and '-' wins over '0' when both are given.
    if (int(s.size()) < width) {
      size_t pad = width - s.size();
      if (left)
        s.append(pad, ' ');
      else if (zero && conv != 's') {
        // Zeros go after the minus sign: "%06.2f" with -1.5 first gives "-1.50", then "-01.50".
        size_t at = (!s.empty() && s[0] == '-') ? 1 : 0;
        s.insert(at, pad, '0');
      } else
        s.insert(0, pad, ' ');
    }
    out += s;
  }
  return out;
}

}  // namespace engine
