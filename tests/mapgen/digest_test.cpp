// Map generation gives the same bits everywhere: every scenario of the
// digest harness (tools/mapgen_digest) gives one digest for two runs in one
// process, for two processes, for the build with mapgen/ compiled at -O0
// and under a German locale, and that digest is the one recorded here. The
// sample's generated map, castle included, is one map in every build,
// process and locale.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/child_process.h"
#include "../support/test_paths.h"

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

// The generation of the sample's map with its Keep, through the whole
// project (castle placement, walls, roads, the smoothed plateau, patterns):
// what the build tool wrote into the game folder is what both builds of the
// tool make again, in two processes and under a German locale.
TEST(MapGenDigest, TheGeneratedSampleMapIsOneMapInEveryBuildProcessAndLocale) {
  const std::string samples = ENGINE_SOURCE_DIR + "/samples";
  std::ifstream file(samples + "/data/maps/generated.map", std::ios::binary);
  ASSERT_TRUE(file) << "the build target generated_map writes it";
  uint64_t hash = 14695981039346656037ull;
  for (auto it = std::istreambuf_iterator<char>(file); it != std::istreambuf_iterator<char>(); ++it)
    hash = (hash ^ uint8_t(*it)) * 1099511628211ull;
  char written[17];
  std::snprintf(written, sizeof written, "%016llx", static_cast<unsigned long long>(hash));
  struct Case {
    const char* what;
    const char* program;
    const char* locale;
  };
  // The build tool lies with the engine program's other tools.
  const char* tool = "../../app/make_generated_map";
  const Case cases[] = {
      {"-O2, C locale", tool, "LC_ALL=C"},
      {"-O0 copy, C locale", "make_generated_map_O0", "LC_ALL=C"},
      {"-O2, German locale", tool, "LC_ALL=de_DE.UTF-8"},
      {"-O0 copy, German locale", "make_generated_map_O0", "LC_ALL=de_DE.UTF-8"},
  };
  for (const Case& c : cases) {
    test::ChildProcess child({Beside(c.program), samples, "--digest"},
                             {c.locale, "XDG_RUNTIME_DIR=/tmp", "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"});
    ASSERT_TRUE(child.Started()) << c.what;
    const test::ChildProcess::Result result = child.Wait(120000);
    ASSERT_TRUE(result.exited && result.exitCode == 0) << c.what << ": " << child.Err();
    std::string digest;
    std::istringstream(child.Out()) >> digest;
    EXPECT_EQ(digest, written) << c.what;
  }
}

}  // namespace
}  // namespace engine
