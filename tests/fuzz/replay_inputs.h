// Fuzz inputs read from disk and fed once each to a target's entry point,
// timed: shared by the replay program that ctest runs and by the replay
// benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace engine::fuzz {

using TestOneInputFn = int (*)(const uint8_t* data, size_t size);

struct ReplayInput {
  std::filesystem::path path;
  std::vector<uint8_t> bytes;
};

// Every file named, or found in a folder named (recursively), read into
// memory, in path order.
std::vector<ReplayInput> ReadInputs(const std::vector<std::filesystem::path>& paths);

struct ReplayTimes {
  double total = 0;                           // seconds for all inputs
  double slowest = 0;                         // seconds of the slowest input
  const ReplayInput* slowestInput = nullptr;  // points into the inputs given
  std::vector<double> each;                   // seconds of each input, in order
};

// Feeds every input once to the entry point and times each.
ReplayTimes ReplayAll(TestOneInputFn testOneInput, const std::vector<ReplayInput>& inputs);

}  // namespace engine::fuzz
