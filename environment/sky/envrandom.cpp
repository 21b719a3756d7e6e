/*
 * Keeps one splitmix64 state for the whole process; each draw advances it, so SetSeed fixes the
 * numbers that follow and State saves the place.
 */
#include "environment/sky/envrandom_internal.h"

#include "scene/tree/scene.h"

namespace engine::envrandom {

namespace {

// splitmix64: cheap to stir, well mixed even from neighbouring seeds.
uint64_t state = 0x9E3779B97F4A7C15ull;

uint64_t Next() {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

void Randomize() {
  state ^= uint64_t(PerformanceCounter());
  Next();
}

// The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216.
float Random() { return float(Next() >> 40) * (1.0f / 16777216.0f); }

int32_t RandomInt(int32_t bound) {
  if (bound < 1) return 0;
  return int32_t((Next() >> 32) * uint64_t(bound) >> 32);
}

void SetSeed(uint64_t seed) { state = seed; }

uint64_t State() { return state; }

}  // namespace engine::envrandom
