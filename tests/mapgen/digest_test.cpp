// Map generation gives the same bits everywhere: every scenario of the
// digest harness (tools/mapgen_digest) gives one digest for two runs in one
// process, for two processes, for the build with mapgen/ compiled at -O0
// and under a German locale, and that digest is the one recorded here.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/child_process.h"

namespace engine {
namespace {

// The harness programs lie beside this test program.
std::string Beside(const std::string& name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// Each output line "name digest", in order.
std::vector<std::pair<std::string, std::string>> RunHarness(const std::string& program,
                                                            const std::vector<std::string>& env, int runs) {
  test::ChildProcess child({Beside(program), "--runs", std::to_string(runs)}, env);
  EXPECT_TRUE(child.Started()) << program;
  const test::ChildProcess::Result result = child.Wait(120000);
  EXPECT_TRUE(result.exited && result.exitCode == 0) << program << ": " << child.Err();
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream out(child.Out());
  std::string name, digest;
  while (out >> name >> digest) lines.emplace_back(name, digest);
  return lines;
}

// The recorded digests. A change here means generated maps change: every
// peer and every recorded replay of the old build disagrees with the new.
const std::map<std::string, std::string> kRecorded = {
    {"keys", "c5cfdf9caec1866c"},       {"smoothing", "e3701d210fc50b3d"}, {"stamping", "f41e0ebe5292f566"},
    {"castles", "eb148a8979bbe6b7"},    {"schemes", "d9343de30f383adf"},   {"zones", "ee092d578c19b1ff"},
    {"generation", "49154a2267ef1dc7"},
};

TEST(MapGenDigest, EveryScenarioGivesOneDigestInEveryBuildProcessAndLocale) {
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"-O2, C locale", "mapgen_digest", {"LC_ALL=C"}},
      {"-O2, second process", "mapgen_digest", {"LC_ALL=C"}},
      {"-O0 copy", "mapgen_digest_O0", {"LC_ALL=C"}},
      {"-O2, German locale", "mapgen_digest", {"LC_ALL=de_DE.UTF-8"}},
      {"-O0 copy, German locale", "mapgen_digest_O0", {"LC_ALL=de_DE.UTF-8"}},
  };
  std::map<std::string, std::string> seen;
  for (const Case& c : cases) {
    // Two runs of every scenario in one process.
    const auto lines = RunHarness(c.program, c.env, 2);
    ASSERT_EQ(lines.size(), 2 * kRecorded.size()) << c.what;
    for (size_t i = 0; i < lines.size(); i += 2) {
      const auto& [name, digest] = lines[i];
      EXPECT_EQ(lines[i + 1], lines[i]) << c.what << ": the second run in the process";
      ASSERT_TRUE(kRecorded.count(name)) << name;
      EXPECT_EQ(digest, kRecorded.at(name)) << c.what << ": " << name;
      if (!seen.count(name)) seen[name] = digest;
      EXPECT_EQ(digest, seen[name]) << c.what << ": " << name;
    }
  }
  EXPECT_EQ(seen.size(), kRecorded.size());
}

}  // namespace
}  // namespace engine
