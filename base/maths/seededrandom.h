// The engine's two small random generators.
//
// The seeded generator makes every random decision of a map generation, of
// the decal strips laid for a project and of the scripts' own key. Its whole
// state is one signed 64-bit key, stepped by
//     key := (key x 64525 + 1013904223) mod 2^32
// with a remainder that takes the dividend's sign, so a negative key (a
// script may set any key) gives negative values until it turns
// non-negative. A draw is key / 2^32 rounded once to single precision, which
// reaches exactly 1.0 for keys from 4294967168 up. LAN peers and replays run
// the same steps from the same key and get the same bits: the step wraps in
// unsigned 64-bit arithmetic (no signed overflow for any key) and uses no
// floating point beyond one exact division and one rounding.
//
// The cosmetic generator is the process-wide one for visual randomness only
// (particles, brushes, picture offsets): one 32-bit state stepped by
// state x 134775813 + 1. Nothing whose result peers must share draws from
// it, and the seeded keys never feed it.
//
// Sections: seeded generator | key halves | cosmetic generator
#pragma once

#include <cstdint>

namespace engine {

// ---------------------------------------------------------------------------
// Seeded generator

// The key after one step.
int64_t NextRandomKey(int64_t key);
// Steps key once; key / 2^32 rounded to single: 0 .. 1.0 inclusive for a
// non-negative key, negative for a negative one.
float NextRandom(int64_t& key);
// One draw: Trunc(single(NextRandom x n)). 0 .. n - 1 for n > 0, and n on a
// draw of exactly 1.0; 0 for n = 0 (the draw is taken all the same).
int32_t RandomInt(int64_t& key, int32_t n);
// One draw: RandomInt(Round(single(2000 x x))) / 1000 - x, rounded to
// single: -x up to x - 0.001 in steps of 0.001.
float RandomSpread(int64_t& key, float x);
// An index below count from one draw, clamped to count - 1 (a draw of 1.0
// would name the entry past the end); 0 for count below 1.
int32_t RandomIndex(int64_t& key, int32_t count);

// ---------------------------------------------------------------------------
// Key halves

// The key as scripts and LAN packets carry it: two signed 32-bit halves,
// key = low (taken unsigned) + high x 2^32.
int64_t JoinRandomKey(int32_t low, int32_t high);
void SplitRandomKey(int64_t key, int32_t& low, int32_t& high);

// A fresh key from the platform's unseeded generator: 0 .. 2147483646.
int64_t PlatformRandomKey();

// ---------------------------------------------------------------------------
// Cosmetic generator (process-wide, main thread)

// Steps the state; state / 2^32, in [0, 1).
double CosmeticRandom();
// The same in single precision, as effects use it.
inline float CosmeticRandomFloat() { return float(CosmeticRandom()); }
// Steps the state; the high 32 bits of state x n: 0 .. n - 1, 0 for n < 1.
int32_t CosmeticRandomInt(int32_t n);
uint32_t CosmeticRandomSeed();
void SetCosmeticRandomSeed(uint32_t seed);

// Seeds the cosmetic generator for its lifetime and puts the previous state
// back afterwards, so that a seeded use (noise images) leaves the sequence
// everyone else sees where it was.
class TCosmeticRandomScope {
 public:
  explicit TCosmeticRandomScope(uint32_t seed) : saved_(CosmeticRandomSeed()) { SetCosmeticRandomSeed(seed); }
  ~TCosmeticRandomScope() { SetCosmeticRandomSeed(saved_); }
  TCosmeticRandomScope(const TCosmeticRandomScope&) = delete;
  TCosmeticRandomScope& operator=(const TCosmeticRandomScope&) = delete;

 private:
  uint32_t saved_;
};

}  // namespace engine
