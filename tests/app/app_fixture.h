// What the program's tests share: the samples' game folder, a game folder
// of a test's own made from it, and running in a folder for a while.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "app/startup.h"
#include "base/classes/classes.h"
#include "script/varstack.h"
#include "tests/support/test_paths.h"

namespace engine::test {

inline const std::string kSamples = std::string(ENGINE_SOURCE_DIR) + "/samples/";

// Runs in the folder given, and goes back afterwards.
struct InFolder {
  std::filesystem::path previous = std::filesystem::current_path();
  explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
  ~InFolder() { std::filesystem::current_path(previous); }
};

// A game folder of its own for one run: the samples' data (linked), ini
// file and archive, so that what a run writes there (the log folder the
// ini file asks for) is the test's.
struct GameFolder {
  TempFolder folder;
  GameFolder() {
    std::filesystem::create_directory_symlink(kSamples + "data", folder / "data");
    std::filesystem::copy_file(kSamples + "ulmar_kqt.ini", folder / "ulmar_kqt.ini");
    std::filesystem::copy_file(kSamples + "sample.pak", folder / "sample.pak");
  }
  const std::string& Path() const { return folder.Path(); }
};

// A game folder with one file of the test's own under the samples' data
// (relative, such as "data/scripts/start.pas"): the samples' ini file and
// archive copied, and every other entry linked, folder by folder down to
// that file, which is not there until the test writes it. (A link in the
// folder to the samples makes the places the deeper links lead to the
// game's own.)
struct OwnFileGameFolder {
  TempFolder folder;
  std::string file;
  explicit OwnFileGameFolder(const std::string& relative) : file(folder / relative) {
    namespace fs = std::filesystem;
    fs::copy_file(kSamples + "ulmar_kqt.ini", folder / "ulmar_kqt.ini");
    fs::copy_file(kSamples + "sample.pak", folder / "sample.pak");
    fs::create_directory_symlink(kSamples, folder / "samples");
    const fs::path path(relative);
    fs::path from(kSamples), to(folder.Path());
    for (auto part = path.begin(); std::next(part) != path.end(); ++part) {
      from /= *part;
      to /= *part;
      fs::create_directory(to);
      for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        if (entry.path().filename() == *std::next(part)) continue;
        if (entry.is_directory())
          fs::create_directory_symlink(entry.path(), to / entry.path().filename());
        else
          fs::create_symlink(entry.path(), to / entry.path().filename());
      }
    }
  }
  void Write(const std::string& bytes) const { WriteWholeFile(file, bytes); }
  const std::string& Path() const { return folder.Path(); }
};

// The program run on the options, its console output captured (failures
// inside the frame hooks print there too).
struct TProgramRun {
  int code = -1;
  std::string out;
};
inline TProgramRun RunProgramCapturing(const app::StartupOptions& options) {
  TProgramRun run;
  testing::internal::CaptureStdout();
  run.code = app::RunProject(options);
  run.out = testing::internal::GetCapturedStdout();
  return run;
}

// A locale table file of entries (a variable stack's record).
inline void WriteLocaleTableFile(const std::string& file,
                                 std::initializer_list<std::pair<const char*, const char*>> entries) {
  TXStateMachineStack table;
  for (const auto& [key, text] : entries) table.AddValue(key, text);
  TMemoryStream bytes;
  table.WriteToStream(bytes);
  WriteWholeFile(file, std::string(reinterpret_cast<const char*>(bytes.Memory()), size_t(bytes.Size())));
}

}  // namespace engine::test
