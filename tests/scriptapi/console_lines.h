// The lines a script wrote to the console (ConsoleWriteln ends each with
// CR LF), one string each.
#pragma once

#include <string>
#include <vector>

namespace engine::test {

inline std::vector<std::string> SplitConsoleLines(const std::string& all) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find("\r\n", at);
    if (end == std::string::npos) end = all.size();
    lines.push_back(all.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace engine::test
