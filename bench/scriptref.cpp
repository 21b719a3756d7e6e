// The reference programs of the script run-time benchmark, in C. This file
// is compiled twice (-O0 and -O2); REF_SUFFIX gives each build its own
// names. Each program does what the script of the same name does, the way C
// does it: Integers wrap at 32 bits, Floats are singles, and "s := s + x"
// makes the longer text with realloc.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#define REF_CAT2(a, b) a##b
#define REF_CAT(a, b) REF_CAT2(a, b)
#define REF(name) REF_CAT(name, REF_SUFFIX)

static int32_t REF(fib)(int32_t n) { return n < 2 ? n : REF(fib)(n - 1) + REF(fib)(n - 2); }

extern "C" int32_t REF(RefFib)(int32_t n) { return REF(fib)(n); }

extern "C" int32_t REF(RefIntLoop)(int32_t count) {
  int32_t s = 0;
  for (int32_t i = 0; i < count; ++i) s = s + int32_t(uint32_t(i) * uint32_t(i)) % 7;
  return s;
}

extern "C" float REF(RefFloatLoop)(int32_t count) {
  float f = 0;
  for (int32_t i = 0; i < count; ++i) f = f * 0.5f + 1.0f;
  return f;
}

// Appends one character to a text, count times.
extern "C" int32_t REF(RefAppendLoop)(int32_t count) {
  char* s = nullptr;
  size_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    s = static_cast<char*>(std::realloc(s, n + 2));
    s[n++] = 'a';
    s[n] = 0;
  }
  std::free(s);
  return int32_t(n);
}

// Appends "ab" to a text and starts again every 500 passes.
extern "C" int32_t REF(RefShortAppends)(int32_t count) {
  char* s = nullptr;
  size_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    s = static_cast<char*>(std::realloc(s, n + 3));
    std::memcpy(s + n, "ab", 3);
    n += 2;
    if (i % 500 == 0) {
      std::free(s);
      s = nullptr;
      n = 0;
    }
  }
  std::free(s);
  return int32_t(n);
}
