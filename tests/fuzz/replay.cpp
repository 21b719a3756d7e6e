// Replays fuzz inputs without libFuzzer: every file named on the command
// line, or found in a folder named there, goes once through the target's
// LLVMFuzzerTestOneInput, after the target's LLVMFuzzerInitialize, as
// libFuzzer calls them. Prints the slowest input; exits non-zero when a
// folder holds no inputs (a corpus that went missing must not pass).
#include <cstdint>
#include <cstdio>

#include "replay_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  using namespace engine::fuzz;
  const std::vector<ReplayInput> inputs = ReadInputs({argv + 1, argv + argc});
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  // The inputs are read first: a target's preparation may change the
  // current folder.
  LLVMFuzzerInitialize(&argc, &argv);
  const ReplayTimes times = ReplayAll(LLVMFuzzerTestOneInput, inputs);
  std::printf("replay: %zu inputs, slowest %.4f s (%s)\n", inputs.size(), times.slowest,
              times.slowestInput->path.filename().c_str());
  return 0;
}
