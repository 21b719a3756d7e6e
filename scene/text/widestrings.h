// 16-bit (wide) text: the engine's own small list of wide strings with
// attached objects, and the wide-text routines the GUI, the space text and
// the script API share. Positions count from 1, as in every text routine of
// the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

// One item: the text and an attached object (not owned).
struct TWString {
  std::u16string WString;
  TObject* Obj = nullptr;
};

// A list of owned TWString records. A slot may hold no record; it reads as
// an empty string without object.
class TWideStrings {
 public:
  int32_t Count() const { return int32_t(items_.size()); }
  // Empty for an index out of range or an empty slot.
  std::u16string Get(int32_t index) const;
  // An index in range replaces the slot's text (an empty slot stays empty);
  // any other index appends.
  void Put(int32_t index, const std::u16string& text);
  int32_t Add(const std::u16string& text) { return AddObject(text, nullptr); }
  int32_t AddObject(const std::u16string& text, TObject* obj);
  TObject* GetObject(int32_t index) const;
  // An index in range sets the slot's object (an empty slot stays empty);
  // any other index appends an item with an empty text.
  void PutObject(int32_t index, TObject* obj);
  // Exact, case-sensitive; -1 when absent.
  int32_t IndexOf(const std::u16string& text) const;
  int32_t IndexOfObject(const TObject* obj) const;
  // Out of range: nothing.
  void Delete(int32_t index);
  void Clear() { items_.clear(); }
  // An empty slot, as lists read from older data may hold.
  void AddEmptySlot() { items_.emplace_back(); }

 private:
  bool InRange(int32_t index) const { return index >= 0 && index < Count(); }
  std::vector<std::unique_ptr<TWString>> items_;
};

// Position of sub in s from 1; 0 when absent or either is empty.
int32_t WidePos(std::u16string_view sub, std::u16string_view s);
// As WidePos, searching from offset (1 or more); 0 when offset is at or
// beyond the length of s. The result counts from the start of s.
int32_t WidePosEx(std::u16string_view sub, std::u16string_view s, int32_t offset);
// At most count characters from index (1 or more); empty past the end.
std::u16string WideCopy(std::u16string_view s, int32_t index, int32_t count);
// Codes 0, 9 and 32.
bool WideIsSpace(char16_t c);
// 0 for an empty s.
char16_t WideLastChar(std::u16string_view s);
// Upper case for ASCII, Latin-1 and basic Cyrillic letters; never the locale.
std::u16string WideUpperCase(std::u16string_view s);

// UTF-8 as UTF-16 (text from other programs): code points above U+FFFF
// become surrogate pairs; a byte that starts no valid sequence (a stray
// continuation, an overlong form, a surrogate, a cut sequence, a value past
// U+10FFFF) becomes one U+FFFD and the bytes after it are read again.
std::u16string Utf8ToWide(std::string_view text);

enum TWideReplaceFlag : uint8_t { rfReplaceAll = 1, rfIgnoreCase = 2 };
// Replaces old by new in s; with wholeWord only where the match stands
// between spaces (WideIsSpace) or the ends of the text.
std::u16string WideStringReplace(std::u16string_view s, std::u16string_view oldPattern, std::u16string_view newText,
                                 bool wholeWord, uint8_t flags);

}  // namespace engine
