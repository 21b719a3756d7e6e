// The engine's start before its project: the one-copy lock taken and let
// go, the compatibility value checked, 20 archives of 200 entries each
// mounted from the game folder, the ini file's log keys, the project file's
// keys, the resource file's display mode and "video.info" read; against
// plain std::ifstream reads of the same files whole.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/compatibility.h"
#include "app/mainform.h"
#include "app/startup.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/pak.h"
#include "base/files/tree.h"
#include "platform/instancelock.h"
#include "tools/pak/pakwriter.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// The benchmark compares the mounted archive count with this number. Together with kEntries it
// gives 20 x 200 = 4,000 entries of 96 bytes, 384,000 bytes of entry data.
constexpr int kArchives = 20;
constexpr int kEntries = 200;
constexpr const char* kProgram = "/opt/ulmar/ulmar_kqt";

// Builds a throwaway game folder on construction and makes it the working directory. The
// destructor undoes both, so one live instance at a time is assumed: the working directory belongs
// to the whole process.
struct GameFolder {
  std::string folder, lockFile, valuesFile;
  std::vector<std::string> files;  // every file the start reads, for the plain reads
  // Initialised before the constructor body runs, so it holds the directory from before the switch
  // at the body's end.
  fs::path previous = fs::current_path();

  GameFolder() {
    // mkdtemp overwrites the X's in place, which is why this is a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/bench_startup_XXXXXX";
    folder = std::string(::mkdtemp(pattern)) + "/";
    lockFile = folder + "UlmarStartUp.lock";
    valuesFile = folder + "config/compatibility.values";
    app::WriteDisableNXShowUI(kProgram, valuesFile);
    for (int a = 0; a < kArchives; ++a) {
      std::vector<tools::TPakWriterEntry> entries;
      // Each entry is one letter repeated 96 times, cycling through the alphabet: entry 27 gives
      // 27 % 26 = 1, so it is filled with 'b'.
      for (int e = 0; e < kEntries; ++e)
        entries.push_back({".\\data\\pack" + std::to_string(a) + "\\file" + std::to_string(e) + ".txt",
                           std::string(96, char('a' + e % 26))});
      TMemoryStream image;
      tools::WritePak(image, entries);
      Write("archive" + std::to_string(a) + ".pak",
            std::string(reinterpret_cast<const char*>(image.Memory()), size_t(image.Size())));
    }
    Write("ulmar_kqt.ini",
          "section.begin\n   LogFileEnabled = False\n   LogFileRoot = True\n   LogFileName = bench\nsection.end\n");
    Write("data/projects/project.main.prj",
          "section.begin\n   ProjectName = Bench\n   BuildVersion = 1.0\n   SaveToGameRoot = True\n"
          "   HttpDataFile = update.txt\n   Resource : struct.begin\n      LoadFromFile = data\\resources\\game.res\n"
          "   struct.end\n   StartMapFile = data\\maps\\start.map\nsection.end\n");
    std::string resource = "section.begin\n   Name = Bench resources\n   DirPath = .\\data\\\n";
    // These 90 filler keys put DisplayMode at the end of the section, behind everything else.
    for (int i = 0; i < 90; ++i)
      resource += "   Key" + std::to_string(i) + "FileName = folder\\file" + std::to_string(i) + ".txt\n";
    Write("data/resources/game.res", resource + "   DisplayMode = dmWindow\nsection.end\n");
    Write("video.info", "section.begin\n   Run = 1\nsection.end\n");
    // Added by hand because this file was not created through Write, which records its own.
    files.push_back(valuesFile);
    fs::current_path(folder);
  }
  ~GameFolder() {
    // Leave the folder before deleting it, so the process does not stay in a removed directory.
    // The error_code overload reports a failed removal without throwing from the destructor.
    fs::current_path(previous);
    std::error_code error;
    fs::remove_all(folder, error);
  }
  // The name is relative to the game folder, and missing parent directories are created first. The
  // temporary stream closes at the end of its statement, so the bytes are written out before
  // anything reads the file.
  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(folder + name).parent_path());
    std::ofstream(folder + name, std::ios::binary) << bytes;
    files.push_back(folder + name);
  }
};

// Built on the first call and kept until program exit; both benchmarks call it ahead of their
// loops, so the set-up is not timed.
GameFolder& Shared() {
  static GameFolder game;
  return game;
}

void BM_StartBeforeTheProject(benchmark::State& state) {
  GameFolder& game = Shared();
  for (auto _ : state) {
    platform::TInstanceLock::TResult result;
    // The lock lives for one pass of the loop and goes out of scope at its end, before the next
    // pass tries the same file again.
    auto lock = platform::TInstanceLock::TryAcquire(game.lockFile, result);
    benchmark::DoNotOptimize(app::CheckDisableNXShowUI(kProgram, game.valuesFile));
    TKRTApplicationFileIO archives;
    archives.MountPakFolder(game.folder, false);
    app::ReadLogSettings(game.folder + "ulmar_kqt.ini");
    const app::TShellProjectKeys keys = app::ReadShellProjectKeys(samplegame::kProjectFile);
    benchmark::DoNotOptimize(app::ReadDisplayMode(keys));
    TKRTParserEx videoInfo;
    videoInfo.LoadFromFile(game.folder + "video.info");
    benchmark::DoNotOptimize(videoInfo.GetSection(0)->ReadInteger("Run", 0));
    if (!lock || archives.PakCollection().Count() != kArchives) state.SkipWithError("the start did not work");
  }
}
BENCHMARK(BM_StartBeforeTheProject)->Unit(benchmark::kMillisecond);

// Reads 25 files per pass: 20 archives, the ini, project, resource and video.info files, and the
// compatibility values. The lock file is not in the list.
void BM_PlainReadsOfTheSameFiles(benchmark::State& state) {
  GameFolder& game = Shared();
  for (auto _ : state) {
    size_t bytes = 0;
    for (const std::string& file : game.files) {
      std::ifstream in(file, std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), {}};
      bytes += text.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_PlainReadsOfTheSameFiles)->Unit(benchmark::kMillisecond);

}  // namespace
