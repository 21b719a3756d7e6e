// The seeded and the cosmetic generator: exact sequences from known keys,
// the edges of the single rounding, negative and out-of-range keys, the
// integer and spread draws, and the key's two halves.
#include "base/maths/seededrandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace engine {
namespace {

// The key whose step gives target: the step is invertible modulo 2^32
// (64525 is odd).
int64_t KeyBefore(uint32_t target) {
  uint32_t inverse = 64525u;  // Newton's iteration for the inverse mod 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - 64525u * inverse;
  return int64_t(uint32_t((target - 1013904223u) * inverse));
}

TEST(SeededRandom, FromKeyZeroTheStepAndItsSinglesAreExact) {
  int64_t key = 0;
  const int64_t keys[] = {1013904223, 2242040626, 1301865705, 2928144180};
  const float values[] = {0.23606797f, 0.52201575f, 0.30311424f, 0.68176168f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(NextRandom(key), values[i]) << i;
    EXPECT_EQ(key, keys[i]) << i;
  }
  key = 0;
  for (int32_t expected : {2, 5, 3, 6}) EXPECT_EQ(RandomInt(key, 10), expected);
  key = 0;
  const float spreads[] = {-2.64f, 0.22f, -1.969f, 1.817f};
  for (float expected : spreads) EXPECT_FLOAT_EQ(RandomSpread(key, 5.0f), expected);
}

TEST(SeededRandom, TheSingleRoundingReachesOneAtTheTopOfTheRange) {
  struct Case {
    uint32_t newKey;
    float value;
  };
  const Case cases[] = {
      {4294967167u, 0.99999994f}, {4294967168u, 1.0f}, {4294967295u, 1.0f}, {0u, 0.0f}, {2147483648u, 0.5f},
  };
  for (const Case& c : cases) {
    int64_t key = KeyBefore(c.newKey);
    EXPECT_EQ(NextRandom(key), c.value) << c.newKey;
    EXPECT_EQ(key, int64_t(c.newKey));
  }
  // A draw of exactly 1.0 makes RandomInt answer n itself, RandomIndex the
  // last index.
  int64_t key = KeyBefore(4294967200u);
  EXPECT_EQ(RandomInt(key, 7), 7);
  key = KeyBefore(4294967200u);
  EXPECT_EQ(RandomIndex(key, 7), 6);
  key = KeyBefore(4294967200u);
  EXPECT_EQ(RandomIndex(key, 0), 0);
}

TEST(SeededRandom, NegativeAndHugeKeysStepWithoutOverflowAndKeepTheSign) {
  // The sign of the stepped sum decides the sign of the remainder.
  struct Case {
    int64_t start;
    int64_t next;
  };
  const Case cases[] = {
      {-1, 1013904223 - 64525},
      {-100000, -((6452500000 - 1013904223) % 4294967296)},
      {int64_t(1) << 40, (((int64_t(1) << 40) % 4294967296) * 64525 + 1013904223) % 4294967296},
      {INT64_MIN, -(4294967296 - 1013904223)},
  };
  for (const Case& c : cases) {
    int64_t key = c.start;
    const float r = NextRandom(key);
    EXPECT_EQ(key, c.next) << c.start;
    EXPECT_EQ(r, float(double(c.next) / 4294967296.0)) << c.start;
  }
  int64_t key = -100000;
  EXPECT_LT(NextRandom(key), 0.0f);
  key = -100000;
  EXPECT_LE(RandomInt(key, 10), 0);
  // Every start stays within (-2^32, 2^32) after a step.
  for (int64_t start : {INT64_MAX, INT64_MIN, int64_t(-4294967296), int64_t(9007199254740993)}) {
    key = start;
    NextRandom(key);
    EXPECT_TRUE(key > -4294967296 && key < 4294967296) << start;
  }
}

TEST(SeededRandom, IntegerAndSpreadDrawsTakeExactlyOneStep) {
  struct Case {
    const char* what;
    int64_t (*draw)(int64_t& key);
  };
  const Case cases[] = {
      {"RandomInt(0)", [](int64_t& k) { return int64_t(RandomInt(k, 0)); }},
      {"RandomInt(-5)", [](int64_t& k) { return int64_t(RandomInt(k, -5) > 0); }},
      {"RandomSpread(0)", [](int64_t& k) { return int64_t(RandomSpread(k, 0) != 0); }},
      {"RandomIndex(3)", [](int64_t& k) { return int64_t(RandomIndex(k, 3) > 2); }},
  };
  for (const Case& c : cases) {
    int64_t key = 77, reference = 77;
    EXPECT_EQ(c.draw(key), 0) << c.what;
    NextRandom(reference);
    EXPECT_EQ(key, reference) << c.what;
  }
  // RandomSpread(0.3) is RandomInt(600) / 1000 - 0.3.
  for (int64_t start : {int64_t(0), int64_t(5), int64_t(123456789)}) {
    int64_t a = start, b = start;
    EXPECT_EQ(RandomSpread(a, 0.3f), float(double(RandomInt(b, 600)) / 1000 - double(0.3f))) << start;
    EXPECT_EQ(a, b);
  }
  // Equal keys, equal sequences.
  int64_t a = 987654321, b = 987654321;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(RandomInt(a, 1000), RandomInt(b, 1000));
}

TEST(SeededRandom, TheKeyRoundTripsThroughItsTwoHalves) {
  struct Case {
    int32_t low, high;
    int64_t key;
  };
  const Case cases[] = {
      {0, 0, 0},
      {-1, 0, 4294967295},
      {1, 0, 1},
      {0, 1, 4294967296},
      {-1, -1, -1},
      {5, -2, -2 * 4294967296 + 5},
      {INT32_MIN, INT32_MAX, int64_t(INT32_MAX) * 4294967296 + 2147483648},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinRandomKey(c.low, c.high), c.key) << c.low << " " << c.high;
    int32_t low = 0, high = 0;
    SplitRandomKey(c.key, low, high);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
  for (int i = 0; i < 20; ++i) {
    const int64_t key = PlatformRandomKey();
    EXPECT_TRUE(key >= 0 && key <= 2147483646) << key;
  }
}

TEST(CosmeticRandom, StepsItsOwnStateAndScopesRestoreIt) {
  SetCosmeticRandomSeed(0);
  // state x 134775813 + 1 from 0: 1, 134775814, ...
  EXPECT_EQ(CosmeticRandom(), 1.0 / 4294967296.0);
  EXPECT_EQ(CosmeticRandomSeed(), 1u);
  EXPECT_EQ(CosmeticRandomInt(1000), int32_t((uint64_t(134775814u) * 1000u) >> 32));
  EXPECT_EQ(CosmeticRandomSeed(), 134775814u);
  // An integer draw below n < 1 is 0 and still steps.
  const uint32_t before = CosmeticRandomSeed();
  EXPECT_EQ(CosmeticRandomInt(0), 0);
  EXPECT_EQ(CosmeticRandomSeed(), before * 134775813u + 1u);
  // The high bits: a state just below 2^32 gives n - 1.
  SetCosmeticRandomSeed(uint32_t((0xFFFFFFFFull - 1) * 3645876429ull));  // the state before 0xFFFFFFFF
  EXPECT_EQ(CosmeticRandomInt(10), 9);
  EXPECT_EQ(CosmeticRandomSeed(), 0xFFFFFFFFu);
  // A seeded scope leaves the sequence everyone else sees where it was,
  // and the seeded keys never touch it.
  SetCosmeticRandomSeed(42);
  std::vector<double> seeded;
  {
    TCosmeticRandomScope scope(7);
    seeded.push_back(CosmeticRandom());
    int64_t key = 0;
    NextRandom(key);
    seeded.push_back(CosmeticRandom());
  }
  EXPECT_EQ(CosmeticRandomSeed(), 42u);
  {
    TCosmeticRandomScope scope(7);
    EXPECT_EQ(CosmeticRandom(), seeded[0]);
    EXPECT_EQ(CosmeticRandom(), seeded[1]);
  }
  EXPECT_EQ(CosmeticRandomSeed(), 42u);
}

}  // namespace
}  // namespace engine
