#include "base/maths/seededrandom.h"

#include <random>

#include "base/maths/scalar.h"

namespace engine {

// ---------------------------------------------------------------------------
// Seeded generator

int64_t NextRandomKey(int64_t key) {
  // The product and sum wrap modulo 2^64 (defined for unsigned types); the
  // bits are those of the signed arithmetic wherever that does not
  // overflow. The remainder of the signed value truncates toward zero, so it
  // keeps the dividend's sign.
  const uint64_t wrapped = uint64_t(key) * 64525u + 1013904223u;
  return int64_t(wrapped) % 4294967296;
}

float NextRandom(int64_t& key) {
  key = NextRandomKey(key);
  // |key| < 2^32: the division is exact in double, the conversion to single
  // is the one rounding.
  return float(double(key) / 4294967296.0);
}

int32_t RandomInt(int64_t& key, int32_t n) {
  const float r = NextRandom(key);
  return FloatTrunc(r * float(n));
}

float RandomSpread(int64_t& key, float x) {
  const int32_t n = FloatRound(2000 * x);
  return float(double(RandomInt(key, n)) / 1000 - double(x));
}

int32_t RandomIndex(int64_t& key, int32_t count) {
  const int32_t index = RandomInt(key, count);
  if (count < 1) return 0;
  return index < 0 ? 0 : index >= count ? count - 1 : index;
}

// ---------------------------------------------------------------------------
// Key halves

int64_t JoinRandomKey(int32_t low, int32_t high) {
  return int64_t(uint64_t(uint32_t(high)) << 32 | uint64_t(uint32_t(low)));
}

void SplitRandomKey(int64_t key, int32_t& low, int32_t& high) {
  low = int32_t(uint32_t(uint64_t(key)));
  high = int32_t(uint32_t(uint64_t(key) >> 32));
}

int64_t PlatformRandomKey() {
  static std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int64_t>(0, 2147483646)(generator);
}

// ---------------------------------------------------------------------------
// Cosmetic generator

namespace {
uint32_t cosmeticState = 0;

uint32_t StepCosmetic() {
  cosmeticState = cosmeticState * 134775813u + 1u;
  return cosmeticState;
}
}  // namespace

double CosmeticRandom() { return double(StepCosmetic()) / 4294967296.0; }

int32_t CosmeticRandomInt(int32_t n) {
  const uint32_t state = StepCosmetic();
  if (n < 1) return 0;
  return int32_t((uint64_t(state) * uint32_t(n)) >> 32);
}

uint32_t CosmeticRandomSeed() { return cosmeticState; }
void SetCosmeticRandomSeed(uint32_t seed) { cosmeticState = seed; }

}  // namespace engine
