#include "script/scriptstring.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "script/nativecall.h"

namespace engine {

namespace {

// The header in front of the characters. Counts change atomically: a
// compile on another thread may share a constant's text with running code.
struct Header {
  int32_t refCount;
  int32_t length;
};
static_assert(sizeof(Header) == 8);

std::atomic<int32_t> liveStrings{0};

Header* HeaderOf(const char* chars) { return reinterpret_cast<Header*>(const_cast<char*>(chars)) - 1; }

// A new string with one reference and room for length characters plus the
// terminating zero; null for length 0.
char* Allocate(size_t length) {
  if (length == 0) return nullptr;
  if (length > size_t(INT32_MAX) - sizeof(Header) - 1) throw std::bad_alloc();
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + length + 1));
  if (!h) throw std::bad_alloc();
  h->refCount = 1;
  h->length = int32_t(length);
  char* chars = reinterpret_cast<char*>(h + 1);
  chars[length] = 0;
  liveStrings.fetch_add(1, std::memory_order_relaxed);
  return chars;
}

void AddRef(const char* chars) {
  if (chars) __atomic_add_fetch(&HeaderOf(chars)->refCount, 1, __ATOMIC_RELAXED);
}

void Release(const char* chars) {
  if (!chars) return;
  Header* h = HeaderOf(chars);
  if (__atomic_sub_fetch(&h->refCount, 1, __ATOMIC_ACQ_REL) == 0) {
    std::free(h);
    liveStrings.fetch_sub(1, std::memory_order_relaxed);
  }
}

}  // namespace

int32_t TScriptStringRef::Length() const { return chars ? HeaderOf(chars)->length : 0; }

TScriptString::TScriptString(std::string_view text) {
  chars_ = Allocate(text.size());
  if (chars_) std::memcpy(chars_, text.data(), text.size());
}

TScriptString::TScriptString(TScriptStringRef ref) : chars_(const_cast<char*>(ref.chars)) { AddRef(chars_); }

TScriptString::TScriptString(const TScriptString& other) : chars_(other.chars_) { AddRef(chars_); }

TScriptString& TScriptString::operator=(const TScriptString& other) {
  // Take the new reference before dropping the old one: self-assignment
  // and assignment of a string that only this slot keeps alive stay valid.
  AddRef(other.chars_);
  Release(chars_);
  chars_ = other.chars_;
  return *this;
}

TScriptString& TScriptString::operator=(TScriptString&& other) noexcept {
  if (this != &other) {
    Release(chars_);
    chars_ = other.chars_;
    other.chars_ = nullptr;
  }
  return *this;
}

void TScriptString::Clear() {
  Release(chars_);
  chars_ = nullptr;
}

int32_t TScriptString::RefCount() const {
  return chars_ ? __atomic_load_n(&HeaderOf(chars_)->refCount, __ATOMIC_RELAXED) : 0;
}

void TScriptString::Append(std::string_view text) {
  if (text.empty()) return;
  std::string_view own = view();
  // text may point into this string's own characters: copy both before the
  // old characters are released.
  char* joined = Allocate(own.size() + text.size());
  std::memcpy(joined, own.data(), own.size());
  std::memcpy(joined + own.size(), text.data(), text.size());
  Release(chars_);
  chars_ = joined;
}

int32_t ScriptStringLiveCount() { return liveStrings.load(std::memory_order_relaxed); }

int ScriptStringCompare(TScriptStringRef a, TScriptStringRef b) {
  std::string_view x = a.view(), y = b.view();
  size_t n = x.size() < y.size() ? x.size() : y.size();
  if (int c = n ? std::memcmp(x.data(), y.data(), n) : 0) return c < 0 ? -1 : 1;
  return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Host routines. Generated frames carry no unwind information, so nothing
// may leave these routines as an exception.

extern "C" {

void ENGINE_SCRIPT_CALL ScriptStringRelease(TScriptString* self) {
  if (self) self->Clear();
}

void ENGINE_SCRIPT_CALL ScriptStringClaim(TScriptString* self) {
  if (self) AddRef(self->Data());
}

void ENGINE_SCRIPT_CALL ScriptStringAssign(TScriptString* self, TScriptStringRef source) {
  if (self) *self = TScriptString(source);
}

void ENGINE_SCRIPT_CALL ScriptStringAppend(TScriptString* self, TScriptStringRef source) {
  if (!self) return;
  NativeGuard<void>("String.+", [&] { self->Append(source.view()); });
}

bool ENGINE_SCRIPT_CALL ScriptStringEqual(TScriptStringRef self, TScriptStringRef source) {
  return ScriptStringCompare(self, source) == 0;
}
bool ENGINE_SCRIPT_CALL ScriptStringNotEqual(TScriptStringRef self, TScriptStringRef source) {
  return ScriptStringCompare(self, source) != 0;
}
bool ENGINE_SCRIPT_CALL ScriptStringLess(TScriptStringRef self, TScriptStringRef source) {
  return ScriptStringCompare(self, source) < 0;
}
bool ENGINE_SCRIPT_CALL ScriptStringLessEqual(TScriptStringRef self, TScriptStringRef source) {
  return ScriptStringCompare(self, source) <= 0;
}
bool ENGINE_SCRIPT_CALL ScriptStringGreater(TScriptStringRef self, TScriptStringRef source) {
  return ScriptStringCompare(self, source) > 0;
}
bool ENGINE_SCRIPT_CALL ScriptStringGreaterEqual(TScriptStringRef self, TScriptStringRef source) {
  return ScriptStringCompare(self, source) >= 0;
}

}  // extern "C"

}  // namespace engine
