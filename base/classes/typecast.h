// A class test for hot paths: the answer of dynamic_cast, remembered per
// dynamic type.
//
// dynamic_cast walks the class hierarchy on every call (a search through
// the type descriptions for classes with several bases), and the game's
// per-object paths ask the same few questions of the same few classes
// thousands of times a frame or a load. Where a T sits inside an object
// (or that it does not) depends only on the object's exact class and on
// which of its S parts p points at, so the first answer for that pair is
// kept and every later one is a pointer adjustment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace engine {

// dynamic_cast<T*>(p), kept for the last few (exact class, base part)
// pairs each thread met. S must be polymorphic.
template <class T, class S>
T* CachedCast(S* p) {
  if (!p) return nullptr;
  // The exact class and the offset of the S part within the whole object
  // (an S that appears twice in a class has two): the same pair always
  // gives the same answer.
  constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
  struct Entry {
    const std::type_info* type = nullptr;
    std::ptrdiff_t fromTop = 0;
    std::ptrdiff_t offset = kNone;  // from p to the T part; kNone: not a T
  };
  constexpr int kEntries = 4;
  thread_local Entry cache[kEntries];
  thread_local int next = 0;
  const std::type_info* type = &typeid(*p);
  auto* bytes = reinterpret_cast<const char*>(p);
  const std::ptrdiff_t fromTop = bytes - static_cast<const char*>(dynamic_cast<const void*>(p));
  for (const Entry& e : cache)
    if (e.type == type && e.fromTop == fromTop)
      return e.offset == kNone ? nullptr : reinterpret_cast<T*>(const_cast<char*>(bytes) + e.offset);
  T* result = dynamic_cast<T*>(p);
  cache[next] = {type, fromTop, result ? reinterpret_cast<const char*>(result) - bytes : kNone};
  next = (next + 1) % kEntries;
  return result;
}

}  // namespace engine
