/*
 * Converts between text and the engine's values: floats, wide and byte strings, hexadecimal
 * colours and enumeration names, and reads or writes text files whole or by line. TextToFloat and
 * FloatToChars are counterparts that work with '.' whatever the locale. The hexadecimal readers
 * share one path: HexTextStrip cleans the text, HexTextByteCount checks it, and only then does
 * HexByte decode pairs of digits. Failure is mostly reported by false or by a default from the
 * caller, and the only data kept between calls is the constant square root table.
 */
#include "base/files/texthelpers.h"

#include <charconv>
#include <cmath>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/floatchars.h"
#include "base/maths/scalar.h"

namespace engine {

// ---------------------------------------------------------------------------
// Numbers and text

bool TextToFloat(std::string_view text, long double& value) {
  // Collects the digits and the decimal exponent in one pass, then converts once. "-0.0125e3"
  // gives digits "125", four fraction digits and exponent 3, so power is -1 and the result is
  // -(125 / 10) = -12.5. Value is written only on success. A sign must be the very first
  // character, and text with no digits, such as a lone space, reads as 0.
  if (text.empty()) return false;
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  std::string digits;  // significant digits, leading zeros dropped
  int64_t fractionDigits = 0;
  bool point = false, nonZero = false;
  int64_t exponent = 0;
  size_t i = 0;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (c != '0') nonZero = true;
      if (nonZero) digits += c;
      // Counts zeros too, also those left out of digits, or "0.05" would read as 0.5.
      if (point) ++fractionDigits;
    } else if (c == '.' || c == ',') {
      if (point) return false;
      point = true;
    } else if (c == ' ') {
      // Spaces are skipped until the first non-zero digit; after it, only trailing ones are
      // accepted, which end has already cut off.
      if (nonZero) return false;
    } else if (c == '+' || c == '-') {
      if (i != 0) return false;
    } else if (c == 'E' || c == 'e') {
      if (i + 1 >= end) return false;
      size_t j = i + 1;
      bool negative = false;
      if (text[j] == '+' || text[j] == '-') negative = text[j++] == '-';
      for (; j < end; ++j) {
        if (text[j] < '0' || text[j] > '9') return false;
        if (exponent < 100000000) exponent = exponent * 10 + (text[j] - '0');  // saturates far past any float
      }
      if (negative) exponent = -exponent;
      break;
    } else {
      return false;
    }
  }
  long double v = 0;
  const int64_t power = exponent - fractionDigits;
  // 19 digits is the most that surely fits in m: 9999999999999999999 is below 2^64, while 20
  // digits may not be.
  if (!digits.empty() && digits.size() <= 19 && power >= -27 && power <= 27) {
    // Exact mantissa and an exact power of ten (5^27 < 2^64): one correctly
    // rounded multiplication or division.
    uint64_t m = 0;
    for (char c : digits) m = m * 10 + uint64_t(c - '0');
    long double scale = 1;
    for (int64_t k = power < 0 ? -power : power; k > 0; --k) scale *= 10;
    v = power < 0 ? (long double)m / scale : (long double)m * scale;
  } else if (!digits.empty()) {
    // The digits are exact; from_chars rounds once, correctly, in any locale.
    const std::string number = digits + "e" + std::to_string(power);
    auto r = std::from_chars(number.data(), number.data() + number.size(), v);
    // from_chars leaves v as it was when the result does not fit, so it is set here: "1e9999"
    // becomes infinity and "1e-9999" becomes 0.
    if (r.ec == std::errc::result_out_of_range) v = power > 0 ? HUGE_VALL : 0.0L;
  }
  // The loop only checks where a sign stands; it takes effect here.
  value = text[0] == '-' ? -v : v;
  return true;
}

long double TextToFloatDef(std::string_view text, long double defaultValue) {
  long double v;
  return TextToFloat(text, v) ? v : defaultValue;
}

namespace {
// The longest text built by FloatToChars has 23 characters, which TFloatChars must hold: a sign,
// 15 digits, a point, "E" and a negative exponent of four digits.
void AppendFloatChars(TFloatChars& out, std::string_view text) {
  for (char c : text) out.chars[out.length++] = c;
}
void AppendFloatZeros(TFloatChars& out, size_t count) {
  for (size_t i = 0; i < count; ++i) out.chars[out.length++] = '0';
}
}  // namespace

// Writes at most 15 significant digits with trailing zeros dropped. to_chars does the rounding in
// scientific form; the rest only moves the point. An exponent from -4 to 14 gives plain notation,
// others the E form: 1500000 stays as it is, 1e15 becomes "1E15" and 0.00001 becomes "1E-5".
// TextToFloat does not read back the words for infinity and NaN.
TFloatChars FloatToChars(long double value) {
  TFloatChars out;
  if (std::isnan(value)) return AppendFloatChars(out, "NAN"), out;
  if (std::isinf(value)) return AppendFloatChars(out, value < 0 ? "-INF" : "INF"), out;
  // Also catches negative zero, which is thus written without a sign.
  if (value == 0) return AppendFloatChars(out, "0"), out;
  char buf[64];
  // Most values are floats or doubles: the double conversion is much faster
  // and gives the same digits for them.
  const double asDouble = double(value);
  auto r = (long double)asDouble == value
               ? std::to_chars(buf, buf + sizeof buf, asDouble, std::chars_format::scientific, 14)
               : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const std::string_view sci(buf, size_t(r.ptr - buf));  // "-d.dddddddddddddde+XX"
  const bool negative = sci[0] == '-';
  const size_t ePos = sci.find('e');
  char digitChars[20];  // the 15 significant digits
  size_t digitCount = 0;
  for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
    if (c != '.' && digitCount < sizeof digitChars) digitChars[digitCount++] = c;
  int exp10 = 0;
  // from_chars takes a '-' but not a '+', so a plus sign has to be stepped over.
  std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);
  while (digitCount > 1 && digitChars[digitCount - 1] == '0') --digitCount;
  const std::string_view digits(digitChars, digitCount);

  if (negative) AppendFloatChars(out, "-");
  if (exp10 >= 15 || exp10 < -4) {
    AppendFloatChars(out, digits.substr(0, 1));
    if (digits.size() > 1) AppendFloatChars(out, "."), AppendFloatChars(out, digits.substr(1));
    char expChars[16];
    const auto e = std::to_chars(expChars, expChars + sizeof expChars, exp10);
    AppendFloatChars(out, "E"), AppendFloatChars(out, std::string_view(expChars, size_t(e.ptr - expChars)));
  } else if (exp10 >= 0) {
    // Number of digits before the point. 12.5 has digits "125" and exponent 1, so two go in front.
    // 1500000 has only "15" for seven places and gets five zeros.
    const size_t whole = size_t(exp10) + 1;
    if (digits.size() <= whole) {
      AppendFloatChars(out, digits), AppendFloatZeros(out, whole - digits.size());
    } else {
      AppendFloatChars(out, digits.substr(0, whole)), AppendFloatChars(out, "."),
          AppendFloatChars(out, digits.substr(whole));
    }
  } else {
    // 0.00125 has digits "125" and exponent -3, so two zeros follow the point.
    AppendFloatChars(out, "0."), AppendFloatZeros(out, size_t(-exp10 - 1)), AppendFloatChars(out, digits);
  }
  return out;
}

std::string FloatToText(long double value) { return std::string(FloatToChars(value).view()); }

// ---------------------------------------------------------------------------
// Files and lines

bool WriteTextFile(const std::string& fileName, std::string_view text) {
  std::unique_ptr<TStream> s = CreateFileStream(fileName, fmCreate);
  if (!s) return false;
  s->WriteBuffer(text.data(), int64_t(text.size()));
  return true;
}

bool ReadTextFile(const std::string& fileName, std::string& text) {
  if (!FileStreamExists(fileName)) {
    // A missing file empties text, unlike a file that exists but cannot be opened.
    text.clear();
    return false;
  }
  std::unique_ptr<TStream> s = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  if (!s) return false;  // logged by CreateFileStream; text left as it was
  // Read into a string of its own, so text changes only once the whole file is in.
  std::string bytes(size_t(s->Size()), '\0');
  if (!bytes.empty()) s->ReadBuffer(bytes.data(), int64_t(bytes.size()));
  text = std::move(bytes);
  return true;
}

// Accepts CR, LF, CR LF and LF CR as one line end each, while two equal characters end two lines.
// The stream must be seekable, because blocks are read past the line end and the position is then
// set back. A last line without an end is still returned, and a line end at the very end of the
// file gives no extra empty line.
bool ReadTextLine(TStream& stream, std::string& line) {
  line.clear();
  char buf[256];
  bool any = false;
  for (;;) {
    const int64_t start = stream.Position();
    const int32_t n = stream.Read(buf, sizeof buf);
    if (n <= 0) return any;
    any = true;
    for (int32_t i = 0; i < n; ++i) {
      if (buf[i] != '\r' && buf[i] != '\n') continue;
      line.append(buf, size_t(i));
      // For a block read at position 100 that starts with "ab\r\ncd", i is 2 and next is 103; the
      // '\n' that follows moves it to 104.
      int64_t next = start + i + 1;
      if (i + 1 < n) {
        if ((buf[i + 1] == '\r' || buf[i + 1] == '\n') && buf[i + 1] != buf[i]) ++next;
      } else {
        // The line end is the last byte of the block, so its partner may be the next byte in the
        // stream. One byte is read to find out, and the SetPosition below undoes that read if it
        // was something else.
        stream.SetPosition(next);
        char c;
        if (stream.Read(&c, 1) == 1 && (c == '\r' || c == '\n') && c != buf[i]) ++next;
      }
      stream.SetPosition(next);
      return true;
    }
    line.append(buf, size_t(n));
  }
}

// ---------------------------------------------------------------------------
// Number helpers

int32_t NextPowerOfTwo(int32_t n) {
  // Gives 8 for both 5 and 8. The comparison is made in 64 signed bits, so zero and negative n
  // give 1.
  uint32_t p = 1;
  while (int64_t(p) < n && p < 0x80000000u) p <<= 1;
  return int32_t(p);
}

const uint8_t* SqrtRampTable() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // pointer. Entry 64 is 127, as sqrt(64 / 255) * 255 is about 127.7; entries 0 and 255 map to
  // themselves.
  static const struct Table {
    uint8_t v[256];
    Table() {
      for (int i = 0; i < 256; ++i) v[i] = uint8_t(std::trunc(std::sqrt(i / 255.0) * 255));
    }
  } table;
  return table.v;
}

void WideTextCodeRange(std::u16string_view text, uint16_t& minCode, uint16_t& maxCode) {
  minCode = maxCode = 0;
  if (text.empty()) return;
  // Starting from the first character keeps minCode from sticking at 0. The codes are UTF-16
  // units, so the halves of a surrogate pair count separately.
  minCode = maxCode = text[0];
  for (char16_t c : text) {
    if (c < minCode) minCode = c;
    if (c > maxCode) maxCode = c;
  }
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = WideCharToAnsi(text[i]);
  return out;
}

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  // The cast to uint8_t prevents sign extension: where char is signed, byte 0xE9 would otherwise
  // become 0xFFE9.
  for (size_t i = 0; i < text.size(); ++i) out[i] = char16_t(uint8_t(text[i]));
  return out;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x1F600, written as
    // F0 9F 98 80. A half without its partner becomes U+FFFD, so the output stays valid UTF-8.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (code >= 0xD800 && code < 0xE000)
      code = 0xFFFD;
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0x800) {
      out += char(0xC0 | (code >> 6));
      out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += char(0xE0 | (code >> 12));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    } else {
      out += char(0xF0 | (code >> 18));
      out += char(0x80 | ((code >> 12) & 0x3F));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Hexadecimal colours

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

std::string HexTextStrip(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && uint8_t(text[b]) <= ' ') ++b;
  while (e > b && uint8_t(text[e - 1]) <= ' ') --e;
  std::string s(text.substr(b, e - b));
  // Only one prefix character is taken off; a second one stays and fails the digit test.
  if (!s.empty() && (s[0] == '#' || s[0] == '$')) s.erase(0, 1);
  return s;
}

namespace {
// True for an empty string, so IsHexText has to test for that itself.
bool AllHex(const std::string& s) {
  for (char c : s)
    if (!IsHexDigit(c)) return false;
  return true;
}
// Needs two checked hexadecimal digits at this place; callers make sure through HexTextByteCount.
// "80" gives 128 / 255, about 0.502.
float HexByte(const std::string& s, size_t at) {
  unsigned v = 0;
  std::from_chars(s.data() + at, s.data() + at + 2, v, 16);
  return float(v) / 255.0f;
}
}  // namespace

bool IsHexText(std::string_view text) {
  std::string s = HexTextStrip(text);
  return !s.empty() && AllHex(s);
}

int32_t HexTextByteCount(std::string_view text) {
  std::string s = HexTextStrip(text);
  // An odd last digit is not counted, so "FF8" holds one byte.
  return AllHex(s) ? int32_t(s.size() / 2) : 0;
}

std::string ColorToHexText(const TVector4f& color) {
  std::string out;
  // Expects components from 0 to 1, as two digits hold no more than 255. The fraction is cut, so
  // 0.5 gives "7F", where ColorToHexTextRounded gives "80".
  for (float c : {color.x, color.y, color.z, color.w}) out += Format("%.2X", FloatTrunc(c * 255));
  return out;
}

std::string ColorToHexTextRounded(const TVector4f& color) {
  std::string out;
  for (float c : {color.x, color.y, color.z, color.w}) {
    // Negative, infinite and NaN components are written as 00, so FloatRound gets only finite
    // positive numbers.
    const float scaled = c * 255;
    out += Format("%.2X", std::isfinite(scaled) && scaled > 0 ? FloatRound(scaled) : 0);
  }
  return out;
}

TVec3f HexTextToColor3(std::string_view text, const TVec3f& defaultColor) {
  if (HexTextByteCount(text) < 3) return defaultColor;
  std::string s = HexTextStrip(text);
  return {HexByte(s, 0), HexByte(s, 2), HexByte(s, 4)};
}

TVector4f HexTextToColor4(std::string_view text, const TVector4f& defaultColor) {
  const int32_t bytes = HexTextByteCount(text);
  if (bytes < 3) return defaultColor;
  std::string s = HexTextStrip(text);
  // With three bytes the alpha comes from the default: "#FF8000" gives 1, about 0.502, 0 and
  // defaultColor.w.
  return {HexByte(s, 0), HexByte(s, 2), HexByte(s, 4), bytes >= 4 ? HexByte(s, 6) : defaultColor.w};
}

// ---------------------------------------------------------------------------
// Enumeration names

namespace {

// The value of a name in E's table (ASCII case ignored).
template <typename E>
bool ValueOf(std::string_view name, E& value) {
  // The position in the table is used as the value, so the names must stand in the order of the
  // enumeration's numbers, starting at 0. An unknown name leaves value as it was.
  const int i = EnumNameIndexOf(EnumNameTable<E>, name, -1);
  if (i < 0) return false;
  value = E(i);
  return true;
}

}  // namespace

// Callers get a bare C string, so the names in the table must end in a NUL and outlive the call,
// as string literals do.
const char* EnumName(TGLMinFilter v) { return EnumToName(v).data(); }
const char* EnumName(TGLMagFilter v) { return EnumToName(v).data(); }
const char* EnumName(TKRTObjectsSorting v) { return EnumToName(v).data(); }
const char* EnumName(TKRTVisibilityCulling v) { return EnumToName(v).data(); }
bool EnumFromName(std::string_view n, TGLMinFilter& v) { return ValueOf(n, v); }
bool EnumFromName(std::string_view n, TGLMagFilter& v) { return ValueOf(n, v); }
bool EnumFromName(std::string_view n, TKRTObjectsSorting& v) { return ValueOf(n, v); }
bool EnumFromName(std::string_view n, TKRTVisibilityCulling& v) { return ValueOf(n, v); }

}  // namespace engine
