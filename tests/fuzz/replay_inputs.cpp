/*
 * Loads the replay inputs into memory, then times the target on each one. Reading comes entirely
 * before running, so disk access stays out of the measured times.
 */
#include "replay_inputs.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace engine::fuzz {

std::vector<ReplayInput> ReadInputs(const std::vector<std::filesystem::path>& paths) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const fs::path& path : paths) {
    if (fs::is_directory(path)) {
      for (const auto& entry : fs::recursive_directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(path);
    }
  }
  // Directory iteration has no specified order; sorting makes the replay order repeatable for the
  // same paths.
  std::sort(files.begin(), files.end());
  std::vector<ReplayInput> inputs;
  inputs.reserve(files.size());
  for (fs::path& file : files) {
    std::ifstream stream(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    inputs.push_back({std::move(file), std::move(bytes)});
  }
  return inputs;
}

ReplayTimes ReplayAll(TestOneInputFn testOneInput, const std::vector<ReplayInput>& inputs) {
  ReplayTimes times;
  times.each.reserve(inputs.size());
  for (const ReplayInput& input : inputs) {
    const auto start = std::chrono::steady_clock::now();
    testOneInput(input.bytes.data(), input.bytes.size());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.total += seconds;
    times.each.push_back(seconds);
    // On a tie the later input wins: times of 2, 5 and 5 select the third. The pointer refers into
    // the caller's vector, which must outlive the result unchanged.
    if (seconds >= times.slowest) times.slowest = seconds, times.slowestInput = &input;
  }
  return times;
}

}  // namespace engine::fuzz
