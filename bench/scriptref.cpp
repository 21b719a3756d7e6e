// The reference programs of the script run-time benchmark, in C. This file
// is compiled twice (-O0 and -O2); REF_NAME gives each build its own names.
#include <cstdint>
#include <cstring>

#define REF_CAT2(a, b) a##b
#define REF_CAT(a, b) REF_CAT2(a, b)
#define REF(name) REF_CAT(name, REF_SUFFIX)

static int32_t REF(fib)(int32_t n) { return n < 2 ? n : REF(fib)(n - 1) + REF(fib)(n - 2); }

extern "C" int32_t REF(RefFib)(int32_t n) { return REF(fib)(n); }

extern "C" int32_t REF(RefIntLoop)(int32_t count) {
  int32_t s = 0;
  for (int32_t i = 0; i < count; ++i) s = (s + i) ^ 3;
  return s;
}

extern "C" float REF(RefFloatLoop)(int32_t count) {
  float f = 0;
  for (int32_t i = 0; i < count; ++i) f = f * 0.5f + 1.0f;
  return f;
}

// Appends "ab" to a growing text and starts again every 500 passes; each
// step builds a new text from the old one as the script does.
extern "C" int32_t REF(RefStringLoop)(int32_t count) {
  static char a[2048], b[2048];
  char *s = a, *t = b;
  size_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(t, s, n);
    t[n] = 'a';
    t[n + 1] = 'b';
    n += 2;
    char* x = s;
    s = t;
    t = x;
    if (i % 500 == 0) n = 0;
  }
  return int32_t(n);
}
