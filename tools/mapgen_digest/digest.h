// The map-generation digest: a 64-bit hash (FNV-1a) over the bytes a
// scenario produces. Floats enter by their bit patterns and integers as
// little-endian bytes of a fixed width, so two digests are equal exactly
// when the results are equal bit for bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::mapgendigest {

class TDigest {
 public:
  void Bytes(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) hash_ = (hash_ ^ b) * 1099511628211ull;
  }
  void Text(std::string_view text) {
    Int(int64_t(text.size()));
    Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
  void Int(int64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
    Bytes(bytes);
  }
  void Single(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    Int(bits);
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 14695981039346656037ull;
};

// A named scenario: feeds everything it produced into the digest.
struct TScenario {
  const char* Name;
  void (*Run)(TDigest& digest);
};

// Every scenario, in a fixed order.
const std::vector<TScenario>& Scenarios();

}  // namespace engine::mapgendigest
