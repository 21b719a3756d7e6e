// A profile's saved games listed from a script: UserProfileRefreshSavesList
// and UserGetProfileSaveByIndex over 1,000 saves from a compiled script,
// against a plain std::filesystem listing of the same folder that keeps
// the ".map" names and cuts their extension. On the sample project with a
// save folder of the bench's own. Target: within 1.5x.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/files/platformhelpers.h"
#include "project/userprofile.h"
#include "sampleproject.h"
#include "script/scripthost.h"

using namespace engine;

namespace {

// Times two ways of listing one shared folder of small save files: a compiled script and a plain
// directory walk. The folder is built on the first call to Folder() and then serves both
// benchmarks, so neither pays for the setup inside its timed loop. Each checks its count after the
// loop, so an incomplete listing is reported as an error.
constexpr int kSaves = 1000;

// The save folder goes first, so that the project's profiles live there.
struct Documents {
  std::filesystem::path folder;
  Documents() {
    // The process id keeps runs going on at the same time out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("bench_profiles_docs." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
    ResetSaveDirectoryCache();
  }
  ~Documents() {
    // With an error code, remove_all reports a file system failure without throwing, which in a
    // destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

struct Saves {
  // Members are destroyed in reverse order, so the sample project is gone before its folder is
  // removed.
  Documents documents;
  bench::TSampleProject sample{"scriptapi_profiles", 16};
  std::filesystem::path folder;
  Saves() {
    TXUserProfile& profile = sample.project->UserProfile();
    profile.SelectProfile("bench");
    folder = platform::ResolvePath(profile.ProfileFolder());
    folder /= "saves";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kSaves; ++i) {
      char name[32];
      // Four padded digits give save0000.map to save0999.map, 12 characters each, well within the
      // buffer.
      std::snprintf(name, sizeof name, "save%04d.map", i);
      std::ofstream(folder / name) << "x";
    }
  }
};

Saves& Folder() {
  static Saves saves;
  return saves;
}

void BM_ScriptListsSaves(benchmark::State& state) {
  // Called for its side effect: the project and the saves must exist before the script runs.
  Folder();
  std::unique_ptr<TDSProgram> program = DMScriptInstance().CompileText(
      "var i, n: Integer;\nvar name: String;\n"
      "UserProfileRefreshSavesList();\n"
      "n := 0;\n"
      "for i := 0 to UserGetProfileSavesCount() - 1 do begin\n"
      "  name := UserGetProfileSaveByIndex(i);\n"
      "  if name <> '' then n := n + 1;\n"
      "end;\n"
      "IntRegister0 := n;");
  if (!program || !DMScriptInstance().Messages.empty()) {
    for (const std::string& m : DMScriptInstance().Messages) std::fprintf(stderr, "%s\n", m.c_str());
    state.SkipWithError("the script does not compile");
    return;
  }
  for (auto _ : state) program->Run();
  // The script sets n to 0 on each run, so the register holds the last pass's count, not a running
  // total.
  if (ScriptRegisters().Int[0] != kSaves) {
    std::fprintf(stderr, "%d saves listed by the script in %s (profile %s)\n", ScriptRegisters().Int[0],
                 Folder().folder.c_str(), Folder().sample.project->UserProfile().ProfileFolder().c_str());
    state.SkipWithError("saves are missing");
  }
  state.counters["saves"] = kSaves;
}
BENCHMARK(BM_ScriptListsSaves)->Unit(benchmark::kMicrosecond);

void BM_PlainListing(benchmark::State& state) {
  const std::filesystem::path folder = Folder().folder;
  std::vector<std::string> names;
  for (auto _ : state) {
    names.clear();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::string name = entry.path().filename().string();
      // The size test keeps the subtraction from wrapping and rejects a bare ".map"; save0007.map
      // is kept as save0007.
      if (!entry.is_directory() && name.size() > 4 && name.compare(name.size() - 4, 4, ".map") == 0) {
        name.resize(name.size() - 4);
        names.push_back(std::move(name));
      }
    }
    benchmark::DoNotOptimize(names.data());
  }
  if (names.size() != size_t(kSaves)) state.SkipWithError("saves are missing");
  state.counters["saves"] = kSaves;
}
BENCHMARK(BM_PlainListing)->Unit(benchmark::kMicrosecond);

}  // namespace
