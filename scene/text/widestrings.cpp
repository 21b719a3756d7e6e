/*
 * Keeps an indexed list of text records with attached object pointers, and supplies stateless
 * routines that search, cut, upper-case, replace and decode 16-bit text. List indexes count from
 * 0, while text positions count from 1 so that 0 can mean not found. Searches of the list go
 * through the same guarded reads as callers do, so an empty slot takes part as a blank entry.
 * Replacement combines the upper-casing, last-character and space tests below it.
 */
#include "scene/text/widestrings.h"

namespace engine {

std::u16string TWideStrings::Get(int32_t index) const {
  if (!InRange(index) || !items_[size_t(index)]) return {};
  return items_[size_t(index)]->WString;
}

void TWideStrings::Put(int32_t index, const std::u16string& text) {
  // No gap is filled: Put(5, text) on a list of 3 items stores the text at index 3.
  if (!InRange(index)) {
    Add(text);
    return;
  }
  if (auto& item = items_[size_t(index)]) item->WString = text;
}

int32_t TWideStrings::AddObject(const std::u16string& text, TObject* obj) {
  items_.push_back(std::make_unique<TWString>(TWString{text, obj}));
  return Count() - 1;
}

TObject* TWideStrings::GetObject(int32_t index) const {
  if (!InRange(index) || !items_[size_t(index)]) return nullptr;
  return items_[size_t(index)]->Obj;
}

void TWideStrings::PutObject(int32_t index, TObject* obj) {
  if (!InRange(index)) {
    AddObject({}, obj);
    return;
  }
  if (auto& item = items_[size_t(index)]) item->Obj = obj;
}

int32_t TWideStrings::IndexOf(const std::u16string& text) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Get(i) == text) return i;
  return -1;
}

int32_t TWideStrings::IndexOfObject(const TObject* obj) const {
  // Searching for nullptr stops at the first empty slot or item without object.
  for (int32_t i = 0; i < Count(); ++i)
    if (GetObject(i) == obj) return i;
  return -1;
}

void TWideStrings::Delete(int32_t index) {
  // Later items move down by one, so a loop that deletes while counting up must not advance after
  // a deletion.
  if (InRange(index)) items_.erase(items_.begin() + index);
}

int32_t WidePos(std::u16string_view sub, std::u16string_view s) {
  if (sub.empty() || s.empty()) return 0;
  const size_t at = s.find(sub);
  return at == std::u16string_view::npos ? 0 : int32_t(at) + 1;
}

int32_t WidePosEx(std::u16string_view sub, std::u16string_view s, int32_t offset) {
  // An offset below 1 gives 0 here, whereas WideCopy raises such an index to 1.
  if (sub.empty() || offset < 1 || offset >= int32_t(s.size())) return 0;
  const size_t at = s.find(sub, size_t(offset - 1));
  return at == std::u16string_view::npos ? 0 : int32_t(at) + 1;
}

std::u16string WideCopy(std::u16string_view s, int32_t index, int32_t count) {
  // Raising the index does not shorten count: index -1 with count 2 on "abcd" gives "ab".
  if (index < 1) index = 1;
  if (count <= 0 || index > int32_t(s.size())) return {};
  return std::u16string(s.substr(size_t(index - 1), size_t(count)));
}

// Code 0 counts as a space so that the 0 standing for either end of the text passes the whole-word
// test.
bool WideIsSpace(char16_t c) { return c == 0 || c == 9 || c == 32; }

char16_t WideLastChar(std::u16string_view s) { return s.empty() ? 0 : s.back(); }

std::u16string WideUpperCase(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r) {
    // Each character maps to exactly one, which keeps positions valid between the text and its
    // upper-case copy. 0xF7 is the division sign, and 0xFF is left out because its capital is not
    // 0x20 lower.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x430 && c <= 0x44F))
      c = char16_t(c - 0x20);
    else if (c >= 0x450 && c <= 0x45F)
      c = char16_t(c - 0x50);
  }
  return r;
}

std::u16string WideStringReplace(std::u16string_view s, std::u16string_view oldPattern, std::u16string_view newText,
                                 bool wholeWord, uint8_t flags) {
  const bool ignoreCase = flags & rfIgnoreCase;
  const std::u16string upperS = ignoreCase ? WideUpperCase(s) : std::u16string(s);
  const std::u16string pattern = ignoreCase ? WideUpperCase(oldPattern) : std::u16string(oldPattern);
  std::u16string result;
  // The remaining source and the search text advance together: both are
  // the tail of s from `at`.
  size_t at = 0;
  // An empty pattern would match at every step without moving `at`, so the loop would not end.
  if (pattern.empty()) return std::u16string(s);
  while (at < s.size()) {
    const size_t found = upperS.find(pattern, at);
    if (found == std::u16string::npos) break;
    const size_t end = found + pattern.size();
    if (wholeWord) {
      // When the match starts right at `at`, its left neighbour is what was last written to
      // result, not the source character.
      const char16_t before = found == at ? WideLastChar(result) : s[found - 1];
      const char16_t after = end < s.size() ? s[end] : char16_t(0);
      if (!WideIsSpace(before) || !WideIsSpace(after)) {
        result.append(s.substr(at, end - at));
        at = end;
        continue;
      }
    }
    result.append(s.substr(at, found - at));
    result.append(newText);
    at = end;
    // A match refused by the whole-word test does not count as the one replacement, as it
    // continues the loop above.
    if (!(flags & rfReplaceAll)) break;
  }
  result.append(s.substr(at));
  return result;
}

std::u16string Utf8ToWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // Plain char may be signed, which would make the comparisons with 0x80 and above fail.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    size_t extra = 0;
    uint32_t code = lead, least = 0;
    if (lead >= 0xC0 && lead < 0xE0)
      extra = 1, code = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead < 0xF0)
      extra = 2, code = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead < 0xF8)
      extra = 3, code = lead & 0x07, least = 0x10000;
    else if (lead >= 0x80)
      code = 0xFFFD;  // a continuation or a byte no sequence starts with
    bool valid = i + extra < text.size();
    for (size_t k = 1; valid && k <= extra; ++k) {
      valid = (byte(i + k) & 0xC0) == 0x80;
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The bytes C1 81 decode to 0x41, below the least value 0x80 for two bytes, so they are
    // refused as overlong.
    if (valid && extra > 0 && (code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))) valid = false;
    if (!valid) {
      out += char16_t(0xFFFD);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives D83D DE00.
      code -= 0x10000;
      out += char16_t(0xD800 + (code >> 10));
      out += char16_t(0xDC00 + (code & 0x3FF));
    } else {
      out += char16_t(code);
    }
    i += extra + 1;
  }
  return out;
}

}  // namespace engine
