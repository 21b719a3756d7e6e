// The reference-counted string shared by compiled scripts, the String type's
// operator methods and the native routines.
//
// A script String is one 8-byte slot holding a pointer to the characters;
// a null pointer is the empty string. A header just before the characters
// holds the reference count and the length (and, in front of those, the
// capacity), and the characters end with a zero byte, so the count is found
// from the character pointer alone. Literals and constants use the same
// representation.
//
// Texts are shared and copied on write: appending to a String whose
// characters have other holders copies them first; appending to one it owns
// alone grows the block in place, doubling its capacity, so n appends cost
// O(n).
//
// All Strings together hold at most kScriptStringMemory bytes: a script
// that grows text without end meets that bound long before the machine runs
// out of memory. Past it a String is not made (EScriptStringMemory); a
// script's own "+" then ends its run with that fault.
//
// Sections:
//   TScriptStringRef   a borrowed character pointer (how natives receive Strings)
//   TScriptString      the owning slot (how natives return and keep Strings)
//   host routines      entry points the compiled code calls
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "script/symbols/nativecall.h"

namespace engine {

// Bytes all Strings together may hold (characters, headers and room to
// grow), and the fault past it.
inline constexpr int64_t kScriptStringMemory = int64_t(512) << 20;
ENGINE_EXCEPTION(EScriptStringMemory, Exception);

// A String argument as compiled code passes it: the character pointer only,
// no reference taken. Valid while the caller's variable holds the string.
struct TScriptStringRef {
  const char* chars = nullptr;

  int32_t Length() const;
  const char* c_str() const { return chars ? chars : ""; }
  std::string_view view() const { return {c_str(), size_t(Length())}; }
  std::string str() const { return std::string(view()); }
};

// The owning String slot: copying shares the characters, the last release
// frees them.
class TScriptString {
 public:
  TScriptString() = default;
  TScriptString(std::string_view text);
  TScriptString(const char* text) : TScriptString(std::string_view(text ? text : "")) {}
  TScriptString(const std::string& text) : TScriptString(std::string_view(text)) {}
  // Shares the characters of a borrowed reference.
  explicit TScriptString(TScriptStringRef ref);
  TScriptString(const TScriptString& other);
  TScriptString(TScriptString&& other) noexcept : chars_(other.chars_) { other.chars_ = nullptr; }
  TScriptString& operator=(const TScriptString& other);
  TScriptString& operator=(TScriptString&& other) noexcept;
  ~TScriptString() { Clear(); }

  void Clear();
  bool Empty() const { return chars_ == nullptr; }
  int32_t Length() const { return Ref().Length(); }
  const char* c_str() const { return Ref().c_str(); }
  std::string_view view() const { return Ref().view(); }
  std::string str() const { return Ref().str(); }
  TScriptStringRef Ref() const { return {chars_}; }
  // The raw slot: the character pointer, null for the empty string.
  char* Data() const { return chars_; }
  // References held on the characters (0 for the empty string).
  int32_t RefCount() const;
  // Characters the block holds without growing (0 for the empty string).
  int32_t Capacity() const;

  // Appends in place when this slot is the only holder, else on a copy;
  // text may lie inside the string itself.
  void Append(std::string_view text);
  friend bool operator==(const TScriptString& a, const TScriptString& b) { return a.view() == b.view(); }

 private:
  char* chars_ = nullptr;  // one counted reference, or null
};

static_assert(sizeof(TScriptString) == sizeof(void*), "a String slot is one pointer");
static_assert(sizeof(TScriptStringRef) == sizeof(void*), "a String argument is one pointer");
static_assert(sizeof(TScriptString) == kScriptPointerSize, "compiled code stores Strings in pointer-sized slots");

// Strings allocated and not yet freed, for leak checks.
int32_t ScriptStringLiveCount();
// Bytes they hold now, counted against kScriptStringMemory.
int64_t ScriptStringLiveBytes();

// Three-way comparison by character code (unsigned bytes), case-sensitive;
// a string that is the start of a longer one sorts first.
int ScriptStringCompare(TScriptStringRef a, TScriptStringRef b);

// Host routines of the String type, called by compiled code; self by
// reference for the changing ones.
extern "C" {
void ENGINE_SCRIPT_CALL ScriptStringRelease(TScriptString* self);
// Takes one more reference on the characters a slot points to: the slot,
// a bitwise copy of a borrowed String, then owns it.
void ENGINE_SCRIPT_CALL ScriptStringClaim(TScriptString* self);
void ENGINE_SCRIPT_CALL ScriptStringAssign(TScriptString* self, TScriptStringRef source);
void ENGINE_SCRIPT_CALL ScriptStringAppend(TScriptString* self, TScriptStringRef source);
bool ENGINE_SCRIPT_CALL ScriptStringEqual(TScriptStringRef self, TScriptStringRef source);
bool ENGINE_SCRIPT_CALL ScriptStringNotEqual(TScriptStringRef self, TScriptStringRef source);
bool ENGINE_SCRIPT_CALL ScriptStringLess(TScriptStringRef self, TScriptStringRef source);
bool ENGINE_SCRIPT_CALL ScriptStringLessEqual(TScriptStringRef self, TScriptStringRef source);
bool ENGINE_SCRIPT_CALL ScriptStringGreater(TScriptStringRef self, TScriptStringRef source);
bool ENGINE_SCRIPT_CALL ScriptStringGreaterEqual(TScriptStringRef self, TScriptStringRef source);
}

}  // namespace engine
