// The environment's cosmetic random numbers: stars, weather targets, wind,
// clouds and falling particles. One generator for the process, never the
// seeded generators of the simulation (LAN peers need not agree on the
// weather's look). The air's step and every cloud spawn stir it with the
// performance counter, so runs differ.
#pragma once

#include <cstdint>

namespace engine::envrandom {

// Stirs the performance counter into the generator's state.
void Randomize();
// A number in [0, 1).
float Random();
// An integer in 0 .. bound - 1; 0 when bound is below 1.
int32_t RandomInt(int32_t bound);
// Restarts the sequence from seed (tests that want a fixed sequence, and
// the flares, which draw their layouts from a seed of their own and then
// put the state back).
void SetSeed(uint64_t seed);
// The generator's state, for SetSeed to restore.
uint64_t State();

}  // namespace engine::envrandom
