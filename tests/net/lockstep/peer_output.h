// What the tests read from lockstep_peer's output: the digests of its
// "frame N DIGEST" lines and the losses of its "losses NAME N ..." line.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace engine::test {

// The digests in order, N every 60 frames; empty when one is missing or
// out of order.
inline std::vector<std::string> PeerSecondDigests(const std::string& out) {
  std::vector<std::string> digests;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, digest;
    int32_t frame = 0;
    if (!(words >> word) || word != "frame") continue;
    if (!(words >> frame >> digest) || frame != int32_t(digests.size() + 1) * 60) return {};
    digests.push_back(digest);
  }
  return digests;
}

// The units every player lost, summed up; -1 without the line.
inline int32_t PeerLosses(const std::string& out) {
  const size_t at = out.find("losses ");
  if (at == std::string::npos) return -1;
  std::istringstream words(out.substr(at + 7, out.find('\n', at) - at - 7));
  std::string name;
  int32_t n = 0, sum = 0;
  while (words >> name >> n) sum += n;
  return sum;
}

}  // namespace engine::test
