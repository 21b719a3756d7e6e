#include <chrono>
#include <random>

#include "terrain/grid/heightbrushes_internal.h"

namespace engine::heightbrush {

namespace {

// One value for every terrain grid of the process, as the editor expects:
// a level picked on the map is applied on the border patches too.
float plateauLevel = 0;

std::mt19937& Generator() {
  static std::mt19937 generator(std::random_device{}());
  return generator;
}

}  // namespace

float PlateauLevel() { return plateauLevel; }
void SetPlateauLevel(float level) { plateauLevel = level; }

void ReseedFromClock() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  Generator().seed(uint32_t(uint64_t(ticks) ^ (uint64_t(ticks) >> 32)));
}

uint8_t RandomByte() { return uint8_t(Generator()() >> 24); }

float RandomUnit() { return float(Generator()() >> 8) * (1.0f / 16777216.0f); }

}  // namespace engine::heightbrush
