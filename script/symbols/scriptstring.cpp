#include "script/symbols/scriptstring.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "script/symbols/nativecall.h"
#include "script/symbols/scriptstringslot.h"

namespace engine {

namespace {

// The header in front of the characters: the reference count and the
// length lie just before them (read from the character pointer alone), the
// capacity in front of those. Counts change atomically: a compile on
// another thread may share a constant's text with running code.
struct Header {
  int32_t capacity;  // characters the block holds, not counting the terminating zero
  int32_t unused;    // keeps the characters 16-byte aligned
  int32_t refCount;
  int32_t length;
};
static_assert(sizeof(Header) == 16);

std::atomic<int32_t> liveStrings{0};
std::atomic<int64_t> liveBytes{0};  // what the live blocks take, against kScriptStringMemory

constexpr const char* kMemoryFault = "Out of String memory: the script's texts grew past 512 MiB";
static_assert(kScriptStringMemory == int64_t(512) << 20, "the fault's text names the bound");

// Counts a block of `bytes` in (false when that would pass the bound) or,
// for a negative count, out.
bool CountBytes(int64_t bytes) {
  if (bytes <= 0) {
    liveBytes.fetch_add(bytes, std::memory_order_relaxed);
    return true;
  }
  if (liveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes <= kScriptStringMemory) return true;
  liveBytes.fetch_sub(bytes, std::memory_order_relaxed);
  return false;
}

int64_t BlockBytes(size_t capacity) { return int64_t(sizeof(Header) + capacity + 1); }

Header* HeaderOf(const char* chars) { return reinterpret_cast<Header*>(const_cast<char*>(chars)) - 1; }

constexpr size_t kMaxLength = size_t(INT32_MAX) - sizeof(Header) - 1;

// A new string with one reference, `length` characters (left unset) and
// the terminating zero, with room for `capacity` characters; null for
// length 0.
char* Allocate(size_t length, size_t capacity) {
  if (length == 0) return nullptr;
  if (length > kMaxLength) throw std::bad_alloc();
  if (capacity < length || capacity > kMaxLength) capacity = length;
  // Room to grow is given up before the bound is passed.
  if (!CountBytes(BlockBytes(capacity))) {
    capacity = length;
    if (!CountBytes(BlockBytes(capacity))) throw EScriptStringMemory(kMemoryFault);
  }
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + capacity + 1));
  if (!h) {
    CountBytes(-BlockBytes(capacity));
    throw std::bad_alloc();
  }
  h->capacity = int32_t(capacity);
  h->unused = 0;
  h->refCount = 1;
  h->length = int32_t(length);
  char* chars = reinterpret_cast<char*>(h + 1);
  chars[length] = 0;
  liveStrings.fetch_add(1, std::memory_order_relaxed);
  return chars;
}

char* Allocate(size_t length) { return Allocate(length, length); }

// Room for at least `needed` characters, doubling, so that appending n
// characters one at a time costs O(n) in all.
size_t GrownCapacity(size_t current, size_t needed) {
  size_t doubled = current > kMaxLength / 2 ? kMaxLength : current * 2;
  return std::max(needed, std::max<size_t>(doubled, 16));
}

void AddRef(const char* chars) {
  if (chars) __atomic_add_fetch(&HeaderOf(chars)->refCount, 1, __ATOMIC_RELAXED);
}

void Release(const char* chars) {
  if (!chars) return;
  Header* h = HeaderOf(chars);
  if (__atomic_sub_fetch(&h->refCount, 1, __ATOMIC_ACQ_REL) == 0) {
    CountBytes(-BlockBytes(size_t(h->capacity)));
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
  const size_t own = size_t(Length());
  if (text.size() > kMaxLength - own) throw std::bad_alloc();
  const size_t total = own + text.size();
  Header* h = chars_ ? HeaderOf(chars_) : nullptr;
  // Only the sole owner may change the characters; a shared text is copied
  // first (the other holders keep theirs).
  if (h && __atomic_load_n(&h->refCount, __ATOMIC_ACQUIRE) == 1) {
    if (total > size_t(h->capacity)) {
      // text may lie inside this string's own characters: find it again in
      // the moved block.
      const bool inside = text.data() >= chars_ && text.data() < chars_ + own;
      const size_t at = inside ? size_t(text.data() - chars_) : 0;
      size_t capacity = GrownCapacity(size_t(h->capacity), total);
      if (!CountBytes(BlockBytes(capacity) - BlockBytes(size_t(h->capacity)))) {
        capacity = total;
        if (!CountBytes(BlockBytes(capacity) - BlockBytes(size_t(h->capacity))))
          throw EScriptStringMemory(kMemoryFault);
      }
      auto* grown = static_cast<Header*>(std::realloc(h, sizeof(Header) + capacity + 1));
      if (!grown) {
        CountBytes(BlockBytes(size_t(h->capacity)) - BlockBytes(capacity));
        throw std::bad_alloc();
      }
      h = grown;
      h->capacity = int32_t(capacity);
      chars_ = reinterpret_cast<char*>(h + 1);
      if (inside) text = std::string_view(chars_ + at, text.size());
    }
    // The text ends before the place it goes to, even when it is this
    // string's own: the copies never overlap. One character, the common
    // case of texts built a character at a time, needs no call.
    if (text.size() == 1)
      chars_[own] = text[0];
    else
      std::memcpy(chars_ + own, text.data(), text.size());
    chars_[total] = 0;
    h->length = int32_t(total);
    return;
  }
  // A new block with room to grow: the next appends to it are in place.
  char* joined = Allocate(total, own ? GrownCapacity(own, total) : total);
  if (own) std::memcpy(joined, chars_, own);
  std::memcpy(joined + own, text.data(), text.size());
  Release(chars_);
  chars_ = joined;
}

int32_t TScriptString::Capacity() const { return chars_ ? HeaderOf(chars_)->capacity : 0; }

int32_t ScriptStringLiveCount() { return liveStrings.load(std::memory_order_relaxed); }

int64_t ScriptStringLiveBytes() { return liveBytes.load(std::memory_order_relaxed); }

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
  if (self) TScriptStringSlot(self)->Clear();
}

void ENGINE_SCRIPT_CALL ScriptStringClaim(TScriptString* self) {
  if (self) AddRef(TScriptStringSlot::Peek(self).chars);
}

void ENGINE_SCRIPT_CALL ScriptStringAssign(TScriptString* self, TScriptStringRef source) {
  if (self) *TScriptStringSlot(self) = TScriptString(source);
}

void ENGINE_SCRIPT_CALL ScriptStringAppend(TScriptString* self, TScriptStringRef source) {
  if (!self) return;
  // Text grown past the bound ends the run: the loop that grows it would
  // otherwise go on, with nothing to show for it but errors.
  bool outOfMemory = false;
  NativeGuard<void>("String.+", [&] {
    try {
      TScriptStringSlot(self)->Append(source.view());
    } catch (const EScriptStringMemory&) {
      outOfMemory = true;
    }
  });
  if (outOfMemory) EndScriptRunWithFault(kMemoryFault);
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
